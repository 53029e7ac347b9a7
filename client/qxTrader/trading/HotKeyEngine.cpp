/*
 * Turns a pressed key into exchange orders, and cancels the latest order still open. OnKey looks
 * up the binding, stores it with the account, hedge flag and volume in members, and passes on to
 * PlaceOrder or TakeBestVolume, which read those members. Both fix a price, split the volume into
 * closing and opening parts, ask for confirmation and send the parts through SendParts and
 * SendOne. CancelLastOrder works on the store's orders without an engine. The PlugHotKeyEngine
 * overloads connect the quote board and the order pane to whatever engine g_pHotKeyEngine points
 * to at the time of the call.
 */
#include "trading/HotKeyEngine.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "boards/qxTraderView.h"
#include "core/CoreGlobals.h"
#include "core/ExchangeRules.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "settings/Options.h"
#include "settings/OrderErrorPrompts.h"
#include "settings/XmlStore.h"
#include "trading/OptinoTitleDlg.h"
#include "trading/OrderPaneDialog.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

// May be null. The hooks test it at every call, so they can be plugged in before an engine exists
// and stay usable after it is gone.
CHotKeyEngine* g_pHotKeyEngine = nullptr;

namespace {

// Prices below this count as no price, which covers zero and negative values.
constexpr double kNoPrice = 1e-6;

// A price moved past a limit is taken back to it; a limit of 0 is a quote without limits.
double WithinLimits(double price, const CTqxDepthMarketDataField& snapshot) {
    // With an upper limit of 105 a price of 107 becomes 105; with a limit of 0 it stays 107.
    if (snapshot.UpperLimitPrice > 0 && price > snapshot.UpperLimitPrice) return snapshot.UpperLimitPrice;
    if (snapshot.LowerLimitPrice > 0 && price < snapshot.LowerLimitPrice) return snapshot.LowerLimitPrice;
    return price;
}

QString FormatPrice(const char* format, double price) {
    // snprintf cuts a longer result to 63 characters and the terminator.
    char text[64];
    std::snprintf(text, sizeof text, format != nullptr ? format : "%.2lf", price);
    return QString::fromLatin1(text);
}

// "合约: <id>\n买卖: <side>\n价格: <price>", the head of every confirmation.
QString ConfirmHead(const CTqxDepthMarketDataField& snapshot, bool buy, const char* priceFormat, double price) {
    return QStringLiteral("合约: %1\n买卖: %2\n价格: ")
               .arg(FromGbk(snapshot.InstrumentID), buy ? QStringLiteral("买") : QStringLiteral("卖")) +
           FormatPrice(priceFormat, price);
}

void ShowBox(const QString& text) { ShowMessageBox(nullptr, text); }

// The states in which CancelLastOrder still tries to cancel an order.
bool IsResting(char status) { return status == '4' || status == '6'; }

// For these exchanges the whole volume is sent as an open, without a look at the position.
bool IsExternalExchange(char exchange) { return exchange == 'A' || exchange == 'B'; }

}  // namespace

// Closes as much as is held and opens the rest. closeToday is a share of close, not an addition to
// it: volume 10 with 3 from today and 4 from yesterday gives close 7, closeToday 3 and open 3.
// Today's holdings are used first, so volume 2 gives close 2, closeToday 2 and open 0.
TSplitVolume SplitVolume(int volume, int closableToday, int closableYesterday) {
    // More frozen than held reads as nothing to close, never as a larger open.
    const int today = std::max(closableToday, 0);
    const int yesterday = std::max(closableYesterday, 0);
    TSplitVolume parts;
    if (today > 0 || yesterday > 0) parts.close = std::min(volume, today + yesterday);
    if (today > 0) parts.closeToday = std::min(volume, today);
    parts.open = volume - parts.close;
    return parts;
}

// The store is taken once, here. An engine built without one keeps a null store, and OnKey then
// answers -2 for a bound key.
CHotKeyEngine::CHotKeyEngine()
    : m_pStore(g_pSystemData), m_FileName(KeyTablePath(g_pSystemData != nullptr ? g_pSystemData->UserID : "")) {}

CHotKeyEngine::~CHotKeyEngine() {
    // Cleared only when it still points to this engine, so destroying an old one does not unplug
    // its successor.
    if (g_pHotKeyEngine == this) g_pHotKeyEngine = nullptr;
}

int CHotKeyEngine::LoadKeys() {
    // Bindings from an earlier load must not survive beside the new ones.
    m_Keys.clear();
    return LoadFromXml(m_Keys, m_FileName);
}

// Looks at the table alone; whether keyboard orders are switched on is a separate question.
bool CHotKeyEngine::IsKeyBound(char key) const { return m_Keys.find(key) != m_Keys.end(); }

// Returns -1 for an unbound key or an unknown action and -2 without a quote or a store; otherwise
// the result of the order method, 0 for success.
int CHotKeyEngine::OnKey(char key, const CTqxDepthMarketDataField* snapshot, const char* accountID,
                         char hedgeFlag, int volume) {
    AssertOnUiThread("CHotKeyEngine::OnKey");
    const auto found = m_Keys.find(key);
    if (found == m_Keys.end() || found->second == nullptr) return -1;
    // Shares ownership, so the binding stays alive during the order even if the table is reloaded.
    m_pCurrentKey = found->second;
    // The size less one leaves room for the terminator.
    CopyFixedString<sizeof m_szAccount - 1>(m_szAccount, accountID);
    m_cHedgeFlag = hedgeFlag;
    m_nVolume = volume;
    if (snapshot == nullptr || m_pStore == nullptr) return -2;
    switch (m_pCurrentKey->action) {
        case '0':
            return PlaceOrder(*snapshot);
        case '1':
            return TakeBestVolume(*snapshot, true);
        case '2':
            return TakeBestVolume(*snapshot, false);
        default:
            return -1;
    }
}

// Fills what all parts of an order have in common. The caller still has to set the price, and
// SendOne the offset, the part's volume and the order reference.
void CHotKeyEngine::BuildInputOrder(CTqxInputOrderField& order, const CTqxDepthMarketDataField& snapshot,
                                    char direction) const {
    order = CTqxInputOrderField{};
    CopyFixedString<sizeof order.InvestorID - 1>(order.InvestorID, m_szAccount);
    CopyFixedString<sizeof order.UserID - 1>(order.UserID, m_pStore->UserID);
    // The display id: the store finds the instrument, and the exchange's own id, by it.
    CopyFixedString<sizeof order.InstrumentID - 1>(order.InstrumentID, snapshot.InstrumentID);
    order.OrderPriceType = '2';
    order.Direction = direction;
    order.VolumeTotalOriginal = m_nVolume;
    order.CombHedgeFlag[0] = m_cHedgeFlag;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
}

// The direction is that of the position to be closed, not of the order: callers pass '3' for a buy
// and '2' for a sell.
void CHotKeyEngine::ClosableVolumes(const CTqxDepthMarketDataField& snapshot, char direction, int& today,
                                    int& yesterday) const {
    const char exchange[2] = {snapshot.ExchangeID, '\0'};
    const char* client = m_pStore->GetClientID(exchange, m_szAccount);
    // Held over both the lookup and the reading, so the position cannot change between them under
    // this lock.
    std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
    GetClosableVolume(today, yesterday,
                      m_pStore->FindInvestorPosition(m_szAccount, snapshot.InstrumentID, client != nullptr ? client : "",
                                                     direction, m_cHedgeFlag));
}

bool CHotKeyEngine::Confirm(const QString& text) {
    // With the prompt switched off the order counts as confirmed and no box appears.
    if (g_nSendPrompt <= 0) return true;
    COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER);
    box.SetMessageText(text);
    return box.exec() == QDialog::Accepted;
}

// Works on a copy, so one prepared order serves for several parts, each with a reference of its
// own.
bool CHotKeyEngine::SendOne(const CTqxInputOrderField& order, char offset, int volume) {
    CTqxInputOrderField part = order;
    part.CombOffsetFlag[0] = offset;
    part.VolumeTotalOriginal = volume;
    m_pStore->GetNextOrderRef(part.OrderRef);
    // Needs the new reference, and is entered before the request goes out.
    if (g_nErrorPrompt == 1) AddOrderErrorPrompt(part.OrderRef, part.UserID);
    return m_pStore->ReqOrderInsert(&part) == 0;
}

// Closing parts go first and the opening part last; the first failure stops the rest, but parts
// already sent are not taken back. For close 7, closeToday 3 and open 3 a splitting exchange gets
// 3 with offset '3', 4 with '4' and 3 with '0'; another gets 7 with '1' and 3 with '0'. Parts of 0
// are skipped, so all zeros send nothing and give SEND_OK.
CHotKeyEngine::TSendResult CHotKeyEngine::SendParts(const CTqxInputOrderField& order, const TSplitVolume& parts,
                                                    bool splitToday) {
    if (splitToday) {
        if (parts.closeToday > 0 && !SendOne(order, '3', parts.closeToday)) return SEND_CLOSE_TODAY_FAILED;
        if (parts.close - parts.closeToday > 0 && !SendOne(order, '4', parts.close - parts.closeToday))
            return SEND_CLOSE_FAILED;
    } else if (parts.close > 0 && !SendOne(order, '1', parts.close)) {
        return SEND_CLOSE_FAILED;
    }
    if (parts.open > 0 && !SendOne(order, '0', parts.open)) return SEND_OPEN_FAILED;
    return SEND_OK;
}

// Orders the caller's volume at the binding's base price moved by N ticks. A buy moves up and a
// sell down, towards a quicker fill.
int CHotKeyEngine::PlaceOrder(const CTqxDepthMarketDataField& snapshot) {
    const TKeysPlaceOrder& binding = *m_pCurrentKey;
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(snapshot.InstrumentID);
    if (instrument == nullptr) {
        ShowBox(QStringLiteral("合约不存在"));
        return -1;
    }
    if (binding.direction != '1' && binding.direction != '2') return -1;
    const bool buy = binding.direction == '1';

    double price = 0;
    switch (binding.priceType) {
        case '1':
            price = snapshot.LastPrice;
            break;
        case '2':
            price = snapshot.BidPrice1;
            break;
        case '3':
            price = snapshot.AskPrice1;
            break;
        default:
            return -1;
    }
    // A missing quote would otherwise become the base for the move by N ticks.
    if (price < kNoPrice) return -1;
    // A file may hold what the dialog refuses; a negative N would move the price to a limit.
    if (binding.nParam < 0) {
        ShowBox(QString::asprintf("快捷键 %c 的N值不合法", binding.key));
        return -1;
    }
    if (binding.nParam != 0) {
        // A buy from 100 with N 5 and a tick of 0.2 gives 101, or 100.8 if that is the upper
        // limit; a sell gives 99. With N 0 the quoted price is used unchanged.
        const double move = binding.nParam * instrument->PriceTick;
        price = WithinLimits(buy ? price + move : price - move, snapshot);
        if (price < kNoPrice) return -1;  // a sell moved below nothing
    }

    CTqxInputOrderField order;
    // Order sides are '0' and '1', while the binding uses '1' and '2', so the value is translated
    // and not copied.
    BuildInputOrder(order, snapshot, buy ? '0' : '1');
    const char* format = m_pStore->GetPriceFormat(snapshot.InstrumentID);
    order.LimitPrice = price;
    QString text = ConfirmHead(snapshot, buy, format, price);
    const char exchange[2] = {instrument->ExchangeID[0], '\0'};
    // Decides whether today's and yesterday's holdings need separate closing orders.
    const bool splitToday = IsCloseTodayExchange(exchange);
    TSplitVolume parts;
    if (IsExternalExchange(exchange[0])) {
        parts.open = m_nVolume;
        text += QStringLiteral("\n数量: %1").arg(m_nVolume);
    } else {
        if (binding.openClose == '0') {
            parts.open = m_nVolume;
        } else {
            int today = 0;
            int yesterday = 0;
            // A buy closes a short position and a sell a long one.
            ClosableVolumes(snapshot, buy ? '3' : '2', today, yesterday);
            parts = SplitVolume(m_nVolume, today, yesterday);
            // Only the automatic key opens what it cannot close; close today stops there.
            if (binding.openClose != '2') parts.open = 0;
            // With volume 10, 3 held from today and 4 from yesterday, '2' closes 7 and opens 3,
            // '1' closes 7, and '3' closes 3. Where the exchange does not split, '3' acts like
            // '1'.
            if (binding.openClose == '3' && splitToday) parts.close = parts.closeToday;
        }
        // The box shows what is sent.
        if (splitToday)
            text += QStringLiteral("\n开仓量: %1\n平今量: %2\n平昨量: %3")
                        .arg(parts.open)
                        .arg(parts.closeToday)
                        .arg(parts.close - parts.closeToday);
        else
            text += QStringLiteral("\n开仓量: %1\n平仓量: %2").arg(parts.open).arg(parts.close);
    }
    // Price and parts were worked out before the box opened and are sent as shown, not refreshed.
    // A refusal returns -1.
    if (!Confirm(text)) return -1;
    // -2 says the opening part failed, so closing parts may already be out; -1 says a closing part
    // failed.
    switch (SendParts(order, parts, splitToday)) {
        case SEND_OK:
            return 0;
        case SEND_OPEN_FAILED:
            ShowBox(QStringLiteral("下单失败"));
            return -2;
        default:
            ShowBox(QStringLiteral("下单失败"));
            return -1;
    }
}

// Replaces the volume given to OnKey with the one quoted at the best opposite level, and takes
// that level's price. The binding's own side, price type, N and open / close choice are not read:
// the split is always the automatic one.
int CHotKeyEngine::TakeBestVolume(const CTqxDepthMarketDataField& snapshot, bool buy) {
    m_nVolume = buy ? snapshot.AskVolume1 : snapshot.BidVolume1;
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(snapshot.InstrumentID);
    if (instrument == nullptr) {
        ShowBox(QStringLiteral("合约不存在"));
        return -1;
    }
    CTqxInputOrderField order;
    BuildInputOrder(order, snapshot, buy ? '0' : '1');
    order.LimitPrice = WithinLimits(buy ? snapshot.AskPrice1 : snapshot.BidPrice1, snapshot);

    const char exchange[2] = {instrument->ExchangeID[0], '\0'};
    const bool splitToday = IsCloseTodayExchange(exchange);
    TSplitVolume parts;
    if (IsExternalExchange(exchange[0])) {
        parts.open = m_nVolume;  // these exchanges only open
    } else {
        int today = 0;
        int yesterday = 0;
        ClosableVolumes(snapshot, buy ? '3' : '2', today, yesterday);
        parts = SplitVolume(m_nVolume, today, yesterday);
    }
    const QString text = ConfirmHead(snapshot, buy, m_pStore->GetPriceFormat(snapshot.InstrumentID), order.LimitPrice) +
                         QStringLiteral("\n开仓量: %1\n平仓量: %2").arg(parts.open).arg(parts.close);
    if (!Confirm(text)) return -1;
    // Unlike PlaceOrder, the result tells the three parts apart: -5 close today, -3 close, -4
    // open.
    switch (SendParts(order, parts, splitToday)) {
        case SEND_OK:
            return 0;
        case SEND_CLOSE_TODAY_FAILED:
            ShowBox(QStringLiteral("下单失败"));
            return -5;
        case SEND_CLOSE_FAILED:
            ShowBox(QStringLiteral("下单失败"));
            return -3;
        case SEND_OPEN_FAILED:
            ShowBox(QStringLiteral("下单失败"));
            return -4;
    }
    return 0;
}

// Returns -2 without a store or without orders, 1 when nothing is left to cancel and 0 when the
// user declines; otherwise the result of ReqOrderAction.
int CancelLastOrder() {
    AssertOnUiThread("CancelLastOrder");
    CSystemData* store = g_pSystemData;
    if (store == nullptr) return -2;
    CTqxOrderField* order = nullptr;
    CTqxOrderField shown;
    bool empty = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        // Noted under the lock so that the box can be shown after it is released. It also tells an
        // empty list from one where no order is resting.
        empty = store->m_Orders.empty();
        const auto& byArrival = store->m_Orders.get<2>();
        // Backwards through the arrival index, so the first resting order met is the latest.
        for (auto it = byArrival.rbegin(); it != byArrival.rend() && !empty; ++it) {
            if (IsResting((*it)->OrderStatus)) {
                order = *it;
                // The copy feeds the box without the lock; the pointer is followed again only
                // after the lock is retaken.
                shown = *order;
                break;
            }
        }
    }
    if (empty) {
        ShowBox(QStringLiteral("没有委托单"));
        return -2;
    }
    if (order == nullptr) return 1;

    // The box is open without the order lock: notices and the trading thread go on meanwhile.
    if (g_nDelPrompt == 1) {
        const char exchange[2] = {shown.ExchangeID[0], '\0'};
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL);
        box.SetCancelText(shown.InstrumentID, shown.Direction, shown.CombOffsetFlag[0], shown.VolumeTotal,
                          shown.OrderSysID, store->GetExchangeName(exchange));
        if (box.exec() != QDialog::Accepted) return 0;
    }

    CTqxInputOrderActionField action{};
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        if (!IsResting(order->OrderStatus)) return 1;  // traded or cancelled while the box was open
        // Read from the order itself under the lock and not from the copy, since fields may have
        // changed while the box was open.
        CopyFixedString<sizeof action.BrokerID - 1>(action.BrokerID, order->BrokerID);
        CopyFixedString<sizeof action.InvestorID - 1>(action.InvestorID, order->InvestorID);
        CopyFixedString<sizeof action.OrderRef - 1>(action.OrderRef, order->OrderRef);
        action.FrontID = order->FrontID;
        action.SessionID = order->SessionID;
        CopyFixedString<sizeof action.ExchangeID - 1>(action.ExchangeID, order->ExchangeID);
        CopyFixedString<sizeof action.OrderSysID - 1>(action.OrderSysID, order->OrderSysID);
        action.LimitPrice = order->LimitPrice;
        CopyFixedString<sizeof action.InstrumentID - 1>(action.InstrumentID, order->InstrumentID);
        CopyFixedString<sizeof action.UserID - 1>(action.UserID, order->UserID);
        action.ActionFlag = '0';
    }
    if (g_nCancelError == 1) AddCancelErrorPrompt(action.OrderSysID, action.ExchangeID[0]);
    return store->ReqOrderAction(&action);
}

// The pane is asked for at each key press, so it may be created or closed after the hooks are set.
void PlugHotKeyEngine(TQuoteBoardHooks& board, std::function<COrderPaneDialog*()> pane) {
    board.IsKeyboardOrderOn = [] { return g_pHotKeyEngine != nullptr && g_pHotKeyEngine->IsOn(); };
    board.SetKeyboardOrderOn = [](bool on) {
        if (g_pHotKeyEngine != nullptr) g_pHotKeyEngine->SetOn(on);
    };
    board.IsOrderKey = [](char key) { return g_pHotKeyEngine != nullptr && g_pHotKeyEngine->IsKeyBound(key); };
    // True means the pane was handed the key, not that an order went out; false means there was no
    // pane.
    board.OrderByKey = [pane = std::move(pane)](char key, const CTqxDepthMarketDataField& quote) {
        COrderPaneDialog* form = pane ? pane() : nullptr;
        if (form == nullptr) return false;
        form->HotKeyOrder(key, &quote);
        return true;
    };
}

// The pane supplies the account, hedge flag and volume that the board does not have. Without an
// engine the answer is -1, the same as for an unbound key.
void PlugHotKeyEngine(TOrderPaneHooks& pane) {
    pane.hotKeyOrder = [](char key, const CTqxDepthMarketDataField* snapshot, const char* accountID,
                          char hedgeFlag, int volume) {
        return g_pHotKeyEngine != nullptr ? g_pHotKeyEngine->OnKey(key, snapshot, accountID, hedgeFlag, volume)
                                          : -1;
    };
}
