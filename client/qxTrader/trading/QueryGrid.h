#pragma once
// What the query dialogs' grids share: a fixed table of columns, the same set-up, and the
// texts of numbers and codes as the query grids show them. UI thread.

#include <QString>
#include <span>

class CGridCtrl;

// One column: title (UTF-8) and width in pixels.
struct TQueryColumn {
    const char* title;
    int width;
};

// One title row, not editable, whole rows selected one at a time, grid lines both ways, no
// sorting, 24-pixel rows; the columns of the table; emptied down to the title row.
void SetUpQueryGrid(CGridCtrl& grid, std::span<const TQueryColumn> columns);

// After a fill: widens every column whose title or cells do not fit; none gets narrower.
void WidenQueryColumns(CGridCtrl& grid);

// Leaves `rows` rows below the title row, all empty.
void ResetQueryRows(CGridCtrl& grid, int rows);

QString IntText(int value);
// "%.3f", "%.2f" and the like.
QString FixedText(double value, int decimals);
// The hedge flag's name ('1' "投机", '2' "套利", '3' "套保").
QString HedgeText(char hedgeFlag);
// "买" for `buy`, else "卖".
QString SideText(bool buy);
