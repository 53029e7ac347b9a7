// The frame's own commands and routes on a core logged in to the test front: turning to the
// option board shows the quote board's underlying, the stock-query refresh reaches the open
// dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QSettings>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FrontTexts.h"
#include "boards/qxOptionMdView.h"
#include "boards/qxTraderView.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "core/WindowMessages.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "trading/QryStockDlg.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

namespace {

// The trade book with m2705 on exchange '1', and a call and a put on each of cu2702 and m2705.
CBook OptionsBook() {
    CBook book = frametest::TradeBook(2);
    TBookContract m = book.m_Contracts[0];
    m.m_Record.ExchangID = '1';
    std::strcpy(m.m_Record.ContractID, "m2705");
    std::strcpy(m.m_Record.VarietyID, "m");
    m.m_dPrice = 3000;
    book.m_Contracts.push_back(m);
    const struct {
        char exchange;
        const char* id;
        const char* underlying;
        const char* product;
        char side;
        double strike;
    } options[] = {
        {'3', "cu2702C50000", "cu2702", "cu_o", 'C', 50000}, {'3', "cu2702P50000", "cu2702", "cu_o", 'P', 50000},
        {'1', "m2705-C-3000", "m2705", "m_o", 'C', 3000},    {'1', "m2705-P-3000", "m2705", "m_o", 'P', 3000},
    };
    for (const auto& o : options) {
        TBookContract option = book.m_Contracts[0];
        option.m_Record.ExchangID = o.exchange;
        std::strcpy(option.m_Record.ContractID, o.id);
        std::strcpy(option.m_Record.SeriesID, o.underlying);
        std::strcpy(option.m_Record.VarietyID, o.product);
        std::strcpy(option.m_Record.EndTradeDate, "20270407");
        option.m_Record.CpFlag = o.side;
        option.m_Record.StrikePrice = o.strike;
        option.m_dPrice = 100;
        book.m_Contracts.push_back(option);
    }
    return book;
}

class FrameCommandsGui : public ::testing::Test {
  protected:
    FrameCommandsGui() : m_Core(OptionsBook(), true) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
        QCoreApplication::setApplicationName(QStringLiteral("qxTrader"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_Core.m_Folder.Path().string()));
        QSettings().clear();
        std::filesystem::create_directories("customize");
    }
    ~FrameCommandsGui() override { delete m_pFrame; }

    CMainFrame* OpenFrame() {
        if (!m_Core.Login()) return nullptr;
        m_pFrame = CreateTerminalFrame(m_Hooks);
        auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
        if (frame != nullptr) frame->show();
        return frame;
    }
    template <class T>
    static T* BoardOf(CMainFrame& frame) {
        for (int i = 0; i < frame.Views()->count(); ++i)
            if (auto* board = dynamic_cast<T*>(frame.Views()->widget(i))) return board;
        return nullptr;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

TEST_F(FrameCommandsGui, TurningToTheOptionBoardShowsTheTOfTheQuoteBoardsInstrument) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    auto* quotes = BoardOf<CqxTraderView>(*frame);
    auto* options = BoardOf<CqxOptionMdView>(*frame);
    ASSERT_NE(quotes, nullptr);
    ASSERT_NE(options, nullptr);
    std::vector<std::string> ids{"cu2702", "m2705", "m2705-C-3000"};
    ASSERT_EQ(CqxTraderView::AddInstruments(ids), 0);
    ASSERT_EQ(quotes->Grid().GetRowCount(), 4);

    // Each row in turn, then the option board's tab: an underlying shows its own T, an option
    // its underlying's.
    const struct {
        int row;
        const char* underlying;
    } picks[] = {{1, "cu2702"}, {2, "m2705"}, {1, "cu2702"}, {3, "m2705"}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.row);
        frame->Views()->setCurrentWidget(quotes);
        quotes->Grid().selectRow(pick.row - 1);
        ASSERT_TRUE(ProcessUntil([&] {
            return quotes->SelectedInstrument() != nullptr &&
                   quotes->SelectedInstrument() == m_Core.m_Store->GetInstrument(ids[pick.row - 1].c_str());
        }));
        frame->Views()->setCurrentWidget(options);
        EXPECT_EQ(options->UnderlyingCombo()->currentText().toStdString(), pick.underlying);
    }
}

TEST_F(FrameCommandsGui, TheStockQueryRefreshReachesTheOpenDialog) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PostMessage(frame, WM_STOCK_QUERY_REFRESH));  // no dialog: nothing to do
    QCoreApplication::processEvents();
    frame->OnCommand(ID_QUERY_STOCK);
    CQryStockDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CQryStockDlg*>(w); d != nullptr && d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Grid()->GetRowCount(), 1);  // cu2702 is no spot instrument

    // Once cu2702 counts as spot, the refresh the frame passes on lists its long position.
    std::strcpy(m_Core.m_Store->GetInstrument("cu2702")->MktID, "Spot");
    ASSERT_TRUE(PostMessage(frame, WM_STOCK_QUERY_REFRESH));
    EXPECT_TRUE(ProcessUntil([&] { return dialog->Grid()->GetRowCount() == 2; }));
    EXPECT_EQ(dialog->Grid()->GetItemText(1, 5).toStdString(), "cu2702");
    dialog->close();
}

}  // namespace
