/*
 * Passes trade data on to the strategy only when its UserID and OrderRef match an order filed
 * through TrackOrder. OnTradeData copies or reads the store's record, checks ownership, converts
 * the record and makes the strategy call through the guard. The filed orders and the reported
 * cancels share one mutex, held only for the lookup or insert and never across a strategy call. An
 * order must be filed before its first event is handled, or that event is dropped.
 */
#include "strategy/CustomTacticTradeSpiHandler.h"

#include <cstring>

#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "strategy/TacticGuard.h"
#include "strategy/TacticRecords.h"

CCustomTacticTradeSpiHandler::CCustomTacticTradeSpiHandler(std::shared_ptr<CTacticGuard> guard,
                                                           CSystemData* store)
    : m_pGuard(std::move(guard)), m_pStore(store) {}

void CCustomTacticTradeSpiHandler::TrackOrder(const CTqxInputOrderField& order) {
    auto copy = std::make_shared<CTqxInputOrderField>(order);
    std::lock_guard<std::mutex> lock(m_Lock);
    // A key already filed keeps its first copy, because a set insert does not replace an equal
    // element.
    m_Orders.insert({{order.UserID, order.OrderRef}, std::move(copy)});
}

bool CCustomTacticTradeSpiHandler::IsOwnOrder(const char* userID, const char* orderRef) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The null order is only a probe: TTracked compares by key alone.
    return m_Orders.count({{userID, orderRef}, nullptr}) != 0;
}

bool CCustomTacticTradeSpiHandler::FindOwnOrder(const char* userID, const char* orderRef,
                                                CTqxInputOrderField& out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_Orders.find({{userID, orderRef}, nullptr});
    if (found == m_Orders.end()) return false;
    // Copied while the lock is held; when the key is not found, out is left untouched.
    out = *found->order;
    return true;
}

// Tests and marks in one locked step, so whichever report of a cancel comes first wins and the
// other gets false.
bool CCustomTacticTradeSpiHandler::FirstCancel(const TKey& key) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Cancelled.insert(key).second;
}

int CCustomTacticTradeSpiHandler::OnTradeData(TTradeData* data) {
    if (data == nullptr || data->Record == nullptr || !m_pGuard->Callable()) return 0;
    switch (data->Type) {
        case TRADE_DATA_ORDER_INSERT_RSP:
        case TRADE_DATA_ORDER_INSERT_ERR:
        case TRADE_DATA_ORDER_RTN:
        case TRADE_DATA_ORDER_ACTION_RTN:
        case TRADE_DATA_ORDER_ACTION_ERR: {
            // The store changes its orders under the order lock: a copy, then no lock held.
            CTqxOrderField order;
            {
                std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
                order = *static_cast<const CTqxOrderField*>(data->Record);
            }
            if (!IsOwnOrder(order.UserID, order.OrderRef)) return 0;
            const TKey key{order.UserID, order.OrderRef};
            if (data->Type == TRADE_DATA_ORDER_RTN) {
                // For example, status '4' with 3 of 10 traded reaches OnOrder, while 10 of 10
                // matches neither branch and is dropped here.
                const bool accepted = (order.OrderStatus == '0' && order.OrderSysID[0] != '\0') ||
                                      (order.OrderStatus == '4' && order.TradedVolume < order.VolumeTotalOriginal);
                if (accepted) {
                    const CKTOrder record = MakeKTOrder(order, m_pStore);
                    m_pGuard->Call("OnOrder", [&](ITacticEngine& e) { e.OnOrder(0, &record); });
                } else if (order.OrderStatus == '8' && FirstCancel(key)) {
                    const CKTOrderAction record = MakeKTOrderAction(order, m_pStore);
                    m_pGuard->Call("OnOrderAction", [&](ITacticEngine& e) { e.OnOrderAction(0, &record); });
                }
            } else if (data->Type == TRADE_DATA_ORDER_ACTION_RTN || data->Type == TRADE_DATA_ORDER_ACTION_ERR) {
                // A confirmed cancel also comes as an order notice: the strategy hears of it once.
                if (data->ErrorID == 0 && !FirstCancel(key)) return 0;
                // A nonzero ErrorID skips FirstCancel, so a failed cancel leaves the key unmarked
                // and a later successful one is still reported.
                const CKTOrderAction record = MakeKTOrderAction(order, m_pStore);
                const int error = data->ErrorID;
                m_pGuard->Call("OnOrderAction", [&](ITacticEngine& e) { e.OnOrderAction(error, &record); });
            } else {
                const CKTOrder record = MakeKTOrder(order, m_pStore);
                const int error = data->Type;
                m_pGuard->Call("OnOrder", [&](ITacticEngine& e) { e.OnOrder(error, &record); });
            }
            return 0;
        }
        case TRADE_DATA_TRADE_RTN: {
            // Trades are filed whole and never change.
            const auto& trade = *static_cast<const CTqxTradeField*>(data->Record);
            if (!IsOwnOrder(trade.UserID, trade.OrderRef)) return 0;
            const CKTMatch record = MakeKTMatch(trade, m_pStore);
            // The record is a local captured by reference, so the pointer the strategy receives is
            // good only until this block ends.
            m_pGuard->Call("OnTrade", [&](ITacticEngine& e) { e.OnTrade(&record); });
            return 0;
        }
        default:
            return 0;
    }
}
