#pragma once
// The main frame's handling of the trade-return queue: it keeps the store's positions current
// between position queries (frozen volumes on order returns, volumes, prices and profits on
// trades, released volumes on cancels, floating profit on quotes), hands changed orders and
// two-sided quotes to the hand-over threads and fills the registered error prompts.
//
// Threads and locks: OnTradeData runs on the queue's worker thread. Every read and write of a
// position's members holds the store's position lock, taken after g_OrderMutex (released
// before) and never around another store lock: instruments, snapshots and orders are looked
// up first.

#include <boost/noncopyable.hpp>
#include <unordered_map>

#include "core/THandler.h"
#include "core/TradeData.h"

class CSystemData;
class CHandOverThreads;
struct CTqxOrderField;
struct CTqxTradeField;
struct CTqxDepthMarketDataField;
struct CTqxInvestorPositionField;

class CPositionBook : public CTHandler<TTradeData> {
  public:
    CPositionBook(CSystemData* store, CHandOverThreads& threads);

    // Trade-data worker. Nothing is done before the store's initial data is ready.
    int OnTradeData(TTradeData* data) override;

    // The steps, trade-data worker.
    void UpdateFloatingProfit(const CTqxDepthMarketDataField* snapshot);
    void OnOrderReturnPosition(CTqxOrderField* order);
    void OnTradePosition(const CTqxTradeField* trade);
    void OnCancelReturnPosition(CTqxOrderField* order);

  private:
    // What a pending close on a close-today exchange froze of yesterday's and today's volume,
    // so that its trades and its cancel release the same split.
    struct TCloseSplit {
        int yesterday = 0;
        int today = 0;
    };

    void OrderUpdate(CTqxOrderField* order, int type);
    void ErrorPrompts(const TTradeData& data);
    void UpdateRfqQuote(const char* exchange, const char* orderSysID, char direction, int volume,
                        bool cancelled);
    // The position of the key, made (zeroed, with its identity) for an opening when missing;
    // null when there is none and none may be made (logged).
    CTqxInvestorPositionField* FindOrCreate(const char* account, const char* instrument,
                                            const char* clientID, char direction, char hedge,
                                            char exchange, const char* tradingDay, bool opening,
                                            const char* missingText, double tradePrice);
    void Touched(const char* instrumentID, const char* investorID, const char* brokerID, bool trade);

    CSystemData* m_pSystemData;
    CHandOverThreads& m_Threads;
    // Trade-data worker only.
    std::unordered_map<const CTqxOrderField*, TCloseSplit> m_CloseSplits;
};
