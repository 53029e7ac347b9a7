/*
 * Carries out what the user does in the order list: cancelling and changing orders, condition
 * orders and quotes. An order is changed by cancelling it and entering a new one. Modify checks
 * the input, asks, files the wanted order in m_Pending under its row and sends the cancel;
 * OnOrderRowEvent enters the replacement once the row shows the order off the book, or drops the
 * change on event 12. m_CancelAll remembers for each row whether a cancel still has to be sent.
 * Orders are read as copies, since the record can change while a box is open.
 */
#include "trading/OrderListActions.h"

#include <glog/logging.h>

#include <QMessageBox>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "settings/OrderErrorPrompts.h"
#include "settings/Options.h"
#include "trading/OptinoTitleDlg.h"
#include "trading/OrderListPane.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

constexpr unsigned kPriceColumn = 7;
constexpr unsigned kRemainingColumn = 9;

// The two statuses in which an order counts as standing on the book, so that it can be cancelled
// or changed.
bool Resting(char status) { return status == '4' || status == '6'; }

// A copy of the store's record; false for none.
bool ReadOrder(const CTqxOrderField* order, CTqxOrderField& out) {
    if (order == nullptr) return false;
    // The lock is held just for the copy. It is released on return, so the callers open their
    // modal boxes without it.
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    out = *order;
    return true;
}

// The box that asks for a change: "确认" with OK and Cancel.
bool Confirm(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

// Returns the parsed price; an empty error means it is accepted. The checks run in order and the
// first that fails gives the message.
TModifyInput CheckModifyPrice(const QString& text, const TPriceLimits& limits) {
    TModifyInput in;
    bool ok = false;
    in.price = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(in.price)) {
        in.error = QStringLiteral("输入内容不合法");
    } else if (in.price <= 1e-6) {
        in.error = QStringLiteral("价格不能为") + text.trimmed();
    } else if (limits.tick > 0 &&
               std::fabs(in.price / limits.tick - std::round(in.price / limits.tick)) > 1e-6) {
        // The quotient is compared with its nearest whole number, with some slack for binary
        // fractions: at a tick of 0.2, 3521.4 gives 17607 and passes, while 3521.3 gives 17606.5
        // and is refused. A tick of 0 skips the check.
        in.error = QStringLiteral("价格必须是最小变动价位的整数倍");
    } else if ((limits.upper > 0 && in.price > limits.upper + 1e-9) ||
               (limits.lower > 0 && in.price < limits.lower - 1e-9)) {
        // A limit of 0 counts as unknown and is not checked; the small margin lets a price exactly
        // on the limit pass.
        in.error = QStringLiteral("价格超出涨跌停板范围");
    }
    return in;
}

// Accepts plain digits only, so a sign or a decimal point is refused. A result of 0 is allowed
// here, and ModifyCondition rules it out for itself. With maxVolume 0 only the range of int limits
// the value.
TModifyInput CheckModifyVolume(const QString& text, int maxVolume) {
    TModifyInput in;
    const QString t = text.trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+$"));
    if (!pattern.match(t).hasMatch()) {
        in.error = t.startsWith(u'-') ? QStringLiteral("数量不能为") + t : QStringLiteral("输入内容不合法");
    } else if (t.size() > 10) {
        in.error = QStringLiteral("输入内容不合法,最多支持10位");
    } else {
        // Ten digits always fit a long long, so the range can be tested before the value is
        // narrowed to int.
        const long long v = t.toLongLong();
        if (v > 2147483647LL || (maxVolume > 0 && v > maxVolume))
            in.error = QStringLiteral("数量超过单笔最大下单量%1").arg(maxVolume);
        else
            in.volume = static_cast<int>(v);
    }
    return in;
}

// Takes what traded between the change and the cancel off the wanted volume. With 10 wanted, 8
// remaining at the change and 5 removed by the cancel, 3 traded meanwhile and 7 are entered again.
int ReplacementVolume(int wanted, int remainingAtChange, int removed) {
    // Nothing came off the book, so a new order would add to the position instead of replacing
    // anything.
    if (removed <= 0) return 0;
    const int tradedSince = std::max(0, remainingAtChange - removed);
    return std::max(0, wanted - tradedSince);
}

COrderListActions::COrderListActions(CSystemData* store, COrderRowTable& table) : m_pStore(store), m_Table(table) {}

int COrderListActions::SendCancel(const CTqxOrderField& order) {
    // Registered before the request goes out, so the prompt is in place when an error answer comes
    // back.
    if (g_nCancelError == 1) AddCancelErrorPrompt(order.OrderSysID, order.ExchangeID[0]);
    CTqxInputOrderActionField action = MakeCancelRequest(order);
    return m_pStore->ReqOrderAction(&action);
}

void COrderListActions::CancelRow(int nRowID, QWidget* parent) {
    AssertOnUiThread("COrderListActions::CancelRow");
    CTqxOrderField o;
    // Rows without a record and orders no longer resting are ignored without a message.
    if (m_pStore == nullptr || !ReadOrder(m_Table.Order(nRowID), o) || !Resting(o.OrderStatus)) return;
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetCancelText(o.InstrumentID, o.Direction, o.CombOffsetFlag[0], o.VolumeTotal, o.OrderSysID,
                          m_pStore->GetExchangeName(o.ExchangeID));
        if (box.exec() != QDialog::Accepted) return;
    }
    SendCancel(o);
}

// Can be called repeatedly: rows whose cancel was accepted for sending are not sent again until
// event 12 sets their flag back. The result is 0 in every case, including a declined box.
int COrderListActions::CancelAllOrder(QWidget* parent) {
    AssertOnUiThread("COrderListActions::CancelAllOrder");
    if (m_pStore == nullptr) return 0;
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetMessageText(QStringLiteral("\r\n\r\n\r\n撤销全部委托"));
        if (box.exec() != QDialog::Accepted) return 0;
    }
    for (const auto& [nRowID, order] : m_Table.RowsOfClass(ORDER_CLASS_RESTING))
        m_CancelAll.emplace(nRowID, true);  // an entry already there keeps its flag
    for (auto it = m_CancelAll.begin(); it != m_CancelAll.end();) {
        CTqxOrderField o;
        // Orders that traded out or were cancelled since an earlier call leave the map here, so it
        // does not keep finished rows.
        if (!ReadOrder(m_Table.Order(it->first), o) || !Resting(o.OrderStatus)) {
            it = m_CancelAll.erase(it);
            continue;
        }
        // The flag is true while a cancel still has to be sent. If sending fails it stays true,
        // and the next call tries this order again.
        if (it->second && SendCancel(o) == 0) it->second = false;
        ++it;
    }
    return 0;
}

// Tells the list whether a cell may be edited, and with which price step and format. Both outputs
// are set only when the result is true.
bool COrderListActions::CanModify(int nRowID, unsigned definition, double& tick, const char*& priceFormat) {
    if (definition != kPriceColumn && definition != kRemainingColumn) return false;
    unsigned char statusClass = 0;
    CTqxOrderField o;
    if (m_pStore == nullptr || !ReadOrder(m_Table.Order(nRowID, &statusClass), o) ||
        statusClass != ORDER_CLASS_RESTING)
        return false;
    if (definition == kPriceColumn && o.OrderPriceType == '1') return false;  // a market order has no price
    // These defaults stand for an instrument the store does not know.
    tick = 0.01;
    priceFormat = "%.4lf";
    if (const CTqxInstrumentField* instrument = m_pStore->GetInstrument(o.InstrumentID)) {
        tick = instrument->PriceTick;
        if (instrument->PriceFormat != nullptr) priceFormat = instrument->PriceFormat;
    }
    return true;
}

// Only starts the change: it ends with the cancel sent and the wanted order waiting in m_Pending.
// A volume of 0 is let through and comes down to a plain cancel, as ReplacementVolume then gives
// 0.
void COrderListActions::Modify(int nRowID, unsigned definition, const QString& before, const QString& after,
                               QWidget* parent) {
    AssertOnUiThread("COrderListActions::Modify");
    // An empty or unchanged cell is no change, so nothing is asked or sent.
    if (m_pStore == nullptr || after.trimmed().isEmpty() || after.trimmed() == before.trimmed()) return;
    CTqxOrderField copy;
    if (!ReadOrder(m_Table.Order(nRowID), copy) || !Resting(copy.OrderStatus)) return;
    const char* format = "%.4lf";
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(copy.InstrumentID);
    if (instrument != nullptr && instrument->PriceFormat != nullptr) format = instrument->PriceFormat;
    const double oldPrice = copy.LimitPrice;
    const bool priceChange = definition == kPriceColumn;
    // Every check comes before anything is cancelled.
    TModifyInput in;
    if (priceChange) {
        TPriceLimits limits;
        if (instrument != nullptr) limits.tick = instrument->PriceTick;
        CTqxDepthMarketDataField quote{};
        // Without a quote the limits keep their initial values.
        if (m_pStore->ReadDepthMarketData(copy.InstrumentID, quote)) {
            limits.lower = quote.LowerLimitPrice;
            limits.upper = quote.UpperLimitPrice;
        }
        in = CheckModifyPrice(after, limits);
    } else if (definition == kRemainingColumn) {
        in = CheckModifyVolume(after, instrument != nullptr ? instrument->MaxLimitOrderVolume : 0);
    } else {
        return;
    }
    if (!in.error.isEmpty()) {
        ShowMessageBox(parent, in.error);
        return;
    }
    const QString what = priceChange ? QStringLiteral("确定将价格 ") : QStringLiteral("确定将数量 ");
    if (!Confirm(parent, what + before.trimmed() + QStringLiteral(" 改为 ") + after.trimmed())) return;
    const int wanted = priceChange ? copy.VolumeTotal : in.volume;
    const double newPrice = priceChange ? in.price : oldPrice;
    if (g_nSendPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, parent);
        box.SetModifyText(copy.InstrumentID, copy.Direction, copy.CombOffsetFlag[0], copy.VolumeTotalOriginal,
                          wanted, oldPrice, newPrice, format);
        if (box.exec() != QDialog::Accepted) return;
    }
    // The order as it is now: it may have traded or gone while the boxes were open.
    CTqxOrderField live;
    if (!ReadOrder(m_Table.Order(nRowID), live) || !Resting(live.OrderStatus)) return;
    // A second entry for the row would mean a second cancel of the same order.
    if (m_Pending.count(nRowID) != 0) return;  // the first change's cancel is on its way
    // Keeps the volume remaining now, so that OnOrderRowEvent can tell what traded before the
    // cancel took effect.
    TPending pending{live, live.VolumeTotal};
    // The copy becomes the template of the new order. For a price change it takes the live volume,
    // not the one read before the boxes were open.
    pending.copy.LimitPrice = newPrice;
    pending.copy.VolumeTotal = priceChange ? live.VolumeTotal : wanted;
    m_Pending.emplace(nRowID, pending);
    // The table's counter goes up with each entry added here and down in DropPending, so entries
    // must not be erased in another way. Both steps come before the cancel, so the row event that
    // answers it finds the change.
    m_Table.m_nPendingModifications.fetch_add(1);
    if (SendCancel(live) != 0) {
        // Not sent: the order stays as it is, and so must the change.
        DropPending(nRowID);
        ShowMessageBox(parent, QStringLiteral("撤单失败"));
    }
}

// May be called for a row without a pending change: erase then returns 0 and the counter stays as
// it is.
void COrderListActions::DropPending(int nRowID) {
    if (m_Pending.erase(nRowID) != 0) m_Table.m_nPendingModifications.fetch_sub(1);
}

// Finishes what Modify and CancelAllOrder started. Event 12 means that the cancel did not go
// through; event 0 is a change of the row, which matters only when a change is pending for it.
void COrderListActions::OnOrderRowEvent(int nRowID, int kind) {
    AssertOnUiThread("COrderListActions::OnOrderRowEvent");
    if (kind == 12) {
        auto entry = m_CancelAll.find(nRowID);
        // The next CancelAllOrder sends a cancel for this order again.
        if (entry != m_CancelAll.end()) entry->second = true;
        // The order stays on the book: the change it was to carry is dropped with its cancel.
        DropPending(nRowID);
        return;
    }
    auto found = m_Pending.find(nRowID);
    CTqxOrderField live;
    if (kind != 0 || found == m_Pending.end() || !ReadOrder(m_Table.Order(nRowID), live)) return;
    if (Resting(live.OrderStatus) || live.OrderStatus == '0') return;  // not off the book yet
    // Copied first, because DropPending erases the entry that found points to. Dropping it before
    // the insert also keeps a later event of the row from entering the order twice.
    const TPending pending = found->second;
    DropPending(nRowID);
    // A fully traded order had nothing left to cancel.
    const int removed = live.OrderStatus == '7' || live.OrderStatus == '8' ? live.VolumeTotal : 0;
    const int volume = ReplacementVolume(pending.copy.VolumeTotal, pending.remainingAtChange, removed);
    LOG(INFO) << "改单: " << live.OrderRef << " 撤掉 " << removed << ", 重新报单 " << volume;
    if (volume <= 0) return;
    const CTqxOrderField& c = pending.copy;
    CTqxInputOrderField in{};
    CopyFixedString<12>(in.InvestorID, c.InvestorID);
    CopyFixedString<80>(in.InstrumentID, c.InstrumentID);
    CopyFixedString<15>(in.UserID, c.UserID);
    in.OrderPriceType = c.OrderPriceType;
    in.Direction = c.Direction;
    in.CombOffsetFlag[0] = c.CombOffsetFlag[0];
    in.CombHedgeFlag[0] = c.CombHedgeFlag[0];
    in.TimeCondition = c.TimeCondition;
    in.VolumeCondition = c.VolumeCondition;
    in.VolumeTotalOriginal = volume;
    in.LimitPrice = c.LimitPrice;
    // The reference has to be drawn before the next line, which registers the error prompt under
    // it.
    m_pStore->GetNextOrderRef(in.OrderRef);
    if (g_nErrorPrompt == 1) AddOrderErrorPrompt(in.OrderRef, in.UserID);
    // The old order is already gone at this point, so a failed insert leaves the user without
    // either order and is reported.
    if (m_pStore->ReqOrderInsert(&in) != 0) ShowMessageBox(nullptr, QStringLiteral("下单失败"));
}

namespace {

// The stored PriceSource and Comparison index these tables, so the order of the words must not
// change.
const char* const kPriceSources[] = {"最新价", "买一价", "卖一价"};
const char* const kComparisons[] = {">", ">=", "<", "<="};

// An index outside the table gives an empty text instead of reading past its end.
template <std::size_t N>
QString Word(const char* const (&words)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? QString::fromUtf8(words[index]) : QString();
}

}  // namespace

// Words the trigger for three places: the list cell, the delete box and the send box. The send box
// says "发出" where the others say "触发". A price condition reads, for example, "最新价>=3521.5时发出", and
// the cell puts the compared instrument in front.
QString ConditionTriggerText(const TConditionOrder& c, const char* priceFormat, TConditionWords words) {
    const bool sending = words == CONDITION_WORDS_SEND;
    switch (c.OrderType) {
        case CONDITION_PARKED_MANUAL:
            return words == CONDITION_WORDS_CELL ? QStringLiteral("手动触发")
                   : sending                     ? QStringLiteral("手动发出")
                                                 : QStringLiteral("触发");
        case CONDITION_PARKED_AUTO:
            return sending ? QStringLiteral("当重新进入交易状态时发出") : QStringLiteral("当重新进入交易状态时触发");
        default: break;
    }
    // A scale above 0 means the price is stored multiplied by it: 35210 with a scale of 10 is
    // 3521.
    const double price = c.PriceScale > 0 ? c.TriggerPrice / c.PriceScale : c.TriggerPrice;
    char text[64];
    std::snprintf(text, sizeof text, priceFormat != nullptr && *priceFormat ? priceFormat : "%.4lf", price);
    // Zeros that the format pads in front are removed: "0012.50" becomes "12.50", while "0.50"
    // keeps its zero because no digit follows it.
    QString shown = QString::fromLatin1(text);
    while (shown.size() > 1 && shown[0] == u'0' && shown[1].isDigit()) shown.remove(0, 1);
    QString out;
    if (words == CONDITION_WORDS_CELL) out = FromGbk(c.CompareInstrumentID);
    out += Word(kPriceSources, c.PriceSource) + Word(kComparisons, c.Comparison) + shown;
    return out + (sending ? QStringLiteral("时发出") : QStringLiteral("时触发"));
}

// Falls back to four decimals without a store, or when the store gives no format or an empty one.
const char* COrderListActions::PriceFormat(const char* instrumentID) const {
    const char* format = m_pStore != nullptr ? m_pStore->GetPriceFormat(instrumentID) : nullptr;
    return format != nullptr && *format ? format : "%.4lf";
}

// True only when the store reports the deletion as done; a declined box counts as false.
bool COrderListActions::DeleteCondition(const TConditionOrder& c, QWidget* parent) {
    AssertOnUiThread("COrderListActions::DeleteCondition");
    if (m_pStore == nullptr) return false;
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetConditionText(c.InstrumentID, c.Direction, c.OffsetFlag, c.Volume,
                             ConditionTriggerText(c, PriceFormat(c.InstrumentID), CONDITION_WORDS_DELETE));
        if (box.exec() != QDialog::Accepted) return false;
    }
    return m_pStore->DeleteConditionOrder(c.OrderID) == 0;
}

// Only a waiting condition order can be sent by hand. True means the send was asked for, not that
// it succeeded.
bool COrderListActions::SendConditionNow(const TConditionOrder& c, QWidget* parent) {
    AssertOnUiThread("COrderListActions::SendConditionNow");
    if (m_pStore == nullptr || c.OrderStatus != CONDITION_STATUS_WAITING) return false;
    if (g_nSendPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, parent);
        box.SetConditionText(c.InstrumentID, c.Direction, c.OffsetFlag, c.Volume,
                             ConditionTriggerText(c, PriceFormat(c.InstrumentID), CONDITION_WORDS_SEND));
        if (box.exec() != QDialog::Accepted) return false;
    }
    // A failed send is marked on the record, which the list then shows.
    m_pStore->SendConditionOrder(c.OrderID);
    return true;
}

// Returns the ids of the records it handled, so the caller can tell which ones are meant. The list
// is empty when the user declines.
std::vector<std::uint32_t> COrderListActions::DeleteSentConditions(const std::vector<TConditionOrder>& orders,
                                                                   QWidget* parent) {
    AssertOnUiThread("COrderListActions::DeleteSentConditions");
    std::vector<std::uint32_t> deleted;
    if (m_pStore == nullptr) return deleted;
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetMessageText(QStringLiteral("\r\n\r\n\r\n删除所有已发送条件单\r\n"));
        if (box.exec() != QDialog::Accepted) return deleted;
    }
    for (const TConditionOrder& c : orders) {
        // Waiting orders and those in other states stay, whatever list is passed in.
        if (c.OrderStatus != CONDITION_STATUS_SENT) continue;
        m_pStore->DeleteConditionOrder(c.OrderID);
        deleted.push_back(c.OrderID);
    }
    return deleted;
}

bool COrderListActions::CanModifyCondition(const TConditionOrder& c, unsigned definition, double& tick,
                                           const char*& priceFormat) {
    // The two editable columns, price and 8; ModifyCondition takes everything but the price column
    // as the volume.
    if ((definition != kPriceColumn && definition != 8) || c.OrderStatus != CONDITION_STATUS_WAITING ||
        m_pStore == nullptr)
        return false;
    tick = 0.01;
    priceFormat = "%.4lf";
    if (const CTqxInstrumentField* instrument = m_pStore->GetInstrument(c.InstrumentID)) {
        tick = instrument->PriceTick;
        if (instrument->PriceFormat != nullptr) priceFormat = instrument->PriceFormat;
    }
    return true;
}

// Works on a copy of the record and hands it to the store whole, so a refused input or a declined
// box leaves the order unchanged.
void COrderListActions::ModifyCondition(const TConditionOrder& c, unsigned definition, const QString& before,
                                        const QString& after, QWidget* parent) {
    AssertOnUiThread("COrderListActions::ModifyCondition");
    if (m_pStore == nullptr || after.trimmed().isEmpty() || after.trimmed() == before.trimmed()) return;
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(c.InstrumentID);
    auto copy = std::make_shared<TConditionOrder>(c);
    TModifyInput in;
    if (definition == kPriceColumn) {
        TPriceLimits limits;
        // Only the tick is filled in; unlike in Modify, no quote is read for the day's price
        // limits.
        if (instrument != nullptr) limits.tick = instrument->PriceTick;
        in = CheckModifyPrice(after, limits);
        // Set even when the check failed, which does no harm, as the copy is then discarded below.
        copy->Price = in.price;
    } else {
        in = CheckModifyVolume(after, instrument != nullptr ? instrument->MaxLimitOrderVolume : 0);
        // Zero passes CheckModifyVolume, but a condition order, unlike an order on the book, is
        // not cancelled by it.
        if (in.error.isEmpty() && in.volume <= 0) in.error = QStringLiteral("数量必须大于0");
        copy->Volume = in.volume;
    }
    if (!in.error.isEmpty()) {
        ShowMessageBox(parent, in.error);
        return;
    }
    if (g_nSendPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_ORDER, parent);
        box.SetModifyText(c.InstrumentID, c.Direction, c.OffsetFlag, c.Volume, copy->Volume, c.Price, copy->Price,
                          PriceFormat(c.InstrumentID));
        if (box.exec() != QDialog::Accepted) return;
    }
    // One step in the store: the engine never sees the order gone or twice.
    if (m_pStore->ReplaceConditionOrder(copy) == -2) ShowMessageBox(parent, QStringLiteral("条件单已发送，不能修改"));
}

int COrderListActions::SendQuoteCancel(const TRFQOrderRecord& q) {
    if (g_nCancelError == 1) AddCancelErrorPrompt(q.SysOrderNo, q.ExchangID);
    return m_pStore->ReqCancelRFQOrder(q);
}

void COrderListActions::CancelQuote(const TRFQOrderRecord& q, QWidget* parent) {
    AssertOnUiThread("COrderListActions::CancelQuote");
    // The quote is cancelled by its system number, so one that has not received a number yet is
    // left alone.
    if (m_pStore == nullptr || q.SysOrderNo[0] == '\0') return;
    if (g_nDelPrompt == 1) {
        // GetExchangeName takes a string, while the record holds a single character.
        const char exchange[2] = {q.ExchangID, '\0'};
        const char* name = m_pStore->GetExchangeName(exchange);
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetMessageText(QStringLiteral("合约：") + FromGbk(q.ContractID) + QStringLiteral("\n交易所：") +
                           FromGbk(name != nullptr ? name : "") + QStringLiteral("\n交易员：") + FromGbk(q.TraderNo) +
                           QStringLiteral("\n本地报单号：") + FromGbk(q.LocalOrderNo) +
                           QStringLiteral("\n确定撤销此笔报单？"));
        if (box.exec() != QDialog::Accepted) return;
    }
    SendQuoteCancel(q);
}

// One question covers all quotes. Those with status '8' or without a system number are skipped,
// and the result of each request is not collected.
void COrderListActions::CancelAllQuotes(const std::vector<TRFQOrderRecord>& quotes, QWidget* parent) {
    AssertOnUiThread("COrderListActions::CancelAllQuotes");
    if (m_pStore == nullptr || quotes.empty()) return;
    if (g_nDelPrompt == 1) {
        COptinoTitleDlg box(COptinoTitleDlg::KIND_CANCEL, parent);
        box.SetMessageText(QStringLiteral("\r\n\r\n\r\n撤销全部委托"));
        if (box.exec() != QDialog::Accepted) return;
    }
    for (const TRFQOrderRecord& q : quotes)
        if (q.OrderStatus != '8' && q.SysOrderNo[0] != '\0') SendQuoteCancel(q);
}
