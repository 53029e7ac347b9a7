#pragma once
// The window messages that the core posts to the main frame. The shell's table of every
// message number includes this one, so a number is written once.

#include <cstdint>

constexpr unsigned WM_USER = 0x0400;

enum : unsigned {
    WM_CONDITION_ORDER_CHANGED = WM_USER + 15,    // wParam TConditionOrder*, lParam 0
    WM_TRADE_CONNECT_STATUS = WM_USER + 30,       // wParam 1 connected, 0 lost
    WM_QUOTE_CONNECT_STATUS = WM_USER + 31,       // wParam 1 connected, 0 lost
    WM_STOP_PROFIT_ORDER_CHANGED = WM_USER + 40,  // wParam record, lParam 0 param, 1 order
    WM_TRADER_LOGIN_DONE = WM_USER + 43,          // wParam 0, lParam 0
    WM_CLOSE = 0x0010,                            // a trade of an unknown order closes the frame
};

// Both message parameters are pointer-wide, so a record's address travels whole.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
