// The arbitrage windows in the terminal's frame: made with the engine at the trade login, the
// board as the third tab and the run view beside the order lists, the groups' notices reaching
// their rows through the frame.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/FreshSettings.h"
#include "DialogTestSupport.h"
#include "PaneFixture.h"
#include "boards/qxTraderView.h"
#include "boards/qxArbitrageMdView.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "settings/XmlStore.h"
#include "shell/FrameWindows.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/ArbitrageBoardNotifier.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageInstrDlg.h"
#include "trading/ArbitrageRunDlg.h"
#include "ui/DockablePaneCtrl.h"

namespace {

constexpr const char* kSpreadGroupFile = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<Arbitrage>
    <Instance>
        <InstrumentName>cu2702-cu2703</InstrumentName>
        <Direction>0</Direction>
        <BuyPrice>-200.000000</BuyPrice>
        <BuyVolume>0</BuyVolume>
        <Strategy_Phase>0</Strategy_Phase>
        <Execute_Cir_Flag>0</Execute_Cir_Flag>
        <ProfitFlag>0</ProfitFlag>
        <ProfitPrice>0.000000</ProfitPrice>
        <LossFlag>0</LossFlag>
        <LossPrice>0.000000</LossPrice>
        <InstrumentSet>
            <Instrument>
                <InstrumentID>cu2702</InstrumentID>
                <InvestorID>A001</InvestorID>
                <HedgeFlag>1</HedgeFlag>
                <Direction/>
                <OffsetFlag>0</OffsetFlag>
                <Volume>1</Volume>
                <RemainVolume>0</RemainVolume>
            </Instrument>
            <Instrument>
                <InstrumentID>cu2703</InstrumentID>
                <InvestorID>A001</InvestorID>
                <HedgeFlag>1</HedgeFlag>
                <Direction/>
                <OffsetFlag>0</OffsetFlag>
                <Volume>1</Volume>
                <RemainVolume>0</RemainVolume>
            </Instrument>
        </InstrumentSet>
    </Instance>
</Arbitrage>
)XML";

// The trade book with cu2703 beside cu2702.
CBook SpreadBook() {
    CBook book = frametest::TradeBook(0);
    TBookContract next = book.m_Contracts[0];
    std::strcpy(next.m_Record.ContractID, "cu2703");
    next.m_dPrice = 50100;
    book.m_Contracts.push_back(next);
    return book;
}

}  // namespace

class ArbitrageFrameGui : public ::testing::Test {
  protected:
    ArbitrageFrameGui() : m_Core(SpreadBook(), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
        g_nNextArbitrageGroupID = 1;
        // An arbitrage instrument on the two months and one buy group of the trader.
        CTqxArbitrageInstrumentGroupField def;
        def.InstrumentName = "cu2702-cu2703";
        def.InstrumentGroup.insert({1, {"cu2702", '+', 1, 1, 0}});
        def.InstrumentGroup.insert({2, {"cu2703", '-', 1, 2, 0}});
        def.PriceFormula = "T1-T2";
        TArbitrageInstrumentMap file;
        file.emplace(def.InstrumentName, def);
        EXPECT_EQ(SaveToXml(file, CCustomArbitrageApiImpl::InstrumentFilePath()), 0);
        std::ofstream("customize/ArbitrageInstance_T001.xml") << kSpreadGroupFile;
    }
    ~ArbitrageFrameGui() override { delete m_pFrame; }

    void Quote(const char* contract, double bid, int bidQty, double ask, int askQty) {
        m_Core.PushQuote(contract, bid, bidQty, ask, askQty);
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

// With the engine the trade login makes its windows: the board as the third tab showing the
// legs' combination, "套利组合" as a tab beside the order lists listing the group, and the
// group's own notices refilling its row through the frame.
TEST_F(ArbitrageFrameGui, TheArbitrageWindowsTakeTheirPlacesAndFollowTheGroups) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(g_pArbitrageApi, nullptr);
    frame->resize(1280, 800);
    frame->show();

    QTabWidget* views = frame->Views();
    ASSERT_EQ(views->count(), 3);
    EXPECT_EQ(views->tabText(2), QStringLiteral("套利行情      "));
    auto* board = qobject_cast<CqxArbitrageMdView*>(views->widget(2));
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(g_ArbitrageBoardSlot.IsSet());
    EXPECT_EQ(views->currentIndex(), 0);

    CDockablePaneCtrl* pane = frame->Pane(kArbitragePaneId);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("套利组合"));
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->Pane(PANE_ORDER_LIST)).contains(pane));
    auto* run = qobject_cast<CArbitrageRunDlg*>(pane->Form());
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->Grid().GetRowCount(), 2);
    EXPECT_EQ(run->GroupOfRow(1), 1);

    Quote("cu2702", 50000, 10, 50010, 8);
    Quote("cu2703", 50090, 5, 50110, 6);
    EXPECT_TRUE(ProcessUntil([&] { return board->Grid().GetItemText(1, 1) == QStringLiteral("-110.000000"); }));
    // Run (the entry, -200, is not met): the thread's notice reaches the row through the frame's route.
    ASSERT_EQ(g_pArbitrageApi->RunGroup(1, true), 0);
    const int state = run->ColumnOf(CArbitrageRunDlg::COLUMN_STATE);
    EXPECT_TRUE(ProcessUntil([&] { return run->Grid().GetItemText(1, state) == QStringLiteral("运行"); }));

    views->setCurrentIndex(2);
    pane->raise();
    board->Grid().FlushNow();
    run->Grid().FlushNow();
    ProcessUntil([&] { return pane->isVisible() && board->isVisible(); });
    GrabWhenAsked(*frame, QStringLiteral("frame-arbitrage"));

    frame->SetQuestion([](const QString&, const QString&) { return true; });
    ASSERT_TRUE(frame->close());
    EXPECT_FALSE(g_pArbitrageApi->IsRunning());
    delete m_pFrame;
    m_pFrame = nullptr;
    EXPECT_FALSE(g_ArbitrageBoardSlot.IsSet());
}

// An instrument added in the dialog over the frame's board: its legs join the main board's own
// list, and the arbitrage board gets its row.
TEST_F(ArbitrageFrameGui, AnAddedInstrumentPutsItsLegsOnTheMainBoard) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    frame->show();
    auto* board = qobject_cast<CqxArbitrageMdView*>(frame->Views()->widget(2));
    ASSERT_NE(board, nullptr);
    ASSERT_NE(g_pQuoteBoardView, nullptr);
    const auto listed = [](const char* id) {
        const TInstrumentIDMap list = g_pQuoteBoardView->OwnList();
        return list.right.find(id) != list.right.end();
    };
    EXPECT_FALSE(listed("cu2703"));
    {
        panetest::CBoxAnswerer boxes(QMessageBox::Ok);
        CArbitrageInstrDlg dialog("", board->Names(), board, g_pArbitrageApi, m_Core.m_Store, frame);
        dialog.show();
        dialog.InstrumentCell(0)->setCurrentText(QStringLiteral("cu2703"));
        dialog.InstrumentCell(1)->setCurrentText(QStringLiteral("cu2702"));
        ChooseByKeys(dialog.DirectionCell(1), QStringLiteral("-"));
        ChooseByKeys(dialog.OrderCell(1), QStringLiteral("T2"));
        TypeInto(dialog.RatioCell(0), QStringLiteral("1"));
        TypeInto(dialog.RatioCell(1), QStringLiteral("1"));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("formula")), QStringLiteral("T1-T2"));
        GrabWhenAsked(dialog, QStringLiteral("frame-arbitrage-instrument-dialog"));
        ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("add")));
        ASSERT_FALSE(boxes.Seen().empty());
        EXPECT_EQ(boxes.Seen().back().Text, QStringLiteral("增加套利合约成功"));
    }
    EXPECT_TRUE(listed("cu2702"));
    EXPECT_TRUE(listed("cu2703"));
    EXPECT_TRUE(ProcessUntil([&] { return board->RowOf("cu2703-cu2702") == 2; }));
}
