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
#include "kernel/MultiChannel.h"
#include "kernel/Reactor.h"
#include "kernel/MultiClient.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"

namespace {

constexpr char kGroup[] = "239.255.41.7";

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
    explicit RawPeer(bool reuse = true) {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        if (reuse) setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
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

std::unique_ptr<CChannel> OpenChannel(const std::string& location) {
    CServiceName name(location.c_str());
    CMultiClient client;
    return std::unique_ptr<CChannel>(client.Connect(&name));
}

// Reads until a result other than 0 or until the wait gives up.
int ReadOne(CChannel& channel, int n, char* buffer) {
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
    EXPECT_FALSE(channel->Close());
    EXPECT_EQ(channel->GetSocket(), kInvalidSocket);
}

struct ReadCase {
    const char* name;
    std::string datagram;
    int buffer;
    int expect;
};

class MultiChannelReadIntegration : public testing::TestWithParam<ReadCase> {};

// Each datagram is followed by a good one: a dropped datagram must leave no part
// of itself behind for the next read.
TEST_P(MultiChannelReadIntegration, OneDatagramPerRead) {
    const ReadCase& c = GetParam();
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    const int port = BoundPort(channel->GetSocket());
    RawPeer sender;
    sender.SendToGroup(port, c.datagram);
    sender.SendToGroup(port, "next");

    std::vector<char> buffer(static_cast<size_t>(c.buffer));
    EXPECT_EQ(ReadOne(*channel, c.buffer, buffer.data()), c.expect);
    if (c.expect > 0) {
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(c.expect)), c.datagram);
    }
    ASSERT_EQ(ReadOne(*channel, c.buffer, buffer.data()), 4);
    EXPECT_EQ(std::string(buffer.data(), 4), "next");
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, MultiChannelReadIntegration,
    testing::Values(ReadCase{"Fits", "hello", 16, 5}, ReadCase{"FillsTheBuffer", std::string(16, 'x'), 16, 16},
                    ReadCase{"Empty", "", 16, -1},
                    ReadCase{"LongerThanTheBuffer", std::string(17, 'y'), 16, -1}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MultiChannelIntegration, WriteSendsOneDatagramToTheGroup) {
    RawPeer receiver;
    const int port = receiver.BindAndJoin();
    ASSERT_GT(port, 0);
    auto channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":" + std::to_string(port));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->Write(6, "frame1"), 6);

    char buffer[32];
    ssize_t got = -1;
    ASSERT_TRUE(kerneltest::WaitUntil([&] {
        got = recv(receiver.Socket(), buffer, sizeof buffer, MSG_DONTWAIT);
        return got >= 0;
    }));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "frame1");
    // The loop-back option hands the channel its own datagram too.
    EXPECT_EQ(ReadOne(*channel, sizeof buffer, buffer), 6);

    channel->Disconnect();
    EXPECT_EQ(channel->Write(6, "frame2"), -1);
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
        delete client.Connect(&name);
        FAIL() << "no error raised";
    } catch (const CRuntimeError& e) {
        EXPECT_STREQ(e.GetMsg(), c.message);
    }
}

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
    CServiceName name((std::string("MlCast://127.0.0.1$") + kGroup + ":" + std::to_string(port)).c_str());
    CMultiClient client;
    std::unique_ptr<CChannel> second(client.Connect(&name));
    EXPECT_EQ(client.GetGroup(), kGroup);
    RawPeer sender;
    sender.SendToGroup(port, "both");
    char buffer[8];
    EXPECT_EQ(ReadOne(*first, sizeof buffer, buffer), 4);
    EXPECT_EQ(ReadOne(*second, sizeof buffer, buffer), 4);
}

// The FTCP stack over the multicast channel: each datagram is one frame; a fault
// (here an empty datagram) ends the link once.
TEST(MultiChannelStackIntegration, DatagramFramesReachTheStreamsUntilAnEmptyOne) {
    using ftcptest::Frame;
    using ftcptest::Package;
    using ftcptest::TSeen;
    testing::internal::CaptureStdout();
    ftcptest::TLinkRecord record;
    CReactor reactor;
    std::unique_ptr<CChannel> channel = OpenChannel(std::string("MlCast://127.0.0.1$") + kGroup + ":0");
    ASSERT_NE(channel, nullptr);
    const int port = BoundPort(channel->GetSocket());
    auto* control = new ftcptest::RecordingFTCPControl(&reactor, channel.release(), &record);
    reactor.RegisterIO(control);
    ASSERT_TRUE(reactor.Create());

    RawPeer sender;
    sender.SendToGroup(port, Frame(Package(4, 579, "quote-1")));
    sender.SendToGroup(port, ftcptest::kHeartbeat);
    sender.SendToGroup(port, Frame(Package(4, 579, "quote-2")));
    const std::vector<TSeen> expect{{4, 579, "quote-1"}, {4, 579, "quote-2"}};
    ASSERT_TRUE(kerneltest::WaitUntil([&] { return record.Packages().size() == 2; }));
    EXPECT_EQ(record.Packages(), expect);
    EXPECT_TRUE(record.Reasons().empty());

    sender.SendToGroup(port, "");
    ASSERT_TRUE(kerneltest::WaitUntil([&] { return record.destroyed.load(); }));
    EXPECT_EQ(record.Reasons().size(), 1u);
    EXPECT_EQ(record.Packages(), expect);
    reactor.Stop();
    reactor.Join();
    testing::internal::GetCapturedStdout();
}

}  // namespace
