#pragma once
// One event handed from the store to the windows and engines through a trade-data queue.

// Type codes of TTradeData.
enum : int {
    TRADE_DATA_INSTRUMENT_STATUS = 3,  // CTqxInstrumentStatusField*
    TRADE_DATA_MARKET_DATA = 5,        // CTqxDepthMarketDataField*
    TRADE_DATA_ORDER_INSERT = 6,       // CTqxOrderField*, error = result of sending
    TRADE_DATA_ORDER_INSERT_RSP = 7,   // order-insert failure
    TRADE_DATA_ORDER_RTN = 8,          // CTqxOrderField*
    TRADE_DATA_TRADE_RTN = 9,          // CTqxTradeField*
    TRADE_DATA_ORDER_INSERT_ERR = 10,  // order-insert failure
    TRADE_DATA_ORDER_ACTION = 11,      // CTqxOrderField* being cancelled, error = result of sending
    TRADE_DATA_ORDER_ACTION_RTN = 12,  // CTqxOrderField* cancelled, error of a failed cancel
    TRADE_DATA_ORDER_ACTION_ERR = 13,  // cancel failure
};

// Copied into the queue by value; the record travels by pointer and stays the store's.
struct TTradeData {
    int Type{};
    int ErrorID{};  // 0 when the event carries no error
    // Only when ErrorID is not 0: a GBK text of at most 80 characters allocated with new char[],
    // owned by the queue from a successful push on; otherwise not looked at.
    char* ErrorMsg{};
    void* Record{};
};
