// The test front over real loopback sockets, driven by a raw client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <tuple>
#include <vector>

#include "FrontTestUtil.h"

using namespace fronttest;

// One session runs through the whole test, so the numbers carry over from step to step. Series 1
// holds the dialog answers and series 3 the private flow, each with its own count. The login
// answer takes dialog number 1, so the first order is answered as dialog 2 while its private copy
// is number 1.
TEST(TestFrontIntegration, LoginReadyOrderGiveTheExactAnswersAndNotices) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));

    CFldTraderLoginReq login = LoginReq("T1", "pw1");
    ASSERT_TRUE(c.SendPackage(17, 1, 7, {&login}));
    TReceivedPackage a;
    ASSERT_TRUE(c.ReadPackage(a));
    EXPECT_EQ(a.Tid(), 18u);
    EXPECT_EQ(a.Series(), 1);
    EXPECT_EQ(a.Chain(), 'S');
    EXPECT_EQ(a.SequenceNo(), 1);
    EXPECT_EQ(a.RequestId(), 7);
    ASSERT_EQ(a.m_Fields.size(), 2u);
    EXPECT_EQ(a.m_Fields[0].m_nFid, 1u);  // the message comes first
    EXPECT_EQ(ErrCodeOf(a), 0);
    CFldTraderLoginRsp rsp;
    ASSERT_TRUE(a.GetField(rsp));
    EXPECT_STREQ(rsp.m_Record.TradingDay, "20261221");
    EXPECT_STREQ(rsp.m_Record.TraderNo, "T1");

    // Both positions are 0, so the flows are sent from their start. Without this package the
    // private entries expected below would not reach the client.
    ASSERT_TRUE(SendReady(c, 0, 0));
    CFldOrder buy = OrderReq("au2612", '1', 460, 2);  // crosses 450: trades
    ASSERT_TRUE(c.SendPackage(81, 2, 8, {&buy}, 'A'));
    std::vector<TReceivedPackage> got;
    // Reads exactly seven packages and keeps them in got, in arrival order. The fixed indexes used
    // below depend on the sequence comparison passing first, which is why that comparison is an
    // ASSERT.
    const std::vector<TSeen> seen = ReadSeen(c, 7, &got);
    // The trade is followed by the position (private) and the funds (dialog).
    const std::vector<TSeen> want = {{82, 1, 2}, {82, 3, 1},  {83, 3, 2}, {99, 3, 3},
                                     {83, 3, 4}, {627, 3, 5}, {643, 1, 3}};
    ASSERT_EQ(seen, want);

    // The dialog answer: the order with its system number, queued.
    EXPECT_EQ(got[0].RequestId(), 8);
    EXPECT_EQ(got[0].UpMarketID(), 'A');
    EXPECT_EQ(ErrCodeOf(got[0]), 0);
    CFldOrder answered;
    ASSERT_TRUE(got[0].GetField(answered));
    EXPECT_STREQ(answered.m_Record.SysOrderNo, "1");
    EXPECT_STREQ(answered.m_Record.LocalOrderNo, "L1");
    EXPECT_EQ(answered.m_Record.OrderStatus, '4');
    EXPECT_EQ(ErrCodeOf(got[1]), 0);  // the private copy has its message too
    // The two status notices come from the same order: got[2] shows it queued with 2 remaining,
    // and got[4], after the trade, shows 2 matched and 0 remaining.
    CFldOrderStatus queued, filled;
    ASSERT_TRUE(got[2].GetField(queued));
    EXPECT_EQ(queued.m_Record.OrderStatus, '4');
    EXPECT_EQ(queued.m_Record.QtyRemain, 2);
    CFldMatch trade;
    ASSERT_TRUE(got[3].GetField(trade));
    EXPECT_EQ(trade.m_Record.Qty, 2);
    EXPECT_EQ(trade.m_Record.Price, 450);  // at the front's price
    EXPECT_STREQ(trade.m_Record.SysOrderNo, "1");
    EXPECT_STREQ(trade.m_Record.MatchDate, "20261221");
    ASSERT_TRUE(got[4].GetField(filled));
    EXPECT_EQ(filled.m_Record.OrderStatus, '5');
    EXPECT_EQ(filled.m_Record.MatchQty, 2);
    EXPECT_EQ(filled.m_Record.QtyRemain, 0);

    // An order that does not cross rests; its cancel answers with the
    // quantity taken off, and a second cancel of it is refused.
    CFldOrder sell = OrderReq("au2612", '3', 500, 3, "L2");
    ASSERT_TRUE(c.SendPackage(81, 3, 9, {&sell}, 'A'));
    // Both counts go on from the first order, which used dialog 2 and 3 and private 1 to 5. A
    // resting order adds one answer, its private copy and one status, with no trade, position or
    // funds package.
    ASSERT_EQ(ReadSeen(c, 3), (std::vector<TSeen>{{82, 1, 4}, {82, 3, 6}, {83, 3, 7}}));
    CFldOrderAction cancel;
    cancel.m_Record.ExchangID = 'A';
    // The cancel finds its order by the system number, carried in OrderBatchNo. The sell is the
    // second order this front accepted, so its number is "2".
    Put(cancel.m_Record.OrderBatchNo, "2");
    Put(cancel.m_Record.LocalOrderNo, "L2");
    ASSERT_TRUE(c.SendPackage(113, 4, 10, {&cancel}, 'A'));
    got.clear();
    // A successful cancel has the same shape as a resting order: dialog answer 5, private copy 8
    // and status notice 9.
    ASSERT_EQ(ReadSeen(c, 3, &got), (std::vector<TSeen>{{114, 1, 5}, {114, 3, 8}, {83, 3, 9}}));
    CFldOrderAction done;
    ASSERT_TRUE(got[0].GetField(done));
    EXPECT_EQ(done.m_Record.CancelQty, 3);
    EXPECT_EQ(ErrCodeOf(got[0]), 0);
    CFldOrderStatus cancelled;
    ASSERT_TRUE(got[2].GetField(cancelled));
    EXPECT_EQ(cancelled.m_Record.OrderStatus, '8');
    EXPECT_STREQ(cancelled.m_Record.CancelTraderNo, "T1");

    ASSERT_TRUE(c.SendPackage(113, 5, 11, {&cancel}, 'A'));
    got.clear();
    // The refusal is read as dialog number 6 alone. The order is already cancelled, so the front
    // answers kErrNoOrder.
    ASSERT_EQ(ReadSeen(c, 1, &got), (std::vector<TSeen>{{114, 1, 6}}));
    EXPECT_EQ(ErrCodeOf(got[0]), kErrNoOrder);
    ASSERT_TRUE(got[0].GetField(done));  // a single reply keeps its record
    EXPECT_STREQ(done.m_Record.OrderBatchNo, "2");
}

TEST(TestFrontIntegration, RecordsEveryPackageItReceived) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1", 7), 0);
    CFldOrder buy = OrderReq("ag2612", '1', 10, 1);
    ASSERT_TRUE(c.SendPackage(81, 2, 21, {&buy}, 'A'));
    // The order's answer is not read here, so nothing else shows that the front has taken the
    // order in. Reading the record at once could find the login alone.
    ASSERT_TRUE(front->WaitForReceived([](auto& r) { return r.size() >= 2; }));
    const auto r = front->GetReceived();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Tid(), 17u);
    EXPECT_EQ(r[0].Series(), 1);
    EXPECT_EQ(r[0].Chain(), 'S');
    EXPECT_EQ(r[0].SequenceNo(), 1);
    EXPECT_EQ(r[0].RequestId(), 7);
    // Decoding the recorded login again shows that the record keeps the fields as well as the
    // header values.
    CFldTraderLoginReq login;
    ASSERT_TRUE(r[0].GetField(login));
    EXPECT_STREQ(login.m_Record.TraderNo, "T1");
    EXPECT_EQ(r[1].Tid(), 81u);
    EXPECT_EQ(r[1].SequenceNo(), 2);
    EXPECT_EQ(r[1].RequestId(), 21);
    EXPECT_EQ(r[1].UpMarketID(), 'A');
    CFldOrder order;
    ASSERT_TRUE(r[1].GetField(order));
    EXPECT_STREQ(order.m_Record.ContractID, "ag2612");
    EXPECT_EQ(order.m_Record.Qty, 1);

    // The log line names the members and never shows the password.
    const std::string line = r[0].Describe();
    EXPECT_NE(line.find("TraderNo=T1"), std::string::npos) << line;
    EXPECT_NE(line.find("Pwd=******"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw1"), std::string::npos) << line;
}

// One login attempt and the code it must get. The code also decides the second half of the test:
// after 0 the follow-up query succeeds, after any other value it is refused.
struct TLoginCase {
    const char* name;
    const char* trader;
    const char* pwd;
    int errCode;
    const char* text;  // GBK, or null when any
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages. Without it the struct would be shown as raw bytes.
inline void PrintTo(const TLoginCase& k, std::ostream* os) { *os << k.name; }

class LoginIntegration : public ::testing::TestWithParam<TLoginCase> {};

// Each case starts its own front, so a refused login in one case cannot affect the next.
TEST_P(LoginIntegration, AnswersOrRefuses) {
    const TLoginCase& k = GetParam();
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    CFldTraderLoginReq req = LoginReq(k.trader, k.pwd);
    ASSERT_TRUE(c.SendPackage(17, 1, 3, {&req}));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 18u);
    EXPECT_EQ(p.RequestId(), 3);
    CFldRspMsg msg;
    ASSERT_TRUE(p.GetField(msg));
    EXPECT_EQ(msg.m_Record.ErrCode, k.errCode);
    if (k.text) {
        EXPECT_STREQ(msg.m_Record.RspMsg, k.text);
    }

    // Only a successful login opens the other requests.
    CFldCltAccountID q;
    // The query goes out on the same connection, so this also checks that a refused login leaves
    // the connection open and answering.
    ASSERT_TRUE(c.SendPackage(1137, 2, 4, {&q}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 1138u);
    EXPECT_EQ(ErrCodeOf(p), k.errCode == 0 ? 0 : kErrNotLoggedIn);
}

// A wrong password, an unknown trader and an empty password all give the same code, so a client
// cannot tell them apart. T3 instead gets its own code 77 with a fixed text. The last argument
// builds the test names, which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginIntegration,
    ::testing::Values(TLoginCase{"Accepted", "T1", "pw1", 0, "\xB3\xC9\xB9\xA6"},
                      TLoginCase{"WrongPassword", "T1", "pw2", kErrBadLogin, nullptr},
                      TLoginCase{"UnknownTrader", "T9", "pw1", kErrBadLogin, nullptr},
                      TLoginCase{"EmptyPassword", "T1", "", kErrBadLogin, nullptr},
                      TLoginCase{"RefusedByTheBook", "T3", "pw3", 77, kFrozenText}),
    [](const auto& info) { return std::string(info.param.name); });

// Both settings are changed after the front has started and before the client connects. Each must
// take effect without a restart.
TEST(TestFrontIntegration, TradingDayAndRefusalsChangeWhileRunning) {
    auto front = StartFront();
    front->SetTradingDay("20261222");
    front->SetLoginRefusal("T2", 55, "no");
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    // The refusal belongs to the trader, not to the connection: T2 gets code 55 here, and T1 then
    // logs in over the same socket.
    EXPECT_EQ(Login(c, "T2", "pw2"), 55);
    CFldTraderLoginReq req = LoginReq("T1", "pw1");
    ASSERT_TRUE(c.SendPackage(17, 2, 8, {&req}));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    CFldTraderLoginRsp rsp;
    ASSERT_TRUE(p.GetField(rsp));
    EXPECT_STREQ(rsp.m_Record.TradingDay, "20261222");
}

// The steps build on each other: a change with a wrong old password must leave "pw1" valid, or the
// second change, which gives "pw1" as the old password, would fail.
TEST(TestFrontIntegration, PasswordChangeAndLogout) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    CFldTraderPwdUpdReq upd;
    Put(upd.m_Record.TraderNo, "T1");
    Put(upd.m_Record.OldPwd, "wrong");
    Put(upd.m_Record.NewPwd, "new1");
    ASSERT_TRUE(c.SendPackage(65, 2, 5, {&upd}));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 66u);
    EXPECT_EQ(ErrCodeOf(p), kErrBadPassword);
    // Only the old password is corrected. The record still holds T1 and "new1" from the first
    // attempt.
    Put(upd.m_Record.OldPwd, "pw1");
    ASSERT_TRUE(c.SendPackage(65, 3, 6, {&upd}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(ErrCodeOf(p), 0);
    CFldTraderPwdUpdReq echoed;
    ASSERT_TRUE(p.GetField(echoed));
    EXPECT_STREQ(echoed.m_Record.TraderNo, "T1");
    EXPECT_STREQ(echoed.m_Record.NewPwd, "");  // passwords are not sent back
    EXPECT_STREQ(echoed.m_Record.OldPwd, "");

    CFldTraderLogoutReq out;
    Put(out.m_Record.TraderNo, "T1");
    ASSERT_TRUE(c.SendPackage(33, 4, 9, {&out}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 34u);
    EXPECT_EQ(p.RequestId(), 9);
    CFldTraderLogoutRsp bye;
    ASSERT_TRUE(p.GetField(bye));
    EXPECT_STREQ(bye.m_Record.TraderNo, "T1");
    // Logged out: requests are refused until the next login, which needs the new password.
    CFldCltAccountID q;
    ASSERT_TRUE(c.SendPackage(1137, 5, 10, {&q}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(ErrCodeOf(p), kErrNotLoggedIn);
    // The refused login comes before the good one to show that the old password stopped working,
    // not just that the new one was added.
    EXPECT_EQ(Login(c, "T1", "pw1"), kErrBadLogin);
    EXPECT_EQ(Login(c, "T1", "new1"), 0);
}

// Replay after a reconnect: what the client asks for, then the new packages,
// each number once and none missing.
struct TReplayCase {
    const char* name;
    // The last private SequenceNo the client says it has. With 10 stored, 0 replays 1 to 10, 7
    // replays 8 to 10, 10 replays nothing, and -1 asks for new packages only.
    int privatePos;
    // The same rule for series 4, the market flow. It holds one package when the client returns,
    // so 0 replays that one and -1 skips it.
    int marketPos;
    // Stored packages only. The test itself adds the private 11 to 15 that the new order creates,
    // because they are the same for every case.
    std::vector<std::pair<unsigned short, int>> replayed;  // (series, SequenceNo)
};

inline void PrintTo(const TReplayCase& k, std::ostream* os) { *os << k.name; }

class ReplayIntegration : public ::testing::TestWithParam<TReplayCase> {};

// The first client fills the flows and leaves, a price change adds to them while nobody listens,
// and a second client then asks to resume. The flows must therefore live in the front under the
// trader and outlast the connection.
TEST_P(ReplayIntegration, ResumesFromTheAskedPosition) {
    const TReplayCase& k = GetParam();
    auto front = StartFront();
    {
        RawClient a;
        ASSERT_TRUE(a.Connect(front->GetPort()));
        ASSERT_EQ(Login(a, "T1", "pw1"), 0);
        ASSERT_TRUE(SendReady(a, 0, 0));
        CFldOrder buy = OrderReq("au2612", '1', 460, 1);
        ASSERT_TRUE(a.SendPackage(81, 2, 1, {&buy}, 'A'));
        CFldOrder sell = OrderReq("au2612", '3', 500, 1, "L2");  // rests
        ASSERT_TRUE(a.SendPackage(81, 3, 2, {&sell}, 'A'));
        // Reading all ten packages makes sure both orders are fully handled before the client goes
        // away. The buy accounts for private 1 to 5 and the resting sell for 6 and 7.
        ASSERT_EQ(ReadSeen(a, 10).size(), 10u);  // 2 answers, the funds, private 1 to 7
    }
    // Leaving the block ends the client, but the front notices that in its own time. Waiting for a
    // count of 0 makes sure the price change happens with no connection open.
    ASSERT_TRUE(WaitUntil([&] { return front->GetConnectionCount() == 0; }));
    // While nobody is connected the price moves through the resting sell.
    front->SetPrice("au2612", 510);
    // The move to 510 fills the sell resting at 500 and adds three private packages, so 7 becomes
    // 10. These checks fix the starting point that the replay cases are written against.
    ASSERT_EQ(front->GetFlowLastSeqNo("T1", 3), 10);
    ASSERT_EQ(front->GetFlowLastSeqNo("T1", 4), 1);

    RawClient b;
    ASSERT_TRUE(b.Connect(front->GetPort()));
    ASSERT_EQ(Login(b, "T1", "pw1"), 0);
    ASSERT_TRUE(SendReady(b, k.privatePos, k.marketPos));
    CFldOrder again = OrderReq("au2612", '1', 520, 1, "L3");  // trades: private 11 to 15
    ASSERT_TRUE(b.SendPackage(81, 2, 3, {&again}, 'A'));

    std::vector<std::pair<unsigned short, int>> flow;
    TReceivedPackage p;
    // Private 15 is the last package expected, so reading stops there. If it never comes, the loop
    // ends when ReadPackage fails, and the comparison below shows what is missing.
    while (b.ReadPackage(p)) {
        // Dialog answers are left out because they are not replayed and may arrive between flow
        // packages.
        if (p.Series() != 1) flow.emplace_back(p.Series(), p.SequenceNo());
        if (p.Series() == 3 && p.SequenceNo() == 15) break;
    }
    std::vector<std::pair<unsigned short, int>> want = k.replayed;
    // The buy at 520 crosses the price of 510 and creates five private packages, as the first buy
    // did: 11 to 15.
    for (int s = 11; s <= 15; ++s) want.emplace_back(3, s);
    // The replay may interleave the two flows; each flow keeps its order.
    std::vector<std::pair<unsigned short, int>> sortedFlow = flow, sortedWant = want;
    // The sort compares the series alone and is stable, so arrival order within a flow survives.
    // If 12 came before 11, the comparison would still fail; sorting by number as well would hide
    // it.
    std::stable_sort(sortedFlow.begin(), sortedFlow.end(),
                     [](auto& x, auto& y) { return x.first < y.first; });
    std::stable_sort(sortedWant.begin(), sortedWant.end(),
                     [](auto& x, auto& y) { return x.first < y.first; });
    EXPECT_EQ(sortedFlow, sortedWant);
}

// In MarketFlowToo the private position 9 leaves number 10, and the market position 0 leaves
// number 1. AfterEverything and NewOnly expect the same empty replay but reach it differently, by
// position 10 and by -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayIntegration,
    ::testing::Values(
        TReplayCase{
            "All",
            0,
            -1,
            {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}}},
        TReplayCase{"AfterTheLastSeen", 7, -1, {{3, 8}, {3, 9}, {3, 10}}},
        TReplayCase{"AfterEverything", 10, -1, {}}, TReplayCase{"NewOnly", -1, -1, {}},
        TReplayCase{"MarketFlowToo", 9, 0, {{3, 10}, {4, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ready package sent before login is not remembered: logging in afterwards does not start the
// flows, even though positions 0 and 0 were asked for.
TEST(TestFrontIntegration, ReadyBeforeLoginStartsNoFlow) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_TRUE(SendReady(c, 0, 0));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    CFldOrder buy = OrderReq("ag2612", '1', 10, 1);  // ag has no price: rests
    ASSERT_TRUE(c.SendPackage(81, 2, 1, {&buy}, 'A'));
    CFldCltAccountID q;
    // The query marks the end of what the order can cause. If the private flow were running, the
    // order's private copy would arrive before this answer and take the second place in the list.
    ASSERT_TRUE(c.SendPackage(1137, 3, 2, {&q}));
    // Only dialog answers come: the order answer, then the query answer.
    EXPECT_EQ(ReadSeen(c, 2), (std::vector<TSeen>{{82, 1, 2}, {1138, 1, 3}}));
}

// Covers the queries in turn over one login: the contract list whole and filtered, then one
// request of each other kind.
TEST(TestFrontIntegration, StartUpQueriesAnswerFromTheBook) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);

    CFldContractQryReq all;
    // The request is left empty, so no filter applies and both contracts come back, au2612 first.
    ASSERT_TRUE(c.SendPackage(225, 2, 31, {&all}));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 226u);
    EXPECT_EQ(p.Chain(), 'S');
    EXPECT_EQ(p.RequestId(), 31);
    ASSERT_EQ(p.CountFields(16), 2);
    CFldFtrContract k;
    ASSERT_TRUE(p.GetField(k, 0));
    EXPECT_STREQ(k.m_Record.ContractID, "au2612");
    EXPECT_STREQ(k.m_Record.ContractName, kGoldName);
    EXPECT_EQ(k.m_Record.Unit, 1000);
    EXPECT_DOUBLE_EQ(k.m_Record.Tick, 0.02);

    CFldContractQryReq one;
    Put(one.m_Record.ContractID, "ag2612");
    ASSERT_TRUE(c.SendPackage(225, 3, 32, {&one}));
    ASSERT_TRUE(c.ReadPackage(p));
    ASSERT_EQ(p.CountFields(16), 1);
    ASSERT_TRUE(p.GetField(k));
    EXPECT_STREQ(k.m_Record.ContractID, "ag2612");

    // Pairs a request with the field its answer must carry. The pointer owns nothing: it refers to
    // the local requests above, which outlive the loop.
    struct TQuery {
        unsigned int tid;
        const CFldBase* request;
        unsigned int fid;
    };
    CFldCltAccountID codes;
    CFldClientQryReq clients;
    CFldCltPosiQryReq positions;
    CFldAccountCapQryReq funds;
    CFldMktStatusQryReq status;
    const TQuery queries[] = {{1137, &codes, 52},
                              {369, &clients, 2},
                              {673, &positions, 54},
                              {689, &funds, 53},
                              {561, &status, 41}};
    // Goes on from the two contract queries, which used 2 and 3.
    int seq = 4;
    for (const TQuery& q : queries) {
        SCOPED_TRACE(q.tid);
        ASSERT_TRUE(c.SendPackage(q.tid, seq++, 40, {q.request}));
        ASSERT_TRUE(c.ReadPackage(p));
        EXPECT_EQ(p.Tid(), q.tid + 1);
        EXPECT_EQ(ErrCodeOf(p), 0);
        // The book starts without positions, so query 673 gets a successful answer with no
        // position field. Each other query finds exactly one record.
        EXPECT_EQ(p.CountFields(q.fid), q.tid == 673 ? 0 : 1);
    }
    CFldClient client;
    // The loop only counted fields. This second client query checks the content of the record.
    ASSERT_TRUE(c.SendPackage(369, seq++, 41, {&clients}));
    ASSERT_TRUE(c.ReadPackage(p));
    ASSERT_TRUE(p.GetField(client));
    EXPECT_STREQ(client.m_Record.ClientName, "\xD5\xC5\xC8\xFD");
}

// Thirty positions are more than one package can carry, so the reply arrives as a chain marked F,
// then C for each middle package, then L. A reply that fits in one package is marked S.
TEST(TestFrontIntegration, LargeListRepliesSpanFirstMiddleAndLastPackages) {
    std::string positions;
    // The quantity equals the index, so a lost, repeated or moved record shows up in the received
    // list. Even indexes belong to C001 and odd ones to C002.
    for (int i = 0; i < 30; ++i)
        positions += "position ExchangID=A AccountID=A001 ClientID=C00" +
                     std::to_string(1 + i % 2) + " ContractID=c" + std::to_string(i) +
                     " BuySpecQty=" + std::to_string(i) + "\n";
    auto front = StartFront(positions);
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    CFldCltPosiQryReq q;
    ASSERT_TRUE(c.SendPackage(673, 2, 77, {&q}));

    std::string chains;
    std::vector<int> quantities;
    std::set<int> seqNos;
    TReceivedPackage p;
    do {
        // The frame is read raw and parsed afterwards because its size has to be checked too.
        std::string frame;
        ASSERT_TRUE(c.ReadFrame(frame));
        ASSERT_LE(frame.size(), 4227u);
        ASSERT_TRUE(RawClient::Parse(frame, p));
        ASSERT_EQ(p.Tid(), 674u);
        EXPECT_EQ(p.RequestId(), 77);
        chains += p.Chain();
        seqNos.insert(p.SequenceNo());
        // The chain letter of this package has already been added, so a length of 1 means this is
        // the first package of the reply.
        EXPECT_EQ(p.CountFields(1), chains.size() == 1 ? 1 : 0)
            << "the message opens the reply only";
        CFldCltPosi pos;
        // GetField returns false once the index passes the last position in the package, which
        // ends the loop. The list itself grows across packages.
        for (int i = 0; p.GetField(pos, i); ++i) quantities.push_back(pos.m_Record.BuySpecQty);
    } while (p.Chain() != 'L' && p.Chain() != 'S');
    // Must stay an ASSERT: with fewer than two packages, size() - 2 below would wrap around to a
    // huge unsigned value. Three is the least that includes a middle package.
    ASSERT_GE(chains.size(), 3u);
    EXPECT_EQ(chains.front(), 'F');
    EXPECT_EQ(chains.back(), 'L');
    EXPECT_EQ(chains.substr(1, chains.size() - 2), std::string(chains.size() - 2, 'C'));
    // The set keeps distinct values only, so one entry means that all parts of the chain carried
    // the same number.
    EXPECT_EQ(seqNos.size(), 1u) << "one answer, one SequenceNo";
    ASSERT_EQ(quantities.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(quantities[i], i);

    // Filled-in query members filter the book.
    Put(q.m_Record.ClientID, "C002");
    // Position c7 has index 7, which is odd, so it belongs to C002 and has quantity 7. Both
    // members have to match.
    Put(q.m_Record.ContractID, "c7");
    ASSERT_TRUE(c.SendPackage(673, 3, 78, {&q}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Chain(), 'S');
    ASSERT_EQ(p.CountFields(54), 1);
    CFldCltPosi pos;
    ASSERT_TRUE(p.GetField(pos));
    EXPECT_EQ(pos.m_Record.BuySpecQty, 7);
    Put(q.m_Record.ClientID, "C001");
    // C001 does not hold c7, so nothing matches. The client still gets a single package with code
    // 0, not an error and not silence.
    ASSERT_TRUE(c.SendPackage(673, 4, 79, {&q}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Chain(), 'S');
    EXPECT_EQ(p.CountFields(54), 0);
    EXPECT_EQ(ErrCodeOf(p), 0);
}

// Every other request gets its answer tid with the fields of the package
// table's row, in the row's order.
struct TGenericCase {
    const char* name;
    unsigned int tid;
    // A callable is stored because each case sends a field of a different type. It receives the
    // tid so that the number is written once per case.
    std::function<bool(RawClient&, unsigned int)> send;
    // The answer's field ids in exact order, including the message with id 1.
    std::vector<unsigned int> fids;
    // True when the answer is also written to the trader's private flow.
    bool privateCopy;
};

inline void PrintTo(const TGenericCase& k, std::ostream* os) { *os << k.name; }

// The field is taken by value, so its address stays valid during the send. Sequence number 2
// follows the login, and the answer is checked against request id 99.
template <class W>
bool SendOne(RawClient& c, unsigned int tid, W field) {
    return c.SendPackage(tid, 2, 99, {&field});
}

class GenericAnswerIntegration : public ::testing::TestWithParam<TGenericCase> {};

TEST_P(GenericAnswerIntegration, AnswersWithTheTableRow) {
    const TGenericCase& k = GetParam();
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    // Position -1 starts the flows with new packages only. The private copy could not be received
    // without it.
    ASSERT_TRUE(SendReady(c, -1, -1));
    ASSERT_TRUE(k.send(c, k.tid));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), k.tid + 1);
    EXPECT_EQ(p.Series(), 1);
    EXPECT_EQ(p.RequestId(), 99);
    std::vector<unsigned int> fids;
    for (const auto& f : p.m_Fields) fids.push_back(f.m_nFid);
    // Comparing the whole list checks that no field is missing, added or moved.
    EXPECT_EQ(fids, k.fids);
    EXPECT_EQ(ErrCodeOf(p), 0);
    // The dialog answer comes first and its copy second. The front is new and login adds nothing
    // to the private flow, so the copy is number 1.
    if (k.privateCopy) {
        ASSERT_TRUE(c.ReadPackage(p));
        EXPECT_EQ(p.Tid(), k.tid + 1);
        EXPECT_EQ(p.Series(), 3);
        EXPECT_EQ(p.SequenceNo(), 1);
    }
}

// SubscribeQuotesRowOrder is the case where the message comes last, as {57, 1}. It shows that the
// order follows the table and that the message is not simply put first.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenericAnswerIntegration,
    ::testing::Values(
        TGenericCase{"OptionExercise",
                     129,
                     [](RawClient& c, unsigned int t) {
                         return SendOne(c, t, OrderReq("au2612", '1', 1, 1));
                     },
                     {1, 3},
                     true},
        TGenericCase{"CustomerInfo",
                     3905,
                     [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldReqCustInfo()); },
                     {1, 85},
                     false},
        TGenericCase{"SubscribeQuotesRowOrder",
                     769,
                     [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldMBLQuotReq()); },
                     {57, 1},
                     false},
        TGenericCase{
            "SettlementConfirm",
            1105,
            [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldTraderPwdUpdReq()); },
            {1, 25},
            false},
        TGenericCase{"DeferFeeRate",
                     4001,
                     [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldDeferFeeRate()); },
                     {1, 96},
                     false},
        TGenericCase{
            "ArbitrageContracts",
            273,
            [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldContractQryReq()); },
            {1, 18, 19},
            false},
        TGenericCase{"SpreadApplication",
                     8033,
                     [](RawClient& c, unsigned int t) { return SendOne(c, t, CFldSpdApply()); },
                     {1, 101},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// No ready package is sent here, so the private copy of the 129 answer does not reach this client
// and each read returns a dialog answer.
TEST(TestFrontIntegration, GenericAnswerEchoesTheRequestRecord) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    CFldOrder exec = OrderReq("au2612", '1', 1, 4, "X9");
    ASSERT_TRUE(c.SendPackage(129, 2, 5, {&exec}, 'A'));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    CFldOrder echoed;
    ASSERT_TRUE(p.GetField(echoed));
    EXPECT_STREQ(echoed.m_Record.LocalOrderNo, "X9");
    EXPECT_EQ(echoed.m_Record.Qty, 4);
    EXPECT_EQ(p.UpMarketID(), 'A');

    // A request without an answer tid gets none: the next answer is the next request's.
    CFldCancelAllOrders all;
    ASSERT_TRUE(c.SendPackage(7985, 3, 6, {&all}));
    CFldReqCustInfo info;
    // This request acts as a marker. If 7985 had been answered, that answer would be read first,
    // and the tid and request id checks would fail.
    ASSERT_TRUE(c.SendPackage(3905, 4, 7, {&info}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 3906u);
    EXPECT_EQ(p.RequestId(), 7);
}

// Fault switches.

class FaultSwitchIntegration : public ::testing::Test {
  protected:
    // Options() is called here and not in a constructor, because a virtual call during base
    // construction would not reach the derived override. An ASSERT that fails in SetUp also keeps
    // the test body from running.
    void SetUp() override {
        m_Front = StartFront({}, Options());
        ASSERT_TRUE(m_Client.Connect(m_Front->GetPort()));
        ASSERT_EQ(Login(m_Client, "T1", "pw1"), 0);  // the front holds the connection now
    }
    // Derived fixtures override this to start the front with other settings.
    virtual TTestFrontOptions Options() { return {}; }
    // Declared before the client, so it is destroyed after it: the client goes away while the
    // front still exists.
    std::unique_ptr<CTestFront> m_Front;
    RawClient m_Client;
};

// Open connections are cut, but the front keeps listening. The new client has to log in again.
TEST_F(FaultSwitchIntegration, CloseEndsEveryConnection) {
    m_Front->CloseConnections();
    EXPECT_TRUE(m_Client.SeesClose());
    // A new connection is served as usual.
    RawClient again;
    ASSERT_TRUE(again.Connect(m_Front->GetPort()));
    EXPECT_EQ(Login(again, "T1", "pw1"), 0);
}

TEST_F(FaultSwitchIntegration, SilentFrontReadsButAnswersNothing) {
    m_Front->SetSilent(true);
    CFldCltAccountID q;
    ASSERT_TRUE(m_Client.SendPackage(1137, 2, 5, {&q}));
    // The record must show the query, as the second package after the login, before silence is
    // lifted. Otherwise the front might read it after the switch and answer it.
    ASSERT_TRUE(
        m_Front->WaitForReceived([](auto& r) { return r.size() == 2 && r[1].RequestId() == 5; }));
    m_Front->SetSilent(false);
    CFldClientQryReq clients;
    ASSERT_TRUE(m_Client.SendPackage(369, 3, 6, {&clients}));
    TReceivedPackage p;
    ASSERT_TRUE(m_Client.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 370u) << "the answer given while silent was dropped";
    EXPECT_EQ(p.RequestId(), 6);
}

TEST_F(FaultSwitchIntegration, RefusesConnectionsForAWhile) {
    // An hour is far longer than the test runs, so the refusal cannot run out before it is lifted
    // below.
    m_Front->RefuseConnections(std::chrono::hours(1));
    RawClient other;
    EXPECT_FALSE(other.Connect(m_Front->GetPort()));
    // The error code shows that the connection was actively refused, not that the attempt timed
    // out.
    EXPECT_EQ(other.ConnectErrno(), ECONNREFUSED);
    // A duration of zero ends the refusal early. The front may need a moment to accept again, so
    // the connect is repeated until it succeeds.
    m_Front->RefuseConnections(std::chrono::milliseconds(0));
    ASSERT_TRUE(WaitUntil([&] { return other.Connect(m_Front->GetPort()); }));
    EXPECT_EQ(Login(other, "T2", "pw2"), 0);
    // The connection that was open stays served.
    CFldCltAccountID q;
    ASSERT_TRUE(m_Client.SendPackage(1137, 2, 5, {&q}));
    TReceivedPackage p;
    ASSERT_TRUE(m_Client.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 1138u);
}

TEST_F(FaultSwitchIntegration, BadExtensionFrame) {
    m_Front->SendBadExtensionFrame();
    std::string bytes;
    // Raw bytes are read because this is deliberately not a well-formed frame.
    ASSERT_TRUE(m_Client.ReadBytes(5, bytes));
    // The explicit length 5 is needed. Built from the literal alone, the string would stop at the
    // first zero byte and hold only two bytes.
    EXPECT_EQ(bytes, std::string("\x01\x01\x00\x00\x00", 5));
}

TEST_F(FaultSwitchIntegration, WrongContentLength) {
    m_Front->SendWrongContentLength();
    std::string frame;
    ASSERT_TRUE(m_Client.ReadFrame(frame));
    TReceivedPackage p;
    ASSERT_TRUE(RawClient::Parse(frame, p));
    EXPECT_EQ(p.Tid(), 3890u);
    // A frame is 4 bytes of frame head, 46 bytes of package header and then the body. The package
    // has been parsed before this, so the unsigned subtraction has a whole header to work on.
    const size_t body = frame.size() - 4 - 46;
    EXPECT_GT(body, 0u);
    // The header claims exactly one byte more than was sent. Parse still accepts the frame, which
    // is what lets the test look at the wrong value.
    EXPECT_EQ(p.m_Header.ContentLength, body + 1);
}

TEST_F(FaultSwitchIntegration, UnknownTid) {
    m_Front->SendUnknownTid(7986);
    TReceivedPackage p;
    ASSERT_TRUE(m_Client.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 7986u);
    EXPECT_EQ(p.Series(), 1);
    // Apart from its tid the package is consistent: each field counts for 70 bytes, so two fields
    // would make 140.
    EXPECT_EQ(p.m_Header.ContentLength, p.m_Fields.size() * 70);
}

// The switch removes only the message, and field 25 is still sent. It clears itself after one
// reply, so the second request gets its message back.
TEST_F(FaultSwitchIntegration, ReplyWithoutRspMsgOnlyOnce) {
    m_Front->OmitRspMsgOnNextReply();
    CFldTraderPwdUpdReq settle;
    ASSERT_TRUE(m_Client.SendPackage(1105, 2, 5, {&settle}));
    TReceivedPackage p;
    ASSERT_TRUE(m_Client.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 1106u);
    EXPECT_EQ(p.CountFields(1), 0);
    EXPECT_EQ(p.CountFields(25), 1);
    ASSERT_TRUE(m_Client.SendPackage(1105, 3, 6, {&settle}));
    ASSERT_TRUE(m_Client.ReadPackage(p));
    EXPECT_EQ(p.CountFields(1), 1);
}

TEST_F(FaultSwitchIntegration, RequestRefusalAnswersWithItsCodeUntilLifted) {
    m_Front->SetRequestRefusal(129, 77, "no");
    CFldOrder exec = OrderReq("au2612", '1', 1, 4, "X9");
    // The first row is the refused pass, the second the pass after the refusal is lifted. A null
    // text means that the text is not compared.
    const struct {
        int ErrCode;
        const char* Text;
    } answers[] = {{77, "no"}, {0, nullptr}};
    int requestId = 5;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.ErrCode);
        // The sequence number is derived from the request id: 5 gives 2 and 6 gives 3, following
        // the login.
        ASSERT_TRUE(m_Client.SendPackage(129, requestId - 3, requestId, {&exec}));
        TReceivedPackage p;
        ASSERT_TRUE(m_Client.ReadPackage(p));
        EXPECT_EQ(p.Tid(), 130u);
        EXPECT_EQ(p.RequestId(), requestId);
        CFldRspMsg rsp;
        ASSERT_TRUE(p.GetField(rsp));
        EXPECT_EQ(rsp.m_Record.ErrCode, a.ErrCode);
        if (a.Text != nullptr) EXPECT_STREQ(rsp.m_Record.RspMsg, a.Text);
        CFldOrder echoed;
        // A refused request still gets its own record back, so the client can match the refusal to
        // its order.
        ASSERT_TRUE(p.GetField(echoed));
        EXPECT_STREQ(echoed.m_Record.LocalOrderNo, "X9");
        // Code 0 removes the refusal. Unlike the counted order refusals in the next test, this one
        // stays until it is lifted.
        m_Front->SetRequestRefusal(129, 0, {});
        ++requestId;
    }
}

// A contract's next orders or cancels are refused with the code, then it is served again;
// another contract is not touched.
TEST_F(FaultSwitchIntegration, OrderAndCancelRefusalsTakeTheContractsNextRequests) {
    ASSERT_TRUE(SendReady(m_Client, 0, 0));
    // The counts run down with use: two orders are refused, L1 and L2, and the third is accepted.
    // The single cancel refusal is counted separately and is still unused at that point.
    m_Front->RefuseOrders("au2612", 2, 31, "busy");
    m_Front->RefuseCancels("au2612", 1, 32);
    int seq = 2;
    int requestId = 10;
    // Sends an order with the next sequence and request numbers. The cancels below use the same
    // counters, so numbering continues across both kinds of request.
    auto insert = [&](const char* local) {
        CFldOrder sell = OrderReq("au2612", '3', 500, 3, local);  // rests: 500 is above 450
        EXPECT_TRUE(m_Client.SendPackage(81, seq++, requestId++, {&sell}, 'A'));
    };
    std::vector<TReceivedPackage> got;
    for (const char* local : {"L1", "L2"}) {
        SCOPED_TRACE(local);
        insert(local);
        got.clear();
        ASSERT_EQ(ReadSeen(m_Client, 2, &got).size(), 2u);  // dialog and private 82, no notice
        for (const TReceivedPackage& p : got) {
            EXPECT_EQ(p.Tid(), 82u);
            EXPECT_EQ(ErrCodeOf(p), 31);
            CFldRspMsg rsp;
            ASSERT_TRUE(p.GetField(rsp));
            EXPECT_STREQ(rsp.m_Record.RspMsg, "busy");
        }
    }
    insert("L3");
    got.clear();
    // The accepted order brings a status notice as well, so three packages arrive where a refused
    // one brought two.
    ASSERT_EQ(ReadSeen(m_Client, 3, &got).size(), 3u);
    EXPECT_EQ(ErrCodeOf(got[0]), 0);
    CFldOrder queued;
    ASSERT_TRUE(got[0].GetField(queued));
    CFldOrderAction cancel;
    cancel.m_Record.ExchangID = 'A';
    // The system number is taken from the answer and not written as a constant, so the test does
    // not depend on whether refused orders use up numbers.
    Put(cancel.m_Record.OrderBatchNo, queued.m_Record.SysOrderNo);
    Put(cancel.m_Record.LocalOrderNo, "L3");
    const int errors[] = {32, 0};  // refused once, the order resting; then cancelled
    for (int error : errors) {
        SCOPED_TRACE(error);
        ASSERT_TRUE(m_Client.SendPackage(113, seq++, requestId++, {&cancel}, 'A'));
        got.clear();
        // A refused cancel is read as one package, a successful one as three: the answer, its
        // private copy and the status. At least one must arrive because got[0] is used next.
        ASSERT_GE(ReadSeen(m_Client, error == 0 ? 3 : 1, &got).size(), 1u);
        EXPECT_EQ(got[0].Tid(), 114u);
        EXPECT_EQ(ErrCodeOf(got[0]), error);
    }
    CFldOrderStatus cancelled;
    // The last package left by the second pass is the status notice, since a successful cancel
    // ends with it.
    ASSERT_TRUE(got.back().GetField(cancelled));
    EXPECT_EQ(cancelled.m_Record.OrderStatus, '8');
}

// These are the same five bytes the front sends in BadExtensionFrame, here going the other way.
TEST_F(FaultSwitchIntegration, BadFrameFromTheClientEndsItsConnection) {
    ASSERT_TRUE(m_Client.SendRaw(std::string("\x01\x01\x00\x00\x00", 5)));
    EXPECT_TRUE(m_Client.SeesClose());
    // The client may see the close before the front has updated its count, so the count is polled.
    EXPECT_TRUE(WaitUntil([&] { return m_Front->GetConnectionCount() == 0; }));
}

TEST_F(FaultSwitchIntegration, PackageWithWrongContentLengthFromTheClientEndsItsConnection) {
    // The frame head announces 46 bytes and exactly 46 follow, so the frame is complete. The
    // mismatch lies one level deeper, between ContentLength and the empty body.
    std::string frame(4 + 46, '\0');
    frame[0] = 1;
    frame[3] = 46;
    frame[4 + 19] = 4;  // ContentLength 4 with an empty body
    ASSERT_TRUE(m_Client.SendRaw(frame));
    EXPECT_TRUE(m_Client.SeesClose());
}

class HeartbeatIntegration : public FaultSwitchIntegration {
  protected:
    TTestFrontOptions Options() override {
        TTestFrontOptions o;
        // A short interval, so that the test does not wait long for the first heartbeat.
        o.m_nHeartbeatMs = 20;
        return o;
    }
};

TEST_F(HeartbeatIntegration, FrontSendsAndCountsHeartbeats) {
    std::string frame;
    // Whole frames are read because a heartbeat is not a package. Any other frame that comes first
    // is skipped.
    do {
        ASSERT_TRUE(m_Client.ReadFrame(frame));
    } while (!RawClient::IsHeartbeat(frame));
    EXPECT_EQ(frame, std::string("\x01\x02\x00\x00\x04\x00", 6));
    // The front's own heartbeat is sent back unchanged, so one frame format serves both
    // directions.
    ASSERT_TRUE(m_Client.SendRaw(frame));
    EXPECT_TRUE(WaitUntil([&] { return m_Front->GetHeartbeatsReceived() == 1; }));
    // The one recorded package is the login from SetUp.
    EXPECT_TRUE(m_Front->GetReceived().size() == 1) << "a heartbeat is not a package";
}

// The client connects and sends nothing, not even a login, so the 100 ms limit also applies to
// connections that never logged in.
TEST(TestFrontIntegration, SilentClientIsDroppedAfterTheTimeOut) {
    TTestFrontOptions o;
    o.m_nTimeoutMs = 100;
    auto front = StartFront({}, o);
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    EXPECT_TRUE(c.SeesClose());
}

// Even clients log in as T1 and odd ones as T2, so three connections share each trader.
TEST(TestFrontIntegration, ServesManyClientsAtOnce) {
    auto front = StartFront();
    RawClient clients[6];
    for (auto& c : clients) ASSERT_TRUE(c.Connect(front->GetPort()));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Login(clients[i], i % 2 ? "T2" : "T1", i % 2 ? "pw2" : "pw1", i), 0);
    EXPECT_EQ(front->GetAcceptedCount(), 6);
    // An order of T1 reaches the private flow of every T1 connection that is ready.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(SendReady(clients[i], -1, -1));
    // All six ready packages, tid 49, must be in before the order is sent. They ask for new
    // packages only, so a client whose ready came later than the order would miss its private
    // copy.
    ASSERT_TRUE(front->WaitForReceived([](auto& r) {
        return std::count_if(r.begin(), r.end(), [](auto& p) { return p.Tid() == 49; }) == 6;
    }));
    CFldOrder buy = OrderReq("ag2612", '1', 10, 1);
    ASSERT_TRUE(clients[0].SendPackage(81, 2, 1, {&buy}, 'A'));
    TReceivedPackage p;
    // The sender gets the dialog answer first and alone. It has to be read here so that the loop
    // below finds the private copy next on this client too.
    ASSERT_TRUE(clients[0].ReadPackage(p));
    EXPECT_EQ(p.Series(), 1);
    for (int i = 0; i < 6; i += 2) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(clients[i].ReadPackage(p));
        EXPECT_EQ(p.Series(), 3);
        // All three connections see number 1, because the private flow is counted per trader and
        // not per connection.
        EXPECT_EQ(p.SequenceNo(), 1);
    }
    // T2 was connected and ready too, but its flow stayed empty: orders of one trader do not leak
    // into another's.
    EXPECT_EQ(front->GetFlowLastSeqNo("T2", 3), 0);
}

TEST(TestFrontIntegration, CutsFramesThatArriveSplitOrJoined) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    // Capture the bytes of three requests, then send two in one write and
    // the third in pieces, with a heartbeat between them.
    std::string bytes;
    // Builds request 50, request 51, a heartbeat and request 52 as one run of bytes. The different
    // request ids show later whether an answer was lost or out of order.
    for (int i = 0; i < 3; ++i) {
        CFldCltAccountID q;
        std::string frame;
        ASSERT_TRUE(RawClient::Frame(1137, 2 + i, 50 + i, {&q}, frame));
        bytes += frame;
        if (i == 1) bytes += std::string("\x01\x02\x00\x00\x04\x00", 6);
    }
    // A frame is at least 50 bytes long, 4 of head and 46 of header, so cutting 40 bytes from the
    // end falls inside the third request. The first write then holds two whole requests, the
    // heartbeat and the start of the third.
    const size_t split = bytes.size() - 40;
    ASSERT_TRUE(c.SendRaw(bytes.substr(0, split)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // likely two reads; not asserted
    ASSERT_TRUE(c.SendRaw(bytes.substr(split)));
    TReceivedPackage p;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.ReadPackage(p));
        EXPECT_EQ(p.Tid(), 1138u);
        EXPECT_EQ(p.RequestId(), 50 + i);
    }
    // The heartbeat stands before the third request in the stream, so once that request is
    // answered it has been counted.
    EXPECT_EQ(front->GetHeartbeatsReceived(), 1);
}
