// The main quote board fed through the core by the test front's quotes: what each row shows
// after a burst, the colours of moves, sorting, clicks, the right-click menu, the own list
// across a restart of the board, and closing a board while quotes flow.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "BoardFixture.h"
#include "boards/InstrumentDlg.h"
#include "boards/QuoteColumns.h"
#include "boards/qxTraderView.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settingsdlg/ColSetDlg.h"
#include "settings/GridColumns.h"
#include "settings/XmlStore.h"

namespace {

using boardtest::CBoardFixture;
using boardtest::kInstruments;
using boardtest::Quote;

constexpr QRgb kUp = qRgb(255, 0, 0);
constexpr QRgb kDown = qRgb(0, 255, 0);
constexpr QRgb kText = qRgb(255, 255, 255);

std::vector<std::string> AllIds() {
    std::vector<std::string> ids;
    for (const auto& i : kInstruments) ids.push_back(i.id);
    return ids;
}

QAction* MenuAction(QMenu& menu, int id) {
    for (QAction* action : menu.actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

class QuoteBoardGui : public ::testing::Test, protected CBoardFixture {
  protected:
    void SetUp() override { ASSERT_TRUE(Login()); }
    // The default layout shows kind k in column k.
    static int Column(TQuoteColumnKind kind) { return static_cast<int>(kind); }
};

TEST_F(QuoteBoardGui, AfterABurstEveryRowShowsItsLastQuoteInTheBoardsFormats) {
    WriteOwnList(AllIds());
    auto board = OpenBoard();
    ASSERT_EQ(board->Grid().GetRowCount(), static_cast<int>(kInstruments.size()) + 1);

    // 200 moving quotes per instrument in bursts, then the last one of each.
    const struct {
        const char* id;
        char exchange;
        double last, preSettlement;
        const char *lastText, *change, *percent;
    } finals[] = {
        {"cu2702", '3', 50120, 50000, "50120", "120", "0.24%"},
        {"au2706", '3', 456.78, 460, "456.78", "-3.22", "-0.70%"},
        {"IF2703", '4', 4012.4, 4000, "4012.4", "12.4", "0.31%"},
        {"m2705", '1', 0, 3000, "0", "--", "--"},          // no trade yet
        {"SR705", '2', 6000, 0, "6000", "6000", "--"},     // no pre-settlement
        {"sc2708", 'C', 512.3456, 500, "512.3456", "12.3456", "2.47%"},
    };
    for (int step = 0; step < 200; ++step) {
        std::vector<CKTQuot> burst;
        for (const auto& f : finals) burst.push_back(Quote(f.id, f.exchange, f.last + (200 - step), f.preSettlement));
        m_Front.PushQuotes(burst.data(), burst.size());
    }
    std::vector<CKTQuot> last;
    for (const auto& f : finals) last.push_back(Quote(f.id, f.exchange, f.last, f.preSettlement));
    m_Front.PushQuotes(last.data(), last.size());

    ASSERT_TRUE(ProcessUntil([&] {
        for (size_t i = 0; i < std::size(finals); ++i)
            if (Shown(*board, int(i) + 1, Column(QUOTE_COLUMN_LAST)) != finals[i].lastText) return false;
        return true;
    })) << Shown(*board, 1, Column(QUOTE_COLUMN_LAST)).toStdString();
    for (size_t i = 0; i < std::size(finals); ++i) {
        const auto& f = finals[i];
        SCOPED_TRACE(f.id);
        const int row = int(i) + 1;
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_ID)), QString::fromLatin1(f.id));
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_NAME)), QString::fromUtf8(kInstruments[i].name));
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_CHANGE)), f.change);
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_CHANGE_PERCENT)), f.percent);
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_TURNOVER)), "12,345,678.90");
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_VOLUME)), "1234");
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_BID_VOLUME)), "5");
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_OPEN_INTEREST)), "8000");
        EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_UPDATE_TIME)), "10:15:30");
    }
    EXPECT_EQ(Shown(*board, 1, Column(QUOTE_COLUMN_EXCHANGE)), QStringLiteral("上海期货交易所"));
    EXPECT_EQ(Shown(*board, 4, Column(QUOTE_COLUMN_EXCHANGE)), QStringLiteral("大连商品交易所"));
}

TEST_F(QuoteBoardGui, MovesColourTheComparedPricesAndTheChange) {
    WriteOwnList({"sc2708"});
    auto board = OpenBoard();
    // Each step is compared with the text shown before it.
    const struct {
        double last;
        const char* text;
        QRgb price, change;
    } steps[] = {
        {500.0, "500.0000", kText, kText},     // the first text: the colour stays the row's
        {500.0001, "500.0001", kUp, kUp},      // a rise of one tick
        {500.0001, "500.0001", kText, kUp},    // no move
        {500.00003, "500.0000", kDown, kUp},   // the text moved back by a tick
        {500.00003, "500.0000", kText, kUp},   // a move under 5e-5 against the text shown
        {499.9999, "499.9999", kDown, kDown},
    };
    int volume = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        CKTQuot quote = Quote("sc2708", 'C', s.last, 500);
        quote.MatchTotQty = ++volume;  // every step a quote of its own
        m_Front.PushQuote(quote);
        ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, Column(QUOTE_COLUMN_VOLUME)) == QString::number(volume); }));
        EXPECT_EQ(Shown(*board, 1, Column(QUOTE_COLUMN_LAST)), s.text);
        EXPECT_EQ(ShownColour(*board, 1, Column(QUOTE_COLUMN_LAST)), s.price);
        EXPECT_EQ(ShownColour(*board, 1, Column(QUOTE_COLUMN_CHANGE)), s.change);
    }
}

TEST_F(QuoteBoardGui, SortingMovesTheRowsAndQuotesFollowTheirInstrument) {
    WriteOwnList({"cu2702", "au2706", "IF2703"});
    auto board = OpenBoard();
    const CKTQuot quotes[] = {Quote("cu2702", '3', 50000), Quote("au2706", '3', 450), Quote("IF2703", '4', 4000)};
    m_Front.PushQuotes(quotes, 3);
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 3, Column(QUOTE_COLUMN_LAST)) == "4000.0"; }));

    const int last = Column(QUOTE_COLUMN_LAST);
    board->Grid().horizontalHeader()->sectionClicked(last);  // ascending
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, 0) == "au2706"; }));
    EXPECT_EQ(Shown(*board, 2, 0), "IF2703");
    EXPECT_EQ(Shown(*board, 3, 0), "cu2702");
    board->Grid().horizontalHeader()->sectionClicked(last);  // descending
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, 0) == "cu2702"; }));

    // A quote of au2706 lands in its new row, the last one.
    m_Front.PushQuote(Quote("au2706", '3', 452.5));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 3, last) == "452.50"; }));
    EXPECT_EQ(Shown(*board, 3, 0), "au2706");
    EXPECT_EQ(Shown(*board, 1, last), "50000");
}

// A quote finds its row by the slot the store gave its instrument when the board subscribed
// it. Each step changes what an index fixed at subscribe time could get wrong; after each, a
// quote of every instrument must land in its instrument's row and nowhere else.
TEST_F(QuoteBoardGui, QuotesFindTheirRowsThroughTheSlotIndexAsRowsChange) {
    WriteOwnList({"IF2703", "au2706"});
    auto other = OpenBoard();  // subscribes au2706 first: the second board subscribes it again
    WriteOwnList({"cu2702", "au2706", "m2705"});
    auto board = OpenBoard();
    // On neither board, subscribed after both: its slot lies beyond the boards' indexes.
    ASSERT_EQ(m_pStore->SubscribeQuote("SR705"), 0);
    // One request per instrument: IF2703, au2706, cu2702, m2705, SR705. The front sends an
    // instrument's quotes once it has taken its subscription.
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, 5));
    const int volume = Column(QUOTE_COLUMN_VOLUME);
    int round = 0;
    // Each instrument's quote carries its own volume: round * 10 + its place in kInstruments;
    // its last price stays 1000 + 10 * that place, so a sort by it gives a known order.
    const auto volumeOf = [&](const std::string& id) {
        for (size_t k = 0; k < kInstruments.size(); ++k)
            if (id == kInstruments[k].id) return QString::number(round * 10 + int(k));
        return QString();
    };
    const auto quoteAndCheck = [&](CqxTraderView& view, const std::vector<std::string>& rows) {
        ++round;
        std::vector<CKTQuot> burst;
        for (size_t k = 0; k < kInstruments.size(); ++k) {
            burst.push_back(Quote(kInstruments[k].id, kInstruments[k].exchange, 1000 + 10 * double(k)));
            burst.back().MatchTotQty = round * 10 + int(k);
        }
        m_Front.PushQuotes(burst.data(), burst.size());
        EXPECT_TRUE(ProcessUntil([&] {
            for (size_t r = 0; r < rows.size(); ++r)
                if (Shown(view, int(r) + 1, volume) != volumeOf(rows[r])) return false;
            return true;
        }));
        ASSERT_EQ(view.Grid().GetRowCount(), int(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(Shown(view, int(r) + 1, 0).toStdString(), rows[r]);
            EXPECT_EQ(Shown(view, int(r) + 1, volume), volumeOf(rows[r])) << rows[r];
        }
    };

    {
        SCOPED_TRACE("an instrument on two boards, subscribed by both");
        quoteAndCheck(*board, {"cu2702", "au2706", "m2705"});
        quoteAndCheck(*other, {"IF2703", "au2706"});
    }
    {
        SCOPED_TRACE("the rows sorted by the last price, descending");
        const int last = Column(QUOTE_COLUMN_LAST);
        board->Grid().horizontalHeader()->sectionClicked(last);
        board->Grid().horizontalHeader()->sectionClicked(last);
        ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, 0) == "m2705"; }));
        quoteAndCheck(*board, {"m2705", "au2706", "cu2702"});
    }
    {
        SCOPED_TRACE("a row deleted: the row below moves up");
        QMenu* menu = board->OpenContextMenu(2, 0, {}, false);
        MenuAction(*menu, CqxTraderView::ID_DELETE_ROW)->trigger();
        delete menu;
        quoteAndCheck(*board, {"m2705", "cu2702"});
    }
    {
        SCOPED_TRACE("the deleted instrument added again: the rows refilled in the list's order");
        std::vector<std::string> again{"au2706"};
        ASSERT_EQ(CqxTraderView::AddInstruments(again), 0);
        quoteAndCheck(*board, {"cu2702", "m2705", "au2706"});
        quoteAndCheck(*other, {"IF2703", "au2706"});
    }
}

// A row keeps no cells of its own before its first quote. Faults caught: a row not quoted
// yet that loses its code, name or exchange (after the board is made, sorted or refilled),
// shows a text or colour of another row, sorts by anything but its own texts and empty
// values, or a refill that shows a row's old place or quote.
TEST_F(QuoteBoardGui, RowsNotQuotedYetShowTheirOwnTextsAndSortWithTheQuotedOnes) {
    WriteOwnList({"cu2702", "au2706", "IF2703"});
    auto board = OpenBoard();
    const int last = Column(QUOTE_COLUMN_LAST);
    const int name = Column(QUOTE_COLUMN_NAME);
    m_Front.PushQuote(Quote("au2706", '3', 450));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 2, last) == "450.00"; }));
    const auto expectRows = [&](const std::vector<std::pair<std::string, QString>>& rows) {
        for (size_t r = 0; r < rows.size(); ++r) {
            const int row = int(r) + 1;
            const std::string& id = rows[r].first;
            SCOPED_TRACE(id);
            EXPECT_EQ(Shown(*board, row, Column(QUOTE_COLUMN_ID)).toStdString(), id);
            for (const auto& i : kInstruments)
                if (id == i.id) EXPECT_EQ(Shown(*board, row, name), QString::fromUtf8(i.name));
            EXPECT_EQ(Shown(*board, row, last), rows[r].second);
            EXPECT_EQ(ShownColour(*board, row, last), kText);
        }
    };
    expectRows({{"cu2702", ""}, {"au2706", "450.00"}, {"IF2703", ""}});
    EXPECT_EQ(Shown(*board, 1, Column(QUOTE_COLUMN_EXCHANGE)), QStringLiteral("上海期货交易所"));
    EXPECT_EQ(Shown(*board, 1, Column(QUOTE_COLUMN_VOLUME)), "");

    board->Grid().horizontalHeader()->sectionClicked(last);  // ascending: the rows without a price count as 0
    expectRows({{"cu2702", ""}, {"IF2703", ""}, {"au2706", "450.00"}});
    board->Grid().horizontalHeader()->sectionClicked(name);  // by the names' GBK bytes: 沪深, 沪铜, 黄金
    expectRows({{"IF2703", ""}, {"cu2702", ""}, {"au2706", "450.00"}});

    // The first quote of a sorted row lands in its row, which keeps its name.
    m_Front.PushQuote(Quote("cu2702", '3', 50000));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 2, last) == "50000"; }));
    expectRows({{"IF2703", ""}, {"cu2702", "50000"}, {"au2706", "450.00"}});

    // A refill: the list's order, each row with its instrument's last quote or none.
    std::vector<std::string> more{"m2705"};
    ASSERT_EQ(CqxTraderView::AddInstruments(more), 0);
    expectRows({{"cu2702", "50000"}, {"au2706", "450.00"}, {"IF2703", ""}, {"m2705", ""}});
    EXPECT_EQ(board->Grid().GetRowCount(), 5);
}

TEST_F(QuoteBoardGui, ARowClickHandsTheInstrumentAndTheColumnsSideToTheOrderPane) {
    WriteOwnList({"cu2702"});
    auto board = OpenBoard();
    unsigned char side = 0xEE;
    CTqxInstrumentField* instrument = nullptr;
    board->Hooks().SelectOrderInstrument = [&](unsigned char s, CTqxInstrumentField* i) {
        side = s;
        instrument = i;
    };
    const struct {
        TQuoteColumnKind kind;
        unsigned char side;
    } cases[] = {{QUOTE_COLUMN_ASK, 1}, {QUOTE_COLUMN_ASK_VOLUME, 1}, {QUOTE_COLUMN_BID, 0},
                 {QUOTE_COLUMN_BID_VOLUME, 0}, {QUOTE_COLUMN_NAME, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        CGridCtrl& grid = board->Grid();
        const QModelIndex index = grid.model()->index(0, Column(c.kind));
        grid.scrollTo(index);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(instrument, m_pStore->GetInstrument("cu2702"));
        EXPECT_EQ(board->SelectedInstrument(), instrument);
    }
}

TEST_F(QuoteBoardGui, TheMenuOfARowReachesThePlugInAndAClickBelowTheRowsDoesNothing) {
    WriteOwnList({"cu2702", "au2706"});
    auto board = OpenBoard();
    m_Front.PushQuote(Quote("au2706", '3', 450));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 2, Column(QUOTE_COLUMN_LAST)) == "450.00"; }));
    std::vector<std::pair<int, std::string>> calls;
    board->Hooks().ExtendRowMenu = [&](QMenu&, int side, const CTqxDepthMarketDataField* quote) {
        calls.emplace_back(side, quote != nullptr ? quote->InstrumentID : "");
    };

    // One past the last row (rows 1 and 2; the count is 3): no row, no plug-in, no delete.
    QMenu* below = board->OpenContextMenu(board->Grid().GetRowCount(), Column(QUOTE_COLUMN_BID), {}, false);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(board->RightClickedRow(), 0);
    MenuAction(*below, CqxTraderView::ID_DELETE_ROW)->trigger();
    EXPECT_EQ(board->OwnList().size(), 2u);
    delete below;

    QMenu* menu = board->OpenContextMenu(2, Column(QUOTE_COLUMN_BID), {}, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(3, std::string("au2706")));
    delete menu;
    board->OpenContextMenu(1, Column(QUOTE_COLUMN_ASK), {}, false)->deleteLater();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(1, std::string()));  // no quote yet for cu2702
}

TEST_F(QuoteBoardGui, TheOwnListSurvivesARestartOfTheBoard) {
    WriteOwnList({"cu2702", "m2705", "au2706", "SR705"});
    {
        auto board = OpenBoard();
        // "删除选中合约" on the right-clicked row 2, whatever is selected.
        board->Grid().selectRow(0);
        QMenu* menu = board->OpenContextMenu(2, 0, {}, false);
        MenuAction(*menu, CqxTraderView::ID_DELETE_ROW)->trigger();
        delete menu;
        EXPECT_EQ(Shown(*board, 2, 0), "au2706");

        // The list dialog: add IF2703, remove SR705, confirm.
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CInstrumentDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            CGridCtrl& all = dialog->AllGrid();
            for (int r = 1; r < all.GetRowCount(); ++r)
                if (all.GetItemText(r, 0) == "IF2703") all.selectRow(r - 1);
            dialog->OnAdd();
            CGridCtrl& own = dialog->OwnGrid();
            for (int r = 1; r < own.GetRowCount(); ++r)
                if (own.GetItemText(r, 1) == "SR705") own.selectRow(r - 1);
            dialog->OnRemove();
            driven = true;
            QTest::mouseClick(dialog->findChild<QWidget*>("ctrl1"), Qt::LeftButton);
        });
        QMenu* setList = board->OpenContextMenu(1, 0, {}, false);
        MenuAction(*setList, CqxTraderView::ID_SET_OWN_LIST)->trigger();
        delete setList;
        ASSERT_TRUE(driven);
        EXPECT_EQ(Shown(*board, 3, 0), "IF2703");
    }
    auto board = OpenBoard();
    const char* expected[] = {"cu2702", "au2706", "IF2703"};
    ASSERT_EQ(board->Grid().GetRowCount(), 4);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Shown(*board, r, 0), expected[r - 1]);
    EXPECT_EQ(Shown(*board, 3, Column(QUOTE_COLUMN_NAME)), QStringLiteral("沪深300指数2703"));
}

// A board holds the quotes of its own list: a row deleted, or a board closed, gives its
// instrument back to the front, unless another board still shows it.
TEST_F(QuoteBoardGui, AnInstrumentLeftByItsLastBoardIsUnsubscribedAtTheFront) {
    const auto unsubscribedIn = [](const std::vector<TReceivedPackage>& received) {
        std::vector<std::string> ids;
        for (const TReceivedPackage& p : received) {
            CFldMBLQuotReq req;
            if (p.Tid() == TID_ReqUnSubQuot && p.GetField(req)) ids.emplace_back(req.m_Record.StartContractID);
        }
        return ids;
    };
    const auto unsubscribed = [&] { return unsubscribedIn(m_Front.GetReceived()); };
    const auto waitUnsubscribed = [&](const std::vector<std::string>& ids) {
        return m_Front.WaitForReceived(
            [&](const std::vector<TReceivedPackage>& received) { return unsubscribedIn(received) == ids; });
    };
    WriteOwnList({"cu2702", "m2705"});
    auto first = OpenBoard();
    WriteOwnList({"cu2702"});
    auto second = OpenBoard();
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, 2));

    QMenu* menu = first->OpenContextMenu(2, 0, {}, false);  // m2705
    MenuAction(*menu, CqxTraderView::ID_DELETE_ROW)->trigger();
    delete menu;
    EXPECT_TRUE(waitUnsubscribed({"m2705"}));

    first.reset();  // the second board still shows cu2702
    // Handled in order: once this subscription is, an unsubscription sent before it was seen.
    ASSERT_EQ(m_pStore->SubscribeQuote("SR705"), 0);
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, 3));
    EXPECT_EQ(unsubscribed(), std::vector<std::string>{"m2705"});
    second.reset();
    EXPECT_TRUE(waitUnsubscribed({"m2705", "cu2702"}));
}

TEST_F(QuoteBoardGui, DeletingTheSelectedRowHandsTheOrderPaneTheRowThatTakesItsPlace) {
    WriteOwnList({"cu2702", "au2706", "IF2703"});
    auto board = OpenBoard();
    std::vector<CTqxInstrumentField*> shown;
    board->Hooks().ShowOrderInstrument = [&](CTqxInstrumentField* instrument) { shown.push_back(instrument); };
    board->Grid().selectRow(2);  // IF2703, the last row
    ASSERT_TRUE(ProcessUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.back(), m_pStore->GetInstrument("IF2703"));
    QMenu* menu = board->OpenContextMenu(3, 0, {}, false);
    MenuAction(*menu, CqxTraderView::ID_DELETE_ROW)->trigger();
    delete menu;
    ASSERT_EQ(board->Grid().GetRowCount(), 3);
    ASSERT_TRUE(ProcessUntil([&] { return shown.back() == m_pStore->GetInstrument("au2706"); }));
    EXPECT_EQ(board->SelectedInstrument(), m_pStore->GetInstrument("au2706"));
}

TEST_F(QuoteBoardGui, AColumnHiddenInTheColumnDialogLeavesTheBoardAndQuotesKeepTheirColumns) {
    WriteOwnList({"cu2702"});
    auto board = OpenBoard();
    ASSERT_EQ(board->Grid().GetColumnCount(), int(QUOTE_COLUMN_COUNT));
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CColSetDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Row 5 lists "买量"; a click on its "显示" cell hides it.
        CGridCtrl& grid = *dialog->Grid();
        const QModelIndex shown = grid.model()->index(4, 2);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(shown).center());
        driven = !dialog->IsRowChecked(5);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    QMenu* menu = board->OpenContextMenu(1, 0, {}, false);
    MenuAction(*menu, CqxTraderView::ID_COLUMN_SETTINGS)->trigger();
    delete menu;
    ASSERT_TRUE(driven);
    ASSERT_EQ(board->Grid().GetColumnCount(), int(QUOTE_COLUMN_COUNT) - 1);
    EXPECT_EQ(board->Grid().model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("卖价"));
    CKTQuot quote = Quote("cu2702", '3', 50010);
    quote.AskPrice1 = 50020;
    m_Front.PushQuote(quote);
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, 4) == "50020"; }));
    EXPECT_EQ(Shown(*board, 1, 3), "50010");  // 买价 stays in column 3
}

TEST_F(QuoteBoardGui, AnInstrumentTheStoreDoesNotKnowLeavesTheListAtStart) {
    WriteOwnList({"cu2702", "xx9999", "au2706"});
    auto board = OpenBoard();
    ASSERT_EQ(board->Grid().GetRowCount(), 3);
    EXPECT_EQ(Shown(*board, 2, 0), "au2706");
    const TInstrumentIDMap list = board->OwnList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.left.at(2), "au2706");
    TInstrumentIDMap saved;
    ASSERT_EQ(LoadFromXml(saved, CqxTraderView::kOwnListPath), 0);
    EXPECT_TRUE(saved == list);
}

TEST_F(QuoteBoardGui, HotKeysAskForARowAndGoToTheOrderPaneWithTheQuote) {
    WriteOwnList({"cu2702"});
    auto board = OpenBoard();
    m_Front.PushQuote(Quote("cu2702", '3', 50010));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(*board, 1, Column(QUOTE_COLUMN_LAST)) == "50010"; }));
    bool on = false;
    std::vector<std::pair<char, double>> orders;
    EXPECT_EQ(CqxTraderView::HotKeyOrder('1'), 0);  // no keyboard-order engine
    board->Hooks().IsKeyboardOrderOn = [&] { return on; };
    board->Hooks().SetKeyboardOrderOn = [&](bool value) { on = value; };
    board->Hooks().IsOrderKey = [](char key) { return key == '1'; };
    board->Hooks().OrderByKey = [&](char key, const CTqxDepthMarketDataField& quote) {
        orders.emplace_back(key, quote.LastPrice);
        return true;
    };
    EXPECT_EQ(CqxTraderView::HotKeyOrder('1'), 0);  // engine off

    EXPECT_EQ(CqxTraderView::ToggleKeyboardOrder(), 0);
    EXPECT_TRUE(on);
    const QVariant red = board->Grid().model()->headerData(Column(QUOTE_COLUMN_BID), Qt::Horizontal, Qt::ForegroundRole);
    EXPECT_EQ(red.value<QColor>().rgb(), qRgb(255, 0, 0));

    QString box;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box = message->text();
            message->close();
        }
    });
    closer.start(5);
    board->Grid().setCurrentIndex({});
    EXPECT_EQ(CqxTraderView::HotKeyOrder('1'), 1);  // no row selected
    EXPECT_EQ(box, QStringLiteral("请选中下单的合约."));
    EXPECT_EQ(CqxTraderView::HotKeyOrder('2'), 0);  // not a bound key

    board->Grid().setCurrentIndex(board->Grid().model()->index(0, 0));
    EXPECT_EQ(CqxTraderView::HotKeyOrder('1'), 1);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], std::make_pair('1', 50010.0));

    EXPECT_EQ(CqxTraderView::ToggleKeyboardOrder(), 0);
    EXPECT_FALSE(on);
    const QVariant black = board->Grid().model()->headerData(Column(QUOTE_COLUMN_ASK), Qt::Horizontal, Qt::ForegroundRole);
    EXPECT_EQ(black.value<QColor>().rgb(), qRgb(0, 0, 0));
}

TEST_F(QuoteBoardGui, BoardsCloseWhileQuotesFlow) {
    WriteOwnList(AllIds());
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        double price = 50000;
        while (!stop.load()) {
            std::vector<CKTQuot> burst;
            for (const auto& i : kInstruments) burst.push_back(Quote(i.id, i.exchange, price));
            price += 10;
            m_Front.PushQuotes(burst.data(), burst.size());
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // pacing only
        }
    });
    for (int round = 0; round < 5; ++round) {
        auto board = OpenBoard();
        ASSERT_TRUE(board->IsRunning());
        const QString before = Shown(*board, 1, Column(QUOTE_COLUMN_LAST));
        EXPECT_TRUE(ProcessUntil([&] {
            const QString now = Shown(*board, 1, Column(QUOTE_COLUMN_LAST));
            return !now.isEmpty() && now != before;
        }));
        board.reset();  // the subscriber is stopped and joined before the board goes
        EXPECT_EQ(g_pQuoteBoardView, nullptr);
    }
    stop = true;
    pusher.join();
}

}  // namespace
