/*
 * Lets other threads write a table's cells while the UI thread paints from its own side. Writers
 * change m_Back under m_csGrid and mark cells or the whole shape; a queued Flush, paced by kFrame,
 * brings the changes to m_Front, which the model and the delegate read. The two stores share
 * blocks of rows through shared_ptr, and a writer copies a block the view still holds before
 * changing it. Rows are reached through rowPlace, so a sort moves row numbers and leaves the cells
 * in place. m_csGrid must be recursive, since methods that hold it call others that lock it.
 */
#include "ui/GridCtrl.h"

#include <sys/mman.h>

#include <QAbstractTableModel>
#include <QAccessible>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <utility>

#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/SpinEdit.h"
#include "ui/UiThread.h"

namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);

// The check box of a check cell, drawn by the style as an item view draws its own.
QPixmap CheckBoxPixmap(const QWidget* widget, bool checked) {
    QStyleOptionButton option;
    const int size = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    option.rect = QRect(0, 0, size, size);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    return pixmap;
}

// Flush asks this before it copies a cell, so rewriting the same value costs no repaint. The text
// comes last, after the cheap numbers have had their chance to differ.
bool SameContents(const TGridCell& a, const TGridCell& b) {
    return a.back == b.back && a.fore == b.fore && a.font == b.font && a.flags == b.flags && a.text == b.text;
}

double CellValue(const QString& text) {
    // atof reads a leading number and stops; our texts are ASCII where they are numbers.
    const QByteArray bytes = text.toLatin1();
    // atof gives 0 where no number leads, so an empty cell counts as 0; 12.5% counts as 12.5.
    return std::atof(bytes.constData());
}

// One RFC 4180 field: always quoted, quotes doubled; GBK as the terminal's files are.
void AppendCsvField(std::string& line, const QString& text) {
    line += '"';
    // Quotes are looked for in the GBK bytes: trail bytes start at 0x40, so a 0x22 is a quote and
    // not half of a character. The text a"b is written as "a""b".
    for (char ch : ToGbk(text)) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Room for `size` elements. A growing array doubles, so a list that gains a row at a time is
// copied a few times in all, not once a row.
template <class TVector>
void GrowFor(TVector& v, std::size_t size) {
    // With room for 100 elements and 101 asked for, this reserves 200; the size stays the caller's
    // to change.
    if (size > v.capacity()) v.reserve(std::max(size, 2 * v.capacity()));
}

// Rounds up to whole large pages: 3 MiB gives 4 MiB, and 4 MiB stays 4 MiB. Mapping and unmapping
// both use it, so munmap gets the length that was mapped.
std::size_t LargeRounded(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// Mapped apart from the heap: freed, the pages go back to the system at once, and a
// large-page hint never lands on memory the heap reuses for small blocks.
void* MapCells(std::size_t bytes, bool largePages) {
    const std::size_t length = LargeRounded(bytes);
    if (!largePages) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    // One large page more than needed, then the ends cut off, so the block starts on a large page.
    void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // mmap promises alignment to ordinary pages only. With 4 MiB wanted and a mapping from 5 to 11
    // MiB, the block starts at 6 MiB; 5 to 6 and 10 to 11 MiB are given back, which leaves exactly
    // the length deallocate unmaps.
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + length + kLargePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, length, MADV_HUGEPAGE);  // a hint: without large pages the array works the same
    return p;
}

}  // namespace

// Small arrays come from the ordinary heap, larger ones from MapCells. The choice hangs on the
// byte count alone, so deallocate repeats it from the same n and needs no record of which way was
// taken.
template <class T>
T* TGridCellAllocator<T>::allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return std::allocator<T>().allocate(n);
    return static_cast<T*>(MapCells(bytes, largePages));
}

template <class T>
void TGridCellAllocator<T>::deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) std::allocator<T>().deallocate(p, n);
    else munmap(p, LargeRounded(bytes));
}

// The two members are defined in this source file, so others link against this instantiation;
// another cell type would need its own.
template struct TGridCellAllocator<TGridCell>;

// Compares the leading numbers: 9.5 comes before 10, where CompareCellsText would put 10 first.
// Equal numbers give 0 whatever follows them, and the stable sort then keeps their order.
int CompareCellsNumeric(const QString& a, const QString& b) {
    const double x = CellValue(a);
    const double y = CellValue(b);
    if (x < y) return -1;
    if (x != y) return 1;
    return 0;
}

// QString::compare promises no more than the sign, so the result is brought to -1, 0 or 1. The
// order is by UTF-16 code units, case-sensitive.
int CompareCellsText(const QString& a, const QString& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The view's side: reads the UI thread's copy of the cells only.
class CGridModel : public QAbstractTableModel {
  public:
    explicit CGridModel(CGridCtrl* grid) : QAbstractTableModel(grid), m_pGrid(grid) {}

    // A table has no children, so a valid parent gives 0. The count is the one last announced to
    // the view, which can differ from m_Front's for a moment inside ApplyShapeLocked.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_pGrid->m_nViewRows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_pGrid->m_nViewColumns;
    }

    // Takes grid coordinates, fixed rows and columns included. The range check matters while
    // ApplyShapeLocked runs, when the view may still ask for rows m_Front has lost.
    const TGridCell* Cell(int gridRow, int gridColumn) const {
        const auto& f = m_pGrid->m_Front;
        if (gridRow < 0 || gridColumn < 0 || gridRow >= f.rows || gridColumn >= f.columns) return nullptr;
        return &f.At(gridRow, gridColumn);
    }

    // Model index (0, 0) is the first cell that is not fixed: with one fixed row and no fixed
    // column it is grid cell (1, 0). Fixed cells reach the view through headerData.
    QVariant data(const QModelIndex& index, int role) const override {
        const TGridCell* cell =
            Cell(index.row() + m_pGrid->m_Front.fixedRows, index.column() + m_pGrid->m_Front.fixedColumns);
        if (cell == nullptr) return {};
        return CellData(*cell, role);
    }

    QVariant CellData(const TGridCell& cell, int role) const {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return cell.text;
            case Qt::BackgroundRole:
                if (cell.flags & GRID_CELL_BACK) return QColor(QRgb(cell.back));
                return {};
            case Qt::ForegroundRole:
                if (cell.flags & GRID_CELL_FORE) return QColor(QRgb(cell.fore));
                return {};
            case Qt::FontRole:
                // Font 0 stands for the view's own font and n for entry n - 1 of m_FrontFonts.
                if (cell.font > 0 && cell.font <= m_pGrid->m_FrontFonts.size())
                    return m_pGrid->m_FrontFonts[cell.font - 1];
                return {};
            case Qt::TextAlignmentRole:
                if (cell.flags & GRID_CELL_CENTER) return int(Qt::AlignCenter);
                if (cell.flags & GRID_CELL_RIGHT) return int(Qt::AlignRight | Qt::AlignVCenter);
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            default:
                return {};
        }
    }

    // A header section is made from its fixed cells: the text joins them, while box, colours, font
    // and alignment come from the first. With two fixed rows holding Bid and Price, the column's
    // title is Bid over Price.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const auto& f = m_pGrid->m_Front;
        if (role == Qt::DisplayRole) {
            // Every fixed row (column) of that column (row), one line each.
            QString title;
            const int fixedCount = orientation == Qt::Horizontal ? f.fixedRows : f.fixedColumns;
            for (int i = 0; i < fixedCount; ++i) {
                const TGridCell* cell = orientation == Qt::Horizontal ? Cell(i, section + f.fixedColumns)
                                                                      : Cell(section + f.fixedRows, i);
                if (cell == nullptr) continue;
                if (i > 0) title += orientation == Qt::Horizontal ? QStringLiteral("\n") : QStringLiteral(" ");
                title += cell->text;
            }
            return title;
        }
        const TGridCell* first = orientation == Qt::Horizontal ? Cell(0, section + f.fixedColumns)
                                                               : Cell(section + f.fixedRows, 0);
        if (first == nullptr || role == Qt::EditRole) return {};
        if (role == Qt::DecorationRole && (first->flags & GRID_CELL_CHECK))
            return CheckBoxPixmap(m_pGrid, first->flags & GRID_CELL_CHECKED);
        // Column titles are centred and row titles left-aligned unless a cell says otherwise.
        if (role == Qt::TextAlignmentRole && !(first->flags & (GRID_CELL_CENTER | GRID_CELL_RIGHT)))
            return orientation == Qt::Horizontal ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        return CellData(*first, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TGridCell* cell =
            Cell(index.row() + m_pGrid->m_Front.fixedRows, index.column() + m_pGrid->m_Front.fixedColumns);
        if (cell != nullptr && m_pGrid->m_bEditable && !(cell->flags & GRID_CELL_READONLY)) result |= Qt::ItemIsEditable;
        return result;
    }

    // The edit goes to m_Back like a writer's. No dataChanged is emitted here; Flush does that
    // once the text is on the view's side.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole) return false;
        return m_pGrid->SetItemText(index.row() + m_pGrid->m_Front.fixedRows,
                                   index.column() + m_pGrid->m_Front.fixedColumns, value.toString());
    }

    // The model's notifications, for the grid (UI thread).
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;

  private:
    CGridCtrl* m_pGrid;
};

// Plain cells are edited in a line edit, spin cells in CSpinEdit; both report the end of
// the edit with the text and the key through CGridCtrl::EndEdit.
class CGridItemDelegate : public QStyledItemDelegate {
  public:
    explicit CGridItemDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const int row = index.row() + m_pGrid->m_Front.fixedRows;
        const int column = index.column() + m_pGrid->m_Front.fixedColumns;
        const TGridCell* cell = m_pGrid->m_pModel->Cell(row, column);
        if (cell != nullptr && (cell->flags & GRID_CELL_SPIN)) {
            auto* editor = new CSpinEdit(parent, m_pGrid->GetCellSpin(row, column));
            connect(editor, &CSpinEdit::Finished, this, [this, editor] {
                auto* self = const_cast<CGridItemDelegate*>(this);
                // Escape closes without commitData, so the cell keeps its text; EndEdit still goes
                // out, with the abandoned text and key 27. Other endings commit first, which makes
                // the view call setModelData while the editor is still open.
                if (editor->LastKey() == 27) {
                    self->Report(editor, editor->Text(), 27);
                    emit self->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                } else {
                    emit self->commitData(editor);
                    emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
                }
            });
            return editor;
        }
        auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor != nullptr) editor->setAlignment(Qt::AlignCenter);
        return editor;
    }

    // Straight from the cell: a background, one line of text, no style machinery. A list
    // grid repaints a screenful of cells every frame, and the style's item drawing costs
    // several times this.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TGridCell* cell =
            m_pGrid->m_pModel->Cell(index.row() + m_pGrid->m_Front.fixedRows, index.column() + m_pGrid->m_Front.fixedColumns);
        if (cell == nullptr) return;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        else if (cell->flags & GRID_CELL_BACK) painter->fillRect(option.rect, QColor(QRgb(cell->back)));
        QRect textRect = option.rect;
        if (cell->flags & GRID_CELL_CHECK) {
            const QPixmap box = CheckBoxPixmap(m_pGrid, cell->flags & GRID_CELL_CHECKED);
            const int top = option.rect.top() + (option.rect.height() - box.height()) / 2;
            painter->drawPixmap(option.rect.left() + 3, top, box);
            // With a box 16 wide the text starts 22 pixels in: 3 before the box, 16 for it, and
            // the 3 of margin that drawText gets below.
            textRect.setLeft(option.rect.left() + box.width() + 3);
        }
        if (cell->text.isEmpty()) return;
        const QColor pen = selected                          ? option.palette.highlightedText().color()
                           : (cell->flags & GRID_CELL_FORE) ? QColor(QRgb(cell->fore))
                                                             : option.palette.text().color();
        painter->setPen(pen);
        const bool ownFont = cell->font > 0 && cell->font <= m_pGrid->m_FrontFonts.size();
        painter->setFont(ownFont ? m_pGrid->m_FrontFonts[cell->font - 1] : option.font);
        const int horizontal = (cell->flags & GRID_CELL_CENTER)  ? Qt::AlignHCenter
                               : (cell->flags & GRID_CELL_RIGHT) ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        painter->drawText(textRect.adjusted(3, 0, -3, 0), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                          cell->text);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* spin = qobject_cast<CSpinEdit*>(editor)) {
            spin->SetText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Runs when an editor commits. A line edit's key was noted by eventFilter, a spin edit keeps
    // its own. The text is stored before Report, so an EndEdit listener already reads the new
    // value from GetItemText.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QString text;
        int key = m_nLastKey;
        if (auto* spin = qobject_cast<CSpinEdit*>(editor)) {
            text = spin->Text();
            key = spin->LastKey();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            text = line->text();
        }
        model->setData(index, text, Qt::EditRole);
        const_cast<CGridItemDelegate*>(this)->Report(editor, text, key);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (qobject_cast<CSpinEdit*>(editor) != nullptr && event->type() == QEvent::KeyPress) {
            // The spin editor ends itself on these keys (CSpinEdit::Finished).
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
                key == Qt::Key_Escape)
                return false;
        }
        if (editor != nullptr && !qobject_cast<CSpinEdit*>(editor) && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Noted before the base filter runs, because that filter may commit and setModelData
            // then reads m_nLastKey. The codes are 9 for Tab, 13 for Enter, 27 for Escape and 0
            // for other keys.
            m_nLastKey = key == Qt::Key_Tab || key == Qt::Key_Backtab ? 9
                        : key == Qt::Key_Return || key == Qt::Key_Enter ? 13
                        : key == Qt::Key_Escape ? 27
                                                : 0;
            // The base filter closes on Escape without a commit, so setModelData will not run and
            // the report has to be made here.
            if (m_nLastKey == 27) {
                if (auto* line = qobject_cast<QLineEdit*>(editor)) Report(editor, line->text(), 27);
            }
        } else if (event->type() == QEvent::FocusOut) {
            // An edit ended by moving the focus away reports key 0 and not the last one noted.
            m_nLastKey = 0;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    // Finds the cell from the editor's centre; where no cell lies under it, the current one is
    // taken. Row and column go out in grid coordinates, fixed ones counted.
    void Report(QWidget* editor, const QString& text, int key) {
        const QModelIndex index = m_pGrid->indexAt(editor->geometry().center());
        const int row = (index.isValid() ? index.row() : m_pGrid->currentIndex().row()) + m_pGrid->m_Front.fixedRows;
        const int column =
            (index.isValid() ? index.column() : m_pGrid->currentIndex().column()) + m_pGrid->m_Front.fixedColumns;
        emit m_pGrid->EndEdit(row, column, text, key);
    }

    CGridCtrl* m_pGrid;
    mutable int m_nLastKey = 0;
};

// A block without own is a slice of one big array from Rebuild, which lives until its last slice
// goes. Resetting the slice's cells frees their texts now instead of then. A block with its own
// array needs nothing, as the cells go with it.
CGridCtrl::TBlock::~TBlock() {
    if (!own && storage) std::fill(cells, cells + static_cast<size_t>(places) * columns, TGridCell{});
}

// Only the two stores hold blocks, and both change them under the grid's lock: a block held
// twice is the view's too, and is copied before a writer changes it.
CGridCtrl::TBlock& CGridCtrl::TStore::OwnedBlock(size_t b, size_t room) {
    std::shared_ptr<TBlock>& block = blocks[b];
    const size_t size = static_cast<size_t>(block->places) * columns;
    const size_t full = static_cast<size_t>(kBlockRows) * columns;
    // room is the number of cells a growing block must be able to hold, or 0 when only contents
    // change. A block is used in place if the view does not hold it and, for growth, its array is
    // its own: a slice may have other rows right behind it.
    const bool held = block.use_count() > 1;
    if (!held && (room == 0 || block->own)) {
        if (room > block->storage->capacity()) {
            // At least doubles, up to a full block: a capacity of 30 and 40 asked for give 60
            // where a full block is larger. reserve may move the array, so cells is taken anew.
            block->storage->reserve(std::min(full, std::max(room, 2 * block->storage->capacity())));
            block->cells = block->storage->data();
        }
        return *block;
    }
    auto copy = std::make_shared<TBlock>();
    copy->storage = std::make_shared<TCells>();
    copy->storage->reserve(room == 0 ? size : std::min(full, std::max(room, 2 * size)));
    // Cells the view still reads are copied; those held by the writers alone are moved, and the
    // old slice is reset by TBlock's destructor.
    if (held) copy->storage->assign(block->cells, block->cells + size);
    else copy->storage->assign(std::make_move_iterator(block->cells), std::make_move_iterator(block->cells + size));
    copy->cells = copy->storage->data();
    copy->places = block->places;
    copy->columns = columns;
    copy->own = true;
    block = std::move(copy);
    return *block;
}

// Gives a blank place for one row. Freed places go first, already blanked by FreePlace; otherwise
// the last block grows by a row, or a new one starts when places reaches a multiple of kBlockRows.
// New places are numbered in order, so the row is the last of its block.
int CGridCtrl::TStore::NewPlace() {
    if (!freePlaces.empty()) {
        const int p = freePlaces.back();
        freePlaces.pop_back();
        return p;
    }
    const int p = places++;
    const auto b = static_cast<size_t>(p / kBlockRows);
    if (b == blocks.size()) {
        auto block = std::make_shared<TBlock>();
        block->storage = std::make_shared<TCells>();
        block->columns = columns;
        block->own = true;
        blocks.push_back(std::move(block));
    }
    const size_t size = static_cast<size_t>(blocks[b]->places + 1) * columns;
    TBlock& block = OwnedBlock(b, size);
    block.storage->resize(size);
    block.cells = block.storage->data();
    ++block.places;
    return p;
}

// The place stays in its block, blanked and listed for reuse. If the view holds the block,
// OwnedBlock copies it first, so the row stays readable on screen until the next flush.
void CGridCtrl::TStore::FreePlace(int place) {
    TGridCell* row = OwnedBlock(static_cast<size_t>(place / kBlockRows), 0).cells +
                     static_cast<size_t>(place % kBlockRows) * columns;
    std::fill(row, row + columns, TGridCell{});
    freePlaces.push_back(place);
}

// Lays the store out afresh: one array in row order, cut into blocks of kBlockRows, with place
// equal to row and no free places. Cells within both the old and the new size are kept, the others
// start blank, and the fixed counts are cut down to fit.
void CGridCtrl::TStore::Rebuild(int newRows, int newColumns, bool largePages) {
    auto storage = std::make_shared<TCells>(TGridCellAllocator<TGridCell>(largePages));
    storage->resize(static_cast<size_t>(newRows) * newColumns);
    const int keepRows = std::min(rows, newRows);
    const int keepColumns = std::min(columns, newColumns);
    for (int r = 0; r < keepRows; ++r) {
        const int p = rowPlace[static_cast<size_t>(r)];
        const std::shared_ptr<TBlock>& block = blocks[static_cast<size_t>(p / kBlockRows)];
        TGridCell* from = block->cells + static_cast<size_t>(p % kBlockRows) * columns;
        TGridCell* to = storage->data() + static_cast<size_t>(r) * newColumns;
        // The view's cells are copied; the writers' own given over.
        if (block.use_count() > 1) std::copy(from, from + keepColumns, to);
        else std::move(from, from + keepColumns, to);
    }
    std::vector<std::shared_ptr<TBlock>> next;
    for (int first = 0; first < newRows; first += kBlockRows) {
        auto block = std::make_shared<TBlock>();
        block->storage = storage;
        block->cells = storage->data() + static_cast<size_t>(first) * newColumns;
        block->places = std::min(kBlockRows, newRows - first);
        block->columns = newColumns;
        // Up to kBlockRows rows make a single block, which has the array to itself and may grow in
        // place. With more, the blocks are slices, and NewPlace has OwnedBlock copy one out before
        // it grows.
        block->own = newRows <= kBlockRows;
        next.push_back(std::move(block));
    }
    blocks.swap(next);
    rowPlace.resize(static_cast<size_t>(newRows));
    std::iota(rowPlace.begin(), rowPlace.end(), 0);
    freePlaces.clear();
    places = newRows;
    rows = newRows;
    columns = newColumns;
    fixedRows = std::min(fixedRows, rows);
    fixedColumns = std::min(fixedColumns, columns);
}

// A new column count changes the length of every row, block asks for one fresh array, and
// shrinking to under half gives memory back; these rebuild. From 100 rows, going to 49 rebuilds
// (98 < 100), while going to 50 frees places one by one.
void CGridCtrl::TStore::Resize(int newRows, int newColumns, bool block) {
    if (newColumns != columns || block || 2 * newRows < rows) {
        Rebuild(newRows, newColumns, block);
        return;
    }
    GrowFor(rowPlace, static_cast<size_t>(newRows));
    for (; rows < newRows; ++rows) rowPlace.push_back(NewPlace());
    for (; rows > newRows; --rows) {
        FreePlace(rowPlace.back());
        rowPlace.pop_back();
    }
    fixedRows = std::min(fixedRows, rows);
    CompactIfSparse();
}

// at must lie within 0 to rows, which CGridCtrl::InsertRow sees to. The row numbers behind it
// shift in rowPlace; the cells of other rows do not.
void CGridCtrl::TStore::InsertRow(int at) {
    GrowFor(rowPlace, rowPlace.size() + 1);
    rowPlace.insert(rowPlace.begin() + at, NewPlace());
    ++rows;
}

void CGridCtrl::TStore::EraseRow(int row) {
    FreePlace(rowPlace[static_cast<size_t>(row)]);
    rowPlace.erase(rowPlace.begin() + row);
    --rows;
    fixedRows = std::min(fixedRows, rows);
    CompactIfSparse();
}

// Rebuilds once free places fill a block's worth and outnumber the rows in use. The first test
// spares small grids constant rebuilding; the second sets the cost against at least as many freed
// places as rows copied.
void CGridCtrl::TStore::CompactIfSparse() {
    if (freePlaces.size() >= static_cast<size_t>(kBlockRows) && freePlaces.size() > static_cast<size_t>(rows))
        Rebuild(rows, columns, false);
}

// Copies row numbers and block pointers, no cells. From here each block has two holders, which
// makes OwnedBlock copy it at the next write. freePlaces stays behind, as the view's store hands
// out no places.
void CGridCtrl::TStore::ShareFrom(const TStore& other) {
    rows = other.rows;
    columns = other.columns;
    fixedRows = other.fixedRows;
    fixedColumns = other.fixedColumns;
    GrowFor(rowPlace, other.rowPlace.size());
    rowPlace.assign(other.rowPlace.begin(), other.rowPlace.end());
    blocks.assign(other.blocks.begin(), other.blocks.end());
    places = other.places;
}

CGridCtrl::CGridCtrl(QWidget* parent) : QTableView(parent), m_pModel(new CGridModel(this)) {
    setModel(m_pModel);
    setItemDelegate(new CGridItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    // Both headers stay hidden until ApplyShapeLocked finds fixed rows or columns to show in them.
    horizontalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    m_nDefaultWidth = horizontalHeader()->defaultSectionSize();
    m_FrameTimer.setSingleShot(true);
    connect(&m_FrameTimer, &QTimer::timeout, this, &CGridCtrl::Flush);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CGridCtrl::OnHeaderClicked);
    // A trader's resize is the column's width from now on: the layout saved at close keeps it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // The header counts without the fixed columns, m_Widths with them. The grid's own
        // resizeSection calls come through here too.
        const size_t column = static_cast<size_t>(section + m_Front.fixedColumns);
        if (column < m_Widths.size()) m_Widths[column] = size;
    });
}

// The export thread reads m_Back and posts to this object, so it has to end before the members go;
// destroying the grid waits for the file.
CGridCtrl::~CGridCtrl() {
    JoinExport();
}

// ---- writers' side -------------------------------------------------------------------------

TGridCell* CGridCtrl::CellLocked(int row, int column) {
    // Callers hold m_csGrid and use the pointer only while they do, since a later change may move
    // the cells.
    if (row < 0 || column < 0 || row >= m_Back.rows || column >= m_Back.columns) return nullptr;
    return &m_Back.At(row, column);
}

// Notes a changed cell once, however often it is written before the flush. Cells are numbered by
// row: row 2, column 3 of a 10 column grid is 23, which Flush splits again with / and %. The
// numbers fit one shape, so a change of shape clears them.
void CGridCtrl::MarkDirtyLocked(int row, int column) {
    if (m_bShapeChanged) return;  // the whole store goes over anyway
    const size_t i = static_cast<size_t>(row) * m_Back.columns + column;
    if (!m_Dirty[i]) {
        m_Dirty[i] = 1;
        m_DirtyList.push_back(static_cast<std::uint32_t>(i));
    }
    RequestFlushLocked();
}

void CGridCtrl::MarkShapeLocked() {
    // No cell is marked while the shape waits to be applied, which sizes the marks anew.
    m_bShapeChanged = true;
    m_DirtyList.clear();
    if (IsUiThread()) {
        // The owner's layout code runs on with the new shape at once (widths, titles).
        ApplyShapeLocked();
        return;
    }
    RequestFlushLocked();
}

// Posts one event to the UI thread and no further one until Flush clears the flag, so a burst of
// writes does not fill the event queue.
void CGridCtrl::RequestFlushLocked() {
    if (m_bFlushRequested) return;
    m_bFlushRequested = true;
    QMetaObject::invokeMethod(this, &CGridCtrl::OnFlushRequested, Qt::QueuedConnection);
}

void CGridCtrl::SetRowCount(int rows) {
    if (rows < 0) return;
    std::lock_guard lock(m_csGrid);
    if (rows == m_Back.rows) return;
    m_Back.Resize(rows, m_Back.columns);
    MarkShapeLocked();
}

int CGridCtrl::GetRowCount() const {
    std::lock_guard lock(m_csGrid);
    return m_Back.rows;
}

void CGridCtrl::SetColumnCount(int columns) {
    if (columns < 0) return;
    std::lock_guard lock(m_csGrid);
    if (columns == m_Back.columns) return;
    m_Back.Resize(m_Back.rows, columns);
    // Compare functions follow the column count: lost columns drop theirs and new ones start with
    // null, which sorts as text. Spin entries of lost columns go too, so a later column of the
    // same number does not inherit them.
    m_vecCompare.resize(static_cast<size_t>(columns), nullptr);
    std::erase_if(m_SpinCells, [columns](const TSpinCell& s) { return s.column >= columns; });
    MarkShapeLocked();
}

int CGridCtrl::GetColumnCount() const {
    std::lock_guard lock(m_csGrid);
    return m_Back.columns;
}

void CGridCtrl::SetFixedRowCount(int rows) {
    std::lock_guard lock(m_csGrid);
    if (rows < 0) return;
    // Asking for more fixed rows than there are adds rows, so the view's count, rows less fixed
    // rows, does not turn negative.
    if (rows > m_Back.rows) m_Back.Resize(rows, m_Back.columns);
    m_Back.fixedRows = rows;
    MarkShapeLocked();
}

int CGridCtrl::GetFixedRowCount() const {
    std::lock_guard lock(m_csGrid);
    return m_Back.fixedRows;
}

void CGridCtrl::SetFixedColumnCount(int columns) {
    std::lock_guard lock(m_csGrid);
    if (columns < 0) return;
    if (columns > m_Back.columns) {
        m_Back.Resize(m_Back.rows, columns);
        m_vecCompare.resize(static_cast<size_t>(columns), nullptr);
    }
    m_Back.fixedColumns = columns;
    MarkShapeLocked();
}

int CGridCtrl::GetFixedColumnCount() const {
    std::lock_guard lock(m_csGrid);
    return m_Back.fixedColumns;
}

int CGridCtrl::InsertRow(const QString& firstText, int before) {
    std::lock_guard lock(m_csGrid);
    if (m_Back.columns == 0) return -1;
    // A position outside 0 to the row count, such as -1, appends.
    const int at = before < 0 || before > m_Back.rows ? m_Back.rows : before;
    m_Back.InsertRow(at);
    if (!firstText.isEmpty()) m_Back.At(at, 0).text = SharedTextLocked(firstText);
    // Spin entries name their cell by row number, so those at or below the new row move down with
    // it.
    for (auto& s : m_SpinCells)
        if (s.row >= at) ++s.row;
    MarkShapeLocked();
    return at;
}

bool CGridCtrl::DeleteRow(int row) {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || row >= m_Back.rows) return false;
    m_Back.EraseRow(row);
    // Erased before the shift: done the other way, the entry of row + 1 would become row and be
    // erased as well.
    std::erase_if(m_SpinCells, [row](const TSpinCell& s) { return s.row == row; });
    for (auto& s : m_SpinCells)
        if (s.row > row) --s.row;
    MarkShapeLocked();
    return true;
}

void CGridCtrl::DeleteNonFixedRows() {
    std::lock_guard lock(m_csGrid);
    // The lock is held across the read of fixedRows and the cut, so no other writer slips in
    // between; SetRowCount takes it a second time.
    SetRowCount(m_Back.fixedRows);
}

bool CGridCtrl::SetRowsFrom(int first, int count, const TRowFill& fill) {
    if (first < 0 || count < 0) return false;
    std::lock_guard lock(m_csGrid);
    if (first + count != m_Back.rows) m_Back.Resize(first + count, m_Back.columns, true);
    // fill runs with the lock held for the whole batch: other writers wait, and the UI thread's
    // Flush finds the lock taken and retries.
    if (m_Back.columns > 0)
        for (int r = first; r < m_Back.rows; ++r) fill(r, m_Back.WritableRow(r));
    // The whole store goes to the view at once, as after any change of shape.
    MarkShapeLocked();
    return true;
}

// The common path of most cell setters: finds the cell, runs change on it and marks it in one hold
// of the lock. A cell outside the grid gives false and change is not run. The mark is set even
// where nothing changed; Flush sorts that out with SameContents.
template <class TChange>
bool CGridCtrl::ChangeCell(int row, int column, TChange&& change) {
    std::lock_guard lock(m_csGrid);
    TGridCell* cell = CellLocked(row, column);
    if (cell == nullptr) return false;
    change(*cell);
    MarkDirtyLocked(row, column);
    return true;
}

// Lets cells with the same short text share one QString buffer. The slot is picked by hash, and
// another text that falls on it takes it over; cells filled earlier keep their hold on the old
// buffer. The result may refer to the argument or to a slot the next call overwrites, so callers
// copy it at once.
const QString& CGridCtrl::SharedTextLocked(const QString& text) {
    if (text.isEmpty() || text.size() > kSharedTextLength) return text;
    QString& held = m_SharedTexts[qHash(text) % kSharedTexts];
    if (held != text) held = text;
    return held;
}

bool CGridCtrl::SetItemText(int row, int column, const QString& text) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        if (cell.text != text) cell.text = SharedTextLocked(text);
    });
}

bool CGridCtrl::SetItemTextGbk(int row, int column, std::string_view gbk) {
    return SetItemText(row, column, FromGbk(gbk));
}

// Reads the writers' store, so a text just set is returned before the view has shown it. Outside
// the grid the answer is an empty string.
QString CGridCtrl::GetItemText(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || column < 0 || row >= m_Back.rows || column >= m_Back.columns) return {};
    return m_Back.At(row, column).text;
}

bool CGridCtrl::SetItemBkColour(int row, int column, QRgb colour) {
    return ChangeCell(row, column, [&](TGridCell& cell) { cell.SetBkColour(colour); });
}

bool CGridCtrl::SetItemFgColour(int row, int column, QRgb colour) {
    return ChangeCell(row, column, [&](TGridCell& cell) { cell.SetFgColour(colour); });
}

bool CGridCtrl::ClearItemColours(int row, int column) {
    return ChangeCell(row, column, [](TGridCell& cell) { cell.ClearColours(); });
}

bool CGridCtrl::SetItemFont(int row, int column, const QFont& font) {
    std::lock_guard lock(m_csGrid);
    TGridCell* cell = CellLocked(row, column);
    if (cell == nullptr) return false;
    // Few distinct fonts per grid: a short table, shared by the cells.
    auto it = std::find(m_Fonts.begin(), m_Fonts.end(), font);
    if (it == m_Fonts.end()) {
        if (m_Fonts.size() >= 0xFE) return false;  // the cell's 8 bits
        m_Fonts.push_back(font);
        // The view has its own copy of the table, m_FrontFonts; the flag makes the next flush
        // renew it ahead of the cells that use the new number.
        m_bFontsChanged = true;
        it = m_Fonts.end() - 1;
    }
    // One more than the position, as 0 means no font of its own; the limit above allows numbers 1
    // to 254.
    cell->font = static_cast<std::uint64_t>(it - m_Fonts.begin() + 1);
    MarkDirtyLocked(row, column);
    return true;
}

bool CGridCtrl::SetItemFormat(int row, int column, Qt::Alignment alignment) {
    return ChangeCell(row, column, [&](TGridCell& cell) { cell.SetFormat(alignment); });
}

bool CGridCtrl::SetItemReadOnly(int row, int column, bool readOnly) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        if (readOnly) cell.flags |= GRID_CELL_READONLY;
        else cell.flags &= static_cast<std::uint16_t>(~GRID_CELL_READONLY);
    });
}

bool CGridCtrl::SetCellSpin(int row, int column, const TSpinKind& kind) {
    std::lock_guard lock(m_csGrid);
    TGridCell* cell = CellLocked(row, column);
    if (cell == nullptr) return false;
    cell->flags |= GRID_CELL_SPIN;
    // The kind sits beside the cells, keyed by row and column, so InsertRow, DeleteRow and
    // SortLocked have to move these entries along with the rows. Setting a cell twice replaces its
    // entry and adds no second one.
    auto it = std::find_if(m_SpinCells.begin(), m_SpinCells.end(),
                           [&](const TSpinCell& s) { return s.row == row && s.column == column; });
    if (it == m_SpinCells.end()) m_SpinCells.push_back({row, column, kind});
    else it->kind = kind;
    MarkDirtyLocked(row, column);
    return true;
}

bool CGridCtrl::SetCheck(int row, int column, bool checked) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        // The cell becomes a check cell either way, so clearing the check leaves an empty box and
        // not none.
        cell.flags |= GRID_CELL_CHECK;
        if (checked) cell.flags |= GRID_CELL_CHECKED;
        else cell.flags &= static_cast<std::uint16_t>(~GRID_CELL_CHECKED);
    });
}

bool CGridCtrl::GetCheck(int row, int column) const {
    const std::uint16_t flags = GetItemFlags(row, column);
    return (flags & GRID_CELL_CHECK) && (flags & GRID_CELL_CHECKED);
}

TSpinKind CGridCtrl::GetCellSpin(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    for (const auto& s : m_SpinCells)
        if (s.row == row && s.column == column) return s.kind;
    return {};
}

std::uint16_t CGridCtrl::GetItemFlags(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || column < 0 || row >= m_Back.rows || column >= m_Back.columns) return 0;
    return m_Back.At(row, column).flags;
}

void CGridCtrl::SetColumnNumeric(int column, bool numeric) {
    SetCompareFunction(column, numeric ? &CompareCellsNumeric : &CompareCellsText);
}

void CGridCtrl::SetCompareFunction(int column, TGridCompare compare) {
    std::lock_guard lock(m_csGrid);
    if (column < 0) return;
    // A function may be set before its column exists: the table grows to reach it, with null for
    // the columns between.
    if (static_cast<size_t>(column) >= m_vecCompare.size()) m_vecCompare.resize(static_cast<size_t>(column) + 1, nullptr);
    m_vecCompare[static_cast<size_t>(column)] = compare;
}

void CGridCtrl::SortItems(int column, bool ascending) {
    std::lock_guard lock(m_csGrid);
    SortLocked(column, ascending);
}

// Needs the lock held. Sorts the rows below the fixed ones by reordering rowPlace, and ends in
// MarkShapeLocked because marks made for the old order no longer fit.
void CGridCtrl::SortLocked(int column, bool ascending) {
    if (column < 0 || column >= m_Back.columns) return;
    TGridCompare compare = static_cast<size_t>(column) < m_vecCompare.size() ? m_vecCompare[static_cast<size_t>(column)] : nullptr;
    if (compare == nullptr) compare = &CompareCellsText;
    const int first = m_Back.fixedRows;
    std::vector<int> order(static_cast<size_t>(std::max(0, m_Back.rows - first)));
    std::iota(order.begin(), order.end(), first);
    const TStore& store = m_Back;
    // Descending asks for c > 0 and does not reverse the ascending result, so rows that compare
    // equal keep their order either way.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(store.At(a, column).text, store.At(b, column).text);
        return ascending ? c < 0 : c > 0;
    });
    // The rows' places move; their cells stay where they are.
    std::vector<int> sorted(order.size());
    std::vector<int> newRowOf(static_cast<size_t>(m_Back.rows));
    // order lists old rows in their new order, newRowOf the reverse. With one fixed row and texts
    // b, c, a in rows 1 to 3, order is 3, 1, 2: old row 3 goes to row 1, row 1 to 2, row 2 to 3.
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<size_t>(order[i])] = first + static_cast<int>(i);
        sorted[i] = m_Back.rowPlace[static_cast<size_t>(order[i])];
    }
    std::copy(sorted.begin(), sorted.end(), m_Back.rowPlace.begin() + first);
    // newRowOf is not filled in for the fixed rows, so entries above first are left as they are.
    for (auto& s : m_SpinCells)
        if (s.row >= first) s.row = newRowOf[static_cast<size_t>(s.row)];
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    MarkShapeLocked();
}

int CGridCtrl::GetSortColumn() const {
    std::lock_guard lock(m_csGrid);
    return m_nSortColumn;
}

bool CGridCtrl::GetSortAscending() const {
    std::lock_guard lock(m_csGrid);
    return m_bSortAscending;
}

// ---- UI thread -----------------------------------------------------------------------------

void CGridCtrl::SetHeaderSort(bool enabled) {
    AssertOnUiThread("CGridCtrl::SetHeaderSort");
    m_bHeaderSort = enabled;
}

void CGridCtrl::OnHeaderClicked(int section) {
    if (!m_bHeaderSort) return;
    const int column = section + m_Front.fixedColumns;
    std::unique_lock lock(m_csGrid, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A writer holds the grid: sort as soon as it lets go rather than losing the click.
        m_nPendingSortColumn = column;
        // Flush picks the column up after 1 ms, and tries again while the lock stays taken. A
        // second click before then replaces the first.
        m_FrameTimer.start(1);
        return;
    }
    // The first click on a column sorts ascending; a click on the column sorted last turns the
    // direction.
    SortLocked(column, column != m_nSortColumn || !m_bSortAscending);
}

void CGridCtrl::SetColumnTitle(int column, const char* titleGbk) {
    AssertOnUiThread("CGridCtrl::SetColumnTitle");
    std::lock_guard lock(m_csGrid);
    if (m_Back.rows == 0) return;
    SetItemTextGbk(0, column, titleGbk == nullptr ? std::string_view() : std::string_view(titleGbk));
    FlushNow();
}

void CGridCtrl::SetColumnWidth(int column, int width) {
    AssertOnUiThread("CGridCtrl::SetColumnWidth");
    if (column < 0) return;
    // A width may be given before its column exists; -1 marks columns without one, and ApplyWidths
    // uses the stored width once the column is there.
    if (static_cast<size_t>(column) >= m_Widths.size()) m_Widths.resize(static_cast<size_t>(column) + 1, -1);
    m_Widths[static_cast<size_t>(column)] = width;
    // The fixed columns are drawn together as the vertical header, whose width follows column 0;
    // the width of a further fixed column is just remembered.
    const int viewColumn = column - m_Front.fixedColumns;
    if (viewColumn >= 0 && viewColumn < m_nViewColumns) horizontalHeader()->resizeSection(viewColumn, width);
    else if (viewColumn < 0 && column == 0) verticalHeader()->setFixedWidth(width);
}

int CGridCtrl::GetColumnWidth(int column) const {
    AssertOnUiThread("CGridCtrl::GetColumnWidth");
    const int viewColumn = column - m_Front.fixedColumns;
    if (viewColumn >= 0 && viewColumn < m_nViewColumns) return horizontalHeader()->sectionSize(viewColumn);
    if (viewColumn < 0 && column >= 0) return verticalHeader()->width();
    return -1;
}

void CGridCtrl::SetDefaultRowHeight(int height) {
    AssertOnUiThread("CGridCtrl::SetDefaultRowHeight");
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setMinimumHeight(height);
}

void CGridCtrl::AutoSizeColumns() {
    AssertOnUiThread("CGridCtrl::AutoSizeColumns");
    // Pending writes are brought over first, because the columns are measured on the view's side.
    FlushNow();
    resizeColumnsToContents();
}

void CGridCtrl::SetEditable(bool editable) {
    AssertOnUiThread("CGridCtrl::SetEditable");
    m_bEditable = editable;
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                   QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void CGridCtrl::FlushNow() {
    AssertOnUiThread("CGridCtrl::FlushNow");
    // Waits for the lock where Flush would only try. Once it is held here, the try in Flush
    // succeeds in the same thread, so writes made before are on the view's side on return.
    std::lock_guard lock(m_csGrid);
    Flush();
}

void CGridCtrl::OnFlushRequested() {
    // One copy and one repaint per frame, whatever the number of writes in between.
    const auto now = std::chrono::steady_clock::now();
    const auto since = now - m_LastFlush;
    if (since >= kFrame) {
        Flush();
    } else if (!m_FrameTimer.isActive()) {
        // Rounded up, so the timer is not set for less than the rest of the frame: 5.3 ms after
        // the last flush it gets 11 ms and not 10. If it already runs, that flush takes the new
        // writes along.
        m_FrameTimer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(kFrame - since).count()));
    }
}

void CGridCtrl::Flush() {
    std::unique_lock lock(m_csGrid, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A writer is in a batch; come back shortly rather than wait for it.
        m_FrameTimer.start(1);
        return;
    }
    m_LastFlush = std::chrono::steady_clock::now();
    // Cleared under the lock, so a writer that gets in after this flush posts a new request. When
    // the try above fails, the flag stays set and the timer carries the request on.
    m_bFlushRequested = false;
    if (m_nPendingSortColumn >= 0) {
        const int column = m_nPendingSortColumn;
        m_nPendingSortColumn = -1;
        // In the UI thread the sort applies its shape at once, fonts included, so the rest of
        // Flush finds nothing left to do.
        SortLocked(column, column != m_nSortColumn || !m_bSortAscending);
    }
    if (m_bFontsChanged) {
        m_FrontFonts = m_Fonts;
        m_bFontsChanged = false;
    }
    if (m_bShapeChanged) {
        ApplyShapeLocked();
        return;
    }
    if (m_DirtyList.empty()) return;
    bool fixedChanged = false;
    const auto columns = static_cast<std::uint32_t>(m_Back.columns);
    m_Changed.clear();
    // A writer changes a row's cells one after another: the row is looked up once for them.
    int lastRow = -1;
    TGridCell* frontRow = nullptr;
    const TGridCell* backRow = nullptr;
    for (std::uint32_t i : m_DirtyList) {
        // Clearing the mark with its entry leaves m_Dirty all zero without a pass over the whole
        // grid.
        m_Dirty[i] = 0;
        const int r = static_cast<int>(i / columns);
        const int c = static_cast<int>(i % columns);
        if (r != lastRow) {
            lastRow = r;
            // Until the next change of shape both stores place the rows alike, and a block
            // the writers changed is the view's own; one both hold shows the writes already.
            const int p = m_Back.rowPlace[static_cast<size_t>(r)];
            const auto b = static_cast<size_t>(p / kBlockRows);
            const size_t at = static_cast<size_t>(p % kBlockRows) * columns;
            const bool shared = m_Front.blocks[b] == m_Back.blocks[b];
            frontRow = shared ? nullptr : m_Front.blocks[b]->cells + at;
            backRow = m_Back.blocks[b]->cells + at;
        }
        if (frontRow == nullptr) continue;
        TGridCell& front = frontRow[c];
        const TGridCell& back = backRow[c];
        // A write of what the cell holds already repaints nothing.
        if (SameContents(front, back)) continue;
        front = back;
        // Fixed cells are drawn by the headers, so they raise a header notice and do not enter the
        // spans.
        if (r < m_Back.fixedRows || c < m_Back.fixedColumns) fixedChanged = true;
        else m_Changed.push_back(i);
    }
    m_DirtyList.clear();
    if (!m_Changed.empty()) {
        CollectChangedSpans();
        // The model's signal carries one rectangle, so it gets the bounds of the spans; the grid's
        // own dataChanged reads the exact spans while m_bOwnNotice is set.
        TCellSpan bounds = m_ChangedSpans.front();
        for (const TCellSpan& span : m_ChangedSpans) {
            bounds.top = std::min(bounds.top, span.top);
            bounds.bottom = std::max(bounds.bottom, span.bottom);
            bounds.left = std::min(bounds.left, span.left);
            bounds.right = std::max(bounds.right, span.right);
        }
        // Still under the lock, so a listener learns exactly which writes this repaint shows.
        m_bOwnNotice = true;
        emit m_pModel->dataChanged(m_pModel->index(bounds.top, bounds.left), m_pModel->index(bounds.bottom, bounds.right));
        m_bOwnNotice = false;
    }
    if (fixedChanged) {
        if (m_nViewColumns > 0) emit m_pModel->headerDataChanged(Qt::Horizontal, 0, m_nViewColumns - 1);
        if (m_nViewRows > 0) emit m_pModel->headerDataChanged(Qt::Vertical, 0, m_nViewRows - 1);
    }
}

void CGridCtrl::CollectChangedSpans() {
    // Row by row, a run of changed cells is one span, and the same run on the next row
    // lengthens it: a refilled block of rows is one rectangle, scattered quotes are their cells.
    std::sort(m_Changed.begin(), m_Changed.end());
    m_ChangedSpans.clear();
    // Both lists hold positions in m_ChangedSpans: m_OpenSpans those that reached the row before
    // and can still grow, m_RowSpans those met on the present row.
    m_OpenSpans.clear();
    m_RowSpans.clear();
    const auto columns = static_cast<std::uint32_t>(m_Back.columns);
    int row = -1;
    // With 10 columns and nothing fixed, cells 12, 13, 22, 23 and 45 give two spans: rows 1 to 2
    // with columns 2 to 3, and row 4 with column 5.
    for (std::size_t k = 0; k < m_Changed.size();) {
        const std::uint32_t r = m_Changed[k] / columns;
        const int left = static_cast<int>(m_Changed[k] % columns) - m_Front.fixedColumns;
        int right = left;
        // The row is compared too, because 19 and 20 follow each other but lie on different rows
        // of a 10 column grid.
        for (++k; k < m_Changed.size() && m_Changed[k] == m_Changed[k - 1] + 1 && m_Changed[k] / columns == r; ++k)
            ++right;
        const int viewRow = static_cast<int>(r) - m_Front.fixedRows;
        if (viewRow != row) {
            // Only the spans that reached the row before may go on.
            if (viewRow == row + 1) m_OpenSpans.swap(m_RowSpans);
            else m_OpenSpans.clear();
            m_RowSpans.clear();
            row = viewRow;
        }
        // A span grows by a run with the same left and right, so it stays a rectangle of changed
        // cells; a run of another width starts its own.
        const auto open = std::find_if(m_OpenSpans.begin(), m_OpenSpans.end(), [&](std::size_t s) {
            return m_ChangedSpans[s].left == left && m_ChangedSpans[s].right == right;
        });
        if (open != m_OpenSpans.end()) {
            m_ChangedSpans[*open].bottom = viewRow;
            m_RowSpans.push_back(*open);
            m_OpenSpans.erase(open);
        } else {
            m_RowSpans.push_back(m_ChangedSpans.size());
            m_ChangedSpans.push_back({viewRow, viewRow, left, right});
        }
    }
}

void CGridCtrl::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // An open editor and an accessibility client get the view's own handling of the span.
    if (!m_bOwnNotice || state() == QAbstractItemView::EditingState || QAccessible::isActive()) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // One region, so the frame is still one paint.
    const QRect shown = viewport()->rect();
    QRegion region;
    // Two changed cells in opposite corners have the whole grid as their bounds, so the region is
    // built from the spans and not from the two indexes passed in. Spans scrolled out of sight add
    // nothing.
    for (const TCellSpan& span : m_ChangedSpans) {
        const QRect rect = visualRect(m_pModel->index(span.top, span.left))
                               .united(visualRect(m_pModel->index(span.bottom, span.right)));
        if (rect.intersects(shown)) region += rect;
    }
    if (!region.isEmpty()) viewport()->update(region);
}

// Runs in the UI thread with the lock held, from Flush or straight from MarkShapeLocked. Marks and
// m_Front are renewed first, then the view is told of the new counts; widths come after, as they
// need the new sections to exist.
void CGridCtrl::ApplyShapeLocked() {
    m_bShapeChanged = false;
    m_DirtyList.clear();
    const size_t cells = static_cast<size_t>(m_Back.rows) * m_Back.columns;
    GrowFor(m_Dirty, cells);
    m_Dirty.assign(cells, 0);
    m_Front.ShareFrom(m_Back);
    if (m_bFontsChanged) {
        m_FrontFonts = m_Fonts;
        m_bFontsChanged = false;
    }
    if (m_Widths.size() < static_cast<size_t>(m_Back.columns)) m_Widths.resize(static_cast<size_t>(m_Back.columns), -1);

    // Rows and columns come and go through insert and remove, never a reset, so the header
    // keeps every width the layout or the trader gave it.
    const int newColumns = m_Front.columns - m_Front.fixedColumns;
    const int newRows = m_Front.rows - m_Front.fixedRows;
    const int oldColumns = m_nViewColumns;
    // Qt expects the count to change between the begin and end calls. Sections come and go at the
    // end: from 5 to 8 columns inserts 5 to 7, from 8 to 5 removes the same.
    if (newColumns > m_nViewColumns) {
        m_pModel->beginInsertColumns({}, m_nViewColumns, newColumns - 1);
        m_nViewColumns = newColumns;
        m_pModel->endInsertColumns();
    } else if (newColumns < m_nViewColumns) {
        m_pModel->beginRemoveColumns({}, newColumns, m_nViewColumns - 1);
        m_nViewColumns = newColumns;
        m_pModel->endRemoveColumns();
    }
    if (newRows > m_nViewRows) {
        m_pModel->beginInsertRows({}, m_nViewRows, newRows - 1);
        m_nViewRows = newRows;
        m_pModel->endInsertRows();
    } else if (newRows < m_nViewRows) {
        m_pModel->beginRemoveRows({}, newRows, m_nViewRows - 1);
        m_nViewRows = newRows;
        m_pModel->endRemoveRows();
    }
    // With the column count unchanged the start equals the count, and no width is touched.
    ApplyWidths(oldColumns != newColumns ? 0 : m_nViewColumns);
    horizontalHeader()->setVisible(m_Front.fixedRows > 0);
    verticalHeader()->setVisible(m_Front.fixedColumns > 0);
    // Cells may show something else anywhere now, after a sort for instance, so the notice covers
    // the whole view.
    if (m_nViewRows > 0 && m_nViewColumns > 0)
        emit m_pModel->dataChanged(m_pModel->index(0, 0), m_pModel->index(m_nViewRows - 1, m_nViewColumns - 1));
    if (m_nViewColumns > 0) emit m_pModel->headerDataChanged(Qt::Horizontal, 0, m_nViewColumns - 1);
    if (m_nViewRows > 0) emit m_pModel->headerDataChanged(Qt::Vertical, 0, m_nViewRows - 1);
}

void CGridCtrl::ApplyWidths(int firstViewColumn) {
    QHeaderView* header = horizontalHeader();
    for (int v = firstViewColumn; v < m_nViewColumns; ++v) {
        // A width of -1 means none was set, and the default section size read in the constructor
        // is used.
        const int width = m_Widths[static_cast<size_t>(v + m_Front.fixedColumns)];
        header->resizeSection(v, width >= 0 ? width : m_nDefaultWidth);
    }
}

// ---- CSV export ----------------------------------------------------------------------------

bool CGridCtrl::StartCsvExport(const QString& path) {
    AssertOnUiThread("CGridCtrl::StartCsvExport");
    // One export at a time: a second call while the thread writes gives false, the same answer as
    // for a file that cannot be opened.
    if (!m_bExportDone.load()) return false;
    // A finished thread is still joinable, and assigning to a joinable std::thread ends the
    // program.
    JoinExport();
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return false;
    // Cleared before the thread starts; done later, it could overwrite the true the thread sets at
    // its end.
    m_bExportDone = false;
    m_Export = std::thread([this, file] {
        bool ok = true;
        {
            // Held to the last row, so the file is one consistent picture of the grid.
            std::lock_guard lock(m_csGrid);
            // The writers' store, so the file also has what the view has not shown yet. It starts
            // at row 0, which puts the fixed rows with the titles first.
            const TStore& store = m_Back;
            std::string line;
            for (int r = 0; r < store.rows && ok; ++r) {
                line.clear();
                for (int c = 0; c < store.columns; ++c) {
                    if (c > 0) line += ',';
                    AppendCsvField(line, store.At(r, c).text);
                }
                line += "\r\n";
                ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
            }
        }
        // fclose stands first so that it runs even after a failed write; it also writes out what
        // stdio still buffers, so its result counts.
        ok = std::fclose(file) == 0 && ok;
        m_bExportDone = true;
        // Queued, so ExportFinished is emitted in the grid's thread. The destructor joins this
        // thread, so the object is still there to post to.
        QMetaObject::invokeMethod(this, [this, ok] { emit ExportFinished(ok); }, Qt::QueuedConnection);
    });
    return true;
}

void CGridCtrl::JoinExport() {
    if (m_Export.joinable()) m_Export.join();
}

QString CsvExportFileName(const QString& baseName, const QDate& date) {
    return baseName + date.toString(QStringLiteral("_yyyyMMdd")) + QStringLiteral(".csv");
}

void ExportGridWithDialog(QWidget* parent, CGridCtrl& grid, const QString& baseName) {
    AssertOnUiThread("ExportGridWithDialog");
    if (!grid.IsExportDone()) return;  // the command is disabled while one runs
    QFileDialog dialog(parent, QString(), CsvExportFileName(baseName, QDate::currentDate()),
                       QStringLiteral("Excel 97-2003 Files (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // StartCsvExport returns once the thread runs; how the writing went comes later through
    // ExportFinished, so the message here is for a failure to start.
    if (!grid.StartCsvExport(dialog.selectedFiles().constFirst()))
        ShowMessageBox(parent, QStringLiteral("打开文件失败！"), QMessageBox::Warning);
}

