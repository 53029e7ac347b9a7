#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeleteTracker.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "core/DataSpiHandler.h"

namespace {

using namespace std::chrono_literals;

// Bound of every wait: far beyond what a loaded machine needs, short enough that a hang
// shows as a failure.
constexpr auto kPatience = 60s;

void* Tag(std::uintptr_t n) { return reinterpret_cast<void*>(n); }
std::uintptr_t Untag(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

char* NewErrorText(const char* text) {
    char* block = new char[81];
    std::strncpy(block, text, 80);
    block[80] = '\0';
    return block;
}

// Keeps what it was handed; optionally holds the worker at a gate on its first call.
class CRecorder : public CTHandler<TTradeData> {
  public:
    struct Seen {
        int type;
        int errorId;
        char* errorMsg;
        std::string text;
        void* record;
    };

    explicit CRecorder(bool gated = false) : m_Gated(gated) {}

    int OnTradeData(TTradeData* data) override {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Seen.push_back({data->Type, data->ErrorID, data->ErrorMsg,
                          data->ErrorID != 0 ? std::string(data->ErrorMsg) : std::string(),
                          data->Record});
        m_Changed.notify_all();
        if (m_Gated) m_Changed.wait(lock, [this] { return m_Open; });
        return 0;
    }

    bool WaitForCount(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, kPatience, [&] { return m_Seen.size() >= count; });
    }
    bool WaitForLast(const void* record) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, kPatience,
                                  [&] { return !m_Seen.empty() && m_Seen.back().record == record; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }
    std::vector<Seen> Snapshot() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Seen;
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Seen.size();
    }

  private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Seen> m_Seen;
    const bool m_Gated;
    bool m_Open = false;
};

TEST(DataSpiHandlerTest, DeliversInPushOrderAndFreesOnlyRealErrorTexts) {
    static char notAHeapText[81] = "left alone";
    auto queue = std::make_unique<CDataSpiHandler<8192>>();
    CRecorder recorder;
    ASSERT_EQ(queue->RegisterHandler(&recorder, ""), 0);

    constexpr int kItems = 3000;
    std::vector<char*> texts;
    StartTrackingArrayDeletes();
    for (int i = 0; i < kItems; ++i) {
        TTradeData item;
        item.Type = TRADE_DATA_ORDER_RTN;
        item.Record = Tag(i + 1);
        if (i % 3 == 0) {
            item.ErrorID = 100 + i;
            item.ErrorMsg = NewErrorText(("error " + std::to_string(i)).c_str());
            texts.push_back(item.ErrorMsg);
        } else {
            item.ErrorMsg = notAHeapText;  // meaningless with error id 0: must not be freed
        }
        ASSERT_TRUE(queue->Push(&item));
    }
    ASSERT_TRUE(recorder.WaitForCount(kItems));
    queue->Stop();  // the worker has ended: every text it frees is freed now
    StopTrackingArrayDeletes();

    const auto seen = recorder.Snapshot();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Untag(seen[i].record), static_cast<std::uintptr_t>(i + 1));
        EXPECT_EQ(seen[i].type, TRADE_DATA_ORDER_RTN);
        if (i % 3 == 0) {
            EXPECT_EQ(seen[i].errorId, 100 + i);
            EXPECT_EQ(seen[i].text, "error " + std::to_string(i));
        } else {
            EXPECT_EQ(seen[i].errorId, 0);
            EXPECT_EQ(seen[i].errorMsg, notAHeapText);
        }
    }
    for (char* text : texts) EXPECT_TRUE(WasArrayDeleted(text));
    EXPECT_STREQ(notAHeapText, "left alone");
}

// Checks, for every item, that the main handler has already seen it.
class CFollower : public CTHandler<TTradeData> {
  public:
    explicit CFollower(std::atomic<void*>& mainLast) : m_MainLast(mainLast) {}
    int OnTradeData(TTradeData* data) override {
        if (m_MainLast.load() != data->Record) m_OutOfOrder.fetch_add(1);
        m_Calls.fetch_add(1);
        return 0;
    }
    std::atomic<int> m_OutOfOrder{0};
    std::atomic<int> m_Calls{0};

  private:
    std::atomic<void*>& m_MainLast;
};

class CMainRecorder : public CRecorder {
  public:
    explicit CMainRecorder(std::atomic<void*>& last) : m_Last(last) {}
    int OnTradeData(TTradeData* data) override {
        m_Last.store(data->Record);
        return CRecorder::OnTradeData(data);
    }

  private:
    std::atomic<void*>& m_Last;
};

TEST(DataSpiHandlerTest, ThreadMainHandlerComesFirstAndIsReplaced) {
    CDataSpiHandler<1024> queue;
    std::atomic<void*> mainLast{nullptr};
    CFollower before(mainLast);  // registered before the main handler
    CMainRecorder first(mainLast);
    CMainRecorder second(mainLast);
    CFollower after(mainLast);
    CRecorder last;

    queue.RegisterHandler(&before, "");
    queue.RegisterHandler(&first, "ThreadMain");
    queue.RegisterHandler(&after, nullptr);
    queue.RegisterHandler(&after, "");  // already there: not called twice
    queue.RegisterHandler(&last, "Other");

    auto pushRange = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr, Tag(i)};
            ASSERT_TRUE(queue.Push(&item));
        }
    };
    pushRange(1, 501);
    ASSERT_TRUE(last.WaitForCount(500));
    EXPECT_EQ(first.Count(), 500u);

    // Compared on its first ten characters, so this replaces the first main handler.
    queue.RegisterHandler(&second, "ThreadMainFrame");
    pushRange(501, 1001);
    ASSERT_TRUE(last.WaitForCount(1000));
    queue.Stop();

    EXPECT_EQ(first.Count(), 500u);
    EXPECT_EQ(second.Count(), 500u);
    EXPECT_EQ(before.m_Calls.load(), 1000);
    EXPECT_EQ(after.m_Calls.load(), 1000);
    EXPECT_EQ(before.m_OutOfOrder.load(), 0);
    EXPECT_EQ(after.m_OutOfOrder.load(), 0);
}

template <typename T>
bool Ready(std::future<T>& future) {
    return future.wait_for(kPatience) == std::future_status::ready;
}

TEST(DataSpiHandlerTest, FullQueueBlocksAProducerUntilTheWorkerTakesAnItem) {
    CDataSpiHandler<1024> queue;
    CRecorder gate(true);
    queue.RegisterHandler(&gate, "ThreadMain");

    TTradeData item{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(0)};
    ASSERT_TRUE(queue.Push(&item));
    ASSERT_TRUE(gate.WaitForCount(1));  // the worker holds item 0: the queue is empty

    auto fill = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 1024; ++i) {
            TTradeData next{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(i)};
            if (!queue.Push(&next)) return false;
        }
        return true;
    });
    if (!Ready(fill)) {
        gate.OpenGate();
        FAIL() << "the queue refused to take 1024 items";
    }
    ASSERT_TRUE(fill.get());

    std::atomic<bool> returned{false};
    auto blocked = std::async(std::launch::async, [&] {
        TTradeData next{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(1025)};
        const bool queued = queue.Push(&next);
        returned = true;
        return queued;
    });
    // The producer is inside its wait for room, and has not come back from it.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return queue.WaitingProducers() == 1 || returned; }));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(queue.WaitingProducers(), 1);

    gate.OpenGate();
    ASSERT_TRUE(Ready(blocked));
    EXPECT_TRUE(blocked.get());
    ASSERT_TRUE(gate.WaitForCount(1026));
    queue.Stop();
    const auto seen = gate.Snapshot();
    ASSERT_EQ(seen.size(), 1026u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(Untag(seen[i].record), i);
}

TEST(DataSpiHandlerTest, StopReleasesABlockedProducerAndCallsNoHandlerAfterwards) {
    auto queue = std::make_unique<CDataSpiHandler<1024>>();
    CRecorder gate(true);
    CRecorder other;
    queue->RegisterHandler(&gate, "ThreadMain");
    queue->RegisterHandler(&other, "");

    TTradeData first{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(0)};
    ASSERT_TRUE(queue->Push(&first));
    ASSERT_TRUE(gate.WaitForCount(1));
    std::vector<char*> dropped;
    for (int i = 1; i <= 1024; ++i) {
        TTradeData item{TRADE_DATA_ORDER_ACTION, i, NewErrorText("dropped"), Tag(i)};
        dropped.push_back(item.ErrorMsg);
        ASSERT_TRUE(queue->Push(&item));
    }

    char* blockedText = NewErrorText("still mine");
    auto blocked = std::async(std::launch::async, [&] {
        TTradeData item{TRADE_DATA_ORDER_ACTION, 9, blockedText, Tag(2000)};
        return queue->Push(&item);
    });
    // Stop must release a producer that is really waiting, not one still on its way in.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return queue->WaitingProducers() == 1; }));

    StartTrackingArrayDeletes();
    auto stopper = std::async(std::launch::async, [&] { queue->Stop(); });
    // Released by the stop while the worker is still held at the gate.
    if (!Ready(blocked)) {
        gate.OpenGate();
        FAIL() << "a producer waiting at Stop was not released";
    }
    EXPECT_FALSE(blocked.get());
    gate.OpenGate();
    ASSERT_TRUE(Ready(stopper));
    stopper.get();
    StopTrackingArrayDeletes();

    // The item in hand was finished; the queued ones were dropped unseen.
    EXPECT_EQ(gate.Count(), 1u);
    EXPECT_EQ(other.Count(), 1u);
    for (char* text : dropped) EXPECT_TRUE(WasArrayDeleted(text));
    EXPECT_FALSE(WasArrayDeleted(blockedText));
    EXPECT_STREQ(blockedText, "still mine");
    delete[] blockedText;

    TTradeData late{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(3000)};
    EXPECT_FALSE(queue->Push(&late));
    queue->Stop();
    queue.reset();
    EXPECT_EQ(gate.Count(), 1u);
    EXPECT_EQ(other.Count(), 1u);
}

// Counts calls and any call after its unregistration returned.
class CChurned : public CTHandler<TTradeData> {
  public:
    int OnTradeData(TTradeData*) override {
        if (m_Gone.load()) m_CallsAfterGone.fetch_add(1);
        m_Calls.fetch_add(1);
        return 0;
    }
    std::atomic<bool> m_Gone{false};
    std::atomic<int> m_Calls{0};
    std::atomic<int> m_CallsAfterGone{0};
};

// Checks that the items of each producer arrive in the order that producer pushed them.
class COrderChecker : public CTHandler<TTradeData> {
  public:
    static constexpr int kProducers = 4;
    int OnTradeData(TTradeData* data) override {
        const std::uintptr_t tag = Untag(data->Record);
        const int producer = static_cast<int>(tag >> 24);
        const std::uintptr_t seq = tag & 0xFFFFFF;
        if (producer >= kProducers || seq != m_Next[producer]) {
            m_Faults.fetch_add(1);
        } else {
            ++m_Next[producer];
        }
        return 0;
    }
    std::uintptr_t m_Next[kProducers]{};
    std::atomic<int> m_Faults{0};
};

TEST(DataSpiHandlerTest, UnregisteredHandlerIsNeverCalledWhileProducersPush) {
    CDataSpiHandler<8192> queue;
    COrderChecker checker;
    queue.RegisterHandler(&checker, "");

    std::atomic<bool> stopProducers{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < COrderChecker::kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (std::uintptr_t seq = 0; !stopProducers.load() && seq < 0xFFFFFF; ++seq) {
                TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr,
                                Tag((static_cast<std::uintptr_t>(p) << 24) | seq)};
                if (!queue.Push(&item)) refused.fetch_add(1);
            }
        });
    }

    constexpr int kRounds = 150;
    std::vector<std::unique_ptr<CChurned>> churned;
    for (int round = 0; round < kRounds; ++round) {
        auto handler = std::make_unique<CChurned>();
        const char* name = round % 3 == 0 ? "ThreadMain" : "";
        queue.RegisterHandler(handler.get(), name);
        // Pacing only: gives the handler a few items before it goes.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (handler->m_Calls.load() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        queue.UnRegisterHandler(handler.get(), name);
        handler->m_Gone = true;
        churned.push_back(std::move(handler));
    }

    // A little more traffic for any late call to show.
    CRecorder tail;
    queue.RegisterHandler(&tail, "");
    ASSERT_TRUE(tail.WaitForCount(1000));
    stopProducers = true;
    for (auto& producer : producers) producer.join();
    queue.Stop();

    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(checker.m_Faults.load(), 0);
    int called = 0;
    for (const auto& handler : churned) {
        EXPECT_EQ(handler->m_CallsAfterGone.load(), 0);
        if (handler->m_Calls.load() > 0) ++called;
    }
    EXPECT_GT(called, 0);
}

// Changes the registrations from inside its own call.
class CSelfRemover : public CTHandler<TTradeData> {
  public:
    CSelfRemover(CDataSpiHandler<1024>& queue, CTHandler<TTradeData>* newcomer)
        : m_Queue(queue), m_Newcomer(newcomer) {}
    int OnTradeData(TTradeData*) override {
        m_Calls.fetch_add(1);
        m_Queue.UnRegisterHandler(this, "");
        m_Queue.RegisterHandler(m_Newcomer, "");
        return 0;
    }
    std::atomic<int> m_Calls{0};

  private:
    CDataSpiHandler<1024>& m_Queue;
    CTHandler<TTradeData>* m_Newcomer;
};

TEST(DataSpiHandlerTest, HandlerMayChangeTheRegistrationsFromItsCall) {
    CDataSpiHandler<1024> queue;
    CRecorder newcomer;
    CSelfRemover remover(queue, &newcomer);
    queue.RegisterHandler(&remover, "");
    for (int i = 0; i < 10; ++i) {
        TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr, Tag(i)};
        ASSERT_TRUE(queue.Push(&item));
    }
    // The newcomer may already see the first item, depending on where it sorts, so wait
    // for the last item rather than for a count.
    ASSERT_TRUE(newcomer.WaitForLast(Tag(9)));
    queue.Stop();
    EXPECT_EQ(remover.m_Calls.load(), 1);
    const auto seen = newcomer.Snapshot();
    ASSERT_GE(seen.size(), 9u);
    EXPECT_EQ(Untag(seen.back().record), 9u);
}

TEST(DataSpiHandlerTest, RefusesNullsAndPushesAfterStop) {
    CDataSpiHandler<1024> queue;
    EXPECT_EQ(queue.RegisterHandler(nullptr, ""), -1);
    EXPECT_EQ(queue.UnRegisterHandler(nullptr, "ThreadMain"), -1);
    EXPECT_FALSE(queue.Push(nullptr));
    queue.Stop();
    TTradeData item{TRADE_DATA_ORDER_RTN, 0, nullptr, nullptr};
    EXPECT_FALSE(queue.Push(&item));
    queue.Stop();  // a second stop does nothing
}

// A producer that must not wait is refused at once by a full queue, and taken again once
// there is room; the text of a refused item stays the caller's.
TEST(DataSpiHandlerTest, TryPushRefusesAFullQueueWithoutWaiting) {
    CDataSpiHandler<1024> queue;
    CRecorder gate(true);
    queue.RegisterHandler(&gate, "");
    TTradeData first{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(0)};
    ASSERT_TRUE(queue.TryPush(&first));
    ASSERT_TRUE(gate.WaitForCount(1));
    for (int i = 1; i <= 1024; ++i) {
        TTradeData next{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(i)};
        ASSERT_TRUE(queue.TryPush(&next)) << i;
    }
    char* text = NewErrorText("refused");
    TTradeData refused{TRADE_DATA_ORDER_INSERT_ERR, 1, text, Tag(9999)};
    EXPECT_FALSE(queue.TryPush(&refused));
    EXPECT_EQ(queue.WaitingProducers(), 0);
    EXPECT_STREQ(text, "refused");
    delete[] text;

    gate.OpenGate();
    ASSERT_TRUE(gate.WaitForCount(1025));
    TTradeData after{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(1025)};
    EXPECT_TRUE(queue.TryPush(&after));
    ASSERT_TRUE(gate.WaitForLast(Tag(1025)));
    queue.Stop();
    EXPECT_FALSE(queue.TryPush(&after));
}

// StopWithin ends a queue whose handler returns in time like Stop, and gives up on one that
// does not: it returns once the time has passed, and no handler is called after that call.
TEST(DataSpiHandlerTest, StopWithinGivesUpOnAHandlerThatDoesNotReturn) {
    qxtest::CSetClock clock;
    {
        CDataSpiHandler<1024> queue;
        CRecorder quick;
        queue.RegisterHandler(&quick, "");
        TTradeData item{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(1)};
        ASSERT_TRUE(queue.Push(&item));
        ASSERT_TRUE(quick.WaitForCount(1));
        EXPECT_TRUE(queue.StopWithin(2s));
    }
    // Kept for the rest of the process, as the given-up worker may still use them.
    struct TKept {
        CDataSpiHandler<1024> queue;
        CRecorder stuck{true};
        CRecorder later;
    };
    static auto* const kept = new std::vector<std::unique_ptr<TKept>>;
    TKept* const k = kept->emplace_back(std::make_unique<TKept>()).get();
    auto* const queue = &k->queue;
    auto* const stuck = &k->stuck;
    auto* const later = &k->later;
    queue->RegisterHandler(stuck, "ThreadMain");
    queue->RegisterHandler(later, "");
    char* text = NewErrorText("kept");
    TTradeData item{TRADE_DATA_ORDER_INSERT_ERR, 1, text, Tag(1)};
    ASSERT_TRUE(queue->Push(&item));
    ASSERT_TRUE(stuck->WaitForCount(1));
    TTradeData queued{TRADE_DATA_ORDER_RTN, 0, nullptr, Tag(2)};
    ASSERT_TRUE(queue->Push(&queued));

    auto stopped = std::async(std::launch::async, [queue] { return queue->StopWithin(2s); });
    // Moving the clock wakes the wait; it ends once 2 s have passed on the clock.
    while (stopped.wait_for(0s) != std::future_status::ready) {
        clock.Advance(100ms);
        std::this_thread::yield();
    }
    EXPECT_FALSE(stopped.get());
    EXPECT_FALSE(queue->TryPush(&queued));
    stuck->OpenGate();
    // The worker ends after the call that was given up on, without the later handler.
    ASSERT_TRUE(qxtest::WaitUntil([queue] { return queue->WorkerEnded(); }));
    EXPECT_EQ(stuck->Count(), 1u);
    EXPECT_EQ(later->Count(), 0u);
}

}  // namespace
