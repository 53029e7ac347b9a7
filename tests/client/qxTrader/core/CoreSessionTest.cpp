// The core alone runs a whole session against the test front: both wrappers log in as the
// login sequence does (quotes first), the basic data arrive, the interest instruments are
// subscribed and quoted, an order trades; then the front drops every connection and refuses
// new ones for a while, and the core logs in again by itself, restores its subscriptions and
// loses or doubles nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "TradeSession.h"
#include "core/BrokerFiles.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

using coretest::Set;

// The trading book with a quote account of its own and m2705 priced as well.
CBook SessionBook() {
    CBook book = coretest::TradingBook();
    TBookTrader quotes = book.m_Traders[0];
    quotes.m_TraderNo = "Q001";
    book.m_Traders.push_back(quotes);
    for (TBookContract& c : book.m_Contracts) {
        if (std::strcmp(c.m_Record.ContractID, "m2705") == 0) c.m_dPrice = 3000;
    }
    return book;
}

class CoreSessionIntegration : public coretest::CTradeSession {
  protected:
    CoreSessionIntegration() : CTradeSession(SessionBook(), true) {
        m_Quotes = static_cast<CMdApi*>(g_pQuoteApi);
        Set(m_Store->QuoteUserID, "Q001");
        Set(m_Store->QuotePassword, "secret");
    }

    void QuoteLogin() {
        TServerInfo server;
        server.MultiCastType = 255;
        server.MarketData = {FrontAddress()};
        ASSERT_EQ(m_Quotes->Init(&server, false, m_Store), 0);
        ASSERT_TRUE(WaitMessage(m_Quotes->ConnectRequestID(), "连接行情前置成功"));
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "Q001");
        Set(login.Password, "secret");
        const int id = m_Store->NextRequestID();
        ASSERT_EQ(m_Quotes->ReqTraderLogin(&login, id), 0);
        ASSERT_TRUE(WaitMessage(id, "登录行情前置成功"));
    }
    double Last(const char* id) {
        CTqxDepthMarketDataField s{};
        return m_Store->ReadDepthMarketData(id, s) ? s.LastPrice : 0;
    }
    // Quotes of both instruments at the given prices, again and again, until both snapshots
    // show them or the bound passes.
    bool QuotesFlow(double cu, double m, std::chrono::steady_clock::time_point until) {
        while (std::chrono::steady_clock::now() < until) {
            m_Front.SetPrice("cu2702", cu);
            m_Front.SetPrice("m2705", m);
            if (Last("cu2702") == cu && Last("m2705") == m) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    double OpenVolume() {
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        double volume = 0;
        for (const auto& row : m_Store->m_TradeSummary) volume += row->OpenVolume;
        return volume;
    }

    CMdApi* m_Quotes;
};

TEST_F(CoreSessionIntegration, ASessionSurvivesTheFrontsGoingAwayAndComingBack) {
    using std::chrono::steady_clock;
    ASSERT_TRUE(m_Front.Start(0));
    QuoteLogin();
    ASSERT_EQ(m_Trader->Init({FrontAddress()}, false, m_Store), 0);
    ASSERT_TRUE(WaitMessage(m_Trader->ConnectRequestID(), "连接交易前置成功"));
    Login();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->m_bInitDataReady.load() == 1; }));
    ASSERT_EQ(m_Trader->Ready(), 0);
    EXPECT_STREQ(m_Store->GetClientID("3", "A001"), "C001");
    ASSERT_NE(m_Store->GetInstrument("m2705"), nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p =
            m_Store->FindInvestorPosition("A001", "cu2702", "C001", '2', '1');
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->YdPosition, 5);
    }
    const double funds = Available();
    EXPECT_EQ(funds, 1000000);

    m_Store->AddInterestInstrument("cu2702");
    m_Store->AddInterestInstrument("m2705");
    m_Store->SubscribeInterestQuotes();
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("m2705"), 1);
    ASSERT_TRUE(QuotesFlow(50010, 3010, steady_clock::now() + std::chrono::seconds(60)));

    // An order trades: the trade, its position and the funds follow.
    const CTqxOrderField filled = Place(Buy(2, 50100));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(filled.OrderRef).OrderStatus == '5'; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Available() < funds; }));
    EXPECT_EQ(TradeCount(), 1U);
    EXPECT_EQ(OpenVolume(), 2);
    // A second order rests, to trade while the trader is away.
    const CTqxOrderField resting = Place(Buy(1, 49000));
    ASSERT_EQ(resting.OrderStatus, '4');
    const double afterFirst = Available();
    const std::size_t messages = static_cast<std::size_t>(m_Store->GetMsgInfoCount());

    // Both fronts go away for a while and trade the resting order meanwhile.
    const auto away = std::chrono::milliseconds(1500);
    m_Front.ClearReceived();
    m_Front.RefuseConnections(away);
    const auto back = steady_clock::now() + away;
    m_Front.CloseConnections();
    m_Front.SetPrice("cu2702", 49000);
    ASSERT_TRUE(WaitMessage(-2, "重新发送登录交易前置请求成功"));
    ASSERT_TRUE(WaitMessage(-3, "重新发送登录行情前置请求成功"));
    ASSERT_TRUE(WaitMessage(-5, "重新订阅合约行情成功"));
    // Quotes of both subscriptions flow again within two seconds of the fronts' return.
    EXPECT_TRUE(QuotesFlow(50020, 3020, back + std::chrono::seconds(2)));
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("m2705"), 1);

    // The trade of the away time arrives once; the first is not filed again.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderStatus == '5'; }));
    // Funds notices come on the dialog stream, so the away time's is gone; the next fill's
    // arrives again.
    const CTqxOrderField third = Place(Buy(1, 50100));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(third.OrderRef).OrderStatus == '5'; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Available() < afterFirst; }));
    Drain();
    EXPECT_EQ(TradeCount(), 3U);
    EXPECT_EQ(OpenVolume(), 4);
    EXPECT_EQ(Order(filled.OrderRef).TradedVolume, 2);
    EXPECT_EQ(Order(resting.OrderRef).TradedVolume, 1);
    EXPECT_EQ(Orders().size(), 3U);
    EXPECT_EQ(Messages("查询交易编码请求发送成功。").size(), 1U);  // no second chain
    EXPECT_EQ(m_Callbacks->ReconnectCount(), 1);
    EXPECT_EQ(m_Quotes->ReconnectCount(), 1);
    EXPECT_GT(static_cast<std::size_t>(m_Store->GetMsgInfoCount()), messages);
    // Each subscription went out again once after the return.
    std::multiset<std::string> resubscribed;
    for (const TReceivedPackage& p : Received(TID_ReqSubQuot)) {
        CFldMBLQuotReq req;
        if (p.GetField(req)) resubscribed.insert(req.m_Record.StartContractID);
    }
    EXPECT_EQ(resubscribed, (std::multiset<std::string>{"cu2702", "m2705"}));
}

}  // namespace
