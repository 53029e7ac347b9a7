#pragma once
// How the engine reaches the arbitrage board. The board enters the slot at its first update and
// leaves it before it goes; the engine calls it under the slot's lock, so no quote runs into a
// board that is gone.

#include "core/MainFrameService.h"
#include "strategy/ArbitrageRecords.h"

class CArbitrageBoardNotifier {
  public:
    virtual ~CArbitrageBoardNotifier() = default;
    // The thread that computed the quote (the engine's subscriber, or the UI thread asking for a
    // refresh), under the engine's lock and the slot's: the instrument's new quote, valid only
    // during the call. The board keeps a copy and posts itself; it never waits and never calls
    // the engine from here.
    virtual void OnArbitrageQuote(const TArbitrageMarketDataField& quote) = 0;
};

// The board the engine posts its quotes to (null slot: no board).
inline CQueryDialogSlot<CArbitrageBoardNotifier> g_ArbitrageBoardSlot;
