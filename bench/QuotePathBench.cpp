// Quote path over loopback: pre-encoded quotes (tid 579 on the market flow) go
// over TCP to a logged-in, subscribed host, and the host's onQuot sees them.
// They are written straight to the socket by a front of the benchmark's own
// (BenchFront.h), as the floor's sender writes, so the rows measure the
// library and not a sender. Next to it, the floor: a raw TCP socket pair on
// loopback passing the same frames between two threads. The goals are
// printed after the rows.
//
// Rows:
//   BM_QuoteLatency<Api>/N        one quote at a time, N instruments subscribed;
//                                 p50 / p99 from the front's push to onQuot;
//                                 <Api, Spin>: the host's reactor spins.
//   BM_RawLatency<Wait>           the same frame, one at a time, send to recv;
//                                 the receiver sleeps in poll or spins on a
//                                 non-blocking read.
//   BM_QuoteRate<Api>/N/R         R quotes per second offered in bursts every
//                                 100 us; lost = not seen by onQuot 200 ms after
//                                 the last push; push_p50_ns = the median time
//                                 the sender takes to stamp and write a burst,
//                                 written_p50_ns = the median from the return
//                                 of that call to onQuot.
//   BM_RawRate<Wait>/R            the same bursts through the raw pair.
// The host class is a template parameter: CKQuotAPI, and CKTAPI, whose market
// flow delivers tid 579 through the same kernel.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchFront.h"
#include "BenchGoals.h"
#include "LoopbackPair.h"
#include "records/FieldCatalogue.h"
#include "kquotapi/KQuotAPI.h"
#include "ktapi/KTAPI.h"

namespace {

// The longest burst: 1,000,000 quotes a second, one burst every 100 us.
constexpr size_t kLongestBurst = 100;
constexpr int kBurstEveryNs = 100000;
constexpr auto kDrain = std::chrono::milliseconds(200);

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string InstrumentId(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "q%05d", i);
    return id;
}

// The quote of instrument i, as every row sends it.
CKTQuot Quote(int i) {
    CKTQuot q;
    q.ExchangID = 'S';
    std::strcpy(q.TradeDate, "20261221");
    std::strcpy(q.GenTime, "09:30:00");
    std::strcpy(q.ContractID, InstrumentId(i).c_str());
    q.LastPrice = 1000 + i;
    q.BidPrice1 = q.LastPrice - 1;
    q.AskPrice1 = q.LastPrice + 1;
    q.BidQty1 = q.AskQty1 = 5;
    return q;
}

// Quotes in each burst of a row offered at `rate` a second.
size_t BurstOf(int64_t rate) {
    return std::max<size_t>(1, static_cast<size_t>(static_cast<double>(rate) * kBurstEveryNs / 1e9));
}

// When each ticket was pushed and when it arrived; a ring big enough for one
// run. The quote carries its ticket in MatchTotQty.
class CTimeline {
  public:
    static constexpr size_t kSize = size_t{1} << 22;

    void Sent(long ticket, int64_t at) {
        m_Sent[Slot(ticket)] = at;
        m_Written[Slot(ticket)] = 0;
        m_Got[Slot(ticket)].store(0, std::memory_order_relaxed);
    }
    // When the sender's call that made and wrote tickets [first, end) returned.
    void Written(long first, long end, int64_t at) {
        for (long t = first; t < end; ++t) m_Written[Slot(t)] = at;
    }
    void Arrived(long ticket) {
        m_Got[Slot(ticket)].store(NowNs(), std::memory_order_relaxed);
        m_nArrived.fetch_add(1, std::memory_order_release);
    }
    long ArrivedCount() const { return m_nArrived.load(std::memory_order_acquire); }

    // p50 / p99 of tickets [first, end) that arrived, and how many did not;
    // with the write times, the median from the write's return as well.
    void Report(benchmark::State& state, long first, long end) {
        std::vector<double> ns;
        std::vector<double> fromWrite;
        ns.reserve(static_cast<size_t>(end - first));
        long lost = 0;
        for (long t = first; t < end; ++t) {
            const int64_t got = m_Got[Slot(t)].load(std::memory_order_relaxed);
            if (got == 0) {
                ++lost;
                continue;
            }
            ns.push_back(static_cast<double>(got - m_Sent[Slot(t)]));
            if (m_Written[Slot(t)] != 0)
                fromWrite.push_back(static_cast<double>(got - m_Written[Slot(t)]));
        }
        state.counters["lost"] = static_cast<double>(lost);
        if (ns.empty()) return;
        std::sort(ns.begin(), ns.end());
        state.counters["p50_ns"] = ns[ns.size() / 2];
        state.counters["p99_ns"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
        if (fromWrite.empty()) return;
        std::nth_element(fromWrite.begin(), fromWrite.begin() + fromWrite.size() / 2, fromWrite.end());
        state.counters["written_p50_ns"] = fromWrite[fromWrite.size() / 2];
    }

  private:
    static size_t Slot(long ticket) { return static_cast<size_t>(ticket) & (kSize - 1); }
    std::vector<int64_t> m_Sent = std::vector<int64_t>(kSize);
    std::vector<int64_t> m_Written = std::vector<int64_t>(kSize);
    std::vector<std::atomic<int64_t>> m_Got = std::vector<std::atomic<int64_t>>(kSize);
    std::atomic<long> m_nArrived{0};
};

template <class F>
bool SpinUntil(F done, std::chrono::nanoseconds limit = std::chrono::seconds(10)) {
    const int64_t until = NowNs() + limit.count();
    for (long i = 0;; ++i) {
        if (done()) return true;
        if ((i & 1023) == 1023) {
            if (NowNs() > until) return false;
            std::this_thread::yield();
        }
    }
}

// Offers one burst every kBurstEveryNs for the run's iterations (push stamps
// and sends it, taking tickets from nextTicket), waits for what was offered
// and reports the offered and delivered rates with the latencies.
template <class Push>
void RunBursts(benchmark::State& state, CTimeline& timeline, long& nextTicket, Push push) {
    const long first = nextTicket;
    const long arrivedBefore = timeline.ArrivedCount();
    auto delivered = [&] { return timeline.ArrivedCount() - arrivedBefore; };
    const int64_t start = NowNs();
    long bursts = 0;
    // How long the sender takes to make and write a burst, inside the latency.
    std::vector<int64_t> pushNs;
    pushNs.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const int64_t due = start + bursts * kBurstEveryNs;
        while (NowNs() < due) {
        }
        const long burstFirst = nextTicket;
        const int64_t at = NowNs();
        push(at);
        const int64_t written = NowNs();
        timeline.Written(burstFirst, nextTicket, written);
        pushNs.push_back(written - at);
        ++bursts;
    }
    const int64_t sendNs = NowNs() - start;
    const long pushed = nextTicket - first;
    SpinUntil([&] { return delivered() >= pushed; }, kDrain);
    const int64_t allNs = NowNs() - start;
    timeline.Report(state, first, nextTicket);
    state.counters["offered_per_s"] = static_cast<double>(pushed) * 1e9 / static_cast<double>(sendNs);
    state.counters["delivered_per_s"] =
        static_cast<double>(delivered()) * 1e9 / static_cast<double>(allNs);
    if (!pushNs.empty()) {
        std::nth_element(pushNs.begin(), pushNs.begin() + pushNs.size() / 2, pushNs.end());
        state.counters["push_p50_ns"] = static_cast<double>(pushNs[pushNs.size() / 2]);
    }
    state.SetItemsProcessed(pushed);
    // A lost quote may still come during the next run: its ticket is old then.
    SpinUntil([&] { return delivered() >= pushed; }, std::chrono::seconds(2));
}

// The host: counts what arrives and nothing more, so it adds no cost.
template <class Api>
class THost : public Api {
  public:
    explicit THost(CTimeline& timeline) : m_Timeline(timeline) {}
    void onConnect() override { m_Connected.store(true); }
    int onRspTraderLogin(int, CKTRspMsg* msg, CKTTraderLoginRsp*, bool, bool) override {
        m_Login.store(msg && msg->ErrCode == 0 ? 1 : -1);
        return 0;
    }
    int onQuot(CKTQuot* quote, bool, bool) override {
        if (quote) m_Timeline.Arrived(quote->MatchTotQty);
        return 0;
    }
    int onRspSubQuot(int, CKTMBLQuotReq*, CKTRspMsg*, bool, bool) {
        m_Subscribed.fetch_add(1);
        return 0;
    }

    CTimeline& m_Timeline;
    std::atomic<bool> m_Connected{false};
    std::atomic<int> m_Login{0};
    std::atomic<int> m_Subscribed{0};
};

// The quote library's subscription answer reaches the host's override.
class CQuoteHost : public THost<CKQuotAPI> {
  public:
    using THost::THost;
    int onRspSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        return THost::onRspSubQuot(id, r, m, f, l);
    }
};
class CTradeHost : public THost<CKTAPI> {
  public:
    using THost::THost;
};

template <class Api>
struct THostOf;
template <>
struct THostOf<CKQuotAPI> {
    using Type = CQuoteHost;
    static constexpr const char* kPrefix = "Q";
};
template <>
struct THostOf<CKTAPI> {
    using Type = CTradeHost;
    static constexpr const char* kPrefix = "K";
};

// A logged-in host following the market flow of a front of its own,
// subscribed to N instruments (the trading library never subscribes). Its
// reactor waits in ppoll between passes (Poll) or spins without waiting (Spin:
// InitAPI's no-wait, a core kept busy, so those rows run last). One per
// library, wait and N, for the program.
template <class Api, EFloorWait Wait>
struct TSession {
    qxbench::CBenchFront m_Front{EFloorWait::Poll};
    CTimeline m_Timeline;
    typename THostOf<Api>::Type m_Host{m_Timeline};
    std::vector<CKTQuot> m_Quotes;  // one per subscribed instrument
    std::unique_ptr<qxbench::CQuoteFrames> m_Frames;
    long m_nNextTicket = 1;
    bool m_Ok = false;

    explicit TSession(int n) {
        char host[] = "127.0.0.1";
        m_Host.SetService(host, m_Front.Port());
        if (m_Host.InitAPI(false, Wait == EFloorWait::Spin) != 0) return;
        if (!SpinUntil([&] { return m_Host.m_Connected.load(); })) return;
        CKTTraderLoginReq req;
        std::strcpy(req.MemberID, "M01");
        std::snprintf(req.TraderNo, sizeof req.TraderNo, "%s%d", THostOf<Api>::kPrefix, n);
        std::strcpy(req.Pwd, "secret");
        if (m_Host.ReqTraderLogin(1, &req) != 0) return;
        if (!SpinUntil([&] { return m_Host.m_Login.load() != 0; }) || m_Host.m_Login.load() != 1)
            return;
        if (m_Host.Ready(2, 2) != 0) return;  // only what is new on both flows
        for (int i = 0; i < n; ++i) {
            m_Quotes.push_back(Quote(i));
            if constexpr (std::is_same_v<Api, CKQuotAPI>) {
                CKTMBLQuotReq sub;
                sub.ExchangID = 'S';
                std::strcpy(sub.StartContractID, m_Quotes.back().ContractID);
                if (m_Host.SubQuot(10 + i, &sub) != 0) return;
            }
        }
        if constexpr (std::is_same_v<Api, CKQuotAPI>)
            if (!SpinUntil([&] { return m_Host.m_Subscribed.load() == n; })) return;
        m_Frames = std::make_unique<qxbench::CQuoteFrames>(m_Quotes, kLongestBurst);
        m_Ok = PushOne(std::chrono::seconds(2));
    }
    ~TSession() { m_Host.Stop(); }

    // Pushes the next quote and waits for it; false when it did not come.
    bool PushOne(std::chrono::nanoseconds limit) {
        const long ticket = m_nNextTicket++;
        const long before = m_Timeline.ArrivedCount();
        m_Timeline.Sent(ticket, NowNs());
        m_Front.Write(m_Frames->Window(ticket, 1), m_Frames->FrameSize());
        return SpinUntil([&] { return m_Timeline.ArrivedCount() > before; }, limit);
    }
};

template <class Api, EFloorWait Wait>
TSession<Api, Wait>& Session(int n) {
    static std::map<int, std::unique_ptr<TSession<Api, Wait>>> sessions;
    auto& s = sessions[n];
    if (!s) s = std::make_unique<TSession<Api, Wait>>(n);
    return *s;
}

template <class Api, EFloorWait Wait = EFloorWait::Poll>
void BM_QuoteLatency(benchmark::State& state) {
    TSession<Api, Wait>& s = Session<Api, Wait>(static_cast<int>(state.range(0)));
    if (!s.m_Ok) {
        state.SkipWithError("no session");
        return;
    }
    const long first = s.m_nNextTicket;
    for (auto _ : state)
        if (!s.PushOne(std::chrono::seconds(2))) {
            state.SkipWithError("a quote did not arrive");
            return;
        }
    s.m_Timeline.Report(state, first, s.m_nNextTicket);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_QuoteLatency, CKQuotAPI)->Arg(1)->Arg(100)->Arg(5000)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);

// Bursts of R / 10,000 quotes every 100 us; each iteration is one burst.
template <class Api, EFloorWait Wait = EFloorWait::Poll>
void BM_QuoteRate(benchmark::State& state) {
    TSession<Api, Wait>& s = Session<Api, Wait>(static_cast<int>(state.range(0)));
    if (!s.m_Ok) {
        state.SkipWithError("no session");
        return;
    }
    const size_t burst = BurstOf(state.range(1));
    RunBursts(state, s.m_Timeline, s.m_nNextTicket, [&](int64_t now) {
        const long first = s.m_nNextTicket;
        for (size_t i = 0; i < burst; ++i) s.m_Timeline.Sent(s.m_nNextTicket++, now);
        s.m_Front.Write(s.m_Frames->Window(first, burst), burst * s.m_Frames->FrameSize());
    });
}
BENCHMARK_TEMPLATE(BM_QuoteRate, CKQuotAPI)
    ->ArgsProduct({{1}, {100000, 250000, 500000, 750000, 1000000}})
    ->Args({100, 500000})->Args({5000, 500000})
    ->Iterations(3000)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The floor: a loopback TCP pair, a sender and a receiving thread that cuts
// the same frames out of what it reads and stamps each one. A spinning
// receiver keeps a core busy, so each row makes a pair of its own.
class CRawPair {
  public:
    explicit CRawPair(EFloorWait wait) : m_Wait(wait) {
        OpenLoopbackPair(m_Send, m_Recv);
        m_Thread = std::thread([this] { Receive(); });
    }
    ~CRawPair() {
        shutdown(m_Send, SHUT_RDWR);
        m_Thread.join();
        close(m_Send);
        close(m_Recv);
    }
    // The frames of tickets [first, first + count), as the library's front
    // sends them.
    void Send(long first, size_t count) {
        const char* bytes = m_Frames.Window(first, count);
        const size_t size = count * m_Frames.FrameSize();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = send(m_Send, bytes + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    CTimeline m_Timeline;
    long m_nNextTicket = 1;

  private:
    void Receive() {
        long ticket = 1;
        ReceiveFrames(m_Recv, m_Wait, [&](const char*, size_t) { m_Timeline.Arrived(ticket++); });
    }
    EFloorWait m_Wait;
    qxbench::CQuoteFrames m_Frames{{Quote(0)}, kLongestBurst};
    int m_Send = -1;
    int m_Recv = -1;
    std::thread m_Thread;
};

template <EFloorWait Wait>
void BM_RawLatency(benchmark::State& state) {
    CRawPair raw(Wait);
    const long first = raw.m_nNextTicket;
    for (auto _ : state) {
        const long before = raw.m_Timeline.ArrivedCount();
        const long ticket = raw.m_nNextTicket++;
        raw.m_Timeline.Sent(ticket, NowNs());
        raw.Send(ticket, 1);
        if (!SpinUntil([&] { return raw.m_Timeline.ArrivedCount() > before; })) {
            state.SkipWithError("a frame did not arrive");
            return;
        }
    }
    raw.m_Timeline.Report(state, first, raw.m_nNextTicket);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_RawLatency, EFloorWait::Poll)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_RawLatency, EFloorWait::Spin)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

template <EFloorWait Wait>
void BM_RawRate(benchmark::State& state) {
    CRawPair raw(Wait);
    const size_t burst = BurstOf(state.range(0));
    RunBursts(state, raw.m_Timeline, raw.m_nNextTicket, [&](int64_t now) {
        const long first = raw.m_nNextTicket;
        for (size_t i = 0; i < burst; ++i) raw.m_Timeline.Sent(raw.m_nNextTicket++, now);
        raw.Send(first, burst);
    });
}
BENCHMARK_TEMPLATE(BM_RawRate, EFloorWait::Poll)->Arg(100000)->Arg(500000)->Arg(1000000)
    ->Iterations(3000)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_RawRate, EFloorWait::Spin)->Arg(100000)->Arg(500000)->Arg(1000000)
    ->Iterations(3000)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The trading library's host gets the quotes of its market flow unsubscribed.
BENCHMARK_TEMPLATE(BM_QuoteLatency, CKTAPI)->Arg(1)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Last: the quote library with a spinning reactor, against the spinning floor;
// its session keeps a core busy to the end.
BENCHMARK_TEMPLATE(BM_QuoteLatency, CKQuotAPI, EFloorWait::Spin)->Arg(1)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_QuoteRate, CKQuotAPI, EFloorWait::Spin)->Args({1, 500000})
    ->Args({1, 1000000})->Iterations(3000)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    using qxbench::TGoal;
    const std::string rate = "/iterations:3000/repeats:3/real_time";
    const std::vector<TGoal> goals = {
        {"1M quotes/s p50, reactor in ppoll / floor in poll",
         "BM_QuoteRate<CKQuotAPI>/1/1000000" + rate, "p50_ns",
         "BM_RawRate<EFloorWait::Poll>/1000000" + rate, "p50_ns", 1.5},
        {"1M quotes/s p50, reactor spinning / spinning floor",
         "BM_QuoteRate<CKQuotAPI, EFloorWait::Spin>/1/1000000" + rate, "p50_ns",
         "BM_RawRate<EFloorWait::Spin>/1000000" + rate, "p50_ns", 1.5},
    };
    return qxbench::RunWithGoals(argc, argv, goals);
}
