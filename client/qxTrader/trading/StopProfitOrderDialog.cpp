/*
 * Shows either the stop-profit parameters or the orders made from them, in one grid above a strip
 * of buttons; the kind is fixed at construction. Columns come from a saved layout, and m_Kinds
 * gives the definition number of each, so code looks a column up with ColumnOf and copes with -1
 * when it is not shown. Parameters are kept as copies in m_Params and changed row by row, while
 * orders are shared records in m_Orders and the grid is refilled through ApplyFilter.
 * OnInitialUpdate has to succeed before the list shows anything; later changes arrive as window
 * messages. Grid rows count the title as row 0, Qt's model rows do not, hence the +1 and -1.
 */
#include "trading/StopProfitOrderDialog.h"

#include <glog/logging.h>

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "boards/BoardGrid.h"
#include "boards/qxTraderView.h"
#include "core/CodeNames.h"
#include "core/CoreGlobals.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "trading/OrderListPane.h"
#include "trading/StopProfitDlg.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// Matches no case in the fill methods, so a column without a definition stays empty.
constexpr unsigned kNoDefinition = UINT_MAX;
// Definition numbers of the columns that identify a row. They must agree with the cases in
// FillParamRow and FillOrderRow that write the instrument and the OrderID, as the rows are found
// again by these texts.
constexpr unsigned kParamKey = 1;   // "合约号"
constexpr unsigned kOrderKey = 19;  // "序列号"

// The numbers are the list indexes stored by CStopProfitDlg; one outside the lists gives an empty
// cell.
QString PriceKindName(int kind) {
    switch (kind) {
        case 0: return QStringLiteral("最新价");
        case 1: return QStringLiteral("挂价");
        case 2: return QStringLiteral("对价");
        default: return QString();
    }
}

QString StopProfitTypeName(int type) {
    return type == 0 ? QStringLiteral("开仓止盈止损") : type == 1 ? QStringLiteral("持仓止盈止损") : QString();
}

QString Text(const char* gbk) { return gbk != nullptr ? FromGbk(gbk) : QString(); }

// Compares raw bytes, including padding and whatever follows the end of a string. A difference
// there only causes a row to be filled once more; equal bytes do mean equal values.
bool SameParam(const TStopProfitParam& a, const TStopProfitParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Empty without a board, a selection or a display id. CStopProfitDlg then takes the store's first
// instrument.
QString QuoteBoardInstrument() {
    const CTqxInstrumentField* selected = g_pQuoteBoardView != nullptr ? g_pQuoteBoardView->SelectedInstrument() : nullptr;
    return selected != nullptr && selected->DisplayID != nullptr ? FromGbk(selected->DisplayID) : QString();
}

}  // namespace

CStopProfitOrderDialog::CStopProfitOrderDialog(int kind, CSystemData* store, QWidget* parent)
    : CMessageWnd<QWidget>(parent),
      m_nKind(kind == KIND_ORDERS ? KIND_ORDERS : KIND_PARAMS),
      m_pStore(store != nullptr ? store : g_pSystemData),
      m_pGrid(new CGridCtrl(this)),
      m_pStrip(new QWidget(this)) {
    AssertOnUiThread("CStopProfitOrderDialog");
    // Held as a replaceable function; OnCommand asks it at the moment the settings dialog is
    // opened.
    selectedInstrument = QuoteBoardInstrument;
    setObjectName(m_nKind == KIND_PARAMS ? QStringLiteral("stopProfitParams") : QStringLiteral("stopProfitOrders"));
    m_pGrid->setObjectName(QStringLiteral("grid1011"));
    m_pStrip->setObjectName(QStringLiteral("stopProfitButtons"));
    m_pStrip->setFixedHeight(20);
    // Under its tab bar the list needs no more room than the order lists beside it.
    m_pGrid->setMinimumHeight(24);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pGrid, 1);
    layout->addWidget(m_pStrip);
    BuildControls();

    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_pGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnCellClicked(index.row() + 1, index.column()); });
    connect(m_pGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnCellDoubleClicked(index.row() + 1, index.column()); });
    connect(m_pGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &CStopProfitOrderDialog::OnTitleClicked);
    m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(pos); });

    OnMessage(WM_STOP_PROFIT_ORDER_CHANGED,
              [this](WPARAM record, LPARAM kind) -> LRESULT { return OnStopProfitChanged(record, kind); });
    // The message names the grid whose settings changed, and those of other lists are ignored.
    OnMessage(WM_GRID_SETTINGS_CHANGED, [this](WPARAM kind, LPARAM) -> LRESULT {
        if (static_cast<int>(kind) == GridKind()) ReloadLayout();
        return 0;
    });
}

CStopProfitOrderDialog::~CStopProfitOrderDialog() {
    // The layout is empty until SetUpGrid has run; a list that was never set up has no widths to
    // save.
    if (!m_Layout.empty()) SaveWidths();
}

TGridKind CStopProfitOrderDialog::GridKind() const {
    return m_nKind == KIND_PARAMS ? GRID_STOP_PROFIT_PARAMS : GRID_STOP_PROFIT_ORDERS;
}

void CStopProfitOrderDialog::BuildControls() {
    // Everything entered in m_Controls can be found by Control() and is positioned by
    // PlaceControls().
    auto add = [this](QAbstractButton* control, int id, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        m_Controls[id] = control;
    };
    auto button = [&](int id, const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_pStrip);
        // Keeps Enter in a surrounding dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        add(b, id, name);
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    };
    if (m_nKind == KIND_PARAMS) {
        button(ID_RUN, "运行", "run");
        button(ID_STOP, "停止", "stop");
        button(ID_SET, "设置", "set");
    } else {
        const struct {
            int id;
            const char* text;
        } radios[] = {{FILTER_ALL, "全部"},
                      {FILTER_WAITING, "未触发"},
                      {FILTER_RESTING, "挂单"},
                      {FILTER_TRADED, "已成交"},
                      {FILTER_FINISHED, "已撤单/错单"}};
        for (const auto& r : radios) {
            auto* radio = new QRadioButton(QString::fromUtf8(r.text), m_pStrip);
            // All radios share the strip as parent and so exclude each other. The first state
            // matches the full list shown at the start.
            radio->setChecked(r.id == FILTER_ALL);
            add(radio, r.id, "");
            radio->setObjectName(QStringLiteral("filter%1").arg(r.id));
            const int id = r.id;
            connect(radio, &QRadioButton::clicked, this, [this, id] { SetFilter(id); });
        }
    }
    button(ID_DELETE, "删除", "delete");
    PlaceControls();
}

void CStopProfitOrderDialog::PlaceControls() {
    // x of each control in the strip, 80 wide; a wider text pushes the rest along.
    static const std::map<int, int> kParams = {{ID_RUN, 85}, {ID_STOP, 185}, {ID_SET, 285}, {ID_DELETE, 385}};
    static const std::map<int, int> kOrders = {{FILTER_ALL, 5},      {FILTER_WAITING, 85}, {FILTER_RESTING, 165},
                                               {FILTER_TRADED, 245}, {FILTER_FINISHED, 325}, {ID_DELETE, 425}};
    const auto& places = m_nKind == KIND_PARAMS ? kParams : kOrders;
    // Sorted by position rather than id, because each control's place depends on the right edge of
    // the one before it.
    std::vector<std::pair<int, QAbstractButton*>> ordered;
    for (const auto& [id, control] : m_Controls)
        if (const auto place = places.find(id); place != places.end()) ordered.emplace_back(place->second, control);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int right = 0;
    for (const auto& [x0, control] : ordered) {
        // A control stands at its table position or 5 pixels after its neighbour, whichever is
        // further right. With all order controls 80 wide, the first covers 5 to 85, so the second
        // moves from 85 to 90 and the third from 165 to 175; the delete button ends up at 430
        // instead of 425.
        const int x = std::max(x0, right > 0 ? right + 5 : 0);
        const int width = std::max(80, control->sizeHint().width());
        control->setGeometry(x, 0, width, 20);
        right = x + width;
    }
}

void CStopProfitOrderDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

QAbstractButton* CStopProfitOrderDialog::Control(int id) const {
    const auto found = m_Controls.find(id);
    return found != m_Controls.end() ? found->second : nullptr;
}

int CStopProfitOrderDialog::ColumnOf(unsigned definition) const {
    for (std::size_t c = 0; c < m_Kinds.size(); ++c)
        if (m_Kinds[c] == definition) return static_cast<int>(c);
    return -1;
}

// Drops all rows and rebuilds the columns, so the caller has to fill the grid again. False means
// the layout gave no columns.
bool CStopProfitOrderDialog::SetUpGrid() {
    std::lock_guard grid(m_pGrid->Lock());
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(0);
    // Old rows go before the columns change, since their cells were filled for the previous
    // layout.
    m_pGrid->SetRowCount(1);
    m_Layout.clear();
    OpenGridLayout(GridKind(), m_Layout, *m_pGrid);
    m_Kinds = LayoutKinds(m_Layout, kNoDefinition);
    if (m_Kinds.empty()) return false;
    // Definition 0 is the check box only in the parameter list; in the order list the same number
    // is an order id.
    if (m_nKind == KIND_PARAMS) {
        if (const int check = ColumnOf(0); check >= 0) {
            // Done after the layout is opened, to replace the title and width it gave this column.
            // The box in the title row serves OnTitleClicked.
            m_pGrid->SetItemText(0, check, QString());
            m_pGrid->SetCheck(0, check, false);
            m_pGrid->SetColumnWidth(check, 25);
        }
    }
    return true;
}

// Returns -1 without a store or columns, and 0 once the list is filled, even if it has no rows.
int CStopProfitOrderDialog::OnInitialUpdate() {
    AssertOnUiThread("CStopProfitOrderDialog::OnInitialUpdate");
    if (m_pStore == nullptr || !SetUpGrid()) return -1;
    if (m_nKind == KIND_PARAMS) {
        OnStopProfitChanged(0, -1);
    } else {
        // The index shares the store's records, so later changes to an order are seen by
        // ApplyFilter without a new lookup.
        for (const auto& order : m_pStore->GetStopProfitOrders()) m_Orders[order->OrderID] = order;
        ApplyFilter();
    }
    m_pGrid->FlushNow();
    return 0;
}

void CStopProfitOrderDialog::ReloadLayout() {
    AssertOnUiThread("CStopProfitOrderDialog::ReloadLayout");
    if (!SetUpGrid()) return;
    if (m_nKind == KIND_PARAMS) {
        // Rebuilt from the copies in m_Params without asking the store. The rows are new, so their
        // check marks start cleared.
        std::lock_guard grid(m_pGrid->Lock());
        // The index's first parameter ends in the last row, as new ones come on top.
        for (const auto& [id, param] : m_Params) {
            m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
            FillParamRow(1, param);
        }
    } else {
        ApplyFilter();
    }
    m_pGrid->FlushNow();
}

// --- Kind 0: the parameters --------------------------------------------------------------

int CStopProfitOrderDialog::ParamRow(const std::string& instrument) const {
    const int column = ColumnOf(kParamKey);
    if (column < 0) return -1;
    const QString key = FromGbk(instrument);
    for (int row = 1; row < m_pGrid->GetRowCount(); ++row)
        if (m_pGrid->GetItemText(row, column) == key) return row;
    return -1;
}

void CStopProfitOrderDialog::FillParamRow(int row, const TStopProfitParam& p) {
    for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
        QString text;
        switch (m_Kinds[static_cast<std::size_t>(c)]) {
            case 0:
                // A box is created only where the cell has none yet, so refreshing a row keeps the
                // user's mark.
                if (!(m_pGrid->GetItemFlags(row, c) & GRID_CELL_CHECK)) m_pGrid->SetCheck(row, c, false);
                break;
            case 1: text = FromGbk(p.InstrumentID); break;
            case 2: text = p.Running != 0 ? QStringLiteral("运行") : QStringLiteral("停止"); break;
            case 3: text = StopProfitTypeName(p.StopProfitType); break;
            case 4:
                text = p.StopProfitPriceType == 0   ? QStringLiteral("成交均价")
                       : p.StopProfitPriceType == 1 ? QStringLiteral("持仓均价")
                                                    : QString();
                break;
            case 5: text = QString::number(p.FixedTick); break;
            case 6: text = QString::number(p.MoveTick); break;
            case 7: text = QString::number(p.StopTick); break;
            case 8: text = PriceKindName(p.TrigerPriceType); break;
            case 9: text = PriceKindName(p.OrderPriceType); break;
            case 10: text = QString::number(p.SendTick); break;
            default: break;
        }
        m_pGrid->SetItemText(row, c, text);
        m_pGrid->SetItemFormat(row, c, Qt::AlignCenter);
    }
}

// Ascending, and without the title row, whose box merely switches the others. With the check
// column not shown the result is empty, and the commands ask for a selection.
std::vector<int> CStopProfitOrderDialog::CheckedRows() const {
    std::vector<int> rows;
    const int column = ColumnOf(0);
    for (int row = 1; row < m_pGrid->GetRowCount() && column >= 0; ++row)
        if (m_pGrid->GetCheck(row, column)) rows.push_back(row);
    return rows;
}

bool CStopProfitOrderDialog::Ask(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setWindowModality(Qt::ApplicationModal);
    // Only Yes counts; closing the box in another way is a refusal.
    return box.exec() == QMessageBox::Yes;
}

// Applies one state to all checked rows after a question. The store is changed first and the row
// is then filled from what the store returns, so the list shows the state really filed.
void CStopProfitOrderDialog::RunOrStop(bool run) {
    const std::vector<int> rows = CheckedRows();
    if (rows.empty()) {
        ShowMessageBox(this, run ? QStringLiteral("请勾选需要运行的止盈止损策略！") : QStringLiteral("请勾选需要停止的止盈止损策略！"));
        return;
    }
    if (!Ask(run ? QStringLiteral("是否运行勾选的止盈止损策略？") : QStringLiteral("是否停止勾选的止盈止损策略？"),
             run ? QStringLiteral("运行止盈止损策略") : QStringLiteral("停止止盈止损策略")))
        return;
    const int column = ColumnOf(kParamKey);
    if (column < 0) return;
    std::lock_guard grid(m_pGrid->Lock());
    for (int row : rows) {
        const std::string instrument = ToGbk(m_pGrid->GetItemText(row, column));
        // A parameter the store does not accept the change for keeps its row as it was, and the
        // others go on.
        if (m_pStore->SetStopProfitParamRunning(instrument.c_str(), run) != 0) continue;
        if (const auto param = m_pStore->GetStopProfitParam(instrument.c_str())) {
            // The copy is renewed too, so the next change notice finds it equal and leaves the row
            // alone.
            m_Params[instrument] = *param;
            FillParamRow(row, *param);
        }
    }
}

void CStopProfitOrderDialog::DeleteParams() {
    const std::vector<int> rows = CheckedRows();
    if (rows.empty()) {
        ShowMessageBox(this, QStringLiteral("请勾选需要删除的止盈止损策略！"));
        return;
    }
    if (!Ask(QStringLiteral("是否删除勾选的止盈止损策略？"), QStringLiteral("删除止盈止损策略"))) return;
    const int column = ColumnOf(kParamKey);
    if (column < 0) return;
    std::lock_guard grid(m_pGrid->Lock());
    // From the bottom up, as a deleted row moves those below it. With rows 2 and 4 checked,
    // removing 2 first would turn 4 into 3.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string instrument = ToGbk(m_pGrid->GetItemText(*row, column));
        m_pStore->DeleteStopProfitParam(instrument.c_str());
        m_Params.erase(instrument);
        m_pGrid->DeleteRow(*row);
    }
    // Row numbers have changed, so the remembered click no longer names a parameter.
    m_nClickedRow = -1;
}

void CStopProfitOrderDialog::OpenParamDialog(const QString& instrument) {
    CStopProfitDlg dialog(instrument, this, m_pStore);
    // Without a frame no notice comes back: the list reads the store itself.
    if (dialog.exec() == QDialog::Accepted) OnStopProfitChanged(0, -1);
}

// --- Kind 1: the orders ------------------------------------------------------------------

void CStopProfitOrderDialog::FillOrderRow(int row, const TStopProfitOrder& o) {
    const char* format = m_pStore->GetPriceFormat(o.InstrumentID);
    // The fallback prints four decimals, so 3512.5 becomes "3512.5000". Any format from the store
    // has to take exactly one double.
    if (format == nullptr || *format == '\0') format = "%.4lf";
    for (int c = 0; c < static_cast<int>(m_Kinds.size()); ++c) {
        QString text;
        switch (m_Kinds[static_cast<std::size_t>(c)]) {
            case 0: text = FromGbk(o.OpenOrderSysID).trimmed(); break;
            case 1: text = FromGbk(o.CloseOrderSysID).trimmed(); break;
            case 2: text = FromGbk(o.InstrumentID); break;
            case 3: text = Text(GetDirectionName(o.Direction)); break;
            case 4: text = Text(GetOffsetFlagName(o.OffsetFlag)); break;
            case 5: text = StopProfitTypeName(o.Param.StopProfitType); break;
            case 6: {
                char price[64];
                std::snprintf(price, sizeof price, format, o.Price);
                text = QString::fromLatin1(price);
                break;
            }
            case 7: text = QString::number(o.Volume); break;
            case 8:
                // Until the order is sent its own waiting state is shown; after that the status of
                // the order sent for it.
                text = o.OrderStatus == CONDITION_STATUS_WAITING ? QStringLiteral("未触发")
                                                                 : Text(GetOrderStatusName(o.OrderSysStatus));
                break;
            case 9: text = QString::number(o.Param.FixedTick); break;
            case 10: text = QString::number(o.Param.MoveTick); break;
            case 11: text = QString::number(o.Param.StopTick); break;
            case 12: text = PriceKindName(o.Param.TrigerPriceType); break;
            case 13: text = PriceKindName(o.Param.OrderPriceType); break;
            case 14: text = QString::number(o.Param.SendTick); break;
            case 15: text = Text(GetHedgeFlagName(o.HedgeFlag)); break;
            case 16: text = FromGbk(o.AccountID); break;
            case 17: {
                const char* name = m_pStore->GetExchangeName(o.ExchangeID);
                text = name != nullptr ? FromGbk(name) : QStringLiteral("未知");
                break;
            }
            case 18: text = FromGbk(o.TrigTime); break;
            case 19: text = QString::number(o.OrderID); break;
            default: break;
        }
        m_pGrid->SetItemText(row, c, text);
        m_pGrid->SetItemFormat(row, c, Qt::AlignCenter);
    }
}

// OrderSysStatus counts only once the order was sent, so a waiting order appears under
// FILTER_WAITING and FILTER_ALL alone. A sent order with '4' or '6' is resting, '5' traded, and
// other codes finished, except '0', which shows under FILTER_ALL only.
bool CStopProfitOrderDialog::PassesFilter(const TStopProfitOrder& o) const {
    const bool sent = o.OrderStatus == CONDITION_STATUS_SENT;
    const char s = o.OrderSysStatus;
    switch (m_nFilter) {
        case FILTER_WAITING: return o.OrderStatus == CONDITION_STATUS_WAITING;
        case FILTER_RESTING: return sent && (s == '4' || s == '6');
        case FILTER_TRADED: return sent && s == '5';
        case FILTER_FINISHED: return sent && s != '0' && s != '4' && s != '5' && s != '6';
        default: return true;
    }
}

// Refills the whole order grid from m_Orders; every change to an order or to the filter ends here.
void CStopProfitOrderDialog::ApplyFilter() {
    // Copies taken under the store's lock: the engine and the order thread write the records.
    std::vector<TStopProfitOrder> shown;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_StopProfitOrderLock);
        for (const auto& [id, order] : m_Orders)
            if (PassesFilter(*order)) shown.push_back(*order);
    }
    // Taken after the store's order lock is released, so the two are not held together by this
    // method while it fills.
    std::lock_guard grid(m_pGrid->Lock());
    const int count = static_cast<int>(shown.size());
    // Rows are reused instead of deleted: the count is adjusted and each cell overwritten. With
    // OrderIDs 5, 7 and 9 shown, they go to rows 3, 2 and 1.
    m_pGrid->SetRowCount(1 + count);
    // Ascending from the last row up: the highest OrderID on top.
    for (int i = 0; i < count; ++i) FillOrderRow(count - i, shown[static_cast<std::size_t>(i)]);
}

void CStopProfitOrderDialog::SetFilter(int filter) {
    AssertOnUiThread("CStopProfitOrderDialog::SetFilter");
    // ID_DELETE is in m_Controls as well and would pass the lookup, so it is excluded by name.
    if (m_nKind != KIND_ORDERS || Control(filter) == nullptr || filter == ID_DELETE) return;
    // Needed when the filter is set from code. It does not emit `clicked`, so this method is not
    // entered again.
    Control(filter)->setChecked(true);
    m_nFilter = filter;
    ApplyFilter();
}

// Finds the order through the OrderID text of the current row, so it does nothing while that
// column is not in the layout.
void CStopProfitOrderDialog::DeleteFocusedOrder() {
    const QModelIndex focus = m_pGrid->currentIndex();
    const int column = ColumnOf(kOrderKey);
    if (!focus.isValid() || column < 0) return;
    bool ok = false;
    // A text that is no number clears `ok` and ends the method, rather than looking up order 0.
    const auto id = static_cast<std::uint32_t>(m_pGrid->GetItemText(focus.row() + 1, column).toUInt(&ok));
    const auto found = ok ? m_Orders.find(id) : m_Orders.end();
    if (found == m_Orders.end()) return;
    // The store deletes only a waiting order, in one step with the engine's send.
    if (m_pStore->DeleteStopProfitOrder(id) != 0) {
        ShowMessageBox(this, QStringLiteral("已触发的止盈止损策略单不能删除！"));
        // The refusal shows that the order has moved on, so the list is filled again with its
        // present status.
        ApplyFilter();
        return;
    }
    // Index and row are removed together, only after the store has agreed; no refill is needed.
    m_Orders.erase(found);
    std::lock_guard grid(m_pGrid->Lock());
    m_pGrid->DeleteRow(focus.row() + 1);
}

// --- Both ---------------------------------------------------------------------------------

LRESULT CStopProfitOrderDialog::OnStopProfitChanged(WPARAM record, LPARAM kind) {
    AssertOnUiThread("CStopProfitOrderDialog::OnStopProfitChanged");
    // kind -1: the list reads every parameter itself (at start, after the dialog).
    if (kind != -1 && record == 0) return -1;
    if (m_nKind == KIND_PARAMS) {
        if (kind == STOP_PROFIT_ORDER_CHANGED) return 0;
        // The store hands out copies only: the changed one is found among them.
        std::lock_guard grid(m_pGrid->Lock());
        for (const TStopProfitParam& param : m_pStore->GetStopProfitParams()) {
            const std::string id(param.InstrumentID);
            const auto shown = m_Params.find(id);
            // Stays -1 for an unchanged parameter, and for a changed one whose row cannot be
            // found; the fill below is then skipped.
            int row = -1;
            if (shown == m_Params.end()) {
                m_Params.emplace(id, param);
                // New parameters go directly under the title; -1 is passed when the title is the
                // only row. Either way the new row is number 1.
                m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
                row = 1;
            } else if (!SameParam(shown->second, param)) {
                shown->second = param;
                row = ParamRow(id);
            }
            if (row > 0) FillParamRow(row, param);
        }
        return 0;
    }
    if (kind != STOP_PROFIT_ORDER_CHANGED) return 0;
    const auto* changed = reinterpret_cast<const TStopProfitOrder*>(record);
    std::uint32_t id;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pStore->m_StopProfitOrderLock);
        id = changed->OrderID;
    }
    const auto shown = m_Orders.find(id);
    // Compared by address, not only by id: another record under the same OrderID has to replace
    // the one in the index.
    if (shown == m_Orders.end() || shown->second.get() != changed) {
        // A record the store no longer files (deleted meanwhile) is not shown again.
        std::shared_ptr<TStopProfitOrder> filed;
        for (const auto& order : m_pStore->GetStopProfitOrders())
            if (order.get() == changed) filed = order;
        if (!filed) return 0;
        // Stores the store's own shared pointer, which keeps the record alive for as long as the
        // list refers to it.
        m_Orders[id] = filed;
    }
    ApplyFilter();
    return 0;
}

// Takes the ids of the strip's buttons and, for parameters, of the context menu entry. In the
// order list everything but the deletion is ignored.
void CStopProfitOrderDialog::OnCommand(int id) {
    AssertOnUiThread("CStopProfitOrderDialog::OnCommand");
    if (m_nKind == KIND_ORDERS) {
        if (id == ID_DELETE) DeleteFocusedOrder();
        return;
    }
    switch (id) {
        case ID_RUN: RunOrStop(true); break;
        case ID_STOP: RunOrStop(false); break;
        case ID_SET: OpenParamDialog(selectedInstrument ? selectedInstrument() : QString()); break;
        case ID_DELETE: DeleteParams(); break;
        case ID_MODIFY_PARAM: {
            const int column = ColumnOf(kParamKey);
            // The remembered row is tested again, because rows may have been removed since the
            // click; -1 means none was clicked.
            if (column >= 0 && m_nClickedRow >= 1 && m_nClickedRow < m_pGrid->GetRowCount())
                OpenParamDialog(m_pGrid->GetItemText(m_nClickedRow, column));
            break;
        }
        default: break;
    }
}

void CStopProfitOrderDialog::OnCellClicked(int row, int column) {
    if (m_nKind != KIND_PARAMS || row < 1 || row >= m_pGrid->GetRowCount()) return;
    m_nClickedRow = row;
    // A click elsewhere in the row only remembers it; the mark changes in the check column alone.
    if (column == ColumnOf(0)) m_pGrid->SetCheck(row, column, !m_pGrid->GetCheck(row, column));
}

void CStopProfitOrderDialog::OnTitleClicked(int column) {
    if (m_nKind != KIND_PARAMS || column != ColumnOf(0)) return;
    const bool check = !m_pGrid->GetCheck(0, column);
    std::lock_guard grid(m_pGrid->Lock());
    // Starts at 0 so that the title's own box changes too; the next click then does the opposite.
    for (int row = 0; row < m_pGrid->GetRowCount(); ++row) m_pGrid->SetCheck(row, column, check);
}

// On an order it deletes that order. On a parameter it switches between running and stopped, with
// the same question as the buttons.
void CStopProfitOrderDialog::OnCellDoubleClicked(int row, int column) {
    (void)column;
    if (row < 1 || row >= m_pGrid->GetRowCount()) return;
    if (m_nKind == KIND_ORDERS) {
        // DeleteFocusedOrder works on the current index, so the row is made current first.
        m_pGrid->setCurrentIndex(m_pGrid->model()->index(row - 1, 0));
        DeleteFocusedOrder();
        return;
    }
    const int check = ColumnOf(0);
    const int state = ColumnOf(2);
    // Set rather than toggled, because the click before a double click may already have changed
    // the mark. Other checked rows are included in the action that follows.
    if (check >= 0) m_pGrid->SetCheck(row, check, true);
    // The direction comes from the row double-clicked and is applied to all checked rows. The text
    // compared must remain the one FillParamRow writes; with no state column the answer is to run.
    RunOrStop(state < 0 || m_pGrid->GetItemText(row, state) != QStringLiteral("运行"));
}

QMenu* CStopProfitOrderDialog::ContextMenu(const QPoint& pos, bool popup) {
    TListMenu items;
    items.exportName = m_nKind == KIND_PARAMS ? QStringLiteral("止盈止损策略参数") : QStringLiteral("止盈止损策略单");
    items.gridKind = GridKind();
    items.reload = [this] { ReloadLayout(); };
    const QModelIndex at = m_pGrid->indexAt(pos);
    // The entry for changing a parameter is offered only over a row, and the row is remembered now
    // because the command reads it later.
    if (m_nKind == KIND_PARAMS && at.isValid()) {
        m_nClickedRow = at.row() + 1;
        items.extend = [this](QMenu& menu) {
            menu.addAction(QStringLiteral("修改策略参数"), this, [this] { OnCommand(ID_MODIFY_PARAM); });
        };
    }
    QMenu* menu = ShowListMenu(this, *m_pGrid, pos, items, popup);
    // The fitted widths are the layout's at once.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("自动调整列宽"))
            connect(action, &QAction::triggered, this, [this] { SaveWidths(); });
    return menu;
}

// A failed save is only logged, so it stops neither the menu action nor the destructor.
void CStopProfitOrderDialog::SaveWidths() {
    if (SaveGridWidths(GridKind(), m_Layout, *m_pGrid) != 0)
        LOG(ERROR) << "保存止盈止损列宽度到文件(" << GetGridLayoutPath(GridKind()) << ")失败";
}
