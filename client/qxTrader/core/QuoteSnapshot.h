#pragma once
// One instrument's quote snapshot as the store keeps it. The quote thread builds each update
// in its own working copy and then publishes it into the record that readers see, under a
// sequence counter: odd while a publish is under way. A reader copies the record and retries
// when the counter moved meanwhile, so every copy is one whole quote, and no lock exists that
// a slow reader could hold up the quote thread with.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "core/TqxFields.h"

class CQuoteSnapshot {
  public:
    // index: the snapshot's number in its store (0, 1, ...), fixed for its life: the
    // subscribers' pending marks and the boards' rows are kept by it.
    explicit CQuoteSnapshot(std::uint32_t index = 0) : m_Index(index) {}
    CQuoteSnapshot(const CQuoteSnapshot&) = delete;
    CQuoteSnapshot& operator=(const CQuoteSnapshot&) = delete;

    // Quote thread only: the record it fills before Publish.
    CTqxDepthMarketDataField& Work() { return m_Work; }
    // Quote thread only: makes Work what readers see.
    void Publish();
    // Any thread: whether a quote was ever published (a snapshot may be filed before).
    bool HasQuote() const { return m_bPublished.load(std::memory_order_acquire); }

    // The record readers are handed (the snapshot's address travels as this record's). Its
    // fields change while it is read: read it with Read.
    CTqxDepthMarketDataField* Record() { return &m_Record; }

    // Any thread: a consistent copy of the snapshot whose Record() is record. record must be
    // a record handed out by the store's quote path. Returns the copy's version (Version).
    static std::uint32_t Read(const CTqxDepthMarketDataField* record, CTqxDepthMarketDataField& out);
    // Quote thread only: the version of the record last published, never 0 once one was;
    // a later publish has a later version (compare as a signed difference: it wraps).
    std::uint32_t Version() const { return m_Sequence.load(std::memory_order_relaxed); }
    // The number of the snapshot whose Record() is record.
    static std::uint32_t IndexOf(const CTqxDepthMarketDataField* record);
    std::uint32_t Index() const { return m_Index; }

  private:
    // First member: a snapshot and its published record share one address.
    CTqxDepthMarketDataField m_Record{};
    std::atomic<std::uint32_t> m_Sequence{0};
    std::atomic<bool> m_bPublished{false};
    const std::uint32_t m_Index;
    CTqxDepthMarketDataField m_Work{};
};

static_assert(sizeof(CTqxDepthMarketDataField) % sizeof(std::uint64_t) == 0,
              "the record is copied in 8-byte words");
static_assert(alignof(CTqxDepthMarketDataField) >= alignof(std::uint64_t));
