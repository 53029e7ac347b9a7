// An arbitrage group's entry: a leg quote that meets the entry price, handed to the store
// (CSystemData::OnQuot), until the group's leg-1 order arrives at the front (the test front on
// loopback, its receive hook taking the time).
//
// Rows (groups / period / busy):
//   BM_QuoteToLegOneOrder/1/0/0    one running group on "rb1810-rb1901".
//   BM_QuoteToLegOneOrder/200/0/0  200 running groups on the same spread (each quote reaches all
//                                  of them); the measured group is the last one added, the
//                                  others never meet their entry.
//   .../10/.                       the same with quotes 10 ms apart (start to start), so that
//                                  every thread has slept a while when the quote comes.
//   .../1                          the login's busy polling on: both libraries' reactors and up
//                                  to kArbSpinningGroups group threads spin instead of sleeping.
//   p50_us / p99_us: quote handed over to the order received. Between samples the order rests,
//   is cancelled and the pairing ends without trade, so that the group is idle again.
//   to_group_*: quote handed over until the measured group took it (the store's quote thread
//   hands it to the group that acts); to_front_*: from there to the order received (the
//   pairing, the order's build and the library's order path); all_groups_*: until the last
//   group took the quote (the others come through the engine's subscriber); on_quot_*: the
//   store's OnQuot call itself (what the quote thread spends on the quote). The next quote
//   comes once every group has taken this one (and, in the paced rows, the period has passed).
//   BM_StoreOrderToFront/period/busy: the order path alone in the same session, measured the
//   same way: CSystemData::ReqOrderInsert of the same leg-1 order on the benchmark's thread
//   until the front received it, back to back or 10 ms apart, with busy polling or not.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestFront.h"
#include "client/qxTrader/strategy/ArbitrageTestSupport.h"
#include "client/qxTrader/core/FrontBook.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "records/FieldCatalogue.h"
#include "strategy/CustomArbitrageApiImpl.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Done>
bool WaitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

CBook Book() {
    CBook book = coretest::OneTraderBook("T001");
    TBookContract c = book.m_Contracts[0];
    book.m_Contracts.clear();
    for (const char* id : {"rb1810", "rb1901"}) {
        c.m_Record.ExchangID = '3';
        c.m_Record.ContractType = '\0';
        std::strcpy(c.m_Record.ContractID, id);
        std::strcpy(c.m_Record.VarietyID, "rb");
        c.m_Record.Tick = 1;
        c.m_Record.Unit = 10;
        c.m_dPrice = 4000;  // leg 1's buys at 3501 rest
        book.m_Contracts.push_back(c);
    }
    coretest::AddTradingCode(book);
    coretest::AddFunds(book, 1e9);
    return book;
}

CKTQuot LegQuote(const char* contract, double bid, double ask) {
    return arbtest::LegQuote(contract, bid, 10, ask, 10, 4500, 2500);
}

// The terminal's core logged in to the test front on loopback, in a folder of its own; the
// front's receive hook counts the orders (tid 81) and stamps the last one's arrival.
class CBenchSession {
  public:
    explicit CBenchSession(bool busyPolling) : m_Front(Book()) {
        char pattern[] = "/tmp/qx_arbpairing_bench_XXXXXX";
        m_Folder = mkdtemp(pattern);
        m_Old = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder);
        std::filesystem::create_directories("customize");
        m_Front.SetReceiveHook([this](const TReceivedPackage& p) {
            if (p.Tid() != 81) return;
            {
                std::lock_guard<std::mutex> lock(m_ArrivedLock);
                m_OrderArrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
                m_Orders.fetch_add(1, std::memory_order_acq_rel);
            }
            m_ArrivedWake.notify_all();
        });
        if (!m_Front.Start(0)) {
            m_Error = "front";
            return;
        }
        m_Owner.SetApis(std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), m_Folder.string()),
                        std::make_unique<CMdApi>(m_Folder.string()));
        m_pStore = m_Owner.CreateStore();
        coretest::Set(m_pStore->BrokerID, "M01");
        coretest::Set(m_pStore->UserID, "T001");
        coretest::Set(m_pStore->Password, "secret");
        auto* trader = static_cast<CTraderApi*>(g_pTradeApi);
        if (trader->Init({"127.0.0.1:" + std::to_string(m_Front.GetPort())}, false, m_pStore, busyPolling) != 0) {
            m_Error = "init";
            return;
        }
        if (!WaitFor([&] { return m_pStore->GetMsgInfoCount() > 0; })) {
            m_Error = "connect";
            return;
        }
        CTqxReqUserLoginField login{};
        coretest::Set(login.BrokerID, "M01");
        coretest::Set(login.UserID, "T001");
        coretest::Set(login.Password, "secret");
        trader->ReqTraderLogin(&login, m_pStore->NextRequestID());
        if (!WaitFor([&] { return m_pStore->m_bInitDataReady.load() == 1; })) {
            m_Error = "login";
            return;
        }
        trader->Ready();
    }
    ~CBenchSession() {
        m_Front.SetReceiveHook(nullptr);
        m_Owner.Teardown();
        std::filesystem::current_path(m_Old);
        std::filesystem::remove_all(m_Folder);
    }
    const char* Error() const { return m_Error; }
    CSystemData* Store() { return m_pStore; }
    int Orders() const { return m_Orders.load(std::memory_order_acquire); }
    long long LastArrival() const { return m_OrderArrived.load(std::memory_order_acquire); }
    // Asleep, not spinning, while the order is on its way: a spinning waiter takes a core.
    bool WaitOrders(int more_than) {
        std::unique_lock<std::mutex> lock(m_ArrivedLock);
        return m_ArrivedWake.wait_for(lock, std::chrono::seconds(20), [&] { return m_Orders.load() > more_than; });
    }

  private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Old;
    CTestFront m_Front;
    CCoreOwner m_Owner;
    CSystemData* m_pStore = nullptr;
    const char* m_Error = nullptr;
    std::atomic<long long> m_OrderArrived{0};
    std::atomic<int> m_Orders{0};
    std::mutex m_ArrivedLock;
    std::condition_variable m_ArrivedWake;
};

void Percentiles(benchmark::State& state, std::vector<double>& v, const std::string& name) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    state.counters[name + "p50_us"] = v[v.size() / 2];
    state.counters[name + "p99_us"] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

double Us(long long from, long long to) {
    return std::chrono::duration<double, std::micro>(Clock::duration(to - from)).count();
}

void BM_QuoteToLegOneOrder(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const auto period = std::chrono::milliseconds(state.range(1));
    {
        CBenchSession session(state.range(2) != 0);
        if (session.Error() != nullptr) return state.SkipWithError(session.Error());
        CSystemData* store = session.Store();
        auto engine = std::make_unique<CCustomArbitrageApiImpl>(store);
        engine->Init();
        CTqxArbitrageInstrumentGroupField def;
        def.InstrumentName = "rb1810-rb1901";
        def.InstrumentGroup.insert({1, {"rb1810", '+', 1, 1, 2}});
        def.InstrumentGroup.insert({2, {"rb1901", '-', 1, 2, 1}});
        def.PriceFormula = "T1-T2";
        if (engine->AddArbitrageInstrument(def) != 0) return state.SkipWithError("instrument");
        int measured = 0;
        std::vector<int> ids;
        for (int g = 0; g < groups; ++g) {
            TArbitrageGroupPtr group(new CTqxArbitrageGroupInstanceField);
            group->InstrumentName = def.InstrumentName;
            group->Direction = '0';
            group->BuyPrice = g + 1 == groups ? 101 : 50;  // only the last one enters
            for (const char* id : {"rb1810", "rb1901"}) group->InstrumentSet[id] = {id, "A001", '1', 0, '0', 1, 0};
            measured = engine->AddGroup(group);
            engine->RunGroup(measured, true);
            ids.push_back(measured);
        }
        std::vector<CCustomArbitrageThread*> all;
        for (int id : ids) all.push_back(engine->GetGroupThread(id));
        CCustomArbitrageThread* thread = engine->GetGroupThread(measured);
        if (thread == nullptr || !WaitFor([&] { return thread->GetRunState() == ARB_RUN_RUNNING; }))
            return state.SkipWithError("group");
        CKTQuot leg1 = LegQuote("rb1810", 3500, 3501);
        store->OnQuot(&leg1);
        std::vector<double> samples, toGroup, inGroup, toAll, onQuot;
        std::vector<std::uint64_t> counts(all.size());
        int step = 0;
        Clock::time_point next = Clock::now();
        for (auto _ : state) {
            // Idle again: the last order rested, was cancelled and filled nothing.
            if (!WaitFor([&] { return thread->GetPairState() == PAIR_IDLE; })) return state.SkipWithError("idle");
            const int before = session.Orders();
            // Leg 2's bid 3400 or 3401: the ask is 101 or 100, both meet the entry at 101; every
            // quote differs from the one before.
            ++step;
            CKTQuot leg2 = LegQuote("rb1901", step % 2 == 0 ? 3400 : 3401, 3402);
            for (size_t i = 0; i < all.size(); ++i) counts[i] = all[i]->GetQuoteCount();
            // Paced rows: quotes a period apart, as a market sends them, each finding the threads
            // asleep; on this machine a thread woken after a few idle milliseconds takes longer.
            std::this_thread::sleep_until(next);
            next = Clock::now() + period;
            const long long start = Clock::now().time_since_epoch().count();
            store->OnQuot(&leg2);
            const long long returned = Clock::now().time_since_epoch().count();
            if (!session.WaitOrders(before)) return state.SkipWithError("no order");
            const long long end = session.LastArrival();
            const double us = Us(start, end);
            samples.push_back(us);
            const long long taken = thread->GetLastQuoteTime();
            toGroup.push_back(Us(start, taken));
            onQuot.push_back(Us(start, returned));
            inGroup.push_back(Us(taken, end));
            state.SetIterationTime(us / 1e6);
            // Every group has taken this quote before the next one comes: a row measures one
            // quote, not a burst (BM_ArbitrageQuotes in bench_arbitrage has the flow).
            if (!WaitFor([&] {
                    for (size_t i = 0; i < all.size(); ++i)
                        if (all[i]->GetQuoteCount() <= counts[i]) return false;
                    return true;
                }))
                return state.SkipWithError("groups");
            long long last = 0;
            for (CCustomArbitrageThread* t : all) last = std::max<long long>(last, t->GetLastQuoteTime());
            toAll.push_back(Us(start, last));
        }
        Percentiles(state, samples, "");
        Percentiles(state, toGroup, "to_group_");
        Percentiles(state, inGroup, "to_front_");
        Percentiles(state, toAll, "all_groups_");
        Percentiles(state, onQuot, "on_quot_");
        engine->Release();
        engine.reset();
    }
}
BENCHMARK(BM_QuoteToLegOneOrder)
    ->ArgsProduct({{1, 200}, {0, 10}, {0, 1}})
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The group's leg-1 order without the group: the order path of the rows above.
void BM_StoreOrderToFront(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    CBenchSession session(state.range(1) != 0);
    if (session.Error() != nullptr) return state.SkipWithError(session.Error());
    CSystemData* store = session.Store();
    std::vector<double> samples;
    Clock::time_point next = Clock::now();
    for (auto _ : state) {
        CTqxInputOrderField order = coretest::LimitOrder("", '0', '0', 3501, 1);
        coretest::Set(order.InstrumentID, "rb1810");
        store->GetNextOrderRef(order.OrderRef);
        const int before = session.Orders();
        std::this_thread::sleep_until(next);
        next = Clock::now() + period;
        const long long start = Clock::now().time_since_epoch().count();
        if (store->ReqOrderInsert(&order) != 0) return state.SkipWithError("insert");
        if (!session.WaitOrders(before)) return state.SkipWithError("no order");
        const double us = Us(start, session.LastArrival());
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    Percentiles(state, samples, "");
}
BENCHMARK(BM_StoreOrderToFront)
    ->ArgsProduct({{0, 10}, {0, 1}})
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // As the terminal does at its start: with TZ unset, every log line's time makes the C
    // library look at the zone file again.
    if (getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
    tzset();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
