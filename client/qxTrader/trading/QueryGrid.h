#pragma once
// What the query dialogs share: the modeless window that deletes itself, their controls
// (named "ctrl<id>" after their resource ids), a fixed table of columns with the same grid
// set-up, and the texts of numbers and codes as the query grids show them. UI thread.

#include <QString>
#include <span>

class CGridCtrl;
class QComboBox;
class QDialog;
class QPushButton;
class QWidget;

// One column: title (UTF-8) and width in pixels.
struct TQueryColumn {
    const char* title;
    int width;
};

// Modeless, titled, deleted when closed.
void PrepareQueryDialog(QDialog& dialog, const char* title);
QComboBox* MakeQueryBox(QWidget* parent, int id, int minimumCharacters);
// A button "ctrl<id>"; the default button of its dialog when `isDefault`.
QPushButton* MakeQueryButton(QWidget* parent, const char* text, int id, bool isDefault);

// One title row, not editable, whole rows selected one at a time, grid lines both ways, no
// sorting, 24-pixel rows; the columns of the table; emptied down to the title row.
void SetUpQueryGrid(CGridCtrl& grid, std::span<const TQueryColumn> columns);
// A grid "ctrl<id>" set up so.
CGridCtrl* MakeQueryGrid(QWidget* parent, int id, std::span<const TQueryColumn> columns);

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
