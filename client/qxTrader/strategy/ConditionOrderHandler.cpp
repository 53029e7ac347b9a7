/*
 * Tests locally held orders against each status notice or quote and passes those that fire to the
 * store for sending. OnTradeData picks the rule by item type: a notice goes to the parked orders,
 * a quote first to the price conditions and then to the stop-profit orders. Prices are compared as
 * whole numbers at a decimal scale, so rounding errors in doubles do not decide a trigger. What
 * carries over from one item to the next is the last state per key in m_States, and the Armed flag
 * and Extreme price kept in each stop-profit order.
 */
#include "strategy/ConditionOrderHandler.h"

#include <glog/logging.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/QuoteSnapshot.h"

namespace {

// The length is bounded by the array, so a field filled to its last character without a terminator
// is still read correctly. The view points into the array and must not outlive it.
template <std::size_t N>
std::string_view Text(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

// 10 to the power of the decimals a price format ("%.2lf") shows; 1 for none.
int ScaleOfFormat(const char* format) {
    // "%.2lf" gives 100 and "%.0lf" gives 1. Digits above 6 also fall back to 1.
    if (format == nullptr) return 1;
    const char* dot = std::strstr(format, "%.");
    if (dot == nullptr || dot[2] < '1' || dot[2] > '6') return 1;
    int scale = 1;
    for (char d = '1'; d <= dot[2]; ++d) scale *= 10;
    return scale;
}

// Whole units at the instrument's precision, so that 3000.4 + 4 x 0.2 equals 3001.2. False
// for a value that is not finite or too large for a whole number (llround's range): it never
// reaches a comparison.
bool Ticks(int scale, double price, long long& out) {
    // At scale 10, 3000.4 + 4 x 0.2 becomes 30012, the same as 3001.2. `out` is set only when the
    // result is true.
    const double x = RoundScaled(scale, price);
    if (!std::isfinite(x) || std::fabs(x) >= 9.0e18) return false;
    out = std::llround(x);
    return true;
}

// A quote's price the rules may test: a price (finite, above 0) in whole units.
bool QuoteTicks(int scale, double price, long long& out) {
    return IsPrice(price) && Ticks(scale, price, out);
}

// The quote's price by kind: 0 last, 1 the own side's queue price, else the opposite price.
// A closing buy queues on the bid side.
double QuotePrice(int kind, bool closingBuy, const CTqxDepthMarketDataField& quote) {
    // For a closing buy, kind 1 is the bid and any other nonzero kind the ask; for a closing sell
    // the two swap.
    if (kind == 0) return quote.LastPrice;
    const bool bid = kind == 1 ? closingBuy : !closingBuy;
    return bid ? quote.BidPrice1 : quote.AskPrice1;
}

}  // namespace

CConditionOrderHandler::CConditionOrderHandler(CSystemData& store) : m_Store(store) {}

std::unique_ptr<CSystemData::TradeHandler> CConditionOrderHandler::Make(CSystemData& store) {
    return std::make_unique<CConditionOrderHandler>(store);
}

int CConditionOrderHandler::OnTradeData(TTradeData* item) {
    if (item == nullptr || item->Type == 0) return 0;
    if (item->Type == TRADE_DATA_INSTRUMENT_STATUS) {
        OnInstrumentStatus(static_cast<const CTqxInstrumentStatusField*>(item->Record));
    } else if (item->Type == TRADE_DATA_MARKET_DATA) {
        if (item->Record == nullptr) return 0;
        // The quote thread writes the snapshot meanwhile: the rules read one whole quote.
        CTqxDepthMarketDataField quote;
        CQuoteSnapshot::Read(static_cast<const CTqxDepthMarketDataField*>(item->Record), quote);
        // Each rule takes and releases its own table lock, so this method does not hold the two
        // together.
        RunPriceRule(quote);
        RunStopProfitRules(quote);
    } else {
        LOG(ERROR) << "收到暂不能处理交易通知类型:" << item->Type;
    }
    return 0;
}

void CConditionOrderHandler::OnInstrumentStatus(const CTqxInstrumentStatusField* record) {
    if (record == nullptr) return;
    CTqxInstrumentStatusField notice;
    {
        // The reactor thread updates the record in place.
        std::lock_guard<std::mutex> lock(m_Store.m_InstrumentStatusLock);
        // Working on a copy lets the status lock go before the order lock is taken, so the two are
        // not nested here.
        notice = *record;
    }
    LOG(INFO) << "收到交易状态改变通知:" << Text(notice.ExchangeID) << "," << notice.InstrumentStatus;
    // Exchange "A" with instrument "b" gives "A/b", and an exchange-wide notice gives "A/", so
    // each keeps its own last state and one does not hide a change in the other.
    std::string key(Text(notice.ExchangeID));
    key += '/';
    key += Text(notice.InstrumentID);
    // The first notice for a key counts as a change too, so waiting parked orders can leave on it.
    const auto [state, first] = m_States.try_emplace(std::move(key), notice.InstrumentStatus);
    if (!first) {
        if (state->second == notice.InstrumentStatus) return;  // a repeat changes nothing
        state->second = notice.InstrumentStatus;
    }
    // An exchange-wide notice names no instrument.
    const std::string_view instrument = Text(notice.InstrumentID);
    std::lock_guard<std::recursive_mutex> lock(m_Store.m_ConditionOrderLock);
    for (const auto& order : m_Store.m_ConditionOrders) {
        // The new state itself is not examined: any change releases the matching orders.
        if (order->OrderStatus != CONDITION_STATUS_WAITING ||
            order->OrderType != CONDITION_PARKED_AUTO)
            continue;
        if (order->ExchangeID[0] != notice.ExchangeID[0]) continue;
        if (!instrument.empty() && Text(order->InstrumentID) != instrument) continue;
        // A failed send is logged and the walk goes on, so one refused order does not hold back
        // the rest.
        if (m_Store.SendConditionOrder(order->OrderID) != 0)
            LOG(ERROR) << "条件单(" << order->OrderID << ")发送失败";
    }
}

void CConditionOrderHandler::RunPriceRule(const CTqxDepthMarketDataField& quote) {
    const std::string_view instrument = Text(quote.InstrumentID);
    std::lock_guard<std::recursive_mutex> lock(m_Store.m_ConditionOrderLock);
    for (const auto& order : m_Store.m_ConditionOrders) {
        // Matches the instrument being watched, which is a separate field from the one traded, so
        // a quote of one contract can send an order for another.
        if (order->OrderStatus != CONDITION_STATUS_WAITING || order->OrderType != CONDITION_PRICE ||
            Text(order->CompareInstrumentID) != instrument)
            continue;
        double price;
        switch (order->PriceSource) {
            case CONDITION_SOURCE_LAST: price = quote.LastPrice; break;
            case CONDITION_SOURCE_BID: price = quote.BidPrice1; break;
            case CONDITION_SOURCE_ASK: price = quote.AskPrice1; break;
            default: continue;
        }
        // An empty side (or no trade yet) is no price: "<" must not fire on it; nor a broken
        // quote (inf, NaN) or one too large to compare.
        const int scale = order->PriceScale > 0 ? order->PriceScale : 1;
        long long units;
        if (!QuoteTicks(scale, price, units)) continue;
        // TriggerPrice is already in scaled units, which is why the log below divides it by the
        // scale. At scale 100 a trigger of 300050 means 3000.50: a price of 3000.5 meets ">=" but
        // not ">".
        const double x = static_cast<double>(units);
        const double trigger = order->TriggerPrice;
        bool fires;
        switch (order->Comparison) {
            case CONDITION_GREATER: fires = x > trigger; break;
            case CONDITION_GREATER_EQUAL: fires = x >= trigger; break;
            case CONDITION_LESS: fires = x < trigger; break;
            case CONDITION_LESS_EQUAL: fires = x <= trigger; break;
            // An unknown comparison does not fire, just as an unknown price source skips the
            // order.
            default: fires = false; break;
        }
        if (!fires) continue;
        const std::uint32_t id = order->OrderID;
        if (m_Store.SendConditionOrder(id) != 0) LOG(ERROR) << "条件单(" << id << ")发送失败";
        LOG(INFO) << "行情通知,条件单ID:" << id << ",合约:" << instrument
                  << ",最新价:" << quote.LastPrice << ",买一价:" << quote.BidPrice1
                  << ",卖一价:" << quote.AskPrice1 << ",触发价:" << trigger / scale << ",已触发";
    }
}

void CConditionOrderHandler::RunStopProfitRules(const CTqxDepthMarketDataField& quote) {
    const std::string_view instrument = Text(quote.InstrumentID);
    std::lock_guard<std::recursive_mutex> lock(m_Store.m_StopProfitOrderLock);
    const auto& byID = m_Store.m_StopProfitOrders.get<TSPOrderIDIndex>();
    for (const auto& order : byID) {
        if (order->OrderType != CONDITION_STOP_PROFIT ||
            order->OrderStatus != CONDITION_STATUS_WAITING || Text(order->InstrumentID) != instrument)
            continue;
        TestStopProfit(*order, quote);
    }
}

// Checks run in a fixed order: stop loss, arming, fixed take-profit, then trailing. An order that
// does not fire may still leave with a new Armed or Extreme, which the next quote builds on.
void CConditionOrderHandler::TestStopProfit(TStopProfitOrder& order,
                                            const CTqxDepthMarketDataField& quote) {
    const bool closingBuy = order.Direction == '0';  // closes a short position
    const TStopProfitParam& param = order.Param;
    // The price that triggers and the price that is sent are chosen separately, by TrigerPriceType
    // here and OrderPriceType below.
    const double reference = QuotePrice(param.TrigerPriceType, closingBuy, quote);
    const CTqxInstrumentField* instrument = m_Store.GetInstrument(order.InstrumentID);
    if (instrument == nullptr) return;
    const double tick = instrument->PriceTick;
    const double base = order.Price;
    const int scale = ScaleOfFormat(m_Store.GetPriceFormat(order.InstrumentID));
    long long ref;
    // A quote without a usable price leaves Armed and Extreme untouched.
    if (!QuoteTicks(scale, reference, ref)) return;
    // The levels of the rules; a level that is no number (a broken fill price or tick) fires
    // nothing.
    long long stop, level;
    // A short position loses when the price rises, so its stop lies above the fill price and its
    // profit level below; a long one is the mirror. With a fill at 3000, tick 0.2, StopTick 10 and
    // FixedTick 20, the short has stop 3002 and level 2996, the long 2998 and 3004.
    const double sign = closingBuy ? 1 : -1;
    if (!Ticks(scale, base + sign * param.StopTick * tick, stop) ||
        !Ticks(scale, base - sign * param.FixedTick * tick, level))
        return;
    long long extreme = 0, moved = 0;
    // The trailing line is worked out afresh from the stored Extreme on each quote. For a short
    // whose lowest price was 2990, a MoveTick of 5 at tick 0.2 puts it at 2991.
    if (order.HasExtreme && (!Ticks(scale, order.Extreme, extreme) ||
                             !Ticks(scale, order.Extreme + sign * param.MoveTick * tick, moved)))
        return;

    const char* fired = nullptr;
    bool endsTriggered = false;
    if (closingBuy) {
        if (ref > stop) {
            fired = "行情通知,空头止损条件单触发，条件单ID:";
        } else {
            // Armed is not cleared here, so once the level is reached the order remembers it. With
            // level 2996, a price of 2996 arms and a later 2996.2 fires the fixed take-profit.
            if (ref <= level) order.Armed = true;
            if (order.Armed) {
                if (ref > level) {
                    fired = "行情通知,空头固定止盈条件单触发，条件单ID:";
                } else if (!order.HasExtreme || extreme > ref) {
                    // Kept as the raw price and scaled again on the next quote. A quote that sets
                    // a new extreme cannot fire the trailing rule, and `moved` has no meaning
                    // until one exists.
                    order.Extreme = reference;
                    order.HasExtreme = true;
                } else if (ref >= moved) {
                    fired = "行情通知,空头移动止盈条件单触发，条件单ID:";
                    endsTriggered = true;
                }
            }
        }
    } else {
        // The mirror for a long position: the stop is below, Extreme is the highest price since
        // arming, and a fall from it to the trailing line fires.
        if (ref < stop) {
            fired = "行情通知,多头止损条件单触发，条件单ID:";
            endsTriggered = true;
        } else {
            if (ref >= level) order.Armed = true;
            if (order.Armed) {
                if (ref < level) {
                    fired = "行情通知,多头固定止盈条件单触发，条件单ID:";
                } else if (!order.HasExtreme || extreme < ref) {
                    order.Extreme = reference;
                    order.HasExtreme = true;
                } else if (ref <= moved) {
                    fired = "行情通知,多头移动止盈条件单触发，条件单ID:";
                }
            }
        }
    }
    if (fired == nullptr) return;
    LOG(INFO) << fired << order.OrderID << ",合约:" << Text(order.InstrumentID)
              << ",开仓均价:" << base << ",最新价:" << quote.LastPrice
              << ",买一价:" << quote.BidPrice1 << ",卖一价:" << quote.AskPrice1
              << ",触发价:" << reference << (endsTriggered ? ",已触发" : "");

    const double q = QuotePrice(param.OrderPriceType, closingBuy, quote);
    // Slippage moves the price toward the other side, up for a buy and down for a sell: an ask of
    // 2991 with SendTick 2 at tick 0.2 is sent as 2991.4. When the chosen side has no price, the
    // day's limit price is used without slippage.
    const double slippage = param.SendTick * tick;
    double price;
    if (closingBuy)
        price = IsPrice(q) ? q + slippage : quote.UpperLimitPrice;
    else
        price = IsPrice(q) ? q - slippage : quote.LowerLimitPrice;
    // At the instrument's precision: 3000.4 - 2 x 0.2 is sent as 3000.0, not 2999.9999999999995.
    price = RoundScaled(scale, price) / scale;
    // Catches a limit price or slippage that is not finite. Returning here leaves Armed and
    // Extreme as this quote set them.
    if (!std::isfinite(price)) {
        LOG(ERROR) << "止盈止损条件单(" << order.OrderID << ")报单价格无效，不发送";
        return;
    }
    if (m_Store.SendStopProfitOrder(price, order.OrderID, order.Volume) != 0)
        LOG(ERROR) << "止盈止损条件单(" << order.OrderID << ")发送失败";
}
