#include "trading/OrderListPane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CodeNames.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/TqxFields.h"
#include "trading/UpDownCtrl.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

struct TOrderDialogType {
    int mode;
    const char* title;  // UTF-8; the tab title
    int gridKind;       // -1: no grid of its own
    unsigned int seqDefinition;
};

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

QString Price(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

}  // namespace

TOrderStatusClass GetOrderStatusClass(char orderStatus) {
    switch (orderStatus) {
        case '0': return ORDER_CLASS_UNCONFIRMED;
        case '4':
        case '6': return ORDER_CLASS_RESTING;
        case '5': return ORDER_CLASS_TRADED;
        default: return ORDER_CLASS_FINISHED;
    }
}

int COrderRowTable::AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) {
    // The store writes its records under g_OrderMutex; every read of them here is a copy
    // taken under it, and the lists fill their cells from the copies.
    std::lock_guard<std::recursive_mutex> orders(g_OrderMutex);
    std::lock_guard lock(m_Mutex);
    std::size_t front = 0;
    std::size_t back = rows.size();
    const bool pending = m_nPendingModifications.load() > 0;
    for (const CBatchQueue::Item& item : batch) {
        auto* order = static_cast<CTqxOrderField*>(item.first);
        if (order == nullptr || front >= back) continue;
        auto found = m_ByOrder.find(order);
        if (found == m_ByOrder.end()) {
            TOrderRow& row = m_Rows.emplace_back();
            row.nRowID = static_cast<int>(m_Rows.size()) - 1;
            row.pOrder = order;
            row.shown = *order;
            row.statusClass = GetOrderStatusClass(order->OrderStatus);
            m_ByOrder.emplace(order, &row);
            rows[front++] = &row;
        } else {
            TOrderRow* row = found->second;
            row->shown = *order;
            if (item.second == 12) {
                // A failed cancel leaves the order as it was.
                if (m_RowEvent) m_RowEvent(row->nRowID, 12);
            } else {
                row->statusClass = GetOrderStatusClass(order->OrderStatus);
                const char status = order->OrderStatus;
                if (pending && (status == '7' || status == '8' || status == '5') && m_RowEvent)
                    m_RowEvent(row->nRowID, 0);
            }
            rows[--back] = row;
        }
    }
    // Items the out array had no room for leave gaps; close them so that the known rows follow
    // the new ones directly.
    if (front < back) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(front),
                                 rows.begin() + static_cast<std::ptrdiff_t>(back));
    return static_cast<int>(front);
}

CTqxOrderField* COrderRowTable::Order(int nRowID, unsigned char* statusClass) {
    std::lock_guard lock(m_Mutex);
    if (nRowID < 0 || static_cast<std::size_t>(nRowID) >= m_Rows.size()) return nullptr;
    const TOrderRow& row = m_Rows[static_cast<std::size_t>(nRowID)];
    if (statusClass != nullptr) *statusClass = row.statusClass;
    return row.pOrder;
}

std::vector<std::pair<int, CTqxOrderField*>> COrderRowTable::RowsOfClass(unsigned char statusClass) {
    std::vector<std::pair<int, CTqxOrderField*>> out;
    std::lock_guard lock(m_Mutex);
    for (const TOrderRow& row : m_Rows)
        if (row.statusClass == statusClass) out.emplace_back(row.nRowID, row.pOrder);
    return out;
}

COrderListDialog::COrderListDialog(int mode, CSystemData* store, COrderListActions* actions, QWidget* parent)
    : QWidget(parent), m_nMode(mode), m_pStore(store), m_pActions(actions), m_pGrid(new CGridCtrl(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pGrid);
    const TOrderDialogType& type = g_OrderDialogTypes[mode];
    m_pGrid->setObjectName(QStringLiteral("orderListGrid"));
    if (type.gridKind < 0) {
        m_pGrid->hide();
        return;
    }
    m_pGrid->SetDefaultRowHeight(24);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(0);
    m_pGrid->SetRowCount(1);
    OpenGridLayout(static_cast<TGridKind>(type.gridKind), m_Layout, *m_pGrid);
    m_nSeqColumn = FindLayoutColumn(m_Layout, type.seqDefinition);
    m_pGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowMenu(pos); });
    if (m_pActions == nullptr || (mode != ORDERS_UNTRADED && mode != ORDERS_ALL)) return;

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(3, 0, 3, 0);
    auto* cancel = new QPushButton(QStringLiteral("撤单"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* cancelAll = new QPushButton(QStringLiteral("全撤"), this);
    cancelAll->setObjectName(QStringLiteral("cancelAllButton"));
    for (QPushButton* b : {cancel, cancelAll}) {
        b->setFixedHeight(20);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelFocused(); });
    connect(cancelAll, &QPushButton::clicked, this, [this] { m_pActions->CancelAllOrder(this); });
    connect(m_pGrid, &QAbstractItemView::doubleClicked, this, [this] { CancelFocused(); });
    connect(m_pGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        BeginEdit(index.row() + m_pGrid->GetFixedRowCount(), index.column() + m_pGrid->GetFixedColumnCount());
    });

    m_pEditor = new QLineEdit(m_pGrid->viewport());
    m_pEditor->setObjectName(QStringLiteral("orderListEditor"));
    m_pEditor->hide();
    m_pSpin = new CUpDownCtrl(m_pGrid->viewport());
    m_pSpin->hide();
    connect(m_pEditor, &QLineEdit::editingFinished, this, [this] { EndEdit(); });
    connect(m_pSpin, &CUpDownCtrl::DeltaPos, this, [this](int delta) { StepEdit(delta); });
}

int COrderListDialog::RowNumberAt(int gridRow) const {
    if (m_nSeqColumn < 0 || gridRow < 1 || gridRow >= m_pGrid->GetRowCount()) return -1;
    bool ok = false;
    const int number = m_pGrid->GetItemText(gridRow, m_nSeqColumn).toInt(&ok);
    return ok ? number : -1;
}

void COrderListDialog::CancelFocused() {
    AssertOnUiThread("COrderListDialog::CancelFocused");
    if (m_pActions == nullptr) return;
    const QModelIndex current = m_pGrid->currentIndex();
    if (!current.isValid()) return;
    int number;
    {
        std::lock_guard lock(m_pGrid->Lock());
        number = RowNumberAt(current.row() + m_pGrid->GetFixedRowCount());
    }
    if (number >= 0) m_pActions->CancelRow(number, this);
}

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
    if (number < 0 || entry == m_Layout.left.end() || !entry->second) return false;
    const unsigned definition = entry->second->uIndex;
    if (!m_pActions->CanModify(number, definition, m_dEditTick, m_pEditFormat)) return false;
    m_nEditRowID = number;
    m_uEditDefinition = definition;
    m_EditBefore = text;
    m_pGrid->FlushNow();
    const QModelIndex index = m_pGrid->model()->index(gridRow - m_pGrid->GetFixedRowCount(),
                                                      column - m_pGrid->GetFixedColumnCount());
    QRect cell = m_pGrid->visualRect(index);
    const int spinWidth = m_pSpin->sizeHint().width();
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

void COrderListDialog::StepEdit(int delta) {
    if (m_nEditRowID < 0 || delta == 0) return;
    QString text;
    if (m_uEditDefinition == 7) {
        double price = m_pEditor->text().toDouble() + (delta < 0 ? m_dEditTick : -m_dEditTick);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, m_pEditFormat, std::max(0.0, price));
        text = QString::fromLatin1(buffer);
    } else {
        text = QString::number(std::max(0, m_pEditor->text().toInt() + (delta < 0 ? 1 : -1)));
    }
    m_pEditor->setText(text);
    m_pEditor->end(false);
}

void COrderListDialog::EndEdit() {
    if (m_nEditRowID < 0) return;
    // Forgotten first: hiding the editor ends the edit a second time.
    const int number = m_nEditRowID;
    m_nEditRowID = -1;
    const QString after = m_pEditor->text();
    m_pEditor->hide();
    m_pSpin->hide();
    m_pGrid->setFocus();
    m_pActions->Modify(number, m_uEditDefinition, m_EditBefore, after, this);
}

void COrderListDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_nEditRowID >= 0) EndEdit();
}

void ShowListMenu(QWidget* owner, CGridCtrl& grid, const QPoint& pos, const QString& exportName) {
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CGridCtrl* target = &grid;
    menu->addAction(QStringLiteral("自动调整列宽"), owner, [target] { target->AutoSizeColumns(); });
    if (!exportName.isEmpty()) {
        QAction* exportList = menu->addAction(QStringLiteral("导出列表"), owner, [owner, target, exportName] {
            ExportGridWithDialog(owner, *target, exportName);
        });
        exportList->setEnabled(grid.IsExportDone());
    }
    menu->popup(grid.viewport()->mapToGlobal(pos));
}

void COrderListDialog::ShowMenu(const QPoint& pos) {
    const bool exportable = m_nMode != ORDERS_RFQ && m_nMode != ORDERS_STOP_PROFIT;
    ShowListMenu(this, *m_pGrid, pos, exportable ? QString::fromUtf8(g_OrderDialogTypes[m_nMode].title) : QString());
}

void COrderListDialog::AutoFit() { m_pGrid->AutoSizeColumns(); }

void COrderListDialog::Export() {
    if (m_nMode == ORDERS_RFQ || m_nMode == ORDERS_STOP_PROFIT) return;
    ExportGridWithDialog(this, *m_pGrid, QString::fromUtf8(g_OrderDialogTypes[m_nMode].title));
}

bool COrderListDialog::PassesOrderFilter(const TOrderRow& row) const {
    if (m_nMode == ORDERS_UNTRADED)
        return row.statusClass == ORDER_CLASS_UNCONFIRMED || row.statusClass == ORDER_CLASS_RESTING;
    return m_nMode == ORDERS_ALL;
}

int COrderListDialog::FindRow(int number) const {
    if (m_nSeqColumn < 0) return -1;
    const QString key = Number(number);
    const int rowCount = m_pGrid->GetRowCount();
    for (int r = 1; r < rowCount; ++r)
        if (m_pGrid->GetItemText(r, m_nSeqColumn) == key) return r;
    return -1;
}

void COrderListDialog::InsertOrderRow(const TOrderRow& row) {
    m_Shown.insert(row.nRowID);
    m_pGrid->InsertRow(QString(), m_pGrid->GetRowCount() > 1 ? 1 : -1);
    FillOrderRow(1, row);
}

int COrderListDialog::UpdateOrderRows(TOrderRow* const* rows, int count, int newRows) {
    if (m_nMode != ORDERS_UNTRADED && m_nMode != ORDERS_ALL) return 0;
    {
        std::lock_guard lock(m_pGrid->Lock());
        for (int i = 0; i < newRows; ++i)
            if (PassesOrderFilter(*rows[i])) InsertOrderRow(*rows[i]);
        for (int i = count - 1; i >= newRows; --i) {
            const TOrderRow& row = *rows[i];
            const bool passes = PassesOrderFilter(row);
            if (m_Shown.count(row.nRowID) == 0) {
                if (passes) InsertOrderRow(row);
                continue;
            }
            const int gridRow = FindRow(row.nRowID);
            if (gridRow < 0) continue;
            if (passes) {
                FillOrderRow(gridRow, row);
            } else {
                m_Shown.erase(row.nRowID);
                m_pGrid->DeleteRow(gridRow);
            }
        }
    }
    return 0;  // the grid repaints itself once the changes are in
}

int COrderListDialog::UpdateStopProfitOrders(const CBatchQueue::Batch& batch) {
    if (m_pStore == nullptr) return 0;
    // Copied under the order lock, handed to the store after it: its stop-profit lock comes
    // first in the lock order, and it writes its own records under that lock.
    for (const CBatchQueue::Item& item : batch) {
        if (item.first == nullptr || item.second != 0) continue;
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
        ref[sizeof ref - 1] = user[sizeof user - 1] = sysID[sizeof sysID - 1] = '\0';
        m_pStore->UpdateStopProfitClose(ref, user, sysID, status);
    }
    return 0;
}

int COrderListDialog::UpdateQuoteRows(const CBatchQueue::Item*, int) { return 0; }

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
                sysId.erase(std::remove(sysId.begin(), sysId.end(), ' '), sysId.end());
                g.SetItemTextGbk(gridRow, c, sysId);
                break;
            }
            case 2: g.SetItemTextGbk(gridRow, c, o.UserID); break;
            case 3: g.SetItemTextGbk(gridRow, c, o.InvestorID); break;
            case 4: g.SetItemTextGbk(gridRow, c, o.InstrumentID); break;
            case 5:
                g.SetItemText(gridRow, c, o.Direction == '0' ? QStringLiteral("买   ") : QStringLiteral("   卖"));
                g.SetItemFgColour(gridRow, c, o.Direction == '0' ? kRed : kGreen);
                break;
            case 6:
                if (o.CombHedgeFlag[0] == '4' || o.CombHedgeFlag[0] == '5')
                    g.SetItemText(gridRow, c, QString());
                else
                    g.SetItemTextGbk(gridRow, c, GetOffsetFlagName(o.CombOffsetFlag[0]));
                break;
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
                g.SetItemText(gridRow, c, o.TradedVolume < 1 ? QStringLiteral("0")
                                                             : Price(format, o.TradeTurnover / o.TradedVolume));
                break;
            case 17:
                g.SetItemTextGbk(gridRow, c, GetOrderStatusName(o.OrderStatus));
                g.SetItemFgColour(gridRow, c,
                                  o.OrderStatus == '4' ? kBlue : o.OrderStatus == '6' ? kRed : kBlack);
                break;
            case 18: g.SetItemText(gridRow, c, QString::fromUtf8(o.StatusMsg)); break;
            case 19: g.SetItemText(gridRow, c, Number(row.nRowID)); break;
            case 20:
                if (o.ArbitrageID != 0)
                    g.SetItemText(gridRow, c, Number(o.ArbitrageID));
                else
                    g.SetItemTextGbk(gridRow, c, o.ArbiContractID);
                break;
            case 21: g.SetItemTextGbk(gridRow, c, GetOrderPriceTypeName(o.OrderPriceType)); break;
            case 22:
                g.SetItemText(gridRow, c, o.TimeCondition != '1' ? QStringLiteral("无")
                                          : o.VolumeCondition == '1' ? QStringLiteral("FAK")
                                                                     : QStringLiteral("FOK"));
                break;
            default: break;
        }
    }
}

COrderListPaneWnd::COrderListPaneWnd(CSystemData* store, QWidget* parent)
    : QTabWidget(parent), m_Actions(store, m_Table) {
    setObjectName(QStringLiteral("orderListPane"));
    // The order thread's news of a row is handled on the UI thread; a queued call to a pane
    // that is gone is dropped.
    m_Table.SetRowEvent([this](int nRowID, int kind) {
        QMetaObject::invokeMethod(this, [this, nRowID, kind] { m_Actions.OnOrderRowEvent(nRowID, kind); },
                                  Qt::QueuedConnection);
    });
    for (int mode = 0; mode < ORDER_DIALOG_MODE_COUNT; ++mode) {
        m_Views[mode] = new COrderListDialog(mode, store, &m_Actions);
        addTab(m_Views[mode], QString::fromUtf8(g_OrderDialogTypes[mode].title));
    }
}

COrderDialog* COrderListPaneWnd::GetView(int mode) {
    if (mode < 0 || mode >= ORDER_DIALOG_MODE_COUNT) return nullptr;
    return m_Views[mode];
}

void COrderListPaneWnd::focusInEvent(QFocusEvent* event) {
    QTabWidget::focusInEvent(event);
    if (QWidget* view = currentWidget()) view->setFocus();
}
