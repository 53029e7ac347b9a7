#pragma once

#include <cstddef>
#include <unordered_map>

// The XML archive allocates each record that it reads through a pointer
// before it reads the record's elements; when one of them fails to parse,
// the record has not yet been handed to its shared pointer and nobody frees
// it. Archived record types therefore allocate through this class (see
// QX_ARCHIVED_RECORD): while a load runs, the records made on its thread are
// noted, and a failed load deletes those that nothing owns any more.
class CArchiveAllocations {
  public:
    // Notes the allocations of archived records on this thread until
    // destroyed.
    CArchiveAllocations();
    ~CArchiveAllocations();
    CArchiveAllocations(const CArchiveAllocations&) = delete;
    CArchiveAllocations& operator=(const CArchiveAllocations&) = delete;

    // Deletes every noted record that is still alive. Call it once the
    // archive and every object the failed load filled are destroyed, so
    // that what is left has no owner.
    void DeleteUnowned();

    static void* Allocate(std::size_t size, void (*destroy)(void*));
    static void Deallocate(void* p) noexcept;

  private:
    std::unordered_map<void*, void (*)(void*)> live_;
    CArchiveAllocations* outer_;
};

// Gives an archived record type the class allocation functions that route
// through CArchiveAllocations.
#define QX_ARCHIVED_RECORD(Type)                                                                   \
    static void* operator new(std::size_t size) {                                                  \
        return CArchiveAllocations::Allocate(size, [](void* p) { delete static_cast<Type*>(p); }); \
    }                                                                                              \
    static void operator delete(void* p) noexcept { CArchiveAllocations::Deallocate(p); }
