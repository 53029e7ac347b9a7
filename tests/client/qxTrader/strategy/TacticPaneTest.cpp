// The pane "用户策略" in the terminal on a core logged in to the test front: made at the trade
// login with the strategy's window, fed by the quote board's row menu, released at the close.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <filesystem>
#include <thread>

#include "common/FreshSettings.h"
#include "DialogTestSupport.h"
#include "TacticQuotes.h"
#include "UiTestSupport.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "boards/qxTraderView.h"
#include "shell/CustomTacticDockablePane.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/CustomTacticApi.h"
#include "tactics/TacticFixture.h"
#include "ui/DockablePaneCtrl.h"

namespace {

using coretest::Set;

// A box counts only while visible and when its whole text matches, and the result is a list, so a
// caller can tell a missing box from one shown twice.
std::vector<QMessageBox*> OpenBoxes(const QString& text) {
    std::vector<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->text() == text) found.push_back(box);
    }
    return found;
}

// With a tick of 10, a last price of 50010 gives a bid of 50000 and an ask of 50020.
CKTQuot Quote(const char* contract, double last) { return TacticQuote(contract, last, 10); }

// The destructor body runs before the members are destroyed, so the frame goes while the
// application and the core are still alive.
class TacticPaneGui : public ::testing::Test {
  protected:
    // The settings move into the core's own folder here, once m_Core exists and before any frame
    // is created.
    TacticPaneGui() : m_Core(frametest::TradeBook(2), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~TacticPaneGui() override {
        // The order matters: the strategy's window runs code from its library, so the frame has to
        // be gone before the handles are closed. Deleting a null frame is harmless when OpenFrame
        // failed early.
        delete m_pFrame;
        // Boxes the frame does not own would outlive it and be found by OpenBoxes in the next
        // test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) delete box;
        for (void* library : m_Libraries) dlclose(library);
    }

    // Logs in first unless the test did.
    CMainFrame* OpenFrame(const char* library, bool loggedIn = false) {
        // The path has to be set before CreateTerminalFrame, because the strategy is loaded while
        // the frame is made.
        SetTacticLibraryPath(library);
        if (!loggedIn && !m_Core.Login()) return nullptr;
        m_pFrame = CreateTerminalFrame(m_Hooks);
        // m_pFrame keeps the frame even if this cast fails, so the destructor still deletes it.
        auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
        if (frame == nullptr) return nullptr;
        // A question put through this hook is answered with true at once, so closing the frame
        // does not wait for a click.
        frame->SetQuestion([](const QString&, const QString&) { return true; });
        frame->resize(1400, 860);
        frame->show();
        return frame;
    }
    // RTLD_NOLOAD succeeds only for a library already in the process, so a null result means that
    // the host does not have it loaded. The handle also adds a reference: the recorded calls stay
    // readable after the host lets go of the strategy, until the destructor closes the handle.
    CTacticFixture* Fixture(const char* library) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return nullptr;
        m_Libraries.push_back(handle);
        return reinterpret_cast<TTacticFixtureEntry>(dlsym(handle, "TacticFixture"))();
    }
    static CqxTraderView* Board(CMainFrame& frame) {
        for (int i = 0; i < frame.Views()->count(); ++i)
            if (auto* board = qobject_cast<CqxTraderView*>(frame.Views()->widget(i))) return board;
        return nullptr;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
    std::vector<void*> m_Libraries;
};

// The strategy's window fills the pane and lists what it got; a right click on a board row
// sends the hint (the record made from the snapshot when the strategy never saw the
// instrument) before the strategy's menu; its item reaches OnMenuCommand on the UI thread;
// the close releases the strategy.
TEST_F(TacticPaneGui, TheStrategysWindowFillsThePaneAndTakesTheBoardMenu) {
    ASSERT_TRUE(m_Core.Login());
    // Before the strategy exists: its host never sees this quote.
    CKTQuot early = Quote("cu2702", 50010);
    // This snapshot, with last price 50010, is what the hint's record is compared with further
    // down.
    ASSERT_EQ(m_Core.m_Store->OnQuot(&early), 0);
    CMainFrame* frame = OpenFrame(TACTIC_GOOD, true);
    ASSERT_NE(frame, nullptr);
    CTacticFixture* t = Fixture(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    // By default the strategy cancels an order as soon as it is accepted; the order inserted below
    // is meant to stay.
    t->CancelOnAccept(false);

    CDockablePaneCtrl* dock = frame->Pane(PANE_USER_STRATEGY);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("用户策略"));
    auto* pane = dynamic_cast<CCustomTacticDockablePane*>(dock->Form());
    ASSERT_NE(pane, nullptr);
    QWidget* window = pane->TacticWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return dock->isVisible() && window->isVisible(); }));
    EXPECT_EQ(window->size(), pane->size());

    std::vector<std::string> ids{"cu2702"};
    ASSERT_EQ(CqxTraderView::AddInstruments(ids), 0);
    CqxTraderView* board = Board(*frame);
    ASSERT_NE(board, nullptr);
    // The title takes row 0, so two rows mean that the one added instrument is there, at row 1.
    ASSERT_TRUE(ProcessUntil([&] { return board->Grid().GetRowCount() >= 2; }));

    QMenu* menu = board->OpenContextMenu(1, static_cast<int>(QUOTE_COLUMN_BID), {}, false);
    ASSERT_NE(menu, nullptr);
    const auto calls = t->All();
    // The list's size stands for "not found", and each index keeps the first match. The two
    // ASSERT_LT checks must therefore come before the order is compared or an entry is read.
    std::size_t hint = calls.size(), quoteMenu = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "Hint" && hint == calls.size()) hint = i;
        if (calls[i].name == "OnQuoteMenu" && quoteMenu == calls.size()) quoteMenu = i;
    }
    ASSERT_LT(hint, calls.size());
    ASSERT_LT(quoteMenu, calls.size());
    EXPECT_LT(hint, quoteMenu);
    EXPECT_EQ(calls[hint].value, 21);
    EXPECT_EQ(calls[hint].text, "cu2702");
    // The test body runs on the UI thread, so its own thread id is the one expected.
    EXPECT_EQ(calls[hint].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[quoteMenu].value, 3);  // the bid column
    EXPECT_EQ(calls[quoteMenu].thread, std::this_thread::get_id());
    CKTQuot seen;
    // The fixture keeps just the record's pointer, so the contents are copied out through the API
    // while the strategy is still running.
    ASSERT_TRUE(pane->Api()->CopyQuot(static_cast<const CKTQuot*>(calls[hint].record), seen));
    EXPECT_EQ(seen.LastPrice, 50010);

    QAction* item = nullptr;
    // The item is found by its command id, the same value that OnMenuCommand must receive.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == kTacticMenuFirst) item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("测试策略下单"));
    // popup returns at once, unlike exec, so the test can go on to trigger the item.
    menu->popup(board->mapToGlobal(QPoint(80, 40)));
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    GrabWhenAsked(*menu, QStringLiteral("tactic-menu"));
    item->trigger();
    // No events are processed in between: trigger reaches the strategy before it returns.
    ASSERT_EQ(t->Calls("OnMenuCommand").size(), 1u);
    EXPECT_EQ(t->Calls("OnMenuCommand")[0].value, kTacticMenuFirst);
    EXPECT_EQ(t->Calls("OnMenuCommand")[0].thread, std::this_thread::get_id());
    menu->close();  // and gone: the board's menus delete themselves

    // Live figures and the strategy's own order in its window.
    CKTQuot next = Quote("cu2702", 50020);
    ASSERT_EQ(m_Core.m_Store->OnQuot(&next), 0);
    char ref[21] = {};
    // A buy at 40000 is far below the 50030 ask of the last quote. The reference written to ref is
    // what the order's line must begin with.
    ASSERT_TRUE(t->market->InsertOrder(ref, "pane", "A001", "cu2702", '1', '1', 40000, 1, '0'));  // rests
    auto* quotes = window->findChild<QListWidget*>(QStringLiteral("quotes"));
    auto* orders = window->findChild<QListWidget*>(QStringLiteral("orders"));
    ASSERT_TRUE(quotes != nullptr && orders != nullptr);
    // The strategy posts its lines to the UI thread, so they appear only once events run. The
    // quote list must stay at one line because a later quote rewrites its instrument's line.
    ASSERT_TRUE(ProcessUntil([&] {
        return quotes->count() == 1 && quotes->item(0)->text().contains(QStringLiteral("50020.0")) &&
               orders->count() >= 1;
    })) << quotes->count() << " " << (quotes->count() > 0 ? quotes->item(0)->text().toStdString() : "") << " "
        << orders->count();
    EXPECT_TRUE(orders->item(0)->text().startsWith(QString::fromLatin1(ref)));
    EXPECT_TRUE(CutTexts(*window).isEmpty()) << CutTexts(*window).join(QStringLiteral(", ")).toStdString();
    dock->raise();
    QCoreApplication::processEvents();
    GrabWhenAsked(*dock, QStringLiteral("tactic-pane"));
    GrabWhenAsked(*frame, QStringLiteral("tactic-frame"));

    // Closing does not delete the frame, so pane can still be asked afterwards; the handle taken
    // by Fixture does the same for t.
    ASSERT_TRUE(frame->close());
    EXPECT_EQ(pane->TacticWindow(), nullptr);
    EXPECT_EQ(pane->Api(), nullptr);
    EXPECT_EQ(t->Calls("ShutTacticEngine").size(), 1u);
}

// Without a window class the strategy starts, the pane does not: both boxes, no pane, and the
// terminal runs; without a library nothing but the log.
TEST_F(TacticPaneGui, AStrategyWithoutAWindowGetsNoPane) {
    CMainFrame* frame = OpenFrame(TACTIC_NO_FRAME);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Pane(PANE_USER_STRATEGY), nullptr);
    // The two texts differ only in their last words, and each box must be open exactly once.
    ASSERT_TRUE(ProcessUntil([] {
        return OpenBoxes(QStringLiteral("创建用户策略显示界面失败")).size() == 1 &&
               OpenBoxes(QStringLiteral("创建用户策略显示窗体失败")).size() == 1;
    }));
    CTacticFixture* t = Fixture(TACTIC_NO_FRAME);
    // A null fixture means the library is already unloaded, and there is nothing to ask. If it is
    // still loaded, the engine must have been shut once already, before the frame closes.
    if (t != nullptr) {
        EXPECT_EQ(t->Calls("ShutTacticEngine").size(), 1u);
    }
    EXPECT_NE(Board(*frame), nullptr);
    ASSERT_TRUE(frame->close());
}

TEST_F(TacticPaneGui, WithoutTheLibraryTheTerminalStartsAsBefore) {
    CMainFrame* frame = OpenFrame("/nonexistent/libCustomTactic.so");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Pane(PANE_USER_STRATEGY), nullptr);
    // Searching by title as well catches a pane registered under another id.
    for (QDockWidget* dock : frame->findChildren<QDockWidget*>())
        EXPECT_NE(dock->windowTitle(), QStringLiteral("用户策略"));
    // Pending events run first, so a box that was only posted would be open by the time its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(OpenBoxes(QStringLiteral("创建用户策略显示窗体失败")).empty());
    ASSERT_TRUE(frame->close());
}

}  // namespace
