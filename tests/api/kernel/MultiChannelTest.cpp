/*
 * Runs the multicast channel against real UDP sockets on the loopback interface. A test opens a
 * channel through CMultiClient, mostly on port 0, asks the socket which port it got, and only then
 * sends, since a datagram sent before the channel has joined the group is lost to it. Reads do not
 * block, so arrivals are awaited by polling. The tests go from single reads, writes and drop
 * counts over the errors that Connect raises up to the FTCP stack, where a reactor thread reads
 * the channel and a record shared with the test collects what came up.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FTCPTestUtil.h"
#include "LoopbackTestUtil.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPControl.h"
#include "kernel/MultiChannel.h"
#include "kernel/MultiClient.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"

namespace {

constexpr char kGroup[] = "239.255.41.7";

// The bound port in host byte order, or -1. It is needed because a location with port 0 leaves the
// choice to the system.
int BoundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// A plain UDP socket that sends to the group on the loopback interface and, when
// asked, receives on the group too.
class RawPeer {
  public:
    // With reuse false the socket claims its port alone, so a later bind of the same port by
    // another socket fails; UDP sockets share a port only when each of them has asked for sharing.
    explicit RawPeer(bool reuse = true) {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        if (reuse) setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        // Without this option the group's datagrams leave by the interface the routing table
        // names, and a channel joined on loopback would not see them.
        setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    }
    ~RawPeer() { close(m_socket); }

    // Binds port 0 and joins the group on 127.0.0.1; the port taken.
    int BindAndJoin() {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ip_mreq request{};
        inet_pton(AF_INET, kGroup, &request.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
        setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
        return BoundPort(m_socket);
    }
    void SendToGroup(int port, const std::string& bytes) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, kGroup, &target.sin_addr);
        ASSERT_EQ(sendto(m_socket, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&target), sizeof target),
                  static_cast<ssize_t>(bytes.size()));
    }
    int Socket() const { return m_socket; }

  private:
    int m_socket;
};

// The host part of the location is the interface, a '$' and the group. The caller owns the
// channel, which outlives the client that made it. A CRuntimeError from Connect passes through.
std::unique_ptr<CChannel> OpenChannel(const std::string& location) {
    CServiceName name(location.c_str());
    CMultiClient client;
    return std::unique_ptr<CChannel>(client.Connect(&name));
}

// Reads until a result other than 0 or until the wait gives up.
int ReadOne(CChannel& channel, int n, char* buffer) {
    // Zero means nothing to hand up yet, so the read is tried again; a positive count or -1 ends
    // the wait at once. If the wait gives up, the result is 0.
    int got = 0;
    kerneltest::WaitUntil([&] {
        got = channel.Read(n, buffer);
        return got != 0;
    });
    return got;
}

TEST(MultiChannelIntegration, ChannelIsDatagramNonBlockingAndJoined) {
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsDatagram());
    EXPECT_TRUE(channel->IsConnected());
    EXPECT_EQ(channel->GetRemoteAddress(), "");
    EXPECT_EQ(fcntl(channel->GetSocket(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    char buffer[16];
    EXPECT_EQ(channel->Read(sizeof buffer, buffer), 0);
    // Close returns false here although the socket is gone afterwards, so its result does not tell
    // whether the handle was released.
    EXPECT_FALSE(channel->Close());
    EXPECT_EQ(channel->GetSocket(), kInvalidSocket);
}

// One field: fid, length, data.
std::string Field(unsigned fid, const std::string& data, int length = -1) {
    // A length that is not negative replaces the true size, to build a field that lies about its
    // data: Field(0x1001, "abc", 10) announces 10 bytes and carries 3.
    return ftcptest::Be32(fid) +
           ftcptest::Be16(length < 0 ? static_cast<unsigned>(data.size()) : static_cast<unsigned>(length)) +
           data;
}

// A whole quote frame of the market flow.
std::string QuoteFrame(const std::string& text) {
    return ftcptest::Frame(ftcptest::Package(4, 579, Field(0x1001, text)));
}

using EDrop = CMultiChannel::EDrop;

struct ReadCase {
    const char* name;
    std::string datagram;
    int buffer;   // 0: a whole frame's room
    EDrop drop;   // None: the read hands it up whole
};

class MultiChannelReadIntegration : public testing::TestWithParam<ReadCase> {};

// Each datagram is followed by a good one: a dropped datagram must leave no part
// of itself behind for the next read, and only a socket error fails a read.
TEST_P(MultiChannelReadIntegration, HandsUpWholeDatagramsAndCountsTheRest) {
    const ReadCase& c = GetParam();
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    const int port = BoundPort(channel->GetSocket());
    const std::string next = QuoteFrame("n");
    RawPeer sender;
    sender.SendToGroup(port, c.datagram);
    sender.SendToGroup(port, next);

    const int size = c.buffer > 0 ? c.buffer : CFTCPControl::kReadSize;
    std::vector<char> buffer(static_cast<size_t>(size));
    int got = ReadOne(*channel, size, buffer.data());
    // Only a datagram expected without a drop comes from the first successful read. In the other
    // cases that read already gives next, which shows that nothing of the dropped one was handed
    // up.
    if (c.drop == EDrop::None) {
        ASSERT_EQ(got, static_cast<int>(c.datagram.size()));
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(got)), c.datagram);
        got = ReadOne(*channel, size, buffer.data());
    }
    ASSERT_EQ(got, static_cast<int>(next.size()));
    EXPECT_EQ(std::string(buffer.data(), next.size()), next);

    auto* multi = static_cast<CMultiChannel*>(channel.get());
    // TakeDrops hands out the counts and sets them back to zero, as the second call below shows.
    const CMultiChannel::TDrops drops = multi->TakeDrops();
    EXPECT_EQ(drops.m_nEmpty, c.drop == EDrop::Empty ? 1u : 0u);
    EXPECT_EQ(drops.m_nTooLong, c.drop == EDrop::TooLong ? 1u : 0u);
    EXPECT_EQ(drops.m_nMalformed, c.drop == EDrop::Malformed ? 1u : 0u);
    EXPECT_EQ(multi->TakeDrops().Total(), 0u);
    EXPECT_TRUE(channel->IsConnected());
}

const std::string kQuote = QuoteFrame("quote");

// Some cases mark the limits. A datagram exactly as long as the buffer is read; one byte more is
// TooLong, even though a whole frame would fit. One bad part spoils the whole datagram: a good
// frame before a cut one is not handed up. The checks reach down to the fields: Field(0x1001, "q")
// has 4 + 2 + 1 = 7 bytes, so a content length of 8 is Malformed, and so are two stray bytes where
// a field header needs six.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, MultiChannelReadIntegration,
    testing::Values(
        ReadCase{"OneFrame", kQuote, 0, EDrop::None},
        ReadCase{"FramesAndAHeartbeat", kQuote + ftcptest::kHeartbeat + QuoteFrame("2"), 0, EDrop::None},
        ReadCase{"AFrameWithoutBody", ftcptest::Frame(""), 0, EDrop::None},
        ReadCase{"FillsTheBuffer", kQuote, static_cast<int>(kQuote.size()), EDrop::None},
        ReadCase{"Empty", "", 0, EDrop::Empty},
        ReadCase{"LongerThanTheBuffer", kQuote + "x", static_cast<int>(kQuote.size()), EDrop::TooLong},
        ReadCase{"NotAFrame", "hello", 0, EDrop::Malformed},
        ReadCase{"BadExtensionLength", ftcptest::Hex("01 01 00 00 00"), 0, EDrop::Malformed},
        ReadCase{"CutFrame", kQuote.substr(0, kQuote.size() - 1), 0, EDrop::Malformed},
        ReadCase{"GoodFrameThenACutOne", kQuote + kQuote.substr(0, 10), 0, EDrop::Malformed},
        ReadCase{"BodyShorterThanAPackage", ftcptest::Frame("short"), 0, EDrop::Malformed},
        ReadCase{"ContentLengthOneTooMany",
                 ftcptest::Frame(ftcptest::Package(4, 579, Field(0x1001, "q"), 8)), 0, EDrop::Malformed},
        ReadCase{"FieldRunsPastTheEnd",
                 ftcptest::Frame(ftcptest::Package(4, 579, Field(0x1001, "abc", 10))), 0, EDrop::Malformed},
        ReadCase{"CutFieldHeader",
                 ftcptest::Frame(ftcptest::Package(4, 579, Field(0x1001, "q") + "\x01\x02")), 0,
                 EDrop::Malformed}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MultiChannelIntegration, OnlyDatagramsSentToTheGroupAreRead) {
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    const int port = BoundPort(channel->GetSocket());
    RawPeer sender;
    sockaddr_in unicast{};
    unicast.sin_family = AF_INET;
    unicast.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &unicast.sin_addr);
    const std::string forged = QuoteFrame("forged");
    ASSERT_EQ(sendto(sender.Socket(), forged.data(), forged.size(), 0,
                     reinterpret_cast<sockaddr*>(&unicast), sizeof unicast),
              static_cast<ssize_t>(forged.size()));
    sender.SendToGroup(port, kQuote);

    char buffer[CFTCPControl::kReadSize];
    const int got = ReadOne(*channel, sizeof buffer, buffer);
    ASSERT_EQ(got, static_cast<int>(kQuote.size()));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), kQuote);
    // The datagram sent straight to the port is well formed, so only its destination keeps it out.
    // It must not count as a drop either, and the empty read below shows that it is not merely
    // late.
    EXPECT_EQ(static_cast<CMultiChannel*>(channel.get())->TakeDrops().Total(), 0u);
    EXPECT_EQ(channel->Read(sizeof buffer, buffer), 0);
}

TEST(MultiChannelIntegration, AShutSocketFailsTheRead) {
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    char buffer[64];
    ASSERT_EQ(channel->Read(sizeof buffer, buffer), 0);
    // shutdown leaves the descriptor open, so the next Read meets a dead socket and not an invalid
    // handle. It must give -1, as a 0 would look like an idle group.
    shutdown(channel->GetSocket(), SHUT_RDWR);
    EXPECT_EQ(channel->Read(sizeof buffer, buffer), -1);
}

TEST(MultiChannelIntegration, WriteSendsOneDatagramToTheGroup) {
    RawPeer receiver;
    const int port = receiver.BindAndJoin();
    ASSERT_GT(port, 0);
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":" + std::to_string(port));
    ASSERT_NE(channel, nullptr);
    const std::string frame = QuoteFrame("frame1");
    const int length = static_cast<int>(frame.size());
    EXPECT_EQ(channel->Write(length, frame.data()), length);

    char buffer[CFTCPControl::kReadSize];
    ssize_t got = -1;
    ASSERT_TRUE(kerneltest::WaitUntil([&] {
        got = recv(receiver.Socket(), buffer, sizeof buffer, MSG_DONTWAIT);
        return got >= 0;
    }));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), frame);
    // The loop-back option hands the channel its own datagram too.
    EXPECT_EQ(ReadOne(*channel, sizeof buffer, buffer), length);

    channel->Disconnect();
    EXPECT_EQ(channel->Write(length, frame.data()), -1);
    EXPECT_EQ(channel->Read(sizeof buffer, buffer), -1);
}

struct ConnectFailure {
    const char* name;
    std::string host;  // the part between "//" and ":port"
    const char* message;
};

class MultiClientFailureIntegration : public testing::TestWithParam<ConnectFailure> {};

TEST_P(MultiClientFailureIntegration, RaisesTheStepsText) {
    const ConnectFailure& c = GetParam();
    CServiceName name(("MlCast://" + c.host + ":0").c_str());
    CMultiClient client;
    try {
        // Connect is expected to throw before delete has anything to do; if it returns a channel
        // after all, that channel is freed before FAIL reports it.
        delete client.Connect(&name);
        FAIL() << "no error raised";
    } catch (const CRuntimeError& e) {
        EXPECT_STREQ(e.GetMsg(), c.message);
    }
}

// Without a '$' the location itself is refused. The other cases fail with the join's text: neither
// a name in place of an address nor an address outside the multicast range has a message of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Locations, MultiClientFailureIntegration,
    testing::Values(
        ConnectFailure{"NoDollar", "127.0.0.1", "Invalid multicast location"},
        // Only the exact text "ANY" means any interface.
        ConnectFailure{"AnyWithTrailingSpace", std::string("ANY $") + kGroup,
                       "setsockopt error,join multicast failed"},
        ConnectFailure{"InterfaceNotAnAddress", std::string("eth0$") + kGroup,
                       "setsockopt error,join multicast failed"},
        ConnectFailure{"GroupNotAnAddress", "127.0.0.1$group", "setsockopt error,join multicast failed"},
        ConnectFailure{"GroupNotMulticast", "127.0.0.1$10.0.0.1", "setsockopt error,join multicast failed"}),
    [](const testing::TestParamInfo<ConnectFailure>& info) { return std::string(info.param.name); });

TEST(MultiClientIntegration, PortHeldWithoutSharingFailsTheBind) {
    RawPeer holder(false);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(bind(holder.Socket(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    const int port = BoundPort(holder.Socket());
    CServiceName name((std::string("MlCast://127.0.0.1$") + kGroup + ":" + std::to_string(port)).c_str());
    CMultiClient client;
    try {
        delete client.Connect(&name);
        FAIL() << "no error raised";
    } catch (const CRuntimeError& e) {
        EXPECT_STREQ(e.GetMsg(), "bind fail\n");
    }
}

TEST(MultiClientIntegration, TwoChannelsOnOnePortBothReceive) {
    auto first = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(first, nullptr);
    const int port = BoundPort(first->GetSocket());
    // The second channel names the port the first was given. A datagram to a group reaches each
    // socket that shares the port and has joined, so the single send below answers both reads.
    CServiceName name((std::string("MlCast://127.0.0.1$") + kGroup + ":" + std::to_string(port)).c_str());
    CMultiClient client;
    std::unique_ptr<CChannel> second(client.Connect(&name));
    EXPECT_EQ(client.GetGroup(), kGroup);
    RawPeer sender;
    sender.SendToGroup(port, kQuote);
    char buffer[CFTCPControl::kReadSize];
    EXPECT_EQ(ReadOne(*first, sizeof buffer, buffer), static_cast<int>(kQuote.size()));
    EXPECT_EQ(ReadOne(*second, sizeof buffer, buffer), static_cast<int>(kQuote.size()));
}

// The FTCP stack over the multicast channel: each datagram is whole frames; a bad
// datagram is dropped and the link reads on; a socket error ends the link once.
TEST(MultiChannelStackIntegration, BadDatagramsAreDroppedUntilASocketErrorEndsTheLink) {
    using ftcptest::Frame;
    using ftcptest::Package;
    using ftcptest::TSeen;
    testing::internal::CaptureStdout();
    ftcptest::TLinkRecord record;
    CReactor reactor;
    std::unique_ptr<CChannel> channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    // The descriptor is noted now because release() below gives the channel away, and the test
    // needs it later to shut the socket.
    const int socket = channel->GetSocket();
    const int port = BoundPort(socket);
    auto* control = new ftcptest::RecordingFTCPControl(&reactor, channel.release(), &record);
    reactor.RegisterIO(control);
    ASSERT_TRUE(reactor.Create());

    const std::string first = Field(0x1001, "quote-1");
    const std::string second = Field(0x1001, "quote-2");
    RawPeer sender;
    sender.SendToGroup(port, Frame(Package(4, 579, first)));
    sender.SendToGroup(port, ftcptest::kHeartbeat);
    // The bad ones are an empty datagram, text that is no frame, a wrong extension length, a
    // content length of 4 for 3 bytes of data, and a frame cut to 9 bytes.
    for (const std::string& bad : {std::string(), std::string("hello"), ftcptest::Hex("01 01 00 00 00"),
                                   Frame(Package(4, 579, "cut", 4)), Frame(Package(4, 579, "x")).substr(0, 9)}) {
        sender.SendToGroup(port, bad);
    }
    sender.SendToGroup(port, Frame(Package(4, 579, second)));
    const std::vector<TSeen> expect{{4, 579, first}, {4, 579, second}};
    // second was sent last, so once both packages are there the bad datagrams between them have
    // been dealt with and the checks that follow are not too early. The heartbeat yields no
    // package.
    ASSERT_TRUE(kerneltest::WaitUntil([&] { return record.Packages().size() == 2; }));
    EXPECT_EQ(record.Packages(), expect);
    EXPECT_TRUE(record.Reasons().empty());
    EXPECT_FALSE(record.destroyed.load());

    // The test's thread shuts the socket that the loop is reading. The control then goes without
    // the test deleting it, and the wait on destroyed sees that.
    shutdown(socket, SHUT_RDWR);
    ASSERT_TRUE(kerneltest::WaitUntil([&] { return record.destroyed.load(); }));
    EXPECT_EQ(record.Reasons(), std::vector<int>{EVT_ChannelFailed});
    EXPECT_EQ(record.Packages(), expect);
    reactor.Stop();
    reactor.Join();
    testing::internal::GetCapturedStdout();
}

}  // namespace
