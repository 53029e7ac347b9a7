// The store's automatic cancel and re-order: resting orders are cancelled when their time
// limit passes, and in mode 2 the volume a confirmed cancel removed goes out again as a new
// limit order. The new order waits for the cancel's answer, so an order that trades while its
// cancel is on the way is never bought or sold twice.

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <climits>
#include <cstdint>

#include "core/CoreGlobals.h"
#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/SystemData.h"

namespace {

// The pause before a cancel that could not be sent (the connection is down, say) is tried
// again; the worker waits on its event meanwhile, so switching off is not held up.
constexpr int kRetryPauseMs = 1000;

bool Resting(char status) { return status == '4' || status == '6'; }

CTqxOrderField CopyOrder(const CTqxOrderField* order) {
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    return *order;
}

}  // namespace

CTqxInputOrderActionField MakeCancelRequest(const CTqxOrderField& o) {
    CTqxInputOrderActionField action{};
    CopyFixedString<10>(action.BrokerID, o.BrokerID);
    CopyFixedString<12>(action.InvestorID, o.InvestorID);
    CopyFixedString<20>(action.OrderRef, o.OrderRef);
    action.RequestID = o.RequestID;
    action.FrontID = o.FrontID;
    action.SessionID = o.SessionID;
    CopyFixedString<8>(action.ExchangeID, o.ExchangeID);
    CopyFixedString<20>(action.OrderSysID, o.OrderSysID);
    action.LimitPrice = o.LimitPrice;
    action.ActionFlag = '0';
    CopyFixedString<15>(action.UserID, o.UserID);
    CopyFixedString<80>(action.InstrumentID, o.InstrumentID);
    return action;
}

std::uint32_t CSystemData::AutoCancelTick() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(GetClock().SteadyNow().time_since_epoch()).count());
}

void CSystemData::SetAutoCancel(int mode, int seconds, int basePriceType, int ticks) {
    if (mode == AUTO_CANCEL_OFF) {
        m_nAutoCancelMode = AUTO_CANCEL_OFF;
        {
            std::lock_guard<std::mutex> lock(m_AutoCancelLock);
            m_bAutoCancelStop = true;
        }
        m_AutoCancelEvent.notify_all();
        if (m_AutoCancelThread.joinable()) m_AutoCancelThread.join();
        std::lock_guard<std::mutex> lock(m_AutoCancelLock);
        m_AutoCancelQueue.clear();
        m_AutoCancelHeld.clear();
        m_AutoCancelSent.clear();
        m_AutoReorders.clear();
        m_bAutoCancelStop = false;
        return;
    }
    if (mode == AUTO_CANCEL_REORDER) {
        m_nAutoCancelPriceType = basePriceType;
        m_nAutoCancelTicks = ticks;
    }
    m_nAutoCancelTimeout = std::clamp(seconds, 0, INT_MAX / 1000) * 1000;
    m_nAutoCancelMode = mode;
    // The worker measures the head's age again with the new limit.
    { std::lock_guard<std::mutex> lock(m_AutoCancelLock); }
    m_AutoCancelEvent.notify_all();
    if (!m_AutoCancelThread.joinable()) {
        m_AutoCancelThread = std::thread(&CSystemData::AutoCancelThreadProc, this);
    }
}

void CSystemData::QueueAutoCancel(CTqxOrderField* order) {
    const std::uint32_t tick = AutoCancelTick();
    {
        std::lock_guard<std::mutex> lock(m_AutoCancelLock);
        if (m_bAutoCancelStop || !m_AutoCancelHeld.insert(order).second) return;
        m_AutoCancelQueue.push_back({order, tick});
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        order->QueueTick = tick;
    }
    m_AutoCancelEvent.notify_all();
}

void CSystemData::OnAutoCancelAnswer(CTqxOrderField* order, int errorID, int cancelledVolume) {
    {
        std::lock_guard<std::mutex> lock(m_AutoCancelLock);
        const auto sent = m_AutoCancelSent.find(order);
        if (sent == m_AutoCancelSent.end()) return;  // not the worker's cancel
        // A cancel sent again may be refused because the first one did cancel and its answer
        // is still on the way: the order's own state decides when the wait ends.
        if (errorID != 0 && sent->second.Again) return;
        m_AutoCancelSent.erase(sent);
        m_AutoCancelHeld.erase(order);
        // A refused cancel (the order traded meanwhile) or one that removed nothing leaves
        // nothing to send again.
        if (errorID != 0 || cancelledVolume <= 0 ||
            m_nAutoCancelMode.load() != AUTO_CANCEL_REORDER) {
            return;
        }
        m_AutoReorders.push_back({order, cancelledVolume});
    }
    m_AutoCancelEvent.notify_all();
}

void CSystemData::AutoCancelThreadProc() {
    std::unique_lock<std::mutex> lock(m_AutoCancelLock);
    while (!m_bAutoCancelStop) {
        if (!m_AutoReorders.empty()) {
            const TAutoReorder reorder = m_AutoReorders.front();
            m_AutoReorders.pop_front();
            lock.unlock();
            SendAutoReorder(reorder);
            lock.lock();
            continue;
        }
        // A cancel whose answer did not come in time: sent again while the order rests.
        const std::uint32_t now = AutoCancelTick();
        const int answerWait = m_nAutoCancelAnswerWaitMs.load();
        std::int32_t nextAnswerDue = INT32_MAX;
        CTqxOrderField* overdue = nullptr;
        for (auto& [order, sent] : m_AutoCancelSent) {
            const auto left = static_cast<std::int32_t>(
                sent.Tick + static_cast<std::uint32_t>(answerWait) - now);
            if (left <= 0) {
                overdue = order;
                sent.Tick = now;
                sent.Again = true;
                break;
            }
            nextAnswerDue = std::min(nextAnswerDue, left);
        }
        if (overdue != nullptr) {
            lock.unlock();
            const CTqxOrderField o = CopyOrder(overdue);
            const bool resting = Resting(o.OrderStatus);
            if (resting) {
                LOG(INFO) << "自动撤单应答超时，重新撤单：OrderSysID=" << o.OrderSysID;
                CTqxInputOrderActionField action = MakeCancelRequest(o);
                ReqOrderAction(&action);
            }
            lock.lock();
            if (!resting && m_AutoCancelSent.erase(overdue) != 0) m_AutoCancelHeld.erase(overdue);
            continue;
        }
        if (m_AutoCancelQueue.empty()) {
            if (nextAnswerDue == INT32_MAX) {
                m_AutoCancelEvent.wait(lock);
            } else {
                m_AutoCancelEvent.wait_for(lock, std::chrono::milliseconds(nextAnswerDue));
            }
            continue;
        }
        // Only this thread takes entries off the front, so the head stays while unlocked.
        const TAutoCancelEntry head = m_AutoCancelQueue.front();
        lock.unlock();
        const CTqxOrderField o = CopyOrder(head.Order);
        lock.lock();
        if (m_bAutoCancelStop) break;
        if (!Resting(o.OrderStatus)) {
            m_AutoCancelQueue.pop_front();
            m_AutoCancelHeld.erase(head.Order);
            continue;
        }
        const std::int32_t left = static_cast<std::int32_t>(
            m_AutoCancelQueue.front().Tick + static_cast<std::uint32_t>(m_nAutoCancelTimeout.load()) -
            AutoCancelTick());
        if (left > 0) {
            m_AutoCancelEvent.wait_for(lock, std::chrono::milliseconds(std::min(left, nextAnswerDue)));
            continue;
        }
        // Marked as sent before it goes out: its answer may come back before the send returns.
        m_AutoCancelQueue.pop_front();
        m_AutoCancelSent[head.Order] = {AutoCancelTick(), false};
        lock.unlock();

        CTqxInputOrderActionField action = MakeCancelRequest(o);
        const int r = ReqOrderAction(&action);

        lock.lock();
        if (r != 0 && m_AutoCancelSent.erase(head.Order) != 0) {
            // Not sent: it stays first and is tried again after a pause.
            const std::uint32_t retry = AutoCancelTick() + kRetryPauseMs -
                                        static_cast<std::uint32_t>(m_nAutoCancelTimeout.load());
            m_AutoCancelQueue.push_front({head.Order, retry});
        }
    }
}

void CSystemData::SendAutoReorder(const TAutoReorder& reorder) {
    if (m_nAutoCancelMode.load() != AUTO_CANCEL_REORDER) return;
    const CTqxOrderField o = CopyOrder(reorder.Order);
    CTqxDepthMarketDataField s{};
    if (!ReadDepthMarketData(o.InstrumentID, s)) return;
    const bool buy = o.Direction == '0';
    const int type = m_nAutoCancelPriceType.load();
    double price = type == 0   ? s.LastPrice
                   : type == 1 ? (buy ? s.AskPrice1 : s.BidPrice1)
                               : (buy ? s.BidPrice1 : s.AskPrice1);
    const CTqxInstrumentField* instrument = GetInstrument(o.InstrumentID);
    const double tick = instrument != nullptr && IsPrice(instrument->PriceTick)
                            ? instrument->PriceTick
                            : 0.000001;
    // A missing base price (an empty side, no trade yet, a broken quote) is not sent.
    if (!IsPrice(price) || price < tick) {
        AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_WARNING, 0, 0,
                   "订单[%.1s,%s]自动撤单后报单基准价为%.6lf,不再继续报单", o.ExchangeID,
                   o.OrderSysID, IsPrice(price) ? price : 0.0);
        return;
    }
    const int ticks = m_nAutoCancelTicks.load();
    if (ticks > 0) {
        const double offset = instrument != nullptr ? ticks * instrument->PriceTick : 0;
        // A limit the snapshot does not know (0) bounds nothing.
        if (buy) {
            price += offset;
            if (s.UpperLimitPrice > 0 && price > s.UpperLimitPrice) price = s.UpperLimitPrice;
        } else {
            price -= offset;
            if (s.LowerLimitPrice > 0 && price < s.LowerLimitPrice) price = s.LowerLimitPrice;
        }
    }
    // A sell moved below the first tick (or a tick that is no number) has no price to go at.
    if (!IsPrice(price) || price < tick) {
        AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_WARNING, 0, 0,
                   "订单[%.1s,%s]自动撤单后报单价格为%.6lf,不再继续报单", o.ExchangeID,
                   o.OrderSysID, std::isfinite(price) ? price : 0.0);
        return;
    }
    CTqxInputOrderField in{};
    CopyFixedString<10>(in.BrokerID, BrokerID);
    CopyFixedString<12>(in.InvestorID, o.InvestorID);
    CopyFixedString<80>(in.InstrumentID, o.InstrumentID);
    CopyFixedString<15>(in.UserID, o.UserID);
    in.Direction = o.Direction;
    in.OrderPriceType = '2';
    in.CombOffsetFlag[0] = o.CombOffsetFlag[0];
    in.CombHedgeFlag[0] = o.CombHedgeFlag[0];
    in.VolumeTotalOriginal = reorder.Volume;
    in.TimeCondition = '3';
    in.VolumeCondition = '1';
    GetNextOrderRef(in.OrderRef);
    in.LimitPrice = price;
    LOG(INFO) << "自动撤单后重新报单：OrderSysID=" << o.OrderSysID << ",Volume=" << reorder.Volume;
    ReqOrderInsert(&in);
}
