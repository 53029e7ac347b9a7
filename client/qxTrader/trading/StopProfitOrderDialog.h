#pragma once
// The two lists behind the order list's "移动止盈止损" tabs: kind 0 "策略参数" lists the
// per-instrument stop-profit parameters (run, stop, set, delete the ticked ones), kind 1 "策略单"
// lists the stop-profit orders under a status filter and deletes waiting ones.
//
// Threads: UI thread only. The store tells of changes through the frame
// (WM_STOP_PROFIT_ORDER_CHANGED); the records are read under the store's locks. The order list
// keeps the store's own order records; the order file is the frame's business, not the list's.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ConditionOrder.h"
#include "settings/GridColumns.h"
#include "ui/MessageWnd.h"

class CGridCtrl;
class CSystemData;
class QAbstractButton;
class QMenu;

class CStopProfitOrderDialog : public CMessageWnd<QWidget> {
  public:
    enum TKind : int { KIND_PARAMS = 0, KIND_ORDERS = 1 };
    enum : int {
        // Kind 0's buttons.
        ID_RUN = 1020,
        ID_STOP = 1065,
        ID_SET = 1022,
        ID_DELETE = 1064,
        // Kind 1's filter radios.
        FILTER_ALL = 1022,
        FILTER_WAITING = 1023,
        FILTER_RESTING = 1066,
        FILTER_TRADED = 1067,
        FILTER_FINISHED = 1165,
        // The menu.
        ID_MODIFY_PARAM = 32775,
    };

    // store null: the terminal's store.
    explicit CStopProfitOrderDialog(int kind, CSystemData* store = nullptr, QWidget* parent = nullptr);
    // Saves the column widths.
    ~CStopProfitOrderDialog() override;

    int Kind() const { return m_nKind; }
    // Grid, layout and a row per record of the store. 0, or -1 without a store.
    int OnInitialUpdate();

    // WM_STOP_PROFIT_ORDER_CHANGED: the record's row as the store now holds it. -1 for null.
    LRESULT OnStopProfitChanged(WPARAM record, LPARAM kind);
    // WM_GRID_SETTINGS_CHANGED: the layout file again, the rows rebuilt in it.
    void ReloadLayout();

    // The buttons (kind 0) and "删除" (both kinds).
    void OnCommand(int id);
    // Kind 1: the checked radio; the rows are rebuilt.
    void SetFilter(int filter);
    int Filter() const { return m_nFilter; }
    // A click on a cell, on a column title, a double click (rows counted with the header).
    void OnCellClicked(int row, int column);
    void OnTitleClicked(int column);
    void OnCellDoubleClicked(int row, int column);
    // The context menu at `pos` of the grid's viewport; shown unless `popup` is false.
    QMenu* ContextMenu(const QPoint& pos, bool popup = true);

    CGridCtrl& Grid() { return *m_pGrid; }
    // The buttons and radios by control id; null where the kind has none.
    QAbstractButton* Control(int id) const;
    // The grid column of a column definition, -1 when hidden.
    int ColumnOf(unsigned definition) const;

    // The instrument "设置" opens the parameter dialog for: the quote board's selected one.
    std::function<QString()> selectedInstrument;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildControls();
    void PlaceControls();
    bool SetUpGrid();
    TGridKind GridKind() const;
    // Kind 0.
    void FillParamRow(int row, const TStopProfitParam& param);
    int ParamRow(const std::string& instrument) const;
    std::vector<int> CheckedRows() const;
    void RunOrStop(bool run);
    void DeleteParams();
    void OpenParamDialog(const QString& instrument);
    // Kind 1.
    void FillOrderRow(int row, const TStopProfitOrder& order);
    bool PassesFilter(const TStopProfitOrder& order) const;
    void ApplyFilter();
    void DeleteFocusedOrder();
    bool Ask(const QString& text, const QString& caption);
    void SaveWidths();

    int m_nKind;
    CSystemData* m_pStore;
    CGridCtrl* m_pGrid;
    QWidget* m_pStrip;
    std::map<int, QAbstractButton*> m_Controls;
    TGridColumnInfoMap m_Layout;
    std::vector<unsigned> m_Kinds;  // definition by grid column
    int m_nFilter = FILTER_ALL;
    int m_nClickedRow = -1;
    // Kind 0: the parameters shown, as last read from the store.
    std::map<std::string, TStopProfitParam> m_Params;
    // Kind 1: the store's own records shown, by OrderID.
    std::map<std::uint32_t, std::shared_ptr<TStopProfitOrder>> m_Orders;
};
