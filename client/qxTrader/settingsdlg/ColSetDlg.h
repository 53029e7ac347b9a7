#pragma once
// The column settings dialog: for one grid kind at a time, which columns are shown and in which
// order. Saves the kind's layout file and tells the main frame, which has the window of that
// kind apply it again. UI thread only.

#include <QDialog>
#include <QMap>
#include <string>

#include "settings/GridColumns.h"

class CGridCtrl;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The context-menu command of the grid windows that opens it.
inline constexpr int ID_GRID_COLUMN_SETTINGS = 32777;

class CColSetDlg : public QDialog {
    Q_OBJECT

  public:
    CColSetDlg(TGridKind kind, QWidget* parent = nullptr);

    TGridKind Kind() const { return m_Kind; }
    CGridCtrl* Grid() const { return m_pGrid; }
    QTreeWidget* Tree() const { return m_pTree; }

    // The grid's rows: 1 to the listed count; false outside them.
    bool IsRowChecked(int row) const;

  private:
    void FillList();
    void OnCellClicked(int row, int column);
    void OnTreeItemClicked(QTreeWidgetItem* item);
    void MoveRow(int from, int to);
    void OnMoveUp();
    void OnMoveDown();
    void OnOK();
    // Rows whose check a click does not change.
    bool IsFixedCheck(int row) const;
    void SetRow(int row, const QString& title, bool checked);

    TGridKind m_Kind;
    int m_nListedCount = 0;
    std::string m_Path;
    TGridColumnInfoMap m_Layout;
    int m_nSelectedRow = -1;

    CGridCtrl* m_pGrid = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QMap<QTreeWidgetItem*, TGridKind> m_TreeKinds;
};
