#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArbitragePairingSession.h"

using arbtest::CPairingSession;
using arbtest::LegQuote;
using arbtest::TLegOrder;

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
    // Every order of the group carries its number, and is cancelled once at the front.
    for (const CTqxOrderField& o : GroupOrderRecords(id)) {
        EXPECT_EQ(o.ArbitrageID, id);
        EXPECT_EQ(CancelsAtFront(o.OrderSysID), 1) << o.OrderRef;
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
