/*
 * Checks when the FMP layer sends heartbeats and when it reports a silent peer. The first half
 * runs a reactor pass by pass on the test's thread, sets the layer's clock by hand and compares
 * logged sends and recorded events with expected seconds, so minutes of silence cost no waiting.
 * The second half runs a real reactor thread against Peer threads that note when heartbeats
 * arrive. Both rest on the same rule: something is due only when more than the configured number
 * of seconds has passed.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "FTCPTestUtil.h"
#include "LoopbackTestUtil.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FMPProtocol.h"
#include "kernel/Reactor.h"
#include "kernel/TcpChannel.h"

namespace {

using ftcptest::Frame;
using ftcptest::Hex;
using ftcptest::kHeartbeat;
using ftcptest::Package;
using ftcptest::RecordingFTCPControl;
using ftcptest::TLinkRecord;
using ftcptest::TSeen;
using ftcptest::WirePackage;
using kerneltest::WaitUntil;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The time rules against a clock the test sets, with the protocol's own values.

// Runs one pass of the loop on the test's thread.
class StepReactor : public CReactor {
  public:
    using CReactor::RunOnce;
};

// The FMP layer on the test's clock.
class ClockedFMP : public CFMPProtocol {
  public:
    using CFMPProtocol::CFMPProtocol;
    // Counted on entry, so a test can wait until a frame written to the socket has climbed to this
    // layer. A plain int is enough because the test's own thread runs the loop.
    int Dispatch(CPackage* frame) override {
        ++frames;
        return CFMPProtocol::Dispatch(frame);
    }
    std::int64_t now = 0;
    int frames = 0;

  protected:
    // The layer's silence is measured on this value, in whole seconds, so it moves only when a
    // test sets it.
    std::int64_t Now() override { return now; }
};

// Notes every send that reaches the channel layer, at the test's time.
class SendLogChannelProtocol : public CChannelProtocol {
  public:
    using CChannelProtocol::CChannelProtocol;
    // Both the FMP layer's own sends and packages a test hands straight to the channel layer pass
    // here. The bytes are copied into the log, so they outlast the package.
    int Send(CPackage* package) override {
        sends.emplace_back(at,
                           std::string(package->Address(), static_cast<size_t>(package->Length())));
        return CChannelProtocol::Send(package);
    }
    int at = 0;
    std::vector<std::pair<int, std::string>> sends;
};

// The order matters: actions are sorted as pairs, so within one second the smaller enumerator runs
// first and a Tick comes after the frames and sends of that second.
enum TAction { PeerFrame, FMPSend, ChannelSend, Tick };

struct PaceCase {
    const char* name;
    std::vector<std::pair<int, TAction>> actions;  // seconds after the layer was made
    std::vector<int> expectHeartbeats;
    // A tick appears here again for as long as the silence lasts, since the time-out is posted
    // anew by each late tick.
    std::vector<int> expectTimeouts;  // ticks that post EVT_HeartbeatTimeout
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included: Every(5, 130, 5, Tick) gives 26 ticks, the last at 130.
std::vector<std::pair<int, TAction>> Every(int from, int to, int step, TAction action) {
    std::vector<std::pair<int, TAction>> actions;
    for (int t = from; t <= to; t += step) actions.emplace_back(t, action);
    return actions;
}

// Only appends; the test sorts the timeline before it runs it.
std::vector<std::pair<int, TAction>> Join(std::vector<std::pair<int, TAction>> a,
                                          const std::vector<std::pair<int, TAction>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the channel and FMP layers over a loopback connection. The reactor's thread is not
// started here: events move only when a test calls RunOnce, which is why the clock and the
// counters need no locks.
class FMPHeartbeatPaceIntegration : public testing::TestWithParam<PaceCase> {
  protected:
    void SetUp() override {
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(fd, 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
        m_channel = std::make_unique<CTcpChannel>(fd);
        m_control = std::make_unique<kerneltest::RecordingControl>(&m_reactor, m_channel.get());
        m_bottom = new SendLogChannelProtocol(&m_reactor, m_channel.get(), 4227);
        // The timer stays out of the way: the test ticks by hand.
        m_fmp = new ClockedFMP(&m_reactor, m_bottom, m_channel.get(), TFMPTimes{3600, 60, 120});
        m_bottom->SetControl(m_control.get());
        m_fmp->SetControl(m_control.get());
        m_reactor.RegisterIO(m_bottom);
        // The loop has not run, so its clock still reads the second the layer was made.
        m_base = m_reactor.GetMilliClock() / 1000;
        m_fmp->now = m_base;
    }
    void TearDown() override {
        // Deleting the bottom layer takes the FMP layer with it. It goes first because the layers
        // were given raw pointers to the control and the channel.
        delete m_bottom;
        m_control.reset();
        m_channel.reset();
        if (m_peer >= 0) close(m_peer);
    }

    kerneltest::Listener m_listener;
    StepReactor m_reactor;
    int m_peer = -1;
    std::unique_ptr<CTcpChannel> m_channel;
    std::unique_ptr<kerneltest::RecordingControl> m_control;
    SendLogChannelProtocol* m_bottom = nullptr;
    ClockedFMP* m_fmp = nullptr;
    std::int64_t m_base = 0;
};

TEST_P(FMPHeartbeatPaceIntegration, HeartbeatAndTimeOutFollowTheSilenceRules) {
    const PaceCase& c = GetParam();
    auto actions = c.actions;
    // Joined timelines arrive one list after the other. In LastPeerFrameAt100 the frame must run
    // before the tick at 100, not after the one at 230.
    std::stable_sort(actions.begin(), actions.end());
    std::vector<int> timeouts;
    for (const auto& [t, action] : actions) {
        // The clock and the log's time stamp move together, so a send made during this action is
        // logged at second t.
        m_fmp->now = m_base + t;
        m_bottom->at = t;
        switch (action) {
            case PeerFrame: {
                const int before = m_fmp->frames;
                kerneltest::WriteAll(m_peer, kHeartbeat);
                // The bytes cross a real socket and may need several passes. Going on before the
                // frame is counted could let a later tick see a silence that had already ended.
                ASSERT_TRUE(WaitUntil([&] {
                    m_reactor.RunOnce();
                    return m_fmp->frames > before;
                }));
                break;
            }
            case FMPSend: {
                // The head room leaves space for the header this layer puts in front, so the two
                // bytes leave as six.
                WirePackage package(Hex("41 42"), CFMPProtocol::kHeadRoom);
                ASSERT_EQ(m_fmp->Send(&package), 0);
                break;
            }
            case ChannelSend: {
                // This is already a complete frame and enters below the FMP layer, which therefore
                // does not learn that anything was sent.
                WirePackage package(Frame(Package(1, 81, "order")));
                ASSERT_EQ(m_bottom->Send(&package), 0);
                break;
            }
            case Tick: {
                // Events from earlier ticks stay in the record, so only those past this count
                // belong to the present tick.
                const size_t before = m_control->Count();
                m_fmp->HandleTimer(CFMPProtocol::kTimerId);
                m_reactor.RunOnce();  // hands the posted events over
                const auto events = m_control->Events();
                for (size_t i = before; i < events.size(); ++i) {
                    EXPECT_EQ(events[i].event, EVT_HeartbeatTimeout) << "at " << t;
                    EXPECT_EQ(events[i].data, m_fmp);
                    // One entry per event, not per tick: two time-outs in one tick would show the
                    // same second twice and fail the comparison.
                    timeouts.push_back(t);
                }
                break;
            }
        }
    }

    // Heartbeats are picked out by their bytes, while every logged send joins the string that must
    // come out of the socket in the same order.
    std::vector<int> heartbeats;
    std::string sent;
    for (const auto& [t, bytes] : m_bottom->sends) {
        if (bytes == kHeartbeat) heartbeats.push_back(t);
        sent += bytes;
    }
    EXPECT_EQ(heartbeats, c.expectHeartbeats);
    EXPECT_EQ(timeouts, c.expectTimeouts);
    // What the layers sent is what crossed the socket.
    EXPECT_EQ(ftcptest::ToHex(kerneltest::ReadExactly(m_peer, sent.size())), ftcptest::ToHex(sent));
    for (const auto& [t, bytes] : m_bottom->sends) {
        // Six bytes that are not a heartbeat can only be the FMPSend package: four header bytes,
        // then its body of two.
        if (bytes != kHeartbeat && bytes.size() == 6) {
            EXPECT_EQ(ftcptest::ToHex(bytes), "01 00 00 02 41 42");
        }
    }
}

// In SilentPeer the tick at 60 is not yet late, so 65 sends; at 125 just 60 seconds have passed
// since, so the next goes at 130. Silence passes 120 at the 125 tick. The peer's frames every 30
// seconds stop the time-outs but do not delay the heartbeats. An FMPSend at 50 moves the heartbeat
// to 115, as 110 is exactly 60 later. A last frame at 100 makes 220 just in time and 225 late.
INSTANTIATE_TEST_SUITE_P(
    Timelines, FMPHeartbeatPaceIntegration,
    testing::Values(PaceCase{"SilentPeer", Every(5, 130, 5, Tick), {65, 130}, {125, 130}},
                    PaceCase{"PeerHeartbeatEvery30Seconds",
                             Join(Every(5, 300, 5, Tick), Every(30, 300, 30, PeerFrame)),
                             {65, 130, 195, 260},
                             {}},
                    PaceCase{"WholeSecondBoundaries",
                             {{60, Tick}, {61, Tick}, {120, Tick}, {121, Tick}, {122, Tick}},
                             {61, 122},
                             {121, 122}},
                    PaceCase{"FMPSendPutsTheHeartbeatOff",
                             Join(Every(5, 130, 5, Tick), {{50, FMPSend}}),
                             {115},
                             {125, 130}},
                    PaceCase{"PackagesStraightToTheChannelDoNotCount",
                             Join(Every(5, 130, 5, Tick), Every(20, 120, 20, ChannelSend)),
                             {65, 130},
                             {125, 130}},
                    PaceCase{"LastPeerFrameAt100",
                             Join(Every(5, 230, 5, Tick), {{100, PeerFrame}}),
                             {65, 130, 195},
                             {225, 230}}),
    [](const testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

// A datagram channel over a local datagram socket pair, standing where the
// multicast channel stands.
class DatagramChannel : public CChannel {
  public:
    explicit DatagramChannel(int socket) : CChannel(socket, true) {}
    ~DatagramChannel() override { Disconnect(); }
    int Read(int n, char* buffer) override {
        if (!IsConnected()) return -1;
        const ssize_t got = recv(GetSocket(), buffer, static_cast<size_t>(n), MSG_DONTWAIT);
        // Nothing waiting counts as 0 bytes and keeps the channel going; an empty datagram or
        // another error is a failure.
        return got > 0 ? static_cast<int>(got) : (got < 0 && errno == EAGAIN ? 0 : -1);
    }
    int Write(int n, const char* data) override {
        if (!IsConnected()) return -1;
        const ssize_t sent = send(GetSocket(), data, static_cast<size_t>(n), MSG_DONTWAIT);
        // Sending does not block either, so a full socket buffer is reported as a failure here.
        return sent > 0 ? static_cast<int>(sent) : -1;
    }
};

class FMPTimerIntegration : public testing::TestWithParam<bool> {};

// The same stack and times run over both kinds of channel, so a difference in the outcome comes
// from the channel alone.
TEST_P(FMPTimerIntegration, OnlyAStreamChannelGetsHeartbeatsAndATimeOut) {
    const bool datagram = GetParam();
    StepReactor reactor;
    kerneltest::Listener listener;
    std::unique_ptr<CChannel> channel;
    int peer = -1;
    if (datagram) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
        channel = std::make_unique<DatagramChannel>(pair[0]);
        peer = pair[1];
    } else {
        const int fd = kerneltest::ConnectRaw(listener.Port());
        ASSERT_GE(fd, 0);
        peer = listener.Accept();
        channel = std::make_unique<CTcpChannel>(fd);
    }
    kerneltest::RecordingControl control(&reactor, channel.get());
    auto* bottom = new SendLogChannelProtocol(&reactor, channel.get(), 4227);
    // A timer of 0 seconds runs on every pass.
    auto* fmp = new ClockedFMP(&reactor, bottom, channel.get(), TFMPTimes{0, 60, 120});
    bottom->SetControl(&control);
    fmp->SetControl(&control);
    // Puts the clock about 1000 seconds past the layer's making, beyond both 60 and 120, so a
    // heartbeat and a time-out are due on the first timer run.
    fmp->now = reactor.GetMilliClock() / 1000 + 1000;
    // A fixed number of passes, since the datagram case has no event to wait for: it must show
    // that nothing happens.
    for (int pass = 0; pass < 20; ++pass) reactor.RunOnce();

    if (datagram) {
        EXPECT_EQ(control.Count(), 0u);
        EXPECT_TRUE(bottom->sends.empty());
    } else {
        // A lower bound, because the clock stands still and the silence stays too long on every
        // later pass.
        ASSERT_GE(control.Count(), 1u);
        EXPECT_EQ(control.Events()[0].event, EVT_HeartbeatTimeout);
        ASSERT_FALSE(bottom->sends.empty());
        EXPECT_EQ(bottom->sends[0].second, kHeartbeat);
    }
    // Must come before the end of the scope, where the control and the channel that the layers
    // point to are destroyed.
    delete bottom;
    close(peer);
}

INSTANTIATE_TEST_SUITE_P(Channels, FMPTimerIntegration, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Datagram" : "Stream";
                         });

// ---------------------------------------------------------------------------
// Real links over loopback.

// The far end of a link: reads everything and, when asked, writes a frame at a
// steady interval.
class Peer {
  public:
    Peer(int fd, std::string frame, std::chrono::milliseconds interval)
        : m_fd(fd), m_frame(std::move(frame)), m_interval(interval) {
        // Started last, when the members Run reads are set; m_thread is also declared last, so the
        // mutex and flags already exist.
        m_thread = std::thread([this] { Run(); });
    }
    // The socket is closed only after the join, so Run cannot poll a closed descriptor. The flag
    // is seen within about one poll wait of 10 milliseconds.
    ~Peer() {
        m_stop.store(true);
        m_thread.join();
        close(m_fd);
    }

    // Arrival times of whole heartbeats, and whether anything else arrived.
    std::vector<Clock::time_point> Heartbeats() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heartbeats;
    }
    bool OnlyHeartbeats() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onlyHeartbeats;
    }
    // Becomes true when a read finds the end of the stream or an error, after which Run has
    // stopped.
    bool Closed() const { return m_closed.load(); }

  private:
    void Run() {
        auto next = Clock::now() + m_interval;
        std::string pending;
        while (!m_stop.load()) {
            // An interval of 0 makes a peer that only listens.
            if (m_interval.count() > 0 && Clock::now() >= next) {
                kerneltest::WriteAll(m_fd, m_frame);
                // Advanced from the planned time, not from now, so a late write does not shift
                // those after it.
                next += m_interval;
            }
            pollfd entry{m_fd, POLLIN, 0};
            // The short wait bounds how late a frame is written and how long a stop goes
            // unnoticed.
            if (poll(&entry, 1, 10) != 1) continue;
            char buffer[256];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed.store(true);
                return;
            }
            pending.append(buffer, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(m_mutex);
            // The stream may cut or join heartbeats: one and a half in a read give one arrival
            // now, and the rest waits in pending for the next read.
            while (pending.size() >= kHeartbeat.size()) {
                if (pending.compare(0, kHeartbeat.size(), kHeartbeat) != 0) {
                    // Not set back to true, so a single foreign byte sequence is still visible at
                    // the end of a test.
                    m_onlyHeartbeats = false;
                    pending.clear();
                    break;
                }
                m_heartbeats.push_back(Clock::now());
                pending.erase(0, kHeartbeat.size());
            }
        }
    }

    int m_fd;
    std::string m_frame;
    std::chrono::milliseconds m_interval;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closed{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_heartbeats;
    bool m_onlyHeartbeats = true;
    std::thread m_thread;
};

// One control per link on a shared reactor. The fixture owns the records and the
// peers, so nothing a control still reports into goes away before the loop ends.
class FMPHeartbeatLinks : public testing::Test {
  protected:
    struct TLink {
        TLinkRecord record;
        std::unique_ptr<Peer> peer;
        CFTCPControl* control = nullptr;
    };

    // The tests connect before they start the reactor, so the link is registered and its peer
    // running when the loop begins. Returns null when either end of the connection could not be
    // made.
    TLink* Connect(const TFMPTimes& times, std::string frame, std::chrono::milliseconds interval) {
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        const int peer = m_listener.Accept();
        if (fd < 0 || peer < 0) return nullptr;
        // The list keeps its elements in place as it grows, so the record address given to the
        // control and the returned pointer stay valid.
        TLink& link = m_links.emplace_back();
        link.control =
            new RecordingFTCPControl(&m_reactor, new CTcpChannel(fd), &link.record, times);
        m_reactor.RegisterIO(link.control);
        link.peer = std::make_unique<Peer>(peer, std::move(frame), interval);
        return &link;
    }
    void TearDown() override {
        m_reactor.Stop();
        // After the join no reactor thread can still destroy a control, so the flag tested below
        // no longer changes.
        m_reactor.Join();
        for (TLink& link : m_links) {
            // A control whose link ended has already been destroyed and recorded it; deleting it
            // here would free it twice.
            if (!link.record.destroyed.load()) delete link.control;
            link.peer.reset();
        }
    }

    kerneltest::Listener m_listener;
    CReactor m_reactor;
    std::list<TLink> m_links;
};

using FMPHeartbeatIntegration = FMPHeartbeatLinks;
using FMPHeartbeatRealTimeIntegration = FMPHeartbeatLinks;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

TEST_F(FMPHeartbeatIntegration, SilentPeerEndsTheLinkWithATimeout) {
    // Checked each second, a heartbeat is due after more than 1 second and the time-out after more
    // than 2, so the link ends in a few seconds.
    TLink* link = Connect(TFMPTimes{1, 1, 2}, "", std::chrono::milliseconds(0));
    ASSERT_NE(link, nullptr);
    TLinkRecord& record = link->record;
    Peer* peer = link->peer.get();
    ASSERT_TRUE(m_reactor.Create());
    // The record belongs to the fixture, so it can be read after the control itself is gone.
    ASSERT_TRUE(WaitUntil([&] { return record.destroyed.load(); }));
    EXPECT_EQ(record.Reasons(), std::vector<int>{EVT_HeartbeatTimeout});
    ASSERT_TRUE(WaitUntil([&] { return peer->Closed(); }));
    // The heartbeat falls due no later than the time-out, so one went out first.
    EXPECT_GE(peer->Heartbeats().size(), 1u);
    EXPECT_TRUE(peer->OnlyHeartbeats());
}

TEST_F(FMPHeartbeatIntegration, TalkingPeerKeepsTheLinkAndStillGetsHeartbeats) {
    // A dialog frame instead of a heartbeat, so the test also shows that ordinary traffic counts
    // as a sign of life.
    const std::string dialog = Frame(Package(1, 0x11, "hello"));
    TLink* link = Connect(TFMPTimes{1, 1, 2}, dialog, std::chrono::milliseconds(100));
    ASSERT_NE(link, nullptr);
    TLinkRecord& record = link->record;
    Peer* peer = link->peer.get();
    const auto start = Clock::now();
    ASSERT_TRUE(m_reactor.Create());
    // Three time-outs long, and until three heartbeats came back.
    ASSERT_TRUE(WaitUntil(
        [&] { return SecondsBetween(start, Clock::now()) > 9 && peer->Heartbeats().size() >= 3; },
        std::chrono::seconds(60)));
    EXPECT_FALSE(record.destroyed.load());
    EXPECT_TRUE(record.Reasons().empty());
    EXPECT_TRUE(peer->OnlyHeartbeats());
    const auto packages = record.Packages();
    ASSERT_FALSE(packages.empty());
    for (const TSeen& seen : packages) EXPECT_EQ(seen, (TSeen{1, 0x11, "hello"}));
}

// The protocol's own values end to end: about two minutes.
TEST_F(FMPHeartbeatRealTimeIntegration, SilentPeerEndsAfterTwoMinutesAHeartbeatingPeerStays) {
    // Taken before the links are made, so the times measured from here cannot come out shorter
    // than the layers' own silence.
    const auto start = Clock::now();
    TLink* silentLink = Connect(TFMPTimes(), "", std::chrono::milliseconds(0));
    // A frame every 30 seconds stays far below the 120 seconds of silence that end a link.
    TLink* talkingLink = Connect(TFMPTimes(), kHeartbeat, std::chrono::seconds(30));
    ASSERT_NE(silentLink, nullptr);
    ASSERT_NE(talkingLink, nullptr);
    TLinkRecord& silentRecord = silentLink->record;
    TLinkRecord& talkingRecord = talkingLink->record;
    Peer* silent = silentLink->peer.get();
    Peer* talking = talkingLink->peer.get();
    ASSERT_TRUE(m_reactor.Create());

    ASSERT_TRUE(
        WaitUntil([&] { return silentRecord.destroyed.load(); }, std::chrono::seconds(240)));
    const double ended = SecondsBetween(start, Clock::now());
    EXPECT_EQ(silentRecord.Reasons(), std::vector<int>{EVT_HeartbeatTimeout});
    // More than 120 whole seconds of silence on the reactor's steady clock.
    EXPECT_GT(ended, 119.5);
    const auto silentBeats = silent->Heartbeats();
    // The first heartbeat falls due after 60 seconds; a second may just fit in before the
    // time-out, so one or two are both right.
    ASSERT_GE(silentBeats.size(), 1u);
    EXPECT_LE(silentBeats.size(), 2u);
    EXPECT_GT(SecondsBetween(start, silentBeats.front()), 59.5);
    EXPECT_TRUE(silent->OnlyHeartbeats());

    // The silent link's end comes close to the second heartbeat's due time, so the talking link
    // may still need a moment.
    ASSERT_TRUE(
        WaitUntil([&] { return talking->Heartbeats().size() >= 2; }, std::chrono::seconds(240)));
    // By now this link has outlived the silent one under the same times, and the peer's heartbeats
    // are the only difference between them.
    EXPECT_FALSE(talkingRecord.destroyed.load());
    EXPECT_TRUE(talkingRecord.Reasons().empty());
    EXPECT_TRUE(talkingRecord.Packages().empty()) << "heartbeats never go up";
    const auto talkingBeats = talking->Heartbeats();
    EXPECT_GT(SecondsBetween(start, talkingBeats[0]), 59.5);
    // Measured between arrivals, so it shows that sending a heartbeat starts the 60 seconds again.
    EXPECT_GT(SecondsBetween(talkingBeats[0], talkingBeats[1]), 59.5);
    EXPECT_TRUE(talking->OnlyHeartbeats());
}

}  // namespace
