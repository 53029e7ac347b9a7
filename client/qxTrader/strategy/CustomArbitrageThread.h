#pragma once
// The thread that runs one arbitrage group. It has a queue of its own: the engine, the store's
// quote thread, the quote subscriber, the trade-data worker and the thread itself post to it
// and never wait; the thread handles one message at a time, in posting order, so the group's
// execution state needs no lock of its own. What other threads read (run state, pairing
// state, position, texts) is atomic or under m_StatMutex.
//
// Every message carries what it needs by value: a leg quote is a copy (a backlog keeps only
// each leg's newest, judged with the other legs' quotes of its moment), an order or trade a
// copy of the store's record, a changed group a copy of the record applied between pairings.

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/TqxFields.h"
#include "core/WindowMessages.h"
#include "strategy/ArbitrageRecords.h"

class CqxCustomArbitrageApi;
class CArbitrageGroupChanges;
class CSystemData;

enum TArbRunState { ARB_RUN_INITIAL = 0, ARB_RUN_RUNNING = 1, ARB_RUN_PAUSED = 2, ARB_RUN_STOPPED = 3 };
enum TArbPairState {
    PAIR_LEG1_ORDERED = 0,
    PAIR_LEG1_CANCELLING = 1,
    PAIR_LEG2_ORDERED = 3,
    PAIR_LEG2_CANCELLING = 4,
    PAIR_IDLE = 6,
};
enum TArbPairKind { PAIR_KIND_NONE = 0, PAIR_KIND_ENTRY = 1, PAIR_KIND_STOP_LOSS = 2, PAIR_KIND_TAKE_PROFIT = 3 };

// The fills of one run of a group.
struct TArbitragePosition {
    int Leg1OpenVolume{};
    int Leg1PrevOpenVolume{};
    int Leg2OpenVolume{};
    int Leg2PrevOpenVolume{};
    int Leg1CloseVolume{};
    int Leg2CloseVolume{};
    double Leg1AvgOpenPrice{};
    double Leg2AvgOpenPrice{};
    double Leg1OpenTurnover{};
    double Leg1CloseTurnover{};
    double Leg2OpenTurnover{};
    double Leg2CloseTurnover{};
    int Leg1StepFilled{};
    int Leg2StepFilled{};
    int Leg1StepTarget{};
    int Leg2StepTarget{};
    int Leg1ChaseCount{};
    int Leg2ChaseTicks{};
    int Leg1ErrorCount{};
    int Leg2ErrorCount{};
};

// What the run view shows of a group's thread, read at one moment: the statistics under one
// short hold of the thread's statistics lock.
struct TArbitrageGroupSnapshot {
    int RunState{};
    bool AutoPaused{};
    int PairState{};
    bool HasRun{};  // a run was started since the group was loaded or added
    int StrategyPhase{};
    int HeldVolume{};  // leg-1 entry volume of the current cycle minus its exit volume
    double AveragePrice{};
    double FloatProfit{};
    std::string StatusText;
    std::string StopReason;
};

// A group's trigger prices, apart from its record: the engine checks them for every leg quote.
struct TArbitrageTriggers {
    // Not explicit: the checks take a record as well.
    TArbitrageTriggers(const CTqxArbitrageGroupInstanceField& g)
        : Direction(g.Direction), LossFlag(g.LossFlag), ProfitFlag(g.ProfitFlag), BuyPrice(g.BuyPrice),
          LossPrice(g.LossPrice), ProfitPrice(g.ProfitPrice) {}
    char Direction;
    char LossFlag;
    char ProfitFlag;
    double BuyPrice;
    double LossPrice;
    double ProfitPrice;
};

// Applies a changed group record between pairings (the engine's ModifyGroup and time changes).
constexpr unsigned WM_ARBTHREAD_BIND = WM_USER + 10;

// Results of the send operations while the group is stopped.
constexpr int ARB_ORDER_STOPPED = -999999;
constexpr int ARB_CANCEL_STOPPED = -999998;
// Consecutive failures of a leg's orders or cancels that stop the group.
constexpr int kArbErrorLimit = 5;
// Orders one leg may send in one pairing: a re-issue that keeps failing to fill stops there.
constexpr int kArbMaxLegOrders = 20;
// The wait before a rejected exit order or leg-2 order is sent again.
constexpr std::chrono::milliseconds kArbReissueDelay{200};
// Group threads that spin on their queue at once with busy polling on: each keeps a core busy,
// as each library's reactor does; the other groups' threads sleep as without it. The first
// running groups to send an order in their run spin: those whose triggers the market reaches.
constexpr int kArbSpinningGroups = 2;

class CCustomArbitrageThread {
  public:
    // api: the engine; store: the process's store.
    CCustomArbitrageThread(CqxCustomArbitrageApi* api, CSystemData* store);
    // Joins the thread (after WM_QUIT).
    ~CCustomArbitrageThread();
    CCustomArbitrageThread(const CCustomArbitrageThread&) = delete;
    CCustomArbitrageThread& operator=(const CCustomArbitrageThread&) = delete;

    // Engine, before Start: while its group runs and once it sent an order in the run, the
    // thread spins on its queue instead of sleeping (the login's busy polling), as long as one
    // of kArbSpinningGroups is free.
    void SetBusyPolling(bool on) { m_bBusyPolling = on; }
    // Engine, before Start: the definition and the group (both copied).
    void SetRunParameters(const CTqxArbitrageInstrumentGroupField& def, const CTqxArbitrageGroupInstanceField& group);
    // Starts the thread; false when it cannot be started.
    bool Start();
    // Any thread, after WM_QUIT was posted: waits for the thread to end.
    void Join();

    // --- Posting (any thread; never waits) ---------------------------------------------
    // The commands (RUN, PAUSE, STOP, MODIFY, INSTRUMENT_STATUS, QUIT). False after WM_QUIT.
    bool PostThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // A copy of a leg quote; a quote of the same leg still waiting is replaced. A quote of an
    // instrument that is no leg is dropped. version: the store snapshot's version of the copy
    // (CQuoteSnapshot::Version), 0 when unknown; a quote whose version is not later than the
    // last one of its leg is dropped, so that two threads handing over the same leg's quotes
    // never put an older one after a newer. again: the last one's version is taken once more
    // (the group's own look at the store when it starts or resumes).
    bool PostQuote(const CTqxDepthMarketDataField& quote, std::uint32_t version = 0, bool again = false);
    // PostQuote in two steps, so that the engine wakes its groups after it let go of its lock:
    // wake tells whether Wake must follow.
    bool QueueQuote(const CTqxDepthMarketDataField& quote, bool& wake, std::uint32_t version = 0,
                    bool again = false);
    void Wake() { m_QueueWake.notify_one(); }
    // WM_ARBTHREAD_ORDER or WM_ARBTHREAD_ORDER_ACTION with a copy of the order.
    bool PostOrder(unsigned message, WPARAM errorID, const CTqxOrderField& order);
    bool PostTrade(const CTqxTradeField& trade);
    // A changed group record, applied once no pairing is in progress.
    bool PostBind(const CTqxArbitrageGroupInstanceField& group);

    // The price sides of the triggers on a combination quote (any thread).
    static bool EntryPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c);
    static bool StopLossPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c);
    static bool TakeProfitPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c);
    // Entry, or a stop loss or take profit the group has set.
    static bool AnyTriggerPriceMet(const TArbitrageTriggers& g, const TArbitrageMarketDataField& c);

    // --- Reads of other threads -------------------------------------------------------------
    int GetRunState() const { return m_nRunState.load(); }
    int GetPairState() const { return m_nPairState.load(); }
    int GetPairKind() const { return m_nPairKind.load(); }
    int GetSavedRunState() const { return m_nSavedRunState.load(); }
    bool IsAutoPaused() const { return m_bAutoPaused.load(); }
    // True once a run was started since the group was loaded or added.
    bool HasRun() const { return m_bHasRun.load(); }
    int GetStrategyPhase() const { return m_nStrategyPhase.load(); }
    TArbitragePosition GetPosition() const;
    // Leg-1 entry volume of the current cycle minus its exit volume.
    int GetHeldVolume() const;
    std::string GetStatusText() const;
    std::string GetStopReason() const;
    std::uint64_t GetQuoteCount() const { return m_nQuoteCount.load(); }
    // The steady clock's time (ns) at which the last leg quote was handled (the benchmark).
    std::int64_t GetLastQuoteTime() const { return m_nLastQuoteNs.load(std::memory_order_acquire); }
    // The group's own latest copy of a leg's quote (zero when none came).
    CTqxDepthMarketDataField GetLegQuote(const std::string& instrumentID) const;
    // Messages handled so far (tests wait on it).
    std::uint64_t GetHandledCount() const { return m_nHandled.load(); }
    // Run view (UI thread): the average entry price of the combination, 0 when none.
    double GetAveragePrice();
    // Run view, after GetAveragePrice.
    double GetFloatProfit();
    // Run view (UI thread): everything it shows, at once.
    TArbitrageGroupSnapshot GetSnapshot();
    // Run view (UI thread), before it reads the group for a WM_ARBITRAGE_GROUP_CHANGED: the
    // next change posts again. Until then changes post nothing more, the view reading them all.
    void ChangeSeen() { m_bChangePosted.store(false); }
    // Engine, before Start: where the changes wait for the run view (none: a message each).
    void SetGroupChanges(CArbitrageGroupChanges* changes) { m_pChanges = changes; }

    // Engine, before Start: clears the status text.
    void ClearStatusText();

  private:
    struct TMessage {
        TMessage(unsigned message = 0, WPARAM w = 0, LPARAM l = 0) : Message(message), wParam(w), lParam(l) {}
        unsigned Message{};
        WPARAM wParam{};
        LPARAM lParam{};
        std::shared_ptr<CTqxOrderField> Order;
        std::shared_ptr<CTqxTradeField> Trade;
        std::shared_ptr<CTqxArbitrageGroupInstanceField> Group;
        int QuoteLeg{-1};  // WM_ARBTHREAD_MARKET_DATA: the m_WaitingQuotes slot of the leg
    };
    // A queue that allocates only when it grows: a message per quote must not cost a node.
    class CMessageRing {
      public:
        bool Empty() const { return m_nCount == 0; }
        void Push(TMessage message);
        TMessage Pop();
        // Any thread, without the lock: how many were ever pushed (a spinning reader's cue).
        std::uint64_t Pushed() const { return m_nPushed.load(std::memory_order_acquire); }

      private:
        std::atomic<std::uint64_t> m_nPushed{0};
        std::vector<TMessage> m_Slots;
        size_t m_nHead{0};
        size_t m_nCount{0};
    };
    // A leg's newest quote not taken yet; the slots are made before the start. Arrivals are
    // numbered across the legs, so that the legs' quotes can be taken as they stood together.
    struct TWaitingQuote {
        std::string Leg;
        CTqxDepthMarketDataField Quote{};
        bool Queued{false};  // its message is in the ring
        bool Fresh{false};   // Quote was not taken yet
        std::uint64_t FirstArrival{0};  // of the oldest quote not taken (replaced since or not)
        std::uint64_t Arrival{0};       // of Quote
        std::uint32_t Version{0};       // of the last quote with a version
    };
    bool Post(TMessage message);
    // m_QueueLock held: takes the leg's quote into m_TakenQuotes with every other leg's that
    // came before it; returns how many.
    size_t TakeQuotesLocked(size_t leg);
    void Run();
    // Group thread, m_QueueLock held by `lock`, nothing queued: with busy polling, spins
    // unlocked until a message comes; false when it may not spin now.
    bool SpinForMessage(std::unique_lock<std::mutex>& lock);
    void Dispatch(TMessage& message);

    // Group thread only.
    void BindGroup(const CTqxArbitrageGroupInstanceField& group);
    void OnRun();
    void OnPause(WPARAM kind);
    void OnStop();
    void OnModify();
    // taken: the first quotes of m_TakenQuotes; 0: the thread's own copies, re-posted
    // (nothing is copied or counted).
    void OnLegQuote(size_t taken);
    void OnOrderNotice(WPARAM errorID, const CTqxOrderField& order);
    void OnTradeNotice(const CTqxTradeField& trade);
    void OnCancelNotice(WPARAM errorID, const CTqxOrderField& order);
    void PostSnapshots();

    // --- Pairing (group thread only) --------------------------------------------------------
    int CalcCombinationQuote();
    int CalcCombinationVolume(int a, int b) const;
    bool IsEntrySignal() const;
    bool IsStopLossSignal() const;
    bool IsTakeProfitSignal() const;
    void SnapshotLegQuotes();
    int RepostLastQuote();
    // Both legs of the last step are matched. onLeg2Cancel: closed on a leg-2 cancel notice;
    // afterMakeUp: right after a leg-1 make-up; onLeg1Cancel: on a leg-1 cancel notice.
    void ClosePairing(bool onLeg2Cancel, bool afterMakeUp, bool onLeg1Cancel);
    void StartNewCycle();
    // A final order of a leg (its cancel's answer, or a notice of an order that was final
    // already): what it traded goes on with the pairing.
    void TakeOutcome(const CTqxOrderField& order);
    void Leg1Outcome(const CTqxOrderField& order, int traded);
    void Leg2Outcome(const CTqxOrderField& order, int traded);
    // Orders the step's leg 2 (entry or exit); false when it was not sent (the group stopped).
    bool OrderLeg2(int volume, const char* entryFailure, const char* exitFailure, int unmatched);
    // Sends leg 1 again for what the step still needs (t < n and the like).
    void ReissueLeg1MakeUp(const CTqxOrderField& order);
    // m_nRunState stopped, the stop reason "非正常停止", the status text.
    void FailureStop(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A log line "组合(<id>" + the text.
    void Line(bool error, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void WriteLine(bool error, const std::string& text) const;
    const char* KindWord() const;
    bool IsEntryPairing() const { return m_nPairKind == PAIR_KIND_ENTRY; }
    bool IsExitPairing() const { return m_nPairKind == PAIR_KIND_STOP_LOSS || m_nPairKind == PAIR_KIND_TAKE_PROFIT; }
    int Leg1Room() const;
    int Leg2Room() const;
    int PlannedLeg1() const { return m_pLeg1 != nullptr ? m_pLeg1->Volume : 0; }
    int PlannedLeg2() const { return m_pLeg2 != nullptr ? m_pLeg2->Volume : 0; }
    // True when the order belongs to leg 1 (by instrument); any other is leg 2.
    bool IsLeg1(const char* instrumentID) const;
    // The group's run copy of the position: written here, read by other threads once published.
    void PublishPosition();
    void PublishPositionLocked();  // m_StatMutex held
    // Runs `action` on the group thread once `delay` has passed on the core's clock.
    void PostLater(std::chrono::milliseconds delay, std::function<void()> action);

    // --- Leg orders (group thread only) ------------------------------------------------------
    int InsertLegOrder(int leg, int volume);
    int ReinsertLegOrder(int leg, const CTqxOrderField& previous, int volume, double price);
    int InsertExitOrder(int leg, int volume);
    int ReinsertExitOrder(int leg, const CTqxOrderField& previous, int volume, double price);
    int ResolveOffsetAndVolume(int leg, int volume, CTqxInputOrderField& order);
    int GetQuoteVolume(char direction) const;
    double GetExitPrice(const std::string& instrumentID, char direction) const;
    int GetChasePrice(int leg, char direction, double& price);
    // ResolveOffsetAndVolume, then SendLegOrder when it succeeded; the lines of both are
    // written after the send.
    int ResolveAndSend(int leg, int volume, const boost::shared_ptr<CTqxInputOrderField>& order);
    int SendLegOrder(const boost::shared_ptr<CTqxInputOrderField>& order);
    int SendLegCancel(const CTqxOrderField& order);
    const CTqxArbitrageInstrumentField* LegDef(int leg) const { return leg == 1 ? m_pLeg1Def : m_pLeg2Def; }
    CTqxArbitrageGroupLegField* LegRecord(int leg) const { return leg == 1 ? m_pLeg1 : m_pLeg2; }
    char EntryDirection(int leg) const;
    char ExchangeOf(const std::string& instrumentID) const;
    boost::shared_ptr<CTqxInputOrderField> NewLegOrder(int leg, char direction) const;
    char ExitOffset(int leg) const;
    void GroupChanged();
    void SetStatus(const char* text);
    void SetStopReason(const char* text);
    std::string CompletionLine(const char* lead, const char* tail) const;
    // Under m_StatMutex.
    double AveragePriceLocked();
    double FloatProfitLocked();
    void AssertOnGroupThread() const;

    CqxCustomArbitrageApi* m_pApi;
    CSystemData* m_pSystemData;

    std::atomic<bool> m_bAutoPaused{false};
    std::atomic<int> m_nStrategyPhase{0};
    std::atomic<int> m_nRunState{ARB_RUN_INITIAL};
    std::atomic<int> m_nSavedRunState{ARB_RUN_INITIAL};
    std::atomic<int> m_nPairState{PAIR_IDLE};
    std::atomic<int> m_nPairKind{PAIR_KIND_NONE};
    std::atomic<bool> m_bHasRun{false};
    std::atomic<bool> m_bChangePosted{false};  // a change told and not yet seen
    CArbitrageGroupChanges* m_pChanges = nullptr;
    std::shared_ptr<TArbitragePosition> m_pPosition;  // m_StatMutex: the published copy of m_Pos
    TArbitragePosition m_Pos;                         // group thread: the working position
    std::map<std::string, std::shared_ptr<CTqxDepthMarketDataField>> m_mapTriggerQuotes;
    std::uint64_t m_nTriggerQuoteCount{0};
    std::map<std::string, std::shared_ptr<CTqxDepthMarketDataField>> m_mapLegQuotes;  // m_StatMutex
    std::atomic<std::uint64_t> m_nQuoteCount{0};
    std::atomic<std::int64_t> m_nLastQuoteNs{0};
    std::shared_ptr<TArbitrageMarketDataField> m_pCombQuote;
    CTqxArbitrageInstrumentGroupField m_InstrumentDef;
    int m_nRatioSide{1};
    int m_nRatioInt{1};
    double m_dRatioFrac{0};
    std::shared_ptr<CTqxArbitrageGroupInstanceField> m_pGroup;  // m_StatMutex for other threads' reads
    const CTqxArbitrageInstrumentField* m_pLeg1Def{};
    const CTqxArbitrageInstrumentField* m_pLeg2Def{};
    CTqxArbitrageGroupLegField* m_pLeg1{};
    CTqxArbitrageGroupLegField* m_pLeg2{};
    std::shared_ptr<CTqxArbitrageGroupInstanceField> m_pPendingBind;  // waits for the pairing to end
    double m_dLeg2Fraction{0};
    std::string m_szStatusText;   // m_StatMutex
    std::string m_pszStopReason;  // m_StatMutex
    std::string m_szLastCancelRef;
    int m_nGroupID{0};
    // The run each order was sent in: notices of an earlier run's orders are dropped.
    std::map<std::string, int> m_OrderRuns;
    int m_nRunNumber{0};
    // False (and logged) for a notice of an order an earlier run sent, or one the group
    // never sent.
    bool IsOfThisRun(const char* orderRef, const char* what) const;
    // Orders whose notice was handled: a later notice of one sends and changes nothing.
    std::set<std::string> m_NoticedOrders;
    int m_nLegOrders[2]{};  // orders sent per leg in the current pairing
    // While an order is built and sent, Line keeps its lines here (group thread only).
    mutable bool m_bHoldLines{false};
    mutable std::vector<std::pair<bool, std::string>> m_HeldLines;

    mutable std::mutex m_StatMutex;

    std::mutex m_QueueLock;
    std::condition_variable m_QueueWake;
    CMessageRing m_Queue;                        // m_QueueLock
    std::vector<TWaitingQuote> m_WaitingQuotes;  // m_QueueLock (its size fixed at the start)
    std::uint64_t m_nArrivals{0};                // m_QueueLock
    // Group thread: the quotes one message took, as many as there are slots.
    std::vector<CTqxDepthMarketDataField> m_TakenQuotes;
    bool m_bQuitPosted{false};                   // m_QueueLock
    // Group thread (read under m_QueueLock by the loop): actions due at their time.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> m_Deferred;
    std::atomic<std::uint64_t> m_nHandled{0};
    bool m_bBusyPolling{false};  // set before Start
    bool m_bSpinning{false};     // group thread: holds one of kArbSpinningGroups
    bool m_bSentOrder{false};    // group thread: an order was sent in this run
    std::thread m_Thread;
    std::thread::id m_ThreadID;
};
