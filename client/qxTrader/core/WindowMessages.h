#pragma once
// Every private message number of the terminal, in one place. Window messages go to a
// window's handler table (ui/MessageWnd.h); thread messages go to one arbitrage group
// thread. Several numbers are reused for receivers that never see each other's messages.

#include <array>
#include <cstdint>
#include <string_view>

// The numbers the core posts (WM_USER, WM_CLOSE, the connection and login messages) and the
// pointer-wide WPARAM and LPARAM are written there once.
#include "core/CoreMessages.h"

// The same aliases as the window layer's message base (ui/MessageBase.h), which carries
// these numbers without knowing them.
using UINT = unsigned int;
using LRESULT = std::intptr_t;

// Standard numbers that keep their meaning here.
inline constexpr UINT WM_QUIT = 0x0012;

// Window messages.
inline constexpr UINT WM_ORDERPANE_SET_INSTRUMENT = WM_USER + 8;  // side (1 buy, 0 sell, else none), instrument*
inline constexpr UINT WM_SERVERSET_PING_TEST = WM_USER + 9;
inline constexpr UINT WM_GRID_SETTINGS_CHANGED = WM_USER + 10;  // TGridKind, passed on
inline constexpr UINT WM_ORDERPANE_FILL_ACCOUNTS = WM_USER + 11;
inline constexpr UINT WM_ARBITRAGE_QUOTE = WM_USER + 17;          // TArbitrageMarketDataField*, 0
inline constexpr UINT WM_ARBITRAGE_INSTRUMENT_CHANGED = WM_USER + 19;  // record* or row, 1 add / 2 delete / 3 modify
inline constexpr UINT WM_ARBITRAGE_GROUP_CHANGED = WM_USER + 20;       // group number, 0
inline constexpr UINT WM_ARBITRAGE_QUOTE_REFRESH = WM_USER + 21;
inline constexpr UINT WM_ORDER_ROW_EVENT = WM_USER + 22;       // order-list row, 12 cancel failed / 0 left the book
inline constexpr UINT WM_ORDER_ERROR_PROMPT = WM_USER + 28;    // 0 insert error, 1 cancel error
inline constexpr UINT WM_RTD_CLIENT_ACCEPTED = WM_USER + 32;
inline constexpr UINT WM_STOCK_QUERY_REFRESH = WM_USER + 41;
inline constexpr UINT WM_QUERY_RESULT_READY = WM_USER + 42;

// Thread messages to an arbitrage group thread.
inline constexpr UINT WM_ARBTHREAD_RUN = WM_USER + 1;
inline constexpr UINT WM_ARBTHREAD_PAUSE = WM_USER + 2;   // 0 modification, 1 user, 3 timer stop time
inline constexpr UINT WM_ARBTHREAD_STOP = WM_USER + 3;
inline constexpr UINT WM_ARBTHREAD_MODIFY = WM_USER + 4;  // 0 parameters changed, 2 resume after a pause
inline constexpr UINT WM_ARBTHREAD_MARKET_DATA = WM_USER + 5;  // CTqxDepthMarketDataField*, 0 or 1 (re-post)
inline constexpr UINT WM_ARBTHREAD_ORDER = WM_USER + 6;        // error id, CTqxOrderField*
inline constexpr UINT WM_ARBTHREAD_TRADE = WM_USER + 7;        // 0, trade record*
inline constexpr UINT WM_ARBTHREAD_ORDER_ACTION = WM_USER + 8;  // error id, CTqxOrderField*
inline constexpr UINT WM_ARBTHREAD_INSTRUMENT_STATUS = WM_USER + 9;  // 0, CTqxInstrumentStatusField*

// The table once more as data, so that a test and the log can name a number.
struct TWindowMessageRow {
    UINT number;
    std::string_view name;
    bool threadMessage;
};

inline constexpr std::array<TWindowMessageRow, 27> g_WindowMessageTable{{
    {WM_ORDERPANE_SET_INSTRUMENT, "WM_ORDERPANE_SET_INSTRUMENT", false},
    {WM_SERVERSET_PING_TEST, "WM_SERVERSET_PING_TEST", false},
    {WM_GRID_SETTINGS_CHANGED, "WM_GRID_SETTINGS_CHANGED", false},
    {WM_ORDERPANE_FILL_ACCOUNTS, "WM_ORDERPANE_FILL_ACCOUNTS", false},
    {WM_CONDITION_ORDER_CHANGED, "WM_CONDITION_ORDER_CHANGED", false},
    {WM_ARBITRAGE_QUOTE, "WM_ARBITRAGE_QUOTE", false},
    {WM_ARBITRAGE_INSTRUMENT_CHANGED, "WM_ARBITRAGE_INSTRUMENT_CHANGED", false},
    {WM_ARBITRAGE_GROUP_CHANGED, "WM_ARBITRAGE_GROUP_CHANGED", false},
    {WM_ARBITRAGE_QUOTE_REFRESH, "WM_ARBITRAGE_QUOTE_REFRESH", false},
    {WM_ORDER_ROW_EVENT, "WM_ORDER_ROW_EVENT", false},
    {WM_ORDER_ERROR_PROMPT, "WM_ORDER_ERROR_PROMPT", false},
    {WM_TRADE_CONNECT_STATUS, "WM_TRADE_CONNECT_STATUS", false},
    {WM_QUOTE_CONNECT_STATUS, "WM_QUOTE_CONNECT_STATUS", false},
    {WM_RTD_CLIENT_ACCEPTED, "WM_RTD_CLIENT_ACCEPTED", false},
    {WM_STOP_PROFIT_ORDER_CHANGED, "WM_STOP_PROFIT_ORDER_CHANGED", false},
    {WM_STOCK_QUERY_REFRESH, "WM_STOCK_QUERY_REFRESH", false},
    {WM_QUERY_RESULT_READY, "WM_QUERY_RESULT_READY", false},
    {WM_TRADER_LOGIN_DONE, "WM_TRADER_LOGIN_DONE", false},
    {WM_ARBTHREAD_RUN, "WM_ARBTHREAD_RUN", true},
    {WM_ARBTHREAD_PAUSE, "WM_ARBTHREAD_PAUSE", true},
    {WM_ARBTHREAD_STOP, "WM_ARBTHREAD_STOP", true},
    {WM_ARBTHREAD_MODIFY, "WM_ARBTHREAD_MODIFY", true},
    {WM_ARBTHREAD_MARKET_DATA, "WM_ARBTHREAD_MARKET_DATA", true},
    {WM_ARBTHREAD_ORDER, "WM_ARBTHREAD_ORDER", true},
    {WM_ARBTHREAD_TRADE, "WM_ARBTHREAD_TRADE", true},
    {WM_ARBTHREAD_ORDER_ACTION, "WM_ARBTHREAD_ORDER_ACTION", true},
    {WM_ARBTHREAD_INSTRUMENT_STATUS, "WM_ARBTHREAD_INSTRUMENT_STATUS", true},
}};

// Within each kind the numbers are unique and the rows ascend, so a number names one message.
constexpr bool WindowMessageTableIsOrdered() {
    for (size_t i = 1; i < g_WindowMessageTable.size(); ++i) {
        const auto& a = g_WindowMessageTable[i - 1];
        const auto& b = g_WindowMessageTable[i];
        if (a.threadMessage == b.threadMessage && a.number >= b.number) return false;
        if (a.threadMessage && !b.threadMessage) return false;
    }
    return true;
}
static_assert(WindowMessageTableIsOrdered(), "window messages first, each kind in ascending order");

// The name of a window message (thread messages when `threadMessage`), or "" when unknown.
constexpr std::string_view WindowMessageName(UINT number, bool threadMessage = false) {
    for (const auto& row : g_WindowMessageTable)
        if (row.number == number && row.threadMessage == threadMessage) return row.name;
    return {};
}
