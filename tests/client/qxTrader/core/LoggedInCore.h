#pragma once
// A trading core logged in to the test front on loopback, as the login dialog leaves it: the
// trading wrapper with the terminal's callbacks, optionally the quote wrapper on a front of its
// own, the store with its initial data ready. The frame's tests build on it.

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "TestFront.h"
#include "client/qxTrader/core/CoreDoubles.h"
#include "client/qxTrader/core/FrontBook.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace frametest {

using coretest::Set;

// Trader T001 of account A001 (trading code C001 on exchange '3'); cu2702 (5 a lot, tick 10)
// at 50000; `yesterdayLong` lots of yesterday's long cu2702 position; funds.
inline CBook TradeBook(int yesterdayLong = 0) {
    CBook book = coretest::OneTraderBook("T001");
    TBookContract& cu = book.m_Contracts[0];
    std::strcpy(cu.m_Record.VarietyID, "cu");
    cu.m_Record.Unit = 5;
    cu.m_Record.Tick = 10;
    cu.m_Record.MarginRate = 0.1;
    if (yesterdayLong > 0) {
        CKTCltPosi p;
        p.ExchangID = '3';
        std::strcpy(p.AccountID, "A001");
        std::strcpy(p.ClientID, "C001");
        std::strcpy(p.ContractID, "cu2702");
        p.YdBuySpecQty = yesterdayLong;
        p.LastPrice = 49000;
        book.m_Positions.push_back(p);
    }
    coretest::AddTradingCode(book);
    coretest::AddFunds(book, 10000000);
    return book;
}

// The trade book with rb2705 (exchange '3', 10 a lot, tick 1) at `price` beside cu2702.
inline CBook TradeBookWithRebar(int yesterdayLong, double price) {
    CBook book = TradeBook(yesterdayLong);
    TBookContract rb = book.m_Contracts[0];
    std::strcpy(rb.m_Record.ContractID, "rb2705");
    std::strcpy(rb.m_Record.VarietyID, "rb");
    rb.m_Record.Tick = 1;
    rb.m_Record.Unit = 10;
    rb.m_dPrice = price;
    book.m_Contracts.push_back(rb);
    return book;
}

class CLoggedInCore {
  public:
    explicit CLoggedInCore(const CBook& book, bool withQuotes) : m_TradeFront(book) {
        std::unique_ptr<CQuoteApiWrapper> quotes;
        if (withQuotes) {
            m_QuoteFront = std::make_unique<CTestFront>(book);
            quotes = std::make_unique<CMdApi>(m_Folder.Path().string());
        } else {
            quotes = std::make_unique<CQuoteApiDouble>();
        }
        m_Owner.SetApis(std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), m_Folder.Path().string()),
                        std::move(quotes));
        m_Trader = static_cast<CTraderApi*>(g_pTradeApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->BrokerID, "M01");
        Set(m_Store->UserID, "T001");
        Set(m_Store->Password, "secret");
        Set(m_Store->QuoteUserID, "T001");
        Set(m_Store->QuotePassword, "secret");
    }
    ~CLoggedInCore() { m_Owner.Teardown(); }

    // Quote login first, then the trade login and its query chain up to the ready flag.
    bool Login() {
        if (m_QuoteFront) {
            if (!m_QuoteFront->Start(0)) return false;
            TServerInfo server;
            server.MarketData = {"127.0.0.1:" + std::to_string(m_QuoteFront->GetPort())};
            auto* quotes = static_cast<CMdApi*>(g_pQuoteApi);
            if (quotes->Init(&server, false, m_Store) != 0) return false;
            if (!WaitMessage(quotes->ConnectRequestID(), "连接行情前置成功")) return false;
            CTqxReqUserLoginField login{};
            Set(login.BrokerID, "M01");
            Set(login.UserID, "T001");
            Set(login.Password, "secret");
            const int id = m_Store->NextRequestID();
            if (quotes->ReqTraderLogin(&login, id) != 0 || !WaitMessage(id, "登录行情前置成功")) return false;
        }
        if (!m_TradeFront.Start(0)) return false;
        if (m_Trader->Init({"127.0.0.1:" + std::to_string(m_TradeFront.GetPort())}, false, m_Store) != 0) return false;
        if (!WaitMessage(m_Trader->ConnectRequestID(), "连接交易前置成功")) return false;
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "T001");
        Set(login.Password, "secret");
        if (m_Trader->ReqTraderLogin(&login, m_Store->NextRequestID()) != 0) return false;
        return qxtest::WaitUntil([&] { return m_Store->m_bInitDataReady.load() == 1; });
    }

    // The quote front pushes a quote of the contract (exchange '3'): last = bid.
    void PushQuote(const char* contract, double bid, int bidQty, double ask, int askQty) {
        CKTQuot q{};
        q.ExchangID = '3';
        Set(q.ContractID, contract);
        Set(q.TradeDate, "20261221");
        Set(q.GenTime, "09:30:01");
        q.LastPrice = bid;
        q.BidPrice1 = bid;
        q.BidQty1 = bidQty;
        q.AskPrice1 = ask;
        q.AskQty1 = askQty;
        m_QuoteFront->PushQuote(q);
    }

    int MessageCount(int requestID, const char* text) {
        int count = 0;
        std::lock_guard<std::mutex> lock(m_Store->m_MsgLock);
        for (const auto& [index, msg] : m_Store->m_MsgByIndex)
            if (msg->RequestID == requestID && std::strcmp(msg->Text, text) == 0) ++count;
        return count;
    }
    bool WaitMessage(int requestID, const char* text) {
        return qxtest::WaitUntil([&] { return MessageCount(requestID, text) > 0; });
    }

    qxtest::CWorkFolder m_Folder{"frame_core"};  // first made, last gone
    CTestFront m_TradeFront;
    std::unique_ptr<CTestFront> m_QuoteFront;
    CCoreOwner m_Owner;
    CTraderApi* m_Trader = nullptr;
    CSystemData* m_Store = nullptr;
};

}  // namespace frametest
