#pragma once
// The application of a window benchmark, offscreen, that stamps the end of every repaint of
// one watched widget.

#include <QApplication>
#include <QEvent>
#include <functional>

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

}  // namespace qxbench
