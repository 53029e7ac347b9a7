#include <gtest/gtest.h>

#include <ostream>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

#include "DialogTestSupport.h"
#include "client/qxTrader/core/CoreDoubles.h"
#include "core/WindowMessages.h"
#include "settingsdlg/ColSetDlg.h"
#include "settings/XmlStore.h"
#include "ui/GbkText.h"
#include "ui/MessageWnd.h"

namespace {

// A grid window as the boards and lists build it: it shows the layout of its kind and applies
// it again on WM_GRID_SETTINGS_CHANGED of that kind.
class CTestGridWindow : public CMessageWnd<QWidget> {
  public:
    explicit CTestGridWindow(TGridKind kind);

    QStringList Titles() const;
    int Received() const { return m_nReceived; }
    WPARAM LastKind() const { return m_LastKind; }

  private:
    TGridKind m_Kind;
    TGridColumnInfoMap m_Layout;
    CGridCtrl* m_pGrid;
    int m_nReceived = 0;
    WPARAM m_LastKind = ~WPARAM{0};
};

// The main frame as far as the dialogs see it: it passes the grid message on to the window of
// that kind, as its router does.
class CRoutingFrame : public CMainFrameDouble {
  public:
    void Route(TGridKind kind, QObject* window) { m_Windows[kind] = window; }
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;

  private:
    QPointer<QObject> m_Windows[GRID_KIND_COUNT];
};

CTestGridWindow::CTestGridWindow(TGridKind kind) : m_Kind(kind), m_pGrid(new CGridCtrl(this)) {
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetRowCount(1);
    OpenGridLayout(m_Kind, m_Layout, *m_pGrid);
    OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM kind, LPARAM) -> LRESULT {
        ++m_nReceived;
        m_LastKind = kind;
        if (kind == static_cast<WPARAM>(m_Kind)) {
            m_Layout.clear();
            OpenGridLayout(m_Kind, m_Layout, *m_pGrid);
        }
        return 0;
    });
}

QStringList CTestGridWindow::Titles() const {
    QStringList titles;
    for (int column = 0; column < m_pGrid->GetColumnCount(); ++column) titles << m_pGrid->GetItemText(0, column);
    return titles;
}

bool CRoutingFrame::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    CMainFrameDouble::PostMessage(message, wParam, lParam);
    if (message != WM_GRID_SETTINGS_CHANGED || wParam >= GRID_KIND_COUNT) return true;
    if (QObject* window = m_Windows[wParam]) ::PostMessage(window, message, wParam, lParam);
    return true;
}

// The titles a saved layout shows, in order.
QStringList SavedTitles(TGridKind kind) {
    TGridColumnInfoMap layout;
    EXPECT_EQ(LoadFromXml(layout, GetGridLayoutPath(kind)), 0);
    QStringList titles;
    for (const auto& entry : layout.left) titles << FromGbk(g_GridColumnTables[kind].columns[entry.second->uIndex].title);
    return titles;
}

QStringList DefaultTitles(TGridKind kind) {
    QStringList titles;
    for (const TGridColumnDef& column : g_GridColumnTables[kind].Columns()) titles << FromGbk(column.title);
    return titles;
}

class ColSetDlgGui : public DialogFolderTest {
  protected:
    // The dialog for `kind`, with a grid window of that kind open and routed to by the frame.
    void Open(TGridKind kind) {
        window = std::make_unique<CTestGridWindow>(kind);
        frame.Route(kind, window.get());
        dialog = std::make_unique<CColSetDlg>(kind);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void Click(const char* button) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // A click on the row's title selects it; one on its "显示" cell toggles it.
    void Select(int row) { ClickGridCell(*dialog->Grid(), row, 1); }
    void Toggle(int row) { ClickGridCell(*dialog->Grid(), row, 2); }
    QStringList ListedTitles() const {
        QStringList titles;
        for (int row = 1; row < dialog->Grid()->GetRowCount(); ++row) titles << dialog->Grid()->GetItemText(row, 1);
        return titles;
    }
    // The message reached the window and the window shows `titles`.
    void ExpectApplied(TGridKind kind, const QStringList& titles) {
        ASSERT_TRUE(ProcessUntil([&] { return window->Received() == 1; }));
        EXPECT_EQ(window->LastKind(), static_cast<WPARAM>(kind));
        EXPECT_EQ(window->Titles(), titles);
        EXPECT_EQ(SavedTitles(kind), titles);
    }

    CRoutingFrame frame;
    CFrameInstalled installed{&frame};
    std::unique_ptr<CTestGridWindow> window;
    std::unique_ptr<CColSetDlg> dialog;
    CModalResponder modals;
};

struct TColumnCase {
    const char* name;
    TGridKind kind;
    std::vector<int> toggles;                  // rows whose "显示" cell is clicked
    std::vector<std::pair<int, bool>> moves;   // (row selected, true up / false down)
    std::vector<int> expected;                 // definitions shown, in order
};
void PrintTo(const TColumnCase& c, std::ostream* os) { *os << c.name; }


class ColSetDlgKindsGui : public ColSetDlgGui, public ::testing::WithParamInterface<TColumnCase> {};

TEST_P(ColSetDlgKindsGui, ClicksChangeTheFileAndTheOpenGrid) {
    const TColumnCase& c = GetParam();
    Open(c.kind);
    for (int row : c.toggles) Toggle(row);
    for (const auto& [row, up] : c.moves) {
        Select(row);
        Click(up ? "moveUp" : "moveDown");
    }
    Click("ok");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    QStringList titles;
    for (int index : c.expected) titles << FromGbk(g_GridColumnTables[c.kind].columns[index].title);
    ExpectApplied(c.kind, titles);
    EXPECT_TRUE(modals.boxes.isEmpty()) << modals.boxes.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ColSetDlgKindsGui,
    ::testing::Values(
        // Hide "交易员", move "买卖" above "合约".
        TColumnCase{"TradesHideAndMove", GRID_TRADES, {2}, {{5, true}}, {0, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        // Code and name stay shown and first: their checks and moves are refused.
        TColumnCase{"QuoteFixedColumns",
                    GRID_CUSTOM_QUOTE,
                    {1, 2, 25},
                    {{3, true}, {2, false}, {4, true}},
                    {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        // "序列号" stays shown; the rest can go.
        TColumnCase{"OrdersKeepTheRowNumber",
                    GRID_ALL_ORDERS,
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
                    {},
                    {19}},
        // The strike is never listed and always saved last.
        TColumnCase{"OptionRiskKeepsTheStrike", GRID_OPTION_RISK, {1, 2, 3, 4, 5, 6}, {}, {6}},
        TColumnCase{"OptionBoardMovesBeforeTheStrike",
                    GRID_OPTION_T_QUOTE,
                    {},
                    {{25, true}},
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 23, 25}},
        // Every column hidden: a layout without entries.
        TColumnCase{"RfqRecordsAllHidden", GRID_RFQ_RECORDS, {1, 2, 3, 4, 5, 6}, {}, {}},
        // Hidden, then shown again below the others.
        TColumnCase{"FundsHideAndShowAgain", GRID_FUNDS, {1, 1}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColSetDlgGui, ListsTheHiddenColumnsUncheckedAfterTheShownOnes) {
    TGridColumnInfoMap layout;
    for (unsigned index : {3u, 0u}) {
        boost::shared_ptr<TGridColumnInfo> info(new TGridColumnInfo{index, 55});
        layout.insert(TGridColumnInfoMap::value_type(static_cast<unsigned>(layout.size()), info));
    }
    ASSERT_EQ(SaveToXml(layout, GetGridLayoutPath(GRID_MESSAGES)), 0);
    Open(GRID_MESSAGES);
    EXPECT_EQ(ListedTitles(), (QStringList{"信息", "时间", "级别", "类别"}));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(dialog->IsRowChecked(row), row <= 2) << row;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("列设置 - 交易信息"));

    // Shown columns keep their widths; one shown again takes its default.
    Toggle(3);
    Click("ok");
    ASSERT_EQ(LoadFromXml(layout, GetGridLayoutPath(GRID_MESSAGES)), 0);
    std::vector<std::pair<unsigned, unsigned>> saved;
    for (const auto& entry : layout.left) saved.emplace_back(entry.second->uIndex, entry.second->uWidth);
    EXPECT_EQ(saved, (std::vector<std::pair<unsigned, unsigned>>{{3, 55}, {0, 55}, {1, 60}}));
}

TEST_F(ColSetDlgGui, ADamagedLayoutIsKeptAsideAndTheDefaultListed) {
    const std::string path = GetGridLayoutPath(GRID_TRADES);
    WriteFile(path, "<templateStruct>cut");
    dialog = std::make_unique<CColSetDlg>(GRID_TRADES);
    EXPECT_EQ(ListedTitles(), DefaultTitles(GRID_TRADES));
    for (int row = 1; row <= 14; ++row) EXPECT_TRUE(dialog->IsRowChecked(row)) << row;
    EXPECT_EQ(ReadFile(path + ".damaged"), "<templateStruct>cut");
    EXPECT_EQ(SavedTitles(GRID_TRADES), DefaultTitles(GRID_TRADES));
}

TEST_F(ColSetDlgGui, TheTreeSwitchesKindAndReloadsFromTheFile) {
    Open(GRID_TRADES);
    QTreeWidgetItem* root = dialog->Tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), GRID_KIND_COUNT);
    EXPECT_EQ(root->text(0), QStringLiteral("表格设置"));
    const auto clickItem = [&](int kind) {
        QTreeWidgetItem* item = root->child(kind);
        QTest::mouseClick(dialog->Tree()->viewport(), Qt::LeftButton, {},
                          dialog->Tree()->visualItemRect(item).center());
    };
    Select(5);
    Click("moveUp");
    clickItem(GRID_RFQ_RECORDS);
    EXPECT_EQ(dialog->Kind(), GRID_RFQ_RECORDS);
    EXPECT_EQ(ListedTitles(), DefaultTitles(GRID_RFQ_RECORDS));
    EXPECT_TRUE(FileExists(GetGridLayoutPath(GRID_RFQ_RECORDS)));
    // Back to the first kind: the unsaved move is gone.
    clickItem(GRID_TRADES);
    EXPECT_EQ(ListedTitles(), DefaultTitles(GRID_TRADES));
    // "上移" with no row chosen since the switch does nothing.
    Click("moveUp");
    EXPECT_EQ(ListedTitles(), DefaultTitles(GRID_TRADES));
}

TEST_F(ColSetDlgGui, AFailedSaveIsReportedAndTheDialogStaysOpen) {
    Open(GRID_TRADES);
    const std::string path = GetGridLayoutPath(GRID_TRADES);
    const std::string before = ReadFile(path);
    Toggle(2);
    {
        CSaveFault fault(SaveFault::WriteFails, path, before);
        Click("ok");
    }
    EXPECT_EQ(modals.boxes, QStringList{QStringLiteral("更改保存失败!")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(dialog->IsRowChecked(2));  // the choice is still there to save again
    QTest::qWait(0);
    EXPECT_EQ(window->Received(), 0);

    Click("ok");
    ExpectApplied(GRID_TRADES, QStringList(DefaultTitles(GRID_TRADES)).mid(0, 1) + DefaultTitles(GRID_TRADES).mid(2));
}

TEST_F(ColSetDlgGui, AFileGoneBeforeSavingIsNamedAndNothingIsWritten) {
    Open(GRID_FUNDS);
    const std::string path = GetGridLayoutPath(GRID_FUNDS);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    Click("ok");
    EXPECT_EQ(modals.boxes, QStringList{QStringLiteral("error 0:无法打开文件 customize/资金_Columns.xml")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(FileExists(path));
}

TEST_F(ColSetDlgGui, CloseSavesNothingAndPostsNothing) {
    Open(GRID_TRADES);
    const std::string before = ReadFile(GetGridLayoutPath(GRID_TRADES));
    Toggle(2);
    Click("close");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(ReadFile(GetGridLayoutPath(GRID_TRADES)), before);
    EXPECT_TRUE(frame.Calls().empty());
}

}  // namespace
