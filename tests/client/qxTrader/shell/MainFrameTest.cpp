// The main frame over a core logged in to the test front: its status bar follows both
// connections, a dropped front shows the loss and the re-login, the close sequence stops the
// terminal in order, the commands of windows not built yet say so, and the pane layout
// survives a restart of the frame.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/FreshSettings.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "common/ManualClock.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "core/WindowMessages.h"
#include "settings/GridColumns.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/MainStatusBar.h"
#include "shell/TerminalWindows.h"
#include "ui/DockablePaneCtrl.h"
#include "ui/MessageWnd.h"

namespace {

using frametest::CLoggedInCore;

// The boxes of the terminal that are open now, by text.
std::vector<QMessageBox*> OpenBoxes(const QString& text) {
    std::vector<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->text() == text) found.push_back(box);
    }
    return found;
}

void CloseAllBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QCoreApplication::processEvents();
}

class MainFrameGui : public ::testing::Test {
  protected:
    MainFrameGui() : m_Core(frametest::TradeBook(2), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~MainFrameGui() override {
        CloseAllBoxes();
        m_Frame.reset();
    }

    // A frame on the logged-in core, shown; every question answered as `answer` says.
    CMainFrame* OpenFrame(TFrameWindows windows = TerminalPlaces()) {
        m_Frame = std::make_unique<CMainFrame>(m_Core.m_Store, std::move(windows));
        m_Frame->SetQuestion([this](const QString& text, const QString& caption) {
            m_Questions.emplace_back(text, caption);
            return m_bAnswer;
        });
        if (m_Frame->Create() != 0) return nullptr;
        m_Frame->show();
        return m_Frame.get();
    }

    qxtest::CSetClock m_Clock;  // before the store, which reads it
    TTestAppGuard m_App;
    CLoggedInCore m_Core;
    std::unique_ptr<CMainFrame> m_Frame;
    std::vector<std::pair<QString, QString>> m_Questions;
    bool m_bAnswer = true;
};

TEST_F(MainFrameGui, TheStatusBarShowsBothConnectionsTheUserAndTheDay) {
    ASSERT_TRUE(m_Core.Login());
    m_Clock.SetTimeOfDay(9, 30, 5);
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    CMainStatusBar* bar = frame->StatusBar();
    EXPECT_TRUE(bar->IsTradeConnected());
    EXPECT_TRUE(bar->IsQuoteConnected());
    EXPECT_EQ(bar->PaneText(CMainStatusBar::PANE_USER), QStringLiteral("T001"));
    EXPECT_TRUE(bar->PaneText(CMainStatusBar::PANE_CLOCK).startsWith(QStringLiteral("20261221")));
    // Pane 0 shows the newest message of the log.
    EXPECT_TRUE(ProcessUntil(
        [&] { return bar->PaneText(CMainStatusBar::PANE_MESSAGE) == QStringLiteral("发送就绪指令到交易前置成功"); }));
    EXPECT_EQ(g_pMainFrame.load(), static_cast<CMainFrameService*>(frame));
    // Ready went out and was filed; the boards are the central tabs, quote board first.
    EXPECT_EQ(m_Core.MessageCount(-1, "发送就绪指令到交易前置成功"), 1);
    ASSERT_EQ(frame->Views()->count(), 2);
    EXPECT_EQ(frame->Views()->tabText(0), QStringLiteral("自定义行情      "));
    EXPECT_EQ(frame->Views()->currentIndex(), 0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("岚隼综合交易终端"));
    // The clock runs: pane 5 becomes "<day> - hh:mm:ss" of the terminal's clock.
    EXPECT_TRUE(ProcessUntil([&] { return bar->PaneText(CMainStatusBar::PANE_CLOCK) == "20261221 - 09:30:05"; }));
    m_Clock.Advance(std::chrono::seconds(2));
    EXPECT_TRUE(ProcessUntil([&] { return bar->PaneText(CMainStatusBar::PANE_CLOCK) == "20261221 - 09:30:07"; }));
    frame->grab().save(QString::fromStdString((m_Core.m_Folder.Path() / "frame.png").string()));
    if (const char* shot = std::getenv("QX_FRAME_SCREENSHOT")) frame->grab().save(QString::fromUtf8(shot));
}

// A front that drops its connections: the status bar shows the loss of that connection only,
// then the connection back (and for the trading front its re-login).
TEST_F(MainFrameGui, ADroppedFrontShowsTheLossAndThenTheReconnection) {
    ASSERT_TRUE(m_Core.Login());
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    CMainStatusBar* bar = frame->StatusBar();
    const struct {
        const char* name;
        bool trading;
        int pane;
        const char* loginText;  // the message of the login, once more after the reconnection
    } cases[] = {
        {"trading front", true, CMainStatusBar::PANE_TRADE, "登录交易前置成功"},
        {"quote front", false, CMainStatusBar::PANE_QUOTE, "登录行情前置成功"},
    };
    auto count = [&](const char* text) {
        int n = 0;
        for (int i = 0; i < m_Core.m_Store->GetMsgInfoCount(); ++i)
            if (std::strcmp(m_Core.m_Store->GetMsgInfo(i)->Text, text) == 0) ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(bar, &CMainStatusBar::ConnectionChanged);
        const int logins = count(c.loginText);
        (c.trading ? m_Core.m_TradeFront : *m_Core.m_QuoteFront).CloseConnections();
        auto seen = [&](bool connected) {
            for (const QList<QVariant>& call : spy)
                if (call.at(0).toInt() == c.pane && call.at(1).toBool() == connected) return true;
            return false;
        };
        ASSERT_TRUE(ProcessUntil([&] { return seen(false); }, std::chrono::seconds(60)));
        ASSERT_TRUE(ProcessUntil([&] { return seen(true) && count(c.loginText) > logins; }, std::chrono::seconds(60)));
        // The other pane never changed; pane 0 follows the log to its newest message.
        for (const QList<QVariant>& call : spy) EXPECT_EQ(call.at(0).toInt(), c.pane);
        EXPECT_TRUE(bar->IsTradeConnected());
        EXPECT_TRUE(bar->IsQuoteConnected());
        EXPECT_TRUE(ProcessUntil([&] {
            const int n = m_Core.m_Store->GetMsgInfoCount();
            return bar->PaneText(CMainStatusBar::PANE_MESSAGE) == QString::fromUtf8(m_Core.m_Store->GetMsgInfo(n - 1)->Text);
        }));
    }
}

// Without the initial data the frame waits, and asks whether to quit after ten seconds of the
// terminal's clock and again five and a half seconds later; answered no, it goes on once the
// data is there.
TEST_F(MainFrameGui, WithoutTheInitialDataTheFrameAsksAfterTenSecondsAndThenEveryFiveAndAHalf) {
    ASSERT_TRUE(m_Core.Login());
    CSystemData* store = m_Core.m_Store;
    store->m_bInitDataReady = 0;
    const CClock::TSteady start = m_Clock.SteadyNow();
    std::mutex lock;
    std::vector<std::chrono::milliseconds> asked;  // lock
    const auto Asked = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return asked.size();
    };
    m_Frame = std::make_unique<CMainFrame>(store, TFrameWindows{});
    m_Frame->SetQuestion([&](const QString& text, const QString&) {
        EXPECT_EQ(text, QStringLiteral("初始化数据超时,是否退出程序？\n[选否则继续等待5秒钟]"));
        std::lock_guard<std::mutex> guard(lock);
        asked.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(m_Clock.SteadyNow() - start));
        return false;  // wait on
    });
    // Each half-second sleep of the frame ends when the clock has moved by it.
    auto clockHand = std::async(std::launch::async, [&] {
        for (int seen = 0;;) {
            if (!qxtest::WaitUntil([&] { return m_Clock.Sleeps() > seen; })) return false;
            seen = m_Clock.Sleeps();
            if (Asked() == 2) store->m_bInitDataReady = 1;
            m_Clock.Advance(std::chrono::milliseconds(500));
            if (store->m_bInitDataReady.load() == 1) return true;
        }
    });
    EXPECT_EQ(m_Frame->Create(), 0);
    ASSERT_TRUE(clockHand.get());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(asked, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(10000),
                                                             std::chrono::milliseconds(15500)}));
}

TEST_F(MainFrameGui, CloseAsksThenStopsTheTerminalInOrder) {
    ASSERT_TRUE(m_Core.Login());
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return frame->HandOverThreads().IsRunning(); }));

    m_bAnswer = false;
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(m_Questions.size(), 1U);
    EXPECT_EQ(m_Questions[0].first, QStringLiteral("确定要退出交易终端？"));
    EXPECT_EQ(m_Questions[0].second, QStringLiteral("退出提示"));
    EXPECT_FALSE(frame->IsClosed());
    EXPECT_TRUE(g_pTradeApi->HasApi());

    m_bAnswer = true;
    g_bPaneFloat = 0;  // locked panes: the switch is written back as it is
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(frame->IsClosed());
    EXPECT_FALSE(frame->HandOverThreads().IsRunning());
    EXPECT_FALSE(g_pTradeApi->HasApi());
    EXPECT_FALSE(g_pQuoteApi->HasApi());
    // The trade-data queue is stopped: nothing reaches the frame any more.
    TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr, nullptr};
    EXPECT_FALSE(m_Core.m_Store->m_TradeDataQueue.Push(&item));
    std::ifstream ini("customize/qxTrader.ini");
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(text.str().find("float_status=0"), std::string::npos) << text.str();
    g_bPaneFloat = 1;
}

TEST_F(MainFrameGui, CommandsOfWindowsNotBuiltYetSaySo) {
    ASSERT_TRUE(m_Core.Login());
    bool opened = false;
    TFrameWindows windows = TerminalPlaces();
    windows.commands[ID_QUERY_ORDER] = [&](CMainFrame&) { opened = true; };
    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    int tried = 0;
    for (const TMenuRow& row : g_MainMenu) {
        if (row.action != MENU_WINDOW || row.id == ID_QUERY_ORDER) continue;
        const QString name = QString::fromUtf8(row.text.data(), static_cast<int>(row.text.size()));
        SCOPED_TRACE(name.toStdString());
        QAction* action = frame->CommandAction(row.id);
        ASSERT_NE(action, nullptr);
        action->trigger();
        const QString text = NotThereYetText(name);
        ASSERT_TRUE(ProcessUntil([&] { return !OpenBoxes(text).empty(); }));
        EXPECT_EQ(OpenBoxes(text).size(), 1U);
        CloseAllBoxes();
        ++tried;
    }
    EXPECT_GT(tried, 0);
    // A window that is plugged in opens instead of the box.
    frame->CommandAction(ID_QUERY_ORDER)->trigger();
    EXPECT_TRUE(opened);
    QCoreApplication::processEvents();
    EXPECT_TRUE(OpenBoxes(NotThereYetText(QStringLiteral("委托查询"))).empty());
    // Panes and boards not built yet say so in their place.
    auto* placeholder = qobject_cast<QLabel*>(frame->PublicPane(PUBLIC_POSITIONS)->widget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), NotThereYetText(QStringLiteral("持仓")));
}

// A board that records the column-layout changes it is told of.
class CLayoutBoard : public CMessageWnd<QWidget> {
  public:
    CLayoutBoard() {
        OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM kind, LPARAM) -> LRESULT {
            kinds.push_back(static_cast<int>(kind));
            return 0;
        });
    }
    std::vector<int> kinds;
};

TEST_F(MainFrameGui, AChangedColumnLayoutReachesTheWindowThatShowsThatGrid) {
    ASSERT_TRUE(m_Core.Login());
    QPointer<CLayoutBoard> quotes;
    QPointer<CLayoutBoard> options;
    TFrameWindows windows = TerminalPlaces();
    windows.Board(QStringLiteral("自定义行情"))->make = [&](CMainFrame&) { return quotes = new CLayoutBoard; };
    windows.Board(QStringLiteral("期权T型报价行情"))->make = [&](CMainFrame&) { return options = new CLayoutBoard; };
    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    // The trade summary's kind (12) and kinds out of range go nowhere; windows not built yet
    // are skipped.
    for (int kind : std::initializer_list<int>{GRID_TRADE_SUMMARY, GRID_POSITIONS, GRID_ALL_ORDERS, 99, GRID_CUSTOM_QUOTE,
                                               GRID_OPTION_T_QUOTE,
                     GRID_OPTION_RISK})
        EXPECT_TRUE(frame->PostMessage(WM_GRID_SETTINGS_CHANGED, static_cast<WPARAM>(kind), 0));
    ASSERT_TRUE(ProcessUntil([&] { return options->kinds.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(quotes->kinds, std::vector<int>{GRID_CUSTOM_QUOTE});
    EXPECT_EQ(options->kinds, (std::vector<int>{GRID_OPTION_T_QUOTE, GRID_OPTION_RISK}));
}

// A window module plugs in through the frame's registrations only: its board becomes a tab,
// its pane a dock (told once the boards are there), its steps run at each trade login in their order and at the close in
// reverse (after the market data stopped, before the trade library is released), its route
// gets its message, and what it made is released with the frame.
TEST_F(MainFrameGui, AWindowModulePlugsInItsBoardPaneStepsAndRoutes) {
    ASSERT_TRUE(m_Core.Login());
    std::vector<std::string> events;
    constexpr int kFixturePane = 330;
    TFrameWindows windows = TerminalPlaces();
    QPointer<CLayoutBoard> board;
    windows.boards.push_back({QStringLiteral("套利行情      "), QStringLiteral("套利行情"), QStringLiteral("创建套利行情失败"),
                              {GRID_TRADE_SUMMARY}, [&](CMainFrame&) -> QWidget* {
                                  events.emplace_back("board made");
                                  board = new CLayoutBoard;
                                  QObject::connect(board, &QObject::destroyed, [&] { events.emplace_back("board released"); });
                                  return board;
                              }});
    TFramePane pane;
    pane.id = kFixturePane;
    pane.title = QStringLiteral("套利组");
    pane.tabOf = PANE_PUBLIC_FIRST;
    pane.make = [&](CMainFrame&) -> QWidget* {
        events.emplace_back("pane made");
        auto* form = new QLabel(QStringLiteral("套利组"));
        QObject::connect(form, &QObject::destroyed, [&] { events.emplace_back("pane released"); });
        return form;
    };
    pane.ready = [&](QWidget* form) {
        EXPECT_NE(qobject_cast<QLabel*>(form), nullptr);
        events.emplace_back("pane ready");
    };
    windows.panes.push_back(pane);
    // Registered out of order: the frame runs them by their order.
    const auto step = [&](const char* name) { return [&events, name](CMainFrame&) { events.emplace_back(name); }; };
    windows.loginSteps.push_back({STEP_KEYS, step("keys")});
    windows.loginSteps.push_back({STEP_USER_STRATEGY, step("user strategy")});
    windows.loginSteps.push_back({STEP_ARBITRAGE, step("arbitrage")});
    const auto closeStep = [&](const char* name) {
        return [&events, name](CMainFrame&) {
            events.emplace_back(name);
            EXPECT_FALSE(g_pQuoteApi->HasApi()) << name << ": the market data is stopped first";
            EXPECT_TRUE(g_pTradeApi->HasApi()) << name << ": the trade library is released after";
        };
    };
    windows.closeSteps.push_back({STEP_USER_STRATEGY, closeStep("user strategy released")});
    windows.closeSteps.push_back({STEP_ARBITRAGE, closeStep("arbitrage released")});
    std::vector<WPARAM> groups;
    windows.routes.push_back({WM_ARBITRAGE_GROUP_CHANGED, [&](CMainFrame&, WPARAM group, LPARAM) -> LRESULT {
                                  groups.push_back(group);
                                  return 0;
                              }});

    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"pane made", "board made", "pane ready", "user strategy", "arbitrage",
                                                "keys"}));
    ASSERT_EQ(frame->Views()->count(), 3);
    EXPECT_EQ(frame->Views()->widget(2), board.data());
    EXPECT_EQ(frame->Views()->tabText(2), QStringLiteral("套利行情      "));
    EXPECT_EQ(frame->Views()->currentIndex(), 0);
    CDockablePaneCtrl* dock = frame->Pane(kFixturePane);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("pane330"));
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->PublicPane(PUBLIC_POSITIONS)).contains(dock));
    // The placeholders of the terminal's places stay.
    auto* placeholder = qobject_cast<QLabel*>(frame->Views()->widget(1));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), NotThereYetText(QStringLiteral("期权T型报价行情")));

    // Routed: the group change to its route, the board's column layout to the board.
    EXPECT_TRUE(frame->PostMessage(WM_ARBITRAGE_GROUP_CHANGED, 7, 0));
    EXPECT_TRUE(frame->PostMessage(WM_GRID_SETTINGS_CHANGED, GRID_TRADE_SUMMARY, 0));
    ASSERT_TRUE(ProcessUntil([&] { return !groups.empty() && !board->kinds.empty(); }));
    EXPECT_EQ(groups, std::vector<WPARAM>{7});
    EXPECT_EQ(board->kinds, std::vector<int>{GRID_TRADE_SUMMARY});

    // A later trade login runs the steps again, in order.
    events.clear();
    EXPECT_TRUE(frame->PostMessage(WM_TRADER_LOGIN_DONE, 0, 0));
    ASSERT_TRUE(ProcessUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"user strategy", "arbitrage", "keys"}));

    events.clear();
    ASSERT_TRUE(frame->close());
    EXPECT_EQ(events, (std::vector<std::string>{"arbitrage released", "user strategy released"}));
    events.clear();
    m_Frame.reset();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"board released", "pane released"}));
}

// What a login step makes takes the place registered for it: at the first login before the
// panes are docked (a tab of a group registered after it), at a later one docked at once; the
// board's tab stands where its registration puts it.
TEST_F(MainFrameGui, WindowsALoginStepMakesTakeTheirPlaces) {
    ASSERT_TRUE(m_Core.Login());
    constexpr int kEarly = 331;
    constexpr int kGroup = 332;
    constexpr int kLate = 333;
    TFrameWindows windows = TerminalPlaces();
    TFramePane early;
    early.id = kEarly;
    early.title = QStringLiteral("早");
    early.tabOf = kGroup;  // registered before its group
    early.atLogin = true;
    windows.panes.push_back(early);
    TFramePane group;
    group.id = kGroup;
    group.title = QStringLiteral("组");
    group.area = Qt::RightDockWidgetArea;
    windows.panes.push_back(group);
    TFramePane late;
    late.id = kLate;
    late.title = QStringLiteral("晚");
    late.tabOf = PANE_ORDER_LIST;
    late.atLogin = true;
    windows.panes.push_back(late);
    int logins = 0;
    windows.loginSteps.push_back({STEP_ARBITRAGE, [&](CMainFrame& frame) {
                                      ++logins;
                                      if (logins == 1) {
                                          EXPECT_NE(frame.OpenPane(kEarly, new QLabel(QStringLiteral("早"))), nullptr);
                                          EXPECT_EQ(frame.Pane(kLate), nullptr);
                                      } else {
                                          EXPECT_NE(frame.OpenPane(kLate, new QLabel(QStringLiteral("晚"))), nullptr);
                                          EXPECT_TRUE(frame.PlaceBoard(QStringLiteral("套利行情"), new QLabel));
                                          // A place is taken once.
                                          auto* again = new QLabel;
                                          EXPECT_FALSE(frame.PlaceBoard(QStringLiteral("套利行情"), again));
                                          delete again;
                                      }
                                  }});
    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->Pane(kEarly), nullptr);
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->Pane(kGroup)).contains(frame->Pane(kEarly)));
    EXPECT_EQ(frame->Views()->count(), 2);  // no arbitrage board yet

    EXPECT_TRUE(frame->PostMessage(WM_TRADER_LOGIN_DONE, 0, 0));
    ASSERT_TRUE(ProcessUntil([&] { return logins == 2; }));
    ASSERT_NE(frame->Pane(kLate), nullptr);
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->OrderListPane()).contains(frame->Pane(kLate)));
    ASSERT_EQ(frame->Views()->count(), 3);
    EXPECT_EQ(frame->Views()->tabText(2), QStringLiteral("套利行情      "));
}

TEST_F(MainFrameGui, ThePaneLayoutIsKeptAcrossARestartOfTheFrame) {
    ASSERT_TRUE(m_Core.Login());
    CMainFrame* first = OpenFrame();
    ASSERT_NE(first, nullptr);
    // The defaults: the RFQ-notice pane hidden, the funds pane shown.
    ASSERT_TRUE(first->PublicPane(PUBLIC_RFQ_NOTICES)->isHidden());
    ASSERT_FALSE(first->PublicPane(PUBLIC_FUNDS)->isHidden());
    first->PublicPane(PUBLIC_RFQ_NOTICES)->show();
    first->PublicPane(PUBLIC_FUNDS)->hide();
    first->removeDockWidget(first->OrderPane());
    first->addDockWidget(Qt::LeftDockWidgetArea, first->OrderPane());
    first->OrderPane()->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(first->close());
    m_Frame.reset();

    CMainFrame* second = OpenFrame();
    ASSERT_NE(second, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(second->PublicPane(PUBLIC_RFQ_NOTICES)->isHidden());
    EXPECT_TRUE(second->PublicPane(PUBLIC_FUNDS)->isHidden());
    EXPECT_EQ(second->dockWidgetArea(second->OrderPane()), Qt::LeftDockWidgetArea);
}

// The pane layout as the frame saved it before its windows were registered (the RFQ-notice
// pane shown, the funds pane hidden, order entry docked on the right): it still restores.
// A layout the frame saved before its windows were registered (the first pane set).
constexpr const char* kSavedState =
    "AAAA/wAAAAH9AAAAAgAAAAEAAAF4AAACrfwCAAAAAfsAAAAOAHAAYQBuAGUAMwAxADQBAAAAFwAAAq0AAAD5AP//"
    "/wAAAAMAAAUAAAAAP/wBAAAAAvsAAAAOAHAAYQBuAGUAMwAxADABAAAAAAAAAcYAAACFAP////wAAAHMAAADNAAA"
    "AJEA////+gAAAAABAAAABfsAAAAOAHAAYQBuAGUAMwAxADYBAAAAAP////8AAAB5AP////sAAAAOAHAAYQBuAGUA"
    "MwAxADcBAAAAAP////8AAACRAP////sAAAAOAHAAYQBuAGUAMwAxADgAAAAAAP////8AAAB5AP////sAAAAOAHAA"
    "YQBuAGUAMwAxADkBAAAAAP////8AAACRAP////sAAAAOAHAAYQBuAGUAMwAyADABAAAAAP////8AAACRAP///wAA"
    "A4IAAAKtAAAABAAAAAQAAAAIAAAACPwAAAAA";

TEST_F(MainFrameGui, ALayoutSavedBeforeTheRegistrationsStillRestores) {
    ASSERT_TRUE(m_Core.Login());
    QSettings().setValue(QStringLiteral("MainFrame/State"), QByteArray::fromBase64(kSavedState));
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->PublicPane(PUBLIC_RFQ_NOTICES)->isHidden());
    EXPECT_TRUE(frame->PublicPane(PUBLIC_FUNDS)->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(frame->OrderPane()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->OrderListPane()), Qt::BottomDockWidgetArea);
}

// An older layout keeps its panes as they were and puts a pane it does not know, made at the
// login, in its registered place.
TEST_F(MainFrameGui, AnOlderLayoutPutsANewPaneInItsPlace) {
    ASSERT_TRUE(m_Core.Login());
    QSettings().setValue(QStringLiteral("MainFrame/State"), QByteArray::fromBase64(kSavedState));
    TFrameWindows windows = TerminalPlaces();
    windows.loginSteps.push_back({STEP_ARBITRAGE, [](CMainFrame& frame) {
                                      frame.OpenPane(kArbitragePaneId, new QLabel(QStringLiteral("套利组合")));
                                  }});
    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->PublicPane(PUBLIC_RFQ_NOTICES)->isHidden());
    ASSERT_NE(frame->Pane(kArbitragePaneId), nullptr);
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->OrderListPane()).contains(frame->Pane(kArbitragePaneId)));
}

}  // namespace

namespace {

// Each look of "应用程序外观" is a style and palette of its own, applied at once to every open
// window (a pane whose form has a style sheet of its own and a window beside the frame) and
// kept for the next frame.
TEST_F(MainFrameGui, EachLookIsItsOwnPaletteAndStyleAppliedAtOnceAndKept) {
    ASSERT_TRUE(m_Core.Login());
    constexpr int kFixturePane = 331;
    TFrameWindows windows = TerminalPlaces();
    QPointer<QLabel> form;
    TFramePane pane;
    pane.id = kFixturePane;
    pane.title = QStringLiteral("下单");
    pane.make = [&](CMainFrame&) -> QWidget* {
        form = new QLabel(QStringLiteral("下单"));
        form->setObjectName(QStringLiteral("sheetForm"));
        form->setStyleSheet(QStringLiteral("QLabel#other { color: red; }"));
        return form;
    };
    windows.panes.push_back(pane);
    CMainFrame* frame = OpenFrame(std::move(windows));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(form, nullptr);
    QDialog beside;
    beside.show();

    struct TSeen {
        QString style;
        QRgb window;
        bool operator==(const TSeen&) const = default;
    };
    std::vector<TSeen> seen;
    const int looks[] = {ID_LOOK_WINDOWS_2000, ID_LOOK_OFFICE_XP, ID_LOOK_OFFICE_2003, ID_LOOK_VS_2005,
                         ID_LOOK_2007_BLUE,    ID_LOOK_2007_BLACK, ID_LOOK_2007_SILVER};
    for (int look : looks) {
        frame->OnCommand(look);
        EXPECT_EQ(frame->ApplicationLook(), look);
        EXPECT_TRUE(frame->CommandAction(look)->isChecked()) << look;
        const QRgb window = QApplication::palette().color(QPalette::Window).rgb();
        // The look's colours come through a proxy over the style it names.
        const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
        const TSeen shown{(proxy != nullptr ? proxy->baseStyle() : QApplication::style())->name(), window};
        EXPECT_FALSE(shown.style.isEmpty()) << look;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), shown), 0) << "look " << look << " is like another";
        seen.push_back(shown);
        // At once, in every open window: no turn of the event loop in between.
        for (QWidget* w : std::initializer_list<QWidget*>{frame, frame->Pane(kFixturePane), form, &beside})
            EXPECT_EQ(w->palette().color(QPalette::Window).rgb(), window) << look << " " << w->metaObject()->className();
    }
    // The dark one is dark, with light text.
    frame->OnCommand(ID_LOOK_2007_BLACK);
    for (QWidget* w : std::initializer_list<QWidget*>{frame, form, &beside}) {
        EXPECT_LT(w->palette().color(QPalette::Window).lightness(), 100) << w->metaObject()->className();
        EXPECT_GT(w->palette().color(QPalette::WindowText).lightness(), 150) << w->metaObject()->className();
    }
    // Kept: the next frame starts in it.
    beside.close();
    m_Frame.reset();
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ApplicationLook(), ID_LOOK_2007_BLACK);
    EXPECT_TRUE(frame->CommandAction(ID_LOOK_2007_BLACK)->isChecked());
    EXPECT_LT(frame->palette().color(QPalette::Window).lightness(), 100);
    frame->OnCommand(ID_LOOK_VS_2005);
    EXPECT_GT(frame->palette().color(QPalette::Window).lightness(), 150);
}

}  // namespace
