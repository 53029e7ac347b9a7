// A column layout of the settings applied to the window layer's grid, and its widths saved.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <filesystem>
#include <string>
#include <thread>

#include "client/qxTrader/ui/UiTestSupport.h"
#include "settings/GridColumns.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

// Gives each test a fresh grid of a known size, so that the later resizing really changes it.
class GridLayoutGui : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        grid.resize(800, 400);
    }

    TTestAppGuard app;
    CGridCtrl grid;
};

// ---- column layouts ------------------------------------------------------------------------

TEST_F(GridLayoutGui, ResizingAColumnOrTheWindowKeepsTheColumnLayout) {
    const std::string folder = MakeTempFolder("qxlayout");
    const std::string path = folder + "/持仓_Columns.xml";
    const auto columns = g_GridColumnTables[GRID_POSITIONS].Columns();
    TGridColumnInfoMap layout;
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    // The folder is new and holds no layout file yet, so the widths come from the built-in column
    // table.
    ASSERT_EQ(OpenGridLayout(path, columns, layout, grid, true), GRID_LAYOUT_DEFAULT);
    grid.show();
    ASSERT_EQ(grid.GetColumnCount(), static_cast<int>(columns.size()));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), FromGbk(columns[2].title));
    EXPECT_EQ(grid.GetColumnWidth(19), columns[19].width);

    // The trader drags column 2 wider; the window is resized; rows come and go.
    grid.horizontalHeader()->resizeSection(2, 123);
    grid.resize(300, 200);
    // Lets the first resize take effect before the next one, so the layout meets both a narrow and
    // a wide window.
    QCoreApplication::processEvents();
    grid.resize(1400, 700);
    std::thread([&] {
        grid.SetRowCount(40);
        grid.SetItemText(39, 2, QStringLiteral("rb2705"));
    }).join();
    // Changes made on another thread reach the model through this thread's event loop, so join()
    // alone is not enough. The 40 rows include the fixed one, which leaves 39 in the model.
    ASSERT_TRUE(ProcessUntil([&] { return grid.model()->rowCount() == 39; }));
    // A layout applied again (WM_GRID_SETTINGS_CHANGED) keeps the columns' widths too.
    grid.SetColumnCount(static_cast<int>(columns.size()) - 1);
    // Taking the last column away and bringing it back must not reset any width, neither the
    // dragged 123 nor the untouched ones.
    grid.SetColumnCount(static_cast<int>(columns.size()));
    EXPECT_EQ(grid.GetColumnWidth(2), 123);
    EXPECT_EQ(grid.GetColumnWidth(0), columns[0].width);
    EXPECT_EQ(grid.GetColumnWidth(19), columns[19].width);

    ASSERT_EQ(SaveGridWidths(path, layout, grid), 0);
    TGridColumnInfoMap saved;
    CGridCtrl other;
    other.SetFixedRowCount(1);
    // A second grid and an empty map prove that the widths come from the file: column 2 has the
    // dragged 123, column 3 still its default.
    ASSERT_EQ(OpenGridLayout(path, columns, saved, other, true), GRID_LAYOUT_LOADED);
    EXPECT_EQ(other.GetColumnWidth(2), 123);
    EXPECT_EQ(other.GetColumnWidth(3), columns[3].width);
    std::filesystem::remove_all(folder);
}

}  // namespace
