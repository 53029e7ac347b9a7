// The order lists on a core logged in to the test front, fed by the frame's own order thread:
// an order that rests, is partly filled and cancelled shows in each list with its volumes and
// status, and leaves the resting list once it is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "../shell/LoggedInCore.h"
#include "UiTestSupport.h"
#include "core/CodeNames.h"
#include "shell/HandOverThreads.h"
#include "shell/PositionBook.h"
#include "trading/OrderListPane.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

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
    void SetUp() override {
        m_Core = std::make_unique<frametest::CLoggedInCore>(frametest::TradeBook(), false);
        m_Pane = std::make_unique<COrderListPaneWnd>(m_Core->m_Store);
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
        if (m_Core) m_Core->m_Owner.Teardown();  // no more returns before the threads go
        m_Frame.m_pThreads = nullptr;
        if (m_Threads) {
            m_Threads->SignalStop();
            m_Threads->JoinAll();
        }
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
        const bool ok = qxtest::WaitUntil([&] {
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
    ASSERT_TRUE(qxtest::WaitUntil([&] { return StatusName(buy) == FromGbk(GetOrderStatusName('4')) ||
                                               StatusName(buy) == FromGbk(GetOrderStatusName('6')); }));
    // The first order after start is number 0.
    EXPECT_TRUE(Shows({"0", "买   ", "5", "5", "0", StatusName(buy)}, 1));

    m_Core->m_TradeFront.SetNextFillQty(2);
    m_Core->m_TradeFront.SetPrice("cu2702", 49000);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Row(Grid(ORDERS_ALL), 1).traded == "2"; }));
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
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Grid(ORDERS_UNTRADED).GetRowCount() == 1; }));
    const QString gone = StatusName(buy);
    EXPECT_NE(gone, FromGbk(GetOrderStatusName('4')));
    EXPECT_TRUE(Shows({"0", "买   ", "5", "3", "2", gone}, 0));
}

}  // namespace
