#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ArbitrageTestSupport.h"
#include "TradeSession.h"
#include "common/WaitUntil.h"
#include "settings/XmlStore.h"
#include "strategy/ArbitrageGroupFile.h"
#include "strategy/CustomArbitrageApiImpl.h"

namespace {

using arbtest::LegQuote;
using coretest::Set;

// The trading book with rb2705 and rb2710 (exchange '3', tick 1) and hc2705 beside cu2702.
CBook ArbitrageBook() {
    CBook book = coretest::TradingBook();
    TBookContract c = book.m_Contracts[0];
    for (const char* id : {"rb2705", "rb2710", "hc2705"}) {
        c.m_Record.ExchangID = '3';
        c.m_Record.ContractType = '\0';
        std::strcpy(c.m_Record.ContractID, id);
        std::strcpy(c.m_Record.VarietyID, "rb");
        c.m_Record.Tick = 1;
        c.m_Record.Unit = 10;
        c.m_dPrice = 3500;
        book.m_Contracts.push_back(c);
    }
    return book;
}

CTqxArbitrageInstrumentGroupField Spread(const char* name, const char* leg1, char d1, const char* leg2, char d2,
                                         const char* formula, double r1 = 1, double r2 = 1) {
    CTqxArbitrageInstrumentGroupField def;
    def.InstrumentName = name;
    def.InstrumentGroup.insert({1, {leg1, d1, r1, 1, 0}});
    def.InstrumentGroup.insert({2, {leg2, d2, r2, 2, 0}});
    def.PriceFormula = formula;
    return def;
}

TArbitrageGroupPtr Group(const char* name, const char* leg1, const char* leg2, int volume = 1) {
    TArbitrageGroupPtr g(new CTqxArbitrageGroupInstanceField);
    g->InstrumentName = name;
    g->Direction = '0';
    g->BuyPrice = 100;
    for (const char* id : {leg1, leg2}) g->InstrumentSet[id] = {id, "A001", '1', 0, 0, volume, 0};
    return g;
}

}  // namespace

class ArbitrageEngineIntegration : public coretest::CTradeSession {
  protected:
    // realQuotes: the legs are quoted by the front through the terminal's own quote session;
    // else the quote side is the stand-in that records subscriptions.
    explicit ArbitrageEngineIntegration(bool realQuotes = false)
        : CTradeSession(ArbitrageBook(), realQuotes), m_bRealQuotes(realQuotes) {
        g_nNextArbitrageGroupID = 1;
        std::filesystem::create_directories("customize");
    }
    void SetUp() override {
        StartSession();
        if (m_bRealQuotes) QuoteLogin();
        m_Engine = std::make_unique<CCustomArbitrageApiImpl>(m_Store);
        ASSERT_EQ(m_Engine->Init(), 0);
    }
    void TearDown() override {
        if (m_Engine) m_Engine->Release();
        m_Engine.reset();
    }
    // Pushed by the front; returns once the store holds it.
    void Quote(const char* contract, double bid, int bidQty, double ask, int askQty) {
        m_Front.PushQuote(LegQuote(contract, bid, bidQty, ask, askQty));
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            CTqxDepthMarketDataField q{};
            return m_Store->ReadDepthMarketData(contract, q) && q.BidPrice1 == bid && q.AskPrice1 == ask;
        }));
    }
    bool WaitQuote(const char* name, double bid, int bidVolume, double ask, int askVolume) {
        return qxtest::WaitUntil([&] {
            TArbitrageMarketDataField q;
            return m_Engine->GetArbitrageQuote(name, q) && q.BidPrice == bid && q.BidVolume == bidVolume &&
                   q.AskPrice == ask && q.AskVolume == askVolume;
        });
    }
    CCustomArbitrageThread& Thread(int id) {
        CCustomArbitrageThread* t = m_Engine->GetGroupThread(id);
        EXPECT_NE(t, nullptr);
        return *t;
    }
    bool WaitState(int id, int state) {
        return qxtest::WaitUntil([&] { return Thread(id).GetRunState() == state; });
    }

    const bool m_bRealQuotes;
    std::unique_ptr<CCustomArbitrageApiImpl> m_Engine;
};

class ArbitrageEngineQuotedIntegration : public ArbitrageEngineIntegration {
  protected:
    ArbitrageEngineQuotedIntegration() : ArbitrageEngineIntegration(true) {}
};

// Each refusal of a definition, in the order the checks run; nothing is kept.
TEST_F(ArbitrageEngineIntegration, AddArbitrageInstrumentRefusesEachFault) {
    struct Case {
        const char* fault;
        void (*edit)(CTqxArbitrageInstrumentGroupField&);
        int result;
    } cases[] = {
        {"empty name", [](CTqxArbitrageInstrumentGroupField& d) { d.InstrumentName.clear(); }, -1},
        {"name taken", [](CTqxArbitrageInstrumentGroupField& d) { d.InstrumentName = "taken"; }, -2},
        {"one leg", [](CTqxArbitrageInstrumentGroupField& d) { d.InstrumentGroup.left.erase(2); }, -3},
        {"no formula", [](CTqxArbitrageInstrumentGroupField& d) { d.PriceFormula.clear(); }, -4},
        {"order number 3",
         [](CTqxArbitrageInstrumentGroupField& d) {
             d.InstrumentGroup.left.erase(2);
             d.InstrumentGroup.insert({3, {"rb2710", '-', 1, 3, 0}});
         },
         -5},
        {"unknown leg",
         [](CTqxArbitrageInstrumentGroupField& d) {
             d.InstrumentGroup.left.erase(2);
             d.InstrumentGroup.insert({2, {"zz2710", '-', 1, 2, 0}});
         },
         -6},
        {"side '*'",
         [](CTqxArbitrageInstrumentGroupField& d) {
             d.InstrumentGroup.left.erase(1);
             d.InstrumentGroup.insert({1, {"rb2705", '*', 1, 1, 0}});
         },
         -7},
        {"ratio below 1",
         [](CTqxArbitrageInstrumentGroupField& d) {
             d.InstrumentGroup.left.erase(1);
             d.InstrumentGroup.insert({1, {"rb2705", '+', 0.5, 1, 0}});
         },
         -8},
        {"negative depth",
         [](CTqxArbitrageInstrumentGroupField& d) {
             d.InstrumentGroup.left.erase(2);
             d.InstrumentGroup.insert({2, {"rb2710", '-', 1, 2, -1}});
         },
         -9},
        {"bid above ask", [](CTqxArbitrageInstrumentGroupField& d) { d.PriceFormula = "T2-T1"; }, -10},
    };
    CTqxArbitrageInstrumentGroupField taken = Spread("taken", "rb2705", '+', "rb2710", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(taken), 0);
    // The engine subscribes the legs itself: no board needs to show them.
    bool subscribed = false;
    for (const auto& batch : static_cast<CQuoteApiDouble*>(g_pQuoteApi)->Batches())
        for (const std::string& id : batch.ids) subscribed = subscribed || id.find("rb2710") != std::string::npos;
    EXPECT_TRUE(subscribed);
    for (const Case& c : cases) {
        CTqxArbitrageInstrumentGroupField def = Spread("new", "rb2705", '+', "rb2710", '-', "T1-T2");
        c.edit(def);
        EXPECT_EQ(m_Engine->AddArbitrageInstrument(def), c.result) << c.fault;
        CTqxArbitrageInstrumentGroupField kept;
        EXPECT_FALSE(m_Engine->GetArbitrageInstrument("new", kept)) << c.fault;
    }
    // The accepted one is in the file.
    TArbitrageInstrumentMap file;
    ASSERT_EQ(LoadFromXml(file, CCustomArbitrageApiImpl::InstrumentFilePath()), 0);
    EXPECT_EQ(file.count("taken"), 1u);
}

// Whole multiples of leg 1's ratio only; the volumes a quote level makes.
TEST_F(ArbitrageEngineIntegration, EntryVolumesAndCombinationVolumes) {
    CTqxArbitrageInstrumentGroupField def = Spread("r2", "rb2705", '+', "rb2710", '-', "T1-T2", 2, 1);
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(def), 0);
    for (int v : {2, 4, 6}) EXPECT_TRUE(m_Engine->CheckEntryVolume("r2", v)) << v;
    for (int v : {3, 0, 1, -2}) EXPECT_FALSE(m_Engine->CheckEntryVolume("r2", v)) << v;
    EXPECT_FALSE(m_Engine->CheckEntryVolume("none", 2));
    EXPECT_EQ(CCustomArbitrageApiImpl::CalcCombinationVolume(5, 3, 1, 1), 3);
    EXPECT_EQ(CCustomArbitrageApiImpl::CalcCombinationVolume(1, 5, 2, 1), 0);
    EXPECT_EQ(CCustomArbitrageApiImpl::CalcCombinationVolume(1, 1, 1.5, 1), 1);
    // A group of a volume that is not a multiple is refused; of 4 accepted.
    TArbitrageGroupPtr g = Group("r2", "rb2705", "rb2710", 3);
    EXPECT_EQ(m_Engine->AddGroup(g), -1);
    g = Group("r2", "rb2705", "rb2710", 4);
    EXPECT_EQ(m_Engine->AddGroup(g), 1);
}

// The live quote from the legs by leg 1's side; a leg shared by two instruments reaches the
// groups of both.
TEST_F(ArbitrageEngineQuotedIntegration, InstrumentQuotesFromTheLegsAndASharedLeg) {
    CTqxArbitrageInstrumentGroupField a = Spread("T1-T2", "rb2705", '+', "rb2710", '-', "T1-T2");
    CTqxArbitrageInstrumentGroupField b = Spread("T2-T1", "rb2705", '-', "rb2710", '+', "T2-T1");
    CTqxArbitrageInstrumentGroupField c = Spread("rb-hc", "rb2705", '+', "hc2705", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(b), 0);
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(c), 0);
    const int ga = m_Engine->AddGroup(Group("T1-T2", "rb2705", "rb2710"));
    const int gc = m_Engine->AddGroup(Group("rb-hc", "rb2705", "hc2705"));
    ASSERT_GT(ga, 0);
    ASSERT_GT(gc, 0);
    Quote("rb2705", 3500, 10, 3501, 8);
    Quote("rb2710", 3400, 5, 3402, 6);
    EXPECT_TRUE(WaitQuote("T1-T2", 98, 6, 101, 5));
    EXPECT_TRUE(WaitQuote("T2-T1", -101, 5, -98, 6));
    // rb2705's quote reached both groups; rb2710's only the first.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return Thread(ga).GetQuoteCount() >= 2 && Thread(gc).GetQuoteCount() >= 1; }));
    EXPECT_EQ(Thread(gc).GetQuoteCount(), 1u);
    // A quote of an instrument that is no leg changes nothing (subscribed, so that it reaches
    // the store).
    const auto subscriptions = [&] { return Received(769).size() + Received(801).size(); };
    const std::size_t before = subscriptions();
    ASSERT_EQ(m_Store->SubscribeQuotes({"cu2702"}), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return subscriptions() > before; }));
    Quote("cu2702", 50000, 1, 50010, 1);
    Quote("hc2705", 3300, 4, 3301, 4);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return Thread(gc).GetQuoteCount() >= 2; }));
    EXPECT_EQ(Thread(gc).GetQuoteCount(), 2u);
}

// The engine wakes the groups it queued a quote for after it let go of its lock; a group
// deleted meanwhile is freed only once that wake-up is done. The sanitizers' builds see a
// wake-up of a freed group; here the quotes flow while groups come and go.
TEST_F(ArbitrageEngineQuotedIntegration, GroupsComeAndGoWhileTheirLegsAreQuoted) {
    CTqxArbitrageInstrumentGroupField a = Spread("a", "rb2705", '+', "rb2710", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    std::atomic<bool> stop{false};
    std::thread quotes([&] {
        // Each quote once the store has the one before: paced by the session, not by time.
        for (int i = 0; !stop.load(); ++i) {
            const char* leg = i % 2 == 0 ? "rb2705" : "rb2710";
            const double bid = 3000 + i % 1000;
            m_Front.PushQuote(LegQuote(leg, bid, 10, 4100, 8));
            qxtest::WaitUntil([&] {
                CTqxDepthMarketDataField q{};
                return stop.load() || (m_Store->ReadDepthMarketData(leg, q) && q.BidPrice1 == bid);
            });
        }
    });
    for (int round = 0; round < 20; ++round) {
        const int id = m_Engine->AddGroup(Group("a", "rb2705", "rb2710"));
        ASSERT_GT(id, 0);
        const int kept = m_Engine->AddGroup(Group("a", "rb2705", "rb2710"));
        // Both take quotes, so the wake-ups overlap the deletion.
        EXPECT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetQuoteCount() >= 2; }));
        EXPECT_EQ(m_Engine->DeleteGroup(id), 0);
        EXPECT_EQ(m_Engine->GetGroupThread(id), nullptr);
        EXPECT_TRUE(qxtest::WaitUntil([&] { return Thread(kept).GetQuoteCount() >= 2; }));
        EXPECT_EQ(m_Engine->DeleteGroup(kept), 0);
    }
    stop = true;
    quotes.join();
}

// Instruments in use stay; a modification is checked before the old one goes.
TEST_F(ArbitrageEngineIntegration, DeleteAndModifyInstruments) {
    CTqxArbitrageInstrumentGroupField a = Spread("a", "rb2705", '+', "rb2710", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    EXPECT_EQ(m_Engine->DeleteArbitrageInstrument("none"), -1);
    const int id = m_Engine->AddGroup(Group("a", "rb2705", "rb2710"));
    ASSERT_EQ(id, 1);
    EXPECT_EQ(m_Engine->DeleteArbitrageInstrument("a"), -2);
    EXPECT_EQ(m_Engine->ModifyArbitrageInstrument(a), -1);
    EXPECT_TRUE(m_Engine->IsLegOfArbitrageInstrument("a", "rb2710"));
    ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
    EXPECT_EQ(m_Engine->DeleteGroup(id), 0);  // no such group: success
    // A refused new definition leaves the old one.
    CTqxArbitrageInstrumentGroupField bad = Spread("a", "rb2705", '+', "rb2710", '-', "T2-T1");
    EXPECT_EQ(m_Engine->ModifyArbitrageInstrument(bad), -2);
    CTqxArbitrageInstrumentGroupField kept;
    ASSERT_TRUE(m_Engine->GetArbitrageInstrument("a", kept));
    EXPECT_EQ(kept.PriceFormula, "T1-T2");
    CTqxArbitrageInstrumentGroupField good = Spread("a", "rb2705", '+', "hc2705", '-', "T1-T2");
    EXPECT_EQ(m_Engine->ModifyArbitrageInstrument(good), 0);
    EXPECT_FALSE(m_Engine->IsLegOfArbitrageInstrument("a", "rb2710"));
    EXPECT_EQ(m_Engine->DeleteArbitrageInstrument("a"), 0);
    EXPECT_FALSE(m_Engine->IsLegOfArbitrageInstrument("a", "rb2705"));
    // The next group takes the next number.
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    EXPECT_EQ(m_Engine->AddGroup(Group("a", "rb2705", "rb2710")), 2);
    EXPECT_EQ(m_Engine->AddGroup(Group("none", "rb2705", "rb2710")), -1);
    TArbitrageGroupPtr three = Group("a", "rb2705", "rb2710");
    three->InstrumentSet["hc2705"] = {"hc2705", "A001", '1', 0, 0, 1, 0};
    EXPECT_EQ(m_Engine->AddGroup(three), -2);
}

// Run, pause, resume and stop as the thread reports them; a group's order goes out with the
// next OrderRef and its trade reaches that group only.
TEST_F(ArbitrageEngineIntegration, GroupRunsAndItsOrderAndTradeReachOnlyIt) {
    CTqxArbitrageInstrumentGroupField a = Spread("a", "rb2705", '+', "rb2710", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    const int g1 = m_Engine->AddGroup(Group("a", "rb2705", "rb2710"));
    const int g2 = m_Engine->AddGroup(Group("a", "rb2705", "rb2710"));
    ASSERT_EQ(m_Engine->RunGroup(g1, true), 0);
    ASSERT_TRUE(WaitState(g1, ARB_RUN_RUNNING));
    EXPECT_TRUE(WaitMessage(0, "组合(1) 开始运行"));
    ASSERT_EQ(m_Engine->PauseResumeGroup(g1), 0);
    ASSERT_TRUE(WaitState(g1, ARB_RUN_PAUSED));
    EXPECT_FALSE(Thread(g1).IsAutoPaused());
    ASSERT_EQ(m_Engine->PauseResumeGroup(g1), 0);
    ASSERT_TRUE(WaitState(g1, ARB_RUN_RUNNING));
    EXPECT_EQ(m_Engine->RunGroup(99, true), -1);

    char before[21];
    m_Store->GetNextOrderRef(before);
    boost::shared_ptr<CTqxInputOrderField> order(new CTqxInputOrderField(coretest::LimitOrder("", '0', '0', 3510, 1)));
    Set(order->InstrumentID, "rb2705");
    order->ArbitrageID = g1;
    const std::uint64_t handled = Thread(g1).GetHandledCount();
    const std::uint64_t handled2 = Thread(g2).GetHandledCount();
    ASSERT_EQ(m_Engine->ReqOrderInsert(order), 0);
    EXPECT_GT(std::atoi(order->OrderRef), std::atoi(before));
    EXPECT_STREQ(order->UserID, "T001");
    // Its order notice and its trade reach the group, which drops them: it never sent the order.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(g1).GetHandledCount() >= handled + 2; }));
    EXPECT_DOUBLE_EQ(Thread(g1).GetPosition().Leg1CloseTurnover, 0);
    EXPECT_EQ(Thread(g1).GetPosition().Leg1CloseVolume, 0);
    EXPECT_EQ(Order(order->OrderRef).ArbitrageID, g1);
    // An order of the order pane is not routed; the second group saw nothing.
    CTqxOrderField manual = Place(coretest::LimitOrder(m_Store->GetNextOrderRef(before), '0', '0', 50000, 1));
    (void)manual;
    Drain();
    EXPECT_EQ(Thread(g2).GetHandledCount(), handled2);
    ASSERT_EQ(m_Engine->RunGroup(g1, false), 0);
    ASSERT_TRUE(WaitState(g1, ARB_RUN_STOPPED));
    EXPECT_EQ(Thread(g1).GetStopReason(), "组合手动停止");
}

// The group file at release: a group never run keeps what it loaded; one run writes what it
// holds; a group short of a leg is gone.
TEST_F(ArbitrageEngineIntegration, GroupFileThroughReleaseAndInit) {
    CTqxArbitrageInstrumentGroupField a = Spread("a", "rb2705", '+', "rb2710", '-', "T1-T2");
    ASSERT_EQ(m_Engine->AddArbitrageInstrument(a), 0);
    TArbitrageGroupPtr g = Group("a", "rb2705", "rb2710");
    g->BuyVolume = 1;
    g->Strategy_Phase = 2;
    ASSERT_EQ(m_Engine->AddGroup(g), 1);
    ASSERT_EQ(m_Engine->AddGroup(Group("a", "rb2705", "rb2710")), 2);
    ASSERT_EQ(m_Engine->RunGroup(2, true), 0);
    ASSERT_TRUE(WaitState(2, ARB_RUN_RUNNING));
    m_Engine->Release();
    std::vector<TArbitrageGroupPtr> saved;
    ASSERT_EQ(ReadArbitrageGroupFile(m_Engine->GroupFilePath(), [](auto&, auto&) { return true; }, saved), 0);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->BuyVolume, 1);
    EXPECT_EQ(saved[0]->Strategy_Phase, 2);
    EXPECT_EQ(saved[1]->BuyVolume, 0);
    EXPECT_EQ(saved[1]->Strategy_Phase, 0);

    // Loaded again, the groups get new numbers in file order.
    g_nNextArbitrageGroupID = 1;
    m_Engine = std::make_unique<CCustomArbitrageApiImpl>(m_Store);
    ASSERT_EQ(m_Engine->Init(), 0);
    CTqxArbitrageGroupInstanceField loaded;
    ASSERT_TRUE(m_Engine->GetGroup(2, loaded));
    EXPECT_EQ(loaded.InstrumentName, "a");
    ASSERT_EQ(m_Engine->DeleteGroup(1), 0);
    saved.clear();
    ASSERT_EQ(ReadArbitrageGroupFile(m_Engine->GroupFilePath(), [](auto&, auto&) { return true; }, saved), 0);
    EXPECT_EQ(saved.size(), 1u);
}
