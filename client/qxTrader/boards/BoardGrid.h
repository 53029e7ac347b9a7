#pragma once
// The grid switches the quote boards share: a list that is not edited, whole rows selected one
// at a time, lines both ways, resizable columns, one title row and a menu of the board's own.

#include <QHeaderView>

#include "ui/GridCtrl.h"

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
