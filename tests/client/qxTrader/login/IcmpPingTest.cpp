// The round-trip time to a server: the ICMP echo where the system allows it, else the TCP
// connect time to the server's port.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "LoginTestSupport.h"
#include "login/IcmpPing.h"

namespace {

using logintest::CListeningPort;
using logintest::ClosedPort;

TEST(IcmpPingTest, TheHostIsTheTextBeforeTheFirstColon) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"10.1.1.1:41205", "10.1.1.1"},
        {"10.1.1.1", "10.1.1.1"},
        {"host.example:1:2", "host.example"},
        {":7001", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CIcmpPing::HostOf(c.address), c.host) << c.address;
}

TEST(IcmpPingIntegration, TheConnectTimeAnswersForAListeningPortOnly) {
    CListeningPort listening;
    ASSERT_GT(listening.Port(), 0);
    const std::string open = "127.0.0.1:" + std::to_string(listening.Port());
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    const struct {
        std::string address;
        bool answered;
    } cases[] = {
        {open, true},
        {closed, false},
        {"127.0.0.1", false},                  // no port to connect to
        {std::string(64, 'h') + ":1", false},  // a host longer than its buffer
    };
    CIcmpPing ping(false);
    ASSERT_TRUE(ping.IsReady());
    EXPECT_EQ(ping.Mode(), CIcmpPing::PING_TCP);
    for (const auto& c : cases) {
        const int result = ping.Ping(c.address);
        if (c.answered)
            EXPECT_GE(result, 0) << c.address;
        else
            EXPECT_EQ(result, -1) << c.address;
    }
}

TEST(IcmpPingIntegration, TheSystemsChoiceAnswersForTheLoopbackHost) {
    CListeningPort listening;
    CIcmpPing ping;
    // The echo answers for the host whatever the port; the connect form needs the listener.
    EXPECT_GE(ping.Ping("127.0.0.1:" + std::to_string(listening.Port())), 0)
        << (ping.Mode() == CIcmpPing::PING_ICMP ? "ICMP echo" : "TCP connect");
    const int closed = ping.Ping("127.0.0.1:" + std::to_string(ClosedPort()));
    if (ping.Mode() == CIcmpPing::PING_ICMP)
        EXPECT_GE(closed, 0);
    else
        EXPECT_EQ(closed, -1);
}

TEST(IcmpPingIntegration, AStopFlagEndsThePingAtOnce) {
    CListeningPort listening;
    std::atomic<bool> stop{true};
    CIcmpPing ping(false);
    EXPECT_EQ(ping.Ping("127.0.0.1:" + std::to_string(listening.Port()), &stop), -1);
}

}  // namespace
