// The soak's verdict on small record folders: a day where everything held, and that day with
// one fault planted in one file, which the table must name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "SoakCompare.h"
#include "common/WorkFolder.h"

namespace {

// 100 s of a day from ms 1,000,000: two sessions, a closed connection and a silent front in
// the first, the front restarted in the second, quotes soon after each.
std::map<std::string, std::string> GoodDay() {
    // Keys are paths below the work folder: front/ holds what the front recorded, terminal/ what
    // the terminal did. The two sides write the same facts differently, direction 0 against 买 or
    // 992998.5 against 992,998.50, so the comparison has to translate. Rows of the trader "other"
    // and the front's empty cu2702 position have no counterpart at the terminal and must not count
    // as differences. The second header in the events and resumes files marks the restart.
    std::map<std::string, std::string> files = {
        {"front/events.tsv",
         "ms\tkind\tdetail\n"
         "1000000\tstart\t\n"
         "1001000\tsession-open\t21:00-23:00\n"
         "1010000\tclose-break\t\n"
         "1020000\tsilent-begin\t\n"
         "1025000\tsilent-end\t\n"
         "1040000\tsession-close\t21:00-23:00\n"
         "1070000\tsession-open\t09:00-10:15\n"
         "1079000\tstop\t\n"
         "ms\tkind\tdetail\n"
         "1080000\trestore\t\n"
         "1100000\tsession-close\t09:00-10:15\n"
         "1100000\tday-end\t\n"},
        {"front/orders.tsv",
         "ms\ttrader\tcontract\tlocal_id\tprice\tvolume\tdirection\toffset\tsession_open\n"
         "1002000\tdemo\trb2705\t1\t3500\t1\t0\t0\t1\n"
         "1002500\tdemo\trb2705\t4\t3500\t1\t0\t0\t1\n"
         "1002500\tdemo\trb2710\t5\t3600\t1\t1\t0\t1\n"
         "1003000\tdemo\trb2705\t3\t3499\t1\t1\t3\t1\n"
         "1070100\tdemo\trb2705\t2\t3501\t1\t0\t0\t1\n"
         "1070200\tother\tcu2702\t1\tnan\t1\t0\t0\t1\n"},
        // The first opening fill's stop-profit order sent its close (order 3); the second waits.
        {"terminal/stop-params.tsv", "ms\tcontract\n1001500\trb2705\n"},
        {"terminal/stop-profit.tsv",
         "contract\topen_order_sys_id\tclose_order_ref\tstatus\n"
         "rb2705\tS1\t3\t1\n"
         "rb2705\tS2\t\t0\n"},
        // The group entered with orders 4 and 5.
        {"terminal/arbitrage.tsv",
         "group\tname\tentered_ms\tstate\topen_volume\tstop_reason\n"
         "1\trb2705-rb2710\t1002600\t运行\t1\t\n"},
        {"terminal/legs.tsv", "group\tlocal_id\tcontract\n1\t4\trb2705\n1\t5\trb2710\n"},
        // Each reconnect resumes the private flow where that program's last left it; the quote
        // program holds one package less than the trading one.
        {"front/resumes.tsv",
         "ms\ttrader\tclient\tseries\tasked\tlast\n"
         "1000500\tdemo\tT/1\t3\t0\t0\n"
         "1000500\tdemo\tT/1\t4\t-1\t10\n"
         "1010500\tdemo\tT/1\t3\t6\t6\n"
         "1010500\tdemo\tT/1\t4\t-1\t300\n"
         "1010600\tdemo\tQ/\t3\t5\t6\n"
         "ms\ttrader\tclient\tseries\tasked\tlast\n"
         "1080100\tdemo\tT/1\t3\t9\t9\n"
         "1080100\tother\tT/1\t3\t0\t50\n"},
        {"front/trades.tsv",
         "trader\ttrade_id\torder_sys_id\tcontract\tdirection\toffset\tprice\tvolume\n"
         "demo\tT1\tS1\trb2705\t0\t0\t3500\t1\n"
         "demo\tT2\tS2\trb2705\t0\t0\t3501\t1\n"
         "other\tT9\tS9\tcu2702\t0\t0\t70000\t1\n"},
        {"front/positions.tsv",
         "trader\tclient_id\tcontract\tdirection\thedge\tvolume\ttoday_volume\n"
         "demo\tC1\trb2705\t2\t1\t2\t2\n"
         "demo\tC1\tcu2702\t3\t1\t0\t0\n"
         "other\tC9\tcu2702\t2\t1\t1\t1\n"},
        {"front/funds.tsv",
         "trader\taccount_id\tbalance\tavailable\tmargin\tfrozen\tclose_profit\tcommission\n"
         "demo\tA1\t1000000\t992998.5\t7000\t0\t0\t1.5\n"
         "other\tA9\t5\t5\t0\t0\t0\t0\n"},
        {"terminal/trades.tsv",
         "ms\ttrade_id\torder_sys_id\tcontract\tdirection\toffset\tprice\tvolume\n"
         "1002100\tT1\tS1\trb2705\t买\t开仓\t3500\t1\n"
         "1070150\tT2\tS2\trb2705\t买\t开仓\t3501\t1\n"},
        {"terminal/positions.tsv",
         "contract\tdirection\thedge\tvolume\ttoday_volume\n"
         "rb2705\t买\t投机\t2\t2\n"},
        {"terminal/funds.tsv",
         "account_id\tbalance\tavailable\tmargin\tfrozen\tclose_profit\tcommission\n"
         "A1\t1,000,000.00\t992,998.50\t7,000.00\t0.00\t0.00\t1.50\n"},
        {"terminal/parked.tsv",
         "filed_ms\treleased_ms\tcontract\tkind\n"
         "1050000\t1070300\trb2705\tparked\n"
         "1095000\t0\trb2705\tcondition\n"},
        {"terminal/quotes.tsv", "ms\tcount\n1001100\t40\n1010400\t20\n1025300\t20\n1080500\t20\n1090000\t20\n"},
    };
    // One sample a second, both ends included, 101 rows in all. The values are flat, so a fault
    // that changes a single row stands out against a known base.
    std::string samples = "ms\trss_kb\tcpu_pct\tui_ms\tlatency_ms\n";
    for (int ms = 1000000; ms <= 1100000; ms += 1000)
        samples += std::to_string(ms) + "\t100000\t0.2\t20\t5\n";
    files["terminal/samples.tsv"] = samples;
    return files;
}

// A fault: `find` in `file` replaced by `with` (appended when `find` is empty).
struct TFault {
    // Names the case when the parameter is printed.
    const char* name;
    // A key of GoodDay's map; at() throws for a path that is not in it.
    const char* file;
    // Only the first match is replaced, so the text must be long enough to hit the intended row.
    const char* find;
    // Empty together with a non-empty `find` takes the matched text out, which is how a lost row
    // is planted.
    const char* with;
    const char* check;  // the row that must fail first
    const char* value;  // a part of its value
};

// googletest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
inline void PrintTo(const TFault& f, std::ostream* os) { *os << f.name; }

// Writes the files to a work folder, loads them back and returns the rows of the comparison. When
// loading fails the list is empty and `error` says why, so callers check `error` before they read
// anything into the rows.
std::vector<TSoakRow> Verdict(const std::map<std::string, std::string>& files, std::string& error) {
    qxtest::CWorkFolder folder("qx_soak");
    // An ofstream does not create missing directories, so both must exist before the files are
    // written.
    std::filesystem::create_directories(folder.Path() / "front");
    std::filesystem::create_directories(folder.Path() / "terminal");
    // Each temporary stream closes within its own turn of the loop, so the files are complete when
    // they are loaded.
    for (const auto& [name, text] : files) std::ofstream(folder.Path() / name) << text;
    TSoakRecords records;
    // The terminal's folder goes first, the front's second; both are plain strings, so the
    // compiler would not notice a swap.
    if (!LoadSoakRecords((folder.Path() / "terminal").string(), (folder.Path() / "front").string(), records, error))
        return {};
    return CompareSoak(records);
}

// Carries the parameter only; each case builds its own files from GoodDay.
class SoakFault : public ::testing::TestWithParam<TFault> {};

TEST(SoakCompare, AGoodDayHoldsEveryCheck) {
    std::string error;
    const std::vector<TSoakRow> rows = Verdict(GoodDay(), error);
    ASSERT_TRUE(error.empty()) << error;
    const TSoakRow* failed = FirstFailure(rows);
    // The whole table is printed on a failure, since the name of one row would not show what else
    // went wrong.
    EXPECT_EQ(failed, nullptr) << FormatSoakTable(rows);
    const std::string table = FormatSoakTable(rows);
    // The other trader's trade and its non-finite order are not the terminal's.
    EXPECT_NE(table.find("2 of 2 shown once"), std::string::npos) << table;
    // Five of the six orders at the front belong to demo; the sixth, priced nan, is the other
    // trader's.
    EXPECT_NE(table.find("0 of 5"), std::string::npos) << table;
    // Trades T1 and T2 are the opening fills. Only the stop-profit order of S1 has sent its close,
    // order 3; that of S2 still waits, which is no failure.
    EXPECT_NE(table.find("2 opening fills, 1 closes sent once each"), std::string::npos) << table;
    EXPECT_NE(table.find("1 entered, 2 leg orders at the front"), std::string::npos) << table;
    // demo has five resumes before the restart and one after it. The other trader's, which asks
    // from 0, is left out.
    EXPECT_NE(table.find("6 resumes held"), std::string::npos) << table;
    // Quotes return 0.4 s after the close-break at 1010000, 0.3 s after the silence ends at
    // 1025000 and 0.5 s after the restore at 1080000.
    EXPECT_NE(table.find("3 breaks, slowest 0.50 s"), std::string::npos) << table;
    // Released at 1070300 for the open at 1070000. The condition order with release time 0 is not
    // counted as released, nor is it a failure.
    EXPECT_NE(table.find("1 released, slowest 0.30 s"), std::string::npos) << table;
}

TEST_P(SoakFault, IsTheFirstFailureNamed) {
    const TFault& fault = GetParam();
    auto files = GoodDay();
    // A reference into this test's own copy, so the edit below reaches the files that Verdict
    // writes.
    std::string& text = files.at(fault.file);
    if (*fault.find == '\0') {
        text += fault.with;
    } else {
        const std::size_t at = text.find(fault.find);
        // Stops a case whose text no longer occurs in GoodDay, before replace would throw on the
        // missing position.
        ASSERT_NE(at, std::string::npos) << fault.find;
        text.replace(at, std::string(fault.find).size(), fault.with);
    }
    std::string error;
    const std::vector<TSoakRow> rows = Verdict(files, error);
    ASSERT_TRUE(error.empty()) << error;
    const TSoakRow* failed = FirstFailure(rows);
    ASSERT_NE(failed, nullptr) << FormatSoakTable(rows);
    // Compares the first failed row alone: one planted fault may upset later checks as well, so
    // the order of the rows is part of what is tested.
    EXPECT_EQ(failed->m_Name, fault.check) << FormatSoakTable(rows);
    EXPECT_NE(failed->m_Value.find(fault.value), std::string::npos) << failed->m_Value;
    EXPECT_NE(FormatSoakTable(rows).find("FAILED"), std::string::npos);
}

// Times in the expected values count from ms 1,000,000, so 1069000 reads as +69.0 s. Some figures
// are derived. 12,000 KB more memory is 12000 / 1024 = 11.7 MB. One busy sample among the 28
// counted while the market is closed gives (27 x 0.2 + 30) / 28 = 1.26 %. With the 1080500 row
// gone, the next quotes after the restore come at 1090000, 10.0 s later. A case that changes text
// in GoodDay depends on its exact wording there, tabs included.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoakFault,
    ::testing::Values(
        TFault{"TradeNoticeDropped", "terminal/trades.tsv", "1070150\tT2\tS2\trb2705\t买\t开仓\t3501\t1\n", "",
               "trades in the trade list", "missing 1, doubled 0"},
        TFault{"TradeShownTwice", "terminal/trades.tsv", "", "1090000\tT1\tS1\trb2705\t买\t开仓\t3500\t1\n",
               "trades in the trade list", "doubled 1, not at the front 0 (trade T1 shown 2 times)"},
        TFault{"TradeOfAnotherTrader", "terminal/trades.tsv", "", "1090000\tT9\tS9\tcu2702\t买\t开仓\t70000\t1\n",
               "trades in the trade list", "not at the front 1"},
        TFault{"NoTradeAtTheFront", "front/trades.tsv",
               "demo\tT1\tS1\trb2705\t0\t0\t3500\t1\ndemo\tT2\tS2\trb2705\t0\t0\t3501\t1\n", "",
               "trades in the trade list", "no trade at the front"},
        TFault{"PositionShort", "terminal/positions.tsv", "\t2\t2\n", "\t1\t1\n", "positions",
               "rb2705 long: 2 (today 2) at the front, 1 (today 1) shown"},
        TFault{"PositionNotShown", "terminal/positions.tsv", "rb2705", "rb2710", "positions", "2 of 2 differ"},
        TFault{"FundsAvailableDiffers", "terminal/funds.tsv", "992,998.50", "992,999.50", "funds",
               "A1 available: 992998.50 at the front, 992999.50 shown"},
        TFault{"AccountNotShown", "terminal/funds.tsv", "A1", "A2", "funds", "account A1 not shown"},
        TFault{"ParkedReleasedBeforeItsOpen", "terminal/parked.tsv", "1070300", "1069000",
               "parked and condition orders", "released at +69.0 s, before its open"},
        TFault{"ParkedNeverReleased", "terminal/parked.tsv", "1070300", "0", "parked and condition orders",
               "never released (open at +70.0 s)"},
        TFault{"ParkedReleasedLate", "terminal/parked.tsv", "1070300", "1072500", "parked and condition orders",
               "released 2.5 s after its open"},
        TFault{"OrderAtNan", "front/orders.tsv", "", "1090000\tdemo\tcu2702\t3\tnan\t1\t0\t0\t1\n", "orders sent",
               "1 of 6 (cu2702 at \"nan\")"},
        TFault{"OrderAtInfinity", "front/orders.tsv", "3501", "-inf", "orders sent", "rb2705 at \"-inf\""},
        TFault{"OpeningFillWithoutStopProfit", "terminal/stop-profit.tsv", "rb2705\tS2\t\t0\n", "",
               "stop-profit orders", "rb2705 order S2: 1 opening fills, 0 stop-profit orders"},
        TFault{"StopProfitSentTwice", "front/orders.tsv", "", "1003100\tdemo\trb2705\t3\t3499\t1\t1\t3\t1\n",
               "stop-profit orders", "closing order 3 reached the front 2 times"},
        TFault{"StopProfitCloseLost", "terminal/stop-profit.tsv", "\tS1\t3\t", "\tS1\t13\t", "stop-profit orders",
               "closing order 13 reached the front 0 times"},
        TFault{"GroupNeverEntered", "terminal/arbitrage.tsv", "1002600", "0", "arbitrage groups", "group 1 never entered"},
        TFault{"GroupStoppedByAFailure", "terminal/arbitrage.tsv", "\t1\t\n", "\t0\t资金不足\n", "arbitrage groups",
               "group 1 stopped: 资金不足"},
        TFault{"GroupLegNotAtTheFront", "terminal/legs.tsv", "\t5\t", "\t15\t", "arbitrage groups",
               "group 1's order 15 never reached the front"},
        TFault{"ResumePastWhatWasSent", "front/resumes.tsv", "\tT/1\t3\t6\t6", "\tT/1\t3\t8\t6", "flows resumed",
               "series 3 at +10.5 s asked from 8, past the 6 sent"},
        TFault{"ResumeFromBeforeAnEarlierOne", "front/resumes.tsv", "\tT/1\t3\t9\t9", "\tT/1\t3\t2\t9",
               "flows resumed", "T/1 series 3 at +80.1 s asked from 2, after 6"},
        TFault{"QuotesLateAfterTheRestart", "terminal/quotes.tsv", "1080500\t20\n", "", "quotes after each break",
               "restore at +80.0 s: quotes again after 10.0 s"},
        TFault{"NoQuoteAfterTheSilence", "terminal/quotes.tsv", "1025300\t20\n1080500\t20\n1090000\t20\n", "",
               "quotes after each break", "2 of 3 late (silent-end at +25.0 s: no quote after it)"},
        TFault{"UiThreadHeld", "terminal/samples.tsv", "1050000\t100000\t0.2\t20", "1050000\t100000\t0.2\t250",
               "longest UI non-answer", "250 ms"},
        TFault{"MemoryGrows", "terminal/samples.tsv", "1100000\t100000", "1100000\t112000", "resident memory",
               "(+11.7 MB)"},
        TFault{"BusyWhileClosed", "terminal/samples.tsv", "1060000\t100000\t0.2", "1060000\t100000\t30",
               "CPU while the market is closed", "1.26 % over 28 s"}));

// The front silent over an open: the terminal hears of the open when the front speaks again,
// and has the same 2 s from then.
TEST(SoakCompare, AParkedOrderWaitsForTheFrontSilentOverItsOpen) {
    // The open is at 1070000, but the silence lasts until 1071000. A release at 1072200 is 2.2 s
    // after the open and only 1.2 s after the front speaks, so it holds; 1073500 is 2.5 s after
    // and fails.
    for (const auto& [released, held] : {std::pair{"1072200", true}, std::pair{"1073500", false}}) {
        auto files = GoodDay();
        std::string& events = files.at("front/events.tsv");
        const std::string open = "1070000\tsession-open\t09:00-10:15\n";
        // The silence is placed around the open line so that the events stay in order of time.
        events.replace(events.find(open), open.size(),
                       "1069000\tsilent-begin\t\n" + open + "1071000\tsilent-end\t\n");
        std::string& parked = files.at("terminal/parked.tsv");
        // Both times have seven digits, so the row keeps its shape.
        parked.replace(parked.find("1070300"), 7, released);
        // The added silence is a break of its own. Without this row its next quotes would be those
        // of 1080500, 9.5 s late, and the quotes check would fail. It is appended behind later
        // times, so the case that holds also needs rows out of order to count.
        files.at("terminal/quotes.tsv") += "1071200\t40\n";
        std::string error;
        const std::vector<TSoakRow> rows = Verdict(files, error);
        ASSERT_TRUE(error.empty()) << error;
        const TSoakRow* failed = FirstFailure(rows);
        const std::string table = FormatSoakTable(rows);
        if (held) {
            // No row at all may fail here, so the added silence must not upset the other checks
            // either.
            EXPECT_EQ(failed, nullptr) << table;
            EXPECT_NE(table.find("1 released, slowest 1.20 s after the open"), std::string::npos) << table;
        } else {
            ASSERT_NE(failed, nullptr) << table;
            // The 2.5 s run from 1071000, when the front speaks again; counted from the open they
            // would be 3.5 s.
            EXPECT_NE(failed->m_Value.find("released 2.5 s after its open was told"), std::string::npos) << table;
        }
    }
}

// Each event line of `add` put in its place by time, each of `remove` taken out.
std::string EditEvents(std::string events, const std::vector<std::string>& remove, const std::vector<std::string>& add) {
    // Takes out the first match. A line that is not there makes erase throw, so a stale case
    // cannot pass unnoticed.
    for (const std::string& line : remove) events.erase(events.find(line), line.size());
    for (const std::string& line : add) {
        // stoll stops at the tab and so reads just the leading time.
        const long long ms = std::stoll(line);
        // Starts behind the first header, so an added line cannot end up above it.
        std::size_t at = events.find('\n') + 1;
        while (at < events.size()) {
            // Relies on every line, the last one too, ending in a newline; the lines to add must
            // bring their own.
            const std::size_t end = events.find('\n', at) + 1;
            // A repeated header (a restart) has no time: it stays with the lines after it.
            const std::string next = events.substr(at, end - at);
            // Stops at the first later time, so a line with an equal time goes behind those
            // already there: 1072000 lands between the open at 1070000 and the stop at 1079000.
            // The digit test comes first because stoll throws on the "ms" of a header.
            if (std::isdigit(static_cast<unsigned char>(next[0])) && std::stoll(next) > ms) break;
            at = end;
        }
        // When no later line was found, `at` is the end of the text and the line is appended.
        events.insert(at, line);
    }
    return events;
}

// Quotes can come back only when the front speaks again and the market is open: a connection
// closed while the front is silent is waited on from the silence's end (a restart or the
// front speaking), and counts only when the market is open then.
TEST(SoakCompare, QuotesAreAwaitedFromWhenTheFrontSpeaksAgain) {
    // In the restart cases the silence begins at 1072000, the connection closes at 1075000 and the
    // restore comes at 1080000. The close is not counted as a break of its own: the three are the
    // close-break at 1010000, the silence's end at 1025000 and the restore. Quotes at 1080500 make
    // that 0.5 s, at 1083000 3.0 s. In the last case the market shuts at 1040000, 1.5 s after the
    // close-break and inside the 2 s allowed, so the count stays at 3.
    const struct {
        const char* name;
        // Whole event lines with their newline, as EditEvents expects them.
        std::vector<std::string> remove, add;
        // Replaces the whole quotes file; null keeps that of the good day.
        const char* quotes;
        bool held;
        // The complete text of the row, not a part of it, so the number of breaks is checked as
        // well.
        const char* value;
    } cases[] = {
        // Silent from before a close to after it: no quote could come until the next open.
        {"closed while silent, then the close",
         {"1025000\tsilent-end\t\n"},
         {"1036000\tclose-break\t\n", "1045000\tsilent-end\t\n"},
         "ms\tcount\n1001100\t40\n1010400\t20\n1080500\t20\n1090000\t20\n",
         true,
         "2 breaks, slowest 0.50 s"},
        // The same with the restart ending the silence in an open market: from the restart.
        {"closed while silent, then a restart",
         {},
         {"1072000\tsilent-begin\t\n", "1075000\tclose-break\t\n"},
         "ms\tcount\n1001100\t40\n1010400\t20\n1025300\t20\n1071000\t20\n1080500\t20\n1090000\t20\n",
         true,
         "3 breaks, slowest 0.50 s"},
        {"closed while silent, quotes late after the restart",
         {},
         {"1072000\tsilent-begin\t\n", "1075000\tclose-break\t\n"},
         "ms\tcount\n1001100\t40\n1010400\t20\n1025300\t20\n1071000\t20\n1083000\t20\n1090000\t20\n",
         false,
         "1 of 3 late (restore at +80.0 s: quotes again after 3.0 s)"},
        // Not silent, the market open on: a late resume is late.
        {"closed, quotes late",
         {},
         {},
         "ms\tcount\n1001100\t40\n1013000\t20\n1025300\t20\n1080500\t20\n1090000\t20\n",
         false,
         "1 of 3 late (close-break at +10.0 s: quotes again after 3.0 s)"},
        // Closed 1.5 s before the close: the market shuts before quotes are due.
        {"closed just before the close",
         {},
         {"1038500\tclose-break\t\n"},
         nullptr,
         true,
         "3 breaks, slowest 0.50 s"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure in this turn of the loop, as the cases share the
        // same checks.
        SCOPED_TRACE(c.name);
        auto files = GoodDay();
        files.at("front/events.tsv") = EditEvents(files.at("front/events.tsv"), c.remove, c.add);
        if (c.quotes != nullptr) files.at("terminal/quotes.tsv") = c.quotes;
        std::string error;
        const std::vector<TSoakRow> rows = Verdict(files, error);
        ASSERT_TRUE(error.empty()) << error;
        // Looks the row up by name instead of taking the first failure, so that a case is judged
        // on its quotes alone and a held row can be read too.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [](const TSoakRow& r) { return r.m_Name == "quotes after each break"; });
        // Guards the dereference below should the row be missing or renamed.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->m_bHeld, c.held) << FormatSoakTable(rows);
        EXPECT_EQ(row->m_Value, c.value) << FormatSoakTable(rows);
    }
}

// The list shows each amount to the cent: a front figure on a half cent (commission rates make
// them) agrees with either cent it rounds to, a cent more does not.
TEST(SoakCompare, FundsAgreeToTheCentTheListShows) {
    // 999617.305 lies on the half cent, so .30 and .31 are both half a cent away and hold, while
    // .32 is one and a half cents off and fails. 992998.49999999994 is floating-point noise below
    // 992998.50 and must not be read as a cent less.
    const struct {
        const char* front;
        const char* shown;
        bool held;
    } cases[] = {
        {"999617.30500000005", "999,617.31", true},
        {"999617.30500000005", "999,617.30", true},
        {"992998.49999999994", "992,998.50", true},
        {"999617.30500000005", "999,617.32", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.front) + " shown " + c.shown);
        auto files = GoodDay();
        std::string& front = files.at("front/funds.tsv");
        // The tabs on both sides pin the search to the whole field; they are among the ten
        // characters replaced and are therefore put back.
        front.replace(front.find("\t992998.5\t"), 10, std::string("\t") + c.front + "\t");
        std::string& shown = files.at("terminal/funds.tsv");
        // Changes the same column, the available amount, on the terminal's side. The other amounts
        // still agree with each other, so this pair alone decides the outcome.
        shown.replace(shown.find("992,998.50"), 10, c.shown);
        std::string error;
        const std::vector<TSoakRow> rows = Verdict(files, error);
        ASSERT_TRUE(error.empty()) << error;
        const TSoakRow* failed = FirstFailure(rows);
        if (c.held) {
            EXPECT_EQ(failed, nullptr) << FormatSoakTable(rows);
        } else {
            ASSERT_NE(failed, nullptr) << FormatSoakTable(rows);
            // Makes sure the cent too much is what failed, not some other row.
            EXPECT_EQ(failed->m_Name, "funds");
        }
    }
}

// A record that cannot be read gives an error and no rows, so an incomplete folder does not pass
// for a day that held.
TEST(SoakCompare, AMissingRecordFileIsNamed) {
    auto files = GoodDay();
    // Verdict writes just what the map holds, so erasing the key leaves the file out of the
    // folder.
    files.erase("front/funds.tsv");
    std::string error;
    // Runs before the next check because this call is what fills `error`.
    EXPECT_TRUE(Verdict(files, error).empty());
    // Searches for a part of the message, leaving room for the work folder's path in front of the
    // name.
    EXPECT_NE(error.find("front/funds.tsv: cannot be read"), std::string::npos) << error;
}

}  // namespace
