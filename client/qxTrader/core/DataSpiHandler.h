#pragma once
// Bounded blocking queue of TTradeData with one worker thread that hands every item to the
// registered handlers: first the main handler ("ThreadMain"), then the others in address order.
// Producers (the API threads) wait while the queue is full; the handlers run on the worker,
// never under the queue lock, so a slow handler delays only its own queue.

#include <boost/lockfree/queue.hpp>
#include <atomic>
#include <boost/noncopyable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/Clock.h"
#include "core/THandler.h"
#include "core/TradeData.h"

template <unsigned N>
class CDataSpiHandler : private boost::noncopyable {
  public:
    using Handler = CTHandler<TTradeData>;

    CDataSpiHandler();
    // Stops the queue first when it still runs.
    virtual ~CDataSpiHandler();

    // Queues a copy of the item; waits while the queue is full. True when queued; false once
    // the queue has stopped (also for a producer that was waiting when it stopped), and then
    // the error text stays the caller's. A handler of this queue that pushes into it may wait
    // for itself.
    bool Push(const TTradeData* item);
    // As Push, but never waits: false at once when the queue is full or has stopped (the
    // error text then stays the caller's). For a producer that must not wait on a consumer
    // it does not trust.
    bool TryPush(const TTradeData* item);

    // Ends the worker after the item in hand and drops the items still queued (freeing their
    // error texts). When Stop returns, no handler is called any more and no producer is left
    // inside Push. Not undone; a second call does nothing.
    void Stop();
    // As Stop, but waits at most `wait` (on the core's clock) for a handler call in progress.
    // True when the worker has ended (as after Stop). False when that call is still running:
    // the worker is left to end by itself once the call returns, no handler is called after
    // it, and the queue with its handlers must then never be destroyed.
    bool StopWithin(std::chrono::milliseconds wait);

    // "ThreadMain" (first 10 characters) makes the handler the main handler, replacing an
    // earlier one; any other name, or none, adds it to the others. Returns 0, -1 for no handler.
    int RegisterHandler(Handler* handler, const char* name);
    // "ThreadMain" clears the main handler; any other name removes the handler from the others.
    // Once it returns, the worker never calls that handler again: it waits for an item being
    // handed out, so it must not be called while holding a lock a handler takes. Returns 0,
    // -1 for no handler.
    int UnRegisterHandler(Handler* handler, const char* name);

    // Any thread. The producers waiting inside Push for room now (tests and diagnostics).
    int WaitingProducers() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_WaitingProducers;
    }

    // Any thread. True once the worker has left (tests and diagnostics).
    bool WorkerEnded() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bWorkerEnded;
    }

  private:
    using Queue = boost::lockfree::queue<TTradeData>;

    static bool IsMainName(const char* name) {
        return name != nullptr && std::strncmp(name, "ThreadMain", 10) == 0;
    }
    void Run();
    void Dispatch(TTradeData& item);
    // Under m_Lock: takes a copy into the queue.
    bool Enqueue(const TTradeData& item);
    // Stops the producers and the worker's waits; returns once no producer waits in Push.
    void StopProducers();
    // After the worker has ended: forgets the handlers and frees the items still queued.
    void Clear();
    // Once the running flag is down: frees the items still queued and the queue.
    void ClearQueue();

    mutable std::mutex m_Lock;  // guards running, count, the queue and the waiting producers
    std::condition_variable m_NotEmpty;   // the worker waits on it
    std::condition_variable m_NotFull;    // producers wait on it
    std::condition_variable m_NoWaiters;  // Stop waits on it for released producers
    bool m_Running = true;
    const unsigned m_Capacity = N;
    int m_Count = 0;
    int m_WaitingProducers = 0;
    bool m_bWorkerEnded = false;  // set by the worker as it leaves Run
    std::condition_variable m_WorkerEnd;  // StopWithin waits on it
    std::atomic<bool> m_bAbandoned{false};  // StopWithin gave up on the worker
    std::unique_ptr<Queue> m_Queue;

    // Held by the worker while it hands out one item, so that registrations never overlap a
    // call. Recursive, so that a handler may (un)register from inside its call.
    std::recursive_mutex m_HandlerLock;
    Handler* m_MainHandler = nullptr;
    std::set<Handler*> m_Handlers;

    std::mutex m_StopLock;  // one Stop at a time joins the worker
    std::thread m_Worker;
};

template <unsigned N>
CDataSpiHandler<N>::CDataSpiHandler() : m_Queue(std::make_unique<Queue>(N)) {
    // The queue holds N items in nodes reserved here; pushing never allocates.
    m_Worker = std::thread([this] { Run(); });
}

template <unsigned N>
CDataSpiHandler<N>::~CDataSpiHandler() {
    Stop();
}

template <unsigned N>
bool CDataSpiHandler<N>::Push(const TTradeData* item) {
    if (item == nullptr) return false;
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_Running) return false;
    if (m_Count >= static_cast<int>(m_Capacity)) {
        ++m_WaitingProducers;
        m_NotFull.wait(lock,
                       [this] { return !m_Running || m_Count < static_cast<int>(m_Capacity); });
        --m_WaitingProducers;
        if (!m_Running) {
            if (m_WaitingProducers == 0) m_NoWaiters.notify_all();
            return false;
        }
    }
    return Enqueue(*item);
}

template <unsigned N>
bool CDataSpiHandler<N>::Enqueue(const TTradeData& item) {
    if (!m_Queue->bounded_push(item)) return false;
    ++m_Count;
    m_NotEmpty.notify_one();
    return true;
}

template <unsigned N>
bool CDataSpiHandler<N>::TryPush(const TTradeData* item) {
    if (item == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Running || m_Count >= static_cast<int>(m_Capacity)) return false;
    return Enqueue(*item);
}

template <unsigned N>
void CDataSpiHandler<N>::Run() {
    for (;;) {
        TTradeData item;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_NotEmpty.wait(lock, [this] { return !m_Running || m_Count > 0; });
            if (!m_Running) {
                m_bWorkerEnded = true;
                m_WorkerEnd.notify_all();
                return;
            }
            if (!m_Queue->pop(item)) {
                m_Count = 0;  // cannot happen: the count follows the queue
                continue;
            }
            --m_Count;
            m_NotFull.notify_one();
        }
        Dispatch(item);
    }
}

template <unsigned N>
void CDataSpiHandler<N>::Dispatch(TTradeData& item) {
    // Taken before the handlers see the item, which they may change.
    char* const ownedText = item.ErrorID != 0 ? item.ErrorMsg : nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_HandlerLock);
        if (m_MainHandler != nullptr) m_MainHandler->OnTradeData(&item);
        // Looked up afresh after every call, so a handler may change the set meanwhile. A
        // call that outlived StopWithin ends the hand-out.
        for (auto it = m_Handlers.begin(); it != m_Handlers.end() && !m_bAbandoned.load();) {
            Handler* const handler = *it;
            handler->OnTradeData(&item);
            it = m_Handlers.upper_bound(handler);
        }
    }
    delete[] ownedText;
}

template <unsigned N>
void CDataSpiHandler<N>::StopProducers() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Running = false;
    m_NotEmpty.notify_all();
    m_NotFull.notify_all();
    m_NoWaiters.wait(lock, [this] { return m_WaitingProducers == 0; });
}

template <unsigned N>
void CDataSpiHandler<N>::Stop() {
    StopProducers();
    {
        std::lock_guard<std::mutex> stopGuard(m_StopLock);
        if (m_bAbandoned) return;
        // A handler that stops its own queue cannot join the worker; the worker then ends
        // right after that call, and the destructor joins it.
        if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id()) {
            m_Worker.join();
        }
    }
    Clear();
}

template <unsigned N>
bool CDataSpiHandler<N>::StopWithin(std::chrono::milliseconds wait) {
    StopProducers();
    {
        std::lock_guard<std::mutex> stopGuard(m_StopLock);
        if (m_bAbandoned) return false;
        if (m_Worker.joinable() && m_Worker.get_id() != std::this_thread::get_id()) {
            bool ended;
            {
                CClockWaiter waiter(m_Lock, m_WorkerEnd);
                std::unique_lock<std::mutex> lock(m_Lock);
                const CClock& clock = GetClock();
                ended = clock.WaitUntil(lock, m_WorkerEnd, clock.SteadyNow() + wait,
                                        [this] { return m_bWorkerEnded; });
            }
            if (!ended) {
                // The call may never return; the worker keeps the handlers. It never looks
                // at the queue again once the running flag is down, so the items go now.
                m_bAbandoned = true;
                m_Worker.detach();
                ClearQueue();
                return false;
            }
            m_Worker.join();
        }
    }
    Clear();
    return true;
}

template <unsigned N>
void CDataSpiHandler<N>::Clear() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_HandlerLock);
        m_MainHandler = nullptr;
        m_Handlers.clear();
    }
    ClearQueue();
}

template <unsigned N>
void CDataSpiHandler<N>::ClearQueue() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Queue) {
        TTradeData item;
        while (m_Queue->pop(item)) {
            if (item.ErrorID != 0) delete[] item.ErrorMsg;
        }
        m_Queue.reset();
        m_Count = 0;
    }
}

template <unsigned N>
int CDataSpiHandler<N>::RegisterHandler(Handler* handler, const char* name) {
    if (handler == nullptr) return -1;
    std::lock_guard<std::recursive_mutex> guard(m_HandlerLock);
    if (IsMainName(name)) {
        m_MainHandler = handler;
    } else {
        m_Handlers.insert(handler);
    }
    return 0;
}

template <unsigned N>
int CDataSpiHandler<N>::UnRegisterHandler(Handler* handler, const char* name) {
    if (handler == nullptr) return -1;
    std::lock_guard<std::recursive_mutex> guard(m_HandlerLock);
    if (IsMainName(name)) {
        m_MainHandler = nullptr;
    } else {
        m_Handlers.erase(handler);
    }
    return 0;
}

extern template class CDataSpiHandler<8192>;
extern template class CDataSpiHandler<1024>;
