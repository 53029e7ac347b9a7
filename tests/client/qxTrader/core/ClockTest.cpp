// The terminal's clock as tests set it: the time of day the store stamps with, and waits on
// the steady clock that end when the clock is moved past them, not before.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/ManualClock.h"
#include "common/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

TEST(ClockTest, TheRealClockIsBackOnceATestsClockIsGone) {
    const CClock* real = &GetClock();
    {
        qxtest::CSetClock clock;
        EXPECT_EQ(&GetClock(), &clock);
        clock.SetTimeOfDay(9, 30, 5);
        char text[9];
        GetClock().PrintTimeOfDay(text);
        EXPECT_STREQ(text, "09:30:05");
        clock.Advance(1500ms);
        GetClock().PrintTimeOfDay(text);
        EXPECT_STREQ(text, "09:30:06");
        EXPECT_EQ(GetClock().LocalTime().tm_sec, 6);
    }
    EXPECT_EQ(&GetClock(), real);
}

// A waiter on its own condition, as the workers wait: it ends when the clock reaches its
// deadline, and a step short of it leaves it waiting.
TEST(ClockTest, AWaitEndsWhenTheClockReachesItsDeadline) {
    qxtest::CSetClock clock;
    std::mutex lock;
    std::condition_variable wake;
    CClockWaiter waiter(lock, wake);
    int looks = 0;  // lock
    auto waited = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> guard(lock);
        return clock.WaitUntil(guard, wake, clock.SteadyNow() + 60s, [&] {
            ++looks;
            return false;
        });
    });
    const auto looked = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return looks;
    };
    ASSERT_TRUE(qxtest::WaitUntil([&] { return looked() >= 1; }));
    const int before = looked();
    clock.Advance(59s);
    // The step woke it (it looked again) and left it waiting.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return looked() > before; }));
    EXPECT_NE(waited.wait_for(0s), std::future_status::ready);
    clock.Advance(1s);
    ASSERT_EQ(waited.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(waited.get());
}

TEST(ClockTest, ASleepEndsOnlyOnceTheClockHasMovedByIt) {
    qxtest::CSetClock clock;
    auto slept = std::async(std::launch::async, [&] { clock.SleepFor(500ms); });
    ASSERT_TRUE(qxtest::WaitUntil([&] { return clock.Sleeps() == 1; }));
    clock.Advance(499ms);
    EXPECT_NE(slept.wait_for(0s), std::future_status::ready);
    clock.Advance(1ms);
    EXPECT_EQ(slept.wait_for(60s), std::future_status::ready);
}

}  // namespace
