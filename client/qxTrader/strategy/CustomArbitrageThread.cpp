/*
 * Drives one two-leg arbitrage group on a thread of its own, fed through a queue. Other threads
 * hand in commands, quotes, order and trade notices as copies; Run pops them one at a time and
 * passes them to the handlers, so pairing state is worked on by the group thread without a lock of
 * its own. m_QueueLock guards the queue and the waiting quote slots, while m_StatMutex guards the
 * published position, texts and leg quotes that the getters read. SetRunParameters has to come
 * before the first quote, since it builds the slots quotes are matched against. WM_QUIT closes the
 * queue: what was posted earlier is still handled, and later posts are refused.
 */
#include "strategy/CustomArbitrageThread.h"

#include <glog/logging.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/Clock.h"
#include "core/CoreGlobals.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "strategy/ArbitrageGroupChanges.h"
#include "strategy/ArbitrageGroupFile.h"
#include "strategy/CustomArbitrageApi.h"
#include "strategy/PriceFormula.h"

namespace {
// The group threads that spin now, of kArbSpinningGroups.
std::atomic<int> g_SpinningGroups{0};
}  // namespace

// The shared records are created empty here because the getters dereference them without a null
// check, even before SetRunParameters has run. No thread is started yet; that is left to Start.
CCustomArbitrageThread::CCustomArbitrageThread(CqxCustomArbitrageApi* api, CSystemData* store)
    : m_pApi(api), m_pSystemData(store), m_pPosition(std::make_shared<TArbitragePosition>()),
      m_pCombQuote(std::make_shared<TArbitrageMarketDataField>()),
      m_pGroup(std::make_shared<CTqxArbitrageGroupInstanceField>()) {}

// Queues WM_QUIT unless one is queued already, then waits for the thread to finish, so the members
// outlive the last message handled.
CCustomArbitrageThread::~CCustomArbitrageThread() {
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (!m_bQuitPosted) {
            m_bQuitPosted = true;
            m_Queue.Push(TMessage{WM_QUIT});
        }
    }
    m_QueueWake.notify_one();
    Join();
}

void CCustomArbitrageThread::AssertOnGroupThread() const {
    // An unset m_ThreadID passes too, which lets handlers be called before Run has started. With
    // NDEBUG defined the check disappears.
    assert(std::this_thread::get_id() == m_ThreadID || m_ThreadID == std::thread::id());
}

void CCustomArbitrageThread::ClearStatusText() { SetStatus(""); }

// Resets the group to a fresh definition and record. The slots are rebuilt in map order and quote
// messages carry a slot index, so this must not happen while quote messages for an older
// definition are still queued.
void CCustomArbitrageThread::SetRunParameters(const CTqxArbitrageInstrumentGroupField& def,
                                              const CTqxArbitrageGroupInstanceField& group) {
    LOG(INFO) << "组合(" << group.GroupID << ") 运行参数设置";
    // SetStatus takes m_StatMutex itself, so it has to be called before the locked block below.
    SetStatus("");
    m_nPairState = PAIR_IDLE;
    m_nPairKind = PAIR_KIND_NONE;
    m_InstrumentDef = def;
    // BindGroup writes the instrument name into this record and looks the legs up in
    // m_InstrumentDef, so both must be in place before it is called.
    m_pCombQuote = std::make_shared<TArbitrageMarketDataField>();
    {
        std::lock_guard<std::mutex> lock(m_StatMutex);
        m_pPosition = std::make_shared<TArbitragePosition>();
        m_Pos = TArbitragePosition{};
        m_mapLegQuotes.clear();
        m_nTriggerQuoteCount = m_nQuoteCount;
        for (const auto& leg : m_InstrumentDef.InstrumentGroup.left) {
            auto quote = std::make_shared<CTqxDepthMarketDataField>();
            std::snprintf(quote->InstrumentID, sizeof quote->InstrumentID, "%s", leg.second.InstrumentID.c_str());
            m_mapLegQuotes[leg.second.InstrumentID] = quote;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_WaitingQuotes.clear();
        for (const auto& [id, quote] : m_mapLegQuotes) m_WaitingQuotes.push_back(TWaitingQuote{id});
        // One entry per leg is enough: TakeQuotesLocked takes a slot at most once per call.
        m_TakenQuotes.resize(m_WaitingQuotes.size());
    }
    BindGroup(group);
}

// Works out the volume ratio of the legs and swaps in a private copy of the group record. m_pLeg1
// and m_pLeg2 point into that copy's InstrumentSet, so they must be replaced together with
// m_pGroup, which keeps the copy alive.
void CCustomArbitrageThread::BindGroup(const CTqxArbitrageGroupInstanceField& group) {
    auto copy = std::make_shared<CTqxArbitrageGroupInstanceField>(group);
    copy->Thread = this;
    m_pCombQuote->InstrumentName = copy->InstrumentName;
    m_pLeg1Def = m_InstrumentDef.Leg(1);
    m_pLeg2Def = m_InstrumentDef.Leg(2);
    const double r1 = m_pLeg1Def != nullptr ? m_pLeg1Def->VolumeRatio : 1;
    const double r2 = m_pLeg2Def != nullptr ? m_pLeg2Def->VolumeRatio : 1;
    double q;
    // The quotient is kept at 1 or above, and m_nRatioSide tells which leg is the smaller. Ratios
    // 2:3 give side 1 and q = 1.5; ratios 3:1 give side 2 and q = 3.
    if (r2 >= r1) {
        m_nRatioSide = 1;
        q = r2 / r1;
    } else {
        m_nRatioSide = 2;
        q = r1 / r2;
    }
    // The small addend keeps a quotient such as 2.999999999 from being cut to 2; the fraction left
    // over may then be a hair below zero. For q = 1.5 the parts are 1 and 0.5.
    m_nRatioInt = static_cast<int>(q + 5e-9);
    m_dRatioFrac = q - m_nRatioInt;
    auto find = [&](const CTqxArbitrageInstrumentField* def) -> CTqxArbitrageGroupLegField* {
        if (def == nullptr) return nullptr;
        auto it = copy->InstrumentSet.find(def->InstrumentID);
        return it == copy->InstrumentSet.end() ? nullptr : &it->second;
    };
    // Readers use the group record and the leg pointers under this mutex, so all of them change in
    // one locked step.
    std::lock_guard<std::mutex> lock(m_StatMutex);
    m_pGroup = copy;
    m_nGroupID = copy->GroupID;
    m_pLeg1 = find(m_pLeg1Def);
    m_pLeg2 = find(m_pLeg2Def);
    if (m_pLeg1 != nullptr && m_pLeg2 != nullptr) {
        // Leg 2's volume follows from leg 1's and is rounded down: 10 lots at 2:3 give 15, while 5
        // lots give 7.5 and so 7. The addend guards whole results against floating-point error.
        m_pLeg2->Volume = static_cast<int>(m_pLeg1->Volume / r1 * r2 + 1e-6);
    }
}

// Returns false when the system can't create a thread. It must not be called while an earlier
// thread is unjoined, because assigning to a joinable std::thread ends the process.
bool CCustomArbitrageThread::Start() {
    try {
        m_Thread = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CCustomArbitrageThread::Join() {
    // Does nothing if the thread was never started or was joined before. A call from the group
    // thread itself is skipped, as a thread can't join itself.
    if (m_Thread.joinable() && std::this_thread::get_id() != m_Thread.get_id()) m_Thread.join();
}

// The quit flag is tested and set under the same lock as the push, so no message can land behind
// WM_QUIT. False means the message was not queued.
bool CCustomArbitrageThread::Post(TMessage message) {
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_bQuitPosted) return false;
        if (message.Message == WM_QUIT) m_bQuitPosted = true;
        m_Queue.Push(std::move(message));
    }
    m_QueueWake.notify_one();
    return true;
}

void CCustomArbitrageThread::CMessageRing::Push(TMessage message) {
    // A full ring doubles, starting from 16 slots. The old content is unwrapped so the oldest
    // message lands at index 0: with 16 slots and head 5, slot 5 moves to 0 and slot 4 to 15, and
    // the new message goes to 16.
    if (m_nCount == m_Slots.size()) {
        std::vector<TMessage> grown(std::max<size_t>(16, m_Slots.size() * 2));
        for (size_t i = 0; i < m_nCount; ++i) grown[i] = std::move(m_Slots[(m_nHead + i) % m_Slots.size()]);
        m_Slots.swap(grown);
        m_nHead = 0;
    }
    m_Slots[(m_nHead + m_nCount) % m_Slots.size()] = std::move(message);
    ++m_nCount;
    // SpinForMessage watches this counter without holding the lock, which is why it is atomic and
    // raised only after the message is stored.
    m_nPushed.fetch_add(1, std::memory_order_release);
}

// The ring must not be empty; Run makes sure of that under the lock before it calls.
CCustomArbitrageThread::TMessage CCustomArbitrageThread::CMessageRing::Pop() {
    TMessage message = std::move(m_Slots[m_nHead]);
    m_Slots[m_nHead] = TMessage{};  // lets go of what the message held
    m_nHead = (m_nHead + 1) % m_Slots.size();
    --m_nCount;
    return message;
}

bool CCustomArbitrageThread::PostThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    return Post(TMessage{message, wParam, lParam});
}

bool CCustomArbitrageThread::PostQuote(const CTqxDepthMarketDataField& quote, std::uint32_t version, bool again) {
    bool wake = false;
    if (!QueueQuote(quote, wake, version, again)) return false;
    if (wake) Wake();
    return true;
}

// Keeps only the newest quote for each leg, with at most one message per leg in the queue, so a
// slow group thread doesn't build a backlog. A caller that gets wake set must call Wake itself.
// False means the queue is closed; a quote for an instrument that is no leg is ignored and still
// returns true.
bool CCustomArbitrageThread::QueueQuote(const CTqxDepthMarketDataField& quote, bool& wake, std::uint32_t version,
                                        bool again) {
    wake = false;
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_bQuitPosted) return false;
    for (size_t i = 0; i < m_WaitingQuotes.size(); ++i) {
        TWaitingQuote& slot = m_WaitingQuotes[i];
        if (std::strcmp(slot.Leg.c_str(), quote.InstrumentID) != 0) continue;
        if (version != 0) {
            // This quote, or a newer one, came already by the other hand-over.
            const auto later = static_cast<std::int32_t>(version - slot.Version);
            if (slot.Version != 0 && (later < 0 || (later == 0 && !again))) return true;
            slot.Version = version;
        }
        slot.Quote = quote;
        slot.Arrival = ++m_nArrivals;
        // FirstArrival stays at the oldest quote not yet taken while Arrival moves on with each
        // newer one. TakeQuotesLocked needs both ends of that span.
        if (!slot.Fresh) slot.FirstArrival = slot.Arrival;
        slot.Fresh = true;
        if (slot.Queued) return true;  // its message is waiting: it will carry this newest quote
        slot.Queued = true;
        TMessage m{WM_ARBTHREAD_MARKET_DATA, 0, 0};
        m.QuoteLeg = static_cast<int>(i);
        m_Queue.Push(std::move(m));
        wake = true;
        return true;
    }
    return true;
}

// Expects m_QueueLock to be held and returns how many quotes it put into m_TakenQuotes, the asked
// leg's first. Say leg A arrived at 1 and 4, B at 2 and C at 5. A's message takes A, which sets
// until to 4; B is taken because 2 <= 4, and C waits because 5 > 4. Had B been renewed at 6, until
// would rise to 6 and C would be taken as well.
size_t CCustomArbitrageThread::TakeQuotesLocked(size_t leg) {
    // A leg whose oldest quote not taken came before the newest taken one holds a stale quote
    // for that moment: its newest is taken too, and so on. A leg whose waiting quotes all came
    // later was current then: they wait for its own message.
    size_t taken = 0;
    std::uint64_t until = 0;
    auto take = [&](TWaitingQuote& slot) {
        m_TakenQuotes[taken++] = slot.Quote;
        slot.Fresh = false;
        until = std::max(until, slot.Arrival);
    };
    take(m_WaitingQuotes[leg]);
    // Taking a slot can raise until and so bring in a leg already passed over, hence the repeated
    // passes. Each repeat has cleared at least one Fresh flag, so the loop ends.
    for (bool more = true; more;) {
        more = false;
        for (TWaitingQuote& slot : m_WaitingQuotes) {
            if (!slot.Fresh || slot.FirstArrival > until) continue;
            take(slot);
            more = true;
        }
    }
    return taken;
}

// The order is copied into the message, so the caller's record may go away at once. The error
// number travels in wParam.
bool CCustomArbitrageThread::PostOrder(unsigned message, WPARAM errorID, const CTqxOrderField& order) {
    TMessage m{message, errorID, 0};
    m.Order = std::make_shared<CTqxOrderField>(order);
    return Post(std::move(m));
}

bool CCustomArbitrageThread::PostTrade(const CTqxTradeField& trade) {
    TMessage m{WM_ARBTHREAD_TRADE, 0, 0};
    m.Trade = std::make_shared<CTqxTradeField>(trade);
    return Post(std::move(m));
}

bool CCustomArbitrageThread::PostBind(const CTqxArbitrageGroupInstanceField& group) {
    TMessage m{WM_ARBTHREAD_BIND, 0, 0};
    m.Group = std::make_shared<CTqxArbitrageGroupInstanceField>(group);
    return Post(std::move(m));
}

// The thread's loop, and the only place that pops the queue. Waiting messages go before deferred
// actions, even those already due. Handlers run with m_QueueLock released, because they may post
// messages themselves and the mutex is not recursive.
void CCustomArbitrageThread::Run() {
    m_ThreadID = std::this_thread::get_id();
    CClockWaiter waiter(m_QueueLock, m_QueueWake);
    for (;;) {
        TMessage message;
        size_t taken = 0;
        {
            std::unique_lock<std::mutex> lock(m_QueueLock);
            auto waiting = [&] { return !m_Queue.Empty(); };
            if (m_Deferred.empty()) {
                if (m_Queue.Empty() && !SpinForMessage(lock)) m_QueueWake.wait(lock, waiting);
            } else if (!GetClock().WaitUntil(lock, m_QueueWake, m_Deferred.front().first, waiting)) {
                // A deferred action is due and nothing else waits: it runs now.
                std::function<void()> action = std::move(m_Deferred.front().second);
                // The action is moved out and erased before it runs, since it may change
                // m_Deferred itself.
                m_Deferred.erase(m_Deferred.begin());
                lock.unlock();
                action();
                continue;
            }
            message = m_Queue.Pop();
            if (message.Message == WM_QUIT) {
                // Gives the spinning place back, or the process-wide count would stay one too high
                // after this thread ends.
                if (m_bSpinning) g_SpinningGroups.fetch_sub(1);
                return;
            }
            if (message.Message == WM_ARBTHREAD_MARKET_DATA && message.QuoteLeg >= 0) {
                const auto leg = static_cast<size_t>(message.QuoteLeg);
                // Cleared even when there is nothing to take, so the next quote for this leg
                // queues a new message.
                m_WaitingQuotes[leg].Queued = false;
                // Taken already with another leg's: nothing to judge.
                if (m_WaitingQuotes[leg].Fresh) taken = TakeQuotesLocked(leg);
            }
        }
        if (message.Message == WM_ARBTHREAD_MARKET_DATA && message.QuoteLeg >= 0) {
            if (taken > 0) OnLegQuote(taken);
        } else {
            Dispatch(message);
        }
        m_nHandled.fetch_add(1);
    }
}

// Busy-waits for a message instead of sleeping, to spare the delay of being woken. It is called
// with the lock held and the queue empty, and returns with the lock held again. False means this
// group may not spin and the caller has to sleep on the condition variable.
bool CCustomArbitrageThread::SpinForMessage(std::unique_lock<std::mutex>& lock) {
    std::atomic<int>& spinning = g_SpinningGroups;
    const bool may = m_bBusyPolling && m_bSentOrder && m_nRunState == ARB_RUN_RUNNING;
    if (may && !m_bSpinning) {
        int n = spinning.load();
        // A failed exchange reloads n, so the limit is tested against the current count each time.
        // After the loop, n below the limit means a place was won; it is kept across calls until
        // the conditions no longer hold.
        while (n < kArbSpinningGroups && !spinning.compare_exchange_weak(n, n + 1)) {
        }
        m_bSpinning = n < kArbSpinningGroups;
    } else if (!may && m_bSpinning) {
        spinning.fetch_sub(1);
        m_bSpinning = false;
    }
    if (!m_bSpinning) return false;
    // Read while the lock is still held: a push that comes right after the unlock then changes the
    // counter and can't be missed. WM_QUIT is pushed the same way, so it ends the spin too.
    const std::uint64_t seen = m_Queue.Pushed();
    lock.unlock();
    for (unsigned spins = 1; m_Queue.Pushed() == seen; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        // On a machine with more runnable threads than cores, the others get their turn.
        if ((spins & 4095) == 0) std::this_thread::yield();
    }
    lock.lock();
    return true;
}

void CCustomArbitrageThread::Dispatch(TMessage& m) {
    switch (m.Message) {
        case WM_ARBTHREAD_RUN:
            OnRun();
            break;
        case WM_ARBTHREAD_PAUSE:
            OnPause(m.wParam);
            break;
        case WM_ARBTHREAD_STOP:
            OnStop();
            break;
        case WM_ARBTHREAD_MODIFY:
            OnModify();
            break;
        case WM_ARBTHREAD_MARKET_DATA:  // the thread's own leg-1 copy, re-posted
            OnLegQuote(0);
            break;
        case WM_ARBTHREAD_ORDER:
            if (m.Order) OnOrderNotice(m.wParam, *m.Order);
            break;
        case WM_ARBTHREAD_TRADE:
            if (m.Trade) OnTradeNotice(*m.Trade);
            break;
        case WM_ARBTHREAD_ORDER_ACTION:
            if (m.Order) OnCancelNotice(m.wParam, *m.Order);
            break;
        case WM_ARBTHREAD_BIND:
            // A new record takes effect between pairings only.
            if (m_nPairState == PAIR_IDLE) {
                BindGroup(*m.Group);
            } else {
                // A later bind replaces one still pending, so only the newest record is kept.
                m_pPendingBind = m.Group;
            }
            break;
        default:  // WM_ARBTHREAD_INSTRUMENT_STATUS and anything else: dropped
            break;
    }
}

void CCustomArbitrageThread::SetStatus(const char* text) {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    // The text is cut to 511 bytes. The position is published under the same lock, so callers must
    // not hold m_StatMutex.
    m_szStatusText.assign(text).resize(std::min<size_t>(m_szStatusText.size(), 511));
    // A reader that sees the text sees the fills it tells of.
    PublishPositionLocked();
}

void CCustomArbitrageThread::SetStopReason(const char* text) {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    m_pszStopReason = text;
}

std::string CCustomArbitrageThread::GetStatusText() const {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return m_szStatusText;
}

std::string CCustomArbitrageThread::GetStopReason() const {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return m_pszStopReason;
}

// Returns the published position. Handlers work on m_Pos, and what they change there shows up here
// only after it is published.
TArbitragePosition CCustomArbitrageThread::GetPosition() const {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return *m_pPosition;
}

CTqxDepthMarketDataField CCustomArbitrageThread::GetLegQuote(const std::string& instrumentID) const {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    auto it = m_mapLegQuotes.find(instrumentID);
    return it == m_mapLegQuotes.end() ? CTqxDepthMarketDataField{} : *it->second;
}

int CCustomArbitrageThread::GetHeldVolume() const {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return m_pPosition->Leg1OpenVolume - m_pPosition->Leg1CloseVolume;
}

// Tells the main frame that this group changed. Two filters hold back repeats: the group's own
// flag and, if there is one, the change list shared through m_pChanges. If posting fails the flag
// is cleared again, so that the next change makes a new attempt.
void CCustomArbitrageThread::GroupChanged() {
    // Told once until the run view has seen it: a running group changes with every leg quote.
    if (m_bChangePosted.exchange(true)) return;
    if (m_pChanges != nullptr && !m_pChanges->Add(m_nGroupID)) return;  // a message is on its way
    CMainFrameService* frame = g_pMainFrame.load();
    if (frame == nullptr || !frame->PostMessage(WM_ARBITRAGE_GROUP_CHANGED, static_cast<WPARAM>(m_nGroupID), 0)) {
        m_bChangePosted.store(false);
        if (m_pChanges != nullptr) m_pChanges->PostFailed();
    }
}

// Queues the stored market data of both legs again, so a group that starts or resumes is judged on
// standing prices without waiting for the next tick. A snapshot older than what the slot has seen
// is still dropped.
void CCustomArbitrageThread::PostSnapshots() {
    for (const CTqxArbitrageInstrumentField* def : {m_pLeg1Def, m_pLeg2Def}) {
        if (def == nullptr || m_pSystemData == nullptr) continue;
        CTqxDepthMarketDataField snapshot;
        std::uint32_t version = 0;
        if (m_pSystemData->ReadDepthMarketData(def->InstrumentID.c_str(), snapshot, &version))
            PostQuote(snapshot, version, true);
    }
}

// Starts a run from scratch, also when the group was paused: position, deferred actions and
// trigger quotes are cleared. Carrying on with the old position is OnModify's job. Inside a pause
// window the group is paused instead and nothing of the position is touched.
void CCustomArbitrageThread::OnRun() {
    AssertOnGroupThread();
    if (m_nRunState == ARB_RUN_RUNNING) {
        LOG(INFO) << "组合(" << m_nGroupID << ") 正在运行";
        return;
    }
    m_nPairState = PAIR_IDLE;
    // Pause windows: pause slot i with start slot i, by time of day; a window may pass midnight.
    const std::time_t now = GetClock().Now();
    std::tm local{};
    localtime_r(&now, &local);
    const int t = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    for (int slot = kArbitrageTimeSlots - 1; slot >= 0; --slot) {
        const int stop = ArbitrageTimeSeconds(m_pGroup->Stop_Time[slot]);
        const int start = ArbitrageTimeSeconds(m_pGroup->auto_time[slot]);
        if (stop < 0 || start < 0) continue;
        // From 11:30 (41400) to 13:00 (46800), noon (43200) is inside. From 23:00 (82800) to 09:00
        // (32400) the second form applies, and 01:00 (3600) is inside because it is below start.
        // Equal times make an empty window.
        const bool inside = stop <= start ? (stop <= t && t < start) : (t >= stop || t < start);
        if (!inside) continue;
        if (m_nRunState == ARB_RUN_PAUSED && m_bAutoPaused) return;
        m_bAutoPaused = true;
        SetStatus("自动暂停");
        if (m_nRunState != ARB_RUN_PAUSED) {
            // Saved only when not paused already; otherwise PAUSED would overwrite the state that
            // OnModify has to restore.
            m_nSavedRunState = m_nRunState.load();
            m_nRunState = ARB_RUN_PAUSED;
        }
        GroupChanged();
        LOG(INFO) << "组合(" << m_nGroupID << ") 自动暂停。当前时间:" << ArbitrageDateTimeText(now)
                  << ",设定停止时间:" << m_pGroup->Stop_Time[slot];
        return;
    }
    m_nRunState = ARB_RUN_RUNNING;
    m_bHasRun = true;
    m_nPairKind = PAIR_KIND_NONE;
    m_Pos = TArbitragePosition{};
    PublishPosition();
    ++m_nRunNumber;
    // Keeps the group from spinning until the flag is set again.
    m_bSentOrder = false;
    m_NoticedOrders.clear();
    m_Deferred.clear();
    m_mapTriggerQuotes.clear();
    m_nTriggerQuoteCount = 0;
    SetStatus("");
    m_dLeg2Fraction = 0;
    PostSnapshots();
    if (m_pSystemData != nullptr) m_pSystemData->AddMsgInfo(MSG_TYPE_ARBITRAGE, 0, 0, 0, "组合(%d) 开始运行", m_nGroupID);
    GroupChanged();
}

// Kind 3 marks an automatic pause, other kinds a manual one. Pairing state and position stay as
// they are, so that OnModify can pick them up.
void CCustomArbitrageThread::OnPause(WPARAM kind) {
    AssertOnGroupThread();
    if (kind == 3) {
        m_bAutoPaused = true;
        SetStatus("自动暂停");
    } else {
        m_bAutoPaused = false;
        SetStatus("");
    }
    if (m_nRunState != ARB_RUN_PAUSED) {
        m_nSavedRunState = m_nRunState.load();
        m_nRunState = ARB_RUN_PAUSED;
    }
    GroupChanged();
}

void CCustomArbitrageThread::OnStop() {
    AssertOnGroupThread();
    m_nPairState = PAIR_IDLE;
    m_nRunState = ARB_RUN_STOPPED;
    SetStopReason("组合手动停止");
    SetStatus("");
    if (m_pSystemData != nullptr) m_pSystemData->AddMsgInfo(MSG_TYPE_ARBITRAGE, 0, 0, 0, "组合(%d) 停止运行", m_nGroupID);
    GroupChanged();
}

// The lead text follows the group number directly and has to bring the closing bracket. Text
// beyond the buffer is cut off.
std::string CCustomArbitrageThread::CompletionLine(const char* lead, const char* tail) const {
    const TArbitragePosition& p = m_Pos;
    char text[512];
    std::snprintf(text, sizeof text,
                  "组合(%d%s当前做单量:%d,预定做单量:%d,当前止损量:%d,止损执行标志:%c,设定止损价:%.6lf,"
                  "止盈执行标志:%c,设定止盈价:%.6lf%s",
                  m_nGroupID, lead, p.Leg1OpenVolume, m_pLeg1 != nullptr ? m_pLeg1->Volume : 0, p.Leg1CloseVolume,
                  m_pGroup->LossFlag, m_pGroup->LossPrice, m_pGroup->ProfitFlag, m_pGroup->ProfitPrice, tail);
    return text;
}

// Ends a pause by restoring the saved state, then checks whether the changed parameters leave work
// to do. This matters because a lowered volume can complete an entry that was only partly done.
void CCustomArbitrageThread::OnModify() {
    AssertOnGroupThread();
    LOG(INFO) << "修改组合(" << m_nGroupID << ") 运行参数完成，恢复修改前状态:" << m_nSavedRunState;
    m_nRunState = m_nSavedRunState.load();
    m_bAutoPaused = false;
    if (m_nRunState == ARB_RUN_RUNNING) {
        const int planned = PlannedLeg1();
        TArbitragePosition& p = m_Pos;
        const int kind = m_nPairKind;
        // Before or during entry the open part of the plan counts: 10 planned and 6 entered leave
        // 4. During an exit it is what is still held: 10 entered and 7 closed leave 3.
        const int todo = (kind == PAIR_KIND_NONE || kind == PAIR_KIND_ENTRY) ? planned - p.Leg1OpenVolume
                                                                             : p.Leg1OpenVolume - p.Leg1CloseVolume;
        if (todo >= 1) {
            SetStatus("恢复运行");
        } else {
            p.Leg1StepTarget = p.Leg1StepFilled = p.Leg2StepTarget = p.Leg2StepFilled = 0;
            p.Leg1ChaseCount = p.Leg2ChaseTicks = 0;
            PublishPosition();
            m_nPairState = PAIR_IDLE;
            if (kind == PAIR_KIND_ENTRY) {
                m_dLeg2Fraction = 0;
                // With neither stop-loss nor take-profit wanted, a finished entry ends the run.
                // Otherwise the group stays running and waits for quotes to trigger the exit.
                if (m_pGroup->LossFlag == '0' && m_pGroup->ProfitFlag == '0') {
                    m_nRunState = ARB_RUN_STOPPED;
                    SetStopReason("正常停止");
                    SetStatus("完成 全部交易 配对");
                    LOG(INFO) << CompletionLine(") 完成 全部交易 配对。", ",不进行止盈止损，组合停止运行。");
                } else {
                    if (m_pGroup->LossFlag == '1') {
                        SetStatus("进手 配对全部完成，等待 出手");
                        LOG(INFO) << CompletionLine(") 完成 进手交易 配对。", ",需要进行止损交易，等待后续行情触发交易");
                    }
                    if (m_pGroup->ProfitFlag == '1') {
                        SetStatus("进手 配对全部完成，等待 出手");
                        LOG(INFO) << CompletionLine(") 完成 进手交易 配对。", ",需要进行止盈交易，等待后续行情触发交易");
                    }
                }
            } else if (kind == PAIR_KIND_STOP_LOSS) {
                m_nRunState = ARB_RUN_STOPPED;
                SetStopReason("正常停止");
                SetStatus("止损 出手 配对完成");
                LOG(INFO) << CompletionLine(") 完成 出手交易 配对。", ",组合停止运行");
            } else {
                m_nRunState = ARB_RUN_STOPPED;
                SetStopReason("正常停止");
                SetStatus("止盈 出手 配对完成");
                LOG(INFO) << CompletionLine(") 完成 出手交易 配对。", ",组合停止运行");
            }
        }
    }
    if (m_nRunState == ARB_RUN_RUNNING) PostSnapshots();
    GroupChanged();
}

// Adds only the traded amount to the leg's turnover; volumes are not changed here. The amount
// leaves out the contract multiplier, which FloatProfitLocked applies later. Two lots at 3500 and
// one at 3506 add up to 10506, an average of 3502.
void CCustomArbitrageThread::OnTradeNotice(const CTqxTradeField& trade) {
    AssertOnGroupThread();
    if (!IsOfThisRun(trade.OrderRef, "成交通知")) return;
    const double amount = trade.Volume * trade.Price;
    const bool entry = m_nPairKind == PAIR_KIND_ENTRY;
    const bool leg1 = IsLeg1(trade.InstrumentID);
    TArbitragePosition& p = m_Pos;
    if (leg1) {
        (entry ? p.Leg1OpenTurnover : p.Leg1CloseTurnover) += amount;
    } else {
        (entry ? p.Leg2OpenTurnover : p.Leg2CloseTurnover) += amount;
    }
    PublishPosition();
    // Only leg 2's trades are announced from here.
    if (!leg1) GroupChanged();
}

double CCustomArbitrageThread::GetAveragePrice() {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return AveragePriceLocked();
}

// Needs m_StatMutex held. Besides returning the combined price it stores each leg's average in the
// published position, where FloatProfitLocked reads it. The result is 0 while either leg has no
// entry or when the formula fails.
double CCustomArbitrageThread::AveragePriceLocked() {
    TArbitragePosition& p = *m_pPosition;
    // A group run again after cycling has no entries yet: 0, not 0 / 0.
    const int leg1Entered = p.Leg1PrevOpenVolume + p.Leg1OpenVolume;
    const int leg2Entered = p.Leg2PrevOpenVolume + p.Leg2OpenVolume;
    if ((m_pGroup->Execute_Cir_Flag < 2 && p.Leg1OpenVolume < 1) || leg1Entered < 1) return 0;
    p.Leg1AvgOpenPrice = p.Leg1OpenTurnover / leg1Entered;
    if ((m_pGroup->Execute_Cir_Flag < 2 && p.Leg2OpenVolume < 1) || leg2Entered < 1) return 0;
    p.Leg2AvgOpenPrice = p.Leg2OpenTurnover / leg2Entered;
    double value = 0;
    if (EvaluatePriceFormula(m_InstrumentDef.PriceFormula, value, p.Leg1AvgOpenPrice, p.Leg2AvgOpenPrice) != 0) {
        LOG(ERROR) << "计算组合 均价 失败。价格计算公式:" << m_InstrumentDef.PriceFormula << "," << p.Leg1AvgOpenPrice
                   << "," << p.Leg2AvgOpenPrice;
        return 0;
    }
    return value;
}

// Uses the averages last stored by AveragePriceLocked and doesn't refresh them.
double CCustomArbitrageThread::GetFloatProfit() {
    std::lock_guard<std::mutex> lock(m_StatMutex);
    return FloatProfitLocked();
}

TArbitrageGroupSnapshot CCustomArbitrageThread::GetSnapshot() {
    TArbitrageGroupSnapshot s;
    // These states are read before the lock, so they may belong to a slightly different moment
    // than the locked values below.
    s.RunState = m_nRunState.load();
    s.AutoPaused = m_bAutoPaused.load();
    s.PairState = m_nPairState.load();
    s.HasRun = m_bHasRun.load();
    s.StrategyPhase = m_nStrategyPhase.load();
    std::lock_guard<std::mutex> lock(m_StatMutex);
    s.HeldVolume = m_pPosition->Leg1OpenVolume - m_pPosition->Leg1CloseVolume;
    // Has to come before the float profit, which uses the averages stored by this call.
    s.AveragePrice = AveragePriceLocked();
    s.FloatProfit = FloatProfitLocked();
    s.StatusText = m_szStatusText;
    s.StopReason = m_pszStopReason;
    return s;
}

// Values the lots still held at market and needs m_StatMutex held. A long leg of 2 lots with
// average 3500, mark 3510 and multiplier 10 gives 200; a short leg has the sign reversed. An
// unknown instrument has multiplier 0 and adds nothing.
double CCustomArbitrageThread::FloatProfitLocked() {
    const TArbitragePosition& p = *m_pPosition;
    if (p.Leg1OpenVolume < 1 || m_pLeg1Def == nullptr || m_pLeg2Def == nullptr) return 0;
    // Leg 1 is long when both tests agree: direction '0' with '+', or another direction with
    // another sign. Leg 2 is valued as the opposite side.
    const bool leg1Long = (m_pGroup->Direction == '0') == (m_pLeg1Def->Direction == '+');
    auto mark = [&](const std::string& id, bool isLong) {
        auto it = m_mapLegQuotes.find(id);
        if (it == m_mapLegQuotes.end()) return 0.0;
        const CTqxDepthMarketDataField& q = *it->second;
        // Prices up to 5e-5 count as absent. Without a last price, a long leg is valued at the bid
        // it could sell to and a short one at the ask; if that side is empty too, the daily limit
        // price on that side stands in.
        if (q.LastPrice > 5e-5) return q.LastPrice;
        if (isLong) return q.BidPrice1 > 5e-5 ? q.BidPrice1 : q.LowerLimitPrice;
        return q.AskPrice1 > 5e-5 ? q.AskPrice1 : q.UpperLimitPrice;
    };
    auto multiple = [&](const std::string& id) {
        const CTqxInstrumentField* i = m_pSystemData != nullptr ? m_pSystemData->GetInstrument(id.c_str()) : nullptr;
        return i != nullptr ? i->VolumeMultiple : 0;
    };
    auto profit = [&](const CTqxArbitrageInstrumentField* def, bool isLong, double avg, int open) {
        const double m = mark(def->InstrumentID, isLong);
        return (isLong ? m - avg : avg - m) * open * multiple(def->InstrumentID);
    };
    return profit(m_pLeg1Def, leg1Long, p.Leg1AvgOpenPrice, p.Leg1OpenVolume - p.Leg1CloseVolume) +
           profit(m_pLeg2Def, !leg1Long, p.Leg2AvgOpenPrice, p.Leg2OpenVolume - p.Leg2CloseVolume);
}
