#pragma once
// What the quote boards' grids share: their switches, their look and their layout's columns.

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

// A list that is not edited, whole rows selected one at a time, lines both ways, resizable
// columns, one title row and a menu of the board's own.
inline void SetBoardGridSwitches(CGridCtrl& grid) {
    grid.SetEditable(false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setTabKeyNavigation(true);
    grid.setShowGrid(true);
    grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
}

// The column definition each grid column of the layout shows (`missing` where none).
inline std::vector<unsigned> LayoutKinds(const TGridColumnInfoMap& layout, unsigned missing) {
    std::vector<unsigned> kinds(layout.size(), missing);
    for (const auto& entry : layout.left)
        if (entry.first < kinds.size() && entry.second) kinds[entry.first] = entry.second->uIndex;
    return kinds;
}

inline QRgb BoardColour(COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// The look's font on the grid and its titles, rows of the look's height (or taller, so that no
// text is cut), and the look's colour below the last row.
inline void ApplyBoardLook(CGridCtrl& grid, const TColorFont& look) {
    const TLogFont& lf = look.logFont;
    QFont font(FromGbk(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, FACE_NAME_SIZE - 1))));
    font.setPixelSize(lf.lfHeight != 0 ? std::abs(lf.lfHeight) : 15);
    if (lf.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    grid.setFont(font);
    grid.horizontalHeader()->setFont(font);
    const int textHeight = QFontMetrics(font).height() + 4;
    grid.SetDefaultRowHeight(std::max<int>(look.rowHigth, textHeight));
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, QColor(BoardColour(look.blankColor)));
    grid.setPalette(palette);
}

// An item of a board's right-click menu that runs the board's command `id`.
template <class Board>
QAction* AddBoardCommand(QMenu& menu, Board* board, int id, const QString& text) {
    QAction* action = menu.addAction(text);
    action->setData(id);
    QObject::connect(action, &QAction::triggered, board, [board, id] { board->OnCommand(id); });
    return action;
}
