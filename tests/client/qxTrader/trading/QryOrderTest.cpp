// The order detail query and the trade summary query over orders placed and filled through the
// core on the test front: groups and their sums, the detail and trade levels, the filters, and
// queries while fills stream in.

#include <QComboBox>
#include <QTest>
#include <memory>

#include "QueryFixture.h"
#include "common/WaitUntil.h"
#include "core/SystemData.h"
#include "trading/Match_Qry.h"
#include "trading/QryOrder.h"
#include "ui/GridCtrl.h"

namespace querytest {
namespace {

std::string Cell(const CGridCtrl& grid, int row, int column) { return grid.GetItemText(row, column).toStdString(); }

// Chooses the box's first item that starts with `prefix`, as the trader does.
void Choose(QComboBox& box, const QString& prefix) {
    const int index = box.findText(prefix, Qt::MatchStartsWith);
    ASSERT_GE(index, 0) << prefix.toStdString();
    box.setCurrentIndex(index);
    emit box.activated(index);
}

using TRows = std::vector<std::string>;

TRows Items(const QComboBox& box) {
    TRows items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
}

class QryOrderGui : public CQueryFixture {
  protected:
    // Two buys in one group: 5 at 10.0 filled at 10.0; 15 at 12.0, 10 filled at 11.8 and the
    // rest cancelled. A sell of 2 at 20.0 rests; a buy at price 0 is refused by the front.
    void PlaceTheBook() {
        m_First = Place("cu2702", '0', 10.0, 5);
        ASSERT_TRUE(WaitOrder(m_First, [](const CTqxOrderField& o) { return o.OrderStatus == '4'; }));
        m_Core.m_TradeFront.SetNextFillQty(10);
        m_Second = Place("cu2702", '0', 12.0, 15);
        ASSERT_TRUE(WaitOrder(m_Second, [](const CTqxOrderField& o) { return o.TradedVolume == 10; }));
        Cancel(m_Second);
        m_Core.m_TradeFront.SetPrice("cu2702", 10.0);
        ASSERT_TRUE(WaitOrder(m_First, [](const CTqxOrderField& o) { return o.TradedVolume == 5; }));
        m_Sell = Place("cu2702", '1', 20.0, 2);
        m_Refused = Place("cu2702", '0', 0.0, 3);
        ASSERT_TRUE(WaitOrder(m_Sell, [](const CTqxOrderField& o) { return o.OrderStatus == '4'; }));
        ASSERT_TRUE(WaitOrder(m_Refused, [](const CTqxOrderField& o) { return o.OrderStatus == '1'; }));
        ASSERT_TRUE(WaitTrades(2));
    }

    std::string m_First, m_Second, m_Sell, m_Refused;
};

TEST_F(QryOrderGui, GroupsShowTheirSumsOrdersAndTrades) {
    PlaceTheBook();
    if (HasFatalFailure()) return;
    auto dialog = std::make_unique<CQryOrder>(m_Store);
    dialog->show();
    dialog->OnOK();
    const CGridCtrl& summary = *dialog->SummaryGrid();
    // Opposite sides make two groups; the refused order has no system number and never shows.
    EXPECT_EQ(Rows(summary), (TRows{
        "1|A001|C001|cu2702|买  |投机|20|11.500|15|11.200|0|5",
        "2|A001|C001|cu2702|  卖|投机|2|20.000|0|0.000|2|0",
    }));

    dialog->OnSummaryClick(1, 3);
    const CGridCtrl& orders = *dialog->OrderGrid();
    ASSERT_EQ(orders.GetRowCount(), 3);
    struct TDetail {
        int Row;
        const char* Side;
        const char* Hedge;
        const char* Volumes;  // 委托量 to 撤单量
        std::string Ref;
    };
    for (const TDetail& d : {TDetail{1, "买", "投机", "5|10.000|5|10.000|0|0", m_First},
                             TDetail{2, "买", "投机", "15|12.000|10|11.800|0|5", m_Second}}) {
        SCOPED_TRACE(d.Row);
        EXPECT_EQ(Cell(orders, d.Row, 5), std::string(d.Side));
        EXPECT_EQ(Cell(orders, d.Row, 6), "开仓");
        EXPECT_EQ(Cell(orders, d.Row, 7), std::string(d.Hedge));
        std::string volumes;
        for (int c = 8; c <= 13; ++c) volumes += (c > 8 ? "|" : "") + Cell(orders, d.Row, c);
        EXPECT_EQ(volumes, d.Volumes);
        EXPECT_EQ(Cell(orders, d.Row, 17), d.Ref);
    }

    // The second order's one trade; a click on the row already chosen changes nothing.
    dialog->OnOrderClick(2, 0);
    const CGridCtrl& trades = *dialog->TradeGrid();
    ASSERT_EQ(trades.GetRowCount(), 2);
    EXPECT_EQ(Cell(trades, 1, 0), "1");
    EXPECT_EQ(Cell(trades, 1, 7), "买");
    EXPECT_EQ(Cell(trades, 1, 9), "投机");
    EXPECT_EQ(Cell(trades, 1, 10), "10");
    EXPECT_EQ(Cell(trades, 1, 11), "11.800");
    dialog->OnSummaryClick(1, 0);
    EXPECT_EQ(trades.GetRowCount(), 2);
    // Another group empties the trade grid; the title row is ignored.
    dialog->OnSummaryClick(0, 0);
    EXPECT_EQ(orders.GetRowCount(), 3);
    dialog->OnSummaryClick(2, 0);
    EXPECT_EQ(orders.GetRowCount(), 2);
    EXPECT_EQ(trades.GetRowCount(), 1);
    EXPECT_EQ(Cell(orders, 1, 12), "2");
}

TEST_F(QryOrderGui, TheFiltersNarrowTheGroups) {
    PlaceTheBook();
    if (HasFatalFailure()) return;
    auto dialog = std::make_unique<CQryOrder>(m_Store);
    dialog->show();
    EXPECT_EQ(Items(*dialog->ExchangeBox()).front(), "0-全部");
    // An exchange lists only its own instruments.
    Choose(*dialog->ExchangeBox(), QStringLiteral("1-"));
    EXPECT_EQ(Items(*dialog->InstrumentBox()), (TRows{"全部", "m2705"}));
    dialog->OnOK();
    EXPECT_TRUE(Rows(*dialog->SummaryGrid()).empty());
    Choose(*dialog->ExchangeBox(), QStringLiteral("3-"));
    dialog->OnOK();
    EXPECT_EQ(Rows(*dialog->SummaryGrid()).size(), 2U);
    Choose(*dialog->ExchangeBox(), QStringLiteral("0-"));
    Choose(*dialog->InstrumentBox(), QStringLiteral("m2705"));
    dialog->OnOK();
    EXPECT_TRUE(Rows(*dialog->SummaryGrid()).empty());
    EXPECT_EQ(dialog->OrderGrid()->GetRowCount(), 1);
}

// Every level names a hedge flag by its own name: '3' is "套保" in the summary, the orders
// and the trades alike.
TEST_F(QryOrderGui, HedgeFlagsByTheirNames) {
    const std::string hedged = Place("cu2702", '0', 12.0, 2, '3');
    ASSERT_TRUE(WaitOrder(hedged, [](const CTqxOrderField& o) { return o.TradedVolume == 2; }));
    ASSERT_TRUE(WaitTrades(1));
    auto dialog = std::make_unique<CQryOrder>(m_Store);
    dialog->OnOK();
    EXPECT_EQ(Cell(*dialog->SummaryGrid(), 1, 5), "套保");
    dialog->OnSummaryClick(1, 0);
    EXPECT_EQ(Cell(*dialog->OrderGrid(), 1, 7), "套保");
    dialog->OnOrderClick(1, 0);
    EXPECT_EQ(Cell(*dialog->TradeGrid(), 1, 9), "套保");
}

class MatchQryGui : public CQueryFixture {};

TEST_F(MatchQryGui, ALinePerInstrumentAccountAndHedgeFlag) {
    // Met out of order: m2705 first, the hedge flags mixed.
    Place("m2705", '0', 2900, 1);
    Place("cu2702", '0', 12.0, 6, '3');
    Place("cu2702", '0', 12.0, 2);
    // The order path carries no arbitrage flag: that trade comes as the trade query files one.
    CTqxTradeField arbitrage{};
    coretest::Set(arbitrage.ExchangeID, "3");
    coretest::Set(arbitrage.OrderSysID, "S-ARB");
    coretest::Set(arbitrage.TradeID, "T-ARB");
    coretest::Set(arbitrage.InvestorID, "A001");
    coretest::Set(arbitrage.ClientID, "C001");
    coretest::Set(arbitrage.InstrumentID, "cu2702");
    arbitrage.Direction = '0';
    arbitrage.HedgeFlag = '2';
    arbitrage.Volume = 1;
    arbitrage.Price = 11.8;
    m_Store->OnRspQryTrade(&arbitrage);
    Place("cu2702", '0', 12.0, 3);
    Place("cu2702", '1', 11.0, 4);
    ASSERT_TRUE(WaitTrades(6));
    auto dialog = std::make_unique<cMatch_Qry>(m_Store);
    dialog->show();
    EXPECT_EQ(Items(*dialog->HedgeBox()), (TRows{"全部", "投机", "套利", "保值"}));
    struct TCase {
        const char* Name;
        const char* Instrument;  // null: "全部"
        int Hedge;
        TRows Rows;
    };
    const TCase cases[] = {
        {"everything, sorted by instrument, account, hedge flag", nullptr, 0,
         {"1|A001|C001|cu2702|投机|5|4", "2|A001|C001|cu2702|套利|1|0", "3|A001|C001|cu2702|套保|6|0",
          "4|A001|C001|m2705|投机|1|0"}},
        {"套利 keeps only '2'", nullptr, 2, {"1|A001|C001|cu2702|套利|1|0"}},
        {"保值 keeps only '3'", nullptr, 3, {"1|A001|C001|cu2702|套保|6|0"}},
        {"投机 on one instrument", "m2705", 1, {"1|A001|C001|m2705|投机|1|0"}},
        {"nothing passes", "Ag99.99", 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dialog->InstrumentBox()->setCurrentIndex(
            c.Instrument != nullptr ? dialog->InstrumentBox()->findText(QString::fromLatin1(c.Instrument)) : 0);
        dialog->HedgeBox()->setCurrentIndex(c.Hedge);
        dialog->OnOK();
        EXPECT_EQ(Rows(*dialog->Grid()), c.Rows);
    }
}

// Both queries read the tables while the trading thread files orders and trades into them
// (ThreadSanitizer in CI); once the fills are in, they add up.
TEST_F(MatchQryGui, QueriesWhileFillsStream) {
    auto orders = std::make_unique<CQryOrder>(m_Store);
    auto trades = std::make_unique<cMatch_Qry>(m_Store);
    constexpr int kOrders = 30;
    for (int i = 0; i < kOrders; ++i) {
        Place("cu2702", '0', 12.0, 1);
        orders->OnOK();
        orders->OnSummaryClick(1, 0);
        orders->OnOrderClick(1, 0);
        trades->OnOK();
    }
    // The trades are filed before their orders are updated: wait for the orders.
    const TRows all{"1|A001|C001|cu2702|买  |投机|30|12.000|30|11.800|0|0"};
    EXPECT_TRUE(qxtest::WaitUntil([&] {
        orders->OnOK();
        return Rows(*orders->SummaryGrid()) == all;
    }));
    EXPECT_EQ(Rows(*orders->SummaryGrid()), all);
    trades->OnOK();
    EXPECT_EQ(Rows(*trades->Grid()), TRows{"1|A001|C001|cu2702|投机|30|0"});
}

}  // namespace
}  // namespace querytest
