/*
 * Drives the program from environment variables: one function fills in the login dialog and
 * presses its button, the other polls the store from a timer until the main window is worth a
 * picture, writes it and ends the program. Both take their variables through the same helper,
 * which copies, wipes and removes them. They run on the UI thread and find widgets by object name,
 * so renaming a widget disables the step that needs it.
 */
#include "login/DemoSupport.h"

#include <glog/logging.h>
#include <stdlib.h>
#include <string.h>

#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "login/LoginDialog.h"

namespace {

// The variable's value, taken out of the environment.
std::string TakeEnvironment(const char* name) {
    // The pointer leads into the environment's own memory, so the value is copied first, then
    // overwritten there, and the name removed last; unsetenv alone would not erase the characters.
    const char* value = ::getenv(name);
    if (value == nullptr) return {};
    std::string text(value);
    explicit_bzero(const_cast<char*>(value), text.size());
    ::unsetenv(name);
    return text;
}

// With data and, when quotes flow, the first of them; the bound keeps a window without
// quote consumers from waiting for ever.
constexpr int kQuoteWaitMs = 5000;
// Past this the wait ends even without data, and the program exits with 1.
constexpr int kGiveUpMs = 60000;

bool HasQuotes(CSystemData* store) {
    std::shared_lock lock(store->m_SnapshotLock);
    return store->m_Snapshots.AnyQuote();
}

// Beside FILE ("x.png"), with a user strategy: its pane as "x-tactic-pane.png" and the quote
// board's row menu, opened on the first row, as "x-tactic-menu.png".
void WriteStrategyShots(QMainWindow* window, const QString& file) {
    // No such pane means no user strategy, and neither extra picture is written.
    auto* pane = window->findChild<QDockWidget*>(QStringLiteral("pane101"));
    if (pane == nullptr) return;
    QString stem = file;
    if (stem.endsWith(QStringLiteral(".png"))) stem.chop(4);
    pane->grab().save(stem + QStringLiteral("-tactic-pane.png"), "PNG");
    auto* views = window->findChild<QTabWidget*>(QStringLiteral("views"));
    QWidget* board = views != nullptr ? views->currentWidget() : nullptr;
    auto* grid = board != nullptr ? board->findChild<QTableView*>() : nullptr;
    if (grid == nullptr || grid->model() == nullptr || grid->model()->rowCount() == 0) return;
    const QPoint row = grid->visualRect(grid->model()->index(0, 1)).center();
    // Stands in for a right click. The menu has to be open without blocking when the emit returns,
    // because the loop below finds it among the visible top-level widgets.
    emit grid->customContextMenuRequested(row);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (menu == nullptr || !menu->isVisible()) continue;
        menu->grab().save(stem + QStringLiteral("-tactic-menu.png"), "PNG");
        menu->close();
    }
}

}  // namespace

// Both variables are taken before the user is tested, so a password given without a user still
// leaves the environment.
void StartDemoLogin(CLoginDialog& dialog) {
    const std::string user = TakeEnvironment("QX_DEMO_USER");
    std::string password = TakeEnvironment("QX_DEMO_PASSWORD");
    if (user.empty()) return;
    auto* userEdit = dialog.findChild<QLineEdit*>(QStringLiteral("userID"));
    auto* passwordEdit = dialog.findChild<QLineEdit*>(QStringLiteral("password"));
    auto* login = dialog.findChild<QPushButton*>(QStringLiteral("login"));
    if (userEdit == nullptr || passwordEdit == nullptr || login == nullptr) return;
    userEdit->setText(QString::fromStdString(user));
    passwordEdit->setText(QString::fromStdString(password));
    explicit_bzero(password.data(), password.size());
    // The click waits for the event loop, so it arrives once the dialog is running and not inside
    // this call.
    QTimer::singleShot(0, login, &QPushButton::click);
}

void StartDemoScreenshot(QMainWindow* window) {
    const std::string file = TakeEnvironment("QX_DEMO_SCREENSHOT");
    if (file.empty() || window == nullptr) return;
    auto* timer = new QTimer(window);
    // Shared with the lambda, since the ticks come after this function has returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, file] {
        CSystemData* store = g_pSystemData;
        const bool data = store != nullptr && store->m_bInitDataReady.load() != 0;
        const qint64 elapsed = clock->elapsed();
        // With data but no quote, a tick at 3000 ms waits and one at 5000 ms goes on; without data
        // the ticks wait until 60000 ms, then go on to fail.
        if (elapsed < kGiveUpMs && (!data || (!HasQuotes(store) && elapsed < kQuoteWaitMs))) return;
        timer->stop();
        const QImage image = window->grab().toImage();
        const bool written =
            data && !image.isNull() && image.save(QString::fromStdString(file), "PNG");
        if (!written) LOG(ERROR) << "demo: the main window was not written to " << file;
        if (written) WriteStrategyShots(window, QString::fromStdString(file));
        QApplication::exit(written ? 0 : 1);
    });
    timer->start(100);
}
