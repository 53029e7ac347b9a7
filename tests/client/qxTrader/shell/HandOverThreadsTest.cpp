// The main frame's hand-over threads against stand-in views: batches reach the lists whole and
// in the order the lists expect, refresh requests collapse, position queries are sent once per
// account and instrument, and stopping ends the position-query thread out of its sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "core/MainFrameService.h"
#include "shell/HandOverThreads.h"

namespace {

// Runs the hand-over threads against doubles that record what they are handed, so each test can
// compare the recorded calls with what it pushed. The tests push work before Start, which makes
// the first round find the whole backlog, then wait for a result and read the records. The doubles
// are written on the hand-over threads and read on the test's thread, so their records are guarded
// by a mutex and handed out as copies. Each test declares the views before the threads object, so
// the views outlive it.
class CViewDouble : public COrderDialog {
  public:
    int UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The pointers are copied out of the caller's array, so the record still holds if that
        // array is reused for the next batch.
        m_OrderCalls.push_back({std::vector<TOrderRow*>(rows, rows + count), newRows});
        return 0;
    }
    int UpdateStopProfitOrders(const CBatchQueue::Batch& batch) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_StopProfitBatches.push_back(batch.size());
        return 0;
    }
    int UpdateQuoteRows(const CBatchQueue::Item* items, int count) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_QuoteCalls.emplace_back(items, items + count);
        return 0;
    }
    struct TOrderCall {
        std::vector<TOrderRow*> rows;
        int newRows;
    };
    // Returns a copy made under the lock: a test may poll this while a hand-over thread is still
    // adding calls, and a reference would be read unguarded.
    std::vector<TOrderCall> OrderCalls() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_OrderCalls;
    }
    std::vector<std::vector<CBatchQueue::Item>> QuoteCalls() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_QuoteCalls;
    }

  private:
    std::mutex m_Lock;
    std::vector<TOrderCall> m_OrderCalls;
    std::vector<std::size_t> m_StopProfitBatches;
    std::vector<std::vector<CBatchQueue::Item>> m_QuoteCalls;
};

// Keeps every count it is given, in order, so a test can tell one refresh with the last count from
// several refreshes.
class CPaneDouble : public CPublicDialog {
  public:
    QWidget* Form() override { return nullptr; }
    bool HasWindow() const override { return true; }
    int RefreshRows(int count) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Counts.push_back(count);
        return 0;
    }
    std::vector<int> Counts() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Counts;
    }

  private:
    std::mutex m_Lock;
    std::vector<int> m_Counts;
};

// The order lists' row table: every record is new the first time, known afterwards.
class CViewsDouble : public CFrameViews {
  public:
    // An index outside the array gives null; the valid modes are 0 to 5 here and the valid kinds 0
    // to 4 below.
    COrderDialog* GetOrderDialog(int mode) override { return mode >= 0 && mode < 6 ? &m_Views[mode] : nullptr; }
    CPublicDialog* GetPublicDialog(int kind) override { return kind >= 0 && kind < 5 ? &m_Panes[kind] : nullptr; }
    // Fills `rows` from both ends: first-time records go forward from index 0, known ones backward
    // from index batch.size(). The caller must therefore pass `rows` with at least batch.size()
    // elements. The return value is the number of new rows, which is also the index where the
    // known ones begin. With the batch a, b, a the result is a, b, a and 2. Several known records
    // end up in reverse order of arrival.
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) override {
        int n = 0;
        std::size_t back = batch.size();
        for (const auto& [record, kind] : batch) {
            auto* row = static_cast<TOrderRow*>(record);
            if (std::find(m_Seen.begin(), m_Seen.end(), row) == m_Seen.end()) {
                // Remembered at once, so a record that occurs twice in one batch is new the first
                // time and known the second.
                m_Seen.push_back(row);
                rows[n++] = row;
            } else {
                rows[--back] = row;
            }
        }
        return n;
    }

    CViewDouble m_Views[6];
    CPaneDouble m_Panes[5];

  private:
    // Has no lock, so AssignOrderRows must stay on a single thread.
    std::vector<TOrderRow*> m_Seen;  // order thread only
};

// Makes a distinct fake address for each number, for example 16 for 1 and 1600 for 100. The
// doubles only store and compare these pointers; they must not be dereferenced. Numbers start at 1
// because 0 would give null.
TOrderRow* Row(std::uintptr_t n) { return reinterpret_cast<TOrderRow*>(n * 16); }

TEST(HandOverThreadsTest, OrderNoticesPushedWhileTheThreadIsBusyArriveAsOneBatch) {
    CViewsDouble views;
    CHandOverThreads threads(nullptr, views, nullptr);
    for (std::uintptr_t i = 1; i <= 100; ++i) threads.PushOrderUpdate(Row(i), 0);
    threads.PushOrderUpdate(Row(1), 0);  // a known one comes after the new ones
    threads.Start();
    // Waits on ORDERS_ALL alone, so the loop below also requires ORDERS_UNTRADED to have had its
    // call by then.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !views.m_Views[ORDERS_ALL].OrderCalls().empty(); }));
    for (int mode : {ORDERS_UNTRADED, ORDERS_ALL}) {
        const auto calls = views.m_Views[mode].OrderCalls();
        ASSERT_EQ(calls.size(), 1U);
        // 100 new rows fill indexes 0 to 99 and the repeated Row(1) takes index 100, so Row(1)
        // stands at both ends.
        EXPECT_EQ(calls[0].rows.size(), 101U);
        EXPECT_EQ(calls[0].newRows, 100);
        EXPECT_EQ(calls[0].rows.front(), Row(1));
        EXPECT_EQ(calls[0].rows.back(), Row(1));
    }
}

TEST(HandOverThreadsTest, TwoSidedQuotesReachTheirListLastFirstAndRfqsInOrder) {
    CViewsDouble views;
    CHandOverThreads threads(nullptr, views, nullptr);
    threads.PushRfqUpdate(Row(1000), TRADE_DATA_RFQ_INSERT);
    // Odd numbers carry kind 21 and even ones TRADE_DATA_RFQ_ORDER_RSP; both kinds belong in the
    // quote list. The two other kinds, pushed before and after them, must be sorted out into the
    // RFQ list.
    for (std::uintptr_t i = 1; i <= 40; ++i) threads.PushRfqUpdate(Row(i), i % 2 ? 21 : TRADE_DATA_RFQ_ORDER_RSP);
    threads.PushRfqUpdate(Row(1001), TRADE_DATA_RFQ_RSP);
    threads.Start();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !views.m_Views[ORDERS_QUOTE].QuoteCalls().empty(); }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !views.m_Views[ORDERS_RFQ].QuoteCalls().empty(); }));
    const auto quotes = views.m_Views[ORDERS_QUOTE].QuoteCalls();
    ASSERT_EQ(quotes.size(), 1U);
    ASSERT_EQ(quotes[0].size(), 40U);
    // The quote list is reversed: index 0 holds Row(40), the last pushed, and index 39 holds
    // Row(1).
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(quotes[0][i].first, Row(40 - i));
    const auto rfqs = views.m_Views[ORDERS_RFQ].QuoteCalls();
    ASSERT_EQ(rfqs.size(), 1U);
    ASSERT_EQ(rfqs[0].size(), 2U);
    EXPECT_EQ(rfqs[0][0].first, Row(1000));
    EXPECT_EQ(rfqs[0][1].first, Row(1001));
}

TEST(HandOverThreadsTest, RefreshRequestsOfOnePaneCollapseIntoTheLast) {
    CViewsDouble views;
    CHandOverThreads threads(nullptr, views, nullptr);
    for (int count : {1, 2, 3}) threads.SetCount(PUBLIC_POSITIONS, count);
    threads.SetCount(PUBLIC_FUNDS, 7);
    threads.Start();
    // Only the funds pane is waited for, so the positions pane must have been refreshed before it.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !views.m_Panes[PUBLIC_FUNDS].Counts().empty(); }));
    EXPECT_EQ(views.m_Panes[PUBLIC_POSITIONS].Counts(), std::vector<int>{3});
    EXPECT_EQ(views.m_Panes[PUBLIC_FUNDS].Counts(), std::vector<int>{7});
    EXPECT_TRUE(views.m_Panes[PUBLIC_TRADES].Counts().empty());
}

// The first query goes out a minute after the start; one per account and instrument, and
// those added later after an idle wait of three seconds.
TEST(HandOverThreadsTest, OnePositionQueryPerAccountAndInstrument) {
    qxtest::CSetClock clock;
    CViewsDouble views;
    std::mutex lock;
    std::vector<std::string> sent;
    // The query callback runs on another thread, so the list is read under the same mutex it is
    // written under.
    const auto Sent = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    };
    CHandOverThreads threads(nullptr, views, [&](TPositionQueryKey& key) {
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back(std::string(key.AccountID) + "/" + key.InstrumentID);
        return 0;
    });
    threads.AddPositionQuery("cu2702", "A001", "M01");
    threads.AddPositionQuery("cu2702", "A001", "M01");
    threads.AddPositionQuery("cu2702", "A002", "M01");
    // Three calls leave two entries, since the second repeats the first's account and instrument.
    EXPECT_EQ(threads.PendingQueries(), 2U);
    threads.Start();
    // The clock may move only once the thread is in its wait; a wait begun after the step would
    // not count it.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return threads.IsQueryThreadSleeping(); }));
    clock.Advance(std::chrono::seconds(59));
    EXPECT_EQ(threads.PendingQueries(), 2U);
    clock.Advance(std::chrono::seconds(1));
    // Sleeping again means the thread has reached its idle wait, so the three seconds added below
    // fall inside it.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return threads.PendingQueries() == 0 && threads.IsQueryThreadSleeping(); }));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"A001/cu2702", "A002/cu2702"}));
    // Added while it sleeps: sent once the idle wait is over.
    threads.AddPositionQuery("m2705", "A001", "M01");
    clock.Advance(std::chrono::seconds(3));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return threads.PendingQueries() == 0; }));
    // An empty queue alone does not show that the callback has recorded its key, so the list
    // itself is waited for too.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Sent().size() == 3; }));
    EXPECT_EQ(Sent().back(), "A001/m2705");
}

// The position-query thread waits 60 s before its first query and 3 s between idle rounds;
// stopping the frame ends either wait at once.
TEST(HandOverThreadsTest, StoppingEndsThePositionThreadOutOfItsSleep) {
    // The first case keeps the default times and is stopped in the start delay. The second has no
    // start delay and an hour's idle wait, so it is stopped in that wait.
    const struct {
        const char* name;
        CHandOverThreads::TTimes times;
    } cases[] = {
        {"start delay", {}},
        {"idle wait", {std::chrono::milliseconds(0), std::chrono::hours(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CViewsDouble views;
        CHandOverThreads threads(nullptr, views, nullptr, c.times);
        threads.Start();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return threads.IsQueryThreadSleeping(); }));
        // Stopping runs on a helper thread so that the test can put a time limit on the join.
        auto stopped = std::async(std::launch::async, [&] {
            threads.SignalStop();
            threads.JoinAll();
        });
        // The bound only keeps a broken build from hanging for the whole sleep.
        EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        // The join must be over before IsRunning is asked and `threads` is destroyed.
        stopped.wait();
        EXPECT_FALSE(threads.IsRunning());
    }
}

}  // namespace
