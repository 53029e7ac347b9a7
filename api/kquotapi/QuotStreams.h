#pragma once

#include "session/DispatchTable.h"

class CQuotInterface;

// The rows of the quote library's streams (QuotRows.cpp, from the package
// table's routes).
struct TQuotDialogRows {
    static const TDispatchTable<CQuotInterface> kRows;
};
// The private flow carries nothing for quotes: every package is reported.
struct TQuotPrivateRows {
    static constexpr TDispatchTable<CQuotInterface> kRows{};
};
struct TQuotMarketRows {
    static const TDispatchTable<CQuotInterface> kRows;
};

// Quote handler of the dialog stream (requests and their answers), series 1.
using CQuotDialogHandler = CTableStreamHandler<CQuotInterface, 1, TQuotDialogRows>;
// Quote handler of the private flow, series 3.
using CQuotPrivateHandler = CTableStreamHandler<CQuotInterface, 3, TQuotPrivateRows>;
// Quote handler of the market flow (quotes and market status), series 4.
using CQuotMarketHandler = CTableStreamHandler<CQuotInterface, 4, TQuotMarketRows>;
