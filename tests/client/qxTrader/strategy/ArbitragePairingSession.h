#pragma once
// The arbitrage engine on a trading and quote session against the test front on loopback:
// rb1810 and rb1901 (exchange '3', tick 1, 10 a lot), the spread "rb1810-rb1901" = T1 - T2,
// quotes pushed by the front, orders matched by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ArbitrageTestSupport.h"
#include "TradeSession.h"
#include "common/WaitUntil.h"
#include "core/BrokerFiles.h"
#include "core/FrameViews.h"
#include "records/FieldCatalogue.h"
#include "shell/HandOverThreads.h"
#include "shell/PositionBook.h"
#include "strategy/CustomArbitrageApiImpl.h"

namespace arbtest {

using coretest::Set;

// The trading book with the two legs: rb1810 at 3501 (a buy at 3501 trades), rb1901 at 3399
// (a sell at 3400 rests, one at 3399 trades); yesterday's long 3 of rb1810.
inline CBook PairingBook() {
    CBook book = coretest::TradingBook();
    TBookContract c = book.m_Contracts[0];
    const struct {
        const char* id;
        double price;
    } legs[] = {{"rb1810", 3501}, {"rb1901", 3399}};
    for (const auto& leg : legs) {
        c.m_Record.ExchangID = '3';
        c.m_Record.ContractType = '\0';
        std::strcpy(c.m_Record.ContractID, leg.id);
        std::strcpy(c.m_Record.VarietyID, "rb");
        c.m_Record.Tick = 1;
        c.m_Record.Unit = 10;
        c.m_dPrice = leg.price;
        book.m_Contracts.push_back(c);
    }
    // Yesterday's long 3 of leg 1: an exit closes today's first.
    CKTCltPosi held;
    held.ExchangID = '3';
    std::strcpy(held.AccountID, "A001");
    std::strcpy(held.ClientID, "C001");
    std::strcpy(held.ContractID, "rb1810");
    held.YdBuySpecQty = 3;
    held.LastPrice = 3500;
    book.m_Positions.push_back(held);
    return book;
}

// One order of a group as the store keeps it.
struct TLegOrder {
    std::string Instrument;
    char Direction;
    char Offset;
    double Price;
    int Volume;
    bool operator==(const TLegOrder&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TLegOrder& o) {
    return os << o.Instrument << " " << o.Direction << " " << o.Offset << " " << o.Price << " x" << o.Volume;
}

// The frame's views, none of them open.
class CNoViews : public CFrameViews {
  public:
    COrderDialog* GetOrderDialog(int) override { return nullptr; }
    CPublicDialog* GetPublicDialog(int) override { return nullptr; }
    int AssignOrderRows(const CBatchQueue::Batch&, std::vector<TOrderRow*>&) override { return -1; }
};

// The positions the exits close are the frame's bookkeeping, the queue's main handler.
class CPairingSession : public coretest::CTradeSession {
  protected:
    explicit CPairingSession(CBook book = PairingBook()) : CTradeSession(std::move(book), true) {
        g_nNextArbitrageGroupID = 1;
        std::filesystem::create_directories("customize");
    }
    void SetUp() override {
        m_Threads = std::make_unique<CHandOverThreads>(m_Store, m_Views, nullptr);
        m_Positions = std::make_unique<CPositionBook>(m_Store, *m_Threads);
        ASSERT_EQ(m_Store->RegisterTradeHandler(m_Positions.get(), "ThreadMain"), 0);
        ASSERT_TRUE(m_Front.Start(0));
        QuoteLogin();
        ASSERT_EQ(m_Trader->Init({FrontAddress()}, false, m_Store), 0);
        ASSERT_TRUE(WaitMessage(m_Trader->ConnectRequestID(), "连接交易前置成功"));
        Login();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->m_bInitDataReady.load() == 1; }));
        ASSERT_EQ(m_Trader->Ready(), 0);
        m_Engine = std::make_unique<CCustomArbitrageApiImpl>(m_Store);
        ASSERT_EQ(m_Engine->Init(), 0);
    }
    void TearDown() override {
        m_Front.SetReceiveHook(nullptr);
        if (m_Engine) m_Engine->Release();
        m_Engine.reset();
        if (m_Positions) m_Store->UnRegisterTradeHandler(m_Positions.get(), "ThreadMain");
    }
    // "rb1810-rb1901": leg 1 rb1810 '+', leg 2 rb1901 '-', T1 - T2 unless told.
    void AddSpread(int depth1 = 2, int depth2 = 1, double r1 = 1, double r2 = 1, const char* formula = "T1-T2") {
        CTqxArbitrageInstrumentGroupField def;
        def.InstrumentName = "rb1810-rb1901";
        def.InstrumentGroup.insert({1, {"rb1810", '+', r1, 1, depth1}});
        def.InstrumentGroup.insert({2, {"rb1901", '-', r2, 2, depth2}});
        def.PriceFormula = formula;
        ASSERT_EQ(m_Engine->AddArbitrageInstrument(def), 0);
    }
    // A buy group: entry 101, take profit 105, stop loss 95, offsets '0'.
    static TArbitrageGroupPtr BuyGroup(int volume = 3) {
        TArbitrageGroupPtr g(new CTqxArbitrageGroupInstanceField);
        g->InstrumentName = "rb1810-rb1901";
        g->Direction = '0';
        g->BuyPrice = 101;
        g->ProfitFlag = '1';
        g->ProfitPrice = 105;
        g->LossFlag = '1';
        g->LossPrice = 95;
        for (const char* id : {"rb1810", "rb1901"}) g->InstrumentSet[id] = {id, "A001", '1', 0, '0', volume, 0};
        return g;
    }
    int StartGroup(TArbitrageGroupPtr g) {
        const int id = m_Engine->AddGroup(g);
        EXPECT_GT(id, 0);
        EXPECT_EQ(m_Engine->RunGroup(id, true), 0);
        // Started (it may be stopped again already, by what it did on the store's quotes).
        EXPECT_TRUE(qxtest::WaitUntil([&] { return Thread(id).HasRun(); }));
        return id;
    }
  public:
    // The frame's bookkeeping as the worker's main handler again (after a test replaced it).
    void RestoreMainHandler() { ASSERT_EQ(m_Store->RegisterTradeHandler(m_Positions.get(), "ThreadMain"), 0); }

  protected:
    CCustomArbitrageThread& Thread(int id) {
        CCustomArbitrageThread* t = m_Engine->GetGroupThread(id);
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // Leg 1 3500 x 10 / 3501 x 8, leg 2 3400 x 5 / 3402 x 6: the combination's ask is 101 x 5.
    void EntryQuotes() {
        m_Front.PushQuote(LegQuote("rb1810", 3500, 10, 3501, 8));
        m_Front.PushQuote(LegQuote("rb1901", 3400, 5, 3402, 6));
    }
    // The same quotes, leg 2's sent once the group has leg 1's: the entry triggers on the
    // group's last quote, so nothing is re-posted when the pairing closes.
    void EntryQuotesInTurn(int id) {
        m_Front.PushQuote(LegQuote("rb1810", 3500, 10, 3501, 8));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetLegQuote("rb1810").AskPrice1 == 3501; }));
        m_Front.PushQuote(LegQuote("rb1901", 3400, 5, 3402, 6));
    }
    // The group's orders as the store keeps them, in the order they were sent.
    std::vector<TLegOrder> LegOrders(int id) {
        std::vector<CTqxOrderField> all = Orders();
        std::sort(all.begin(), all.end(),
                  [](const CTqxOrderField& a, const CTqxOrderField& b) { return std::strcmp(a.OrderRef, b.OrderRef) < 0; });
        std::vector<TLegOrder> mine;
        for (const CTqxOrderField& o : all) {
            if (o.ArbitrageID != id) continue;
            mine.push_back({o.InstrumentID, o.Direction, o.CombOffsetFlag[0], o.LimitPrice, o.VolumeTotalOriginal});
        }
        return mine;
    }
    std::vector<CTqxOrderField> GroupOrderRecords(int id) {
        std::vector<CTqxOrderField> mine;
        for (const CTqxOrderField& o : Orders())
            if (o.ArbitrageID == id) mine.push_back(o);
        std::sort(mine.begin(), mine.end(),
                  [](const CTqxOrderField& a, const CTqxOrderField& b) { return std::strcmp(a.OrderRef, b.OrderRef) < 0; });
        return mine;
    }
    // Cancels the front received for the order of that system number.
    int CancelsAtFront(const char* orderSysID) {
        int n = 0;
        for (const TReceivedPackage& p : Received(113)) {
            CFldOrderAction a;
            if (p.GetField(a) && std::strcmp(a.m_Record.OrderBatchNo, orderSysID) == 0) ++n;
        }
        return n;
    }
    bool WaitOpen(int id, int leg1, int leg2) {
        return qxtest::WaitUntil([&] {
            const TArbitragePosition p = Thread(id).GetPosition();
            return p.Leg1OpenVolume == leg1 && p.Leg2OpenVolume == leg2 && Thread(id).GetPairState() == PAIR_IDLE;
        });
    }
    bool WaitStatus(int id, const char* text) {
        return qxtest::WaitUntil([&] { return Thread(id).GetStatusText() == text; });
    }
    // Exit quotes reach the group while it is paused, so that it sees both at once when it
    // resumes.
    void ExitOn(int id, const CKTQuot& leg1, const CKTQuot& leg2) {
        ASSERT_EQ(m_Engine->PauseResumeGroup(id), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_PAUSED; }));
        m_Front.PushQuote(leg1);
        m_Front.PushQuote(leg2);
        // Both in the store (the resume posts its snapshots) and in the group's own copies.
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            CTqxDepthMarketDataField a{}, b{};
            return m_Store->ReadDepthMarketData("rb1810", a) && a.BidPrice1 == leg1.BidPrice1 &&
                   m_Store->ReadDepthMarketData("rb1901", b) && b.AskPrice1 == leg2.AskPrice1 &&
                   Thread(id).GetLegQuote("rb1810").BidPrice1 == leg1.BidPrice1 &&
                   Thread(id).GetLegQuote("rb1901").AskPrice1 == leg2.AskPrice1;
        }));
        ASSERT_EQ(m_Engine->PauseResumeGroup(id), 0);
    }

    CNoViews m_Views;
    std::unique_ptr<CHandOverThreads> m_Threads;
    std::unique_ptr<CPositionBook> m_Positions;
    std::unique_ptr<CCustomArbitrageApiImpl> m_Engine;
};

}  // namespace arbtest
