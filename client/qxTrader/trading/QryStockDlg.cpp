/*
 * Shows the spot positions in the store as stock, converted from lots by a factor for each
 * variety. RefreshStock does all the work: it copies the held positions under the position lock,
 * looks up each instrument, groups the spot ones in sorted order and rewrites the grid. It runs at
 * construction, on the query button and on a refresh message, each time from the store alone.
 */
#include "trading/QryStockDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/SystemData.h"
#include "core/WindowMessages.h"
#include "trading/QueryGrid.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "ui/UiThread.h"

namespace {

constexpr std::array<TQueryColumn, 14> kColumns{{
    {"资金账号", 79}, {"会员号", 79}, {"席位号", 79}, {"交易编码", 79}, {"交割品种代码", 90},
    {"合约号", 79}, {"库存总量", 66}, {"可用库存", 66}, {"待提库存", 66}, {"质押库存", 66},
    {"法律冻结库存", 90}, {"现货冻结库存", 90}, {"充抵冻结库存", 90}, {"过户业务冻结库存", 114},
}};

constexpr const char* kSpotMarket = "Spot";

// What a row needs of a position, copied under the position lock.
struct TStockPosition {
    // Owned strings, so the row stays valid after the position lock is released.
    std::string Account;
    std::string Broker;
    std::string Client;
    std::string Instrument;
    int Total = 0;
    int Frozen = 0;
};

}  // namespace

// The variety table maps an instrument to its delivery code and the factor that turns a position
// into the stock figure shown.
CQryStockDlg::CQryStockDlg(CSystemData* store, QWidget* parent)
    : CMessageWnd<QDialog>(parent),
      m_pSystemData(store),
      m_Varieties{{"Au99.99", {"201", 0.01}},  {"Au99.95", {"202", 1.0}},  {"Au50g", {"204", 0.05}},
                  {"Ag(T+D)", {"206", 1.0}},   {"Au100g", {"207", 0.1}},   {"Ag99.99", {"208", 15.0}},
                  {"Ag99.9", {"209", 15.0}},   {"Au99.5", {"210", 12.5}},  {"iAu99.99", {"301", 0.01}},
                  {"iAu99.5", {"302", 12.5}},  {"iAu100g", {"303", 0.1}}} {
    AssertOnUiThread("CQryStockDlg");
    PrepareQueryDialog(*this, "库存查询");
    m_pGrid = MakeQueryGrid(this, IDC_GRID, kColumns);
    m_pQuery = MakeQueryButton(this, "查询", 1, true);
    QPushButton* quit = MakeQueryButton(this, "退出", 2, false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pQuery);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pGrid);
    layout->addLayout(buttons);
    resize(1180, 360);
    connect(m_pQuery, &QPushButton::clicked, this, [this] { RefreshStock(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    OnMessage(WM_STOCK_QUERY_REFRESH, [this](WPARAM, LPARAM) -> LRESULT { return RefreshStock(); });
    RefreshStock();
}

// The constant 0 serves as the result of the window message that also calls this.
int CQryStockDlg::RefreshStock() {
    AssertOnUiThread("CQryStockDlg::RefreshStock");
    std::vector<TStockPosition> held;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pSystemData->m_PositionLock);
        for (const auto& p : m_pSystemData->m_Positions) {
            if (p->Position <= 0) continue;
            // Yesterday's and today's frozen volumes are added into one figure.
            held.push_back({p->InvestorID, p->BrokerID, p->ClientID, p->InstrumentID, p->Position,
                            p->YdFrozen + p->TodayFrozen});
        }
    }
    // Account, broker, trading code, variety; positions in the order met.
    std::map<std::tuple<std::string, std::string, std::string, std::string>,
             std::vector<std::pair<TStockPosition, double>>>
        grouped;
    for (TStockPosition& p : held) {
        // The instrument is looked up without the position lock: one store lock at a time.
        const CTqxInstrumentField* instrument = m_pSystemData->GetInstrument(p.Instrument.c_str());
        if (instrument == nullptr || std::string_view(instrument->MktID) != kSpotMarket) continue;
        const auto variety = m_Varieties.find(p.Instrument);
        // An instrument outside the table falls back to its product code and a factor of 1, so its
        // stock is shown as the plain position.
        const std::string code = variety != m_Varieties.end() ? variety->second.Code : std::string(instrument->ProductID);
        const double factor = variety != m_Varieties.end() ? variety->second.Factor : 1.0;
        // The key is built from copies of the strings before emplace_back moves the position, so
        // the move cannot empty it.
        grouped[std::make_tuple(p.Account, p.Broker, p.Client, code)].emplace_back(std::move(p), factor);
    }

    {
        std::lock_guard lock(m_pGrid->Lock());
        m_pGrid->DeleteNonFixedRows();
        for (const auto& [key, positions] : grouped) {
            // Each position keeps its own row; grouping sets the order of rows and sums nothing.
            for (const auto& [p, factor] : positions) {
                const int row = m_pGrid->InsertRow(FromGbk(p.Account));
                if (row < 0) continue;
                m_pGrid->SetItemTextGbk(row, 1, p.Broker);
                m_pGrid->SetItemText(row, 2, QString());
                m_pGrid->SetItemTextGbk(row, 3, p.Client);
                m_pGrid->SetItemTextGbk(row, 4, std::get<3>(key));
                m_pGrid->SetItemTextGbk(row, 5, p.Instrument);
                m_pGrid->SetItemText(row, 6, FixedText(p.Total * factor, 3));
                // With a position of 20, 5 of it frozen and a factor of 0.1, the row shows 2.000
                // in total, 1.500 available and 0.500 frozen.
                m_pGrid->SetItemText(row, 7, FixedText((p.Total - p.Frozen) * factor, 3));
                // The position copy has a single frozen figure, which goes to column 11; these
                // other stock columns get a fixed 0.
                for (const int zero : {8, 9, 10, 12, 13}) m_pGrid->SetItemText(row, zero, QStringLiteral("0"));
                m_pGrid->SetItemText(row, 11, FixedText(p.Frozen * factor, 3));
            }
        }
    }
    WidenQueryColumns(*m_pGrid);
    return 0;
}
