#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "FrontTestUtil.h"
#include "kernel/Channel.h"
#include "kernel/MultiClient.h"
#include "kernel/ServiceName.h"

using namespace fronttest;

namespace {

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
    CServiceName name("MlCast://127.0.0.1$239.255.41.9:0");
    CMultiClient client;
    testing::internal::CaptureStdout();
    std::unique_ptr<CChannel> channel(client.Connect(&name));
    testing::internal::GetCapturedStdout();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(channel->GetSocket(), reinterpret_cast<sockaddr*>(&bound), &length), 0);

    auto front = StartFront();
    ASSERT_TRUE(front->SetMultiCast("239.255.41.9", ntohs(bound.sin_port)));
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

}  // namespace
