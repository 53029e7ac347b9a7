// The group thread's pairing: what a leg quote, an order notice and a cancel notice do, and
// how the leg orders are built and sent. Every function here runs on the group's thread.

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/Clock.h"
#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "strategy/CustomArbitrageApi.h"
#include "strategy/CustomArbitrageThread.h"
#include "strategy/PriceFormula.h"

namespace {

// Prices closer than this count as equal in the trigger tests, and a price at or below it counts
// as not given when an order is sent again. Both absorb floating-point noise: with a buy price of
// 10, an ask of 10.0000003 still meets it.
constexpr double kEps = 5e-7;

const char* DirectionWord(char direction) {
    return direction == '0' ? "买" : direction == '1' ? "卖" : "未知买卖方向";
}

bool IsCloseTodayExchange(char exchange) { return exchange == '3' || exchange == 'C'; }

// Any character other than '0' is taken as a sell, so the result is then '0'.
char Opposite(char direction) { return direction == '0' ? '1' : '0'; }

// Traded in full, part traded and no longer queueing, cancelled, or never queued: nothing of
// the order rests, so a cancel of it can only be refused.
bool IsFinalOrderStatus(char status) { return status == '5' || status == '7' || status == '8' || status == '1'; }

// The text of a printf format (cut at 1023 bytes).
std::string FormatText(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// --- Texts ----------------------------------------------------------------------------------

void CCustomArbitrageThread::Line(bool error, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    // While ResolveAndSend builds an order the lines are collected instead of written. The text is
    // formatted before this point, so a held line shows the values as they were when it was
    // reported, even if the order's fields change afterwards.
    if (m_bHoldLines) {
        m_HeldLines.emplace_back(error, std::move(text));
    } else {
        WriteLine(error, text);
    }
}

// The opening bracket and the GroupID are written here and the bracket is closed by the text
// itself, which is why the formats given to Line start with ")".
void CCustomArbitrageThread::WriteLine(bool error, const std::string& text) const {
    if (error) {
        LOG(ERROR) << "组合(" << m_nGroupID << text;
    } else {
        LOG(INFO) << "组合(" << m_nGroupID << text;
    }
}

// Stops the group after a failure. The run state changes first, so whoever reacts to the reason or
// the status already finds the group stopped. The pairing state is left as it is: an order may
// still be out, and its notice is still handled, counted and then set to idle by the outcome
// functions.
void CCustomArbitrageThread::FailureStop(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    m_nRunState = ARB_RUN_STOPPED;
    SetStopReason("非正常停止");
    SetStatus(text.c_str());
}

const char* CCustomArbitrageThread::KindWord() const {
    switch (m_nPairKind.load()) {
        case PAIR_KIND_ENTRY:
            return "进手";
        case PAIR_KIND_STOP_LOSS:
            return "止损";
        case PAIR_KIND_TAKE_PROFIT:
            return "止盈";
        default:
            return "未知";
    }
}

// --- State helpers --------------------------------------------------------------------------

void CCustomArbitrageThread::PublishPosition() {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    PublishPositionLocked();
}

// The caller holds m_StatMutex. m_Pos is the group thread's working copy and *m_pPosition the
// shared one; the assignment replaces the whole record, so the two averages, which m_Pos does not
// own, are put aside and restored around it.
void CCustomArbitrageThread::PublishPositionLocked() {
    const double avg1 = m_pPosition->Leg1AvgOpenPrice;
    const double avg2 = m_pPosition->Leg2AvgOpenPrice;
    *m_pPosition = m_Pos;
    // The averages are the run view's, written by GetAveragePrice.
    m_pPosition->Leg1AvgOpenPrice = avg1;
    m_pPosition->Leg2AvgOpenPrice = avg2;
}

// Queues an action to run after the delay, so a wait between two orders does not block the group's
// quotes and notices. The group can be stopped before the action is due, so each action posted in
// this file checks the run state first.
void CCustomArbitrageThread::PostLater(std::chrono::milliseconds delay, std::function<void()> action) {
    const auto due = GetClock().SteadyNow() + delay;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        // Keeps the list sorted by due time. The comparison passes entries with an equal time too,
        // so actions due at the same moment stay in the order in which they were posted.
        auto at = m_Deferred.begin();
        while (at != m_Deferred.end() && at->first <= due) ++at;
        m_Deferred.emplace(at, due, std::move(action));
    }
    m_QueueWake.notify_one();
}

// Looks up the run number that SendLegOrder filed for the order. Without this test a late notice
// from a run before a restart would be added to the new run's volumes and would move its pairing
// state.
bool CCustomArbitrageThread::IsOfThisRun(const char* orderRef, const char* what) const {
    auto it = m_OrderRuns.find(orderRef);
    if (it != m_OrderRuns.end() && it->second == m_nRunNumber) return true;
    // An earlier run's order, or one the group never sent (its number on another order).
    Line(false, ") 收到%s的%s:OrderRef=%s,忽略不处理.", it == m_OrderRuns.end() ? "非本组合发出" : "上一次运行", what,
         orderRef);
    return false;
}

bool CCustomArbitrageThread::IsLeg1(const char* instrumentID) const {
    return m_pLeg1Def != nullptr && m_pLeg1Def->InstrumentID == instrumentID;
}

// What leg 1 still has to trade in the present direction. With 10 lots planned and 4 opened an
// entry has room for 6; with 10 opened and 3 closed an exit has room for 7. Leg2Room does the same
// for leg 2.
int CCustomArbitrageThread::Leg1Room() const {
    return IsEntryPairing() ? PlannedLeg1() - m_Pos.Leg1OpenVolume : m_Pos.Leg1OpenVolume - m_Pos.Leg1CloseVolume;
}

int CCustomArbitrageThread::Leg2Room() const {
    return IsEntryPairing() ? PlannedLeg2() - m_Pos.Leg2OpenVolume : m_Pos.Leg2OpenVolume - m_Pos.Leg2CloseVolume;
}

// --- Quote and triggers ---------------------------------------------------------------------

int CCustomArbitrageThread::CalcCombinationVolume(int a, int b) const {
    // The result is in leg-1 lots. The scarcer leg decides: ratios 2 and 1 with volumes 5 and 2
    // give min(2.5, 2) = 2 combinations, so 4 lots.
    const double r1 = m_pLeg1Def->VolumeRatio;
    const double r2 = m_pLeg2Def->VolumeRatio;
    const double e = std::min(a / r1, b / r2);
    // At least one whole combination, or nothing at all. Below this line the volumes cover a part
    // of one combination, and the smallest volume that can start a pairing is offered if the book
    // holds m_nRatioInt lots of the leg concerned, else 0.
    if (e < kEps || e > 0.9999995) return static_cast<int>(r1 * e);
    if (m_nRatioSide == 2) return a >= m_nRatioInt ? m_nRatioInt : 0;
    return b >= m_nRatioInt ? 1 : 0;
}

// Prices the combination from the two legs. Selling it hits the bid of the plus leg and the ask of
// the minus leg; buying it does the reverse. For T1-T2 with leg 1 plus at 100/101 and leg 2 at
// 40/42 the bid is 100-42=58 and the ask 101-40=61. Both legs must have an entry in
// m_mapLegQuotes, because at() throws for a missing key.
int CCustomArbitrageThread::CalcCombinationQuote() {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    const CTqxDepthMarketDataField& q1 = *m_mapLegQuotes.at(m_pLeg1Def->InstrumentID);
    const CTqxDepthMarketDataField& q2 = *m_mapLegQuotes.at(m_pLeg2Def->InstrumentID);
    const bool plus = m_pLeg1Def->Direction == '+';
    const std::string& formula = m_InstrumentDef.PriceFormula;
    TArbitrageMarketDataField& c = *m_pCombQuote;
    // A failure (also a price that is not finite, from a zero leg price) leaves no quote that
    // can trigger.
    auto fail = [&](const char* side) {
        c.BidVolume = c.AskVolume = 0;
        Line(true, ") 计算套利合约行情中%s失败。价格计算公式:%s,合约:%s,买一价:%f,合约:%s,卖一价:%f", side,
             formula.c_str(), q1.InstrumentID, q1.BidPrice1, q2.InstrumentID, q2.AskPrice1);
        return -1;
    };
    if (EvaluatePriceFormula(formula, c.BidPrice, plus ? q1.BidPrice1 : q1.AskPrice1,
                             plus ? q2.AskPrice1 : q2.BidPrice1) != 0)
        return fail("买价");
    if (EvaluatePriceFormula(formula, c.AskPrice, plus ? q1.AskPrice1 : q1.BidPrice1,
                             plus ? q2.BidPrice1 : q2.AskPrice1) != 0)
        return fail("卖价");
    // The volumes come from the same sides of the leg books as the prices above. Mixing the sides
    // would offer a volume that is not available at the quoted price.
    c.BidVolume = plus ? CalcCombinationVolume(q1.BidVolume1, q2.AskVolume1)
                       : CalcCombinationVolume(q1.AskVolume1, q2.BidVolume1);
    c.AskVolume = plus ? CalcCombinationVolume(q1.AskVolume1, q2.BidVolume1)
                       : CalcCombinationVolume(q1.BidVolume1, q2.AskVolume1);
    return 0;
}

// A bought combination is left by selling it, so the bid is compared; a sold one is bought back at
// the ask. With a loss price of 50 a long group stops at a bid of 50 or lower, a short one at an
// ask of 50 or higher. A zero volume blocks the signal, which is how a failed calculation is kept
// from triggering.
bool CCustomArbitrageThread::StopLossPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c) {
    if (g.Direction == '0') return c.BidVolume > 0 && c.BidPrice - g.LossPrice < kEps;
    return c.AskVolume > 0 && g.LossPrice - c.AskPrice < kEps;
}

// The mirror of the stop loss on the same side of the quote: a long group takes its profit once
// the bid has risen to ProfitPrice, a short one once the ask has fallen to it.
bool CCustomArbitrageThread::TakeProfitPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c) {
    if (g.Direction == '0') return c.BidVolume > 0 && g.ProfitPrice - c.BidPrice < kEps;
    return c.AskVolume > 0 && c.AskPrice - g.ProfitPrice < kEps;
}

// Entering uses the side opposite to the exits: a long group buys at the ask when it is at or
// below BuyPrice, a short one sells at the bid when it is at or above it.
bool CCustomArbitrageThread::EntryPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c) {
    if (g.Direction == '0') return c.AskVolume > 0 && c.AskPrice - g.BuyPrice < kEps;
    return c.BidVolume > 0 && g.BuyPrice - c.BidPrice < kEps;
}

// Looks at prices and the two exit flags, not at the position, the pairing state or the run state.
// True therefore means that the group may act on this quote; OnLegQuote and the signal functions
// below decide whether it does.
bool CCustomArbitrageThread::AnyTriggerPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c) {
    return EntryPriceMet(g, c) || (g.LossFlag == '1' && StopLossPriceMet(g, c)) ||
           (g.ProfitFlag == '1' && TakeProfitPriceMet(g, c));
}

// Needs leg-1 volume that is open and not yet closed; without it there is nothing to exit,
// whatever the price. The flag that switches the stop loss on is tested by the caller.
bool CCustomArbitrageThread::IsStopLossSignal() const {
    if (m_Pos.Leg1CloseVolume >= m_Pos.Leg1OpenVolume) return false;
    return StopLossPriceMet(*m_pGroup, *m_pCombQuote);
}

bool CCustomArbitrageThread::IsTakeProfitSignal() const {
    if (m_Pos.Leg1CloseVolume >= m_Pos.Leg1OpenVolume) return false;
    return TakeProfitPriceMet(*m_pGroup, *m_pCombQuote);
}

// Once leg 1 has reached its planned volume no price starts another entry, which keeps repeated
// partial entries within the plan.
bool CCustomArbitrageThread::IsEntrySignal() const {
    if (m_Pos.Leg1OpenVolume >= PlannedLeg1()) return false;
    return EntryPriceMet(*m_pGroup, *m_pCombQuote);
}

// Freezes both leg quotes at the moment of the trigger. The first orders, the exit prices and the
// chase limits of the pairing are taken from these copies, so quotes that arrive meanwhile do not
// shift its prices. The records are copied, not shared, because OnLegQuote overwrites the live
// ones in place.
void CCustomArbitrageThread::SnapshotLegQuotes() {
    m_mapTriggerQuotes.clear();
    std::lock_guard<std::mutex> lock(m_StatMutex);
    for (const CTqxArbitrageInstrumentField* def : {m_pLeg1Def, m_pLeg2Def}) {
        auto it = m_mapLegQuotes.find(def->InstrumentID);
        if (it == m_mapLegQuotes.end()) continue;
        m_mapTriggerQuotes[def->InstrumentID] = std::make_shared<CTqxDepthMarketDataField>(*it->second);
    }
}

// Checks the triggers again if quotes came in after the one that started the last pairing.
// OnLegQuote stores and counts quotes during a pairing but does not test them, so without this a
// price met in that time would wait for the next market move. Returns 1 when a message was posted,
// 0 when nothing newer exists.
int CCustomArbitrageThread::RepostLastQuote() {
    if (m_nTriggerQuoteCount >= m_nQuoteCount) return 0;
    PostThreadMessage(WM_ARBTHREAD_MARKET_DATA, 0, 1);
    return 1;
}

void CCustomArbitrageThread::OnLegQuote(size_t taken) {
    AssertOnGroupThread();
    // The first `taken` entries of m_TakenQuotes are new quotes; 0 means that the stored ones are
    // to be judged again. Quotes of other instruments are skipped and not counted. Storing happens
    // before the checks below, so the leg quotes stay current even while the group is paused,
    // stopped or busy.
    if (taken > 0) {
        std::lock_guard<std::mutex> lock(m_StatMutex);
        for (size_t i = 0; i < taken; ++i) {
            auto it = m_mapLegQuotes.find(m_TakenQuotes[i].InstrumentID);
            if (it == m_mapLegQuotes.end()) continue;
            *it->second = m_TakenQuotes[i];
            m_nQuoteCount.fetch_add(1);
        }
        m_nLastQuoteNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count(),
                             std::memory_order_relaxed);
    }
    if (m_pLeg1Def == nullptr || m_pLeg2Def == nullptr || m_pLeg1 == nullptr || m_pLeg2 == nullptr) return;
    // One pairing at a time: while a leg order is out the quote is stored and counted, nothing
    // more. RepostLastQuote compares the counts later and brings the group back here.
    if (m_nPairState != PAIR_IDLE) return;
    TArbitragePosition& p = m_Pos;
    if (p.Leg1CloseVolume < p.Leg1OpenVolume) GroupChanged();  // the floating profit moved
    // The run state is read once, so the tests below judge the same value even if another thread
    // changes it in between.
    const int run = m_nRunState;
    if (run == ARB_RUN_INITIAL || run == ARB_RUN_STOPPED) return;
    if (run == ARB_RUN_PAUSED) {
        Line(false, ") 处于暂停状态，不进行后续触发判断等。");
        return;
    }
    if (CalcCombinationQuote() != 0) {
        Line(true, ") 计算套利价格失败");
        return;
    }
    const TArbitrageMarketDataField& c = *m_pCombQuote;
    const CTqxArbitrageGroupInstanceField& g = *m_pGroup;
    const char* leg1ID = m_pLeg1Def->InstrumentID.c_str();
    if (g.CycleMode == '1') {
        Line(false, ") 暂不执行循环组合");
        GroupChanged();
        return;
    }
    if (g.CycleMode == '0') {
        // An exit of the whole open position: stop loss first, then take profit.
        auto exit = [&](int kind, int phase, const char* sent, const char* lineText, const char* failText,
                        const char* message, double price) {
            m_nTriggerQuoteCount = m_nQuoteCount;
            // The kind has to be set before the order is built, because GetExitPrice chooses the
            // price by it. The snapshot must also come first, since that price is read from the
            // frozen quotes.
            m_nPairKind = kind;
            m_nStrategyPhase = phase;
            SnapshotLegQuotes();
            p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
            p.Leg1StepTarget = p.Leg1OpenVolume - p.Leg1CloseVolume;
            p.Leg1StepFilled = 0;
            // The order counters start again with each pairing; GetChasePrice and the exit
            // branches compare them with kArbMaxLegOrders.
            m_nLegOrders[0] = m_nLegOrders[1] = 0;
            if (InsertExitOrder(1, p.Leg1StepTarget) == 0) {
                // Setting the state after the send is no race: the order's notice is handled on
                // this same thread, so it cannot run before this function has returned.
                m_nPairState = PAIR_LEG1_ORDERED;
                SetStatus(sent);
            } else {
                Line(true, "%s", lineText);
                m_nPairState = PAIR_IDLE;
                FailureStop(failText, leg1ID);
            }
            if (m_pSystemData != nullptr)
                m_pSystemData->AddMsgInfo(MSG_TYPE_ARBITRAGE, 0, 0, 0, message, m_nGroupID, DirectionWord(g.Direction),
                                          price, p.Leg1StepTarget, c.BidPrice, c.BidVolume, c.AskPrice, c.AskVolume);
            // The target served the order and the message and is now cleared. Leg1Outcome reads a
            // target above the filled volume as a make-up order that has to be completed. The
            // first order of a pairing may end without a fill and simply wait for the next signal,
            // so it must not look like one.
            p.Leg1StepTarget = 0;
        };
        if (g.LossFlag == '1' && IsStopLossSignal()) {
            exit(PAIR_KIND_STOP_LOSS, 3, "组合 止损", ") 合约1 出手 止损 报单失败", "止损 委托失败 合约:%s",
                 "组合(%d) 止损。组合:%s,%.6lf,%d,(%.6lf,%d,%.6lf,%d)", g.LossPrice);
        } else if (g.ProfitFlag == '1' && IsTakeProfitSignal()) {
            exit(PAIR_KIND_TAKE_PROFIT, 2, "组合 止盈", ") 合约1 出手 止盈 报单失败", "止盈 委托失败 合约:%s",
                 "组合(%d) 止盈。组合:%s,%.6lf,%d,(%.6lf,%d,%.6lf,%d)", g.ProfitPrice);
        } else if ((m_nPairKind == PAIR_KIND_NONE || m_nPairKind == PAIR_KIND_ENTRY) && IsEntrySignal()) {
            // Waiting for an exit with a position open: no new entry.
            if (m_nStrategyPhase > 1 &&
                (p.Leg1CloseVolume < p.Leg1OpenVolume || p.Leg2CloseVolume < p.Leg2OpenVolume))
                return;
            // Reached when the pairing kind is none or entry. Once an exit has begun the kind
            // stays at that exit, so no entry can follow until StartNewCycle sets it back. The
            // count remembers which quote was used, so that RepostLastQuote can tell whether a
            // newer one exists.
            m_nTriggerQuoteCount = m_nQuoteCount;
            m_nPairKind = PAIR_KIND_ENTRY;
            m_nStrategyPhase = 1;
            SnapshotLegQuotes();
            p.Leg1ChaseCount = p.Leg2ChaseTicks = p.Leg1StepTarget = p.Leg1StepFilled = 0;
            m_nLegOrders[0] = m_nLegOrders[1] = 0;
            // A volume below 1 asks ResolveOffsetAndVolume to size the order: it takes the smaller
            // of the quoted combination volume and the part of the plan not yet opened.
            if (InsertLegOrder(1, -1) == 0) {
                m_nPairState = PAIR_LEG1_ORDERED;
                SetStatus("进手信号");
            } else {
                Line(true, ") 合约1 进手 报单失败");
                m_nPairState = PAIR_IDLE;
                FailureStop("进手 委托失败 合约:%s", leg1ID);
            }
            if (m_pSystemData != nullptr)
                m_pSystemData->AddMsgInfo(MSG_TYPE_ARBITRAGE, 0, 0, 0, "组合(%d) 进手。组合:%s,%.6lf,%d,(%.6lf,%d,%.6lf,%d)",
                                          m_nGroupID, DirectionWord(g.Direction), g.BuyPrice,
                                          PlannedLeg1() - p.Leg1OpenVolume, c.BidPrice, c.BidVolume, c.AskPrice,
                                          c.AskVolume);
        }
    }
    PublishPosition();
    GroupChanged();
}

// --- Order notices --------------------------------------------------------------------------

void CCustomArbitrageThread::OnOrderNotice(WPARAM errorID, const CTqxOrderField& order) {
    // Takes the answer to a leg order. An accepted order is cancelled straight away unless it has
    // already ended, so it trades what the book gives at once and its fill is read from the
    // cancel's outcome. A rejected one is dropped, sent again or ends the run, depending on the
    // leg, on entry or exit, and on how often it has failed.
    AssertOnGroupThread();
    if (!IsOfThisRun(order.OrderRef, "委托通知")) return;
    // One notice per order: a later one (another status of the same order) sends nothing.
    if (!m_NoticedOrders.insert(order.OrderRef).second) {
        Line(false, ") 收到重复的委托通知:OrderRef=%s,忽略不处理.", order.OrderRef);
        return;
    }
    TArbitragePosition& p = m_Pos;
    Line(false,
         ") 收到委托报单通知:ErrorID=%d.本次报单信息：%s,%s,%s,%c,%c,%c,%f,%d,组合执行状态:%d,配对执行状态:%d，合约1 "
         "进手数量:%d,出手量:%d;合约2 进手量:%d,出手量:%d;合约1 目标量:%d,累计量:%d;合约2 目标量:%d,累计量:%d",
         static_cast<int>(errorID), order.OrderRef, order.InvestorID, order.InstrumentID, order.Direction,
         order.CombOffsetFlag[0], order.CombHedgeFlag[0], order.LimitPrice, order.VolumeTotalOriginal,
         m_nPairKind.load(), m_nPairState.load(), p.Leg1OpenVolume, p.Leg1CloseVolume, p.Leg2OpenVolume,
         p.Leg2CloseVolume, p.Leg1StepTarget, p.Leg1StepFilled, p.Leg2StepTarget, p.Leg2StepFilled);
    const bool leg1 = IsLeg1(order.InstrumentID);
    const bool stopped = m_nRunState == ARB_RUN_STOPPED;
    if (errorID == 0) {
        if (leg1) {
            p.Leg1ErrorCount = 0;
            m_nPairState = PAIR_LEG1_CANCELLING;
        } else {
            p.Leg2ErrorCount = 0;
            m_nPairState = PAIR_LEG2_CANCELLING;
        }
        // The store's record may be newer than the notice: a fill that came meanwhile.
        CTqxOrderField latest = order;
        if (m_pSystemData != nullptr) {
            // The record belongs to the store, so it is copied under the order lock and judged
            // from the copy. If it is not found, the notice itself is used.
            std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
            if (const CTqxOrderField* filed = m_pSystemData->FindOrder(order.OrderRef, order.SessionID, order.FrontID))
                latest = *filed;
        }
        if (IsFinalOrderStatus(latest.OrderStatus)) {
            // Nothing to cancel: the order's outcome is already known.
            Line(false, ") 委托已结束(状态:%c)，不再撤单:%s,%s", latest.OrderStatus, latest.OrderRef, latest.InstrumentID);
            // An order that has ended gets no cancel, so no cancel notice may ever come to report
            // its fill. The outcome is taken here instead; otherwise the pairing would stay in the
            // cancelling state.
            TakeOutcome(latest);
        } else if (SendLegCancel(order) == 0) {
            // Also once stopped: nothing of the group rests in the book.
            Line(false, ")撤单请求发送成功:%s,%s,%s,%s,%s", order.ExchangeID, order.OrderRef, order.OrderSysID,
                 order.InvestorID, order.InstrumentID);
        } else {
            Line(true, ")撤单请求发送失败:%s,%s,%s,%s,%s", order.ExchangeID, order.OrderRef, order.OrderSysID,
                 order.InvestorID, order.InstrumentID);
            if (!stopped) FailureStop("撤单请求发送失败(合约:%s)", order.InstrumentID);
        }
    } else if (stopped) {
        // A stopped group sends nothing new: the rejected order is simply gone.
        Line(false, ") 组合已停止，委托失败后不再补单");
        m_nPairState = PAIR_IDLE;
    } else if (leg1) {
        // Counts failures in a row: an accepted order sets the counter back to 0, and failed
        // cancels of the leg add to it as well. The increment comes before the test, so with a
        // limit of 3 the third failure stops the group.
        if (++p.Leg1ErrorCount >= kArbErrorLimit) {
            Line(true, ")委托报单失败次数达到限制。");
            if (IsEntryPairing()) {
                if (p.Leg1StepFilled >= p.Leg1StepTarget) {
                    FailureStop("进手 达到错单次数限制 合约:%s", m_pLeg1Def->InstrumentID.c_str());
                } else {
                    FailureStop("进手补单 达到错单次数限制 合约:%s,偏腿量:%d", m_pLeg1Def->InstrumentID.c_str(),
                                p.Leg1StepTarget - p.Leg1StepFilled);
                }
            } else {
                FailureStop("%s委托 达到错单次数限制 合约:%s,偏腿量:%d", KindWord(), m_pLeg1Def->InstrumentID.c_str(),
                            p.Leg1OpenVolume - p.Leg1CloseVolume);
            }
        } else if (IsEntryPairing() && p.Leg1StepFilled >= p.Leg1StepTarget) {
            // The first order of an entry was rejected and leg 1 holds nothing unmatched from this
            // pairing. The group goes back to idle and waits for a price instead of forcing the
            // order through.
            p.Leg1StepTarget = p.Leg1StepFilled = 0;
            m_nPairState = PAIR_IDLE;
            RepostLastQuote();
        } else if (IsEntryPairing()) {
            // A make-up order was rejected. Leg 1 has already traded a part that leg 2 cannot
            // match yet, so the order is sent again one step further into the market, with its
            // full volume, since a rejected order traded nothing.
            double price = order.LimitPrice;
            const int d = p.Leg1StepTarget - p.Leg1StepFilled;
            if (GetChasePrice(1, order.Direction, price) != 0) {
                Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", m_pLeg1Def->InstrumentID.c_str(),
                     order.Direction);
                FailureStop("进手补单 达到追价深度 合约:%s,偏腿量:%d", order.InstrumentID, d);
            } else {
                ++p.Leg1ChaseCount;
                if (ReinsertLegOrder(1, order, order.VolumeTotalOriginal, price) == 0) {
                    SetStatus("");
                } else {
                    Line(true, ") 合约1 委托失败后补单，再次委托失败");
                    FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", order.InstrumentID, d);
                }
            }
        } else {
            // An exit must go out: again after a pause, without holding the thread.
            const CTqxOrderField previous = order;
            PostLater(kArbReissueDelay, [this, previous] {
                if (m_nRunState == ARB_RUN_STOPPED) return;
                TArbitragePosition& q = m_Pos;
                const int open = q.Leg1OpenVolume - q.Leg1CloseVolume;
                if (ReinsertExitOrder(1, previous, open, previous.LimitPrice) != 0) {
                    Line(true, ") 合约1 委托失败后补单，再次委托失败");
                    FailureStop("%s委托 委托失败 合约:%s,偏腿量:%d", KindWord(), previous.InstrumentID, open);
                }
                PublishPosition();
                GroupChanged();
            });
        }
    } else {
        // Leg 2 follows a leg-1 fill, so a rejection here leaves the legs uneven and dropping the
        // order is no choice. It is repeated after a pause, an entry at a chased price and an exit
        // at its old price, until the failure limit stops the group.
        if (++p.Leg2ErrorCount >= kArbErrorLimit) {
            Line(true, ") 委托报单失败次数达到限制。");
            FailureStop("%s 报单 达到错单次数限制 合约:%s,偏腿量:%d", KindWord(), order.InstrumentID,
                        order.VolumeTotalOriginal);
        } else if (IsEntryPairing()) {
            double price = order.LimitPrice;
            if (GetChasePrice(2, order.Direction, price) != 0) {
                Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", m_pLeg2Def->InstrumentID.c_str(),
                     order.Direction);
                FailureStop("进手补单 达到追价深度 合约:%s,偏腿量:%d", order.InstrumentID, order.VolumeTotalOriginal);
            } else {
                // The chase price is fixed and the ticks are counted now, while the sending waits.
                // GetChasePrice allows a further step for leg 2 depending on this count.
                p.Leg2ChaseTicks += m_pLeg2Def->PriceDepth;
                const CTqxOrderField previous = order;
                PostLater(kArbReissueDelay, [this, previous, price] {
                    if (m_nRunState == ARB_RUN_STOPPED) return;
                    if (ReinsertLegOrder(2, previous, previous.VolumeTotalOriginal, price) != 0) {
                        Line(true, ") 合约2 委托失败后补单，再次委托失败");
                        FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", previous.InstrumentID,
                                    previous.VolumeTotalOriginal);
                    }
                    PublishPosition();
                    GroupChanged();
                });
            }
        } else if (IsExitPairing()) {
            const CTqxOrderField previous = order;
            PostLater(kArbReissueDelay, [this, previous] {
                if (m_nRunState == ARB_RUN_STOPPED) return;
                if (ReinsertExitOrder(2, previous, previous.VolumeTotalOriginal, previous.LimitPrice) != 0) {
                    Line(true, ") 合约2 委托失败后补单，再次委托失败");
                    FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", KindWord(), previous.InstrumentID,
                                previous.VolumeTotalOriginal);
                }
                PublishPosition();
                GroupChanged();
            });
        }
    }
    PublishPosition();
    GroupChanged();
}

// --- Cancel notices -------------------------------------------------------------------------

void CCustomArbitrageThread::OnCancelNotice(WPARAM errorID, const CTqxOrderField& order) {
    // Takes the answer to a cancel. Either the order has ended and its traded volume goes to the
    // outcome functions, or the cancel failed while the order still rests and is tried again.
    // Orders of another run are ignored here as in OnOrderNotice.
    AssertOnGroupThread();
    if (!IsOfThisRun(order.OrderRef, "撤单通知")) return;
    TArbitragePosition& p = m_Pos;
    const int traded = order.TradedVolume;
    Line(false,
         ") 收到撤单通知:ErrorID=%d,%s,%s,%s,%c,%c,%c,%f,%d,%d,%d,组合执行状态:%d,配对执行状态:%d;合约1 设定量:%d,"
         "进手量:%d,出手量:%d;小数余量:%f;合约2 设定量:%d,进手量:%d,出手量:%d;合约1 目标量:%d,累计量:%d;合约2 "
         "目标量:%d,累计量:%d",
         static_cast<int>(errorID), order.OrderRef, order.InvestorID, order.InstrumentID, order.Direction,
         order.CombOffsetFlag[0], order.CombHedgeFlag[0], order.LimitPrice, order.VolumeTotalOriginal, traded,
         order.VolumeTotal, m_nPairKind.load(), m_nPairState.load(), PlannedLeg1(), p.Leg1OpenVolume,
         p.Leg1CloseVolume, m_dLeg2Fraction, PlannedLeg2(), p.Leg2OpenVolume, p.Leg2CloseVolume, p.Leg1StepTarget,
         p.Leg1StepFilled, p.Leg2StepTarget, p.Leg2StepFilled);
    // Each order's outcome may be added once. The reference of the last finished order is kept,
    // and a notice with the same or a smaller one is dropped as a repeat. The comparison is by
    // text, so it relies on later references sorting after earlier ones: "000000000013" passes
    // after "000000000012", whereas "9" followed by "10" would not.
    if (!m_szLastCancelRef.empty() && std::strcmp(order.OrderRef, m_szLastCancelRef.c_str()) <= 0) {
        Line(false, ") 收到撤单通知:Orderref=%s小于Orderref=%s忽略不处理.", order.OrderRef, m_szLastCancelRef.c_str());
        return;
    }
    const bool leg1 = IsLeg1(order.InstrumentID);
    // An error alone is not a failure. If the order has already ended, for example by trading in
    // full just before the cancel arrived, the cancel is refused but the traded volume is final
    // and has to be counted.
    const bool failed = errorID != 0 && !IsFinalOrderStatus(order.OrderStatus);
    if (failed) {
        // Not an outcome yet: the retried cancel's answer is.
        if (!leg1) Line(true, ") 合约2 撤单失败");
        int& errors = leg1 ? p.Leg1ErrorCount : p.Leg2ErrorCount;
        if (++errors >= kArbErrorLimit) {
            // The group gives up on this order. Noting its reference makes any later cancel notice
            // for it be ignored.
            m_szLastCancelRef.assign(order.OrderRef, strnlen(order.OrderRef, 20));
            if (leg1) {
                FailureStop("撤单失败(达到次数限制--合约:%s)", order.InstrumentID);
            } else {
                FailureStop("撤单失败 达到次数限制 合约:%s", order.InstrumentID);
            }
        } else if (SendLegCancel(order) != 0) {
            Line(true, ")撤单请求发送失败:%s,%s,%s,%s,%s", order.ExchangeID, order.OrderRef, order.OrderSysID,
                 order.InvestorID, order.InstrumentID);
            FailureStop("撤单请求发送失败(合约:%s)", order.InstrumentID);
        }
    } else {
        TakeOutcome(order);
    }
    PublishPosition();
    GroupChanged();
}

void CCustomArbitrageThread::TakeOutcome(const CTqxOrderField& order) {
    // Noted before the outcome is handled, because both OnOrderNotice and OnCancelNotice lead
    // here. A cancel notice that comes later for the same order is then dropped and its fill is
    // not added twice.
    m_szLastCancelRef.assign(order.OrderRef, strnlen(order.OrderRef, 20));
    if (IsLeg1(order.InstrumentID)) {
        Leg1Outcome(order, order.TradedVolume);
    } else {
        Leg2Outcome(order, order.TradedVolume);
    }
}

// Sends leg 1 again for Leg1StepTarget lots, which the caller must have set. The price 0 stands
// for none given, so the previous order's limit price is kept.
void CCustomArbitrageThread::ReissueLeg1MakeUp(const CTqxOrderField& order) {
    TArbitragePosition& p = m_Pos;
    const int sent = IsEntryPairing() ? ReinsertLegOrder(1, order, p.Leg1StepTarget, 0)
                                      : ReinsertExitOrder(1, order, p.Leg1StepTarget, 0);
    if (sent == 0) return;
    if (IsEntryPairing()) {
        Line(true, ") 合约1 撤单后，需要再次 进手 报单，才能满足 合约2 至少报单 1手。合约1 再次报单失败。");
        FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", m_pLeg1Def->InstrumentID.c_str(), p.Leg1StepTarget);
    } else {
        Line(true, ") 合约1 撤单后，需要再次 出手 报单，才能满足 合约2 至少报单 1手。合约1 再次报单失败。");
        FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", KindWord(), m_pLeg1Def->InstrumentID.c_str(),
                    p.Leg1StepTarget);
    }
}

// Sends leg 2 in the direction of the present pairing. On failure it logs the text for entry or
// exit and stops the group; unmatched serves the status text and does not affect the order.
bool CCustomArbitrageThread::OrderLeg2(int volume, const char* entryLine, const char* exitLine, int unmatched) {
    const int sent = IsEntryPairing() ? InsertLegOrder(2, volume) : InsertExitOrder(2, volume);
    if (sent == 0) return true;
    const char* leg2ID = m_pLeg2Def->InstrumentID.c_str();
    if (IsEntryPairing()) {
        Line(true, "%s", entryLine);
        FailureStop("进手 委托失败 合约:%s,偏腿量:%d", leg2ID, unmatched);
    } else {
        Line(true, "%s", exitLine);
        FailureStop("%s 委托失败 合约:%s,偏腿量:%d", KindWord(), leg2ID, unmatched);
    }
    return false;
}

// Decides what follows a finished leg-1 order with t lots traded. Without a fill the pairing ends
// or the make-up is sent again. A fill on a make-up order is added up until the target is reached,
// then one lot of leg 2 goes out. A fill on a first order is turned into leg-2 volume by the
// ratio, with fractions carried in m_dLeg2Fraction.
void CCustomArbitrageThread::Leg1Outcome(const CTqxOrderField& order, int t) {
    TArbitragePosition& p = m_Pos;
    const char* leg1ID = m_pLeg1Def->InstrumentID.c_str();
    const bool stopped = m_nRunState == ARB_RUN_STOPPED;
    if (t <= 0) {
        // No make-up is owed, or the group is stopped, so nothing is left unmatched by this order.
        // All step counters are cleared, so that leftovers cannot turn the next pairing's first
        // order into a make-up.
        if (p.Leg1StepFilled >= p.Leg1StepTarget || stopped) {
            m_nPairState = PAIR_IDLE;
            p.Leg1ChaseCount = p.Leg2ChaseTicks = p.Leg1StepTarget = p.Leg1StepFilled = 0;
            p.Leg2StepTarget = p.Leg2StepFilled = 0;
            const char* trigger = IsEntryPairing() ? "行情" : m_nPairKind == PAIR_KIND_STOP_LOSS ? "止损" : "止盈";
            Line(false, ") 合约1 %s触发 报撤单后，没有成交量，不再进行套利配对。", trigger);
            if (!stopped) RepostLastQuote();
            return;
        }
        // What is still missing for the make-up. It has to trade, because leg 1 holds a part that
        // does not yet amount to a whole leg-2 lot. Entry and take profit step the price each
        // time, while the stop loss repeats its own price.
        const int d = p.Leg1StepTarget - p.Leg1StepFilled;
        double price = order.LimitPrice;
        if (IsEntryPairing()) {
            Line(false, ") 合约1 进手补单 报撤单后，没有成交量，需要进行再次报单。");
            if (GetChasePrice(1, order.Direction, price) != 0) {
                Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", leg1ID, order.Direction);
                FailureStop("进手补单 达到追价深度 合约:%s,偏腿量:%d", leg1ID, d);
                return;
            }
            ++p.Leg1ChaseCount;
            if (ReinsertLegOrder(1, order, d, price) != 0) {
                Line(true, ") 合约1 进手 委托补单，再次 进手 委托失败");
                FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", leg1ID, d);
            }
        } else if (m_nPairKind == PAIR_KIND_TAKE_PROFIT) {
            Line(false, ") 合约1 止盈补单 报撤单后，没有成交量，需要进行再次报单。");
            if (GetChasePrice(1, order.Direction, price) != 0) {
                Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", leg1ID, order.Direction);
                FailureStop("%s补单 达到追价深度 合约:%s,偏腿量:%d", "止盈", leg1ID, d);
                return;
            }
            ++p.Leg1ChaseCount;
            if (ReinsertExitOrder(1, order, d, price) != 0) {
                Line(true, ") 合约1 出手 委托补单，再次 出手 委托失败");
                FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", "止盈", leg1ID, d);
            }
        } else {
            // The stop loss re-issues at its price; the order cap ends it.
            if (m_nLegOrders[0] >= kArbMaxLegOrders) {
                FailureStop("%s补单 达到追价深度 合约:%s,偏腿量:%d", "止损", leg1ID, d);
                return;
            }
            if (ReinsertExitOrder(1, order, d, order.LimitPrice) != 0) {
                Line(true, ") 合约1 出手 委托补单，再次 出手 委托失败");
                FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", "止损", leg1ID, d);
            }
        }
        return;
    }

    Line(false, ") 合约1 报撤单后有成交。成交量:%d", t);
    (IsEntryPairing() ? p.Leg1OpenVolume : p.Leg1CloseVolume) += t;
    if (stopped) {
        // Counted; a stopped group orders nothing more.
        m_nPairState = PAIR_IDLE;
        return;
    }
    // A target above the filled volume marks a make-up order. With a target of 3, a fill of 2
    // sends 1 more lot at the same price; the next fill of 1 completes it.
    if (p.Leg1StepFilled < p.Leg1StepTarget) {
        p.Leg1StepFilled += t;
        Line(false, ") 合约1 补单 报撤后有成交,委托量:%d,成交量:%d,合约1累计成交量:%d,合约1目标补单量:%d,组合执行状态:%d",
             order.VolumeTotalOriginal, t, p.Leg1StepFilled, p.Leg1StepTarget, m_nPairKind.load());
        const int d = p.Leg1StepTarget - p.Leg1StepFilled;
        if (d > 0) {
            if (IsEntryPairing()) {
                if (ReinsertLegOrder(1, order, d, 0) != 0) {
                    Line(true, ") 合约1 进手 补单时，再次报单失败");
                    FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", leg1ID, d);
                }
            } else if (ReinsertExitOrder(1, order, d, 0) != 0) {
                Line(true, ") 合约1 出手 补单时，再次报单失败");
                FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", KindWord(), leg1ID, d);
            }
            return;
        }
        m_nPairState = PAIR_LEG2_ORDERED;
        p.Leg1StepTarget = p.Leg1StepFilled = 0;
        // Make-up targets are chosen so that the completed leg-1 volume amounts to exactly one
        // more lot of leg 2. The leg-1 target is cleared beforehand, so Leg2Outcome does not order
        // leg 1 once more after this lot.
        p.Leg2StepTarget = 1;
        p.Leg2StepFilled = 0;
        if (Leg2Room() < 1) {
            p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
            ClosePairing(false, true, true);
            return;
        }
        OrderLeg2(1, ") 合约2  进手 补单委托失败。", ") 合约2 出手 补单委托失败。", p.Leg2StepTarget);
        return;
    }

    p.Leg1StepFilled += t;
    const double r1 = m_pLeg1Def->VolumeRatio;
    const double r2 = m_pLeg2Def->VolumeRatio;
    if (m_nRatioSide == 1) {
        // Leg 2 gets its share of the fill plus the fraction left from earlier fills. With ratios
        // 2 and 3 a fill of 3 gives 4.5: 4 lots are ordered and 0.5 is kept. A following fill of 1
        // gives 1.5 + 0.5 = 2 lots, so 4 lots of leg 1 end up against 6 of leg 2. The tiny addend
        // keeps a product just below a whole number from losing a lot.
        const double x = t * r2 / r1 + m_dLeg2Fraction;
        const int n = static_cast<int>(x + 5e-9);
        m_dLeg2Fraction = x - n;
        p.Leg1StepTarget = p.Leg1StepFilled = 0;
        p.Leg2StepTarget = n;
        p.Leg2StepFilled = 0;
        Line(false, ") 合约1 行情触发 报撤单后有成交，进行 合约2 报单，报单量:%d,小数余量:%f", n, m_dLeg2Fraction);
        // The room caps the order, so that leg 2 never goes beyond its plan on entry or beyond the
        // open volume on exit. Without room the pairing is closed right here, since no leg-2 order
        // will come back to close it.
        const int room = Leg2Room();
        if (room > 0) {
            p.Leg2StepTarget = std::min(p.Leg2StepTarget, room);
            m_nPairState = PAIR_LEG2_ORDERED;
            if (p.Leg2StepTarget > 0) {
                OrderLeg2(p.Leg2StepTarget, ") 合约2 进手 报单委托失败。", ") 合约2 出手 报单委托失败。", p.Leg2StepTarget);
                return;
            }
            // A fraction only: the pairing waits for the next leg-1 fill.
            p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
            ClosePairing(false, false, true);
        } else {
            p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
            ClosePairing(false, false, true);
        }
        return;
    }

    Line(false,
         ") 合约1 本次成交量:%d,目标成交量:%d,当前累计成交量:%d,小数余量:%f;合约2 目标成交量:%d,当前累计成交量:%d,"
         "合约1的手数配比(R1)/合约2的手数配比(R2):%f",
         t, p.Leg1StepTarget, p.Leg1StepFilled, m_dLeg2Fraction, p.Leg2StepTarget, p.Leg2StepFilled, r1 / r2);
    // From here n + f is treated as the number of leg-1 lots that one leg-2 lot needs, and c as
    // the fraction owed from earlier pairings.
    const int n = m_nRatioInt;
    const double f = m_dRatioFrac;
    double c = m_dLeg2Fraction;
    if (Leg1Room() > 0) {
        if (t < n) {
            // The fill is too small for one leg-2 lot, so leg 1 is topped up first. With n = 2, f
            // = 0.5 and c = 0, a fill of 1 needs 0 - 1 + 2 = 1 more lot; 0.5 is carried and leg 2
            // follows with 1 lot once the make-up is done.
            const int whole = static_cast<int>(f + c);
            p.Leg1StepTarget = whole - t + n;
            p.Leg1StepFilled = 0;
            p.Leg2StepTarget = 1;
            m_dLeg2Fraction = (f + c) - whole;
            ReissueLeg1MakeUp(order);
        } else if (t == n) {
            // The whole part is filled exactly; leg 1 needs one more lot if the fractions have
            // added up to a whole. Continuing with f = 0.5: at c = 0.5 the sum is 1, so a fill of
            // 2 is topped up to 3. Together with the earlier 2 lots that makes 5 lots of leg 1 for
            // 2 of leg 2.
            p.Leg1StepTarget = static_cast<int>(f + c);
            if (p.Leg1StepTarget > 0) {
                p.Leg1StepFilled = 0;
                p.Leg2StepTarget = 1;
                m_dLeg2Fraction = f + c - p.Leg1StepTarget;
                ReissueLeg1MakeUp(order);
            } else {
                m_nPairState = PAIR_LEG2_ORDERED;
                p.Leg1StepTarget = 0;
                p.Leg2StepTarget = 1;
                p.Leg2StepFilled = 0;
                m_dLeg2Fraction = f + c;
                OrderLeg2(1, ") 合约2  进手 报单委托失败。", ") 合约2 出手 报单委托失败。", 1);
            }
        } else {
            m_nPairState = PAIR_LEG2_ORDERED;
            // More than one leg-2 lot may be covered. q is the exact leg-2 volume for the fill and
            // m its whole part; if the two agree, leg 1 owes nothing. At a ratio of 2.5 a fill of
            // 5 gives q = 2, so 2 lots of leg 2 and no make-up.
            const double q = t / (r1 / r2);
            const int m = static_cast<int>(q + 5e-9);
            if (q - m > -kEps && q - m < kEps) {
                p.Leg1StepTarget = 0;
                p.Leg2StepTarget = m;
                c = c + (q - m);
            } else {
                // The leg-1 volume needed for one leg-2 lot more than m, split into whole lots wi
                // and the fraction wf.
                const double w = (m + 1) * r1 / r2;
                const int wi = static_cast<int>(w + 5e-9);
                const double wf = w - wi;
                if (t < wi) {
                    // The fill lies between two whole leg-2 volumes. At 2.5 a fill of 4 gives m =
                    // 1 and wi = 5: 1 lot of leg 2 goes out now, and the target of 0 - 4 + 5 = 1
                    // lot of leg 1 waits in Leg1StepTarget. Leg2Outcome orders it afterwards, and
                    // one more lot of leg 2 follows.
                    int target = static_cast<int>(wf + c) - t + wi;
                    target = std::min(target, PlannedLeg1() - p.Leg1OpenVolume);
                    p.Leg1StepTarget = target;
                    p.Leg2StepTarget = m;
                    c = wf + c;
                } else if (wf + c < 0.9999995) {
                    // Only a fraction of a leg-1 lot is missing, so leg 2 gets the extra lot and
                    // the fraction is owed. At a ratio of 1.5 a fill of 4 gives m = 2 and w = 4.5:
                    // leg 2 trades 3 lots and 0.5 is carried.
                    p.Leg1StepTarget = 0;
                    p.Leg2StepTarget = m + 1;
                    c = wf + c;
                } else {
                    // The carried fraction and the new one make a whole lot. In the same example
                    // with 0.5 already owed, leg 2 trades 2 lots now, then leg 1 trades 1 lot and
                    // leg 2 its third, which clears the debt.
                    p.Leg1StepTarget = 1;
                    p.Leg2StepTarget = m;
                    c = (wf + c) - static_cast<int>(wf + c);
                }
            }
            m_dLeg2Fraction = c;
            p.Leg1StepFilled = p.Leg2StepFilled = 0;
            OrderLeg2(p.Leg2StepTarget, ") 合约2  进手 报单委托失败。", ") 合约2 出手 报单委托失败。", p.Leg2StepTarget);
        }
        return;
    }
    m_nPairState = PAIR_LEG2_ORDERED;
    p.Leg1StepTarget = 0;
    // Leg 1 has nothing left to trade, so leg 2 takes all of its remaining volume instead of a
    // share by ratio, and the fraction is dropped. This lets both legs finish at their full
    // volumes whatever rounding happened on the way.
    p.Leg2StepTarget = Leg2Room();
    m_dLeg2Fraction = 0;
    if (p.Leg2StepTarget > 0) {
        p.Leg2StepFilled = 0;
        OrderLeg2(p.Leg2StepTarget, ") 合约2  进手 报单委托失败。", ") 合约2 出手 报单委托失败。", p.Leg2StepTarget);
    } else {
        p.Leg1StepTarget = p.Leg1StepFilled = p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
        ClosePairing(false, false, true);
    }
}

// Decides what follows a finished leg-2 order. Leg 1 has already traded, so the missing volume is
// ordered again until the target is reached or a limit stops the group. After that a waiting leg-1
// make-up is sent, or the pairing is closed.
void CCustomArbitrageThread::Leg2Outcome(const CTqxOrderField& order, int t) {
    TArbitragePosition& p = m_Pos;
    const char* leg2ID = m_pLeg2Def->InstrumentID.c_str();
    const bool stopped = m_nRunState == ARB_RUN_STOPPED;
    if (t > 0) {
        Line(false, ") 合约2 收到撤单回报,本次报撤单委托量:%d,成交量:%d,合约1 补单量:%d,合约1补单累计成交量:%d,组合执行状态:%d",
             order.VolumeTotalOriginal, t, p.Leg1StepTarget, p.Leg1StepFilled, m_nPairKind.load());
        (IsEntryPairing() ? p.Leg2OpenVolume : p.Leg2CloseVolume) += t;
        p.Leg2StepFilled += t;
        if (stopped) {
            m_nPairState = PAIR_IDLE;
            return;
        }
        if (p.Leg2StepFilled < p.Leg2StepTarget) {
            const int d = p.Leg2StepTarget - p.Leg2StepFilled;
            Line(false, ") 合约2 补单量:%d,组合执行状态:%d", d, m_nPairKind.load());
            if (IsEntryPairing()) {
                // The remainder of an entry is chased by price. The exit branch below keeps the
                // old limit price, so there the number of orders sent bounds the repeats instead.
                double price = order.LimitPrice;
                if (GetChasePrice(2, order.Direction, price) != 0) {
                    Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", leg2ID, order.Direction);
                    FailureStop("进手补单 达到追价深度 合约:%s,偏腿量:%d", leg2ID, order.VolumeTotalOriginal);
                    return;
                }
                p.Leg2ChaseTicks += m_pLeg2Def->PriceDepth;
                if (ReinsertLegOrder(2, order, d, price) != 0) {
                    Line(true, ") 合约2 本次报撤单没有成交量，继续进行 进手 报单失败");
                    FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", leg2ID, d);
                }
            } else {
                const int open = p.Leg1OpenVolume - p.Leg1CloseVolume;
                if (m_nLegOrders[1] >= kArbMaxLegOrders) {
                    FailureStop("%s补单 达到追价深度 合约:%s,偏腿量:%d", KindWord(), leg2ID, open);
                    return;
                }
                if (ReinsertExitOrder(2, order, d, order.LimitPrice) != 0) {
                    Line(true, ") 合约2 本次报撤单没有成交量，继续进行 出手 报单失败");
                    FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", KindWord(), leg2ID, open);
                }
            }
            return;
        }
        p.Leg2StepTarget = p.Leg2StepFilled = 0;
        // Leg 1 may owe lots that Leg1Outcome left in the target when it sent a larger leg-2 order
        // first. They are ordered now, and with the target still set their outcome is handled as a
        // make-up, which ends with one more lot of leg 2.
        const int d = p.Leg1StepTarget - p.Leg1StepFilled;
        if (d > 0) {
            Line(false, ") 合约2报撤全部成交后 合约1 有补单量:%d,组合执行状态:%d", d, m_nPairKind.load());
            m_nPairState = PAIR_LEG1_ORDERED;
            if (IsEntryPairing()) {
                if (InsertLegOrder(1, d) != 0) {
                    Line(true, ") 合约1 进手 补单委托失败");
                    FailureStop("进手补单 委托失败 合约:%s,偏腿量:%d", m_pLeg1Def->InstrumentID.c_str(), d);
                }
            } else if (InsertExitOrder(1, d) != 0) {
                Line(true, ") 合约1 出手 补单委托失败");
                FailureStop("%s补单 委托失败 合约:%s,偏腿量:%d", KindWord(), m_pLeg1Def->InstrumentID.c_str(), d);
            }
            return;
        }
        p.Leg1StepTarget = p.Leg1StepFilled = p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
        ClosePairing(true, false, false);
        return;
    }

    Line(false, ") 合约2 收到撤单回报,本次报撤单没有成交。组合执行状态:%d", m_nPairKind.load());
    if (stopped) {
        m_nPairState = PAIR_IDLE;
        return;
    }
    if (!IsEntryPairing() && !IsExitPairing()) return;
    // Nothing traded, so the whole volume is sent again at a chased price. Unlike after a partial
    // fill, this holds for exits as well as entries.
    double price = order.LimitPrice;
    const char* word = IsEntryPairing() ? "进手" : "出手";
    if (GetChasePrice(2, order.Direction, price) != 0) {
        Line(true, ") 根据合约、买卖方向获取新的报单价格失败:%s,%c", leg2ID, order.Direction);
        FailureStop("%s 达到追价深度 合约:%s,偏腿量:%d", word, leg2ID, order.VolumeTotalOriginal);
        return;
    }
    p.Leg2ChaseTicks += m_pLeg2Def->PriceDepth;
    const int sent = IsEntryPairing() ? ReinsertLegOrder(2, order, order.VolumeTotalOriginal, price)
                                      : ReinsertExitOrder(2, order, order.VolumeTotalOriginal, price);
    if (sent != 0) {
        Line(true, ") 合约2 本次报撤单没有成交量，继续进行 %s 报单失败", word);
        FailureStop("%s 委托失败 合约:%s,偏腿量:%d", word, leg2ID, order.VolumeTotalOriginal);
    }
}

// --- Closing a pairing and the next cycle ---------------------------------------------------

void CCustomArbitrageThread::ClosePairing(bool onLeg2Cancel, bool afterMakeUp, bool onLeg1Cancel) {
    // Ends the pairing and decides how the group goes on: it waits for more entry volume, waits
    // for an exit, stops, or starts a new cycle. Idle has to come first, because OnLegQuote
    // ignores quotes in any other pairing state, including the one reposted at the end.
    m_nPairState = PAIR_IDLE;
    const TArbitragePosition& p = m_Pos;
    const CTqxArbitrageGroupInstanceField& g = *m_pGroup;
    if (IsEntryPairing()) {
        if (p.Leg1OpenVolume < PlannedLeg1()) {
            char text[512];
            std::snprintf(text, sizeof text, "组合(%d) 完成 本次交易 配对。当前做单量:%d,预定做单量:%d,等待后续行情触发交易",
                          m_nGroupID, p.Leg1OpenVolume, PlannedLeg1());
            LOG(INFO) << text;
        } else {
            // The entry is complete. A fraction left from rounding belongs to the entry and must
            // not be added to the leg-2 volume of the exit.
            m_dLeg2Fraction = 0;
            if (g.LossFlag == '0' && g.ProfitFlag == '0') {
                m_nRunState = ARB_RUN_STOPPED;
                SetStopReason("正常停止");
                SetStatus("完成 全部交易 配对");
                LOG(INFO) << CompletionLine(") 完成 全部交易 配对。", ",不进行止盈止损，组合停止运行。");
            } else {
                const char* waiting = afterMakeUp ? "进手交易完成，等待 出手" : "进手 交易完成，等待 出手";
                // The phase is settled before the status that tells of it: with both flags the
                // take profit's phase stands.
                if (g.ProfitFlag == '1') m_nStrategyPhase = 2;
                else if (g.LossFlag == '1') m_nStrategyPhase = 3;
                if (g.ProfitFlag == '1' || g.LossFlag == '1') SetStatus(waiting);
                if (g.LossFlag == '1')
                    LOG(INFO) << CompletionLine(") 完成 进手交易 配对。", ",需要进行止损交易，等待后续行情触发交易");
                if (g.ProfitFlag == '1')
                    LOG(INFO) << CompletionLine(") 完成 进手交易 配对。", ",需要进行止盈交易，等待后续行情触发交易");
            }
        }
    } else {
        const bool loss = m_nPairKind == PAIR_KIND_STOP_LOSS;
        // Part of the position is still open. The run state and the kind stay as they are, so a
        // later quote that meets an exit price closes the rest in another pairing.
        if (p.Leg1CloseVolume < p.Leg1OpenVolume) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "组合(%d) 完成 本次交易 配对。当前做单量:%d,预定做单量:%d,当前止损量:%d,等待后续行情触发 %s 交易",
                          m_nGroupID, p.Leg1OpenVolume, PlannedLeg1(), p.Leg1CloseVolume, loss ? "止损" : "止盈");
            LOG(INFO) << text;
        } else {
            m_nRunState = ARB_RUN_STOPPED;
            SetStopReason(!loss && onLeg1Cancel && m_nRatioSide == 1 ? "组合正常停止" : "正常停止");
            SetStatus(loss ? "止损 出手 配对完成" : "止盈 出手 配对完成");
            LOG(INFO) << CompletionLine(") 完成 出手交易 配对。", ",组合停止运行");
            // Only a take profit can start a new cycle, and only when Execute_Cir_Flag is not 0. A
            // stop loss leaves the group stopped.
            if (!loss && g.Execute_Cir_Flag != 0) StartNewCycle();
        }
    }
    if (onLeg2Cancel) RepostLastQuote();
}

void CCustomArbitrageThread::StartNewCycle() {
    TArbitragePosition& p = m_Pos;
    // The volumes of the finished cycle are added to the running totals before they are cleared;
    // in the opposite order they would be lost. With the volumes at 0 the entry test in OnLegQuote
    // passes even though the strategy phase still names the last exit.
    p.Leg1PrevOpenVolume += p.Leg1OpenVolume;
    p.Leg2PrevOpenVolume += p.Leg2OpenVolume;
    p.Leg1OpenVolume = p.Leg1CloseVolume = p.Leg2OpenVolume = p.Leg2CloseVolume = 0;
    // Undoes the stop that ClosePairing has just set. The kind goes back to none because an exit
    // kind would block new entries.
    m_nRunState = ARB_RUN_RUNNING;
    m_nPairState = PAIR_IDLE;
    m_nPairKind = PAIR_KIND_NONE;
    // The reason and the run state are settled before the status that tells of the new cycle,
    // which also publishes the position.
    SetStopReason("");
    SetStatus("止盈出手全部完成，新一轮循环就绪");
    // The run view's row is the frame's to rewrite, on the UI thread.
    if (RepostLastQuote() != 0) {
        GroupChanged();
        LOG(INFO) << "组合(" << m_nGroupID << ") 完成止盈 出手交易 配对。第" << m_pGroup->Execute_Cir_Flag
                  << "执行循环套利.";
    }
    // Taken after SetStatus and RepostLastQuote have returned; the lock covers the change to the
    // shared group record. The log line above runs before the increase, so it names the cycle that
    // has just ended.
    std::lock_guard<std::mutex> lock(m_StatMutex);
    m_pGroup->Execute_Cir_Flag += 1;
}

// --- Leg orders -----------------------------------------------------------------------------

char CCustomArbitrageThread::EntryDirection(int leg) const {
    // A leg follows the group's direction if its sign is '+' and opposes it otherwise. Buying the
    // combination buys the plus leg and sells the minus leg; selling it does the reverse.
    return (LegDef(leg)->Direction == '+') == (m_pGroup->Direction == '0') ? '0' : '1';
}

char CCustomArbitrageThread::ExchangeOf(const std::string& instrumentID) const {
    // Without a store, or for an unknown instrument, the result is '\0', which matches none of the
    // exchange codes tested in this file.
    const CTqxInstrumentField* i = m_pSystemData != nullptr ? m_pSystemData->GetInstrument(instrumentID.c_str()) : nullptr;
    return i != nullptr ? i->ExchangeID[0] : '\0';
}

// Fills in what the order kinds have in common. The record starts zeroed, and the callers add the
// offset, the price and the volume.
boost::shared_ptr<CTqxInputOrderField> CCustomArbitrageThread::NewLegOrder(int leg, char direction) const {
    boost::shared_ptr<CTqxInputOrderField> order(new CTqxInputOrderField{});
    const CTqxArbitrageGroupLegField& r = *LegRecord(leg);
    CopyFixedString<12>(order->InvestorID, r.InvestorID.c_str());
    CopyFixedString<80>(order->InstrumentID, r.InstrumentID.c_str());
    order->CombHedgeFlag[0] = r.HedgeFlag;
    order->Direction = direction;
    return order;
}

char CCustomArbitrageThread::ExitOffset(int leg) const {
    const char entry = LegRecord(leg)->OffsetFlag;
    // An opening entry is left by a close: close-today where the exchange keeps today's and
    // yesterday's positions apart, a plain close elsewhere. An entry that closed is left by
    // opening again. This is a first choice, which ResolveOffsetAndVolume may change to fit the
    // position.
    if (entry == '0') return IsCloseTodayExchange(ExchangeOf(LegRecord(leg)->InstrumentID)) ? '3' : '1';
    return entry != '\0' ? '0' : '\0';
}

int CCustomArbitrageThread::InsertLegOrder(int leg, int volume) {
    auto order = NewLegOrder(leg, EntryDirection(leg));
    order->CombOffsetFlag[0] = LegRecord(leg)->OffsetFlag;
    auto q = m_mapTriggerQuotes.find(order->InstrumentID);
    // Takes the opposite side of the frozen quote, a buy at the ask and a sell at the bid, so the
    // order can trade at once before OnOrderNotice cancels what is left.
    if (q != m_mapTriggerQuotes.end()) order->LimitPrice = order->Direction == '0' ? q->second->AskPrice1 : q->second->BidPrice1;
    order->VolumeTotalOriginal = volume;
    return ResolveAndSend(leg, volume, order);
}

int CCustomArbitrageThread::ReinsertLegOrder(int leg, const CTqxOrderField& previous, int volume, double price) {
    auto order = NewLegOrder(leg, previous.Direction);
    // The offset is taken from the leg record and not from the previous order, because
    // ResolveOffsetAndVolume may have changed it there. It is resolved again for the position as
    // it is now.
    order->CombOffsetFlag[0] = LegRecord(leg)->OffsetFlag;
    order->VolumeTotalOriginal = volume;
    order->LimitPrice = price > kEps ? price : previous.LimitPrice;
    return ResolveAndSend(leg, volume, order);
}

int CCustomArbitrageThread::InsertExitOrder(int leg, int volume) {
    auto order = NewLegOrder(leg, Opposite(EntryDirection(leg)));
    order->CombOffsetFlag[0] = ExitOffset(leg);
    order->LimitPrice = GetExitPrice(order->InstrumentID, order->Direction);
    order->VolumeTotalOriginal = volume;
    return ResolveAndSend(leg, volume, order);
}

int CCustomArbitrageThread::ReinsertExitOrder(int leg, const CTqxOrderField& previous, int volume, double price) {
    auto order = NewLegOrder(leg, previous.Direction);
    order->CombOffsetFlag[0] = ExitOffset(leg);
    order->VolumeTotalOriginal = volume;
    order->LimitPrice = price > kEps ? price : previous.LimitPrice;
    return ResolveAndSend(leg, volume, order);
}

double CCustomArbitrageThread::GetExitPrice(const std::string& instrumentID, char direction) const {
    auto it = m_mapTriggerQuotes.find(instrumentID);
    // Without a frozen quote of the instrument, or outside an exit pairing, the price is 0.
    if (it == m_mapTriggerQuotes.end()) return 0;
    const CTqxDepthMarketDataField& q = *it->second;
    const bool buy = direction == '0';
    if (m_nPairKind == PAIR_KIND_STOP_LOSS) {
        // A stop loss puts the fill before the price and goes to the day's limit on its side. On
        // exchange '6' it uses the opposite best price instead, as the take profit does.
        if (ExchangeOf(instrumentID) == '6') return buy ? q.AskPrice1 : q.BidPrice1;
        return buy ? q.UpperLimitPrice : q.LowerLimitPrice;
    }
    if (m_nPairKind == PAIR_KIND_TAKE_PROFIT) return buy ? q.AskPrice1 : q.BidPrice1;
    return 0;
}

int CCustomArbitrageThread::GetQuoteVolume(char direction) const {
    if (m_pGroup->CycleMode != '0') return 0;
    // The direction is that of the group, not of a leg: a buying group is bounded by the
    // combination's ask volume. With 8 lots offered, 10 planned and 5 opened the result is 5.
    const int available = direction == '0' ? m_pCombQuote->AskVolume : m_pCombQuote->BidVolume;
    return std::min(available, PlannedLeg1() - m_Pos.Leg1OpenVolume);
}

// Moves price one step further into the market, starting from the value passed in. On -1 no
// further step is allowed or possible; price may have been changed by then, so it must not be used
// for an order.
int CCustomArbitrageThread::GetChasePrice(int leg, char direction, double& price) {
    const CTqxArbitrageInstrumentField& def = *LegDef(leg);
    const TArbitragePosition& p = m_Pos;
    // Leg 1 moves a tick at a time and is refused once more than PriceDepth steps are counted: a
    // depth of 3 allows four steps, at counts 0 to 3. Leg 2 moves PriceDepth ticks at once and is
    // refused when its tick count exceeds 1: a depth of 1 allows two steps, a larger depth one. A
    // depth of 0 switches both tests off and leaves the order cap.
    if (leg == 1 && def.PriceDepth > 0 && def.PriceDepth < p.Leg1ChaseCount) return -1;
    if (leg == 2 && def.PriceDepth > 0 && p.Leg2ChaseTicks > 1) return -1;
    // However deep, a pairing sends a bounded number of orders per leg.
    if (m_nLegOrders[leg - 1] >= kArbMaxLegOrders) return -1;
    const CTqxInstrumentField* instrument =
        m_pSystemData != nullptr ? m_pSystemData->GetInstrument(def.InstrumentID.c_str()) : nullptr;
    const double tick = instrument != nullptr ? instrument->PriceTick : 0;
    const char exchange = instrument != nullptr ? instrument->ExchangeID[0] : '\0';
    CTqxDepthMarketDataField q{};
    auto it = m_mapTriggerQuotes.find(def.InstrumentID);
    if (it != m_mapTriggerQuotes.end()) q = *it->second;
    const double before = price;
    const bool buy = direction == '0';
    // With a tick of 0.2 and a depth of 3, a leg-2 buy at 100 goes to 100.6 in one step, a leg-1
    // buy to 100.2.
    const int ticks = leg == 1 ? 1 : std::max(def.PriceDepth, 1);
    if (buy) {
        price += ticks * tick;
        if (leg == 1 && price - q.UpperLimitPrice > kEps) price = q.UpperLimitPrice;
    } else {
        price -= ticks * tick;
        if (leg == 1 && q.LowerLimitPrice - price > kEps) price = q.LowerLimitPrice;
    }
    if (exchange == 'A' || exchange == 'B') {
        // On these exchanges the stepped price is discarded in favour of the opposite best price
        // in the frozen quote. That price does not move during the pairing, so a second chase
        // finds it unchanged and is refused below.
        price = buy ? q.AskPrice1 : q.BidPrice1;
    } else if (buy && price - q.UpperLimitPrice > kEps) {
        price = q.UpperLimitPrice;
    } else if (!buy && q.LowerLimitPrice - price > kEps) {
        price = q.LowerLimitPrice;
    }
    // Going through text with four decimals removes the noise of adding ticks, such as 0.1 + 0.2
    // giving 0.30000000000000004.
    char text[64];
    std::snprintf(text, sizeof text, "%.4lf", price);
    price = std::atof(text);
    // Held at a limit or at a fixed price: chasing further cannot move it.
    if (std::fabs(price - before) < kEps) return -1;
    return 0;
}

// Fits the order to the position before it is sent and writes offset and volume in place. b is the
// wanted volume; below 1 the volume comes from the quote. Returns 0 when the order can go out, -1
// when the position does not allow it. An offset of '1' is strict and fails without enough
// position, while other closing offsets may fall back to opening.
int CCustomArbitrageThread::ResolveOffsetAndVolume(int leg, int b, CTqxInputOrderField& order) {
    const char* investor = order.InvestorID;
    const char* instrument = order.InstrumentID;
    const char hedge = order.CombHedgeFlag[0];
    Line(false, ") 合约 %d:%s,买卖:%c,开平:%c,预定委托量:%d,当前委托量:%d", leg, instrument, order.Direction,
         order.CombOffsetFlag[0], b, order.VolumeTotalOriginal);
    char& offset = order.CombOffsetFlag[0];
    int& volume = order.VolumeTotalOriginal;
    if (offset == '0') {
        if (b < 1) volume = GetQuoteVolume(m_pGroup->Direction);
        return 0;
    }
    const char exchange = ExchangeOf(instrument);
    // A buy closes a short position and a sell a long one, so the position looked up is opposite
    // to the order's direction.
    const char posDirection = order.Direction == '0' ? '3' : '2';
    const char* clientID = m_pSystemData->GetClientIDByInstrument(investor, instrument);
    std::unique_lock<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
    const CTqxInvestorPositionField* position =
        m_pSystemData->FindInvestorPosition(investor, instrument, clientID != nullptr ? clientID : "", posDirection, hedge);
    const bool strict = offset == '1';
    if (position == nullptr) {
        lock.unlock();
        Line(true, ") 投资者:%s合约%d:%s,买卖:%c,投机/套保:%c,没有持仓记录", investor, leg, instrument, order.Direction, hedge);
        if (strict) return -1;
        offset = '0';
        if (b < 1) volume = GetQuoteVolume(m_pGroup->Direction);
        return 0;
    }
    // The record is copied while the position lock is held and the lock is released before the log
    // line, so the store is not kept waiting for it.
    const CTqxInvestorPositionField pos = *position;
    lock.unlock();
    Line(false, ") 投资者持仓 投资者:%s,合约:%s,方向:%c,投机/套保:%c,今仓:%d,今仓冻结:%d,昨仓:%d,昨仓冻结:%d", investor,
         instrument, posDirection, hedge, pos.TodayPosition, pos.TodayFrozen, pos.YdPosition, pos.YdFrozen);
    const int todayFree = pos.TodayPosition - pos.TodayFrozen;
    const int ydFree = pos.YdPosition - pos.YdFrozen;
    if (IsCloseTodayExchange(exchange)) {
        const int v = b < 1 ? GetQuoteVolume(m_pGroup->Direction) : b;
        if (strict) {
            const int total = pos.Position - pos.TodayFrozen - pos.YdFrozen;
            if (total < 1) {
                Line(true, ") 投资者:%s合约%d:%s,总可平仓量:%d,可平仓量不足", investor, leg, instrument, total);
                return -1;
            }
        }
        volume = v;
        // Today's position is used first. If it covers only a part, the order shrinks to it: with
        // 5 wanted and 3 free, 3 lots close today's position. The volume is not split between the
        // two offsets within one order.
        if (todayFree >= 1) {
            offset = '3';
            volume = std::min(v, todayFree);
            return 0;
        }
        if (strict) {
            // A strict close from yesterday's position has to cover the whole volume. The branch
            // below for other offsets takes what is free, and opens if nothing is.
            if (ydFree >= 1 && ydFree >= v) {
                offset = '4';
                return 0;
            }
            if (b < 1) {
                Line(true, ") 投资者:%s合约%d:%s,可 平昨 仓量:%d,行情量:%d,可平仓量不足", investor, leg, instrument, ydFree, v);
            } else {
                Line(true, ") 投资者:%s合约%d:%s,可 平昨 仓量:%d,指定做单量:%d,可平仓量不足", investor, leg, instrument, ydFree, b);
            }
            return -1;
        }
        if (ydFree >= 1) {
            offset = '4';
            volume = std::min(v, ydFree);
        } else {
            offset = '0';
        }
        return 0;
    }
    const int free = todayFree;
    if (!strict) {
        if (b < 1) {
            volume = GetQuoteVolume(m_pGroup->Direction);
            if (free >= 1) {
                offset = '1';
                volume = std::min(volume, free);
            } else {
                offset = '0';
            }
        } else if (free >= 1) {
            offset = '1';
            volume = std::min(b, free);
        } else {
            offset = '0';
            volume = b;
        }
        return 0;
    }
    if (free < 1) {
        Line(true, ") 投资者:%s合约%d:%s,可平仓量为:0", investor, leg, instrument);
        return -1;
    }
    if (b < 1) {
        volume = GetQuoteVolume(m_pGroup->Direction);
        if (free >= volume) return 0;
        // Too little is free for the quoted volume. With ratio side 1 any free volume will do;
        // otherwise it is rounded down to a multiple of m_nRatioInt. With 7 free and a step of 3
        // the order becomes 6; with 2 free it becomes -1 and the close is refused below.
        volume = m_nRatioSide == 1 ? free : (free < m_nRatioInt ? -1 : free / m_nRatioInt * m_nRatioInt);
        if (volume >= 1) return 0;
        Line(true, ") 投资者:%s合约%d:%s,可平仓量为:%d,不满足最小手数要求:%d,不能平仓。", investor, leg, instrument, free,
             m_nRatioInt);
        return -1;
    }
    if (free >= b) return 0;
    // Leg 2 may go out smaller than wanted, because Leg2Outcome compares its fill with the target
    // and orders the remainder. Leg 1 is refused instead.
    if (leg == 2) {
        volume = free;
        return 0;
    }
    Line(true, ") 投资者:%s合约%d:%s,可平仓量为:%d,不满足要求补单平仓量:%d,不能平仓委托。", investor, leg, instrument, free, b);
    return -1;
}

int CCustomArbitrageThread::ResolveAndSend(int leg, int volume, const boost::shared_ptr<CTqxInputOrderField>& order) {
    // The build's lines are written once the order is out: a log line costs more than the build.
    m_bHoldLines = true;
    // A failed resolve ends here with nothing sent: no order is counted for the pairing and none
    // is filed with the run. Callers treat it like a failed send.
    int r = ResolveOffsetAndVolume(leg, volume, *order);
    if (r == 0) r = SendLegOrder(order);
    m_bHoldLines = false;
    for (const auto& [error, text] : m_HeldLines) WriteLine(error, text);
    m_HeldLines.clear();
    return r;
}

int CCustomArbitrageThread::SendLegOrder(const boost::shared_ptr<CTqxInputOrderField>& order) {
    // The last gate for new orders. Whatever path leads here, including an action that was
    // delayed, a stopped group sends none. Cancels do not pass through this function.
    if (m_nRunState == ARB_RUN_STOPPED) return ARB_ORDER_STOPPED;
    order->OrderPriceType = '2';
    order->TimeCondition = '3';
    order->VolumeCondition = '1';
    order->ArbitrageID = m_nGroupID;
    const int leg = IsLeg1(order->InstrumentID) ? 0 : 1;
    // Counted before the send, so an order that the engine refuses also uses up part of
    // kArbMaxLegOrders and repeated failures cannot go on without end.
    ++m_nLegOrders[leg];
    m_bSentOrder = true;
    const int r = m_pApi != nullptr ? m_pApi->ReqOrderInsert(order) : -1;
    // Filed with its run whatever the result: a notice may still come.
    if (order->OrderRef[0] != '\0') m_OrderRuns[order->OrderRef] = m_nRunNumber;
    return r;
}

int CCustomArbitrageThread::SendLegCancel(const CTqxOrderField& order) {
    // A stopped group cancels too: what it has out must not rest.
    boost::shared_ptr<CTqxInputOrderActionField> action(new CTqxInputOrderActionField(MakeCancelRequest(order)));
    return m_pApi != nullptr ? m_pApi->ReqOrderAction(action) : -1;
}
