// The main quote board under the whole market, offscreen: N instruments on the own list,
// each quoted twice a second or more (in bursts every millisecond), handed to the store
// (CSystemData::OnQuot, standing in for the quote library's thread), published to the board's
// subscriber thread, written into the grid's cells and painted by the UI thread.
//
// Rows:
//   BM_BoardQuotes/N/R   R quotes a second over N instruments for 10 s, then a last round.
//   BM_BoardSetUp/N      the set-up alone, repeated (each with a new layout): its time is the
//                        UI thread's CPU time; what to profile the set-up by.
//   BM_SubscribeQuotes/N one batch of N new instruments through CSystemData::SubscribeQuotes.
// Counters (a goal_ counter is the goal of the counter it follows):
//   setup_ms           the UI thread's wall time to make, show and first update the board
//                      with its N rows (subscribing them), up to the first repaint
//   setup_cpu_ms       the UI thread's CPU time over the same set-up (what a loaded
//                      machine's waits for a core leave out)
//   ui_busy_pct        the UI thread's CPU time over the wall time of the run
//   shown_p50_ms,      from OnQuot to the end of the repaint that shows the quote, for the
//   shown_p99_ms,      instruments in view
//   shown_max_ms
//   paints_per_s       repaints of the grid's viewport
//   last_missing       instruments whose last quote the board does not show after the last
//                      round (must be 0)
// QX_BOARD_GRAB=PREFIX saves each board after its last round as PREFIX<N>.png.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "BenchClocks.h"
#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "boards/QuoteColumns.h"
#include "boards/qxTraderView.h"
#include "core/ApiWrapper.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"
#include "settings/ColorFont.h"
#include "settings/XmlStore.h"
#include "ui/GbkText.h"

namespace {

constexpr int kRing = 64;  // send times kept per instrument, by quote number
constexpr auto kRun = std::chrono::seconds(10);
constexpr int kStride = 1637;

using qxbench::NowNs;

using CBenchApp = qxbench::CBenchApp;
CBenchApp& App() { return qxbench::BenchApp(); }

std::string Id(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "x%05d", k);
    return id;
}

// The goals, printed beside their figures.
constexpr double kGoalSetupMs = 100;
constexpr double kGoalUiBusyPct = 25;
constexpr double kGoalShownP50Ms = 16;

// Accepts every subscription, as a logged-in quote library does, so the store files them all.
class CAcceptingQuotes : public CQuoteApiWrapper {
  public:
    bool HasApi() const override { return false; }
    int Release() override { return 0; }
    int SubQuot(char**, int, const char*) override { return 0; }
    int ReqTraderLogin(CTqxReqUserLoginField*, int) override { return 0; }
    int ReqTraderPwdUpd(CTqxUserPasswordUpdateField*, int) override { return 0; }
};

// A store that knows instruments x00000 .. x(N-1), its quote library accepting.
CSystemData* MakeStore(CCoreOwner& owner, int instruments) {
    owner.SetApis(nullptr, std::make_unique<CAcceptingQuotes>());
    CSystemData* store = owner.CreateStore();
    const std::string name = ToGbk(QStringLiteral("螺纹钢"));
    for (int k = 0; k < instruments; ++k) {
        auto instrument = std::make_shared<CTqxInstrumentField>();
        CopyFixedString<80>(instrument->InstrumentID, Id(k).c_str());
        instrument->ExchangeID[0] = '3';
        CopyFixedString<20>(instrument->InstrumentName, (name + Id(k).substr(1)).c_str());
        instrument->PriceTick = 1;
        store->AddFutureInstrument(instrument);
    }
    return store;
}

// The own list of instruments x00000 .. x(N-1).
void SaveOwnList(int instruments) {
    TInstrumentIDMap list;
    for (int k = 0; k < instruments; ++k)
        list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(k + 1), Id(k)));
    SaveToXml(list, CqxTraderView::kOwnListPath);
}

// The board made, shown and first updated, up to its first repaint.
struct TSetUp {
    std::unique_ptr<CqxTraderView> board;
    double wallMs = 0;
    double cpuMs = 0;  // the UI thread's
};
TSetUp SetUpBoard(CSystemData* store) {
    TSetUp setUp;
    const int64_t wall0 = NowNs();
    const int64_t cpu0 = qxbench::ThreadCpuNs();
    setUp.board = std::make_unique<CqxTraderView>(nullptr, store);
    setUp.board->resize(1600, 1000);
    setUp.board->show();
    setUp.board->OnInitialUpdate();
    setUp.board->Grid().FlushNow();
    QCoreApplication::processEvents();
    setUp.wallMs = double(NowNs() - wall0) / 1e6;
    setUp.cpuMs = double(qxbench::ThreadCpuNs() - cpu0) / 1e6;
    return setUp;
}

void BM_SubscribeQuotes(benchmark::State& state) {
    App();
    const int n = static_cast<int>(state.range(0));
    qxbench::CBenchFolder folder("bench_boards");
    std::vector<std::string> ids;
    for (int k = 0; k < n; ++k) ids.push_back(Id(k));
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<CCoreOwner>();
        CSystemData* store = MakeStore(*owner, n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->SubscribeQuotes(ids));
        state.PauseTiming();
        owner.reset();
        state.ResumeTiming();
    }
    state.counters["per_instrument_ns"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubscribeQuotes)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BoardQuotes(benchmark::State& state) {
    App();
    const int instruments = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    qxbench::CBenchFolder folder("bench_boards");
    LoadColorFont();

    for (auto _ : state) {
        CCoreOwner owner;
        CSystemData* store = MakeStore(owner, instruments);
        SaveOwnList(instruments);
        std::vector<CKTQuot> quotes(instruments);
        for (int k = 0; k < instruments; ++k) {
            CKTQuot& q = quotes[static_cast<size_t>(k)];
            CopyFixedString<80>(q.ContractID, Id(k).c_str());
            q.ExchangID = '3';
            CopyFixedString<8>(q.GenTime, "09:30:00");
            q.LastClearPrice = 3500;
            q.LastPrice = 3500;
            q.BidPrice1 = 3499;
            q.AskPrice1 = 3501;
            q.BidQty1 = 10;
            q.AskQty1 = 12;
            q.OpenInterest = 100000;
            q.MatchTotQty = 0;  // the quote's number: the board shows it in 成交量
        }

        TSetUp setUp = SetUpBoard(store);
        std::unique_ptr<CqxTraderView>& board = setUp.board;
        CGridCtrl& grid = board->Grid();
        const double setupMs = setUp.wallMs;
        const double setupCpuMs = setUp.cpuMs;
        const int volumeColumn = static_cast<int>(QUOTE_COLUMN_VOLUME);
        const int visibleRows = grid.rowAt(grid.viewport()->height() - 1) + 1;

        // Send time of quote n of instrument k: sent[k * kRing + n % kRing].
        std::vector<std::atomic<int64_t>> sent(static_cast<size_t>(instruments) * kRing);
        std::vector<int> shownNumber(static_cast<size_t>(visibleRows) + 1, 0);
        std::vector<int64_t> flushed;  // send times of what the last flush copied, to be painted
        std::vector<int64_t> latencies;
        latencies.reserve(1 << 20);
        int paints = 0;
        // The flush emits under the grid's lock: what a row's cells hold is what it shows.
        QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &grid, [&] {
            for (int r = 1; r <= visibleRows && r < grid.GetRowCount(); ++r) {
                const int n = grid.GetItemText(r, volumeColumn).toInt();
                if (n > shownNumber[static_cast<size_t>(r)]) {
                    shownNumber[static_cast<size_t>(r)] = n;
                    flushed.push_back(sent[static_cast<size_t>(r - 1) * kRing + n % kRing].load());
                }
            }
        });
        App().m_pWatched = grid.viewport();

        App().m_OnPainted = [&] {
            ++paints;
            const int64_t now = NowNs();
            for (int64_t t : flushed) latencies.push_back(now - t);
            flushed.clear();
        };

        std::vector<int> numbers(instruments, 0);
        const int perMs = std::max(1, rate / 1000);
        int k = 0;
        const qxbench::TLoopTimes times = qxbench::RunEventLoopFeeding(kRun, std::chrono::milliseconds(1), [&](int) {
            // A stride prime to the count: each instrument twice a second, neighbours at
            // scattered times, as a market quotes them.
            for (int i = 0; i < perMs; ++i, k = (k + kStride) % instruments) {
                CKTQuot& q = quotes[static_cast<size_t>(k)];
                const int n = ++numbers[static_cast<size_t>(k)];
                q.MatchTotQty = n;
                q.LastPrice = 3500 + (n % 7) - 3;
                q.Turnover += q.LastPrice * 10;
                sent[static_cast<size_t>(k) * kRing + n % kRing].store(NowNs());
                store->OnQuot(&q);
            }
        });

        // The last round: every instrument once more, then every row must show it.
        for (int k = 0; k < instruments; ++k) {
            CKTQuot& q = quotes[static_cast<size_t>(k)];
            const int n = ++numbers[static_cast<size_t>(k)];
            q.MatchTotQty = n;
            // Stamped like the others, or its paint would count from a slot never written.
            sent[static_cast<size_t>(k) * kRing + n % kRing].store(NowNs());
            store->OnQuot(&q);
        }
        const auto missing = [&] {
            int count = 0;
            for (int k = 0; k < instruments; ++k)
                if (grid.GetItemText(k + 1, volumeColumn).toInt() != numbers[static_cast<size_t>(k)]) ++count;
            return count;
        };
        qxbench::WaitUntilShown(missing);
        // QX_BOARD_GRAB=FILE: the board as it shows after the last round, to look at.
        if (const char* grab = std::getenv("QX_BOARD_GRAB"); grab != nullptr && *grab != '\0') {
            grid.FlushNow();
            board->grab().save(QString::fromLocal8Bit(grab) + QString::number(instruments) + ".png");
        }
        qxbench::ReportShown(state, times, latencies, paints);
        state.counters["visible_rows"] = visibleRows;
        state.counters["last_missing"] = missing();
        state.counters["setup_ms"] = setupMs;
        state.counters["setup_cpu_ms"] = setupCpuMs;
        state.counters["goal_setup_ms"] = kGoalSetupMs;
        state.counters["goal_ui_busy_pct"] = kGoalUiBusyPct;
        state.counters["goal_shown_p50_ms"] = kGoalShownP50Ms;
        const double busy = state.counters["ui_busy_pct"];
        const double p50 = state.counters["shown_p50_ms"];
        const auto verdict = [](bool holds) { return holds ? "holds" : "NOT MET"; };
        std::fprintf(stderr,
                     "%d instruments, %d quotes/s: set-up %.1f ms (goal < %.0f: %s; UI thread's CPU %.1f ms), UI busy %.1f %% (goal < %.0f: "
                     "%s), shown p50 %.1f ms (goal < %.0f: %s), last quote missing %d\n",
                     instruments, rate, setupMs, kGoalSetupMs, verdict(setupMs < kGoalSetupMs), setupCpuMs, busy, kGoalUiBusyPct,
                     verdict(busy < kGoalUiBusyPct), p50, kGoalShownP50Ms, verdict(p50 < kGoalShownP50Ms), missing());
        store->StopMarketData();
        board.reset();
    }
}
BENCHMARK(BM_BoardQuotes)
    ->Args({5000, 10000})
    ->Args({5000, 20000})
    ->Args({20000, 40000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BoardSetUp(benchmark::State& state) {
    App();
    const int instruments = static_cast<int>(state.range(0));
    double wallMs = 0;
    for (auto _ : state) {
        // A folder of its own each time: the layout is new, so the columns are fitted, as at
        // a first start.
        qxbench::CBenchFolder folder("bench_boards");
        LoadColorFont();
        CCoreOwner owner;
        CSystemData* store = MakeStore(owner, instruments);
        SaveOwnList(instruments);
        TSetUp setUp = SetUpBoard(store);
        state.SetIterationTime(setUp.cpuMs / 1e3);
        wallMs += setUp.wallMs;
        store->StopMarketData();
        setUp.board.reset();
        // What was freed goes back to the system, so that the next set-up writes fresh
        // memory, as a first start does, rather than pages still mapped.
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["setup_wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["goal_setup_ms"] = kGoalSetupMs;
}
BENCHMARK(BM_BoardSetUp)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
