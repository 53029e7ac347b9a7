/*
 * Drives a connection control through a real loopback socket and checks what reaches the top and
 * how the link ends. The test holds the server end as a raw socket, while the control sits on the
 * client end in a reactor with its own thread. Packages, end reasons and the control's destruction
 * are noted in m_record, which the test thread polls. A link that ends destroys its control, so
 * the destroyed flag decides whether the fixture still has to delete it. Event tests queue events
 * before the loop starts, which fixes their order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FTCPTestUtil.h"
#include "LoopbackTestUtil.h"
#include "kernel/ChannelControl.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/DesignError.h"
#include "kernel/FTCPControl.h"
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
using kerneltest::WaitUntil;

const std::string kDissemination = Hex("00 00 00 14 00 07 31 00 03 12 34 56 78");

// A dialog package that marks the end of what a case wrote.
const std::string kMarker = Frame(Package(1, 0xFFFF, "end"));
// How the marker appears in the record: series, tid and body.
const TSeen kMarkerSeen{1, 0xFFFF, "end"};

// Keeps the events that reach a destroyed handler.
class OrphanReactor : public CReactor {
  public:
    // Stops the thread here and not in the base class, because by then m_orphans and the mutex
    // would be gone while an event could still arrive.
    ~OrphanReactor() override {
        Stop();
        Join();
    }
    // Called on the reactor's thread for an event whose handler no longer exists, hence the lock.
    int HandleOrphanEvent(int event, int, void*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_orphans.push_back(event);
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it at leisure.
    std::vector<int> Orphans() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_orphans;
    }

  private:
    std::mutex m_mutex;
    std::vector<int> m_orphans;
};

// A reactor driving one connection control on the client end of a loopback
// connection; the server end is a raw socket in the test's hands.
class FTCPStackIntegration : public testing::Test {
  protected:
    // Connects first and accepts second; the listener's queue lets the connect finish without a
    // waiting accept. With start false the control is registered but the loop does not run, so a
    // test can queue events first.
    void Build(const TFMPTimes& times = TFMPTimes(), bool start = true) {
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(fd, 0);
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
        m_control = new RecordingFTCPControl(&m_reactor, new CTcpChannel(fd), &m_record, times);
        m_reactor.RegisterIO(m_control);
        if (start) {
            ASSERT_TRUE(m_reactor.Create());
        }
    }

    // The thread has to be joined before the flag is read, or the control could destroy itself
    // between the check and the delete.
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
        // A control whose link ended is already gone. Otherwise it is deleted here; at most one of
        // the two pointers is set, and deleting the null one does nothing.
        if (!m_record.destroyed.load()) {
            delete m_control;
            delete m_bare;
        }
        if (m_peer >= 0) close(m_peer);
    }

    // The reason is recorded before the control is destroyed, so once this returns true the record
    // holds it.
    bool Ended() {
        return WaitUntil([&] { return m_record.destroyed.load(); });
    }

    kerneltest::Listener m_listener;
    // Declared before the reactor and therefore destroyed after it, since controls write here from
    // the reactor's thread.
    TLinkRecord m_record;
    OrphanReactor m_reactor;
    CFTCPControl* m_control = nullptr;
    CChannelControl* m_bare = nullptr;
    // -1 means there is nothing left to close.
    int m_peer = -1;
};

// One burst of bytes from the peer and what the control must make of it.
struct ReceiveCase {
    const char* name;
    std::string bytes;  // written at once
    std::vector<TSeen> expectPackages;
    int expectReason;  // 0: the link stays up
    // Defaults to nothing, so cases without a message can leave it out.
    std::string expectPrinted = {};
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

class FTCPStackReceiveIntegration : public FTCPStackIntegration,
                                    public testing::WithParamInterface<ReceiveCase> {};

// A fault is awaited through the end of the link. When the link should stay up there is no such
// event to wait for, so a marker package is sent behind the bytes.
TEST_P(FTCPStackReceiveIntegration, HandsUpWhatIsValidAndEndsOnTheFirstFault) {
    const ReceiveCase& c = GetParam();
    // Begins before the reactor starts, because the message about a wrong length is printed on its
    // thread.
    testing::internal::CaptureStdout();
    Build();
    kerneltest::WriteAll(m_peer, c.bytes);
    std::vector<TSeen> packages;
    if (c.expectReason != 0) {
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_record.Reasons(), std::vector<int>{c.expectReason});
        packages = m_record.Packages();
    } else {
        kerneltest::WriteAll(m_peer, kMarker);
        // TCP keeps the order of the bytes, so once the marker is the last package seen,
        // everything written before it has been dealt with.
        ASSERT_TRUE(WaitUntil([&] {
            const auto seen = m_record.Packages();
            return !seen.empty() && seen.back() == kMarkerSeen;
        }));
        EXPECT_FALSE(m_record.destroyed.load());
        EXPECT_TRUE(m_record.Reasons().empty());
        packages = m_record.Packages();
        // Takes the marker off again, leaving the packages of the case itself.
        packages.pop_back();
    }
    m_reactor.Stop();
    m_reactor.Join();
    // Read only after the join, so no output can still be on its way.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(packages, c.expectPackages);
    EXPECT_EQ(printed, c.expectPrinted);
}

// The cases use series 1, 3 and 4, which the recording control takes; series 2 appears in a case
// of its own as the one without a handler.
const std::string kDialog = Frame(Package(1, 0x11, kDissemination));
const TSeen kDialogSeen{1, 0x11, kDissemination};
const std::string kPrivate = Frame(Package(3, 0x52, "private"));
const TSeen kPrivateSeen{3, 0x52, "private"};
const std::string kMarket = Frame(Package(4, 0x63, "market"));
const TSeen kMarketSeen{4, 0x63, "market"};

// A 50-byte frame: a 46-byte header that announces 4 bytes of content, and none.
const std::string kFiftyByteFrame =
    Hex("01 00 00 2E  00 00 00 00  46  00 00 00 11  53  00 01  00 00 00 00  00 00  00 04  30"
        "00 00 00 00  20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20  00 00 00 00  00");

// Builds a frame with the longest extension: 0x7F = 127 bytes, made of the tag 02, the length 0x7D
// = 125 and 125 filler characters.
std::string Frame127(const std::string& body) {
    return Hex("01 7F") + ftcptest::Be16(static_cast<unsigned>(body.size())) + Hex("02 7D") +
           std::string(125, 'x') + body;
}

// Bad frames: 0x1001 = 4097 is one byte over the limit, one extension byte cannot hold a tag and
// its length, 0x80 = 128 exceeds 127, and a tag with 4 bytes of value does not fit an extension of
// 2. Packages ahead of the fault still go up, those behind it do not. Among the good ones, a frame
// with tag 04 is swallowed even with a body, other tags are passed over, the type byte does not
// matter, and the largest frame carries 46 + 4050 = 4096 bytes.
INSTANTIATE_TEST_SUITE_P(
    Reads, FTCPStackReceiveIntegration,
    testing::Values(
        ReceiveCase{"HeartbeatPackageThenLength4097",
                    kHeartbeat + kDialog + Hex("01 00 10 01") + std::string(4097, 'z'),
                    {kDialogSeen},
                    EVT_BadFMPFrame},
        ReceiveCase{"ExtensionLen1BehindTwoPackages",
                    kDialog + kPrivate + Hex("01 01 00 00 00"),
                    {kDialogSeen, kPrivateSeen},
                    EVT_BadFMPFrame},
        ReceiveCase{
            "ExtensionLen128", kDialog + Hex("01 80 00 00"), {kDialogSeen}, EVT_BadFMPFrame},
        ReceiveCase{"Tag1ValueInTheBody",
                    Hex("01 02 00 04 01 04 DE AD BE EF") + kDialog,
                    {},
                    EVT_BadFMPFrame},
        ReceiveCase{"FiftyByteFrameWithContentLength4",
                    kFiftyByteFrame,
                    {},
                    EVT_BadFTCPPackage,
                    "Length()-FTCPHLEN=0 != m_FTCPHeader.ContentLength=4\n"},
        ReceiveCase{"PackageOf45Bytes",
                    kDialog + Frame(std::string(45, '\0')),
                    {kDialogSeen},
                    EVT_BadFTCPPackage},
        ReceiveCase{"NothingBehindABadPackageGoesUp",
                    kDialog + Frame(Package(1, 0x11, "abc", 2)) + kPrivate,
                    {kDialogSeen},
                    EVT_BadFTCPPackage,
                    "Length()-FTCPHLEN=3 != m_FTCPHeader.ContentLength=2\n"},
        ReceiveCase{"SeriesWithoutHandlerIsDropped",
                    Frame(Package(2, 0x11, "lost")) + kDialog + kPrivate + kMarket,
                    {kDialogSeen, kPrivateSeen, kMarketSeen},
                    0},
        ReceiveCase{"HeartbeatsNeverGoUp",
                    kHeartbeat + Hex("01 02 00 02 04 00 AB CD") + kDialog + kHeartbeat,
                    {kDialogSeen},
                    0},
        ReceiveCase{"OtherExtensionsGoUp",
                    Hex("01 02 00 32 05 00") + Package(1, 0x11, "five") +
                        Hex("01 06 00 31 01 04 00 00 00 09") + Package(3, 0x52, "one") +
                        Frame127(Package(4, 0x63, "raw")),
                    {TSeen{1, 0x11, "five"}, TSeen{3, 0x52, "one"}, TSeen{4, 0x63, "raw"}},
                    0},
        ReceiveCase{"AnyFrameType",
                    Hex("00") + kDialog.substr(1) + Hex("02") + kPrivate.substr(1) + Hex("FF") +
                        kMarket.substr(1),
                    {kDialogSeen, kPrivateSeen, kMarketSeen},
                    0},
        ReceiveCase{"LargestFrame",
                    Frame127(Package(1, 0x11, std::string(4096 - 46, 'L'))),
                    {TSeen{1, 0x11, std::string(4096 - 46, 'L')}},
                    0},
        ReceiveCase{"EmptyPackage", Frame(Package(3, 0x52, "")), {TSeen{3, 0x52, ""}}, 0}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });

struct CloseCase {
    const char* name;
    std::string before;  // written before the close
    // True closes with a reset instead of an orderly end.
    bool reset;
    std::vector<TSeen> expectPackages;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FTCPStackCloseIntegration : public FTCPStackIntegration,
                                  public testing::WithParamInterface<CloseCase> {};

// Whichever way the peer goes, the control must report one reason and then be gone.
TEST_P(FTCPStackCloseIntegration, PeerCloseEndsTheLinkOnceWithMinusOne) {
    const CloseCase& c = GetParam();
    Build();
    if (!c.before.empty()) kerneltest::WriteAll(m_peer, c.before);
    if (c.reset) {
        kerneltest::CloseWithReset(m_peer);
    } else {
        close(m_peer);
    }
    // The descriptor is closed already; TearDown must not close the number again, as it could
    // belong to something else by then.
    m_peer = -1;
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_record.Reasons(), std::vector<int>{EVT_ChannelFailed});
    // Whole packages that arrived before the close are kept, while the first 10 bytes of an
    // unfinished frame leave no trace.
    EXPECT_EQ(m_record.Packages(), c.expectPackages);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FTCPStackCloseIntegration,
    testing::Values(
        CloseCase{"Orderly", "", false, {}},
        CloseCase{"OrderlyAfterTwoPackages", kDialog + kMarket, false, {kDialogSeen, kMarketSeen}},
        CloseCase{"OrderlyInsideAFrame", kDialog + kPrivate.substr(0, 10), false, {kDialogSeen}},
        CloseCase{"Reset", "", true, {}}),
    [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// The control of a bare channel layer.
class RecordingChannelControl : public CChannelControl {
  public:
    RecordingChannelControl(CReactor* reactor, CChannel* channel, TLinkRecord* record)
        : CChannelControl(reactor, channel, 4227), m_record(record) {}
    // Setting the flag is what Ended() waits for, so it must come after the last use of the
    // record.
    ~RecordingChannelControl() override { m_record->destroyed.store(true); }
    // Runs on the reactor's thread while the test may be reading, so the list is changed under the
    // record's lock.
    void OnDisconnected(int reason) override {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->reasons.push_back(reason);
    }

  private:
    // Belongs to the fixture and outlives the control.
    TLinkRecord* m_record;
};

// Events to queue, the one that must end the link, and the ones that come too late.
struct EventCase {
    const char* name;
    bool ftcp;  // an FTCP control, or a bare channel control
    std::vector<int> events;
    int expectReason;
    // Events still queued when the control is destroyed, which the reactor gets instead.
    std::vector<int> expectOrphans;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class ConnectionEventIntegration : public FTCPStackIntegration,
                                   public testing::WithParamInterface<EventCase> {};

// Several events wait at once, and the first that ends the link must be the only one reported.
// Those behind it must not reach the destroyed control.
TEST_P(ConnectionEventIntegration, EndingEventsEndTheLinkOnce) {
    const EventCase& c = GetParam();
    if (c.ftcp) {
        Build(TFMPTimes(), false);
    } else {
        const int fd = kerneltest::ConnectRaw(m_listener.Port());
        ASSERT_GE(fd, 0);
        m_peer = m_listener.Accept();
        auto* control = new RecordingChannelControl(&m_reactor, new CTcpChannel(fd), &m_record);
        m_reactor.RegisterIO(control);
        m_bare = control;
    }
    // Queued before the loop runs, so all of them wait for the same pass.
    CEventHandler* control = c.ftcp ? static_cast<CEventHandler*>(m_control) : m_bare;
    for (int event : c.events) ASSERT_TRUE(control->PostEvent(event, 0, nullptr));
    // Starts the loop only now; had it been running, the first event could have destroyed the
    // control while later ones were being posted through it.
    ASSERT_TRUE(m_reactor.Create());
    ASSERT_TRUE(Ended());
    // The destroyed flag can be set before the remaining events are handed over, so the orphans
    // are read after the join.
    m_reactor.Stop();
    m_reactor.Join();
    EXPECT_EQ(m_record.Reasons(), std::vector<int>{c.expectReason});
    EXPECT_EQ(m_reactor.Orphans(), c.expectOrphans);
}

// Events that do not end the link, such as 0x1001, 7 and 0, are consumed by the living control and
// so are not orphans. The bare control treats bad frames, heartbeat timeouts and bad packages that
// way too, and ends only on the channel's own failures; -2 then arrives after the write error and
// is orphaned.
INSTANTIATE_TEST_SUITE_P(
    Events, ConnectionEventIntegration,
    testing::Values(
        EventCase{"TwoEndingEvents",
                  true,
                  {EVT_BadFMPFrame, EVT_BadFTCPPackage},
                  EVT_BadFMPFrame,
                  {EVT_BadFTCPPackage}},
        EventCase{"HeartbeatTimeout", true, {EVT_HeartbeatTimeout}, EVT_HeartbeatTimeout, {}},
        EventCase{"HeartbeatSendFailedAfterWriteError",
                  true,
                  {EVT_WriteError, EVT_HeartbeatSendFailed},
                  EVT_WriteError,
                  {EVT_HeartbeatSendFailed}},
        EventCase{"ChannelFailed", true, {EVT_ChannelFailed}, EVT_ChannelFailed, {}},
        EventCase{"OtherEventsAreIgnored",
                  true,
                  {0x1001, 7, 0, EVT_BadFTCPPackage},
                  EVT_BadFTCPPackage,
                  {}},
        EventCase{"BareControlIgnoresFrameEvents",
                  false,
                  {EVT_BadFMPFrame, EVT_HeartbeatTimeout, EVT_BadFTCPPackage, EVT_ChannelFailed},
                  EVT_ChannelFailed,
                  {}},
        EventCase{
            "BareControlEndsOnWriteError", false, {EVT_WriteError, -2}, EVT_WriteError, {-2}}),
    [](const testing::TestParamInfo<EventCase>& info) { return info.param.name; });

// The constructor itself must throw, so no half-built control is left and the reactor has nothing
// to drive.
TEST(ChannelControl, WithoutAChannelIsADesignError) {
    CReactor reactor;
    try {
        CFTCPControl control(&reactor, nullptr);
        FAIL() << "no error raised";
    } catch (const CDesignError& error) {
        // The text is compared letter for letter, including the spelling CFTSPControl.
        EXPECT_STREQ(error.GetMsg(), "CFTSPControl can't use NULL channel");
    }
}

}  // namespace
