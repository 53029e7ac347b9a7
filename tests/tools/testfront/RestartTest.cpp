// The saved book: a front made again from its file (in the process, and the program killed
// with SIGKILL and started with --restore) goes on where it stopped: a client that comes back
// and sends Ready with its flow numbers gets exactly what it missed, nothing twice, and the
// book, the desk's numbers and the day go on.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../api/ktapi/KTAPITestUtil.h"
#include "FrontTestUtil.h"
#include "common/WorkFolder.h"

// Drives a front through an order and a stop, makes a new front from the same state file on the
// same port, and compares what clients hear with fixed flow numbers. The raw tests read packages
// through ReadFlows, which sorts them by series into a private and a market flow; the client tests
// record notices as text events and wait on those. Fronts run in the process on a hand-moved
// clock, or as a child process read through a pipe. The old front must be gone before the next one
// restores, since both use one state file and one port.
extern char** environ;

using namespace fronttest;

namespace {

// In milliseconds of day time, which count from the 21:00 open: 2 * kHour is the 23:00 close and
// 12 * kHour is 09:00.
constexpr int64_t kHour = 3600 * 1000;

// What ReadFlows collected. m_Private and m_PrivatePackages grow together, so an index in one
// names the same package in the other; for the market flow just the tid and number are kept.
struct TFlowSeen {
    std::vector<TSeen> m_Private;
    std::vector<TSeen> m_Market;
    std::vector<TReceivedPackage> m_PrivatePackages;
};

// Reads until the private flow reached `privateTo` and the market flow `marketTo`.
TFlowSeen ReadFlows(RawClient& c, int privateTo, int marketTo) {
    TFlowSeen seen;
    // A target of 0 or less counts as reached at once, so that flow is still collected but not
    // waited for. Otherwise the newest number decides, not how many packages came.
    auto reached = [&](const std::vector<TSeen>& s, int to) {
        return to <= 0 || (!s.empty() && s.back().seqNo >= to);
    };
    TReceivedPackage p;
    // The targets are tested before reading, so nothing is taken off the connection once both are
    // met and a later call goes on from there. When the stream ends or the guard passes, the loop
    // leaves with what it has, which is why callers check the sizes.
    while (!(reached(seen.m_Private, privateTo) && reached(seen.m_Market, marketTo)) &&
           c.ReadPackage(p)) {
        // Packages of other series, such as the answers on the dialog stream, are read and dropped
        // here.
        if (p.Series() == 3) {
            seen.m_Private.push_back({p.Tid(), 3, p.SequenceNo()});
            seen.m_PrivatePackages.push_back(p);
        }
        if (p.Series() == 4) seen.m_Market.push_back({p.Tid(), 4, p.SequenceNo()});
    }
    return seen;
}

// Uses EXPECT because ASSERT can't return from a function with a value; a book that failed to load
// is still returned, with the error in the test's output.
CBook TestBookOfText() {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(kBookText, error)) << error;
    return book;
}

// A file that can't be opened reads as an empty string, so a search for an expected row then fails
// with npos.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Three fronts follow one another on one state file and one clock. The client has seen 11 private
// and 15 market numbers when it leaves, and the numbers expected later are counted on from there.
TEST(FrontRestart, FlowsBookAndDayGoOnWithNothingLostOrDoubled) {
    qxtest::CWorkFolder folder("testfront_restart");
    // Shared and atomic because the fronts read the clock while the test moves it; the lambda's
    // own copy of the pointer keeps it alive as long as the options that hold it.
    auto now = std::make_shared<std::atomic<int64_t>>(1000000);
    TTestFrontOptions o;
    o.m_StateFile = "front.state";
    o.m_Day.m_bOn = true;
    o.m_Day.m_dSpeed = 1;
    // The rate of 10 and the burst of 5 add up to the 15 market numbers awaited after the first
    // second of the day.
    o.m_Day.m_nQuoteRate = 10;
    o.m_Day.m_nBurst = 5;
    o.m_Day.m_RecordDir = "rec";
    o.m_Day.m_Clock = [now] { return now->load(); };
    // Sets the clock to the day's start plus dayMs, then waits until the front has caught up. At
    // speed 1 a clock millisecond is a day millisecond, so dayMs 1000 from 1000000 means clock
    // 1001000. The clock stands still between calls, which lets the wait ask for an exact match. A
    // failed ASSERT leaves just this lambda, not the test.
    auto playTo = [&](const CTestFront& front, int64_t dayMs, int64_t from) {
        *now = from + dayMs;
        ASSERT_TRUE(WaitUntil([&] { return front.GetDayMs() == dayMs; }));
    };

    // Held by pointer so that reset() can end this front in the middle of the test, before the
    // next one opens the same file and port.
    auto first = std::make_unique<CTestFront>(TestBookOfText(), o);
    ASSERT_TRUE(first->Start(0));
    const int port = first->GetPort();
    RawClient c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_EQ(0, Login(c, "T1", "pw1"));
    ASSERT_TRUE(SendReady(c, 0, 0));
    // The price lies between the two limits: the buy at 460 fills at once, while the one at 440
    // waits until the price falls to 439.
    CFldOrder filled = OrderReq("au2612", '1', 460, 2, "L1");
    CFldOrder resting = OrderReq("au2612", '1', 440, 1, "L2");
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&filled}));
    ASSERT_TRUE(c.SendPackage(81, 3, 2, {&resting}));
    playTo(*first, 1000, 1000000);
    // The open's four notices, L1's 82, 83, 99, 83, 627 and L2's 82, 83; the second's quotes.
    ASSERT_TRUE(WaitUntil([&] { return first->GetFlowLastSeqNo("T1", 4) == 15; }));
    const TFlowSeen told = ReadFlows(c, 11, 15);
    ASSERT_EQ(told.m_Private.size(), 11u);
    c.Close();

    // Away meanwhile: L2 trades, the night session closes.
    first->SetPrice("au2612", 439);
    playTo(*first, 2 * kHour, 1000000);
    // 11 seen plus 7 missed: three for L2's trade (99, 83, 627) and four notices of the close (179
    // and 163, twice).
    ASSERT_EQ(first->GetFlowLastSeqNo("T1", 3), 18);
    ASSERT_EQ(first->GetFlowLastSeqNo("T1", 4), 16);
    first.reset();

    auto second = std::make_unique<CTestFront>(TestBookOfText(), o);
    // Restore comes before Start, so the flows and the book are back before a client can connect.
    ASSERT_TRUE(second->Restore());
    ASSERT_TRUE(second->Start(port));
    EXPECT_EQ(second->GetDayMs(), 2 * kHour) << "the day goes on where it was";
    EXPECT_EQ(second->GetFlowLastSeqNo("T1", 3), 18);
    ASSERT_TRUE(c.Connect(port));
    ASSERT_EQ(0, Login(c, "T1", "pw1"));
    // The client names the last numbers it saw, 11 and 15, so the replay has to begin at 12 and
    // 16.
    ASSERT_TRUE(SendReady(c, 11, 15));
    const TFlowSeen missed = ReadFlows(c, 18, 16);
    EXPECT_EQ(missed.m_Private, (std::vector<TSeen>{{99, 3, 12},
                                                    {83, 3, 13},
                                                    {627, 3, 14},
                                                    {179, 3, 15},
                                                    {163, 3, 16},
                                                    {179, 3, 17},
                                                    {163, 3, 18}}));
    EXPECT_EQ(missed.m_Market, (std::vector<TSeen>{{579, 4, 16}}))
        << "the instrument's newest quote";
    CFldMatch trade;
    // The first missed package is the 99 numbered 12. at() throws on an empty list, so a lost
    // replay fails the test instead of reading past the end.
    ASSERT_TRUE(missed.m_PrivatePackages.at(0).GetField(trade));
    EXPECT_STREQ(trade.m_Record.LocalOrderNo, "L2");

    // New numbers follow the old ones: the flow's, the order's, the trade's.
    CFldOrder next = OrderReq("au2612", '1', 500, 1, "L3");
    // The request number starts at 2 again because this is a new connection, whereas the private
    // flow goes on from 18 and reaches 21 with L3's first three packages.
    ASSERT_TRUE(c.SendPackage(81, 2, 3, {&next}));
    const TFlowSeen after = ReadFlows(c, 21, 0);
    ASSERT_GE(after.m_Private.size(), 3u);
    EXPECT_EQ(after.m_Private[0], (TSeen{82, 3, 19}));
    CFldOrder copy;
    ASSERT_TRUE(after.m_PrivatePackages[0].GetField(copy));
    // L1 and L2 took order numbers 1 and 2 from the first front, and each traded once, so L3 must
    // get 3 both as its order and as its trade number.
    EXPECT_STREQ(copy.m_Record.SysOrderNo, "3");
    ASSERT_TRUE(after.m_PrivatePackages[2].GetField(trade));
    EXPECT_STREQ(trade.m_Record.MatchNo, "3");
    second->SetPrice("au2612", 445);
    TReceivedPackage q;
    // Reads over what is left of L3's private packages until the first market package comes.
    while (c.ReadPackage(q) && q.Series() != 4) {
    }
    EXPECT_GT(q.SequenceNo(), 16) << "no market number given twice";
    // Taken from the front before it goes, so the third front is compared with the number really
    // reached and not with a guess.
    const int privateLast = second->GetFlowLastSeqNo("T1", 3);
    second.reset();

    // The file a restored front wrote whole at its start, and appended to, makes it again.
    CTestFront third(TestBookOfText(), o);
    ASSERT_TRUE(third.Restore());
    ASSERT_TRUE(third.Start(port));
    EXPECT_EQ(third.GetFlowLastSeqNo("T1", 3), privateLast);
    RawClient e;
    ASSERT_TRUE(e.Connect(port));
    ASSERT_EQ(0, Login(e, "T1", "pw1"));
    // Asks for the private flow from its beginning, which makes the third front replay packages
    // first sent by both fronts before it.
    ASSERT_TRUE(SendReady(e, 0, -1));
    const TFlowSeen whole = ReadFlows(e, privateLast, 0);
    ASSERT_EQ(whole.m_Private.size(), static_cast<size_t>(privateLast))
        << "every package, each once";
    // With the size equal to the last number, finding i + 1 at each index rules out gaps, repeats
    // and a changed order.
    for (int i = 0; i < privateLast; ++i) EXPECT_EQ(whole.m_Private[i].seqNo, i + 1);
    third.Stop();

    const std::string positions = FileText("rec/positions.tsv");
    // The 4 is the sum of the three buys, 2 of L1, 1 of L2 and 1 of L3, so trades from before and
    // after the restore are counted together.
    EXPECT_NE(positions.find("T1\tC001\tau2612\t2\t1\t4\t4\n"), std::string::npos) << positions;
    const std::string events = FileText("rec/events.tsv");
    // The first and the last match are at the same place when the text occurs no more than once.
    EXPECT_EQ(events.find("session-open\t21:00-23:00"), events.rfind("session-open\t21:00-23:00"))
        << "the restored day does not play its events again";
    EXPECT_NE(events.find("\trestore\t"), std::string::npos);
}

namespace {

// Turns the notices these tests care about into text events that can be waited for, counted and
// compared in order. The leading words differ, so "status" and "state" events are not mixed up
// when picked by prefix. A null record is written as "null" instead of being read.
class CRestartApi : public ktapitest::CRecordingApi {
  public:
    int onPriNtyContractStatus(CKTContractStatus* r, bool, bool) override {
        Add(std::string("status ") + (r ? r->ContractID : "null"));
        return 0;
    }
    int onPriNtyTraderMatch(CKTMatch* r, bool, bool) override {
        Add(std::string("trade ") + (r ? r->MatchNo : "null"));
        return 0;
    }
    int onPriNtyExchStatus(CKTMktStatus* r, bool, bool) override {
        Add(std::string("state ") + (r ? r->ContractID + std::string(" ") + r->Status : "null"));
        return 0;
    }
};

// The trading client's book with cu2701 at a price of 100.
CBook TradingBook() {
    CBook book = ktapitest::TestBook();
    TBookContract contract;
    std::strcpy(contract.m_Record.ContractID, "cu2701");
    contract.m_Record.ExchangID = 'A';
    contract.m_dPrice = 100;
    book.m_Contracts.push_back(contract);
    return book;
}

// A buy of one cu2701 above its price of 100: it trades at once.
CKTOrder CrossingBuy(const char* local) {
    CKTOrder order;
    order.ExchangID = 'A';
    // Copied without a length check, so the contract and the local number must fit their fields.
    std::strcpy(order.ContractID, "cu2701");
    std::strcpy(order.LocalOrderNo, local);
    order.BsFlag = '1';
    order.Price = 101;
    order.Qty = 1;
    return order;
}

}  // namespace

// The real client resumes from the flow numbers it saved in its own files.
TEST(FrontRestart, TheTradingClientResumesAfterTheFrontIsMadeAgain) {
    // Declared ahead of the clients so that it outlives them: the second session must find the
    // flow numbers the first one saved.
    ktapitest::CWorkFolder folder;
    const CBook book = TradingBook();
    TTestFrontOptions o;
    o.m_StateFile = "front.state";
    // Each call makes a new client object and takes it through connect, login and Ready, so
    // nothing carries over in memory. It uses EXPECT because the lambda returns the client.
    auto session = [](int port) {
        ktapitest::TStoppedHost<CRestartApi> api(new CRestartApi);
        ktapitest::AddFront(*api, port);
        EXPECT_EQ(0, api->InitAPI(false, false));
        EXPECT_TRUE(api->WaitFor("connect"));
        CKTTraderLoginReq login = ktapitest::LoginRecord("T001");
        EXPECT_EQ(0, api->ReqTraderLogin(1, &login));
        EXPECT_TRUE(api->WaitFor("login id=1 msg=0"));
        EXPECT_EQ(0, api->Ready(1, 1));
        return api;
    };

    auto first = std::make_unique<CTestFront>(book, o);
    ASSERT_TRUE(first->Start(0));
    const int port = first->GetPort();
    {
        auto api = session(port);
        CKTOrder order = CrossingBuy("L1");
        ASSERT_EQ(0, api->ReqTraderInsertOrders(2, &order));
        ASSERT_TRUE(api->WaitFor("trade 1"));
        // The last notice of the trade must be in before the client goes away; otherwise it would
        // be replayed to the next session and upset the counts below.
        ASSERT_TRUE(api->WaitFor("posi"));
    }
    // While the client is away.
    ASSERT_TRUE(first->PushContractStatus("cu2701", '6'));
    ASSERT_TRUE(first->PushContractStatus("cu2701", '2'));
    first.reset();

    auto second = std::make_unique<CTestFront>(book, o);
    ASSERT_TRUE(second->Restore());
    ASSERT_TRUE(second->Start(port));
    auto api = session(port);
    // Both status changes were pushed by the first front with no client connected, so they can
    // reach this one only through the state file.
    ASSERT_TRUE(api->WaitFor("status", 2));
    CKTOrder order = CrossingBuy("L2");
    ASSERT_EQ(0, api->ReqTraderInsertOrders(3, &order));
    ASSERT_TRUE(api->WaitFor("posi"));  // the last of L2's notices
    EXPECT_EQ(api->EventsFrom("trade"), (std::vector<std::string>{"trade 2"}))
        << "the first trade is not told again";
    EXPECT_EQ(api->Count("confirm"), 2) << "L2's queued and filled, nothing of L1";
    EXPECT_EQ(api->Count("status"), 2);
}

// The soak's trader: the client stays up while the front is made again from its file, logs in
// again and resumes; the day goes on and the client hears every open and close after it and
// the trade of its order that rested from before, once, also when an open and the trade fall
// in a silent break (the link stays, so only what the front held can tell them).
TEST(FrontRestart, TheClientKeptAcrossARestoreHearsTheDayAndItsRestingOrdersTrade) {
    // Both rounds expect the same events; only the silent break differs, and each round has its
    // own folder, clock, client and fronts.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "an open in a silent break" : "no break");
        ktapitest::CWorkFolder folder;
        const CBook book = TradingBook();
        auto now = std::make_shared<std::atomic<int64_t>>(1000000);
        TTestFrontOptions o;
        o.m_StateFile = "front.state";
        o.m_Day.m_bOn = true;
        o.m_Day.m_dSpeed = 1;
        o.m_Day.m_nQuoteRate = 0;
        o.m_Day.m_nBurst = 0;
        o.m_Day.m_nSilentBreaks = silent ? 1 : 0;  // at 09:36
        o.m_Day.m_nSilentMs = 60 * 60000;          // to 10:36: the 10:15 close, the 10:30 open
        o.m_Day.m_Clock = [now] { return now->load(); };
        auto playTo = [&](const CTestFront& front, int64_t dayMs) {
            *now = 1000000 + dayMs;
            ASSERT_TRUE(WaitUntil([&] { return front.GetDayMs() == dayMs; }));
        };
        ktapitest::TStoppedHost<CRestartApi> api(new CRestartApi);
        // The id differs between calls because the recorded events pile up: waiting for the first
        // login's text again would succeed at once.
        auto login = [&](int id) {
            CKTTraderLoginReq req = ktapitest::LoginRecord("T001");
            ASSERT_EQ(0, api->ReqTraderLogin(id, &req));
            ASSERT_TRUE(api->WaitFor("login id=" + std::to_string(id) + " msg=0"));
            ASSERT_EQ(0, api->Ready(1, 1));
        };

        auto first = std::make_unique<CTestFront>(book, o);
        ASSERT_TRUE(first->Start(0));
        const int port = first->GetPort();
        ktapitest::AddFront(*api, port);
        ASSERT_EQ(0, api->InitAPI(false, false));
        ASSERT_TRUE(api->WaitFor("connect"));
        login(1);
        playTo(*first, 2 * kHour);
        ASSERT_TRUE(api->WaitFor("state cu2701 6"));
        // Filed while the market is closed, below the price: it rests.
        CKTOrder order = CrossingBuy("L1");
        // Below the price of 100, so it waits; it trades once the price falls to 98, while L3 at
        // 50 stays out of reach.
        order.Price = 99;
        ASSERT_EQ(0, api->ReqTraderInsertOrders(2, &order));
        ASSERT_TRUE(api->WaitFor("confirm rec=L1"));
        CKTOrder low = CrossingBuy("L3");
        low.Price = 50;
        ASSERT_EQ(0, api->ReqTraderInsertOrders(3, &low));
        ASSERT_TRUE(api->WaitFor("confirm rec=L3"));
        first.reset();

        CTestFront second(book, o);
        ASSERT_TRUE(second.Restore());
        ASSERT_TRUE(second.Start(port));
        // The client object is the same one, so its first "connect" is still recorded and a second
        // must be counted. It can come back by itself because the port is unchanged.
        ASSERT_TRUE(api->WaitFor("connect", 2));
        login(4);
        playTo(second, 12 * kHour);
        ASSERT_TRUE(api->WaitFor("state cu2701 2", 2));  // 09:00
        // 12 h 36 min after 21:00 is 09:36, where the silent break begins in the second round. The
        // price moves after this point, so that L1's trade falls inside the break.
        playTo(second, 12 * kHour + 36 * 60000);
        second.SetPrice("cu2701", 98);
        // This is 10:30, with the link still silent in the second round; the next step, to 10:36,
        // ends the 60 minutes and lets the held notices out.
        playTo(second, 13 * kHour + 30 * 60000);
        playTo(second, 13 * kHour + 36 * 60000);
        EXPECT_TRUE(api->WaitFor("state", 5)) << "10:15's close and 10:30's open";
        EXPECT_TRUE(api->WaitFor("trade"));
        CKTOrder next = CrossingBuy("L2");
        next.Price = 200;
        ASSERT_EQ(0, api->ReqTraderInsertOrders(5, &next));
        // Waiting for a later trade first gives a wrongly repeated "trade 1" the time to show up
        // before the lists are compared.
        ASSERT_TRUE(api->WaitFor("trade", 2));
        // L3 still rests under its system number.
        CKTOrderAction cancel;
        // L3 was the second order filed, after L1, and so has system number 2.
        std::strcpy(cancel.OrderBatchNo, "2");
        ASSERT_EQ(0, api->ReqTraderCancelOrder(6, &cancel));
        EXPECT_TRUE(api->WaitFor("cancel id=6 msg=0"));
        EXPECT_EQ(api->EventsFrom("trade"), (std::vector<std::string>{"trade 1", "trade 2"}));
        // In order: the 21:00 open, the 23:00 close, the 09:00 open, the 10:15 close and the 10:30
        // open. The first two came from the first front and must not be told again.
        EXPECT_EQ(api->EventsFrom("state"),
                  (std::vector<std::string>{"state cu2701 2", "state cu2701 6", "state cu2701 2",
                                            "state cu2701 6", "state cu2701 2"}));
        // The second front was declared after the client and is destroyed before it, so the client
        // is stopped here while its front still runs.
        api->Stop();
    }
}

namespace {

// The program as a child process, its stdout read line by line.
class CFrontProcess {
  public:
    bool Start(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the pipe's write end becomes stdout, and the read end, which belongs to the
        // test, is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        std::string bin = QX_TESTFRONT_BIN;
        argv.push_back(bin.data());
        // argv needs writable char pointers, so the strings are copied; the copies must stay alive
        // and unchanged until posix_spawn has returned.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_Pid, bin.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end, or Line() would never see the end of the output
        // after the child is gone.
        close(out[1]);
        m_pOut = fdopen(out[0], "r");
        return rc == 0 && m_pOut;
    }
    // The next line the program printed; empty when it ended.
    std::string Line() {
        // Blocks until a line or the end of output comes. The newline is kept, and a line longer
        // than 255 characters comes back in pieces.
        char buf[256];
        return m_pOut && std::fgets(buf, sizeof buf, m_pOut) ? std::string(buf) : std::string();
    }
    // Waits for the child to be gone, so the files it wrote are final when this returns. Clearing
    // m_Pid makes a second call, such as the destructor's, do nothing.
    void Kill(int sig) {
        if (m_Pid <= 0) return;
        kill(m_Pid, sig);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    // Ends a child that is still running when a failed ASSERT leaves the test early.
    ~CFrontProcess() {
        Kill(SIGKILL);
        if (m_pOut) std::fclose(m_pOut);
    }

  private:
    // No child. Kill() must test for this, since kill() takes a pid of 0 or below as a group of
    // processes.
    pid_t m_Pid = -1;
    FILE* m_pOut = nullptr;
};

// Takes the number after the last colon, so a line ending in ":5001" gives 5001. Without a colon,
// as with the empty line of a program that ended, it gives 0, which the callers check for.
int PortOf(const std::string& line) {
    const size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace

// SIGKILL leaves the program no chance to save anything on its way out, so what the client was
// told must already be in the state file.
TEST(FrontRestart, TheProgramKilledAndRestoredLosesNothingItTold) {
    qxtest::CWorkFolder folder("testfront_kill");
    { std::ofstream("book.txt") << kBookText; }
    CFrontProcess front;
    ASSERT_TRUE(front.Start({"--book", "book.txt", "--state", "front.state", "--record", "rec"}));
    const int port = PortOf(front.Line());
    ASSERT_GT(port, 0);
    RawClient c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_EQ(0, Login(c, "T1", "pw1"));
    ASSERT_TRUE(SendReady(c, 0, 0));
    CFldOrder buy = OrderReq("au2612", '1', 460, 2, "L1");
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&buy}));
    // 82, 83, 99, 83, 627: told, then killed at once.
    ASSERT_EQ(ReadFlows(c, 5, 0).m_Private.size(), 5u);
    front.Kill(SIGKILL);
    // The system closes a killed process's sockets; SeesClose reads away what was still under way
    // until it meets the end.
    EXPECT_TRUE(c.SeesClose());

    CFrontProcess again;
    ASSERT_TRUE(again.Start({"--book", "book.txt", "--state", "front.state", "--record", "rec",
                             "--restore", "--port", std::to_string(port)}));
    ASSERT_EQ(PortOf(again.Line()), port);
    RawClient d;
    ASSERT_TRUE(d.Connect(port));
    ASSERT_EQ(0, Login(d, "T1", "pw1"));
    // Number 5 was the last one told, so the next private package has to be 6.
    ASSERT_TRUE(SendReady(d, 5, -1));
    CFldOrder sell = OrderReq("au2612", '2', 400, 1, "L2");
    sell.m_Record.EoFlag = '1';
    ASSERT_TRUE(d.SendPackage(81, 2, 2, {&sell}));
    const TFlowSeen after = ReadFlows(d, 6, 0);
    // ReadFlows stops at the first private number of 6 or more, so a size of 1 means no older
    // package came before it.
    ASSERT_EQ(after.m_Private.size(), 1u);
    EXPECT_EQ(after.m_Private[0], (TSeen{82, 3, 6})) << "nothing of before again, nothing skipped";
    CFldOrder copy;
    ASSERT_TRUE(after.m_PrivatePackages[0].GetField(copy));
    EXPECT_STREQ(copy.m_Record.SysOrderNo, "2");
    // A filled order gives five private packages, here 6 to 10; the first was read above and
    // leaves four.
    const TFlowSeen rest = ReadFlows(d, 10, 0);
    ASSERT_EQ(rest.m_Private.size(), 4u);
    again.Kill(SIGTERM);

    const std::string events = FileText("rec/events.tsv");
    EXPECT_NE(events.find("\tstart\t"), std::string::npos);
    EXPECT_NE(events.find("\trestore\t"), std::string::npos);
    // At most one stop may be recorded, the one of the program ended with SIGTERM.
    EXPECT_EQ(events.find("\tstop\t"), events.rfind("\tstop\t")) << "the killed one never stopped";
    const std::string positions = FileText("rec/positions.tsv");
    EXPECT_NE(positions.find("T1\tC001\tau2612\t2\t1\t2\t2\n"), std::string::npos) << positions;
    // The sell has a row of its own with 1, and the 2 bought before the kill stay untouched in
    // theirs.
    EXPECT_NE(positions.find("T1\tC001\tau2612\t3\t1\t1\t1\n"), std::string::npos) << positions;
}

TEST(FrontProgram, PrintsTheDayOverAtTheCloseAndKeepsAnswering) {
    qxtest::CWorkFolder folder("testfront_dayover");
    { std::ofstream("book.txt") << kBookText; }
    CFrontProcess front;
    // A day in about 65 ms.
    ASSERT_TRUE(front.Start({"--book", "book.txt", "--day-speed", "1000000", "--quote-rate", "100",
                             "--burst", "10", "--record", "rec"}));
    const int port = PortOf(front.Line());
    ASSERT_GT(port, 0);
    // Blocks until the program prints its next line, so no sleep is needed to wait for the close.
    EXPECT_EQ(front.Line(), "qxTestFront day over\n");
    RawClient c;
    ASSERT_TRUE(c.Connect(port));
    EXPECT_EQ(0, Login(c, "T1", "pw1"));
    front.Kill(SIGTERM);
    const std::string events = FileText("rec/events.tsv");
    EXPECT_NE(events.find("\tday-end\t"), std::string::npos);
    // Offsets in the file stand for order in time: the day ended first, and the stop came later
    // with the signal.
    EXPECT_LT(events.find("\tday-end\t"), events.find("\tstop\t"));
}
