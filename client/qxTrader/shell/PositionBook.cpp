/*
 * Keeps the store's positions in step with quotes, order returns, trades and cancels. An order
 * return freezes the volume it may use up, each trade moves volume and releases its share, and a
 * cancel releases what was left untraded, so the three must choose the same position and the same
 * frozen field. For closes split between yesterday and today, m_CloseSplits carries the division
 * from the order to its trades and its cancel. Volumes, prices and profits are updated under
 * m_PositionLock, and the hand-over threads are told after it is released. Nothing is processed
 * before the store's initial data is ready.
 */
#include "shell/PositionBook.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/CoreGlobals.h"
#include "core/ExchangeRules.h"
#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/QuoteSnapshot.h"
#include "core/SystemData.h"
#include "shell/HandOverThreads.h"
#include "settings/Options.h"
#include "settings/OrderErrorPrompts.h"

namespace {

// A price below this counts as missing, and the code falls back to another one. Negative prices
// fall under it too.
constexpr double kNoPrice = 1e-6;
// Kinds of the RFQ queue for a two-sided quote whose order was cancelled or traded.
constexpr int kRfqQuoteCancelled = 20;
constexpr int kRfqQuoteTraded = 21;

// A view of a fixed-size field up to its terminator, or the whole array when there is none. It
// does not own the text, so the field must outlive it.
template <std::size_t N>
std::string_view Text(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Open: buy long, sell short; every close the other way round.
char PositionDirection(char direction, char offset) {
    // Directions are '0' for buy; the result is '2' for long and '3' for short. A sell with offset
    // '1' therefore gives '2', the long position being closed. Passing '1' instead of '0' as the
    // offset yields the opposite side of an opening order, which the callers use for netting.
    const bool buy = direction == '0';
    if (offset == '0') return buy ? '2' : '3';
    return buy ? '3' : '2';
}

// On these two exchanges an opening trade first reduces a position held in the other direction, so
// the callers also look up that opposite record.
bool IsCmeOrLme(char exchange) { return exchange == 'A' || exchange == 'B'; }

// Never goes below zero: releasing 5 from 3 frozen leaves 0, not -2, so a release larger than what
// was frozen cannot inflate the free volume computed later.
void Release(int& frozen, int volume) { frozen = std::max(0, frozen - volume); }

// A position filed by a query carries its average price in PositionPrice only; the
// bookkeeping averages from it and leaves both the same.
void AdoptQueriedPrice(CTqxInvestorPositionField& p) {
    if (p.AvgPrice == 0 && p.PositionPrice != 0) p.AvgPrice = p.PositionPrice;
}

// What of an order the bookkeeping reads, copied under the order lock: the reactor thread
// writes the filed order in place.
struct TOrderView {
    char InvestorID[13];
    char InstrumentID[81];
    char BrokerID[11];
    char ClientID[17];
    char TradingDay[9];
    char OrderSysID[21];
    char ExchangeID[9];
    char Direction;
    char Offset;
    char Hedge;
    int VolumeTotalOriginal;
    int VolumeTotal;
};

// Each copy takes the size of the view's array, so no array in TOrderView may be larger than its
// counterpart in the order. Only the first character of the combined offset and hedge flags is
// used.
TOrderView ViewOf(const CTqxOrderField& o) {
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    TOrderView v{};
    std::memcpy(v.InvestorID, o.InvestorID, sizeof v.InvestorID);
    std::memcpy(v.InstrumentID, o.InstrumentID, sizeof v.InstrumentID);
    std::memcpy(v.BrokerID, o.BrokerID, sizeof v.BrokerID);
    std::memcpy(v.ClientID, o.ClientID, sizeof v.ClientID);
    std::memcpy(v.TradingDay, o.TradingDay, sizeof v.TradingDay);
    std::memcpy(v.OrderSysID, o.OrderSysID, sizeof v.OrderSysID);
    std::memcpy(v.ExchangeID, o.ExchangeID, sizeof v.ExchangeID);
    v.Direction = o.Direction;
    v.Offset = o.CombOffsetFlag[0];
    v.Hedge = o.CombHedgeFlag[0];
    v.VolumeTotalOriginal = o.VolumeTotalOriginal;
    v.VolumeTotal = o.VolumeTotal;
    return v;
}

// Profit of closing `volume` at `price`, and the position's profit at its last price.
struct TCloseProfit {
    double close;
    double position;
};
// The position must already be reduced when this is called, because the second figure uses what
// remains. A long position at average 100 with multiple 10 that closes 2 at 105 makes 5 * 2 * 10 =
// 100; with 3 left and a last price of 104 the remainder shows 4 * 3 * 10 = 120. For a short
// position both differences change sign.
TCloseProfit CloseProfit(const CTqxInvestorPositionField& p, double price, int volume, int multiple) {
    const bool isLong = p.PosiDirection == '2';
    const double d = isLong ? price - p.AvgPrice : p.AvgPrice - price;
    const double f = isLong ? p.LastPrice - p.AvgPrice : p.AvgPrice - p.LastPrice;
    return {multiple * d * volume, f * p.Position * multiple};
}

// A close of today's volume ('1' and '3' elsewhere, the today part of a split close).
void CloseToday(CTqxInvestorPositionField& p, double price, int volume, int multiple) {
    // A split close may have no part for today; the return then leaves the figures as the
    // yesterday part set them.
    if (volume <= 0) return;
    p.TodayPosition -= volume;
    p.Position -= volume;
    Release(p.TodayFrozen, volume);
    p.TodayCloseVolume += volume;
    p.TodayCloseAmount += volume * price * multiple;
    const TCloseProfit profit = CloseProfit(p, price, volume, multiple);
    p.PositionProfit = profit.position;
    p.CloseProfit += profit.close;
    p.TodayCloseProfit += profit.close;
}

// A close of yesterday's volume ('4', the yesterday part of a split close).
void CloseYesterday(CTqxInvestorPositionField& p, double price, int volume, int multiple) {
    if (volume <= 0) return;
    p.YdPosition -= volume;
    p.Position -= volume;
    Release(p.YdFrozen, volume);
    p.YdCloseVolume += volume;
    p.YdCloseAmount += volume * price;
    const TCloseProfit profit = CloseProfit(p, price, volume, multiple);
    p.PositionProfit = profit.position;
    p.CloseProfit += profit.close;
    p.YdCloseProfit += profit.close;
}

// The price a newly started position is valued at: the last price of the filed quote, or the
// trade's own price when there is no quote or it has no last price yet. The quote is copied
// through CQuoteSnapshot before any field is read.
double NewPositionPrice(CSystemData* store, const char* instrument, double tradePrice) {
    const CTqxDepthMarketDataField* record = store->GetDepthMarketData(instrument);
    if (record == nullptr) return tradePrice;
    CTqxDepthMarketDataField quote;
    CQuoteSnapshot::Read(record, quote);
    return quote.LastPrice < kNoPrice ? tradePrice : quote.LastPrice;
}

}  // namespace

CPositionBook::CPositionBook(CSystemData* store, CHandOverThreads& threads)
    : m_pSystemData(store), m_Threads(threads) {}

int CPositionBook::OnTradeData(TTradeData* data) {
    // Records that arrive before the initial data is ready are dropped here, not kept for later.
    if (data == nullptr || m_pSystemData == nullptr || m_pSystemData->m_bInitDataReady.load() == 0) return 0;
    switch (data->Type) {
        case TRADE_DATA_MARKET_DATA:
            UpdateFloatingProfit(static_cast<const CTqxDepthMarketDataField*>(data->Record));
            break;
        case TRADE_DATA_ORDER_ACTION:
        case TRADE_DATA_ORDER_ACTION_ERR:
            // A cancel that was not sent or was refused reaches the order lists as a failed
            // cancel, so that a modification waiting on it is dropped.
            if (data->ErrorID != 0) m_Threads.PushOrderUpdate(data->Record, TRADE_DATA_ORDER_ACTION_RTN);
            OrderUpdate(static_cast<CTqxOrderField*>(data->Record), data->Type);
            ErrorPrompts(*data);
            break;
        case TRADE_DATA_ORDER_INSERT:
        case TRADE_DATA_ORDER_INSERT_RSP:
        case TRADE_DATA_ORDER_INSERT_ERR:
            OrderUpdate(static_cast<CTqxOrderField*>(data->Record), data->Type);
            ErrorPrompts(*data);
            break;
        case TRADE_DATA_ORDER_RTN:
            // The position is frozen before the order goes to the lists. A return that carries an
            // error freezes nothing but still updates the lists and may prompt.
            if (data->ErrorID == 0) OnOrderReturnPosition(static_cast<CTqxOrderField*>(data->Record));
            OrderUpdate(static_cast<CTqxOrderField*>(data->Record), data->Type);
            ErrorPrompts(*data);
            break;
        case TRADE_DATA_TRADE_RTN:
            OnTradePosition(static_cast<const CTqxTradeField*>(data->Record));
            break;
        case TRADE_DATA_ORDER_ACTION_RTN:
            // Only a successful cancel releases frozen volume. A failed one leaves the order
            // working, so its volume stays frozen and the lists just hear of the failure.
            if (data->ErrorID == 0) {
                OnCancelReturnPosition(static_cast<CTqxOrderField*>(data->Record));
                OrderUpdate(static_cast<CTqxOrderField*>(data->Record), data->Type);
            } else {
                m_Threads.PushOrderUpdate(data->Record, TRADE_DATA_ORDER_ACTION_RTN);
                ErrorPrompts(*data);
            }
            break;
        default:
            break;
    }
    return 0;
}

// Revalues the positions of one instrument, on either side, at a new quote. With multiple 10 and
// price 102, a long position of 3 at average 100 shows 3 * 2 * 10 = 60, a short one -60. Without a
// last price the previous settlement price is used. An instrument that is not in the store is
// skipped.
void CPositionBook::UpdateFloatingProfit(const CTqxDepthMarketDataField* snapshot) {
    if (snapshot == nullptr) return;
    CTqxDepthMarketDataField quote;
    CQuoteSnapshot::Read(snapshot, quote);
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(quote.InstrumentID);
    if (instrument == nullptr) return;
    const double price = quote.LastPrice < kNoPrice ? quote.PreSettlementPrice : quote.LastPrice;
    const int m = instrument->VolumeMultiple;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        const auto& byInstrument = m_pSystemData->m_Positions.get<1>();
        // Index 1 is looked up by instrument, so the range covers the records of that instrument
        // whatever their account, direction or hedge flag.
        for (auto [it, end] = byInstrument.equal_range(Text(quote.InstrumentID)); it != end; ++it) {
            CTqxInvestorPositionField& p = **it;
            AdoptQueriedPrice(p);
            p.LastPrice = price;
            // Records without volume get the new last price but keep their profit; OnTradePosition
            // sets it to zero when the volume runs out.
            if (p.Position > 0)
                p.PositionProfit = p.Position * (p.PosiDirection == '2' ? price - p.AvgPrice : p.AvgPrice - price) * m;
        }
    }
    m_Threads.SetCount(PUBLIC_POSITIONS, m_pSystemData->GetPositionCount());
}

void CPositionBook::OrderUpdate(CTqxOrderField* order, int type) {
    if (order == nullptr) return;
    // Pushed with kind 0 whatever the type, unlike the failed cancels, which go out as
    // TRADE_DATA_ORDER_ACTION_RTN.
    m_Threads.PushOrderUpdate(order, 0);
    char hedge;
    {
        // The reactor thread may be writing this order, so the flag is read under the order lock.
        // The lock is released before the dialog is called.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        hedge = order->CombHedgeFlag[0];
    }
    if (hedge != '4' && hedge != '5') return;
    // '4' deferred delivery, '5' neutral position: each to its own declaration dialog.
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        if (CDeferredDeliveryService* dialog = frame->DeferredDeliveryDialog(hedge == '4' ? 0 : 1))
            dialog->OnOrderData(order, type);
    }
}

// Shows a prompt for a failed insert or a failed cancel, each under its own setting, which must be
// 1. The record is read as an order, so this may only be called for the types whose record is one.
void CPositionBook::ErrorPrompts(const TTradeData& data) {
    if (data.ErrorID == 0 || data.Record == nullptr) return;
    const auto& order = *static_cast<const CTqxOrderField*>(data.Record);
    const char* text = data.ErrorMsg != nullptr ? data.ErrorMsg : "";
    CTqxOrderField copy;
    {
        // The prompt works from a copy, so the order lock is not held while it is filled and the
        // reactor thread can go on writing the order.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        copy = order;
    }
    switch (data.Type) {
        case TRADE_DATA_ORDER_INSERT:
        case TRADE_DATA_ORDER_INSERT_RSP:
        case TRADE_DATA_ORDER_RTN:
        case TRADE_DATA_ORDER_INSERT_ERR:
            if (g_nErrorPrompt == 1) FillInsertErrorPrompt(copy, data.ErrorID, text);
            break;
        case TRADE_DATA_ORDER_ACTION:
        case TRADE_DATA_ORDER_ACTION_RTN:
        case TRADE_DATA_ORDER_ACTION_ERR:
            if (g_nCancelError == 1) FillCancelErrorPrompt(copy, data.ErrorID, text);
            break;
        default:
            break;
    }
}

// Finds the position for the key or, for an opening only, files a new one. A close without a
// position is logged with `missingText` and gives null, since there is no volume to take it from.
// Callers must handle null. A `tradePrice` of 0, as an order return passes, leaves the prices of
// the new record at zero until a trade arrives.
CTqxInvestorPositionField* CPositionBook::FindOrCreate(const char* account, const char* instrument,
                                                       const char* clientID, char direction, char hedge,
                                                       char exchange, const char* tradingDay, bool opening,
                                                       const char* missingText, double tradePrice) {
    CTqxInvestorPositionField* p =
        m_pSystemData->FindInvestorPosition(account, instrument, clientID, direction, hedge);
    if (p != nullptr) return p;
    if (!opening) {
        LOG(ERROR) << missingText << account << "," << instrument << "," << direction;
        return nullptr;
    }
    // Checked before filing, so that no position is created for an instrument the store does not
    // know.
    if (m_pSystemData->GetInstrument(instrument) == nullptr) {
        LOG(ERROR) << "合约不存在：" << instrument;
        return nullptr;
    }
    auto made = std::make_shared<CTqxInvestorPositionField>();
    made->ExchangeID = exchange;
    CopyFixedString<12>(made->InvestorID, account);
    CopyFixedString<80>(made->InstrumentID, instrument);
    CopyFixedString<10>(made->BrokerID, m_pSystemData->BrokerID);
    made->PosiDirection = direction;
    made->HedgeFlag = hedge;
    made->PositionDate = '1';
    CopyFixedString<8>(made->TradingDay, tradingDay);
    CopyFixedString<16>(made->ClientID, clientID);
    if (tradePrice > 0) made->AvgPrice = made->OpenPrice = made->LastPrice = made->TodayOpenAvgPrice = tradePrice;
    m_pSystemData->UpdateInvestorPosition(made);
    // Another writer may have filed the same key first; the filed record is the one to keep.
    return m_pSystemData->FindInvestorPosition(account, instrument, clientID, direction, hedge);
}

// Tells the hand-over threads that positions changed and queues a position query for this
// instrument and account. The callers run it last, after releasing m_PositionLock; their early
// returns skip it.
void CPositionBook::Touched(const char* instrumentID, const char* investorID, const char* brokerID,
                            bool trade) {
    if (trade) {
        std::size_t trades;
        {
            // The trade list has its own lock, held just long enough to read the size and not
            // while the count is handed over.
            std::lock_guard<std::mutex> lock(m_pSystemData->m_TradeLock);
            trades = m_pSystemData->m_Trades.size();
        }
        m_Threads.SetCount(PUBLIC_TRADES, static_cast<int>(trades));
    }
    m_Threads.SetCount(PUBLIC_POSITIONS, m_pSystemData->GetPositionCount());
    m_Threads.AddPositionQuery(instrumentID, investorID, brokerID);
}

// Freezes the whole original volume of an order. The volume is added to what is already frozen, so
// a second call for the same order would freeze it twice.
void CPositionBook::OnOrderReturnPosition(CTqxOrderField* order) {
    if (order == nullptr) return;
    const TOrderView o = ViewOf(*order);
    if (o.Hedge == '5') return;
    const char exchange = o.ExchangeID[0];
    // A deferred delivery declaration uses the position it declares for, filed under hedge flag
    // '1'. Passing offset '0' makes a buy point at the long side and a sell at the short side. It
    // never creates a position.
    const bool declaration = o.Hedge == '4';
    const char direction = PositionDirection(o.Direction, declaration ? '0' : o.Offset);
    const char hedge = declaration ? '1' : o.Hedge;
    CTqxInvestorPositionField* p =
        FindOrCreate(o.InvestorID, o.InstrumentID, o.ClientID, direction, hedge, exchange, o.TradingDay,
                     !declaration && o.Offset == '0', declaration ? "递延交割回报查不到持仓：" : "平仓时持仓不存在：", 0);
    if (p == nullptr) return;
    CTqxInvestorPositionField* opposite = nullptr;
    if (exchange != '9' && o.Offset == '0' && IsCmeOrLme(exchange))
        opposite = m_pSystemData->FindInvestorPosition(o.InvestorID, o.InstrumentID, o.ClientID,
                                                       PositionDirection(o.Direction, '1'), hedge);
    const int v = o.VolumeTotalOriginal;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        // On exchange '9' the direction alone decides: a buy freezes OpenFrozen, anything else
        // YdFrozen. The offset is not looked at, and the trade and cancel methods choose the field
        // in the same way.
        if (exchange == '9') {
            (o.Direction == '0' ? p->OpenFrozen : p->YdFrozen) += v;
        } else {
            switch (o.Offset) {
                case '0':
                    p->OpenFrozen += v;
                    // With nothing held on its own side the order would net against the opposite
                    // position, so that volume is frozen too, but never more than exists: 1 frozen
                    // plus an order of 5 against a position of 4 gives 4.
                    if (opposite != nullptr && p->Position <= 0)
                        opposite->TodayFrozen = std::min(opposite->TodayFrozen + v, opposite->Position);
                    break;
                case '1':
                    if (IsCloseTodayExchange(o.ExchangeID)) {
                        // Yesterday's free volume first, the rest from today's; the trades and
                        // the cancel release the same split.
                        const int freeYesterday = std::max(0, p->YdPosition - p->YdFrozen);
                        // With 5 from yesterday, 2 of them frozen, an order of 4 freezes the 3
                        // free ones and 1 of today's, and the split is kept as {3, 1}.
                        const int yesterday = std::min(v, freeYesterday);
                        p->YdFrozen += yesterday;
                        p->TodayFrozen += v - yesterday;
                        // The key is the address of the order record, so a trade finds the split
                        // only when FindOrderBySysID returns this same record.
                        m_CloseSplits[order] = TCloseSplit{yesterday, v - yesterday};
                    } else {
                        p->TodayFrozen += v;
                    }
                    break;
                case '3':
                    p->TodayFrozen += v;
                    break;
                case '4':
                    p->YdFrozen += v;
                    break;
                default:
                    LOG(ERROR) << "暂不能处理的开平仓类型" << o.Offset;
                    // An unknown offset has frozen nothing, so there is no change to report and
                    // Touched is skipped.
                    return;
            }
        }
    }
    Touched(o.InstrumentID, o.InvestorID, o.BrokerID, false);
}

// Updates the side of a two-sided quote that this order belongs to. `volume` means different
// things: for a trade it is the amount just matched, for a cancel the amount left unmatched. An
// order that belongs to no quote changes nothing and notifies nobody.
void CPositionBook::UpdateRfqQuote(const char* exchange, const char* orderSysID, char direction, int volume,
                                   bool cancelled) {
    const bool buy = direction == '0';
    TRFQOrderRecord* found = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQOrderMutex);
        auto& table = m_pSystemData->m_RFQOrders;
        const std::string_view key(orderSysID, strnlen(orderSysID, 21));
        // Order numbers are matched together with the exchange, because the index is searched by
        // number alone. The number is compared again on the record itself.
        auto look = [&](auto& index, auto member) {
            for (auto [it, end] = index.equal_range(key); it != end; ++it) {
                if ((*it)->ExchangID != exchange[0] || Text((*it).get()->*member) != key) continue;
                return it->get();
            }
            return static_cast<TRFQOrderRecord*>(nullptr);
        };
        found = buy ? look(table.template get<2>(), &TRFQOrderRecord::BSysOrderNo)
                    : look(table.template get<3>(), &TRFQOrderRecord::SSysOrderNo);
        if (found == nullptr) return;
        // A cancel sets the figures outright: a quote of 10 with 4 remaining gets 6 matched. A
        // trade moves them step by step: 3 more matched, 3 fewer remaining.
        if (cancelled) {
            if (buy) {
                found->BQtyRemain = volume;
                found->BMatchQty = found->BQty - volume;
            } else {
                found->SQtyRemain = volume;
                found->SMatchQty = found->SQty - volume;
            }
        } else if (buy) {
            found->BMatchQty += volume;
            found->BQtyRemain -= volume;
        } else {
            found->SMatchQty += volume;
            found->SQtyRemain -= volume;
        }
    }
    m_Threads.PushRfqUpdate(found, cancelled ? kRfqQuoteCancelled : kRfqQuoteTraded);
}

// Books a trade: volumes, average price, amounts and profits of the position it opens or closes.
// The quote side is updated before the position is looked up, so it is kept current even when a
// close finds no position.
void CPositionBook::OnTradePosition(const CTqxTradeField* trade) {
    if (trade == nullptr) return;
    const CTqxTradeField& t = *trade;  // filed once, not written afterwards
    const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(t.InstrumentID);
    if (instrument == nullptr) {
        LOG(ERROR) << "合约不存在：" << t.InstrumentID;
        return;
    }
    const int m = instrument->VolumeMultiple;
    const double price = t.Price;
    const int v = t.Volume;
    const char exchange = t.ExchangeID[0];
    UpdateRfqQuote(t.ExchangeID, t.OrderSysID, t.Direction, v, false);

    const bool opening = t.OffsetFlag == '0';
    const char direction = PositionDirection(t.Direction, t.OffsetFlag);
    CTqxInvestorPositionField* p = FindOrCreate(t.InvestorID, t.InstrumentID, t.ClientID, direction, t.HedgeFlag,
                                                exchange, t.TradingDay, opening, "平仓时持仓不存在：", price);
    if (p == nullptr) return;
    CTqxInvestorPositionField* opposite = nullptr;
    if (exchange != '9' && opening && IsCmeOrLme(exchange))
        opposite = m_pSystemData->FindInvestorPosition(t.InvestorID, t.InstrumentID, t.ClientID,
                                                       PositionDirection(t.Direction, '1'), t.HedgeFlag);
    // A close on a close-today exchange takes yesterday's part of its order's split first.
    const CTqxOrderField* order = nullptr;
    // The order is needed only to find its split. It and the opening price are looked up before
    // m_PositionLock is taken.
    if (exchange != '9' && t.OffsetFlag == '1' && IsCloseTodayExchange(t.ExchangeID))
        order = m_pSystemData->FindOrderBySysID(t.ExchangeID, t.OrderSysID);
    const double newPrice = opening ? NewPositionPrice(m_pSystemData, t.InstrumentID, price) : 0;

    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        // Must come before the bookkeeping. A queried position may have its price in PositionPrice
        // only, and the assignment at the end would otherwise overwrite it with a zero average.
        AdoptQueriedPrice(*p);
        if (opposite != nullptr) AdoptQueriedPrice(*opposite);
        if (exchange == '9') {
            if (t.Direction == '0') {
                Release(p->OpenFrozen, v);
                p->Position += v;
                p->OpenVolume += v;
                // The averages are weighted by today's volume before this trade, so TodayPosition
                // is written after them. With 2 at 100 and 3 bought at 110 the average becomes
                // (200 + 330) / 5 = 106.
                const int p0 = p->TodayPosition;
                p->TodayOpenAvgPrice = (p0 * p->TodayOpenAvgPrice + v * price) / (p0 + v);
                p->TodayHoldAvgPrice = (p0 * p->TodayHoldAvgPrice + v * price) / (p0 + v);
                p->TodayPosition = p0 + v;
                p->OpenAmount += v * price;
            } else {
                p->YdPosition -= v;
                p->Position -= v;
                Release(p->YdFrozen, v);
                p->YdCloseVolume += v;
                p->YdCloseAmount += v * price;
                const bool isLong = p->PosiDirection == '2';
                const double d = isLong ? price - p->AvgPrice : p->AvgPrice - price;
                // The floating profit here is measured from FloatRefPrice, while the closing
                // profit is measured from the average price.
                const double f = isLong ? p->LastPrice - p->FloatRefPrice : p->FloatRefPrice - p->LastPrice;
                p->PositionProfit = f * p->Position * m;
                p->CloseProfit += m * d * v;
                p->YdCloseProfit += m * d * v;
            }
        } else {
            switch (t.OffsetFlag) {
                case '0': {
                    // Netting can leave a side below zero, as the branch further down shows. A new
                    // opening on that side starts from zero instead of filling the gap first.
                    if (p->Position < 0) {
                        p->Position = p->TodayPosition = 0;
                        p->OpenPrice = price;
                    }
                    p->OpenAmount += v * price;
                    p->TodayPosition += v;
                    p->OpenVolume += v;
                    CTqxInvestorPositionField* valued = p;
                    bool isNew = false;
                    // Netting applies only while the trade's own side is empty. Against an
                    // opposite position of 5, a trade of 3 leaves 2 there, and that record is the
                    // one revalued. Against 3, a trade of 5 uses it up and the remaining 2 open on
                    // the trade's own side at the trade price.
                    if (IsCmeOrLme(exchange) && p->Position == 0) {
                        if (opposite != nullptr && opposite->Position > 0) {
                            opposite->Position -= v;
                            if (opposite->Position >= 0) {
                                if (v >= opposite->TodayFrozen) opposite->TodayFrozen = 0;
                                else opposite->TodayFrozen -= v;
                                opposite->TodayPosition = opposite->Position;
                                valued = opposite;
                            } else {
                                opposite->TodayFrozen = 0;
                                p->TodayPosition = p->Position = -opposite->Position;
                                p->AvgPrice = price;
                                isNew = true;
                            }
                        } else {
                            p->AvgPrice = price;
                            p->Position = v;
                            isNew = true;
                        }
                    } else {
                        if (!IsCmeOrLme(exchange)) Release(p->OpenFrozen, v);
                        // The average is taken before the volume is added: 2 at 100 and 2 more at
                        // 110 give (200 + 220) / 4 = 105. The position equals the trade's volume
                        // afterwards only if it was empty before, which marks it as new.
                        p->AvgPrice = (p->Position * p->AvgPrice + v * price) / (p->Position + v);
                        p->Position += v;
                        isNew = p->Position == v;
                    }
                    // A position that starts here is valued at the current price at once, without
                    // waiting for the next quote to set its last price.
                    if (isNew) p->LastPrice = newPrice;
                    const bool isLong = valued->PosiDirection == '2';
                    valued->PositionProfit = valued->Position *
                                             (isLong ? valued->LastPrice - valued->AvgPrice
                                                     : valued->AvgPrice - valued->LastPrice) *
                                             m;
                    break;
                }
                case '1':
                    if (IsCloseTodayExchange(t.ExchangeID)) {
                        int yesterday;
                        if (order != nullptr) {
                            // A split of {3, 1} with a trade of 2 takes 2 from yesterday and
                            // leaves {1, 1}; the next trade of 2 takes 1 from each and the entry
                            // is removed. Without an entry the frozen volume of yesterday serves
                            // as the guide: 4 traded with 3 frozen gives 3 and 1.
                            if (auto split = m_CloseSplits.find(order); split != m_CloseSplits.end()) {
                                yesterday = std::min(v, split->second.yesterday);
                                split->second.yesterday -= yesterday;
                                split->second.today = std::max(0, split->second.today - (v - yesterday));
                                if (split->second.yesterday == 0 && split->second.today == 0)
                                    m_CloseSplits.erase(split);
                            } else {
                                yesterday = std::min(v, std::max(0, p->YdFrozen));
                            }
                        } else {
                            yesterday = std::min(v, std::max(0, p->YdFrozen));
                        }
                        CloseYesterday(*p, price, yesterday, m);
                        CloseToday(*p, price, v - yesterday, m);
                    } else {
                        CloseToday(*p, price, v, m);
                    }
                    break;
                case '3':
                    CloseToday(*p, price, v, m);
                    break;
                case '4':
                    CloseYesterday(*p, price, v, m);
                    break;
                default:
                    LOG(ERROR) << "暂不能处理的开平仓标志" << t.OffsetFlag;
                    return;
            }
        }
        // A side without volume has no floating profit, whatever the steps above computed for it.
        if (p->Position < 1) p->PositionProfit = 0;
        p->PositionPrice = p->AvgPrice;
        if (opposite != nullptr) opposite->PositionPrice = opposite->AvgPrice;
    }
    Touched(t.InstrumentID, t.InvestorID, t.BrokerID, true);
}

// Releases what the order still had frozen. VolumeTotal is the untraded rest: of an order of 10
// with 6 traded, the trades have dealt with 6 and this call handles the other 4. It only looks a
// position up and never creates one, as there would be nothing to release.
void CPositionBook::OnCancelReturnPosition(CTqxOrderField* order) {
    if (order == nullptr) return;
    const TOrderView o = ViewOf(*order);
    if (o.Hedge == '5') return;
    const bool declaration = o.Hedge == '4';
    const char exchange = o.ExchangeID[0];
    const int r = o.VolumeTotal;
    if (!declaration) UpdateRfqQuote(o.ExchangeID, o.OrderSysID, o.Direction, r, true);
    const char direction = PositionDirection(o.Direction, declaration ? '0' : o.Offset);
    const char hedge = declaration ? '1' : o.Hedge;
    CTqxInvestorPositionField* p =
        m_pSystemData->FindInvestorPosition(o.InvestorID, o.InstrumentID, o.ClientID, direction, hedge);
    if (p == nullptr) {
        LOG(ERROR) << "撤单回报查不到持仓：" << o.InvestorID << "," << o.InstrumentID << "," << direction << ","
                   << hedge;
        // The order is finished even though its position is missing, so its split goes as well.
        m_CloseSplits.erase(order);
        return;
    }
    CTqxInvestorPositionField* opposite = nullptr;
    if (exchange != '9' && o.Offset == '0' && IsCmeOrLme(exchange))
        opposite = m_pSystemData->FindInvestorPosition(o.InvestorID, o.InstrumentID, o.ClientID,
                                                       PositionDirection(o.Direction, '1'), hedge);
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        if (exchange == '9') {
            Release(o.Direction == '0' ? p->OpenFrozen : p->YdFrozen, r);
        } else {
            switch (o.Offset) {
                case '0':
                    Release(p->OpenFrozen, r);
                    // Counterpart of the freeze on the opposite side in OnOrderReturnPosition,
                    // under the same condition on the order's own side.
                    if (opposite != nullptr && p->Position <= 0) Release(opposite->TodayFrozen, r);
                    break;
                case '1':
                    if (IsCloseTodayExchange(o.ExchangeID)) {
                        // What the trades left of the split; yesterday's first without one.
                        int yesterday = std::min(r, std::max(0, p->YdFrozen));
                        // The trades have already reduced the recorded split, so it holds just the
                        // open remainder: with {1, 1} left and 2 cancelled, 1 is released from
                        // yesterday and 1 from today.
                        if (auto split = m_CloseSplits.find(order); split != m_CloseSplits.end())
                            yesterday = std::min(r, split->second.yesterday);
                        Release(p->YdFrozen, yesterday);
                        Release(p->TodayFrozen, r - yesterday);
                    } else {
                        Release(p->TodayFrozen, r);
                    }
                    break;
                case '3':
                    Release(p->TodayFrozen, r);
                    break;
                case '4':
                    Release(p->YdFrozen, r);
                    break;
                default:
                    LOG(ERROR) << "暂不能处理的开平仓类型" << o.Offset;
                    m_CloseSplits.erase(order);
                    return;
            }
        }
    }
    // Splits are removed only by a cancel or once the trades have used them up. Erasing does
    // nothing for orders that have none.
    m_CloseSplits.erase(order);
    Touched(o.InstrumentID, o.InvestorID, o.BrokerID, false);
}
