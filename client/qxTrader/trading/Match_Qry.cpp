/*
 * Sums the store's trades into one grid row per instrument, account and hedge flag, with bought
 * and sold volumes apart. The constructor builds the widgets and fills the filter boxes from the
 * store; the grid gets its rows when OnOK runs. OnOK reads the filters, copies the matching trades
 * under the trade lock, groups the copies in a sorted map and writes the rows under the grid's
 * lock. The two locks are held one after the other, not together. Store texts are treated as GBK,
 * so filter texts are converted before they are compared.
 */
#include "trading/Match_Qry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/SystemData.h"
#include "trading/QueryGrid.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

// The order here fixes the column numbers 0 to 6 that OnOK writes to; moving a column means
// changing both places.
constexpr std::array<TQueryColumn, 7> kColumns{{
    {"序号", 70}, {"资金账号", 70}, {"交易编码", 70}, {"合约", 80}, {"投保", 60}, {"买成交量", 70},
    {"卖成交量", 70},
}};

// The hedge box's items after "全部" and the flags they keep.
constexpr std::array<std::pair<const char*, char>, 3> kHedgeFilters{{{"投机", '1'}, {"套利", '2'}, {"保值", '3'}}};

// What a line needs of a trade, copied under the trade lock.
struct TFill {
    std::string Account;
    std::string Instrument;
    std::string Client;
    char Direction;
    char HedgeFlag;
    int Volume;
};

struct TLine {
    std::string Client;  // of the first trade met
    int Bought = 0;
    int Sold = 0;
};

// The box's text without blanks at either end, unless its first item ("全部") is chosen.
std::optional<std::string> TextFilter(const QComboBox& box) {
    // Below 1 covers the first item and also -1, which Qt gives when nothing is chosen; both mean
    // no filter.
    if (box.currentIndex() < 1) return std::nullopt;
    return ToGbk(box.currentText().trimmed());
}

}  // namespace

// The store pointer is kept and used again by each query, so the store must outlive the dialog.
// The account and instrument lists are read once, here.
cMatch_Qry::cMatch_Qry(CSystemData* store, QWidget* parent) : QDialog(parent), m_pSystemData(store) {
    AssertOnUiThread("cMatch_Qry");
    PrepareQueryDialog(*this, "成交汇总查询");
    m_pAccount = MakeQueryBox(this, IDC_ACCOUNT, 10);
    m_pInstrument = MakeQueryBox(this, IDC_INSTRUMENT, 10);
    m_pHedge = MakeQueryBox(this, IDC_HEDGE, 10);
    m_pQuery = MakeQueryButton(this, "查询", 1, true);
    m_pGrid = MakeQueryGrid(this, IDC_GRID, kColumns);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("资金账号："), this));
    filters->addWidget(m_pAccount);
    filters->addWidget(new QLabel(QStringLiteral("合约号："), this));
    filters->addWidget(m_pInstrument);
    filters->addWidget(new QLabel(QStringLiteral("投保："), this));
    filters->addWidget(m_pHedge);
    filters->addWidget(m_pQuery);
    filters->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_pGrid, 1);
    resize(720, 420);
    connect(m_pQuery, &QPushButton::clicked, this, &cMatch_Qry::OnOK);

    const QString all = QStringLiteral("全部");
    m_pAccount->addItem(all);
    m_pInstrument->addItem(all);
    {
        // A shared lock is enough because the lists are only read; the block ends it before the
        // remaining set-up.
        std::shared_lock<std::shared_mutex> lock(m_pSystemData->m_RefLock);
        for (const auto& investor : m_pSystemData->m_Investors) m_pAccount->addItem(FromGbk(investor->InvestorID));
        for (const auto& instrument : m_pSystemData->m_Instruments)
            m_pInstrument->addItem(FromGbk(store_keys::DisplayID()(instrument)));
    }
    m_pHedge->addItem(all);
    for (const auto& [text, flag] : kHedgeFilters) m_pHedge->addItem(QString::fromUtf8(text));
}

void cMatch_Qry::OnOK() {
    AssertOnUiThread("cMatch_Qry::OnOK");
    const std::optional<std::string> account = TextFilter(*m_pAccount);
    const std::optional<std::string> instrument = TextFilter(*m_pInstrument);
    const int hedgeItem = m_pHedge->currentIndex();
    // Item 0 is "全部", so the table is shifted by one: item 2 reads kHedgeFilters[1], whose flag is
    // '2'. An index outside 1 to 3 means no filter.
    const std::optional<char> hedge =
        hedgeItem >= 1 && hedgeItem <= static_cast<int>(kHedgeFilters.size())
            ? std::optional<char>(kHedgeFilters[static_cast<std::size_t>(hedgeItem) - 1].second)
            : std::nullopt;

    // Copying keeps the trade lock short: grouping and grid work happen after it is released, on
    // strings that no longer depend on the trade records.
    std::vector<TFill> fills;
    {
        std::lock_guard<std::mutex> lock(m_pSystemData->m_TradeLock);
        for (const CTqxTradeField* t : m_pSystemData->m_Trades.get<2>()) {
            if (account && *account != t->InvestorID) continue;
            if (instrument && *instrument != t->InstrumentID) continue;
            if (hedge && *hedge != t->HedgeFlag) continue;
            fills.push_back({t->InvestorID, t->InstrumentID, t->ClientID, t->Direction, t->HedgeFlag, t->Volume});
        }
    }
    // Instrument, account, hedge flag: the order of the rows.
    std::map<std::tuple<std::string, std::string, char>, TLine> lines;
    for (const TFill& f : fills) {
        // try_emplace creates the line on the first trade of a key and finds it afterwards. Buys
        // of 3 and 2 and a sell of 1 under one key end as Bought 5 and Sold 1.
        auto [at, fresh] = lines.try_emplace(std::make_tuple(f.Instrument, f.Account, f.HedgeFlag));
        if (fresh) at->second.Client = f.Client;
        // A direction other than '0' or '1' adds to neither sum, though its trade has already made
        // a row.
        if (f.Direction == '0') at->second.Bought += f.Volume;
        if (f.Direction == '1') at->second.Sold += f.Volume;
    }

    {
        std::lock_guard lock(m_pGrid->Lock());
        // The row count is set before the cells are filled. With no matching trade it is 0 and the
        // loop below writes nothing.
        ResetQueryRows(*m_pGrid, static_cast<int>(lines.size()));
        int row = 0;
        for (const auto& [key, line] : lines) {
            // Incremented before use, so the data starts at grid row 1 and the first column counts
            // from 1.
            ++row;
            m_pGrid->SetItemText(row, 0, IntText(row));
            m_pGrid->SetItemTextGbk(row, 1, std::get<1>(key));
            m_pGrid->SetItemTextGbk(row, 2, line.Client);
            m_pGrid->SetItemTextGbk(row, 3, std::get<0>(key));
            m_pGrid->SetItemText(row, 4, HedgeText(std::get<2>(key)));
            m_pGrid->SetItemText(row, 5, IntText(line.Bought));
            m_pGrid->SetItemText(row, 6, IntText(line.Sold));
        }
    }
    WidenQueryColumns(*m_pGrid);
}
