#pragma once
// The order dock pane: the order-list views behind a row of tabs, one per list mode, and the
// row table the order lists share. Every view is one grid configured by its mode's column
// layout; the frame's order thread fills the order views through COrderDialog.

#include <QTabWidget>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/ConditionOrder.h"
#include "core/FrameViews.h"
#include "core/TqxFields.h"
#include "settings/GridColumns.h"
#include "trading/OrderListActions.h"
#include "ui/MessageWnd.h"

class CGridCtrl;
class CSystemData;
class CStopProfitOrderDialog;
class CUpDownCtrl;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The filter radios of modes 1 and 2, by control id.
enum TOrderListFilter : int {
    FILTER_ALL = 1022,
    FILTER_1023 = 1023,  // mode 1 "挂单", mode 2 "预埋"
    FILTER_1066 = 1066,  // mode 1 "已成交", mode 2 "条件"
    FILTER_1067 = 1067,  // mode 1 "已撤单/错单", mode 2 "已发送"
};

enum TOrderStatusClass : unsigned char {
    ORDER_CLASS_UNCONFIRMED = 0,  // sent, no answer yet
    ORDER_CLASS_RESTING = 1,
    ORDER_CLASS_TRADED = 2,
    ORDER_CLASS_FINISHED = 3,  // cancelled, partly traded and gone, rejected
};

struct TOrderRow {
    int nRowID = 0;  // running number from 0, shown as the sequence number
    // The store's record: its members are read only under g_OrderMutex.
    CTqxOrderField* pOrder = nullptr;
    // Written under the table's lock; the order thread reads it without.
    unsigned char statusClass = ORDER_CLASS_UNCONFIRMED;
    // The order as the last batch saw it, copied under g_OrderMutex; the order thread's own,
    // so the lists fill their rows without holding the store's lock.
    CTqxOrderField shown;
};

TOrderStatusClass GetOrderStatusClass(char orderStatus);

// What a list window's context menu offers besides "自动调整列宽".
struct TListMenu {
    QString exportName;  // "导出列表" proposes it (greyed while an export runs); empty: none
    int gridKind = -1;   // "表格列设置" of this kind; -1: none
    // Applies a changed layout when no main frame passes the change on.
    std::function<void()> reload;
    // The window's own items, above the common ones.
    std::function<void(QMenu&)> extend;
};
// The menu at `pos` of the grid's viewport; shown unless `popup` is false (the caller owns it
// then).
QMenu* ShowListMenu(QWidget* owner, CGridCtrl& grid, const QPoint& pos, const TListMenu& items,
                    bool popup = true);
// "表格列设置": the column settings of the kind, modal; `reload` once accepted without a frame.
void OpenColumnSettings(QWidget* owner, int gridKind, const std::function<void()>& reload);

// The rows of every order seen since start; entries keep their address for the process's life.
class COrderRowTable {
  public:
    // What a batch tells the UI thread about a known row: 12 its cancel failed, 0 it left
    // the book while modifications wait. Called on the order thread.
    using TRowEvent = std::function<void(int nRowID, int kind)>;
    void SetRowEvent(TRowEvent event) { m_RowEvent = std::move(event); }
    // Set while a modification waits for its order to leave the book.
    std::atomic<int> m_nPendingModifications{0};

    // Order thread. Takes g_OrderMutex, then the table's lock.
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows);
    // Any thread: the row's order and status class, null for an unknown number.
    CTqxOrderField* Order(int nRowID, unsigned char* statusClass = nullptr);
    // Any thread: the orders of every row of the class, in row order.
    std::vector<std::pair<int, CTqxOrderField*>> RowsOfClass(unsigned char statusClass);
    // Any thread: every row in row order, under the table's lock (no batch changes them).
    void VisitRows(const std::function<void(const TOrderRow&)>& visit);

  private:
    TRowEvent m_RowEvent;
    std::mutex m_Mutex;
    std::deque<TOrderRow> m_Rows;
    std::unordered_map<const CTqxOrderField*, TOrderRow*> m_ByOrder;
};

// One order-list view of a mode.
class COrderListDialog : public CMessageWnd<QWidget>, public COrderDialog {
  public:
    // `actions` null: a view without the order actions. `table`: the rows the filters of
    // mode 1 and a layout change rebuild from.
    COrderListDialog(int mode, CSystemData* store, COrderListActions* actions, COrderRowTable* table = nullptr,
                     QWidget* parent = nullptr);
    int Mode() const { return m_nMode; }
    CGridCtrl& Grid() { return *m_pGrid; }

    int UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) override;
    int UpdateStopProfitOrders(const CBatchQueue::Batch& batch) override;
    int UpdateQuoteRows(const CBatchQueue::Item* items, int count) override;
    // Mode 2, UI thread: the record's row as the store now files it under its OrderID (gone
    // when no longer filed). -1 for null.
    int UpdateConditionOrder(const TConditionOrder* record);

    // Modes 1 and 2: the checked radio (TOrderListFilter); the grid is rebuilt.
    void SetFilter(int filter);
    int Filter() const { return m_nFilter; }
    // The buttons and radios by control id (1064, 1020, 1065, 1022, 1023, 1066, 1067); null
    // where the mode has none.
    QAbstractButton* Control(int id) const;
    // Mode 2: "删除", "立即发送", "清空已发送".
    void DeleteFocusedCondition();
    void SendFocusedCondition();
    void ClearSentConditions();
    // Mode 4: "撤单", "全撤".
    void CancelFocusedQuote();
    void CancelAllQuotes();
    // The layout file again (WM_GRID_SETTINGS_CHANGED), the rows rebuilt in it.
    void ReloadLayout();
    // The context menu; shown unless `popup` is false.
    QMenu* ContextMenu(const QPoint& pos, bool popup = true);

    // Mode 3: the parameter list (0) and the order list (1) of its tabs; null for none.
    CStopProfitOrderDialog* StopProfitList(int index) const;

    // UI thread. The row number (nRowID) shown in a grid row, -1 for none.
    int RowNumberAt(int gridRow) const;
    // The focused row's order: cancelled ("撤单" and a double click).
    void CancelFocused();
    // A click on a cell: a price or remaining-volume cell of a resting order opens the
    // in-grid editor over it; true when it did.
    bool BeginEdit(int gridRow, int column);
    // The in-grid editor (for the tests and the keys).
    QLineEdit* Editor() const { return m_pEditor; }
    CUpDownCtrl* Spin() const { return m_pSpin; }
    // The context menu's commands.
    void AutoFit();
    void Export();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // A two-sided quote or an RFQ as the view last read it.
    struct TQuoteEntry {
        int number = 0;  // running number from 1
        TRFQRecord rfq;
        TRFQOrderRecord quote;
    };
    void BuildButtons();
    void BuildStopProfitTabs(QVBoxLayout* layout);
    void PlaceButtons();
    bool PassesOrderFilter(const TOrderRow& row) const;
    bool PassesConditionFilter(const TConditionOrder& c) const;
    int FindRow(int number) const;
    // Under the view lock: the focused data row's sequence number, -1 for none.
    int FocusedNumber() const;
    // Mode 2: the focused row's condition order, null for none.
    const TConditionOrder* FocusedCondition() const;
    void InsertOrderRow(const TOrderRow& row);
    void FillOrderRow(int gridRow, const TOrderRow& row);
    void FillConditionRow(int gridRow, const TConditionOrder& c);
    void FillQuoteRow(int gridRow, const TQuoteEntry& entry);
    // Under the view lock: the grid's data rows again from the shown records.
    void RebuildRows();
    void RemoveCondition(std::uint32_t orderID);
    void EndEdit();
    void StepEdit(int delta);

    int m_nMode;
    CSystemData* m_pStore;
    COrderListActions* m_pActions;
    COrderRowTable* m_pTable;
    CGridCtrl* m_pGrid;
    QWidget* m_pStrip = nullptr;  // the buttons' strip below the grid
    std::map<int, QAbstractButton*> m_Controls;
    TGridColumnInfoMap m_Layout;
    int m_nSeqColumn = -1;
    int m_nFilter = FILTER_ALL;
    std::unordered_set<int> m_Shown;  // nRowID of the rows in the grid
    // Mode 2, UI thread: every condition order passed to the view, and those shown.
    std::map<std::uint32_t, TConditionOrder> m_Conditions;
    std::set<std::uint32_t> m_ShownConditions;
    // Modes 4 and 5, under the view lock: by record, and the records by running number.
    std::unordered_map<const void*, TQuoteEntry> m_Quotes;
    std::vector<const void*> m_QuoteOrder;

    // Mode 3's tabs.
    QTabWidget* m_pStopProfitTabs = nullptr;
    std::array<CStopProfitOrderDialog*, 2> m_StopProfitLists{};

    // The in-grid change, UI thread.
    QLineEdit* m_pEditor = nullptr;
    CUpDownCtrl* m_pSpin = nullptr;
    int m_nEditRowID = -1;  // nRowID, or the condition order's OrderID
    unsigned m_uEditDefinition = 0;
    double m_dEditTick = 0.01;
    const char* m_pEditFormat = "%.4lf";
    QString m_EditBefore;
};

class COrderListPaneWnd : public QTabWidget, public COrderListPane {
  public:
    explicit COrderListPaneWnd(CSystemData* store, QWidget* parent = nullptr);
    QWidget* Window() override { return this; }
    COrderDialog* GetView(int mode) override;
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) override {
        return m_Table.AssignOrderRows(batch, rows);
    }
    COrderListDialog* View(int mode) { return m_Views[mode]; }
    COrderListActions& Actions() { return m_Actions; }
    // UI thread: "全撤" and the cancel-all key.
    int CancelAllOrder() { return m_Actions.CancelAllOrder(this); }

  protected:
    // The focus goes on to the view of the selected tab.
    void focusInEvent(QFocusEvent* event) override;

  private:
    COrderRowTable m_Table;
    COrderListActions m_Actions;
    std::array<COrderListDialog*, ORDER_DIALOG_MODE_COUNT> m_Views{};
};
