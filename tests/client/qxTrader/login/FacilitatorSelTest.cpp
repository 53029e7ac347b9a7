// The broker and server choice: brokers on their market's tab, grouped in rows by their mark,
// the servers of the clicked broker, and what "确定" returns.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "LoginTestSupport.h"
#include "core/BrokerFiles.h"
#include "core/PasswordProtector.h"
#include "login/FacilitatorSel.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

namespace fs = std::filesystem;
using namespace logintest;

using TRows = std::vector<std::vector<QString>>;

// Copies the text of each cell row by row, so one comparison covers the whole grid. A grid without
// rows gives an empty result, which equals the {} expected for an empty tab.
TRows RowsOf(const CGridCtrl* grid) {
    TRows rows;
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < grid->GetColumnCount(); ++c) row.push_back(grid->GetItemText(r, c));
        rows.push_back(row);
    }
    return rows;
}

// Clicks the middle of a cell as a user would. visualRect gives viewport coordinates, so the click
// goes to the viewport and not to the grid itself. A failed ASSERT_TRUE leaves only this helper;
// the calling test runs on.
void ClickCell(CGridCtrl* grid, int row, int column) {
    grid->FlushNow();
    const QModelIndex index = grid->model()->index(row, column);
    ASSERT_TRUE(index.isValid()) << row << "," << column;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// Writes seven brokers to a temporary folder and loads them back through CBrokerFiles. The member
// order matters: m_Protector and m_Files are built from m_Folder, so it has to be declared before
// them.
class FacilitatorSelGui : public ::testing::Test {
  protected:
    FacilitatorSelGui()
        : m_Folder(MakeTempFolder("brokerchoice")),
          m_Protector(m_Folder + "/password.key"),
          m_Files(m_Folder + "/", m_Protector) {
        const std::vector<TTestServer> two = {{"主站", {"10.0.0.1:1"}, {"10.0.0.1:2"}},
                                              {"备站", {}, {}}};
        WriteBrokers(m_Folder, {{"jia", "甲期货", "1", 'F', "国内期货", two},
                                {"yi", "乙期货", "2", 'F', "国内期货", {}},
                                {"bing", "丙期货", "3", 'F', "国内期货", {}},
                                {"ding", "丁期货", "4", 'F', "国内期货", {}},
                                {"a", "A期货", "5", 'A', "国内期货", {{"一号", {}, {}}}},
                                {"sim", "模拟一", "6", 'S', "", {}},
                                {"gold", "黄金一", "7", 'G', "国内黄金", {}}});
        EXPECT_EQ(m_Files.LoadBrokers(m_Brokers), 0);
    }
    ~FacilitatorSelGui() override { fs::remove_all(m_Folder); }

    // Finds a broker by its GBK name, the key the list uses. The pointer leads into m_Brokers
    // itself, so tests can compare it with Result() by address and see what the dialog writes to
    // the broker.
    TBrokerInfo* Broker(const char* utf8) { return &m_Brokers.at(ToGbk(QString::fromUtf8(utf8))); }

    TTestAppGuard m_App;
    std::string m_Folder;
    CPasswordProtector m_Protector;
    CBrokerFiles m_Files;
    TBrokerList m_Brokers;
};

TEST_F(FacilitatorSelGui, EachTabShowsItsBrokersGroupedByTheirMark) {
    CFacilitatorSel dialog(m_Brokers, Broker("甲期货"), m_Files);
    dialog.show();
    auto* tabs = dialog.findChild<QTabBar*>(QStringLiteral("marketTabs"));
    auto* grid = dialog.findChild<CGridCtrl*>(QStringLiteral("brokerGrid"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("外盘期货"));
    // The current broker's tab, its first broker chosen.
    EXPECT_EQ(tabs->currentIndex(), 1);
    // 甲期货 only decides which tab opens. The choice falls on A期货, because mark A comes before mark
    // F and so fills the first row.
    EXPECT_EQ(dialog.Result(), Broker("A期货"));
    EXPECT_EQ(grid->GetItemFlags(0, 1) & GRID_CELL_BACK, GRID_CELL_BACK);

    // A mark with more than three brokers runs on to another row whose mark cell is empty: the
    // four F brokers give a row of three and a row with 乙期货 alone. Unused cells hold empty text.
    const struct {
        int tab;
        TRows rows;
    } cases[] = {
        // Marks in order; names in the list's order (GBK bytes as signed values), three a row.
        {1, {{"A", "A期货", "", ""}, {"F", "丙期货", "丁期货", "甲期货"}, {"", "乙期货", "", ""}}},
        {0, {{"S", "模拟一", "", ""}}},  // no market, or one that is not a tab
        {2, {{"G", "黄金一", "", ""}}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // Tab 1 is already current in the first case, so this changes nothing and the grid is
        // checked as the dialog first filled it.
        tabs->setCurrentIndex(c.tab);
        EXPECT_EQ(RowsOf(grid), c.rows);
        if (c.rows.empty()) EXPECT_EQ(dialog.Result(), nullptr);
    }
}

TEST_F(FacilitatorSelGui, OkReturnsTheClickedBrokerWithTheClickedServer) {
    // Answers the message box in place of a user; a real modal box would block the click on "确定"
    // below.
    CBoxRecorder boxes;
    CFacilitatorSel dialog(m_Brokers, Broker("甲期货"), m_Files);
    dialog.show();
    auto* brokers = dialog.findChild<CGridCtrl*>(QStringLiteral("brokerGrid"));
    auto* servers = dialog.findChild<CGridCtrl*>(QStringLiteral("serverGrid"));
    // Column 0 holds the mark, so row 1, column 3 is the third F broker, 甲期货.
    ClickCell(brokers, 1, 3);
    ASSERT_EQ(dialog.Result(), Broker("甲期货"));
    EXPECT_EQ(RowsOf(servers), (TRows{{"1", "主站"}, {"2", "备站"}}));
    ClickCell(servers, 1, 1);

    // A second click on the chosen broker takes the choice back: "确定" refuses.
    ClickCell(brokers, 1, 3);
    EXPECT_EQ(dialog.Result(), nullptr);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 1U);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("请选择一个经纪商！"));
    EXPECT_TRUE(dialog.isVisible());

    ClickCell(brokers, 1, 3);
    // The server is clicked again after the broker is chosen anew, this time in the number column,
    // which selects the row just as the name column does.
    ClickCell(servers, 1, 0);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), Broker("甲期货"));
    // Row 1 is the server shown as number 2; SrvIndex counts from 0. The dialog stores it in the
    // broker of the caller's list.
    EXPECT_EQ(Broker("甲期货")->SrvIndex, 1);
}

}  // namespace
