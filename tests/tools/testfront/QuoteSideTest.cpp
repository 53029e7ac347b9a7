#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontTestUtil.h"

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

}  // namespace
