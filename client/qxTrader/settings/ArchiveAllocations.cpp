/*
 * Links the recorders of a thread into a stack through outer_: an allocation is noted in the
 * innermost one, while a free is erased from the whole chain, since an outer one may have noted
 * it. Recorders must therefore end in reverse order, on their own thread.
 */
#include "settings/ArchiveAllocations.h"

#include <new>
#include <utility>

namespace {

thread_local CArchiveAllocations* t_current = nullptr;

}  // namespace

CArchiveAllocations::CArchiveAllocations() : outer_(t_current) { t_current = this; }

CArchiveAllocations::~CArchiveAllocations() { t_current = outer_; }

void CArchiveAllocations::DeleteUnowned() {
    // Deleting goes through Deallocate, so empty the note first.
    auto leftovers = std::move(live_);
    // A moved-from map has unspecified contents.
    live_.clear();
    for (const auto& [p, destroy] : leftovers) destroy(p);
}

void* CArchiveAllocations::Allocate(std::size_t size, void (*destroy)(void*)) {
    void* p = ::operator new(size);
    if (t_current) {
        try {
            t_current->live_.emplace(p, destroy);
        } catch (...) {
            ::operator delete(p);
            throw;
        }
    }
    return p;
}

void CArchiveAllocations::Deallocate(void* p) noexcept {
    for (CArchiveAllocations* a = t_current; a; a = a->outer_) a->live_.erase(p);
    ::operator delete(p);
}
