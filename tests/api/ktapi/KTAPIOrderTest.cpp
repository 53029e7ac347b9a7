// An order from the host to the front and back: the dialog answer, the
// private copy, the confirmations and the trade, with exactly the values
// sent, doubles and GBK text included.
#include <gtest/gtest.h>

#include <cstring>

#include "KTAPITestUtil.h"

using namespace ktapitest;

namespace {

// One order goes over loopback to a test front, and the records that come back are compared member
// by member with what was sent. COrderApi copies the records under a lock as the callbacks arrive
// and then adds an event line. The test waits for those lines before it takes the copies with Get.
// The contract's price is below the order's limit, so the order trades at once and one request
// yields answer, private copy, two confirmations and a trade.
const char kGbkName[] = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";  // four GBK characters
const char kGbkOk[] = "\xB3\xC9\xB9\xA6";                    // the front's "success" text

class COrderApi : public CRecordingApi {
  public:
    int onRspTraderInsertOrders(int id, CKTRspMsg* m, CKTOrder* r, bool f, bool l) override {
        // The record is stored before the base class adds the event line. The other way round,
        // WaitFor could return and the test read the vector before the record is in it.
        Keep(m_Dialog, r, m);
        return CRecordingApi::onRspTraderInsertOrders(id, m, r, f, l);
    }
    int onPriRspTraderInsertOrders(CKTRspMsg* m, CKTOrder* r, bool f, bool l) override {
        Keep(m_Private, r, m);
        return CRecordingApi::onPriRspTraderInsertOrders(m, r, f, l);
    }
    int onPriTraderOrdersConfirmation(CKTOrderStatus* r, bool f, bool l) override {
        Keep(m_Status, r, nullptr);
        return CRecordingApi::onPriTraderOrdersConfirmation(r, f, l);
    }
    int onPriNtyTraderMatch(CKTMatch* r, bool f, bool l) override {
        Keep(m_Matches, r, nullptr);
        // Adds its own line after Keep, as the test waits for "match first=1 last=1".
        Add(std::string("match") + Flags(f, l));
        return 0;
    }

    // Returns a copy made under the lock, so the test can go through it while callbacks may still
    // be adding records.
    template <class T>
    std::vector<T> Get(const std::vector<T>& v) const {
        std::lock_guard<std::mutex> lock(m_Records);
        return v;
    }

    std::vector<CKTOrder> m_Dialog, m_Private;
    std::vector<CKTOrderStatus> m_Status;
    std::vector<CKTMatch> m_Matches;
    // Filled by both insert callbacks, so the dialog and the private message end up in one list.
    std::vector<CKTRspMsg> m_Messages;

  private:
    // Record and message are checked for null separately: a reply without a record still leaves
    // its message. The copies stay usable after the callback has returned.
    template <class T>
    void Keep(std::vector<T>& v, const T* r, const CKTRspMsg* m) {
        std::lock_guard<std::mutex> lock(m_Records);
        if (r) v.push_back(*r);
        if (m) m_Messages.push_back(*m);
    }
    // Mutable because Get is const and still has to lock it.
    mutable std::mutex m_Records;
};

// strnlen stops at the array's size, so a member filled to its last byte without a terminating
// zero is not read past its end.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

TEST(KTAPIOrderIntegration, InsertReachesDialogPrivateConfirmationAndTradeWithItsValues) {
    CWorkFolder folder;
    CBook book = TestBook();
    TBookContract contract;
    contract.m_Record.ExchangID = 'A';
    std::strcpy(contract.m_Record.ContractID, "au2612");
    contract.m_dPrice = 450.25;
    book.m_Contracts.push_back(contract);
    CTestFront front(std::move(book));
    ASSERT_TRUE(front.Start(0));

    COrderApi api;

    CStopGuard stop(api);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTTraderLoginReq login = LoginRecord("T001");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &login));
    ASSERT_TRUE(api.WaitFor("login id=1 msg=0"));
    // Comes before the order because the private copy, the confirmations and the trade arrive on
    // the flows that Ready asks for.
    ASSERT_EQ(0, api.Ready(1, 1));

    CKTOrder order;
    order.ExchangID = 'A';
    std::strcpy(order.AccountID, "A001");
    std::strcpy(order.LocalOrderNo, "L0001");
    std::strcpy(order.TraderNo, "T001");
    std::strcpy(order.MemberID, "M01");
    std::strcpy(order.ClientID, "C001");
    std::strcpy(order.ContractID, "au2612");
    order.BsFlag = '1';
    order.EoFlag = '0';
    order.ShFlag = '1';
    // 0.125, 451.75 and 450.25 are exact in binary, so the checks below can compare doubles with
    // EXPECT_EQ and no tolerance.
    order.StopPrice = 0.125;
    order.Price = 451.75;  // above the current price: trades at once
    order.Qty = 3;
    order.OrderType = '0';
    // The GBK bytes travel in an ordinary text member and must come back unchanged in the order,
    // the confirmations and the trade.
    std::strcpy(order.ArbiContractID, kGbkName);
    order.OrderBatchNo = 123456789;
    ASSERT_EQ(0, api.ReqTraderInsertOrders(21, &order));

    ASSERT_TRUE(api.WaitFor("insert id=21 msg=0 first=1 last=1 rec=L0001"));
    ASSERT_TRUE(api.WaitFor("priinsert msg=0 rec=L0001 first=1 last=1"));
    ASSERT_TRUE(api.WaitFor("confirm", 2));
    ASSERT_TRUE(api.WaitFor("match first=1 last=1"));

    const auto dialog = api.Get(api.m_Dialog);
    const auto priv = api.Get(api.m_Private);
    ASSERT_EQ(1u, dialog.size());
    ASSERT_EQ(1u, priv.size());
    for (const CKTOrder& o : {dialog[0], priv[0]}) {
        EXPECT_EQ('A', o.ExchangID);
        EXPECT_EQ("A001", Bytes(o.AccountID));
        EXPECT_EQ("L0001", Bytes(o.LocalOrderNo));
        EXPECT_EQ("C001", Bytes(o.ClientID));
        EXPECT_EQ("au2612", Bytes(o.ContractID));
        EXPECT_EQ('1', o.BsFlag);
        EXPECT_EQ('1', o.ShFlag);
        EXPECT_EQ(0.125, o.StopPrice);
        EXPECT_EQ(451.75, o.Price);
        EXPECT_EQ(3, o.Qty);
        EXPECT_EQ(kGbkName, Bytes(o.ArbiContractID));
        EXPECT_EQ(123456789, o.OrderBatchNo);
        // The order was sent without this number; the front gave it, and the trade below must
        // carry the same one.
        EXPECT_EQ("1", Bytes(o.SysOrderNo));
        // Both copies show the order before the trade, with all 3 still open, and agree with the
        // first confirmation.
        EXPECT_EQ('4', o.OrderStatus);
        EXPECT_EQ(3, o.QtyRemain);
    }
    // The waits above saw msg=0 on both answers, so the list is not empty here.
    for (const CKTRspMsg& m : api.Get(api.m_Messages)) {
        EXPECT_EQ(0, m.ErrCode);
        EXPECT_EQ(kGbkOk, Bytes(m.RspMsg));
    }

    const auto status = api.Get(api.m_Status);
    ASSERT_EQ(2u, status.size());
    EXPECT_EQ('4', status[0].OrderStatus);
    EXPECT_EQ(3, status[0].QtyRemain);
    EXPECT_EQ('5', status[1].OrderStatus);
    EXPECT_EQ(3, status[1].MatchQty);
    // 3 ordered less 3 matched leaves 0.
    EXPECT_EQ(0, status[1].QtyRemain);
    // The trade is made at the contract's price of 450.25, while Price keeps the order's limit of
    // 451.75.
    EXPECT_EQ(450.25, status[1].LastMatchPrice);
    for (const CKTOrderStatus& s : status) {
        EXPECT_EQ("L0001", Bytes(s.LocalOrderNo));
        EXPECT_EQ(451.75, s.Price);
        EXPECT_EQ(0.125, s.StopPrice);
        EXPECT_EQ(kGbkName, Bytes(s.ArbiContractID));
    }

    const auto matches = api.Get(api.m_Matches);
    ASSERT_EQ(1u, matches.size());
    const CKTMatch& m = matches[0];
    EXPECT_EQ('A', m.ExchangID);
    EXPECT_EQ("au2612", Bytes(m.ContractID));
    EXPECT_EQ(450.25, m.Price);
    EXPECT_EQ(3, m.Qty);
    EXPECT_EQ("1", Bytes(m.SysOrderNo));
    EXPECT_EQ("L0001", Bytes(m.LocalOrderNo));
    EXPECT_EQ("20261221", Bytes(m.MatchDate));
    EXPECT_EQ(kGbkName, Bytes(m.ArbiContractID));
    EXPECT_EQ('1', m.BsFlag);

    api.Stop();
    front.Stop();
}

}  // namespace
