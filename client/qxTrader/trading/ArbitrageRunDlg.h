#pragma once
// The arbitrage run view ("套利组合"): one row per group of the engine with its settings, run
// state, volumes, prices, profit and its thread's texts; buttons to add, modify, copy, delete,
// run, stop and pause or resume the groups ticked in column 0; a double click on the run state
// runs or stops a group; price, volume, stop-loss and take-profit are edited in the grid.
//
// Threads: UI thread only. The groups' threads tell of changes through the frame
// (WM_ARBITRAGE_GROUP_CHANGED to RefreshGroup); the view refills a changed row at most once a
// frame, from a snapshot the thread takes under its own short lock.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boards/qxArbitrageMdView.h"
#include "settings/GridColumns.h"
#include "strategy/ArbitrageRecords.h"
#include "ui/GridCtrl.h"

class QMenu;
class QPushButton;
class CCustomArbitrageApiImpl;


// Raised by every row fill to the largest group number shown; a new group's provisional number
// is one more.
extern int g_nMaxArbitrageGroupNo;

class CArbitrageRunDlg : public QWidget {
    Q_OBJECT

  public:
    enum : int {
        ID_ADD = 3028,
        ID_MODIFY = 3029,
        ID_DELETE = 3030,
        ID_COPY = 3031,
        ID_STOP = 3032,
        ID_RUN = 3033,
        ID_PAUSE_RESUME = 1064,
        ID_EXPORT_LIST = 32778,
        ID_AUTO_FIT = 32779,
    };
    // The column definitions, in their numbers.
    enum : unsigned {
        COLUMN_GROUP = 0,
        COLUMN_CYCLE = 1,
        COLUMN_NAME = 2,
        COLUMN_STATE = 3,
        COLUMN_DIRECTION = 4,
        COLUMN_PRICE = 5,
        COLUMN_VOLUME = 6,
        COLUMN_OPEN_VOLUME = 7,
        COLUMN_LOSS_PRICE = 8,
        COLUMN_PROFIT_PRICE = 9,
        COLUMN_AVERAGE_PRICE = 10,
        COLUMN_PROFIT = 11,
        COLUMN_STOP_REASON = 12,
        COLUMN_STATUS = 13,
        COLUMN_PHASE = 14,
        COLUMN_COUNT = 15,
    };
    static constexpr const char* kLayoutPath = "customize/ArbitrageRun_colinfo.xml";

    // engine: g_pArbitrageApi when null.
    explicit CArbitrageRunDlg(CCustomArbitrageApiImpl* engine = nullptr, QWidget* parent = nullptr);
    // Saves the column widths.
    ~CArbitrageRunDlg() override;

    // The board whose selected instrument "增加组合" takes.
    void SetBoard(CqxArbitrageMdView* board) { m_pBoard = board; }
    // Grid, layout and a row per group. 0.
    int OnInitialUpdate();

    // WM_ARBITRAGE_GROUP_CHANGED: the group's row is refilled (within a frame). 0.
    long RefreshGroup(int groupID);
    // After the set-up dialog: kind 1 appends the group's row, 2 refills its rows; each is
    // selected. 0, or -1 when the engine has no such group.
    int ApplyGroupChange(int groupID, int kind);
    void InsertGroupRow();
    void UpdateGroupRow(int row, const CTqxArbitrageGroupInstanceField& group);

    // The buttons and menu commands.
    void OnCommand(int id);
    QMenu* OpenContextMenu(const QPoint& globalPos, bool show = true);
    // A click on grid cell (row, column), a click on a column title, a double click.
    void OnCellClicked(int row, int column);
    void OnTitleClicked(int column);
    void OnCellDoubleClicked(int row, int column);
    // The end of an in-grid edit (the grid's EndEdit).
    void OnEndEdit(int row, int column, const QString& text, int key);

    CGridCtrl& Grid() { return *m_pGrid; }
    // The grid column of a column definition, -1 when hidden.
    int ColumnOf(unsigned definition) const;
    // The group number of a data row, 0 for none.
    int GroupOfRow(int row) const;

  private:
    void MarkChangesSeen(const std::set<int>& groupIDs);
    void FlushRefreshes();
    std::vector<int> MarkedRows() const;
    void OnAdd();
    void OnModify();
    void OnCopy();
    void OnDelete();
    void OnRun();
    void OnStop();
    void OnPauseResume();
    void SelectRow(int row);
    bool Ask(const QString& text, const QString& caption);
    void SaveWidths();

    CCustomArbitrageApiImpl* m_pEngine;
    CGridCtrl* m_pGrid;
    QPointer<CqxArbitrageMdView> m_pBoard;
    TGridColumnInfoMap m_Layout;
    std::vector<unsigned> m_Kinds;  // by grid column
    std::set<int> m_PendingRefresh;
    std::map<int, QRgb> m_RowBacks;  // by group: the colour its row's cells were given
    std::vector<int> m_TakenChanges;   // the engine's changed groups, taken each frame
    QTimer m_RefreshTimer;
    bool m_bRestoring = false;  // a refused edit puts the old text back
};
