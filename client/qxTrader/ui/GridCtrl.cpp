#include "ui/GridCtrl.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/SpinEdit.h"
#include "ui/UiThread.h"

namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);

double CellValue(const QString& text) {
    // atof reads a leading number and stops; our texts are ASCII where they are numbers.
    const QByteArray bytes = text.toLatin1();
    return std::atof(bytes.constData());
}

// One RFC 4180 field: always quoted, quotes doubled; GBK as the terminal's files are.
void AppendCsvField(std::string& line, const QString& text) {
    line += '"';
    for (char ch : ToGbk(text)) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

}  // namespace

int CompareCellsNumeric(const QString& a, const QString& b) {
    const double x = CellValue(a);
    const double y = CellValue(b);
    if (x < y) return -1;
    if (x != y) return 1;
    return 0;
}

int CompareCellsText(const QString& a, const QString& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The view's side: reads the UI thread's copy of the cells only.
class CGridModel : public QAbstractTableModel {
  public:
    explicit CGridModel(CGridCtrl* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_grid->m_viewRows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_grid->m_viewColumns;
    }

    const TGridCell* Cell(int gridRow, int gridColumn) const {
        const auto& f = m_grid->m_front;
        if (gridRow < 0 || gridColumn < 0 || gridRow >= f.rows || gridColumn >= f.columns) return nullptr;
        return &f.At(gridRow, gridColumn);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const TGridCell* cell =
            Cell(index.row() + m_grid->m_front.fixedRows, index.column() + m_grid->m_front.fixedColumns);
        if (cell == nullptr) return {};
        return CellData(*cell, role);
    }

    QVariant CellData(const TGridCell& cell, int role) const {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return cell.text;
            case Qt::BackgroundRole:
                if (cell.flags & GRID_CELL_BACK) return QColor(cell.back);
                return {};
            case Qt::ForegroundRole:
                if (cell.flags & GRID_CELL_FORE) return QColor(cell.fore);
                return {};
            case Qt::FontRole:
                if (cell.font > 0 && cell.font <= m_grid->m_frontFonts.size())
                    return m_grid->m_frontFonts[cell.font - 1];
                return {};
            case Qt::TextAlignmentRole:
                if (cell.flags & GRID_CELL_CENTER) return int(Qt::AlignCenter);
                if (cell.flags & GRID_CELL_RIGHT) return int(Qt::AlignRight | Qt::AlignVCenter);
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        const auto& f = m_grid->m_front;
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
        // Column titles are centred and row titles left-aligned unless a cell says otherwise.
        if (role == Qt::TextAlignmentRole && !(first->flags & (GRID_CELL_CENTER | GRID_CELL_RIGHT)))
            return orientation == Qt::Horizontal ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        return CellData(*first, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TGridCell* cell =
            Cell(index.row() + m_grid->m_front.fixedRows, index.column() + m_grid->m_front.fixedColumns);
        if (cell != nullptr && m_grid->m_editable && !(cell->flags & GRID_CELL_READONLY)) result |= Qt::ItemIsEditable;
        return result;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole) return false;
        return m_grid->SetItemText(index.row() + m_grid->m_front.fixedRows,
                                   index.column() + m_grid->m_front.fixedColumns, value.toString());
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
    CGridCtrl* m_grid;
};

// Plain cells are edited in a line edit, spin cells in CSpinEdit; both report the end of
// the edit with the text and the key through CGridCtrl::EndEdit.
class CGridItemDelegate : public QStyledItemDelegate {
  public:
    explicit CGridItemDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const int row = index.row() + m_grid->m_front.fixedRows;
        const int column = index.column() + m_grid->m_front.fixedColumns;
        const TGridCell* cell = m_grid->m_model->Cell(row, column);
        if (cell != nullptr && (cell->flags & GRID_CELL_SPIN)) {
            auto* editor = new CSpinEdit(parent, m_grid->GetCellSpin(row, column));
            connect(editor, &CSpinEdit::Finished, this, [this, editor] {
                auto* self = const_cast<CGridItemDelegate*>(this);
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
            m_grid->m_model->Cell(index.row() + m_grid->m_front.fixedRows, index.column() + m_grid->m_front.fixedColumns);
        if (cell == nullptr) return;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) painter->fillRect(option.rect, option.palette.highlight());
        else if (cell->flags & GRID_CELL_BACK) painter->fillRect(option.rect, QColor(cell->back));
        if (cell->text.isEmpty()) return;
        const QColor pen = selected                          ? option.palette.highlightedText().color()
                           : (cell->flags & GRID_CELL_FORE) ? QColor(cell->fore)
                                                             : option.palette.text().color();
        painter->setPen(pen);
        const bool ownFont = cell->font > 0 && cell->font <= m_grid->m_frontFonts.size();
        painter->setFont(ownFont ? m_grid->m_frontFonts[cell->font - 1] : option.font);
        const int horizontal = (cell->flags & GRID_CELL_CENTER)  ? Qt::AlignHCenter
                               : (cell->flags & GRID_CELL_RIGHT) ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                          cell->text);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* spin = qobject_cast<CSpinEdit*>(editor)) {
            spin->SetText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QString text;
        int key = m_lastKey;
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
            m_lastKey = key == Qt::Key_Tab || key == Qt::Key_Backtab ? 9
                        : key == Qt::Key_Return || key == Qt::Key_Enter ? 13
                        : key == Qt::Key_Escape ? 27
                                                : 0;
            if (m_lastKey == 27) {
                if (auto* line = qobject_cast<QLineEdit*>(editor)) Report(editor, line->text(), 27);
            }
        } else if (event->type() == QEvent::FocusOut) {
            m_lastKey = 0;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    void Report(QWidget* editor, const QString& text, int key) {
        const QModelIndex index = m_grid->indexAt(editor->geometry().center());
        const int row = (index.isValid() ? index.row() : m_grid->currentIndex().row()) + m_grid->m_front.fixedRows;
        const int column =
            (index.isValid() ? index.column() : m_grid->currentIndex().column()) + m_grid->m_front.fixedColumns;
        emit m_grid->EndEdit(row, column, text, key);
    }

    CGridCtrl* m_grid;
    mutable int m_lastKey = 0;
};

void CGridCtrl::TStore::Resize(int newRows, int newColumns) {
    if (newColumns == columns) {
        cells.resize(static_cast<size_t>(newRows) * newColumns);
    } else {
        std::vector<TGridCell> next(static_cast<size_t>(newRows) * newColumns);
        const int keepRows = std::min(rows, newRows);
        const int keepColumns = std::min(columns, newColumns);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepColumns; ++c)
                next[static_cast<size_t>(r) * newColumns + c] = std::move(cells[static_cast<size_t>(r) * columns + c]);
        cells.swap(next);
    }
    rows = newRows;
    columns = newColumns;
    fixedRows = std::min(fixedRows, rows);
    fixedColumns = std::min(fixedColumns, columns);
}

CGridCtrl::CGridCtrl(QWidget* parent) : QTableView(parent), m_model(new CGridModel(this)) {
    setModel(m_model);
    setItemDelegate(new CGridItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    m_defaultWidth = horizontalHeader()->defaultSectionSize();
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &CGridCtrl::Flush);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CGridCtrl::OnHeaderClicked);
    // A trader's resize is the column's width from now on: the layout saved at close keeps it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const size_t column = static_cast<size_t>(section + m_front.fixedColumns);
        if (column < m_widths.size()) m_widths[column] = size;
    });
}

CGridCtrl::~CGridCtrl() {
    JoinExport();
}

// ---- writers' side -------------------------------------------------------------------------

TGridCell* CGridCtrl::CellLocked(int row, int column) {
    if (row < 0 || column < 0 || row >= m_back.rows || column >= m_back.columns) return nullptr;
    return &m_back.At(row, column);
}

void CGridCtrl::MarkDirtyLocked(int row, int column) {
    if (m_shapeChanged) return;  // the whole store goes over anyway
    const size_t i = static_cast<size_t>(row) * m_back.columns + column;
    if (!m_dirty[i]) {
        m_dirty[i] = 1;
        m_dirtyList.push_back(static_cast<std::uint32_t>(i));
    }
    RequestFlushLocked();
}

void CGridCtrl::MarkShapeLocked() {
    m_shapeChanged = true;
    m_dirtyList.clear();
    m_dirty.assign(m_back.cells.size(), 0);
    if (IsUiThread()) {
        // The owner's layout code runs on with the new shape at once (widths, titles).
        ApplyShapeLocked();
        return;
    }
    RequestFlushLocked();
}

void CGridCtrl::RequestFlushLocked() {
    if (m_flushRequested) return;
    m_flushRequested = true;
    QMetaObject::invokeMethod(this, &CGridCtrl::OnFlushRequested, Qt::QueuedConnection);
}

void CGridCtrl::SetRowCount(int rows) {
    if (rows < 0) return;
    std::lock_guard lock(m_csGrid);
    if (rows == m_back.rows) return;
    m_back.Resize(rows, m_back.columns);
    MarkShapeLocked();
}

int CGridCtrl::GetRowCount() const {
    std::lock_guard lock(m_csGrid);
    return m_back.rows;
}

void CGridCtrl::SetColumnCount(int columns) {
    if (columns < 0) return;
    std::lock_guard lock(m_csGrid);
    if (columns == m_back.columns) return;
    m_back.Resize(m_back.rows, columns);
    m_vecCompare.resize(static_cast<size_t>(columns), nullptr);
    std::erase_if(m_spinCells, [columns](const TSpinCell& s) { return s.column >= columns; });
    MarkShapeLocked();
}

int CGridCtrl::GetColumnCount() const {
    std::lock_guard lock(m_csGrid);
    return m_back.columns;
}

void CGridCtrl::SetFixedRowCount(int rows) {
    std::lock_guard lock(m_csGrid);
    if (rows < 0) return;
    if (rows > m_back.rows) m_back.Resize(rows, m_back.columns);
    m_back.fixedRows = rows;
    MarkShapeLocked();
}

int CGridCtrl::GetFixedRowCount() const {
    std::lock_guard lock(m_csGrid);
    return m_back.fixedRows;
}

void CGridCtrl::SetFixedColumnCount(int columns) {
    std::lock_guard lock(m_csGrid);
    if (columns < 0) return;
    if (columns > m_back.columns) {
        m_back.Resize(m_back.rows, columns);
        m_vecCompare.resize(static_cast<size_t>(columns), nullptr);
    }
    m_back.fixedColumns = columns;
    MarkShapeLocked();
}

int CGridCtrl::GetFixedColumnCount() const {
    std::lock_guard lock(m_csGrid);
    return m_back.fixedColumns;
}

int CGridCtrl::InsertRow(const QString& firstText, int before) {
    std::lock_guard lock(m_csGrid);
    if (m_back.columns == 0) return -1;
    const int at = before < 0 || before > m_back.rows ? m_back.rows : before;
    m_back.Resize(m_back.rows + 1, m_back.columns);
    auto first = m_back.cells.begin() + static_cast<std::ptrdiff_t>(at) * m_back.columns;
    std::rotate(first, m_back.cells.end() - m_back.columns, m_back.cells.end());
    for (int c = 0; c < m_back.columns; ++c) m_back.At(at, c) = TGridCell{};
    m_back.At(at, 0).text = firstText;
    for (auto& s : m_spinCells)
        if (s.row >= at) ++s.row;
    MarkShapeLocked();
    return at;
}

bool CGridCtrl::DeleteRow(int row) {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || row >= m_back.rows) return false;
    auto first = m_back.cells.begin() + static_cast<std::ptrdiff_t>(row) * m_back.columns;
    m_back.cells.erase(first, first + m_back.columns);
    --m_back.rows;
    m_back.fixedRows = std::min(m_back.fixedRows, m_back.rows);
    std::erase_if(m_spinCells, [row](const TSpinCell& s) { return s.row == row; });
    for (auto& s : m_spinCells)
        if (s.row > row) --s.row;
    MarkShapeLocked();
    return true;
}

void CGridCtrl::DeleteNonFixedRows() {
    std::lock_guard lock(m_csGrid);
    SetRowCount(m_back.fixedRows);
}

template <class TChange>
bool CGridCtrl::ChangeCell(int row, int column, TChange&& change) {
    std::lock_guard lock(m_csGrid);
    TGridCell* cell = CellLocked(row, column);
    if (cell == nullptr) return false;
    change(*cell);
    MarkDirtyLocked(row, column);
    return true;
}

bool CGridCtrl::SetItemText(int row, int column, const QString& text) {
    return ChangeCell(row, column, [&](TGridCell& cell) { cell.text = text; });
}

bool CGridCtrl::SetItemTextGbk(int row, int column, std::string_view gbk) {
    return SetItemText(row, column, FromGbk(gbk));
}

QString CGridCtrl::GetItemText(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || column < 0 || row >= m_back.rows || column >= m_back.columns) return {};
    return m_back.At(row, column).text;
}

bool CGridCtrl::SetItemBkColour(int row, int column, QRgb colour) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        cell.back = colour;
        cell.flags |= GRID_CELL_BACK;
    });
}

bool CGridCtrl::SetItemFgColour(int row, int column, QRgb colour) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        cell.fore = colour;
        cell.flags |= GRID_CELL_FORE;
    });
}

bool CGridCtrl::ClearItemColours(int row, int column) {
    return ChangeCell(row, column, [](TGridCell& cell) {
        cell.flags &= static_cast<std::uint16_t>(~(GRID_CELL_BACK | GRID_CELL_FORE));
    });
}

bool CGridCtrl::SetItemFont(int row, int column, const QFont& font) {
    std::lock_guard lock(m_csGrid);
    TGridCell* cell = CellLocked(row, column);
    if (cell == nullptr) return false;
    // Few distinct fonts per grid: a short table, shared by the cells.
    auto it = std::find(m_fonts.begin(), m_fonts.end(), font);
    if (it == m_fonts.end()) {
        if (m_fonts.size() >= 0xFFFE) return false;
        m_fonts.push_back(font);
        m_fontsChanged = true;
        it = m_fonts.end() - 1;
    }
    cell->font = static_cast<std::uint16_t>(it - m_fonts.begin() + 1);
    MarkDirtyLocked(row, column);
    return true;
}

bool CGridCtrl::SetItemFormat(int row, int column, Qt::Alignment alignment) {
    return ChangeCell(row, column, [&](TGridCell& cell) {
        cell.flags &= static_cast<std::uint16_t>(~(GRID_CELL_CENTER | GRID_CELL_RIGHT));
        if (alignment & Qt::AlignHCenter) cell.flags |= GRID_CELL_CENTER;
        else if (alignment & Qt::AlignRight) cell.flags |= GRID_CELL_RIGHT;
    });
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
    auto it = std::find_if(m_spinCells.begin(), m_spinCells.end(),
                           [&](const TSpinCell& s) { return s.row == row && s.column == column; });
    if (it == m_spinCells.end()) m_spinCells.push_back({row, column, kind});
    else it->kind = kind;
    MarkDirtyLocked(row, column);
    return true;
}

TSpinKind CGridCtrl::GetCellSpin(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    for (const auto& s : m_spinCells)
        if (s.row == row && s.column == column) return s.kind;
    return {};
}

std::uint16_t CGridCtrl::GetItemFlags(int row, int column) const {
    std::lock_guard lock(m_csGrid);
    if (row < 0 || column < 0 || row >= m_back.rows || column >= m_back.columns) return 0;
    return m_back.At(row, column).flags;
}

void CGridCtrl::SetColumnNumeric(int column, bool numeric) {
    SetCompareFunction(column, numeric ? &CompareCellsNumeric : &CompareCellsText);
}

void CGridCtrl::SetCompareFunction(int column, TGridCompare compare) {
    std::lock_guard lock(m_csGrid);
    if (column < 0) return;
    if (static_cast<size_t>(column) >= m_vecCompare.size()) m_vecCompare.resize(static_cast<size_t>(column) + 1, nullptr);
    m_vecCompare[static_cast<size_t>(column)] = compare;
}

void CGridCtrl::SortItems(int column, bool ascending) {
    std::lock_guard lock(m_csGrid);
    SortLocked(column, ascending);
}

void CGridCtrl::SortLocked(int column, bool ascending) {
    if (column < 0 || column >= m_back.columns) return;
    TGridCompare compare = static_cast<size_t>(column) < m_vecCompare.size() ? m_vecCompare[static_cast<size_t>(column)] : nullptr;
    if (compare == nullptr) compare = &CompareCellsText;
    const int first = m_back.fixedRows;
    std::vector<int> order(static_cast<size_t>(std::max(0, m_back.rows - first)));
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(m_back.At(a, column).text, m_back.At(b, column).text);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<TGridCell> sorted;
    sorted.reserve(order.size() * static_cast<size_t>(m_back.columns));
    std::vector<int> newRowOf(static_cast<size_t>(m_back.rows));
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<size_t>(order[i])] = first + static_cast<int>(i);
        for (int c = 0; c < m_back.columns; ++c) sorted.push_back(std::move(m_back.At(order[i], c)));
    }
    std::move(sorted.begin(), sorted.end(), m_back.cells.begin() + static_cast<std::ptrdiff_t>(first) * m_back.columns);
    for (auto& s : m_spinCells)
        if (s.row >= first) s.row = newRowOf[static_cast<size_t>(s.row)];
    m_sortColumn = column;
    m_sortAscending = ascending;
    MarkShapeLocked();
}

int CGridCtrl::GetSortColumn() const {
    std::lock_guard lock(m_csGrid);
    return m_sortColumn;
}

bool CGridCtrl::GetSortAscending() const {
    std::lock_guard lock(m_csGrid);
    return m_sortAscending;
}

// ---- UI thread -----------------------------------------------------------------------------

void CGridCtrl::SetHeaderSort(bool enabled) {
    AssertOnUiThread("CGridCtrl::SetHeaderSort");
    m_headerSort = enabled;
}

void CGridCtrl::OnHeaderClicked(int section) {
    if (!m_headerSort) return;
    const int column = section + m_front.fixedColumns;
    std::unique_lock lock(m_csGrid, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A writer holds the grid: sort as soon as it lets go rather than losing the click.
        m_pendingSortColumn = column;
        m_frameTimer.start(1);
        return;
    }
    SortLocked(column, column != m_sortColumn || !m_sortAscending);
}

void CGridCtrl::SetColumnTitle(int column, const char* titleGbk) {
    AssertOnUiThread("CGridCtrl::SetColumnTitle");
    std::lock_guard lock(m_csGrid);
    if (m_back.rows == 0) return;
    SetItemTextGbk(0, column, titleGbk == nullptr ? std::string_view() : std::string_view(titleGbk));
    FlushNow();
}

void CGridCtrl::SetColumnWidth(int column, int width) {
    AssertOnUiThread("CGridCtrl::SetColumnWidth");
    if (column < 0) return;
    if (static_cast<size_t>(column) >= m_widths.size()) m_widths.resize(static_cast<size_t>(column) + 1, -1);
    m_widths[static_cast<size_t>(column)] = width;
    const int viewColumn = column - m_front.fixedColumns;
    if (viewColumn >= 0 && viewColumn < m_viewColumns) horizontalHeader()->resizeSection(viewColumn, width);
    else if (viewColumn < 0 && column == 0) verticalHeader()->setFixedWidth(width);
}

int CGridCtrl::GetColumnWidth(int column) const {
    AssertOnUiThread("CGridCtrl::GetColumnWidth");
    const int viewColumn = column - m_front.fixedColumns;
    if (viewColumn >= 0 && viewColumn < m_viewColumns) return horizontalHeader()->sectionSize(viewColumn);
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
    FlushNow();
    resizeColumnsToContents();
}

void CGridCtrl::SetEditable(bool editable) {
    AssertOnUiThread("CGridCtrl::SetEditable");
    m_editable = editable;
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                   QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void CGridCtrl::FlushNow() {
    AssertOnUiThread("CGridCtrl::FlushNow");
    std::lock_guard lock(m_csGrid);
    Flush();
}

void CGridCtrl::OnFlushRequested() {
    // One copy and one repaint per frame, whatever the number of writes in between.
    const auto now = std::chrono::steady_clock::now();
    const auto since = now - m_lastFlush;
    if (since >= kFrame) {
        Flush();
    } else if (!m_frameTimer.isActive()) {
        m_frameTimer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(kFrame - since).count()));
    }
}

void CGridCtrl::Flush() {
    std::unique_lock lock(m_csGrid, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A writer is in a batch; come back shortly rather than wait for it.
        m_frameTimer.start(1);
        return;
    }
    m_lastFlush = std::chrono::steady_clock::now();
    m_flushRequested = false;
    if (m_pendingSortColumn >= 0) {
        const int column = m_pendingSortColumn;
        m_pendingSortColumn = -1;
        SortLocked(column, column != m_sortColumn || !m_sortAscending);
    }
    if (m_fontsChanged) {
        m_frontFonts = m_fonts;
        m_fontsChanged = false;
    }
    if (m_shapeChanged) {
        ApplyShapeLocked();
        return;
    }
    if (m_dirtyList.empty()) return;
    int top = m_back.rows, bottom = -1, left = m_back.columns, right = -1;
    bool fixedChanged = false;
    const auto columns = static_cast<std::uint32_t>(m_back.columns);
    for (std::uint32_t i : m_dirtyList) {
        m_front.cells[i] = m_back.cells[i];
        m_dirty[i] = 0;
        const int r = static_cast<int>(i / columns);
        const int c = static_cast<int>(i % columns);
        if (r < m_back.fixedRows || c < m_back.fixedColumns) {
            fixedChanged = true;
            continue;
        }
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
    }
    m_dirtyList.clear();
    // Still under the lock, so a listener learns exactly which writes this repaint shows.
    if (bottom >= 0)
        emit m_model->dataChanged(m_model->index(top - m_front.fixedRows, left - m_front.fixedColumns),
                                  m_model->index(bottom - m_front.fixedRows, right - m_front.fixedColumns));
    if (fixedChanged) {
        if (m_viewColumns > 0) emit m_model->headerDataChanged(Qt::Horizontal, 0, m_viewColumns - 1);
        if (m_viewRows > 0) emit m_model->headerDataChanged(Qt::Vertical, 0, m_viewRows - 1);
    }
}

void CGridCtrl::ApplyShapeLocked() {
    m_shapeChanged = false;
    m_dirtyList.clear();
    m_dirty.assign(m_back.cells.size(), 0);
    m_front = m_back;
    if (m_fontsChanged) {
        m_frontFonts = m_fonts;
        m_fontsChanged = false;
    }
    if (m_widths.size() < static_cast<size_t>(m_back.columns)) m_widths.resize(static_cast<size_t>(m_back.columns), -1);

    // Rows and columns come and go through insert and remove, never a reset, so the header
    // keeps every width the layout or the trader gave it.
    const int newColumns = m_front.columns - m_front.fixedColumns;
    const int newRows = m_front.rows - m_front.fixedRows;
    const int oldColumns = m_viewColumns;
    if (newColumns > m_viewColumns) {
        m_model->beginInsertColumns({}, m_viewColumns, newColumns - 1);
        m_viewColumns = newColumns;
        m_model->endInsertColumns();
    } else if (newColumns < m_viewColumns) {
        m_model->beginRemoveColumns({}, newColumns, m_viewColumns - 1);
        m_viewColumns = newColumns;
        m_model->endRemoveColumns();
    }
    if (newRows > m_viewRows) {
        m_model->beginInsertRows({}, m_viewRows, newRows - 1);
        m_viewRows = newRows;
        m_model->endInsertRows();
    } else if (newRows < m_viewRows) {
        m_model->beginRemoveRows({}, newRows, m_viewRows - 1);
        m_viewRows = newRows;
        m_model->endRemoveRows();
    }
    ApplyWidths(oldColumns != newColumns ? 0 : m_viewColumns);
    horizontalHeader()->setVisible(m_front.fixedRows > 0);
    verticalHeader()->setVisible(m_front.fixedColumns > 0);
    if (m_viewRows > 0 && m_viewColumns > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_viewRows - 1, m_viewColumns - 1));
    if (m_viewColumns > 0) emit m_model->headerDataChanged(Qt::Horizontal, 0, m_viewColumns - 1);
    if (m_viewRows > 0) emit m_model->headerDataChanged(Qt::Vertical, 0, m_viewRows - 1);
}

void CGridCtrl::ApplyWidths(int firstViewColumn) {
    QHeaderView* header = horizontalHeader();
    for (int v = firstViewColumn; v < m_viewColumns; ++v) {
        const int width = m_widths[static_cast<size_t>(v + m_front.fixedColumns)];
        header->resizeSection(v, width >= 0 ? width : m_defaultWidth);
    }
}

// ---- CSV export ----------------------------------------------------------------------------

bool CGridCtrl::StartCsvExport(const QString& path) {
    AssertOnUiThread("CGridCtrl::StartCsvExport");
    if (!m_exportDone.load()) return false;
    JoinExport();
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return false;
    m_exportDone = false;
    m_export = std::thread([this, file] {
        bool ok = true;
        {
            // Held to the last row, so the file is one consistent picture of the grid.
            std::lock_guard lock(m_csGrid);
            std::string line;
            for (int r = 0; r < m_back.rows && ok; ++r) {
                line.clear();
                for (int c = 0; c < m_back.columns; ++c) {
                    if (c > 0) line += ',';
                    AppendCsvField(line, m_back.At(r, c).text);
                }
                line += "\r\n";
                ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
            }
        }
        ok = std::fclose(file) == 0 && ok;
        m_exportDone = true;
        QMetaObject::invokeMethod(this, [this, ok] { emit ExportFinished(ok); }, Qt::QueuedConnection);
    });
    return true;
}

void CGridCtrl::JoinExport() {
    if (m_export.joinable()) m_export.join();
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
    if (!grid.StartCsvExport(dialog.selectedFiles().constFirst()))
        ShowMessageBox(parent, QStringLiteral("打开文件失败！"), QMessageBox::Warning);
}

