// The arbitrage windows on an engine over a core logged in to the test front: the board shows
// the combination quotes of the legs the front pushes, the instrument and group dialogs check
// what the trader types and hand it to the engine and its files, and the run view's buttons,
// clicks and in-grid edits reach the engine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "CoreDoubles.h"
#include "DialogTestSupport.h"
#include "TradingDialogFixture.h"
#include "boards/BoardGrid.h"
#include "boards/qxArbitrageMdView.h"
#include "core/WindowMessages.h"
#include "kernel/FTCPTids.h"
#include "settings/XmlStore.h"
#include "strategy/ArbitrageBoardNotifier.h"
#include "strategy/CustomArbitrageApiImpl.h"
#include "trading/ArbitrageInstrDlg.h"
#include "trading/ArbitrageRunDlg.h"
#include "trading/ArbitrageSetDlg.h"

namespace {

using namespace tradingtest;

// rb2705 and rb2710 of the demo (exchange '3', tick 1), rb1901 beside them and rb1810 on an
// exchange where the trader has no account.
constexpr const char* kArbitrageBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
contract ExchangID=3 ContractID=rb2705 VarietyID=rb Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=3500
contract ExchangID=3 ContractID=rb2710 VarietyID=rb Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=3400
contract ExchangID=3 ContractID=rb1901 VarietyID=rb Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=3300
contract ExchangID=1 ContractID=rb1810 VarietyID=rb Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=3200
tradingcode ExchangID=3 ClientID=C001 AccountID=A001
funds ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 Balance=1000000 Avail=1000000
)BOOK";

CBook ArbitrageBook() {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(kArbitrageBook, error)) << error;
    return book;
}

CTqxArbitrageInstrumentGroupField Spread(const char* name, const char* leg1, char d1, const char* leg2, char d2,
                                         const char* formula, double r1 = 1) {
    CTqxArbitrageInstrumentGroupField def;
    def.InstrumentName = name;
    def.InstrumentGroup.insert({1, {leg1, d1, r1, 1, 0}});
    def.InstrumentGroup.insert({2, {leg2, d2, 1, 2, 0}});
    def.PriceFormula = formula;
    return def;
}

TArbitrageGroupPtr Group(const char* name, double price = 100, char profitFlag = '0', double profitPrice = 0) {
    TArbitrageGroupPtr g(new CTqxArbitrageGroupInstanceField);
    g->InstrumentName = name;
    g->Direction = '0';
    g->BuyPrice = price;
    g->ProfitFlag = profitFlag;
    g->ProfitPrice = profitPrice;
    for (const char* id : {"rb2705", "rb2710"}) g->InstrumentSet[id] = {id, "A001", '1', 0, 0, 1, 0};
    return g;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "hh:mm:ss" of the local time `seconds` from now.
std::string TimeFromNow(int seconds) {
    const std::time_t t = std::time(nullptr) + seconds;
    std::tm local{};
    localtime_r(&t, &local);
    char text[9];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

QColor Foreground(CGridCtrl& grid, int row, int column) {
    grid.FlushNow();
    return grid.model()->index(row - 1, column).data(Qt::ForegroundRole).value<QColor>();
}

QColor Background(CGridCtrl& grid, int row, int column) {
    grid.FlushNow();
    return grid.model()->index(row - 1, column).data(Qt::BackgroundRole).value<QColor>();
}

// The frame as the groups' threads reach it: each WM_ARBITRAGE_GROUP_CHANGED is counted and
// goes to the run view's RefreshGroup on the UI thread, as the frame's route takes it.
class CRoutingFrame : public CMainFrameDouble {
  public:
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_ARBITRAGE_GROUP_CHANGED) return CMainFrameDouble::PostMessage(message, wParam, lParam);
        m_nGroupMessages.fetch_add(1);
        QMetaObject::invokeMethod(
            &m_Target, [this, id = static_cast<int>(wParam)] { if (m_pView != nullptr) m_pView->RefreshGroup(id); },
            Qt::QueuedConnection);
        return true;
    }
    CArbitrageRunDlg* m_pView = nullptr;
    std::atomic<int> m_nGroupMessages{0};

  private:
    QObject m_Target;
};

// Counts the grid's repaint notices (one per flush that changed cells) and the columns they span.
struct TChangeCounter {
    explicit TChangeCounter(CGridCtrl& grid) {
        grid.FlushNow();
        QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &m_Context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             ++notices;
                             left = std::min(left, from.column());
                             right = std::max(right, to.column());
                         });
    }
    int notices = 0;
    int left = 1000;
    int right = -1;
    QObject m_Context;
};

}  // namespace

class ArbitrageWindowsGui : public ::testing::Test {
  protected:
    ArbitrageWindowsGui() : m_Core(ArbitrageBook(), true) {
        std::filesystem::create_directories("customize");
        g_nNextArbitrageGroupID = 1;
        g_nMaxArbitrageGroupNo = 0;
    }
    void SetUp() override {
        ASSERT_TRUE(m_Core.Login());
        ASSERT_EQ(m_Core.m_Trader->Ready(), 0);  // the front's notices of the legs' orders flow
        // "rb2705-rb2710" as the demo seeds it, before the engine starts.
        TArbitrageInstrumentMap file;
        file.emplace("rb2705-rb2710", Spread("rb2705-rb2710", "rb2705", '+', "rb2710", '-', "T1-T2"));
        ASSERT_EQ(SaveToXml(file, CCustomArbitrageApiImpl::InstrumentFilePath()), 0);
        m_Engine = std::make_unique<CCustomArbitrageApiImpl>(m_Core.m_Store);
        ASSERT_EQ(m_Engine->Init(), 0);
        g_pArbitrageApi = m_Engine.get();
        m_Board = std::make_unique<CqxArbitrageMdView>(m_Engine.get());
        m_Board->resize(760, 240);
        ASSERT_EQ(m_Board->OnInitialUpdate(), 0);
        m_Board->show();
    }
    void TearDown() override {
        m_Run.reset();
        m_Board.reset();
        if (m_Engine) m_Engine->Release();
        g_pArbitrageApi = nullptr;
        m_Engine.reset();
    }
    CArbitrageRunDlg& Run() {
        if (!m_Run) {
            m_Run = std::make_unique<CArbitrageRunDlg>(m_Engine.get());
            m_Run->SetBoard(m_Board.get());
            m_Run->resize(1600, 260);  // room for every column at its default width
            m_Run->OnInitialUpdate();
            m_Run->show();
        }
        return *m_Run;
    }
    void Quote(const char* contract, double bid, int bidQty, double ask, int askQty) {
        m_Core.PushQuote(contract, bid, bidQty, ask, askQty);
    }
    // The board's texts of the row: bid, bid volume, ask, ask volume.
    QStringList BoardRow(int row) {
        QStringList texts;
        for (int c = 1; c <= 4; ++c) texts << m_Board->Grid().GetItemText(row, c);
        return texts;
    }
    bool WaitState(int id, int state) {
        return ProcessUntil([&] {
            CCustomArbitrageThread* t = m_Engine->GetGroupThread(id);
            return t != nullptr && t->GetRunState() == state;
        });
    }
    // The row refilled as the frame does on the group's notice, until its state reads `text`.
    bool WaitRowState(int row, const QString& text) {
        const int column = Run().ColumnOf(CArbitrageRunDlg::COLUMN_STATE);
        return ProcessUntil([&] {
            Run().RefreshGroup(Run().GroupOfRow(row));
            return Run().Grid().GetItemText(row, column) == text;
        });
    }

    // "增加组合" on the board's first instrument, the dialog filled as the trader does, no times.
    void AddGroupFromBoard(const QString& price, const QString& volume, const QString& takeProfit = {}) {
        QPointer<CArbitrageSetDlg> opened;
        m_Board->Hooks().AddGroup = [&](const std::string& name) {
            opened = new CArbitrageSetDlg(name, &Run(), m_Engine.get(), m_Core.m_Store);
            opened->setAttribute(Qt::WA_DeleteOnClose);
            opened->show();
        };
        m_Board->SelectRow(1);
        m_Board->OnCommand(CqxArbitrageMdView::ID_ADD_GROUP);
        m_Board->Hooks().AddGroup = nullptr;
        ASSERT_NE(opened, nullptr);
        CBoxAnswerer no(QMessageBox::No);  // no times: the real clock stays out of its windows
        TypeInto(opened->findChild<QLineEdit*>(QStringLiteral("price")), price);
        TypeInto(opened->findChild<QLineEdit*>(QStringLiteral("volume")), volume);
        if (!takeProfit.isEmpty()) {
            ClickButton(opened->findChild<QCheckBox*>(QStringLiteral("profit")));
            TypeInto(opened->findChild<QLineEdit*>(QStringLiteral("profitPrice")), takeProfit);
        }
        ClickButton(opened->findChild<QPushButton*>(QStringLiteral("ok")));
    }
    // Ticks the row and runs it with "运行组合", as the trader does.
    void RunFromView(int row) {
        CArbitrageRunDlg& run = Run();
        ClickGridCell(run.Grid(), row, run.ColumnOf(CArbitrageRunDlg::COLUMN_GROUP));
        CBoxAnswerer yes(QMessageBox::Yes);
        ClickButton(run.findChild<QPushButton*>(QStringLiteral("run")));
        ASSERT_TRUE(SawBox(yes, QStringLiteral("是否运行勾选的套利组合")));
    }
    // The entry quotes of a buy at 101 (T1-T2 asks 3501 - 3400), leg 2's once the group has leg
    // 1's: the entry triggers on the group's last quote.
    void EntryQuotesInTurn(int id) {
        Quote("rb2705", 3500, 10, 3501, 8);
        ASSERT_TRUE(ProcessUntil([&] { return m_Engine->GetGroupThread(id)->GetLegQuote("rb2705").AskPrice1 == 3501; }));
        Quote("rb2710", 3400, 5, 3402, 6);
    }
    QString RunText(int row, unsigned column) { return Run().Grid().GetItemText(row, Run().ColumnOf(column)); }
    // Refills the row as the frame does on the group's notices until `done`.
    bool WaitRow(int row, const std::function<bool()>& done) {
        return ProcessUntil([&] {
            Run().RefreshGroup(Run().GroupOfRow(row));
            Run().Grid().FlushNow();
            return done();
        });
    }

    TTestAppGuard m_App;
    CLoggedInCore m_Core;
    std::unique_ptr<CCustomArbitrageApiImpl> m_Engine;
    std::unique_ptr<CqxArbitrageMdView> m_Board;
    std::unique_ptr<CArbitrageRunDlg> m_Run;
};

// The legs' quotes make the combination's: T1-T2 bids 3500 - 3402 for 6 and asks 3501 - 3400
// for 5; a higher bid is drawn in the rising colour, an equal one in the text colour; a side
// without volume, or a price the formula cannot give, shows "-".
TEST_F(ArbitrageWindowsGui, TheBoardShowsTheCombinationQuotesOfTheLegs) {
    CTqxArbitrageInstrumentGroupField ratio = Spread("T1/T2", "rb2705", '+', "rb2710", '-', "T1/T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(ratio), 0);
    m_Board->PostInstrumentChanged(CqxArbitrageMdView::INSTRUMENT_ADDED, "T1/T2");
    ASSERT_TRUE(ProcessUntil([&] { return m_Board->RowOf("T1/T2") == 2; }));
    EXPECT_EQ(m_Board->Grid().GetItemText(2, 5), QStringLiteral("T1/T2"));

    Quote("rb2705", 3500, 10, 3501, 8);
    Quote("rb2710", 3400, 5, 3402, 6);
    const QStringList expected{"98.000000", "6", "101.000000", "5"};
    ASSERT_TRUE(ProcessUntil([&] { return BoardRow(1) == expected; })) << BoardRow(1).join(' ').toStdString();
    const QColor text = QColor(BoardColour(GetColorFont()->texColor));
    const QColor up = QColor(BoardColour(GetColorFont()->upColor));

    Quote("rb2705", 3501, 10, 3501, 8);  // the bid rises by one
    ASSERT_TRUE(ProcessUntil([&] { return m_Board->Grid().GetItemText(1, 1) == QStringLiteral("99.000000"); }));
    EXPECT_EQ(Foreground(m_Board->Grid(), 1, 1), up);
    Quote("rb2705", 3501, 10, 3500, 8);  // the bid again, the ask falls
    ASSERT_TRUE(ProcessUntil([&] { return m_Board->Grid().GetItemText(1, 3) == QStringLiteral("100.000000"); }));
    EXPECT_EQ(Foreground(m_Board->Grid(), 1, 1), text);

    // Leg 2's ask empty: the combination's bid has no volume, and T1/T2 divides by 0.
    Quote("rb2710", 3400, 5, 0, 0);
    ASSERT_TRUE(ProcessUntil([&] { return m_Board->Grid().GetItemText(1, 1) == QStringLiteral("-"); }));
    EXPECT_EQ(m_Board->Grid().GetItemText(1, 2), QStringLiteral("-"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Board->Grid().GetItemText(2, 1) == QStringLiteral("-"); }));
    EXPECT_NE(m_Board->Grid().GetItemText(2, 3), QStringLiteral("-"));
    EXPECT_TRUE(CutTexts(*m_Board).isEmpty()) << CutTexts(*m_Board).join(',').toStdString();
    m_Board->Grid().FlushNow();
    GrabWhenAsked(*m_Board, QStringLiteral("arbitrage-board"));
}

// A board that goes leaves the engine's slot; the groups go on trading and the engine's quotes
// reach nobody.
TEST_F(ArbitrageWindowsGui, AClosedBoardLeavesTheGroupsTrading) {
    const int id = m_Engine->AddGroup(Group("rb2705-rb2710"));
    ASSERT_EQ(id, 1);
    ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
    ASSERT_TRUE(WaitState(id, ARB_RUN_RUNNING));
    EXPECT_TRUE(g_ArbitrageBoardSlot.IsSet());
    m_Board.reset();
    EXPECT_FALSE(g_ArbitrageBoardSlot.IsSet());
    const auto before = m_Engine->GetGroupThread(id)->GetQuoteCount();
    Quote("rb2705", 3500, 10, 3501, 8);
    EXPECT_TRUE(ProcessUntil([&] { return m_Engine->GetGroupThread(id)->GetQuoteCount() > before; }));
    EXPECT_EQ(m_Engine->GetGroupThread(id)->GetRunState(), ARB_RUN_RUNNING);
}

// Deleting an instrument a group uses is refused by the engine; one without groups goes.
TEST_F(ArbitrageWindowsGui, TheBoardDeletesOnlyAnInstrumentWithoutGroups) {
    ASSERT_GT(m_Engine->AddGroup(Group("rb2705-rb2710")), 0);
    CBoxAnswerer boxes(QMessageBox::Ok);
    m_Board->SelectRow(1);
    m_Board->OnCommand(CqxArbitrageMdView::ID_DELETE_INSTRUMENT);
    EXPECT_TRUE(SawBox(boxes, QStringLiteral("删除套利合约失败")));
    EXPECT_EQ(m_Board->RowOf("rb2705-rb2710"), 1);
    ASSERT_EQ(m_Engine->DeleteGroup(1), 0);
    m_Board->SelectRow(1);
    m_Board->OnCommand(CqxArbitrageMdView::ID_DELETE_INSTRUMENT);
    EXPECT_TRUE(SawBox(boxes, QStringLiteral("删除套利合约成功")));
    EXPECT_EQ(m_Board->RowOf("rb2705-rb2710"), 0);
    EXPECT_EQ(m_Board->Grid().GetRowCount(), 1);
    // With no row selected, "增加组合" asks for one.
    m_Board->OnCommand(CqxArbitrageMdView::ID_ADD_GROUP);
    EXPECT_TRUE(SawBox(boxes, QStringLiteral("请选择套利合约")));
}

// Each check of the instrument dialog with its text; a good definition reaches the engine, its
// file and the board.
TEST_F(ArbitrageWindowsGui, TheInstrumentDialogChecksEachLegAndAddsTheGoodOne) {
    struct TLeg {
        const char* id;
        const char* direction;
        const char* ratio;
        const char* order;
        const char* depth;
    };
    struct TCase {
        const char* fault;
        TLeg legs[2];
        const char* name;  // null: as the legs name it
        const char* formula;
        const char* box;
    } cases[] = {
        {"two T1", {{"rb1901", "+", "1", "T1", "0"}, {"rb2705", "-", "1", "T1", "0"}}, nullptr, "T1-T2", "合约顺序不能重复"},
        {"two +", {{"rb1901", "+", "1", "T1", "0"}, {"rb2705", "+", "1", "T2", "0"}}, nullptr, "T1-T2", "两合约方向不能重复"},
        {"letters", {{"rb1901", "+", "ab", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "手数配比不合法"},
        {"half", {{"rb1901", "+", "0.5", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "手数配比不能小于1.0"},
        {"empty ratio", {{"rb1901", "+", "", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "手数配比不能小于1.0"},
        {"huge ratio", {{"rb1901", "+", "99999999999", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "手数配比不合法"},
        {"negative depth", {{"rb1901", "+", "1", "T1", "-1"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "追价深度不合法"},
        {"ten digits", {{"rb1901", "+", "1", "T1", "1234567890"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T1-T2", "追价深度不合法"},
        {"no name", {{"rb1901", "+", "1", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, "", "T1-T2", "合约名称不能为空"},
        {"no formula", {{"rb1901", "+", "1", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "", "合约价格公式不能为空"},
        {"bid above ask", {{"rb1901", "+", "1", "T1", "0"}, {"rb2705", "-", "1", "T2", "0"}}, nullptr, "T2-T1", "合约公式不合法"},
        // Leg 1 is the second row: the formula is judged with its '+'.
        {"T2 over T1", {{"rb1901", "-", "1", "T2", ""}, {"rb2705", "+", "2", "T1", "3"}}, nullptr, "T1-T2", "增加套利合约成功"},
    };
    CBoxAnswerer boxes(QMessageBox::Ok);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fault);
        CArbitrageInstrDlg dialog("", m_Board->Names(), m_Board.get(), m_Engine.get(), m_Core.m_Store);
        dialog.show();
        ASSERT_EQ(dialog.Legs()->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const TLeg& leg = c.legs[row];
            dialog.InstrumentCell(row)->setCurrentText(QString::fromLatin1(leg.id));
            ChooseByKeys(dialog.DirectionCell(row), QString::fromLatin1(leg.direction));
            TypeInto(dialog.RatioCell(row), QString::fromLatin1(leg.ratio));
            ChooseByKeys(dialog.OrderCell(row), QString::fromLatin1(leg.order));
            TypeInto(dialog.DepthCell(row), QString::fromLatin1(leg.depth));
        }
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("name"));
        EXPECT_EQ(name->text(), QStringLiteral("%1-%2").arg(QLatin1String(c.legs[0].id), QLatin1String(c.legs[1].id)));
        if (c.name != nullptr) TypeInto(name, QString::fromUtf8(c.name));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("formula")), QString::fromLatin1(c.formula));
        const std::size_t seen = boxes.Seen().size();
        ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("add")));
        ASSERT_EQ(boxes.Seen().size(), seen + 1);
        EXPECT_EQ(boxes.Seen().back().Text, QString::fromUtf8(c.box));
    }
    // The good one: in the engine with leg 1 as the second row, in the file, on the board.
    CTqxArbitrageInstrumentGroupField made;
    ASSERT_TRUE(m_Engine->GetArbitrageInstrument("rb1901-rb2705", made));
    EXPECT_EQ(made.Leg(1)->InstrumentID, "rb2705");
    EXPECT_EQ(made.Leg(1)->Direction, '+');
    EXPECT_EQ(made.Leg(1)->VolumeRatio, 2);
    EXPECT_EQ(made.Leg(1)->PriceDepth, 3);
    EXPECT_EQ(made.Leg(2)->PriceDepth, 0);  // an empty depth is 0
    EXPECT_NE(FileText(CCustomArbitrageApiImpl::InstrumentFilePath()).find("rb1901-rb2705"), std::string::npos);
    EXPECT_TRUE(ProcessUntil([&] { return m_Board->RowOf("rb1901-rb2705") == 2; }));
    EXPECT_EQ(m_Engine->GetArbitrageInstruments().size(), 2u);
}

// A leg typed in column 0 names the instrument after its legs; modifying an instrument a
// group uses fails and keeps the old one; a name not in the list is neither modified nor
// deleted.
TEST_F(ArbitrageWindowsGui, TheInstrumentDialogNamesByTheLegsAndKeepsAUsedInstrument) {
    ASSERT_GT(m_Engine->AddGroup(Group("rb2705-rb2710")), 0);
    CBoxAnswerer boxes(QMessageBox::Ok);
    CArbitrageInstrDlg dialog("rb2705-rb2710", m_Board->Names(), m_Board.get(), m_Engine.get(), m_Core.m_Store);
    dialog.show();
    ASSERT_EQ(dialog.Legs()->rowCount(), 2);
    EXPECT_EQ(dialog.InstrumentCell(0)->currentText(), QStringLiteral("rb2705"));
    EXPECT_EQ(dialog.RatioCell(0)->text(), QStringLiteral("1.000000"));
    EXPECT_EQ(dialog.OrderCell(1)->currentText(), QStringLiteral("T2"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("name"));
    EXPECT_EQ(name->text(), QStringLiteral("rb2705-rb2710"));
    EXPECT_TRUE(CutTexts(dialog).isEmpty()) << CutTexts(dialog).join(',').toStdString();
    GrabWhenAsked(dialog, QStringLiteral("arbitrage-instrument-dialog"));

    // The used one cannot change.
    TypeInto(dialog.RatioCell(1), QStringLiteral("2"));
    ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("modify")));
    EXPECT_EQ(boxes.Seen().back().Text, QStringLiteral("修改套利合约失败"));
    CTqxArbitrageInstrumentGroupField kept;
    ASSERT_TRUE(m_Engine->GetArbitrageInstrument("rb2705-rb2710", kept));
    EXPECT_EQ(kept.Leg(2)->VolumeRatio, 1);

    // rb1810 typed beside rb1901.
    dialog.InstrumentCell(0)->setCurrentText(QStringLiteral("rb1901"));
    dialog.InstrumentCell(0)->lineEdit()->clear();
    QTest::keyClicks(dialog.InstrumentCell(0)->lineEdit(), QStringLiteral("rb1810"));
    dialog.InstrumentCell(1)->setCurrentText(QStringLiteral("rb1901"));
    EXPECT_EQ(name->text(), QStringLiteral("rb1810-rb1901"));
    ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("modify")));
    EXPECT_EQ(boxes.Seen().back().Text, QStringLiteral("所要修改的合约不存在"));
    ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("delete")));
    EXPECT_EQ(boxes.Seen().back().Text, QStringLiteral("所要删除的合约不存在"));
}

// Each check of the group dialog with its text; nothing reaches the engine until all pass.
TEST_F(ArbitrageWindowsGui, TheGroupDialogChecksPricesVolumeAndAccounts) {
    CTqxArbitrageInstrumentGroupField r2 = Spread("r2", "rb2705", '+', "rb2710", '-', "T1-T2", 2);
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(r2), 0);
    CTqxArbitrageInstrumentGroupField far = Spread("rb1810-rb1901", "rb1810", '+', "rb1901", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(far), 0);
    struct TCase {
        const char* fault;
        const char* instrument;
        const char* direction;
        const char* price;
        const char* volume;
        const char* profit;  // null: unticked
        const char* loss;
        const char* box;  // the first box
    } cases[] = {
        {"empty price", "rb2705-rb2710", "0-买", "", "1", nullptr, nullptr, "进手价格输入不合法"},
        {"a sign alone", "rb2705-rb2710", "0-买", "-", "1", nullptr, nullptr, "进手价格输入不合法"},
        {"profit at entry", "rb2705-rb2710", "0-买", "10", "1", "10", nullptr, "止盈价格不合法"},
        {"profit empty", "rb2705-rb2710", "0-买", "10", "1", "", nullptr, "止盈价格输入不合法"},
        {"sell loss below", "rb2705-rb2710", "1-卖", "10", "1", nullptr, "9", "止损价格不合法"},
        {"no volume", "rb2705-rb2710", "0-买", "10", "0", nullptr, nullptr, "手数必须大于0"},
        {"volume letters", "rb2705-rb2710", "0-买", "10", "x", nullptr, nullptr, "做单量输入不合法"},
        {"3 on ratio 2", "r2", "0-买", "10", "3", nullptr, nullptr,
         "修改套利组合失败:\n--数量必须是第一合约手数配比的整数倍,且是整数--\n--该组合的第一合约的手数配比为: 2.000000"},
        {"no account", "rb1810-rb1901", "0-买", "10", "1", nullptr, nullptr, "合约:rb1810不可交易！"},
    };
    CBoxAnswerer boxes(QMessageBox::Yes);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fault);
        CArbitrageSetDlg dialog(c.instrument, nullptr, m_Engine.get(), m_Core.m_Store);
        dialog.show();
        ChooseByKeys(dialog.findChild<QComboBox*>(QStringLiteral("direction")), QString::fromUtf8(c.direction));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("price")), QString::fromLatin1(c.price));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("volume")), QString::fromLatin1(c.volume));
        if (c.profit != nullptr) {
            ClickButton(dialog.findChild<QCheckBox*>(QStringLiteral("profit")));
            TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("profitPrice")), QString::fromLatin1(c.profit));
        }
        if (c.loss != nullptr) {
            ClickButton(dialog.findChild<QCheckBox*>(QStringLiteral("loss")));
            TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("lossPrice")), QString::fromLatin1(c.loss));
        }
        const std::size_t seen = boxes.Seen().size();
        ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("ok")));
        ASSERT_GT(boxes.Seen().size(), seen);
        EXPECT_EQ(boxes.Seen()[seen].Text, QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(m_Engine->GetGroupIDs().empty());
    }
    // Take-profit 11 above entry 10 is taken.
    CArbitrageSetDlg dialog("rb2705-rb2710", nullptr, m_Engine.get(), m_Core.m_Store);
    dialog.show();
    TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("price")), QStringLiteral("10"));
    TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("volume")), QStringLiteral("1"));
    ClickButton(dialog.findChild<QCheckBox*>(QStringLiteral("profit")));
    TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("profitPrice")), QStringLiteral("11"));
    ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("ok")));
    EXPECT_FALSE(dialog.isVisible());
    CTqxArbitrageGroupInstanceField g;
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.ProfitFlag, '1');
    EXPECT_EQ(g.ProfitPrice, 11);
}

// A group set up with untouched times gets the eight defaults, in the record the engine takes
// and in its file; opened again it shows them; paused it can be looked at, not changed.
TEST_F(ArbitrageWindowsGui, TheGroupDialogGivesTheDefaultTimesAndRefusesAPausedGroup) {
    CBoxAnswerer boxes(QMessageBox::Yes);
    {
        CArbitrageSetDlg dialog("rb2705-rb2710", nullptr, m_Engine.get(), m_Core.m_Store);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("增加套利组合,合约:rb2705-rb2710"));
        ASSERT_EQ(dialog.Legs()->rowCount(), 2);
        auto* account = qobject_cast<QComboBox*>(dialog.Legs()->cellWidget(0, 1));
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(account->currentText(), QStringLiteral("A001"));
        EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Legs()->cellWidget(0, 2))->currentText(), QStringLiteral("3-投机"));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("price")), QStringLiteral("100"));
        TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("volume")), QStringLiteral("2"));
        Quote("rb2705", 3500, 10, 3501, 8);
        Quote("rb2710", 3400, 5, 3402, 6);
        auto* bid = dialog.findChild<QLineEdit*>(QStringLiteral("bid"));
        EXPECT_TRUE(ProcessUntil([&] { return bid->text() == QStringLiteral("98.000000"); }));
        EXPECT_TRUE(CutTexts(dialog).isEmpty()) << CutTexts(dialog).join(',').toStdString();
        GrabWhenAsked(dialog, QStringLiteral("arbitrage-group-dialog"));
        ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("ok")));
        EXPECT_TRUE(SawBox(boxes, QStringLiteral("请特别注意：暂停时间和自动启动时间是否设置正确？")));
    }
    CTqxArbitrageGroupInstanceField g;
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    const char* stops[] = {"10:14:55", "11:29:55", "14:59:55", "02:29:55"};
    const char* starts[] = {"10:30:05", "13:30:05", "21:00:05", "09:00:05"};
    for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) {
        EXPECT_EQ(g.Stop_Time[slot], stops[slot]) << slot;
        EXPECT_EQ(g.auto_time[slot], starts[slot]) << slot;
    }
    EXPECT_EQ(g.InstrumentSet.at("rb2705").Volume, 2);
    EXPECT_EQ(g.InstrumentSet.at("rb2705").HedgeFlag, '1');
    EXPECT_NE(FileText(m_Engine->GroupFilePath()).find("<Stop_Time0>10:14:55</Stop_Time0>"), std::string::npos);

    {
        CArbitrageSetDlg dialog(1, nullptr, m_Engine.get(), m_Core.m_Store);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改套利组合,合约:rb2705-rb2710"));
        EXPECT_TRUE(dialog.TimeBox(3)->isChecked());
        EXPECT_EQ(dialog.TimePicker(7)->time(), QTime(9, 0, 5));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("volume"))->text(), QStringLiteral("2"));
    }
    // Paused by the trader (a group without set times: the clock cannot pause it first).
    ASSERT_EQ(m_Engine->AddGroup(Group("rb2705-rb2710")), 2);
    ASSERT_EQ(m_Engine->RunGroup(2, true), 0);
    ASSERT_TRUE(WaitState(2, ARB_RUN_RUNNING));
    ASSERT_EQ(m_Engine->PauseResumeGroup(2), 0);
    ASSERT_TRUE(WaitState(2, ARB_RUN_PAUSED));
    CArbitrageSetDlg paused(2, nullptr, m_Engine.get(), m_Core.m_Store);
    EXPECT_EQ(paused.windowTitle(), QStringLiteral("套利组合处于暂停状态,不能修改，合约：rb2705-rb2710"));
    for (const char* name : {"price", "volume", "profitPrice", "lossPrice"})
        EXPECT_FALSE(paused.findChild<QLineEdit*>(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"profit", "loss"})
        EXPECT_FALSE(paused.findChild<QCheckBox*>(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"ok", "apply"})
        EXPECT_FALSE(paused.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
}

// "增加组合" on the board's selected instrument: the group set up in the dialog reaches the
// engine, its file and the run view's last row; its buttons run, pause, resume, stop and
// delete it in the engine.
TEST_F(ArbitrageWindowsGui, AGroupMadeFromTheBoardRunsPausesStopsAndGoesThroughTheRunView) {
    CArbitrageRunDlg& run = Run();
    AddGroupFromBoard(QStringLiteral("-50"), QStringLiteral("1"));
    CTqxArbitrageGroupInstanceField g;
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.BuyPrice, -50);
    EXPECT_TRUE(g.Stop_Time[0].empty());
    EXPECT_NE(FileText(m_Engine->GroupFilePath()).find("<BuyPrice>-50.000000</BuyPrice>"), std::string::npos);
    CGridCtrl& grid = run.Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(run.GroupOfRow(1), 1);
    EXPECT_EQ(grid.GetItemText(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_STATE)), QStringLiteral("初始"));
    EXPECT_EQ(grid.GetItemText(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_PRICE)), QStringLiteral("-50.000000"));
    EXPECT_EQ(grid.GetItemText(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_LOSS_PRICE)), QStringLiteral("-"));
    EXPECT_EQ(g_nMaxArbitrageGroupNo, 1);

    CBoxAnswerer yes(QMessageBox::Yes);
    // Nothing ticked: each button says so.
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("run")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("请勾选需要运行的套利组合")));
    ClickGridCell(grid, 1, run.ColumnOf(CArbitrageRunDlg::COLUMN_GROUP));
    EXPECT_TRUE(grid.GetCheck(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_GROUP)));
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("run")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("是否运行勾选的套利组合")));
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("运行")));
    // Running, it cannot be deleted.
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("delete")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("勾选的组合号为: [1] 的组合正在配对中,不能执行 [删除] 操作")));
    EXPECT_EQ(m_Engine->GetGroupIDs().size(), 1u);
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("pauseResume")));
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("手动暂停")));
    EXPECT_EQ(Background(grid, 1, 0), QColor(0, 128, 0));
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("pauseResume")));
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("运行")));
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("stop")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("是否停止勾选的套利组合")));
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("结束")));
    EXPECT_EQ(grid.GetItemText(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_STOP_REASON)), QStringLiteral("组合手动停止"));
    EXPECT_TRUE(CutTexts(run).isEmpty()) << CutTexts(run).join(',').toStdString();
    grid.FlushNow();
    GrabWhenAsked(run, QStringLiteral("arbitrage-run-view"));
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("delete")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("是否删除勾选的套利组合")));
    EXPECT_TRUE(m_Engine->GetGroupIDs().empty());
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(FileText(m_Engine->GroupFilePath()).find("<Instance>"), std::string::npos);
}

// A group inside a pause window when it is run is paused by the timer's rule: "自动暂停" on
// yellow; the title's check ticks every row; a double click on the state runs a group.
TEST_F(ArbitrageWindowsGui, TheRunViewShowsAnAutomaticPauseAndTicksAllRowsFromTheTitle) {
    TArbitrageGroupPtr windowed = Group("rb2705-rb2710");
    windowed->Stop_Time[0] = TimeFromNow(-60);
    windowed->auto_time[0] = TimeFromNow(3600);
    ASSERT_EQ(m_Engine->AddGroup(windowed), 1);
    ASSERT_EQ(m_Engine->AddGroup(Group("rb2705-rb2710")), 2);
    CArbitrageRunDlg& run = Run();
    CGridCtrl& grid = run.Grid();
    ASSERT_EQ(grid.GetRowCount(), 3);
    ASSERT_EQ(m_Engine->RunGroup(1, true), 0);
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("自动暂停")));
    EXPECT_EQ(Background(grid, 1, 3), QColor(255, 255, 0));

    const int check = run.ColumnOf(CArbitrageRunDlg::COLUMN_GROUP);
    run.OnTitleClicked(check);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(grid.GetCheck(row, check)) << row;
    run.OnTitleClicked(check);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(grid.GetCheck(row, check)) << row;

    CBoxAnswerer yes(QMessageBox::Yes);
    run.OnCellDoubleClicked(2, run.ColumnOf(CArbitrageRunDlg::COLUMN_STATE));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("是否运行组合?")));
    EXPECT_TRUE(WaitRowState(2, QStringLiteral("运行")));
}

// In-grid edits: a price that meets the take-profit is refused and the cell restored; a good
// one reaches the engine; a paused group is not changed.
TEST_F(ArbitrageWindowsGui, TheRunViewsEditsCheckThePricesAndReachTheEngine) {
    ASSERT_EQ(m_Engine->AddGroup(Group("rb2705-rb2710", 100, '1', 110)), 1);
    CArbitrageRunDlg& run = Run();
    CGridCtrl& grid = run.Grid();
    const int price = run.ColumnOf(CArbitrageRunDlg::COLUMN_PRICE);
    const auto edit = [&](int column, const QString& text) {
        grid.SetItemText(1, column, text);  // what the editor leaves in the cell
        run.OnEndEdit(1, column, text, 13);
    };
    CBoxAnswerer ok(QMessageBox::Ok);
    edit(price, QStringLiteral("110"));
    EXPECT_TRUE(SawBox(ok, QStringLiteral("确定将价格 100.000000 改为 110")));
    EXPECT_TRUE(SawBox(ok, QStringLiteral("修改套利组合失败:\n--价格,止盈或止损价格大小不合法--")));
    EXPECT_EQ(grid.GetItemText(1, price), QStringLiteral("100.000000"));
    edit(price, QStringLiteral(""));
    EXPECT_TRUE(SawBox(ok, QStringLiteral("修改套利组合失败:\n--价格不合法--")));
    EXPECT_EQ(grid.GetItemText(1, price), QStringLiteral("100.000000"));
    edit(price, QStringLiteral("105"));
    CTqxArbitrageGroupInstanceField g;
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.BuyPrice, 105);
    EXPECT_EQ(grid.GetItemText(1, price), QStringLiteral("105.000000"));
    // The stop-loss column is "-" and read-only while the stop-loss is off.
    const int loss = run.ColumnOf(CArbitrageRunDlg::COLUMN_LOSS_PRICE);
    EXPECT_EQ(grid.GetItemText(1, loss), QStringLiteral("-"));
    EXPECT_TRUE(grid.GetItemFlags(1, loss) & GRID_CELL_READONLY);
    // Paused: refused.
    ASSERT_EQ(m_Engine->RunGroup(1, true), 0);
    ASSERT_TRUE(WaitState(1, ARB_RUN_RUNNING));
    ASSERT_EQ(m_Engine->PauseResumeGroup(1), 0);
    ASSERT_TRUE(WaitState(1, ARB_RUN_PAUSED));
    edit(price, QStringLiteral("104"));
    EXPECT_TRUE(SawBox(ok, QStringLiteral("[暂停]状态套利组合不能修改")));
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.BuyPrice, 105);
}

// A spread quoted far below zero: its prices show whole at the default widths.
TEST_F(ArbitrageWindowsGui, TheRunViewShowsWideNegativePricesWholeAtItsDefaultWidths) {
    TArbitrageGroupPtr wide = Group("rb2705-rb2710", -12345.5, '1', -12340.5);
    wide->LossFlag = '1';
    wide->LossPrice = -12350.5;
    ASSERT_EQ(m_Engine->AddGroup(wide), 1);
    CArbitrageRunDlg& run = Run();
    CGridCtrl& grid = run.Grid();
    grid.FlushNow();
    const QFontMetrics metrics(grid.font());
    for (int kind : {CArbitrageRunDlg::COLUMN_PRICE, CArbitrageRunDlg::COLUMN_LOSS_PRICE,
                     CArbitrageRunDlg::COLUMN_PROFIT_PRICE, CArbitrageRunDlg::COLUMN_AVERAGE_PRICE}) {
        const int column = run.ColumnOf(kind);
        const QString text = kind == CArbitrageRunDlg::COLUMN_AVERAGE_PRICE ? QStringLiteral("-12345.500000")
                                                                            : grid.GetItemText(1, column);
        ASSERT_TRUE(text.startsWith(QStringLiteral("-123"))) << text.toStdString();
        // The cell's text keeps 3 pixels either side.
        EXPECT_LE(metrics.horizontalAdvance(text) + 6, grid.GetColumnWidth(column)) << text.toStdString();
    }
    EXPECT_TRUE(CutTexts(run).isEmpty()) << CutTexts(run).join(',').toStdString();
    GrabWhenAsked(run, QStringLiteral("arbitrage-run-view-wide-prices"));
    // A stored layout keeps its widths: the trader's 80 pixels stay 80.
    m_Run.reset();
    TGridColumnInfoMap stored;
    ASSERT_EQ(LoadFromXml(stored, CArbitrageRunDlg::kLayoutPath), 0);
    ASSERT_EQ(stored.size(), 15u);
    ASSERT_EQ(stored.left.at(CArbitrageRunDlg::COLUMN_PRICE)->uIndex, unsigned(CArbitrageRunDlg::COLUMN_PRICE));
    stored.left.at(CArbitrageRunDlg::COLUMN_PRICE)->uWidth = 80;
    ASSERT_EQ(SaveToXml(stored, CArbitrageRunDlg::kLayoutPath), 0);
    EXPECT_EQ(Run().Grid().GetColumnWidth(Run().ColumnOf(CArbitrageRunDlg::COLUMN_PRICE)), 80);
}

// A layout of fourteen columns is not taken: the fifteen defaults are shown and written back.
TEST_F(ArbitrageWindowsGui, TheRunViewTakesOnlyALayoutOfAllFifteenColumns) {
    TGridColumnInfoMap fourteen;
    for (unsigned k = 0; k < 14; ++k)
        fourteen.insert({k, boost::shared_ptr<TGridColumnInfo>(new TGridColumnInfo{k, 120})});
    ASSERT_EQ(SaveToXml(fourteen, CArbitrageRunDlg::kLayoutPath), 0);
    CArbitrageRunDlg& run = Run();
    ASSERT_EQ(run.Grid().GetColumnCount(), 15);
    EXPECT_EQ(run.Grid().GetItemText(0, 14), QStringLiteral("组合阶段"));
    EXPECT_EQ(run.Grid().GetColumnWidth(3), 80);
    m_Run.reset();
    TGridColumnInfoMap saved;
    ASSERT_EQ(LoadFromXml(saved, CArbitrageRunDlg::kLayoutPath), 0);
    EXPECT_EQ(saved.size(), 15u);
}

// The volume cell of a running group: letters refused, a volume that is no whole multiple of
// leg 1's ratio refused with the ratio, a good one reaching every leg in the engine.
TEST_F(ArbitrageWindowsGui, TheRunViewsVolumeEditsOfARunningGroup) {
    CTqxArbitrageInstrumentGroupField r2 = Spread("r2", "rb2705", '+', "rb2710", '-', "T1-T2", 2);
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(r2), 0);
    TArbitrageGroupPtr group = Group("r2");
    for (auto& [id, leg] : group->InstrumentSet) leg.Volume = 2;
    ASSERT_EQ(m_Engine->AddGroup(group), 1);
    ASSERT_EQ(m_Engine->RunGroup(1, true), 0);
    ASSERT_TRUE(WaitState(1, ARB_RUN_RUNNING));
    CArbitrageRunDlg& run = Run();
    const int volume = run.ColumnOf(CArbitrageRunDlg::COLUMN_VOLUME);
    EXPECT_EQ(run.Grid().GetItemText(1, volume), QStringLiteral("2"));
    EXPECT_TRUE(run.Grid().GetItemFlags(1, volume) & GRID_CELL_SPIN);
    struct TCase {
        const char* text;
        const char* box;  // the last box
        int engine;       // the leg-1 volume the engine has after it
    } cases[] = {
        {"x", "修改套利组合失败:\n--数量不合法--", 2},
        {"3", "修改套利组合失败:\n--数量必须是第一合约手数配比的整数倍,且是整数--\n--该组合的第一合约的手数配比为: 2.000000", 2},
        {"4", "确定将数量 2 改为 4", 4},
    };
    CBoxAnswerer ok(QMessageBox::Ok);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        run.Grid().SetItemText(1, volume, QString::fromLatin1(c.text));
        run.OnEndEdit(1, volume, QString::fromLatin1(c.text), 13);
        ASSERT_FALSE(ok.Seen().empty());
        EXPECT_EQ(ok.Seen().back().Text, QString::fromUtf8(c.box));
        CTqxArbitrageGroupInstanceField g;
        ASSERT_TRUE(m_Engine->GetGroup(1, g));
        for (const auto& [id, leg] : g.InstrumentSet) EXPECT_EQ(leg.Volume, c.engine) << id;
        EXPECT_EQ(run.Grid().GetItemText(1, volume), QString::number(c.engine));
    }
}

// The trader's whole way: "增加组合" from the board, "运行组合", the engine's entry filled at 3501
// and 3400 by the front; the row shows the run, the held volume, the entry's average and the
// floating profit the legs' last prices give (3505 and 3402, 10 a lot: 4*30 - 2*30). Its
// take-profit at 110 keeps it running after the entry.
TEST_F(ArbitrageWindowsGui, AGroupRunFromTheViewShowsItsFillsAndProfit) {
    m_Core.m_TradeFront.SetPrice("rb2705", 3501);  // a buy at 3501 trades there
    AddGroupFromBoard(QStringLiteral("101"), QStringLiteral("3"), QStringLiteral("110"));
    ASSERT_EQ(Run().Grid().GetRowCount(), 2);
    RunFromView(1);
    ASSERT_TRUE(WaitState(1, ARB_RUN_RUNNING));
    EntryQuotesInTurn(1);
    // The pairing's end and its position reach the row in one or more notices.
    ASSERT_TRUE(WaitRow(1, [&] {
        return RunText(1, CArbitrageRunDlg::COLUMN_OPEN_VOLUME) == QStringLiteral("3") &&
               RunText(1, CArbitrageRunDlg::COLUMN_AVERAGE_PRICE) == QStringLiteral("101.000000") &&
               m_Engine->GetGroupThread(1)->GetPairState() == PAIR_IDLE;
    })) << RunText(1, CArbitrageRunDlg::COLUMN_OPEN_VOLUME).toStdString() << " "
        << RunText(1, CArbitrageRunDlg::COLUMN_AVERAGE_PRICE).toStdString();
    EXPECT_EQ(RunText(1, CArbitrageRunDlg::COLUMN_STATE), QStringLiteral("运行"));
    // Both legs' orders went out under the group's number.
    int legOrders = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        for (const CTqxOrderField* o : m_Core.m_Store->m_Orders) legOrders += o->ArbitrageID == 1;
    }
    EXPECT_EQ(legOrders, 2);

    Quote("rb2705", 3505, 10, 3506, 8);  // the combination's ask 104: no second entry
    Quote("rb2710", 3402, 5, 3403, 6);
    ASSERT_TRUE(WaitRow(1, [&] { return RunText(1, CArbitrageRunDlg::COLUMN_PROFIT) == QStringLiteral("60.00"); }))
        << RunText(1, CArbitrageRunDlg::COLUMN_PROFIT).toStdString();
    EXPECT_EQ(RunText(1, CArbitrageRunDlg::COLUMN_OPEN_VOLUME), QStringLiteral("3"));
    EXPECT_TRUE(CutTexts(Run()).isEmpty()) << CutTexts(Run()).join(',').toStdString();
    GrabWhenAsked(Run(), QStringLiteral("arbitrage-run-view-filled"));
}

// While the entry's leg 1 waits for the front's answer the group is pairing: the run view refuses to
// delete it or change its price, and the set-up dialog opened on it
// refuses the change once the group is paused in that state; stopping it asks twice.
TEST_F(ArbitrageWindowsGui, APairingGroupIsNeitherChangedNorDeleted) {
    AddGroupFromBoard(QStringLiteral("101"), QStringLiteral("1"));
    RunFromView(1);
    ASSERT_TRUE(WaitState(1, ARB_RUN_RUNNING));
    m_Core.m_TradeFront.SetSilent(true);  // leg 1's order waits for its answer
    EntryQuotesInTurn(1);
    ASSERT_TRUE(m_Core.m_TradeFront.WaitForReceived([](const std::vector<TReceivedPackage>& all) {
        return std::any_of(all.begin(), all.end(), [](const TReceivedPackage& p) { return p.Tid() == TID_ReqTraderInsertOrders; });
    }));
    ASSERT_TRUE(ProcessUntil([&] { return m_Engine->GetGroupThread(1)->GetPairState() == PAIR_LEG1_ORDERED; }));
    CArbitrageRunDlg& run = Run();
    CGridCtrl& grid = run.Grid();
    // The row stays ticked from the run.
    ASSERT_TRUE(grid.GetCheck(1, run.ColumnOf(CArbitrageRunDlg::COLUMN_GROUP)));

    auto ok = std::make_unique<CBoxAnswerer>(QMessageBox::Ok);
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("delete")));
    EXPECT_TRUE(SawBox(*ok, QStringLiteral("勾选的组合号为: [1] 的组合正在配对中,不能执行 [删除] 操作")));
    const int price = run.ColumnOf(CArbitrageRunDlg::COLUMN_PRICE);
    grid.SetItemText(1, price, QStringLiteral("100"));
    run.OnEndEdit(1, price, QStringLiteral("100"), 13);
    EXPECT_TRUE(SawBox(*ok, QStringLiteral("组合 [1] 正在配对中,不能修改")));
    EXPECT_EQ(grid.GetItemText(1, price), QStringLiteral("101.000000"));
    CTqxArbitrageGroupInstanceField g;
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.BuyPrice, 101);
    CArbitrageSetDlg dialog(1, &run, m_Engine.get(), m_Core.m_Store);
    dialog.show();
    ASSERT_EQ(m_Engine->PauseResumeGroup(1), 0);
    ASSERT_TRUE(WaitState(1, ARB_RUN_PAUSED));
    ASSERT_NE(m_Engine->GetGroupThread(1)->GetPairState(), PAIR_IDLE);
    TypeInto(dialog.findChild<QLineEdit*>(QStringLiteral("price")), QStringLiteral("99"));
    ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("ok")));
    EXPECT_TRUE(SawBox(*ok, QStringLiteral("组合 [1] 正在配对中,不能修改")));
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(m_Engine->GetGroup(1, g));
    EXPECT_EQ(g.BuyPrice, 101);

    // Stopping it asks once more for the pairing group.
    ok.reset();
    CBoxAnswerer yes(QMessageBox::Yes);
    ClickButton(run.findChild<QPushButton*>(QStringLiteral("stop")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("是否停止勾选的套利组合")));
    EXPECT_TRUE(SawBox(yes, QStringLiteral("勾选的套利组合中 [1] 组合正在配对中,是否停止?")));
    EXPECT_TRUE(WaitState(1, ARB_RUN_STOPPED));
}

// Groups that change while the UI thread is busy send one message for all of them; the run view
// then shows each one's last state, and a change after it has looked sends the next message.
TEST_F(ArbitrageWindowsGui, ChangesOfManyGroupsShareOneMessageUntilTheRunViewTakesThem) {
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(m_Engine->AddGroup(Group("rb2705-rb2710", -500)), id);
    CRoutingFrame frame;
    frame.m_pView = &Run();
    CFrameInstalled installed(&frame);
    // Leg quotes first: a group that starts running hands itself the two legs' latest quotes
    // after it has told of its change, so its count of quotes says when it is done.
    Quote("rb2705", 3500, 10, 3501, 8);
    Quote("rb2710", 3400, 5, 3402, 6);
    ASSERT_TRUE(ProcessUntil([&] {
        for (int id = 1; id <= 3; ++id)
            if (m_Engine->GetGroupThread(id)->GetLegQuote("rb2710").AskPrice1 != 3402 ||
                m_Engine->GetGroupThread(id)->GetLegQuote("rb2705").AskPrice1 != 3501)
                return false;
        return true;
    }));
    std::uint64_t quotes[4] = {};
    for (int id = 1; id <= 3; ++id) quotes[id] = m_Engine->GetGroupThread(id)->GetQuoteCount();
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
    // The UI thread takes nothing meanwhile.
    const auto running = [&] {
        for (int id = 1; id <= 3; ++id)
            if (m_Engine->GetGroupThread(id)->GetQuoteCount() < quotes[id] + 2) return false;
        return true;
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!running() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    ASSERT_TRUE(running());
    EXPECT_EQ(frame.m_nGroupMessages.load(), 1);
    const int state = Run().ColumnOf(CArbitrageRunDlg::COLUMN_STATE);
    const auto shows = [&](const QString& text, std::initializer_list<int> rows) {
        return std::all_of(rows.begin(), rows.end(), [&](int row) { return Run().Grid().GetItemText(row, state) == text; });
    };
    ASSERT_TRUE(ProcessUntil([&] { return shows(QStringLiteral("运行"), {1, 2, 3}); }));
    ASSERT_EQ(m_Engine->PauseResumeGroup(2), 0);
    ASSERT_TRUE(ProcessUntil([&] { return shows(QStringLiteral("手动暂停"), {2}); }));
    EXPECT_TRUE(shows(QStringLiteral("运行"), {1, 3}));
    EXPECT_EQ(frame.m_nGroupMessages.load(), 2);
    frame.m_pView = nullptr;
}

// A refill or a quote that changes nothing shown writes no cell, so nothing is repainted; a
// quote that moves only the bid repaints only the bid's column.
TEST_F(ArbitrageWindowsGui, RowsRepaintOnlyWhatChanged) {
    ASSERT_EQ(m_Engine->AddGroup(Group("rb2705-rb2710", -500)), 1);
    CArbitrageRunDlg& run = Run();
    ASSERT_EQ(m_Engine->RunGroup(1, true), 0);
    ASSERT_TRUE(WaitRowState(1, QStringLiteral("运行")));
    {
        TChangeCounter runChanges(run.Grid());
        ASSERT_EQ(run.ApplyGroupChange(1, 2), 0);  // the row refilled with what it shows
        run.Grid().FlushNow();
        EXPECT_EQ(runChanges.notices, 0);
    }

    CGridCtrl& board = m_Board->Grid();
    Quote("rb2705", 3500, 10, 3501, 8);
    Quote("rb2710", 3400, 5, 3402, 6);
    ASSERT_TRUE(ProcessUntil([&] { return BoardRow(1) == QStringList({"98.000000", "6", "101.000000", "5"}); }));
    // Once more: the prices that moved go back to the text colour.
    m_Engine->CalcArbitrageQuote("rb2705-rb2710");
    QApplication::processEvents();
    TChangeCounter boardChanges(board);
    m_Engine->CalcArbitrageQuote("rb2705-rb2710");
    QApplication::processEvents();
    board.FlushNow();
    EXPECT_EQ(boardChanges.notices, 0);
    Quote("rb2705", 3503, 10, 3501, 8);
    ASSERT_TRUE(ProcessUntil([&] {
        board.FlushNow();
        return BoardRow(1).front() == QStringLiteral("101.000000");
    }));
    EXPECT_EQ(boardChanges.left, 1);
    EXPECT_EQ(boardChanges.right, 1);
}
