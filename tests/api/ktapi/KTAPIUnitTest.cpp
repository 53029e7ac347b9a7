// Parts of the connection core that need no front.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "kernel/ConnectionEvents.h"
#include "ktapi/KTAPI.h"
#include "ktapi/TradeImp.h"
#include "session/SessionControl.h"

namespace {

struct TReasonCase {
    const char* m_Name;
    int m_Code;
    const char* m_Text;  // GBK
};

void PrintTo(const TReasonCase& c, std::ostream* os) { *os << c.m_Name; }

// "连接断开," and the cause; any other code in hex after a full-width comma.
const TReasonCase kReasons[] = {
    {"WriteError", EVT_WriteError, "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xD0\xB4\xB4\xED\xCE\xF3"},
    {"HeartbeatTimeout", EVT_HeartbeatTimeout,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xBD\xD3\xCA\xD5\xD0\xC4\xCC\xF8\xB3\xAC\xCA\xB1"},
    {"HeartbeatSendFailed", EVT_HeartbeatSendFailed,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB7\xA2\xCB\xCD\xD0\xC4\xCC\xF8\xCA\xA7\xB0\xDC"},
    {"BadFMPFrame", EVT_BadFMPFrame,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
     "FMP\xB1\xA8\xCE\xC4"},
    {"BadFTCPPackage", EVT_BadFTCPPackage,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
     "FTCP\xB1\xA8\xCE\xC4"},
    {"ChannelFailed", EVT_ChannelFailed,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA\xA3\xAC\xB7\xB5\xBB\xD8\xB4\xFA\xC2\xEB=ffffffff"},
    {"OtherCode", 0x1234,
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA\xA3\xAC\xB7\xB5\xBB\xD8\xB4\xFA\xC2\xEB=00001234"},
};

class DisconnectReason : public ::testing::TestWithParam<TReasonCase> {};

TEST_P(DisconnectReason, TextOfTheCode) {
    char text[CSessionControl::kReasonSize];
    CSessionControl::FormatReason(GetParam().m_Code, text, sizeof(text));
    EXPECT_STREQ(GetParam().m_Text, text);
}

INSTANTIATE_TEST_SUITE_P(, DisconnectReason, ::testing::ValuesIn(kReasons),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// An address that no interface holds (an unbound socket reads as 0.0.0.0)
// has no hardware address: the text stays empty instead of six zero pairs.
TEST(LocalAddress, AddressOfNoInterfaceLeavesMacEmpty) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    char mac[CTradeImp::kTextLength] = {};
    char ip[CTradeImp::kTextLength] = {};
    EXPECT_EQ(0, CTradeImp::GetLocalAddress(fd, mac, ip));
    EXPECT_STREQ("0.0.0.0", ip);
    EXPECT_STREQ("", mac);
    close(fd);
}

TEST(LocalAddress, LoopbackHasZeroHardwareAddress) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)));
    char mac[CTradeImp::kTextLength] = {};
    char ip[CTradeImp::kTextLength] = {};
    CTradeImp::GetLocalAddress(fd, mac, ip);
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_STREQ("00-00-00-00-00-00", mac);
    close(fd);
}

// A descriptor that is no socket: both texts stay as the caller left them.
TEST(LocalAddress, UnreadableAddressLeavesBothTexts) {
    char mac[CTradeImp::kTextLength] = "keep";
    char ip[CTradeImp::kTextLength] = "keep";
    EXPECT_EQ(0, CTradeImp::GetLocalAddress(-1, mac, ip));
    EXPECT_STREQ("keep", ip);
    EXPECT_STREQ("keep", mac);
    EXPECT_EQ(0, CTradeImp::GetLocalAddress(-1, nullptr, ip));
}

// Beyond the last entry the list keeps what it has instead of wrapping to
// an empty ring.
TEST(FrontList, MoreFrontsThanEntriesKeepsTheFirst) {
    CTradeImp imp;
    for (int i = 0; i < CTradeImp::kMaxFronts + 5; ++i) imp.SetService("127.0.0.1", 1000 + i);
    EXPECT_EQ(CTradeImp::kMaxFronts, imp.GetFrontCount());
    EXPECT_EQ(1000, imp.GetFront(0).m_nPort);
}

TEST(FrontList, LongHostIsCutAndTerminated) {
    CTradeImp imp;
    imp.SetService("123.123.123.123.99999", 1);
    EXPECT_STREQ("123.123.123.123.", imp.GetFront(0).m_szHost);
    imp.SetService(nullptr, 2);
    EXPECT_STREQ("", imp.GetFront(1).m_szHost);
}

TEST(FrontList, ConnectWithoutFrontsReportsNoFront) {
    CTradeImp imp;
    EXPECT_EQ(ERR_NoFront, imp.Connect());
}

}  // namespace
