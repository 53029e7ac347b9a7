// What each request returns in each state of the library, against the
// loopback test front.
#include <gtest/gtest.h>

#include <memory>

#include "KTAPITestUtil.h"

using namespace ktapitest;

namespace {

enum class TState { BeforeInit, BeforeConnect, BeforeLoginAnswer, LoggedIn, LoginRefused };

// The unnamed namespace keeps this type apart from the TRequestCase of the request table test,
// which has other members.
struct TRequestCase {
    const char* m_Name;
    std::function<int(CKTAPI&)> m_Call;
};

// The requests run in this order on one library instance, so each of them meets whatever state the
// ones before it left.
const TRequestCase kRequests[] = {
    // The refused trader: an accepted login must not change the state under
    // the later requests of the row.
    {"Login",
     [](CKTAPI& api) {
         CKTTraderLoginReq req = LoginRecord("T002");
         return api.ReqTraderLogin(11, &req);
     }},
    {"InsertOrder",
     [](CKTAPI& api) {
         CKTOrder order;
         return api.ReqTraderInsertOrders(12, &order);
     }},
    {"QryFtrContract",
     [](CKTAPI& api) {
         CKTContractQryReq req;
         return api.ReqQryFtrContract(13, &req);
     }},
    {"CancelAll",
     [](CKTAPI& api) {
         CKTCancelAllOrders req;
         return api.ReqTraderCancelAllOrder(14, &req);
     }},
    {"Ready", [](CKTAPI& api) { return api.Ready(1, 1); }},
};

struct TStateCase {
    const char* m_Name;
    TState m_State;
    // Must have one entry for each request: the test indexes it while walking kRequests, and an
    // entry left out would be 0 and so expect success.
    int m_Expected[5];  // in the order of kRequests
};

void PrintTo(const TStateCase& c, std::ostream* os) { *os << c.m_Name; }

const TStateCase kStates[] = {
    {"BeforeInitAPI",
     TState::BeforeInit,
     {ERR_NotInitialized, ERR_NotInitialized, ERR_NotInitialized, ERR_NotInitialized,
      ERR_NotInitialized}},
    {"BeforeConnect",
     TState::BeforeConnect,
     {ERR_NotConnected, ERR_NotConnected, ERR_NotConnected, ERR_NotConnected, ERR_NotConnected}},
    // A second login while the first is unanswered is accepted.
    {"BeforeLoginAnswer",
     TState::BeforeLoginAnswer,
     {0, ERR_NotLoggedIn, ERR_NotLoggedIn, ERR_NotLoggedIn, ERR_NotLoggedIn}},
    {"AfterLogin", TState::LoggedIn, {ERR_AlreadyLoggedIn, 0, 0, 0, 0}},
    {"AfterRefusedLogin",
     TState::LoginRefused,
     {0, ERR_NotLoggedIn, ERR_NotLoggedIn, ERR_NotLoggedIn, ERR_NotLoggedIn}},
};

class KTAPIStateIntegration : public ::testing::TestWithParam<TStateCase> {
  protected:
    // The front is started even for the states that never reach it, so TearDown can stop it
    // without a check.
    void SetUp() override {
        m_Front = std::make_unique<CTestFront>(TestBook());
        ASSERT_TRUE(m_Front->Start(0));
    }
    void TearDown() override {
        m_Api.Stop();
        m_Front->Stop();
    }

    // Brings the library into the state of the case.
    void Enter(TState state) {
        // The address is set but InitAPI is not called, so the missing initialisation alone
        // decides the codes.
        if (state == TState::BeforeInit) {
            AddFront(m_Api, m_Front->GetPort());
            return;
        }
        if (state == TState::BeforeConnect) {
            // Nobody listens on this port, so the library is initialised but stays unconnected.
            // InitAPI still returns 0, as it does not wait for a connection.
            AddFront(m_Api, DeadPort());
            ASSERT_EQ(0, m_Api.InitAPI(false, false));
            return;
        }
        AddFront(m_Api, m_Front->GetPort());
        ASSERT_EQ(0, m_Api.InitAPI(false, false));
        ASSERT_TRUE(m_Api.WaitFor("connect"));
        // Set before the login is sent, so that no answer can arrive first and change the state.
        if (state == TState::BeforeLoginAnswer) m_Front->SetSilent(true);
        CKTTraderLoginReq req = LoginRecord(state == TState::LoginRefused ? "T002" : "T001");
        ASSERT_EQ(0, m_Api.ReqTraderLogin(1, &req));
        if (state == TState::BeforeLoginAnswer) {
            // With the front silent there is no callback to wait for; the login's arrival at the
            // front shows that it is under way and unanswered.
            ASSERT_TRUE(m_Front->WaitForReceived([](const std::vector<TReceivedPackage>& all) {
                return !all.empty() && all.back().Tid() == 17;
            }));
            return;
        }
        // The prefix matches an accepted and a refused answer alike, so both remaining states end
        // here. The requests follow as soon as the callback has recorded its line, so the new
        // state must be in effect by then.
        ASSERT_TRUE(m_Api.WaitFor("login"));
    }

    std::unique_ptr<CTestFront> m_Front;
    CRecordingApi m_Api;
    CStopGuard<CRecordingApi> m_StopApi{m_Api};
};

TEST_P(KTAPIStateIntegration, RequestsReturnTheCodeOfTheState) {
    const TStateCase& c = GetParam();
    Enter(c.m_State);
    int i = 0;
    for (const TRequestCase& request : kRequests) {
        // Not fatal, so one wrong code does not hide those of the later requests.
        EXPECT_EQ(c.m_Expected[i], request.m_Call(m_Api)) << request.m_Name;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(, KTAPIStateIntegration, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// A refused request sends nothing and uses up no sequence number: the next
// accepted one carries the next number, with the host's request id.
TEST(KTAPIRequestIntegration, RefusedRequestsSendNothing) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi api;
    // Covers the early exits; on the normal path the explicit Stop at the end comes first, which
    // keeps the library stopping before the front.
    CStopGuard stop(api);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTOrder order;
    order.ExchangID = 'D';
    // The same order is sent again below with id 6, so the request id tells which of the two calls
    // reached the front.
    EXPECT_EQ(ERR_NotLoggedIn, api.ReqTraderInsertOrders(5, &order));
    CKTTraderLoginReq req = LoginRecord("T001");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &req));
    ASSERT_TRUE(api.WaitFor("login"));
    ASSERT_EQ(0, api.ReqTraderInsertOrders(6, &order));
    ASSERT_TRUE(front.WaitForReceived([](const std::vector<TReceivedPackage>& all) {
        return all.size() >= 2 && all.back().Tid() == 81;
    }));
    const std::vector<TReceivedPackage> received = front.GetReceived();
    // The login and one order. Had the refused order been sent as well, there would be three.
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(17u, received[0].Tid());
    EXPECT_EQ(1, received[0].SequenceNo());
    EXPECT_EQ(81u, received[1].Tid());
    EXPECT_EQ(1, received[1].Series());
    // The login took number 1. A refused request that used up a number would make this 3.
    EXPECT_EQ(2, received[1].SequenceNo());
    EXPECT_EQ(6, received[1].RequestId());
    EXPECT_EQ('D', received[1].UpMarketID());
    api.Stop();
    front.Stop();
}

}  // namespace
