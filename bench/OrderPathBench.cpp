// Order path over loopback: ReqTraderInsertOrders to a front that reads the
// way the floor's receiver reads (BM_InsertToFront, the library alone), to the
// test front's receipt, and the round trip to the private-flow confirmation
// through the test front. The floors: the same bytes one way over a raw TCP
// pair to a receiver that sleeps in poll or spins on a non-blocking read, and
// a raw round trip. The goals are printed after the rows.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "BenchFront.h"
#include "BenchGoals.h"
#include "LoopbackPair.h"
#include "TestFront.h"
#include "ktapi/KTAPI.h"

namespace {

template <class F>
bool SpinUntil(F done) {
    for (long i = 0; i < 2000000000L; ++i) {
        if (done()) return true;
        if ((i & 1023) == 1023) std::this_thread::yield();
    }
    return false;
}

// Counts confirmations; everything else is ignored so the host adds no cost.
class CCountingApi : public CKTAPI {
  public:
    void onConnect() override { m_Connected.store(true); }
    int onRspTraderLogin(int, CKTRspMsg*, CKTTraderLoginRsp*, bool, bool) override {
        m_LoggedIn.store(true);
        return 0;
    }
    int onPriTraderOrdersConfirmation(CKTOrderStatus*, bool, bool) override {
        m_Confirms.fetch_add(1, std::memory_order_release);
        return 0;
    }
    // Connects to the front on the loopback port and logs in as T001; busy
    // polling or not.
    bool LogIn(int port, bool busyPolling) {
        char host[] = "127.0.0.1";
        SetService(host, port);
        if (InitAPI(false, busyPolling) != 0) return false;
        if (!SpinUntil([&] { return m_Connected.load(); })) return false;
        CKTTraderLoginReq req;
        std::strcpy(req.MemberID, "M01");
        std::strcpy(req.TraderNo, "T001");
        std::strcpy(req.Pwd, "secret");
        return ReqTraderLogin(1, &req) == 0 && SpinUntil([&] { return m_LoggedIn.load(); });
    }

    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_LoggedIn{false};
    std::atomic<long> m_Confirms{0};
};

// One front and one logged-in host for the whole program.
struct TSession {
    std::unique_ptr<CTestFront> m_Front;
    CCountingApi m_Api;
    std::atomic<long> m_Received{0};
    std::atomic<long> m_Tickets{0};
    bool m_Ok = false;

    TSession() {
        CBook book;
        book.m_TradingDay = "20261221";
        TBookTrader t;
        t.m_TraderNo = "T001";
        t.m_Pwd = "secret";
        t.m_MemberID = "M01";
        book.m_Traders.push_back(t);
        TBookContract contract;
        std::strcpy(contract.m_Record.ContractID, "cu2701");
        book.m_Contracts.push_back(contract);
        m_Front = std::make_unique<CTestFront>(book);
        if (!m_Front->Start(0)) return;
        m_Front->SetReceiveHook([this](const TReceivedPackage& p) {
            if (p.Tid() == 81) m_Received.fetch_add(1, std::memory_order_release);
        });
        m_Ok = m_Api.LogIn(m_Front->GetPort(), false) && m_Api.Ready(0, 0) == 0;
    }
    ~TSession() {
        m_Api.Stop();
        m_Front->Stop();
    }
};

TSession& Session() {
    static TSession s;
    return s;
}

// Per-order latency: median and p99 of each thread's orders, averaged over threads.
class CLatencies {
  public:
    void Add(std::chrono::steady_clock::duration d) {
        m_Ns.push_back(std::chrono::duration<double, std::nano>(d).count());
    }
    // The counters are named prefix + "p50_ns" and prefix + "p99_ns".
    void Report(benchmark::State& state, const std::string& prefix = std::string()) {
        if (m_Ns.empty()) return;
        std::sort(m_Ns.begin(), m_Ns.end());
        state.counters[prefix + "p50_ns"] =
            benchmark::Counter(m_Ns[m_Ns.size() / 2], benchmark::Counter::kAvgThreads);
        state.counters[prefix + "p99_ns"] = benchmark::Counter(
            m_Ns[std::min(m_Ns.size() - 1, m_Ns.size() * 99 / 100)], benchmark::Counter::kAvgThreads);
    }

  private:
    std::vector<double> m_Ns;
};

CKTOrder Order(long n) {
    CKTOrder order;
    order.ExchangID = 'S';
    std::strcpy(order.ContractID, "cu2701");
    std::snprintf(order.LocalOrderNo, sizeof(order.LocalOrderNo), "B%ld", n);
    order.BsFlag = '1';
    order.Price = 100;
    order.Qty = 1;
    return order;
}

// Request call until the front has read the package; call_p50_ns is the call
// itself (prepare, encode, write). The front's answer to the order is awaited
// outside the measured time, so that the next order does not wait behind the
// front's matching and answers to the last one: the floor's receiver has
// nothing else to do either.
void BM_InsertToReceipt(benchmark::State& state) {
    TSession& s = Session();
    if (!s.m_Ok) {
        state.SkipWithError("no session");
        return;
    }
    CLatencies lat;
    CLatencies call;
    for (auto _ : state) {
        const long ticket = s.m_Tickets.fetch_add(1) + 1;
        CKTOrder order = Order(ticket);
        const long confirmsBefore = s.m_Api.m_Confirms.load(std::memory_order_acquire);
        const long before = s.m_Received.load(std::memory_order_acquire);
        const auto start = std::chrono::steady_clock::now();
        s.m_Api.ReqTraderInsertOrders(static_cast<int>(ticket), &order);
        const auto called = std::chrono::steady_clock::now();
        // With several threads the count passing ours is as close as it gets.
        SpinUntil([&] { return s.m_Received.load(std::memory_order_acquire) > before; });
        const auto received = std::chrono::steady_clock::now();
        lat.Add(received - start);
        call.Add(called - start);
        SpinUntil([&] {
            return s.m_Api.m_Confirms.load(std::memory_order_acquire) > confirmsBefore;
        });
    }
    lat.Report(state);
    call.Report(state, "call_");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertToReceipt)->UseRealTime()->Threads(1)->Threads(8)->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Request call until the host's confirmation callback has run.
void BM_InsertToConfirm(benchmark::State& state) {
    TSession& s = Session();
    if (!s.m_Ok) {
        state.SkipWithError("no session");
        return;
    }
    CLatencies lat;
    for (auto _ : state) {
        const long ticket = s.m_Tickets.fetch_add(1) + 1;
        CKTOrder order = Order(ticket);
        const long before = s.m_Api.m_Confirms.load(std::memory_order_acquire);
        const auto start = std::chrono::steady_clock::now();
        s.m_Api.ReqTraderInsertOrders(static_cast<int>(ticket), &order);
        SpinUntil([&] { return s.m_Api.m_Confirms.load(std::memory_order_acquire) > before; });
        lat.Add(std::chrono::steady_clock::now() - start);
    }
    lat.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertToConfirm)->UseRealTime()->Threads(1)->Threads(8)->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A logged-in host on a front of the benchmark's own (BenchFront.h), which
// reads as the floor's receiver does and counts the insert packages. Sleeping
// (Poll): the host's reactor and the front both wait to be woken; spinning: the
// host's reactor polls without waiting and the front spins on its reads. Made
// per row, as the floors are: a spinning front keeps a core busy.
struct TFrontSession {
    qxbench::CBenchFront m_Front;
    CCountingApi m_Api;
    std::atomic<long> m_Tickets{0};
    bool m_Ok = false;

    explicit TFrontSession(EFloorWait wait) : m_Front(wait, TID_ReqTraderInsertOrders) {
        m_Ok = m_Api.LogIn(m_Front.Port(), wait == EFloorWait::Spin);
    }
    ~TFrontSession() { m_Api.Stop(); }
};

// Request call until the front has cut the insert package out of what it
// read; call_p50_ns is the call itself (checks, numbering, encode, write).
// One way, per order: send (the call, timed apart as call_p50_ns) until the
// receiver's count passes the one seen before it. The library's rows and the
// floor's share it. ok and received are asked inside the run, once its
// threads have started together: the first thread makes what they share
// before that.
template <class Ok, class Received, class Send>
void TimeOneWay(benchmark::State& state, Ok ok, Received received, Send send) {
    CLatencies lat;
    CLatencies call;
    for (auto _ : state) {
        if (!ok()) {
            state.SkipWithError("no connection");
            break;
        }
        const long before = received();
        const auto start = std::chrono::steady_clock::now();
        send();
        const auto called = std::chrono::steady_clock::now();
        SpinUntil([&] { return received() > before; });
        lat.Add(std::chrono::steady_clock::now() - start);
        call.Add(called - start);
    }
    lat.Report(state);
    call.Report(state, "call_");
    state.SetItemsProcessed(state.iterations());
}

template <EFloorWait Wait>
void BM_InsertToFront(benchmark::State& state) {
    static std::unique_ptr<TFrontSession> session;
    if (state.thread_index() == 0) session = std::make_unique<TFrontSession>(Wait);
    TimeOneWay(
        state, [] { return session->m_Ok; },
        [] { return session->m_Front.m_Counted.load(std::memory_order_acquire); },
        [] {
            const long ticket = session->m_Tickets.fetch_add(1) + 1;
            CKTOrder order = Order(ticket);
            session->m_Api.ReqTraderInsertOrders(static_cast<int>(ticket), &order);
        });
    if (state.thread_index() == 0) session.reset();
}
BENCHMARK_TEMPLATE(BM_InsertToFront, EFloorWait::Poll)->UseRealTime()->Threads(1)->Threads(8)
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_InsertToFront, EFloorWait::Spin)->UseRealTime()->Threads(1)->Threads(8)
    ->Repetitions(3)->ReportAggregatesOnly(true);

// Floor of the receipt: package-sized messages one way over a loopback TCP
// pair, written under one lock as the library writes a connection, to a
// receiver that counts each whole message. Made per run: a spinning receiver
// keeps a core busy.
class COneWayFloor {
  public:
    COneWayFloor(size_t size, EFloorWait wait) : m_Size(size), m_Wait(wait) {
        if (OpenLoopbackPair(m_Client, m_Server)) m_Thread = std::thread([this] { Receive(); });
    }
    ~COneWayFloor() {
        if (m_Thread.joinable()) {
            shutdown(m_Client, SHUT_RDWR);
            m_Thread.join();
        }
        if (m_Client >= 0) close(m_Client);
        if (m_Server >= 0) close(m_Server);
    }
    bool IsOpen() const { return m_Thread.joinable(); }
    void Send(const char* data) {
        std::lock_guard<std::mutex> lock(m_SendMutex);
        for (size_t done = 0; done < m_Size;) {
            const ssize_t n = send(m_Client, data + done, m_Size - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    std::atomic<long> m_Received{0};

  private:
    void Receive() {
        char buf[65536];
        size_t bytes = 0;
        for (;;) {
            const ssize_t n = ReceiveSome(m_Server, buf, sizeof buf, m_Wait);
            if (n <= 0) return;
            bytes += static_cast<size_t>(n);
            m_Received.store(static_cast<long>(bytes / m_Size), std::memory_order_release);
        }
    }
    size_t m_Size;
    EFloorWait m_Wait;
    int m_Client = -1;
    int m_Server = -1;
    std::mutex m_SendMutex;
    std::thread m_Thread;
};

template <EFloorWait Wait>
void BM_RawOneWay(benchmark::State& state) {
    // The first thread makes the pair before the run's threads start together
    // and takes it down after they have all finished.
    static std::unique_ptr<COneWayFloor> floor;
    if (state.thread_index() == 0)
        floor = std::make_unique<COneWayFloor>(static_cast<size_t>(state.range(0)), Wait);
    static const char out[4096] = {};
    TimeOneWay(
        state, [] { return floor->IsOpen(); },
        [] { return floor->m_Received.load(std::memory_order_acquire); },
        [] { floor->Send(out); });
    if (state.thread_index() == 0) floor.reset();
}
BENCHMARK_TEMPLATE(BM_RawOneWay, EFloorWait::Poll)->Arg(400)->UseRealTime()->Threads(1)
    ->Threads(8)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_RawOneWay, EFloorWait::Spin)->Arg(400)->UseRealTime()->Threads(1)
    ->Threads(8)->Repetitions(3)->ReportAggregatesOnly(true);

// Floor: a package-sized message over a loopback TCP pair and back.
void BM_RawSocketRoundTrip(benchmark::State& state) {
    int client = -1;
    int server = -1;
    if (!OpenLoopbackPair(client, server)) {
        state.SkipWithError("no loopback pair");
        return;
    }
    const size_t n = static_cast<size_t>(state.range(0));
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        char buf[4096];
        while (!stop.load()) {
            const ssize_t r = recv(server, buf, sizeof(buf), 0);
            if (r <= 0) break;
            send(server, buf, static_cast<size_t>(r), 0);
        }
    });
    char out[4096] = {};
    char in[4096];
    CLatencies lat;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        send(client, out, n, 0);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = recv(client, in + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        lat.Add(std::chrono::steady_clock::now() - start);
    }
    lat.Report(state);
    stop.store(true);
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
}
// 400 bytes: about one order insert package with its header.
BENCHMARK(BM_RawSocketRoundTrip)->Arg(400)->UseRealTime()->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    using qxbench::TGoal;
    const std::string front = "BM_InsertToFront<EFloorWait::";
    const std::string floor = "BM_RawOneWay<EFloorWait::";
    const std::string one = "/repeats:3/real_time/threads:1";
    const std::string eight = "/repeats:3/real_time/threads:8";
    const std::vector<TGoal> goals = {
        {"insert to front p50, 1 thread, sleeping / floor in poll", front + "Poll>" + one,
         "p50_ns", floor + "Poll>/400" + one, "p50_ns", 1.2},
        {"insert to front p50, 1 thread, spinning / spinning floor", front + "Spin>" + one,
         "p50_ns", floor + "Spin>/400" + one, "p50_ns", 1.2},
        {"insert to front p99, 8 threads, sleeping", front + "Poll>" + eight, "p99_ns", "", "",
         200000},
        {"insert to front p99, 8 threads, spinning", front + "Spin>" + eight, "p99_ns", "", "",
         200000},
        {"insert to front, 8 threads, sleeping: orders/s", front + "Poll>" + eight,
         "items_per_second", "", "", 100000, true, 1e-3, "k/s"},
        {"insert to front, 8 threads, spinning: orders/s", front + "Spin>" + eight,
         "items_per_second", "", "", 100000, true, 1e-3, "k/s"},
    };
    return qxbench::RunWithGoals(argc, argv, goals);
}
