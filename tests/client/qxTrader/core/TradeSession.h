#pragma once
// A trading session of the real core against the test front on loopback: the store with the
// terminal's trading callbacks (and, when asked, the real quote wrapper), logged in through
// the basic-data chain, with the helpers the tests of the trading core share.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreDoubles.h"
#include "FrontBook.h"
#include "TestFront.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/KTraderApi.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace coretest {

// Trader T001 with account A001 (code C001 on exchange '3' unless left out) and 1,000,000
// of funds; cu2702 (tick 10, unit 5) at 50000, ag9 on exchange '9' and m2705 on '1';
// yesterday's long 5 of cu2702, m2705 and of zz999, which the front does not list.
inline CBook TradingBook(bool tradingCodes = true) {
    CBook book = OneTraderBook("T001");
    TBookContract contract = book.m_Contracts[0];
    book.m_Contracts.clear();
    std::strcpy(contract.m_Record.VarietyID, "cu");
    contract.m_Record.Unit = 5;
    contract.m_Record.Tick = 10;
    contract.m_Record.MarginRate = 0.1;
    contract.m_dCommissionRate = 0.0001;
    contract.m_dPrice = 50000;
    book.m_Contracts.push_back(contract);
    contract.m_Record.ExchangID = '9';
    contract.m_Record.ContractType = '8';
    std::strcpy(contract.m_Record.ContractID, "ag9");
    book.m_Contracts.push_back(contract);
    contract.m_Record.ExchangID = '1';
    contract.m_Record.ContractType = '\0';
    std::strcpy(contract.m_Record.ContractID, "m2705");
    book.m_Contracts.push_back(contract);
    const struct {
        char Exchange;
        const char* Contract;
    } held[] = {{'3', "cu2702"}, {'1', "m2705"}, {'3', "zz999"}};
    for (const auto& h : held) {
        CKTCltPosi p;
        p.ExchangID = h.Exchange;
        std::strcpy(p.AccountID, "A001");
        std::strcpy(p.ClientID, "C001");
        std::strcpy(p.ContractID, h.Contract);
        p.YdBuySpecQty = 5;
        p.LastPrice = 49000;
        book.m_Positions.push_back(p);
    }
    if (tradingCodes) AddTradingCode(book);
    AddFunds(book, 1000000);
    return book;
}

class CTradeSession : public ::testing::Test {
  protected:
    // With realQuotes the quote wrapper is the terminal's own (on the same front), else a
    // stand-in.
    explicit CTradeSession(CBook book, bool realQuotes = false) : m_Front(std::move(book)) {
        std::unique_ptr<CQuoteApiWrapper> quotes;
        if (realQuotes) {
            quotes = std::make_unique<CMdApi>(m_Folder.Path().string());
        } else {
            quotes = std::make_unique<CQuoteApiDouble>();
        }
        m_Owner.SetApis(std::make_unique<CTraderApi>(
                            [this](CSystemData* store) {
                                m_Callbacks = new CKTraderApi(store);
                                return m_Callbacks;
                            },
                            m_Folder.Path().string()),
                        std::move(quotes));
        m_Trader = static_cast<CTraderApi*>(g_pTradeApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->BrokerID, "M01");
        Set(m_Store->UserID, "T001");
        Set(m_Store->Password, "secret");
    }
    ~CTradeSession() override { m_Owner.Teardown(); }

    std::string FrontAddress() const { return "127.0.0.1:" + std::to_string(m_Front.GetPort()); }
    void Connect() {
        ASSERT_TRUE(m_Front.Start(0));
        ASSERT_EQ(m_Trader->Init({FrontAddress()}, false, m_Store), 0);
        ASSERT_TRUE(WaitMessage(m_Trader->ConnectRequestID(), "连接交易前置成功"));
    }
    void Login() {
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "T001");
        Set(login.Password, "secret");
        m_nLoginRequestID = m_Store->NextRequestID();
        ASSERT_EQ(m_Trader->ReqTraderLogin(&login, m_nLoginRequestID), 0);
    }
    // The terminal's own quote session on the front (realQuotes), logged in.
    void QuoteLogin() {
        Set(m_Store->QuoteUserID, "T001");
        Set(m_Store->QuotePassword, "secret");
        TServerInfo server;
        server.MultiCastType = 255;
        server.MarketData = {FrontAddress()};
        auto* quotes = static_cast<CMdApi*>(g_pQuoteApi);
        ASSERT_EQ(quotes->Init(&server, false, m_Store), 0);
        ASSERT_TRUE(WaitMessage(quotes->ConnectRequestID(), "连接行情前置成功"));
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "T001");
        Set(login.Password, "secret");
        const int id = m_Store->NextRequestID();
        ASSERT_EQ(quotes->ReqTraderLogin(&login, id), 0);
        ASSERT_TRUE(WaitMessage(id, "登录行情前置成功"));
    }
    void StartSession() {
        Connect();
        Login();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->m_bInitDataReady.load() == 1; }));
        ASSERT_EQ(m_Trader->Ready(), 0);
    }

    // Every message of the log with that text, read under the log's lock.
    std::vector<TMsgInfo> Messages(const char* text) {
        std::vector<TMsgInfo> found;
        std::lock_guard<std::mutex> lock(m_Store->m_MsgLock);
        for (const auto& [index, msg] : m_Store->m_MsgByIndex) {
            if (std::strcmp(msg->Text, text) == 0) found.push_back(*msg);
        }
        return found;
    }
    int MessageCount(int requestID, const char* text) {
        int count = 0;
        for (const TMsgInfo& m : Messages(text)) count += m.RequestID == requestID ? 1 : 0;
        return count;
    }
    bool WaitMessage(int requestID, const char* text, int count = 1) {
        return qxtest::WaitUntil([&] { return MessageCount(requestID, text) >= count; });
    }
    // A password change is answered in turn after everything sent before it: once its
    // answer is in the log, every earlier answer has been handled.
    void Drain() {
        CTqxUserPasswordUpdateField update{};
        Set(update.BrokerID, "M01");
        Set(update.UserID, "T001");
        Set(update.OldPassword, "wrong");
        Set(update.NewPassword, "other");
        const int id = m_Store->NextRequestID();
        ASSERT_EQ(m_Trader->ReqTraderPwdUpd(&update, id), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->GetMsgInfoByRequestID(id) != nullptr; }));
    }
    CTqxOrderField Order(const char* ref) {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        CTqxOrderField* o = m_Store->FindOrder(ref, m_Store->SessionID, m_Store->FrontID);
        return o != nullptr ? *o : CTqxOrderField{};
    }
    // Every order of the store, in no particular order.
    std::vector<CTqxOrderField> Orders() {
        std::vector<CTqxOrderField> all;
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        for (const CTqxOrderField* o : m_Store->m_Orders) all.push_back(*o);
        return all;
    }
    // An opening order of cu2702 (direction '0' buys, '1' sells).
    CTqxInputOrderField Open(char direction, int qty, double price) {
        char ref[21];
        return LimitOrder(m_Store->GetNextOrderRef(ref), direction, '0', price, qty);
    }
    CTqxInputOrderField Buy(int qty, double price) { return Open('0', qty, price); }
    // Sends the order and waits until its notice gave it a system number.
    CTqxOrderField Place(CTqxInputOrderField in) {
        EXPECT_EQ(m_Store->ReqOrderInsert(&in), 0);
        EXPECT_TRUE(qxtest::WaitUntil([&] { return Order(in.OrderRef).OrderSysID[0] != '\0'; }));
        return Order(in.OrderRef);
    }
    static CTqxInputOrderActionField CancelOf(const CTqxOrderField& o) { return coretest::CancelOf(o); }
    double Available() {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        return m_Store->m_TradingAccounts.empty() ? 0
                                                  : (*m_Store->m_TradingAccounts.begin())->Available;
    }
    std::size_t TradeCount() {
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        return m_Store->m_Trades.size();
    }
    // The packages of one tid the front received on the dialog stream.
    std::vector<TReceivedPackage> Received(unsigned int tid) {
        std::vector<TReceivedPackage> found;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            if (p.Tid() == tid) found.push_back(p);
        }
        return found;
    }

    qxtest::CWorkFolder m_Folder{"core_session"};  // first made, last gone
    CTestFront m_Front;
    CMainFrameDouble m_Frame;
    CCoreOwner m_Owner;
    CKTraderApi* m_Callbacks = nullptr;
    CTraderApi* m_Trader;
    CSystemData* m_Store;
    int m_nLoginRequestID = 0;
};

}  // namespace coretest
