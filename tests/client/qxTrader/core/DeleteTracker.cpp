/*
 * Replaces the program's array new and delete so that tests can ask whether an address went
 * through delete[]. While tracking is on, each non-null block freed this way is noted in a fixed
 * table of atomics, which needs no allocation of its own. Start tracking before the code under
 * test runs, and query afterwards.
 */
#include "DeleteTracker.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSlots = 1 << 16;
std::atomic<bool> g_tracking{false};
std::atomic<int> g_used{0};
std::atomic<const void*> g_deleted[kSlots];

void Record(const void* block) {
    if (block == nullptr || !g_tracking.load(std::memory_order_acquire)) return;
    // Once the table is full, further deletes are counted but not stored.
    const int slot = g_used.fetch_add(1, std::memory_order_relaxed);
    if (slot < kSlots) g_deleted[slot].store(block, std::memory_order_release);
}

}  // namespace

void StartTrackingArrayDeletes() {
    g_used.store(0);
    g_tracking.store(true, std::memory_order_release);
}

void StopTrackingArrayDeletes() { g_tracking.store(false, std::memory_order_release); }

bool WasArrayDeleted(const void* block) {
    const int used = g_used.load() < kSlots ? g_used.load() : kSlots;
    for (int i = 0; i < used; ++i) {
        if (g_deleted[i].load(std::memory_order_acquire) == block) return true;
    }
    return false;
}

// Array allocation of this program goes through malloc so that delete[] can be watched.
void* operator new[](std::size_t size) {
    // malloc(0) may return null, which would look like a failed allocation.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete[](void* block) noexcept {
    Record(block);
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    Record(block);
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Record(block);
    std::free(block);
}
