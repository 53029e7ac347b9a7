#pragma once
// What the main frame's hand-over threads call of the windows they feed: the order lists and
// the account panes. The windows implement these classes; the threads never touch a widget,
// they call these operations on their own thread, and the windows change their grids under
// the grid's lock and ask for a repaint.

#include <vector>

#include "core/BatchQueue.h"

class QWidget;

// The order-list views of the order dock pane, by mode.
enum TOrderDialogMode : int {
    ORDERS_UNTRADED = 0,
    ORDERS_ALL = 1,
    ORDERS_CONDITION = 2,
    ORDERS_STOP_PROFIT = 3,
    ORDERS_QUOTE = 4,
    ORDERS_RFQ = 5,
    ORDER_DIALOG_MODE_COUNT = 6,
};

// The account panes, by kind; a kind is also the number of its refresh slot.
enum TPublicDialogKind : int {
    PUBLIC_POSITIONS = 0,
    PUBLIC_TRADES = 1,
    PUBLIC_FUNDS = 2,
    PUBLIC_MESSAGES = 3,
    PUBLIC_RFQ_NOTICES = 4,
    PUBLIC_DIALOG_COUNT = 5,
};

// An order list's row entry; the order lists define it.
struct TOrderRow;

class COrderDialog {
  public:
    virtual ~COrderDialog() = default;
    // Order thread. rows[0, newRows) are orders seen for the first time, in arrival order;
    // rows[newRows, count) the known ones, in reverse arrival order.
    virtual int UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) = 0;
    // Order thread, the stop-profit view: the batch of {CTqxOrderField*, kind} itself.
    virtual int UpdateStopProfitOrders(const CBatchQueue::Batch& batch) = 0;
    // RFQ thread, the quote and RFQ views: {TRFQRecord* or TRFQOrderRecord*, kind} items.
    virtual int UpdateQuoteRows(const CBatchQueue::Item* items, int count) = 0;
};

class CPublicDialog {
  public:
    virtual ~CPublicDialog() = default;
    // UI thread: the form the account pane hosts (the pane takes it over).
    virtual QWidget* Form() = 0;
    // Any thread: false until the form's window exists and once it is gone.
    virtual bool HasWindow() const = 0;
    // Refresh thread: the number of rows the pane is to show.
    virtual int RefreshRows(int count) = 0;
};

// The order dock pane, which holds the order-list views and their shared row table.
class COrderListPane {
  public:
    virtual ~COrderListPane() = default;
    // UI thread: the pane's contents (the frame's dock takes it over).
    virtual QWidget* Window() = 0;
    // Any thread: the view of a mode, null when the pane has none.
    virtual COrderDialog* GetView(int mode) = 0;
    // Order thread: files the batch's orders in the row table and writes their rows into
    // `rows` (sized to the batch): new rows first, known rows from the back; returns the
    // number of new rows.
    virtual int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) = 0;
};

// What the hand-over threads look up; the main frame answers from its panes.
class CFrameViews {
  public:
    virtual ~CFrameViews() = default;
    // Any thread; null while there is no such view or pane.
    virtual COrderDialog* GetOrderDialog(int mode) = 0;
    virtual CPublicDialog* GetPublicDialog(int kind) = 0;
    // Order thread: the order-list pane's AssignOrderRows, -1 without an order-list pane.
    virtual int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) = 0;
};
