/*
 * Checks a queue that hands its consumer all pushed pairs as one batch and swaps between two
 * buffers. The single-threaded cases pin down order and buffer reuse; the others take on a second
 * thread, once waiting on an empty queue and once against four producers. A batch is a reference
 * into the queue, so its contents last only until the next TakeAll.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "common/WaitUntil.h"
#include "core/BatchQueue.h"

namespace {

using namespace std::chrono_literals;

// Turns a number into a distinct pointer value, which the tests compare or convert back but never
// dereference.
void* Tag(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

TEST(BatchQueueTest, OneTakeReturnsEverythingPushedInOrder) {
    CBatchQueue queue;
    queue.Push(Tag(1), 14);
    queue.Push(Tag(2), 15);
    queue.Push(nullptr, 0);
    const CBatchQueue::Batch& batch = queue.TakeAll();
    const CBatchQueue::Batch expected{{Tag(1), 14}, {Tag(2), 15}, {nullptr, 0}};
    EXPECT_EQ(batch, expected);
}

TEST(BatchQueueTest, BuffersAlternateAndAreEmptiedOnTheTakeAfter) {
    CBatchQueue queue;
    queue.Push(Tag(1), 1);
    CBatchQueue::Batch& first = queue.TakeAll();
    queue.Push(Tag(2), 2);
    queue.Push(Tag(3), 3);
    CBatchQueue::Batch& second = queue.TakeAll();
    EXPECT_NE(&first, &second);
    EXPECT_TRUE(first.empty());  // current again, and emptied by the second take
    EXPECT_EQ(second.size(), 2u);
    queue.Push(Tag(4), 4);
    CBatchQueue::Batch& third = queue.TakeAll();
    EXPECT_EQ(&third, &first);
    EXPECT_EQ(third, (CBatchQueue::Batch{{Tag(4), 4}}));
    EXPECT_TRUE(second.empty());
}

TEST(BatchQueueTest, TakeOnAnEmptyQueueWaitsForThePush) {
    CBatchQueue queue;
    // The lambda returns by value, so the future holds a copy of the batch, not a reference into
    // the queue.
    auto take = std::async(std::launch::async, [&] { return queue.TakeAll(); });
    // The pair comes while the consumer waits for it, so the wake-up is what it sees.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return queue.IsConsumerWaiting(); }));
    EXPECT_NE(take.wait_for(0s), std::future_status::ready);
    queue.Push(Tag(7), 16);
    ASSERT_EQ(take.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(take.get(), (CBatchQueue::Batch{{Tag(7), 16}}));
}

TEST(BatchQueueTest, FourProducersDeliverEveryItemExactlyOnce) {
    constexpr int kProducers = 4;
    constexpr std::uintptr_t kItems = 50000;
    CBatchQueue queue;

    std::vector<std::uintptr_t> next(kProducers, 0);
    int faults = 0;
    int producersDone = 0;
    std::thread consumer([&] {
        while (producersDone < kProducers) {
            for (const auto& [record, kind] : queue.TakeAll()) {
                if (record == nullptr) {  // a producer's end mark
                    ++producersDone;
                    continue;
                }
                // Each producer's items arrive once each and in its order.
                const std::uintptr_t seq = reinterpret_cast<std::uintptr_t>(record) - 1;
                if (kind < 0 || kind >= kProducers || next[kind] != seq) {
                    ++faults;
                } else {
                    ++next[kind];
                }
            }
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // The + 1 keeps item 0 from becoming a null record, which the consumer would count as
            // an end mark; the consumer subtracts it again.
            for (std::uintptr_t seq = 0; seq < kItems; ++seq) queue.Push(Tag(seq + 1), p);
            queue.Push(nullptr, p);
        });
    }
    for (auto& producer : producers) producer.join();
    // Joining puts the consumer's writes to next and faults before the reads below, so neither
    // needs a lock.
    consumer.join();

    EXPECT_EQ(faults, 0);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kItems) << "producer " << p;
}

}  // namespace
