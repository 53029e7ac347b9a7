#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel/EventHandler.h"
#include "kernel/MsgQueue.h"
#include "kernel/Thread.h"

// The two clocks a reactor reads, each in milliseconds: a steady one for the millisecond
// clock (timers, heartbeats, time-outs), which a change of the system time does not
// move, and the system one for the seconds clock that shows the time. Plain function
// pointers, so that a test can pass its own at no more cost to the loop than the call.
struct TReactorClocks {
    static std::int64_t SteadyMilliseconds();
    static std::int64_t SystemMilliseconds();

    std::int64_t (*steady)() = &SteadyMilliseconds;
    std::int64_t (*system)() = &SystemMilliseconds;
};

// The network thread of an API object: one poll loop over the sockets of its
// handlers and a local wake-up pair, periodic timers and a queue of events that other
// threads post for a handler.
//
// The loop sleeps in ppoll until a socket is ready, the wake-up pair is written or
// the nearest timer is due, except for a few microseconds after a pass that read a
// socket (kBurstSpinNs); with no-wait set it polls without waiting (busy polling:
// a core kept busy for the lowest latency).
//
// The handler list and the timer list are guarded by a lock of their own, so handlers
// and timers may also be registered from other threads while the loop runs; the
// handlers' callbacks run on the loop thread without that lock held. A member that
// changes what the loop waits for wakes it when called from another thread.
class CReactor : public CThread {
  public:
    static constexpr int kQueueSlots = 512;
    // After a pass that read a socket, the loop polls without sleeping for this long
    // before it sleeps in ppoll again: a burst is drained without a wake-up for each
    // of its packages, and an idle loop still sleeps.
    static constexpr std::int64_t kBurstSpinNs = 10'000;

    explicit CReactor(const TReactorClocks& clocks = TReactorClocks());
    // Stops the loop and waits for its thread to end (joined, so nothing of the
    // thread runs on afterwards). Must not be destroyed on its own thread.
    ~CReactor() override;

    void Run() override;
    // Receives the queued events whose target was destroyed.
    virtual int HandleOrphanEvent(int event, int param, void* data);

    // Appends the handler to the handler list (no duplicate check); its sockets are
    // watched from the next pass on. Any thread.
    void RegisterIO(CEventHandler* handler);
    // Empties the handler's first entry in the list. Any thread.
    void RemoveIO(CEventHandler* handler);
    // A periodic timer: first expiry one interval from now. Any thread.
    void RegisterTimer(CEventHandler* handler, int timerId, int seconds);
    // Stops the handler's timers with that id; id 0 stops all of them. Any thread, also
    // from inside the timer's own callback.
    void RemoveTimer(CEventHandler* handler, int timerId);
    // False when the event queue is full. Any thread.
    bool PostEvent(CEventHandler* handler, int event, int param, void* data);
    // Makes the loop's current wait end at once. Any thread may call it.
    void Wake();
    // With no-wait set, the loop polls without waiting (busy polling) and Wake sends
    // nothing. Before the loop starts.
    void SetNoWait(bool noWait) { m_bNoWait.store(noWait); }
    bool IsNoWait() const { return m_bNoWait.load(std::memory_order_relaxed); }
    // Counts the loop's looks at its sockets. Another thread that sees it stand
    // still while a busy-polling loop should be looking knows the loop has lost
    // its core: what it leaves to the loop then waits until the loop is given a
    // core again, with no wake-up to hurry it.
    std::uint32_t Looks() const { return m_nLooks.load(std::memory_order_relaxed); }

    // Clears the run flag and wakes the loop: it ends after its current pass. Any thread.
    void Stop();
    bool IsRunning() const { return m_bRun.load(); }
    // True before the loop has started and once it has ended.
    bool IsLoopEnded() const { return m_bLoopEnded.load(); }
    // Returns once the loop has ended (at once when it never started). Not on the
    // loop's own thread.
    void WaitLoopEnded() const;

    // True on the loop's thread, and on any thread while no loop thread was started
    // (a test drives the passes itself).
    bool IsInLoopThread() const;
    // In debug builds, ends the program with the caller's name when a member that
    // belongs to the loop thread runs on another one.
    void AssertInLoopThread(const char* where) const {
#ifndef NDEBUG
        if (!IsInLoopThread()) LoopThreadViolated(where);
#else
        (void)where;
#endif
    }

    // The clock, updated once per pass: whole seconds since the epoch on the system
    // clock, for showing the time, and milliseconds since the reactor was made on the
    // steady clock, for measuring it.
    std::int64_t GetClock() const { return m_nClock.load(); }
    std::int64_t GetMilliClock() const { return m_nMilliClock.load(); }

  protected:
    // One pass of the loop; with wait, ppoll sleeps until something is due (unless
    // no-wait is set), else it only looks.
    void RunOnce(bool wait = false);

    int m_nWakeRead = kInvalidSocket;
    int m_nWakeWrite = kInvalidSocket;
    std::atomic<int> m_nPendingWakes{0};

  private:
    friend class CEventHandler;

    struct TTimerNode {
        CEventHandler* handler;
        int timerId;
        int interval;
        std::int64_t expiry;
        std::uint64_t firedPass;
        TTimerNode* next;
    };

    [[noreturn]] static void LoopThreadViolated(const char* where);
    void WakeFromOutside();
    void UpdateClock();
    // How long ppoll may sleep, in nanoseconds: until the nearest timer, -1 for no
    // bound. The lock is not held.
    long long WaitNs();
    void FireTimers();
    void RunEvents();
    void DrainWakeups();
    CEventHandler* HandlerAt(std::size_t index);
    // Inserts behind every node whose expiry is not later; the lock is held.
    void InsertTimer(TTimerNode* node);
    // Removes every trace of a handler that is being destroyed.
    void ForgetHandler(CEventHandler* handler);
    // Unlinks and frees the handler's timers with that id (0: all); the lock is held.
    void DropTimers(CEventHandler* handler, int timerId);

    std::atomic<bool> m_bRun{true};
    std::atomic<bool> m_bLoopEnded{true};
    std::atomic<bool> m_bNoWait{false};
    // Written on every pass: a line of its own, away from what others read.
    alignas(64) std::atomic<std::uint32_t> m_nLooks{0};

    TReactorClocks m_Clocks;
    std::int64_t m_nSteadyStart = 0;
    std::atomic<std::int64_t> m_nClock{0};
    std::atomic<std::int64_t> m_nMilliClock{0};

    std::mutex m_ListMutex;
    std::vector<CEventHandler*> m_Handlers;
    bool m_bHasHoles = false;
    TTimerNode* m_pTimers = nullptr;
    // The node whose callback runs now, outside the lock; guarded by the lock.
    TTimerNode* m_pFiring = nullptr;
    std::uint64_t m_nPass = 0;
    // Steady nanoseconds until which a pass only looks; 0 when it may sleep.
    std::int64_t m_nSpinUntilNs = 0;

    CMsgQueue m_Queue;

    // Per-pass poll state, kept to reuse its memory.
    std::vector<pollfd> m_PollFds;
    std::vector<int> m_ReadSlot;
    std::vector<int> m_WriteSlot;
};
