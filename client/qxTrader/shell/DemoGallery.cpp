/*
 * Drives the running terminal through a table of windows, saves a picture of each one that comes
 * up, and checks it for misdecoded texts, cut columns and excess size. Each table row holds
 * callables that open or find a window. A timer-polled state machine first waits for data and
 * sends two orders through the order pane, then takes the rows in order: open, wait, picture,
 * close. Polling is what lets it go on while a modal dialog runs its own event loop. Findings go
 * to an index, a failure list and the process exit code.
 */
#include "shell/DemoGallery.h"

#include <glog/logging.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "boards/qxArbitrageMdView.h"
#include "boards/qxOptionMdView.h"
#include "boards/qxTraderView.h"
#include "core/CoreGlobals.h"
#include "core/FrameViews.h"
#include "core/SystemData.h"
#include "settings/Options.h"
#include "shell/AboutDlg.h"
#include "shell/FrameWindows.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "trading/ArbitrageRunDlg.h"
#include "trading/OrderPaneDialog.h"
#include "ui/DockablePaneCtrl.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

// --- The windows ---------------------------------------------------------------------------

// How a trader closes a window: Esc, or the frame's own part, which stays.
enum TClose { CLOSE_ESC, CLOSE_NONE };

// One row per window. `open` opens it as a trader does (it may run a modal loop); `shown`
// is the window to picture when it is a part of the frame (null: the window the opening made).
struct TGalleryWindow {
    // Also the picture's file name and the first field of its index line, so two rows with one
    // name would overwrite each other's picture. Read as Latin-1.
    const char* name;
    // Null for a part of the frame that needs no action. When both are set, `shown` is called
    // first and this follows from a zero timer.
    std::function<void(CMainFrame&)> open;
    TClose close = CLOSE_ESC;
    // A null result is recorded as "not there" and the run goes on with the next row.
    std::function<QWidget*(CMainFrame&)> shown{};
    std::function<void(CMainFrame&)> after{};  // once the picture is taken
    std::function<bool(CMainFrame&)> ready{};  // what the picture waits for (null: nothing)
    bool logRows = false;  // rows of a log, whose lines may run past their column
};

// The id goes through the frame's own command handler. If the command shows a modal window, the
// call returns only after that window closes.
std::function<void(CMainFrame&)> Command(int id) {
    return [id](CMainFrame& frame) { frame.OnCommand(id); };
}

// A dock of the frame, in front of the docks that share its place.
std::function<QWidget*(CMainFrame&)> Dock(int id) {
    // Only the id is captured. The dock is looked up when the row is reached, so the table can be
    // built without touching the frame.
    return [id](CMainFrame& frame) -> QWidget* {
        CDockablePaneCtrl* dock = frame.Pane(id);
        if (dock == nullptr) return nullptr;
        dock->show();
        dock->raise();
        return dock;
    };
}

// The tab `index` of the first tab widget inside the dock.
std::function<QWidget*(CMainFrame&)> DockTab(int id, int index) {
    // Calls Dock first, so the dock is already shown and raised when its tab changes. A missing
    // dock, tab widget or tab gives null, which is reported instead of picturing whatever tab was
    // in front.
    return [id, index](CMainFrame& frame) -> QWidget* {
        QWidget* dock = Dock(id)(frame);
        auto* tabs = dock != nullptr ? dock->findChild<QTabWidget*>() : nullptr;
        if (tabs == nullptr || index >= tabs->count()) return nullptr;
        tabs->setCurrentIndex(index);
        return dock;
    };
}

// Brings the board's tab to the front and returns the whole frame, so the picture shows the board
// with the docks around it. The index counts from 0.
std::function<QWidget*(CMainFrame&)> Board(int index) {
    return [index](CMainFrame& frame) -> QWidget* {
        if (index >= frame.Views()->count()) return nullptr;
        frame.Views()->setCurrentIndex(index);
        return &frame;
    };
}

// The size is not put back. The table's three sizes run 1280x800, 1366x768, 1280x720, so the rows
// after them start from a frame last set to 1280x720.
std::function<QWidget*(CMainFrame&)> FrameAt(int width, int height) {
    return [width, height](CMainFrame& frame) -> QWidget* {
        frame.resize(width, height);
        return &frame;
    };
}

// The frame in another look; `after` puts the trader's own look back.
std::function<QWidget*(CMainFrame&)> FrameInLook(int look, std::shared_ptr<int> kept) {
    // `kept` is filled when the row runs, not when the table is built. It must be the same pointer
    // that LookBack gets, since that is how the old look reaches it.
    return [look, kept](CMainFrame& frame) -> QWidget* {
        *kept = frame.ApplicationLook();
        frame.OnCommand(look);
        return &frame;
    };
}
// Meant for a row's `after`, which runs once the picture is saved. Run earlier, it would picture
// the old look.
std::function<void(CMainFrame&)> LookBack(std::shared_ptr<int> kept) {
    return [kept](CMainFrame& frame) { frame.OnCommand(*kept); };
}

// The send prompt of an order (Esc: nothing is sent).
void OpenOrderPrompt(CMainFrame& frame) { SendFromOrderPane(frame, "rb2705", "buy", "open", "1", "3000", 1); }
// The box of a refused order: more closed than is held.
void OpenRefusal(CMainFrame& frame) { SendFromOrderPane(frame, "cu2702", "sell", "close", "100", "70000", 0); }

// An item of the quote board's right-click menu on its first row.
std::function<void(CMainFrame&)> QuoteBoardMenu(const char* item) {
    // Matches the item by its exact UTF-8 text, so renaming the menu item means changing the table
    // row too. Without a match nothing opens, and the row fails as "did not open" after 20
    // seconds.
    return [item](CMainFrame& frame) {
        frame.Views()->setCurrentIndex(0);
        auto* board = qobject_cast<CqxTraderView*>(frame.Views()->widget(0));
        if (board == nullptr) return;
        // A guarded pointer, because trigger() may run a dialog's event loop in which the menu can
        // be destroyed. The delete below then gets null and does nothing.
        QPointer<QMenu> menu = board->OpenContextMenu(1, 0, QPoint(), false);
        if (menu.isNull()) return;
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(item)) {
                action->trigger();
                break;
            }
        delete menu.data();
    };
}

// The order pane's "预埋/条件" button.
void OpenConditionOrder(CMainFrame& frame) {
    // With no such button nothing opens, and the wait for a new window ends in a failure.
    if (auto* button = frame.findChild<QAbstractButton*>(QStringLiteral("condition"))) button->click();
}

// The option board on the underlying of the demo's option chain.
std::function<QWidget*(CMainFrame&)> OptionBoard(int index) {
    return [index](CMainFrame& frame) -> QWidget* {
        QWidget* shown = Board(index)(frame);
        if (auto* board = qobject_cast<CqxOptionMdView*>(frame.Views()->currentWidget())) {
            // Setting a combo's index from code does not emit activated(), which Qt sends only for
            // a user's choice. It is emitted by hand so that the board's handlers for a user's
            // choice run. At least two entries are needed because entry 1 is chosen.
            for (QComboBox* combo : board->findChildren<QComboBox*>()) {
                if (combo->objectName() != QLatin1String("combo1199") || combo->count() < 2) continue;
                combo->setCurrentIndex(1);
                emit combo->activated(1);
            }
        }
        return shown;
    };
}

// The arbitrage board (the third tab), its first instrument selected.
CqxArbitrageMdView* ArbitrageBoard(CMainFrame& frame) {
    // A count of at least 3 is needed for tab index 2. Null comes back when the tab is missing or
    // holds another kind of view, and callers treat both alike.
    if (frame.Views()->count() < 3) return nullptr;
    frame.Views()->setCurrentIndex(2);
    auto* board = qobject_cast<CqxArbitrageMdView*>(frame.Views()->widget(2));
    if (board != nullptr) board->SelectRow(1);
    return board;
}

// A command of the arbitrage board's menu on its first instrument.
std::function<void(CMainFrame&)> ArbitrageBoardCommand(int id) {
    // Goes through ArbitrageBoard first, so the tab is in front and row 1 selected before the
    // command runs on them.
    return [id](CMainFrame& frame) {
        if (CqxArbitrageMdView* board = ArbitrageBoard(frame)) board->OnCommand(id);
    };
}

// The order list's stop-profit tab with its inner tab `index` (0 parameters, 1 orders) in front.
std::function<QWidget*(CMainFrame&)> StopProfitTab(int index) {
    return [index](CMainFrame& frame) -> QWidget* {
        QWidget* dock = DockTab(PANE_ORDER_LIST, ORDERS_STOP_PROFIT)(frame);
        // The inner tab widget is found by its object name, because the dock holds the outer tab
        // widget too and an unnamed search could return that one.
        auto* tabs = dock != nullptr ? dock->findChild<QTabWidget*>(QStringLiteral("tab1001")) : nullptr;
        if (tabs == nullptr || index >= tabs->count()) return nullptr;
        tabs->setCurrentIndex(index);
        return dock;
    };
}

// The parameter list's "设置": the parameter dialog of the quote board's instrument.
void OpenStopProfitSet(CMainFrame& frame) {
    // The call is made for its effect: it brings the parameter tab to the front before the button
    // is clicked. A null at any step of the chain ends in no click.
    QWidget* dock = StopProfitTab(0)(frame);
    auto* list = dock != nullptr ? dock->findChild<QWidget*>(QStringLiteral("stopProfitParams")) : nullptr;
    if (auto* button = list != nullptr ? list->findChild<QAbstractButton*>(QStringLiteral("set")) : nullptr)
        button->click();
}

}  // namespace

// Null when the frame has no such pane or the pane holds no run dialog. The functions that use the
// dialog look it up again on each call and keep no pointer to it.
CArbitrageRunDlg* ArbitrageRunView(CMainFrame& frame) {
    CDockablePaneCtrl* dock = frame.Pane(kArbitragePaneId);
    return dock != nullptr ? dock->findChild<CArbitrageRunDlg*>() : nullptr;
}

// Starts the group in row 1 and answers the question that may come up. It returns without doing
// anything when there is no dialog or no row 1, which takes a row count of at least 2.
void RunDemoGroup(CMainFrame& frame) {
    CArbitrageRunDlg* run = ArbitrageRunView(frame);
    if (run == nullptr || run->Grid().GetRowCount() < 2) return;
    run->OnCellClicked(1, run->ColumnOf(CArbitrageRunDlg::COLUMN_GROUP));
    // Queued before the command because a message box raised by ID_RUN would block inside it. The
    // box's own event loop then runs this timer, which presses Yes on visible boxes that have such
    // a button. With the run dialog as context, the timer is dropped if that dialog goes.
    QTimer::singleShot(0, run, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
    run->OnCommand(CArbitrageRunDlg::ID_RUN);
}

namespace {

// The group entered on real fills: running, with a volume to exit.
bool DemoGroupFilled(CMainFrame& frame) {
    // Polled on the ticks as the row's `ready`. It reads the grid's displayed texts, so a change
    // to the state wording or to how a zero volume is shown would change the answer. State "运行"
    // with volume "0" or an empty volume is still not filled.
    CArbitrageRunDlg* run = ArbitrageRunView(frame);
    if (run == nullptr || run->Grid().GetRowCount() < 2) return false;
    const QString state = run->Grid().GetItemText(1, run->ColumnOf(CArbitrageRunDlg::COLUMN_STATE));
    const QString volume = run->Grid().GetItemText(1, run->ColumnOf(CArbitrageRunDlg::COLUMN_OPEN_VOLUME));
    return state == QStringLiteral("运行") && !volume.isEmpty() && volume != QStringLiteral("0");
}

// The entry's figures, right of the dock's width: the trader scrolls to them.
QWidget* ArbitrageRunFigures(CMainFrame& frame) {
    // Does not start the group itself. It shows figures only because the table runs
    // "arbitrage-running" just before it.
    QWidget* dock = Dock(kArbitragePaneId)(frame);
    if (CArbitrageRunDlg* run = ArbitrageRunView(frame)) {
        QScrollBar* across = run->Grid().horizontalScrollBar();
        across->setValue(across->maximum());
    }
    return dock;
}

// Adding a window is one row here.
std::vector<TGalleryWindow> GalleryWindows() {
    // Shared by the dark-look row's two callables: one stores the trader's look in it, the other
    // reads it back. The order of the rows matters, since frame sizes, front tabs and the running
    // group carry over from one row to the next.
    auto look = std::make_shared<int>(0);
    return {
        {"frame", nullptr, CLOSE_NONE, FrameAt(1280, 800)},
        {"frame-1366x768", nullptr, CLOSE_NONE, FrameAt(1366, 768)},
        {"frame-1280x720", nullptr, CLOSE_NONE, FrameAt(1280, 720)},
        {"frame-dark", nullptr, CLOSE_NONE, FrameInLook(ID_LOOK_2007_BLACK, look), LookBack(look)},
        {"quote-board", nullptr, CLOSE_NONE, Board(0)},
        {"option-board", nullptr, CLOSE_NONE, OptionBoard(1)},
        {"arbitrage-board", nullptr, CLOSE_NONE, [](CMainFrame& frame) -> QWidget* {
             return ArbitrageBoard(frame) != nullptr ? &frame : nullptr;
         }},
        {"arbitrage-instrument", ArbitrageBoardCommand(CqxArbitrageMdView::ID_INSTRUMENT_SETTINGS)},
        {"arbitrage-group", ArbitrageBoardCommand(CqxArbitrageMdView::ID_ADD_GROUP)},
        {"arbitrage-run", nullptr, CLOSE_NONE, Dock(kArbitragePaneId)},
        {"arbitrage-running", RunDemoGroup, CLOSE_NONE, Dock(kArbitragePaneId), nullptr, DemoGroupFilled},
        {"arbitrage-running-figures", nullptr, CLOSE_NONE, ArbitrageRunFigures},
        {"order-entry", nullptr, CLOSE_NONE, Dock(PANE_ORDER_ENTRY)},
        {"orders-untraded", nullptr, CLOSE_NONE, DockTab(PANE_ORDER_LIST, ORDERS_UNTRADED)},
        {"orders-all", nullptr, CLOSE_NONE, DockTab(PANE_ORDER_LIST, ORDERS_ALL)},
        {"orders-condition", nullptr, CLOSE_NONE, DockTab(PANE_ORDER_LIST, ORDERS_CONDITION)},
        {"orders-stop-profit", nullptr, CLOSE_NONE, StopProfitTab(0)},
        {"orders-stop-profit-orders", nullptr, CLOSE_NONE, StopProfitTab(1)},
        {"stop-profit-set", OpenStopProfitSet},
        {"orders-quote", nullptr, CLOSE_NONE, DockTab(PANE_ORDER_LIST, ORDERS_QUOTE)},
        {"orders-rfq", nullptr, CLOSE_NONE, DockTab(PANE_ORDER_LIST, ORDERS_RFQ)},
        {"positions", nullptr, CLOSE_NONE, Dock(PANE_PUBLIC_FIRST + PUBLIC_POSITIONS)},
        {"trades", nullptr, CLOSE_NONE, Dock(PANE_PUBLIC_FIRST + PUBLIC_TRADES)},
        {"funds", nullptr, CLOSE_NONE, Dock(PANE_PUBLIC_FIRST + PUBLIC_FUNDS)},
        {"messages", nullptr, CLOSE_NONE, Dock(PANE_PUBLIC_FIRST + PUBLIC_MESSAGES), nullptr, nullptr, true},
        {"rfq-notices", nullptr, CLOSE_NONE, Dock(PANE_PUBLIC_FIRST + PUBLIC_RFQ_NOTICES)},
        {"order-prompt", OpenOrderPrompt},
        {"order-refused", OpenRefusal},
        {"condition-order", OpenConditionOrder},
        {"own-instruments", QuoteBoardMenu("设置自选合约")},
        {"column-settings", QuoteBoardMenu("表格列设置")},
        {"trade-authority", Command(ID_TRADE_AUTHORITY)},
        {"password", Command(ID_PASSWORD_MODIFY)},
        {"query-order", Command(ID_QUERY_ORDER)},
        {"query-trade", Command(ID_QUERY_TRADE)},
        {"query-stock", Command(ID_QUERY_STOCK)},
        {"query-spd-apply", Command(ID_QUERY_SPD_APPLY)},
        {"query-comb-position", Command(ID_QUERY_COMB_POSITION)},
        {"pane-lock", Command(ID_PANE_LOCK)},
        {"options", Command(ID_VIEW_OPTIONS)},
        {"hotkeys", Command(ID_HOTKEY_SETTINGS)},
        {"neutral-declaration", Command(ID_NEUTRAL_DECLARATION)},
        {"deferred-declaration", Command(ID_DEFERRED_DECLARATION)},
        {"spd-apply", Command(ID_SPD_APPLY)},
        {"bilateral-offer", Command(ID_BILATERAL_OFFER)},
        {"rfq", Command(ID_RFQ)},
        {"about", Command(ID_APP_ABOUT)},
    };
}

// --- The checks ----------------------------------------------------------------------------

// Every text the window shows a trader: its title, labels, buttons, boxes, tabs and the
// header and first rows of its grids.
QStringList ShownTexts(QWidget* window) {
    // Hidden children are included, so a text on a tab that is not in front is checked as well.
    // Grid cells are not gathered here; Capture adds them from FirstRows.
    QStringList texts{window->windowTitle()};
    for (auto* w : window->findChildren<QLabel*>()) texts << w->text();
    for (auto* w : window->findChildren<QAbstractButton*>()) texts << w->text();
    for (auto* w : window->findChildren<QLineEdit*>()) texts << w->text();
    for (auto* w : window->findChildren<QGroupBox*>()) texts << w->title();
    for (auto* w : window->findChildren<QComboBox*>())
        for (int i = 0; i < w->count(); ++i) texts << w->itemText(i);
    for (auto* w : window->findChildren<QTabBar*>())
        for (int i = 0; i < w->count(); ++i) texts << w->tabText(i);
    for (auto* w : window->findChildren<QDockWidget*>()) texts << w->windowTitle();
    return texts;
}

// The first rows of the window's shown grids, one line per grid: its cells, "|" between.
QStringList FirstRows(QWidget* window, int rows) {
    // A grid with two or more rows gives three lines when `rows` is 2: the header and two rows.
    // Hidden grids are skipped, unlike the widgets in ShownTexts.
    QStringList lines;
    for (auto* view : window->findChildren<QTableView*>()) {
        if (!view->isVisible() || view->model() == nullptr) continue;
        const QAbstractItemModel* model = view->model();
        QStringList header;
        for (int c = 0; c < model->columnCount(); ++c)
            header << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        lines << header.join(QLatin1Char('|'));
        for (int r = 0; r < std::min(rows, model->rowCount()); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
            lines << cells.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// One filled grid is enough, shown or hidden. This only ends the wait for a query's answer early.
bool HasRows(QWidget* window) {
    for (auto* view : window->findChildren<QTableView*>())
        if (view->model() != nullptr && view->model()->rowCount() > 0) return true;
    return false;
}

// The windows shown now, other than the main frame.
std::set<QWidget*> ShownWindows() {
    // Open takes this set before a window opens and WaitShown compares it with a later one. Popups
    // and tooltips are left out so that a menu or a drop-down list is not taken for the new
    // window.
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w) == nullptr && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip)
            shown.insert(w);
    return shown;
}

// --- The run -------------------------------------------------------------------------------

bool HasQuotes(CSystemData* store) {
    // The shared lock covers the scan of the snapshots, so the result describes the moment of the
    // call only.
    std::shared_lock lock(store->m_SnapshotLock);
    return store->m_Snapshots.AnyQuote();
}

// Bounds that keep a window that never comes or never goes from holding the run for ever.
constexpr qint64 kDataWaitMs = 60000;
// Applied twice for a window that is opened and closed: once to its appearing and once, from a
// fresh start, to its closing.
constexpr qint64 kWindowWaitMs = 20000;
// A query with nothing to answer shows no rows: the picture is taken without them.
constexpr qint64 kAnswerWaitMs = 5000;

// The frame owns this object as its QObject parent. Its work is done from timer ticks, so each
// step must return quickly and leave its state in the members for the next tick.
class CGallery : public QObject {
  public:
    // Creates the folder before opening the index in it, and starts the clock before the timer
    // because the phase bounds are measured on that clock. Ticks come every 20 ms.
    CGallery(CMainFrame* frame, QString folder)
        : QObject(frame), m_pFrame(frame), m_Folder(std::move(folder)), m_Windows(GalleryWindows()) {
        QDir().mkpath(m_Folder);
        m_Index.setFileName(m_Folder + QStringLiteral("/index.tsv"));
        m_Index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        connect(&m_Tick, &QTimer::timeout, this, [this] { Tick(); });
        m_Clock.start();
        m_Tick.start(20);
    }

  private:
    // The first three run once. Then NEXT, WAIT_SHOWN and WAIT_CLOSED repeat per row, with
    // WAIT_CLOSED skipped for parts of the frame. DONE is entered only from Finish.
    enum TPhase { WAIT_DATA, PLACE_ORDERS, WAIT_ORDERS, NEXT, WAIT_SHOWN, WAIT_CLOSED, DONE };

    // Records the fault and returns, so one bad window does not end the run. Any entry here makes
    // the exit code 1.
    void Fail(const QString& what) {
        LOG(ERROR) << "gallery: " << what.toStdString();
        m_Failures << what;
    }

    bool TimedOut(qint64 bound) const { return m_Clock.elapsed() - m_nPhaseStart > bound; }
    // Restarts the time bound as well, so phases must be changed through here and not by setting
    // m_Phase.
    void Enter(TPhase phase) {
        m_Phase = phase;
        m_nPhaseStart = m_Clock.elapsed();
    }

    void Tick() {
        CSystemData* store = g_pSystemData;
        switch (m_Phase) {
            case WAIT_DATA:
                // Initial data, at least one position and at least one quote are needed before
                // anything is typed. Without them for 60 seconds the run ends with a failure and
                // no pictures.
                if (store != nullptr && store->m_bInitDataReady.load() != 0 && store->GetPositionCount() > 0 &&
                    HasQuotes(store))
                    Enter(PLACE_ORDERS);
                else if (TimedOut(kDataWaitMs))
                    Finish(QStringLiteral("no data from the front"));
                return;
            case PLACE_ORDERS:
                PlaceOrders();
                Enter(WAIT_ORDERS);
                return;
            case WAIT_ORDERS:
                // One trade is enough, whichever order it came from. A timeout here is only
                // recorded, since the remaining windows can still be pictured.
                if (store->GetTradeAt(0) != nullptr) Enter(NEXT);
                else if (TimedOut(kDataWaitMs)) {
                    Fail(QStringLiteral("the orders of the order pane did not trade"));
                    Enter(NEXT);
                }
                return;
            case NEXT:
                if (m_nNext >= m_Windows.size()) {
                    Finish({});
                    return;
                }
                // The index advances before the row is handled, so a row that fails is not tried
                // again.
                Open(m_Windows[m_nNext++]);
                return;
            case WAIT_SHOWN:
                WaitShown();
                return;
            case WAIT_CLOSED:
                // A window that was hidden and one that was deleted both count as closed; the
                // guarded pointer tells the second case.
                if (m_pOpen.isNull() || !m_pOpen->isVisible()) Enter(NEXT);
                else if (TimedOut(kWindowWaitMs)) {
                    Fail(QStringLiteral("%1: does not close with Esc").arg(QString::fromLatin1(m_pCurrent->name)));
                    m_pOpen->close();
                    Enter(NEXT);
                }
                return;
            case DONE:
                return;
        }
    }

    // A resting buy far below the market and a buy that crosses it, on the first futures
    // instrument of the demo.
    void PlaceOrders() {
        // The low order gives the untraded list something to show and the crossing one gives the
        // trade that WAIT_ORDERS waits for. A send prompt of 0 is passed for both.
        SendFromOrderPane(*m_pFrame, "rb2705", "buy", "open", "1", "3000", 0);
        SendFromOrderPane(*m_pFrame, "rb2705", "buy", "open", "1", "4000", 0);
    }

    void Open(const TGalleryWindow& window) {
        // This pointer and the reference captured below stay valid because m_Windows is not
        // changed after construction.
        m_pCurrent = &window;
        // Must be taken before anything opens, or the new window would count as an old one and
        // never be found.
        m_Before = ShownWindows();
        m_pOpen = nullptr;
        if (window.shown) {
            m_pOpen = window.shown(*m_pFrame);
            if (m_pOpen.isNull()) {
                Fail(QStringLiteral("%1: not there").arg(QString::fromLatin1(window.name)));
                Enter(NEXT);
                return;
            }
        }
        Enter(WAIT_SHOWN);
        // A modal window runs its own loop inside `open`; the ticks go on in it.
        if (window.open) QTimer::singleShot(0, m_pFrame, [this, &window] { window.open(*m_pFrame); });
    }

    // Needs at least two ticks per window. The first finds it, presses its query button if it has
    // one and notes the time; later ones wait for the answer and for `ready`, then picture it and
    // send Esc.
    void WaitShown() {
        const QString name = QString::fromLatin1(m_pCurrent->name);
        if (m_pOpen.isNull()) {
            for (QWidget* w : ShownWindows())
                if (!m_Before.count(w)) m_pOpen = w;
            if (m_pOpen.isNull()) {
                if (TimedOut(kWindowWaitMs)) {
                    Fail(name + QStringLiteral(": did not open"));
                    Enter(NEXT);
                }
                return;
            }
        }
        // A query window asks the front first, as a trader does, and is pictured with the
        // answer (or with none, once the bound is reached).
        if (!m_bSettled) {
            m_bSettled = true;
            m_bAsked = false;
            for (auto* button : m_pOpen->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("查询") && button->isEnabled()) {
                    button->click();
                    m_bAsked = true;
                    break;
                }
            m_nShownAt = m_Clock.elapsed();
            return;
        }
        // Without a query button this test passes at once. With one, a grid that stays empty is
        // pictured 5000 ms after the click, and a grid with rows on the next tick.
        if (m_bAsked && !HasRows(m_pOpen) && m_Clock.elapsed() - m_nShownAt < kAnswerWaitMs) return;
        // This bound is 60 seconds from m_nShownAt. On timeout the fault is recorded and the
        // picture is still taken, which shows what the window looked like.
        if (m_pCurrent->ready && !m_pCurrent->ready(*m_pFrame)) {
            if (m_Clock.elapsed() - m_nShownAt < kDataWaitMs) return;
            Fail(name + QStringLiteral(": what it shows did not come"));
        }
        // Cleared for the next row; left set, that row would skip its query and its settling tick.
        m_bSettled = false;
        Capture(name, m_pOpen);
        if (m_pCurrent->after) m_pCurrent->after(*m_pFrame);
        if (m_pCurrent->close == CLOSE_NONE) {
            Enter(NEXT);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the child with the focus, as a real one would, and Qt passes it up
        // through the parents if the child ignores it. Without a focused child the window itself
        // gets it.
        QWidget* target = m_pOpen->focusWidget() != nullptr ? m_pOpen->focusWidget() : m_pOpen.data();
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        Enter(WAIT_CLOSED);
    }

    // Flushes the grids first, then grabs, then reads the texts, so that picture and checks see
    // the same content. Faults are recorded and do not stop the later checks.
    void Capture(const QString& name, QWidget* window) {
        // What the grids' writers changed is drawn now, not on their next frame.
        for (CGridCtrl* grid : window->findChildren<CGridCtrl*>()) grid->FlushNow();
        if (!window->grab().save(m_Folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"))
            Fail(name + QStringLiteral(": picture not written"));
        const QStringList rows = FirstRows(window, 2);
        // One tab-separated line: name, title, width x height, then the grid lines joined by " /
        // ".
        QTextStream(&m_Index) << name << '\t' << window->windowTitle() << '\t' << window->width() << 'x'
                              << window->height() << '\t' << rows.join(QStringLiteral(" / ")) << '\n';
        // A fault of a pane shows in every picture of the frame: it is told once.
        const auto once = [this, &name](const QString& fault) {
            // insert() reports whether the text is new, so a fault found again in a later picture
            // is not repeated. The name recorded is that of the first window showing it.
            if (m_Told.insert(fault).second) Fail(name + QStringLiteral(": ") + fault);
        };
        for (const QString& text : ShownTexts(window) + rows)
            if (IsMisdecoded(text)) once(QStringLiteral("misread text \"") + text + QLatin1Char('"'));
        // Only separate windows are measured. Docks are parts of the frame, and the frame's size
        // is set by the table rows.
        if (window != m_pFrame && window->isWindow() && (window->width() > 1366 || window->height() > 768))
            Fail(QStringLiteral("%1: %2 x %3, larger than 1366 x 768").arg(name).arg(window->width()).arg(window->height()));
        // With 0 rows only the headers are measured, which is what a log grid needs because its
        // lines may be longer than the column.
        for (const QString& cut : CutHeaderTexts(window, m_pCurrent->logRows ? 0 : 2))
            once(QStringLiteral("cut: ") + cut);
    }

    // An empty argument means the normal end. The timer stops first so that no further tick is
    // started.
    void Finish(const QString& failure) {
        if (!failure.isEmpty()) Fail(failure);
        m_Tick.stop();
        Enter(DONE);
        m_Index.close();
        QFile failures(m_Folder + QStringLiteral("/failures.txt"));
        // Truncated even when there is nothing to report, so an earlier run's failures do not
        // remain in the folder.
        if (failures.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            QTextStream(&failures) << m_Failures.join(QLatin1Char('\n')) << (m_Failures.isEmpty() ? "" : "\n");
        LOG(INFO) << "gallery: " << m_nNext << " windows, " << m_Failures.size() << " failures";
        // Exit code 0 means no failure was recorded, 1 that at least one was.
        QApplication::exit(m_Failures.isEmpty() ? 0 : 1);
    }

    CMainFrame* m_pFrame;
    QString m_Folder;
    std::vector<TGalleryWindow> m_Windows;
    // Index of the next row to open, and so also the number of rows taken so far, which the final
    // log line prints.
    std::size_t m_nNext = 0;
    const TGalleryWindow* m_pCurrent = nullptr;
    // Guarded because a window may delete itself on closing; WAIT_CLOSED relies on it turning
    // null.
    QPointer<QWidget> m_pOpen;
    // These pointers are only compared, never followed, so a window deleted in the meantime does
    // no harm here.
    std::set<QWidget*> m_Before;
    bool m_bSettled = false;
    bool m_bAsked = false;
    // Milliseconds on m_Clock at the settling tick. The waits for an answer and for `ready` count
    // from here, not from the phase start.
    qint64 m_nShownAt = 0;
    TPhase m_Phase = WAIT_DATA;
    qint64 m_nPhaseStart = 0;
    QElapsedTimer m_Clock;
    QTimer m_Tick;
    QFile m_Index;
    QStringList m_Failures;
    std::set<QString> m_Told;
};

// Reads a variable and removes it, so a second call, or a process started later with this
// environment, does not see it. Unset and empty both give an empty string.
std::string TakeEnvironment(const char* name) {
    const char* value = ::getenv(name);
    if (value == nullptr) return {};
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
    std::string text(value);
    ::unsetenv(name);
    return text;
}

}  // namespace

// Fills the pane without sending and returns it, or null when the frame has none. Fields and
// buttons are found by object name, and a name that is not found is skipped silently.
COrderPaneDialog* TypeIntoOrderPane(CMainFrame& frame, const char* instrument, const char* side, const char* offset,
                                    const char* volume, const char* price) {
    auto* pane = frame.findChild<COrderPaneDialog*>();
    if (pane == nullptr) return nullptr;
    const auto type = [pane](const char* name, const char* text) {
        if (auto* edit = pane->findChild<QLineEdit*>(QString::fromLatin1(name))) {
            // setText does not emit editingFinished, so it is emitted by hand to run the handlers
            // that follow a trader leaving the field.
            edit->setText(QString::fromLatin1(text));
            emit edit->editingFinished();
        }
    };
    const auto click = [pane](const char* name) {
        if (auto* button = pane->findChild<QAbstractButton*>(QString::fromLatin1(name))) button->click();
    };
    type("instrument", instrument);
    click(side);
    click(offset);
    type("volume", volume);
    // Typed last, so a price that handlers of the earlier fields may have put in is replaced by
    // this one.
    type("price", price);
    return pane;
}

void SendFromOrderPane(CMainFrame& frame, const char* instrument, const char* side, const char* offset,
                       const char* volume, const char* price, int sendPrompt, int errorPrompt) {
    // The prompt settings are globals, so the trader's values are saved here and put back after
    // NewOrder returns. A prompt that NewOrder runs modally therefore still sees the temporary
    // values. They are restored when there is no pane, too.
    const int prompts[] = {g_nSendPrompt, g_nErrorPrompt};
    g_nSendPrompt = sendPrompt;
    g_nErrorPrompt = errorPrompt;
    if (COrderPaneDialog* pane = TypeIntoOrderPane(frame, instrument, side, offset, volume, price)) pane->NewOrder();
    g_nSendPrompt = prompts[0];
    g_nErrorPrompt = prompts[1];
}

// Tells UTF-8 bytes that were read as GBK. The text is turned back into GBK bytes and these are
// decoded as UTF-8. "用户" misread is "鐢ㄦ埛"; its GBK bytes E7 94 A8 E6 88 B7 decode to "用户", above
// 0x3000, so the result is true. Plain ASCII returns false early, since it reads the same both
// ways.
bool IsMisdecoded(const QString& text) {
    if (text.contains(QChar::ReplacementCharacter)) return true;
    bool wide = false;
    for (QChar c : text) wide = wide || c.unicode() > 0x7F;
    if (!wide) return false;
    const std::string gbk = ToGbk(text);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    const QString again = utf8.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
    // A decoding error means the bytes are not UTF-8, which is the usual case for properly read
    // Chinese text.
    if (utf8.hasError() || again == text) return false;
    // A short GBK text can happen to be valid UTF-8 of two-byte letters ("时" is "ʱ"); UTF-8
    // read as GBK gives back the three-byte CJK characters it was.
    for (QChar c : again)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

// Reports headers narrower than their size hint, and cells of the first `rows` rows wider than
// their column. Each entry gives the actual and the needed width. Grids that are hidden or have no
// visible header are skipped.
QStringList CutHeaderTexts(QWidget* window, int rows) {
    QStringList cut;
    for (auto* view : window->findChildren<QTableView*>()) {
        QHeaderView* header = view->horizontalHeader();
        const QAbstractItemModel* model = view->model();
        if (!view->isVisible() || !header->isVisible() || model == nullptr) continue;
        // The room a cell's text has: the column less the margins the style draws it with.
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
            const QString title = model->headerData(i, Qt::Horizontal).toString();
            if (header->sectionSizeHint(i) > header->sectionSize(i))
                cut << QStringLiteral("%1 (%2 of %3 px)").arg(title).arg(header->sectionSize(i)).arg(header->sectionSizeHint(i));
            for (int r = 0; r < std::min(rows, model->rowCount()); ++r) {
                const QModelIndex cell = model->index(r, i);
                const QString text = cell.data().toString();
                // A text the cell breaks onto lines is not cut.
                if (text.isEmpty() || (cell.data(Qt::TextAlignmentRole).toInt() & Qt::TextWordWrap)) continue;
                const QVariant font = cell.data(Qt::FontRole);
                // A cell may carry its own font, for example a bold one, and must be measured with
                // it; otherwise the view's font applies.
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                // With a style margin of 2, `margins` is 2 * (2 + 1) = 6. A 60 px text then needs
                // 66, and in a 64 px column it is reported as "64 of 66 px".
                const int needs = metrics.horizontalAdvance(text) + margins;
                if (needs > header->sectionSize(i))
                    cut << QStringLiteral("%1 row %2 \"%3\" (%4 of %5 px)")
                               .arg(title).arg(r + 1).arg(text).arg(header->sectionSize(i)).arg(needs);
            }
        }
    }
    return cut;
}

// Does nothing unless the variable names a folder and the window is a CMainFrame. The variable is
// taken before the window is checked, so it is used up either way.
void StartDemoGallery(QMainWindow* window) {
    const std::string folder = TakeEnvironment("QX_DEMO_GALLERY");
    auto* frame = dynamic_cast<CMainFrame*>(window);
    if (folder.empty() || frame == nullptr) return;
    // Not stored anywhere: the constructor makes the frame its parent, which deletes it, and its
    // own timer starts the run once the event loop turns.
    new CGallery(frame, QString::fromStdString(folder));
}
