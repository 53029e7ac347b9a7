// The terminal's in-process quote distribution: a quote handed to the store
// (CSystemData::OnQuot) until each consumer's OnMarketData has its copy.
//
// Rows:
//   BM_StoreToConsumersRate/C      C consumers; 100,000 quotes over 5,000
//                                  instruments as fast as the store takes them;
//                                  the time runs until every consumer has seen
//                                  the last one: items_per_second is the
//                                  sustained rate.
//   BM_StoreToConsumersLatency/C/R C consumers; R quotes per second offered at
//                                  an even pace (200,000 quotes per run);
//                                  p50_us / p99_us / max_us from OnQuot to
//                                  OnMarketData over all consumers.
//   BM_StuckConsumer               one consumer stuck in its first call while
//                                  3,000,000 quotes of 10 instruments arrive:
//                                  rss_growth_kb, the process's resident memory
//                                  it cost; seen, the calls it makes once it
//                                  goes on; last_seen, 1 when it then saw each
//                                  instrument's last quote.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/MarketDataSpiHandler.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

constexpr int kInstruments = 5000;

// The steady clock doesn't jump when the system time is set, so differences between two readings
// hold.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The quote carries the time it was handed to the store in Turnover.
class CTimedConsumer : public CMarketDataSpiHandler {
  public:
    // The thread that calls OnMarketData must be done before the members below are destroyed, so
    // the stop can't be left to the base class.
    ~CTimedConsumer() override { Stop(); }

    // The first letter of the instrument tells the kinds apart: 'q' is a measured quote, 'W' a
    // warm-up and 'E' the end of a run. The measured path takes no lock, which keeps locking out
    // of the latency.
    void OnMarketData(CTqxDepthMarketDataField* quote) override {
        if (quote->InstrumentID[0] == 'q') {
            // A double holds whole nanoseconds exactly up to 2^53, about 104 days on this clock;
            // beyond that the stamp is rounded.
            if (m_Recording) m_Samples.push_back(NowNs() - static_cast<int64_t>(quote->Turnover));
            return;
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        if (quote->InstrumentID[0] == 'W') m_Warm = true;
        if (quote->InstrumentID[0] == 'E') ++m_Ends;
        m_Changed.notify_all();
    }

    bool Warm() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Warm;
    }
    // The count runs on over all runs and is never reset, so the third run waits for 3.
    void WaitForEnds(int ends) {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Ends >= ends; });
    }
    // Between runs only (the consumer is idle then).
    void Record(std::size_t expected) {
        m_Samples.clear();
        // Room for every quote up front, so no reallocation falls into a measured call.
        m_Samples.reserve(expected);
        m_Recording = true;
    }
    std::vector<int64_t>& Samples() { return m_Samples; }

  private:
    // Guards m_Warm and m_Ends only. The samples are read after WaitForEnds, once the consumer has
    // passed through this lock with the 'E' that follows them.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Warm = false;
    int m_Ends = 0;
    bool m_Recording = false;
    std::vector<int64_t> m_Samples;
};

class CBench {
  public:
    explicit CBench(int consumers) {
        m_Store = m_Owner.CreateStore();
        for (int k = 0; k < kInstruments; ++k) {
            CKTQuot q;
            // The ids run from q00000 to q04999; consumers see them as InstrumentID.
            std::snprintf(q.ContractID, sizeof q.ContractID, "q%05d", k);
            q.ExchangID = '3';
            q.BidPrice1 = 100;
            q.AskPrice1 = 101;
            m_Quotes.push_back(q);
            m_Store->OnQuot(&m_Quotes.back());  // every snapshot exists before timing
        }
        CopyFixedString<80>(m_Warm.ContractID, "W");
        CopyFixedString<80>(m_End.ContractID, "E");
        for (int i = 0; i < consumers; ++i) {
            m_Consumers.push_back(std::make_unique<CTimedConsumer>());
            m_Consumers.back()->Start();
        }
        // A consumer may not be receiving yet right after Start, so 'W' is offered again and again
        // until each has seen one. Otherwise the first timed quotes could miss a consumer.
        for (;;) {
            bool all = true;
            for (auto& c : m_Consumers) all = all && c->Warm();
            if (all) break;
            m_Store->OnQuot(&m_Warm);
            std::this_thread::yield();
        }
    }
    ~CBench() {
        // The store's distribution stops before the consumers do, and both before any member is
        // destroyed.
        m_Store->StopMarketData();
        for (auto& c : m_Consumers) c->Stop();
    }

    void Quote(int i) {
        // Quote 5003 goes to slot 3 again, now with price 5003.
        CKTQuot& q = m_Quotes[i % kInstruments];
        q.LastPrice = i;
        // Stamped last, right before the call, so the latency includes the store's own work.
        q.Turnover = static_cast<double>(NowNs());
        m_Store->OnQuot(&q);
    }
    // Ends a run: the marker follows the last quote, and the waits one after another finish when
    // the slowest consumer has seen it.
    void End() {
        m_Store->OnQuot(&m_End);
        ++m_Ends;
        for (auto& c : m_Consumers) c->WaitForEnds(m_Ends);
    }
    std::vector<std::unique_ptr<CTimedConsumer>>& Consumers() { return m_Consumers; }

  private:
    // Members are destroyed in reverse order, so the consumers go first and the owner of the store
    // last.
    CCoreOwner m_Owner;
    CSystemData* m_Store;
    std::vector<CKTQuot> m_Quotes;
    CKTQuot m_Warm, m_End;
    int m_Ends = 0;
    std::vector<std::unique_ptr<CTimedConsumer>> m_Consumers;
};

void BM_StoreToConsumersRate(benchmark::State& state) {
    constexpr int kQuotes = 100000;
    CBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Record isn't called in this benchmark, so the consumers take no samples.
        for (int i = 0; i < kQuotes; ++i) bench.Quote(i);
        bench.End();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Counts quotes offered, not deliveries: 100,000 per iteration with one consumer or five.
    state.SetItemsProcessed(state.iterations() * kQuotes);
}
BENCHMARK(BM_StoreToConsumersRate)->Arg(1)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StoreToConsumersLatency(benchmark::State& state) {
    constexpr int kQuotes = 200000;
    CBench bench(static_cast<int>(state.range(0)));
    // Whole nanoseconds: 100,000 a second gives 10,000 and 300,000 gives 3,333.
    const int64_t gapNs = 1000000000LL / state.range(1);
    std::vector<int64_t> all;
    for (auto _ : state) {
        for (auto& c : bench.Consumers()) c->Record(kQuotes);
        int64_t next = NowNs();
        for (int i = 0; i < kQuotes; ++i) {
            // Spins, because a sleep is far too coarse for gaps of a few microseconds. The due
            // time advances by the fixed gap, so after a delay the quotes catch up; latency still
            // counts from the stamp in Quote.
            while (NowNs() < next) {
            }
            bench.Quote(i);
            next += gapNs;
        }
        bench.End();
        for (auto& c : bench.Consumers())
            all.insert(all.end(), c->Samples().begin(), c->Samples().end());
    }
    std::sort(all.begin(), all.end());
    // Picks a sorted sample by truncated rank: with 1,000 samples 0.99 gives index 989, and 1.0
    // the last one. The division turns nanoseconds into microseconds.
    auto at = [&all](double q) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(q * (all.size() - 1))] / 1000.0;
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
    state.SetItemsProcessed(state.iterations() * kQuotes);
}
BENCHMARK(BM_StoreToConsumersLatency)
    ->Args({5, 100000})
    ->Args({5, 200000})
    ->Args({5, 300000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The process's resident memory.
long ResidentKb() {
    // The first two numbers of statm are total and resident size in pages; with 4,096-byte pages
    // each counts 4 KB.
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Stuck in its first call of a "q" instrument until opened; keeps the last price of each.
class CStuckConsumer : public CMarketDataSpiHandler {
  public:
    ~CStuckConsumer() override { Stop(); }

    void OnMarketData(CTqxDepthMarketDataField* quote) override {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (quote->InstrumentID[0] == 'q') {
            ++m_Seen;
            // The digits after 'q' are the index, so ids must stay within q0 to q9.
            m_Last[std::atoi(quote->InstrumentID + 1)] = quote->LastPrice;
            m_Stuck = true;
            m_Changed.notify_all();
            // Waiting releases m_Lock, so the benchmark can still look at the state and call Open.
            // m_Open stays true afterwards, and later calls pass straight through.
            m_Changed.wait(lock, [this] { return m_Open; });
            return;
        }
        if (quote->InstrumentID[0] == 'W') m_Warm = true;
        if (quote->InstrumentID[0] == 'E') m_End = true;
        m_Changed.notify_all();
    }
    // The predicate runs under m_Lock, so it may read the public members; one that returns true at
    // once is simply a locked read.
    template <typename Predicate>
    void WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [&] { return predicate(*this); });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }

    bool m_Warm = false, m_Stuck = false, m_Open = false, m_End = false;  // m_Lock
    long m_Seen = 0;
    double m_Last[10]{};

  private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
};

void BM_StuckConsumer(benchmark::State& state) {
    constexpr int kQuotes = 3000000;
    constexpr int kTen = 10;
    for (auto _ : state) {
        CCoreOwner owner;
        CSystemData* store = owner.CreateStore();
        CKTQuot quotes[kTen], warm, end;
        for (int k = 0; k < kTen; ++k) {
            std::snprintf(quotes[k].ContractID, sizeof quotes[k].ContractID, "q%d", k);
            quotes[k].ExchangID = '3';
        }
        CopyFixedString<80>(warm.ContractID, "W");
        CopyFixedString<80>(end.ContractID, "E");
        CStuckConsumer consumer;
        consumer.Start();
        for (bool warmed = false; !warmed; std::this_thread::yield()) {
            store->OnQuot(&warm);
            // Copies the flag and returns true, so this never blocks: one 'W' might come before
            // the consumer is receiving, and the loop must be free to send another.
            consumer.WaitFor([&](CStuckConsumer& c) { return (warmed = c.m_Warm), true; });
        }
        // One quote gets the consumer stuck before the memory baseline is taken, so the growth
        // covers the burst alone.
        store->OnQuot(&quotes[0]);
        consumer.WaitFor([](CStuckConsumer& c) { return c.m_Stuck; });
        const long before = ResidentKb();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kQuotes; ++i) {
            quotes[i % kTen].LastPrice = i;
            store->OnQuot(&quotes[i % kTen]);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read while the consumer is still stuck, so whatever is held for it counts.
        const long growth = ResidentKb() - before;
        store->OnQuot(&end);
        consumer.Open();
        consumer.WaitFor([](CStuckConsumer& c) { return c.m_End; });
        bool last = true;
        // The last price of instrument k is the largest i up to 3,000,000 with i % 10 == k: for k
        // = 7 the remainder is 3, giving 2,999,997, and for k = 0 it is 3,000,000 itself.
        consumer.WaitFor([&](CStuckConsumer& c) {
            for (int k = 0; k < kTen; ++k)
                last = last && c.m_Last[k] == kQuotes - (kQuotes - k) % kTen;
            state.counters["seen"] = static_cast<double>(c.m_Seen);
            return true;
        });
        // Only the burst of OnQuot calls is timed, not the consumer's catching up.
        state.SetIterationTime(seconds);
        state.counters["rss_growth_kb"] = static_cast<double>(growth);
        state.counters["last_seen"] = last ? 1 : 0;
        store->StopMarketData();
        consumer.Stop();
    }
    state.SetItemsProcessed(state.iterations() * kQuotes);
}
BENCHMARK(BM_StuckConsumer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
