#pragma once
// The application of a window benchmark, offscreen, that stamps the end of every repaint of
// one watched widget.

#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchClocks.h"

namespace qxbench {

class CBenchApp : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool result = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint && receiver == m_pWatched && m_OnPainted) m_OnPainted();
        if (event->type() == QEvent::Paint && receiver == m_pSecondWatched && m_OnSecondPainted) m_OnSecondPainted();
        return result;
    }
    QObject* m_pWatched = nullptr;
    std::function<void()> m_OnPainted;
    // A second window of the same bench, watched the same way.
    QObject* m_pSecondWatched = nullptr;
    std::function<void()> m_OnSecondPainted;
};

// The process's one application, made on first use.
inline CBenchApp& BenchApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static CBenchApp* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new CBenchApp(argc, argv);
    }();
    return *app;
}

// The run's own working folder (under the temporary folder, named after `name`) with
// "customize/", the working folder while it lives, removed afterwards.
class CBenchFolder {
  public:
    explicit CBenchFolder(const char* name) : m_Old(std::filesystem::current_path()) {
        m_Folder = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
        std::filesystem::current_path(mkdtemp(m_Folder.data()));
        std::filesystem::create_directories("customize");
    }
    ~CBenchFolder() {
        std::filesystem::current_path(m_Old);
        std::filesystem::remove_all(m_Folder);
    }

  private:
    std::filesystem::path m_Old;
    std::string m_Folder;
};

// Runs the UI thread's event loop for `run`: the wall time and the UI thread's CPU time.
struct TLoopTimes {
    double wallNs = 0;
    double cpuNs = 0;
};
inline TLoopTimes RunEventLoopFor(std::chrono::milliseconds run) {
    const int64_t cpu0 = ThreadCpuNs();
    const int64_t wall0 = NowNs();
    QTimer::singleShot(run, &BenchApp(), [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    return {double(NowNs() - wall0), double(ThreadCpuNs() - cpu0)};
}

// Runs the UI thread's event loop for `run` while a feeder thread calls `tick(t)` every
// `period` (t = 0, 1, ...; the times kept even when a tick runs late).
inline TLoopTimes RunEventLoopFeeding(std::chrono::milliseconds run, std::chrono::microseconds period,
                                      const std::function<void(int)>& tick) {
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        auto next = std::chrono::steady_clock::now();
        for (int t = 0; !stop.load(); ++t) {
            tick(t);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    const TLoopTimes times = RunEventLoopFor(run);
    stop = true;
    feeder.join();
    return times;
}

// Runs the event loop until `missing` says that every last quote shows, 10 s at most.
inline void WaitUntilShown(const std::function<int()>& missing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (missing() > 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The counters both boards report: how busy the UI thread was, and how long a quote took
// from the store to the screen (latencies in ns; sorted here).
inline void ReportShown(benchmark::State& state, const TLoopTimes& times, std::vector<int64_t>& latencies,
                        int paints) {
    BenchApp().m_OnPainted = nullptr;
    BenchApp().m_pWatched = nullptr;
    std::sort(latencies.begin(), latencies.end());
    const auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))] / 1e6;
    };
    state.counters["ui_busy_pct"] = 100.0 * times.cpuNs / times.wallNs;
    state.counters["shown_p50_ms"] = pct(0.50);
    state.counters["shown_p99_ms"] = pct(0.99);
    state.counters["shown_max_ms"] = latencies.empty() ? 0 : latencies.back() / 1e6;
    state.counters["shown_samples"] = double(latencies.size());
    state.counters["paints_per_s"] = paints / (times.wallNs / 1e9);
}

}  // namespace qxbench
