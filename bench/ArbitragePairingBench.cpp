// An arbitrage group's entry: a leg quote that meets the entry price, handed to the store
// (CSystemData::OnQuot), until the group's leg-1 order arrives at the front (the test front on
// loopback, its receive hook taking the time).
//
// Rows (groups / period):
//   BM_QuoteToLegOneOrder/1/0    one running group on "rb1810-rb1901".
//   BM_QuoteToLegOneOrder/200/0  200 running groups on the same spread (each quote reaches all
//                                of them); the measured group is the last one added, the others
//                                never meet their entry.
//   .../10                       the same with quotes 10 ms apart (start to start), so that
//                                every thread has slept a while when the quote comes.
//   p50_us / p99_us: quote handed over to the order received. Between samples the order rests,
//   is cancelled and the pairing ends without trade, so that the group is idle again.
//   to_group_*: quote handed over until the measured group took it (the store's hand-over to
//   the engine's subscriber, the engine's to the group thread); to_front_*: from there to the
//   order received (the pairing, the order's build and the library's order path);
//   all_groups_*: until the last group took the quote. The next quote comes once every group
//   has taken this one (and, in the paced rows, the period has passed).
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

void BM_QuoteToLegOneOrder(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const auto period = std::chrono::milliseconds(state.range(1));
    char pattern[] = "/tmp/qx_arbpairing_bench_XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directories("customize");
    {
        CTestFront front(Book());
        std::atomic<long long> orderArrived{0};
        std::atomic<int> orders{0};
        std::mutex arrivedLock;
        std::condition_variable arrivedWake;
        front.SetReceiveHook([&](const TReceivedPackage& p) {
            if (p.Tid() != 81) return;
            {
                std::lock_guard<std::mutex> lock(arrivedLock);
                orderArrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
                orders.fetch_add(1, std::memory_order_acq_rel);
            }
            arrivedWake.notify_all();
        });
        if (!front.Start(0)) return state.SkipWithError("front");
        CCoreOwner owner;
        owner.SetApis(std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), folder.string()),
                      std::make_unique<CMdApi>(folder.string()));
        CSystemData* store = owner.CreateStore();
        coretest::Set(store->BrokerID, "M01");
        coretest::Set(store->UserID, "T001");
        coretest::Set(store->Password, "secret");
        auto* trader = static_cast<CTraderApi*>(g_pTradeApi);
        if (trader->Init({"127.0.0.1:" + std::to_string(front.GetPort())}, false, store) != 0)
            return state.SkipWithError("init");
        if (!WaitFor([&] { return store->GetMsgInfoCount() > 0; })) return state.SkipWithError("connect");
        CTqxReqUserLoginField login{};
        coretest::Set(login.BrokerID, "M01");
        coretest::Set(login.UserID, "T001");
        coretest::Set(login.Password, "secret");
        trader->ReqTraderLogin(&login, store->NextRequestID());
        if (!WaitFor([&] { return store->m_bInitDataReady.load() == 1; })) return state.SkipWithError("login");
        trader->Ready();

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
        std::vector<double> samples, toGroup, inGroup, toAll;
        std::vector<std::uint64_t> counts(all.size());
        int step = 0;
        Clock::time_point next = Clock::now();
        for (auto _ : state) {
            // Idle again: the last order rested, was cancelled and filled nothing.
            if (!WaitFor([&] { return thread->GetPairState() == PAIR_IDLE; })) return state.SkipWithError("idle");
            const int before = orders.load(std::memory_order_acquire);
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
            {
                // Asleep, not spinning, while the group works: a spinning waiter takes a core from it.
                std::unique_lock<std::mutex> lock(arrivedLock);
                if (!arrivedWake.wait_for(lock, std::chrono::seconds(20), [&] { return orders.load() > before; }))
                    return state.SkipWithError("no order");
            }
            const long long end = orderArrived.load(std::memory_order_acquire);
            const double us = std::chrono::duration<double, std::micro>(Clock::duration(end - start)).count();
            samples.push_back(us);
            const long long taken = thread->GetLastQuoteTime();
            toGroup.push_back(std::chrono::duration<double, std::micro>(Clock::duration(taken - start)).count());
            inGroup.push_back(std::chrono::duration<double, std::micro>(Clock::duration(end - taken)).count());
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
            toAll.push_back(std::chrono::duration<double, std::micro>(Clock::duration(last - start)).count());
        }
        auto percentiles = [&](std::vector<double>& v, const std::string& name) {
            if (v.empty()) return;
            std::sort(v.begin(), v.end());
            state.counters[name + "p50_us"] = v[v.size() / 2];
            state.counters[name + "p99_us"] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
        };
        percentiles(samples, "");
        percentiles(toGroup, "to_group_");
        percentiles(inGroup, "to_front_");
        percentiles(toAll, "all_groups_");
        front.SetReceiveHook(nullptr);
        engine->Release();
        engine.reset();
        owner.Teardown();
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QuoteToLegOneOrder)
    ->Args({1, 0})
    ->Args({200, 0})
    ->Args({1, 10})
    ->Args({200, 10})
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
