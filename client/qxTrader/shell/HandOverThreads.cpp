/*
 * Runs four loops that carry data from the producers to the views and the query sender. The three
 * consumers block in a take, test m_bRunning, then hand the whole batch to views they look up on
 * first need and keep. The query loop drains m_Queries without a pause and sleeps on m_QueryWake
 * once it is empty, both guarded by m_QueryLock. The flag is what ends the loops, so Start sets it
 * before any thread exists and SignalStop clears it before it wakes them; joining comes last.
 */
#include "shell/HandOverThreads.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"

namespace {

// Queries pending at once before the set grows; one per account and instrument touched.
constexpr std::size_t kQueryReserve = 256;
// RFQ and RFQ answers go to the RFQ view; every two-sided quote kind to the quote view.
bool IsRfqKind(int kind) { return kind == TRADE_DATA_RFQ_INSERT || kind == TRADE_DATA_RFQ_RSP; }

// The views point into `k`, so the tuple must not outlive it. They compare the texts up to their
// terminators, not the unused bytes behind them.
auto KeyOf(const TPositionQueryKey& k) {
    return std::make_tuple(std::string_view(k.InstrumentID), std::string_view(k.AccountID),
                           std::string_view(k.BrokerID));
}

}  // namespace

CHandOverThreads::CHandOverThreads(CSystemData* store, CFrameViews& views, QuerySender sender,
                                   TTimes times)
    : m_pSystemData(store), m_Views(views), m_Sender(std::move(sender)), m_Times(times) {
    m_Queries.reserve(kQueryReserve);
}

// Destroying a std::thread that is still joinable terminates the program, hence the join here.
// Threads already joined or never started are skipped, so an earlier explicit stop does no harm.
CHandOverThreads::~CHandOverThreads() {
    SignalStop();
    JoinAll();
}

void CHandOverThreads::AddPositionQuery(const char* instrumentID, const char* investorID,
                                        const char* brokerID) {
    TPositionQueryKey key;
    CopyFixedString<10>(key.BrokerID, brokerID);
    CopyFixedString<12>(key.AccountID, investorID);
    CopyFixedString<80>(key.InstrumentID, instrumentID);
    std::lock_guard<std::mutex> lock(m_QueryLock);
    // The place found serves both the duplicate test and the insert. With instruments a and c
    // pending for one account, b goes in at index 1; a second b finds itself there and is dropped.
    // A key leaves the set before it is sent, so a change during the send queues a new query.
    const auto at = std::lower_bound(m_Queries.begin(), m_Queries.end(), key,
                                     [](const auto& a, const auto& b) { return KeyOf(a) < KeyOf(b); });
    if (at != m_Queries.end() && KeyOf(*at) == KeyOf(key)) return;
    m_Queries.insert(at, key);
}

std::size_t CHandOverThreads::PendingQueries() {
    std::lock_guard<std::mutex> lock(m_QueryLock);
    return m_Queries.size();
}

bool CHandOverThreads::IsQueryThreadSleeping() {
    std::lock_guard<std::mutex> lock(m_QueryLock);
    return m_bQuerySleeping;
}

void CHandOverThreads::Start() {
    // The mark is not cleared by a stop, so a later Start does nothing.
    if (m_bStarted) return;
    m_bStarted = true;
    // Must come before the threads: the position-query thread would otherwise find the flag false
    // in its first sleep and end.
    m_bRunning = true;
    m_OrderThread = std::thread(&CHandOverThreads::RunOrders, this);
    m_RefreshThread = std::thread(&CHandOverThreads::RunRefresh, this);
    m_RfqThread = std::thread(&CHandOverThreads::RunRfq, this);
    m_QueryThread = std::thread(&CHandOverThreads::RunPositionQueries, this);
    if (m_pSystemData == nullptr) return;
    SetCount(PUBLIC_POSITIONS, m_pSystemData->GetPositionCount());
    {
        std::lock_guard<std::mutex> lock(m_pSystemData->m_TradeLock);
        SetCount(PUBLIC_TRADES, static_cast<int>(m_pSystemData->m_Trades.size()));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        SetCount(PUBLIC_FUNDS, static_cast<int>(m_pSystemData->m_TradingAccounts.size()));
    }
    SetCount(PUBLIC_MESSAGES, m_pSystemData->GetMsgInfoCount());
}

void CHandOverThreads::SignalStop() {
    m_bRunning = false;
    // Each consumer wakes, sees the flag and ends without handling what it took.
    m_OrderQueue.Push(nullptr, 0);
    m_RfqQueue.Push(nullptr, 0);
    m_Slots.Wake();
    // Taking the lock after clearing the flag closes a gap: the query thread either has yet to
    // test the flag and sees it false, or already waits and gets the notification.
    std::lock_guard<std::mutex> lock(m_QueryLock);
    m_QueryWake.notify_all();
}

void CHandOverThreads::JoinPositionQuery() {
    if (m_QueryThread.joinable()) m_QueryThread.join();
}

void CHandOverThreads::JoinAll() {
    JoinPositionQuery();
    for (std::thread* t : {&m_OrderThread, &m_RfqThread, &m_RefreshThread})
        if (t->joinable()) t->join();
}

void CHandOverThreads::RunOrders() {
    std::vector<TOrderRow*> rows;
    rows.reserve(32);
    COrderDialog* views[3] = {};
    const int modes[3] = {ORDERS_UNTRADED, ORDERS_ALL, ORDERS_STOP_PROFIT};
    for (;;) {
        CBatchQueue::Batch& batch = m_OrderQueue.TakeAll();
        if (!m_bRunning.load()) return;
        // Clearing the entries also keeps a row pointer of the previous batch from standing in for
        // a record that gets no row in this one.
        rows.assign(batch.size(), nullptr);  // grows to the largest batch, never shrinks
        const int newRows = m_Views.AssignOrderRows(batch, rows);
        // A list that does not exist yet is asked for again with the next batch; once found, its
        // pointer is kept for the life of the thread.
        for (int i = 0; i < 3; ++i)
            if (views[i] == nullptr) views[i] = m_Views.GetOrderDialog(modes[i]);
        if (newRows < 0) continue;  // no order lists yet
        for (int i = 0; i < 2; ++i)
            if (views[i] != nullptr)
                views[i]->UpdateOrderRows(rows.data(), static_cast<int>(rows.size()), newRows);
        // The stop-profit list gets the batch's raw records, while the two lists above get the
        // rows assigned to them.
        if (views[2] != nullptr) views[2]->UpdateStopProfitOrders(batch);
    }
}

void CHandOverThreads::RunRfq() {
    std::vector<CBatchQueue::Item> items;
    COrderDialog* rfqView = nullptr;
    COrderDialog* quoteView = nullptr;
    for (;;) {
        CBatchQueue::Batch& batch = m_RfqQueue.TakeAll();
        if (!m_bRunning.load()) return;
        if (items.size() < batch.size()) items.resize(batch.size());
        // `items` may still be longer from an earlier batch, so `n` marks the end. For RFQ a,
        // quote b, RFQ c, quote d it becomes a, c, d, b, with front and back both 2.
        const std::size_t n = batch.size();
        std::size_t front = 0;
        std::size_t back = n;
        // RFQs upward from the start; two-sided quotes downward from the end, so the last
        // arrival comes first.
        for (const CBatchQueue::Item& item : batch) {
            if (IsRfqKind(item.second)) items[front++] = item;
            else items[--back] = item;
        }
        if (rfqView == nullptr) rfqView = m_Views.GetOrderDialog(ORDERS_RFQ);
        if (quoteView == nullptr) quoteView = m_Views.GetOrderDialog(ORDERS_QUOTE);
        if (front > 0 && rfqView != nullptr) rfqView->UpdateQuoteRows(items.data(), static_cast<int>(front));
        if (back < n && quoteView != nullptr)
            quoteView->UpdateQuoteRows(items.data() + back, static_cast<int>(n - back));
    }
}

void CHandOverThreads::RunRefresh() {
    CPublicDialog* panes[PUBLIC_DIALOG_COUNT] = {};
    TRefreshSlot slots[CRefreshSlots::SlotCount];
    for (;;) {
        m_Slots.TakeAll(slots);
        if (!m_bRunning.load()) return;
        for (int i = 0; i < PUBLIC_DIALOG_COUNT; ++i) {
            if (slots[i].Set == 0) continue;
            if (panes[i] == nullptr) panes[i] = m_Views.GetPublicDialog(i);
            // A count that arrives while the pane has no window is dropped here, not kept for
            // later.
            if (panes[i] != nullptr && panes[i]->HasWindow()) panes[i]->RefreshRows(slots[i].Value);
        }
    }
}

bool CHandOverThreads::SleepUnlessStopped(std::chrono::milliseconds wait) {
    CClock& clock = GetClock();
    std::unique_lock<std::mutex> lock(m_QueryLock);
    m_bQuerySleeping = true;
    // Only a stop satisfies the condition. AddPositionQuery does not notify, so a query added
    // during a sleep waits for its end, up to 3 seconds with the default idle time.
    clock.WaitUntil(lock, m_QueryWake, clock.SteadyNow() + wait, [this] { return !m_bRunning.load(); });
    m_bQuerySleeping = false;
    return m_bRunning.load();
}

void CHandOverThreads::RunPositionQueries() {
    // The start delay and the idle waits end at once when the frame closes.
    if (!SleepUnlessStopped(m_Times.startDelay)) return;
    while (m_bRunning.load()) {
        TPositionQueryKey key;
        bool taken = false;
        {
            // The lock covers only the removal, so producers can add queries while one is being
            // sent. The front is the smallest key, not the oldest.
            std::lock_guard<std::mutex> lock(m_QueryLock);
            if (!m_Queries.empty()) {
                key = m_Queries.front();
                m_Queries.erase(m_Queries.begin());
                taken = true;
            }
        }
        if (taken) {
            if (m_pSystemData != nullptr) {
                const char* exchangeID = m_pSystemData->GetExchangeInstrumentID(key.InstrumentID);
                // Compares pointers, not texts: it keeps the buffer from being copied onto itself.
                if (exchangeID != nullptr && exchangeID != key.InstrumentID)
                    CopyFixedString<80>(key.InstrumentID, exchangeID);
                // One request id for every margin query of the run, taken at the first.
                if (g_nMarginQueryRequestID.load() == 0) {
                    int expected = 0;
                    // Should another thread set the id first, the exchange fails and that id
                    // stays.
                    g_nMarginQueryRequestID.compare_exchange_strong(expected,
                                                                    m_pSystemData->NextRequestID());
                }
            }
            if (m_Sender) {
                const int result = m_Sender(key);
                // A failed query is logged and not put back; it is sent again only if its position
                // is touched again.
                if (result != 0)
                    LOG(ERROR) << "查询持仓保证金请求发送失败:" << key.AccountID << ","
                               << key.InstrumentID << ",错误码=" << result;
            }
            continue;
        }
        if (!SleepUnlessStopped(m_Times.idleWait)) return;
        // Reading and clearing in one step keeps an update that arrives in between for the next
        // round. This point is reached only with no query pending, so many margin updates end in
        // one refresh.
        if (m_pSystemData != nullptr && m_pSystemData->m_bMarginUpdated.exchange(0) != 0)
            SetCount(PUBLIC_POSITIONS, m_pSystemData->GetPositionCount());
    }
}
