#pragma once
// The main frame's four hand-over threads. Producers on any thread leave order and RFQ rows
// in two batch queues and row counts in the refresh slots; three threads hand them to the
// order lists and account panes (CFrameViews), outside the producers' locks. The fourth sends
// one position query per account and instrument whose position the bookkeeping touched.
// None of them touches a widget.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BatchQueue.h"
#include "core/Clock.h"
#include "core/RefreshSlots.h"
#include "core/TraderApi.h"
#include "core/FrameViews.h"

class CSystemData;

class CHandOverThreads : private boost::noncopyable {
  public:
    // Sends one position query; the frame's sends it through the trading wrapper.
    using QuerySender = std::function<int(TPositionQueryKey&)>;

    struct TTimes {
        std::chrono::milliseconds startDelay{std::chrono::seconds(60)};
        std::chrono::milliseconds idleWait{std::chrono::seconds(3)};
    };

    CHandOverThreads(CSystemData* store, CFrameViews& views, QuerySender sender, TTimes times);
    CHandOverThreads(CSystemData* store, CFrameViews& views, QuerySender sender)
        : CHandOverThreads(store, views, std::move(sender), TTimes{}) {}
    // Stops and joins whatever still runs.
    ~CHandOverThreads();

    // Producers, any thread.
    void PushOrderUpdate(void* record, int kind) { m_OrderQueue.Push(record, kind); }
    void PushRfqUpdate(void* record, int kind) { m_RfqQueue.Push(record, kind); }
    // Refresh slot `kind` (a TPublicDialogKind) := count.
    void SetCount(int kind, int count) { m_Slots.SetSlot(kind, count); }
    // Any thread: one pending query per (instrument, account, broker); texts of the record.
    void AddPositionQuery(const char* instrumentID, const char* investorID, const char* brokerID);

    CBatchQueue& RfqQueue() { return m_RfqQueue; }
    CRefreshSlots& RefreshSlots() { return m_Slots; }

    // UI thread, once: starts the four threads and fills the refresh slots from the store.
    void Start();
    // UI thread: clears the running flag and wakes every thread, the position-query thread
    // out of its sleeps too. The threads end without handling what they took.
    void SignalStop();
    // UI thread, after SignalStop.
    void JoinPositionQuery();
    void JoinAll();

    bool IsRunning() const { return m_bRunning.load(); }
    // Any thread: the queries pending (tests and diagnostics).
    std::size_t PendingQueries();
    // Any thread: true while the position-query thread waits in one of its sleeps.
    bool IsQueryThreadSleeping();

  private:
    void RunOrders();
    void RunRfq();
    void RunRefresh();
    void RunPositionQueries();
    // Position-query thread: sleeps for `wait` of the clock unless stopped first; false once
    // stopped.
    bool SleepUnlessStopped(std::chrono::milliseconds wait);

    CSystemData* m_pSystemData;
    CFrameViews& m_Views;
    QuerySender m_Sender;
    const TTimes m_Times;

    std::atomic<bool> m_bRunning{false};
    bool m_bStarted = false;  // UI thread
    CBatchQueue m_OrderQueue;
    CBatchQueue m_RfqQueue;
    CRefreshSlots m_Slots;

    std::mutex m_QueryLock;  // guards m_Queries and m_bQuerySleeping
    std::condition_variable m_QueryWake;
    CClockWaiter m_QueryClock{m_QueryLock, m_QueryWake};  // a clock set by a test wakes the sleeps
    std::vector<TPositionQueryKey> m_Queries;  // sorted by (instrument, account, broker)
    bool m_bQuerySleeping = false;

    std::thread m_OrderThread;
    std::thread m_RfqThread;
    std::thread m_RefreshThread;
    std::thread m_QueryThread;
};
