#pragma once
// The condition-order engine: decides when the orders the terminal holds locally go to the
// exchange. Parked orders of kind 1 leave when their instrument's trading state changes,
// price conditions when a quote of their compare instrument meets the test, and stop-profit
// orders when a quote reaches their stop loss, fixed or trailing take-profit.
//
// It runs only on the worker of the store's condition queue, one item at a time. Each walk
// holds the store's lock of the table it walks and sends with it held, so no window's change
// overlaps a test and its send.

#include <map>
#include <memory>
#include <string>

#include "core/ConditionOrder.h"
#include "core/SystemData.h"
#include "core/THandler.h"
#include "core/TradeData.h"

class CConditionOrderHandler : public CTHandler<TTradeData> {
  public:
    explicit CConditionOrderHandler(CSystemData& store);

    // Always 0: type 3 runs the status rule, type 5 the quote rules, type 0 is ignored.
    int OnTradeData(TTradeData* item) override;

    // The store's factory (CSystemData::SetConditionEngineFactory).
    static std::unique_ptr<CSystemData::TradeHandler> Make(CSystemData& store);

  private:
    void OnInstrumentStatus(const CTqxInstrumentStatusField* record);
    void RunPriceRule(const CTqxDepthMarketDataField& quote);
    void RunStopProfitRules(const CTqxDepthMarketDataField& quote);
    // Tests one waiting stop-profit order against the quote and sends it when it fires.
    void TestStopProfit(TStopProfitOrder& order, const CTqxDepthMarketDataField& quote);

    CSystemData& m_Store;
    // The last trading state seen per exchange and instrument ("" for a whole exchange).
    std::map<std::string, char, std::less<>> m_States;
};
