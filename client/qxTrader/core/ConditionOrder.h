#pragma once
// The condition-order and stop-profit records that the store files for the condition-order
// engine, with the counter that numbers new stop-profit orders.

#include <atomic>
#include <cfloat>
#include <cstdint>

#include "core/TqxFields.h"

enum : int {
    CONDITION_ORDER = 2,
    CONDITION_STOP_PROFIT = 3,
};

enum : int {
    CONDITION_STATUS_WAITING = 0,
    CONDITION_STATUS_SENT = 1,
};

struct TConditionOrder {
    std::uint32_t OrderID{};
    int OrderType{};
    int OrderStatus{};
    char AccountID[13]{};
    char ClientID[11]{};      // not written to the stop-profit file
    char InstrumentID[81]{};  // display id
    char Direction{};
    char OffsetFlag{};
    char HedgeFlag{};
    double Price{};
    int Volume{};
    char ExchangeID[2]{};
    char TrigTime[9]{};   // "%02d:%02d:%02d"
    char OrderRef[21]{};  // not written to the file
};

struct TStopProfitOrder : TConditionOrder {
    TStopProfitParam Param{};
    char OpenOrderSysID[21]{};
    char CloseOrderSysID[21]{};
    char CloseOrderRef[21]{};
    char UserID[21]{};
    // The engine's trigger state: no trigger price yet, not yet moved.
    double TriggerPrice{DBL_MAX};
    char Moved{};
};

// The number of the next stop-profit order; whoever makes one takes it and adds 1.
extern std::atomic<std::uint32_t> g_nNextStopProfitOrderID;
