// The option board fed through the core by the test front's quotes: the model's figures on the
// risk tab and the parameter sets behind them, the quote tab's rows, shading and header, the
// clicks, chains that lack options or have expired, and the combos switched while quotes flow.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "BoardFixture.h"
#include "boards/OptionPricing.h"
#include "boards/RatioStatic.h"
#include "boards/qxOptionMdView.h"
#include "client/qxTrader/core/FrontBook.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "ui/AppLook.h"
#include "ui/GbkText.h"

namespace {

using boardtest::CBoardFixture;
using coretest::Set;

constexpr QRgb kPriceRow = qRgb(128, 128, 255);
constexpr QRgb kUp = qRgb(255, 0, 0);

// Layout positions of the default layouts.
enum { Q_OPEN_INTEREST = 0, Q_VOLUME, Q_BID, Q_ASK, Q_PERCENT, Q_LAST };
// The risk positions run without a gap from R_IV to R_DELTA; the test of the expired chain loops
// over that range.
enum { R_IV = 0, R_RHO, R_VEGA, R_THETA, R_GAMMA, R_DELTA };

// For "m2403", 'C' and 2900 this gives "m2403-C-2900", the form the store, the quotes and the
// expected clicks share.
std::string OptionId(const char* underlying, char type, int strike) {
    char id[32];
    std::snprintf(id, sizeof id, "%s-%c-%d", underlying, type, strike);
    return id;
}

// The fixture's quote with a book of its own.
CKTQuot Quote(const std::string& id, char exchange, double last, double bid, double ask, int bidQty, int askQty,
              double preSettlement = 0) {
    CKTQuot quote = boardtest::Quote(id.c_str(), exchange, last, preSettlement);
    quote.BidPrice1 = bid;
    quote.AskPrice1 = ask;
    quote.BidQty1 = bidQty;
    quote.AskQty1 = askQty;
    return quote;
}

// Each test starts logged in, with trading day 20240108 and two option chains in the store. Quotes
// travel through the front and the core, so they reach the board some time after the push: a test
// pushes, waits with ProcessUntil for a text that the new quote alone can produce, and then checks
// the other cells.
class OptionBoardGui : public ::testing::Test, protected CBoardFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Login());
        // Days to expiry are counted from this day and not from the clock, which keeps the model's
        // figures the same on every run.
        m_pStore->SetTradingDay("20240108");
        AddChain("m2403", "m", '1', {2800, 2900, 3000, 3100, 3200}, "20240202");
        AddChain("SR403", "SR", '2', {5000, 5100, 5200}, "20240202");
    }

    // An underlying and its options; `callLess` strikes have no call.
    void AddChain(const char* underlying, const char* product, char exchange, const std::vector<int>& strikes,
                  const char* expiry, const std::vector<int>& callLess = {}) {
        // The underlying goes in as a future and its options, linked to it by UnderlyingInstrID,
        // follow through AddInstrument. The options' product is the underlying's with "_o" added,
        // and their tick is finer (0.01 against 1).
        auto future = std::make_shared<CTqxInstrumentField>();
        Set(future->InstrumentID, underlying);
        future->ExchangeID[0] = exchange;
        Set(future->ProductID, product);
        future->PriceTick = 1;
        m_pStore->AddFutureInstrument(future);
        for (int strike : strikes) {
            for (char type : {'C', 'P'}) {
                // Leaves out the call alone; the put of that strike is still added, so the chain
                // keeps the strike with one side empty.
                if (type == 'C' && std::find(callLess.begin(), callLess.end(), strike) != callLess.end()) continue;
                auto option = std::make_shared<CTqxInstrumentField>();
                Set(option->InstrumentID, OptionId(underlying, type, strike).c_str());
                option->ExchangeID[0] = exchange;
                Set(option->ProductID, (std::string(product) + "_o").c_str());
                Set(option->ExpireDate, expiry);
                option->PriceTick = 0.01;
                option->OptionsType = type;
                option->StrikePrice = strike;
                option->UnderlyingInstrID = underlying;
                m_pStore->AddInstrument(option);
            }
        }
    }

    std::unique_ptr<CqxOptionMdView> OpenBoard() {
        auto board = std::make_unique<CqxOptionMdView>(nullptr, m_pStore);
        board->resize(1600, 500);
        board->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the board.
        EXPECT_EQ(board->OnInitialUpdate(), 0);
        board->Grid().FlushNow();
        return board;
    }

    // Setting the index in code does not send `activated`, which Qt keeps for the user's choice,
    // so it is sent by hand. A failed ASSERT leaves only this function; the calling test goes on.
    static void Choose(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Exchange "全部" and product "全部品种" list every underlying; this picks one and waits
    // until the front has the subscriptions of it and its options (it pushes no quote of an
    // instrument to a session that subscribed others).
    void ChooseUnderlying(CqxOptionMdView& board, const char* id) {
        Choose(board.UnderlyingCombo(), id);
        // The underlying and every option its chain holds; a strike's missing call or put is null
        // and is passed over. The chain must be in the store, as the result of find is used
        // directly.
        std::set<std::string> wanted{id};
        m_pStore->ReadOptionChains([&](const CSystemData::OptionChainMap& chains) {
            for (const auto& [strike, pair] : chains.find(std::string_view(id))->second)
                for (const CTqxInstrumentField* option : {pair.first, pair.second})
                    if (option != nullptr) wanted.insert(option->InstrumentID);
        });
        // The set is built anew from the received packages on each call, so subscriptions made by
        // an earlier choice of the same underlying count too. One package can carry several
        // requests, hence the inner loop until GetField fails. std::includes needs sorted ranges,
        // which both sets are.
        ASSERT_TRUE(m_Front.WaitForReceived([&](const std::vector<TReceivedPackage>& packages) {
            std::set<std::string> seen;
            for (const TReceivedPackage& p : packages) {
                if (p.Tid() != TID_ReqSubQuot) continue;
                CFldMBLQuotReq each;
                for (int i = 0; p.GetField(each, i); ++i) seen.insert(each.m_Record.StartContractID);
            }
            return std::includes(seen.begin(), seen.end(), wanted.begin(), wanted.end());
        })) << id;
    }
    // The signal is sent by hand for the same reason as in Choose.
    static void ChooseTab(CqxOptionMdView& board, int tab) {
        board.TabCombo()->setCurrentIndex(tab);
        emit board.TabCombo()->activated(tab);
    }

    // `row` counts the heading as row 0 while the model does not. FlushNow comes first so that
    // changes still waiting in the grid are in the model when it is read.
    static QString Shown(CqxOptionMdView& board, int row, int column) {
        board.Grid().FlushNow();
        return board.Grid().model()->index(row - 1, column).data(Qt::DisplayRole).toString();
    }
    // A cell with no background of its own gives 0. Opaque black from qRgb(0, 0, 0) has its alpha
    // bits set, so a check for black fails on a cell that was never coloured.
    static QRgb Back(CqxOptionMdView& board, int row, int column) {
        board.Grid().FlushNow();
        const QVariant colour = board.Grid().model()->index(row - 1, column).data(Qt::BackgroundRole);
        return colour.isValid() ? colour.value<QColor>().rgb() : 0;
    }
    static QString Title(CqxOptionMdView& board, int column) {
        board.Grid().FlushNow();
        return board.Grid().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // The cell of layout position p of strike row `row`'s call or put.
    static QString Cell(CqxOptionMdView& board, int row, int p, bool put) {
        return Shown(board, row, board.SideColumn(p, put));
    }
    static QString Header(CqxOptionMdView& board, int id) { return board.Static(id)->text(); }
};

TEST_F(OptionBoardGui, TheRiskTabShowsTheModelsFiguresAndNoVolatilityForAPriceItCannotReach) {
    auto board = OpenBoard();
    ChooseUnderlying(*board, "m2403");
    ChooseTab(*board, CqxOptionMdView::TAB_RISK);
    // From Monday 8 January to Friday 2 February 2024 there are four weeks of five weekdays, both
    // ends counted; calendar days would give 25.
    EXPECT_EQ(board->DaysToExpiry(), 20);
    EXPECT_DOUBLE_EQ(g_dOptionRate.load(), 0.015);
    // The underlying's price goes first and is waited for in the header, because the options'
    // figures are worked out from it.
    m_Front.PushQuote(Quote("m2403", '1', 3000, 2999, 3001, 10, 20, 3000));
    ASSERT_TRUE(ProcessUntil([&] { return Header(*board, 1204) == "3000"; }));

    const int row = 3;  // strike 3000
    m_Front.PushQuote(Quote(OptionId("m2403", 'C', 3000), '1', 63.36, 63, 64, 1, 1));
    m_Front.PushQuote(Quote(OptionId("m2403", 'P', 3000), '1', 60, 59, 61, 1, 1));
    ASSERT_TRUE(ProcessUntil([&] { return Cell(*board, row, R_DELTA, true) != ""; }));
    // The figures of a strike hang together: the put's delta is the call's less 1 (0.5208 - 1 =
    // -0.4792), and gamma and vega are the same on both sides. The call's price of 63.36 is the
    // one that leads back to the parameter set's own volatility, 0.17. The put's volatility is not
    // checked.
    const struct {
        int p;
        bool put;
        const char* text;
    } figures[] = {
        {R_DELTA, false, "0.5208"}, {R_GAMMA, false, "0.0026"}, {R_VEGA, false, "3.6036"},
        {R_THETA, false, "-3.5943"}, {R_RHO, false, "1.3628"},  {R_IV, false, "0.1700"},
        {R_DELTA, true, "-0.4792"}, {R_GAMMA, true, "0.0026"},  {R_VEGA, true, "3.6036"},
        {R_THETA, true, "-3.1449"}, {R_RHO, true, "-1.3607"},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(std::to_string(f.p) + (f.put ? " put" : " call"));
        EXPECT_EQ(Cell(*board, row, f.p, f.put), f.text);
    }
    // Untraded, and dearer than any volatility up to the upper bound gives: no volatility.
    for (double last : {0.0, 200.0}) {
        SCOPED_TRACE(last);
        m_Front.PushQuote(Quote(OptionId("m2403", 'C', 3000), '1', last, 63, 64, 1, 1));
        ASSERT_TRUE(ProcessUntil([&] { return Cell(*board, row, R_IV, false) == "-"; }));
        // Delta holds still while the option's price jumps: it comes from the parameter set's
        // volatility and not from the one implied by the price.
        EXPECT_EQ(Cell(*board, row, R_DELTA, false), "0.5208");
        // Puts the good price back, so that the "-" of the second round must come from its own
        // quote and cannot be left over from the first.
        m_Front.PushQuote(Quote(OptionId("m2403", 'C', 3000), '1', 63.36, 63, 64, 1, 1));
        ASSERT_TRUE(ProcessUntil([&] { return Cell(*board, row, R_IV, false) == "0.1700"; }));
    }
}

TEST_F(OptionBoardGui, TheProductPicksTheParameterSetAndBadConfigItemsAreSkipped) {
    {
        // No "config.xml": "SR" takes 0.0435 per year, every other product 0.015.
        auto board = OpenBoard();
        ChooseUnderlying(*board, "SR403");
        // The rate is a global that follows the chosen underlying, so it is read again after every
        // choice.
        EXPECT_DOUBLE_EQ(g_dOptionRate.load(), 0.0435);
        EXPECT_DOUBLE_EQ(board->ActiveParams().hv, 0.15);
        ChooseUnderlying(*board, "m2403");
        EXPECT_DOUBLE_EQ(g_dOptionRate.load(), 0.015);
        EXPECT_DOUBLE_EQ(board->ActiveParams().hv, 0.17);
    }
    const struct {
        const char* items;
        // Set 0 serves every product but "SR", and set 1 serves "SR". An item with id "cu"
        // therefore changes the first pair and one with id "SR" the second; a skipped item leaves
        // its pair at the defaults. In the last case the negative hv drops the first item only,
        // and the second one with the same id still counts.
        double rate0, hv0, rate1, hv1;
    } cases[] = {
        {R"(<a id="SR" rate="0.03" hv="0.2"/><b id="cu" rate="0.02" hv="0.25"/>)", 0.02, 0.25, 0.03, 0.2},
        {R"(<a id="SR" rate="0.03"/>)", 0.015, 0.17, 0.0435, 0.15},            // no hv
        {R"(<a rate="0.03" hv="0.2"/>)", 0.015, 0.17, 0.0435, 0.15},           // no id
        {R"(<a id="cu" rate="x" hv="0.2"/>)", 0.015, 0.17, 0.0435, 0.15},      // not a number
        {R"(<a id="cu" rate="0.02" hv="0.2%"/>)", 0.015, 0.17, 0.0435, 0.15},  // not a number either
        {R"(<a id="SR" rate="0.02" hv="0"/>)", 0.015, 0.17, 0.0435, 0.15},     // no volatility
        {R"(<a id="SR" rate="0.02" hv="-0.1"/><b id="SR" rate="0.01" hv="0.3"/>)", 0.015, 0.17, 0.01, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before LoadGreeksParams opens it.
        std::ofstream("config.xml") << "<config><m_GreeksParam>" << c.items << "</m_GreeksParam></config>";
        const auto params = CqxOptionMdView::LoadGreeksParams();
        EXPECT_DOUBLE_EQ(params[0].rate, c.rate0);
        EXPECT_DOUBLE_EQ(params[0].hv, c.hv0);
        EXPECT_DOUBLE_EQ(params[1].rate, c.rate1);
        EXPECT_DOUBLE_EQ(params[1].hv, c.hv1);
    }
    // A document that does not parse leaves the defaults.
    std::ofstream("config.xml") << "<config><m_GreeksParam>";
    EXPECT_DOUBLE_EQ(CqxOptionMdView::LoadGreeksParams()[1].rate, 0.0435);
    std::remove("config.xml");
}

TEST_F(OptionBoardGui, TheQuoteTabMarksTheNearestStrikeAndShowsTheHeaderAndThePressure) {
    auto board = OpenBoard();
    ChooseUnderlying(*board, "m2403");
    // The heading and five strikes; row 1 is 2800 and row 5 is 3200.
    ASSERT_EQ(board->Grid().GetRowCount(), 6);
    const int strike = board->StrikeColumn();
    EXPECT_EQ(Title(*board, strike), QStringLiteral("执行价 0202"));
    EXPECT_EQ(Title(*board, strike - 1), QStringLiteral("询价"));
    EXPECT_EQ(Shown(*board, 1, strike), "2800");
    EXPECT_EQ(Shown(*board, 5, strike), "3200");
    EXPECT_EQ(Shown(*board, 1, strike + 1), QStringLiteral("询价"));

    // Half-way between 2900 and 3000 is the lower strike's row; a tick above, the upper's.
    const struct {
        // A price under the first strike has no row (2700 gives 0), while one above the last keeps
        // the last row (3300 gives 5). The prices all differ, so the wait on the header cannot be
        // met by the quote before. 3010 comes last and stays in force for the checks after the
        // loop.
        double last;
        int row;
    } rows[] = {{2950, 2}, {2951, 3}, {2700, 0}, {3300, 5}, {3010, 3}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.last);
        m_Front.PushQuote(Quote("m2403", '1', r.last, r.last - 1, r.last + 1, 10, 20, 3000));
        ASSERT_TRUE(ProcessUntil([&] { return Header(*board, 1204) == QString::number(r.last); }))
            << Header(*board, 1204).toStdString();
        EXPECT_EQ(board->LastPriceRow(), r.row);
        // The pre-settlement price is 3000 in every quote, so its row does not move with the
        // price.
        EXPECT_EQ(board->PreSettlementRow(), 3);
        // The row of the price is marked whole; otherwise the pre-settlement row is.
        const int marked = r.row != 0 ? r.row : 3;
        EXPECT_EQ(Back(*board, marked, 0), kPriceRow);
        EXPECT_EQ(Back(*board, marked, strike + 2), kPriceRow);
        // Some other row must be free of the mark: row 1, or row 2 when row 1 is the marked one.
        EXPECT_NE(Back(*board, marked == 1 ? 2 : 1, 0), kPriceRow);
    }
    // Strikes below the price: calls in the money (black), puts out (grey); above, the other
    // way round; the pre-settlement's strike cell its own shade.
    EXPECT_EQ(Back(*board, 1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Back(*board, 1, strike + 2), qRgb(56, 56, 56));
    EXPECT_EQ(Back(*board, 5, 0), qRgb(56, 56, 56));
    EXPECT_EQ(Back(*board, 5, strike + 2), qRgb(0, 0, 0));
    // Row 3 is both the price's and the pre-settlement's row here; the strike cell keeps the
    // pre-settlement shade even so.
    EXPECT_EQ(Back(*board, 3, strike), qRgb(159, 159, 255));
    // 3010 is 10 above the pre-settlement of 3000, and 10 / 3000 is 0.33 percent; a rise is shown
    // in red.
    EXPECT_EQ(Header(*board, 1205), "10(0.33)");
    EXPECT_EQ(board->Static(1205)->palette().color(QPalette::WindowText).rgb(), kUp);
    EXPECT_EQ(Header(*board, 1111), "10(3009)");
    EXPECT_EQ(Header(*board, 1112), "20(3011)");
    // The bid's share of the underlying's own book: 10 against 20.
    EXPECT_FLOAT_EQ(board->BalanceBar()->Ratio(), 10.0f / 30.0f);

    // Every call bids 5 and offers 3, every put 4 and 2: buy 10 + 5 * 7, sell 20 + 5 * 7.
    std::vector<CKTQuot> options;
    // A call's bid and a put's offer count as buying (5 + 2 = 7 a strike), a call's offer and a
    // put's bid as selling (3 + 4 = 7). That makes 45 against 55: the header shows 45 / 55 = 0.82
    // and the bar 45 / 100.
    for (int k = 2800; k <= 3200; k += 100) {
        options.push_back(Quote(OptionId("m2403", 'C', k), '1', 50, 49, 51, 5, 3));
        options.push_back(Quote(OptionId("m2403", 'P', k), '1', 40, 39, 41, 4, 2));
    }
    m_Front.PushQuotes(options.data(), options.size());
    ASSERT_TRUE(ProcessUntil([&] { return Header(*board, 1209) == "0.82"; })) << Header(*board, 1209).toStdString();
    EXPECT_EQ(Header(*board, 1210), "1");
    EXPECT_NEAR(board->PressureBar()->Ratio(), 45.0 / 100.0, 1e-6);
    // Row 4 is strike 3100.
    EXPECT_EQ(Cell(*board, 4, Q_BID, false), "49.00");
    EXPECT_EQ(Cell(*board, 4, Q_ASK, true), "41.00");
    EXPECT_EQ(Cell(*board, 4, Q_VOLUME, true), "1234");
    EXPECT_EQ(Cell(*board, 4, Q_PERCENT, true), "-");  // no pre-settlement
}

// A change of look reaches the strike column at once, title and rows, and leaves the
// pre-settlement strike its own shade.
TEST_F(OptionBoardGui, TheStrikeColumnFollowsAChangeOfLook) {
    auto board = OpenBoard();
    ChooseUnderlying(*board, "m2403");
    // Puts the price's mark on row 2 and the pre-settlement on row 3, so rows 1, 4 and 5 have
    // nothing but the look's colours in the strike column.
    m_Front.PushQuote(Quote("m2403", '1', 2950, 2949, 2951, 10, 20, 3000));
    ASSERT_TRUE(ProcessUntil([&] { return board->PreSettlementRow() == 3; }));
    const int strike = board->StrikeColumn();
    // The style in use is passed back unchanged, so that the colours are all that differs.
    const QString style = QApplication::style()->name();
    const TLookColours dark{qRgb(45, 45, 48), qRgb(30, 30, 30), qRgb(230, 230, 230), qRgb(62, 62, 66),
                            qRgb(0, 122, 204)};
    // Were the dark button colour there already, the checks after the change would prove nothing.
    ASSERT_NE(Back(*board, 1, strike), dark.button);
    ApplyApplicationLook(style, &dark);
    for (int row : {1, 4, 5}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Back(*board, row, strike), dark.button);
        const QVariant text = board->Grid().model()->index(row - 1, strike).data(Qt::ForegroundRole);
        EXPECT_EQ(text.value<QColor>().rgb(), dark.text);
    }
    EXPECT_EQ(Back(*board, 3, strike), qRgb(159, 159, 255));
    // Model row 2 is grid row 3, the pre-settlement's. The look's light text would be hard to read
    // on this shade.
    EXPECT_EQ(board->Grid().model()->index(2, strike).data(Qt::ForegroundRole).value<QColor>().rgb(),
              qRgb(0, 0, 0));  // dark on that light shade
    EXPECT_EQ(Back(*board, 2, strike), kPriceRow);  // the price's row
    // A picture is saved only when the variable names a folder that exists or can be made; the
    // checks do not depend on it.
    if (const QString folder = qEnvironmentVariable("QX_SCREENSHOT_DIR"); !folder.isEmpty() && QDir().mkpath(folder))
        board->grab().save(folder + QStringLiteral("/option_board_dark.png"));
    // The look belongs to the whole application, so it is taken back here; the last check shows
    // that the column follows this way too.
    ApplyApplicationLook(style, nullptr);
    EXPECT_NE(Back(*board, 1, strike), dark.button);
}

TEST_F(OptionBoardGui, ClicksHandTheOptionAndItsSideOnAndTheRfqCellsOpenTheRfq) {
    auto board = OpenBoard();
    ChooseUnderlying(*board, "m2403");
    std::vector<std::pair<int, std::string>> picked;
    std::vector<std::pair<std::string, int>> rfqs;
    board->Hooks().SelectOrderInstrument = [&](unsigned char side, CTqxInstrumentField* option) {
        picked.emplace_back(side, option->InstrumentID);
    };
    board->Hooks().OpenRFQ = [&](const std::string& id, int exchange) { rfqs.emplace_back(id, exchange); };
    const auto click = [&](int row, int column) {
        CGridCtrl& grid = board->Grid();
        const QModelIndex index = grid.model()->index(row - 1, column);
        // A cell outside the visible part has no place to click, so it is scrolled in before its
        // rectangle is asked for. The click goes to the viewport, whose coordinates visualRect
        // uses.
        grid.scrollTo(index);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
    };
    const int strike = board->StrikeColumn();
    const struct {
        // The bid column hands on 0 and the offer column 1; any other option column hands on 255,
        // meaning no side.
        int column;
        int side;  // -1: no hand-over
        const char* option;
    } cases[] = {
        {board->SideColumn(Q_BID, false), 0, "m2403-C-2900"},   {board->SideColumn(Q_ASK, false), 1, "m2403-C-2900"},
        {board->SideColumn(Q_BID, true), 0, "m2403-P-2900"},    {board->SideColumn(Q_ASK, true), 1, "m2403-P-2900"},
        {board->SideColumn(Q_LAST, true), 255, "m2403-P-2900"}, {strike, -1, ""},
        {strike - 1, -1, ""},                                   {strike + 1, -1, ""},
    };
    // Row 2 is strike 2900. `picked` is emptied for every click but `rfqs` is not: over the whole
    // table it gathers the two cells beside the strike, the call's first and then the put's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        picked.clear();
        click(2, c.column);
        if (c.side < 0) {
            EXPECT_TRUE(picked.empty());
        } else {
            ASSERT_EQ(picked.size(), 1u);
            EXPECT_EQ(picked[0], std::make_pair(c.side, std::string(c.option)));
        }
    }
    // "全部" chosen: the exchange index is the option's exchange's in the combo.
    const int exchange = board->ExchangeCombo()->findText(FromGbk(m_pStore->GetExchangeName("1")));
    // Index 0 is the entry for all exchanges, so the option's own exchange must be above it.
    ASSERT_GT(exchange, 0);
    ASSERT_EQ(rfqs.size(), 2u);
    EXPECT_EQ(rfqs[0], std::make_pair(std::string("m2403-C-2900"), exchange));
    EXPECT_EQ(rfqs[1], std::make_pair(std::string("m2403-P-2900"), exchange));

    // The risk tab hands the option on without a side.
    ChooseTab(*board, CqxOptionMdView::TAB_RISK);
    picked.clear();
    click(1, board->SideColumn(R_DELTA, true));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], std::make_pair(255, std::string("m2403-P-2800")));
}

TEST_F(OptionBoardGui, AChainWithoutACallAtItsFirstStrikeOrExpiredShowsWhatItCan) {
    // The first strike has just a put, so the expiry in the title cannot be taken from the call
    // there.
    AddChain("m2405", "m", '1', {2800, 2900}, "20240510", {2800});
    AddChain("m2401", "m", '1', {2800, 2900}, "20240105");
    auto board = OpenBoard();
    ChooseUnderlying(*board, "m2405");
    EXPECT_EQ(Title(*board, board->StrikeColumn()), QStringLiteral("执行价 0510"));
    EXPECT_GT(board->DaysToExpiry(), 0);

    ChooseUnderlying(*board, "m2401");
    // The expiry of 5 January lies before the trading day of 8 January; the count stops at 0 and
    // does not go negative.
    EXPECT_EQ(board->DaysToExpiry(), 0);
    ChooseTab(*board, CqxOptionMdView::TAB_RISK);
    m_Front.PushQuote(Quote("m2401", '1', 2850, 2849, 2851, 1, 1));
    ASSERT_TRUE(ProcessUntil([&] { return Header(*board, 1204) == "2850"; }));
    m_Front.PushQuote(Quote(OptionId("m2401", 'C', 2800), '1', 60, 59, 61, 1, 1));
    m_Front.PushQuote(Quote(OptionId("m2401", 'P', 2800), '1', 10, 9, 11, 4, 2));
    // The put's quote came last: once the pressure counts it (buy 1 + 1 + 2, sell 1 + 1 + 4),
    // both were written.
    ASSERT_TRUE(ProcessUntil([&] { return Header(*board, 1209) == "0.67"; })) << Header(*board, 1209).toStdString();
    // An expired chain leaves the risk cells blank, without even the "-" of a volatility that
    // cannot be found. They are blank before a quote arrives as well, which is why the pressure is
    // waited for first.
    for (int p = R_IV; p <= R_DELTA; ++p) {
        EXPECT_EQ(Cell(*board, 1, p, false), "");
        EXPECT_EQ(Cell(*board, 1, p, true), "");
    }
}

TEST_F(OptionBoardGui, TheBoardsPointerGoesWithTheBoard) {
    auto board = OpenBoard();
    EXPECT_EQ(g_pOptionBoardView.load(), board.get());
    // What the RFQ dialog reads from the board: "全部", then each exchange that has options.
    const QStringList exchanges = board->ExchangeNames();
    // The entry for all and the exchanges of the two chains. The fixture's other futures have no
    // options, so their exchanges are not listed.
    ASSERT_EQ(exchanges.size(), 3);
    EXPECT_EQ(exchanges[0], QStringLiteral("全部"));
    const int sr = static_cast<int>(exchanges.indexOf(FromGbk(m_pStore->GetExchangeName("2"))));
    ASSERT_GT(sr, 0);
    EXPECT_EQ(board->UnderlyingsOf(sr), std::vector<std::string>{"SR403"});
    // Index 0 gives the underlyings of all exchanges in byte order, where capitals come before
    // small letters: "SR403", then "m2403".
    EXPECT_EQ(board->UnderlyingsOf(0), (std::vector<std::string>{"SR403", "m2403"}));
    // The main frame's jump to an option's underlying.
    CqxOptionMdView::SelectUnderlying(m_pStore->GetInstrument("SR403-P-5100"));
    // The put's underlying is chosen, not the put; the grid then has the heading and three
    // strikes.
    EXPECT_EQ(board->UnderlyingCombo()->currentText(), "SR403");
    EXPECT_EQ(board->Grid().GetRowCount(), 4);
    CqxOptionMdView::SelectUnderlying(m_pStore->GetInstrument("m2403"));
    EXPECT_EQ(board->UnderlyingCombo()->currentText(), "m2403");
    board.reset();
    // The board clears the global pointer when it goes, so the static SelectUnderlying below finds
    // no board and returns.
    EXPECT_EQ(g_pOptionBoardView.load(), nullptr);
    CqxOptionMdView::SelectUnderlying(m_pStore->GetInstrument("SR403"));  // no board: nothing
}

TEST_F(OptionBoardGui, SwitchingCombosWhileQuotesStreamLeavesTheLastQuotesShown) {
    auto board = OpenBoard();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // Sends full rounds for both chains without pause from a thread of its own, while this thread
    // works the combos. Whichever underlying is chosen, quotes for it and for the other one keep
    // coming in. `rounds` tells the main thread how far the feeder has got.
    std::thread feeder([&] {
        int n = 0;
        while (!stop.load()) {
            std::vector<CKTQuot> burst;
            ++n;
            // Runs through 2900 to 3199, so the price's row keeps moving too.
            burst.push_back(Quote("m2403", '1', 2900 + n % 300, 2899, 2901, 10, 20, 3000));
            burst.push_back(Quote("SR403", '2', 5000 + n % 200, 4999, 5001, 10, 20, 5100));
            for (int k = 2800; k <= 3200; k += 100)
                for (char type : {'C', 'P'}) burst.push_back(Quote(OptionId("m2403", type, k), '1', 50 + n % 10, 49, 51, n % 9 + 1, 3));
            for (int k = 5000; k <= 5200; k += 100)
                for (char type : {'C', 'P'}) burst.push_back(Quote(OptionId("SR403", type, k), '2', 80 + n % 10, 79, 81, 2, n % 7 + 1));
            m_Front.PushQuotes(burst.data(), burst.size());
            rounds.store(n);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 40; ++i) {
        ChooseUnderlying(*board, i % 2 == 0 ? "SR403" : "m2403");
        // The tab changes on every third turn: risk at 0, quotes at 3, risk at 6 and so on, which
        // mixes tab changes with both underlyings.
        if (i % 3 == 0) ChooseTab(*board, (i / 3) % 2 == 0 ? CqxOptionMdView::TAB_RISK : CqxOptionMdView::TAB_QUOTES);
        const int seen = rounds.load();
        // Handles events until at least three more rounds have gone out, so that every choice
        // meets fresh quotes before the next one. The result is not checked, as this is only a
        // pause.
        ProcessUntil([&] { return rounds.load() > seen + 2; });
    }
    stop = true;
    // The feeder uses locals of this test by reference and must end before they do. It must also
    // end before the last round, or one of its bursts could overwrite the marks.
    feeder.join();
    ChooseTab(*board, CqxOptionMdView::TAB_QUOTES);
    ChooseUnderlying(*board, "m2403");
    // A last round with marks of its own: each must be shown.
    std::vector<CKTQuot> last;
    // Each strike gets a price no earlier round used: 2800 gives 1028, 3200 gives 1032. Row r must
    // then show 1000 + 27 + r, so row 1 reads "1028.00".
    for (int k = 2800; k <= 3200; k += 100) last.push_back(Quote(OptionId("m2403", 'C', k), '1', 1000 + k / 100, 1, 2, 1, 1));
    m_Front.PushQuotes(last.data(), last.size());
    ASSERT_TRUE(ProcessUntil([&] {
        // All five rows must be right in the same look; a single row still showing a streamed
        // price keeps the wait going until it fails.
        for (int r = 1; r <= 5; ++r)
            if (Cell(*board, r, Q_LAST, false) != QString::asprintf("%.2f", 1000.0 + 27 + r)) return false;
        return true;
    })) << Cell(*board, 1, Q_LAST, false).toStdString();
}

}  // namespace
