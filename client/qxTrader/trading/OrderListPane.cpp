/*
 * Shows orders, condition orders, two-sided quotes and quote requests as tabs of grids, and passes
 * what the trader does there to the list actions. A batch of order records first goes through
 * AssignOrderRows, which gives each record a lasting row number and a fresh copy; the resulting
 * array then goes to UpdateOrderRows of a view, which filters the copies and writes them into its
 * grid. Cells are filled by column definition, and the row's number, kept in one of the columns,
 * leads from a grid row back to its record. The views share the row table and the actions owned by
 * the pane, and rows are changed with the grid's lock held.
 */
#include "trading/OrderListPane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CodeNames.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/MainFrameService.h"
#include "core/TqxFields.h"
#include "core/TraderApi.h"
#include "core/WindowMessages.h"
#include "settingsdlg/ColSetDlg.h"
#include "trading/StopProfitOrderDialog.h"
#include "trading/UpDownCtrl.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// One tab's fixed facts, looked up by mode wherever a view needs its title, its column settings or
// its number column.
struct TOrderDialogType {
    int mode;
    const char* title;  // UTF-8; the tab title
    int gridKind;       // -1: no grid of its own
    // The column definition whose cell carries the row's number: 19 is the nRowID of an order, 12
    // the OrderID of a condition order, 0 the running number of a quote. FindRow and RowNumberAt
    // work through that cell, so it must match the case that writes the number in the Fill
    // methods.
    unsigned int seqDefinition;
};

// Indexed directly by mode, so the entries must stand in the order of the mode constants; a new
// mode needs its line at the same position.
const TOrderDialogType g_OrderDialogTypes[ORDER_DIALOG_MODE_COUNT] = {
    {ORDERS_UNTRADED, "未成交委托单", GRID_UNTRADED_ORDERS, 19},
    {ORDERS_ALL, "所有委托单", GRID_ALL_ORDERS, 19},
    {ORDERS_CONDITION, "预埋单条件单", GRID_CONDITION_ORDERS, 12},
    {ORDERS_STOP_PROFIT, "移动止盈止损", -1, 0},
    {ORDERS_QUOTE, "双边报价单", GRID_QUOTE_ORDERS, 0},
    {ORDERS_RFQ, "询价记录", GRID_RFQ_RECORDS, 0},
};

constexpr QRgb kRed = qRgb(204, 0, 0);
constexpr QRgb kGreen = qRgb(0, 128, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

QString Number(int value) { return QString::number(value); }

// A null or empty format falls back to four decimals, so Price has a usable format even for an
// instrument without one.
const char* FormatOr(const char* format) { return format != nullptr && *format ? format : "%.4lf"; }

// A record's copy, read under the lock its writer holds.
template <class Record>
Record CopyUnder(std::recursive_mutex& lock, const void* record) {
    // The record comes as an untyped pointer, so the compiler can't check the pairing: the caller
    // must name the record type that belongs to the pointer and the mutex that guards it.
    std::lock_guard<std::recursive_mutex> guard(lock);
    return *static_cast<const Record*>(record);
}

// The format must take exactly one double, since it goes straight to snprintf. Text beyond 63
// characters is cut.
QString Price(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// Mode 3's tabs ask the pane for the room of another mode's grid and strip, not more: the
// boards above keep their height.
class CStopProfitTabs : public QTabWidget {
  public:
    // The grid is passed in for its size alone; it stays hidden in this mode.
    CStopProfitTabs(const QWidget& grid, QWidget* parent) : QTabWidget(parent), m_Grid(grid) {}
    // The 20 pixels stand for the button strip that the other modes have below their grid, see
    // BuildButtons.
    QSize sizeHint() const override { return m_Grid.sizeHint() + QSize(0, 20); }

  private:
    // A reference, so the grid must outlive any size question; both widgets are children of the
    // same view.
    const QWidget& m_Grid;
};

}  // namespace

// Reduces a status code to the class the filters and RowsOfClass work with. '4' and '6' both count
// as resting, while '7', '8' and any code not listed end up as finished.
TOrderStatusClass GetOrderStatusClass(char orderStatus) {
    switch (orderStatus) {
        case '0': return ORDER_CLASS_UNCONFIRMED;
        case '4':
        case '6': return ORDER_CLASS_RESTING;
        case '5': return ORDER_CLASS_TRADED;
        default: return ORDER_CLASS_FINISHED;
    }
}

// Sorts a batch into new rows, filled from the front of `rows`, and known rows, filled from its
// back, and returns the number of new ones. With room for 5 and a batch of A new, B known, C new,
// D known, the array becomes A, C, gap, D, B and, after the gap is closed, A, C, D, B with 2
// returned. The known rows are thus in reverse batch order, which UpdateOrderRows undoes.
int COrderRowTable::AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) {
    // The store writes its records under g_OrderMutex; every read of them here is a copy
    // taken under it, and the lists fill their cells from the copies.
    std::lock_guard<std::recursive_mutex> orders(g_OrderMutex);
    // Taken after g_OrderMutex; code that needs both must keep this order, or two threads can
    // block each other.
    std::lock_guard lock(m_Mutex);
    std::size_t front = 0;
    std::size_t back = rows.size();
    // Read once for the whole batch. Without a pending change nobody waits for an order to leave
    // the book, so those events are skipped.
    const bool pending = m_nPendingModifications.load() > 0;
    for (const CBatchQueue::Item& item : batch) {
        auto* order = static_cast<CTqxOrderField*>(item.first);
        // Once front meets back the array is full and further items are passed over, so the caller
        // must size `rows` to at least the batch length to have each item handled.
        if (order == nullptr || front >= back) continue;
        auto found = m_ByOrder.find(order);
        if (found == m_ByOrder.end()) {
            // The row's address goes into m_ByOrder and out to the lists, so m_Rows must be a
            // container that keeps its elements in place while it grows.
            TOrderRow& row = m_Rows.emplace_back();
            // The ID is the row's index in m_Rows, and Order() uses it as such; removing or
            // reordering rows would make existing IDs point at other orders.
            row.nRowID = static_cast<int>(m_Rows.size()) - 1;
            row.pOrder = order;
            row.shown = *order;
            row.statusClass = GetOrderStatusClass(order->OrderStatus);
            m_ByOrder.emplace(order, &row);
            rows[front++] = &row;
        } else {
            TOrderRow* row = found->second;
            // The copy is refreshed for a failed cancel as well, so its message can reach the
            // cells, while the status class is left alone in that case.
            row->shown = *order;
            if (item.second == 12) {
                // A failed cancel leaves the order as it was.
                if (m_RowEvent) m_RowEvent(row->nRowID, 12);
            } else {
                // The class is computed again on each ordinary update, since the filters go by it
                // and not by the raw status.
                row->statusClass = GetOrderStatusClass(order->OrderStatus);
                const char status = order->OrderStatus;
                // These three statuses mean the order no longer rests, which is what a pending
                // change waits for before its replacement goes out. The callback runs with both
                // mutexes held, so it must return quickly; the pane's one merely queues a call.
                if (pending && (status == '7' || status == '8' || status == '5') && m_RowEvent)
                    m_RowEvent(row->nRowID, 0);
            }
            // Known rows grow downwards from the end, so new and known rows share one array
            // without their numbers being known beforehand.
            rows[--back] = row;
        }
    }
    // Items the out array had no room for leave gaps; close them so that the known rows follow
    // the new ones directly.
    if (front < back) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(front),
                                 rows.begin() + static_cast<std::ptrdiff_t>(back));
    // The caller passes this on as `newRows`: the entries below it are new, the rest known.
    return static_cast<int>(front);
}

// Gives the store's live record, not the row's copy, so its fields must be read under
// g_OrderMutex. For an ID out of range the result is null and `statusClass` keeps whatever the
// caller put there.
CTqxOrderField* COrderRowTable::Order(int nRowID, unsigned char* statusClass) {
    std::lock_guard lock(m_Mutex);
    if (nRowID < 0 || static_cast<std::size_t>(nRowID) >= m_Rows.size()) return nullptr;
    const TOrderRow& row = m_Rows[static_cast<std::size_t>(nRowID)];
    if (statusClass != nullptr) *statusClass = row.statusClass;
    return row.pOrder;
}

// The visitor runs with m_Mutex held, so it should be short and must not wait for a thread that is
// assigning rows. RebuildRows comes here with the grid's lock already held, which makes the order
// grid lock first, then m_Mutex.
void COrderRowTable::VisitRows(const std::function<void(const TOrderRow&)>& visit) {
    std::lock_guard lock(m_Mutex);
    for (const TOrderRow& row : m_Rows) visit(row);
}

// Returns a snapshot, so the caller can prompt or send without holding the lock. By the time an
// entry is used its order may have moved to another class.
std::vector<std::pair<int, CTqxOrderField*>> COrderRowTable::RowsOfClass(unsigned char statusClass) {
    std::vector<std::pair<int, CTqxOrderField*>> out;
    std::lock_guard lock(m_Mutex);
    for (const TOrderRow& row : m_Rows)
        if (row.statusClass == statusClass) out.emplace_back(row.nRowID, row.pOrder);
    return out;
}

// Builds as much as the mode needs and leaves early otherwise: stop-profit gets tabs and no
// visible grid, quote requests or a view without actions get a grid alone, quotes add buttons, and
// order and condition lists add the in-cell editor. `mode` must be a valid index of
// g_OrderDialogTypes.
COrderListDialog::COrderListDialog(int mode, CSystemData* store, COrderListActions* actions, COrderRowTable* table,
                                   QWidget* parent)
    : CMessageWnd<QWidget>(parent), m_nMode(mode), m_pStore(store), m_pActions(actions), m_pTable(table),
      m_pGrid(new CGridCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pGrid);
    const TOrderDialogType& type = g_OrderDialogTypes[mode];
    m_pGrid->setObjectName(QStringLiteral("orderListGrid"));
    // The grid is hidden but kept, because CStopProfitTabs asks it for its size.
    if (type.gridKind < 0) {
        m_pGrid->hide();
        if (mode == ORDERS_STOP_PROFIT) BuildStopProfitTabs(layout);
        return;
    }
    m_pGrid->SetDefaultRowHeight(24);
    // Row 0 is the header, so data starts at grid row 1. Model indexes don't count the header,
    // hence the GetFixedRowCount() added or taken off wherever a model index and a grid row meet.
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(0);
    m_pGrid->SetRowCount(1);
    OpenGridLayout(static_cast<TGridKind>(type.gridKind), m_Layout, *m_pGrid);
    // Depends on the current layout, so it must be looked up again after each change of columns,
    // as ReloadLayout does.
    m_nSeqColumn = FindLayoutColumn(m_Layout, type.seqDefinition);
    m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(pos); });
    // The message carries the kind whose columns changed; a view reacts to its own kind and
    // ignores the rest.
    OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM kind, LPARAM) -> LRESULT {
        if (static_cast<int>(kind) == g_OrderDialogTypes[m_nMode].gridKind) ReloadLayout();
        return 0;
    });
    // Past this point m_pActions is known to be set, which the button handlers rely on.
    if (m_pActions == nullptr || mode == ORDERS_RFQ) return;
    BuildButtons();
    layout->addWidget(m_pStrip);
    if (mode == ORDERS_QUOTE) return;

    if (mode != ORDERS_CONDITION) connect(m_pGrid, &QAbstractItemView::doubleClicked, this, [this] { CancelFocused(); });
    // The index is in model coordinates; BeginEdit wants grid coordinates, with the fixed rows and
    // columns counted in. A click on a cell that may not be changed simply makes BeginEdit return
    // false.
    connect(m_pGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        BeginEdit(index.row() + m_pGrid->GetFixedRowCount(), index.column() + m_pGrid->GetFixedColumnCount());
    });
    // A child of the viewport, because visualRect gives a cell's place in viewport coordinates and
    // BeginEdit uses that directly as the editor's geometry.
    m_pEditor = new QLineEdit(m_pGrid->viewport());
    m_pEditor->setObjectName(QStringLiteral("orderListEditor"));
    m_pEditor->hide();
    m_pSpin = new CUpDownCtrl(m_pGrid->viewport());
    m_pSpin->hide();
    // Qt emits this both on Enter and when the editor loses focus, so leaving the cell also
    // submits the change.
    connect(m_pEditor, &QLineEdit::editingFinished, this, [this] { EndEdit(); });
    connect(m_pSpin, &CUpDownCtrl::DeltaPos, this, [this](int delta) { StepEdit(delta); });
}

// Builds the two stop-profit lists as tabs. A list that fails to start is reported and left out,
// and the other one is still tried.
void COrderListDialog::BuildStopProfitTabs(QVBoxLayout* layout) {
    m_pStopProfitTabs = new CStopProfitTabs(*m_pGrid, this);
    m_pStopProfitTabs->setObjectName(QStringLiteral("tab1001"));
    m_pStopProfitTabs->setTabPosition(QTabWidget::South);
    layout->addWidget(m_pStopProfitTabs);
    const char* const titles[] = {"策略参数", "策略单"};
    for (int kind = 0; kind < 2; ++kind) {
        // Has no parent yet: addTab takes ownership, and until then the failure branch has to
        // delete it itself.
        auto* list = new CStopProfitOrderDialog(kind, m_pStore);
        if (list->OnInitialUpdate() != 0) {
            delete list;
            PostMessageBox(QStringLiteral("创建止盈止损窗口[%1]失败").arg(QString::fromUtf8(titles[kind])));
            continue;
        }
        // Stored by kind and not by tab position. If kind 0 fails, kind 1 sits on tab 0 but is
        // still found as list 1.
        m_StopProfitLists[static_cast<std::size_t>(kind)] = list;
        m_pStopProfitTabs->addTab(list, QString::fromUtf8(titles[kind]));
    }
    m_pStopProfitTabs->setCurrentIndex(0);
    // The column settings of kinds 6 and 7 go on to their lists.
    OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM kind, LPARAM lParam) -> LRESULT {
        // Turns the grid kind into a list index; any other kind gives -1, for which StopProfitList
        // returns null and nothing is passed on.
        const int index = static_cast<int>(kind) == GRID_STOP_PROFIT_PARAMS   ? 0
                          : static_cast<int>(kind) == GRID_STOP_PROFIT_ORDERS ? 1
                                                                              : -1;
        if (CStopProfitOrderDialog* list = StopProfitList(index))
            ::PostMessage(list, WM_GRID_SETTINGS_CHANGED, kind, lParam);
        return 0;
    });
}

// Checks the range so that callers may pass an unmatched index such as -1.
CStopProfitOrderDialog* COrderListDialog::StopProfitList(int index) const {
    return index == 0 || index == 1 ? m_StopProfitLists[static_cast<std::size_t>(index)] : nullptr;
}

// Creates the mode's controls and registers them by ID in m_Controls, from where PlaceButtons and
// Control find them. The same ID has a different task by mode: 1064 deletes a condition order but
// cancels an order or quote, and 1020 sends at once in the condition list but cancels all
// elsewhere.
void COrderListDialog::BuildButtons() {
    // A strip of 20 pixels below the grid; the controls sit at the places of the dialog.
    m_pStrip = new QWidget(this);
    m_pStrip->setObjectName(QStringLiteral("orderListButtons"));
    m_pStrip->setFixedHeight(20);
    auto button = [this](int id, const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_pStrip);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing the button when the view sits inside a dialog; Enter in the
        // cell editor must end the edit and not cancel an order.
        b->setAutoDefault(false);
        m_Controls[id] = b;
        return b;
    };
    auto radio = [this](int id, const char* text) {
        auto* r = new QRadioButton(QString::fromUtf8(text), m_pStrip);
        r->setObjectName(QStringLiteral("filter%1").arg(id));
        r->setChecked(id == FILTER_ALL);
        m_Controls[id] = r;
        // `clicked` comes from the user and not from setChecked, so SetFilter can set the button
        // itself without being called again.
        connect(r, &QRadioButton::clicked, this, [this, id] { SetFilter(id); });
    };
    if (m_nMode == ORDERS_ALL) {
        radio(FILTER_ALL, "全部");
        radio(FILTER_1023, "挂单");
        radio(FILTER_1066, "已成交");
        radio(FILTER_1067, "已撤单/错单");
    } else if (m_nMode == ORDERS_CONDITION) {
        radio(FILTER_ALL, "全部");
        radio(FILTER_1023, "预埋");
        radio(FILTER_1066, "条件");
        radio(FILTER_1067, "已发送");
    }
    if (m_nMode == ORDERS_CONDITION) {
        connect(button(1064, "删除", "deleteButton"), &QPushButton::clicked, this, [this] { DeleteFocusedCondition(); });
        connect(button(1020, "立即发送", "sendNowButton"), &QPushButton::clicked, this,
                [this] { SendFocusedCondition(); });
        connect(button(1065, "清空已发送", "clearSentButton"), &QPushButton::clicked, this,
                [this] { ClearSentConditions(); });
    } else if (m_nMode == ORDERS_QUOTE) {
        connect(button(1064, "撤单", "cancelButton"), &QPushButton::clicked, this, [this] { CancelFocusedQuote(); });
        connect(button(1020, "全撤", "cancelAllButton"), &QPushButton::clicked, this, [this] { CancelAllQuotes(); });
    } else {
        connect(button(1064, "撤单", "cancelButton"), &QPushButton::clicked, this, [this] { CancelFocused(); });
        // The view is passed as the parent of the prompts.
        connect(button(1020, "全撤", "cancelAllButton"), &QPushButton::clicked, this,
                [this] { m_pActions->CancelAllOrder(this); });
    }
    PlaceButtons();
}

// Lays the controls out by their nominal places, widening one when its text needs more room. With
// the plain places, a cancel button that needs 110 pixels instead of 80 runs from 85 to 195, so
// the next one starts at 200 instead of 185.
void COrderListDialog::PlaceButtons() {
    // x from and to of each control in the strip.
    static const std::map<int, std::pair<int, int>> kFiltered = {
        {FILTER_ALL, {5, 65}},    {FILTER_1023, {80, 140}}, {FILTER_1066, {155, 215}}, {FILTER_1067, {230, 310}},
        {1064, {315, 385}},       {1020, {390, 460}},       {1065, {465, 535}}};
    static const std::map<int, std::pair<int, int>> kPlain = {{1064, {85, 165}}, {1020, {185, 265}}};
    // The lists with filter buttons need the places further right; the others start near the left
    // edge.
    const auto& places = m_nMode == ORDERS_ALL || m_nMode == ORDERS_CONDITION ? kFiltered : kPlain;
    // Left to right; a text wider than its place (a larger font) pushes the rest along.
    std::vector<std::pair<std::pair<int, int>, QAbstractButton*>> ordered;
    // A control whose ID has no place in the chosen table is skipped and keeps its default
    // geometry.
    for (const auto& [id, control] : m_Controls)
        if (const auto place = places.find(id); place != places.end()) ordered.emplace_back(place->second, control);
    // The controls arrive in no useful order for this: by ID 1020 comes before 1064, yet it stands
    // to its right. The running right edge below works only from left to right.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int right = 0;
    for (const auto& [place, control] : ordered) {
        // `right` is still 0 for the first control, which therefore keeps its own place; later
        // ones stay at least 5 pixels clear of their neighbour.
        const int x = std::max(place.first, right > 0 ? right + 5 : 0);
        const int width = std::max(place.second - place.first, control->sizeHint().width());
        control->setGeometry(x, 0, width, 20);
        right = x + width;
    }
}

// Null when the mode has no such control, for example a filter button in the untraded list.
QAbstractButton* COrderListDialog::Control(int id) const {
    const auto found = m_Controls.find(id);
    return found != m_Controls.end() ? found->second : nullptr;
}

// Reads the row's number back from its cell. The header, a row out of range, a layout without the
// number column and a cell without a number all give -1. The caller holds the grid's lock.
int COrderListDialog::RowNumberAt(int gridRow) const {
    if (m_nSeqColumn < 0 || gridRow < 1 || gridRow >= m_pGrid->GetRowCount()) return -1;
    bool ok = false;
    const int number = m_pGrid->GetItemText(gridRow, m_nSeqColumn).toInt(&ok);
    return ok ? number : -1;
}

// The number of the row with the cursor, or -1 when there is none; to be called with the grid's
// lock held.
int COrderListDialog::FocusedNumber() const {
    const QModelIndex current = m_pGrid->currentIndex();
    return current.isValid() ? RowNumberAt(current.row() + m_pGrid->GetFixedRowCount()) : -1;
}

// Looks up the number under the lock and lets go before CancelRow, which can prompt: a box open
// with the lock held would stop row updates meanwhile.
void COrderListDialog::CancelFocused() {
    AssertOnUiThread("COrderListDialog::CancelFocused");
    if (m_pActions == nullptr) return;
    int number;
    {
        std::lock_guard lock(m_pGrid->Lock());
        number = FocusedNumber();
    }
    if (number >= 0) m_pActions->CancelRow(number, this);
}

// Opens the editor over a cell when the actions allow it to be changed, and returns whether it
// did. It remembers the row's number, the column definition and the old text rather than the grid
// position, since rows arriving during the edit can push this row down.
bool COrderListDialog::BeginEdit(int gridRow, int column) {
    AssertOnUiThread("COrderListDialog::BeginEdit");
    if (m_pActions == nullptr || m_pEditor == nullptr) return false;
    int number;
    QString text;
    {
        std::lock_guard lock(m_pGrid->Lock());
        if (column < 0 || column >= m_pGrid->GetColumnCount()) return false;
        number = RowNumberAt(gridRow);
        text = m_pGrid->GetItemText(gridRow, column);
    }
    auto entry = m_Layout.left.find(static_cast<unsigned>(column));
    // No number means a header or an unknown row; a column without a layout entry can't be tied to
    // a definition.
    if (number < 0 || entry == m_Layout.left.end() || !entry->second) return false;
    // The definition says what the column means regardless of where it is placed, so 7 is the
    // price in whatever column it is shown.
    const unsigned definition = entry->second->uIndex;
    if (m_nMode == ORDERS_CONDITION) {
        // Condition orders are looked up in the view's own copies, by OrderID; order rows go to
        // the actions by nRowID.
        const auto c = m_Conditions.find(static_cast<std::uint32_t>(number));
        if (c == m_Conditions.end() ||
            !m_pActions->CanModifyCondition(c->second, definition, m_dEditTick, m_pEditFormat))
            return false;
    } else if (!m_pActions->CanModify(number, definition, m_dEditTick, m_pEditFormat)) {
        return false;
    }
    m_nEditRowID = number;
    m_uEditDefinition = definition;
    m_EditBefore = text;
    m_pGrid->FlushNow();
    const QModelIndex index = m_pGrid->model()->index(gridRow - m_pGrid->GetFixedRowCount(),
                                                      column - m_pGrid->GetFixedColumnCount());
    QRect cell = m_pGrid->visualRect(index);
    const int spinWidth = m_pSpin->sizeHint().width();
    // Leaves a margin and room for the spin control. A cell from x 0 to 99 with a spin width of 16
    // gives an editor from 3 to 80 and the spin from 81 to 96.
    cell.adjust(3, 3, -3 - spinWidth, 0);
    m_pEditor->setGeometry(cell);
    m_pSpin->setGeometry(cell.right() + 1, cell.top(), spinWidth, cell.height());
    m_pEditor->setText(text);
    m_pEditor->show();
    m_pSpin->show();
    m_pEditor->setFocus();
    m_pEditor->selectAll();
    return true;
}

// Moves the value by one step against the sign of `delta`; its size doesn't count. With a tick of
// 0.2, a price of 3500.0 and a delta of -1 the text becomes 3500.2. Text that is no number counts
// as 0, and the result doesn't go below 0.
void COrderListDialog::StepEdit(int delta) {
    if (m_nEditRowID < 0 || delta == 0) return;
    QString text;
    // 7 is the price in both order and condition lists. What else may be edited is a volume, 9 for
    // orders and 8 for condition orders, and moves by one lot.
    if (m_uEditDefinition == 7) {
        double price = m_pEditor->text().toDouble() + (delta < 0 ? m_dEditTick : -m_dEditTick);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, m_pEditFormat, std::max(0.0, price));
        text = QString::fromLatin1(buffer);
    } else {
        text = QString::number(std::max(0, m_pEditor->text().toInt() + (delta < 0 ? 1 : -1)));
    }
    m_pEditor->setText(text);
    // Puts the cursor at the end without a selection, so that typing adds to the new value instead
    // of replacing it.
    m_pEditor->end(false);
}

// Closes the editor and hands the old and new text to the actions, which check and ask. It serves
// the editor's signal, a resize and a column reload alike; an m_nEditRowID of -1 means there is no
// edit and makes it do nothing.
void COrderListDialog::EndEdit() {
    if (m_nEditRowID < 0) return;
    // Forgotten first: hiding the editor ends the edit a second time.
    const int number = m_nEditRowID;
    m_nEditRowID = -1;
    const QString after = m_pEditor->text();
    m_pEditor->hide();
    m_pSpin->hide();
    m_pGrid->setFocus();
    if (m_nMode != ORDERS_CONDITION) {
        m_pActions->Modify(number, m_uEditDefinition, m_EditBefore, after, this);
        return;
    }
    // Looked up again by number, since the condition order may have been removed during the edit;
    // the change is then dropped.
    const auto c = m_Conditions.find(static_cast<std::uint32_t>(number));
    // Passed as a copy, because a prompt keeps messages running and an update could replace or
    // erase the entry meanwhile.
    if (c != m_Conditions.end())
        m_pActions->ModifyCondition(TConditionOrder(c->second), m_uEditDefinition, m_EditBefore, after, this);
}

void COrderListDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The editor has a fixed geometry and would no longer lie over its cell. The text typed so far
    // is submitted, not thrown away.
    if (m_nEditRowID >= 0) EndEdit();
}

// Runs the column settings for one kind. `reload` is called when they were accepted, the dialog
// still stands on the same kind and there is no main frame to spread the notice; with a main
// frame, calling it too would reload the list twice.
void OpenColumnSettings(QWidget* owner, int gridKind, const std::function<void()>& reload) {
    if (gridKind < 0 || gridKind >= GRID_KIND_COUNT) return;
    CColSetDlg dialog(static_cast<TGridKind>(gridKind), owner);
    // With a main frame the dialog's notice comes back through it, to the window of the kind.
    if (dialog.exec() == QDialog::Accepted && dialog.Kind() == gridKind && g_pMainFrame.load() == nullptr && reload)
        reload();
}

// Builds the context menu common to the lists. With `popup` false it isn't shown and stays with
// `owner` until deleted; with `popup` true it deletes itself on closing, so the returned pointer
// must not be kept beyond that.
QMenu* ShowListMenu(QWidget* owner, CGridCtrl& grid, const QPoint& pos, const TListMenu& items, bool popup) {
    auto* menu = new QMenu(owner);
    if (popup) menu->setAttribute(Qt::WA_DeleteOnClose);
    if (items.extend) {
        items.extend(*menu);
        // The separator is added only if `extend` really put something in, so the menu can't start
        // with one.
        if (!menu->isEmpty()) menu->addSeparator();
    }
    CGridCtrl* target = &grid;
    menu->addAction(QStringLiteral("自动调整列宽"), owner, [target] { target->AutoSizeColumns(); });
    if (items.gridKind >= 0) {
        const int kind = items.gridKind;
        // The action fires after this function has returned and `items` may be gone, so the
        // lambdas below capture copies.
        const std::function<void()> reload = items.reload;
        menu->addAction(QStringLiteral("表格列设置"), owner, [owner, kind, reload] { OpenColumnSettings(owner, kind, reload); });
    }
    if (!items.exportName.isEmpty()) {
        const QString exportName = items.exportName;
        QAction* exportList = menu->addAction(QStringLiteral("导出列表"), owner, [owner, target, exportName] {
            ExportGridWithDialog(owner, *target, exportName);
        });
        // Disabled while the grid still reports an export in progress.
        exportList->setEnabled(grid.IsExportDone());
    }
    if (popup) menu->popup(grid.viewport()->mapToGlobal(pos));
    return menu;
}

QMenu* COrderListDialog::ContextMenu(const QPoint& pos, bool popup) {
    const TOrderDialogType& type = g_OrderDialogTypes[m_nMode];
    TListMenu items;
    // An empty name leaves out the export entry, for the same two modes in which Export does
    // nothing.
    if (m_nMode != ORDERS_RFQ && m_nMode != ORDERS_STOP_PROFIT) items.exportName = QString::fromUtf8(type.title);
    items.gridKind = type.gridKind;
    items.reload = [this] { ReloadLayout(); };
    return ShowListMenu(this, *m_pGrid, pos, items, popup);
}

void COrderListDialog::AutoFit() { m_pGrid->AutoSizeColumns(); }

void COrderListDialog::Export() {
    // Quote requests and the stop-profit tabs have no export here.
    if (m_nMode == ORDERS_RFQ || m_nMode == ORDERS_STOP_PROFIT) return;
    ExportGridWithDialog(this, *m_pGrid, QString::fromUtf8(g_OrderDialogTypes[m_nMode].title));
}

// Replaces the column layout and fills the grid anew. The layout and the number column must be in
// place before RebuildRows, which writes its cells through them.
void COrderListDialog::ReloadLayout() {
    AssertOnUiThread("COrderListDialog::ReloadLayout");
    const TOrderDialogType& type = g_OrderDialogTypes[m_nMode];
    if (type.gridKind < 0) return;
    // Done before the lock is taken, because submitting the edit can prompt, and before the
    // columns change, because the editor lies over a cell of the old layout.
    if (m_nEditRowID >= 0) EndEdit();
    std::lock_guard lock(m_pGrid->Lock());
    m_Layout.clear();
    OpenGridLayout(static_cast<TGridKind>(type.gridKind), m_Layout, *m_pGrid);
    m_nSeqColumn = FindLayoutColumn(m_Layout, type.seqDefinition);
    RebuildRows();
}

// Switches the shown subset; modes without filter buttons ignore it.
void COrderListDialog::SetFilter(int filter) {
    AssertOnUiThread("COrderListDialog::SetFilter");
    if (m_nMode != ORDERS_ALL && m_nMode != ORDERS_CONDITION) return;
    // Needed for calls that don't come from the button itself; for a click it changes nothing.
    if (QAbstractButton* radio = Control(filter)) radio->setChecked(true);
    std::lock_guard lock(m_pGrid->Lock());
    // Written under the grid's lock, since UpdateOrderRows reads the filter under the same lock; a
    // batch sees either the old filter with the old rows or the new one with the rebuilt rows.
    m_nFilter = filter;
    RebuildRows();
}

// Clears the grid down to the header and inserts what passes the filter. The caller holds the
// grid's lock, as ReloadLayout, SetFilter and ClearSentConditions do.
void COrderListDialog::RebuildRows() {
    // Every shown row again, newest at the top.
    m_pGrid->SetRowCount(1);
    switch (m_nMode) {
        case ORDERS_UNTRADED:
        case ORDERS_ALL:
            // Must be emptied with the grid, or InsertOrderRow would take the rows for already
            // shown and leave them out.
            m_Shown.clear();
            // The table's lock keeps the batches out while the rows are read.
            if (m_pTable != nullptr)
                m_pTable->VisitRows([this](const TOrderRow& row) {
                    if (PassesOrderFilter(row)) InsertOrderRow(row);
                });
            break;
        case ORDERS_CONDITION:
            m_ShownConditions.clear();
            for (const auto& [id, c] : m_Conditions) {
                if (!PassesConditionFilter(c)) continue;
                m_ShownConditions.insert(id);
                // Inserting at row 1 pushes earlier rows down. With just the header there is no
                // row 1 to insert before, so -1 is passed; in both cases the new row is then
                // filled as row 1.
                m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
                FillConditionRow(1, c);
            }
            break;
        case ORDERS_QUOTE:
        case ORDERS_RFQ:
            for (const void* record : m_QuoteOrder) {
                m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
                // The entry exists for each pointer in m_QuoteOrder and keeps its number, so a
                // rebuild doesn't renumber the quotes.
                FillQuoteRow(1, m_Quotes[record]);
            }
            break;
        default: break;
    }
}

// The untraded list has a fixed rule and ignores m_nFilter. In the list of all orders the resting
// filter leaves out unconfirmed orders, which therefore appear there under FILTER_ALL alone.
bool COrderListDialog::PassesOrderFilter(const TOrderRow& row) const {
    if (m_nMode == ORDERS_UNTRADED)
        return row.statusClass == ORDER_CLASS_UNCONFIRMED || row.statusClass == ORDER_CLASS_RESTING;
    if (m_nMode != ORDERS_ALL) return false;
    switch (m_nFilter) {
        case FILTER_1023: return row.statusClass == ORDER_CLASS_RESTING;
        case FILTER_1066: return row.statusClass == ORDER_CLASS_TRADED;
        case FILTER_1067: return row.statusClass == ORDER_CLASS_FINISHED;
        default: return true;
    }
}

// The first two filters go by type and the third by status, so a sent price condition shows under
// both FILTER_1066 and FILTER_1067.
bool COrderListDialog::PassesConditionFilter(const TConditionOrder& c) const {
    switch (m_nFilter) {
        case FILTER_1023: return c.OrderType == CONDITION_PARKED_MANUAL || c.OrderType == CONDITION_PARKED_AUTO;
        case FILTER_1066: return c.OrderType == CONDITION_PRICE;
        case FILTER_1067: return c.OrderStatus == CONDITION_STATUS_SENT;
        default: return true;
    }
}

// Searches the number column from top to bottom, comparing text, so the cell must be written in
// the same plain format as Number gives. The result is -1 when the row isn't shown or the layout
// has no number column. The grid's lock must be held, or the row could move before it is used.
int COrderListDialog::FindRow(int number) const {
    if (m_nSeqColumn < 0) return -1;
    const QString key = Number(number);
    const int rowCount = m_pGrid->GetRowCount();
    for (int r = 1; r < rowCount; ++r)
        if (m_pGrid->GetItemText(r, m_nSeqColumn) == key) return r;
    return -1;
}

// Adds the row at the top unless m_Shown already has it, so calling it twice for one order doesn't
// show the order twice.
void COrderListDialog::InsertOrderRow(const TOrderRow& row) {
    // A filter's rebuild may have shown it before its batch comes here.
    if (!m_Shown.insert(row.nRowID).second) return;
    m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
    FillOrderRow(1, row);
}

// Applies an array prepared by AssignOrderRows: the first `newRows` entries are new, the rest
// known. The known ones are walked from the end to restore batch order: in A, C, D, B with 2 new
// ones, B is updated before D, as it came in the batch.
int COrderListDialog::UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) {
    if (m_nMode != ORDERS_UNTRADED && m_nMode != ORDERS_ALL) return 0;
    {
        std::lock_guard lock(m_pGrid->Lock());
        for (int i = 0; i < newRows; ++i)
            if (PassesOrderFilter(*rows[i])) InsertOrderRow(*rows[i]);
        for (int i = count - 1; i >= newRows; --i) {
            const TOrderRow& row = *rows[i];
            const bool passes = PassesOrderFilter(row);
            // A known order can start to pass later, for example an unconfirmed one that begins to
            // rest while the resting filter is on; it then enters at the top.
            if (m_Shown.count(row.nRowID) == 0) {
                if (passes) InsertOrderRow(row);
                continue;
            }
            const int gridRow = FindRow(row.nRowID);
            if (gridRow < 0) continue;
            if (passes) {
                FillOrderRow(gridRow, row);
            } else {
                // m_Shown and the grid must change together: an ID left behind would keep
                // InsertOrderRow from showing the order again.
                m_Shown.erase(row.nRowID);
                m_pGrid->DeleteRow(gridRow);
            }
        }
    }
    return 0;  // the grid repaints itself once the changes are in
}

// Tells the store about status changes of orders, for its stop-profit records. Items with a code
// other than 0, such as a failed cancel, are passed over.
int COrderListDialog::UpdateStopProfitOrders(const CBatchQueue::Batch& batch) {
    if (m_pStore == nullptr) return 0;
    // Copied under the order lock, handed to the store after it: its stop-profit lock comes
    // first in the lock order, and it writes its own records under that lock.
    for (const CBatchQueue::Item& item : batch) {
        if (item.first == nullptr || item.second != 0) continue;
        // The sizes must not exceed those of the record's fields, because each memcpy below takes
        // its length from these arrays.
        char ref[21], user[16], sysID[21];
        char status;
        {
            std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
            const auto* o = static_cast<const CTqxOrderField*>(item.first);
            std::memcpy(ref, o->OrderRef, sizeof ref);
            std::memcpy(user, o->UserID, sizeof user);
            std::memcpy(sysID, o->OrderSysID, sizeof sysID);
            status = o->OrderStatus;
        }
        // Forces an end on each text, so a field filled to its last byte can't be read beyond the
        // array.
        ref[sizeof ref - 1] = user[sizeof user - 1] = sysID[sizeof sysID - 1] = '\0';
        m_pStore->UpdateStopProfitClose(ref, user, sysID, status);
    }
    return 0;
}

// Adds or refreshes quotes or quote requests, recognised by the address of their record. The
// grid's lock is held throughout and the record's mutex is taken inside it for the copy, so code
// that needs both must take them in that order.
int COrderListDialog::UpdateQuoteRows(const CBatchQueue::Item* items, int count) {
    if (m_nMode != ORDERS_QUOTE && m_nMode != ORDERS_RFQ) return 0;
    std::lock_guard lock(m_pGrid->Lock());
    for (int k = 0; k < count; ++k) {
        // The quotes come last arrival first: walked from the end, each newer one goes on top.
        const CBatchQueue::Item& item = items[m_nMode == ORDERS_QUOTE ? count - 1 - k : k];
        if (item.first == nullptr) continue;
        // `fresh` tells whether the record is seen for the first time; a known one keeps its entry
        // and number and just gets new contents.
        auto [entry, fresh] = m_Quotes.try_emplace(item.first);
        TQuoteEntry& e = entry->second;
        if (m_nMode == ORDERS_QUOTE)
            e.quote = CopyUnder<TRFQOrderRecord>(g_RFQOrderMutex, item.first);
        else
            e.rfq = CopyUnder<TRFQRecord>(g_RFQMutex, item.first);
        if (fresh) {
            // Appended before counting, so the first quote gets number 1. CancelFocusedQuote
            // relies on this and finds number n at index n - 1; entries must therefore not be
            // removed from the middle.
            m_QuoteOrder.push_back(item.first);
            e.number = static_cast<int>(m_QuoteOrder.size());
            m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
            FillQuoteRow(1, e);
        } else if (const int row = FindRow(e.number); row > 0) {
            FillQuoteRow(row, e);
        }
    }
    return 0;
}

// Fills the cells of one row from the copy in the entry, choosing the quote or the request by
// mode. The definition numbers mean different things in the two: 4 is the exchange of a request
// but the contract of a quote.
void COrderListDialog::FillQuoteRow(int gridRow, const TQuoteEntry& e) {
    CGridCtrl& g = *m_pGrid;
    const char exchangeCode = m_nMode == ORDERS_QUOTE ? e.quote.ExchangID : e.rfq.ExchangID;
    // The record has the exchange as a single character, while the name lookup wants a terminated
    // string.
    const char exchange[2] = {exchangeCode, '\0'};
    const char* exchangeName = m_pStore != nullptr ? m_pStore->GetExchangeName(exchange) : nullptr;
    for (const auto& entry : m_Layout.left) {
        if (!entry.second) continue;
        const int c = static_cast<int>(entry.first);
        const unsigned d = entry.second->uIndex;
        if (m_nMode == ORDERS_RFQ) {
            const TRFQRecord& r = e.rfq;
            switch (d) {
                case 0: g.SetItemText(gridRow, c, Number(e.number)); break;
                case 1: g.SetItemTextGbk(gridRow, c, r.TraderNo); break;
                case 2: g.SetItemTextGbk(gridRow, c, r.LocalRFQNo); break;
                case 3: g.SetItemTextGbk(gridRow, c, r.ContractID); break;
                case 4:
                    if (exchangeName != nullptr)
                        g.SetItemTextGbk(gridRow, c, exchangeName);
                    else
                        g.SetItemText(gridRow, c, QStringLiteral("未知"));
                    break;
                case 5: g.SetItemTextGbk(gridRow, c, r.ErrorMsg); break;
                default: break;
            }
            continue;
        }
        const TRFQOrderRecord& q = e.quote;
        // Prices are written in the contract's own format, or with four decimals when none is
        // known.
        const char* format = FormatOr(m_pStore != nullptr ? m_pStore->GetPriceFormat(q.ContractID) : nullptr);
        switch (d) {
            case 0: g.SetItemText(gridRow, c, Number(e.number)); break;
            case 1: g.SetItemTextGbk(gridRow, c, q.LocalOrderNo); break;
            case 2: g.SetItemTextGbk(gridRow, c, q.MemberID); break;
            case 3: g.SetItemTextGbk(gridRow, c, q.ClientID); break;
            case 4: g.SetItemTextGbk(gridRow, c, q.ContractID); break;
            // The record carries the flag in the API's coding, which must be converted before its
            // name can be looked up.
            case 5: g.SetItemTextGbk(gridRow, c, GetOffsetFlagName(ApiOffsetFlagToClient(q.BEoFlag))); break;
            case 6: g.SetItemText(gridRow, c, Price(format, q.BPrice)); break;
            case 7: g.SetItemTextGbk(gridRow, c, GetOffsetFlagName(ApiOffsetFlagToClient(q.SEoFlag))); break;
            case 8: g.SetItemText(gridRow, c, Price(format, q.SPrice)); break;
            case 9: g.SetItemText(gridRow, c, Number(q.BQty)); break;
            // Both sides count together: 2 lots matched on the buy side and 1 on the sell side
            // show as 3. The remaining volume in the next case is summed in the same way.
            case 10: g.SetItemText(gridRow, c, Number(q.BMatchQty + q.SMatchQty)); break;
            case 11: g.SetItemText(gridRow, c, Number(q.BQtyRemain + q.SQtyRemain)); break;
            case 12: g.SetItemText(gridRow, c, Number(q.StayTime)); break;
            case 15: g.SetItemTextGbk(gridRow, c, GetOrderStatusName(q.OrderStatus)); break;
            case 18: g.SetItemText(gridRow, c, Number(q.ErrorID)); break;
            case 19: g.SetItemTextGbk(gridRow, c, q.ErrorMsg); break;
            // Definitions without a value here are blanked.
            default: g.SetItemText(gridRow, c, QString()); break;
        }
    }
}

// Goes from the focused row to its record and passes a current copy on. Both locks are released
// before the actions may prompt.
void COrderListDialog::CancelFocusedQuote() {
    AssertOnUiThread("COrderListDialog::CancelFocusedQuote");
    if (m_pActions == nullptr || m_nMode != ORDERS_QUOTE) return;
    const void* record = nullptr;
    {
        std::lock_guard lock(m_pGrid->Lock());
        const int number = FocusedNumber();
        // The number is 1 for the first quote; 0, -1 or one beyond the list leaves `record` null
        // and nothing is cancelled.
        if (number >= 1 && number <= static_cast<int>(m_QuoteOrder.size()))
            record = m_QuoteOrder[static_cast<std::size_t>(number - 1)];
    }
    if (record != nullptr) m_pActions->CancelQuote(CopyUnder<TRFQOrderRecord>(g_RFQOrderMutex, record), this);
}

// Passes copies of all known quotes, whatever their state. The pointers are gathered under the
// grid's lock and the records copied afterwards, so neither lock is held while the actions ask.
void COrderListDialog::CancelAllQuotes() {
    AssertOnUiThread("COrderListDialog::CancelAllQuotes");
    if (m_pActions == nullptr || m_nMode != ORDERS_QUOTE) return;
    std::vector<const void*> records;
    {
        std::lock_guard lock(m_pGrid->Lock());
        records = m_QuoteOrder;
    }
    std::vector<TRFQOrderRecord> quotes;
    for (const void* record : records) quotes.push_back(CopyUnder<TRFQOrderRecord>(g_RFQOrderMutex, record));
    m_pActions->CancelAllQuotes(quotes, this);
}

// Brings the view in line with the store for one condition order, using `record` for its ID alone.
// An order the store no longer has is removed; -1 is returned for a null record, 0 otherwise.
int COrderListDialog::UpdateConditionOrder(const TConditionOrder* record) {
    AssertOnUiThread("COrderListDialog::UpdateConditionOrder");
    if (record == nullptr) return -1;
    if (m_nMode != ORDERS_CONDITION) return 0;
    // The id never changes; the record under it may have been replaced or deleted since.
    const std::uint32_t id = record->OrderID;
    TConditionOrder now;
    if (m_pStore == nullptr || !m_pStore->CopyConditionOrder(id, now)) {
        RemoveCondition(id);
        return 0;
    }
    // Kept even if the filter hides it, so a later filter change can show it from here without
    // asking the store.
    m_Conditions[id] = now;
    std::lock_guard lock(m_pGrid->Lock());
    const bool passes = PassesConditionFilter(now);
    if (m_ShownConditions.count(id) != 0) {
        const int row = FindRow(static_cast<int>(id));
        if (row < 0) return 0;
        if (passes) {
            FillConditionRow(row, now);
        } else {
            // Erased together with the grid row, so that a later update which passes the filter
            // can insert it again.
            m_ShownConditions.erase(id);
            m_pGrid->DeleteRow(row);
        }
    } else if (passes) {
        m_ShownConditions.insert(id);
        m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
        FillConditionRow(1, now);
    }
    return 0;
}

// Takes the order out of the copies, the shown set and the grid. An order hidden by the filter
// isn't in the shown set, so the grid is left alone; an unknown ID does no harm.
void COrderListDialog::RemoveCondition(std::uint32_t orderID) {
    m_Conditions.erase(orderID);
    std::lock_guard lock(m_pGrid->Lock());
    if (m_ShownConditions.erase(orderID) == 0) return;
    if (const int row = FindRow(static_cast<int>(orderID)); row > 0) m_pGrid->DeleteRow(row);
}

// Fills one row of a condition order by column definition, from the copy passed in. Columns
// without a definition are skipped.
void COrderListDialog::FillConditionRow(int gridRow, const TConditionOrder& o) {
    const char* format = FormatOr(m_pStore != nullptr ? m_pStore->GetPriceFormat(o.InstrumentID) : nullptr);
    CGridCtrl& g = *m_pGrid;
    for (const auto& entry : m_Layout.left) {
        if (!entry.second) continue;
        const int c = static_cast<int>(entry.first);
        switch (entry.second->uIndex) {
            case 0:
                // A type that is neither of the two parked ones is shown as a price condition.
                g.SetItemText(gridRow, c, o.OrderType == CONDITION_PARKED_MANUAL ? QStringLiteral("预埋单（手动触发）")
                                          : o.OrderType == CONDITION_PARKED_AUTO ? QStringLiteral("预埋单（自动触发）")
                                                                                 : QStringLiteral("条件单(行情触发)"));
                break;
            case 1:
                // A send that failed shows as such: the order fires no more.
                g.SetItemText(gridRow, c, o.OrderStatus == CONDITION_STATUS_WAITING ? QStringLiteral("未触发")
                                          : o.OrderStatus == CONDITION_STATUS_SENT  ? QStringLiteral("已触发")
                                                                                    : QStringLiteral("发送失败"));
                // The colour is set for each status, not just for a failure, so a row that is
                // filled again doesn't keep the earlier red.
                g.SetItemFgColour(gridRow, c, o.OrderStatus == CONDITION_STATUS_FAILED ? kRed : kBlack);
                break;
            case 2: g.SetItemText(gridRow, c, ConditionTriggerText(o, format, CONDITION_WORDS_CELL)); break;
            case 3: g.SetItemTextGbk(gridRow, c, o.AccountID); break;
            case 4: g.SetItemTextGbk(gridRow, c, o.InstrumentID); break;
            case 5:
                g.SetItemText(gridRow, c, o.Direction == '0'   ? QStringLiteral("买")
                                          : o.Direction == '1' ? QStringLiteral("卖")
                                                               : QStringLiteral("未知"));
                break;
            case 6: g.SetItemTextGbk(gridRow, c, GetOffsetFlagName(o.OffsetFlag)); break;
            case 7: g.SetItemText(gridRow, c, Price(format, o.Price)); break;
            case 8: g.SetItemText(gridRow, c, Number(o.Volume)); break;
            case 9: g.SetItemTextGbk(gridRow, c, GetHedgeFlagName(o.HedgeFlag)); break;
            case 10: {
                const char* name = m_pStore ? m_pStore->GetExchangeName(o.ExchangeID) : nullptr;
                // An exchange without a known name is shown by its code.
                g.SetItemTextGbk(gridRow, c, name ? name : o.ExchangeID);
                break;
            }
            case 11: g.SetItemTextGbk(gridRow, c, o.TrigTime); break;
            // Written through the same cast to int that UpdateConditionOrder and RemoveCondition
            // use for FindRow, so the texts match.
            case 12: g.SetItemText(gridRow, c, Number(static_cast<int>(o.OrderID))); break;
            default: break;
        }
    }
}

// Points into m_Conditions, so the result is good until that entry is erased; a caller that
// prompts must copy the order first. Null means no row, no such order or no actions.
const TConditionOrder* COrderListDialog::FocusedCondition() const {
    int number;
    {
        std::lock_guard lock(m_pGrid->Lock());
        number = FocusedNumber();
    }
    const auto c = m_Conditions.find(static_cast<std::uint32_t>(number));
    // The check for a negative number is needed because -1 turns into 4294967295 in the lookup
    // above and could otherwise pass as an ID.
    return m_pActions != nullptr && number >= 0 && c != m_Conditions.end() ? &c->second : nullptr;
}

void COrderListDialog::DeleteFocusedCondition() {
    AssertOnUiThread("COrderListDialog::DeleteFocusedCondition");
    const TConditionOrder* focused = FocusedCondition();
    if (focused == nullptr) return;
    // A copy: while the box is open the view's records may change.
    const TConditionOrder c = *focused;
    // The row goes only after the store has deleted the order; if the trader declines, it stays.
    if (m_pActions->DeleteCondition(c, this)) RemoveCondition(c.OrderID);
}

void COrderListDialog::SendFocusedCondition() {
    AssertOnUiThread("COrderListDialog::SendFocusedCondition");
    if (const TConditionOrder* c = FocusedCondition()) m_pActions->SendConditionNow(TConditionOrder(*c), this);
}

// Deletes all sent condition orders of the view, including those the current filter hides.
void COrderListDialog::ClearSentConditions() {
    AssertOnUiThread("COrderListDialog::ClearSentConditions");
    if (m_pActions == nullptr) return;
    std::vector<TConditionOrder> sent;
    for (const auto& [id, c] : m_Conditions)
        if (c.OrderStatus == CONDITION_STATUS_SENT) sent.push_back(c);
    if (sent.empty()) return;
    const std::vector<std::uint32_t> deleted = m_pActions->DeleteSentConditions(sent, this);
    if (deleted.empty()) return;
    // The result may hold fewer IDs than were asked for, so just these are dropped. RebuildRows
    // then refills the grid and the shown set in one go, instead of searching a row for each ID.
    for (std::uint32_t id : deleted) m_Conditions.erase(id);
    std::lock_guard lock(m_pGrid->Lock());
    RebuildRows();
}

// Fills a row from its copy and never from row.pOrder, so g_OrderMutex isn't needed here. Each
// column is chosen by definition, so the order and choice of columns are free.
void COrderListDialog::FillOrderRow(int gridRow, const TOrderRow& row) {
    const CTqxOrderField& o = row.shown;
    const char* format = m_pStore ? m_pStore->GetPriceFormat(o.InstrumentID) : nullptr;
    if (format == nullptr || *format == '\0') format = "%.4lf";
    CGridCtrl& g = *m_pGrid;
    for (const auto& entry : m_Layout.left) {
        if (!entry.second) continue;
        const int c = static_cast<int>(entry.first);
        switch (entry.second->uIndex) {
            case 0: g.SetItemTextGbk(gridRow, c, o.OrderRef); break;
            case 1: {
                std::string sysId(o.OrderSysID);
                // The system number can be padded with blanks: "   123" is shown as "123".
                sysId.erase(std::remove(sysId.begin(), sysId.end(), ' '), sysId.end());
                g.SetItemTextGbk(gridRow, c, sysId);
                break;
            }
            case 2: g.SetItemTextGbk(gridRow, c, o.UserID); break;
            case 3: g.SetItemTextGbk(gridRow, c, o.InvestorID); break;
            case 4: g.SetItemTextGbk(gridRow, c, o.InstrumentID); break;
            case 5:
                // The blanks set buy and sell apart within the column. Any direction other than
                // '0' is shown as a sell, in green.
                g.SetItemText(gridRow, c, o.Direction == '0' ? QStringLiteral("买   ") : QStringLiteral("   卖"));
                g.SetItemFgColour(gridRow, c, o.Direction == '0' ? kRed : kGreen);
                break;
            case 6:
                // For these two hedge flags the offset cell stays empty instead of naming an
                // offset.
                if (o.CombHedgeFlag[0] == '4' || o.CombHedgeFlag[0] == '5')
                    g.SetItemText(gridRow, c, QString());
                else
                    g.SetItemTextGbk(gridRow, c, GetOffsetFlagName(o.CombOffsetFlag[0]));
                break;
            // A price of 0 is shown as an empty cell, not as a price.
            case 7: g.SetItemText(gridRow, c, o.LimitPrice == 0 ? QString() : Price(format, o.LimitPrice)); break;
            case 8: g.SetItemText(gridRow, c, Number(o.VolumeTotalOriginal)); break;
            case 9: g.SetItemText(gridRow, c, Number(o.VolumeTotal)); break;
            case 10: g.SetItemText(gridRow, c, Number(o.TradedVolume)); break;
            case 11: g.SetItemTextGbk(gridRow, c, o.InsertTime); break;
            case 12: g.SetItemTextGbk(gridRow, c, GetHedgeFlagName(o.CombHedgeFlag[0])); break;
            case 13: g.SetItemTextGbk(gridRow, c, o.ClientID); break;
            case 14: {
                const char* name = m_pStore ? m_pStore->GetExchangeName(o.ExchangeID) : nullptr;
                g.SetItemTextGbk(gridRow, c, name ? name : o.ExchangeID);
                break;
            }
            case 15: g.SetItemTextGbk(gridRow, c, o.UpdateTime); break;
            case 16:
                // The average price per lot, turnover over lots: 7001 over 2 lots gives 3500.5.
                // Below one traded lot there is nothing to divide by, so 0 is shown.
                g.SetItemText(gridRow, c, o.TradedVolume < 1 ? QStringLiteral("0")
                                                             : Price(format, o.TradeTurnover / o.TradedVolume));
                break;
            case 17:
                g.SetItemTextGbk(gridRow, c, GetOrderStatusName(o.OrderStatus));
                // Set on each fill, so an order that goes from '4' to another status loses its
                // blue.
                g.SetItemFgColour(gridRow, c,
                                  o.OrderStatus == '4' ? kBlue : o.OrderStatus == '6' ? kRed : kBlack);
                break;
            // Converted from UTF-8, unlike the neighbouring texts, which go in as GBK.
            case 18: g.SetItemText(gridRow, c, QString::fromUtf8(o.StatusMsg)); break;
            // The number FindRow and RowNumberAt look for; its format must stay that of Number.
            case 19: g.SetItemText(gridRow, c, Number(row.nRowID)); break;
            case 20:
                // An arbitrage number takes precedence; the contract text is used when the number
                // is 0.
                if (o.ArbitrageID != 0)
                    g.SetItemText(gridRow, c, Number(o.ArbitrageID));
                else
                    g.SetItemTextGbk(gridRow, c, o.ArbiContractID);
                break;
            case 21: g.SetItemTextGbk(gridRow, c, GetOrderPriceTypeName(o.OrderPriceType)); break;
            case 22:
                // The volume condition matters only under time condition '1': there '1' means FAK
                // and any other value FOK. All other time conditions show as none.
                g.SetItemText(gridRow, c, o.TimeCondition != '1' ? QStringLiteral("无")
                                          : o.VolumeCondition == '1' ? QStringLiteral("FAK")
                                                                     : QStringLiteral("FOK"));
                break;
            default: break;
        }
    }
}

// Creates a view for each mode, all working on the pane's one row table and one set of actions.
COrderListPaneWnd::COrderListPaneWnd(CSystemData* store, QWidget* parent)
    : QTabWidget(parent), m_Actions(store, m_Table) {
    setObjectName(QStringLiteral("orderListPane"));
    // The order thread's news of a row is handled on the UI thread; a queued call to a pane
    // that is gone is dropped.
    m_Table.SetRowEvent([this](int nRowID, int kind) {
        // Must stay a queued call: AssignOrderRows raises the event with the order and table
        // mutexes held, and handling it can send a replacement order, which belongs on the UI
        // thread without those locks.
        QMetaObject::invokeMethod(this, [this, nRowID, kind] { m_Actions.OnOrderRowEvent(nRowID, kind); },
                                  Qt::QueuedConnection);
    });
    // Views are added in mode order, so a tab's index equals its mode. addTab makes the pane the
    // owner of the view.
    for (int mode = 0; mode < ORDER_DIALOG_MODE_COUNT; ++mode) {
        m_Views[mode] = new COrderListDialog(mode, store, &m_Actions, &m_Table);
        addTab(m_Views[mode], QString::fromUtf8(g_OrderDialogTypes[mode].title));
    }
}

// Null for a mode out of range, so callers can pass an unchecked number but must check the result.
COrderDialog* COrderListPaneWnd::GetView(int mode) {
    if (mode < 0 || mode >= ORDER_DIALOG_MODE_COUNT) return nullptr;
    return m_Views[mode];
}

void COrderListPaneWnd::focusInEvent(QFocusEvent* event) {
    QTabWidget::focusInEvent(event);
    // Hands the focus on to the view of the current tab; without a current tab it stays with the
    // pane.
    if (QWidget* view = currentWidget()) view->setFocus();
}
