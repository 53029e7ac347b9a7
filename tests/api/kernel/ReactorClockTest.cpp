/*
 * Checks that a reactor's timers and the silence timeout of a connection run on the steady clock,
 * while the reactor's time in seconds follows the system clock through jumps in both directions.
 * The tests hand the reactor two clock functions that read static counters, advance these by hand
 * and call RunOnce after the steps, so simulated time costs no real waiting. The second half puts
 * the protocol objects on a real loopback socket and runs 200 simulated seconds, with or without
 * heartbeats from the peer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "FTCPTestUtil.h"
#include "LoopbackTestUtil.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FMPProtocol.h"
#include "kernel/Reactor.h"
#include "kernel/TcpChannel.h"

namespace {

using kerneltest::WaitUntil;

// Clocks the test sets by hand. The reactors of these tests run on the test's thread.
struct TTestClocks {
    // Static, since the reactor is given the addresses of static functions, which have no object
    // to read from.
    static inline std::int64_t steady = 0;
    static inline std::int64_t system = 0;
    static std::int64_t Steady() { return steady; }
    static std::int64_t System() { return system; }
    // Sets both values before the reactor is constructed with them, so a jump left behind by an
    // earlier case does not carry over.
    static TReactorClocks Make(std::int64_t steadyStart, std::int64_t systemStart) {
        steady = steadyStart;
        system = systemStart;
        return TReactorClocks{&Steady, &System};
    }
    // Lets both clocks run on by the same time.
    static void Advance(std::int64_t milliseconds) {
        steady += milliseconds;
        system += milliseconds;
    }
};

// A day in 2026, in milliseconds since the epoch; the steady clock starts anywhere.
constexpr std::int64_t kSystemStart = 1'798'000'000'000;
constexpr std::int64_t kSteadyStart = 123'456'789;
constexpr std::int64_t kHour = 3'600'000;

// Gives the tests public access to RunOnce, so each pass of the loop happens at a chosen clock
// value and on the calling thread.
class StepReactor : public CReactor {
  public:
    using CReactor::CReactor;
    using CReactor::RunOnce;
};

class CountingTimer : public CEventHandler {
  public:
    using CEventHandler::CEventHandler;
    // Logs the reactor's own millisecond clock, which starts at 0 with the reactor, so the firings
    // read 2000 and 4000 whatever kSteadyStart is.
    void HandleTimer(int) override { fired.push_back(m_pReactor->GetMilliClock()); }
    std::vector<std::int64_t> fired;
};

struct JumpCase {
    const char* name;
    std::int64_t jump;  // added to the system clock, in milliseconds
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

// The last case takes the system clock below zero, where the rounding of the seconds starts to
// matter.
const auto kJumps = testing::Values(JumpCase{"NoJump", 0}, JumpCase{"HourForward", kHour},
                                    JumpCase{"HourBack", -kHour},
                                    JumpCase{"DayForward", 24 * kHour},
                                    JumpCase{"DayBack", -24 * kHour},
                                    JumpCase{"BeforeTheEpoch", -kSystemStart - 2500});

std::string JumpName(const testing::TestParamInfo<JumpCase>& info) { return info.param.name; }

class ReactorClockJump : public testing::TestWithParam<JumpCase> {};

TEST_P(ReactorClockJump, TimersKeepTheSteadyClockWhileTheSecondsFollowTheSystem) {
    const std::int64_t jump = GetParam().jump;
    StepReactor reactor(TTestClocks::Make(kSteadyStart, kSystemStart));
    EXPECT_EQ(reactor.GetMilliClock(), 0);
    EXPECT_EQ(reactor.GetClock(), kSystemStart / 1000);
    CountingTimer timer(&reactor);
    timer.RegisterTimer(1, 2);

    // 1.5 s in, the system time is set; the timer is due at 2 s on the steady clock.
    TTestClocks::Advance(1500);
    reactor.RunOnce();
    // Only the system clock jumps here; the steady clock goes on from 1500 ms.
    TTestClocks::system += jump;
    TTestClocks::Advance(1);
    reactor.RunOnce();
    EXPECT_EQ(reactor.GetMilliClock(), 1501);
    const std::int64_t shown = kSystemStart + 1501 + jump;
    // C++ division rounds toward zero, but the seconds are expected to round down. In
    // BeforeTheEpoch shown is -999: the division gives 0, the remainder is negative and takes off
    // 1, so -1 is expected.
    EXPECT_EQ(reactor.GetClock(), shown / 1000 - (shown % 1000 < 0 ? 1 : 0));
    EXPECT_TRUE(timer.fired.empty());

    TTestClocks::Advance(498);
    reactor.RunOnce();
    EXPECT_TRUE(timer.fired.empty()) << "1999 ms";
    TTestClocks::Advance(1);
    reactor.RunOnce();
    EXPECT_EQ(timer.fired, std::vector<std::int64_t>{2000});
    // The timer re-arms itself for 2 s after its first expiry: the pass at 3999 ms must stay quiet
    // and the one at 4000 ms must fire.
    TTestClocks::Advance(1999);
    reactor.RunOnce();
    TTestClocks::Advance(1);
    reactor.RunOnce();
    EXPECT_EQ(timer.fired, (std::vector<std::int64_t>{2000, 4000}));
}

INSTANTIATE_TEST_SUITE_P(Jumps, ReactorClockJump, kJumps, JumpName);

// ---------------------------------------------------------------------------
// The FMP silence rules on a real loopback link, with the protocol's own times,
// while the system clock is set in the middle of the link's life.

class CountingFMP : public CFMPProtocol {
  public:
    using CFMPProtocol::CFMPProtocol;
    // Counts the frame and still passes it on, so the protocol under test sees the same traffic as
    // it would without the counter.
    int Dispatch(CPackage* frame) override {
        ++frames;
        return CFMPProtocol::Dispatch(frame);
    }
    int frames = 0;
};

struct LinkCase {
    JumpCase jump;
    bool peerTalks;  // a heartbeat from the peer every 30 s
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.jump.name << (c.peerTalks ? "Talking" : "Silent");
}

class FMPClockJumpIntegration : public testing::TestWithParam<LinkCase> {
  protected:
    // Wires the link completely before RegisterIO, so the reactor does not watch the socket until
    // both protocol layers and their shared control are in place.
    void SetUp() override {
        m_reactor = std::make_unique<StepReactor>(TTestClocks::Make(kSteadyStart, kSystemStart));
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(fd, 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
        m_channel = std::make_unique<CTcpChannel>(fd);
        m_control = std::make_unique<kerneltest::RecordingControl>(m_reactor.get(),
                                                                   m_channel.get());
        m_bottom = new CChannelProtocol(m_reactor.get(), m_channel.get(), 4227);
        m_fmp = new CountingFMP(m_reactor.get(), m_bottom, m_channel.get(), TFMPTimes());
        m_bottom->SetControl(m_control.get());
        m_fmp->SetControl(m_control.get());
        m_reactor->RegisterIO(m_bottom);
    }
    // The protocols were given raw pointers to the control, the channel and the reactor, so they
    // go first and the reactor last. GoogleTest also calls this after a failed assertion in SetUp;
    // members that are still null or -1 are then skipped or deleted without effect.
    void TearDown() override {
        delete m_bottom;
        m_control.reset();
        m_channel.reset();
        if (m_peer >= 0) close(m_peer);
        m_reactor.reset();
    }

    kerneltest::Listener m_listener;
    std::unique_ptr<StepReactor> m_reactor;
    int m_peer = -1;
    std::unique_ptr<CTcpChannel> m_channel;
    std::unique_ptr<kerneltest::RecordingControl> m_control;
    CChannelProtocol* m_bottom = nullptr;
    CountingFMP* m_fmp = nullptr;
};

TEST_P(FMPClockJumpIntegration, ALiveLinkStaysAndADeadOneEndsOnTime) {
    const LinkCase& c = GetParam();
    std::vector<int> timeouts;
    for (int second = 1; second <= 200; ++second) {
        TTestClocks::Advance(1000);
        if (second == 10) TTestClocks::system += c.jump.jump;
        if (c.peerTalks && second % 30 == 0) {
            // The heartbeat crosses a real socket and may arrive late, so passes are repeated
            // until the count grows. The simulated clocks stand still meanwhile, so this wait adds
            // no silence.
            const int before = m_fmp->frames;
            kerneltest::WriteAll(m_peer, ftcptest::kHeartbeat);
            ASSERT_TRUE(WaitUntil([&] {
                m_reactor->RunOnce();
                return m_fmp->frames > before;
            })) << "at " << second;
        } else {
            m_reactor->RunOnce();
        }
        // Each recorded event adds one entry to timeouts, so its size is also the index of the
        // first event not yet looked at.
        for (size_t i = timeouts.size(); i < m_control->Count(); ++i) {
            EXPECT_EQ(m_control->Events()[i].event, EVT_HeartbeatTimeout) << "at " << second;
            timeouts.push_back(second);
        }
    }
    if (c.peerTalks) {
        EXPECT_EQ(timeouts, std::vector<int>{});
    } else {
        // The check runs every 5 s: the first tick after 120 s of silence.
        ASSERT_FALSE(timeouts.empty());
        // The jump at second 10 must not move this moment in either direction.
        EXPECT_EQ(timeouts.front(), 125);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, FMPClockJumpIntegration,
    testing::Values(LinkCase{{"NoJump", 0}, true}, LinkCase{{"NoJump", 0}, false},
                    LinkCase{{"HourForward", kHour}, true}, LinkCase{{"HourForward", kHour}, false},
                    LinkCase{{"HourBack", -kHour}, true}, LinkCase{{"HourBack", -kHour}, false},
                    LinkCase{{"DayBack", -24 * kHour}, false}),
    [](const testing::TestParamInfo<LinkCase>& info) {
        // The suffix keeps the names unique where one jump is used both with and without
        // heartbeats.
        return std::string(info.param.jump.name) + (info.param.peerTalks ? "Talking" : "Silent");
    });

}  // namespace
