// The stop-profit tabs of the order list in the terminal's frame on a core logged in to the test
// front: the parameter list runs, stops, sets and deletes the ticked parameters; the order list
// filters the store's orders by their closing orders' statuses and deletes only waiting ones;
// and an opening fill under a running parameter makes an order that a quote sends and whose
// fill the list shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <boost/make_shared.hpp>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "PaneFixture.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "common/FreshSettings.h"
#include "core/CodeNames.h"
#include "core/ConditionOrder.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/XmlStore.h"
#include "core/WindowMessages.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/ConditionOrderHandler.h"
#include "strategy/StopProfitOrderFile.h"
#include "trading/OrderListPane.h"
#include "trading/StopProfitDlg.h"
#include "trading/StopProfitOrderDialog.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

using panetest::CBoxAnswerer;

// The stores of the fixture get the condition-order engine, as the terminal's do; set before
// the core makes its store, taken away after it is gone.
struct CEngineFirst {
    CEngineFirst() { CSystemData::SetConditionEngineFactory(&CConditionOrderHandler::Make); }
    ~CEngineFirst() { CSystemData::SetConditionEngineFactory(nullptr); }
};

std::shared_ptr<TStopProfitParam> Param(const char* instrument, int fixed, int move, int stop, int send) {
    // As the parameter dialog files it: a new instrument's runs.
    auto p = std::make_shared<TStopProfitParam>();
    p->Running = 1;
    coretest::Set(p->InstrumentID, instrument);
    p->FixedTick = fixed;
    p->MoveTick = move;
    p->StopTick = stop;
    p->SendTick = send;
    return p;
}

class StopProfitListsGui : public CEngineFirst, public ::testing::Test {
  protected:
    StopProfitListsGui() : m_Core(frametest::TradeBookWithRebar(2, 100), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~StopProfitListsGui() override { delete m_pFrame; }

    // The terminal's frame on the logged-in core, shown, and its two stop-profit lists.
    bool OpenFrame() {
        if (!m_Core.Login()) return false;
        m_pFrame = CreateTerminalFrame(m_Hooks);
        auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
        if (frame == nullptr) return false;
        frame->show();
        for (QTabWidget* tabs : frame->findChildren<QTabWidget*>())
            if (auto* pane = dynamic_cast<COrderListPaneWnd*>(tabs)) {
                pane->setCurrentIndex(ORDERS_STOP_PROFIT);
                m_pParams = pane->View(ORDERS_STOP_PROFIT)->StopProfitList(0);
                m_pOrders = pane->View(ORDERS_STOP_PROFIT)->StopProfitList(1);
            }
        return m_pParams != nullptr && m_pOrders != nullptr;
    }
    static int Column(CGridCtrl& grid, const char* title) {
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            if (grid.GetItemText(0, c) == QString::fromUtf8(title)) return c;
        return -1;
    }
    // A column of every data row, top to bottom.
    static QStringList Cells(CStopProfitOrderDialog* list, const char* title) {
        CGridCtrl& grid = list->Grid();
        std::lock_guard lock(grid.Lock());
        QStringList cells;
        const int column = Column(grid, title);
        for (int r = 1; r < grid.GetRowCount(); ++r) cells << grid.GetItemText(r, column);
        return cells;
    }
    // The parameter list's rows as "instrument state".
    QStringList Params() {
        const QStringList ids = Cells(m_pParams, "合约号"), states = Cells(m_pParams, "状态");
        QStringList rows;
        for (int i = 0; i < ids.size(); ++i) rows << ids[i] + QLatin1Char(' ') + states[i];
        return rows;
    }
    bool Running(const char* instrument) {
        const auto p = m_Core.m_Store->GetStopProfitParam(instrument);
        return p != nullptr && p->Running != 0;
    }
    void Tick(const char* instrument) {
        const int row = static_cast<int>(Cells(m_pParams, "合约号").indexOf(QString::fromLatin1(instrument))) + 1;
        ASSERT_GT(row, 0) << instrument;
        ClickGridCell(m_pParams->Grid(), row, m_pParams->ColumnOf(0));
    }
    // A double click on a data row's cell, its tab in front. The view's signal stands for the
    // mouse: the test's synthetic clicks come so close that the last one before makes the
    // first press of a double click a double click of its own.
    static void DoubleClick(CStopProfitOrderDialog* list, int row, int column) {
        if (auto* tabs = qobject_cast<QTabWidget*>(list->parentWidget()->parentWidget())) tabs->setCurrentWidget(list);
        CGridCtrl& grid = list->Grid();
        grid.FlushNow();
        const QModelIndex cell = grid.model()->index(row - 1, column);
        ASSERT_TRUE(cell.isValid());
        emit grid.doubleClicked(cell);
    }
    // A stop-profit order of 1 cu2702 closing the long, filed with the store.
    std::uint32_t File(int status, char sysStatus) {
        auto o = std::make_shared<TStopProfitOrder>();
        o->OrderID = g_nNextStopProfitOrderID.fetch_add(1);
        o->OrderType = CONDITION_STOP_PROFIT;
        o->OrderStatus = status;
        o->OrderSysStatus = sysStatus;
        coretest::Set(o->AccountID, "A001");
        coretest::Set(o->InstrumentID, "cu2702");
        coretest::Set(o->UserID, "T001");
        o->Direction = '1';
        o->OffsetFlag = '1';
        o->HedgeFlag = '1';
        o->Price = 50000;
        o->Volume = 1;
        o->ExchangeID[0] = '3';
        EXPECT_EQ(m_Core.m_Store->AddStopProfitOrder(o), 0);
        return o->OrderID;
    }
    QStringList Ids(std::initializer_list<std::uint32_t> ids) {
        QStringList shown;
        for (std::uint32_t id : ids) shown << QString::number(id);
        return shown;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
    CStopProfitOrderDialog* m_pParams = nullptr;
    CStopProfitOrderDialog* m_pOrders = nullptr;
};

TEST_F(StopProfitListsGui, TheParameterListRunsStopsAndDeletesTheTickedParameters) {
    m_Core.m_Store->SetStopProfitParam(Param("rb2705", 5, 3, 4, 1));
    ASSERT_TRUE(m_Core.m_Store->SetStopProfitParamRunning("rb2705", false) == 0);
    ASSERT_TRUE(OpenFrame());
    EXPECT_EQ(Params(), QStringList({"rb2705 停止"}));
    EXPECT_EQ(Cells(m_pParams, "报单类型"), QStringList({"开仓止盈止损"}));
    EXPECT_EQ(Cells(m_pParams, "参考行情"), QStringList({"最新价"}));
    EXPECT_EQ(Cells(m_pParams, "固定止盈点"), QStringList({"5"}));

    // A parameter for a new instrument is filed running and comes in the top row.
    m_Core.m_Store->SetStopProfitParam(Param("cu2702", 6, 2, 3, 0));
    ASSERT_TRUE(ProcessUntil([&] { return Params() == QStringList({"cu2702 运行", "rb2705 停止"}); })) << Params().join(',').toStdString();

    {
        CBoxAnswerer boxes(QMessageBox::Yes);
        m_pParams->Control(CStopProfitOrderDialog::ID_RUN)->click();
        ASSERT_EQ(boxes.Seen().size(), 1U) << "nothing ticked: no question";
        EXPECT_EQ(boxes.Seen()[0].Text, QStringLiteral("请勾选需要运行的止盈止损策略！"));
    }
    {
        // "No" leaves it stopped; "Yes" runs the ticked one only.
        Tick("rb2705");
        CBoxAnswerer no(QMessageBox::No);
        m_pParams->Control(CStopProfitOrderDialog::ID_RUN)->click();
        ASSERT_EQ(no.Seen().size(), 1U);
        EXPECT_EQ(no.Seen()[0].Text, QStringLiteral("是否运行勾选的止盈止损策略？"));
        EXPECT_EQ(no.Seen()[0].Title, QStringLiteral("运行止盈止损策略"));
        EXPECT_FALSE(Running("rb2705"));
    }
    {
        CBoxAnswerer yes(QMessageBox::Yes);
        m_pParams->Control(CStopProfitOrderDialog::ID_RUN)->click();
        EXPECT_TRUE(Running("rb2705"));
        EXPECT_EQ(Params(), QStringList({"cu2702 运行", "rb2705 运行"}));
        // A double click on a running row stops it.
        Tick("rb2705");  // off again
        DoubleClick(m_pParams, 1, Column(m_pParams->Grid(), "状态"));
        ASSERT_FALSE(yes.Seen().empty());
        EXPECT_EQ(yes.Seen().back().Text, QStringLiteral("是否停止勾选的止盈止损策略？"));
        EXPECT_FALSE(Running("cu2702"));
        EXPECT_EQ(Params(), QStringList({"cu2702 停止", "rb2705 运行"}));
    }
    {
        // The title's box ticks every row: both go.
        CBoxAnswerer yes(QMessageBox::Yes);
        QHeaderView* header = m_pParams->Grid().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(m_pParams->ColumnOf(0)) + 5, header->height() / 2));
        m_pParams->Control(CStopProfitOrderDialog::ID_DELETE)->click();
        ASSERT_EQ(yes.Seen().size(), 1U);
        EXPECT_EQ(yes.Seen()[0].Text, QStringLiteral("是否删除勾选的止盈止损策略？"));
        EXPECT_TRUE(Params().isEmpty());
        EXPECT_TRUE(m_Core.m_Store->GetStopProfitParams().empty());
    }
}

TEST_F(StopProfitListsGui, TheFiltersShowTheClosingOrdersStatusesHighestNumberOnTop) {
    ASSERT_TRUE(OpenFrame());
    const std::uint32_t waiting = File(CONDITION_STATUS_WAITING, 0);
    std::map<char, std::uint32_t> sent;
    for (char s : {'4', '6', '5', '8', '7', '1', '2', '3'}) sent[s] = File(CONDITION_STATUS_SENT, s);
    const struct {
        int filter;
        QStringList ids;
    } cases[] = {
        {CStopProfitOrderDialog::FILTER_WAITING, Ids({waiting})},
        {CStopProfitOrderDialog::FILTER_RESTING, Ids({sent['6'], sent['4']})},
        {CStopProfitOrderDialog::FILTER_TRADED, Ids({sent['5']})},
        {CStopProfitOrderDialog::FILTER_FINISHED,
         Ids({sent['3'], sent['2'], sent['1'], sent['7'], sent['8']})},
        {CStopProfitOrderDialog::FILTER_ALL,
         Ids({sent['3'], sent['2'], sent['1'], sent['7'], sent['8'], sent['5'], sent['6'], sent['4'], waiting})},
    };
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "序列号").size() == 9; }));
    for (const auto& c : cases) {
        QTest::mouseClick(m_pOrders->Control(c.filter), Qt::LeftButton);
        EXPECT_EQ(m_pOrders->Filter(), c.filter);
        EXPECT_EQ(Cells(m_pOrders, "序列号"), c.ids) << c.filter;
    }
    // A closing order that comes to rest moves from "未触发" to "挂单" while that is checked.
    m_pOrders->SetFilter(CStopProfitOrderDialog::FILTER_RESTING);
    {
        std::lock_guard<std::recursive_mutex> lock(m_Core.m_Store->m_StopProfitOrderLock);
        TStopProfitOrder* o = m_Core.m_Store->FindStopProfitOrder(waiting);
        o->OrderStatus = CONDITION_STATUS_SENT;
        coretest::Set(o->CloseOrderRef, "000000000099");
    }
    ASSERT_EQ(m_Core.m_Store->UpdateStopProfitClose("000000000099", "T001", "  SYS99", '4'), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "序列号") == Ids({sent['6'], sent['4'], waiting}); }));
    EXPECT_EQ(Cells(m_pOrders, "平仓系统报单号")[2], QStringLiteral("SYS99"));
    EXPECT_EQ(Cells(m_pOrders, "挂单状态")[2], FromGbk(GetOrderStatusName('4')));
}

TEST_F(StopProfitListsGui, OnlyAWaitingOrderIsDeletedFromListAndStore) {
    ASSERT_TRUE(OpenFrame());
    const std::uint32_t traded = File(CONDITION_STATUS_SENT, '5');
    const std::uint32_t waiting = File(CONDITION_STATUS_WAITING, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "序列号") == Ids({waiting, traded}); }));
    CGridCtrl& grid = m_pOrders->Grid();
    {
        CBoxAnswerer boxes(QMessageBox::Ok);
        grid.FlushNow();
        grid.setCurrentIndex(grid.model()->index(1, 0));
        m_pOrders->Control(CStopProfitOrderDialog::ID_DELETE)->click();
        ASSERT_EQ(boxes.Seen().size(), 1U);
        EXPECT_EQ(boxes.Seen()[0].Text, QStringLiteral("已触发的止盈止损策略单不能删除！"));
        EXPECT_NE(m_Core.m_Store->FindStopProfitOrder(traded), nullptr);
    }
    // A double click deletes the waiting one.
    CBoxAnswerer none(QMessageBox::Ok);
    DoubleClick(m_pOrders, 1, 0);
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(Cells(m_pOrders, "序列号"), Ids({traded}));
    EXPECT_EQ(m_Core.m_Store->FindStopProfitOrder(waiting), nullptr);
}

TEST_F(StopProfitListsGui, AnOpeningFillUnderARunningParameterIsClosedByTheEngineAndShownFilled) {
    ASSERT_TRUE(OpenFrame());
    auto param = Param("rb2705", 5, 3, 4, 1);
    m_Core.m_Store->SetStopProfitParam(param);
    ASSERT_TRUE(Running("rb2705"));
    ASSERT_TRUE(ProcessUntil([&] { return Params() == QStringList({"rb2705 运行"}); }));

    // Buy 2 to open at 100: the front fills it at its price.
    char ref[21];
    CTqxInputOrderField buy = coretest::LimitOrder(m_Core.m_Store->GetNextOrderRef(ref), '0', '0', 100, 2);
    coretest::Set(buy.InstrumentID, "rb2705");
    ASSERT_EQ(m_Core.m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "挂单状态") == QStringList({"未触发"}); }));
    EXPECT_EQ(Cells(m_pOrders, "合约号"), QStringList({"rb2705"}));
    EXPECT_EQ(Cells(m_pOrders, "买卖"), QStringList({FromGbk(GetDirectionName('1'))}));
    EXPECT_EQ(Cells(m_pOrders, "数量"), QStringList({"2"}));
    EXPECT_EQ(Cells(m_pOrders, "触发价").size(), 1);
    EXPECT_EQ(Cells(m_pOrders, "触发价")[0].toDouble(), 100);

    // The last falls to 95, the stop loss: sell 2 at 95 less 1 tick, which the front fills.
    m_Core.m_TradeFront.ClearReceived();
    m_Core.m_TradeFront.SetPrice("rb2705", 94);
    CKTQuot quote{};
    quote.ExchangID = '3';
    coretest::Set(quote.ContractID, "rb2705");
    quote.LastPrice = 95;
    quote.BidPrice1 = 94;
    quote.BidQty1 = 3;
    quote.AskPrice1 = 96;
    quote.AskQty1 = 3;
    m_Core.m_Store->OnQuot(&quote);
    ASSERT_TRUE(m_Core.m_TradeFront.WaitForReceived(
        [](const std::vector<TReceivedPackage>& all) {
            for (const TReceivedPackage& p : all)
                if (p.Tid() == TID_ReqTraderInsertOrders) return true;
            return false;
        },
        std::chrono::seconds(20)));
    CKTOrder sell{};
    for (const TReceivedPackage& p : m_Core.m_TradeFront.GetReceived()) {
        CFldOrder field;
        if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field)) sell = field.m_Record;
    }
    EXPECT_STREQ(sell.ContractID, "rb2705");
    EXPECT_EQ(sell.Qty, 2);
    EXPECT_DOUBLE_EQ(sell.Price, 94);

    m_pOrders->SetFilter(CStopProfitOrderDialog::FILTER_TRADED);
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "挂单状态") == QStringList({FromGbk(GetOrderStatusName('5'))}); }))
        << Cells(m_pOrders, "挂单状态").join(',').toStdString();
    EXPECT_FALSE(Cells(m_pOrders, "平仓系统报单号")[0].isEmpty());
}

// The program's end without the frame's close steps (a demo run that quits): the frame goes
// first, then the core, while the application's hooks still hold the terminal's windows.
TEST_F(StopProfitListsGui, AFrameGoneWithoutItsCloseStepsLeavesTheDaysFileBeforeTheStoreEnds) {
    ASSERT_TRUE(OpenFrame());
    File(CONDITION_STATUS_WAITING, 0);
    delete m_pFrame;
    m_pFrame = nullptr;
    EXPECT_TRUE(std::filesystem::exists(StopProfitOrderPath("customize/", "T001", "20261221")));
    m_Core.m_Owner.Teardown();
}

// Runs `act` on the parameter dialog once it is the modal window; `act` closes it.
class CParamDialogDriver {
  public:
    explicit CParamDialogDriver(std::function<void(CStopProfitDlg&)> act) : m_Act(std::move(act)) {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<CStopProfitDlg*>(QApplication::activeModalWidget());
            if (m_bRan || dialog == nullptr || !dialog->isVisible()) return;
            m_bRan = true;
            m_Act(*dialog);
        });
        m_Timer.start(5);
    }
    bool Ran() const { return m_bRan; }

  private:
    std::function<void(CStopProfitDlg&)> m_Act;
    bool m_bRan = false;
    QTimer m_Timer;
};

TEST_F(StopProfitListsGui, TheMenuChangesTheRowsParameterAndColumnSettingsReachTheirList) {
    m_Core.m_Store->SetStopProfitParam(Param("rb2705", 5, 3, 4, 1));
    m_Core.m_Store->SetStopProfitParam(Param("cu2702", 6, 2, 3, 0));
    ASSERT_TRUE(OpenFrame());
    File(CONDITION_STATUS_WAITING, 0);
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "序列号").size() == 1; }));

    // Over the second row: its parameter first, then the list's own items.
    CGridCtrl& grid = m_pParams->Grid();
    grid.FlushNow();
    ASSERT_TRUE(ProcessUntil([&] { return !grid.visualRect(grid.model()->index(1, 1)).isEmpty(); }));
    std::unique_ptr<QMenu> menu(m_pParams->ContextMenu(grid.visualRect(grid.model()->index(1, 1)).center(), false));
    QStringList items;
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, QStringList({"修改策略参数", "-", "自动调整列宽", "表格列设置", "导出列表"}));
    const QString second = Cells(m_pParams, "合约号")[1];
    CParamDialogDriver driver([&](CStopProfitDlg& dialog) {
        EXPECT_EQ(dialog.InstrumentID(), second);
        dialog.reject();
    });
    menu->actions()[0]->trigger();
    EXPECT_TRUE(driver.Ran());
    // Fitted widths are saved at once.
    menu->actions()[2]->trigger();
    TGridColumnInfoMap saved;
    ASSERT_EQ(LoadFromXml(saved, GetGridLayoutPath(GRID_STOP_PROFIT_PARAMS)), 0);
    const int type = m_pParams->ColumnOf(3);
    EXPECT_NE(grid.GetColumnWidth(type), 110) << "fitted to its texts";
    EXPECT_EQ(static_cast<int>(saved.left.at(static_cast<unsigned>(type))->uWidth), grid.GetColumnWidth(type));
    std::unique_ptr<QMenu> orderMenu(m_pOrders->ContextMenu(QPoint(5, 5), false));
    EXPECT_EQ(orderMenu->actions().size(), 3) << "no parameter item in the order list";

    // A layout of three columns for the order list, as the column settings save it: the frame
    // passes its notice through the order list's stop-profit view to that list alone.
    TGridColumnInfoMap layout;
    const unsigned shown[] = {19, 2, 8};
    for (unsigned i = 0; i < 3; ++i) {
        auto info = boost::make_shared<TGridColumnInfo>();
        info->uIndex = shown[i];
        info->uWidth = 90;
        layout.insert({i, info});
    }
    ASSERT_EQ(SaveToXml(layout, GetGridLayoutPath(GRID_STOP_PROFIT_ORDERS)), 0);
    const int paramColumns = grid.GetColumnCount();
    ::PostMessage(m_pFrame, WM_GRID_SETTINGS_CHANGED, GRID_STOP_PROFIT_ORDERS, 0);
    ASSERT_TRUE(ProcessUntil([&] { return m_pOrders->Grid().GetColumnCount() == 3; }));
    EXPECT_EQ(m_pOrders->Grid().GetItemText(0, 0), QStringLiteral("序列号"));
    EXPECT_EQ(Cells(m_pOrders, "挂单状态"), QStringList({"未触发"}));
    EXPECT_EQ(grid.GetColumnCount(), paramColumns);
}

// How the two tabs and the parameter dialog from "设置" look, nothing cut off.
TEST_F(StopProfitListsGui, TheTabsAndTheParameterDialogShowTheirTextsWhole) {
    m_Core.m_Store->SetStopProfitParam(Param("rb2705", 5, 3, 4, 1));
    m_Core.m_Store->SetStopProfitParam(Param("cu2702", 6, 2, 3, 0));
    ASSERT_TRUE(OpenFrame());
    File(CONDITION_STATUS_WAITING, 0);
    File(CONDITION_STATUS_SENT, '5');
    ASSERT_TRUE(ProcessUntil([&] { return Cells(m_pOrders, "序列号").size() == 2; }));
    m_pParams->Grid().FlushNow();
    GrabWhenAsked(*m_pFrame, QStringLiteral("stop-profit-frame"));
    for (CStopProfitOrderDialog* list : {m_pParams, m_pOrders}) {
        // Standalone at the width of its columns, as a trader widens the dock.
        QWidget* parent = list->parentWidget();
        list->setParent(nullptr);
        list->resize(1480, 240);
        list->show();
        list->Grid().FlushNow();
        QApplication::processEvents();
        EXPECT_EQ(CutTexts(*list), QStringList()) << list->objectName().toStdString();
        GrabWhenAsked(*list, list->Kind() == 0 ? QStringLiteral("stop-profit-params") : QStringLiteral("stop-profit-orders"));
        list->setParent(parent);
    }

    // "设置" opens the dialog for the quote board's instrument.
    m_pParams->selectedInstrument = [] { return QStringLiteral("rb2705"); };
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CStopProfitDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || seen) return;
        seen = true;
        EXPECT_EQ(dialog->InstrumentID(), QStringLiteral("rb2705"));
        EXPECT_EQ(CutTexts(*dialog), QStringList());
        GrabWhenAsked(*dialog, QStringLiteral("stop-profit-dialog"));
        dialog->reject();
    });
    poll.start(5);
    m_pParams->Control(CStopProfitOrderDialog::ID_SET)->click();
    EXPECT_TRUE(seen);
}

}  // namespace
