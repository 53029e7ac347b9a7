// The list grid under a quote load, offscreen: 5,000 rows x 25 columns, two worker threads
// writing cells at a fixed total rate (in bursts every millisecond) while the UI thread runs
// its event loop and repaints.
//
// Rows:
//   BM_GridUpdates/R   R cell updates a second for 4 s.
// Counters:
//   ui_busy_pct        the UI thread's CPU time over the wall time of the run
//   latency_p50_ms,    from a write of a cell in view to the end of the
//   latency_p99_ms     repaint that shows it
//   paints_per_s       repaints of the grid's viewport
//   paint_cpu_ms       the UI thread's CPU time in one repaint
//   updates_per_s      writes done
#include <benchmark/benchmark.h>

#include "BenchClocks.h"
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "ui/GridCtrl.h"

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 25;
constexpr int kWorkers = 2;
constexpr auto kRun = std::chrono::seconds(4);

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

using qxbench::NowNs;
using qxbench::ThreadCpuNs;

// What the writers did, by sequence number: set under the grid's lock with the write.
struct TWrites {
    explicit TWrites(size_t capacity) : timeNs(capacity), visible(capacity) {}
    std::vector<int64_t> timeNs;
    std::vector<uint8_t> visible;
    std::atomic<uint32_t> count{0};
};

class CBenchGrid : public CGridCtrl {
  public:
    explicit CBenchGrid(TWrites& writes) : m_writes(writes) {
        // The flush emits under the grid's lock: every write counted so far is in it.
        connect(model(), &QAbstractItemModel::dataChanged, this,
                [this] { m_flushed = m_writes.count.load(std::memory_order_relaxed); });
        m_latenciesNs.reserve(1 << 20);
    }

    std::vector<int64_t> m_latenciesNs;
    int m_paints = 0;
    int64_t m_paintCpuNs = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        const int64_t start = ThreadCpuNs();
        CGridCtrl::paintEvent(event);
        m_paintCpuNs += ThreadCpuNs() - start;
        ++m_paints;
        const int64_t now = NowNs();
        for (uint32_t s = m_painted; s < m_flushed; ++s)
            if (m_writes.visible[s]) m_latenciesNs.push_back(now - m_writes.timeNs[s]);
        m_painted = m_flushed;
    }

  private:
    TWrites& m_writes;
    uint32_t m_flushed = 0;
    uint32_t m_painted = 0;
};

void BM_GridUpdates(benchmark::State& state) {
    App();
    const int rate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TWrites writes(static_cast<size_t>(rate) * 6 + 1024);
        CBenchGrid grid(writes);
        grid.resize(1600, 900);
        grid.SetFixedRowCount(1);
        grid.SetColumnCount(kColumns);
        grid.SetRowCount(kRows + 1);
        for (int c = 0; c < kColumns; ++c) grid.SetItemText(0, c, QStringLiteral("列%1").arg(c));
        for (int r = 1; r <= kRows; ++r) {
            grid.SetItemText(r, 0, QStringLiteral("c%1").arg(r, 5, 10, QLatin1Char('0')));
            for (int c = 1; c < kColumns; ++c) grid.SetItemText(r, c, QStringLiteral("0.00"));
        }
        grid.show();
        grid.FlushNow();
        QCoreApplication::processEvents();
        const int visibleRows = grid.rowAt(grid.viewport()->height() - 1) + 1;
        // The grid repaints only changed cells in view, so a write in view is one of these columns too.
        const int visibleColumns = grid.columnAt(grid.viewport()->width() - 1) + 1;

        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                std::mt19937 random(static_cast<unsigned>(w + 1));
                std::uniform_int_distribution<int> row(1, kRows);
                std::uniform_int_distribution<int> column(1, kColumns - 1);
                const int perMs = rate / kWorkers / 1000;
                auto next = std::chrono::steady_clock::now();
                double price = 1000.0;
                while (!stop.load()) {
                    for (int i = 0; i < perMs; ++i) {
                        const int r = row(random);
                        const QString text = QString::number(price += 0.25, 'f', 2);
                        std::lock_guard lock(grid.Lock());
                        const int c = column(random);
                        grid.SetItemText(r, c, text);
                        const uint32_t s = writes.count.load(std::memory_order_relaxed);
                        if (s < writes.timeNs.size()) {
                            writes.timeNs[s] = NowNs();
                            writes.visible[s] = r <= visibleRows && c < visibleColumns;
                            writes.count.store(s + 1, std::memory_order_relaxed);
                        }
                    }
                    next += std::chrono::milliseconds(1);
                    std::this_thread::sleep_until(next);
                }
            });
        }

        const int64_t cpu0 = ThreadCpuNs();
        const int64_t wall0 = NowNs();
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kRun), &App(), [] { QCoreApplication::exit(); });
        QCoreApplication::exec();
        const double wallNs = double(NowNs() - wall0);
        const double cpuNs = double(ThreadCpuNs() - cpu0);
        stop = true;
        for (auto& t : workers) t.join();

        auto& lat = grid.m_latenciesNs;
        std::sort(lat.begin(), lat.end());
        auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, size_t(p * lat.size()))] / 1e6; };
        state.counters["ui_busy_pct"] = 100.0 * cpuNs / wallNs;
        state.counters["latency_p50_ms"] = pct(0.50);
        state.counters["latency_p99_ms"] = pct(0.99);
        state.counters["latency_samples"] = double(lat.size());
        state.counters["paints_per_s"] = grid.m_paints / (wallNs / 1e9);
        state.counters["paint_cpu_ms"] = grid.m_paints ? grid.m_paintCpuNs / 1e6 / grid.m_paints : 0.0;
        state.counters["updates_per_s"] = writes.count.load() / (wallNs / 1e9);
        state.counters["visible_rows"] = visibleRows;
        state.counters["visible_columns"] = visibleColumns;
    }
}
BENCHMARK(BM_GridUpdates)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
