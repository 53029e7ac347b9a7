// Closing while the libraries try fronts that never answer (the close of a terminal
// during a reconnect): each wrapper is started on N silent fronts, and once its first
// attempt is in its TCP handshake, Release is timed on this thread, as the UI thread
// calls it.
//
//   BM_ReleaseWithSilentFronts<Wrapper>/N   release_ms: Release's time (goal < 100 ms)
//
// A silent front is a loopback listener whose accept queue is full (backlog 0, one
// connection waiting): the kernel drops every further SYN.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchGoals.h"
#include "common/SilentFront.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// TTrade and TQuote give the benchmark template one static Init/Release pair for two wrappers
// whose Init signatures differ. The downcast in each Init holds only while the global points at
// the concrete class, which is what the benchmark hands to SetApis.
struct TTrade {
    static int Init(CSystemData* store, const std::set<std::string>& fronts) {
        return static_cast<CTraderApi*>(g_pTradeApi)->Init(fronts, false, store);
    }
    static int Release() { return g_pTradeApi->Release(); }
};

struct TQuote {
    static int Init(CSystemData* store, const std::set<std::string>& fronts) {
        TServerInfo server;
        // The cast wraps -1 to 255 in the unsigned byte.
        server.MultiCastType = static_cast<std::uint8_t>(-1);
        server.MarketData = fronts;
        return static_cast<CMdApi*>(g_pQuoteApi)->Init(&server, false, store);
    }
    static int Release() { return g_pQuoteApi->Release(); }
};

// Only Release is timed: Init and the wait for a handshake run outside the measured span, and the
// result goes in through SetIterationTime. The store, the owner and the listeners are shared by
// all iterations, so each Init follows the Release of the one before.
template <class TWrapper>
void BM_ReleaseWithSilentFronts(benchmark::State& state) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qx_release_bench_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::vector<std::unique_ptr<qxtest::CFullListener>> silent;
    std::set<std::string> fronts;
    std::set<int> ports;
    // Each listener is recorded twice: its port for the handshake lookup, and its address as text
    // for Init.
    for (int i = 0; i < state.range(0); ++i) {
        silent.push_back(std::make_unique<qxtest::CFullListener>());
        ports.insert(silent.back()->GetPort());
        fronts.insert("127.0.0.1:" + std::to_string(silent.back()->GetPort()));
    }
    CCoreOwner owner;
    owner.SetApis(std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), folder),
                  std::make_unique<CMdApi>(folder));
    CSystemData* store = owner.CreateStore();
    double worst = 0;
    for (auto _ : state) {
        if (TWrapper::Init(store, fronts) != 0) return state.SkipWithError("Init failed");
        const auto limit = Clock::now() + std::chrono::seconds(10);
        bool waiting = false;
        // One port with a pending handshake is enough, even with three fronts. The 1 ms sleep
        // keeps the wait from using up a core.
        while (!waiting && Clock::now() < limit) {
            for (int port : ports) waiting = waiting || !qxtest::HandshakesTo(port).empty();
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Without a pending handshake the row would time an easier close than the one it is named
        // for.
        if (!waiting) return state.SkipWithError("no attempt in its handshake");
        const auto start = Clock::now();
        TWrapper::Release();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Manual time yields a mean over the 20 iterations, which would hide one slow close, so
        // the slowest is kept for the goal.
        worst = std::max(worst, seconds);
    }
    state.counters["worst_ms"] = worst * 1e3;
    owner.Teardown();
    std::filesystem::remove_all(folder);
}
// The fixed counts become part of the row name, which main spells out; change them in both places.
BENCHMARK(BM_ReleaseWithSilentFronts<TTrade>)->Arg(1)->Arg(3)->Iterations(20)->Repetitions(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseWithSilentFronts<TQuote>)->Arg(1)->Arg(3)->Iterations(20)->Repetitions(3)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    using qxbench::TGoal;
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"CTraderApi::Release, 1 silent front, worst of 20 (< 100 ms)", "TTrade>/1"},
        {"CTraderApi::Release, 3 silent fronts, worst of 20 (< 100 ms)", "TTrade>/3"},
        {"CMdApi::Release, 1 silent front, worst of 20 (< 100 ms)", "TQuote>/1"},
        {"CMdApi::Release, 3 silent fronts, worst of 20 (< 100 ms)", "TQuote>/3"},
    };
    std::vector<TGoal> goals;
    // The row text brings the closing bracket, giving for example
    // BM_ReleaseWithSilentFronts<TTrade>/1/iterations:20/repeats:3/manual_time. text.c_str()
    // points into rows, which therefore has to outlive goals.
    for (const auto& [text, row] : rows)
        goals.push_back(TGoal{text.c_str(),
                              "BM_ReleaseWithSilentFronts<" + row + "/iterations:20/repeats:3/manual_time",
                              "worst_ms", "", "", 100, false, 1, "ms"});
    return qxbench::RunWithGoals(argc, argv, goals);
}
