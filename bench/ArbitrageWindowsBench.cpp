// The arbitrage windows under running groups, offscreen: the arbitrage board with 100
// instruments and the run view with 200 running groups (two on each instrument), every leg
// quoted 10 times a second and handed to the store (CSystemData::OnQuot, standing in for the
// quote library's thread). Each quote goes the whole way: the store's publisher, the engine's
// subscriber computing the two instruments of the leg, the board's copy and its post, and the
// four group threads, each posting its change to the frame, which the run view refills at most
// once a frame. The groups never meet their entry.
//
// Row:
//   BM_ArbitrageWindows   100 legs, 10 quotes a second each, for 10 s; meanwhile a trader
//                         pauses and resumes a group in view 10 times a second.
// Counters (a goal_ counter is the goal of the counter it follows):
//   ui_busy_pct          the UI thread's CPU time over the wall time of the run
//   shown_p50_ms,        from OnQuot of leg 1 to the end of the board's repaint that shows the
//   shown_p99_ms,        instrument's new bid, for the instruments in view
//   shown_max_ms
//   paints_per_s         repaints of the board's viewport
//   run_shown_p50_ms,    from the pause or resume to the end of the run view's repaint that
//   run_shown_p99_ms,    shows the group's new state
//   run_shown_max_ms
//   run_paints_per_s     repaints of the run view's viewport
//   group_changes_per_s  the groups' change messages to the frame
//   last_missing         instruments whose bid after a last quote of every leg the board does
//                        not show (must be 0)
// QX_ARBITRAGE_GRAB=PREFIX saves both windows after the run as PREFIX-board.png, PREFIX-run.png.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchApp.h"
#include "BenchClocks.h"
#include "CoreDoubles.h"
#include "boards/qxArbitrageMdView.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "records/KTAPIStruct.h"
#include "settings/ColorFont.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageRunDlg.h"

namespace {

constexpr int kLegs = 100;             // and as many instruments: leg k - leg k+1
constexpr int kGroupsPerInstrument = 2;
constexpr int kQuotesPerLegPerS = 10;
constexpr int kRing = 64;  // send times kept per leg, by quote number
constexpr int kStride = 37;
constexpr auto kRun = std::chrono::seconds(10);
// Leg asks stay here; a leg's bid is kBidBase plus its quote's number, so the instrument's bid
// (leg 1's bid less leg 2's ask) tells which quote of leg 1 it shows.
constexpr double kAsk = 9999;
constexpr double kBidBase = 1000;

constexpr double kGoalUiBusyPct = 25;
constexpr double kGoalShownP50Ms = 16;

using qxbench::NowNs;

std::string Leg(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "rb%04d", 2700 + k % kLegs);
    return id;
}

int QuoteNumberShown(const QString& bid) {
    bool ok = false;
    const double price = bid.toDouble(&ok);
    return ok ? static_cast<int>(std::lround(price + kAsk - kBidBase)) : -1;
}

// The frame as the groups see it: their change messages go to the run view's RefreshGroup on
// the UI thread, as the frame's route takes them.
class CRoutingFrame : public CMainFrameDouble {
  public:
    explicit CRoutingFrame(CArbitrageRunDlg* view) : m_pView(view) {}
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM) override {
        if (message != WM_ARBITRAGE_GROUP_CHANGED) return true;
        m_nChanges.fetch_add(1, std::memory_order_relaxed);
        QMetaObject::invokeMethod(
            m_pView, [view = m_pView, id = static_cast<int>(wParam)] { view->RefreshGroup(id); }, Qt::QueuedConnection);
        return true;
    }
    std::atomic<long long> m_nChanges{0};

  private:
    CArbitrageRunDlg* m_pView;
};

CKTQuot LegQuote(int k) {
    CKTQuot q;
    CopyFixedString<80>(q.ContractID, Leg(k).c_str());
    q.ExchangID = '3';
    CopyFixedString<8>(q.GenTime, "09:30:00");
    q.LastPrice = kBidBase;
    q.BidPrice1 = kBidBase;
    q.AskPrice1 = kAsk;
    q.BidQty1 = 10;
    q.AskQty1 = 12;
    q.RiseLimit = 20000;
    q.FallLimit = 1;
    return q;
}

double Percentile(const std::vector<int64_t>& sorted, double p) {
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))] / 1e6;
}

void BM_ArbitrageWindows(benchmark::State& state) {
    qxbench::CBenchApp& app = qxbench::BenchApp();
    qxbench::CBenchFolder folder("bench_arbitrage_windows");
    LoadColorFont();
    for (auto _ : state) {
        CCoreOwner owner;
        // A quote library that takes the engine's subscriptions, as a logged-in one does.
        owner.SetApis(nullptr, std::make_unique<CQuoteApiDouble>());
        CSystemData* store = owner.CreateStore();
        std::vector<CKTQuot> quotes;
        for (int k = 0; k < kLegs; ++k) {
            auto instrument = std::make_shared<CTqxInstrumentField>();
            CopyFixedString<80>(instrument->InstrumentID, Leg(k).c_str());
            instrument->ExchangeID[0] = '3';
            instrument->PriceTick = 1;
            instrument->VolumeMultiple = 10;
            store->AddFutureInstrument(instrument);
            quotes.push_back(LegQuote(k));
            store->OnQuot(&quotes.back());
        }
        auto engine = std::make_unique<CCustomArbitrageApiImpl>(store);
        engine->Init();
        std::vector<int> groupIDs;
        for (int k = 0; k < kLegs; ++k) {
            CTqxArbitrageInstrumentGroupField def;
            def.InstrumentName = Leg(k) + "-" + Leg(k + 1);
            def.InstrumentGroup.insert({1, {Leg(k), '+', 1, 1, 0}});
            def.InstrumentGroup.insert({2, {Leg(k + 1), '-', 1, 2, 0}});
            def.PriceFormula = "T1-T2";
            if (engine->AddArbitrageInstrument(def) != 0) return state.SkipWithError("instrument");
            for (int g = 0; g < kGroupsPerInstrument; ++g) {
                TArbitrageGroupPtr group(new CTqxArbitrageGroupInstanceField);
                group->InstrumentName = def.InstrumentName;
                group->Direction = '0';
                group->BuyPrice = 100;  // the spread (near 8,900) never comes down to it
                for (const std::string& id : {Leg(k), Leg(k + 1)}) group->InstrumentSet[id] = {id, "A001", '1', 0, '0', 1, 0};
                const int id = engine->AddGroup(group);
                if (id < 0) return state.SkipWithError("group");
                groupIDs.push_back(id);
            }
        }

        auto board = std::make_unique<CqxArbitrageMdView>(engine.get());
        board->resize(1600, 1000);
        board->show();
        board->OnInitialUpdate();
        auto run = std::make_unique<CArbitrageRunDlg>(engine.get());
        run->resize(1600, 700);
        run->show();
        run->OnInitialUpdate();
        CRoutingFrame frame(run.get());
        CFrameInstalled installed(&frame);
        for (int id : groupIDs) engine->RunGroup(id, true);
        // Every group running and shown so before the clock starts.
        CGridCtrl& runGrid = run->Grid();
        const int stateColumn = run->ColumnOf(CArbitrageRunDlg::COLUMN_STATE);
        const auto notRunning = [&] {
            int count = 0;
            for (int row = 1; row < runGrid.GetRowCount(); ++row)
                if (runGrid.GetItemText(row, stateColumn) != QStringLiteral("运行")) ++count;
            return count;
        };
        qxbench::WaitUntilShown(notRunning);
        if (notRunning() != 0) return state.SkipWithError("groups not running");

        CGridCtrl& grid = board->Grid();
        grid.FlushNow();
        runGrid.FlushNow();
        QCoreApplication::processEvents();
        const int bidColumn = 1;
        const int visibleRows = std::min(grid.GetRowCount() - 1, grid.rowAt(grid.viewport()->height() - 1) + 1);
        const int runVisibleRows = std::min(runGrid.GetRowCount() - 1, runGrid.rowAt(runGrid.viewport()->height() - 1) + 1);

        // The board: send time of quote n of leg k at sent[k * kRing + n % kRing].
        std::vector<std::atomic<int64_t>> sent(static_cast<size_t>(kLegs) * kRing);
        std::vector<int> shownNumber(static_cast<size_t>(visibleRows) + 1, 0);
        std::vector<int64_t> flushed;
        std::vector<int64_t> latencies;
        latencies.reserve(1 << 18);
        int paints = 0;
        QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &grid, [&] {
            for (int r = 1; r <= visibleRows; ++r) {
                const int n = QuoteNumberShown(grid.GetItemText(r, bidColumn));
                if (n > shownNumber[static_cast<size_t>(r)]) {
                    shownNumber[static_cast<size_t>(r)] = n;
                    flushed.push_back(sent[static_cast<size_t>(r - 1) * kRing + n % kRing].load());
                }
            }
        });
        app.m_pWatched = grid.viewport();
        app.m_OnPainted = [&] {
            ++paints;
            const int64_t now = NowNs();
            for (int64_t t : flushed) latencies.push_back(now - t);
            flushed.clear();
        };

        // The run view: a row in view paused or resumed, its time until the new state shows.
        std::vector<QString> shownState(static_cast<size_t>(runVisibleRows) + 1, QStringLiteral("运行"));
        std::vector<int64_t> toggled(static_cast<size_t>(runVisibleRows) + 1, 0);
        std::vector<int64_t> runFlushed;
        std::vector<int64_t> runLatencies;
        int runPaints = 0;
        QObject::connect(runGrid.model(), &QAbstractItemModel::dataChanged, &runGrid, [&] {
            for (int r = 1; r <= runVisibleRows; ++r) {
                const QString now = runGrid.GetItemText(r, stateColumn);
                if (now == shownState[static_cast<size_t>(r)]) continue;
                shownState[static_cast<size_t>(r)] = now;
                if (toggled[static_cast<size_t>(r)] != 0) runFlushed.push_back(toggled[static_cast<size_t>(r)]);
                toggled[static_cast<size_t>(r)] = 0;
            }
        });
        app.m_pSecondWatched = runGrid.viewport();
        app.m_OnSecondPainted = [&] {
            ++runPaints;
            const int64_t now = NowNs();
            for (int64_t t : runFlushed) runLatencies.push_back(now - t);
            runFlushed.clear();
        };
        int nextToggle = 0;
        QTimer trader;
        QObject::connect(&trader, &QTimer::timeout, [&] {
            // Each row in view in turn; one whose last change has not shown yet waits its turn.
            const int row = 1 + nextToggle++ % runVisibleRows;
            if (toggled[static_cast<size_t>(row)] != 0) return;
            toggled[static_cast<size_t>(row)] = NowNs();
            engine->PauseResumeGroup(run->GroupOfRow(row));
        });
        trader.start(100);

        std::vector<int> numbers(kLegs, 0);
        const long long changes0 = frame.m_nChanges.load();
        const int perMs = std::max(1, kLegs * kQuotesPerLegPerS / 1000);
        int k = 0;
        const qxbench::TLoopTimes times = qxbench::RunEventLoopFeeding(kRun, std::chrono::milliseconds(1), [&](int) {
            for (int i = 0; i < perMs; ++i, k = (k + kStride) % kLegs) {
                CKTQuot& q = quotes[static_cast<size_t>(k)];
                const int n = ++numbers[static_cast<size_t>(k)];
                q.BidPrice1 = kBidBase + n;
                q.LastPrice = q.BidPrice1;
                sent[static_cast<size_t>(k) * kRing + n % kRing].store(NowNs());
                store->OnQuot(&q);
            }
        });
        trader.stop();
        const double changesPerS = double(frame.m_nChanges.load() - changes0) / (times.wallNs / 1e9);

        // The last round: every leg once more, then every row must show its leg 1's last bid.
        for (int k = 0; k < kLegs; ++k) {
            CKTQuot& q = quotes[static_cast<size_t>(k)];
            const int n = ++numbers[static_cast<size_t>(k)];
            q.BidPrice1 = kBidBase + n;
            sent[static_cast<size_t>(k) * kRing + n % kRing].store(NowNs());
            store->OnQuot(&q);
        }
        const auto missing = [&] {
            int count = 0;
            for (int k = 0; k < kLegs; ++k)
                if (QuoteNumberShown(grid.GetItemText(board->RowOf(Leg(k) + "-" + Leg(k + 1)), bidColumn)) !=
                    numbers[static_cast<size_t>(k)])
                    ++count;
            return count;
        };
        qxbench::WaitUntilShown(missing);
        if (const char* grab = std::getenv("QX_ARBITRAGE_GRAB"); grab != nullptr && *grab != '\0') {
            grid.FlushNow();
            runGrid.FlushNow();
            board->grab().save(QString::fromLocal8Bit(grab) + "-board.png");
            run->grab().save(QString::fromLocal8Bit(grab) + "-run.png");
        }
        app.m_OnSecondPainted = nullptr;
        app.m_pSecondWatched = nullptr;
        qxbench::ReportShown(state, times, latencies, paints);
        std::sort(runLatencies.begin(), runLatencies.end());
        state.counters["run_shown_p50_ms"] = Percentile(runLatencies, 0.5);
        state.counters["run_shown_p99_ms"] = Percentile(runLatencies, 0.99);
        state.counters["run_shown_max_ms"] = runLatencies.empty() ? 0 : runLatencies.back() / 1e6;
        state.counters["run_shown_samples"] = double(runLatencies.size());
        state.counters["run_paints_per_s"] = runPaints / (times.wallNs / 1e9);
        state.counters["group_changes_per_s"] = changesPerS;
        state.counters["visible_rows"] = visibleRows;
        state.counters["run_visible_rows"] = runVisibleRows;
        state.counters["last_missing"] = missing();
        state.counters["goal_ui_busy_pct"] = kGoalUiBusyPct;
        state.counters["goal_shown_p50_ms"] = kGoalShownP50Ms;
        const double busy = state.counters["ui_busy_pct"];
        const double p50 = state.counters["shown_p50_ms"];
        const double runP50 = state.counters["run_shown_p50_ms"];
        const auto verdict = [](bool holds) { return holds ? "holds" : "NOT MET"; };
        std::fprintf(stderr,
                     "%d instruments, %zu running groups, %.0f group changes/s: UI busy %.1f %% (goal < %.0f: %s), board shown "
                     "p50 %.1f ms (goal < %.0f: %s), run view shown p50 %.1f ms (goal < %.0f: %s), last quote missing %d\n",
                     kLegs, groupIDs.size(), changesPerS, busy, kGoalUiBusyPct, verdict(busy < kGoalUiBusyPct), p50,
                     kGoalShownP50Ms, verdict(p50 < kGoalShownP50Ms), runP50, kGoalShownP50Ms,
                     verdict(runP50 < kGoalShownP50Ms), missing());
        // The groups' threads stop before the windows and the frame they post to go.
        engine->Release();
        QCoreApplication::processEvents();
        run.reset();
        board.reset();
        engine.reset();
        store->StopMarketData();
    }
}
BENCHMARK(BM_ArbitrageWindows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
