#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/SendQueue.h"

namespace {

using ENumber = CSendQueue::ENumber;

// The stream number each kind of place takes, Ready's restart among them.
TEST(SendQueue, NumbersFollowThePlaces) {
    CSendQueue queue;
    const ENumber kinds[] = {ENumber::Next, ENumber::Next,    ENumber::None,
                             ENumber::Next, ENumber::Restart, ENumber::Next};
    std::vector<int> numbers;
    for (ENumber kind : kinds) numbers.push_back(static_cast<int>(queue.Take(kind).number));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 2, 3, 1, 2}));
    queue.RestartNumbers();
    EXPECT_EQ(queue.Take(ENumber::Next).number, 1u);
}

// Across the wrap of the tickets: every place gets a free slot in its turn,
// the writer reads them in place order whatever order they were finished in,
// and the numbers run on without a gap (a ticket must not carry into them).
TEST(SendQueue, PlacesKeepTheirOrderAcrossTheTicketWrap) {
    CSendQueue queue(0xFFFFFFFFu - 10);
    std::uint32_t expectNumber = 1;
    for (int round = 0; round < 3; ++round) {
        std::vector<CSendSlot*> slots;
        for (int i = 0; i < CSendQueue::kSlots; ++i) {
            const CSendQueue::TPlace place = queue.Take(ENumber::Next);
            ASSERT_TRUE(queue.IsFree(place)) << "round " << round << " place " << i;
            EXPECT_EQ(place.number, expectNumber++);
            slots.push_back(queue.Claim(place));
        }
        // The next round's first place waits for this round's first frame.
        const CSendQueue::TPlace early = queue.Take(ENumber::None);
        EXPECT_FALSE(queue.IsFree(early));
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
            EXPECT_FALSE(queue.HasPublished());
            (*it)->Package().GetFTCPHeader().SequenceNo = (*it)->Number();
            queue.Publish(*it);
        }
        for (int i = 0; i < CSendQueue::kSlots; ++i) {
            CSendSlot* slot = queue.Peek(i);
            ASSERT_EQ(slot, slots[static_cast<size_t>(i)]);
            EXPECT_EQ(slot->Package().GetFTCPHeader().SequenceNo, slots[0]->Number() + i);
        }
        queue.Pop(CSendQueue::kSlots);
        ASSERT_TRUE(queue.IsFree(early));
        queue.Publish(queue.Claim(early));
        ASSERT_NE(queue.Peek(0), nullptr);
        queue.Pop(1);
    }
}

}  // namespace
