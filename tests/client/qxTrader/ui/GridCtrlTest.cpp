/*
 * Drives CGridCtrl the way list windows use it: writers on the UI thread or on workers change
 * cells, and the Qt model shows those changes once a flush has taken them over, either by
 * FlushNow() or from the event loop. GetItemText reads the writers' side and model() the shown
 * side, so tests compare the two before and after a flush. Grid rows and columns count the titles
 * while model indexes do not, hence the subtractions. Lock() keeps a batch of writes together. The
 * export tests read the written file back.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

// Gives each test a fresh, empty grid; its size is set up front, while columns, fixed rows and
// rows are left to the test.
class GridCtrlGui : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        grid.resize(800, 400);
    }

    // What the view shows at grid cell (row, column) of a non-fixed cell.
    QString Shown(int row, int column) const {
        // Model indexes start after the titles: with one fixed row and no fixed column, Shown(50,
        // 2) reads model index (49, 2).
        return grid.model()
            ->index(row - grid.GetFixedRowCount(), column - grid.GetFixedColumnCount())
            .data()
            .toString();
    }

    // Declared before the grid, so it is constructed first and destroyed last; a QWidget needs the
    // application for its whole life.
    TTestAppGuard app;
    CGridCtrl grid;
};

// The rows are dealt out so that no two writers share one: writer t takes rows 1 + t, 5 + t and so
// on. Row r therefore always belongs to writer (r - 1) % 4, and its last text is known however the
// threads interleave.
TEST_F(GridCtrlGui, FourWritersAndThePaintingUiThreadEndOnTheLastWrites) {
    constexpr int kRows = 200;
    constexpr int kColumns = 8;
    constexpr int kRounds = 300;
    grid.SetColumnCount(kColumns);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1 + kRows);
    grid.show();

    std::atomic<int> running{4};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Two writers fill batches under the grid's lock, as the list windows fill
                // their rows; two change single cells, which take the lock themselves.
                std::unique_lock lock(grid.Lock(), std::defer_lock);
                // Writers 0 and 2 hold the lock for a whole round and still call SetItemText
                // inside it, so the lock has to let its owner take it again. The unique_lock
                // releases it at the end of each round; for writers 1 and 3 it stays unlocked.
                if (t % 2 == 0) lock.lock();
                for (int r = 1 + t; r <= kRows; r += 4)
                    for (int c = 0; c < kColumns; ++c)
                        grid.SetItemText(r, c, QStringLiteral("%1:%2:%3").arg(t).arg(round).arg(c));
                grid.SetItemFgColour(1 + t, 0, round % 2 ? qRgb(255, 0, 0) : qRgb(0, 160, 0));
            }
            --running;
        });
    }
    // Meanwhile the UI thread keeps painting what it has.
    while (running.load() > 0) {
        // repaint() paints immediately instead of queueing, so painting really overlaps with the
        // writes. The event loop then gets its turn to run the grid's own flushes.
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    for (auto& w : writers) w.join();
    // Waits for the bottom right cell without calling FlushNow, which shows that the last writes
    // reach the view through the event loop alone. Row 200 belongs to writer 3, so the awaited
    // text is "3:299:7".
    ASSERT_TRUE(ProcessUntil([&] { return Shown(kRows, kColumns - 1) == QStringLiteral("%1:%2:%3").arg((kRows - 1) % 4).arg(kRounds - 1).arg(kColumns - 1); }));
    // Takes over whatever may still be pending, so the full comparison below does not depend on
    // timing.
    grid.FlushNow();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const QString last = QStringLiteral("%1:%2:%3").arg((r - 1) % 4).arg(kRounds - 1).arg(c);
            ASSERT_EQ(grid.GetItemText(r, c), last);
            ASSERT_EQ(Shown(r, c), last);
        }
    }
}

// Rows 1 to 50 hold their numbers in column 2. The insertion at 1 moves them to 2 to 51, and
// deleting row 51 removes the one reading "50". That leaves 50 rows below the title, with "1" in
// row 2 and "49" in row 50.
TEST_F(GridCtrlGui, AShapeChangeByAWorkerReachesTheView) {
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    std::thread([&] {
        std::lock_guard lock(grid.Lock());
        grid.SetRowCount(51);
        for (int r = 1; r <= 50; ++r) grid.SetItemText(r, 2, QString::number(r));
        grid.InsertRow(QStringLiteral("top"), 1);
        grid.DeleteRow(51);
    }).join();
    ASSERT_TRUE(ProcessUntil([&] { return grid.model()->rowCount() == 50; }));
    EXPECT_EQ(Shown(1, 0), QStringLiteral("top"));
    EXPECT_EQ(Shown(2, 2), QStringLiteral("1"));
    EXPECT_EQ(Shown(50, 2), QStringLiteral("49"));
}

TEST_F(GridCtrlGui, ManyWritesBeforeAFrameBecomeOneUpdate) {
    grid.SetColumnCount(25);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1001);
    grid.show();
    QCoreApplication::processEvents();
    // The spy starts after the first frame has been handled, so the setup's own signals are not
    // counted.
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    std::thread([&] {
        // Since 25 divides 1000, each row is written in a single column: 1000 cells, five times
        // each. The last write, i = 4999, lands in row 1000, column 24.
        for (int i = 0; i < 5000; ++i) grid.SetItemText(1 + i % 1000, i % 25, QString::number(i));
    }).join();
    ASSERT_TRUE(ProcessUntil([&] { return changed.count() > 0; }));
    QCoreApplication::processEvents();
    // The worker was joined before the event loop ran again, so all 5000 writes were waiting for
    // the same frame and must be announced by one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Shown(1000, 24), QStringLiteral("4999"));
}

// The regions the viewport was asked to paint.
class CPaintRecorder : public QObject {
  public:
    // Filters the viewport, not the grid, because a scroll area's contents are painted there. The
    // filter returns false, so painting goes on as usual and is only observed.
    explicit CPaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
    std::vector<QRegion> regions;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// Works on two levels: the region of the paint event shows what was asked to be drawn, and the
// screen pictures show what really changed. A repaint that is too large fails the first, a cell
// left stale fails the second.
TEST_F(GridCtrlGui, AFrameRepaintsExactlyTheCellsWhoseContentsChanged) {
    grid.resize(1000, 800);  // every row in view
    grid.SetColumnCount(10);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetRowCount(21);
    for (int r = 1; r <= 20; ++r)
        for (int c = 0; c < 10; ++c) grid.SetItemText(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
    grid.show();
    grid.FlushNow();
    CPaintRecorder painted(grid.viewport());
    // The first paint of the shown window has to be over before the "before" picture is taken;
    // otherwise it would count as the frame under test.
    ASSERT_TRUE(ProcessUntil([&] { return !painted.regions.empty(); }));
    QCoreApplication::processEvents();
    // What the screen shows: the window's backing store, which a partial repaint changes in part.
    const auto onScreen = [&] {
        // The viewport sits below and beside the titles, so its offset in the window is needed to
        // cut out the cells alone.
        const QPoint at = grid.viewport()->mapTo(&grid, QPoint(0, 0));
        return grid.screen()
            ->grabWindow(grid.winId(), at.x(), at.y(), grid.viewport()->width(), grid.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = onScreen();
    // Takes grid coordinates; one is subtracted from each for the fixed row and the fixed column.
    const auto rectOf = [&](int r, int c) { return grid.visualRect(grid.model()->index(r - 1, c - 1)); };

    // Far apart, a colour only, a block of two rows; and a cell written with what it holds.
    const std::vector<std::pair<int, int>> changed{{2, 1}, {15, 8}, {9, 4}, {11, 2}, {11, 3}, {12, 2}, {12, 3}};
    std::thread([&] {
        std::lock_guard lock(grid.Lock());
        grid.SetItemText(2, 1, QStringLiteral("-12345.5"));
        grid.SetItemText(15, 8, QStringLiteral("W"));
        // A background colour without a new text: the cell must be repainted even though its text
        // stays the same.
        grid.SetItemBkColour(9, 4, qRgb(200, 0, 0));
        for (int r : {11, 12})
            for (int c : {2, 3}) grid.SetItemText(r, c, QStringLiteral("block"));
        // Cell (5, 5) already reads "5.5". This write changes nothing, so the cell is listed among
        // the unchanged ones further down.
        grid.SetItemText(5, 5, QStringLiteral("5.5"));
    }).join();
    // Clearing after the join loses nothing: painting happens on this thread, and no event has
    // been processed since the worker began.
    painted.regions.clear();
    ASSERT_TRUE(ProcessUntil([&] { return !painted.regions.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(painted.regions.size(), 1u) << "one paint for the frame";
    const QRegion region = painted.regions.front();

    // The union of the changed cells' rectangles, used further down to show that no pixel outside
    // them changed.
    QRegion expected;
    for (auto [r, c] : changed) expected += rectOf(r, c);
    for (auto [r, c] : changed) {
        ASSERT_TRUE(grid.viewport()->rect().contains(rectOf(r, c)));
        EXPECT_TRUE(region.contains(rectOf(r, c))) << "changed cell " << r << ", " << c;
    }
    // Inside the span from the first to the last change, yet unchanged.
    for (auto [r, c] : std::vector<std::pair<int, int>>{{5, 5}, {8, 1}, {2, 8}, {10, 4}, {11, 4}, {13, 2}}) {
        EXPECT_FALSE(region.intersects(rectOf(r, c))) << "unchanged cell " << r << ", " << c;
    }

    // The screen now shows what a whole repaint shows, and differs from before in the changed cells only.
    const QImage after = onScreen();
    // grab() renders the whole viewport afresh, while the screen picture was updated in part.
    // Equal pictures mean that the partial repaint left nothing stale behind.
    const QImage whole = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(after.size(), whole.size());
    EXPECT_EQ(after, whole);
    QRegion differs;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) differs += QRect(x, y, 1, 1);
    // Changed pixels may cover less than a cell, since a new text leaves part of the background as
    // it was. So the difference must lie within the changed cells, and each of those must hold at
    // least one changed pixel.
    EXPECT_TRUE((differs - expected).isEmpty());
    for (auto [r, c] : changed) {
        EXPECT_TRUE(differs.intersects(rectOf(r, c))) << "cell " << r << ", " << c << " shows no change";
    }
}

TEST_F(GridCtrlGui, CellsCarryTheirColoursFontsAndFormats) {
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetRowCount(3);
    grid.SetItemText(0, 1, QStringLiteral("最新价"));
    grid.SetItemText(1, 0, QStringLiteral("au2612"));
    grid.SetItemText(1, 1, QStringLiteral("612.30"));
    grid.SetItemBkColour(1, 1, qRgb(0, 0, 0));
    grid.SetItemFgColour(1, 1, qRgb(255, 0, 0));
    QFont bold(QStringLiteral("Noto Sans CJK SC"), 12);
    bold.setBold(true);
    grid.SetItemFont(1, 1, bold);
    grid.SetItemFormat(1, 1, Qt::AlignRight);
    grid.FlushNow();
    // This index is kept across the later flush; that works because the number of rows and columns
    // does not change in between.
    const QModelIndex cell = grid.model()->index(0, 0);
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold());
    // Tested as a bit, so a vertical alignment added to the flags does not matter.
    EXPECT_TRUE(cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // Fixed rows are the column titles, fixed columns the row titles.
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("最新价"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("au2612"));
    // The grid is never shown in this test, so isVisible() would be false here; isVisibleTo asks
    // whether the header would appear along with its grid.
    EXPECT_TRUE(grid.horizontalHeader()->isVisibleTo(&grid));
    EXPECT_TRUE(grid.verticalHeader()->isVisibleTo(&grid));
    grid.ClearItemColours(1, 1);
    grid.FlushNow();
    // A cleared colour is an invalid variant, not a default colour, so the view falls back to its
    // palette.
    EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());
    // Outside the grid nothing is written.
    EXPECT_FALSE(grid.SetItemText(3, 0, QStringLiteral("x")));
    EXPECT_FALSE(grid.SetItemText(0, -1, QStringLiteral("x")));
    EXPECT_EQ(grid.GetItemText(9, 9), QString());
}

// The writes of one cell, as a list window makes them: once through the per-cell calls, once
// into the cell of a block (SetRowsFrom).
struct TCellWrite {
    QString text;
    // When set, the cell's colours are cleared and only the background is written again; alignment
    // and fore are then not applied.
    bool blank;
    Qt::Alignment alignment;
    QRgb back;
    QRgb fore;
};

// Depends on nothing but row and column, so both ways of writing produce the same cells. For r =
// 1, c = 0, k is 37: text "37", centred, background (37, 10, 20). For r = 3, c = 4, k is 155: the
// text is empty as 5 divides k, and the cell is blank as r + c is 7.
TCellWrite WriteOf(int r, int c) {
    const int k = r * 37 + c * 11;
    return {k % 5 == 0 ? QString() : QString::number(k % 101), (r + c) % 7 == 0,
            r % 4 == 0 ? Qt::AlignRight : Qt::AlignCenter, qRgb(k % 256, 10, 20), qRgb(30, k % 256, 40)};
}

// Sets the row count to first + count, so rows beyond the written range are dropped, just as a
// block does. The lock covers the resize and the fill, so a flush cannot fall between them.
void WriteCellByCell(CGridCtrl& grid, int first, int count) {
    std::lock_guard lock(grid.Lock());
    grid.SetRowCount(first + count);
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            const TCellWrite w = WriteOf(r, c);
            grid.SetItemText(r, c, w.text);
            if (w.blank) {
                // Clearing comes before the background is set; the other way round it would wipe
                // the colour just written.
                grid.ClearItemColours(r, c);
                grid.SetItemBkColour(r, c, w.back);
                continue;
            }
            grid.SetItemFormat(r, c, w.alignment);
            grid.SetItemBkColour(r, c, w.back);
            grid.SetItemFgColour(r, c, w.fore);
        }
    }
}

void WriteAsBlock(CGridCtrl& grid, int first, int count) {
    const int columns = grid.GetColumnCount();
    // The callback gets the row's number in the whole grid, not its offset from first, and a
    // pointer to that row's cells. The column count is read beforehand and captured by value.
    // ASSERT_TRUE leaves only this helper, so a caller goes on after a failure.
    ASSERT_TRUE(grid.SetRowsFrom(first, count, [columns](int r, TGridCell* cells) {
        for (int c = 0; c < columns; ++c) {
            const TCellWrite w = WriteOf(r, c);
            TGridCell& cell = cells[c];
            cell.text = w.text;
            if (w.blank) {
                cell.ClearColours();
                cell.SetBkColour(w.back);
                continue;
            }
            cell.SetFormat(w.alignment);
            cell.SetBkColour(w.back);
            cell.SetFgColour(w.fore);
        }
    }));
}

// Every cell on both sides: the writers' text and flags, and what the view shows of it.
void ExpectSameGrids(CGridCtrl& a, CGridCtrl& b) {
    // Both sides are flushed first, as the view is compared along with the writers' cells.
    a.FlushNow();
    b.FlushNow();
    ASSERT_EQ(a.GetRowCount(), b.GetRowCount());
    ASSERT_EQ(a.model()->rowCount(), b.model()->rowCount());
    ASSERT_EQ(a.model()->rowCount(), a.GetRowCount() - a.GetFixedRowCount());
    for (int r = 0; r < a.GetRowCount(); ++r) {
        for (int c = 0; c < a.GetColumnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            EXPECT_EQ(a.GetItemText(r, c), b.GetItemText(r, c));
            EXPECT_EQ(a.GetItemFlags(r, c), b.GetItemFlags(r, c));
            // Title rows have no model index; only their text and flags on the writers' side are
            // compared.
            if (r < a.GetFixedRowCount()) continue;
            // The column is used as it is, so this comparison suits grids without fixed columns.
            const QModelIndex x = a.model()->index(r - a.GetFixedRowCount(), c);
            const QModelIndex y = b.model()->index(r - b.GetFixedRowCount(), c);
            for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::ForegroundRole),
                             int(Qt::TextAlignmentRole), int(Qt::FontRole)})
                EXPECT_EQ(x.data(role), y.data(role)) << "role " << role;
        }
    }
}

// Faults caught: a block that loses the cells that stay, the fonts or flags a block leaves
// alone, a colour or alignment written otherwise than by the per-cell calls, a row count or
// view out of step after a block (on the UI thread or a worker's), rows that sort otherwise.
TEST_F(GridCtrlGui, ABlockOfRowsEqualsTheSameRowsWrittenCellByCell) {
    struct TCase {
        const char* name;
        int rowsBefore;  // filled cell by cell first, in both grids
        int first;
        int count;
        bool worker;
    };
    // Each case leaves first + count rows. In the second, rows 0 to 39 exist, the block rewrites
    // rows 5 to 24, the grid ends at 25 rows and rows 0 to 4 must survive. In the last one an
    // empty block cuts the list down to its title.
    const TCase cases[] = {
        {"a new list after its titles", 1, 1, 60, false},
        {"refilled shorter, the first rows kept", 40, 5, 20, false},
        {"refilled longer", 10, 3, 60, false},
        {"from a worker thread", 8, 1, 30, true},
        {"nothing after the titles", 12, 1, 0, false},
    };
    QFont bold = grid.font();
    bold.setBold(true);
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        CGridCtrl byCell;
        CGridCtrl byBlock;
        for (CGridCtrl* g : {&byCell, &byBlock}) {
            g->resize(400, 300);
            g->SetColumnCount(6);
            g->SetFixedRowCount(1);
            g->SetColumnNumeric(2, true);
            WriteCellByCell(*g, 0, t.rowsBefore);
            // What the writes below leave alone: a font and a read-only cell.
            if (t.rowsBefore > 3) {
                g->SetItemFont(3, 1, bold);
                g->SetItemReadOnly(3, 4, true);
            }
            g->show();
            g->FlushNow();
        }
        if (t.worker) {
            std::thread([&] {
                WriteCellByCell(byCell, t.first, t.count);
                WriteAsBlock(byBlock, t.first, t.count);
            }).join();
        } else {
            WriteCellByCell(byCell, t.first, t.count);
            WriteAsBlock(byBlock, t.first, t.count);
        }
        ASSERT_EQ(byBlock.GetRowCount(), t.first + t.count);
        ExpectSameGrids(byCell, byBlock);
        // Column 2 is numeric and column 3 is not, so both comparisons run on rows that came from
        // a block. The second sort starts from the order left by the first, which also compares
        // how ties are kept.
        for (int column : {2, 3}) {
            byCell.SortItems(column, false);
            byBlock.SortItems(column, false);
            ExpectSameGrids(byCell, byBlock);
        }
    }
    // Negative numbers are refused by the return value, unlike a count of zero, which is a valid
    // block.
    EXPECT_FALSE(grid.SetRowsFrom(-1, 3, [](int, TGridCell*) {}));
    EXPECT_FALSE(grid.SetRowsFrom(0, -1, [](int, TGridCell*) {}));
}

// After a block the view shares the writers' cells until a writer changes one. Faults
// caught: a change written into the cells the view shows (seen before the flush), a change
// lost, and a view that keeps the block's cells or rows after a later change of shape or a
// second block.
TEST_F(GridCtrlGui, AfterABlockEachLaterChangeReachesTheViewAtItsFlushOnly) {
    const QRgb colour = qRgb(1, 2, 3);
    const struct {
        const char* name;
        std::function<void(CGridCtrl&)> change;
        bool shape;  // applied at once on the UI thread
    } cases[] = {
        {"a text on the UI thread", [](CGridCtrl& g) { g.SetItemText(2, 1, QStringLiteral("new")); }, false},
        {"a colour from a worker",
         [&](CGridCtrl& g) { std::thread([&] { g.SetItemFgColour(3, 2, colour); }).join(); }, false},
        {"a row inserted", [](CGridCtrl& g) { g.InsertRow(QStringLiteral("inserted"), 2); }, true},
        {"a row deleted", [](CGridCtrl& g) { g.DeleteRow(1); }, true},
        {"sorted", [](CGridCtrl& g) { g.SortItems(2, false); }, true},
        {"a write, then a shorter block",
         [](CGridCtrl& g) {
             // Row 1 is inside the block that follows, so the pending text is overwritten before
             // any flush. The list also shrinks from 20 data rows to 5, and neither "written" nor
             // the old tail may remain in the view.
             g.SetItemText(1, 0, QStringLiteral("written"));
             WriteAsBlock(g, 1, 5);
         },
         true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CGridCtrl g;
        g.resize(400, 300);
        g.SetColumnCount(4);
        g.SetFixedRowCount(1);
        g.SetColumnNumeric(2, true);
        WriteAsBlock(g, 1, 20);
        g.show();
        g.FlushNow();
        // Takes a grid row and turns it into a model row by leaving out the single title.
        const auto view = [&](int r, int c, int role) { return g.model()->index(r - 1, c).data(role); };
        std::vector<QVariant> before;
        for (int r = 1; r < g.GetRowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole)}) before.push_back(view(r, c, role));
        t.change(g);
        // No event has been processed since the change, so the view must still show the old
        // values. Seeing the new one here would mean that the writer and the view share the very
        // cell that was written.
        if (!t.shape) {
            // Walks in the same order as the loops that filled `before`, so one running index is
            // enough.
            size_t i = 0;
            for (int r = 1; r < g.GetRowCount(); ++r)
                for (int c = 0; c < 4; ++c)
                    for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole)})
                        ASSERT_EQ(view(r, c, role), before[i++]) << "row " << r << ", column " << c;
        }
        g.FlushNow();
        ASSERT_EQ(g.model()->rowCount(), g.GetRowCount() - 1);
        for (int r = 1; r < g.GetRowCount(); ++r)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(view(r, c, Qt::DisplayRole).toString(), g.GetItemText(r, c));
        // A colour does not show in the text comparison above, so this case needs a check of its
        // own.
        if (std::string_view(t.name) == "a colour from a worker")
            EXPECT_EQ(view(3, 2, Qt::ForegroundRole), QVariant(QColor(colour)));
    }
}

// A writer's changes, made to the grid and to the texts it should then hold.
struct CGridAndTexts {
    CGridCtrl& grid;
    // Row 0 is the title row and must stay: its length is the column count for rows added later.
    std::vector<std::vector<QString>> texts;

    void Set(int r, int c, const QString& text) {
        ASSERT_TRUE(grid.SetItemText(r, c, text));
        texts[static_cast<size_t>(r)][static_cast<size_t>(c)] = text;
    }
    void Insert(int at, const QString& first) {
        // InsertRow returns the row it used, which must be the one asked for. The other cells of
        // the new row are expected to be empty, also when the grid reuses the place of a deleted
        // row.
        ASSERT_EQ(grid.InsertRow(first, at), at);
        std::vector<QString> row(texts.front().size());
        row[0] = first;
        texts.insert(texts.begin() + at, row);
    }
    void Delete(int row) {
        ASSERT_TRUE(grid.DeleteRow(row));
        texts.erase(texts.begin() + row);
    }
    void Sort(int column, bool ascending) {
        grid.SortItems(column, ascending);
        // A stable sort with a reversed comparison, not a reversed result: equal texts keep their
        // order in both directions, and the grid has to do the same. It compares as text, so it
        // fits columns not set to numeric. The titles stay in front.
        std::stable_sort(texts.begin() + grid.GetFixedRowCount(), texts.end(), [&](const auto& a, const auto& b) {
            const int c = a[static_cast<size_t>(column)].compare(b[static_cast<size_t>(column)]);
            return ascending ? c < 0 : c > 0;
        });
    }
    void SetRowCount(int rows) {
        grid.SetRowCount(rows);
        // Rows that are added are empty, including those that come back after a cut.
        texts.resize(static_cast<size_t>(rows), std::vector<QString>(texts.front().size()));
    }
    void SetColumnCount(int columns) {
        grid.SetColumnCount(columns);
        for (auto& row : texts) row.resize(static_cast<size_t>(columns));
    }
    // Rows from `first` on, as a block, their column 1 written.
    void Refill(int first, int count, const QString& text) {
        // The callback writes column 1 only. In rows that existed before, the other columns must
        // keep their texts; in new rows they must be empty. Rows after first + count are dropped.
        ASSERT_TRUE(grid.SetRowsFrom(first, count, [&](int, TGridCell* cells) { cells[1].text = text; }));
        texts.resize(static_cast<size_t>(first + count), std::vector<QString>(texts.front().size()));
        for (int r = first; r < first + count; ++r) texts[static_cast<size_t>(r)][1] = text;
    }
};

// What the view shows, the writers hold and an export writes are `texts`, every cell.
void ExpectHolds(CGridCtrl& grid, const std::vector<std::vector<QString>>& texts, bool exported) {
    ASSERT_EQ(grid.GetRowCount(), static_cast<int>(texts.size()));
    // Assumes exactly one title row, as set up by the tests that call this.
    ASSERT_EQ(grid.model()->rowCount(), grid.GetRowCount() - 1);
    ASSERT_EQ(grid.model()->columnCount(), static_cast<int>(texts.front().size()));
    std::string csv;
    for (size_t r = 0; r < texts.size(); ++r) {
        for (size_t c = 0; c < texts[r].size(); ++c) {
            ASSERT_EQ(grid.GetItemText(int(r), int(c)), texts[r][c]) << "row " << r << ", column " << c;
            if (r > 0)
                ASSERT_EQ(grid.model()->index(int(r) - 1, int(c)).data().toString(), texts[r][c])
                    << "shown row " << r << ", column " << c;
            // The file expected from an export: each field in quotes, commas between them, GBK
            // bytes and CRLF after each row. Quotes inside a text are not doubled here, so the
            // texts passed in must hold none.
            csv += (c ? ",\"" : "\"") + ToGbk(texts[r][c]) + "\"";
        }
        csv += "\r\n";
    }
    if (!exported) return;
    const std::string folder = MakeTempFolder("qxcsv");
    QSignalSpy finished(&grid, &CGridCtrl::ExportFinished);
    ASSERT_TRUE(grid.StartCsvExport(QString::fromStdString(folder + "/t.csv")));
    // The export ends in the background and reports by signal, so the event loop must run before
    // the file is read.
    ASSERT_TRUE(ProcessUntil([&] { return finished.count() == 1; }));
    // Opened in binary mode so that the line ends are compared as they were written.
    std::ifstream in(folder + "/t.csv", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), csv);
    std::filesystem::remove_all(folder);
}

// The view takes the writers' cells at each change of shape, and a writer copies what it
// changes after that. Faults caught: a write after a change of shape seen before the flush
// (written into cells the view shows) or lost at it, a row that shows another row's cells
// (a place reused without blanking, rows moved in one store only), a stale row after a list
// compacted, refilled or resized, an export that reads rows out of order.
TEST_F(GridCtrlGui, AfterAChangeOfShapeEachLaterChangeReachesTheViewAtItsFlushOnly) {
    using TChange = std::function<void(CGridAndTexts&)>;
    const auto text = [](int r, int c) { return QStringLiteral("%1.%2").arg(r).arg(c); };
    const struct {
        const char* name;
        TChange change;
    } cases[] = {
        {"an old row written after a row inserted at the top",
         [&](CGridAndTexts& g) {
             // The insertion moves the old rows down by one, so row 140 is the former row 139; its
             // text "139.2" is the one replaced.
             g.Insert(1, QStringLiteral("new"));
             g.Set(140, 2, QStringLiteral("changed"));
             g.Set(1, 3, QStringLiteral("n3"));
         }},
        {"rows inserted at the top past a block, each written",
         [&](CGridAndTexts& g) {
             for (int i = 0; i < 70; ++i) {
                 g.Insert(1, QString());
                 for (int c = 0; c < 5; ++c) g.Set(1, c, text(1000 + i, c));
                 // After i + 1 insertions, row 100 + i is always the original row 99. The status
                 // is thus written again and again into one old row while its position keeps
                 // moving.
                 if (i % 7 == 0) g.Set(100 + i, 4, QStringLiteral("status %1").arg(i));
             }
         }},
        {"a row deleted, then the row after it written",
         [](CGridAndTexts& g) {
             g.Delete(10);
             // After the deletion, row 10 is the former row 11. If rows had moved in one store
             // only, the text would turn up in the wrong row.
             g.Set(10, 1, QStringLiteral("x"));
         }},
        {"a row deleted, then one inserted: blank but its first text",
         [](CGridAndTexts& g) {
             g.Delete(20);
             g.Insert(1, QStringLiteral("first"));
             g.Insert(70, QString());
         }},
        {"most rows deleted, then written",
         [](CGridAndTexts& g) {
             // The row number stays between 1 and 25, and at least 31 rows are left before each
             // deletion, so every one is valid. The list ends with the title and 29 rows.
             for (int i = 0; i < 120; ++i) g.Delete(1 + i % 25);
             g.Set(5, 4, QStringLiteral("after"));
             g.Insert(2, QStringLiteral("in"));
         }},
        {"sorted, then a moved row written",
         [](CGridAndTexts& g) {
             // Writing after the first sort hits a row that has moved, and the second sort moves
             // it again; "zz" has to travel with the rest of its row.
             g.Sort(2, false);
             g.Set(3, 2, QStringLiteral("zz"));
             g.Sort(1, true);
         }},
        {"a column added, then written",
         [](CGridAndTexts& g) {
             g.SetColumnCount(7);
             g.Set(100, 6, QStringLiteral("wide"));
         }},
        {"cut to 100 rows, grown to 160",
         [](CGridAndTexts& g) {
             // Rows 100 to 149 are cut and then come back; they must be empty and not show what
             // they held before the cut.
             g.SetRowCount(100);
             g.SetRowCount(160);
             g.Set(150, 0, QStringLiteral("grown"));
         }},
        {"refilled as a block, the same rows, then longer",
         [](CGridAndTexts& g) {
             // The first block leaves 150 rows. The second starts at row 100 and runs to 179, so
             // row 75 with its "after" lies above it and must survive, while rows 150 to 179 are
             // new and hold text in column 1 only.
             g.Refill(1, 149, QStringLiteral("refilled"));
             g.Set(75, 3, QStringLiteral("after"));
             g.Refill(100, 80, QStringLiteral("longer"));
         }},
        {"cut to the titles, grown again",
         [](CGridAndTexts& g) {
             g.SetRowCount(1);
             g.Insert(1, QStringLiteral("only"));
         }},
    };
    // Each case runs on grids filled by a block and filled cell by cell, from a worker and from
    // the UI thread, since these differ in how cells come to be shared with the view and in when a
    // change is applied.
    for (const bool block : {false, true}) {
        for (const bool worker : {true, false}) {
            for (const auto& t : cases) {
                SCOPED_TRACE(testing::Message() << t.name << (block ? ", set up as a block" : ", set up by cell")
                                                << (worker ? ", from a worker" : ", on the UI thread"));
                CGridCtrl grid;
                grid.resize(400, 300);
                grid.SetColumnCount(5);
                grid.SetFixedRowCount(1);
                CGridAndTexts g{grid, std::vector<std::vector<QString>>(150, std::vector<QString>(5))};
                for (int r = 0; r < 150; ++r)
                    for (int c = 0; c < 5; ++c) g.texts[size_t(r)][size_t(c)] = text(r, c);
                if (block) {
                    // Starts at row 0, so the title is part of the block as well.
                    ASSERT_TRUE(grid.SetRowsFrom(0, 150, [&](int r, TGridCell* cells) {
                        for (int c = 0; c < 5; ++c) cells[c].text = text(r, c);
                    }));
                } else {
                    grid.SetRowCount(150);
                    for (int r = 0; r < 150; ++r)
                        for (int c = 0; c < 5; ++c) grid.SetItemText(r, c, text(r, c));
                }
                grid.show();
                grid.FlushNow();
                // A copy, because the change edits g.texts in place.
                const auto before = g.texts;
                if (worker) {
                    std::thread([&] {
                        // Held for the whole sequence, so its steps reach the view together. Calls
                        // that lock for themselves run inside it.
                        std::lock_guard lock(grid.Lock());
                        t.change(g);
                    }).join();
                    // Nothing reaches the view before its flush.
                    for (int r = 1; r < 150; ++r)
                        for (int c = 0; c < 5; ++c)
                            ASSERT_EQ(grid.model()->index(r - 1, c).data().toString(), before[size_t(r)][size_t(c)])
                                << "row " << r << ", column " << c;
                } else {
                    // On the UI thread a change of shape is applied at once, so the check that the
                    // view stays as it was applies to the worker's runs only.
                    t.change(g);
                }
                grid.FlushNow();
                ExpectHolds(grid, g.texts, true);
                // And the next changes, on the blocks this flush shared.
                g.Set(static_cast<int>(g.texts.size()) - 1, 0, QStringLiteral("last"));
                // Together with the write before it, this touches both ends of the list after a
                // flush has shared the cells again; a cell that is written without being copied
                // first would go wrong here.
                g.Set(1, static_cast<int>(g.texts.front().size()) - 1, QStringLiteral("first row"));
                grid.FlushNow();
                ExpectHolds(grid, g.texts, false);
            }
        }
    }
}

// A writer inserting at the top, deleting, sorting and writing cells while the UI thread
// flushes and paints. Faults caught: a data race between the two (under ThreadSanitizer), a
// cell shown in another column's place (every text names its column), a change lost.
TEST_F(GridCtrlGui, AWriterChangingRowsAndCellsWhileTheViewPaintsEndsOnItsLastChanges) {
    grid.SetColumnCount(5);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    grid.show();
    // Only the writer touches this until it is joined, so the expected texts need no lock of their
    // own.
    CGridAndTexts g{grid, std::vector<std::vector<QString>>(1, std::vector<QString>(5))};
    std::atomic<bool> done{false};
    std::atomic<int> uiRounds{0};
    std::thread writer([&] {
        // The fixed seed repeats the same draws from run to run, so only the interleaving with the
        // UI thread varies.
        std::mt19937 random(49);
        for (int i = 0; i < 4000; ++i) {
            // The writer waits before it takes the lock, so the grid is free while the UI thread
            // completes a round. The wait ends because that thread keeps counting rounds until
            // `done` is set.
            if (i % 50 == 0) {
                // So the rounds of the two threads overlap however the machine schedules them.
                const int seen = uiRounds.load();
                while (uiRounds.load() == seen) std::this_thread::yield();
            }
            // Covers reading the row count, choosing a row and changing it, so each step reaches
            // the view as a whole.
            std::lock_guard lock(grid.Lock());
            const int rows = grid.GetRowCount();
            const int kind = static_cast<int>(random() % 100);
            // A data row from 1 to rows - 1. With only the title left, the maximum avoids a
            // division by zero; the row picked then does not exist, but fewer than three rows
            // always lead to an insertion.
            const int row = 1 + static_cast<int>(random() % static_cast<unsigned>(std::max(1, rows - 1)));
            // Out of 100 draws about 30 insert, 12 delete, 1 sorts and 57 write a cell, so the
            // list grows on the whole. Lists under three rows only grow, which keeps a data row in
            // place for the other kinds.
            if (kind < 30 || rows < 3) {
                g.Insert(1, QStringLiteral("0:%1").arg(i));
                for (int c = 1; c < 5; ++c) g.Set(1, c, QStringLiteral("%1:%2").arg(c).arg(i));
            } else if (kind < 42) {
                g.Delete(row);
            } else if (kind < 43) {
                g.Sort(static_cast<int>(random() % 5), random() % 2 == 0);
            } else {
                const int c = static_cast<int>(random() % 5);
                g.Set(row, c, QStringLiteral("%1:%2").arg(c).arg(i));
            }
        }
        done = true;
    });
    std::string misplaced;
    while (!done.load()) {
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
        const QAbstractItemModel* model = grid.model();
        for (int r = 0; r < model->rowCount() && misplaced.empty(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString shown = model->index(r, c).data().toString();
                // A text carries its column in front: "3:1207" belongs in column 3. Which row it
                // is in cannot be predicted during the run, but its column can, so this check
                // works at any moment.
                if (!shown.isEmpty() && !shown.startsWith(QStringLiteral("%1:").arg(c)))
                    misplaced = "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " + shown.toStdString();
            }
        }
        ++uiRounds;
    }
    writer.join();
    EXPECT_EQ(misplaced, "");
    // Once the writer is joined nothing changes any more, and a last flush must bring the view
    // level with the recorded texts.
    grid.FlushNow();
    ExpectHolds(grid, g.texts, true);
}

// Reads the writers' side from the first data row down, so the order after a sort can be checked
// without a flush.
std::vector<QString> Column(const CGridCtrl& grid, int column) {
    std::vector<QString> texts;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) texts.push_back(grid.GetItemText(r, column));
    return texts;
}

TEST_F(GridCtrlGui, CellsOfOneShortTextStillChangeOneAtATime) {
    // Equal short texts are held once by the grid; many texts meeting in its slots, long ones
    // and a cell changed among equal ones each still read back as written.
    constexpr int kRows = 600;
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(kRows + 1);
    const auto number = [](int r) { return QString::number(r * 7919); };
    const auto longText = [](int r) { return QStringLiteral("一个很长的错误信息：资金不足 %1").arg(r); };
    for (int r = 1; r <= kRows; ++r) {
        // fromUtf8 builds a new string on every pass, so equal texts arrive in separate buffers
        // and can only be recognised by their contents.
        ASSERT_TRUE(grid.SetItemText(r, 0, QString::fromUtf8("已成交")));
        ASSERT_TRUE(grid.SetItemText(r, 1, number(r)));
        ASSERT_TRUE(grid.SetItemText(r, 2, longText(r)));
    }
    // Row 5 gets another text and row 6 an empty one while the remaining rows keep the common
    // text. Were the shared text itself edited, the change would appear in all of them.
    ASSERT_TRUE(grid.SetItemText(5, 0, QStringLiteral("已撤单")));
    ASSERT_TRUE(grid.SetItemText(6, 0, QString()));
    ASSERT_EQ(grid.InsertRow(QString::fromUtf8("已成交"), 1), 1);
    grid.FlushNow();
    for (int r = 2; r <= kRows + 1; ++r) {
        // The row inserted at the top moves everything down by one, so what was written to row 5
        // is now found in row 6.
        const int written = r - 1;
        const QString status = written == 5 ? QStringLiteral("已撤单") : written == 6 ? QString() : QStringLiteral("已成交");
        ASSERT_EQ(Shown(r, 0), status) << "row " << r;
        ASSERT_EQ(Shown(r, 1), number(written)) << "row " << r;
        ASSERT_EQ(grid.GetItemText(r, 2), longText(written)) << "row " << r;
    }
    EXPECT_EQ(Shown(1, 0), QStringLiteral("已成交"));
    EXPECT_EQ(Shown(1, 1), QString());
}

TEST_F(GridCtrlGui, NumericAndTextColumnsSortByTheirCompare) {
    const std::vector<QString> texts{"10", "9", "--", ""};
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1 + static_cast<int>(texts.size()));
    // The same texts go into both columns, so each sort of one column can be checked in the other
    // as well, where a row torn apart would show.
    grid.SetColumnNumeric(0, true);
    grid.SetColumnNumeric(1, false);
    for (size_t i = 0; i < texts.size(); ++i) {
        grid.SetItemText(static_cast<int>(i) + 1, 0, texts[i]);
        grid.SetItemText(static_cast<int>(i) + 1, 1, texts[i]);
    }
    grid.SortItems(0, true);
    // "--" and "" are both 0 and keep their order; then 9, then 10.
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"--", "", "9", "10"}));
    grid.SortItems(1, true);
    // As text the order goes by character code: the empty string first, then "-" before "1" before
    // "9", which puts "10" ahead of "9".
    EXPECT_EQ(Column(grid, 1), (std::vector<QString>{"", "--", "10", "9"}));
    // The row moves as a whole and the titles stay.
    grid.SetItemText(0, 0, QStringLiteral("价格"));
    grid.SortItems(0, false);
    // Equal values keep the order they had ("" before "--" since the text sort).
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"10", "9", "", "--"}));
    EXPECT_EQ(Column(grid, 1), (std::vector<QString>{"10", "9", "", "--"}));
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("价格"));
}

// The first click sorts upwards and a second click on the same title turns the order round. The
// latter half checks that a click is remembered when the grid is locked by another thread.
TEST_F(GridCtrlGui, TitleClickSortsAndTogglesAndABusyGridSortsWhenFree) {
    grid.SetColumnCount(1);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(4);
    grid.SetColumnNumeric(0, true);
    grid.SetItemText(1, 0, QStringLiteral("2"));
    grid.SetItemText(2, 0, QStringLiteral("3"));
    grid.SetItemText(3, 0, QStringLiteral("1"));
    grid.SetHeaderSort(true);
    grid.show();
    QCoreApplication::processEvents();
    // Emits the header's signal directly, which reaches the same slots as a real click without
    // depending on mouse positions.
    auto click = [&] { emit grid.horizontalHeader()->sectionClicked(0); };
    click();
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"1", "2", "3"}));
    click();
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"3", "2", "1"}));

    // A click while a writer holds the grid neither waits nor sorts; it sorts once free.
    std::mutex gate;
    // Locked before the writer starts, so the writer stops at the gate with the grid's lock in
    // hand until this thread lets it go.
    gate.lock();
    std::atomic<bool> holding{false};
    std::thread writer([&] {
        std::lock_guard lock(grid.Lock());
        holding = true;
        std::lock_guard wait(gate);
    });
    while (!holding.load()) std::this_thread::yield();
    click();  // returns at once: the UI thread never waits for a writer
    gate.unlock();
    writer.join();
    // The lock is free again but no event has been processed, so the order is still the one from
    // before the click.
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"3", "2", "1"}));
    // The postponed sort runs from the event loop; the sort direction turning to ascending tells
    // that it has happened.
    ASSERT_TRUE(ProcessUntil([&] { return grid.GetSortAscending(); }));
    EXPECT_EQ(Column(grid, 0), (std::vector<QString>{"1", "2", "3"}));
}

// ---- CSV export ----------------------------------------------------------------------------

std::string RunPython(const std::string& script, const std::string& argument) {
    // Script and argument are put between single quotes for the shell, so neither may contain one;
    // the script used below keeps to double quotes.
    const std::string command = std::string(QX_PYTHON) + " -c '" + script + "' '" + argument + "'";
    std::string out;
    // If the command cannot be started the result is an empty string, which then fails the
    // caller's comparison.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A check cell keeps its text, moves with its row when sorted, and a title check cell shows
// its box beside the title; a plain cell is never ticked.
TEST_F(GridCtrlGui, CheckCellsOfDataAndTitleRows) {
    grid.SetRowCount(3);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetItemText(0, 0, QStringLiteral("组合号"));
    grid.SetItemText(1, 0, QStringLiteral("2"));
    grid.SetItemText(2, 0, QStringLiteral("1"));
    // Also called with false, which makes the title a check cell with an empty box; the title's
    // picture is expected further down although the box is not ticked.
    grid.SetCheck(0, 0, false);
    grid.SetCheck(1, 0, true);
    grid.SetCheck(2, 0, false);
    EXPECT_TRUE(grid.GetCheck(1, 0));
    EXPECT_FALSE(grid.GetCheck(2, 0));
    EXPECT_FALSE(grid.GetCheck(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("2"));
    grid.SetColumnNumeric(0, true);
    // Sorting by number brings the row reading "1" to the top. Its tick was off and that of "2"
    // was on, so the ticks are expected to have changed places along with the texts.
    grid.SortItems(0, true);
    EXPECT_FALSE(grid.GetCheck(1, 0));
    EXPECT_TRUE(grid.GetCheck(2, 0));
    EXPECT_EQ(grid.GetItemText(2, 0), QStringLiteral("2"));
    grid.FlushNow();
    const QVariant box = grid.model()->headerData(0, Qt::Horizontal, Qt::DecorationRole);
    EXPECT_FALSE(box.value<QPixmap>().isNull());
    EXPECT_FALSE(grid.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
    grid.SetCheck(2, 0, false);
    EXPECT_FALSE(grid.GetCheck(2, 0));
}

TEST_F(GridCtrlGui, CsvExportIsReadBackByPythonsCsvModule) {
    // The fields cover what CSV has to quote: commas, quotes, both kinds of line break inside a
    // field, a field that is only a comma, and an empty one.
    const std::vector<std::vector<QString>> cells{
        {QStringLiteral("合约"), QStringLiteral("详细信息"), QStringLiteral("价格")},
        {QStringLiteral("au2612"), QStringLiteral("报单已提交, 等待\"成交\""), QStringLiteral("612.30")},
        {QStringLiteral("IF2701"), QStringLiteral("第一行\n第二行\r\n第三行"), QStringLiteral("-")},
        {QStringLiteral("\"quoted\""), QString(), QStringLiteral(",")},
    };
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(static_cast<int>(cells.size()));
    for (size_t r = 0; r < cells.size(); ++r)
        for (size_t c = 0; c < cells[r].size(); ++c) grid.SetItemText(static_cast<int>(r), static_cast<int>(c), cells[r][c]);

    const std::string folder = MakeTempFolder("qxcsv");
    const std::string path = folder + "/交易记录.csv";
    QSignalSpy finished(&grid, &CGridCtrl::ExportFinished);
    {
        // Held here, the grid keeps the export from writing, so it is surely still running.
        std::lock_guard hold(grid.Lock());
        // Starting succeeds although this thread holds the lock, so the call itself does not wait
        // for the cells to be read; the writing goes on elsewhere.
        ASSERT_TRUE(grid.StartCsvExport(QString::fromStdString(path)));
        EXPECT_FALSE(grid.StartCsvExport(QString::fromStdString(path + "2")));  // one at a time
        EXPECT_FALSE(grid.IsExportDone());
    }
    ASSERT_TRUE(ProcessUntil([&] { return finished.count() >= 1; }));
    // Exactly one signal: the refused second start must not report an end of its own.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(grid.IsExportDone());

    // Python's reader gives back exactly the cells; one record per row; GBK bytes.
    const std::string script =
        "import csv,sys,json\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding=\"gbk\",newline=\"\")))\n"
        "sys.stdout.write(json.dumps(rows,ensure_ascii=False))";
    // Builds by hand what json.dumps prints, including its ", " separators, so the two can be
    // compared as plain strings.
    QString expected = QStringLiteral("[");
    for (size_t r = 0; r < cells.size(); ++r) {
        expected += r ? QStringLiteral(", [") : QStringLiteral("[");
        for (size_t c = 0; c < cells[r].size(); ++c) {
            QString field = cells[r][c];
            // Backslashes are doubled first; done later, this would also double the ones put in
            // front of the quotes.
            field.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
            field.replace(QStringLiteral("\n"), QStringLiteral("\\n")).replace(QStringLiteral("\r"), QStringLiteral("\\r"));
            expected += (c ? QStringLiteral(", \"") : QStringLiteral("\"")) + field + QStringLiteral("\"");
        }
        expected += QStringLiteral("]");
    }
    expected += QStringLiteral("]");
    EXPECT_EQ(QString::fromStdString(RunPython(script, path)), expected);

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for the GBK bytes in the raw file, independently of Python's decoding.
    EXPECT_NE(bytes.find(ToGbk(QStringLiteral("合约"))), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST_F(GridCtrlGui, CsvExportOfTitlesOnlyAndOfAnUnopenableFile) {
    grid.SetColumnCount(2);
    // The row count is never set here: making a row fixed is enough for the title row to exist and
    // be written.
    grid.SetFixedRowCount(1);
    grid.SetItemText(0, 0, QStringLiteral("时间"));
    grid.SetItemText(0, 1, QStringLiteral("信息"));
    const std::string folder = MakeTempFolder("qxcsv");
    QSignalSpy finished(&grid, &CGridCtrl::ExportFinished);
    ASSERT_TRUE(grid.StartCsvExport(QString::fromStdString(folder + "/t.csv")));
    ASSERT_TRUE(ProcessUntil([&] { return finished.count() == 1; }));
    std::ifstream in(folder + "/t.csv", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + ToGbk(QStringLiteral("时间")) + "\",\"" + ToGbk(QStringLiteral("信息")) + "\"\r\n");
    // The missing folder is noticed while starting, so the caller learns of it from the return
    // value and no export is left running.
    EXPECT_FALSE(grid.StartCsvExport(QString::fromStdString(folder + "/no/such/folder/t.csv")));
    EXPECT_TRUE(grid.IsExportDone());
    std::filesystem::remove_all(folder);
}

TEST(CsvExportName, BaseNameAndTheDay) {
    // Month and day are padded to two digits: 5 January becomes 0105.
    EXPECT_EQ(CsvExportFileName(QStringLiteral("交易行情"), QDate(2026, 1, 5)), QStringLiteral("交易行情_20260105.csv"));
    EXPECT_EQ(CsvExportFileName(QStringLiteral("持仓"), QDate(2026, 12, 26)), QStringLiteral("持仓_20261226.csv"));
}

TEST(FontsGui, AChineseFontHoldsTheTerminalsTexts) {
    // The font database can only be asked once the application exists.
    TestApp();
    // Without one, every Chinese text of the windows is drawn as boxes.
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // Stops here on an empty list, because first() on one is not allowed.
    ASSERT_FALSE(families.isEmpty());
    const QFontMetrics metrics{QFont(families.first())};
    // One family has to hold all of these characters. Each fits into a single UTF-16 unit, so the
    // unit can be passed as the code point.
    for (QChar ch : QStringLiteral("合约名称黄金涨跌幅成交量委托下单板程序异常，需要关闭！"))
        EXPECT_TRUE(metrics.inFontUcs4(ch.unicode())) << int(ch.unicode());
}

}  // namespace
