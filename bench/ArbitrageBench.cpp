// The arbitrage engine's quote path: a leg quote handed to the store (CSystemData::OnQuot)
// until every group of every arbitrage instrument holding that leg has its copy, with the
// instruments' live quotes computed on the way.
//
// Rows:
//   BM_ArbitrageQuotes   200 groups (4 on each of 50 instruments) on 50 legs, each leg in two
//                        instruments; every leg quoted 10 times a second for 20 s.
//                        busy_pct: the CPU time of the engine's subscriber thread in
//                        OnMarketData over the wall time; p50_us / p99_us: from OnQuot until the
//                        last of the 8 groups the leg reaches has taken its copy (the time each
//                        group stamps); to_engine / in_engine / to_groups: OnQuot to the
//                        engine's OnMarketData, its own wall time, its return to the last
//                        group's copy; formula_pct: the share of OnMarketData that the 4
//                        formula evaluations per quote take.
//   BM_EvaluatePriceFormula  one evaluation of "T1-T2".
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "strategy/PriceFormula.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLegs = 50;
constexpr int kGroupsPerInstrument = 4;

std::string Leg(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "rb%04d", 2700 + k);
    return id;
}

// Times its own OnMarketData calls on the subscriber thread.
class CTimedEngine : public CCustomArbitrageApiImpl {
  public:
    using CCustomArbitrageApiImpl::CCustomArbitrageApiImpl;
    ~CTimedEngine() override { Stop(); }
    // The thread's CPU time, so that a preemption on the loaded machine is not counted.
    void OnMarketData(CTqxDepthMarketDataField* quote) override {
        m_EnterNs.store(WallNs(), std::memory_order_relaxed);
        const long long start = ThreadCpuNs();
        CCustomArbitrageApiImpl::OnMarketData(quote);
        m_BusyNs.fetch_add(ThreadCpuNs() - start, std::memory_order_relaxed);
        m_LeaveNs.store(WallNs(), std::memory_order_relaxed);
        m_Calls.fetch_add(1, std::memory_order_release);
    }
    static long long WallNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    static long long ThreadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    std::atomic<long long> m_BusyNs{0};
    std::atomic<long long> m_Calls{0};
    // Wall time of the last call's entry and return: where a quote's time goes.
    std::atomic<long long> m_EnterNs{0};
    std::atomic<long long> m_LeaveNs{0};
};

double At(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * (v.size() - 1))];
}

double FormulaNs() {
    double value = 0;
    constexpr int kRuns = 20000;
    const auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) EvaluatePriceFormula("T1-T2", value, 3500 + i, 3400);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRuns;
}

void BM_ArbitrageQuotes(benchmark::State& state) {
    char pattern[] = "/tmp/qx_arbitrage_bench_XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directories("customize");
    {
        CCoreOwner owner;
        CSystemData* store = owner.CreateStore();
        std::vector<CKTQuot> quotes(kLegs);
        for (int k = 0; k < kLegs; ++k) {
            auto instrument = std::make_shared<CTqxInstrumentField>();
            CopyFixedString<80>(instrument->InstrumentID, Leg(k).c_str());
            instrument->ExchangeID[0] = '3';
            instrument->PriceTick = 1;
            store->AddFutureInstrument(instrument);
            CKTQuot& q = quotes[static_cast<size_t>(k)];
            CopyFixedString<80>(q.ContractID, Leg(k).c_str());
            q.ExchangID = '3';
            q.BidPrice1 = 3500;
            q.AskPrice1 = 3501;
            q.BidQty1 = q.AskQty1 = 10;
            store->OnQuot(&q);
        }
        auto engine = std::make_unique<CTimedEngine>(store);
        engine->Init();
        std::vector<CCustomArbitrageThread*> threads;
        for (int k = 0; k < kLegs; ++k) {
            CTqxArbitrageInstrumentGroupField def;
            def.InstrumentName = Leg(k) + "-" + Leg((k + 1) % kLegs);
            def.InstrumentGroup.insert({1, {Leg(k), '+', 1, 1, 0}});
            def.InstrumentGroup.insert({2, {Leg((k + 1) % kLegs), '-', 1, 2, 0}});
            def.PriceFormula = "T1-T2";
            engine->AddArbitrageInstrument(def);
            for (int g = 0; g < kGroupsPerInstrument; ++g) {
                TArbitrageGroupPtr group(new CTqxArbitrageGroupInstanceField);
                group->InstrumentName = def.InstrumentName;
                group->Direction = '0';
                for (const std::string& id : {Leg(k), Leg((k + 1) % kLegs)})
                    group->InstrumentSet[id] = {id, "A001", '1', 0, 0, 1, 0};
                threads.push_back(engine->GetGroupThread(engine->AddGroup(group)));
            }
        }
        // The groups each leg reaches: those of the instruments k - 1 and k.
        std::vector<std::vector<std::size_t>> reached(kLegs);
        for (int k = 0; k < kLegs; ++k) {
            for (int inst : {(k + kLegs - 1) % kLegs, k})
                for (int g = 0; g < kGroupsPerInstrument; ++g)
                    reached[static_cast<size_t>(k)].push_back(static_cast<size_t>(inst * kGroupsPerInstrument + g));
        }
        // 50 legs 10 times a second: one quote every 2 ms.
        const int count = static_cast<int>(state.range(0));
        std::vector<double> latencies;
        std::vector<double> toEngine;  // OnQuot to the engine's OnMarketData
        std::vector<double> inEngine;  // OnMarketData's own wall time
        std::vector<double> toGroups;  // OnMarketData's return to the last group's copy
        latencies.reserve(static_cast<size_t>(count));
        toEngine.reserve(static_cast<size_t>(count));
        inEngine.reserve(static_cast<size_t>(count));
        toGroups.reserve(static_cast<size_t>(count));
        std::vector<std::uint64_t> before;
        double busyPct = 0;
        long long calls = 0;
        long long busyNs = 0;
        for (auto _ : state) {
            engine->m_BusyNs = 0;
            engine->m_Calls = 0;
            const auto begin = Clock::now();
            auto next = begin;
            for (int i = 0; i < count; ++i) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(2);
                const int k = i % kLegs;
                before.clear();
                const long long calls0 = engine->m_Calls.load();
                for (std::size_t t : reached[static_cast<size_t>(k)]) before.push_back(threads[t]->GetQuoteCount());
                CKTQuot& q = quotes[static_cast<size_t>(k)];
                q.BidPrice1 = 3500 + i % 7;
                const auto start = Clock::now();
                store->OnQuot(&q);
                // The groups stamp the time they took the quote, so this thread waits in naps
                // rather than spinning on a core the groups may need.
                for (std::size_t j = 0; j < before.size(); ++j) {
                    while (threads[reached[static_cast<size_t>(k)][j]]->GetQuoteCount() <= before[j])
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
                while (engine->m_Calls.load(std::memory_order_acquire) == calls0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                std::int64_t last = 0;
                for (std::size_t t : reached[static_cast<size_t>(k)]) last = std::max(last, threads[t]->GetLastQuoteTime());
                const double startNs = std::chrono::duration<double, std::nano>(start.time_since_epoch()).count();
                const double endNs = static_cast<double>(last);
                latencies.push_back((endNs - startNs) / 1000);
                const double enter = static_cast<double>(engine->m_EnterNs.load());
                const double leave = static_cast<double>(engine->m_LeaveNs.load());
                toEngine.push_back((enter - startNs) / 1000);
                inEngine.push_back((leave - enter) / 1000);
                toGroups.push_back(std::max(0.0, endNs - leave) / 1000);
            }
            const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
            busyNs = engine->m_BusyNs;
            calls = engine->m_Calls;
            busyPct = 100.0 * busyNs / wallNs;
        }
        state.counters["busy_pct"] = busyPct;
        state.counters["p50_us"] = At(latencies, 0.5);
        state.counters["p99_us"] = At(latencies, 0.99);
        state.counters["to_engine_p50_us"] = At(toEngine, 0.5);
        state.counters["in_engine_p50_us"] = At(inEngine, 0.5);
        state.counters["to_groups_p50_us"] = At(toGroups, 0.5);
        state.counters["to_engine_p99_us"] = At(toEngine, 0.99);
        state.counters["in_engine_p99_us"] = At(inEngine, 0.99);
        state.counters["to_groups_p99_us"] = At(toGroups, 0.99);
        state.counters["per_quote_us"] = calls > 0 ? busyNs / 1000.0 / calls : 0;
        const double formula = FormulaNs();
        state.counters["formula_pct"] = calls > 0 ? 100.0 * 4 * formula / (static_cast<double>(busyNs) / calls) : 0;
        engine->Release();
        engine.reset();
        store->StopMarketData();
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ArbitrageQuotes)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EvaluatePriceFormula(benchmark::State& state) {
    double value = 0;
    double t1 = 3500;
    for (auto _ : state) {
        EvaluatePriceFormula("T1-T2", value, t1, 3400);
        t1 += 1;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_EvaluatePriceFormula);

}  // namespace
