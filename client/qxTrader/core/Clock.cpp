/*
 * Keeps the pointer to the clock in use and implements a real clock over the standard library and
 * a manual one over two atomic nanosecond counters. A change of manual time stores the counters
 * first, then WakeAll wakes the sleepers and the registered waiters, which read the time again.
 * Were the order reversed, a waiter could see the old time and wait on.
 */
#include "core/Clock.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

class CRealClock : public CClock {
  public:
    std::time_t Now() const override { return std::time(nullptr); }
    TSteady SteadyNow() const override { return std::chrono::steady_clock::now(); }
    void SleepFor(std::chrono::milliseconds wait) override { std::this_thread::sleep_for(wait); }
};

CRealClock g_RealClock;
std::atomic<CClock*> g_pClock{&g_RealClock};

std::int64_t NsOf(std::time_t seconds) { return static_cast<std::int64_t>(seconds) * 1'000'000'000; }

}  // namespace

void CClock::AddWaiter(std::mutex&, std::condition_variable&) {}
void CClock::RemoveWaiter(std::condition_variable&) {}

std::tm CClock::LocalTime() const {
    const std::time_t now = Now();
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void CClock::PrintTimeOfDay(char (&out)[9]) const {
    const std::tm local = LocalTime();
    // The remainder keeps each field at two digits (7 gives "07"), so the text with its end fits 9
    // bytes: 3 * 2 digits, 2 colons, 1 null.
    const auto two = [](int n) { return static_cast<unsigned>(n) % 100U; };
    std::snprintf(out, sizeof out, "%02u:%02u:%02u", two(local.tm_hour), two(local.tm_min), two(local.tm_sec));
}

CClock& GetClock() { return *g_pClock.load(); }

void SetClock(CClock* clock) { g_pClock.store(clock != nullptr ? clock : &g_RealClock); }

// The clock is remembered, so the destructor deregisters from the same one even if SetClock has
// changed the current clock since.
CClockWaiter::CClockWaiter(std::mutex& lock, std::condition_variable& wake) : m_Clock(GetClock()), m_Wake(wake) {
    m_Clock.AddWaiter(lock, wake);
}

CClockWaiter::~CClockWaiter() { m_Clock.RemoveWaiter(m_Wake); }

CManualClock::CManualClock()
    : m_nWallNs(NsOf(std::time(nullptr))),
      m_nSteadyNs(duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) {}

// Whole seconds, cut off: 1500 ms after second 100, the result is 101.
std::time_t CManualClock::Now() const { return static_cast<std::time_t>(m_nWallNs.load() / 1'000'000'000); }

CClock::TSteady CManualClock::SteadyNow() const { return TSteady(nanoseconds(m_nSteadyNs.load())); }

void CManualClock::SleepFor(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_WaitersLock);
    const TSteady until = SteadyNow() + wait;
    ++m_nSleeps;
    // The wait releases m_WaitersLock, so Sleeps() shows the new count only once the end time is
    // fixed.
    m_SleepWake.wait(lock, [&] { return SteadyNow() >= until; });
}

void CManualClock::AddWaiter(std::mutex& lock, std::condition_variable& wake) {
    std::lock_guard<std::mutex> guard(m_WaitersLock);
    m_Waiters.push_back({&lock, &wake});
}

// Blocks while WakeAll runs, so the waiter's lock and condition outlive their use there.
void CManualClock::RemoveWaiter(std::condition_variable& wake) {
    std::lock_guard<std::mutex> guard(m_WaitersLock);
    std::erase_if(m_Waiters, [&](const TWaiter& w) { return w.wake == &wake; });
}

void CManualClock::SetNow(std::time_t now) {
    m_nWallNs = NsOf(now);
    WakeAll();
}

void CManualClock::SetTimeOfDay(int hour, int minute, int second) {
    std::tm local = LocalTime();
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime work out daylight saving for the new time instead of keeping the flag of the
    // current one.
    local.tm_isdst = -1;
    SetNow(std::mktime(&local));
}

void CManualClock::Advance(std::chrono::milliseconds step) {
    const std::int64_t ns = duration_cast<nanoseconds>(step).count();
    m_nWallNs += ns;
    m_nSteadyNs += ns;
    WakeAll();
}

int CManualClock::Sleeps() const {
    std::lock_guard<std::mutex> guard(m_WaitersLock);
    return m_nSleeps;
}

void CManualClock::WakeAll() {
    std::lock_guard<std::mutex> guard(m_WaitersLock);
    // Sleepers wait under m_WaitersLock itself, held here, so none can miss this.
    m_SleepWake.notify_all();
    // A waiter holds its lock from its look at the time until it waits: taking the lock
    // here means it either saw the new time or is waiting and gets the notification.
    for (const TWaiter& w : m_Waiters) {
        { std::lock_guard<std::mutex> waiter(*w.lock); }
        w.wake->notify_all();
    }
}
