// The trading callbacks beyond the login chain: answers to queries the terminal does not
// send, the stop-profit order after a cancelled part-traded opening order, two-sided quotes,
// the combination queries reaching the dialog that asked, the CME and LME position notices, and
// the exchanges' RFQ and contract-status notices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TradeSession.h"
#include "common/LogCapture.h"
#include "core/BatchQueue.h"

namespace {

using coretest::Set;

CBook NoticesBook() {
    CBook book = coretest::TradingBook();
    CKTClient client;
    client.ExchangID = '3';
    std::strcpy(client.ClientID, "C001");
    std::strcpy(client.MemberID, "M01");
    std::strcpy(client.ClientName, "\xD5\xC5\xC8\xFD");  // 张三
    client.ClientProperty = '1';
    client.TradeRights = '1';
    book.m_Clients.push_back(client);
    // One record for each combination query.
    book.m_CombPositions.emplace_back().ExchangID = '2';
    book.m_SpdApplies.emplace_back().ExchangID = '2';
    return book;
}

class KTraderApiNoticesIntegration : public coretest::CTradeSession {
  protected:
    KTraderApiNoticesIntegration() : CTradeSession(NoticesBook()) {}

    // Sends straight through the library object, as the dialogs of the terminal do.
    int Send(const std::function<int(CKTAPI&)>& request) {
        std::lock_guard<std::mutex> lock(m_Trader->m_RequestLock);
        return m_Trader->m_pApi != nullptr ? request(*m_Trader->m_pApi) : -1;
    }
    bool HasInvestor(const char* id) {
        std::shared_lock<std::shared_mutex> lock(m_Store->m_RefLock);
        return m_Store->m_Investors.find(std::string_view(id)) != m_Store->m_Investors.end();
    }
    std::size_t MarginRates() {
        std::lock_guard<std::mutex> lock(m_Store->m_MarginRateLock);
        return m_Store->m_MarginRates.size();
    }
    std::vector<TStopProfitOrder> StopProfitOrders() {
        std::vector<TStopProfitOrder> all;
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
        for (const auto& o : m_Store->m_StopProfitOrders) all.push_back(*o);
        return all;
    }
};

TEST_F(KTraderApiNoticesIntegration, AnswersOfQueriesTheTerminalDoesNotSendAreFiled) {
    StartSession();
    const CTqxOrderField filled = Place(Buy(1, 50010));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() == 1; }));
    const struct {
        const char* Name;
        std::function<int(CKTAPI&, int)> Request;
        const char* Done;  // filed under the request's id
        std::function<bool()> Filed;
    } cases[] = {
        {"investors",
         [](CKTAPI& api, int id) {
             CKTClientQryReq all;
             return api.ReqTraderQryClient(id, &all);
         },
         "查询投资者成功。",
         [&] {
             // ... and the chain's contract step runs again.
             return HasInvestor("C001") && Messages("查询合约完成。").size() == 2;
         }},
        {"orders",
         [](CKTAPI& api, int id) {
             CKTOrderQryReq all;
             return api.ReqTraderQryOrder(id, &all);
         },
         "查询报单成功。",
         [&] {
             // The trades step completes at once under a new id.
             const auto sent = Messages("查询成交请求发送成功。");
             return sent.size() == 1 && MessageCount(sent[0].RequestID, "查询成交成功。") == 1;
         }},
        {"trades",
         [](CKTAPI& api, int id) {
             CKTMatchQryReq all;
             return api.ReqTraderQryMatch(id, &all);
         },
         "查询成交成功。",
         [&] { return TradeCount() == 1; }},  // the notice's trade, not filed again
        {"margin rates",
         [](CKTAPI& api, int id) {
             CKTReqInstrumentMarginRate all;
             return api.ReqQryInstrumentMarginRate(id, &all);
         },
         "查询保证金率成功。", [&] { return MarginRates() > 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int id = m_Store->NextRequestID();
        ASSERT_EQ(Send([&](CKTAPI& api) { return c.Request(api, id); }), 0);
        ASSERT_TRUE(WaitMessage(id, c.Done));
        Drain();
        EXPECT_TRUE(qxtest::WaitUntil(c.Filed));
    }
    EXPECT_EQ(Order(filled.OrderRef).TradedVolume, 1);
}

TEST_F(KTraderApiNoticesIntegration, ACancelledPartTradedOpeningOrderGetsAStopProfitOrder) {
    auto param = std::make_shared<TStopProfitParam>();
    param->Running = 1;
    Set(param->InstrumentID, "cu2702");
    param->FixedTick = 3;
    m_Store->SetStopProfitParam(param);
    StartSession();
    m_Front.SetNextFillQty(1);
    const CTqxOrderField part = Place(Buy(3, 50010));  // 1 of 3 trades, the rest rests
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(part.OrderRef).TradedVolume == 1; }));
    EXPECT_TRUE(StopProfitOrders().empty());
    CTqxInputOrderActionField cancel = CancelOf(Order(part.OrderRef));
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !StopProfitOrders().empty(); }));
    Drain();
    const auto stops = StopProfitOrders();
    ASSERT_EQ(stops.size(), 1U);  // the dialog answer and the private copy make one
    const TStopProfitOrder& s = stops[0];
    EXPECT_EQ(s.Volume, 1);
    EXPECT_EQ(s.Price, 50000);  // the average traded price
    EXPECT_EQ(s.Direction, '1');
    EXPECT_EQ(s.HedgeFlag, '1');
    EXPECT_EQ(s.OrderType, CONDITION_STOP_PROFIT);
    EXPECT_EQ(s.Param.FixedTick, 3);
    EXPECT_STREQ(s.InstrumentID, "cu2702");
    EXPECT_STREQ(s.OpenOrderSysID, part.OrderSysID);
    EXPECT_STREQ(s.AccountID, "A001");
    std::lock_guard<std::mutex> lock(m_Store->m_OrderVolumeLock);
    EXPECT_EQ(m_Store->m_OrderVolumes.count(part.OrderSysID), 0U);
}

TEST_F(KTraderApiNoticesIntegration, ATwoSidedQuoteIsFiledFromItsAnswerAndItsCopy) {
    CFrameInstalled frame(&m_Frame);
    CRecordingSoundPlayer player;
    TSoundOptions options;
    options.Files = {"sounds/insert", "sounds/refused", "", "", ""};
    options.Flags = {0, 0, 1, 1, 1};
    CSoundsInstalled installed(&player, options);
    StartSession();
    CKTRFQOrder quote;
    quote.ExchangID = '3';
    Set(quote.AccountID, "A001");
    Set(quote.ContractID, "cu2702");
    Set(quote.LocalOrderNo, "Q1");
    quote.BPrice = 49990;
    quote.SPrice = 50010;
    quote.BQty = 1;
    quote.SQty = 1;
    m_Store->ReqInsertRFQOrder(&quote);
    // The dialog answer and the private copy each reach the frame's queue. The send's own
    // entry comes too unless the answer was filed first (the reactor can beat the sender),
    // and in either order: the frame reads the one record, which ends with the answer.
    std::vector<int> kinds;
    const auto answers = [&] { return std::count(kinds.begin(), kinds.end(), TRADE_DATA_RFQ_ORDER_RSP); };
    while (answers() < 2) {  // TakeAll waits for the next entry
        for (const auto& [record, kind] : m_Frame.RfqQueue().TakeAll()) kinds.push_back(kind);
    }
    EXPECT_EQ(answers(), 2);
    EXPECT_LE(std::count(kinds.begin(), kinds.end(), TRADE_DATA_RFQ_ORDER_INSERT), 1);
    EXPECT_LE(kinds.size(), 3U);
    EXPECT_EQ(player.Played(), std::vector<std::string>{"sounds/insert"});
    std::lock_guard<std::recursive_mutex> lock(g_RFQOrderMutex);
    ASSERT_EQ(m_Store->m_RFQOrders.size(), 1U);
    EXPECT_EQ((*m_Store->m_RFQOrders.begin())->OrderStatus, '4');
}

TEST_F(KTraderApiNoticesIntegration, ACombinationAnswerReachesOnlyTheDialogThatAsked) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    const int asked = m_Store->NextRequestID();
    const int other = m_Store->NextRequestID();
    CSpdApplyDialogDouble spreads(asked);
    CCombPositionDialogDouble legs(asked);
    m_Frame.SetQueryDialogs(&spreads, &legs);
    for (const int id : {other, asked}) {
        ASSERT_EQ(Send([&](CKTAPI& api) {
                      CKTQryReqSpdApply spread;
                      return api.ReqQryZCESpdApply(id, &spread);
                  }),
                  0);
        ASSERT_EQ(Send([&](CKTAPI& api) {
                      CKTCombPositionLegDetail leg;
                      return api.ReqCombPositionLegDetail(id, &leg);
                  }),
                  0);
    }
    Drain();
    EXPECT_EQ(spreads.Records(), 1);
    EXPECT_EQ(legs.Records(), 1);
    m_Frame.SetQueryDialogs(nullptr, nullptr);
}

// --- CME and LME position notices, handed to the callback as the library would -------------

class KTraderApiPositionNoticeTest : public ::testing::Test {
  protected:
    KTraderApiPositionNoticeTest() {
        m_Owner.SetApis(std::make_unique<CTradeApiDouble>(), std::make_unique<CQuoteApiDouble>());
        m_Store = m_Owner.CreateStore();
        m_Callbacks = std::make_unique<CKTraderApi>(m_Store);
    }
    ~KTraderApiPositionNoticeTest() override {
        m_Callbacks.reset();
        m_Owner.Teardown();
    }
    void Notice(char exchange, int buy, int sell) {
        CKTCltPosi p;
        p.ExchangID = exchange;
        Set(p.AccountID, "A001");
        Set(p.ClientID, "C001");
        Set(p.ContractID, "CLZ7");
        Set(p.TradeDate, "20261221");
        p.BuySpecQty = buy;
        p.SellSpecQty = sell;
        p.LastPrice = 70;
        m_Callbacks->onNtyCltPosi(0, &p, true, true);
    }
    int Held(char side) {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p =
            m_Store->FindInvestorPosition("A001", "CLZ7", "C001", side, '1');
        return p != nullptr ? p->Position : -1;
    }

    qxtest::CWorkFolder m_Folder{"core_cltposi"};
    CCoreOwner m_Owner;
    CSystemData* m_Store;
    std::unique_ptr<CKTraderApi> m_Callbacks;
};

// The frame books CME and LME trades like the others': the notices that follow them move no
// position, filed or not.
TEST_F(KTraderApiPositionNoticeTest, NoticesLeaveThePositionsToTheTrades) {
    auto held = std::make_shared<CTqxInvestorPositionField>();
    held->ExchangeID = 'A';
    Set(held->InvestorID, "A001");
    Set(held->InstrumentID, "CLZ7");
    Set(held->ClientID, "C001");
    held->PosiDirection = '3';
    held->HedgeFlag = '1';
    held->PositionDate = '1';
    held->Position = held->TodayPosition = 3;
    m_Store->UpdateInvestorPosition(held);
    const struct {
        const char* Name;
        char Exchange;
        int Buy, Sell;
    } notices[] = {
        {"another exchange", '3', 5, 0},
        {"a CME long against the short", 'A', 5, 0},
        {"a CME short on the short", 'A', 0, 2},
        {"an LME long", 'B', 7, 0},
    };
    for (const auto& n : notices) {
        SCOPED_TRACE(n.Name);
        Notice(n.Exchange, n.Buy, n.Sell);
        EXPECT_EQ(Held('2'), -1);
        EXPECT_EQ(Held('3'), 3);
    }
}

CKTRFQMM RFQNotice(const char* id, char exchange, const char* contract) {
    CKTRFQMM notice;
    notice.ExchangID = exchange;
    Set(notice.ContractID, contract);
    Set(notice.RFQID, id);
    Set(notice.Time, "09:30:00");
    notice.RFQSrc = '1';
    notice.BsFlag = '0';
    return notice;
}

// Requests for quote reach the market maker's 询价通知 newest first, each once, and the pane is
// told the count.
TEST_F(KTraderApiNoticesIntegration, MarketRFQNoticesAreFiledOnceNewestFirst) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    m_Front.PushRFQNotice(RFQNotice("R1", '1', "m2705"));
    m_Front.PushRFQNotice(RFQNotice("R1", '1', "m2705"));  // the same request again
    m_Front.PushRFQNotice(RFQNotice("R1", '3', "cu2702"));  // same number, another exchange
    m_Front.PushRFQNotice(RFQNotice("R2", '1', "m2705"));
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        const TRFQNotice* newest = m_Store->GetRFQNoticeAt(1);
        return newest != nullptr && std::strcmp(newest->RFQID, "R2") == 0;
    }));
    const struct {
        int row;
        const char* id;
        char exchange;
        const char* contract;
        int seqNo;
    } rows[] = {{1, "R2", '1', "m2705", 2}, {2, "R1", '3', "cu2702", 1}, {3, "R1", '1', "m2705", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const TRFQNotice* n = m_Store->GetRFQNoticeAt(r.row);
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->RFQID, r.id);
        EXPECT_EQ(n->ExchangID, r.exchange);
        EXPECT_STREQ(n->ContractID, r.contract);
        EXPECT_EQ(n->SeqNo, r.seqNo);
        EXPECT_STREQ(n->Time, "09:30:00");
    }
    EXPECT_EQ(m_Store->GetRFQNoticeAt(4), nullptr);
    std::vector<std::uintptr_t> counts;
    for (const auto& call : m_Frame.Calls())
        if (call.what == "SetRfqNoticeCount") counts.push_back(call.first);
    EXPECT_EQ(counts, (std::vector<std::uintptr_t>{1, 2, 3}));
}

// A contract's status change is logged and changes nothing; the notices after it still come.
TEST_F(KTraderApiNoticesIntegration, AContractStatusNoticeIsLoggedAndChangesNothing) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    qxtest::CLogCapture log;
    EXPECT_FALSE(m_Front.PushContractStatus("xx0000", '2'));
    ASSERT_TRUE(m_Front.PushContractStatus("cu2702", '2'));
    m_Front.PushRFQNotice(RFQNotice("R1", '3', "cu2702"));  // behind it on the same flow
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->GetRFQNoticeAt(1) != nullptr; }));
    EXPECT_NE(log.Text().find("合约状态改变通知：ExchangID=3,MktID=,ContractID=cu2702,Status=2"), std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("xx0000"), std::string::npos);
    EXPECT_TRUE(m_Frame.Boxes().empty());
}

}  // namespace
