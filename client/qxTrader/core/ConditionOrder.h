#pragma once
// The condition-order and stop-profit records that the store files for the condition-order
// engine, with the counters that number new ones.

#include <atomic>
#include <cstdint>

#include "core/TqxFields.h"

// Kinds (OrderType).
enum : int {
    CONDITION_PARKED_MANUAL = 0,  // parked, sent only by the user
    CONDITION_PARKED_AUTO = 1,    // parked, sent when its instrument's trading state changes
    CONDITION_PRICE = 2,          // sent when a quote of the compare instrument meets the test
    CONDITION_STOP_PROFIT = 3,    // a TStopProfitOrder
};

// Statuses (OrderStatus).
enum : int {
    CONDITION_STATUS_WAITING = 0,
    CONDITION_STATUS_SENT = 1,
    // Fired, but the order could not be sent: it fires no more.
    CONDITION_STATUS_FAILED = 2,
};

// Price sources of a price condition.
enum : int {
    CONDITION_SOURCE_LAST = 0,
    CONDITION_SOURCE_BID = 1,
    CONDITION_SOURCE_ASK = 2,
};

// Comparisons of a price condition: the quote's price against the trigger.
enum : int {
    CONDITION_GREATER = 0,
    CONDITION_GREATER_EQUAL = 1,
    CONDITION_LESS = 2,
    CONDITION_LESS_EQUAL = 3,
};

struct TConditionOrder {
    std::uint32_t OrderID{};
    int OrderType{};
    int OrderStatus{};
    // The instrument whose quotes are tested (display id); the order's own for kinds 0 and 1.
    char CompareInstrumentID[81]{};
    int PriceSource{};
    int Comparison{};
    // 10 to the power of the compare instrument's price decimals; the trigger is held scaled.
    int PriceScale{};
    double TriggerPrice{};
    char AccountID[13]{};
    char ClientID[11]{};      // not written to the stop-profit file
    char InstrumentID[81]{};  // display id
    char Direction{};
    char OffsetFlag{};
    char HedgeFlag{};
    double Price{};  // limit price; a stop-profit order's open average price
    int Volume{};
    char ExchangeID[2]{};
    char TrigTime[9]{};   // "%02d:%02d:%02d"
    char OrderRef[21]{};  // of the sent order; of the opening order for a stop-profit order
};

struct TStopProfitOrder : TConditionOrder {
    TStopProfitParam Param{};
    char OpenOrderSysID[21]{};
    char CloseOrderSysID[21]{};
    char CloseOrderRef[21]{};
    char UserID[21]{};
    char OrderSysStatus{};  // the closing order's status
    // The engine's state, in memory only: the take-profit level was reached once, and the
    // lowest (short) or highest (long) reference price since.
    bool Armed{};
    bool HasExtreme{};
    double Extreme{};
};

// The numbers of the next condition and stop-profit orders; whoever makes one takes it and
// adds 1. Both start at 0 in every run.
extern std::atomic<std::uint32_t> g_nNextConditionOrderID;
extern std::atomic<std::uint32_t> g_nNextStopProfitOrderID;
