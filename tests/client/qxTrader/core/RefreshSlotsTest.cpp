/*
 * Checks the slot buffer that passes refresh values between threads: SetSlot stores a value under
 * an index from 0 to 4, and TakeAll copies the five slots out and clears them. TakeAll blocks
 * until a slot is set or Wake is called, so a test that takes on its own thread first sets or
 * wakes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/WaitUntil.h"
#include "core/RefreshSlots.h"

namespace {

using namespace std::chrono_literals;

TEST(RefreshSlotsTest, TakeYieldsTheLastValuesAndClearsTheSlots) {
    CRefreshSlots slots;
    EXPECT_TRUE(slots.SetSlot(1, 10));
    EXPECT_TRUE(slots.SetSlot(4, 40));
    EXPECT_TRUE(slots.SetSlot(1, 11));
    TRefreshSlot taken[CRefreshSlots::SlotCount];
    slots.TakeAll(taken);
    // Slot 1 was set to 10 and then 11, and the later value replaces the earlier.
    const int expected[CRefreshSlots::SlotCount][2] = {{0, 0}, {1, 11}, {0, 0}, {0, 0}, {1, 40}};
    for (int k = 0; k < CRefreshSlots::SlotCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(taken[k].Set, expected[k][0]);
        EXPECT_EQ(taken[k].Value, expected[k][1]);
    }

    // All five are clear again: a wake-up alone yields five empty slots.
    slots.Wake();
    slots.TakeAll(taken);
    for (const TRefreshSlot& slot : taken) {
        EXPECT_EQ(slot.Set, 0);
        EXPECT_EQ(slot.Value, 0);
    }
}

TEST(RefreshSlotsTest, RefusesSlotsOutsideTheFive) {
    CRefreshSlots slots;
    EXPECT_FALSE(slots.SetSlot(-1, 1));
    EXPECT_FALSE(slots.SetSlot(5, 1));
    // An accepted slot lets TakeAll return; the two refused calls must leave no trace in it.
    EXPECT_TRUE(slots.SetSlot(0, 3));
    TRefreshSlot taken[CRefreshSlots::SlotCount];
    slots.TakeAll(taken);
    EXPECT_EQ(taken[0].Value, 3);
    for (int k = 1; k < CRefreshSlots::SlotCount; ++k) EXPECT_EQ(taken[k].Set, 0);
}

TEST(RefreshSlotsTest, TakeWaitsForASlotFromAnotherThread) {
    CRefreshSlots slots;
    auto take = std::async(std::launch::async, [&] {
        TRefreshSlot taken[CRefreshSlots::SlotCount];
        slots.TakeAll(taken);
        return taken[2].Value;
    });
    // The slot is set while the consumer waits for it, so the wake-up is what it sees.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return slots.IsConsumerWaiting(); }));
    // A zero wait merely polls: the take is still blocked before the slot is set.
    EXPECT_NE(take.wait_for(0s), std::future_status::ready);
    slots.SetSlot(2, 25);
    ASSERT_EQ(take.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(take.get(), 25);
}

}  // namespace
