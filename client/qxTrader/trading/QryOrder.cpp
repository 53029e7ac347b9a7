/*
 * Answers an order query from the records in the store and lets the user go down through three
 * grids. OnOK copies the orders that pass the filter boxes, adds up their trades, sorts them into
 * m_Groups and fills the summary. OnSummaryClick lists one group from those copies, and
 * OnOrderClick returns to the store for one order's trades. m_nSummaryRow and m_nOrderRow remember
 * which rows the lower grids belong to, -1 for none. Data rows start at 1, so grid row n stands
 * for element n - 1. The order and trade locks are taken in turn, never nested.
 */
#include "trading/QryOrder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>

#include "core/CodeNames.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "trading/QueryGrid.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

// The position of a column here is the index ShowSummaryRow writes to; moving one means changing
// both.
constexpr std::array<TQueryColumn, 12> kSummaryColumns{{
    {"序号", 40}, {"资金账号", 70}, {"交易编码", 70}, {"合约", 80}, {"买卖", 60}, {"投保", 60},
    {"委托量", 70}, {"委托均价", 80}, {"成交量", 70}, {"成交均价", 80}, {"未成交量", 70},
    {"撤单量", 70},
}};

// Matched by index in ShowOrderRow.
constexpr std::array<TQueryColumn, 18> kOrderColumns{{
    {"序号", 40}, {"资金账号", 80}, {"交易编码", 80}, {"委托时间", 80}, {"合约", 120},
    {"买卖", 60}, {"开平", 60}, {"投保", 60}, {"委托量", 60}, {"委托价", 80}, {"成交量", 60},
    {"成交均价", 60}, {"未成交量", 60}, {"撤单量", 60}, {"委托状态", 80}, {"定单类型", 80},
    {"系统委托号", 100}, {"本地委托号", 100},
}};

// Matched by index in OnOrderClick, which fills the trade rows itself.
constexpr std::array<TQueryColumn, 12> kTradeColumns{{
    {"序号", 40}, {"资金账号", 70}, {"交易编码", 70}, {"成交号", 120}, {"成交时间", 70},
    {"系统报单号", 80}, {"合约", 80}, {"买卖", 60}, {"开平", 60}, {"投保", 60}, {"成交量", 70},
    {"成交价", 70},
}};

// The exchange filter is read back from the first character of the box's text, so this entry must
// keep its leading '0', the value that lets every exchange pass.
const QString kAllExchanges = QStringLiteral("0-全部");
const QString kAllInstruments = QStringLiteral("全部");

QString OffsetText(char offset) {
    switch (offset) {
        case '0': return QStringLiteral("开仓");
        case '1': return QStringLiteral("平仓");
        case '2': return QStringLiteral("强平");
        case '3': return QStringLiteral("平今");
        case '4': return QStringLiteral("平昨");
        default: return {};
    }
}

// The volume still in the book and the volume cancelled, as an order's row shows them.
int RestingVolume(const CTqxOrderField& o) {
    // For an order of 10 with 3 traded, status '4' or '6' gives 7 here and 0 in CancelledVolume.
    // The two status pairs don't overlap, so the remainder is never counted in both columns; under
    // other statuses it appears in neither.
    return o.OrderStatus == '4' || o.OrderStatus == '6' ? o.VolumeTotalOriginal - o.TradedVolume : 0;
}
int CancelledVolume(const CTqxOrderField& o) {
    return o.OrderStatus == '7' || o.OrderStatus == '8' ? o.VolumeTotalOriginal - o.TradedVolume : 0;
}

}  // namespace

CQryOrder::CQryOrder(CSystemData* store, QWidget* parent) : QDialog(parent), m_pSystemData(store) {
    AssertOnUiThread("CQryOrder");
    PrepareQueryDialog(*this, "委托明细查询");
    m_pExchange = MakeQueryBox(this, IDC_EXCHANGE, 12);
    m_pInstrument = MakeQueryBox(this, IDC_INSTRUMENT, 12);
    m_pQuery = MakeQueryButton(this, "查询", 1, true);
    m_pSummary = MakeQueryGrid(this, IDC_SUMMARY_GRID, kSummaryColumns);
    m_pOrders = MakeQueryGrid(this, IDC_ORDER_GRID, kOrderColumns);
    m_pTrades = MakeQueryGrid(this, IDC_TRADE_GRID, kTradeColumns);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("交易所"), this));
    filters->addWidget(m_pExchange);
    filters->addWidget(new QLabel(QStringLiteral("合约"), this));
    filters->addWidget(m_pInstrument);
    filters->addWidget(m_pQuery);
    filters->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(new QLabel(QStringLiteral("委托汇总"), this));
    layout->addWidget(m_pSummary, 2);
    layout->addWidget(new QLabel(QStringLiteral("委托明细"), this));
    layout->addWidget(m_pOrders, 2);
    layout->addWidget(new QLabel(QStringLiteral("成交明细"), this));
    layout->addWidget(m_pTrades, 1);
    resize(1360, 640);  // the order grid whole

    connect(m_pQuery, &QPushButton::clicked, this, &CQryOrder::OnOK);
    connect(m_pExchange, &QComboBox::activated, this, &CQryOrder::OnExchangeChosen);
    // The view's index counts data rows alone, while the handlers expect grid rows with the header
    // included: with one fixed row, view row 0 becomes grid row 1.
    connect(m_pSummary, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        OnSummaryClick(index.row() + m_pSummary->GetFixedRowCount(), index.column());
    });
    connect(m_pOrders, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        OnOrderClick(index.row() + m_pOrders->GetFixedRowCount(), index.column());
    });
    FillBoxes();
}

void CQryOrder::FillBoxes() {
    m_pExchange->clear();
    m_pExchange->addItem(kAllExchanges);
    {
        // The inner block must end before OnExchangeChosen is called, because that method takes
        // the same lock and a shared_mutex must not be locked twice by one thread.
        std::shared_lock<std::shared_mutex> lock(m_pSystemData->m_RefLock);
        for (const auto& exchange : m_pSystemData->m_Exchanges)
            m_pExchange->addItem(FromGbk(std::string_view(exchange->ExchangeID, 1)) + QStringLiteral("-") +
                                 FromGbk(exchange->ExchangeName));
    }
    m_pExchange->setCurrentIndex(0);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so the instrument
    // box has to be filled by a direct call.
    OnExchangeChosen();
}

// Rebuilds the instrument box from the chosen exchange's first character. An earlier instrument
// choice is lost: the box goes back to the entry for all.
void CQryOrder::OnExchangeChosen() {
    const QString text = m_pExchange->currentText();
    const char code = text.isEmpty() ? '0' : static_cast<char>(text.at(0).toLatin1());
    m_pInstrument->clear();
    m_pInstrument->addItem(kAllInstruments);
    {
        std::shared_lock<std::shared_mutex> lock(m_pSystemData->m_RefLock);
        for (const auto& instrument : m_pSystemData->m_Instruments)
            if (code == '0' || instrument->ExchangeID[0] == code)
                m_pInstrument->addItem(FromGbk(store_keys::DisplayID()(instrument)));
    }
    m_pInstrument->setCurrentIndex(0);
}

// Works in stages: copy the matching orders, price their trades, group them, then fill the
// summary. Each store lock is released before the next is taken, and no store lock is held while
// the grids are written.
void CQryOrder::OnOK() {
    AssertOnUiThread("CQryOrder::OnOK");
    const QString exchangeText = m_pExchange->currentText();
    const char exchange = exchangeText.isEmpty() ? '0' : static_cast<char>(exchangeText.at(0).toLatin1());
    const QString instrumentText = m_pInstrument->currentText();
    // An empty string means no instrument filter.
    const std::string instrument = instrumentText == kAllInstruments ? std::string() : ToGbk(instrumentText);

    // Copies of the orders that passed, taken under the order lock; the trading thread
    // changes the records in place.
    std::vector<TOrderCopy> passed;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const auto& list = m_pSystemData->m_Orders.get<2>();
        // With no orders in the store the method ends here, and the grids and m_Groups keep the
        // previous result. Orders that exist but fail the filters do not end it; they lead to an
        // empty summary.
        if (list.empty()) return;
        for (const CTqxOrderField* o : list) {
            // The system order number is half of the key that joins an order to its trades below,
            // so an order without one is left out.
            if (o->OrderSysID[0] == '\0') continue;
            if (exchange != '0' && o->ExchangeID[0] != exchange) continue;
            if (!instrument.empty() && instrument != o->InstrumentID) continue;
            // The amount starts at zero and is filled in under the trade lock.
            passed.push_back({*o, 0.0});
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_pSystemData->m_TradeLock);
        const auto& byOrder = m_pSystemData->m_Trades.get<1>();
        for (TOrderCopy& copy : passed) {
            // The exchange is part of the key together with the order number. Trades of 2 at 100
            // and 3 at 101 add up to an amount of 503, which the rows later divide by the traded
            // volume of 5 to show 100.600. An order without trades keeps 0.
            const auto range = byOrder.equal_range(
                std::make_tuple(std::string_view(copy.Order.ExchangeID), std::string_view(copy.Order.OrderSysID)));
            for (auto it = range.first; it != range.second; ++it) copy.Amount += (*it)->Price * (*it)->Volume;
        }
    }

    m_Groups.clear();
    // Maps a key to its position in m_Groups, so groups keep the order in which they were first
    // met and not the map's sort order.
    std::map<std::tuple<char, std::string, std::string, char>, std::size_t> index;
    for (TOrderCopy& copy : passed) {
        const CTqxOrderField& o = copy.Order;
        const auto key = std::make_tuple(o.Direction, std::string(o.InstrumentID), std::string(o.InvestorID),
                                         o.CombHedgeFlag[0]);
        // For a new key the current size is the position that the emplace_back below is about to
        // create. Orders with keys A, B, A give group 0 the first and third order and group 1 the
        // second.
        const auto [at, fresh] = index.try_emplace(key, m_Groups.size());
        if (fresh) m_Groups.emplace_back();
        // The key holds its own strings, so moving the copy away here does not disturb it.
        m_Groups[at->second].push_back(std::move(copy));
    }

    {
        // The grid's lock spans both the reset and the fill, so another holder of that lock cannot
        // see a half-filled table.
        std::lock_guard lock(m_pSummary->Lock());
        ResetQueryRows(*m_pSummary, static_cast<int>(m_Groups.size()));
        for (std::size_t g = 0; g < m_Groups.size(); ++g) ShowSummaryRow(static_cast<int>(g) + 1, m_Groups[g]);
    }
    // The lower grids listed orders and trades of groups that have just been replaced, so they are
    // emptied.
    ResetQueryRows(*m_pOrders, 0);
    ResetQueryRows(*m_pTrades, 0);
    WidenQueryColumns(*m_pSummary);
    m_pOrders->FlushNow();
    m_pTrades->FlushNow();
    // Without this reset, a click on the same row number as before would be taken for a repeat and
    // ignored, though the row now stands for another group.
    m_nSummaryRow = -1;
    m_nOrderRow = -1;
}

// The group must not be empty, which holds because OnOK adds an order to each group it creates.
// The identifying columns come from the first order; of these, the trading code is not part of the
// grouping key.
void CQryOrder::ShowSummaryRow(int row, const Group& group) {
    const CTqxOrderField& first = group.front().Order;
    int ordered = 0;
    double orderedAmount = 0;
    int traded = 0;
    double tradedAmount = 0;
    int resting = 0;
    int cancelled = 0;
    for (const TOrderCopy& copy : group) {
        const CTqxOrderField& o = copy.Order;
        ordered += o.VolumeTotalOriginal;
        // Weights each limit price by its volume: 2 at 100 and 3 at 110 give 530 over 5, an
        // average of 106.
        orderedAmount += o.VolumeTotalOriginal * o.LimitPrice;
        traded += o.TradedVolume;
        tradedAmount += copy.Amount;
        // The sums of the order rows, so the two levels always agree.
        resting += RestingVolume(o);
        cancelled += CancelledVolume(o);
    }
    CGridCtrl& grid = *m_pSummary;
    grid.SetItemText(row, 0, IntText(row));
    grid.SetItemTextGbk(row, 1, first.InvestorID);
    grid.SetItemTextGbk(row, 2, first.ClientID);
    grid.SetItemTextGbk(row, 3, first.InstrumentID);
    grid.SetItemText(row, 4, first.Direction == '0' ? QStringLiteral("买  ") : QStringLiteral("  卖"));
    grid.SetItemText(row, 5, HedgeText(first.CombHedgeFlag[0]));
    grid.SetItemText(row, 6, IntText(ordered));
    // The guards keep an average at 0 where there is no volume to divide by.
    grid.SetItemText(row, 7, FixedText(ordered > 0 ? orderedAmount / ordered : 0.0, 3));
    grid.SetItemText(row, 8, IntText(traded));
    grid.SetItemText(row, 9, FixedText(traded > 0 ? tradedAmount / traded : 0.0, 3));
    grid.SetItemText(row, 10, IntText(resting));
    grid.SetItemText(row, 11, IntText(cancelled));
}

void CQryOrder::ShowOrderRow(int row, const TOrderCopy& copy) {
    const CTqxOrderField& o = copy.Order;
    CGridCtrl& grid = *m_pOrders;
    grid.SetItemText(row, 0, IntText(row));
    grid.SetItemTextGbk(row, 1, o.InvestorID);
    grid.SetItemTextGbk(row, 2, o.ClientID);
    grid.SetItemTextGbk(row, 3, o.InsertTime);
    grid.SetItemTextGbk(row, 4, o.InstrumentID);
    grid.SetItemText(row, 5, SideText(o.Direction == '0'));
    grid.SetItemText(row, 6, OffsetText(o.CombOffsetFlag[0]));
    grid.SetItemText(row, 7, HedgeText(o.CombHedgeFlag[0]));
    grid.SetItemText(row, 8, IntText(o.VolumeTotalOriginal));
    grid.SetItemText(row, 9, FixedText(o.LimitPrice, 3));
    grid.SetItemText(row, 10, IntText(o.TradedVolume));
    // The average comes from the trades' amount and the order's own traded volume, which were
    // copied under different locks.
    grid.SetItemText(row, 11, FixedText(o.TradedVolume >= 1 ? copy.Amount / o.TradedVolume : 0.0, 3));
    grid.SetItemText(row, 12, IntText(RestingVolume(o)));
    grid.SetItemText(row, 13, IntText(CancelledVolume(o)));
    grid.SetItemTextGbk(row, 14, GetOrderStatusName(o.OrderStatus));
    grid.SetItemTextGbk(row, 15, GetOrderTypeName(o.OrderType));
    grid.SetItemTextGbk(row, 16, o.OrderSysID);
    grid.SetItemTextGbk(row, 17, o.OrderRef);
}

// Shows the orders of one group from the copies made by the query, so the store is not read and no
// store lock is needed.
void CQryOrder::OnSummaryClick(int row, int column) {
    AssertOnUiThread("CQryOrder::OnSummaryClick");
    // Turns away header clicks, cells outside the grid and a repeat click on the row already
    // shown. The last test keeps the index into m_Groups in range.
    if (row < 1 || row >= m_pSummary->GetRowCount() || column < 0 || column >= m_pSummary->GetColumnCount() ||
        row == m_nSummaryRow || static_cast<std::size_t>(row) > m_Groups.size())
        return;
    m_nSummaryRow = row;
    const Group& group = m_Groups[static_cast<std::size_t>(row) - 1];
    {
        std::lock_guard lock(m_pOrders->Lock());
        ResetQueryRows(*m_pOrders, static_cast<int>(group.size()));
        for (std::size_t i = 0; i < group.size(); ++i) ShowOrderRow(static_cast<int>(i) + 1, group[i]);
    }
    WidenQueryColumns(*m_pOrders);
    // The order rows now belong to another group, so an equal row number must count as a new
    // choice.
    m_nOrderRow = -1;
    ResetQueryRows(*m_pTrades, 0);
    WidenQueryColumns(*m_pTrades);
}

void CQryOrder::OnOrderClick(int row, int column) {
    AssertOnUiThread("CQryOrder::OnOrderClick");
    if (row < 1 || row >= m_pOrders->GetRowCount() || column < 0 || column >= m_pOrders->GetColumnCount() ||
        row == m_nOrderRow || m_nSummaryRow < 1)
        return;
    // The index is in range: OnSummaryClick sets m_nSummaryRow only after checking it against
    // m_Groups, and OnOK, which rebuilds the groups, puts it back to -1.
    const Group& group = m_Groups[static_cast<std::size_t>(m_nSummaryRow) - 1];
    if (static_cast<std::size_t>(row) > group.size()) return;
    m_nOrderRow = row;
    const CTqxOrderField& order = group[static_cast<std::size_t>(row) - 1].Order;
    // Trade records are complete when filed and never change: copies under the lock suffice.
    std::vector<CTqxTradeField> trades;
    {
        // The trades are read at the click and not at the query, so this grid can list a trade
        // newer than the traded volume in the order's row.
        std::lock_guard<std::mutex> lock(m_pSystemData->m_TradeLock);
        const auto range = m_pSystemData->m_Trades.get<1>().equal_range(
            std::make_tuple(std::string_view(order.ExchangeID), std::string_view(order.OrderSysID)));
        for (auto it = range.first; it != range.second; ++it) trades.push_back(**it);
    }
    {
        std::lock_guard lock(m_pTrades->Lock());
        ResetQueryRows(*m_pTrades, static_cast<int>(trades.size()));
        int r = 0;
        for (const CTqxTradeField& t : trades) {
            // Counted up before use, since row 0 is the header.
            ++r;
            m_pTrades->SetItemText(r, 0, IntText(r));
            m_pTrades->SetItemTextGbk(r, 1, t.InvestorID);
            m_pTrades->SetItemTextGbk(r, 2, t.ClientID);
            m_pTrades->SetItemTextGbk(r, 3, t.TradeID);
            m_pTrades->SetItemTextGbk(r, 4, t.TradeTime);
            m_pTrades->SetItemTextGbk(r, 5, t.OrderSysID);
            m_pTrades->SetItemTextGbk(r, 6, t.InstrumentID);
            m_pTrades->SetItemText(r, 7, SideText(t.Direction == '0'));
            m_pTrades->SetItemText(r, 8, OffsetText(t.OffsetFlag));
            m_pTrades->SetItemText(r, 9, HedgeText(t.HedgeFlag));
            m_pTrades->SetItemText(r, 10, IntText(t.Volume));
            m_pTrades->SetItemText(r, 11, FixedText(t.Price, 3));
        }
    }
    m_pTrades->FlushNow();
}
