#pragma once
// How a test front runs: where it listens and how it treats idle peers.

#include <string>

struct TTestFrontOptions {
    std::string m_Host = "127.0.0.1";
    int m_nHeartbeatMs = 60000;  // a heartbeat after this long without a write
    int m_nTimeoutMs = 120000;   // a client silent this long is dropped
    // false: quotes are numbered on the market flows and sent live, but not
    // kept for a replay (memory stays flat however many are pushed).
    bool m_bKeepQuotes = true;
};
