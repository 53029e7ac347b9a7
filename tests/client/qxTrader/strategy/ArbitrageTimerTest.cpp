#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "ArbitrageTestSupport.h"
#include "TradeSession.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "strategy/CustomArbitrageApiImpl.h"

namespace {

using namespace std::chrono_literals;
using arbtest::At;
using coretest::Set;

CBook TimerBook() {
    CBook book = coretest::TradingBook();
    TBookContract c = book.m_Contracts[0];
    for (const char* id : {"rb2705", "rb2710"}) {
        c.m_Record.ExchangID = '3';
        c.m_Record.ContractType = '\0';
        std::strcpy(c.m_Record.ContractID, id);
        c.m_Record.Tick = 1;
        c.m_dPrice = 3500;
        book.m_Contracts.push_back(c);
    }
    return book;
}

const std::string kDefaultStops[kArbitrageTimeSlots] = {"10:14:55", "11:29:55", "14:59:55", "02:29:55"};
const std::string kDefaultStarts[kArbitrageTimeSlots] = {"10:30:05", "13:30:05", "21:00:05", "09:00:05"};

}  // namespace

// The clock is the test's from before the core is made.
class ArbitrageTimerIntegration : protected qxtest::CClockFirst, public coretest::CTradeSession {
  protected:
    ArbitrageTimerIntegration() : CTradeSession(TimerBook()) {
        g_nNextArbitrageGroupID = 1;
        std::filesystem::create_directories("customize");
    }
    void SetUp() override {
        StartSession();
        Clock().SetNow(At(10, 14, 50));
        m_Engine = std::make_unique<CCustomArbitrageApiImpl>(m_Store);
        ASSERT_EQ(m_Engine->Init(), 0);
        CTqxArbitrageInstrumentGroupField def;
        def.InstrumentName = "rb2705-rb2710";
        def.InstrumentGroup.insert({1, {"rb2705", '+', 1, 1, 0}});
        def.InstrumentGroup.insert({2, {"rb2710", '-', 1, 2, 0}});
        def.PriceFormula = "T1-T2";
        ASSERT_EQ(m_Engine->AddArbitrageInstrument(def), 0);
    }
    void TearDown() override {
        if (m_Engine) m_Engine->Release();
        m_Engine.reset();
    }
    int AddGroup(const std::string (&stops)[kArbitrageTimeSlots], const std::string (&starts)[kArbitrageTimeSlots]) {
        TArbitrageGroupPtr g(new CTqxArbitrageGroupInstanceField);
        g->InstrumentName = "rb2705-rb2710";
        g->Direction = '0';
        for (const char* id : {"rb2705", "rb2710"}) g->InstrumentSet[id] = {id, "A001", '1', 0, 0, 1, 0};
        const int id = m_Engine->AddGroup(g);
        EXPECT_GT(id, 0);
        EXPECT_EQ(m_Engine->SetGroupTimes(id, stops, starts), 0);
        return id;
    }
    CCustomArbitrageThread& Thread(int id) { return *m_Engine->GetGroupThread(id); }
    // Everything posted to the group before now has been handled: a RUN to a running group
    // only writes a line.
    void Settle(int id) {
        CCustomArbitrageThread& t = Thread(id);
        const auto handled = t.GetHandledCount();
        t.PostThreadMessage(WM_ARBTHREAD_STOP + 100, 0, 0);  // dropped by the thread
        ASSERT_TRUE(qxtest::WaitUntil([&] { return t.GetHandledCount() > handled; }));
    }
    void Run(int id, int state) {
        ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == state; }));
    }

    std::unique_ptr<CCustomArbitrageApiImpl> m_Engine;
};

// A stop time is seen by the one tick whose span (previous, now] holds it, however the ticks
// fall: on time, or one stalled across it.
TEST_F(ArbitrageTimerIntegration, StopTimePausesOnceInTheTickThatHoldsIt) {
    const std::string stops[kArbitrageTimeSlots] = {"10:14:55", "", "", ""};
    const std::string starts[kArbitrageTimeSlots] = {"10:30:05", "", "", ""};
    struct Case {
        const char* ticks;
        std::time_t previous, now;
    } cases[] = {
        // 10:14:54.6 to 10:14:55.59 read to the second.
        {"on time", At(10, 14, 54), At(10, 14, 55)},
        {"stalled from 10:14:54.0 to 10:14:56.2", At(10, 14, 54), At(10, 14, 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        const int id = AddGroup(stops, starts);
        Run(id, ARB_RUN_RUNNING);
        m_Engine->OnTimer(c.previous - 1, c.previous);  // the tick before: nothing
        Settle(id);
        EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_RUNNING);
        m_Engine->OnTimer(c.previous, c.now);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_PAUSED; }));
        EXPECT_TRUE(Thread(id).IsAutoPaused());
        EXPECT_EQ(Thread(id).GetStatusText(), "自动暂停");
        // Resumed by hand, the next tick does not pause it again.
        ASSERT_EQ(m_Engine->PauseResumeGroup(id), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_RUNNING; }));
        m_Engine->OnTimer(c.now, c.now + 1);
        Settle(id);
        EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_RUNNING);
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
    }
}

// The start time resumes a group the timer paused, with what it had; one paused by the user
// stays paused.
TEST_F(ArbitrageTimerIntegration, StartTimeResumesOnlyATimerPausedGroup) {
    const int timed = AddGroup(kDefaultStops, kDefaultStarts);
    const int manual = AddGroup(kDefaultStops, kDefaultStarts);
    Run(timed, ARB_RUN_RUNNING);
    Run(manual, ARB_RUN_RUNNING);
    m_Engine->OnTimer(At(10, 14, 54), At(10, 14, 55));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(manual).GetRunState() == ARB_RUN_PAUSED; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(timed).GetRunState() == ARB_RUN_PAUSED; }));
    ASSERT_EQ(m_Engine->PauseResumeGroup(manual), 0);  // resumed by hand ...
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(manual).GetRunState() == ARB_RUN_RUNNING; }));
    ASSERT_EQ(m_Engine->PauseResumeGroup(manual), 0);  // ... and paused by hand
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(manual).GetRunState() == ARB_RUN_PAUSED; }));
    m_Engine->OnTimer(At(10, 30, 4), At(10, 30, 5));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(timed).GetRunState() == ARB_RUN_RUNNING; }));
    // Resumed, not run afresh (a fresh run clears the status; the fills it keeps are shown by
    // the pairing tests).
    EXPECT_EQ(Thread(timed).GetStatusText(), "恢复运行");
    Settle(manual);
    EXPECT_EQ(Thread(manual).GetRunState(), ARB_RUN_PAUSED);
    EXPECT_FALSE(Thread(manual).IsAutoPaused());
}

// A run asked for inside a pause window pauses: windows pair each pause slot with its start
// slot and may pass midnight.
TEST_F(ArbitrageTimerIntegration, RunInsideAPauseWindowPauses) {
    struct Case {
        int hour, minute;
        bool paused;
    } cases[] = {{10, 20, true}, {12, 0, true}, {3, 0, true}, {10, 0, false}, {21, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        Clock().SetTimeOfDay(c.hour, c.minute, 0);
        const int id = AddGroup(kDefaultStops, kDefaultStarts);
        Run(id, c.paused ? ARB_RUN_PAUSED : ARB_RUN_RUNNING);
        EXPECT_EQ(Thread(id).GetStatusText(), c.paused ? "自动暂停" : "");
        if (c.paused) {
            // A second run changes nothing; the start time starts the group afresh.
            ASSERT_EQ(m_Engine->RunGroup(id, true), 0);
            Settle(id);
            EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_PAUSED);
        }
        ASSERT_EQ(m_Engine->DeleteGroup(id), 0);
    }
    // Pauses in slots 0 and 2 only, four starts: at 15:00 the window 14:59:55 - 21:00:05 holds.
    const std::string stops[kArbitrageTimeSlots] = {"10:14:55", "", "14:59:55", ""};
    Clock().SetTimeOfDay(15, 0, 0);
    const int id = AddGroup(stops, kDefaultStarts);
    Run(id, ARB_RUN_PAUSED);
    Clock().SetTimeOfDay(21, 0, 5);
    m_Engine->OnTimer(At(21, 0, 4), At(21, 0, 5));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Thread(id).GetRunState() == ARB_RUN_RUNNING; }));
}

// The timer runs on the terminal's clock: moving it past a stop time pauses the group.
TEST_F(ArbitrageTimerIntegration, TimerThreadTicksOnTheClock) {
    const int id = AddGroup(kDefaultStops, kDefaultStarts);
    Clock().SetTimeOfDay(10, 14, 53);
    Run(id, ARB_RUN_RUNNING);
    // Each second moved is one tick of 0.99 s or more; the stop time falls in one of them.
    for (int i = 0; i < 4 && Thread(id).GetRunState() == ARB_RUN_RUNNING; ++i) {
        const auto ticks = m_Engine->TimerTicks();
        Clock().Advance(1000ms);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Engine->TimerTicks() > ticks; }));
        Settle(id);
    }
    EXPECT_EQ(Thread(id).GetRunState(), ARB_RUN_PAUSED);
    EXPECT_TRUE(Thread(id).IsAutoPaused());
}

// Release with groups that have a backlog of quotes: every thread ends, the file is written.
TEST_F(ArbitrageTimerIntegration, ReleaseWithBusyGroups) {
    const std::string none[kArbitrageTimeSlots];
    for (int i = 0; i < 8; ++i) Run(AddGroup(none, none), ARB_RUN_RUNNING);
    for (int i = 0; i < 200; ++i) {
        CKTQuot q;
        q.ExchangID = '3';
        Set(q.ContractID, i % 2 ? "rb2705" : "rb2710");
        q.BidPrice1 = 3500 + i;
        q.AskPrice1 = 3501 + i;
        q.BidQty1 = q.AskQty1 = 1;
        m_Store->OnQuot(&q);
    }
    m_Engine->Release();
    EXPECT_EQ(m_Engine->GetGroupThread(1), nullptr);
    EXPECT_TRUE(std::filesystem::exists(m_Engine->GroupFilePath()));
}
