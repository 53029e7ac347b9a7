/*
 * Edits which columns of a grid kind are shown and in what order. FillList reads the kind's layout
 * file into m_Layout and lists the shown columns in layout order, then the hidden ones in table
 * order. Clicks and moves change just the cell texts, and OnOK turns the rows back into a layout
 * by looking up each title in the kind's column table. The grid is thus the working state, while
 * m_Layout keeps the widths, which have no column here. m_Kind, m_nListedCount, m_Path and
 * m_Layout describe the same kind and must change together.
 */
#include "settingsdlg/ColSetDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fstream>
#include <vector>

#include "core/MainFrameService.h"
#include "settings/XmlStore.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"
#include "core/WindowMessages.h"

namespace {

// Stored as the cell's text and compared again by IsRowChecked, so writing and testing must share
// this constant.
const QString kChecked = QStringLiteral("√");

// Kinds whose last definition, the strike, is always shown and never listed.
bool HasStrikeColumn(TGridKind kind) { return kind == GRID_OPTION_T_QUOTE || kind == GRID_OPTION_RISK; }

// Relies on the strike being the last definition: of 20 definitions, 19 are listed (indexes 0 to
// 18), and OnOK appends index 19 itself.
int ListedCount(TGridKind kind) {
    const int count = g_GridColumnTables[kind].count;
    return HasStrikeColumn(kind) ? count - 1 : count;
}

}  // namespace

CColSetDlg::CColSetDlg(TGridKind kind, QWidget* parent)
    : QDialog(parent), m_Kind(kind), m_nListedCount(ListedCount(kind)) {
    AssertOnUiThread("CColSetDlg");
    setWindowTitle(QStringLiteral("列设置"));

    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("kindTree"));
    m_pTree->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(m_pTree, QStringList(QStringLiteral("表格设置")));
    for (int k = 0; k < GRID_KIND_COUNT; ++k) {
        auto* item = new QTreeWidgetItem(root, QStringList(FromGbk(g_GridColumnTables[k].title)));
        // OnTreeItemClicked finds the kind by the item's address, so the items must stay in the
        // tree as long as this map is used.
        m_TreeKinds.insert(item, static_cast<TGridKind>(k));
    }
    m_pTree->expandAll();
    m_pTree->setMinimumWidth(170);
    connect(m_pTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { OnTreeItemClicked(item); });

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setObjectName(QStringLiteral("columnGrid"));
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The three columns and the scroll bar, so nothing scrolls sideways.
    m_pGrid->setMinimumSize(180 + m_pGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * m_pGrid->frameWidth() + 2, 360);
    m_pGrid->SetDefaultRowHeight(24);
    // Model indexes leave out the fixed cells, while the grid's own calls count them: with one
    // fixed row, model row 0 is grid row 1.
    connect(m_pGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        OnCellClicked(index.row() + m_pGrid->GetFixedRowCount(), index.column() + m_pGrid->GetFixedColumnCount());
    });

    auto* up = new QPushButton(QStringLiteral("上移"), this);
    up->setObjectName(QStringLiteral("moveUp"));
    auto* down = new QPushButton(QStringLiteral("下移"), this);
    down->setObjectName(QStringLiteral("moveDown"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(up, &QPushButton::clicked, this, &CColSetDlg::OnMoveUp);
    connect(down, &QPushButton::clicked, this, &CColSetDlg::OnMoveDown);
    connect(ok, &QPushButton::clicked, this, &CColSetDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pTree);
    layout->addWidget(m_pGrid, 1);
    layout->addLayout(buttons);

    FillList();
}

bool CColSetDlg::IsRowChecked(int row) const {
    return row >= 1 && row <= m_nListedCount && m_pGrid->GetItemText(row, 2) == kChecked;
}

// The first cell is the row's position, not the column's index in the table, so the numbering
// stays 1, 2, 3 when MoveRow swaps two rows.
void CColSetDlg::SetRow(int row, const QString& title, bool checked) {
    m_pGrid->SetItemText(row, 0, QString::number(row));
    m_pGrid->SetItemText(row, 1, title);
    m_pGrid->SetItemText(row, 2, checked ? kChecked : QString());
    m_pGrid->SetItemFormat(row, 0, Qt::AlignCenter);
    m_pGrid->SetItemFormat(row, 2, Qt::AlignCenter);
}

// Runs for the first fill and again for each kind chosen in the tree. Exactly m_nListedCount rows
// are written below the heading, so no text of the previous kind is left over.
void CColSetDlg::FillList() {
    const TGridColumnTable& table = g_GridColumnTables[m_Kind];
    m_pGrid->SetEditable(false);
    m_pGrid->SetColumnCount(3);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetColumnTitle(0, "\xD0\xF2\xBA\xC5");  // 序号
    m_pGrid->SetColumnTitle(1, "\xB1\xEA\xCC\xE2");  // 标题
    m_pGrid->SetColumnTitle(2, "\xCF\xD4\xCA\xBE");  // 显示
    m_pGrid->SetColumnWidth(0, 40);
    m_pGrid->SetColumnWidth(1, 100);
    m_pGrid->SetColumnWidth(2, 40);
    setWindowTitle(QStringLiteral("列设置 - %1").arg(FromGbk(table.title)));

    // Kept for OnOK, which saves to this same file.
    m_Path = GetGridLayoutPath(m_Kind);
    // A missing or unusable file is replaced by the default layout (a damaged one kept aside).
    LoadGridLayout(m_Path, table.Columns(), m_Layout, false);

    m_pGrid->SetRowCount(m_nListedCount + 1);
    std::vector<bool> shown(static_cast<size_t>(table.count), false);
    int row = 1;
    for (const auto& entry : m_Layout.left) {
        const unsigned index = entry.second->uIndex;
        // Also drops indexes beyond the table and repeated ones. With 5 listed columns and a
        // layout of 3, 0, 3, rows 1 and 2 show columns 3 and 0, and the loop below adds 1, 2 and 4
        // unchecked.
        if (index >= static_cast<unsigned>(m_nListedCount) || shown[index]) continue;  // the strike
        shown[index] = true;
        SetRow(row++, FromGbk(table.columns[index].title), true);
    }
    for (int i = 0; i < m_nListedCount; ++i)
        if (!shown[static_cast<size_t>(i)]) SetRow(row++, FromGbk(table.columns[i].title), false);
    m_pGrid->FlushNow();
}

// The custom quote grid fixes rows by position, which works because the move handlers keep its
// first two rows in place. In the two order grids the fixed column can move, so it is found by its
// title.
bool CColSetDlg::IsFixedCheck(int row) const {
    if (m_Kind == GRID_CUSTOM_QUOTE) return row <= 2;
    if (m_Kind == GRID_UNTRADED_ORDERS || m_Kind == GRID_ALL_ORDERS)
        return m_pGrid->GetItemText(row, 1) == QStringLiteral("序列号");
    return false;
}

void CColSetDlg::OnCellClicked(int row, int column) {
    if (row < 1 || row > m_nListedCount) return;
    // Set before the check column is tested, so a click on any cell, even a fixed check, picks the
    // row for the move buttons.
    m_nSelectedRow = row;
    if (column != 2 || IsFixedCheck(row)) return;
    m_pGrid->SetItemText(row, 2, IsRowChecked(row) ? QString() : kChecked);
    m_pGrid->FlushNow();
}

// Swaps title and check of two rows; both must lie within 1 to m_nListedCount, which the two
// callers ensure. The source row is read first because the first SetRow overwrites it.
void CColSetDlg::MoveRow(int from, int to) {
    const QString title = m_pGrid->GetItemText(from, 1);
    const bool checked = IsRowChecked(from);
    SetRow(from, m_pGrid->GetItemText(to, 1), IsRowChecked(to));
    SetRow(to, title, checked);
    m_pGrid->FlushNow();
    // The selection follows the moved column, so pressing the button again carries it further.
    m_nSelectedRow = to;
    const QModelIndex index = m_pGrid->model()->index(to - m_pGrid->GetFixedRowCount(), 1);
    m_pGrid->setCurrentIndex(index);
    m_pGrid->scrollTo(index);
}

void CColSetDlg::OnMoveUp() {
    const int r = m_nSelectedRow;
    if (r <= 1 || r > m_nListedCount) return;
    // Row 3 is refused as well, since moving it up would push the name out of row 2.
    if (m_Kind == GRID_CUSTOM_QUOTE && r <= 3) return;  // code and name stay first
    MoveRow(r, r - 1);
}

void CColSetDlg::OnMoveDown() {
    const int r = m_nSelectedRow;
    if (r <= 0 || r >= m_nListedCount) return;
    // Row 3 may move down: it changes places with row 4 and leaves the first two alone.
    if (m_Kind == GRID_CUSTOM_QUOTE && r <= 2) return;
    MoveRow(r, r + 1);
}

void CColSetDlg::OnOK() {
    if (!std::ifstream(m_Path)) {
        ShowMessageBox(this, QStringLiteral("error 0:无法打开文件 %1").arg(FromGbk(m_Path)));
        return;
    }
    const TGridColumnTable& table = g_GridColumnTables[m_Kind];
    // Widths by column index, with 0 for a column the loaded layout does not have. A column stored
    // with width 80 keeps 80; one checked just now gets the table's default width.
    std::vector<std::uint32_t> widths(static_cast<size_t>(table.count), 0);
    for (const auto& entry : m_Layout.left)
        if (entry.second->uIndex < static_cast<unsigned>(table.count)) widths[entry.second->uIndex] = entry.second->uWidth;
    const auto widthOf = [&](int index) {
        const std::uint32_t width = widths[static_cast<size_t>(index)];
        return width != 0 ? width : static_cast<std::uint32_t>(table.columns[index].width);
    };

    TGridColumnInfoMap layout;
    const auto add = [&](int index) {
        boost::shared_ptr<TGridColumnInfo> info(new TGridColumnInfo);
        info->uIndex = static_cast<std::uint32_t>(index);
        info->uWidth = widthOf(index);
        // The size before the insert is the key, so positions run 0, 1, 2 without gaps however
        // many rows are unchecked.
        layout.insert(TGridColumnInfoMap::value_type(static_cast<unsigned>(layout.size()), info));
    };
    // Each definition is taken once, so two columns with the same title resolve to two different
    // indexes, the lower one first.
    std::vector<bool> used(static_cast<size_t>(table.count), false);
    for (int row = 1; row <= m_nListedCount; ++row) {
        if (!IsRowChecked(row)) continue;
        const QString title = m_pGrid->GetItemText(row, 1);
        for (int i = 0; i < m_nListedCount; ++i) {
            if (used[static_cast<size_t>(i)] || FromGbk(table.columns[i].title) != title) continue;
            used[static_cast<size_t>(i)] = true;
            add(i);
            break;
        }
    }
    // The strike has no row here, so it is added by index, after all chosen columns.
    if (HasStrikeColumn(m_Kind)) add(table.count - 1);

    // The loaded layout stays as it was when the save fails, so that "确定" can be pressed again.
    if (SaveToXml(layout, m_Path) != 0) {
        ShowMessageBox(this, QStringLiteral("更改保存失败!"));
        return;
    }
    m_Layout = layout;
    // Sent only after a successful save, because the receiver applies the layout from the file.
    // The pointer is loaded once, so the test and the call see the same frame.
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->PostMessage(WM_GRID_SETTINGS_CHANGED, m_Kind, 0);
    accept();
}

// The root item has children and is ignored. Changes to the previous kind that were not confirmed
// with OnOK are dropped.
void CColSetDlg::OnTreeItemClicked(QTreeWidgetItem* item) {
    if (item == nullptr || item->childCount() > 0) return;
    const auto found = m_TreeKinds.constFind(item);
    if (found == m_TreeKinds.constEnd()) return;
    m_Layout.clear();
    // A row number from the old list would let the move buttons shift an unrelated column of the
    // new one.
    m_nSelectedRow = -1;
    m_Kind = found.value();
    m_nListedCount = ListedCount(m_Kind);
    m_pGrid->clearSelection();
    FillList();
}
