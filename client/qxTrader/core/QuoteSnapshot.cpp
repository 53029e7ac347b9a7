#include "core/QuoteSnapshot.h"

#include <cstddef>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t kWords = sizeof(CTqxDepthMarketDataField) / sizeof(std::uint64_t);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

static_assert(std::is_standard_layout_v<CQuoteSnapshot>,
              "Read finds the snapshot from its record's address");

void CQuoteSnapshot::Publish() {
    // The words are stored one by one as atomics, so a reader racing with this store reads
    // old or new words, never a torn word, and the counter tells it to retry.
    std::uint64_t words[kWords];
    std::memcpy(words, &m_Work, sizeof words);
    auto* target = reinterpret_cast<std::uint64_t*>(&m_Record);
    const std::uint32_t sequence = m_Sequence.load(std::memory_order_relaxed);
    m_Sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kWords; ++i)
        __atomic_store_n(&target[i], words[i], __ATOMIC_RELAXED);
    m_Sequence.store(sequence + 2, std::memory_order_release);
    if (sequence == 0) m_bPublished.store(true, std::memory_order_release);
}


std::uint32_t CQuoteSnapshot::Read(const CTqxDepthMarketDataField* record, CTqxDepthMarketDataField& out) {
    const auto* snapshot = reinterpret_cast<const CQuoteSnapshot*>(record);
    const auto* source = reinterpret_cast<const std::uint64_t*>(record);
    std::uint64_t words[kWords];
    std::uint32_t before;
    for (unsigned spins = 0;; ++spins) {
        before = snapshot->m_Sequence.load(std::memory_order_acquire);
        if ((before & 1U) != 0) {
            // A publish takes well under a microsecond; a writer that was preempted in the
            // middle gets the processor back sooner when the reader yields.
            if (spins < 64) {
                CpuRelax();
            } else {
                std::this_thread::yield();
            }
            continue;
        }
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = __atomic_load_n(&source[i], __ATOMIC_RELAXED);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (snapshot->m_Sequence.load(std::memory_order_relaxed) == before) break;
    }
    std::memcpy(&out, words, sizeof words);
    return before;
}

std::uint32_t CQuoteSnapshot::IndexOf(const CTqxDepthMarketDataField* record) {
    return reinterpret_cast<const CQuoteSnapshot*>(record)->m_Index;
}
