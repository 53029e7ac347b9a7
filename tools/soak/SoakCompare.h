#pragma once
// The soak's verdict: the terminal's record (written by its soak driver) set against the test
// front's record of the same day. Plain C++ so that it is tested on small record folders.
//
// Both records are folders of tab-separated files, a header line each, every time in ms of
// CLOCK_REALTIME since the epoch. The terminal's (QX_SOAK=DIR):
//   trades.tsv     ms trade_id order_sys_id contract direction offset price volume
//                  (one line per row as it appeared in the trade list)
//   positions.tsv  contract direction hedge volume today_volume   (as shown at the end)
//   funds.tsv      account_id balance available margin frozen close_profit commission
//   parked.tsv     filed_ms released_ms contract kind   (released_ms 0: never released)
//   quotes.tsv     ms count        (a line per 100 ms in which quotes arrived)
//   samples.tsv    ms rss_kb cpu_pct ui_ms latency_ms   (one a second)
//   stop-params.tsv  ms contract   (a stop-profit parameter started then)
//   stop-profit.tsv  contract open_order_sys_id close_order_ref status   (at the end; the
//                  closing order's reference empty while it waits)
//   arbitrage.tsv  group name entered_ms state open_volume stop_reason   (the run view at the
//                  end; entered_ms 0: it never held a volume)
//   legs.tsv       group local_id contract   (every order of a group in the order list)
// The front's: events.tsv, orders.tsv, trades.tsv, positions.tsv, funds.tsv, resumes.tsv.

#include <cstdint>
#include <string>
#include <vector>

// One tab-separated file: its header and rows; a column is found by its header name.
struct TSoakTable {
    std::vector<std::string> m_Columns;
    std::vector<std::vector<std::string>> m_Rows;

    int Column(const std::string& name) const;
    // The cell of the named column; empty when the row or the file has no such column.
    const std::string& Cell(const std::vector<std::string>& row, int column) const;
};

// Reads `path`; false with the reason when it cannot be opened or has no header.
bool ReadSoakTable(const std::string& path, TSoakTable& out, std::string& error);

struct TSoakRecords {
    std::string m_Trader = "demo";  // the terminal's user: the front's rows of other traders are not its
    TSoakTable m_Trades, m_Positions, m_Funds, m_Parked, m_Quotes, m_Samples;
    TSoakTable m_StopParams, m_StopProfit, m_Groups, m_Legs;
    TSoakTable m_Events, m_Orders, m_FrontTrades, m_FrontPositions, m_FrontFunds, m_Resumes;
};

// Reads both folders; false with the first file that is missing or unreadable.
bool LoadSoakRecords(const std::string& terminalDir, const std::string& frontDir, TSoakRecords& out,
                     std::string& error);

// One line of the table: what was checked, its goal, what the day gave, and whether it held.
struct TSoakRow {
    std::string m_Name;
    std::string m_Goal;
    std::string m_Value;
    bool m_bHeld = false;
};

// The goals, as numbers.
constexpr std::int64_t kQuotesBackMs = 2000;
constexpr std::int64_t kParkedReleaseMs = 2000;
constexpr double kUiAnswerGoalMs = 200;
constexpr double kRssGrowthGoalKb = 10 * 1024;
constexpr double kClosedCpuGoalPct = 1;

// Every check in the table's order.
std::vector<TSoakRow> CompareSoak(const TSoakRecords& records);

// The first row that did not hold, or null.
const TSoakRow* FirstFailure(const std::vector<TSoakRow>& rows);

// The table as printed: aligned columns, "ok" or "FAILED" per row.
std::string FormatSoakTable(const std::vector<TSoakRow>& rows);

// The front's day as the picture and the checks read it.
struct TSoakSpan {
    std::int64_t m_nBegin = 0;
    std::int64_t m_nEnd = 0;  // INT64_MAX while still open at the end of the record
};
struct TSoakBreak {
    std::int64_t m_nAt = 0;  // when the front speaks again (its restore, silent-end, the close itself)
    std::string m_Kind;      // close-break, silent-end, restore
};
std::vector<TSoakSpan> OpenSessions(const TSoakTable& events);
std::vector<TSoakBreak> Breaks(const TSoakTable& events);
