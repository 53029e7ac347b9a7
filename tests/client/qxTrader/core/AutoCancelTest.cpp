// The automatic cancel and re-order: against the test front in each mode, the new order
// waiting for the cancel's answer (an order that trades while its cancel is on the way is not
// bought twice), and the worker on a trading stand-in (queued once, switched off at once).
// The time limits pass on the terminal's clock, which the tests move.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TradeSession.h"
#include "common/ManualClock.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

using coretest::Set;

// Best bid and ask one tick either side of 50000, limits 48000 and 52000.
CKTQuot Quote(double last = 50000, double bid = 49990, double ask = 50010) {
    CKTQuot q;
    q.ExchangID = '3';
    std::strcpy(q.ContractID, "cu2702");
    q.LastPrice = last;
    q.BidPrice1 = bid;
    q.BidQty1 = bid > 0 ? 1 : 0;
    q.AskPrice1 = ask;
    q.AskQty1 = ask > 0 ? 1 : 0;
    q.RiseLimit = 52000;
    q.FallLimit = 48000;
    return q;
}

// The clock comes first: the store reads it from its start.
class AutoCancelIntegration : protected qxtest::CClockFirst, public coretest::CTradeSession {
  protected:
    AutoCancelIntegration() : CTradeSession(coretest::TradingBook()) {}

    // The orders of the store whose reference is not among `known`.
    std::vector<CTqxOrderField> NewOrders(const std::set<std::string>& known) {
        std::vector<CTqxOrderField> found;
        for (const CTqxOrderField& o : Orders()) {
            if (known.count(o.OrderRef) == 0) found.push_back(o);
        }
        return found;
    }
    std::set<std::string> References() {
        std::set<std::string> refs;
        for (const CTqxOrderField& o : Orders()) refs.insert(o.OrderRef);
        return refs;
    }
    void Feed(const CKTQuot& quote) { m_Store->OnQuot(&quote); }
    std::size_t Held() {
        std::lock_guard<std::mutex> lock(m_Store->m_AutoCancelLock);
        return m_Store->m_AutoCancelHeld.size();
    }
    // Once the order waits in the queue, its time passes.
    void LetItsTimePass(const CTqxOrderField& order, std::chrono::milliseconds limit) {
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(m_Store->m_AutoCancelLock);
            for (const auto& entry : m_Store->m_AutoCancelQueue)
                if (std::strcmp(entry.Order->OrderRef, order.OrderRef) == 0) return true;
            return false;
        }));
        Clock().Advance(limit);
    }
};

TEST_F(AutoCancelIntegration, ARestingOrderIsCancelledWhenItsTimeHasCome) {
    StartSession();
    // The front's own thread notes when the cancel arrives, on the store's tick.
    std::atomic<std::uint32_t> cancelTick{0};
    m_Front.SetReceiveHook([&](const TReceivedPackage& p) {
        if (p.Tid() == TID_ReqTraderCancelOrder) cancelTick = CSystemData::AutoCancelTick();
    });
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 1, 0, 0);
    const std::set<std::string> before = References();
    const CTqxOrderField resting = Place(Buy(1, 49000));
    ASSERT_EQ(resting.OrderStatus, '4');
    // A step short of the second, then the last millisecond: the cancel goes out on that one.
    LetItsTimePass(resting, std::chrono::milliseconds(999));
    Clock().Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderStatus == '8'; }));
    const std::uint32_t queued = Order(resting.OrderRef).QueueTick;
    EXPECT_EQ(static_cast<std::int32_t>(cancelTick.load() - queued), 1000);
    Drain();
    EXPECT_EQ(Received(TID_ReqTraderCancelOrder).size(), 1U);
    EXPECT_EQ(NewOrders(before).size(), 1U);  // the resting order alone: mode 1 sends no new one
    m_Front.SetReceiveHook(nullptr);
}

TEST_F(AutoCancelIntegration, AnOrderThatTradedBeforeItsTimeIsDroppedWithoutACancel) {
    StartSession();
    m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 1, 0, 0);
    const CTqxOrderField resting = Place(Buy(1, 49000));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Held() == 1; }));
    m_Front.SetPrice("cu2702", 49000);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderStatus == '5'; }));
    Clock().Advance(std::chrono::seconds(1));  // its time comes after the trade
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Held() == 0; }));
    Drain();
    EXPECT_TRUE(Received(TID_ReqTraderCancelOrder).empty());
    EXPECT_EQ(Received(TID_ReqTraderInsertOrders).size(), 1U);
}

TEST_F(AutoCancelIntegration, TheRestGoesOutAgainAtTheChosenPrice) {
    StartSession();
    Feed(Quote());
    // Every new price crosses the front's 50000, so each new order trades and rests no more.
    const struct {
        int Type, Ticks;
        double Price;
    } cases[] = {
        {0, 0, 50000},    // the last price
        {1, 2, 50030},    // a buy takes the best ask, two ticks up
        {2, 1, 50000},    // the own side's best bid, one tick up
        {1, 300, 52000},  // no higher than the upper limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << "/" << c.Ticks);
        m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 1, c.Type, c.Ticks);
        const std::set<std::string> before = References();
        const CTqxOrderField resting = Place(Buy(2, 49000));
        LetItsTimePass(resting, std::chrono::seconds(1));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return NewOrders(before).size() == 2; }));
        EXPECT_EQ(Order(resting.OrderRef).OrderStatus, '8');
        CTqxOrderField again{};
        for (const CTqxOrderField& o : NewOrders(before)) {
            if (std::strcmp(o.OrderRef, resting.OrderRef) != 0) again = o;
        }
        EXPECT_EQ(again.LimitPrice, c.Price);
        EXPECT_EQ(again.VolumeTotalOriginal, 2);
        EXPECT_EQ(again.Direction, '0');
        EXPECT_EQ(again.CombOffsetFlag[0], '0');
        EXPECT_EQ(again.CombHedgeFlag[0], '1');
        EXPECT_STREQ(again.InstrumentID, "cu2702");
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(again.OrderRef).OrderStatus == '5'; }));
    }
}

TEST_F(AutoCancelIntegration, NoBasePriceSendsNothingAndSaysSo) {
    StartSession();
    Feed(Quote(50000, 0, 50010));  // no bid
    m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 1, 1, 2);
    const CTqxOrderField resting = Place(Open('1', 1, 51000));  // a sell takes the bid
    LetItsTimePass(resting, std::chrono::seconds(1));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderStatus == '8'; }));
    // The front echoes the order's exchange, which the wrapper leaves empty.
    const std::string text = std::string("订单[") + resting.ExchangeID + "," + resting.OrderSysID +
                             "]自动撤单后报单基准价为0.000000,不再继续报单";
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !Messages(text.c_str()).empty(); }));
    const TMsgInfo msg = Messages(text.c_str())[0];
    EXPECT_EQ(msg.Type, MSG_TYPE_ORDER);
    EXPECT_EQ(msg.Level, MSG_LEVEL_WARNING);
    Drain();
    EXPECT_EQ(Received(TID_ReqTraderInsertOrders).size(), 1U);
}

// A broken quote (NaN, +inf) is no base price: nothing goes out again, whichever price the
// re-order takes.
TEST_F(AutoCancelIntegration, ANonFiniteBasePriceSendsNothing) {
    StartSession();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* What;
        CKTQuot Quote;
        int Type;
        char Direction;
        double Limit;
    } cases[] = {
        {"a buy at a NaN last price", Quote(nan, 49990, 50010), 0, '0', 49000},
        {"a sell at a +inf bid", Quote(50000, inf, 50010), 1, '1', 51000},
        {"a buy at a NaN ask", Quote(50000, 49990, nan), 1, '0', 49000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Feed(c.Quote);
        m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 1, c.Type, 1);
        const std::size_t inserts = Received(TID_ReqTraderInsertOrders).size();
        const CTqxOrderField resting = Place(Open(c.Direction, 1, c.Limit));
        LetItsTimePass(resting, std::chrono::seconds(1));
        ASSERT_TRUE(
            qxtest::WaitUntil([&] { return Order(resting.OrderRef).OrderStatus == '8'; }));
        const std::string text = std::string("订单[") + resting.ExchangeID + "," +
                                 resting.OrderSysID + "]自动撤单后报单基准价为0.000000,不再继续报单";
        ASSERT_TRUE(qxtest::WaitUntil([&] { return !Messages(text.c_str()).empty(); }));
        Drain();
        EXPECT_EQ(Received(TID_ReqTraderInsertOrders).size(), inserts + 1);  // the resting one
        m_Store->SetAutoCancel(AUTO_CANCEL_OFF, 0, 0, 0);
    }
}

// The front trades the order while its cancel is on the way: the trader learns of the trade
// only after the cancel went out, and the new order is for what the cancel removed, if any.
TEST_F(AutoCancelIntegration, AnOrderThatTradesWhileItsCancelIsOnTheWayIsNotBoughtTwice) {
    StartSession();
    Feed(Quote());
    m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 2, 0, 0);
    const struct {
        int Filled;    // of 3, while the cancel is on the way
        int Reorder;   // the new order's volume, 0 for none
    } cases[] = {{3, 0}, {1, 2}};
    int logins = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filled);
        const std::size_t inserts = Received(TID_ReqTraderInsertOrders).size();
        const std::size_t trades = TradeCount();
        const std::size_t readies = Received(TID_ReqReady).size();
        const std::set<std::string> before = References();
        const CTqxOrderField resting = Place(Buy(3, 49000));
        // Nothing reaches the trader from now on; the front trades and then takes the cancel.
        m_Front.SetSilent(true);
        m_Front.SetNextFillQty(c.Filled);
        m_Front.SetPrice("cu2702", 49000);
        m_Front.SetPrice("cu2702", 50000);
        LetItsTimePass(resting, std::chrono::seconds(2));
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            for (const TReceivedPackage& p : Received(TID_ReqTraderCancelOrder)) {
                CFldOrderAction a;
                if (p.GetField(a) && std::strcmp(a.m_Record.OrderBatchNo, resting.OrderSysID) == 0)
                    return true;
            }
            return false;
        }));
        // The private flow brings the trade (and the cancel's copy) after a reconnection.
        m_Front.SetSilent(false);
        m_Front.CloseConnections();
        ++logins;
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Received(TID_ReqReady).size() > readies; }));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() > trades; }));
        if (c.Reorder > 0) {
            // The new order crosses the front's price and trades.
            ASSERT_TRUE(qxtest::WaitUntil([&] { return TradeCount() == trades + 2; }));
        }
        Drain();
        EXPECT_EQ(TradeCount(), trades + (c.Reorder > 0 ? 2 : 1));
        EXPECT_EQ(Received(TID_ReqTraderInsertOrders).size(), inserts + (c.Reorder > 0 ? 2 : 1));
        for (const CTqxOrderField& o : NewOrders(before)) {
            if (std::strcmp(o.OrderRef, resting.OrderRef) == 0) {
                EXPECT_EQ(o.TradedVolume, c.Filled);
            } else {
                EXPECT_EQ(o.VolumeTotalOriginal, c.Reorder);
                EXPECT_EQ(o.LimitPrice, 50000);
            }
        }
        EXPECT_EQ(NewOrders(before).size(), c.Reorder > 0 ? 2U : 1U);
    }
    EXPECT_EQ(Messages("登录交易前置成功").size(), static_cast<std::size_t>(logins));
}

// --- The worker on a trading stand-in --------------------------------------------------------

class AutoCancelThreadsTest : public ::testing::Test {
  protected:
    AutoCancelThreadsTest() {
        m_Owner.SetApis(std::make_unique<CTradeApiDouble>(), std::make_unique<CQuoteApiDouble>());
        m_Trade = static_cast<CTradeApiDouble*>(g_pTradeApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->BrokerID, "M01");
    }
    ~AutoCancelThreadsTest() override { m_Owner.Teardown(); }

    // A resting order's notice as the trading callbacks hand it to the store.
    void Notice(const char* ref, const char* sysID, char status = '4') {
        CTqxOrderField o{};
        Set(o.OrderRef, ref);
        Set(o.OrderSysID, sysID);
        Set(o.ExchangeID, "3");
        Set(o.InvestorID, "A001");
        Set(o.UserID, "T001");
        Set(o.InstrumentID, "cu2702");
        o.Direction = '0';
        o.CombOffsetFlag[0] = '0';
        o.CombHedgeFlag[0] = '1';
        o.VolumeTotalOriginal = 2;
        o.VolumeTotal = 2;
        o.OrderStatus = status;
        m_Store->OnRtnOrder(&o, 0, "");
    }
    std::size_t Queued() {
        std::lock_guard<std::mutex> lock(m_Store->m_AutoCancelLock);
        return m_Store->m_AutoCancelQueue.size();
    }
    std::size_t Held() {
        std::lock_guard<std::mutex> lock(m_Store->m_AutoCancelLock);
        return m_Store->m_AutoCancelHeld.size();
    }

    qxtest::CWorkFolder m_Folder{"core_autocancel"};
    CCoreOwner m_Owner;
    CTradeApiDouble* m_Trade;
    CSystemData* m_Store;
};

TEST_F(AutoCancelThreadsTest, AnOrderRestingAgainIsCancelledOnce) {
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 3600, 0, 0);
    Notice("1", "101");
    Notice("1", "101", '6');  // a later notice that shows it resting still
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 0, 0, 0);  // now due
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Queued() == 0 && !m_Trade->Cancels().empty(); }));
    m_Store->SetAutoCancel(AUTO_CANCEL_OFF, 0, 0, 0);  // the worker has ended: nothing more
    ASSERT_EQ(m_Trade->Cancels().size(), 1U);
    EXPECT_STREQ(m_Trade->Cancels()[0].action.OrderSysID, "101");
    EXPECT_EQ(m_Trade->Cancels()[0].action.ActionFlag, '0');
}

TEST_F(AutoCancelThreadsTest, SwitchingOffDoesNotWaitForTheTimeLimit) {
    // An hour to go: switching off returns at once, else this test would hang.
    m_Store->SetAutoCancel(AUTO_CANCEL_REORDER, 3600, 0, 0);
    Notice("1", "101");
    ASSERT_EQ(Queued(), 1U);
    m_Store->SetAutoCancel(AUTO_CANCEL_OFF, 0, 0, 0);
    EXPECT_EQ(Queued(), 0U);
    EXPECT_TRUE(m_Trade->Cancels().empty());
    EXPECT_FALSE(m_Store->m_AutoCancelThread.joinable());
}

TEST_F(AutoCancelThreadsTest, ACancelThatCannotBeSentIsTriedAgain) {
    m_Trade->SetResult(-1);
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 0, 0, 0);
    Notice("1", "101");
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Trade->Cancels().size() == 1; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Queued() == 1; }));  // still first in line
    m_Trade->SetResult(0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Trade->Cancels().size() == 2; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Queued() == 0; }));
}

// The stand-in answers no cancel, as when the answer is lost with the connection: the cancel
// goes out again while the order rests, and the order is let go once it rests no more.
TEST_F(AutoCancelThreadsTest, ACancelWhoseAnswerNeverComesIsSentAgain) {
    m_Store->m_nAutoCancelAnswerWaitMs = 50;
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 0, 0, 0);
    Notice("1", "101");
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Trade->Cancels().size() >= 2; }));
    EXPECT_STREQ(m_Trade->Cancels()[1].action.OrderSysID, "101");
    Notice("1", "101", '5');  // it traded meanwhile
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Held() == 0; }));
    const std::size_t sent = m_Trade->Cancels().size();
    m_Store->SetAutoCancel(AUTO_CANCEL_OFF, 0, 0, 0);
    EXPECT_EQ(m_Trade->Cancels().size(), sent);
}

TEST_F(AutoCancelThreadsTest, OrdersNotRestingOrNoticedWhileOffAreNotQueued) {
    Notice("1", "101");  // off
    m_Store->SetAutoCancel(AUTO_CANCEL_CANCEL, 3600, 0, 0);
    for (const char status : {'0', '1', '5', '7', '8'}) Notice("2", "102", status);
    EXPECT_EQ(Queued(), 0U);
}

}  // namespace
