#pragma once
// Turns the trade data of a user strategy's own orders into the records the strategy expects
// and hands them to it. The handler of the strategy host's private queue: it runs on that
// queue's worker, and calls the strategy under no lock of its own or of the store.

#include <boost/noncopyable.hpp>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/THandler.h"
#include "core/TqxFields.h"
#include "core/TradeData.h"

class CSystemData;
class CTacticGuard;

class CCustomTacticTradeSpiHandler : public CTHandler<TTradeData> {
  public:
    CCustomTacticTradeSpiHandler(std::shared_ptr<CTacticGuard> guard, CSystemData* store);

    // Any thread: files an order the strategy sends (before it is sent).
    void TrackOrder(const CTqxInputOrderField& order);
    // Any thread: whether (UserID, OrderRef) is an order of this run.
    bool IsOwnOrder(const char* userID, const char* orderRef);
    // A copy of the tracked order; false when it is not of this run.
    bool FindOwnOrder(const char* userID, const char* orderRef, CTqxInputOrderField& out);

    // The private queue's worker.
    int OnTradeData(TTradeData* data) override;

  private:
    using TKey = std::pair<std::string, std::string>;  // UserID, OrderRef
    // True the first time a cancel of that order is reported.
    bool FirstCancel(const TKey& key);

    std::shared_ptr<CTacticGuard> m_pGuard;
    CSystemData* m_pStore;
    std::mutex m_Lock;  // guards the two sets
    std::set<TKey> m_Cancelled;
    struct TTracked {
        TKey key;
        std::shared_ptr<CTqxInputOrderField> order;
        bool operator<(const TTracked& other) const { return key < other.key; }
    };
    std::set<TTracked> m_Orders;
};
