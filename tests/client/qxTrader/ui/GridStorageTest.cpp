// How the grid's cell arrays take memory as a list grows a row at a time and as a board is set
// up in one block. This binary counts the large blocks it allocates, so it is a suite of its own.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "UiTestSupport.h"
#include "ui/GridCtrl.h"

namespace {

// A few rows of cells and more: what a list copying its cells at each new row would ask for.
constexpr std::size_t kLargeBlock = 64 * 1024;
std::atomic<long> g_nLargeNews{0};

}  // namespace

void* operator new(std::size_t size) {
    if (size >= kLargeBlock) g_nLargeNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Mappings of this process marked for large pages ("hg" among their VmFlags).
int LargePageMappings() {
    std::ifstream smaps("/proc/self/smaps");
    int count = 0;
    for (std::string line; std::getline(smaps, line);)
        if (line.rfind("VmFlags:", 0) == 0 && (line + ' ').find(" hg ") != std::string::npos) ++count;
    return count;
}

long ResidentBytes() {
    malloc_trim(0);  // what the heap has freed is not the grid's
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class GridStorageGui : public ::testing::Test {
  protected:
    void SetUp() override { TestApp(); }
    TTestAppGuard app;
};

TEST_F(GridStorageGui, AListGainingARowAtATimeCopiesItsCellsAFewTimesNotOnceARow) {
    // 20 columns of 32-byte cells: past 2,000 rows both the writers' and the view's arrays are
    // blocks of 64 KB to 2 MB, which a doubling array reallocates five times each.
    CGridCtrl grid;
    grid.SetColumnCount(20);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    const int rows = 3000;
    for (int r = 1; r < rows; ++r) {
        // As the order list does: the newest at the top, its cells written, shown each time.
        ASSERT_EQ(grid.InsertRow(QString::number(r), grid.GetRowCount() > 1 ? 1 : -1), 1);
        grid.SetItemText(1, 5, QStringLiteral("x"));
        grid.FlushNow();
        if (r == 200) g_nLargeNews = 0;
    }
    EXPECT_LT(g_nLargeNews.load(), 60) << "large blocks allocated over " << rows - 200 << " new rows";
    EXPECT_EQ(grid.GetRowCount(), rows);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QString::number(rows - 1));
    EXPECT_EQ(grid.model()->index(rows - 2, 0).data().toString(), QStringLiteral("1"));
}

// The resident growth of a list of `columns` columns grown to `rows` rows as the order list
// grows: the newest at the top, its cells written, an older row's status changed, shown each time.
// By default one text for every cell, so the cells alone count.
long GrowthOfAListGrownNewestOnTop(int columns, int rows,
                                   const std::function<QString(int row, int column)>& text = {}) {
    const QString shared = QStringLiteral("x");
    const auto textOf = [&](int r, int c) { return text ? text(r, c) : shared; };
    CGridCtrl grid;
    grid.resize(600, 300);
    grid.SetColumnCount(columns);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    grid.show();
    grid.FlushNow();
    const long before = ResidentBytes();
    for (int r = 1; r < rows; ++r) {
        {
            std::lock_guard lock(grid.Lock());
            grid.InsertRow(QString(), 1);
            for (int c = 0; c < columns; ++c) grid.SetItemText(1, c, textOf(r, c));
            if (r > 100) grid.SetItemText(1 + r % 97, columns - 1, textOf(r, columns - 1));
        }
        grid.FlushNow();
    }
    const long grown = ResidentBytes() - before;
    EXPECT_EQ(grid.model()->rowCount(), rows - 1);
    return grown;
}

TEST_F(GridStorageGui, AListGrownNewestOnTopHoldsItsCellsOnce) {
    // The view takes the writers' cells at each new row; only the block a writer changes after
    // that is copied. Before, the view held a copy of every cell of its own: twice the cells.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer keeps freed memory resident and pads every block";
#endif
    constexpr int kRows = 4000;
    // What a row takes apart from its cells (the view's rows, the grid's row tables), from a
    // list of one column.
    const long narrow = GrowthOfAListGrownNewestOnTop(1, kRows);
    const long wide = GrowthOfAListGrownNewestOnTop(21, kRows);
    const long cells = long{kRows} * 20 * long{sizeof(TGridCell)};
    EXPECT_LT(wide - narrow, cells * 3 / 2) << "20 more columns of cells took " << wide - narrow
                                            << " bytes, the cells " << cells;
}

TEST_F(GridStorageGui, ShortTextsRepeatedDownAListAreHeldOnce) {
    // A list's writers make each text anew (from the record's GBK, a number, a status's name),
    // so a cell held its own copy of "已成交" in every row.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer keeps freed memory resident and pads every block";
#endif
    constexpr int kRows = 4000;
    constexpr int kColumns = 20;
    static const char* const kWords[] = {"已成交", "未成交", "买", "卖", "开仓", "平仓", "投机", "rb2705", "3850.0", "1"};
    const long once = GrowthOfAListGrownNewestOnTop(kColumns, kRows);
    const long made = GrowthOfAListGrownNewestOnTop(kColumns, kRows, [](int r, int c) {
        return QString::fromUtf8(kWords[(r + c) % std::size(kWords)]);
    });
    // A text of its own in each cell would be at least 32 bytes more a cell.
    const long copies = long{kRows} * kColumns * 32;
    EXPECT_LT(made - once, copies / 4) << "texts made anew for every cell took " << made - once
                                       << " bytes more than one text for all";
}

TEST_F(GridStorageGui, OnlyABlockSetUpAtOnceAsksForLargePages) {
    const int before = LargePageMappings();
    // A list grown in steps past 2 MB of cells (10 columns, 10,000 rows): no large page,
    // else each step makes a whole one resident.
    CGridCtrl list;
    list.SetColumnCount(10);
    list.SetFixedRowCount(1);
    for (int rows = 100; rows <= 10000; rows += 100) {
        list.SetRowCount(rows);
        list.SetItemText(rows - 1, 0, QString::number(rows));
        list.FlushNow();
    }
    const int grown = LargePageMappings() - before;
    // A board of 20,000 rows set up in one block (6 MB of cells).
    CGridCtrl board;
    board.SetColumnCount(10);
    board.SetFixedRowCount(1);
    board.SetRowCount(1);
    ASSERT_TRUE(board.SetRowsFrom(1, 20000, [](int row, TGridCell* cells) {
        for (int c = 0; c < 10; ++c) cells[c].text = QString::number(row);
    }));
    board.FlushNow();
    const int block = LargePageMappings() - before;
    if (block == 0) GTEST_SKIP() << "this kernel marks no mapping for large pages";
    EXPECT_EQ(grown, 0);
    EXPECT_EQ(board.model()->index(19999, 9).data().toString(), QStringLiteral("20000"));
    EXPECT_EQ(list.model()->index(9998, 0).data().toString(), QStringLiteral("10000"));
}

}  // namespace
