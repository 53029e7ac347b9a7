#pragma once
// The store's quote snapshots by instrument id. Each instrument gets a slot number once, when
// a window first asks for it or its first quote arrives, and keeps it while the store lives;
// the snapshot carries it, so a consumer finds its own row for a published snapshot by number.
// The ids are found through a flat table keyed by their first 16 bytes as two words: one
// multiply and, for nearly every id, one cache line, instead of comparing texts down a tree.
//
// Not locked: the store takes its snapshot lock, shared for Find, exclusive for Add.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/QuoteSnapshot.h"

class CQuoteSlotTable {
  public:
    // The snapshot filed under id, or null.
    CQuoteSnapshot* Find(std::string_view id) const;
    // Files a new snapshot under id (not filed yet) with the next slot number.
    CQuoteSnapshot& Add(std::string_view id);
    std::size_t size() const { return m_Snapshots.size(); }
    // Whether any snapshot has had its first quote.
    bool AnyQuote() const;

  private:
    struct TEntry {
        std::uint64_t Head[2];
        std::uint32_t Length;
        std::uint32_t Slot;  // kEmpty: unused
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static TEntry KeyOf(std::string_view id);
    std::size_t Home(const TEntry& key) const;
    bool Matches(const TEntry& entry, const TEntry& key, std::string_view id) const;
    void Insert(std::uint32_t slot);

    std::vector<std::unique_ptr<CQuoteSnapshot>> m_Snapshots;  // by slot
    std::vector<std::string> m_Ids;                            // by slot
    std::vector<TEntry> m_Table;                               // a power of two, at most half full
    unsigned m_nShift = 64;
};
