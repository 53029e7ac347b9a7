// The delivery rules: which callbacks one package gives, with which
// message, record and flags.
#include <gtest/gtest.h>

#include <memory>

#include "KTAPITestUtil.h"
#include "kernel/FTCPPackage.h"
#include "ktapi/TradeImp.h"
#include "session/StreamHandler.h"

using namespace ktapitest;

namespace {

std::string Posi(int i) {
    char id[16];
    std::snprintf(id, sizeof(id), "P%02d", i);
    return id;
}

CBook BookWithPositions(int n) {
    CBook book = TestBook();
    for (int i = 1; i <= n; ++i) {
        CKTCltPosi p;
        std::strcpy(p.ContractID, Posi(i).c_str());
        book.m_Positions.push_back(p);
    }
    TBookContract contract;
    std::strcpy(contract.m_Record.ContractID, "cu2701");
    book.m_Contracts.push_back(contract);
    return book;
}

// The lines a list reply of n records gives when it arrives in one or more
// packages: the message and isFirst with the first, isLast with the last.
std::vector<std::string> ListLines(int id, int n) {
    std::vector<std::string> lines;
    const std::string sid = std::to_string(id);
    if (n == 0) return {"qryposi id=" + sid + " msg=0 first=1 last=1 rec=null"};
    for (int i = 1; i <= n; ++i) {
        lines.push_back("qryposi id=" + sid + " msg=" + (i == 1 ? "0" : "null") + " first=" +
                        (i == 1 ? "1" : "0") + " last=" + (i == n ? "1" : "0") + " rec=" + Posi(i));
    }
    return lines;
}

class KTAPIDeliveryIntegration : public ::testing::Test {
  protected:
    void Connect(int positions) {
        m_Front = std::make_unique<CTestFront>(BookWithPositions(positions));
        ASSERT_TRUE(m_Front->Start(0));
        AddFront(m_Api, m_Front->GetPort());
        ASSERT_EQ(0, m_Api.InitAPI(false, false));
        ASSERT_TRUE(m_Api.WaitFor("connect"));
        CKTTraderLoginReq req = LoginRecord("T001");
        ASSERT_EQ(0, m_Api.ReqTraderLogin(1, &req));
        ASSERT_TRUE(m_Api.WaitFor("login"));
    }
    void TearDown() override {
        m_Api.Stop();
        if (m_Front) m_Front->Stop();
    }

    std::unique_ptr<CTestFront> m_Front;
    CRecordingApi m_Api;
    CStopGuard<CRecordingApi> m_StopApi{m_Api};
};

// List replies from the front: three records in one package, none, and 25
// records, which the front splits over an 'F', a middle and an 'L' package.
class KTAPIListDeliveryIntegration : public KTAPIDeliveryIntegration,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(KTAPIListDeliveryIntegration, ListReplyInOneOrMorePackages) {
    const int n = GetParam();
    Connect(n);
    CKTCltPosiQryReq query;
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(40 + n, &query));
    ASSERT_TRUE(m_Api.WaitFor("qryposi", n == 0 ? 1 : n));
    // A later answer shows that nothing more of the list was coming.
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(99, &query));
    ASSERT_TRUE(m_Api.WaitFor("qryposi id=99"));
    std::vector<std::string> lines;
    for (const auto& e : m_Api.EventsFrom("qryposi")) {
        if (e.rfind("qryposi id=99", 0) != 0) lines.push_back(e);
    }
    EXPECT_EQ(ListLines(40 + n, n), lines);
}

INSTANTIATE_TEST_SUITE_P(, KTAPIListDeliveryIntegration, ::testing::Values(3, 0, 25),
                         [](const auto& info) { return "Records" + std::to_string(info.param); });

// The front closes the list answer with an 'L' package without records: the
// list still ends with exactly one isLast, on a callback with neither
// message nor record. Positions in one package, none, and 25 over an 'F', a
// middle and an 'L' package.
class KTAPIEmptyCloseIntegration : public KTAPIDeliveryIntegration,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(KTAPIEmptyCloseIntegration, ListEndsOnceWithNeitherMessageNorRecord) {
    const int n = GetParam();
    Connect(n);
    m_Front->CloseNextAnswerEmpty();
    CKTCltPosiQryReq query;
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(60 + n, &query));
    ASSERT_TRUE(m_Api.WaitFor("qryposi id=" + std::to_string(60 + n) + " msg=null first=0 last=1"));
    // A later answer shows that nothing more of the list was coming.
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(99, &query));
    ASSERT_TRUE(m_Api.WaitFor("qryposi id=99"));
    std::vector<std::string> lines;
    for (const auto& e : m_Api.EventsFrom("qryposi")) {
        if (e.rfind("qryposi id=99", 0) != 0) lines.push_back(e);
    }
    std::vector<std::string> expected = ListLines(60 + n, n);
    std::string& last = expected.back();
    last.replace(last.find(" last=1"), 7, " last=0");
    expected.push_back("qryposi id=" + std::to_string(60 + n) +
                       " msg=null first=0 last=1 rec=null");
    EXPECT_EQ(expected, lines);
}

INSTANTIATE_TEST_SUITE_P(, KTAPIEmptyCloseIntegration, ::testing::Values(3, 0, 25),
                         [](const auto& info) { return "Records" + std::to_string(info.param); });

// The same for the arbitrage-contract answer, which has code of its own.
TEST_F(KTAPIDeliveryIntegration, ArbitrageContractsEndOnceAfterAnEmptyClosingPackage) {
    Connect(0);
    m_Front->CloseNextAnswerEmpty();
    CKTContractQryReq query;
    ASSERT_EQ(0, m_Api.ReqQryArbiContract(70, &query));
    ASSERT_TRUE(m_Api.WaitFor("arbi id=70 msg=null first=0 last=1"));
    ASSERT_EQ(0, m_Api.ReqQryArbiContract(71, &query));
    ASSERT_TRUE(m_Api.WaitFor("arbi id=71"));
    // The front's answer holds one contract (blank) and its leg (blank).
    const std::vector<std::string> expected = {
        "arbi id=70 msg=0 first=1 last=0 contract= leg=",
        "arbi id=70 msg=null first=0 last=0 contract= leg=",
        "arbi id=70 msg=null first=0 last=1 contract=null leg=null",
    };
    EXPECT_EQ(expected, m_Api.EventsFrom("arbi id=70"));
}

TEST_F(KTAPIDeliveryIntegration, SingleReplyAndNotice) {
    Connect(0);
    ASSERT_EQ(0, m_Api.Ready(0, 0));
    CKTOrder order;
    order.ExchangID = 'S';
    std::strcpy(order.ContractID, "cu2701");
    std::strcpy(order.LocalOrderNo, "L1");
    order.BsFlag = '1';
    order.Price = 100;
    order.Qty = 1;
    ASSERT_EQ(0, m_Api.ReqTraderInsertOrders(7, &order));
    ASSERT_TRUE(m_Api.WaitFor("confirm"));
    CKTOrderAction cancel;
    cancel.ExchangID = 'S';
    std::strcpy(cancel.LocalOrderNo, "L1");
    std::strcpy(cancel.ContractID, "cu2701");
    ASSERT_EQ(0, m_Api.ReqTraderCancelOrder(8, &cancel));
    ASSERT_TRUE(m_Api.WaitFor("cancel"));
    EXPECT_EQ(std::vector<std::string>{"insert id=7 msg=0 first=1 last=1 rec=L1"},
              m_Api.EventsFrom("insert"));
    ASSERT_TRUE(m_Api.WaitFor("confirm", 2));
    EXPECT_EQ(std::vector<std::string>{"priinsert msg=0 rec=L1 first=1 last=1"},
              m_Api.EventsFrom("priinsert"));
    // Accepted, then cancelled.
    const std::vector<std::string> confirms(2, "confirm rec=L1 first=1 last=1");
    EXPECT_EQ(confirms, m_Api.EventsFrom("confirm"));
    EXPECT_EQ(std::vector<std::string>{"cancel id=8 msg=0 first=1 last=1 rec=L1"},
              m_Api.EventsFrom("cancel"));
}

// An opening reply without its message reaches onInvalidPackage with the
// package's header numbers and body, and no reply callback.
TEST_F(KTAPIDeliveryIntegration, OpeningReplyWithoutMessageIsInvalid) {
    Connect(3);
    CKTCltPosiQryReq query;
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(9, &query));
    ASSERT_TRUE(m_Api.WaitFor("qryposi", 3));
    m_Front->OmitRspMsgOnNextReply();
    ASSERT_EQ(0, m_Api.ReqTraderQryCltPosi(10, &query));
    ASSERT_TRUE(m_Api.WaitFor("invalid"));
    const int fieldLength = 6 + static_cast<int>(CFldCltPosi::m_Desc.m_nStreamSize);
    // The login was number 1, the queries 2 and 3; the front answers with
    // its own numbering of the dialog.
    const std::vector<std::string> invalid = m_Api.EventsFrom("invalid");
    ASSERT_EQ(1u, invalid.size());
    const std::string expected =
        "invalid tid=674 series=1 seq=3 fields=3 len=" + std::to_string(3 * fieldLength);
    EXPECT_EQ(expected, invalid[0]);
    const std::string body = m_Api.LastInvalidBody();
    ASSERT_EQ(static_cast<size_t>(3 * fieldLength), body.size());
    EXPECT_EQ(std::string("\0\0\0\x36", 4), body.substr(0, 4));  // fid 54 first
    EXPECT_EQ(3, m_Api.Count("qryposi"));
}

// Cases the front never sends, as packages handed to the rules directly.
struct TChainCase {
    const char* m_Name;
    char m_Rule;  // 'N' notice, 'S' single reply, 'L' list reply
    char m_Chain;
    bool m_WithMessage;
    bool m_MessageLast;  // the message field after the records
    int m_Records;
    std::vector<std::string> m_Expected;
};

void PrintTo(const TChainCase& c, std::ostream* os) { *os << c.m_Name; }

const TChainCase kChains[] = {
    {"SingleInLastIsDropped", 'S', 'L', true, false, 1, {}},
    {"SingleInMiddleIsDropped", 'S', 'C', true, false, 1, {}},
    {"SingleInFirst", 'S', 'F', true, false, 2, {"msg rec=A1 first=1 last=0"}},
    {"SingleWithoutRecordIsInvalid", 'S', 'S', true, false, 0, {"invalid fields=1"}},
    {"NoticeTakesTheFirstRecordOnly", 'N', 'S', false, false, 2, {"rec=A1 first=1 last=1"}},
    {"NoticeInLastIsDropped", 'N', 'L', false, false, 1, {}},
    {"NoticeWithoutRecordIsInvalid", 'N', 'F', false, false, 0, {"invalid fields=0"}},
    {"ListMiddle",
     'L',
     'C',
     false,
     false,
     2,
     {"null rec=A1 first=0 last=0", "null rec=A2 first=0 last=0"}},
    {"ListLastWithoutRecordsEndsTheList",
     'L',
     'L',
     false,
     false,
     0,
     {"null rec=null first=0 last=1"}},
    {"ListFirstWithoutRecords", 'L', 'F', true, false, 0, {"msg rec=null first=1 last=0"}},
    {"ListMessageAfterRecords",
     'L',
     'S',
     true,
     true,
     2,
     {"msg rec=A1 first=1 last=0", "null rec=A2 first=0 last=1"}},
    {"ListOpeningWithoutMessageIsInvalid", 'L', 'S', false, false, 1, {"invalid fields=1"}},
};

class DeliveryRule : public ::testing::TestWithParam<TChainCase> {};

class CInvalidRecorder : public CKTAPI {
  public:
    int onInvalidPackage(unsigned int, unsigned short, unsigned int, unsigned short fieldCount,
                         unsigned short, char*) override {
        m_Lines.push_back("invalid fields=" + std::to_string(fieldCount));
        return 0;
    }
    std::vector<std::string> m_Lines;
};

TEST_P(DeliveryRule, CallbacksOfOnePackage) {
    const TChainCase& c = GetParam();
    CFTCPPackage package;
    package.AllocBuffer(4227);
    package.PreparePackage(290, 1, 1, c.m_Chain);
    CFldRspMsg message;
    message.m_Record.ErrCode = 0;
    if (c.m_WithMessage && !c.m_MessageLast) package.AddField(&message);
    for (int i = 1; i <= c.m_Records; ++i) {
        CFldOrderAction action;
        std::snprintf(action.m_Record.LocalOrderNo, sizeof(action.m_Record.LocalOrderNo), "A%d", i);
        package.AddField(&action);
    }
    if (c.m_WithMessage && c.m_MessageLast) package.AddField(&message);

    CInvalidRecorder host;
    CTradeImp imp;
    imp.SetFacade(&host);
    std::vector<std::string>& lines = host.m_Lines;
    auto record = [](CKTOrderAction* r) { return "rec=" + Text(r ? r->LocalOrderNo : nullptr); };
    auto flags = [](bool f, bool l) {
        return std::string(" first=") + (f ? "1" : "0") + " last=" + (l ? "1" : "0");
    };
    auto reply = [&](CKTRspMsg* m, CKTOrderAction* r, bool f, bool l) {
        lines.push_back(std::string(m ? "msg " : "null ") + record(r) + flags(f, l));
    };
    int rc = -1;
    if (c.m_Rule == 'N') {
        rc = CStreamHandler::DeliverNotice<CFldOrderAction>(
            &imp, &package,
            [&](CKTOrderAction* r, bool f, bool l) { lines.push_back(record(r) + flags(f, l)); });
    } else if (c.m_Rule == 'S') {
        rc = CStreamHandler::DeliverSingle<CFldOrderAction>(&imp, &package, reply);
    } else {
        rc = CStreamHandler::DeliverList<CFldOrderAction>(&imp, &package, reply);
    }
    EXPECT_EQ(0, rc);
    EXPECT_EQ(c.m_Expected, lines);
}

INSTANTIATE_TEST_SUITE_P(, DeliveryRule, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.m_Name); });

}  // namespace
