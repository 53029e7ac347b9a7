// The order lists on a core logged in to the test front, fed by the frame's own order thread:
// an order that rests, is partly filled and cancelled shows in each list with its volumes and
// status, and leaves the resting list once it is gone; the list actions (cancel, cancel all,
// the in-grid change as cancel and replace, the CSV export) go over the wire to the front.

#include <gtest/gtest.h>

#include <QComboBox>
#include <cstring>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>

#include "PaneFixture.h"
#include "UiTestSupport.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "core/CodeNames.h"
#include "core/TraderApi.h"
#include "core/WindowMessages.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/Options.h"
#include "shell/HandOverThreads.h"
#include "shell/PositionBook.h"
#include "trading/AccountGrids.h"
#include "trading/OrderListPane.h"
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"
#include "DialogTestSupport.h"
#include "FrontTexts.h"
#include "settingsdlg/ColSetDlg.h"
#include "trading/BilateralOfferDlg.h"

namespace {

// The frame's lookups, answered from the pane as the main frame does.
class CPaneViews : public CFrameViews {
  public:
    explicit CPaneViews(COrderListPane& pane) : m_Pane(pane) {}
    COrderDialog* GetOrderDialog(int mode) override { return m_Pane.GetView(mode); }
    CPublicDialog* GetPublicDialog(int) override { return nullptr; }
    int AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) override {
        return m_Pane.AssignOrderRows(batch, rows);
    }

  private:
    COrderListPane& m_Pane;
};

// The frame as the store reaches it: order changes that come with fills go to the order thread.
class CForwardingFrame : public CMainFrameDouble {
  public:
    void PushOrderUpdate(void* record, int kind) override {
        if (CHandOverThreads* threads = m_pThreads.load()) threads->PushOrderUpdate(record, kind);
    }
    // The column settings' notice reaches the list of the kind, as the frame routes it.
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
        CMainFrameDouble::PostMessage(message, wParam, lParam);
        if (message == WM_GRID_SETTINGS_CHANGED && m_pGridWindow != nullptr)
            ::PostMessage(m_pGridWindow.load(), message, wParam, lParam);
        return true;
    }
    std::atomic<QObject*> m_pGridWindow{nullptr};
    // Quotes and RFQs go to the RFQ thread.
    CBatchQueue& RfqQueue() override {
        CHandOverThreads* threads = m_pThreads.load();
        return threads != nullptr ? threads->RfqQueue() : CMainFrameDouble::RfqQueue();
    }
    std::atomic<CHandOverThreads*> m_pThreads{nullptr};
};

// One list row as the test reads it, by column title.
struct TShownRow {
    QString seq, side, volume, untraded, traded, status;
    bool operator==(const TShownRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TShownRow& r) {
    return out << "{seq " << r.seq.toStdString() << ", side '" << r.side.toStdString() << "', volume "
               << r.volume.toStdString() << ", untraded " << r.untraded.toStdString() << ", traded "
               << r.traded.toStdString() << ", status " << r.status.toStdString() << "}";
}

class OrderListPaneGui : public ::testing::Test {
  protected:
    virtual CBook Book() { return frametest::TradeBook(); }
    void SetUp() override {
        g_nSendPrompt = 0;
        g_nDelPrompt = 0;
        g_nCancelError = 0;
        g_nErrorPrompt = 0;
        m_Core = std::make_unique<frametest::CLoggedInCore>(Book(), false);
        m_Pane = std::make_unique<COrderListPaneWnd>(m_Core->m_Store);
        m_Pane->resize(1200, 320);
        m_Pane->show();
        m_Views = std::make_unique<CPaneViews>(*m_Pane);
        m_Threads = std::make_unique<CHandOverThreads>(m_Core->m_Store, *m_Views, nullptr);
        m_Frame.m_pThreads = m_Threads.get();
        m_Book = std::make_unique<CPositionBook>(m_Core->m_Store, *m_Threads);
        ASSERT_EQ(m_Core->m_Store->RegisterTradeHandler(m_Book.get(), "ThreadMain"), 0);
        ASSERT_TRUE(m_Core->Login());
        ASSERT_EQ(m_Core->m_Trader->Ready(), 0);
        m_Threads->Start();
    }
    void TearDown() override {
        // The lists read the store on the order thread: it ends before the store goes. What
        // the core still hands over meanwhile waits in a queue nobody takes from.
        m_Frame.m_pThreads = nullptr;
        if (m_Threads) {
            m_Threads->SignalStop();
            m_Threads->JoinAll();
        }
        if (m_Core) m_Core->m_Owner.Teardown();
        g_nSendPrompt = 1;
        g_nDelPrompt = 1;
        g_nCancelError = 1;
        g_nErrorPrompt = 1;
    }

    // A resting buy of cu2702 (the market is at 50000); its order reference.
    std::string Rest(double price, int volume) {
        char ref[21];
        CTqxInputOrderField buy = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '0', '0', price, volume);
        EXPECT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
        EXPECT_TRUE(ProcessUntil([&] {
            const QString s = StatusName(buy);
            return s == FromGbk(GetOrderStatusName('4')) || s == FromGbk(GetOrderStatusName('6'));
        }));
        // The store files the notice before the list hears of it: wait for the list too, so
        // that the next order cannot take this one's number, and until the list shows it
        // resting: a row the list still holds unconfirmed can be neither changed nor cancelled.
        EXPECT_TRUE(ProcessUntil([&] { return ShowsResting(buy.OrderRef); })) << buy.OrderRef;
        return buy.OrderRef;
    }
    bool ShowsResting(const char* ref) {
        CGridCtrl& grid = Grid(ORDERS_UNTRADED);
        std::lock_guard lock(grid.Lock());
        const int column = Column(grid, "本地报单编号");
        const int status = Column(grid, "挂单状态");
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            if (grid.GetItemText(r, column) != QString::fromLatin1(ref)) continue;
            const QString shown = grid.GetItemText(r, status);
            return shown == FromGbk(GetOrderStatusName('4')) || shown == FromGbk(GetOrderStatusName('6'));
        }
        return false;
    }
    char Status(const std::string& ref) {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const CTqxOrderField* o = m_Core->m_Store->FindOrder(ref.c_str(), m_Core->m_Store->SessionID,
                                                            m_Core->m_Store->FrontID);
        return o != nullptr ? o->OrderStatus : '\0';
    }
    // What the front received.
    std::vector<CKTOrder> Inserts() const {
        std::vector<CKTOrder> orders;
        for (const TReceivedPackage& p : m_Core->m_TradeFront.GetReceived()) {
            CFldOrder field;
            if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field)) orders.push_back(field.m_Record);
        }
        return orders;
    }
    int Cancels() const {
        int n = 0;
        for (const TReceivedPackage& p : m_Core->m_TradeFront.GetReceived())
            if (p.Tid() == TID_ReqTraderCancelOrder) ++n;
        return n;
    }
    // The grid row of the resting list that shows order number `number`, -1 for none.
    int GridRowOf(int mode, int number) {
        CGridCtrl& grid = Grid(mode);
        std::lock_guard lock(grid.Lock());
        for (int r = 1; r < grid.GetRowCount(); ++r)
            if (m_Pane->View(mode)->RowNumberAt(r) == number) return r;
        return -1;
    }
    // The trader's in-grid change: a click on the cell, the new text, Enter.
    bool Change(int number, const char* columnTitle, const QString& text) {
        if (!ProcessUntil([&] { return GridRowOf(ORDERS_UNTRADED, number) > 0; })) return false;
        COrderListDialog& view = *m_Pane->View(ORDERS_UNTRADED);
        if (!view.BeginEdit(GridRowOf(ORDERS_UNTRADED, number), Column(view.Grid(), columnTitle))) return false;
        view.Editor()->setText(text);
        QTest::keyClick(view.Editor(), Qt::Key_Return);
        return view.Editor()->isHidden();
    }

    CGridCtrl& Grid(int mode) { return m_Pane->View(mode)->Grid(); }
    static int Column(CGridCtrl& grid, const char* titleUtf8) {
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            if (grid.GetItemText(0, c) == QString::fromUtf8(titleUtf8)) return c;
        return -1;
    }
    static TShownRow Row(CGridCtrl& grid, int row) {
        std::lock_guard lock(grid.Lock());
        if (row >= grid.GetRowCount()) return {};
        auto cell = [&](const char* title) { return grid.GetItemText(row, Column(grid, title)); };
        return {cell("序列号"), cell("买卖"), cell("数量"), cell("未成交量"), cell("成交量"), cell("挂单状态")};
    }
    QString StatusName(const CTqxInputOrderField& in) {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const CTqxOrderField* o = m_Core->m_Store->FindOrder(in.OrderRef, m_Core->m_Store->SessionID,
                                                            m_Core->m_Store->FrontID);
        return o != nullptr ? FromGbk(GetOrderStatusName(o->OrderStatus)) : QString();
    }
    // Waits until both lists show what is expected: the resting list `resting` rows (the
    // first equal to `row`), the list of all orders the one row `row`.
    ::testing::AssertionResult Shows(const TShownRow& row, int resting) {
        const bool ok = ProcessUntil([&] {
            return Grid(ORDERS_ALL).GetRowCount() == 2 && Row(Grid(ORDERS_ALL), 1) == row &&
                   Grid(ORDERS_UNTRADED).GetRowCount() == 1 + resting &&
                   (resting == 0 || Row(Grid(ORDERS_UNTRADED), 1) == row);
        });
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "all orders " << Row(Grid(ORDERS_ALL), 1) << " of " << Grid(ORDERS_ALL).GetRowCount() - 1
               << ", resting " << Row(Grid(ORDERS_UNTRADED), 1) << " of "
               << Grid(ORDERS_UNTRADED).GetRowCount() - 1 << ", expected " << row;
    }

    TTestAppGuard m_AppGuard;
    CForwardingFrame m_Frame;
    CFrameInstalled m_Installed{&m_Frame};
    std::unique_ptr<frametest::CLoggedInCore> m_Core;
    std::unique_ptr<COrderListPaneWnd> m_Pane;
    std::unique_ptr<CPaneViews> m_Views;
    std::unique_ptr<CHandOverThreads> m_Threads;
    std::unique_ptr<CPositionBook> m_Book;
};

TEST_F(OrderListPaneGui, AnOrderShowsRestingPartlyFilledAndCancelled) {
    for (int mode : {ORDERS_UNTRADED, ORDERS_ALL}) {
        CGridCtrl& grid = Grid(mode);
        for (const char* title : {"序列号", "买卖", "数量", "未成交量", "成交量", "挂单状态"})
            ASSERT_GE(Column(grid, title), 0) << mode << " " << title;
    }
    char ref[21];
    // Below the market of 50000: it rests.
    CTqxInputOrderField buy = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '0', '0', 49000, 5);
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(ProcessUntil([&] { return StatusName(buy) == FromGbk(GetOrderStatusName('4')) ||
                                               StatusName(buy) == FromGbk(GetOrderStatusName('6')); }));
    // The first order after start is number 0.
    EXPECT_TRUE(Shows({"0", "买   ", "5", "5", "0", StatusName(buy)}, 1));

    m_Core->m_TradeFront.SetNextFillQty(2);
    m_Core->m_TradeFront.SetPrice("cu2702", 49000);
    ASSERT_TRUE(ProcessUntil([&] { return Row(Grid(ORDERS_ALL), 1).traded == "2"; }));
    EXPECT_TRUE(Shows({"0", "买   ", "5", "3", "2", StatusName(buy)}, 1));

    CTqxInputOrderActionField cancel;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const CTqxOrderField* o = m_Core->m_Store->FindOrder(buy.OrderRef, m_Core->m_Store->SessionID,
                                                            m_Core->m_Store->FrontID);
        ASSERT_NE(o, nullptr);
        cancel = coretest::CancelOf(*o);
    }
    ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Grid(ORDERS_UNTRADED).GetRowCount() == 1; }));
    const QString gone = StatusName(buy);
    EXPECT_NE(gone, FromGbk(GetOrderStatusName('4')));
    EXPECT_TRUE(Shows({"0", "买   ", "5", "3", "2", gone}, 0));
}

// Partly filled, then moved to a new price in the grid: the cancel goes, and once it has
// taken the order off the book the replacement carries only the volume that was left.
TEST_F(OrderListPaneGui, AChangedPriceReplacesOnlyTheRemainingVolume) {
    const std::string ref = Rest(49000, 5);
    m_Core->m_TradeFront.SetNextFillQty(2);
    m_Core->m_TradeFront.SetPrice("cu2702", 49000);
    ASSERT_TRUE(ProcessUntil([&] { return Row(Grid(ORDERS_UNTRADED), 1).traded == "2"; }));
    m_Core->m_TradeFront.ClearReceived();

    const QString before = Grid(ORDERS_UNTRADED).GetItemText(1, Column(Grid(ORDERS_UNTRADED), "价格"));
    panetest::CBoxAnswerer answer(QMessageBox::Ok);
    ASSERT_TRUE(Change(0, "价格", "48980"));
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_EQ(answer.Seen()[0].Title, "确认");
    EXPECT_EQ(answer.Seen()[0].Text, "确定将价格 " + before + " 改为 48980");
    ASSERT_TRUE(ProcessUntil([&] { return Inserts().size() == 1; }));
    EXPECT_EQ(Cancels(), 1);
    EXPECT_EQ(Inserts()[0].Qty, 3);
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, 48980);

    // The old order is gone with 2 traded; the new one rests with 3.
    ASSERT_TRUE(ProcessUntil([&] {
        return Grid(ORDERS_ALL).GetRowCount() == 3 && Grid(ORDERS_UNTRADED).GetRowCount() == 2 &&
               Row(Grid(ORDERS_UNTRADED), 1).seq == "1" && Row(Grid(ORDERS_UNTRADED), 1).untraded == "3";
    }));
    EXPECT_EQ(Status(ref), '7');
    const TShownRow first = Row(Grid(ORDERS_ALL), 2);
    EXPECT_EQ(first.seq, "0");
    EXPECT_EQ(first.volume, "5");
    EXPECT_EQ(first.traded, "2");
    EXPECT_EQ(first.status, FromGbk(GetOrderStatusName('7')));
}

// A volume change to 0 cancels and sends nothing new; a smaller volume is re-ordered.
TEST_F(OrderListPaneGui, AChangedVolumeIsReorderedAndZeroOnlyCancels) {
    Rest(49000, 5);
    Rest(48990, 4);
    m_Core->m_TradeFront.ClearReceived();
    panetest::CBoxAnswerer answer(QMessageBox::Ok);
    ASSERT_TRUE(Change(0, "未成交量", "0"));
    ASSERT_TRUE(Change(1, "未成交量", "2"));
    ASSERT_TRUE(ProcessUntil([&] { return Cancels() == 2 && Inserts().size() == 1; }));
    EXPECT_EQ(Inserts()[0].Qty, 2);
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, 48990);
    // Only the replacement rests.
    ASSERT_TRUE(ProcessUntil([&] { return Grid(ORDERS_UNTRADED).GetRowCount() == 2 &&
                                               Row(Grid(ORDERS_UNTRADED), 1).seq == "2"; }));
    EXPECT_EQ(Inserts().size(), 1u);
}

// Every check comes before the cancel: a bad input shows its box and nothing goes out.
TEST_F(OrderListPaneGui, ABadChangeIsRefusedBeforeAnythingIsCancelled) {
    const std::string ref = Rest(49000, 5);
    m_Core->m_TradeFront.ClearReceived();
    const struct {
        const char* column;
        const char* text;
        const char* box;
    } cases[] = {
        {"价格", "abc", "输入内容不合法"},
        {"价格", "0", "价格不能为0"},
        {"价格", "-49000", "价格不能为-49000"},
        {"价格", "48995", "价格必须是最小变动价位的整数倍"},
        {"未成交量", "1.5", "输入内容不合法"},
        {"未成交量", "x", "输入内容不合法"},
        {"未成交量", "-1", "数量不能为-1"},
        {"未成交量", "12345678901", "输入内容不合法,最多支持10位"},
    };
    for (const auto& c : cases) {
        panetest::CBoxAnswerer answer(QMessageBox::Ok);
        ASSERT_TRUE(Change(0, c.column, QString::fromUtf8(c.text))) << c.text;
        ASSERT_EQ(answer.Seen().size(), 1u) << c.text;
        EXPECT_EQ(answer.Seen()[0].Text, QString::fromUtf8(c.box)) << c.text;
    }
    // A sound change answered with Cancel sends nothing either.
    {
        panetest::CBoxAnswerer answer(QMessageBox::Cancel);
        ASSERT_TRUE(Change(0, "价格", "48990"));
        EXPECT_EQ(answer.Seen().size(), 1u);
    }
    // The marker: a cancel sent now arrives after anything the cases could have sent.
    CTqxInputOrderActionField cancel;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        cancel = coretest::CancelOf(*m_Core->m_Store->FindOrder(ref.c_str(), m_Core->m_Store->SessionID,
                                                               m_Core->m_Store->FrontID));
    }
    ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Status(ref) == '8'; }));
    EXPECT_EQ(Cancels(), 1);
    EXPECT_TRUE(Inserts().empty());
}

// The cancel of a change is refused (the order had traded unseen): the change is dropped, so
// no replacement may follow later.
TEST_F(OrderListPaneGui, AChangeWhoseCancelFailsIsDropped) {
    const std::string ref = Rest(49000, 5);
    // The fill happens while the front tells nothing: the terminal still sees the order rest.
    m_Core->m_TradeFront.SetSilent(true);
    m_Core->m_TradeFront.SetPrice("cu2702", 48000);
    m_Core->m_TradeFront.SetSilent(false);
    m_Core->m_TradeFront.ClearReceived();
    panetest::CBoxAnswerer answer(QMessageBox::Ok);
    ASSERT_TRUE(Change(0, "价格", "48990"));
    EXPECT_TRUE(m_Pane->Actions().HasPendingModification(0));
    ASSERT_TRUE(ProcessUntil([&] { return !m_Pane->Actions().HasPendingModification(0); }));
    EXPECT_EQ(Cancels(), 1);
    EXPECT_TRUE(Inserts().empty());
}

// "全撤" cancels every resting order; pressed again it sends nothing for cancels that took.
TEST_F(OrderListPaneGui, CancelAllCancelsEveryRestingOrderOnce) {
    const std::string a = Rest(49000, 5);
    const std::string b = Rest(48990, 1);
    // Both resting as the lists see them: an unconfirmed one is not cancelled.
    const QString rests = FromGbk(GetOrderStatusName('4'));
    ASSERT_TRUE(ProcessUntil([&] {
        return Grid(ORDERS_UNTRADED).GetRowCount() == 3 && Row(Grid(ORDERS_UNTRADED), 1).status == rests &&
               Row(Grid(ORDERS_UNTRADED), 2).status == rests;
    }));
    m_Core->m_TradeFront.ClearReceived();
    auto* button = m_Pane->View(ORDERS_UNTRADED)->findChild<QPushButton*>(QStringLiteral("cancelAllButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(ProcessUntil([&] { return Status(a) == '8' && Status(b) == '8'; }));
    EXPECT_EQ(Cancels(), 2);
    ASSERT_TRUE(ProcessUntil([&] { return Grid(ORDERS_UNTRADED).GetRowCount() == 1; }));
    button->click();
    EXPECT_EQ(Cancels(), 2);
    // With the prompt on it asks first, and Cancel stops it.
    Rest(48980, 1);
    g_nDelPrompt = 1;
    panetest::CBoxAnswerer answer(QMessageBox::Cancel);
    button->click();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_TRUE(answer.Seen()[0].Text.contains(QStringLiteral("撤销全部委托")));
    EXPECT_EQ(Cancels(), 2);
}

// An arbitrage order ('2') goes out and comes back as one; the order is a plain one ("正常")
// and its cancel time is the time the cancel took it off the book.
TEST_F(OrderListPaneGui, AnArbitrageOrderKeepsItsHedgeFlagItsTypeAndItsCancelTime) {
    char ref[21];
    CTqxInputOrderField buy = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '0', '0', 49000, 1);
    buy.CombHedgeFlag[0] = '2';
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Status(buy.OrderRef) == '4'; }));
    ASSERT_EQ(Inserts().size(), 1u);
    EXPECT_EQ(Inserts()[0].ShFlag, '2');
    CTqxOrderField o;
    auto read = [&] {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        o = *m_Core->m_Store->FindOrder(buy.OrderRef, m_Core->m_Store->SessionID, m_Core->m_Store->FrontID);
    };
    read();
    EXPECT_EQ(o.CombHedgeFlag[0], '2');
    EXPECT_EQ(FromGbk(GetOrderTypeName(o.OrderType)), QStringLiteral("正常"));
    EXPECT_EQ(o.CancelTime[0], '\0');
    CGridCtrl& all = Grid(ORDERS_ALL);
    EXPECT_TRUE(ProcessUntil([&] {
        std::lock_guard lock(all.Lock());
        return all.GetRowCount() == 2 && all.GetItemText(1, Column(all, "投保")) == QStringLiteral("套利");
    }));
    CTqxInputOrderActionField cancel = coretest::CancelOf(o);
    ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Status(buy.OrderRef) == '8'; }));
    read();
    EXPECT_EQ(std::strlen(o.CancelTime), 8u);
    EXPECT_GE(std::string(o.CancelTime), std::string(o.InsertTime));
}

// The sequence numbers a list shows, top to bottom.
QStringList Numbers(CGridCtrl& grid, const char* column) {
    std::lock_guard lock(grid.Lock());
    int c = -1;
    for (int i = 0; i < grid.GetColumnCount(); ++i)
        if (grid.GetItemText(0, i) == QString::fromUtf8(column)) c = i;
    QStringList numbers;
    for (int r = 1; r < grid.GetRowCount(); ++r) numbers << grid.GetItemText(r, c);
    return numbers;
}

// "所有委托单"'s radios show the orders of their status: resting, traded, cancelled or refused;
// a new order that passes the filter comes in at the top, one that does not stays out.
TEST_F(OrderListPaneGui, TheFiltersOfAllOrdersShowTheirStatuses) {
    // Known by their references: the lists number orders as the order thread first sees them.
    const QString resting = QString::fromStdString(Rest(49000, 1));
    char ref[21];
    CTqxInputOrderField buy = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '0', '0', 50000, 1);
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);  // trades at the market
    ASSERT_TRUE(ProcessUntil([&] { return Status(buy.OrderRef) == '5'; }));
    const QString traded = QString::fromLatin1(buy.OrderRef);
    const std::string cancelledRef = Rest(48990, 1);
    const QString cancelled = QString::fromStdString(cancelledRef);
    CGridCtrl& untraded = Grid(ORDERS_UNTRADED);
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(untraded, "本地报单编号").value(0) == cancelled; }));
    untraded.FlushNow();
    untraded.setCurrentIndex(untraded.model()->index(0, 0));
    m_Pane->View(ORDERS_UNTRADED)->CancelFocused();
    ASSERT_TRUE(ProcessUntil([&] { return Status(cancelledRef) == '8'; }));
    // A close without a position is refused.
    CTqxInputOrderField close = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '1', '1', 50000, 10);
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&close), 0);
    ASSERT_TRUE(ProcessUntil([&] { return Status(close.OrderRef) == '1'; }));
    const QString refused = QString::fromLatin1(close.OrderRef);
    COrderListDialog& all = *m_Pane->View(ORDERS_ALL);
    auto shown = [&] {
        QStringList refs = Numbers(all.Grid(), "本地报单编号");
        refs.sort();
        return refs;
    };
    auto sorted = [](QStringList refs) {
        refs.sort();
        return refs;
    };
    // Every order with its last status, as the filters read it.
    auto statusOf = [&](const QString& ref) {
        const QStringList refs = Numbers(all.Grid(), "本地报单编号");
        const int row = static_cast<int>(refs.indexOf(ref));
        return row < 0 ? QString() : Numbers(all.Grid(), "挂单状态").value(row);
    };
    ASSERT_TRUE(ProcessUntil([&] {
        return statusOf(resting) == FromGbk(GetOrderStatusName('4')) &&
               statusOf(traded) == FromGbk(GetOrderStatusName('5')) &&
               statusOf(cancelled) == FromGbk(GetOrderStatusName('8')) &&
               statusOf(refused) == FromGbk(GetOrderStatusName('1'));
    })) << shown().join(',').toStdString();

    const struct {
        int filter;
        const char* label;
        QStringList shown;
    } cases[] = {
        {FILTER_1023, "挂单", {resting}},
        {FILTER_1066, "已成交", {traded}},
        {FILTER_1067, "已撤单/错单", sorted({cancelled, refused})},
        {FILTER_ALL, "全部", sorted({resting, traded, cancelled, refused})},
    };
    for (const auto& c : cases) {
        auto* radio = qobject_cast<QRadioButton*>(all.Control(c.filter));
        ASSERT_NE(radio, nullptr) << c.label;
        EXPECT_EQ(radio->text(), QString::fromUtf8(c.label));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        EXPECT_EQ(all.Filter(), c.filter) << c.label;
        EXPECT_EQ(shown(), c.shown) << c.label;
        // Newest at the top.
        const QStringList numbers = Numbers(all.Grid(), "序列号");
        for (int i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i - 1].toInt(), numbers[i].toInt()) << c.label;
    }
    // Under "挂单" a new resting order shows first; under "已成交" it stays out.
    QTest::mouseClick(all.Control(FILTER_1023), Qt::LeftButton, {}, QPoint(8, 8));
    const QString next = QString::fromStdString(Rest(48980, 1));
    EXPECT_TRUE(ProcessUntil([&] { return Numbers(all.Grid(), "本地报单编号") == QStringList({next, resting}); }))
        << Numbers(all.Grid(), "本地报单编号").join(',').toStdString();
    all.SetFilter(FILTER_1066);
    const QString last = QString::fromStdString(Rest(48970, 1));
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(untraded, "本地报单编号").value(0) == last; }));
    EXPECT_EQ(Numbers(all.Grid(), "本地报单编号"), QStringList({traded}));
}

// Two RFQs and two two-sided quotes sent: each list shows them newest first, numbered from 1;
// "撤单" cancels the focused quote at the front, "全撤" the one still live.
TEST_F(OrderListPaneGui, QuotesAndRfqsShowNewestFirstAndTheirCancelsReachTheFront) {
    std::vector<std::string> rfqs;
    for (int i = 0; i < 2; ++i) {
        CKTRFQ q;
        q.ExchangID = '3';
        coretest::Set(q.ContractID, "cu2702");
        m_Core->m_Store->ReqInsertRFQ(&q);
        rfqs.push_back(q.LocalRFQNo);
    }
    std::vector<std::string> quotes;
    for (int i = 0; i < 2; ++i) {
        CKTRFQOrder o;
        o.ExchangID = '3';
        coretest::Set(o.AccountID, "A001");
        coretest::Set(o.ContractID, "cu2702");
        o.BEoFlag = '1';
        o.SEoFlag = '1';
        o.BPrice = 49990 - i * 10;
        o.SPrice = 50010 + i * 10;
        o.BQty = o.SQty = 2 + i;
        m_Core->m_Store->ReqInsertRFQOrder(&o);
        quotes.push_back(o.LocalOrderNo);
    }
    CGridCtrl& rfqGrid = Grid(ORDERS_RFQ);
    CGridCtrl& quoteGrid = Grid(ORDERS_QUOTE);
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(rfqGrid, "序号") == QStringList({"2", "1"}); }));
    EXPECT_EQ(Numbers(rfqGrid, "本地委托号"),
              QStringList({QString::fromStdString(rfqs[1]), QString::fromStdString(rfqs[0])}));
    EXPECT_EQ(Numbers(rfqGrid, "合约"), QStringList({"cu2702", "cu2702"}));
    // Taken by the front: queued.
    const QString queued = FromGbk(GetOrderStatusName('4'));
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(quoteGrid, "状态") == QStringList({queued, queued}); }))
        << Numbers(quoteGrid, "状态").join(',').toStdString();
    EXPECT_EQ(Numbers(quoteGrid, "序列号"), QStringList({"2", "1"}));
    EXPECT_EQ(Numbers(quoteGrid, "委托编号"),
              QStringList({QString::fromStdString(quotes[1]), QString::fromStdString(quotes[0])}));
    const char* format = m_Core->m_Store->GetPriceFormat("cu2702");
    if (format == nullptr || *format == '\0') format = "%.4lf";
    EXPECT_EQ(Numbers(quoteGrid, "买报价"), QStringList({QString::asprintf(format, 49980.0), QString::asprintf(format, 49990.0)}));
    EXPECT_EQ(Numbers(quoteGrid, "数量"), QStringList({"3", "2"}));

    auto cancels = [&] {
        std::vector<std::string> sent;
        for (const TReceivedPackage& p : m_Core->m_TradeFront.GetReceived()) {
            CFldRFQOrder field;
            if (p.Tid() == TID_ReqTraderCancelRFQOrders && p.GetField(field))
                sent.push_back(field.m_Record.LocalOrderNo);
        }
        return sent;
    };
    COrderListDialog& view = *m_Pane->View(ORDERS_QUOTE);
    auto* cancel = qobject_cast<QPushButton*>(view.Control(1064));
    auto* cancelAll = qobject_cast<QPushButton*>(view.Control(1020));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(cancelAll, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("撤单"));
    EXPECT_EQ(cancelAll->text(), QStringLiteral("全撤"));
    view.Grid().FlushNow();
    view.Grid().setCurrentIndex(view.Grid().model()->index(0, 0));
    cancel->click();
    ASSERT_TRUE(ProcessUntil([&] { return cancels().size() == 1; }));
    EXPECT_EQ(cancels()[0], quotes[1]);
    const QString gone = FromGbk(GetOrderStatusName('8'));
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(quoteGrid, "状态") == QStringList({gone, queued}); }));
    cancelAll->click();
    ASSERT_TRUE(ProcessUntil([&] { return cancels().size() == 2; }));
    EXPECT_EQ(cancels()[1], quotes[0]);
    ASSERT_TRUE(ProcessUntil([&] { return Numbers(quoteGrid, "状态") == QStringList({gone, gone}); }));
    cancelAll->click();  // nothing live is left
    EXPECT_EQ(cancels().size(), 2u);
}

// "表格列设置" from a list's menu: the column hidden there leaves the list at once, and a list
// made again (the next start) shows the same columns.
TEST_F(OrderListPaneGui, ColumnSettingsFromTheMenuChangeTheListAndSurviveARestart) {
    // The layouts' folder: the list writes its default layout there.
    std::filesystem::create_directories("customize");
    COrderListDialog& view = *m_Pane->View(ORDERS_ALL);
    view.ReloadLayout();
    m_Frame.m_pGridWindow = &view;
    Rest(49000, 5);
    ASSERT_TRUE(ProcessUntil([&] { return Grid(ORDERS_ALL).GetRowCount() == 2; }));
    ASSERT_GE(Column(view.Grid(), "交易员"), 0);
    std::unique_ptr<QMenu> menu(view.ContextMenu(QPoint(5, 5), false));
    QAction* settings = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("表格列设置")) settings = a;
    ASSERT_NE(settings, nullptr);
    bool hidden = false;
    int row = -1;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        CColSetDlg* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CColSetDlg*>(w); d != nullptr && d->isVisible()) dialog = d;
        if (dialog == nullptr) return;
        CGridCtrl& list = *dialog->Grid();
        list.FlushNow();
        if (row < 0) {
            // Its "显示" cell, clicked once.
            for (int r = 1; r < list.GetRowCount(); ++r)
                if (list.GetItemText(r, 1) == QStringLiteral("交易员")) row = r;
            if (row < 0) return;
            const QModelIndex cell = list.model()->index(row - list.GetFixedRowCount(), 2 - list.GetFixedColumnCount());
            list.scrollTo(cell);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(cell).center());
        }
        hidden = !dialog->IsRowChecked(row);
        // Unchanged: the dialog closes all the same, and the test fails below.
        if (hidden) QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        else dialog->reject();
    });
    answer.start(5);
    settings->trigger();
    answer.stop();
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(ProcessUntil([&] { return Column(view.Grid(), "交易员") < 0; }));
    m_Frame.m_pGridWindow = nullptr;
    // The row is there in the new layout, still found by its number.
    EXPECT_EQ(Row(view.Grid(), 1).seq, "0");
    EXPECT_EQ(Row(view.Grid(), 1).untraded, "5");

    COrderListDialog again(ORDERS_ALL, m_Core->m_Store, nullptr);
    EXPECT_LT(Column(again.Grid(), "交易员"), 0);
    EXPECT_EQ(again.Grid().GetColumnCount(), view.Grid().GetColumnCount());
}

// "导出列表" writes the list as the trader sees it to the file the save box names.
TEST_F(OrderListPaneGui, ExportWritesTheListToCsv) {
    Rest(49000, 5);
    ASSERT_TRUE(ProcessUntil([&] { return Row(Grid(ORDERS_ALL), 1).untraded == "5"; }));
    const std::string folder = MakeTempFolder("order_list_export");
    const QString path = QString::fromStdString(folder) + "/orders.csv";
    QString proposed;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        proposed = dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start(5);
    m_Pane->View(ORDERS_ALL)->Export();
    answer.stop();
    EXPECT_TRUE(proposed.endsWith(CsvExportFileName(QStringLiteral("所有委托单"), QDate::currentDate())))
        << proposed.toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return Grid(ORDERS_ALL).IsExportDone() && QFile::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = FromGbk(file.readAll().toStdString()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Every cell quoted, titles first.
    CGridCtrl& grid = Grid(ORDERS_ALL);
    for (int r = 0; r < 2; ++r) {
        QStringList cells;
        for (int c = 0; c < grid.GetColumnCount(); ++c) cells << '"' + grid.GetItemText(r, c) + '"';
        EXPECT_EQ(lines[r], cells.join(',')) << r;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// What replaces a changed order: the wanted remaining volume less the lots that traded between
// the change and the cancel taking the order off the book, never below 0.
TEST(OrderListReplacement, OnlyWhatTheCancelLeftIsReordered) {
    const struct {
        int wanted, remainingAtChange, removed, expected;
    } cases[] = {
        {3, 3, 3, 3},  // a price change, nothing traded in between
        {3, 3, 1, 1},  // a price change, 2 traded before the cancel took
        {2, 5, 5, 2},  // a smaller volume
        {2, 5, 3, 0},  // a smaller volume, the 2 traded meanwhile
        {4, 5, 4, 3},  // a smaller volume, 1 traded meanwhile
        {8, 5, 5, 8},  // a larger volume asked for
        {0, 5, 5, 0},  // a change to 0 only cancels
        {3, 3, 0, 0},  // all traded: nothing was removed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacementVolume(c.wanted, c.remainingAtChange, c.removed), c.expected)
            << c.wanted << " " << c.remainingAtChange << " " << c.removed;
}

}  // namespace

namespace {

// The account grids on the same core: yesterday's long cu2702 of 2 lots on exchange '3',
// which closes today's and yesterday's volume apart.
class AccountGridsGui : public OrderListPaneGui {
  protected:
    CBook Book() override { return frametest::TradeBook(2); }
    void Quote(double last, double bid, double ask) {
        CKTQuot quote;
        quote.ExchangID = '3';
        coretest::Set(quote.ContractID, "cu2702");
        quote.LastPrice = last;
        quote.BidPrice1 = bid;
        quote.BidQty1 = 3;
        quote.AskPrice1 = ask;
        quote.AskQty1 = 4;
        quote.RiseLimit = 55000;
        quote.FallLimit = 45000;
        quote.LastClearPrice = 50000;
        m_Core->m_Store->OnQuot(&quote);
    }
    // 3 lots bought at the market today, and a quote with the day's limits.
    bool BuyTodayThree() {
        char ref[21];
        CTqxInputOrderField buy = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '0', '0', 50000, 3);
        if (m_Core->m_Store->ReqOrderInsert(&buy) != 0 || !ProcessUntil([&] { return LongToday() == 3; }))
            return false;
        Quote(50000, 49990, 50010);
        return true;
    }
    int LongToday() {
        std::lock_guard<std::recursive_mutex> lock(m_Core->m_Store->m_PositionLock);
        for (const auto& p : m_Core->m_Store->m_Positions)
            if (p->PosiDirection == '2') return p->TodayPosition;
        return -1;
    }
    struct TSent {
        char side, offset;
        int qty;
        double price;
        bool operator==(const TSent&) const = default;
    };
    std::vector<TSent> Sent() const {
        std::vector<TSent> sent;
        for (const CKTOrder& o : Inserts())
            sent.push_back({o.BsFlag == '1' ? '0' : '1', ApiOffsetFlagToClient(o.EoFlag), o.Qty, o.Price});
        return sent;
    }
};

// Today 3 and yesterday 2 on a close-today exchange: sell close-today 3 and close-yesterday 2
// at the lower limit, then sell open 5 at bid 1.
TEST_F(AccountGridsGui, ReverseClosesTodayAndYesterdayApartThenOpens) {
    ASSERT_TRUE(BuyTodayThree());
    CAccountGridDialog positions(PUBLIC_POSITIONS, m_Core->m_Store);
    positions.RefreshRows(m_Core->m_Store->GetPositionCount());
    ASSERT_EQ(positions.Grid().GetRowCount(), 2);
    m_Core->m_TradeFront.ClearReceived();
    positions.Reverse(1);
    ASSERT_TRUE(ProcessUntil([&] { return Inserts().size() == 3; }));
    const std::vector<TSent> expected = {{'1', '3', 3, 45000}, {'1', '4', 2, 45000}, {'1', '0', 5, 49990}};
    EXPECT_EQ(Sent(), expected);
}

// Volume held by a resting close is not reversed again: only the free lots are.
TEST_F(AccountGridsGui, ReverseLeavesVolumeHeldByARestingClose) {
    CTqxInvestorPositionField p{};
    p.ExchangeID = '3';
    coretest::Set(p.InstrumentID, "cu2702");
    p.PosiDirection = '2';
    p.YdPosition = 2;
    p.TodayPosition = 3;
    p.Position = 5;
    p.TodayFrozen = 1;
    p.YdFrozen = 2;
    CTqxDepthMarketDataField q{};
    q.UpperLimitPrice = 55000;
    q.LowerLimitPrice = 45000;
    q.BidPrice1 = 49990;
    q.AskPrice1 = 50010;
    const std::vector<CTqxInputOrderField> orders = MakeReverseOrders(p, q, "T001", "C001");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].CombOffsetFlag[0], '3');
    EXPECT_EQ(orders[0].VolumeTotalOriginal, 2);
    EXPECT_EQ(orders[1].CombOffsetFlag[0], '0');
    EXPECT_EQ(orders[1].VolumeTotalOriginal, 2);
    p.TodayFrozen = 3;
    EXPECT_TRUE(MakeReverseOrders(p, q, "T001", "C001").empty());
}

// One-key close sends one order per position, today's part first; pressed again after today's
// close it closes yesterday's.
TEST_F(AccountGridsGui, OneKeyCloseClosesTodayFirstThenYesterday) {
    ASSERT_TRUE(BuyTodayThree());
    CAccountGridDialog positions(PUBLIC_POSITIONS, m_Core->m_Store);
    m_Core->m_TradeFront.ClearReceived();
    {
        panetest::CBoxAnswerer answer(QMessageBox::No);
        positions.OneKeyClose();
        ASSERT_EQ(answer.Seen().size(), 1u);
        EXPECT_EQ(answer.Seen()[0].Text, "是否执行一键平仓");
    }
    {
        panetest::CBoxAnswerer answer(QMessageBox::Yes);
        positions.OneKeyClose();
    }
    ASSERT_TRUE(ProcessUntil([&] { return Inserts().size() == 1; }));
    EXPECT_EQ(Sent()[0], (TSent{'1', '3', 3, 49990}));
    // The market at 49990 takes the close; then the rest is yesterday's.
    m_Core->m_TradeFront.SetPrice("cu2702", 49990);
    ASSERT_TRUE(ProcessUntil([&] { return LongToday() == 0; }));
    {
        panetest::CBoxAnswerer answer(QMessageBox::Yes);
        positions.OneKeyClose();
    }
    ASSERT_TRUE(ProcessUntil([&] { return Inserts().size() == 2; }));
    EXPECT_EQ(Sent()[1], (TSent{'1', '4', 2, 49990}));
}

// Texts of the front (GBK) and our own (UTF-8) read right in the order list's "详细信息" and
// in the message log's grid: a close refused by the front, a cancel, the login's messages.
TEST_F(AccountGridsGui, FrontAndOwnTextsReadRightInTheListsAndTheMessageLog) {
    const QString refusal = FromGbk(FrontTexts().m_NoPosition);
    ASSERT_FALSE(refusal.isEmpty());
    char ref[21];
    // Two lots held yesterday: a close of ten is refused by the front.
    CTqxInputOrderField close = coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), '1', '1', 50000, 10);
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&close), 0);
    CGridCtrl& all = Grid(ORDERS_ALL);
    const int detail = Column(all, "详细信息");
    ASSERT_GE(detail, 0);
    auto shown = [&](int row) {
        std::lock_guard lock(all.Lock());
        return row < all.GetRowCount() ? all.GetItemText(row, detail) : QString();
    };
    EXPECT_TRUE(ProcessUntil([&] { return shown(1) == refusal; })) << shown(1).toStdString();

    // A resting order cancelled: the store's own text.
    const std::string resting = Rest(49000, 1);
    CTqxInputOrderActionField cancel;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const CTqxOrderField* o =
            m_Core->m_Store->FindOrder(resting.c_str(), m_Core->m_Store->SessionID, m_Core->m_Store->FrontID);
        ASSERT_NE(o, nullptr);
        cancel = coretest::CancelOf(*o);
    }
    ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
    EXPECT_TRUE(ProcessUntil([&] {
        for (int r = 1; r <= 2; ++r)
            if (shown(r) == QStringLiteral("全部撤销")) return true;
        return false;
    })) << shown(1).toStdString() << " / " << shown(2).toStdString();

    CAccountGridDialog messages(PUBLIC_MESSAGES, m_Core->m_Store);
    messages.RefreshRows(m_Core->m_Store->GetMsgInfoCount());
    CGridCtrl& log = messages.Grid();
    const int text = Column(log, "信息");
    ASSERT_GE(text, 0);
    bool login = false, refused = false;
    for (int r = 1; r < log.GetRowCount(); ++r) {
        const QString line = log.GetItemText(r, text);
        login = login || line == QStringLiteral("登录交易前置成功");
        refused = refused || line.endsWith(refusal);
    }
    EXPECT_TRUE(login);
    EXPECT_TRUE(refused);
}

// The message log shows a Chinese text of the longest length kept whole, and a longer one cut
// behind its last whole character: no broken character at the end of the line.
TEST_F(AccountGridsGui, TheMessageLogShowsLongChineseTextsWholeToTheirLastCharacter) {
    std::string whole, longer;
    for (int i = 0; i < 343; ++i) whole += "价";
    whole += "ok";                  // 1,031 bytes, the longest kept
    for (int i = 0; i < 344; ++i) longer += "价";  // 1,032: the last character goes
    m_Core->m_Store->AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_WARNING, 0, 0, "%s", whole.c_str());
    m_Core->m_Store->AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 0, 0, "%s", longer.c_str());

    CAccountGridDialog messages(PUBLIC_MESSAGES, m_Core->m_Store);
    messages.resize(900, 300);
    messages.show();
    messages.RefreshRows(m_Core->m_Store->GetMsgInfoCount());
    CGridCtrl& log = messages.Grid();
    const int text = Column(log, "信息");
    ASSERT_GE(text, 0);
    ASSERT_GE(log.GetRowCount(), 3);
    // The latest entry first.
    EXPECT_EQ(log.GetItemText(1, text), QString(343, QChar(0x4EF7)));
    EXPECT_EQ(log.GetItemText(2, text), QString(343, QChar(0x4EF7)) + QStringLiteral("ok"));
    EXPECT_FALSE(log.GetItemText(1, text).contains(QChar::ReplacementCharacter));
    auto first = [&] { return log.model()->index(1 - log.GetFixedRowCount(), text); };
    EXPECT_TRUE(ProcessUntil([&] { return log.model()->data(first()).toString() == log.GetItemText(1, text); }));
    GrabWhenAsked(messages, QStringLiteral("message_log_long_chinese"));
    // The lines' ends, for the eye: the text column as wide as its texts, scrolled to its end.
    if (!qEnvironmentVariableIsEmpty("QX_SCREENSHOT_DIR")) {
        log.SetColumnWidth(text, log.fontMetrics().horizontalAdvance(log.GetItemText(2, text)) + 16);
        QCoreApplication::processEvents();
        log.horizontalScrollBar()->setValue(log.horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        GrabWhenAsked(messages, QStringLiteral("message_log_long_chinese_ends"));
    }
}

// "期权内涵价值": a long option in the money is worth volume x difference x multiple; a future,
// a short option or one out of the money shows "0.000"; without the underlying's price "-".
TEST(PositionIntrinsicValue, FromTheStrikeAndTheUnderlyingsLastPrice) {
    CTqxInstrumentField call{}, put{}, future{};
    call.OptionsType = 'C';
    call.StrikePrice = 2900;
    call.VolumeMultiple = 10;
    put = call;
    put.OptionsType = 'P';
    future.VolumeMultiple = 10;
    CTqxInvestorPositionField longTwo{};
    longTwo.PosiDirection = '2';
    longTwo.Position = 2;
    CTqxInvestorPositionField shortTwo = longTwo;
    shortTwo.PosiDirection = '3';
    auto quote = [](double last, double preSettlement) {
        CTqxDepthMarketDataField q{};
        q.LastPrice = last;
        q.PreSettlementPrice = preSettlement;
        return q;
    };
    const CTqxDepthMarketDataField at2950 = quote(2950, 2940), unpriced = quote(0, 2880), none = quote(0, 0);
    const struct {
        const char* name;
        const CTqxInvestorPositionField& position;
        const CTqxInstrumentField* instrument;
        const CTqxDepthMarketDataField* underlying;
        const char* shown;
    } cases[] = {
        {"a call in the money", longTwo, &call, &at2950, "1,000.000"},
        {"a put out of the money", longTwo, &put, &at2950, "0.000"},
        {"a put on the pre-settlement without a last", longTwo, &put, &unpriced, "400.000"},
        {"a short call", shortTwo, &call, &at2950, "0.000"},
        {"a future", longTwo, &future, &at2950, "0.000"},
        {"an unknown instrument", longTwo, nullptr, &at2950, "0.000"},
        {"no quote of the underlying", longTwo, &call, nullptr, "-"},
        {"an underlying without a price", longTwo, &call, &none, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionIntrinsicValue(c.position, c.instrument, c.underlying), QString::fromUtf8(c.shown)) << c.name;
}

// The trades pane shows each trade, newest first, and with "汇总" the day's sums per instrument.
TEST_F(AccountGridsGui, TradesShowDetailOrTheirSummary) {
    ASSERT_TRUE(BuyTodayThree());
    CAccountGridDialog trades(PUBLIC_TRADES, m_Core->m_Store);
    auto tradeCount = [&] {
        std::lock_guard<std::mutex> lock(m_Core->m_Store->m_TradeLock);
        return static_cast<int>(m_Core->m_Store->m_Trades.size());
    };
    ASSERT_TRUE(ProcessUntil([&] { return tradeCount() == 1; }));
    trades.RefreshRows(tradeCount());
    CGridCtrl& grid = trades.Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "合约")), "cu2702");
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "成交量")), "3");
    auto* summary = trades.findChild<QPushButton*>(QStringLiteral("tradeSummaryButton"));
    ASSERT_NE(summary, nullptr);
    summary->click();
    EXPECT_TRUE(trades.IsSummary());
    ASSERT_GE(Column(grid, "今开仓量"), 0);
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "今开仓量")), "3");
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "今平仓量")), "0");
    trades.findChild<QPushButton*>(QStringLiteral("tradeDetailButton"))->click();
    EXPECT_FALSE(trades.IsSummary());
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "成交量")), "3");
}

// The funds form starts the account feed; a client on loopback gets the account's text when
// it connects after a refresh that changed the funds.
TEST_F(AccountGridsGui, TheFundsFormFeedsALoopbackClient) {
    AccountFeed::Options feed;
    feed.Port = 0;
    CAccountGridDialog funds(PUBLIC_FUNDS, m_Core->m_Store, feed);
    ASSERT_NE(funds.Feed(), nullptr);
    funds.RefreshRows(0);
    // The futures account, then its group's totals.
    ASSERT_EQ(funds.Grid().GetRowCount(), 3);
    EXPECT_EQ(funds.Grid().GetItemText(1, 0), "A001");
    EXPECT_EQ(funds.Grid().GetItemText(2, 0), "期货合计");
    EXPECT_EQ(funds.Grid().GetItemText(1, 12), funds.Grid().GetItemText(2, 12));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(funds.Feed()->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::string got;
    ASSERT_TRUE(ProcessUntil([&] {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        return got.find("A001|RiskDegree|") != std::string::npos;
    }));
    EXPECT_EQ(got.rfind("A001|AccountID|A001|", 0), 0u) << got;
    ::close(fd);
}

// "询价通知": the notice's row shows its instrument, and a double click answers it ("应价").
TEST_F(AccountGridsGui, AnRfqNoticeIsListedAndAnsweredFromItsRow) {
    CKTRFQMM m;
    m.ExchangID = '3';
    coretest::Set(m.ContractID, "cu2702");
    coretest::Set(m.RFQID, "R1");
    m_Core->m_Store->AddRFQNotice(&m);
    Quote(50000, 49990, 50010);
    CAccountGridDialog notices(PUBLIC_RFQ_NOTICES, m_Core->m_Store);
    notices.RefreshRows(1);
    CGridCtrl& grid = notices.Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "序号")), "1");
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "合约")), "cu2702");
    const char* format = m_Core->m_Store->GetPriceFormat("cu2702");
    if (format == nullptr || *format == '\0') format = "%.4lf";
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "买价")), QString::asprintf(format, 49990.0));
    EXPECT_EQ(grid.GetItemText(1, Column(grid, "价差")), QString::asprintf(format, 20.0));
    QString caption;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CBilateralOfferDlg*>(w); d != nullptr && d->isVisible()) {
                caption = d->windowTitle();
                d->reject();
            }
    });
    answer.start(5);
    notices.AnswerNotice(1);
    answer.stop();
    EXPECT_EQ(caption, QStringLiteral("应价"));
}

// The positions' menu offers "行权" for an option position only, and "表格列设置" for all.
TEST_F(AccountGridsGui, ThePositionMenuOffersExerciseOnlyForAnOption) {
    CAccountGridDialog positions(PUBLIC_POSITIONS, m_Core->m_Store);
    positions.resize(900, 200);
    positions.show();
    positions.RefreshRows(m_Core->m_Store->GetPositionCount());
    CGridCtrl& grid = positions.Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    grid.FlushNow();
    const QPoint onRow = grid.visualRect(grid.model()->index(0, 0)).center();
    auto titles = [&](const QPoint& at) {
        std::unique_ptr<QMenu> menu(positions.ContextMenu(at, false));
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        return texts;
    };
    // cu2702 is a future.
    EXPECT_EQ(titles(onRow), QStringList({"自动调整列宽", "表格列设置", "导出列表"}));
    CTqxInstrumentField* instrument = m_Core->m_Store->GetInstrument("cu2702");
    ASSERT_NE(instrument, nullptr);
    instrument->OptionsType = 'C';
    EXPECT_EQ(titles(onRow), QStringList({"行权", "自动调整列宽", "表格列设置", "导出列表"}));
    instrument->OptionsType = 0;
}

}  // namespace
