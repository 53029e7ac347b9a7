// Every request over loopback: the front must see the request's tid, one
// field of the request's kind at full size, the request id, the UpMarketID
// rule, and the record's last member where it belongs.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <vector>

#include "KTAPITestUtil.h"
#include "records/FieldCatalogue.h"

using namespace ktapitest;

namespace {

// Written into each record that has an ExchangID member and expected back as the UpMarketID. It is
// non-zero so that it differs from the '\0' expected of the rows whose flag is false.
constexpr char kExchange = 'Q';
// Differs from id 1, which the preparatory login uses.
constexpr int kRequestId = 4711;

// Puts a value into the record's last member that cannot be mistaken for a
// neighbour's, and returns the bytes it must have at the end of the field.
std::string MarkLastMember(const TFieldDesc& desc, void* record) {
    // The descriptor lists at least one member. m_nPosition is the member's byte offset in the
    // host's record, which need not be its offset on the wire; that is why the bytes are later
    // looked for at the end of the field.
    const TFieldMember& m = desc.m_pMembers[desc.m_nMemberCount - 1];
    char* at = static_cast<char*>(record) + m.m_nPosition;
    switch (m.m_nType) {
        // Fills the whole member and leaves no terminating zero, so a copy that drops or zeroes
        // the last character shows. A member of size 4 gives "WWWW", one of size 1 gives "Z".
        case FT_TEXT:
            std::memset(at, m.m_nSize == 1 ? 'Z' : 'W', static_cast<size_t>(m.m_nSize));
            return std::string(static_cast<size_t>(m.m_nSize), m.m_nSize == 1 ? 'Z' : 'W');
        case FT_INT16: {
            // Stored in the host's byte order but expected with the high byte first: x86 holds 2B
            // 1A in memory, and the field must end in 1A 2B. The bytes all differ, so a missing
            // swap cannot go unnoticed.
            const short v = 0x1A2B;
            std::memcpy(at, &v, sizeof(v));
            return "\x1A\x2B";
        }
        case FT_INT32: {
            const int v = 0x1A2B3C4D;
            std::memcpy(at, &v, sizeof(v));
            return "\x1A\x2B\x3C\x4D";
        }
        case FT_DOUBLE: {
            const double v = -1234.5;  // 0xC093 4A00 0000 0000
            std::memcpy(at, &v, sizeof(v));
            // The length is given because the value contains zero bytes; built from the bare
            // literal, the string would end after 4A and only three of the eight bytes would be
            // compared.
            return std::string("\xC0\x93\x4A\x00\x00\x00\x00\x00", 8);
        }
        default:
            // ADD_FAILURE does not leave the function, so a value must still be returned. The
            // empty string matches any field end, but the test has failed by then.
            ADD_FAILURE() << "last member of " << desc.m_szName << " has type " << m.m_nType;
            return {};
    }
}

// One row of the table. The requests take different record types, so each row hides its own behind
// m_Send, and a single test body can run them all.
struct TRequestCase {
    const char* m_Name;
    unsigned int m_nTid;
    const TFieldDesc* m_pDesc;
    bool m_bUpMarket;  // UpMarketID taken from the record's ExchangID
    // Fills a record, sends it and returns the request's code; lastBytes receives what the field
    // must end with. The record is a local of the call and is gone before the front is asked what
    // it received.
    std::function<int(CKTAPI&, std::string& lastBytes)> m_Send;
};

// Found by googletest through argument-dependent lookup; a failing case is then shown by its name
// instead of a dump of its bytes.
void PrintTo(const TRequestCase& c, std::ostream* os) { *os << c.m_Name; }

// TFld is named by the row and TRecord is deduced from the request's signature, so the row never
// repeats the record type.
template <class TFld, class TRecord>
TRequestCase Case(const char* name, unsigned int tid, int (CKTAPI::*request)(int, TRecord*),
                  bool upMarket) {
    // Stops a row that pairs a field with a request taking another record from compiling. Two
    // fields over the same record type would pass here; the field id check in the test tells those
    // apart.
    static_assert(std::is_same_v<decltype(TFld::m_Record), TRecord>);
    // The member pointer is captured by value because the lambda lives on in the table after Case
    // has returned.
    auto send = [request](CKTAPI& api, std::string& lastBytes) {
        TRecord record;
        // The login record is assigned as a whole, so this must come before the lines that set
        // single members, or it would wipe out the exchange and the mark.
        if constexpr (std::is_same_v<TRecord, CKTTraderLoginReq>) record = LoginRecord("T001");
        // Being inside a template, the access is dropped for record types that have no ExchangID
        // instead of failing to compile.
        if constexpr (requires { record.ExchangID; }) record.ExchangID = kExchange;
        lastBytes = MarkLastMember(TFld::m_Desc, &record);
        return (api.*request)(kRequestId, &record);
    };
    return {name, tid, &TFld::m_Desc, upMarket, send};
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Several requests share one field, for example CFldOrder under tids 81, 129 and 145,
// so the tid is what identifies a request on the wire.
const TRequestCase kRequests[] = {
    Case<CFldTraderLoginReq>("TraderLogin", 17, &CKTAPI::ReqTraderLogin, false),
    Case<CFldTraderLogoutReq>("TraderLogout", 33, &CKTAPI::ReqTraderLogout, true),
    Case<CFldTraderPwdUpdReq>("TraderPwdUpd", 65, &CKTAPI::ReqTraderPwdUpd, true),
    Case<CFldOrder>("TraderInsertOrders", 81, &CKTAPI::ReqTraderInsertOrders, true),
    Case<CFldOrderAction>("TraderCancelOrder", 113, &CKTAPI::ReqTraderCancelOrder, true),
    Case<CFldOrder>("TraderOptExec", 129, &CKTAPI::ReqTraderOptExec, true),
    Case<CFldOrder>("TraderCancelOptExec", 145, &CKTAPI::ReqTraderCancelOptExec, true),
    Case<CFldVarietyQryReq>("QryFtrVariety", 193, &CKTAPI::ReqQryFtrVariety, true),
    Case<CFldVarietyQryReq>("QryOptVariety", 209, &CKTAPI::ReqQryOptVariety, true),
    Case<CFldContractQryReq>("QryFtrContract", 225, &CKTAPI::ReqQryFtrContract, true),
    Case<CFldContractQryReq>("QryOptContract", 257, &CKTAPI::ReqQryOptContract, true),
    Case<CFldContractQryReq>("QryArbiContract", 273, &CKTAPI::ReqQryArbiContract, true),
    Case<CFldOrderQryReq>("TraderQryOrder", 289, &CKTAPI::ReqTraderQryOrder, true),
    Case<CFldMatchQryReq>("TraderQryMatch", 305, &CKTAPI::ReqTraderQryMatch, true),
    Case<CFldClientQryReq>("TraderQryClient", 369, &CKTAPI::ReqTraderQryClient, true),
    Case<CFldQuotQryReq>("OptParaQry", 385, &CKTAPI::ReqOptParaQry, true),
    Case<CFldTraderCreditQryReq>("QryTraderCredit", 401, &CKTAPI::ReqQryTraderCredit, true),
    Case<CFldArbiRuleReq>("QryArbiRule", 513, &CKTAPI::ReqQryArbiRule, true),
    Case<CFldMktQryReq>("QryMkt", 529, &CKTAPI::ReqQryMkt, true),
    Case<CFldContractQryReq>("QryContractStatus", 545, &CKTAPI::ReqQryContractStatus, true),
    Case<CFldMktStatusQryReq>("QryMktStatus", 561, &CKTAPI::ReqQryMktStatus, true),
    Case<CFldCltAccountID>("CltAccountID", 657, &CKTAPI::ReqCltAccountID, true),
    Case<CFldCltPosiQryReq>("TraderQryCltPosi", 673, &CKTAPI::ReqTraderQryCltPosi, true),
    Case<CFldAccountCapQryReq>("TraderQryCap", 689, &CKTAPI::ReqTraderQryCap, true),
    Case<CFldMBLQuotReq>("MBLQuot", 705, &CKTAPI::ReqMBLQuot, true),
    Case<CFldInMoney>("InMoney", 721, &CKTAPI::ReqInMoney, true),
    Case<CFldInMoneyRcdReq>("InMoneyRcd", 737, &CKTAPI::ReqInMoneyRcd, true),
    Case<CFldSendMessage>("SendMessage", 1025, &CKTAPI::ReqSendMessage, true),
    Case<CFldReqInstrumentMarginRate>("QryInstrumentMarginRate", 1073,
                                      &CKTAPI::ReqQryInstrumentMarginRate, true),
    Case<CFldReqInstrumentCommissionRate>("QryInstrumentCommissionRate", 1089,
                                          &CKTAPI::ReqQryInstrumentCommissionRate, true),
    Case<CFldTraderPwdUpdReq>("SettlementInfoConfirm", 1105, &CKTAPI::ReqSettlementInfoConfirm,
                              true),
    Case<CFldTraderPwdUpdReq>("QryExchange", 1121, &CKTAPI::ReqQryExchange, true),
    Case<CFldCltAccountID>("QryTradingCode", 1137, &CKTAPI::ReqQryTradingCode, true),
    Case<CFldTraderPwdUpdReq>("QrySettlementInfo", 1153, &CKTAPI::ReqQrySettlementInfo, true),
    Case<CFldCltPosiQryReq>("TraderQryCltPosiDetail", 1169, &CKTAPI::ReqTraderQryCltPosiDetail,
                            true),
    Case<CFldCensorConfigItem>("CensorConfig", 3601, &CKTAPI::ReqCensorConfig, true),
    Case<CFldCensorStatusItem>("CensorStatus", 3873, &CKTAPI::ReqCensorStatus, true),
    Case<CFldReqCustInfo>("CustInfo", 3905, &CKTAPI::ReqCustInfo, false),
    Case<CFldLoginCommand>("LoginCommand", 3921, &CKTAPI::ReqLoginCommand, false),
    Case<CFldTradeingParams>("QryTradingParams", 3937, &CKTAPI::ReqQryTradingParams, false),
    Case<CFldClientPosiQryReq>("QryClientStorage", 3953, &CKTAPI::ReqQryClientStorage, true),
    Case<CFldDeferFeeRate>("QryDeferFeeRate", 4001, &CKTAPI::ReqQryDeferFeeRate, true),
    Case<CFldMatchQryReq>("QryDeferMidMatch", 4017, &CKTAPI::ReqQryDeferMidMatch, true),
    Case<CFldCancelAllOrders>("TraderCancelAllOrder", 7985, &CKTAPI::ReqTraderCancelAllOrder, true),
    Case<CFldRFQ>("TraderInsertRFQ", 8001, &CKTAPI::ReqTraderInsertRFQ, true),
    Case<CFldRFQOrder>("TraderInsertRFQOrders", 8017, &CKTAPI::ReqTraderInsertRFQOrders, true),
    Case<CFldSpdApply>("ZCESpdApply", 8033, &CKTAPI::ReqZCESpdApply, true),
    Case<CFldQryReqSpdApply>("QryZCESpdApply", 8049, &CKTAPI::ReqQryZCESpdApply, true),
    Case<CFldOrderQryReq>("TraderQryRFQOrder", 8065, &CKTAPI::ReqTraderQryRFQOrder, true),
    Case<CFldRFQOrder>("TraderCancelRFQOrders", 8081, &CKTAPI::ReqTraderCancelRFQOrders, true),
    Case<CFldCombPositionLegDetail>("CombPositionLegDetail", 8097,
                                    &CKTAPI::ReqCombPositionLegDetail, true),
};

class KTAPIRequestTableIntegration : public ::testing::TestWithParam<TRequestCase> {
  protected:
    // Runs after a failed assertion too. The library is stopped before the front, so that it does
    // not see its peer go away while callbacks can still arrive. m_Front is empty until the test
    // body creates it.
    void TearDown() override {
        m_Api.Stop();
        if (m_Front) m_Front->Stop();
    }
    // Members are destroyed in reverse order: the guard stops the library first, then the library
    // and the front go, and the working folder outlasts them both.
    CWorkFolder m_Folder;
    std::unique_ptr<CTestFront> m_Front;
    CRecordingApi m_Api;
    CStopGuard<CRecordingApi> m_StopApi{m_Api};
};

TEST_P(KTAPIRequestTableIntegration, FrontSeesTheRequestAsSent) {
    const TRequestCase& c = GetParam();
    m_Front = std::make_unique<CTestFront>(TestBook());
    // The front is started with port 0 and the port is read back with GetPort, so Start has to
    // come before AddFront.
    ASSERT_TRUE(m_Front->Start(0));
    AddFront(m_Api, m_Front->GetPort());
    ASSERT_EQ(0, m_Api.InitAPI(false, false));
    // InitAPI returns before the connection is up, and a request made too early would get
    // ERR_NotConnected instead of 0.
    ASSERT_TRUE(m_Api.WaitFor("connect"));
    // Tid 17 is the login itself: a login beforehand would make that row return
    // ERR_AlreadyLoggedIn. The other rows need an accepted login first, or they would get
    // ERR_NotLoggedIn.
    if (c.m_nTid != 17) {
        CKTTraderLoginReq login = LoginRecord("T001");
        ASSERT_EQ(0, m_Api.ReqTraderLogin(1, &login));
        ASSERT_TRUE(m_Api.WaitFor("login id=1 msg=0"));
    }

    std::string lastBytes;
    ASSERT_EQ(0, c.m_Send(m_Api, lastBytes));
    const unsigned int tid = c.m_nTid;
    // A return code of 0 does not mean that the front has read the package yet. The search goes by
    // tid because the login's package may precede the one looked for.
    ASSERT_TRUE(m_Front->WaitForReceived([tid](const auto& received) {
        for (const auto& p : received) {
            if (p.Tid() == tid) return true;
        }
        return false;
    }));
    const TReceivedPackage* sent = nullptr;
    // A copy of the front's list, kept until the end of the test because sent points into it.
    const std::vector<TReceivedPackage> received = m_Front->GetReceived();
    for (const auto& p : received) {
        if (p.Tid() == tid) sent = &p;
    }
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(1, sent->Series());
    EXPECT_EQ('S', sent->Chain());
    EXPECT_EQ(kRequestId, sent->RequestId());
    EXPECT_EQ(c.m_bUpMarket ? kExchange : '\0', sent->UpMarketID());
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(1u, sent->m_Fields.size());
    const TReceivedField& field = sent->m_Fields[0];
    EXPECT_EQ(c.m_pDesc->m_nFid, field.m_nFid);
    // Also fatal: with a field shorter than lastBytes the unsigned subtraction below would wrap
    // and substr would throw.
    ASSERT_EQ(c.m_pDesc->m_nStreamSize, field.m_Data.size());
    // For a four-byte integer as last member, these are the last four bytes of the field. A member
    // before it written too short or too long would shift them.
    EXPECT_EQ(lastBytes, field.m_Data.substr(field.m_Data.size() - lastBytes.size()));
}

// The prefix is empty, so a test is called
// KTAPIRequestTableIntegration.FrontSeesTheRequestAsSent/TraderLogin, for instance.
INSTANTIATE_TEST_SUITE_P(, KTAPIRequestTableIntegration, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// A host whose reactor thread sends as well: every insert answer asks for
// the orders (a query of its own id), while the threads go on inserting.
class CQueryingApi : public CRecordingApi {
  public:
    // Runs inside the library's callback. Order ids lie between 1000 and 8149, so the query ids
    // lie between 1001000 and 1008149 and never meet them.
    int onRspTraderInsertOrders(int id, CKTRspMsg* m, CKTOrder* r, bool f, bool l) override {
        CKTOrderQryReq query;
        if (ReqTraderQryOrder(kQueryIds + id, &query) != 0) m_nFailures.fetch_add(1);
        return CRecordingApi::onRspTraderInsertOrders(id, m, r, f, l);
    }
    static constexpr int kQueryIds = 1000000;
    // Atomic because the callback's thread counts while the test's thread reads.
    std::atomic<int> m_nFailures{0};
};

// Threads that send at once, the reactor's thread among them in its
// callbacks, take no lock against each other; however their packages are
// let through, each one's dialog number is its place on the wire, so the
// front reads the numbers one after another, every request once, and every
// thread's orders in the order that thread sent them.
template <class TApi>
void SendFromManyThreads(int queriesFromCallbacks) {
    constexpr int kThreads = 8;
    // Must not exceed 1000: a request id is 1000 * (t + 1) + i, and the check below takes thread
    // and index apart again by dividing by 1000.
    constexpr int kOrdersEach = 150;
    constexpr int kOrders = kThreads * kOrdersEach;
    CWorkFolder folder;
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    TApi api;
    // Stops the library and then the front on every way out, including a fatal assertion. It is
    // declared after both, so it runs before either is destroyed.
    struct TStop {
        TApi& api;
        CTestFront& front;
        ~TStop() {
            api.Stop();
            front.Stop();
        }
    } stop{api, front};
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTTraderLoginReq login = LoginRecord("T001");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &login));
    ASSERT_TRUE(api.WaitFor("login id=1 msg=0"));

    std::vector<std::thread> senders;
    // One counter per thread, each written by its own thread alone and read after the join, so no
    // lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Thread 3 sends its order 17
        // as "T3N17" with request id 4017.
        senders.emplace_back([&api, &failures, t] {
            for (int i = 0; i < kOrdersEach; ++i) {
                CKTOrder order;
                order.ExchangID = 'S';
                std::snprintf(order.LocalOrderNo, sizeof order.LocalOrderNo, "T%dN%d", t, i);
                if (api.ReqTraderInsertOrders(1000 * (t + 1) + i, &order) != 0) ++failures[t];
            }
        });
    }
    // No fatal assertion may stand between starting the threads and this join: returning with a
    // joinable std::thread would end the process.
    for (std::thread& s : senders) s.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;

    // Keeps the orders (81) and the queries (289) and leaves out the login. The pointers refer to
    // the vector passed in, which must outlive them.
    auto dialog = [](const std::vector<TReceivedPackage>& received) {
        std::vector<const TReceivedPackage*> found;
        for (const auto& p : received)
            if (p.Tid() == 81 || p.Tid() == 289) found.push_back(&p);
        return found;
    };
    // 1200 packages without queries, 2400 with one query for each order's answer.
    const size_t expected = static_cast<size_t>(kOrders + queriesFromCallbacks * kOrders);
    ASSERT_TRUE(front.WaitForReceived([&](const std::vector<TReceivedPackage>& received) {
        // At least, not exactly, so that a surplus ends the wait and is then reported by the exact
        // comparison below.
        return dialog(received).size() >= expected;
    }));
    const std::vector<TReceivedPackage> received = front.GetReceived();
    const std::vector<const TReceivedPackage*> packages = dialog(received);
    ASSERT_EQ(expected, packages.size());
    std::map<int, int> nextOfThread;
    std::set<int> queried;
    for (size_t k = 0; k < packages.size(); ++k) {
        if (k > 0) {
            // Only neighbours are compared, because the login has already used a number before the
            // first order.
            ASSERT_EQ(packages[k - 1]->SequenceNo() + 1, packages[k]->SequenceNo())
                << "package " << k;
        }
        const int id = packages[k]->RequestId();
        if (packages[k]->Tid() == 289) {
            // A query's place among the orders is not fixed, so it is only checked for being
            // unique and is kept out of the per-thread counts.
            ASSERT_TRUE(queried.insert(id).second) << "query " << id << " twice";
            continue;
        }
        // A new map entry starts at 0, so each thread's first order must have index 0. Id 3007
        // must find 7 under key 3 and leaves 8 there; a lost, repeated or overtaken order breaks
        // the match.
        ASSERT_EQ(id % 1000, nextOfThread[id / 1000]++) << "request " << id;
    }
    // Orders lacking at the end of a thread's run leave no gap for the loop to notice; this count
    // finds them.
    for (int t = 1; t <= kThreads; ++t) EXPECT_EQ(kOrdersEach, nextOfThread[t]) << "thread " << t;
    EXPECT_EQ(static_cast<size_t>(queriesFromCallbacks * kOrders), queried.size());
    // Compiled only for a host that has the counter.
    if constexpr (requires { api.m_nFailures; }) EXPECT_EQ(0, api.m_nFailures.load());
}

TEST(KTAPIRequestThreadsIntegration, OrdersFromManyThreadsReachTheFrontNumberedInWireOrder) {
    SendFromManyThreads<CRecordingApi>(0);
}

TEST(KTAPIRequestThreadsIntegration, TheReactorThreadSendsAmongTheOthersInTheSameOrder) {
    // The argument must agree with the host type: CQueryingApi sends one query per insert answer.
    SendFromManyThreads<CQueryingApi>(1);
}

}  // namespace
