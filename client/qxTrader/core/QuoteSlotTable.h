#pragma once
// The store's quote snapshots by instrument id. Each instrument gets a slot number once, when
// a window first asks for it or its first quote arrives, and keeps it while the store lives;
// the snapshot carries it, so a consumer finds its own row for a published snapshot by number.
// A slot's snapshot (two records, about 900 bytes) is made by its first quote only: a board
// of 20,000 rows files its slots without writing 18 MB that no quote has filled yet.
// The ids are found through a flat table keyed by their first 16 bytes as two words: one
// multiply and, for nearly every id, one cache line, instead of comparing texts down a tree.
//
// Not locked: the store takes its snapshot lock, shared for the look-ups, exclusive for Slot
// and MakeSnapshot.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/QuoteSnapshot.h"

class CQuoteSlotTable {
  public:
    static constexpr std::uint32_t kNoSlot = UINT32_MAX;

    // The slot filed under id, or kNoSlot.
    std::uint32_t FindSlot(std::string_view id) const;
    // The slot filed under id, filed now with the next number when there is none.
    std::uint32_t Slot(std::string_view id);
    // The snapshot of id's slot, or null while the slot is not filed or has no snapshot yet.
    CQuoteSnapshot* Find(std::string_view id) const;
    // The slot's snapshot, or null before it is made.
    CQuoteSnapshot* SnapshotAt(std::uint32_t slot) const {
        return slot < m_Snapshots.size() ? m_Snapshots[slot].get() : nullptr;
    }
    // The slot's snapshot, made now when it has none; slot must be filed.
    CQuoteSnapshot& MakeSnapshot(std::uint32_t slot);
    // The slots filed.
    std::size_t size() const { return m_Ids.size(); }
    // Room for `slots` slots in all, so that filing up to them never grows the table again.
    void Reserve(std::size_t slots);
    // Whether any snapshot has had its first quote.
    bool AnyQuote() const;

  private:
    struct TEntry {
        std::uint64_t Head[2];
        std::uint32_t Length;
        std::uint32_t Slot;  // kEmpty: unused
    };
    static constexpr std::uint32_t kEmpty = kNoSlot;

    static TEntry KeyOf(std::string_view id);
    std::size_t Home(const TEntry& key) const;
    bool Matches(const TEntry& entry, const TEntry& key, std::string_view id) const;
    void Insert(std::uint32_t slot);
    // A table of `size` entries (a power of two), every filed slot in it again.
    void Rebuild(std::size_t size);

    std::vector<std::unique_ptr<CQuoteSnapshot>> m_Snapshots;  // by slot; null before its first quote
    std::vector<std::string> m_Ids;                            // by slot
    std::vector<TEntry> m_Table;                               // a power of two, at most half full
    unsigned m_nShift = 64;
};
