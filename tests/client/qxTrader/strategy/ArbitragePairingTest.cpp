#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArbitragePairingSession.h"
#include "common/ManualClock.h"

using arbtest::CPairingSession;
using arbtest::At;
using arbtest::LegQuote;
using arbtest::TLegOrder;
using coretest::Set;

class ArbitragePairingIntegration : public CPairingSession {
  protected:
    // The entry of the group: 3 at 3501 filled 2 at the front, leg 2 2 at 3400 chased
    // to 3399, then 1 and 1 on the next quote.
    int Enter() {
        AddSpread();
        const int id = StartGroup(BuyGroup());
        m_Front.SetNextFillQty(2);
        EntryQuotes();
        EXPECT_TRUE(WaitOpen(id, 2, 2));
        EntryQuotes();
        EXPECT_TRUE(WaitOpen(id, 3, 3));
        EXPECT_TRUE(WaitStatus(id, "进手 交易完成，等待 出手"));
        return id;
    }
};

// The entry at the front, step by step, then the take-profit exit.
TEST_F(ArbitragePairingIntegration, EntryPartFillChaseThenTakeProfit) {
    const int id = Enter();
    const std::vector<TLegOrder> entry = {
        {"rb1810", '0', '0', 3501, 3},  // the quote's volume, limited to the plan
        {"rb1901", '1', '0', 3400, 2},  // what leg 1 filled
        {"rb1901", '1', '0', 3399, 2},  // unfilled, cancelled and chased by leg 2's depth
        {"rb1810", '0', '0', 3501, 1},  // the next quote: the rest of the plan
        {"rb1901", '1', '0', 3400, 1},
        {"rb1901", '1', '0', 3399, 1},
    };
    EXPECT_EQ(LegOrders(id), entry);
    // Every order of the group carries its number. One that rested is cancelled once at the
    // front; one filled before the group saw it is not cancelled at all.
    for (const CTqxOrderField& o : GroupOrderRecords(id)) {
        EXPECT_EQ(o.ArbitrageID, id);
        if (o.OrderStatus == '5') {
            EXPECT_LE(CancelsAtFront(o.OrderSysID), 1) << o.OrderRef;
        } else {
            EXPECT_EQ(CancelsAtFront(o.OrderSysID), 1) << o.OrderRef;
        }
    }
    EXPECT_EQ(Thread(id).GetStrategyPhase(), 2);
    EXPECT_EQ(Thread(id).GetHeldVolume(), 3);
    EXPECT_TRUE(WaitMessage(0, "组合(1) 进手。组合:买,101.000000,3,(98.000000,6,101.000000,5)"));

    // Bid 3510 - 3405 = 105: sell leg 1 at its bid, buy leg 2 at its ask, both closing today.
    m_Front.SetPrice("rb1810", 3510);
    ExitOn(id, LegQuote("rb1810", 3510, 10, 3511, 8), LegQuote("rb1901", 3404, 5, 3405, 6));
    ASSERT_TRUE(WaitStatus(id, "止盈 出手 配对完成"));
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_STOPPED);
    EXPECT_EQ(Thread(id).GetStopReason(), "正常停止");
    const std::vector<TLegOrder> all = LegOrders(id);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[6], (TLegOrder{"rb1810", '1', '3', 3510, 3}));
    EXPECT_EQ(all[7], (TLegOrder{"rb1901", '0', '3', 3405, 3}));
    const TArbitragePosition p = Thread(id).GetPosition();
    EXPECT_EQ(p.Leg1CloseVolume, 3);
    EXPECT_EQ(p.Leg2CloseVolume, 3);
    EXPECT_DOUBLE_EQ(p.Leg1OpenTurnover, 3 * 3501.0);  // at the front's price
    EXPECT_DOUBLE_EQ(p.Leg2OpenTurnover, 3 * 3399.0);
    EXPECT_EQ(Thread(id).GetStrategyPhase(), 2);
}

// At bid 95 the stop loss crosses the book: leg 1 sells at the lower limit, leg 2 buys at the
// upper.
TEST_F(ArbitragePairingIntegration, StopLossExitsAtTheLimitPrices) {
    const int id = Enter();
    ExitOn(id, LegQuote("rb1810", 3490, 10, 3491, 8, 3610, 3290), LegQuote("rb1901", 3394, 5, 3395, 6, 3620, 3280));
    ASSERT_TRUE(WaitStatus(id, "止损 出手 配对完成"));
    EXPECT_EQ(Thread(id).GetStopReason(), "正常停止");
    EXPECT_EQ(Thread(id).GetStrategyPhase(), 3);
    const std::vector<TLegOrder> all = LegOrders(id);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[6], (TLegOrder{"rb1810", '1', '3', 3290, 3}));
    EXPECT_EQ(all[7], (TLegOrder{"rb1901", '0', '3', 3620, 3}));
    EXPECT_TRUE(WaitMessage(0, "组合(1) 止损。组合:买,95.000000,3,(95.000000,6,97.000000,5)"));
}

// The pairing by the legs' ratios, every order filled at once unless a part fill is asked
// for; the planned leg-2 volume follows leg 1's (1 : 2 of 3 gives 6, 3 : 2 gives 2).
TEST_F(ArbitragePairingIntegration, RatiosPairLegTwoByTheirVolumes) {
    struct Case {
        double r1, r2;
        int planned;
        int partFill;  // 0: every order fills whole
        std::vector<std::pair<int, int>> orders;  // (leg, volume) in sending order
        int leg2Planned;
    } cases[] = {
        {1, 2, 3, 0, {{1, 3}, {2, 6}}, 6},
        {3, 2, 3, 0, {{1, 3}, {2, 2}}, 2},
        // Half a leg-2 unit: leg 1 is made up at the same price first.
        {2, 1, 2, 1, {{1, 2}, {1, 1}, {2, 1}}, 1},
        // 1.5 for 1: the half is carried to the next fill.
        {1, 1.5, 2, 1, {{1, 2}, {2, 1}, {1, 1}, {2, 2}}, 3},
    };
    m_Front.SetPrice("rb1901", 3400);  // leg 2's sells trade at once
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r1 << ":" << c.r2);
        AddSpread(2, 1, c.r1, c.r2);
        // Set before the start: the group may enter at once on the quotes the store holds.
        if (c.partFill > 0) m_Front.SetNextFillQty(c.partFill);
        const int id = StartGroup(BuyGroup(c.planned));
        // Depth enough on both legs for the whole plan at once.
        auto quotes = [&] {
            m_Front.PushQuote(LegQuote("rb1810", 3500, 30, 3501, 30));
            m_Front.PushQuote(LegQuote("rb1901", 3400, 30, 3402, 30));
        };
        quotes();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetPosition().Leg1OpenVolume >= 1; }));
        // A pairing that stops short waits for the next quote.
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            if (Thread(id).GetPairState() == PAIR_IDLE && Thread(id).GetPosition().Leg1OpenVolume < c.planned)
                quotes();
            return Thread(id).GetStatusText() == "进手 交易完成，等待 出手" ||
                   Thread(id).GetStatusText() == "进手交易完成，等待 出手";
        }));
        std::vector<std::pair<int, int>> sent;
        for (const TLegOrder& o : LegOrders(id)) sent.emplace_back(o.Instrument == "rb1810" ? 1 : 2, o.Volume);
        EXPECT_EQ(sent, c.orders);
        EXPECT_EQ(Thread(id).GetPosition().Leg2OpenVolume, c.leg2Planned);
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
        ASSERT_EQ(m_Engine->DeleteArbitrageInstrument("rb1810-rb1901"), 0);
    }
}

// --- Faults mended ------------------------------------------------------------------------

// A group of one lot on legs that trade at once.
class ArbitrageOneLotIntegration : public CPairingSession {
  protected:
    int EnterOneLot() {
        AddSpread();
        m_Front.SetPrice("rb1901", 3400);
        const int id = StartGroup(BuyGroup(1));
        EntryQuotes();
        EXPECT_TRUE(WaitOpen(id, 1, 1));
        EXPECT_TRUE(WaitStatus(id, "进手 交易完成，等待 出手"));
        return id;
    }
    // Posts the notices to the group as the engine would and waits until it handled them.
    void Repost(int id, std::initializer_list<std::pair<unsigned, CTqxOrderField>> notices) {
        const std::uint64_t before = Thread(id).GetHandledCount();
        for (const auto& [message, order] : notices) Thread(id).PostOrder(message, 0, order);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetHandledCount() >= before + notices.size(); }));
        Drain();  // a cancel it sent would be at the front by now
    }
};

// A second notice of an order (another status of it) sends no second cancel and leaves the
// pairing as it is.
TEST_F(ArbitrageOneLotIntegration, ALaterNoticeOfAnOrderSendsNothing) {
    const int id = EnterOneLot();
    const std::vector<CTqxOrderField> orders = GroupOrderRecords(id);
    ASSERT_EQ(orders.size(), 2u);
    std::vector<int> cancels;
    for (const CTqxOrderField& o : orders) cancels.push_back(CancelsAtFront(o.OrderSysID));
    Repost(id, {{WM_ARBTHREAD_ORDER, orders[0]}, {WM_ARBTHREAD_ORDER, orders[1]}});
    // Filled at once, each got at most the one cancel of its first notice, and nothing more.
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_LE(cancels[i], 1) << orders[i].InstrumentID;
        EXPECT_EQ(CancelsAtFront(orders[i].OrderSysID), cancels[i]) << orders[i].InstrumentID;
    }
    EXPECT_EQ(Thread(id).GetPairState(), PAIR_IDLE);
    EXPECT_EQ(Thread(id).GetPosition().Leg1ErrorCount, 0);
    EXPECT_EQ(Thread(id).GetStatusText(), "进手 交易完成，等待 出手");
}

// Stopped and run again, a notice of the earlier run's orders is no fill of this run.
TEST_F(ArbitrageOneLotIntegration, ALateNoticeOfThePreviousRunChangesNothing) {
    const int id = EnterOneLot();
    const std::vector<CTqxOrderField> orders = GroupOrderRecords(id);
    ASSERT_EQ(orders.size(), 2u);
    ASSERT_EQ(m_Engine->RunGroup(id, false), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_STOPPED; }));
    // The combination's ask is 111 now: the new run does not enter.
    m_Front.PushQuote(LegQuote("rb1810", 3510, 10, 3511, 8));
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        CTqxDepthMarketDataField q{};
        return m_Store->ReadDepthMarketData("rb1810", q) && q.AskPrice1 == 3511;
    }));
    ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_RUNNING; }));
    Repost(id, {{WM_ARBTHREAD_ORDER, orders[1]}, {WM_ARBTHREAD_ORDER_ACTION, orders[0]}});
    CTqxTradeField trade{};
    Set(trade.InstrumentID, "rb1810");
    Set(trade.OrderRef, orders[0].OrderRef);
    trade.Price = 3501;
    trade.Volume = 1;
    Thread(id).PostTrade(trade);
    Drain();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetHandledCount() > 0; }));
    const TArbitragePosition p = Thread(id).GetPosition();
    EXPECT_EQ(p.Leg1OpenVolume, 0);
    EXPECT_EQ(p.Leg1CloseVolume, 0);
    EXPECT_EQ(Thread(id).GetPairState(), PAIR_IDLE);
    EXPECT_LE(CancelsAtFront(orders[1].OrderSysID), 1);
    EXPECT_EQ(LegOrders(id).size(), 2u);
}

// The trade-data worker's main handler, held at each notice of a leg's order (the group's: no
// other order of the legs is sent here) until the store shows the order traded in full: the
// group hears of its orders only once they are filled. By instrument, not by the record's
// ArbitrageID, which the store files only once the order went out: a notice may come first.
class CHeldUntilFilled : public CSystemData::TradeHandler {
  public:
    explicit CHeldUntilFilled(CSystemData::TradeHandler& next) : m_Next(next) {}
    int OnTradeData(TTradeData* data) override {
        if (data->Type == TRADE_DATA_ORDER_RTN && data->Record != nullptr) {
            const auto* order = static_cast<const CTqxOrderField*>(data->Record);
            const bool leg = std::strcmp(order->InstrumentID, "rb1810") == 0 || std::strcmp(order->InstrumentID, "rb1901") == 0;
            EXPECT_TRUE(qxtest::WaitUntil([&] {
                std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
                return !leg || order->OrderStatus == '5';
            }));
        }
        return m_Next.OnTradeData(data);
    }

  private:
    CSystemData::TradeHandler& m_Next;
};

// A leg order filled before the group hears of it has nothing left to cancel: no cancel goes to
// the front, and the message log shows no refused one.
TEST_F(ArbitrageOneLotIntegration, AnOrderFilledBeforeItsNoticeGetsNoCancel) {
    CHeldUntilFilled held(*m_Positions);
    ASSERT_EQ(m_Store->RegisterTradeHandler(&held, "ThreadMain"), 0);
    struct TRestore {
        CPairingSession* session;
        ~TRestore() { session->RestoreMainHandler(); }
    } restore{this};
    const int id = EnterOneLot();
    Drain();
    const std::vector<CTqxOrderField> orders = GroupOrderRecords(id);
    ASSERT_EQ(orders.size(), 2u);
    for (const CTqxOrderField& o : orders) {
        EXPECT_EQ(o.OrderStatus, '5') << o.InstrumentID;
        EXPECT_EQ(CancelsAtFront(o.OrderSysID), 0) << o.InstrumentID;
    }
    std::lock_guard<std::mutex> lock(m_Store->m_MsgLock);
    for (const auto& [index, msg] : m_Store->m_MsgByIndex) EXPECT_EQ(std::strstr(msg->Text, "撤单失败"), nullptr) << msg->Text;
}

// A cancel the front refuses is sent again, and its outcome goes on with the pairing.
TEST_F(ArbitragePairingIntegration, ARefusedFirstCancelIsRetried) {
    AddSpread();
    m_Front.SetPrice("rb1901", 3400);
    m_Front.SetNextFillQty(2);
    m_Front.RefuseCancels("rb1810", 1, 1010);
    const int id = StartGroup(BuyGroup());
    EntryQuotesInTurn(id);
    ASSERT_TRUE(WaitOpen(id, 2, 2));
    const std::vector<CTqxOrderField> orders = GroupOrderRecords(id);
    ASSERT_GE(orders.size(), 1u);
    EXPECT_EQ(CancelsAtFront(orders[0].OrderSysID), 2);
    EXPECT_EQ(orders[0].OrderStatus, '7');
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_RUNNING);
}

// Stopped while its leg-2 order is on the way, the group still cancels it: nothing of it
// rests, and the stop stays the user's.
TEST_F(ArbitragePairingIntegration, AStopWithLegTwoOutCancelsIt) {
    AddSpread();
    const int id = StartGroup(BuyGroup(1));
    std::atomic<bool> stopped{false};
    m_Front.SetReceiveHook([&](const TReceivedPackage& p) {
        CFldOrder o;
        if (p.Tid() == 81 && p.GetField(o) && std::strcmp(o.m_Record.ContractID, "rb1901") == 0 && !stopped.exchange(true))
            m_Engine->RunGroup(id, false);  // queued before the order's notice
    });
    EntryQuotes();
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        const std::vector<CTqxOrderField> orders = GroupOrderRecords(id);
        return orders.size() == 2 && orders[1].OrderStatus == '8';
    }));
    m_Front.SetReceiveHook(nullptr);
    EXPECT_EQ(CancelsAtFront(GroupOrderRecords(id)[1].OrderSysID), 1);
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_STOPPED);
    EXPECT_EQ(Thread(id).GetStopReason(), "组合手动停止");
    EXPECT_EQ(Thread(id).GetPosition().Leg1OpenVolume, 1);  // what leg 1 filled is counted
    EXPECT_EQ(LegOrders(id).size(), 2u);
}

// Leg 2 without a depth is chased tick by tick down to its lower limit, and there the chase
// ends: a re-issue that cannot move the price stops the group.
TEST_F(ArbitragePairingIntegration, ADepthZeroChaseEndsAtTheLimit) {
    AddSpread(2, 0);
    m_Front.SetPrice("rb1901", 3396);
    const int id = StartGroup(BuyGroup(2));
    m_Front.PushQuote(LegQuote("rb1810", 3500, 10, 3501, 8));
    m_Front.PushQuote(LegQuote("rb1901", 3400, 5, 3402, 6, 3600, 3397));
    ASSERT_TRUE(WaitStatus(id, "进手 达到追价深度 合约:rb1901,偏腿量:2"));
    EXPECT_EQ(Thread(id).GetStopReason(), "非正常停止");
    std::vector<double> leg2;
    for (const TLegOrder& o : LegOrders(id))
        if (o.Instrument == "rb1901") leg2.push_back(o.Price);
    EXPECT_EQ(leg2, (std::vector<double>{3400, 3399, 3398, 3397}));
}

// Five refused leg-2 orders, each chased a tick (depth 0) and sent again after a pause, stop
// the group.
TEST_F(ArbitragePairingIntegration, FiveRefusedLegTwoOrdersStopTheGroup) {
    AddSpread(2, 0);
    m_Front.RefuseOrders("rb1901", 5, 1011);
    const int id = StartGroup(BuyGroup(2));
    EntryQuotes();
    ASSERT_TRUE(WaitStatus(id, "进手 报单 达到错单次数限制 合约:rb1901,偏腿量:2"));
    EXPECT_EQ(Thread(id).GetStopReason(), "非正常停止");
    std::vector<double> leg2;
    for (const TLegOrder& o : LegOrders(id))
        if (o.Instrument == "rb1901") leg2.push_back(o.Price);
    EXPECT_EQ(leg2, (std::vector<double>{3400, 3399, 3398, 3397, 3396}));
}

// A group run again after its cycles has no entry of its own yet: its average is 0.
TEST_F(ArbitragePairingIntegration, AverageOfARunAgainAfterCyclesIsZero) {
    AddSpread();
    TArbitrageGroupPtr g = BuyGroup();
    g->Execute_Cir_Flag = 2;
    g->BuyPrice = 50;  // no entry
    const int id = StartGroup(g);
    EXPECT_EQ(Thread(id).GetAveragePrice(), 0);
    EXPECT_EQ(Thread(id).GetFloatProfit(), 0);
    // Not 0 / 0: the run view shows these averages.
    EXPECT_FALSE(std::isnan(Thread(id).GetPosition().Leg1AvgOpenPrice));
    EXPECT_FALSE(std::isnan(Thread(id).GetPosition().Leg2AvgOpenPrice));
}

// A cycling group returns to entry after its take profit; the frame is told to rewrite its
// row.
TEST_F(ArbitragePairingIntegration, ACyclingGroupStartsANewCycleAfterItsTakeProfit) {
    CFrameInstalled frame(&m_Frame);
    AddSpread();
    m_Front.SetPrice("rb1901", 3400);
    TArbitrageGroupPtr g = BuyGroup(1);
    g->Execute_Cir_Flag = 1;
    g->LossFlag = '0';
    const int id = StartGroup(g);
    EntryQuotes();
    ASSERT_TRUE(WaitOpen(id, 1, 1));
    m_Front.SetPrice("rb1810", 3510);
    // The run view reads the status and the reason together: the new cycle's status never
    // shows beside the finished run's "正常停止". Read as fast as a reader can from the exit on
    // (the first snapshot with that status is the likeliest to show it), and by the wait.
    const char* const cycle = "止盈出手全部完成，新一轮循环就绪";
    CCustomArbitrageThread* group = &Thread(id);
    std::atomic<bool> watching{true};
    std::string fastReason;  // empty unless the fast reader saw the status
    std::thread watcher([&] {
        while (watching.load()) {
            const TArbitrageGroupSnapshot s = group->GetSnapshot();
            if (s.StatusText != cycle) continue;
            fastReason = s.StopReason;
            return;
        }
    });
    ExitOn(id, LegQuote("rb1810", 3510, 10, 3511, 8), LegQuote("rb1901", 3404, 5, 3405, 6));
    std::string waitReason;
    const bool cycled = qxtest::WaitUntil([&] {
        const TArbitrageGroupSnapshot s = group->GetSnapshot();
        waitReason = s.StopReason;
        return s.StatusText == cycle;
    });
    watching.store(false);
    watcher.join();
    ASSERT_TRUE(cycled);
    EXPECT_EQ(fastReason, "");
    EXPECT_EQ(waitReason, "");
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_RUNNING);
    EXPECT_EQ(Thread(id).GetStopReason(), "");
    const TArbitragePosition p = Thread(id).GetPosition();
    EXPECT_EQ(p.Leg1PrevOpenVolume, 1);
    EXPECT_EQ(p.Leg1OpenVolume, 0);
    bool told = false;
    for (const auto& call : m_Frame.Calls())
        told = told || (call.what == "PostMessage:" + std::to_string(WM_ARBITRAGE_GROUP_CHANGED) &&
                        call.first == static_cast<std::uintptr_t>(id));
    EXPECT_TRUE(told);
}

// Modified to the volume it already holds, a running group with neither exit on is done.
TEST_F(ArbitragePairingIntegration, AModificationThatCompletesThePlanStopsTheGroup) {
    AddSpread();
    m_Front.SetPrice("rb1901", 3400);
    m_Front.SetNextFillQty(2);
    TArbitrageGroupPtr g = BuyGroup(3);
    g->ProfitFlag = g->LossFlag = '0';
    const int id = StartGroup(g);
    EntryQuotesInTurn(id);
    ASSERT_TRUE(WaitOpen(id, 2, 2));
    TArbitrageGroupPtr changed = BuyGroup(2);
    changed->GroupID = id;
    changed->ProfitFlag = changed->LossFlag = '0';
    ASSERT_EQ(m_Engine->ModifyGroup(changed), 0);
    ASSERT_TRUE(WaitStatus(id, "完成 全部交易 配对"));
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_STOPPED);
    EXPECT_EQ(Thread(id).GetStopReason(), "正常停止");
}

// The clock is the test's from before the core is made.
class ArbitrageTimedPairingIntegration : protected qxtest::CClockFirst, public CPairingSession {
  protected:
    void SetUp() override {
        Clock().SetNow(At(10, 14, 50));
        CPairingSession::SetUp();
    }
};

// Paused by the timer holding 2 of 3, resumed at 10:30:05, the group enters the one lot left.
TEST_F(ArbitrageTimedPairingIntegration, ResumedByTheTimerItEntersOnlyWhatIsLeft) {
    AddSpread();
    m_Front.SetPrice("rb1901", 3400);
    m_Front.SetNextFillQty(2);
    const int id = m_Engine->AddGroup(BuyGroup(3));
    ASSERT_GT(id, 0);
    const std::string stops[kArbitrageTimeSlots] = {"10:14:55", "", "", ""};
    const std::string starts[kArbitrageTimeSlots] = {"10:30:05", "", "", ""};
    ASSERT_EQ(m_Engine->SetGroupTimes(id, stops, starts), 0);
    ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_RUNNING; }));
    EntryQuotesInTurn(id);
    ASSERT_TRUE(WaitOpen(id, 2, 2));
    m_Engine->OnTimer(At(10, 14, 54), At(10, 14, 55));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_PAUSED; }));
    EXPECT_TRUE(Thread(id).IsAutoPaused());
    EntryQuotes();  // paused: no entry
    Clock().SetNow(At(10, 30, 5));
    m_Engine->OnTimer(At(10, 30, 4), At(10, 30, 5));
    ASSERT_TRUE(WaitOpen(id, 3, 3));
    std::vector<int> leg1;
    for (const TLegOrder& o : LegOrders(id))
        if (o.Instrument == "rb1810") leg1.push_back(o.Volume);
    EXPECT_EQ(leg1, (std::vector<int>{3, 1}));
    EXPECT_TRUE(WaitStatus(id, "进手 交易完成，等待 出手"));
}

// Leg 2's chase by its depth: 3 ticks once, 1 tick twice, then the depth is used up.
TEST_F(ArbitragePairingIntegration, LegTwoChasesByItsDepthUntilItIsUsedUp) {
    struct Case {
        int depth;
        std::vector<double> prices;
    } cases[] = {{3, {3400, 3397}}, {1, {3400, 3399, 3398}}};
    m_Front.SetPrice("rb1901", 3000);  // leg 2's sells rest
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        AddSpread(2, c.depth);
        const int id = StartGroup(BuyGroup(2));
        EntryQuotes();
        ASSERT_TRUE(WaitStatus(id, "进手 达到追价深度 合约:rb1901,偏腿量:2"));
        std::vector<double> leg2;
        for (const TLegOrder& o : LegOrders(id))
            if (o.Instrument == "rb1901") leg2.push_back(o.Price);
        EXPECT_EQ(leg2, c.prices);
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
        ASSERT_EQ(m_Engine->DeleteArbitrageInstrument("rb1810-rb1901"), 0);
    }
}

// A stop-loss exit of leg 1 asked for 4 with 2 held today and 3 yesterday closes today's 2
// ('3'), then, on the next trigger, 2 of yesterday's ('4').
TEST_F(ArbitragePairingIntegration, StopLossClosesTodayFirstThenYesterday) {
    AddSpread();
    m_Front.SetPrice("rb1901", 3400);
    const int id = StartGroup(BuyGroup(4));
    EntryQuotes();
    ASSERT_TRUE(WaitOpen(id, 4, 4));
    // Two of today's long closed from the order pane.
    char ref[21];
    CTqxInputOrderField close = coretest::LimitOrder(m_Store->GetNextOrderRef(ref), '1', '3', 3300, 2);
    Set(close.InstrumentID, "rb1810");
    Place(close);
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p = m_Store->FindInvestorPosition("A001", "rb1810", "C001", '2', '1');
        return p != nullptr && p->TodayPosition == 2 && p->YdPosition == 3;
    }));
    ExitOn(id, LegQuote("rb1810", 3490, 10, 3491, 8, 3610, 3290), LegQuote("rb1901", 3394, 5, 3395, 6, 3620, 3280));
    ASSERT_TRUE(WaitStatus(id, "止损 出手 配对完成"));
    std::vector<TLegOrder> exits;
    for (const TLegOrder& o : LegOrders(id))
        if (o.Offset != '0') exits.push_back(o);
    const std::vector<TLegOrder> want = {
        {"rb1810", '1', '3', 3290, 2},
        {"rb1901", '0', '3', 3620, 2},
        {"rb1810", '1', '4', 3290, 2},
        {"rb1901", '0', '3', 3620, 2},
    };
    EXPECT_EQ(exits, want);
    EXPECT_EQ(Thread(id).GetPosition().Leg1CloseVolume, 4);
}

// A zero leg price makes a ratio of the legs infinite: no quote that triggers. A sold
// combination of T1 / T2 would otherwise enter on it (its entry asks for a bid at or above).
TEST_F(ArbitragePairingIntegration, AZeroLegPriceNeverTriggers) {
    AddSpread(2, 1, 1, 1, "T1/T2");
    TArbitrageGroupPtr g = BuyGroup(1);
    g->Direction = '1';
    g->BuyPrice = 1.0;
    g->ProfitFlag = g->LossFlag = '0';
    const int id = StartGroup(g);
    m_Front.PushQuote(LegQuote("rb1810", 3500, 10, 3501, 8));
    m_Front.PushQuote(LegQuote("rb1901", 3400, 5, 0, 6));
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        return Thread(id).GetLegQuote("rb1901").BidPrice1 == 3400 && Thread(id).GetPairState() == PAIR_IDLE;
    }));
    Drain();
    EXPECT_TRUE(LegOrders(id).empty());
    // With a price it enters: 3500 / 3402 is above 1.
    m_Front.PushQuote(LegQuote("rb1901", 3400, 5, 3402, 6));
    EXPECT_TRUE(qxtest::WaitUntil([&] { return !LegOrders(id).empty(); }));
}

// Leg 1 of tick 0.2, so that a chase can end between two ticks at the limit price.
class ArbitrageFineTickIntegration : public CPairingSession {
  protected:
    static CBook FineTickBook() {
        CBook book = arbtest::PairingBook();
        for (TBookContract& c : book.m_Contracts)
            if (std::strcmp(c.m_Record.ContractID, "rb1810") == 0) c.m_Record.Tick = 0.2;
        return book;
    }
    ArbitrageFineTickIntegration() : CPairingSession(FineTickBook()) {}
};

// Leg 1 of a 2 : 1 group fills 1 of 2; its make-up of 1 rests, is cancelled unfilled and is
// chased a tick at a time, up to the trigger-time upper limit, until leg 1's depth is used up.
TEST_F(ArbitrageFineTickIntegration, LegOneMakeUpChasesByItsDepthAndStopsAtTheUpperLimit) {
    struct Case {
        const char* name;
        double ask, upper;
        std::vector<double> prices;  // leg 1's orders: the first, the make-up, its chases
    } cases[] = {
        // Depth 2: the third re-pricing is the last; the fourth is refused.
        {"depth 2", 3501, 3600, {3501, 3501, 3501.2, 3501.4, 3501.6}},
        // 3550.4 + 0.2 is above the limit: 3550.5; from there the price cannot move.
        {"clamp", 3550.4, 3550.5, {3550.4, 3550.4, 3550.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddSpread(2, 1, 2, 1);
        // The first order fills 1 lot at once, every later one rests until it is cancelled.
        m_Front.ScriptFills("rb1810", {1, 0, 0, 0, 0, 0});
        // The quotes in the store first: the group enters on them as it starts.
        m_Front.PushQuote(LegQuote("rb1810", c.ask - 1, 30, c.ask, 30, c.upper));
        m_Front.PushQuote(LegQuote("rb1901", c.ask - 101, 30, c.ask - 99, 30));
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            CTqxDepthMarketDataField a{}, b{};
            return m_Store->ReadDepthMarketData("rb1810", a) && a.AskPrice1 == c.ask &&
                   m_Store->ReadDepthMarketData("rb1901", b) && b.BidPrice1 == c.ask - 101;
        }));
        const int id = StartGroup(BuyGroup(2));
        ASSERT_TRUE(WaitStatus(id, "进手补单 达到追价深度 合约:rb1810,偏腿量:1"));
        EXPECT_EQ(Thread(id).GetStopReason(), "非正常停止");
        std::vector<double> leg1;
        for (const TLegOrder& o : LegOrders(id)) {
            EXPECT_EQ(o.Instrument, "rb1810") << "no leg-2 order before leg 1 makes up its unit";
            leg1.push_back(o.Price);
        }
        EXPECT_EQ(leg1, c.prices);
        EXPECT_EQ(Thread(id).GetPosition().Leg1OpenVolume, 1);
        // Every make-up was cancelled at the front: nothing of the group rests.
        for (const CTqxOrderField& o : GroupOrderRecords(id)) EXPECT_NE(o.OrderStatus, '3') << o.OrderRef;
        m_Front.ScriptFills("rb1810", {});
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
        ASSERT_EQ(m_Engine->DeleteArbitrageInstrument("rb1810-rb1901"), 0);
    }
}

// The frame, whose post of a group's change can hold the group thread: quotes posted meanwhile
// wait in the group's slots, as they do when the group lags behind the market. Static: the
// store's threads may still reach it while a session ends.
class CHoldingFrame : public CMainFrameDouble {
  public:
    static CHoldingFrame& Get() {
        static CHoldingFrame frame;
        return frame;
    }
    // The next group change waits in the post until Release.
    void HoldNext() {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        m_bArmed = true;
    }
    bool Holding() {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        return m_bHolding;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_HoldLock);
        m_bArmed = m_bHolding = false;
        m_HoldWake.notify_all();
    }
    bool PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_ARBITRAGE_GROUP_CHANGED) return CMainFrameDouble::PostMessage(message, wParam, lParam);
        std::unique_lock<std::mutex> lock(m_HoldLock);
        if (std::exchange(m_bArmed, false)) {
            m_bHolding = true;
            m_HoldWake.wait(lock, [&] { return !m_bHolding; });
        }
        return false;  // no run view takes the changes: each one posts again
    }

  private:
    std::mutex m_HoldLock;
    std::condition_variable m_HoldWake;
    bool m_bArmed = false;
    bool m_bHolding = false;
};

class ArbitrageLaggingIntegration : public CPairingSession {
  protected:
    void SetUp() override {
        CPairingSession::SetUp();
        g_pMainFrame.store(&CHoldingFrame::Get());
    }
    void TearDown() override {
        CHoldingFrame::Get().Release();
        CPairingSession::TearDown();
        g_pMainFrame.store(nullptr);
    }
    static CTqxDepthMarketDataField Quote(const char* id, double bid, int bidQty, double ask, int askQty) {
        CTqxDepthMarketDataField q{};
        Set(q.InstrumentID, id);
        q.ExchangeID = '3';
        q.LastPrice = q.BidPrice1 = bid;
        q.BidVolume1 = bidQty;
        q.AskPrice1 = ask;
        q.AskVolume1 = askQty;
        q.UpperLimitPrice = 3600;
        q.LowerLimitPrice = 3300;
        return q;
    }
};

// Held while leg 1's quote waits, then leg 2's behind it, then leg 1's newer one replacing the
// first: the group judges leg 1's newest with leg 2's newest, which stood together in the
// market, never with leg 2's older one, which did not.
TEST_F(ArbitrageLaggingIntegration, ALaggingGroupJudgesOnlyQuotesThatStoodTogether) {
    struct Case {
        const char* name;
        double leg2OldBid, leg2NewBid;  // with leg 1's newest ask 3501: the combination's ask
        double leg2LastBid;             // leg 2's quote after leg 1's newest (0: none)
        bool enters;
    } cases[] = {
        // 3501 - 3400 = 101 would enter, but the market's 3501 - 3392 = 109 does not.
        {"only the old pair meets", 3400, 3392, 0, false},
        // The market's 3501 - 3400 = 101 enters, once.
        {"the market meets", 3390, 3400, 0, true},
        // Leg 2's quote of that moment is replaced: the market is the one of leg 2's newest.
        {"leg 2 moved on", 3400, 3392, 3391, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddSpread();
        m_Front.SetPrice("rb1901", 3400);
        const int id = StartGroup(BuyGroup());
        // Its own snapshots of the store's quotes are posted by now; ours come after them.
        const std::string started = "组合(" + std::to_string(id) + ") 开始运行";
        ASSERT_TRUE(WaitMessage(0, started.c_str()));
        const CTqxDepthMarketDataField leg1Old = Quote("rb1810", 3510, 10, 3511, 8);
        const CTqxDepthMarketDataField leg2Old = Quote("rb1901", c.leg2OldBid, 5, c.leg2OldBid + 2, 6);
        // On a busy machine the group's own snapshots can still come after ours: ours go again
        // until the group holds them (this pair meets no trigger).
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            if (Thread(id).GetLegQuote("rb1810").AskPrice1 == 3511 &&
                Thread(id).GetLegQuote("rb1901").BidPrice1 == c.leg2OldBid)
                return true;
            Thread(id).PostQuote(leg1Old);
            Thread(id).PostQuote(leg2Old);
            return false;
        }));

        CHoldingFrame::Get().HoldNext();
        Thread(id).PostQuote(leg1Old);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return CHoldingFrame::Get().Holding(); }));
        const std::uint64_t handled = Thread(id).GetHandledCount();
        Thread(id).PostQuote(Quote("rb1810", 3512, 10, 3513, 8));
        Thread(id).PostQuote(Quote("rb1901", c.leg2NewBid, 5, c.leg2NewBid + 2, 6));
        Thread(id).PostQuote(Quote("rb1810", 3500, 10, 3501, 8));
        if (c.leg2LastBid > 0) Thread(id).PostQuote(Quote("rb1901", c.leg2LastBid, 5, c.leg2LastBid + 2, 6));
        CHoldingFrame::Get().Release();
        // The held message and the two legs' messages.
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetHandledCount() >= handled + 3; }));

        const std::string entry = "组合(" + std::to_string(id) + ") 进手。组合:买,101.000000,3,(98.000000,6,101.000000,5)";
        if (c.enters) {
            EXPECT_TRUE(WaitOpen(id, 3, 3));
            EXPECT_EQ(MessageCount(0, entry.c_str()), 1);
            const std::vector<TLegOrder> orders = LegOrders(id);
            ASSERT_FALSE(orders.empty());
            EXPECT_EQ(orders.front(), (TLegOrder{"rb1810", '0', '0', 3501, 3}));
        } else {
            EXPECT_EQ(Thread(id).GetPairKind(), PAIR_KIND_NONE);
            EXPECT_TRUE(LegOrders(id).empty());
            EXPECT_EQ(Thread(id).GetLegQuote("rb1901").BidPrice1, c.leg2LastBid > 0 ? c.leg2LastBid : c.leg2NewBid);
        }
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
        ASSERT_EQ(m_Engine->DeleteArbitrageInstrument("rb1810-rb1901"), 0);
    }
}

// A leg's quotes reach a group by two hand-overs: those that meet one of its triggers on the
// store's quote thread, the others through the engine's subscriber, which copies the store's
// snapshot when it gets to it. However they interleave, no group ever holds an older quote of
// a leg after a newer one, and each ends with the newest.
TEST_F(ArbitragePairingIntegration, ALegsQuotesReachTheGroupsInOrderByBothHandOvers) {
    AddSpread();
    // Never entering and holding nothing, their take profit at 105 only routes the quotes;
    // several, so that the subscriber's pass over them is as long as it gets.
    std::vector<CCustomArbitrageThread*> groups;
    for (int n = 0; n < 4; ++n) {
        TArbitrageGroupPtr g = BuyGroup();
        g->BuyPrice = 50;
        g->LossFlag = '0';
        groups.push_back(&Thread(StartGroup(g)));
    }
    m_Front.PushQuote(LegQuote("rb1810", 3510, 10, 3511, 8));
    for (CCustomArbitrageThread* group : groups)
        ASSERT_TRUE(qxtest::WaitUntil([&] { return group->GetLegQuote("rb1810").BidPrice1 == 3510; }));

    // Leg 2's quote k carries k as its volume; an odd one meets the take profit (3510 - 3405).
    constexpr int kQuotes = 1000;
    std::atomic<bool> watching{true};
    int regressions = 0;
    std::thread watcher([&] {
        std::vector<int> last(groups.size());
        while (watching.load()) {
            for (size_t n = 0; n < groups.size(); ++n) {
                const int k = groups[n]->GetLegQuote("rb1901").Volume;
                if (k < last[n]) ++regressions;
                last[n] = std::max(last[n], k);
            }
        }
    });
    for (int k = 1; k <= kQuotes; ++k) {
        CKTQuot q = LegQuote("rb1901", 3400, 5, k % 2 == 1 ? 3405 : 3420, 6);
        q.MatchTotQty = k;
        m_Front.PushQuote(q);
    }
    // Leg 1 again, meeting nothing: the subscriber hands it over after every leg-2 quote.
    m_Front.PushQuote(LegQuote("rb1810", 3500, 10, 3501, 8));
    bool marked = true;
    for (CCustomArbitrageThread* group : groups)
        marked = marked && qxtest::WaitUntil([&] { return group->GetLegQuote("rb1810").BidPrice1 == 3500; });
    watching.store(false);
    watcher.join();
    ASSERT_TRUE(marked);
    EXPECT_EQ(regressions, 0);
    for (CCustomArbitrageThread* group : groups) EXPECT_EQ(group->GetLegQuote("rb1901").Volume, kQuotes);
    EXPECT_TRUE(Orders().empty());
}

// With the login's busy polling, a running group's thread spins on its queue instead of
// sleeping once it sent an order, two of them at most: the spinning ones and the sleeping one
// all take the quote, enter and pair, and every thread ends with the engine.
TEST_F(ArbitragePairingIntegration, WithBusyPollingSpinningAndSleepingGroupsAllEnter) {
    m_Store->SetBusyPolling(true);
    AddSpread();
    std::vector<int> ids;
    for (int n = 0; n < kArbSpinningGroups + 1; ++n) ids.push_back(StartGroup(BuyGroup(1)));
    EntryQuotes();
    for (int id : ids) EXPECT_TRUE(WaitOpen(id, 1, 1)) << "group " << id;
    for (int id : ids) EXPECT_EQ(LegOrders(id).front(), (TLegOrder{"rb1810", '0', '0', 3501, 1}));
    // A stopped group's thread sleeps again; deleting it and releasing the engine end them all.
    ASSERT_EQ(m_Engine->RunGroup(ids[0], false), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(ids[0]).GetRunState() == ARB_RUN_STOPPED; }));
    ASSERT_EQ(m_Engine->DeleteGroup(ids[1]), 0);
    m_Engine->Release();
}
