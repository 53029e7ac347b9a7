// The terminal's trading callbacks against the test front on loopback: the login runs the
// basic-data chain to the ready flag, an order comes back through the store's return
// processing, and a lost connection is followed by a re-login that runs no chain again, only a
// funds query.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TradeSession.h"
#include "core/CoreMessages.h"

namespace {

using coretest::Set;

class KTraderApiIntegration : public coretest::CTradeSession {
  protected:
    explicit KTraderApiIntegration(bool tradingCodes = true)
        : CTradeSession(coretest::TradingBook(tradingCodes)) {}
};

TEST_F(KTraderApiIntegration, TheLoginRunsTheChainToTheReadyFlag) {
    StartSession();
    EXPECT_TRUE(WaitMessage(m_nLoginRequestID, "登录交易前置成功"));
    EXPECT_STREQ(m_Store->TradingDay, "20261221");
    EXPECT_STREQ(m_Store->UserID, "T001");
    EXPECT_EQ(m_Store->FrontID, 0);
    // Each step is sent once, under a new id, and its end is filed under the same id.
    const struct {
        const char* Sent;
        const char* Done;
    } steps[] = {{"查询交易编码请求发送成功。", "查询交易编码完成。"},
                 {"查询合约请求发送成功。", "查询合约完成。"},
                 {"查询持仓请求发送成功。", "查询持仓完成。"},
                 {"资金账户信息查询请求发送成功。", "查询资金账户完成。"}};
    int last = m_nLoginRequestID;
    for (const auto& step : steps) {
        const auto sent = Messages(step.Sent);
        const auto done = Messages(step.Done);
        ASSERT_EQ(sent.size(), 1U) << step.Sent;
        ASSERT_EQ(done.size(), 1U) << step.Done;
        EXPECT_EQ(done[0].Level, MSG_LEVEL_NORMAL) << step.Done;
        EXPECT_GT(sent[0].RequestID, last) << step.Sent;
        EXPECT_EQ(done[0].RequestID, sent[0].RequestID) << step.Done;
        last = sent[0].RequestID;
    }
    EXPECT_STREQ(m_Store->GetClientID("3", "A001"), "C001");
    const CTqxInstrumentField* cu = m_Store->GetInstrument("cu2702");
    ASSERT_NE(cu, nullptr);
    EXPECT_EQ(cu->VolumeMultiple, 5);
    EXPECT_EQ(cu->PriceTick, 10);
    EXPECT_STREQ(cu->ExchangeID, "3");
    EXPECT_STREQ(cu->ProductID, "cu");
    const CTqxInstrumentField* ag = m_Store->GetInstrument("ag9");
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(ag->PriceTick, 0.001);  // exchange '9', contract type '8'
}

TEST_F(KTraderApiIntegration, TheLoginFilesPositionsAndFunds) {
    StartSession();
    const struct {
        const char* Contract;
        int Yesterday, Today;
    } cases[] = {{"cu2702", 5, 0}, {"m2705", 0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contract);
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p =
            m_Store->FindInvestorPosition("A001", c.Contract, "C001", '2', '1');
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->YdPosition, c.Yesterday);
        EXPECT_EQ(p->TodayPosition, c.Today);
        EXPECT_EQ(p->Position, 5);
        EXPECT_EQ(p->PositionPrice, 50000);  // the front values them at its current price
    }
    EXPECT_EQ(m_Store->FindInvestorPosition("A001", "zz999", "C001", '2', '1'), nullptr);
    EXPECT_EQ(m_Store->GetPositionCount(), 2);
    std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
    ASSERT_EQ(m_Store->m_TradingAccounts.size(), 1U);
    EXPECT_EQ((*m_Store->m_TradingAccounts.begin())->Available, 1000000);
    EXPECT_EQ(m_Store->m_AccountExchange["A001"], '3');
}

TEST_F(KTraderApiIntegration, TheFundsFollowEachFill) {
    StartSession();
    double available = Available();
    for (int fill = 1; fill <= 2; ++fill) {
        SCOPED_TRACE(fill);
        CTqxInputOrderField buy = Buy(1, 50010);
        ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Available() < available; }));
        available = Available();
    }
}

TEST_F(KTraderApiIntegration, OrderEventsPlayTheirSounds) {
    CRecordingSoundPlayer player;
    TSoundOptions options;
    options.Files = {"sounds/insert", "sounds/refused", "sounds/filled", "sounds/cancelled",
                     "sounds/not-cancelled"};
    options.Flags = {0, 0, 0, 0, 1};
    CSoundsInstalled installed(&player, options);
    StartSession();
    CTqxInputOrderField buy = Buy(1, 50010);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return player.Played().size() >= 2; }));
    CTqxInputOrderField bad = Buy(1, -1);  // refused by the front
    ASSERT_EQ(m_Store->ReqOrderInsert(&bad), 0);
    CTqxInputOrderField resting = Buy(1, 49000);
    ASSERT_EQ(m_Store->ReqOrderInsert(&resting), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderSysID[0] != '\0'; }));
    const CTqxOrderField r = Order(resting.OrderRef);
    CTqxInputOrderActionField cancel = CancelOf(r);
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return player.Played().size() >= 5; }));
    const std::vector<std::string> expected = {"sounds/insert", "sounds/filled", "sounds/refused",
                                               "sounds/insert", "sounds/cancelled"};
    EXPECT_EQ(player.Played(), expected);
}

TEST_F(KTraderApiIntegration, TheExchangesAreFiledWithTheStore) {
    // Before any login: the quote sources are read from them.
    EXPECT_STREQ(m_Store->GetExchangeName("3"),
                 "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9");
    EXPECT_STREQ(m_Store->GetExchangeName("B"), "LME");
    EXPECT_EQ(m_Store->m_MultiCastExchanges, std::set<char>{'3'});
}

TEST_F(KTraderApiIntegration, ARefusedLoginIsFiledUnderItsRequestAndRunsNoQuery) {
    Connect();
    CTqxReqUserLoginField login{};
    Set(login.BrokerID, "M01");
    Set(login.UserID, "T001");
    Set(login.Password, "not-it");
    const int id = m_Store->NextRequestID();
    ASSERT_EQ(m_Trader->ReqTraderLogin(&login, id), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->GetMsgInfoByRequestID(id) != nullptr; }));
    const TMsgInfo* msg = m_Store->GetMsgInfoByRequestID(id);
    EXPECT_EQ(msg->Level, MSG_LEVEL_ERROR);
    EXPECT_EQ(msg->ErrorID, 1002);
    // The front's GBK words are filed as UTF-8, like the log's own.
    EXPECT_STREQ(msg->Text, "收到登录交易前置应答：交易员或密码错误");
    EXPECT_TRUE(Messages("查询交易编码请求发送成功。").empty());
    EXPECT_STREQ(m_Store->TradingDay, "");
}

TEST_F(KTraderApiIntegration, AFilledOrderComesBackThroughTheStore) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    CTqxInputOrderField buy = Buy(2, 50010);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() == 1; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(buy.OrderRef).TradedVolume == 2; }));
    const CTqxOrderField order = Order(buy.OrderRef);
    EXPECT_STREQ(order.InstrumentID, "cu2702");
    EXPECT_STREQ(order.InvestorID, "A001");
    EXPECT_STREQ(order.ClientID, "C001");
    EXPECT_EQ(order.Direction, '0');
    EXPECT_EQ(order.CombOffsetFlag[0], '0');
    EXPECT_EQ(order.VolumeTotalOriginal, 2);
    EXPECT_STRNE(order.OrderSysID, "");
    // The frame heard of the connection; at the first login it is told the login is done.
    const auto calls = m_Frame.Calls();
    const CMainFrameDouble::Call connected{"PostMessage:" + std::to_string(WM_TRADE_CONNECT_STATUS),
                                           1, 0};
    const CMainFrameDouble::Call done{"PostMessage:" + std::to_string(WM_TRADER_LOGIN_DONE), 0, 0};
    EXPECT_NE(std::find(calls.begin(), calls.end(), connected), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), done), calls.end());
}

TEST_F(KTraderApiIntegration, ARestingOrderIsCancelledThroughTheStore) {
    StartSession();
    CTqxInputOrderField buy = Buy(1, 49000);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(buy.OrderRef).OrderSysID[0] != '\0'; }));
    const CTqxOrderField resting = Order(buy.OrderRef);
    EXPECT_EQ(resting.OrderStatus, '4');
    CTqxInputOrderActionField cancel = CancelOf(resting);
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(buy.OrderRef).OrderStatus == '8'; }));
    EXPECT_EQ(Order(buy.OrderRef).VolumeTotal, 1);
}

TEST_F(KTraderApiIntegration, ALostConnectionIsFollowedByAReLoginWithoutQueries) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    CTqxInputOrderField first = Buy(1, 50010);
    ASSERT_EQ(m_Store->ReqOrderInsert(&first), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() == 1; }));
    const char rights = m_Store->m_Rights[0];

    m_Front.CloseConnections();
    ASSERT_TRUE(WaitMessage(-2, "重新发送登录交易前置请求成功"));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Messages("登录交易前置成功").size() == 2; }));
    EXPECT_EQ(m_Callbacks->ReconnectCount(), 1);
    const auto lost = Messages("与交易前置连接断开：");
    EXPECT_TRUE(lost.empty() || lost[0].Level == MSG_LEVEL_ERROR);
    EXPECT_EQ(Messages("查询交易编码请求发送成功。").size(), 1U);  // the chain ran once
    EXPECT_EQ(m_Store->m_Rights[0], rights);

    // The private flow resumes from where it was: the first trade is not filed twice and a new
    // order trades as before.
    CTqxInputOrderField second = Buy(1, 50010);
    ASSERT_EQ(m_Store->ReqOrderInsert(&second), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() == 2; }));
    Drain();
    EXPECT_EQ(TradeCount(), 2U);
    const auto calls = m_Frame.Calls();
    const CMainFrameDouble::Call down{"PostMessage:" + std::to_string(WM_TRADE_CONNECT_STATUS), 0, 0};
    EXPECT_NE(std::find(calls.begin(), calls.end(), down), calls.end());
}

// Funds notices come on the dialog stream, which does not resume: a fill while the terminal is
// away changes the funds only at the front, and the re-login's funds query brings them back.
TEST_F(KTraderApiIntegration, AReLoginBringsBackTheFundsOfTheAwayTime) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    const CTqxOrderField resting = Place(Buy(1, 49000));
    ASSERT_EQ(resting.OrderStatus, '4');
    const double before = Available();

    m_Front.RefuseConnections(std::chrono::milliseconds(1500));
    m_Front.CloseConnections();
    m_Front.SetPrice("cu2702", 49000);  // trades the resting order with nobody to tell
    ASSERT_TRUE(WaitMessage(-2, "重新发送登录交易前置请求成功"));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Messages("查询资金账户完成。").size() == 2; }));
    EXPECT_LT(Available(), before);
    EXPECT_EQ(m_Store->m_TradingAccounts.size(), 1U);  // the same record, brought up to date
    EXPECT_EQ(Messages("查询交易编码请求发送成功。").size(), 1U);
    const auto calls = m_Frame.Calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const CMainFrameDouble::Call& c) { return c.what == "SetFundsCount"; }));
}

class KTraderApiNoCodeIntegration : public KTraderApiIntegration {
  protected:
    KTraderApiNoCodeIntegration() : KTraderApiIntegration(false) {}
};

TEST_F(KTraderApiNoCodeIntegration, NoTradingCodeStopsTheChain) {
    Connect();
    Login();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !Messages("查询交易编码请求发送成功。").empty(); }));
    Drain();
    EXPECT_TRUE(Messages("查询交易编码完成。").empty());
    EXPECT_TRUE(Messages("查询合约请求发送成功。").empty());
    EXPECT_EQ(m_Store->m_bInitDataReady.load(), 0);
}

// An account without funds at the front: the funds answer carries no record, the trader is
// told, and the chain still ends.
class KTraderApiNoFundsIntegration : public coretest::CTradeSession {
  protected:
    static CBook WithoutFunds() {
        CBook book = coretest::TradingBook();
        book.m_Funds.clear();
        return book;
    }
    KTraderApiNoFundsIntegration() : CTradeSession(WithoutFunds()) {}
};

TEST_F(KTraderApiNoFundsIntegration, AFundsAnswerWithoutARecordIsShownAndTheChainEnds) {
    CFrameInstalled frame(&m_Frame);
    StartSession();
    EXPECT_TRUE(m_Store->m_TradingAccounts.empty());
    EXPECT_EQ(m_Frame.Boxes(), std::vector<std::string>{"查询资金错误：无资金账号记录。"});
    EXPECT_EQ(Messages("查询资金账户完成。").size(), 1U);
}

}  // namespace
