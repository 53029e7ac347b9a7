#pragma once
// A consumer that takes its instruments' quotes on the store's quote thread, where waking a
// thread of its own for each would cost one more hand-over (the arbitrage groups that act).

#include <cstdint>

#include "core/TqxFields.h"

class CStoreQuoteHandler {
  public:
    virtual ~CStoreQuoteHandler() = default;
    // The store's quote thread, right after the quote was published and before any subscriber
    // is handed it: quote is the published record (valid during the call), version its
    // CQuoteSnapshot::Version. Must be short and must never wait for another thread.
    virtual void OnStoreQuote(const CTqxDepthMarketDataField& quote, std::uint32_t version) = 0;
};
