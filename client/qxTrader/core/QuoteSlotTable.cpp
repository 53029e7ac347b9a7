/*
 * Gives each id a fixed slot number in order of first request and finds it again through a hash
 * table with linear probing. Ids and snapshots lie in two lists indexed by slot, which must grow
 * together; the table holds only slot numbers and key words, so Rebuild can refill it from the
 * ids. Its size is a power of two and it stays at most half full, which the probing relies on.
 */
#include "core/QuoteSlotTable.h"

#include <algorithm>
#include <cstring>

CQuoteSlotTable::TEntry CQuoteSlotTable::KeyOf(std::string_view id) {
    // Unused bytes stay zero, and the length tells a short id from one that really ends in zero
    // bytes.
    TEntry key{{0, 0}, static_cast<std::uint32_t>(id.size()), kEmpty};
    std::memcpy(key.Head, id.data(), std::min(id.size(), sizeof key.Head));
    return key;
}

std::size_t CQuoteSlotTable::Home(const TEntry& key) const {
    std::uint64_t h = (key.Head[0] ^ (std::uint64_t{key.Length} << 56)) * 0x9E3779B97F4A7C15ULL;
    h = (h ^ key.Head[1]) * 0xC2B2AE3D27D4EB4FULL;
    // Takes the top bits: with 64 entries the shift is 58, giving 0 to 63.
    return static_cast<std::size_t>(h >> m_nShift);
}

bool CQuoteSlotTable::Matches(const TEntry& entry, const TEntry& key, std::string_view id) const {
    if (entry.Head[0] != key.Head[0] || entry.Head[1] != key.Head[1] || entry.Length != key.Length) return false;
    // Up to 16 bytes the words are the whole id.
    return key.Length <= sizeof key.Head || m_Ids[entry.Slot] == id;
}

std::uint32_t CQuoteSlotTable::FindSlot(std::string_view id) const {
    if (m_Table.empty()) return kNoSlot;
    const TEntry key = KeyOf(id);
    const std::size_t mask = m_Table.size() - 1;
    // Ends because a table at most half full has an empty entry.
    for (std::size_t i = Home(key);; i = (i + 1) & mask) {
        const TEntry& entry = m_Table[i];
        if (entry.Slot == kEmpty) return kNoSlot;
        if (Matches(entry, key, id)) return entry.Slot;
    }
}

CQuoteSnapshot* CQuoteSlotTable::Find(std::string_view id) const {
    return SnapshotAt(FindSlot(id));
}

bool CQuoteSlotTable::AnyQuote() const {
    return std::any_of(m_Snapshots.begin(), m_Snapshots.end(), [](const auto& s) { return s && s->HasQuote(); });
}

CQuoteSnapshot& CQuoteSlotTable::MakeSnapshot(std::uint32_t slot) {
    std::unique_ptr<CQuoteSnapshot>& snapshot = m_Snapshots[slot];
    if (!snapshot) snapshot = std::make_unique<CQuoteSnapshot>(slot);
    return *snapshot;
}

void CQuoteSlotTable::Insert(std::uint32_t slot) {
    TEntry key = KeyOf(m_Ids[slot]);
    key.Slot = slot;
    std::size_t i = Home(key);
    while (m_Table[i].Slot != kEmpty) i = (i + 1) & (m_Table.size() - 1);
    m_Table[i] = key;
}

std::uint32_t CQuoteSlotTable::Slot(std::string_view id) {
    if (const std::uint32_t found = FindSlot(id); found != kNoSlot) return found;
    const auto slot = static_cast<std::uint32_t>(m_Ids.size());
    m_Ids.emplace_back(id);
    m_Snapshots.emplace_back();
    // The new id is already counted: the 32nd still fits 64 entries, the 33rd doubles them to 128.
    // Rebuild enters it with the others, so it needs no Insert.
    if (m_Ids.size() * 2 <= m_Table.size()) Insert(slot);
    else Rebuild(std::max<std::size_t>(64, m_Table.size() * 2));
    return slot;
}

void CQuoteSlotTable::Rebuild(std::size_t size) {
    m_Table.assign(size, TEntry{{0, 0}, 0, kEmpty});
    m_nShift = 64 - static_cast<unsigned>(__builtin_ctzll(size));
    for (std::uint32_t each = 0; each < m_Ids.size(); ++each) Insert(each);
}

// Never shrinks the table. For 100 slots it goes from 64 through 128 to 256, the first size not
// below 200.
void CQuoteSlotTable::Reserve(std::size_t slots) {
    m_Ids.reserve(slots);
    m_Snapshots.reserve(slots);
    std::size_t size = std::max<std::size_t>(64, m_Table.size());
    while (size < slots * 2) size *= 2;
    if (size != m_Table.size()) Rebuild(size);
}
