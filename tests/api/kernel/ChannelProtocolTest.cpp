#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackTestUtil.h"
#include "kernel/ChannelPackage.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/Package.h"
#include "kernel/Reactor.h"
#include "kernel/TcpChannel.h"

namespace {

using kerneltest::Listener;
using kerneltest::RecordingControl;
using kerneltest::WaitUntil;

// A frame of the test stack: a 2-byte big-endian length, then the body.
class FramePackage : public CPackage {
  public:
    int GetDemuxId() override { return 1; }
    int ParseHeader() override {
        if (Length() < 2) return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(Address());
        const int length = 2 + (p[0] << 8 | p[1]);
        if (length > Length()) return 0;
        Truncate(length);
        return length;
    }
};

std::string Frame(const std::string& body) {
    std::string frame(2, '\0');
    frame[0] = static_cast<char>(body.size() >> 8);
    frame[1] = static_cast<char>(body.size() & 0xFF);
    return frame + body;
}

// Cuts frames out of the channel bytes and strips their length.
class FrameLayer : public CProtocol {
  public:
    FrameLayer(CReactor* reactor, CProtocol* lower)
        : CProtocol(reactor, lower, 0, 2, new FramePackage) {}
    int Receive(CPackage* lower) override {
        ++receives;
        return CProtocol::Receive(lower);
    }
    bool AcceptPackage(CPackage* package) override { return package->Consume(2) != nullptr; }

    std::atomic<int> receives{0};
};

// The top of the stack: records every body and refuses those that start with 'R'.
class TopLayer : public CProtocol {
  public:
    TopLayer(CReactor* reactor, CProtocol* lower) : CProtocol(reactor, lower, 1, 0, nullptr) {}
    int Receive(CPackage* package) override {
        const std::string body(package->Address(), package->Length());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies.push_back(body);
        return body.rfind('R', 0) == 0 ? -1 : 0;
    }
    std::vector<std::string> Bodies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;
};

class ProbeChannelProtocol : public CChannelProtocol {
  public:
    using CChannelProtocol::CChannelProtocol;
    int Cached() { return CachedBytes(); }
    // A frame of these bytes built in a reserved slot, as a stream handler does.
    static void Fill(CSendSlot* slot, const std::string& bytes) {
        CFTCPPackage& frame = slot->Package();
        frame.PreparePackage(0, 0, 0, 'S');
        std::memcpy(frame.Append(static_cast<int>(bytes.size())), bytes.data(), bytes.size());
    }
};

// Records the thread that closes the socket; runs duringWrite inside each
// gathered write, before the bytes go.
class ProbeTcpChannel : public CTcpChannel {
  public:
    using CTcpChannel::CTcpChannel;
    ~ProbeTcpChannel() override { Disconnect(); }
    int WriteV(const iovec* pieces, int count) override {
        if (duringWrite) duringWrite();
        return CTcpChannel::WriteV(pieces, count);
    }
    std::function<void()> duringWrite;
    bool Close() override {
        closedBy = std::this_thread::get_id();
        ++closes;
        return CTcpChannel::Close();
    }
    std::atomic<std::thread::id> closedBy{std::thread::id()};
    std::atomic<int> closes{0};
};

class BytesPackage : public CPackage {
  public:
    explicit BytesPackage(const std::string& bytes) {
        NewBuffer(static_cast<int>(bytes.size()), 0);
        if (!bytes.empty())
            std::memcpy(Append(static_cast<int>(bytes.size())), bytes.data(), bytes.size());
    }
    int GetDemuxId() override { return 0; }
    int ParseHeader() override { return Length(); }
};

// A reactor thread driving the test stack on one end of a loopback connection; the
// other end is a raw socket.
class ChannelProtocolIntegration : public testing::Test {
  protected:
    // sendBuffer > 0 shrinks the channel's send buffer; fd >= 0 is used as the client
    // end; register = false leaves the stack unwatched by the reactor.
    void Build(int sendBuffer = 0, int clientFd = -1, bool watch = true) {
        if (clientFd < 0) clientFd = kerneltest::ConnectRaw(m_listener->Port());
        ASSERT_GE(clientFd, 0);
        m_peer = m_listener->Accept();
        ASSERT_GE(m_peer, 0);
        if (sendBuffer > 0) {
            setsockopt(clientFd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        }
        m_channel = std::make_unique<ProbeTcpChannel>(clientFd);
        m_control = std::make_unique<RecordingControl>(&m_reactor, m_channel.get());
        m_bottom = new ProbeChannelProtocol(&m_reactor, m_channel.get(), 4227);
        m_frames = new FrameLayer(&m_reactor, m_bottom);
        m_top = new TopLayer(&m_reactor, m_frames);
        m_bottom->SetControl(m_control.get());
        if (watch) m_reactor.RegisterIO(m_bottom);
        m_reactor.SetNoWait(m_busyPolling);
        ASSERT_TRUE(m_reactor.Create());
    }

    void SetUp() override { m_listener = std::make_unique<Listener>(16, m_peerReceiveBuffer); }

    // Starts `threads` senders of `each` messages at once: a message is its
    // sender's letter, its count in four digits, then the tail.
    std::vector<std::thread> StartSenders(int threads, int each, const std::string& tail = "") {
        std::vector<std::thread> senders;
        for (int t = 0; t < threads; ++t) {
            senders.emplace_back([this, t, each, tail] {
                char text[16];
                for (int i = 0; i < each; ++i) {
                    std::snprintf(text, sizeof text, "%c%04d", 'a' + t, i);
                    BytesPackage package(text + tail);
                    EXPECT_EQ(m_bottom->Send(&package), 0);
                }
            });
        }
        return senders;
    }
    // Reads the senders' messages: each comes once, whole, in its sender's order.
    void ExpectEachSendersOrder(int threads, int each, const std::string& tail = "") {
        const size_t size = 5 + tail.size();
        const std::string got =
            kerneltest::ReadExactly(m_peer, static_cast<size_t>(threads * each) * size);
        ASSERT_EQ(got.size(), static_cast<size_t>(threads * each) * size);
        std::vector<int> next(static_cast<size_t>(threads));
        for (size_t at = 0; at < got.size(); at += size) {
            const int t = got[at] - 'a';
            ASSERT_TRUE(t >= 0 && t < threads) << at;
            ASSERT_EQ(std::stoi(got.substr(at + 1, 4)), next[t]) << "thread " << t;
            ASSERT_EQ(got.substr(at + 5, tail.size()), tail) << at;
            ++next[t];
        }
    }

    void TearDown() override {
        m_stall.Release();
        m_reactor.Stop();
        m_reactor.Join();
        delete m_bottom;  // takes the layers above with it
        m_control.reset();
        m_channel.reset();
        if (m_peer >= 0) close(m_peer);
    }

    // Holds the reactor's loop inside an event: a loop that has lost its
    // core, as far as the senders can tell.
    class CStall : public CEventHandler {
      public:
        using CEventHandler::CEventHandler;
        int HandleEvent(int, int, void*) override {
            m_hold.EnterAndWait();
            return 0;
        }
        void Hold() {
            ASSERT_TRUE(PostEvent(1, 0, nullptr));
            m_hold.WaitEntered();
        }
        void Release() { m_hold.Release(); }

      private:
        kerneltest::CLoopHold m_hold;
    };

    int m_peerReceiveBuffer = 0;
    bool m_busyPolling = false;
    std::unique_ptr<Listener> m_listener;
    CReactor m_reactor;
    CStall m_stall{&m_reactor};
    int m_peer = -1;
    std::unique_ptr<ProbeTcpChannel> m_channel;
    std::unique_ptr<RecordingControl> m_control;
    ProbeChannelProtocol* m_bottom = nullptr;
    FrameLayer* m_frames = nullptr;
    TopLayer* m_top = nullptr;
};

struct ReceiveCase {
    const char* name;
    // Each chunk is written once the stack has taken the previous one.
    std::vector<std::string> chunks;
    std::vector<std::string> expectBodies;
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

class ChannelProtocolReceiveIntegration : public ChannelProtocolIntegration,
                                          public testing::WithParamInterface<ReceiveCase> {};

TEST_P(ChannelProtocolReceiveIntegration, HandsEachFrameUpOnce) {
    Build();
    int receives = 0;
    for (const std::string& chunk : GetParam().chunks) {
        kerneltest::WriteAll(m_peer, chunk);
        ASSERT_TRUE(WaitUntil([&] { return m_frames->receives.load() > receives; }));
        receives = m_frames->receives.load();
    }
    const size_t expected = GetParam().expectBodies.size();
    ASSERT_TRUE(WaitUntil([&] { return m_top->Bodies().size() >= expected; }));
    // A refused frame must not come round again with the next bytes.
    kerneltest::WriteAll(m_peer, Frame("end"));
    ASSERT_TRUE(WaitUntil([&] { return m_top->Bodies().size() > expected; }));
    std::vector<std::string> bodies = m_top->Bodies();
    EXPECT_EQ(bodies.back(), "end");
    bodies.pop_back();
    EXPECT_EQ(bodies, GetParam().expectBodies);
    EXPECT_EQ(m_control->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, ChannelProtocolReceiveIntegration,
    testing::Values(
        ReceiveCase{"TwoFramesInOneRead", {Frame("abc") + Frame("de")}, {"abc", "de"}},
        ReceiveCase{"FrameSplitOverTwoReads", {Frame("abcdef").substr(0, 4), "cdef"}, {"abcdef"}},
        ReceiveCase{"LengthSplitOverTwoReads",
                    {Frame("xyz").substr(0, 1), Frame("xyz").substr(1)},
                    {"xyz"}},
        ReceiveCase{"RefusedThenNextInOneRead", {Frame("R1") + Frame("ok")}, {"R1", "ok"}},
        ReceiveCase{"RefusedThenNextLater", {Frame("R1"), Frame("ok")}, {"R1", "ok"}},
        ReceiveCase{
            "RefusedWithPartialNext", {Frame("R1") + Frame("ok").substr(0, 3), "k"}, {"R1", "ok"}}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });

TEST_F(ChannelProtocolIntegration, PeerCloseIsReportedToTheControl) {
    Build();
    close(m_peer);
    m_peer = -1;
    ASSERT_TRUE(WaitUntil([&] { return m_control->Count() > 0; }));
    const RecordingControl::TEvent first = m_control->Events().front();
    EXPECT_EQ(first.event, EVT_ChannelFailed);
    EXPECT_EQ(first.param, 0);
    EXPECT_EQ(first.data, m_bottom);
    ASSERT_TRUE(WaitUntil([&] { return m_channel->closes.load() == 1; }));
    EXPECT_EQ(m_channel->closedBy.load(), m_reactor.GetThreadId());
}

// A peer that does not read, with small buffers on both ends: the socket soon refuses
// bytes and the rest waits in the cache.
class ChannelProtocolCacheIntegration : public ChannelProtocolIntegration {
  protected:
    ChannelProtocolCacheIntegration() { m_peerReceiveBuffer = 1; }

    std::string Packages() {
        std::string all;
        for (char fill : {'1', '2', '3'}) {
            std::string package(4000, fill);
            package.front() = '<';
            package.back() = '>';
            EXPECT_EQ(SendBytes(package), 0);
            all += package;
        }
        return all;
    }
    int SendBytes(const std::string& bytes) {
        BytesPackage package(bytes);
        return m_bottom->Send(&package);
    }
};

TEST_F(ChannelProtocolCacheIntegration, NonReadingPeerGetsEveryPackageWholeAndInOrder) {
    Build(1);
    const std::string sent = Packages();
    EXPECT_GT(m_bottom->Cached(), 0);
    EXPECT_EQ(kerneltest::ReadExactly(m_peer, sent.size()), sent);
    ASSERT_TRUE(WaitUntil([&] { return m_bottom->Cached() == 0; }));
    EXPECT_EQ(m_control->Count(), 0u);
}

TEST_F(ChannelProtocolCacheIntegration, SendAfterTheChannelFailedIsNotCached) {
    Build(1);
    Packages();
    const int cached = m_bottom->Cached();
    ASSERT_GT(cached, 0);
    kerneltest::CloseWithReset(m_peer);
    m_peer = -1;
    ASSERT_TRUE(WaitUntil([&] { return !m_channel->IsConnected(); }));

    EXPECT_EQ(SendBytes("late"), -1);
    EXPECT_EQ(m_bottom->Cached(), cached);
    ASSERT_TRUE(WaitUntil([&] { return m_control->Count() > 0; }));
    EXPECT_EQ(m_control->Events().front().event, EVT_ChannelFailed);
}

// A frame goes out in the place it took, not when its sender finished it:
// the writer waits for the one ahead and then writes both at once.
TEST_F(ChannelProtocolIntegration, AFrameFinishedEarlyWaitsForThePlaceAheadOfIt) {
    Build();
    CSendSlot* first = m_bottom->Reserve(CSendQueue::ENumber::None);
    CSendSlot* second = m_bottom->Reserve(CSendQueue::ENumber::None);
    ProbeChannelProtocol::Fill(second, "second");
    ASSERT_EQ(m_bottom->Publish(second), 0);
    char byte;
    EXPECT_EQ(recv(m_peer, &byte, 1, MSG_DONTWAIT), -1) << "written ahead of its place";
    EXPECT_EQ(errno, EAGAIN);
    ProbeChannelProtocol::Fill(first, "first");
    ASSERT_EQ(m_bottom->Publish(first), 0);
    EXPECT_EQ(kerneltest::ReadExactly(m_peer, 11), "firstsecond");
    EXPECT_EQ(m_bottom->Send(std::make_unique<BytesPackage>("third").get()), 0);
    EXPECT_EQ(kerneltest::ReadExactly(m_peer, 5), "third");
    EXPECT_EQ(m_bottom->Cached(), 0);
}

TEST_F(ChannelProtocolIntegration, SendersOnManyThreadsLoseAndRepeatNothing) {
    Build();
    constexpr int kThreads = 8;
    constexpr int kEach = 400;
    std::vector<std::thread> senders = StartSenders(kThreads, kEach);
    ExpectEachSendersOrder(kThreads, kEach);
    for (std::thread& s : senders) s.join();
    EXPECT_EQ(m_bottom->Cached(), 0);
    EXPECT_EQ(m_control->Count(), 0u);
}

// Senders on many threads with a busy-polling reactor, running or held off
// its core for the whole run: every frame arrives once and in each sender's
// order, whoever wrote it.
class ChannelProtocolBusyIntegration : public ChannelProtocolIntegration,
                                       public testing::WithParamInterface<bool> {
  protected:
    ChannelProtocolBusyIntegration() { m_busyPolling = true; }
};

TEST_P(ChannelProtocolBusyIntegration, SendersOnManyThreadsLoseAndRepeatNothing) {
    Build();
    if (GetParam()) m_stall.Hold();
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    for (std::thread& s : StartSenders(kThreads, kEach)) s.join();
    // What a writer left to the held reactor goes once the reactor runs again.
    m_stall.Release();
    ExpectEachSendersOrder(kThreads, kEach);
    EXPECT_EQ(m_control->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reactor, ChannelProtocolBusyIntegration, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HeldOffItsCore" : "Running";
                         });

// Frames published while the writer writes: after a few writes the writer
// leaves the rest to the reactor. A sleeping reactor is woken for them; a
// busy-polling one that has not looked meanwhile has lost its core, and the
// frames left to it would wait for it, so the writer writes them itself.
struct HandOverCase {
    const char* name;
    bool busyPolling;
    // Frames on the wire when the call returns, the reactor held.
    int writtenByTheCaller;
};

class ChannelProtocolHandOverIntegration : public ChannelProtocolIntegration,
                                           public testing::WithParamInterface<HandOverCase> {
  protected:
    ChannelProtocolHandOverIntegration() { m_busyPolling = GetParam().busyPolling; }
};

TEST_P(ChannelProtocolHandOverIntegration, FramesPublishedDuringTheWritesReachThePeerInOrder) {
    Build();
    constexpr int kFrames = 9;
    m_stall.Hold();
    // Each write but the last finds the next frame published behind it.
    int published = 1;
    m_channel->duringWrite = [&] {
        if (published == kFrames) return;
        CSendSlot* slot = m_bottom->Reserve(CSendQueue::ENumber::None);
        ProbeChannelProtocol::Fill(slot, std::to_string(published++));
        m_bottom->Publish(slot);
    };
    CSendSlot* first = m_bottom->Reserve(CSendQueue::ENumber::None);
    ProbeChannelProtocol::Fill(first, "0");
    ASSERT_EQ(m_bottom->Publish(first), 0);
    m_channel->duringWrite = nullptr;
    const std::string all = std::string("012345678").substr(0, static_cast<size_t>(published));

    const size_t byTheCaller = static_cast<size_t>(GetParam().writtenByTheCaller);
    EXPECT_EQ(kerneltest::ReadExactly(m_peer, byTheCaller), all.substr(0, byTheCaller));
    char byte;
    EXPECT_EQ(recv(m_peer, &byte, 1, MSG_DONTWAIT), -1) << "more than the caller wrote";
    m_stall.Release();
    EXPECT_EQ(kerneltest::ReadExactly(m_peer, all.size() - byTheCaller), all.substr(byTheCaller));
    EXPECT_EQ(m_control->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Reactor, ChannelProtocolHandOverIntegration,
    testing::Values(HandOverCase{"Sleeping", false, CChannelProtocol::kWritesPerTurn},
                    HandOverCase{"BusyPollingOffItsCore", true, 9}),
    [](const testing::TestParamInfo<HandOverCase>& info) { return info.param.name; });

// Senders that fill the whole send queue while the peer reads nothing still
// finish: what the socket refuses moves to the cache and frees the slots.
TEST_F(ChannelProtocolCacheIntegration, SendersOnManyThreadsFinishWhileThePeerDoesNotRead) {
    Build(1);
    constexpr int kThreads = 8;
    constexpr int kEach = 3 * CSendQueue::kSlots;
    // Small frames: more of them than the queue has slots, few bytes for the
    // peer's tiny window to take afterwards.
    const std::string filler(20, '.');
    for (std::thread& s : StartSenders(kThreads, kEach, filler)) s.join();
    EXPECT_GT(m_bottom->Cached(), 0);
    ExpectEachSendersOrder(kThreads, kEach, filler);
    ASSERT_TRUE(WaitUntil([&] { return m_bottom->Cached() == 0; }));
    EXPECT_EQ(m_control->Count(), 0u);
}

TEST_F(ChannelProtocolIntegration, DirectWriteErrorOnAnotherThreadIsClosedByTheReactor) {
    // The stack is not watched, so only the failed send can notice the reset.
    Build(0, -1, false);
    kerneltest::CloseWithReset(m_peer);
    m_peer = -1;
    pollfd reset{m_channel->GetSocket(), POLLIN, 0};
    ASSERT_EQ(poll(&reset, 1, 20000), 1);

    BytesPackage package("hello");
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_bottom->Send(&package), -1);
    ASSERT_TRUE(WaitUntil([&] { return m_channel->closes.load() == 1; }));
    EXPECT_EQ(m_channel->closedBy.load(), m_reactor.GetThreadId());
    // Once failed, a send fails at once and reports again; nothing is cached.
    EXPECT_EQ(m_bottom->Send(&package), -1);
    ASSERT_TRUE(WaitUntil([&] { return m_control->Count() == 2; }));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_bottom->Cached(), 0);
    for (const RecordingControl::TEvent& e : m_control->Events()) {
        EXPECT_EQ(e.event, EVT_WriteError);
        EXPECT_EQ(e.data, m_bottom);
    }
    EXPECT_EQ(m_channel->closes.load(), 1);
}

TEST_F(ChannelProtocolIntegration, SocketNumbersAbove1023AreWatched) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1200) {
        if (limit.rlim_max < 1200) GTEST_SKIP() << "descriptor limit too low";
        limit.rlim_cur = 1200;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    const int fd = kerneltest::ConnectRaw(m_listener->Port());
    ASSERT_GE(fd, 0);
    const int high = fcntl(fd, F_DUPFD, 1100);
    close(fd);
    ASSERT_GE(high, 1100);
    Build(0, high);
    kerneltest::WriteAll(m_peer, Frame("high"));
    ASSERT_TRUE(WaitUntil([&] { return !m_top->Bodies().empty(); }));
    EXPECT_EQ(m_top->Bodies().front(), "high");
}

}  // namespace
