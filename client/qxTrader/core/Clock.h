#pragma once
// The terminal's one clock: the local wall time (time of day and date) and a steady clock
// for waits and time-outs. Real unless a test sets one of its own (SetClock), so that the
// engines, the frame's timers and the workers are tested by setting the time instead of
// waiting for it to pass.
//
// Threads: any thread reads the clock. A thread that waits for a time on its own condition
// variable waits through CClock::WaitUntil and registers that condition for as long as it
// may wait (CClockWaiter), so that a clock set by a test wakes it; the real clock's time
// needs no wake-up.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

class CClock {
  public:
    using TSteady = std::chrono::steady_clock::time_point;
    virtual ~CClock() = default;

    // The wall time, seconds since the epoch.
    virtual std::time_t Now() const = 0;
    virtual TSteady SteadyNow() const = 0;
    // Returns once the steady clock has moved on by `wait`.
    virtual void SleepFor(std::chrono::milliseconds wait) = 0;
    // A condition waited on under `lock` that the clock wakes when its time is set. Neither
    // is called with `lock` held; a clock set by a test takes `lock` to wake the waiter.
    virtual void AddWaiter(std::mutex& lock, std::condition_variable& wake);
    virtual void RemoveWaiter(std::condition_variable& wake);

    // Now() as local calendar time.
    std::tm LocalTime() const;
    // The local time of day as "hh:mm:ss".
    void PrintTimeOfDay(char (&out)[9]) const;

    // Waits on `wake` (held `lock`) until `done()` or the steady clock reaches `deadline`;
    // done()'s value at the end. The condition must be registered (CClockWaiter).
    template <class Done>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TSteady deadline,
                   Done done) const {
        while (!done()) {
            const TSteady now = SteadyNow();
            if (now >= deadline) return done();
            // A clock set by a test may have further to go than the real time waited: look again.
            wake.wait_for(lock, deadline - now);
        }
        return true;
    }
};

// The clock in use: the real one unless a test set another.
CClock& GetClock();
// Tests: the clock every reader takes from now on; null puts the real one back. Set it before
// the objects and threads that read it are made, and keep it until they are gone.
void SetClock(CClock* clock);

// Registers a condition with the clock in use while it lives (see CClock::AddWaiter).
class CClockWaiter {
  public:
    CClockWaiter(std::mutex& lock, std::condition_variable& wake);
    ~CClockWaiter();
    CClockWaiter(const CClockWaiter&) = delete;
    CClockWaiter& operator=(const CClockWaiter&) = delete;

  private:
    CClock& m_Clock;
    std::condition_variable& m_Wake;
};

// A clock that moves only when told (tests): starts at the real wall time, and Advance moves
// the wall and the steady time together, waking every registered waiter and sleeper.
class CManualClock : public CClock {
  public:
    CManualClock();
    std::time_t Now() const override;
    TSteady SteadyNow() const override;
    void SleepFor(std::chrono::milliseconds wait) override;
    void AddWaiter(std::mutex& lock, std::condition_variable& wake) override;
    void RemoveWaiter(std::condition_variable& wake) override;

    // The wall time from now on (the steady time does not move).
    void SetNow(std::time_t now);
    // Today's date at the given local time of day.
    void SetTimeOfDay(int hour, int minute, int second);
    void Advance(std::chrono::milliseconds step);
    // The sleeps begun in SleepFor so far: once it has grown, the new sleep ends when the clock
    // has moved by its length from the time it was read.
    int Sleeps() const;

  private:
    struct TWaiter {
        std::mutex* lock;
        std::condition_variable* wake;
    };
    void WakeAll();

    // Read without a lock: waiters read the time while they hold their own lock.
    std::atomic<std::int64_t> m_nWallNs;
    std::atomic<std::int64_t> m_nSteadyNs{0};
    // Taken before a waiter's lock, never after one.
    mutable std::mutex m_WaitersLock;
    std::vector<TWaiter> m_Waiters;
    std::condition_variable m_SleepWake;  // m_WaitersLock
    int m_nSleeps = 0;                    // m_WaitersLock
};
