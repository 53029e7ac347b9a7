// The terminal put together on a core logged in to the test front: keyboard ordering is made
// once the trade login is done, F1 switches it on the quote board, its settings dialog opens
// from its command, and the cancel-last-order key reaches the engine's cancel.

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/FreshSettings.h"
#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "boards/qxTraderView.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "core/WindowMessages.h"
#include "settings/Options.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/HotKeyDlg.h"
#include "trading/AccountGrids.h"
#include "trading/HotKeyEngine.h"
#include "trading/OrderListPane.h"
#include "trading/OrderPaneDialog.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

class TerminalWindowsGui : public ::testing::Test {
  protected:
    TerminalWindowsGui() : m_Core(frametest::TradeBook(2), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~TerminalWindowsGui() override {
        delete m_pFrame;
        g_nSendPrompt = m_nSendPrompt;
        g_nErrorPrompt = m_nErrorPrompt;
        g_nPositionOrderClick = m_nPositionOrderClick;
    }

    // The terminal's frame on the logged-in core, shown.
    CMainFrame* OpenFrame() {
        if (!m_Core.Login()) return nullptr;
        m_pFrame = CreateTerminalFrame(m_Hooks);
        auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
        if (frame != nullptr) frame->show();
        return frame;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
    // The options a test changes, as they were.
    const int m_nSendPrompt = g_nSendPrompt, m_nErrorPrompt = g_nErrorPrompt,
              m_nPositionOrderClick = g_nPositionOrderClick;
};

TEST_F(TerminalWindowsGui, KeyboardOrderingIsMadeAtTheLoginAndF1SwitchesItOnTheQuoteBoard) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(g_pHotKeyEngine, nullptr);
    EXPECT_FALSE(g_pHotKeyEngine->IsOn());
    EXPECT_TRUE(m_Hooks.cancelLastOrder != nullptr);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_TRUE(g_pHotKeyEngine->IsOn());
    EXPECT_NE(qobject_cast<CqxTraderView*>(frame->Views()->currentWidget()), nullptr);
    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_FALSE(g_pHotKeyEngine->IsOn());

    // "快捷键设置" opens the dialog, modal.
    QString title;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CHotKeyDlg*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(5);
    frame->OnCommand(ID_HOTKEY_SETTINGS);
    EXPECT_EQ(title, QStringLiteral("快捷键设置"));

    delete m_pFrame;
    m_pFrame = nullptr;
}

// The visible top-level dialog of that title, or null.
QDialog* OpenDialog(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == title) return dialog;
    }
    return nullptr;
}

// Each query window closes as a trader closes it (its quit button, Esc, the close box) and
// opens again from its command: the single-instance ones could not, once a close was refused.
TEST_F(TerminalWindowsGui, QueryWindowsCloseByButtonEscAndCloseBoxAndOpenAgain) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);

    struct TQuery {
        int command;
        const char* title;
        const char* quit;  // its quit button, or null without one
    };
    const std::vector<TQuery> queries{
        {ID_QUERY_ORDER, "委托明细查询", nullptr},       {ID_QUERY_TRADE, "成交汇总查询", nullptr},
        {ID_QUERY_STOCK, "库存查询", "退出"},            {ID_QUERY_SPD_APPLY, "组合查询", "取消"},
        {ID_QUERY_COMB_POSITION, "组合持仓查询", "取消"},
    };
    enum { BY_BUTTON, BY_ESCAPE, BY_CLOSE_BOX };
    for (const TQuery& q : queries) {
        const QString title = QString::fromUtf8(q.title);
        for (int way : {BY_BUTTON, BY_ESCAPE, BY_CLOSE_BOX}) {
            if (way == BY_BUTTON && q.quit == nullptr) continue;
            SCOPED_TRACE(testing::Message() << q.title << " closed by way " << way);
            frame->OnCommand(q.command);
            QPointer<QDialog> dialog = OpenDialog(title);
            ASSERT_NE(dialog, nullptr);
            if (way == BY_BUTTON) {
                QPushButton* quit = nullptr;
                for (auto* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == QString::fromUtf8(q.quit)) quit = b;
                ASSERT_NE(quit, nullptr);
                QTest::mouseClick(quit, Qt::LeftButton);
            } else if (way == BY_ESCAPE) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                dialog->close();  // what the close box sends
            }
            EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(dialog, nullptr);
            EXPECT_EQ(OpenDialog(title), nullptr);
        }
        // And it opens again.
        frame->OnCommand(q.command);
        QDialog* again = OpenDialog(title);
        ASSERT_NE(again, nullptr);
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete m_pFrame;
    m_pFrame = nullptr;
}

// With "委托错单提醒" ticked, an order of the frame's order pane that the front refuses pops up
// its box with the front's text.
TEST_F(TerminalWindowsGui, AnOrderOfThePaneRefusedWithThePromptTickedShowsItsBox) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    auto* pane = frame->findChild<COrderPaneDialog*>();
    ASSERT_NE(pane, nullptr);
    g_nSendPrompt = 0;
    g_nErrorPrompt = 1;
    auto type = [&](const char* name, const QString& text) {
        auto* edit = pane->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    };
    auto click = [&](const char* name) {
        auto* button = pane->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // Two lots held yesterday: a close of ten is refused.
    type("instrument", QStringLiteral("cu2702"));
    click("sell");
    click("close");
    type("price", QStringLiteral("50000"));
    type("volume", QStringLiteral("10"));
    pane->NewOrder();
    const QString refusal = FromGbk(FrontTexts().m_NoPosition);
    auto shown = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() && box->text().endsWith(refusal)) return box;
        }
        return static_cast<QMessageBox*>(nullptr);
    };
    EXPECT_TRUE(ProcessUntil([&] { return shown() != nullptr; }));
    if (QMessageBox* box = shown()) box->close();
    delete m_pFrame;
    m_pFrame = nullptr;
}

// The condition list on the terminal: a parked order filed shows at once (the frame routes the
// store's notice to the list); "立即发送" sends it once, "删除" removes it, a send that fails
// shows as such, "清空已发送" removes the sent ones, and a change in the grid is filed.
TEST_F(TerminalWindowsGui, TheConditionListShowsSendsDeletesAndChangesParkedOrders) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    COrderListPaneWnd* pane = nullptr;  // not a QObject class of its own
    for (QTabWidget* tabs : frame->findChildren<QTabWidget*>())
        if (auto* p = dynamic_cast<COrderListPaneWnd*>(tabs)) pane = p;
    ASSERT_NE(pane, nullptr);
    COrderListDialog& view = *pane->View(ORDERS_CONDITION);
    CGridCtrl& grid = view.Grid();
    const int delPrompt = g_nDelPrompt;
    g_nSendPrompt = 0;
    g_nDelPrompt = 0;
    auto column = [&](const char* title) {
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            if (grid.GetItemText(0, c) == QString::fromUtf8(title)) return c;
        return -1;
    };
    // The statuses shown, top to bottom.
    auto statuses = [&] {
        std::lock_guard lock(grid.Lock());
        QStringList shown;
        for (int r = 1; r < grid.GetRowCount(); ++r) shown << grid.GetItemText(r, column("挂单状态"));
        return shown;
    };
    auto park = [&](const char* instrument) {
        auto order = std::make_shared<TConditionOrder>();
        order->OrderID = g_nNextConditionOrderID++;
        order->OrderType = CONDITION_PARKED_MANUAL;
        coretest::Set(order->AccountID, "A001");
        coretest::Set(order->InstrumentID, instrument);
        coretest::Set(order->CompareInstrumentID, instrument);
        order->Direction = '0';
        order->OffsetFlag = '0';
        order->HedgeFlag = '1';
        order->Price = 49000;
        order->Volume = 2;
        order->ExchangeID[0] = '3';
        coretest::Set(order->TrigTime, "09:30:00");
        EXPECT_EQ(g_pSystemData->AddConditionOrder(order), 0);
        return order->OrderID;
    };
    auto focusTop = [&] {
        grid.FlushNow();
        grid.setCurrentIndex(grid.model()->index(0, 0));
    };
    auto inserts = [&] {
        int n = 0;
        for (const TReceivedPackage& p : m_Core.m_TradeFront.GetReceived())
            if (p.Tid() == TID_ReqTraderInsertOrders) ++n;
        return n;
    };
    auto click = [&](int id) {
        QAbstractButton* button = view.Control(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    };
    ASSERT_EQ(view.Control(1064)->text(), QStringLiteral("删除"));
    ASSERT_EQ(view.Control(1020)->text(), QStringLiteral("立即发送"));
    ASSERT_EQ(view.Control(1065)->text(), QStringLiteral("清空已发送"));

    const std::uint32_t first = park("cu2702");
    ASSERT_TRUE(ProcessUntil([&] { return statuses() == QStringList({"未触发"}); }));
    EXPECT_EQ(grid.GetItemText(1, column("触发类型")), QStringLiteral("预埋单（手动触发）"));
    EXPECT_EQ(grid.GetItemText(1, column("触发条件")), QStringLiteral("手动触发"));
    EXPECT_EQ(grid.GetItemText(1, column("序列号")), QString::number(first));

    // Changed in the grid: the store files the new volume, the row shows it.
    const int volume = column("数量");
    ASSERT_TRUE(view.BeginEdit(1, volume));
    view.Editor()->setText(QStringLiteral("3"));
    QTest::keyClick(view.Editor(), Qt::Key_Return);
    ASSERT_TRUE(ProcessUntil([&] { return grid.GetItemText(1, volume) == QStringLiteral("3"); }));
    TConditionOrder filed;
    ASSERT_TRUE(g_pSystemData->CopyConditionOrder(first, filed));
    EXPECT_EQ(filed.Volume, 3);

    m_Core.m_TradeFront.ClearReceived();
    focusTop();
    click(1020);
    ASSERT_TRUE(ProcessUntil([&] { return statuses() == QStringList({"已触发"}); }));
    EXPECT_TRUE(ProcessUntil([&] { return inserts() == 1; }));
    EXPECT_FALSE(view.BeginEdit(1, volume)) << "a sent order is not changed";
    focusTop();
    click(1020);  // refused: it was sent

    // An instrument the terminal does not know: the send fails and shows so.
    const std::uint32_t failed = park("zz9999");
    ASSERT_TRUE(ProcessUntil([&] { return statuses() == QStringList({"未触发", "已触发"}); }));
    focusTop();
    click(1020);
    ASSERT_TRUE(ProcessUntil([&] { return statuses() == QStringList({"发送失败", "已触发"}); }));

    // "已发送" shows only the sent one; "清空已发送" removes it.
    view.SetFilter(FILTER_1067);
    EXPECT_EQ(statuses(), QStringList({"已触发"}));
    view.SetFilter(FILTER_ALL);
    click(1065);
    EXPECT_EQ(statuses(), QStringList({"发送失败"}));
    EXPECT_FALSE(g_pSystemData->CopyConditionOrder(first, filed));

    // "删除" of the failed one; one parked next shows alone.
    focusTop();
    click(1064);
    EXPECT_TRUE(statuses().isEmpty());
    EXPECT_FALSE(g_pSystemData->CopyConditionOrder(failed, filed));
    park("cu2702");
    ASSERT_TRUE(ProcessUntil([&] { return statuses() == QStringList({"未触发"}); }));
    EXPECT_EQ(inserts(), 1) << "sent once";
    g_nDelPrompt = delPrompt;
    delete m_pFrame;
    m_pFrame = nullptr;
}

// The positions pane acts as its options say: with "order_click" 0 a double click fills the
// order pane from the position; with 1 a click fills it and a double click sends its close.
TEST_F(TerminalWindowsGui, APositionDoubleClickFillsTheOrderPaneOrClosesIt) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    auto* pane = frame->findChild<COrderPaneDialog*>();
    ASSERT_NE(pane, nullptr);
    CAccountGridDialog* positions = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>())  // the grids are not QObjects of their own
        if (auto* d = dynamic_cast<CAccountGridDialog*>(w); d != nullptr && d->Kind() == PUBLIC_POSITIONS) positions = d;
    ASSERT_NE(positions, nullptr);
    CGridCtrl& grid = positions->Grid();
    ASSERT_TRUE(ProcessUntil([&] {
        positions->RefreshRows(m_Core.m_Store->GetPositionCount());
        return grid.GetRowCount() == 2;
    }));
    g_nSendPrompt = 0;
    auto* instrument = pane->findChild<QLineEdit*>(QStringLiteral("instrument"));
    ASSERT_NE(instrument, nullptr);
    // Its dock in front of the docks it shares a place with.
    for (QWidget* w = positions; w != nullptr; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
        }
    ASSERT_TRUE(ProcessUntil([&] { return grid.isVisible(); }));
    int instrumentColumn = -1;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        if (grid.GetItemText(0, c) == QStringLiteral("合约")) instrumentColumn = c;
    ASSERT_GE(instrumentColumn, 0);
    // The model takes the rows on the grid's next frame.
    auto first = [&] { return grid.model()->index(1 - grid.GetFixedRowCount(), instrumentColumn); };
    ASSERT_TRUE(ProcessUntil([&] {
        return grid.model()->data(first()).toString() == QStringLiteral("cu2702") && !grid.visualRect(first()).isEmpty();
    }));
    const QModelIndex cell = first();
    const QPoint at = grid.visualRect(cell).center();
    EXPECT_TRUE(ProcessUntil([&] {
        return grid.model()->data(cell, Qt::TextAlignmentRole).toInt() == int(Qt::AlignCenter);
    })) << "cells are centred";

    g_nPositionOrderClick = 0;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(instrument->text(), QString()) << "a click only selects";
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(instrument->text(), QStringLiteral("cu2702"));
    EXPECT_TRUE(pane->findChild<QRadioButton*>(QStringLiteral("sell"))->isChecked());

    // A long of two held since yesterday on a close-today exchange: a close-yesterday sell of 2.
    g_nPositionOrderClick = 1;
    CKTQuot quote;
    quote.ExchangID = '3';
    coretest::Set(quote.ContractID, "cu2702");
    quote.LastPrice = 50000;
    quote.BidPrice1 = 49990;
    quote.BidQty1 = 3;
    quote.AskPrice1 = 50010;
    quote.AskQty1 = 4;
    quote.RiseLimit = 55000;
    quote.FallLimit = 45000;
    m_Core.m_Store->OnQuot(&quote);
    m_Core.m_TradeFront.ClearReceived();
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    auto inserts = [&] {
        std::vector<CKTOrder> orders;
        for (const TReceivedPackage& p : m_Core.m_TradeFront.GetReceived()) {
            CFldOrder field;
            if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field)) orders.push_back(field.m_Record);
        }
        return orders;
    };
    ASSERT_TRUE(ProcessUntil([&] { return !inserts().empty(); }));
    const CKTOrder sent = inserts().front();
    EXPECT_EQ(sent.BsFlag, '3');  // sell
    EXPECT_EQ(sent.EoFlag, '4');  // close yesterday
    EXPECT_EQ(sent.Qty, 2);

    delete m_pFrame;
    m_pFrame = nullptr;
}

}  // namespace

// The arbitrage engine is made once at the trade login and released at the close, while the
// core's queues still run (it unregisters from the trade-data queue and saves its groups).
TEST_F(TerminalWindowsGui, ArbitrageEngineIsMadeOnceAtTheLoginAndReleasedAtTheClose) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    CCustomArbitrageApiImpl* made = g_pArbitrageApi;
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsRunning());
    const std::string groups = made->GroupFilePath();
    ASSERT_FALSE(std::filesystem::exists(groups));

    // A later trade login keeps the engine it made.
    EXPECT_TRUE(frame->PostMessage(WM_TRADER_LOGIN_DONE, 0, 0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(g_pArbitrageApi, made);

    frame->SetQuestion([](const QString&, const QString&) { return true; });
    ASSERT_TRUE(frame->close());
    EXPECT_FALSE(made->IsRunning());
    EXPECT_TRUE(std::filesystem::exists(groups));  // saved by its release
    delete m_pFrame;
    m_pFrame = nullptr;
}

// The engine's release runs while the core's trade-data queue still takes items: the groups'
// last order notices can still reach it, and it leaves the queue before the queue stops. The
// group file is made unwritable, so that the release logs its failed save; at that line, from
// inside the release, the queue is asked to take an item that no handler reads.
TEST_F(TerminalWindowsGui, ArbitrageEngineIsReleasedBeforeTheCoreQueuesStop) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    CCustomArbitrageApiImpl* made = g_pArbitrageApi;
    ASSERT_NE(made, nullptr);
    const std::string groups = made->GroupFilePath();
    std::filesystem::create_directories(std::filesystem::path(groups) / "in-the-way");

    class CReleaseProbe : public google::LogSink {
      public:
        explicit CReleaseProbe(CSystemData* store) : m_pStore(store) { google::AddLogSink(this); }
        ~CReleaseProbe() override { google::RemoveLogSink(this); }
        void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&,
                  const char* message, size_t len) override {
            if (std::string(message, len).find("保存用户套利组合设置到文件") == std::string::npos) return;
            ++m_nSaves;
            TTradeData unread;  // type 0, no record: every handler passes it by
            m_bQueueRan = m_pStore->m_TradeDataQueue.Push(&unread);
        }
        CSystemData* m_pStore;
        int m_nSaves = 0;
        bool m_bQueueRan = false;
    } probe(m_Core.m_Store);

    frame->SetQuestion([](const QString&, const QString&) { return true; });
    ASSERT_TRUE(frame->close());
    EXPECT_FALSE(made->IsRunning());
    ASSERT_EQ(probe.m_nSaves, 1) << "the release saves the groups once";
    EXPECT_TRUE(probe.m_bQueueRan) << "the queue had stopped before the engine was released";
    delete m_pFrame;
    m_pFrame = nullptr;
}
