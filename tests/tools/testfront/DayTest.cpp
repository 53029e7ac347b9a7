// The trading day the front plays: its plan and clock, the sessions' trading-state notices and
// quotes only while a session is open, the breaks as a client sees them, the record a soak
// compares, the planted trade whose notice is dropped, and the soak's book. The day runs on a
// manual clock at the real clock's speed, so a test sets the moment and waits for the front
// to have played it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DayPlan.h"
#include "FrontTestUtil.h"
#include "common/WorkFolder.h"

using namespace fronttest;

namespace {

// Moments of the day are milliseconds counted from 21:00, so 12 * kHour is 09:00 and 18 * kHour is
// 15:00, the end of the day.
constexpr int64_t kHour = 3600 * 1000;

// A file that cannot be opened gives no rows at all, so a test should assert the row count before
// it indexes a row.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream cut(line);
        for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
        // getline yields nothing after a final tab, so a line "a\tb\t" would lose its empty last
        // cell. Adding it here keeps the number of cells equal to the number of columns.
        if (!line.empty() && line.back() == '\t') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// The column of a table read by ReadTsv, the header left out.
std::vector<std::string> Column(const std::vector<std::vector<std::string>>& rows, size_t at) {
    std::vector<std::string> out;
    // A row too short for the column gives "?", so the result keeps one entry per row and a
    // comparison shows which row is short.
    for (size_t i = 1; i < rows.size(); ++i) out.push_back(at < rows[i].size() ? rows[i][at] : "?");
    return out;
}

// The next package of the series (others are skipped), or a package of tid 0.
TReceivedPackage NextOf(RawClient& c, unsigned short series) {
    // Skipped packages are gone for good: asking for series 3 drops the quotes of series 4 that
    // arrive before it. The order of the calls in a test therefore matters.
    TReceivedPackage p;
    while (c.ReadPackage(p))
        if (p.Series() == series) return p;
    return {};
}

// Compared as a whole, so a list of notices can be checked for content and order in one EXPECT_EQ.
struct TNotice {
    unsigned int m_nTid;
    std::string m_Contract;
    char m_cStatus;
    bool operator==(const TNotice&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TNotice& n) {
    return os << n.m_nTid << " " << n.m_Contract << " '" << n.m_cStatus << "'";
}

// The trading-state (179) or contract-status (163) notice in the package.
TNotice NoticeOf(const TReceivedPackage& p) {
    // A package of another kind, or one without the expected field, falls through to the last
    // return with its own tid, no contract and status 0. A comparison then fails and prints what
    // came instead.
    if (p.Tid() == 179) {
        CFldMktStatus f;
        if (p.GetField(f)) return {179, f.m_Record.ContractID, f.m_Record.Status};
    } else if (p.Tid() == 163) {
        CFldContractStatus f;
        if (p.GetField(f)) return {163, f.m_Record.ContractID, f.m_Record.Status};
    }
    return {p.Tid(), "", 0};
}

// The tests share one idea of time: Options gives the front a clock that reads m_Now, and PlayTo
// moves m_Now and waits for the front to catch up. Nothing moves the day but PlayTo, so what a
// test does between two calls happens at one known moment.
class FrontDay : public ::testing::Test {
  protected:
    // At speed 1 a millisecond of the manual clock is a millisecond of the day. Tests that count
    // packages or do not look at quotes set the rate and the burst to 0.
    TTestFrontOptions Options() {
        TTestFrontOptions o;
        o.m_Day.m_bOn = true;
        o.m_Day.m_dSpeed = 1;
        o.m_Day.m_nQuoteRate = 10;
        o.m_Day.m_nBurst = 5;
        // The lambda keeps its own share of the pointer, so the value it reads lives as long as
        // any copy of the clock does. It is atomic because the test writes it while the front may
        // be reading it.
        o.m_Day.m_Clock = [now = m_Now] { return now->load(); };
        return o;
    }
    // Sets the day's clock and waits until the front has played to there.
    void PlayTo(const CTestFront& front, int64_t dayMs) {
        *m_Now = kStart + dayMs;
        // The wait is for the exact moment, so dayMs must not lie past the day's end, where the
        // clock stops. A failed ASSERT leaves only this helper and the test itself goes on.
        ASSERT_TRUE(WaitUntil([&] { return front.GetDayMs() == dayMs; })) << dayMs;
    }
    // Logs T1 in and asks for both flows from their start.
    void Join(RawClient& c, const CTestFront& front, int privatePos = 0, int marketPos = 0) {
        // The connection, the login and the ready request must come in this order. Both positions
        // default to 0, the start of the flow; a test that reconnects passes others.
        ASSERT_TRUE(c.Connect(front.GetPort()));
        ASSERT_EQ(0, Login(c, "T1", "pw1"));
        ASSERT_TRUE(SendReady(c, privatePos, marketPos));
    }

    // The day is measured from the clock's reading when the front starts, so the start need not be
    // 0: a reading of 5001000 is 1000 ms into the day, 21:00:01.
    static constexpr int64_t kStart = 5000000;
    std::shared_ptr<std::atomic<int64_t>> m_Now = std::make_shared<std::atomic<int64_t>>(kStart);
};

}  // namespace

TEST(DayPlan, SessionsBreaksAndTheWallClock) {
    // Three breaks of one kind and two of the other, which makes the five expected below.
    const CDayPlan plan(3, 2);
    std::vector<std::string> opens, closes;
    std::vector<int64_t> breaks;
    // Starting at -1 lets an event at 0, the first open, pass. Equal times are allowed because the
    // last close and the day's end both fall at 15:00.
    int64_t last = -1;
    for (const CDayPlan::TEvent& e : plan.Events()) {
        EXPECT_GE(e.m_nAtMs, last) << "in the order they come";
        last = e.m_nAtMs;
        const std::string at = CDayPlan::TimeText(e.m_nAtMs);
        if (e.m_Kind == CDayPlan::TKind::Open) opens.push_back(e.m_Detail + "@" + at);
        if (e.m_Kind == CDayPlan::TKind::Close) closes.push_back(e.m_Detail + "@" + at);
        // Both kinds go into one list, so the check for two at once also covers a close break that
        // meets a silent one.
        if (e.m_Kind == CDayPlan::TKind::CloseBreak || e.m_Kind == CDayPlan::TKind::SilentBreak)
            breaks.push_back(e.m_nAtMs);
    }
    EXPECT_EQ(opens, (std::vector<std::string>{"21:00-23:00@21:00:00", "09:00-10:15@09:00:00",
                                               "10:30-11:30@10:30:00", "13:30-15:00@13:30:00"}));
    EXPECT_EQ(closes, (std::vector<std::string>{"21:00-23:00@23:00:00", "09:00-10:15@10:15:00",
                                                "10:30-11:30@11:30:00", "13:30-15:00@15:00:00"}));
    EXPECT_EQ(plan.Events().back().m_Kind, CDayPlan::TKind::DayEnd);
    EXPECT_EQ(plan.Events().back().m_nAtMs, CDayPlan::kDayMs);
    ASSERT_EQ(breaks.size(), 5u);
    EXPECT_EQ(std::set<int64_t>(breaks.begin(), breaks.end()).size(), 5u) << "no two at once";
    EXPECT_GT(breaks.front(), 0);
    EXPECT_LT(breaks.back(), CDayPlan::kDayMs);

    // The moments sit on the edges: a session includes its opening moment and excludes its closing
    // one, so 2 h - 1 ms is open and 2 h is not. TimeText cuts the milliseconds off, so
    // 22:59:59.999 reads 22:59:59.
    const struct {
        int64_t m_nDayMs;
        bool m_bOpen;
        const char* m_Time;
    } kMoments[] = {
        {0, true, "21:00:00"},
        {2 * kHour - 1, true, "22:59:59"},
        {2 * kHour, false, "23:00:00"},
        {3 * kHour, false, "00:00:00"},
        {12 * kHour, true, "09:00:00"},
        {13 * kHour + 1200000, false, "10:20:00"},
        {13 * kHour + 1800000, true, "10:30:00"},
        {16 * kHour, false, "13:00:00"},
        {18 * kHour, false, "15:00:00"},
    };
    for (const auto& m : kMoments) {
        SCOPED_TRACE(m.m_nDayMs);
        EXPECT_EQ(CDayPlan::TimeText(m.m_nDayMs), m.m_Time);
        EXPECT_EQ(plan.IsOpen(m.m_nDayMs), m.m_bOpen);
    }

    // The default speed plays the day in ten minutes, and the clock stops at its end.
    CDayClock clock(108);
    // Ties the reading 1000 to the start of the day. At speed 108, 600000 ms of real time give
    // 64800000 ms, which is 18 hours, the whole day.
    clock.Set(1000, 0);
    EXPECT_EQ(clock.DayMs(1000 + 600000), CDayPlan::kDayMs);
    EXPECT_EQ(clock.DayMs(1000 + 300000), CDayPlan::kDayMs / 2);
    // An hour would be six days' worth, yet the clock stays at the end.
    EXPECT_EQ(clock.DayMs(1000 + 3600000), CDayPlan::kDayMs);
    // A reading before the tied one gives 0, not a negative time.
    EXPECT_EQ(clock.DayMs(0), 0);
}

TEST_F(FrontDay, SessionsOpenAndCloseWithNoticesAndQuotesFlowOnlyWhileOpen) {
    auto front = StartFront({}, Options());
    RawClient c;
    Join(c, *front);
    // The night session opened at the start: each instrument's trading state, then its status.
    const std::vector<TNotice> opened = {
        {179, "au2612", '2'}, {163, "au2612", '2'}, {179, "ag2612", '2'}, {163, "ag2612", '2'}};
    std::vector<TNotice> seen;
    // Reads exactly as many notices as are expected, so the next read of this flow starts behind
    // them.
    for (size_t i = 0; i < opened.size(); ++i) seen.push_back(NoticeOf(NextOf(c, 3)));
    EXPECT_EQ(seen, opened);

    // A second in: the rate and the burst, of the instrument that has a price, stamped with
    // the day's time.
    PlayTo(*front, 1000);
    TReceivedPackage q = NextOf(c, 4);
    CFldQuot quote;
    ASSERT_TRUE(q.GetField(quote));
    EXPECT_STREQ(quote.m_Record.ContractID, "au2612");
    // The stamp follows the manual clock, so it can be compared exactly.
    EXPECT_STREQ(quote.m_Record.GenTime, "21:00:01");
    // The first second brings 10 quotes of the rate and 5 of the burst. The sequence numbers count
    // from 1, so the last one is also the number of quotes.
    ASSERT_TRUE(WaitUntil([&] { return front->GetFlowLastSeqNo("T1", 4) == 15; }));

    // At 23:00 the close; no quote while closed, however long.
    PlayTo(*front, 2 * kHour);
    seen.clear();
    for (size_t i = 0; i < opened.size(); ++i) seen.push_back(NoticeOf(NextOf(c, 3)));
    EXPECT_EQ(seen, (std::vector<TNotice>{{179, "au2612", '6'},
                                          {163, "au2612", '6'},
                                          {179, "ag2612", '6'},
                                          {163, "ag2612", '6'}}));
    // One millisecond before the 09:00 open, the latest moment at which the market is still
    // closed.
    PlayTo(*front, 12 * kHour - 1);
    // Still 15: the jump from 21:00:01 to 23:00 added no quotes for the time it passed over, and
    // neither did the closed hours.
    EXPECT_EQ(front->GetFlowLastSeqNo("T1", 4), 15);

    // 09:00: open again, and half a second of rate and burst.
    PlayTo(*front, 12 * kHour + 500);
    EXPECT_EQ(NoticeOf(NextOf(c, 3)), (TNotice{179, "au2612", '2'}));
    // Half a second gives 5 of the rate of 10 and 2 whole quotes of the burst of 5, so the flow
    // ends at 22.
    ASSERT_TRUE(WaitUntil([&] { return front->GetFlowLastSeqNo("T1", 4) == 15 + 5 + 2; }));
}

TEST_F(FrontDay, BreaksCloseTheConnectionAndSilenceTheFrontForAWhile) {
    TTestFrontOptions o = Options();
    o.m_Day.m_nCloseBreaks = 1;   // at 02:24
    o.m_Day.m_nSilentBreaks = 1;  // at 09:36
    o.m_Day.m_nSilentMs = 5000;
    o.m_Day.m_nQuoteRate = 0;
    o.m_Day.m_nBurst = 0;
    auto front = StartFront({}, o);
    RawClient first;
    Join(first, *front);
    // 5 h 24 min after 21:00 is 02:24, the moment of the close break.
    PlayTo(*front, 5 * kHour + 24 * 60000);
    EXPECT_TRUE(first.SeesClose());

    RawClient second;
    Join(second, *front, -1, -1);
    PlayTo(*front, 12 * kHour + 36 * 60000);
    // Silent: what goes on the flows meanwhile waits, the instrument's newest quote only.
    for (double price : {451.0, 452.0, 453.0}) front->SetPrice("au2612", price);
    // The last millisecond of the 5000 ms silence; the next call ends it.
    PlayTo(*front, 12 * kHour + 36 * 60000 + 4999);
    PlayTo(*front, 12 * kHour + 36 * 60000 + 5000);
    front->SetPrice("au2612", 454);
    // Taken after the 454 quote, so this is its number and the held quote of 453 has the one
    // before. Had 451 or 452 been sent, the first package read would be one of those.
    const int last = front->GetFlowLastSeqNo("T1", 4);
    CFldQuot quote;
    const TReceivedPackage held = NextOf(second, 4);
    EXPECT_EQ(held.SequenceNo(), last - 1) << "the front speaks again with what it held";
    ASSERT_TRUE(held.GetField(quote));
    EXPECT_EQ(quote.m_Record.LastPrice, 453);
    // The new quote follows the held one directly, without a gap.
    EXPECT_EQ(NextOf(second, 4).SequenceNo(), last);
}

// The soak's silent break is shorter than the client's time-out, so the link stays: what the
// front would have said meanwhile (answers, the trade of a resting order, a close's and an
// open's notices) comes when it speaks again, each once and in the flow's order.
TEST_F(FrontDay, ASilentBreakHoldsWhatItWouldSayUntilItSpeaksAgain) {
    TTestFrontOptions o = Options();
    o.m_Day.m_nSilentBreaks = 1;           // at 09:36
    o.m_Day.m_nSilentMs = 60 * 60000;      // to 10:36, past the 10:15 close and the 10:30 open
    o.m_Day.m_nQuoteRate = 0;
    o.m_Day.m_nBurst = 0;
    auto front = StartFront({}, o);
    RawClient c;
    Join(c, *front);
    PlayTo(*front, 12 * kHour);
    // The price stands at 450, so a buy at 440 rests until the price falls to it.
    CFldOrder resting = OrderReq("au2612", '1', 440, 1, "L1");
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&resting}));
    // Two opens' and a close's notices, L1's 82 and 83.
    ASSERT_TRUE(WaitUntil([&] { return front->GetFlowLastSeqNo("T1", 3) == 14; }));
    TReceivedPackage p;
    // Reads up to number 14, so that what the client reads later begins with what the silence
    // held.
    while (c.ReadPackage(p) && !(p.Series() == 3 && p.SequenceNo() == 14)) {
    }
    ASSERT_EQ(p.SequenceNo(), 14);

    PlayTo(*front, 12 * kHour + 36 * 60000);
    front->SetPrice("au2612", 439);  // L1 trades
    // 400 is below the new price of 439, so L2 rests too and brings only 82 and 83.
    CFldOrder later = OrderReq("au2612", '1', 400, 1, "L2");
    ASSERT_TRUE(c.SendPackage(81, 3, 2, {&later}));
    // No answer can be awaited from a silent front, so the test asks the front itself whether it
    // has handled the second order.
    ASSERT_TRUE(front->WaitForHandled(81, 2));
    PlayTo(*front, 13 * kHour + 30 * 60000);
    // The flow grows even though nothing is sent: 14, plus 3 for L1's trade, 2 for L2, 4 for the
    // 10:15 close and 4 for the 10:30 open make 27.
    ASSERT_EQ(front->GetFlowLastSeqNo("T1", 3), 27);
    PlayTo(*front, 13 * kHour + 36 * 60000);

    std::vector<TSeen> privateSeen;
    std::vector<TReceivedPackage> dialog;
    std::vector<TNotice> notices;
    // 13 packages are numbers 15 to 27. The loop also ends when reading fails, and the comparison
    // then shows what is absent.
    while (privateSeen.size() < 13 && c.ReadPackage(p)) {
        if (p.Series() == 3) privateSeen.push_back({p.Tid(), 3, p.SequenceNo()});
        if (p.Tid() == 179 && p.Series() == 3) notices.push_back(NoticeOf(p));
        if (p.Series() == 1) dialog.push_back(p);
    }
    EXPECT_EQ(privateSeen, (std::vector<TSeen>{{99, 3, 15},
                                               {83, 3, 16},
                                               {627, 3, 17},
                                               {82, 3, 18},
                                               {83, 3, 19},
                                               {179, 3, 20},
                                               {163, 3, 21},
                                               {179, 3, 22},
                                               {163, 3, 23},
                                               {179, 3, 24},
                                               {163, 3, 25},
                                               {179, 3, 26},
                                               {163, 3, 27}}));
    EXPECT_EQ(notices, (std::vector<TNotice>{{179, "au2612", '6'},
                                             {179, "ag2612", '6'},
                                             {179, "au2612", '2'},
                                             {179, "ag2612", '2'}}));
    // The answer is matched by request id 2, the one L2 was sent with. It comes on series 1 and so
    // has no place in the list above.
    const bool answered = std::any_of(dialog.begin(), dialog.end(), [](const TReceivedPackage& d) {
        return d.Tid() == 82 && d.RequestId() == 2;
    });
    EXPECT_TRUE(answered) << "L2's answer, given while silent";
}

// The day's last silence outlasts the day (an hour's soak: 125 s from 0.97 of the day): the
// front speaks again at the close, before the record, so what it held is told.
TEST_F(FrontDay, ASilenceStillRunningAtTheDayEndEndsWithTheDay) {
    // The record is written and read under the same relative path, \"rec\". Declared before the
    // front, the folder is destroyed after it.
    qxtest::CWorkFolder folder("testfront_silent_end");
    TTestFrontOptions o = Options();
    o.m_Day.m_RecordDir = "rec";
    o.m_Day.m_nSilentBreaks = 1;      // at 09:36
    o.m_Day.m_nSilentMs = 8 * kHour;  // past the 15:00 close
    o.m_Day.m_nQuoteRate = 0;
    o.m_Day.m_nBurst = 0;
    auto front = StartFront({}, o);
    RawClient c;
    Join(c, *front);
    // 10:00, inside the 09:00 session and also inside the silence that began at 09:36.
    PlayTo(*front, 13 * kHour);
    CFldOrder buy = OrderReq("au2612", '1', 460, 1, "L1");  // trades at once, told later
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&buy}));
    ASSERT_TRUE(front->WaitForHandled(81, 1));
    PlayTo(*front, CDayPlan::kDayMs);

    TReceivedPackage p;
    bool traded = false;
    while (!traded && c.ReadPackage(p)) traded = p.Series() == 3 && p.Tid() == 99;
    EXPECT_TRUE(traded) << "the trade the silence held";
    const auto events = ReadTsv("rec/events.tsv");
    std::vector<std::string> kinds;
    // With fewer than three rows the unsigned start wraps to a huge number, the loop does not run
    // and the comparison fails on an empty list.
    for (size_t i = events.size() - 3; i < events.size(); ++i) kinds.push_back(events[i].at(1));
    // All three fall at 15:00, so their order is what is tested: the silence must end after the
    // close and before the day does.
    EXPECT_EQ(kinds, (std::vector<std::string>{"session-close", "silent-end", "day-end"}));
}

TEST_F(FrontDay, RecordsEventsOrdersAndTheBookAtTheDayEndAndAtTheStop) {
    qxtest::CWorkFolder folder("testfront_day");
    TTestFrontOptions o = Options();
    o.m_Day.m_RecordDir = "rec";
    o.m_Day.m_nCloseBreaks = 1;
    o.m_Day.m_nQuoteRate = 0;
    o.m_Day.m_nBurst = 0;
    // The hook writes here by reference, so this must be declared before the front and outlive it.
    std::vector<std::string> told;
    auto front = StartFront({}, o);
    front->SetDayHook([&told](const char* kind, const std::string&) { told.emplace_back(kind); });
    RawClient c;
    Join(c, *front);
    CFldOrder buy = OrderReq("au2612", '1', 460, 2, "L1");
    // An order with no usable price: it must show in the orders table as nan and leave no trace in
    // the trades.
    CFldOrder broken = OrderReq("au2612", '1', std::numeric_limits<double>::quiet_NaN(), 1, "L2");
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&buy}));
    ASSERT_TRUE(c.SendPackage(81, 3, 2, {&broken}));
    ASSERT_TRUE(front->WaitForHandled(81, 2));
    // Midnight, between the 23:00 close and the 09:00 open, so the next order arrives while no
    // session is open. The close break comes only at 02:24, so the client is still connected.
    PlayTo(*front, 3 * kHour);
    CFldOrder sell = OrderReq("au2612", '2', 1e9, 1, "L3");
    sell.m_Record.EoFlag = '1';
    ASSERT_TRUE(c.SendPackage(81, 4, 3, {&sell}));
    ASSERT_TRUE(front->WaitForHandled(81, 3));
    PlayTo(*front, CDayPlan::kDayMs);

    const auto orders = ReadTsv("rec/orders.tsv");
    // The header and one row for each order received, whether or not it traded.
    ASSERT_EQ(orders.size(), 4u);
    EXPECT_EQ(orders[0],
              (std::vector<std::string>{"ms", "trader", "contract", "local_id", "price", "volume",
                                        "direction", "offset", "session_open"}));
    EXPECT_EQ(Column(orders, 3), (std::vector<std::string>{"L1", "L2", "L3"}));
    // The large price is written out in full, not as 1e+09.
    EXPECT_EQ(Column(orders, 4), (std::vector<std::string>{"460", "nan", "1000000000"}));
    EXPECT_EQ(Column(orders, 6), (std::vector<std::string>{"1", "1", "2"}));
    EXPECT_EQ(Column(orders, 7), (std::vector<std::string>{"0", "0", "1"}));
    EXPECT_EQ(Column(orders, 8), (std::vector<std::string>{"1", "1", "0"}));
    EXPECT_EQ(Column(orders, 1), (std::vector<std::string>(3, "T1")));

    const auto trades = ReadTsv("rec/trades.tsv");
    ASSERT_EQ(trades.size(), 2u);
    // Only L1 traded, at the price of 450 and not at its own limit of 460.
    EXPECT_EQ(trades[1],
              (std::vector<std::string>{"T1", "1", "1", "au2612", "1", "0", "450", "2"}));
    const auto positions = ReadTsv("rec/positions.tsv");
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[1], (std::vector<std::string>{"T1", "C001", "au2612", "2", "1", "2", "2"}));
    const auto funds = ReadTsv("rec/funds.tsv");
    ASSERT_EQ(funds.size(), 2u);
    EXPECT_EQ(funds[0][2], "balance");
    EXPECT_EQ(funds[1][0], "T1");
    EXPECT_EQ(funds[1][1], "A001");

    // The tables above were read before this call, so the day's end alone must have written them.
    // The stop then adds the last row to the events.
    front->Stop();
    const auto events = ReadTsv("rec/events.tsv");
    std::vector<std::string> kinds;
    // Joins kind and detail with a blank, and leaves the blank out where there is no detail.
    for (const auto& row : events)
        kinds.push_back(row.at(1) + (row.size() > 2 && !row[2].empty() ? " " + row[2] : ""));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{
                  "kind detail", "start", "session-open 21:00-23:00", "session-close 21:00-23:00",
                  "close-break", "session-open 09:00-10:15", "session-close 09:00-10:15",
                  "session-open 10:30-11:30", "session-close 10:30-11:30",
                  "session-open 13:30-15:00", "session-close 13:30-15:00", "day-end", "stop"}));
    // 13 rows less the header, the start and the stop leave 10: four opens, four closes, one break
    // and the day's end.
    EXPECT_EQ(told.size(), kinds.size() - 3)
        << "every event of the day, not the start and the stop";
    EXPECT_EQ(told.back(), "day-end");
    // Starts at 2 because row 0 is the header, whose text stoll could not convert.
    for (size_t i = 2; i < events.size(); ++i)
        EXPECT_LE(std::stoll(events[i - 1][0]), std::stoll(events[i][0]));
}

TEST_F(FrontDay, RecordsWhereEachReconnectResumesEachFlowAndTheFlowsLastNumber) {
    qxtest::CWorkFolder folder("testfront_resumes");
    TTestFrontOptions o = Options();
    o.m_Day.m_RecordDir = "rec";
    o.m_Day.m_nQuoteRate = 0;
    o.m_Day.m_nBurst = 0;
    auto front = StartFront({}, o);
    PlayTo(*front, 60000);  // the open's notices are on the flow before anyone resumes
    // Taken before anyone joins, because the first client's rows must show the flow as it stood
    // then, without the order that follows.
    const std::string openLast = std::to_string(front->GetFlowLastSeqNo("T1", 3));
    const std::string marketAtOpen = std::to_string(front->GetFlowLastSeqNo("T1", 4));
    RawClient first;
    Join(first, *front);
    CFldOrder buy = OrderReq("au2612", '1', 460, 1, "L1");
    ASSERT_TRUE(first.SendPackage(81, 2, 1, {&buy}));
    ASSERT_TRUE(front->WaitForHandled(81, 1));
    const int privateLast = front->GetFlowLastSeqNo("T1", 3);
    const int marketLast = front->GetFlowLastSeqNo("T1", 4);
    // The next client says it holds number 1, which is only a part of the flow if there is more.
    ASSERT_GT(privateLast, 1);
    // A client that holds part of the private flow, and another program that claims more
    // than was sent: the record keeps what each asked, as asked, and which program asked.
    RawClient second, third;
    Join(second, *front, 1, -1);
    // Logs in by hand, since Join has no way to set the program's name and version.
    ASSERT_TRUE(third.Connect(front->GetPort()));
    CFldTraderLoginReq login = LoginReq("T1", "pw1");
    Put(login.m_Record.AppName, "0002");
    Put(login.m_Record.AppVersion, "9.9");
    ASSERT_TRUE(third.SendPackage(17, 1, 7, {&login}));
    // The count runs over all clients: this is the third login, and the ready request below is the
    // third of its kind.
    ASSERT_TRUE(front->WaitForHandled(17, 3));
    ASSERT_TRUE(SendReady(third, privateLast + 5, marketLast));
    ASSERT_TRUE(front->WaitForHandled(49, 3));

    const auto resumes = ReadTsv("rec/resumes.tsv");
    // The header and two rows, one per flow, for each of the three clients.
    ASSERT_EQ(resumes.size(), 7u);
    EXPECT_EQ(resumes[0],
              (std::vector<std::string>{"ms", "trader", "client", "series", "asked", "last"}));
    const std::string p = std::to_string(privateLast), m = std::to_string(marketLast);
    // The first column, the time, is left out here and skipped in the comparison. A client that
    // gave no name or version shows as a bare \"/\", and the position past the end stays in
    // \"asked\" beside the true last number.
    const std::vector<std::vector<std::string>> expected = {
        {"T1", "/", "3", "0", openLast},
        {"T1", "/", "4", "0", marketAtOpen},
        {"T1", "/", "3", "1", p},
        {"T1", "/", "4", "-1", m},
        {"T1", "0002/9.9", "3", std::to_string(privateLast + 5), p},
        {"T1", "0002/9.9", "4", m, m},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(resumes[i + 1].size(), 6u);
        EXPECT_EQ(std::vector<std::string>(resumes[i + 1].begin() + 1, resumes[i + 1].end()),
                  expected[i]);
    }
}

TEST(FrontDroppedTrade, TheNthTradeIsBookedButNeverToldNorQueried) {
    qxtest::CWorkFolder folder("testfront_drop");
    TTestFrontOptions o;
    // Counted in trades: each order below trades once, so the second trade is L2's.
    o.m_Day.m_nDropTradeNotice = 2;
    o.m_Day.m_RecordDir = "rec";
    auto front = StartFront({}, o);
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(0, Login(c, "T1", "pw1"));
    ASSERT_TRUE(SendReady(c, 0, 0));
    for (const char* local : {"L1", "L2", "L3"}) {
        CFldOrder buy = OrderReq("au2612", '1', 460, 1, local);
        ASSERT_TRUE(c.SendPackage(81, 2, 1, {&buy}));
    }
    ASSERT_TRUE(front->WaitForHandled(81, 3));
    // Each order: 82, 83 queued, then 99 (not the second's), 83 filled and 627.
    const int last = front->GetFlowLastSeqNo("T1", 3);
    // Five packages for each order, less the one dropped, make 14. The dropped notice takes no
    // number, so the client sees no gap in the flow.
    ASSERT_EQ(last, 3 * 5 - 1);
    // Stops after as many private packages as the flow holds instead of waiting for a read to
    // fail, and gives up early if one does.
    auto tradesTold = [&](RawClient& client) {
        std::vector<std::string> matches;
        for (int seen = 0; seen < last;) {
            const TReceivedPackage p = NextOf(client, 3);
            if (p.Tid() == 0) break;
            ++seen;
            CFldMatch m;
            if (p.Tid() == 99 && p.GetField(m)) matches.emplace_back(m.m_Record.LocalOrderNo);
        }
        return matches;
    };
    EXPECT_EQ(tradesTold(c), (std::vector<std::string>{"L1", "L3"}));
    RawClient again;
    ASSERT_TRUE(again.Connect(front->GetPort()));
    ASSERT_EQ(0, Login(again, "T1", "pw1"));
    // Position 0 asks for the private flow from its start, so the same 14 packages come again.
    ASSERT_TRUE(SendReady(again, 0, -1));
    EXPECT_EQ(tradesTold(again), (std::vector<std::string>{"L1", "L3"}))
        << "not on a replay either";

    CFldMatchQryReq query;
    ASSERT_TRUE(again.SendPackage(305, 3, 9, {&query}));
    TReceivedPackage answer;
    while (again.ReadPackage(answer) && answer.Tid() != 306) {
    }
    // The front knows three trades, but the answer to the query holds two.
    EXPECT_EQ(answer.CountFields(CFldMatch().GetFid()), 2);

    front->Stop();
    EXPECT_EQ(Column(ReadTsv("rec/trades.tsv"), 2), (std::vector<std::string>{"1", "2", "3"}))
        << "the front's book has it";
}

TEST(SoakBook, AMarketOfMoreThanFiftyThatKeepsTheDemoBook) {
    CBook soak, demo;
    std::string error;
    ASSERT_TRUE(soak.LoadFile(QX_SOAK_BOOK, error)) << error;
    ASSERT_TRUE(demo.LoadFile(QX_DEMO_BOOK, error)) << error;
    std::map<char, int> byExchange;
    int options = 0;
    for (const TBookContract& k : soak.m_Contracts) {
        SCOPED_TRACE(k.m_Record.ContractID);
        EXPECT_GT(k.m_dPrice, 0) << "every one quotes through the day";
        EXPECT_GT(k.m_Record.Tick, 0);
        ++byExchange[k.m_Record.ExchangID];
        // Adds 1 for each contract whose CpFlag is set.
        options += k.m_Record.CpFlag != 0;
    }
    EXPECT_GE(soak.m_Contracts.size(), 50u);
    EXPECT_EQ(byExchange.size(), 3u);
    // Operator [] inserts a missing key, so the number of exchanges has to be checked before this
    // line.
    EXPECT_GT(byExchange['7'], 1) << "gold";
    EXPECT_GE(options, 10);
    for (const TBookContract& d : demo.m_Contracts) {
        SCOPED_TRACE(d.m_Record.ContractID);
        const TBookContract* k = soak.FindContract(d.m_Record.ContractID);
        ASSERT_NE(k, nullptr);
        // Compares every byte, including padding and what follows the end of a text, so it relies
        // on both books filling their records from the same initial bytes.
        EXPECT_EQ(0, std::memcmp(&k->m_Record, &d.m_Record, sizeof d.m_Record))
            << "as the demo has it";
        EXPECT_EQ(k->m_dPrice, d.m_dPrice);
    }
    ASSERT_EQ(soak.m_Traders.size(), 1u);
    EXPECT_EQ(soak.m_Traders[0].m_TraderNo, "demo");
    EXPECT_EQ(soak.m_Traders[0].m_Pwd, "demo123");
    // The sizes must agree before the loop indexes both lists. Positions are compared by place, so
    // the soak's book must keep the demo's order.
    ASSERT_EQ(soak.m_Positions.size(), demo.m_Positions.size());
    for (size_t i = 0; i < demo.m_Positions.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&soak.m_Positions[i], &demo.m_Positions[i], sizeof(CKTCltPosi)));
    // Only the number of funds records has to agree, not what they hold.
    ASSERT_EQ(soak.m_Funds.size(), demo.m_Funds.size());
}
