#pragma once
// The application of a window benchmark, offscreen, that stamps the end of every repaint of
// one watched widget.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <functional>

#include "BenchClocks.h"

namespace qxbench {

class CBenchApp : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool result = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint && receiver == m_pWatched && m_OnPainted) m_OnPainted();
        return result;
    }
    QObject* m_pWatched = nullptr;
    std::function<void()> m_OnPainted;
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

}  // namespace qxbench
