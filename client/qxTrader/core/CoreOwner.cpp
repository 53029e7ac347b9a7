#include "core/CoreOwner.h"

#include <zmq.h>

#include "core/ApiWrapper.h"
#include "core/CoreGlobals.h"
#include "core/KTraderApi.h"
#include "core/MarketDataSpiHandler.h"
#include "core/SystemData.h"

CCoreOwner::CCoreOwner() {
    if (g_pZmqContext == nullptr) {
        g_pZmqContext = zmq_ctx_new();
        m_OwnsContext = g_pZmqContext != nullptr;
    }
}

CCoreOwner::~CCoreOwner() { Teardown(); }

void CCoreOwner::SetApis(std::unique_ptr<CTradeApiWrapper> trade,
                         std::unique_ptr<CQuoteApiWrapper> quote) {
    m_Trade = std::move(trade);
    m_Quote = std::move(quote);
    g_pTradeApi = m_Trade.get();
    g_pQuoteApi = m_Quote.get();
}

CSystemData* CCoreOwner::CreateStore() {
    if (!m_Store) {
        m_Store = std::make_unique<CSystemData>();
        // Filed before any wrapper starts: the quote sources are read from the exchanges.
        CKTraderApi::InitExchanges(m_Store.get());
        m_Store->OpenPublisher();
        g_pSystemData = m_Store.get();
    }
    return m_Store.get();
}

void CCoreOwner::Teardown() {
    // 1. No library thread delivers any more: the quote library is released by
    //    StopMarketData, which then tells the subscribers to end; the trading one here.
    if (m_Store) {
        m_Store->StopMarketData();
    } else if (m_Quote && m_Quote->HasApi()) {
        m_Quote->Release();
    }
    if (m_Trade && m_Trade->HasApi()) m_Trade->Release();
    // 2. Every subscriber thread has ended, also one that missed the stop message, and the
    //    store's queue workers have stopped.
    CMarketDataSpiHandler::StopAll();
    if (m_Store) {
        m_Store->m_TradeDataQueue.Stop();
        m_Store->m_ConditionQueue.Stop();
    }
    // 3. Nothing runs over the store any more.
    g_pSystemData = nullptr;
    m_Store.reset();
    g_pQuoteApi = nullptr;
    g_pTradeApi = nullptr;
    m_Quote.reset();
    m_Trade.reset();
    if (m_OwnsContext) {
        zmq_ctx_term(g_pZmqContext);
        g_pZmqContext = nullptr;
        m_OwnsContext = false;
    }
}
