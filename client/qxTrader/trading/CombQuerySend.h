#pragma once
// The combination queries' sends: under the trading wrapper's request lock, as every direct
// send of the terminal. -1 without a library object.

#include <mutex>

#include "core/CoreGlobals.h"
#include "core/TraderApi.h"

template <class Call>
int SendUnderTraderLock(Call&& call) {
    auto* trader = dynamic_cast<CTraderApi*>(g_pTradeApi);
    if (trader == nullptr) return -1;
    std::lock_guard<std::mutex> lock(trader->m_RequestLock);
    return trader->m_pApi != nullptr ? call(*trader->m_pApi) : -1;
}
