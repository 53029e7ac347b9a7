/*
 * Checks the three outcomes of CTcpClient::Connect: a connected channel and a null message, no
 * channel and a message text when the peer cannot be reached, or a CDesignError when the service
 * name itself is unusable. The last two are table-driven, and their tests compare the process's
 * open descriptors before and after, so a socket left behind by a failed connect shows up.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LoopbackTestUtil.h"
#include "kernel/Channel.h"
#include "kernel/DesignError.h"
#include "kernel/ServiceName.h"
#include "kernel/TcpClient.h"

namespace {

using kerneltest::Listener;

// The count includes the "." and ".." entries and the descriptor opendir itself uses. That surplus
// is the same in each call, so only the difference between two calls means anything.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// A port with nobody listening on it.
int RefusingPort() {
    // The port is read before the listener is destroyed on return.
    Listener listener;
    return listener.Port();
}

TEST(TcpClientIntegration, ConnectsToADottedAddress) {
    Listener listener;
    CServiceName name(listener.Location().c_str());
    CTcpClient client;
    // The caller owns the returned channel.
    std::unique_ptr<CChannel> channel(client.Connect(&name));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(client.GetMessage(), nullptr);
    EXPECT_TRUE(channel->IsConnected());
    EXPECT_FALSE(channel->IsDatagram());
    EXPECT_EQ(channel->GetRemoteAddress(), "127.0.0.1");
}

struct FailCase {
    const char* name;
    // A string rather than a literal, since the port is only known at run time.
    std::string location;
    const char* expectMessage;
};

// gtest finds this by argument lookup and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class TcpClientFailIntegration : public testing::TestWithParam<FailCase> {};

TEST_P(TcpClientFailIntegration, ReturnsNoChannelWithTheMessage) {
    const int before = OpenDescriptors();
    CServiceName name(GetParam().location.c_str());
    CTcpClient client;
    EXPECT_EQ(client.Connect(&name), nullptr);
    ASSERT_NE(client.GetMessage(), nullptr);
    EXPECT_STREQ(client.GetMessage(), GetParam().expectMessage);
    // The client is still alive here, so a socket it merely held on to would be counted too.
    EXPECT_EQ(OpenDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpClientFailIntegration,
    testing::Values(FailCase{"Refused", "tcp://127.0.0.1:" + std::to_string(RefusingPort()),
                             "Can not connect to CServer"},
                    // Host names are not resolved.
                    FailCase{"HostName", "tcp://localhost:" + std::to_string(RefusingPort()),
                             "Can not connect to CServer"},
                    FailCase{"EmptyHost", "tcp://:" + std::to_string(RefusingPort()),
                             "Can not connect to CServer"}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.name; });

TEST(TcpClientIntegration, SilentPeerTimesOut) {
    // With a backlog of 0 one queued connection fills the accept queue; the peer then
    // drops further handshakes and the connect hangs until the client's time-out.
    Listener listener(0);
    // Non-blocking, so the connect below returns at once and its result can be ignored; the poll
    // tells when the handshake is done.
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener.Port()));
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The listener turns readable once the filler sits in the accept queue. Without this wait the
    // client might take the slot itself and connect.
    pollfd queued{listener.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&queued, 1, 20000), 1);
    CServiceName name(listener.Location().c_str());
    CTcpClient client;
    EXPECT_EQ(client.Connect(&name), nullptr);
    ASSERT_NE(client.GetMessage(), nullptr);
    EXPECT_STREQ(client.GetMessage(), "Can not connect to CServer due to timeout");
    close(filler);
}

struct MisuseCase {
    const char* name;
    std::string location;
    const char* expectMessage;
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class TcpClientMisuseIntegration : public testing::TestWithParam<MisuseCase> {};

TEST_P(TcpClientMisuseIntegration, RaisesADesignErrorAndKeepsNoSocket) {
    const int before = OpenDescriptors();
    CServiceName name(GetParam().location.c_str());
    CTcpClient client;
    try {
        // Connect should throw before delete has anything to free; if it does return a channel, it
        // is freed and the test fails on the next line.
        delete client.Connect(&name);
        ADD_FAILURE() << "no error";
    } catch (const CDesignError& e) {
        EXPECT_STREQ(e.GetMsg(), GetParam().expectMessage);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// The udp case has a valid port, so only its scheme can be refused. 70001 would become 4465 if cut
// to 16 bits, so the range has to be checked on the full number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TcpClientMisuseIntegration,
    testing::Values(MisuseCase{"OtherScheme", "udp://127.0.0.1:7001",
                               "Can not connect to none tcp service"},
                    MisuseCase{"BareScheme", "tcp", "Invalid port"},
                    MisuseCase{"MissingPort", "tcp://127.0.0.1", "Invalid port"},
                    MisuseCase{"PortZero", "tcp://127.0.0.1:0", "Invalid port"},
                    MisuseCase{"PortTooLarge", "tcp://127.0.0.1:70001", "Invalid port"}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return info.param.name; });

}  // namespace
