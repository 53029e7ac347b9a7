#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kquotapi/QuotCallbackLock.h"

namespace {

// Threads that take the callback scope over and over, a nested one inside each: no two
// are ever inside at once, nobody waits for its own thread, and each sleeper is woken
// (a lost wake-up hangs the test).
TEST(QuotCallbackLock, ScopesOnManyThreadsNeverOverlapAndNestOnTheirOwnThread) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> ready{0};
    int count = 0;  // written under the lock only
    EXPECT_FALSE(CQuotCallbackScope::IsHeld());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                CQuotCallbackScope scope;
                if (inside.exchange(true)) overlaps.fetch_add(1);
                {
                    CQuotCallbackScope nested;  // a host calling back into the library
                    ++count;
                }
                if (!CQuotCallbackScope::IsHeld()) overlaps.fetch_add(1);
                inside.store(false);
            }
            if (CQuotCallbackScope::IsHeld()) overlaps.fetch_add(1);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(count, kThreads * kRounds);
    EXPECT_FALSE(CQuotCallbackScope::IsHeld());
}

}  // namespace
