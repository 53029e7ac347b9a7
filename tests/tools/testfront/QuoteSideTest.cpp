#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FrontTestUtil.h"
#include "kernel/Channel.h"
#include "kernel/MultiClient.h"
#include "kernel/ServiceName.h"

using namespace fronttest;

namespace {

// A multicast channel joined to the group on a free port, which it gives.
std::unique_ptr<CChannel> JoinGroup(const char* group, int& port) {
    const std::string location = std::string("MlCast://127.0.0.1$") + group + ":0";
    CServiceName name(location.c_str());
    CMultiClient client;
    testing::internal::CaptureStdout();
    std::unique_ptr<CChannel> channel(client.Connect(&name));
    testing::internal::GetCapturedStdout();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(channel->GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return nullptr;
    port = ntohs(bound.sin_port);
    return channel;
}

CFldMBLQuotReq QuotReq(const char* contract) {
    CFldMBLQuotReq req;
    req.m_Record.ExchangID = 'A';
    Put(req.m_Record.StartContractID, contract);
    Put(req.m_Record.EndContractID, contract);
    req.m_Record.BsFlag = '0';
    return req;
}

std::vector<unsigned> Fids(const TReceivedPackage& p) {
    std::vector<unsigned> fids;
    for (const auto& f : p.m_Fields) fids.push_back(f.m_nFid);
    return fids;
}

struct QuoteAnswerCase {
    const char* name;
    unsigned tid;
    std::vector<const char*> contracts;
    unsigned expectTid;
};

class QuoteSideIntegration : public testing::TestWithParam<QuoteAnswerCase> {};

// The records come back first, then the message, in one closing package.
TEST_P(QuoteSideIntegration, AnswersRecordsFirstThenTheMessage) {
    const QuoteAnswerCase& k = GetParam();
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    std::vector<CFldMBLQuotReq> reqs;
    for (const char* contract : k.contracts) reqs.push_back(QuotReq(contract));
    std::vector<const CFldBase*> fields;
    for (const auto& r : reqs) fields.push_back(&r);
    ASSERT_TRUE(c.SendPackage(k.tid, 2, 9, fields, 'A'));

    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), k.expectTid);
    EXPECT_EQ(p.Chain(), 'S');
    EXPECT_EQ(p.RequestId(), 9);
    std::vector<unsigned> expectFids(k.contracts.size(), CFldMBLQuotReq().GetFieldDesc()->m_nFid);
    expectFids.push_back(CFldRspMsg().GetFieldDesc()->m_nFid);
    EXPECT_EQ(Fids(p), expectFids);
    for (size_t i = 0; i < k.contracts.size(); ++i) {
        CFldMBLQuotReq back;
        ASSERT_TRUE(p.GetField(back, static_cast<int>(i)));
        EXPECT_STREQ(back.m_Record.StartContractID, k.contracts[i]);
    }
    EXPECT_EQ(ErrCodeOf(p), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , QuoteSideIntegration,
    testing::Values(QuoteAnswerCase{"Subscribe", 769, {"au2612"}, 770},
                    QuoteAnswerCase{"UnsubscribeThree", 801, {"au2612", "ag2612", "cu2601"}, 802},
                    QuoteAnswerCase{"UnsubscribeOne", 801, {"au2612"}, 802}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteSideRefusalIntegration, SubscribeWithoutRecordOrLoginIsRefused) {
    auto front = StartFront();
    RawClient c;
    ASSERT_TRUE(c.Connect(front->GetPort()));
    CFldMBLQuotReq req = QuotReq("au2612");
    ASSERT_TRUE(c.SendPackage(769, 1, 4, {&req}));
    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 770u);
    EXPECT_EQ(ErrCodeOf(p), kErrNotLoggedIn);

    ASSERT_EQ(Login(c, "T1", "pw1"), 0);
    ASSERT_TRUE(c.SendPackage(769, 3, 5, {}));
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 770u);
    EXPECT_EQ(ErrCodeOf(p), kErrNoField);
}

// A quote the front pushes also reaches the multicast group as one datagram that
// holds the whole frame.
TEST(QuoteSideMultiCastIntegration, PushedQuoteArrivesAsOneDatagram) {
    int port = 0;
    std::unique_ptr<CChannel> channel = JoinGroup("239.255.41.9", port);
    ASSERT_NE(channel, nullptr);

    auto front = StartFront();
    ASSERT_TRUE(front->SetMultiCast("239.255.41.9", port));
    front->SetPrice("au2612", 451.5);

    char buffer[4096];
    int got = 0;
    ASSERT_TRUE(WaitUntil([&] {
        got = channel->Read(sizeof buffer, buffer);
        return got != 0;
    }));
    ASSERT_GT(got, 0);
    TReceivedPackage p;
    ASSERT_TRUE(RawClient::Parse(std::string(buffer, static_cast<size_t>(got)), p));
    EXPECT_EQ(p.Tid(), 579u);
    EXPECT_EQ(p.Series(), 4);
    CFldQuot quote;
    ASSERT_TRUE(p.GetField(quote));
    EXPECT_STREQ(quote.m_Record.ContractID, "au2612");
    EXPECT_EQ(quote.m_Record.LastPrice, 451.5);
}

// The instruments the subscription tests push, in this order, and the book
// lines that add the two that the shared book lacks.
const char kMoreContracts[] = R"(
contract ExchangID=A ContractID=au2702 Tick=0.02 Price=452
contract ExchangID=B ContractID=cu2601 Tick=10 Price=70000
)";
const std::vector<std::string> kPushed = {"au2612", "ag2612", "au2702", "cu2601", "xx1"};
// Every session under test subscribes this one last, and it is pushed last:
// what came before it is all the session gets.
const char kSentinel[] = "zz9999";

struct TRange {
    char exchange;
    const char* start;
    const char* end;
};

CFldMBLQuotReq RangeReq(const TRange& r) {
    CFldMBLQuotReq req;
    req.m_Record.ExchangID = r.exchange;
    Put(req.m_Record.StartContractID, r.start);
    Put(req.m_Record.EndContractID, r.end);
    req.m_Record.BsFlag = '0';
    return req;
}

CKTQuot QuoteOf(const std::string& contract, double price) {
    CKTQuot q;
    q.ExchangID = 'A';
    Put(q.ContractID, contract.c_str());
    q.LastPrice = price;
    return q;
}

// Logs in, follows the market flow from now on and sends the requests, each
// answer read.
bool OpenSession(RawClient& c, int port, const char* trader, const char* pwd,
                 const std::vector<std::pair<unsigned, TRange>>& requests) {
    if (!c.Connect(port) || Login(c, trader, pwd) != 0 || !SendReady(c, -1, -1, 2)) return false;
    int seqNo = 3;
    TReceivedPackage p;
    for (const auto& [tid, range] : requests) {
        CFldMBLQuotReq req = RangeReq(range);
        if (!c.SendPackage(tid, seqNo, seqNo, {&req}, range.exchange) || !c.ReadPackage(p) ||
            p.Tid() != tid + 1 || ErrCodeOf(p) != 0)
            return false;
        ++seqNo;
    }
    // An answered query: the front has taken the Ready before anything is pushed.
    return c.SendPackage(561, seqNo, seqNo, {}) && c.ReadPackage(p) && p.Tid() == 562;
}

// The instruments of the quotes the session gets up to the sentinel.
std::vector<std::string> QuotesUntilSentinel(RawClient& c) {
    std::vector<std::string> got;
    TReceivedPackage p;
    CFldQuot q;
    while (c.ReadPackage(p)) {
        if (p.Tid() != 579 || !p.GetField(q)) continue;
        if (std::string(q.m_Record.ContractID) == kSentinel) return got;
        got.emplace_back(q.m_Record.ContractID);
    }
    got.emplace_back("<no sentinel>");
    return got;
}

void PushAll(CTestFront& front) {
    for (const std::string& id : kPushed) front.PushQuote(QuoteOf(id, 100));
    front.PushQuote(QuoteOf(kSentinel, 100));
}

struct SubscriptionCase {
    const char* name;
    std::vector<std::pair<unsigned, TRange>> requests;
    std::vector<std::string> expect;
};

void PrintTo(const SubscriptionCase& k, std::ostream* os) { *os << k.name; }

class QuoteSubscriptionIntegration : public testing::TestWithParam<SubscriptionCase> {};

TEST_P(QuoteSubscriptionIntegration, SessionGetsTheQuotesOfWhatItHoldsSubscribed) {
    const SubscriptionCase& k = GetParam();
    auto front = StartFront(kMoreContracts);
    auto requests = k.requests;
    requests.push_back({769, {'A', kSentinel, ""}});
    RawClient c;
    ASSERT_TRUE(OpenSession(c, front->GetPort(), "T1", "pw1", requests));
    PushAll(*front);
    EXPECT_EQ(QuotesUntilSentinel(c), k.expect);
}

INSTANTIATE_TEST_SUITE_P(
    , QuoteSubscriptionIntegration,
    testing::Values(
        SubscriptionCase{"StartOnly", {{769, {'A', "au2612", ""}}}, {"au2612"}},
        SubscriptionCase{"StartEqualsEnd", {{769, {'A', "au2702", "au2702"}}}, {"au2702"}},
        SubscriptionCase{"IdOutsideTheBook", {{769, {'A', "xx1", ""}}}, {"xx1"}},
        SubscriptionCase{"RangeBothEndsIncluded", {{769, {'A', "ag2612", "au2612"}}},
                         {"au2612", "ag2612"}},
        SubscriptionCase{"RangeKeepsToItsExchange", {{769, {'A', "a", "d"}}},
                         {"au2612", "ag2612", "au2702"}},
        SubscriptionCase{"RangeOfAnyExchange", {{769, {0, "a", "d"}}},
                         {"au2612", "ag2612", "au2702", "cu2601"}},
        SubscriptionCase{"WholeBook", {{769, {0, "", ""}}},
                         {"au2612", "ag2612", "au2702", "cu2601"}},
        SubscriptionCase{"UnsubscribeRemovesFromTheSet",
                         {{769, {0, "", ""}}, {801, {'A', "au2612", ""}}, {801, {'B', "cu2601", ""}}},
                         {"ag2612", "au2702"}},
        SubscriptionCase{"UnsubscribeAloneKeepsTheRestOfTheBook",
                         {{801, {'A', "au", "auz"}}}, {"ag2612", "cu2601"}},
        SubscriptionCase{"ResubscribeAfterUnsubscribe",
                         {{769, {'A', "au2612", ""}}, {801, {'A', "au2612", ""}},
                          {769, {'A', "au2612", ""}}},
                         {"au2612"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sessions at once: each subscriber gets only its instruments, a session that
// never subscribed (a trading session) gets every quote, and unsubscribing
// stops the quotes while the others go on.
TEST(QuoteSubscriptionSessionsIntegration, EachSessionGetsItsOwnAndUnsubscribeStops) {
    auto front = StartFront(kMoreContracts);
    RawClient gold, silver, trading;
    ASSERT_TRUE(OpenSession(gold, front->GetPort(), "T1", "pw1",
                            {{769, {'A', "au2612", ""}}, {769, {'A', kSentinel, ""}}}));
    // The same trader in a second session: subscriptions belong to the session.
    ASSERT_TRUE(OpenSession(silver, front->GetPort(), "T1", "pw1",
                            {{769, {'A', "ag2612", ""}}, {769, {'A', kSentinel, ""}}}));
    ASSERT_TRUE(OpenSession(trading, front->GetPort(), "T2", "pw2", {}));

    front->SetPrice("au2612", 451);
    front->SetPrice("ag2612", 5000);
    front->PushQuote(QuoteOf(kSentinel, 1));
    EXPECT_EQ(QuotesUntilSentinel(gold), std::vector<std::string>{"au2612"});
    EXPECT_EQ(QuotesUntilSentinel(silver), std::vector<std::string>{"ag2612"});
    EXPECT_EQ(QuotesUntilSentinel(trading), (std::vector<std::string>{"au2612", "ag2612"}));

    CFldMBLQuotReq req = RangeReq({'A', "au2612", ""});
    TReceivedPackage p;
    ASSERT_TRUE(gold.SendPackage(801, 9, 9, {&req}, 'A'));
    ASSERT_TRUE(gold.ReadPackage(p));
    ASSERT_EQ(p.Tid(), 802u);
    PushAll(*front);
    EXPECT_EQ(QuotesUntilSentinel(gold), std::vector<std::string>{});
    EXPECT_EQ(QuotesUntilSentinel(silver), std::vector<std::string>{"ag2612"});
    EXPECT_EQ(QuotesUntilSentinel(trading), kPushed);
}

// Every member of the record with a value of its own, as a test would script it.
CKTQuot ScriptedQuote() {
    CKTQuot q;
    const TFieldDesc& d = CFldQuot::m_Desc;
    for (int i = 0; i < d.m_nMemberCount; ++i) {
        const TFieldMember& m = d.m_pMembers[i];
        char* at = reinterpret_cast<char*>(&q) + m.m_nPosition;
        switch (m.m_nType) {
            case FT_TEXT:
                if (m.m_nSize == 1) {
                    *at = static_cast<char>('A' + i % 26);
                } else {
                    for (int j = 0; j < m.m_nSize; ++j) at[j] = static_cast<char>('a' + (i + j) % 26);
                    at[m.m_nSize] = '\0';
                }
                break;
            case FT_INT32: {
                const int v = -1000003 * (i + 1);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case FT_DOUBLE: {
                const double v = 1234.5678 * (i + 1) + 0.0625;
                std::memcpy(at, &v, sizeof v);
                break;
            }
            default:
                ADD_FAILURE() << "member type " << m.m_nType << " of " << m.m_szName;
        }
    }
    // The instrument is one the session subscribes.
    Put(q.ContractID, "au2612");
    return q;
}

void ExpectSameQuote(const CKTQuot& got, const CKTQuot& want) {
    const TFieldDesc& d = CFldQuot::m_Desc;
    for (int i = 0; i < d.m_nMemberCount; ++i) {
        const TFieldMember& m = d.m_pMembers[i];
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&got) + m.m_nPosition,
                              reinterpret_cast<const char*>(&want) + m.m_nPosition,
                              FieldMemberMemorySize(m.m_nType, m.m_nSize)),
                  0)
            << m.m_szName;
    }
}

// A scripted quote reaches the subscriber and the group with every member as set.
TEST(QuoteScriptedIntegration, WholeRecordDecodesExactlyOnTheFlowAndTheGroup) {
    int port = 0;
    std::unique_ptr<CChannel> channel = JoinGroup("239.255.41.10", port);
    ASSERT_NE(channel, nullptr);

    auto front = StartFront();
    ASSERT_TRUE(front->SetMultiCast("239.255.41.10", port));
    RawClient c;
    ASSERT_TRUE(OpenSession(c, front->GetPort(), "T1", "pw1", {{769, {'A', "au2612", ""}}}));
    const CKTQuot sent = ScriptedQuote();
    front->PushQuote(sent);

    TReceivedPackage p;
    ASSERT_TRUE(c.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 579u);
    EXPECT_EQ(p.Series(), 4);
    CFldQuot onFlow;
    ASSERT_TRUE(p.GetField(onFlow));
    ExpectSameQuote(onFlow.m_Record, sent);

    char buffer[4096];
    int got = 0;
    ASSERT_TRUE(WaitUntil([&] {
        got = channel->Read(sizeof buffer, buffer);
        return got != 0;
    }));
    ASSERT_GT(got, 0);
    ASSERT_TRUE(RawClient::Parse(std::string(buffer, static_cast<size_t>(got)), p));
    CFldQuot onGroup;
    ASSERT_TRUE(p.GetField(onGroup));
    ExpectSameQuote(onGroup.m_Record, sent);
}

// Without keeping quotes the flow still numbers them one after the other, and a
// replay holds none of them.
TEST(QuoteUnkeptIntegration, LiveQuotesAreNumberedButNotReplayed) {
    TTestFrontOptions options;
    options.m_bKeepQuotes = false;
    auto front = StartFront(kMoreContracts, options);
    RawClient live;
    ASSERT_TRUE(OpenSession(live, front->GetPort(), "T1", "pw1", {}));
    front->SetPrice("au2612", 451);
    PushAll(*front);
    TReceivedPackage p;
    for (int seqNo = 1; seqNo <= static_cast<int>(kPushed.size()) + 2; ++seqNo) {
        ASSERT_TRUE(live.ReadPackage(p));
        EXPECT_EQ(p.Tid(), 579u);
        EXPECT_EQ(p.SequenceNo(), seqNo);
    }
    EXPECT_EQ(front->GetFlowLastSeqNo("T1", 4), static_cast<int>(kPushed.size()) + 2);

    RawClient later;
    ASSERT_TRUE(later.Connect(front->GetPort()));
    ASSERT_EQ(Login(later, "T1", "pw1"), 0);
    ASSERT_TRUE(SendReady(later, -1, 0, 2));  // the whole market flow
    // An answered query: a replayed quote would come before its answer.
    ASSERT_TRUE(later.SendPackage(561, 3, 3, {}));
    ASSERT_TRUE(later.ReadPackage(p));
    EXPECT_EQ(p.Tid(), 562u);
    front->PushQuote(QuoteOf(kSentinel, 1));
    ASSERT_TRUE(later.ReadPackage(p));
    CFldQuot q;
    ASSERT_TRUE(p.GetField(q));
    EXPECT_STREQ(q.m_Record.ContractID, kSentinel);
    EXPECT_EQ(p.SequenceNo(), static_cast<int>(kPushed.size()) + 3);
}

// Kept quotes: the market flow keeps each instrument's newest quote only, so a session that
// comes back is replayed one quote per instrument, the newest, under the number it had on
// the flow.
TEST(QuoteKeptIntegration, AReplayGivesEachInstrumentsNewestQuoteUnderItsNumber) {
    auto front = StartFront(kMoreContracts);
    const std::vector<std::string> ids = {"au2612", "ag2612", "cu2601"};
    for (int round = 1; round <= 50; ++round)
        for (size_t k = 0; k < ids.size(); ++k) front->PushQuote(QuoteOf(ids[k], 100.0 * round + double(k)));
    ASSERT_EQ(front->GetFlowLastSeqNo("T1", 4), 150);

    using TReplayed = std::vector<std::tuple<std::string, double, int>>;  // contract, price, number
    const auto replay = [&](int marketPos) {
        RawClient c;
        TReplayed got;
        if (!c.Connect(front->GetPort()) || Login(c, "T1", "pw1") != 0 || !SendReady(c, -1, marketPos, 2) ||
            !c.SendPackage(561, 3, 3, {}))
            return got;
        // An answered query: the replay comes before its answer.
        TReceivedPackage p;
        CFldQuot q;
        while (c.ReadPackage(p) && p.Tid() != 562)
            if (p.Tid() == 579 && p.GetField(q)) got.emplace_back(q.m_Record.ContractID, q.m_Record.LastPrice, p.SequenceNo());
        return got;
    };
    const struct {
        const char* what;
        int marketPos;
        TReplayed replayed;
    } cases[] = {
        {"the whole flow", 0, {{"au2612", 5000, 148}, {"ag2612", 5001, 149}, {"cu2601", 5002, 150}}},
        {"after a number the client saw", 148, {{"ag2612", 5001, 149}, {"cu2601", 5002, 150}}},
        {"after an old number whose quote was dropped", 20,
         {{"au2612", 5000, 148}, {"ag2612", 5001, 149}, {"cu2601", 5002, 150}}},
        {"after everything", 150, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(replay(k.marketPos), k.replayed);
    }
    // A newer quote takes its instrument's place at the end of the flow.
    front->PushQuote(QuoteOf("cu2601", 7));
    EXPECT_EQ(replay(0), (TReplayed{{"au2612", 5000, 148}, {"ag2612", 5001, 149}, {"cu2601", 7, 151}}));
}

// A burst pushed at once without keeping: every trader's flow numbers each
// quote of it, in order, and a subscribing session gets its instruments with
// the numbers they had on the flow.
TEST(QuoteUnkeptIntegration, BurstIsNumberedOnEveryTradersFlow) {
    TTestFrontOptions options;
    options.m_bKeepQuotes = false;
    auto front = StartFront(kMoreContracts, options);
    RawClient all, gold, other;
    ASSERT_TRUE(OpenSession(all, front->GetPort(), "T1", "pw1", {}));
    ASSERT_TRUE(OpenSession(gold, front->GetPort(), "T1", "pw1",
                            {{769, {'A', "au2702", ""}}, {769, {'A', kSentinel, ""}}}));
    ASSERT_TRUE(OpenSession(other, front->GetPort(), "T2", "pw2", {}));
    front->PushQuote(QuoteOf("au2612", 1));  // T1 and T2 both at 1
    std::vector<CKTQuot> burst;
    for (const std::string& id : kPushed) burst.push_back(QuoteOf(id, 100));
    burst.push_back(QuoteOf(kSentinel, 100));
    front->PushQuotes(burst.data(), burst.size());

    // The instrument and its number on the flow, up to the sentinel.
    auto read = [](RawClient& c) {
        std::vector<std::pair<std::string, int>> got;
        TReceivedPackage p;
        CFldQuot q;
        while (c.ReadPackage(p)) {
            if (p.Tid() != 579 || !p.GetField(q)) continue;
            got.emplace_back(q.m_Record.ContractID, p.SequenceNo());
            if (got.back().first == kSentinel) break;
        }
        return got;
    };
    std::vector<std::pair<std::string, int>> every = {{"au2612", 1}};
    for (size_t i = 0; i < burst.size(); ++i)
        every.emplace_back(burst[i].ContractID, static_cast<int>(i) + 2);
    EXPECT_EQ(read(all), every);
    EXPECT_EQ(read(other), every);
    const std::vector<std::pair<std::string, int>> mine = {{"au2702", 4}, {kSentinel, 7}};
    EXPECT_EQ(read(gold), mine);
    EXPECT_EQ(front->GetFlowLastSeqNo("T1", 4), 7);
    EXPECT_EQ(front->GetFlowLastSeqNo("T2", 4), 7);
}

// The demo walk: prices stay on their tick, above 0 and near where they began.
TEST(QuoteWalkIntegration, WalkStaysOnTicksAndAboveZero) {
    auto front = StartFront("contract ExchangID=A ContractID=pt1 Tick=0.01 Price=0.02\n");
    RawClient c;
    ASSERT_TRUE(OpenSession(c, front->GetPort(), "T1", "pw1", {}));
    const std::map<std::string, std::pair<double, double>> start = {
        {"au2612", {450, 0.02}}, {"pt1", {0.02, 0.01}}};  // price, tick; ag2612 has no price
    front->SetPriceWalk(std::chrono::milliseconds(1));
    std::map<std::string, int> seen;
    TReceivedPackage p;
    CFldQuot q;
    while (seen["au2612"] < 150 || seen["pt1"] < 150) {
        ASSERT_TRUE(c.ReadPackage(p));
        ASSERT_TRUE(p.GetField(q));
        const CKTQuot& r = q.m_Record;
        auto it = start.find(r.ContractID);
        ASSERT_NE(it, start.end()) << r.ContractID;
        ++seen[r.ContractID];
        const auto [base, tick] = it->second;
        for (double price : {r.LastPrice, r.BidPrice1, r.AskPrice1}) {
            EXPECT_GE(price, tick - 1e-9) << r.ContractID;
            EXPECT_NEAR(price / tick, std::round(price / tick), 1e-6) << r.ContractID << " " << price;
        }
        EXPECT_LE(std::fabs(r.LastPrice - base), std::max(12 * tick, base * 0.02 + 2 * tick));
        EXPECT_LT(r.BidPrice1, r.AskPrice1);
    }
    front->SetPriceWalk(std::chrono::milliseconds(0));
}

}  // namespace
