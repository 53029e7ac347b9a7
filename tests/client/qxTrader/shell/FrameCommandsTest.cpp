// The frame's own commands and routes on a core logged in to the test front: turning to the
// option board shows the quote board's underlying, the stock-query refresh reaches the open
// dialog, the window list brings windows to the front and closes them, the board prints a
// page of itself as it shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QSettings>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/FreshSettings.h"
#include "FrontTexts.h"
#include "boards/qxOptionMdView.h"
#include "boards/qxTraderView.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "core/WindowMessages.h"
#include "shell/BoardPrint.h"
#include "shell/MainFrameMenu.h"
#include "ui/DockablePaneCtrl.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/WindowsDlg.h"
#include "shell/qxTrader.h"
#include "settings/GridColumns.h"
#include "trading/AccountGrids.h"
#include "trading/QryStockDlg.h"
#include "ui/GridCtrl.h"
#include "ui/MessageWnd.h"

namespace {

// Saves a picture of the widget to $QX_SCREENSHOT_DIR when it is set.
void GrabWhenAsked(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("QX_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder)) widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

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
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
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

    // Runs the command, whose modal dialog of type T `drive` then works; false when none came.
    template <class T>
    static bool DriveModal(CMainFrame& frame, int command, const std::function<void(T&)>& drive) {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
                driven = true;
                drive(*dialog);
                if (dialog->isVisible()) dialog->reject();
            }
        });
        frame.OnCommand(command);
        return driven;
    }
    static QStringList Listed(CWindowsDlg& dialog) {
        QStringList titles;
        for (int i = 0; i < dialog.List()->count(); ++i) titles << dialog.List()->item(i)->text();
        return titles;
    }
    static QPushButton* Button(QWidget& dialog, const QString& text) {
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text() == text) return b;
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
        const char* strike;  // of the T shown
    } picks[] = {{1, "cu2702", "50000"}, {2, "m2705", "3000"}, {1, "cu2702", "50000"}, {3, "m2705", "3000"}};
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
        options->Grid().FlushNow();
        EXPECT_EQ(options->Grid().model()->index(0, options->StrikeColumn()).data().toString(),
                  QString::fromUtf8(pick.strike));
    }
    GrabWhenAsked(*frame, QStringLiteral("option-board-follows"));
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

// "窗口(&W)..." lists the boards and the open panes; "激活" brings one to the front, "关闭窗口"
// closes a board for good (it goes with its quotes) and hides a pane.
TEST_F(FrameCommandsGui, TheWindowListActivatesAndClosesBoardsAndPanes) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    QPointer<QWidget> options = BoardOf<CqxOptionMdView>(*frame);
    ASSERT_NE(options, nullptr);
    QDockWidget* funds = frame->PublicPane(PUBLIC_FUNDS);
    ASSERT_NE(funds, nullptr);
    const int boards = frame->Views()->count();

    // 资金 to the front.
    ASSERT_TRUE(DriveModal<CWindowsDlg>(*frame, ID_WINDOW_MANAGER, [&](CWindowsDlg& dialog) {
        const QStringList titles = Listed(dialog);
        EXPECT_EQ(titles.mid(0, 2), (QStringList{"自定义行情", "期权T型报价行情"}));
        for (const char* pane : {"委托下单板", "委托单", "持仓", "成交记录", "资金", "交易信息"})
            EXPECT_TRUE(titles.contains(QString::fromUtf8(pane))) << pane;
        EXPECT_FALSE(titles.contains(QStringLiteral("询价通知")));  // hidden by default
        EXPECT_EQ(dialog.List()->currentRow(), 0);                    // the active board
        GrabWhenAsked(dialog, QStringLiteral("windows-dialog"));
        dialog.List()->setCurrentRow(static_cast<int>(titles.indexOf(QStringLiteral("资金"))));
        QTest::mouseClick(Button(dialog, QStringLiteral("激活(&A)")), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }));
    EXPECT_TRUE(ProcessUntil([&] { return !funds->visibleRegion().isEmpty(); }));

    // The option board and the funds pane closed together.
    ASSERT_TRUE(DriveModal<CWindowsDlg>(*frame, ID_WINDOW_MANAGER, [&](CWindowsDlg& dialog) {
        const QStringList titles = Listed(dialog);
        dialog.List()->clearSelection();
        dialog.List()->item(static_cast<int>(titles.indexOf(QStringLiteral("期权T型报价行情"))))->setSelected(true);
        dialog.List()->item(static_cast<int>(titles.indexOf(QStringLiteral("资金"))))->setSelected(true);
        QTest::mouseClick(Button(dialog, QStringLiteral("关闭窗口(&C)")), Qt::LeftButton);
        EXPECT_FALSE(Listed(dialog).contains(QStringLiteral("期权T型报价行情")));
        EXPECT_FALSE(Listed(dialog).contains(QStringLiteral("资金")));
        EXPECT_TRUE(dialog.isVisible());  // it stays open for the next
        GrabWhenAsked(dialog, QStringLiteral("windows-dialog-after-close"));
    }));
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(frame->Views()->count(), boards - 1);
    EXPECT_EQ(g_pOptionBoardView.load(), nullptr);
    EXPECT_FALSE(funds->toggleViewAction()->isChecked());
    // A layout change of the closed board's grid goes nowhere, and the frame still closes.
    ASSERT_TRUE(PostMessage(frame, WM_GRID_SETTINGS_CHANGED, GRID_OPTION_T_QUOTE));
    QCoreApplication::processEvents();
    GrabWhenAsked(*frame, QStringLiteral("frame-after-close"));
    frame->SetQuestion([](const QString&, const QString&) { return true; });
    EXPECT_TRUE(frame->close());
}

// The page is the board as it shows: drawn at the board's own size it is the board's picture;
// the preview has that one page, direct print writes it to the printer (a PDF file here), and
// with no printer set up direct print says so.
TEST_F(FrameCommandsGui, TheBoardPrintsAPageOfItselfAsItShows) {
    CMainFrame* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    auto* quotes = BoardOf<CqxTraderView>(*frame);
    ASSERT_NE(quotes, nullptr);
    std::vector<std::string> ids{"cu2702", "m2705"};
    ASSERT_EQ(CqxTraderView::AddInstruments(ids), 0);
    frame->Views()->setCurrentWidget(quotes);
    quotes->Grid().FlushNow();
    ASSERT_EQ(quotes->Grid().model()->index(1, 0).data().toString(), QStringLiteral("m2705"));

    const QImage shown = quotes->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage page(shown.size(), QImage::Format_ARGB32);
    page.setDotsPerMeterX(qRound(quotes->logicalDpiX() / 0.0254));
    page.setDotsPerMeterY(qRound(quotes->logicalDpiY() / 0.0254));
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        DrawBoardPage(*quotes, painter, page.rect());
    }
    EXPECT_EQ(page, shown);

    ASSERT_TRUE(DriveModal<QPrintPreviewDialog>(*frame, ID_FILE_PRINT_PREVIEW, [](QPrintPreviewDialog& preview) {
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        pages->updatePreview();
        EXPECT_EQ(pages->pageCount(), 1);
        GrabWhenAsked(preview, QStringLiteral("print-preview"));
    }));

    QPrinter& printer = BoardPrinter();
    const QString pdf = QString::fromStdString((m_Core.m_Folder.Path() / "board.pdf").string());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    frame->OnCommand(ID_FILE_PRINT_DIRECT);
    if (!qEnvironmentVariable("QX_SCREENSHOT_DIR").isEmpty())
        QFile::copy(pdf, qEnvironmentVariable("QX_SCREENSHOT_DIR") + QStringLiteral("/board.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.startsWith("%PDF"));
    EXPECT_EQ(written.count("/Type /Page\n"), 1) << "one page";

    printer.setOutputFileName(QString());
    QString said;
    ASSERT_TRUE(DriveModal<QMessageBox>(*frame, ID_FILE_PRINT_DIRECT, [&](QMessageBox& box) { said = box.text(); }));
    EXPECT_EQ(said, QStringLiteral("没有可用的打印机"));
}

}  // namespace
