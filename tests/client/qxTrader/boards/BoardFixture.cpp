/*
 * Sets up what a board test runs in: six instruments in a store, a double for trading, and a
 * CMdApi that talks to a front on the local machine. The constructor fills the store and loads the
 * colours and fonts but opens no connection. Login then starts the front, points the API at its
 * port and follows connect, login and ready through the messages the store collects. m_pQuotes and
 * m_pStore are plain pointers obtained by way of m_Owner, so they must not be used after the
 * destructor's Teardown.
 */
#include "BoardFixture.h"

// Apart from the windows' headers: the core's doubles bring its own message numbers.

#include <cstring>
#include <filesystem>

#include "client/qxTrader/core/FrontBook.h"
#include "client/qxTrader/core/CoreDoubles.h"
#include "common/WaitUntil.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "settings/ColorFont.h"
#include "ui/GbkText.h"

namespace boardtest {

using coretest::Set;

const std::vector<TInstrument> kInstruments = {
    {"cu2702", '3', "沪铜2702", 10},   {"au2706", '3', "黄金2706", 0.02}, {"IF2703", '4', "沪深300指数2703", 0.2},
    {"m2705", '1', "豆粕2705", 1},     {"SR705", '2', "白糖705", 1},      {"sc2708", 'C', "原油2708", 0.0001},
};


// Bid and ask both stand at `last`, while their quantities differ (5 and 7), so a board that swaps
// the sides shows it.
CKTQuot Quote(const char* id, char exchange, double last, double preSettlement) {
    CKTQuot quote;
    quote.ExchangID = exchange;
    Set(quote.TradeDate, "20261221");
    Set(quote.GenTime, "10:15:30");
    Set(quote.ContractID, id);
    quote.LastPrice = last;
    quote.LastClearPrice = preSettlement;
    quote.BidPrice1 = last;
    quote.AskPrice1 = last;
    quote.BidQty1 = 5;
    quote.AskQty1 = 7;
    quote.MatchTotQty = 1234;
    quote.Turnover = 12345678.9;
    quote.OpenInterest = 8000;
    return quote;
}

CBoardFixture::CBoardFixture() : m_Front(coretest::OneTraderBook("Q001")) {
    std::filesystem::create_directories("customize");
    m_Owner.SetApis(std::make_unique<CTradeApiDouble>(), std::make_unique<CMdApi>(m_Folder.Path().string()));
    // Read after SetApis, which was handed a CMdApi: the cast relies on that type.
    m_pQuotes = static_cast<CMdApi*>(g_pQuoteApi);
    m_pStore = m_Owner.CreateStore();
    Set(m_pStore->BrokerID, "M01");
    Set(m_pStore->QuoteUserID, "Q001");
    Set(m_pStore->QuotePassword, "secret");
    for (const TInstrument& i : kInstruments) {
        auto instrument = std::make_shared<CTqxInstrumentField>();
        Set(instrument->InstrumentID, i.id);
        instrument->ExchangeID[0] = i.exchange;
        // The table above is UTF-8, but the store's names are GBK, so each name is converted here.
        Set(instrument->InstrumentName, ToGbk(QString::fromUtf8(i.name)).c_str());
        instrument->PriceTick = i.tick;
        m_pStore->AddFutureInstrument(instrument);
    }
    LoadColorFont();
}

CBoardFixture::~CBoardFixture() { m_Owner.Teardown(); }

bool CBoardFixture::Login() {
    if (!m_Front.Start(0)) return false;
    TServerInfo server;
    server.MultiCastType = 255;
    server.MarketData = {"127.0.0.1:" + std::to_string(m_Front.GetPort())};
    if (m_pQuotes->Init(&server, false, m_pStore) != 0) return false;
    const auto message = [this](int requestID, const char* text) {
        // Polls under the store's message lock; both the request number and the text must match,
        // so a message of another request does not end the wait.
        return qxtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_pStore->m_MsgLock);
            for (const auto& [index, msg] : m_pStore->m_MsgByIndex)
                if (msg->RequestID == requestID && std::strcmp(msg->Text, text) == 0) return true;
            return false;
        });
    };
    if (!message(m_pQuotes->ConnectRequestID(), "连接行情前置成功")) return false;
    CTqxReqUserLoginField login{};
    Set(login.BrokerID, "M01");
    Set(login.UserID, "Q001");
    Set(login.Password, "secret");
    const int id = m_pStore->NextRequestID();
    if (m_pQuotes->ReqTraderLogin(&login, id) != 0) return false;
    // The front sends quotes to a session only once it has taken its Ready.
    return message(id, "登录行情前置成功") && message(-1, "发送就绪指令到行情前置成功") &&
           m_Front.WaitForHandled(TID_ReqReady, 1);
}

}  // namespace boardtest
