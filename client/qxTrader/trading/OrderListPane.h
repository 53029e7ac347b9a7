#pragma once
// The order dock pane: the order-list views behind a row of tabs, one per list mode, and the
// row table the order lists share. Every view is one grid configured by its mode's column
// layout; the frame's order thread fills the order views through COrderDialog.

#include <QTabWidget>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/FrameViews.h"
#include "core/TqxFields.h"
#include "settings/GridColumns.h"
#include "trading/OrderListActions.h"

class CGridCtrl;
class CSystemData;
class CUpDownCtrl;
class QLineEdit;
class QPushButton;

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

// The list windows' context menu at `pos` of the grid's viewport: "自动调整列宽" and
// "导出列表" (proposing `exportName`; greyed while an export runs, absent for an empty name).
void ShowListMenu(QWidget* owner, CGridCtrl& grid, const QPoint& pos, const QString& exportName);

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

  private:
    TRowEvent m_RowEvent;
    std::mutex m_Mutex;
    std::deque<TOrderRow> m_Rows;
    std::unordered_map<const CTqxOrderField*, TOrderRow*> m_ByOrder;
};

// One order-list view of a mode.
class COrderListDialog : public QWidget, public COrderDialog {
  public:
    // `actions` null: a view without the order actions.
    COrderListDialog(int mode, CSystemData* store, COrderListActions* actions, QWidget* parent = nullptr);
    int Mode() const { return m_nMode; }
    CGridCtrl& Grid() { return *m_pGrid; }

    int UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) override;
    int UpdateStopProfitOrders(const CBatchQueue::Batch& batch) override;
    int UpdateQuoteRows(const CBatchQueue::Item* items, int count) override;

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
    bool PassesOrderFilter(const TOrderRow& row) const;
    int FindRow(int number) const;
    void InsertOrderRow(const TOrderRow& row);
    void FillOrderRow(int gridRow, const TOrderRow& row);
    void EndEdit();
    void StepEdit(int delta);
    void ShowMenu(const QPoint& pos);

    int m_nMode;
    CSystemData* m_pStore;
    COrderListActions* m_pActions;
    CGridCtrl* m_pGrid;
    TGridColumnInfoMap m_Layout;
    int m_nSeqColumn = -1;
    std::unordered_set<int> m_Shown;  // nRowID of the rows in the grid

    // The in-grid change, UI thread.
    QLineEdit* m_pEditor = nullptr;
    CUpDownCtrl* m_pSpin = nullptr;
    int m_nEditRowID = -1;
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
