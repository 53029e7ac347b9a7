#pragma once

#include "session/DispatchTable.h"

class CTradeInterface;

// The rows of the trading library's three streams (TradeRows.cpp, from the
// package table's routes).
struct TTradeDialogRows {
    static const TDispatchTable<CTradeInterface> kRows;
};
struct TTradePrivateRows {
    static const TDispatchTable<CTradeInterface> kRows;
};
struct TTradeMarketRows {
    static const TDispatchTable<CTradeInterface> kRows;
};

// Handler of the dialog stream (requests and their replies), series 1.
using CTradeDialogHandler = CTableStreamHandler<CTradeInterface, 1, TTradeDialogRows>;
// Handler of the private flow (the trader's own notices), series 3.
using CTradePrivateHandler = CTableStreamHandler<CTradeInterface, 3, TTradePrivateRows>;
// Handler of the market flow (quotes), series 4.
using CTradeMarketHandler = CTableStreamHandler<CTradeInterface, 4, TTradeMarketRows>;
