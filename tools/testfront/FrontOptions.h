#pragma once
// How a test front runs: where it listens and how it treats idle peers.

#include <cstdint>
#include <functional>
#include <string>

// A compressed trading day (see README.md, "A trading day").
struct TDayOptions {
    bool m_bOn = false;
    // The day's clock runs this many times real time; the default plays the day
    // (21:00 of the eve to 15:00) in 10 minutes.
    double m_dSpeed = 108;
    int m_nQuoteRate = 2000;  // quotes a second in all while a session is open
    int m_nBurst = 20000;     // quotes within the first second of each session
    int m_nCloseBreaks = 0;   // connections closed, spread over the day
    int m_nSilentBreaks = 0;  // the front silent for m_nSilentMs, spread over the day
    int m_nSilentMs = 125000;
    int m_nDropTradeNotice = 0;  // the n-th trade of the day is booked but never told
    std::string m_RecordDir;     // events, orders, trades, positions, funds; empty: none
    // Real milliseconds of a steady clock (tests give a manual one); empty: the front's.
    std::function<int64_t()> m_Clock;
};

struct TTestFrontOptions {
    std::string m_Host = "127.0.0.1";
    int m_nHeartbeatMs = 60000;  // a heartbeat after this long without a write
    int m_nTimeoutMs = 120000;   // a client silent this long is dropped
    // false: quotes are numbered on the market flows and sent live, but not
    // kept for a replay (memory stays flat however many are pushed).
    bool m_bKeepQuotes = true;
    TDayOptions m_Day;
    // The whole book is kept there, written before anything it holds is sent; empty: none.
    std::string m_StateFile;
};
