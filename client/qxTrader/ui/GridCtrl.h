#pragma once
// The grid of every list window: cells (text, colours, font) in blocks of rows of our own
// model, shown by a QTableView. Writers on any thread change cells under the grid's lock, which
// only marks them dirty; the UI thread copies what changed into the view's cells at most once a
// frame and repaints once, only the cells whose contents changed. At a change of shape the view
// takes the writers' blocks instead, and a writer copies a block before it changes one the view
// holds. Painting reads the view's cells only, so it never waits for a writer.
//
// Coordinates are the grid's: row 0 to GetRowCount() - 1 including the fixed rows at the top,
// column 0 to GetColumnCount() - 1 including the fixed columns at the left. The fixed rows are
// shown as the column titles and the fixed columns as the row titles, so both stay in view.

#include <QDate>
#include <QFont>
#include <QRgb>
#include <QString>
#include <QTableView>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

class CGridModel;

// The allocator of the grid's cell arrays. An array of megabytes is mapped on its own, so its
// pages come and go with it and only what is written is resident. A block set up at once (a
// board of thousands of rows, CGridCtrl::SetRowsFrom) is also asked to sit on large pages, so
// that writing it the first time costs a few page faults rather than one per 4 KB; an array
// that grows a row at a time is not, or each step would make a whole large page resident.
template <class T>
struct TGridCellAllocator {
    using value_type = T;
    // Every block is freed the same way, whichever allocator asked for it.
    using is_always_equal = std::true_type;
    bool largePages = false;
    TGridCellAllocator() = default;
    explicit TGridCellAllocator(bool large) : largePages(large) {}
    template <class U>
    TGridCellAllocator(const TGridCellAllocator<U>& other) : largePages(other.largePages) {}
    // A copy of the cells is not a set-up.
    TGridCellAllocator select_on_container_copy_construction() const { return {}; }
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n);
    friend bool operator==(const TGridCellAllocator&, const TGridCellAllocator&) { return true; }
};

// Cell flags.
enum : std::uint16_t {
    GRID_CELL_BACK = 0x01,      // own background colour
    GRID_CELL_FORE = 0x02,      // own text colour
    GRID_CELL_READONLY = 0x04,  // not editable even when the grid is
    GRID_CELL_SPIN = 0x08,      // edited with the spin editor (ui/SpinEdit.h)
    GRID_CELL_CENTER = 0x10,    // centred text
    GRID_CELL_RIGHT = 0x20,     // right-aligned text
    GRID_CELL_CHECK = 0x40,     // shows a check box before its text (a data or a title cell)
    GRID_CELL_CHECKED = 0x80,   // its box is ticked
};

struct TGridCell {
    QString text;
    // The rest shares one word: the colours without their alpha (the view paints every colour
    // opaque), so a cell is 32 bytes and a board of 20,000 rows writes 16 MB of cells, not 20.
    std::uint64_t back : 24 = 0;
    std::uint64_t fore : 24 = 0;
    std::uint64_t font : 8 = 0;  // 0: the grid's font, else 1 + index into the grid's font table
    std::uint64_t flags : 8 = 0;

    // The changes of the grid's per-cell calls of the same names, for a block fill
    // (CGridCtrl::SetRowsFrom).
    void SetBkColour(QRgb colour) {
        back = colour & 0xFFFFFFu;
        flags |= GRID_CELL_BACK;
    }
    void SetFgColour(QRgb colour) {
        fore = colour & 0xFFFFFFu;
        flags |= GRID_CELL_FORE;
    }
    void ClearColours() { flags &= static_cast<std::uint16_t>(~(GRID_CELL_BACK | GRID_CELL_FORE)); }
    void SetFormat(Qt::Alignment alignment) {
        flags &= static_cast<std::uint16_t>(~(GRID_CELL_CENTER | GRID_CELL_RIGHT));
        if (alignment & Qt::AlignHCenter) flags |= GRID_CELL_CENTER;
        else if (alignment & Qt::AlignRight) flags |= GRID_CELL_RIGHT;
    }
};
static_assert(GRID_CELL_CHECKED <= 0xFF, "every cell flag fits the cell's 8 bits");
static_assert(sizeof(TGridCell) == sizeof(QString) + 8);

// How a spin cell steps: 'n' integers by nStep, 'd' decimals by dStep (six places).
struct TSpinKind {
    char valueKind = 'n';
    double dStep = 1e-6;
    int nStep = 1;
};

// The kit's compare signature, over two cell texts.
using TGridCompare = int (*)(const QString&, const QString&);
// By value as atof reads the texts: "--" and "" count as 0.
int CompareCellsNumeric(const QString& a, const QString& b);
// By text.
int CompareCellsText(const QString& a, const QString& b);

class CGridCtrl : public QTableView {
    Q_OBJECT

  public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;  // joins a running export

    // The grid's lock. A writer holds it around a batch of changes so that the batch is
    // shown at once; every member below takes it as well, so a single change needs no
    // outer lock. Any thread; never held while waiting for something else.
    std::recursive_mutex& Lock() { return m_csGrid; }

    // Shape: any thread. Cells that stay keep their contents.
    void SetRowCount(int rows);
    int GetRowCount() const;
    void SetColumnCount(int columns);
    int GetColumnCount() const;
    void SetFixedRowCount(int rows);
    int GetFixedRowCount() const;
    void SetFixedColumnCount(int columns);
    int GetFixedColumnCount() const;
    // Inserts a row before `before` (-1 appends) with `firstText` in column 0; its index, or -1.
    int InsertRow(const QString& firstText, int before = -1);
    bool DeleteRow(int row);
    // Leaves the fixed rows only.
    void DeleteNonFixedRows();
    // A block of rows at once: the grid gets `first + count` rows (the cells that stay keep
    // their contents, as SetRowCount), then `fill(row, cells)` changes, in place, the
    // GetColumnCount() cells of each row from `first` on. The same cells as SetRowCount and a
    // per-cell call for each change, in one hold of the lock and one change of shape instead
    // of a mark per cell. `fill` runs under the lock and calls nothing of the grid. Any
    // thread; false when first or count is negative.
    using TRowFill = std::function<void(int row, TGridCell* cells)>;
    bool SetRowsFrom(int first, int count, const TRowFill& fill);

    // Cells: any thread. False outside the grid.
    bool SetItemText(int row, int column, const QString& text);
    bool SetItemTextGbk(int row, int column, std::string_view gbk);
    QString GetItemText(int row, int column) const;
    bool SetItemBkColour(int row, int column, QRgb colour);
    bool SetItemFgColour(int row, int column, QRgb colour);
    bool ClearItemColours(int row, int column);
    // False also when the grid holds 254 distinct fonts already.
    bool SetItemFont(int row, int column, const QFont& font);
    bool SetItemFormat(int row, int column, Qt::Alignment alignment);
    bool SetItemReadOnly(int row, int column, bool readOnly);
    bool SetCellSpin(int row, int column, const TSpinKind& kind = {});
    TSpinKind GetCellSpin(int row, int column) const;
    // Makes the cell a check cell, ticked or not; its text stays. The grid does not tick it on a
    // click: the window decides what a click means.
    bool SetCheck(int row, int column, bool checked);
    // True for a ticked check cell.
    bool GetCheck(int row, int column) const;
    std::uint16_t GetItemFlags(int row, int column) const;

    // Sorting: any thread. Only the non-fixed rows move; a column without a compare sorts by text.
    void SetColumnNumeric(int column, bool numeric);
    void SetCompareFunction(int column, TGridCompare compare);
    void SortItems(int column, bool ascending);
    int GetSortColumn() const;
    bool GetSortAscending() const;
    // UI thread: a click on a column title sorts by it (ascending first, then it toggles).
    void SetHeaderSort(bool enabled);

    // Column titles and widths: UI thread. A title goes into the first fixed row.
    void SetColumnTitle(int column, const char* titleGbk);
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetDefaultRowHeight(int height);
    // Sizes every column to its title and cells.
    void AutoSizeColumns();
    void SetEditable(bool editable);
    bool IsEditable() const { return m_bEditable; }

    // UI thread: the cells that writers changed so far are copied into the view now rather
    // than at the next frame.
    void FlushNow();

    // CSV export of every row (titles first) on a thread of its own, under the grid's lock.
    // UI thread. False when an export runs or the file cannot be opened.
    bool StartCsvExport(const QString& path);
    bool IsExportDone() const { return m_bExportDone.load(); }

  protected:
    // The frame's one notice repaints the changed cells only, not the whole span it covers.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

  signals:
    // An edit ended: the editor's text and the key that ended it (9 Tab, 13 Enter, 27 Esc,
    // 33/34 page up/down, 37-40 arrows, 0 when the focus left). Esc leaves the cell as it was.
    void EndEdit(int row, int column, const QString& text, int key);
    // Emitted on the UI thread when an export has written and closed its file.
    void ExportFinished(bool ok);

  private:
    friend class CGridModel;
    friend class CGridItemDelegate;

    using TCells = std::vector<TGridCell, TGridCellAllocator<TGridCell>>;
    // A block of kBlockRows places, each a row of cells; the last block may hold fewer.
    struct TBlock {
        std::shared_ptr<TCells> storage;  // its own cells, or those of a rebuild, shared by its blocks
        TGridCell* cells = nullptr;       // its first place's first cell, in storage
        int places = 0;
        int columns = 0;
        bool own = false;  // storage is this block's alone, so it may grow
        TBlock() = default;
        TBlock(const TBlock&) = delete;
        TBlock& operator=(const TBlock&) = delete;
        ~TBlock();  // a shared storage's cells of this block let go of their texts
    };
    static constexpr int kBlockRows = 64;
    struct TStore {
        int rows = 0;
        int columns = 0;
        int fixedRows = 0;
        int fixedColumns = 0;
        // A row keeps its place in the blocks while it lives, so an insert, a delete or a sort
        // moves places in rowPlace, not cells. The view's store takes the writers' blocks at
        // each change of shape (ApplyShapeLocked), and a writer copies a block the view holds
        // before changing it: a block is held once until a writer changes it, and a change
        // copies that block, not the list.
        std::vector<int> rowPlace;  // per grid row
        std::vector<std::shared_ptr<TBlock>> blocks;
        std::vector<int> freePlaces;  // places of deleted rows, blank, for the next new rows
        int places = 0;

        const TGridCell* Row(int r) const {
            const int p = rowPlace[static_cast<size_t>(r)];
            return blocks[static_cast<size_t>(p / kBlockRows)]->cells + static_cast<size_t>(p % kBlockRows) * columns;
        }
        const TGridCell& At(int r, int c) const { return Row(r)[c]; }
        // The cells to change: the block copied first when the view holds it.
        TGridCell* WritableRow(int r) {
            const int p = rowPlace[static_cast<size_t>(r)];
            const auto b = static_cast<size_t>(p / kBlockRows);
            TBlock* block = blocks[b].use_count() == 1 ? blocks[b].get() : &OwnedBlock(b, 0);
            return block->cells + static_cast<size_t>(p % kBlockRows) * columns;
        }
        TGridCell& At(int r, int c) { return WritableRow(r)[c]; }
        // `block`: the new rows are set up at once (SetRowsFrom).
        void Resize(int newRows, int newColumns, bool block = false);
        // A new row's place, blank; then a deleted row's place, blanked.
        int NewPlace();
        void FreePlace(int place);
        // The rows, in order, into new blocks: the first `newRows` rows of `newColumns`, any
        // more blank. All in one block of memory (on large pages for a set-up).
        void Rebuild(int newRows, int newColumns, bool largePages);
        // The view's side: the writers' shape and blocks, no cell copied.
        void ShareFrom(const TStore& other);
        void InsertRow(int at);
        void EraseRow(int row);

      private:
        // Block b as the writers' alone, with room for `room` cells (0: as it is).
        TBlock& OwnedBlock(std::size_t b, std::size_t room);
        // Fewer live rows than free places: the rows into new blocks.
        void CompactIfSparse();
    };
    // Changed cells of one flush, in view coordinates: rows top..bottom, columns left..right.
    struct TCellSpan {
        int top;
        int bottom;
        int left;
        int right;
    };
    struct TSpinCell {
        int row;
        int column;
        TSpinKind kind;
    };

    // Any thread: takes the lock, changes the cell and marks it; false outside the grid.
    template <class TChange>
    bool ChangeCell(int row, int column, TChange&& change);

    // Under the lock.
    TGridCell* CellLocked(int row, int column);
    // A short text the grid holds already, else `text` (then held for the next cell).
    const QString& SharedTextLocked(const QString& text);
    void MarkDirtyLocked(int row, int column);
    void MarkShapeLocked();
    void RequestFlushLocked();
    void SortLocked(int column, bool ascending);

    // UI thread.
    void OnFlushRequested();
    void Flush();
    void CollectChangedSpans();
    void ApplyShapeLocked();
    void OnHeaderClicked(int section);
    void ApplyWidths(int firstViewColumn);
    void JoinExport();

    mutable std::recursive_mutex m_csGrid;

    // Writers' side, under m_csGrid.
    TStore m_Back;
    std::vector<std::uint8_t> m_Dirty;  // per cell of m_Back
    std::vector<std::uint32_t> m_DirtyList;
    bool m_bShapeChanged = false;
    bool m_bFlushRequested = false;
    std::vector<QFont> m_Fonts;
    bool m_bFontsChanged = false;
    std::vector<TGridCompare> m_vecCompare;  // per column; null sorts by text
    std::vector<TSpinCell> m_SpinCells;
    // The same few short texts fill a list's rows (a status, a flag's name, an instrument, a
    // price): a cell takes the text last seen in its slot when equal, so each is held once.
    static constexpr std::size_t kSharedTexts = 256;
    static constexpr qsizetype kSharedTextLength = 16;
    std::array<QString, kSharedTexts> m_SharedTexts;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nPendingSortColumn = -1;  // a title click that found the lock busy

    // UI thread only.
    TStore m_Front;
    std::vector<QFont> m_FrontFonts;
    int m_nViewRows = 0;
    int m_nViewColumns = 0;
    std::vector<int> m_Widths;  // per grid column; -1 = default
    int m_nDefaultWidth = 80;
    bool m_bEditable = false;
    bool m_bHeaderSort = false;
    QTimer m_FrameTimer;
    std::chrono::steady_clock::time_point m_LastFlush{};
    CGridModel* m_pModel = nullptr;
    std::vector<std::uint32_t> m_Changed;  // cells of m_Back whose contents a flush changed
    std::vector<TCellSpan> m_ChangedSpans;
    std::vector<std::size_t> m_OpenSpans;  // while collecting: spans that reached the row before
    std::vector<std::size_t> m_RowSpans;   // and those that reach the row collected
    bool m_bOwnNotice = false;              // dataChanged comes from Flush: m_ChangedSpans holds

    std::thread m_Export;
    std::atomic<bool> m_bExportDone{true};
};

// "<base>_yyyymmdd.csv" of `date`: the file name an export proposes.
QString CsvExportFileName(const QString& baseName, const QDate& date);

// The list windows' command "导出列表": asks where to save (proposing CsvExportFileName of
// today), then starts the export; "打开文件失败！" when the file cannot be opened. UI thread.
void ExportGridWithDialog(QWidget* parent, CGridCtrl& grid, const QString& baseName);
