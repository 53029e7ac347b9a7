#pragma once
// The stop-profit records the tests of the day's order file start from.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/ConditionOrder.h"
#include "core/SystemData.h"

namespace stopprofittest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A waiting order protecting a long of `volume` bought at `base` (so it sells) for account
// A001 of trader T001 on exchange '3': fixed take-profit 5 ticks, trailing 3, stop-loss 4, no
// slippage, on the last price.
inline std::shared_ptr<TStopProfitOrder> LongOrder(std::uint32_t id, const char* instrument, double base,
                                                   int volume = 1) {
    auto o = std::make_shared<TStopProfitOrder>();
    o->OrderID = id;
    o->OrderType = CONDITION_STOP_PROFIT;
    o->Direction = '1';
    o->OffsetFlag = '1';
    o->HedgeFlag = '1';
    o->Price = base;
    o->Volume = volume;
    o->ExchangeID[0] = '3';
    std::snprintf(o->InstrumentID, sizeof o->InstrumentID, "%s", instrument);
    std::snprintf(o->AccountID, sizeof o->AccountID, "A001");
    std::snprintf(o->UserID, sizeof o->UserID, "T001");
    std::snprintf(o->TrigTime, sizeof o->TrigTime, "09:30:05");
    o->Param.FixedTick = 5;
    o->Param.MoveTick = 3;
    o->Param.StopTick = 4;
    return o;
}

// A store that knows the instrument (exchange '3', tick 1), as after a login.
inline std::unique_ptr<CSystemData> StoreKnowing(const char* instrumentID) {
    auto store = std::make_unique<CSystemData>();
    auto instrument = std::make_shared<CTqxInstrumentField>();
    std::snprintf(instrument->InstrumentID, sizeof instrument->InstrumentID, "%s", instrumentID);
    std::snprintf(instrument->ExchangeID, sizeof instrument->ExchangeID, "3");
    std::snprintf(instrument->ProductID, sizeof instrument->ProductID, "%.2s", instrumentID);
    instrument->PriceTick = 1;
    store->AddFutureInstrument(instrument);
    return store;
}

}  // namespace stopprofittest
