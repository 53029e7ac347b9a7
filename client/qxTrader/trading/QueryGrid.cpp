/*
 * Gives the query windows one look and one way to be filled. A fill runs ResetQueryRows, then sets
 * the cell texts, then runs WidenQueryColumns, which has to come last because it measures the
 * texts already in the grid. Nothing is kept here between calls: all state lives in the widgets,
 * and those made here belong to the Qt parent passed in.
 */
#include "trading/QueryGrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "core/CodeNames.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

// QDialog's own reject() is the close: it hides the window, which then deletes itself. A
// reject() made close() would be called again by the close event and refuse it.
void PrepareQueryDialog(QDialog& dialog, const char* title) {
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setModal(false);
    dialog.setWindowTitle(QString::fromUtf8(title));
}

QComboBox* MakeQueryBox(QWidget* parent, int id, int minimumCharacters) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("ctrl%1").arg(id));
    box->setMinimumContentsLength(minimumCharacters);
    return box;
}

QPushButton* MakeQueryButton(QWidget* parent, const char* text, int id, bool isDefault) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QStringLiteral("ctrl%1").arg(id));
    button->setDefault(isDefault);
    return button;
}

CGridCtrl* MakeQueryGrid(QWidget* parent, int id, std::span<const TQueryColumn> columns) {
    auto* grid = new CGridCtrl(parent);
    grid->setObjectName(QStringLiteral("ctrl%1").arg(id));
    SetUpQueryGrid(*grid, columns);
    return grid;
}

void SetUpQueryGrid(CGridCtrl& grid, std::span<const TQueryColumn> columns) {
    grid.SetEditable(false);
    grid.setDragEnabled(false);
    grid.setShowGrid(true);
    grid.SetHeaderSort(false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.SetDefaultRowHeight(24);
    grid.SetColumnCount(static_cast<int>(columns.size()));
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = static_cast<int>(c);
        grid.SetItemText(0, column, QString::fromUtf8(columns[c].title));
        grid.SetColumnWidth(column, columns[c].width);
    }
    grid.FlushNow();
}

// The wanted width is the larger of the title's hint and the widest cell text plus 12 pixels. A
// text 90 pixels wide wants 102, so a column of 80 grows to 102 and one of 120 stays.
void WidenQueryColumns(CGridCtrl& grid) {
    // Flushed before measuring, so the header is up to date when it is asked for its hint.
    grid.FlushNow();
    const QFontMetrics metrics(grid.font());
    constexpr int kPadding = 12;
    for (int c = 0; c < grid.GetColumnCount(); ++c) {
        int want = grid.horizontalHeader()->sectionSizeHint(c);
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            want = std::max(want, metrics.horizontalAdvance(grid.GetItemText(r, c)) + kPadding);
        if (want > grid.GetColumnWidth(c)) grid.SetColumnWidth(c, want);
    }
}

void ResetQueryRows(CGridCtrl& grid, int rows) {
    std::lock_guard lock(grid.Lock());
    // Cut down to the title row first, since changing the row count alone would keep the old texts
    // in the rows that stay. With one title row, 5 asked rows give 6 in all, and 0 leaves the
    // title alone.
    grid.DeleteNonFixedRows();
    grid.SetRowCount(grid.GetFixedRowCount() + rows);
}

QString IntText(int value) { return QString::number(value); }

QString FixedText(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString HedgeText(char hedgeFlag) { return FromGbk(GetHedgeFlagName(hedgeFlag)); }

QString SideText(bool buy) { return buy ? QStringLiteral("买") : QStringLiteral("卖"); }
