/*
 * Opens, defaults and saves grid column layouts against a grid held in memory, then checks the
 * return code, the grid's columns and the file on disk. OpenGridLayout is given a kind, fills a
 * layout map and sets up the grid; SaveGridWidths takes the widths back from the grid to the file.
 * Small helpers turn maps, definition tables and files into the same list of (position, definition
 * index, width) rows, so that they can be compared directly. The two table tests read static data,
 * while the GridLayoutTest cases work with relative paths under customize/ and so depend on the
 * current directory.
 */
#include <filesystem>
#include <tuple>
#include <vector>

#include "ShellTestSupport.h"
#include "settings/GridColumns.h"
#include "settings/XmlStore.h"

namespace {

constexpr int kOwnWidth = 55;  // a width the layout never sets

// Keeps the columns in a plain vector that tests can read and change. Access through the interface
// goes through vector::at, so a column outside the count throws instead of touching foreign
// memory; a negative number becomes a huge size_t and throws as well.
class CFakeGrid : public CLayoutGrid {
  public:
    struct Column {
        std::string title;
        // A new column starts at 55, so a column that still has 55 after an open was given no
        // other width.
        int width = kOwnWidth;
        bool numeric = false;
    };
    std::vector<Column> columns;

    // Shrinking drops columns from the end and growing adds fresh ones with the default width,
    // while the remaining columns keep their values.
    void SetColumnCount(int count) override { columns.resize(static_cast<size_t>(count)); }
    int GetColumnCount() const override { return static_cast<int>(columns.size()); }
    void SetColumnTitle(int column, const char* title) override { At(column).title = title; }
    void SetColumnWidth(int column, int width) override { At(column).width = width; }
    int GetColumnWidth(int column) const override {
        return columns.at(static_cast<size_t>(column)).width;
    }
    void SetColumnNumeric(int column, bool numeric) override { At(column).numeric = numeric; }

  private:
    Column& At(int column) { return columns.at(static_cast<size_t>(column)); }
};

using LayoutRows = std::vector<std::tuple<unsigned, unsigned, unsigned>>;

// The map's left side is keyed by grid position and leads to the record with the definition index
// and width. A row {1, 0, 222} means that position 1 shows definition 0, 222 wide.
LayoutRows Rows(const TGridColumnInfoMap& layout) {
    LayoutRows rows;
    for (const auto& entry : layout.left)
        rows.emplace_back(entry.first, entry.second->uIndex, entry.second->uWidth);
    return rows;
}

// In the default layout position and definition index are equal and the width comes from the
// table. For GRID_OPTION_RISK the rows run from {0, 0, 71} to {6, 6, 79}.
LayoutRows DefaultRows(TGridKind kind) {
    LayoutRows rows;
    const TGridColumnTable& table = g_GridColumnTables[kind];
    for (int i = 0; i < table.count; ++i) rows.emplace_back(i, i, table.columns[i].width);
    return rows;
}

LayoutRows FileRows(const std::string& path) {
    TGridColumnInfoMap layout;
    // An ASSERT would not compile here, because it returns without a value. After a failed load
    // the test is marked as failed and goes on with whatever the map holds.
    EXPECT_EQ(LoadFromXml(layout, path), 0) << path;
    return Rows(layout);
}

// Stores the rows without checking them, which lets tests write gaps or indexes that do not exist.
// A failed ASSERT leaves this helper but not the calling test.
void WriteLayout(const std::string& path, const LayoutRows& rows) {
    TGridColumnInfoMap layout;
    for (const auto& [position, index, width] : rows) {
        // Each row needs a record of its own: the map holds shared pointers, so one reused record
        // would give every position the last index and width.
        boost::shared_ptr<TGridColumnInfo> info(new TGridColumnInfo);
        info->uIndex = index;
        info->uWidth = width;
        layout.insert(TGridColumnInfoMap::value_type(position, info));
    }
    ASSERT_EQ(SaveToXml(layout, path), 0);
}

}  // namespace

TEST(GridColumnTables, KindsHaveTheirTitlesCountsAndFiles) {
    const struct {
        TGridKind kind;
        int count;
        const char* title;
    } cases[] = {
        {GRID_CUSTOM_QUOTE, 25, "自定义行情"},
        {GRID_OPTION_T_QUOTE, 26, "期权T型报价行情"},
        {GRID_OPTION_RISK, 7, "期权风险展示"},
        {GRID_UNTRADED_ORDERS, 23, "未成交委托单"},
        {GRID_ALL_ORDERS, 23, "所有委托单"},
        {GRID_CONDITION_ORDERS, 13, "预埋单条件单"},
        {GRID_STOP_PROFIT_PARAMS, 11, "止盈止损策略参数"},
        {GRID_STOP_PROFIT_ORDERS, 20, "止盈止损策略单"},
        {GRID_QUOTE_ORDERS, 20, "双边报价单"},
        {GRID_RFQ_RECORDS, 6, "询价记录"},
        {GRID_POSITIONS, 20, "持仓"},
        {GRID_TRADES, 14, "成交记录"},
        {GRID_TRADE_SUMMARY, 11, "成交汇总"},
        {GRID_FUNDS, 18, "资金"},
        {GRID_MESSAGES, 4, "交易信息"},
        {GRID_RFQ_NOTICES, 8, "询价通知"},
    };
    // Adding a kind without a row in this list fails here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(GRID_KIND_COUNT));
    for (const auto& c : cases) {
        const TGridColumnTable& table = g_GridColumnTables[c.kind];
        // The tables hold GBK text, so the literals are converted before they are compared.
        EXPECT_EQ(table.title, Gbk(c.title)) << c.title;
        EXPECT_EQ(table.count, c.count) << c.title;
        // The file name is derived from the title, so renaming a kind would also make it look for
        // the user's stored layout under another name.
        EXPECT_EQ(table.fileName, Gbk(c.title) + "_Columns.xml");
        EXPECT_EQ(GetGridLayoutPath(c.kind), "customize/" + Gbk(c.title) + "_Columns.xml");
    }
    // The two order grids share their definitions but not their layout files.
    EXPECT_EQ(g_GridColumnTables[GRID_UNTRADED_ORDERS].columns,
              g_GridColumnTables[GRID_ALL_ORDERS].columns);
}

// Spot checks by definition index. Stored layouts refer to columns by this index, so reordering a
// table would make existing files show different columns. Equal titles can differ by kind: the
// serial number is 80 wide in the order grid and 50 in the condition order grid.
TEST(GridColumnTables, ColumnsHaveTheirTitlesWidthsAndSortKinds) {
    const struct {
        TGridKind kind;
        int index;
        const char* title;
        int width;
        bool numeric;
    } cases[] = {
        {GRID_CUSTOM_QUOTE, 0, "合约代码", 80, false},
        {GRID_CUSTOM_QUOTE, 11, "成交额", 100, true},
        {GRID_CUSTOM_QUOTE, 24, "行情更新时间", 80, false},
        {GRID_OPTION_T_QUOTE, 5, "昨结算价", 76, true},
        {GRID_OPTION_T_QUOTE, 25, "执行价", 79, true},
        {GRID_OPTION_RISK, 0, "IV", 71, true},
        {GRID_OPTION_RISK, 6, "执行价", 79, true},
        {GRID_UNTRADED_ORDERS, 19, "序列号", 80, true},
        {GRID_UNTRADED_ORDERS, 20, "组合ID", 80, false},
        {GRID_CONDITION_ORDERS, 2, "触发条件", 180, false},
        {GRID_CONDITION_ORDERS, 12, "序列号", 50, true},
        {GRID_STOP_PROFIT_PARAMS, 3, "报单类型", 110, false},
        {GRID_STOP_PROFIT_ORDERS, 8, "挂单状态", 105, false},
        {GRID_QUOTE_ORDERS, 0, "序列号", 80, true},
        {GRID_QUOTE_ORDERS, 18, "错误代码", 80, true},
        {GRID_RFQ_RECORDS, 5, "状态", 120, false},
        {GRID_POSITIONS, 19, "期权内涵价值", 90, false},
        {GRID_TRADES, 6, "成交价格", 80, true},
        {GRID_TRADE_SUMMARY, 7, "今平仓均价", 80, true},
        {GRID_FUNDS, 13, "风险度(%)", 80, true},
        {GRID_MESSAGES, 3, "信息", 300, false},
        {GRID_RFQ_NOTICES, 4, "买价", 79, false},
        {GRID_RFQ_NOTICES, 7, "最新价", 79, false},
    };
    for (const auto& c : cases) {
        const TGridColumnDef& def = g_GridColumnTables[c.kind].columns[c.index];
        EXPECT_EQ(def.title, Gbk(c.title)) << c.kind << "/" << c.index;
        EXPECT_EQ(def.width, c.width) << c.title;
        EXPECT_EQ(def.numeric, c.numeric) << c.title;
    }
}

using GridLayoutTest = ShellFolderTest;

// With no file present, opening a grid has two effects to check: the grid shows the whole table,
// and the same default is written to the kind's path.
TEST_F(GridLayoutTest, FreshInstallShowsEveryColumnAndWritesTheDefault) {
    for (int k = 0; k < GRID_KIND_COUNT; ++k) {
        const auto kind = static_cast<TGridKind>(k);
        const TGridColumnTable& table = g_GridColumnTables[kind];
        TGridColumnInfoMap layout;
        CFakeGrid grid;
        EXPECT_EQ(OpenGridLayout(kind, layout, grid), GRID_LAYOUT_DEFAULT) << table.fileName;
        // Must stop the test on a mismatch, since the loop below indexes the vector without a
        // bounds check.
        ASSERT_EQ(grid.GetColumnCount(), table.count);
        for (int i = 0; i < table.count; ++i) {
            EXPECT_EQ(grid.columns[i].title, table.columns[i].title);
            EXPECT_EQ(grid.columns[i].width, table.columns[i].width);
            EXPECT_EQ(grid.columns[i].numeric, table.columns[i].numeric);
        }
        EXPECT_EQ(FileRows(GetGridLayoutPath(kind)), DefaultRows(kind));
    }
    // The path is spelled out here so that one check does not depend on GetGridLayoutPath.
    EXPECT_TRUE(FileExists("customize/" + Gbk("自定义行情_Columns.xml")));
}

// The data file puts definitions 3, 0 and 24 at positions 0, 1 and 2. Titles and the numeric flag
// come from the definition table, widths from the file.
TEST_F(GridLayoutTest, StoredLayoutChoosesColumnsOrderAndWidths) {
    const std::string path = GetGridLayoutPath(GRID_CUSTOM_QUOTE);
    WriteFile(path, ReadFile(DataFile("layout-v11.xml")));
    TGridColumnInfoMap layout;
    CFakeGrid grid;
    ASSERT_EQ(OpenGridLayout(GRID_CUSTOM_QUOTE, layout, grid), GRID_LAYOUT_LOADED);
    ASSERT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.columns[0].title, Gbk("买价"));
    EXPECT_EQ(grid.columns[0].width, 90);
    EXPECT_TRUE(grid.columns[0].numeric);
    EXPECT_EQ(grid.columns[1].title, Gbk("合约代码"));
    // 4294967295 is -1 stored as unsigned. No width is applied for it, so the fake grid's 55 stays
    // and the table's 80 is not used either.
    EXPECT_EQ(grid.columns[1].width, kOwnWidth) << "4294967295 keeps the grid's own width";
    EXPECT_FALSE(grid.columns[1].numeric);
    EXPECT_EQ(grid.columns[2].title, Gbk("行情更新时间"));
    EXPECT_EQ(grid.columns[2].width, 120);
    // The lookup goes from definition index to position: definition 24 is at position 2, and
    // definition 5 is not in the layout, which gives -1.
    EXPECT_EQ(FindLayoutColumn(layout, 24), 2);
    EXPECT_EQ(FindLayoutColumn(layout, 5), -1);
}

TEST_F(GridLayoutTest, UnusableFilesAreKeptAndReplacedByTheDefault) {
    const std::string path = GetGridLayoutPath(GRID_OPTION_RISK);
    std::string newer = ReadFile(DataFile("layout-v11.xml"));
    // Both strings are 12 characters long, so just the version number changes. If the data file
    // lacked this text, replace would throw on npos.
    newer.replace(newer.find("version=\"11\""), 12, "version=\"99\"");
    // The kind has 7 definitions, 0 to 6, so index 7 is one too many. Positions must run from 0
    // without gaps: {0, 2} lacks 1, and a lone 1 lacks 0.
    const struct {
        const char* name;
        LayoutRows rows;  // written as an archive unless bytes are given
        std::string bytes;
        int expected;
    } cases[] = {
        {"not an archive", {}, "<broken", GRID_LAYOUT_DAMAGED},
        {"archive of a newer version", {}, newer, GRID_LAYOUT_DAMAGED},
        {"definition beyond the count", {{0, 0, 71}, {1, 7, 71}}, "", GRID_LAYOUT_DAMAGED},
        {"gap in the positions", {{0, 0, 71}, {2, 1, 71}}, "", GRID_LAYOUT_DAMAGED},
        {"positions not from 0", {{1, 0, 71}}, "", GRID_LAYOUT_DAMAGED},
        {"empty file: nothing to keep", {}, "", GRID_LAYOUT_DEFAULT},
    };
    const std::string damaged = DamagedFilePath(path);
    for (const auto& c : cases) {
        std::filesystem::remove(damaged);
        // An older damaged file gives way to the newest.
        WriteFile(damaged, "older");
        // When both bytes and rows are empty, a file of zero bytes is written, which is not the
        // same as an archive holding no columns.
        if (!c.bytes.empty() || c.rows.empty())
            WriteFile(path, c.bytes);
        else
            WriteLayout(path, c.rows);
        // Read back from disk because the bytes of a row case are known only after SaveToXml has
        // written them.
        const std::string before = ReadFile(path);
        TGridColumnInfoMap layout;
        CFakeGrid grid;
        EXPECT_EQ(OpenGridLayout(GRID_OPTION_RISK, layout, grid), c.expected) << c.name;
        EXPECT_EQ(grid.GetColumnCount(), 7) << c.name;
        EXPECT_EQ(FileRows(path), DefaultRows(GRID_OPTION_RISK)) << c.name;
        // A damaged file must be moved byte for byte over the older one. For the empty file
        // "older" has to survive, which shows that nothing was moved.
        EXPECT_EQ(ReadFile(damaged), c.expected == GRID_LAYOUT_DAMAGED ? before : "older")
            << c.name;
    }
}

TEST_F(GridLayoutTest, UnusableFileThatCannotBeKeptIsNotOverwritten) {
    const std::string path = GetGridLayoutPath(GRID_MESSAGES);
    WriteFile(path, "<broken");
    // A folder in the way of the damaged file's name makes the move fail.
    std::filesystem::create_directory(DamagedFilePath(path));
    // With a file inside, the folder cannot be removed as an empty one, so it stays in the way.
    WriteFile(DamagedFilePath(path) + "/inside", "x");
    TGridColumnInfoMap layout;
    CFakeGrid grid;
    // The default may not be written here, because that would destroy the single copy of the
    // user's file.
    EXPECT_EQ(OpenGridLayout(GRID_MESSAGES, layout, grid), GRID_LAYOUT_DEFAULT_NOT_SAVED);
    EXPECT_EQ(grid.GetColumnCount(), 4) << "the default is shown";
    EXPECT_EQ(ReadFile(path), "<broken");
}

TEST_F(GridLayoutTest, OnlyTheAccountGridsRefuseAnEmptyLayout) {
    for (int k = 0; k < GRID_KIND_COUNT; ++k) {
        const auto kind = static_cast<TGridKind>(k);
        WriteLayout(GetGridLayoutPath(kind), {});
        TGridColumnInfoMap layout;
        CFakeGrid grid;
        // The rule is tied to the enum order: kinds from GRID_POSITIONS on count as account grids,
        // so where a new kind is inserted decides which result is expected. For the other kinds a
        // layout of no columns is valid and leaves the grid with 0.
        const bool account = kind >= GRID_POSITIONS;
        EXPECT_EQ(OpenGridLayout(kind, layout, grid),
                  account ? GRID_LAYOUT_DAMAGED : GRID_LAYOUT_LOADED)
            << k;
        EXPECT_EQ(FileExists(DamagedFilePath(GetGridLayoutPath(kind))), account) << k;
        EXPECT_EQ(grid.GetColumnCount(), account ? g_GridColumnTables[kind].count : 0) << k;
    }
}

TEST_F(GridLayoutTest, KindsSharingDefinitionsKeepSeparateFiles) {
    WriteLayout(GetGridLayoutPath(GRID_ALL_ORDERS), {{0, 4, 80}, {1, 19, 60}});
    TGridColumnInfoMap layout;
    CFakeGrid untraded;
    EXPECT_EQ(OpenGridLayout(GRID_UNTRADED_ORDERS, layout, untraded), GRID_LAYOUT_DEFAULT);
    EXPECT_EQ(untraded.GetColumnCount(), 23);
    CFakeGrid all;
    // The map still holds the 23 default rows of the first open, and loading must replace them.
    // Definition 19 is then found at position 1; with the old rows it would be at 19.
    EXPECT_EQ(OpenGridLayout(GRID_ALL_ORDERS, layout, all), GRID_LAYOUT_LOADED);
    EXPECT_EQ(all.GetColumnCount(), 2);
    EXPECT_EQ(FindLayoutColumn(layout, 19), 1);
}

TEST_F(GridLayoutTest, SavedWidthsAreTheGridsAndMinusOneForMissingColumns) {
    WriteFile(GetGridLayoutPath(GRID_CUSTOM_QUOTE), ReadFile(DataFile("layout-v11.xml")));
    TGridColumnInfoMap layout;
    CFakeGrid grid;
    ASSERT_EQ(OpenGridLayout(GRID_CUSTOM_QUOTE, layout, grid), GRID_LAYOUT_LOADED);
    grid.columns[0].width = 111;
    grid.columns[1].width = 222;
    // Position 2 now lies outside the grid, where asking the fake for a width would throw.
    grid.SetColumnCount(2);  // the third column is gone
    ASSERT_EQ(SaveGridWidths(GRID_CUSTOM_QUOTE, layout, grid), 0);
    // Positions and indexes stay as loaded and just the widths change. The lost column keeps its
    // row, with -1 stored as 4294967295, so it is not dropped from the layout.
    EXPECT_EQ(FileRows(GetGridLayoutPath(GRID_CUSTOM_QUOTE)),
              (LayoutRows{{0, 3, 111}, {1, 0, 222}, {2, 24, 4294967295u}}));
}

TEST_F(GridLayoutTest, DefaultIsShownWhenItCannotBeWritten) {
    // Without the folder there is nowhere to write the default, yet the grid must still be filled,
    // down to the table's width of 300 for the last column.
    std::filesystem::remove_all("customize");
    TGridColumnInfoMap layout;
    CFakeGrid grid;
    EXPECT_EQ(OpenGridLayout(GRID_MESSAGES, layout, grid), GRID_LAYOUT_DEFAULT_NOT_SAVED);
    EXPECT_EQ(grid.GetColumnCount(), 4);
    EXPECT_EQ(grid.columns[3].width, 300);
}
