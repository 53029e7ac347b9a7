// Fronts, connect and reconnect, disconnect reasons and the connection's
// local address, against the loopback test front.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "KTAPITestUtil.h"
#include "common/SilentFront.h"
#include "common/WaitUntil.h"
#include "kernel/FMPProtocol.h"
#include "records/FieldCatalogue.h"
#include "kernel/Reactor.h"
#include "ktapi/TradeImp.h"

using namespace ktapitest;
using qxtest::CFullListener;
using qxtest::HandshakesTo;

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Two dead ports and the live front: one pass connects, whatever front it
// starts with, and the package log shows the version and one line per try.
TEST(KTAPIConnectIntegration, RingWithDeadFrontsConnectsOnceAndLogsEachTry) {
    CWorkFolder folder;
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    const int dead1 = DeadPort();
    const int dead2 = DeadPort();
    {
        CRecordingApi api;
        CStopGuard stop(api);
        AddFront(api, dead1);
        AddFront(api, front.GetPort());
        AddFront(api, dead2);
        ASSERT_EQ(0, api.InitAPI(true, false));
        ASSERT_TRUE(api.WaitFor("connect"));
        // A full round trip later there is still one connection.
        CKTTraderLoginReq req = LoginRecord("T001");
        ASSERT_EQ(0, api.ReqTraderLogin(1, &req));
        ASSERT_TRUE(api.WaitFor("login"));
        EXPECT_EQ(1, api.Count("connect"));
        EXPECT_EQ(1, front.GetAcceptedCount());
        api.Stop();
    }
    front.Stop();

    const std::vector<std::string> lines = ReadLines(folder.Path() / "TradeAPIPackage.txt");
    ASSERT_FALSE(lines.empty());
    const std::string stamp = R"(\d{4}:\d\d:\d\d:\d\d:)";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + R"(\[4\.7\.0\.720\])"))) << lines[0];
    const std::regex attempt(stamp + R"(\[tcp://127\.0\.0\.1:(\d+) Connect (success|Failed)!\])");
    std::set<int> failed;
    int successes = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, attempt)) continue;
        const int port = std::stoi(m[1]);
        if (m[2] == "success") {
            EXPECT_EQ(front.GetPort(), port);
            EXPECT_EQ(0, successes++) << "a second success line";
        } else {
            EXPECT_EQ(0, successes) << "a failed try after the success";
            EXPECT_TRUE(port == dead1 || port == dead2) << line;
            EXPECT_TRUE(failed.insert(port).second) << "a dead front tried twice: " << line;
        }
    }
    EXPECT_EQ(1, successes);
    // The login dump shows no password in the clear.
    for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("secret"));
}

// A second InitAPI with logging starts the log again and starts nothing
// more; Stop and Wait then return.
TEST(KTAPIConnectIntegration, SecondInitAPIEmptiesTheLogAgain) {
    CWorkFolder folder;
    CRecordingApi api;
    CStopGuard stop(api);
    api.Stop();  // nothing to stop yet
    api.Wait();
    ASSERT_EQ(0, api.InitAPI(true, false));
    ASSERT_EQ(0, api.InitAPI(true, true));
    api.Stop();
    api.Wait();
    const std::vector<std::string> lines = ReadLines(folder.Path() / "TradeAPIPackage.txt");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(":[4.7.0.720]"));
    EXPECT_EQ(0, api.Count("connect"));
}

// Fronts whose attempts raise kernel errors (port 0, a port above 65535) are
// failed attempts: the reactor goes on, reaches the live front and, after
// every loss, connects again.
TEST(KTAPIConnectIntegration, KernelErrorInAnAttemptIsAFailedAttempt) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi api;
    CStopGuard stop(api);
    AddFront(api, 0);
    AddFront(api, 70000);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(api.WaitFor("connect", round)) << "round " << round;
        // The API mutex is free again: a request returns.
        CKTOrder order;
        EXPECT_EQ(ERR_NotLoggedIn, api.ReqTraderInsertOrders(1, &order));
        // A round trip, so that the front holds the connection it will close.
        CKTTraderLoginReq req = LoginRecord("T001");
        ASSERT_EQ(0, api.ReqTraderLogin(1, &req));
        ASSERT_TRUE(api.WaitFor("login", round));
        front.CloseConnections();
        ASSERT_TRUE(api.WaitFor("lost", round));
    }
    api.Stop();
    front.Stop();
}

// A request made while the reactor waits for a front's TCP handshake
// returns at once, not connected: the wait does not hold the API mutex. The
// attempt that was waiting is still in its handshake when the request
// returns, and connects once the front has room.
TEST(KTAPIConnectIntegration, RequestDuringAHandshakeReturnsAtOnceNotConnected) {
    CFullListener front;
    ASSERT_TRUE(front.IsFull());
    CRecordingApi api;
    CStopGuard stop(api);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));

    // The kernel offers no event for a handshake that has begun: look for it
    // until it shows, within the usual bound.
    std::set<unsigned long> waiting;
    const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
    while ((waiting = HandshakesTo(front.GetPort())).empty() &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the polling interval
    }
    ASSERT_EQ(1u, waiting.size()) << "no connect attempt in its handshake";

    CKTOrder order;
    EXPECT_EQ(ERR_NotConnected, api.ReqTraderInsertOrders(1, &order));
    EXPECT_EQ(ERR_NotConnected, api.Ready(0, 0));
    // Had the request waited for the attempt, the attempt would be over.
    const std::set<unsigned long> after = HandshakesTo(front.GetPort());
    EXPECT_EQ(1u, after.count(*waiting.begin())) << "the request waited for the handshake";
    EXPECT_EQ(0, api.Count("connect"));

    front.AcceptWaiting();
    ASSERT_TRUE(api.WaitFor("connect"));
    EXPECT_EQ(ERR_NotLoggedIn, api.ReqTraderInsertOrders(2, &order));
}

// A reactor whose steady clock never moves, so its timers never come due: whatever
// connects then was not the connect timer.
class CFrozenClockImp : public CTradeImp {
  protected:
    CReactor* NewReactor() override {
        TReactorClocks clocks;
        clocks.steady = [] { return std::int64_t{1'000'000}; };
        return new CReactor(clocks);
    }
};

// The first connect goes out at once after InitAPI; the timer only spaces later passes.
TEST(KTAPIConnectIntegration, FirstConnectGoesOutWithoutTheTimer) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi host;
    {
        CFrozenClockImp imp;
        CStopGuard stop(imp);
        imp.SetFacade(&host);
        imp.SetService("127.0.0.1", front.GetPort());
        ASSERT_EQ(0, imp.InitAPI(false, false));
        EXPECT_TRUE(host.WaitFor("connect"));
        imp.Stop();
    }
    front.Stop();
}

// A stop while the ring waits for the handshake of a silent front ends that attempt at
// once and tries no other front: nothing of the three is still in its handshake when
// Stop returns, and no attempt was given up as failed (each would have waited its
// whole time-out first).
TEST(KTAPIConnectIntegration, StopDuringAHandshakeEndsItAndTriesNoOtherFront) {
    CWorkFolder folder;
    CFullListener silent[3];
    std::set<int> ports;
    for (const CFullListener& f : silent) {
        ASSERT_TRUE(f.IsFull());
        ports.insert(f.GetPort());
    }
    CRecordingApi api;
    CStopGuard stop(api);
    for (int port : ports) AddFront(api, port);
    ASSERT_EQ(0, api.InitAPI(true, false));

    auto handshakes = [&] {
        std::size_t n = 0;
        for (int port : ports) n += HandshakesTo(port).size();
        return n;
    };
    ASSERT_TRUE(qxtest::WaitUntil([&] { return handshakes() > 0; }, kWaitLimit))
        << "no connect attempt in its handshake";
    auto stopped = std::async(std::launch::async, [&] { api.Stop(); });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(kWaitLimit)) << "Stop hangs";
    EXPECT_EQ(0u, handshakes()) << "a connect is still pending after Stop";
    for (const std::string& line : ReadLines(folder.Path() / "TradeAPIPackage.txt"))
        EXPECT_EQ(std::string::npos, line.find("Connect Failed!")) << line;
    EXPECT_EQ(0, api.Count("connect"));
}

struct TCauseCase {
    const char* m_Name;
    std::function<void(CTestFront&)> m_Cause;
    const char* m_Reason;  // GBK
};

void PrintTo(const TCauseCase& c, std::ostream* os) { *os << c.m_Name; }

const TCauseCase kCauses[] = {
    // "连接断开，返回代码=ffffffff"
    {"PeerClose", [](CTestFront& f) { f.CloseConnections(); },
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA\xA3\xAC\xB7\xB5\xBB\xD8\xB4\xFA\xC2\xEB=ffffffff"},
    // "连接断开,错误的FMP报文"
    {"BadFrame", [](CTestFront& f) { f.SendBadExtensionFrame(); },
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
     "FMP\xB1\xA8\xCE\xC4"},
    // "连接断开,错误的FTCP报文"
    {"BadPackage", [](CTestFront& f) { f.SendWrongContentLength(); },
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xB4\xED\xCE\xF3\xB5\xC4"
     "FTCP\xB1\xA8\xCE\xC4"},
    // "连接断开,接收心跳超时"
    {"Silence", [](CTestFront& f) { f.SetSilent(true); },
     "\xC1\xAC\xBD\xD3\xB6\xCF\xBF\xAA,\xBD\xD3\xCA\xD5\xD0\xC4\xCC\xF8\xB3\xAC\xCA\xB1"},
};

class KTAPIDisconnectIntegration : public ::testing::TestWithParam<TCauseCase> {};

// The implementation object is driven directly here, so that the silence
// time-out can be shortened; the host's callbacks are the same.
TEST_P(KTAPIDisconnectIntegration, CauseGivesItsReasonAndAReconnect) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi host;
    {
        CTradeImp imp;
        CStopGuard stop(imp);
        imp.SetFacade(&host);
        TFMPTimes times;
        times.timerSeconds = 1;
        times.timeoutSeconds = 2;
        imp.SetFMPTimes(times);
        imp.SetService("127.0.0.1", front.GetPort());
        ASSERT_EQ(0, imp.InitAPI(false, false));
        ASSERT_TRUE(host.WaitFor("connect"));
        CKTTraderLoginReq req = LoginRecord("T001");
        ASSERT_EQ(0, imp.ReqTraderLogin(1, &req));
        ASSERT_TRUE(host.WaitFor("login"));

        GetParam().m_Cause(front);
        ASSERT_TRUE(host.WaitFor("connect", 2));
        // The new connection starts logged out.
        CKTOrder order;
        EXPECT_EQ(ERR_NotLoggedIn, imp.ReqTraderInsertOrders(2, &order));
        imp.Stop();
    }
    std::vector<std::string> connection;
    for (const std::string& e : host.Events()) {
        if (e.rfind("lost", 0) == 0 || e == "connect") connection.push_back(e);
    }
    ASSERT_GE(connection.size(), 3u);
    connection.resize(3);
    const std::vector<std::string> expected = {
        "connect", "lost " + std::string(GetParam().m_Reason), "connect"};
    EXPECT_EQ(expected, connection);
    front.Stop();
}

INSTANTIATE_TEST_SUITE_P(, KTAPIDisconnectIntegration, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// A request whose package cannot be written any more is not reported as
// sent. The front closes while the reactor is held in a callback, so the
// library cannot have noticed the loss; the first write after the close may
// still be taken by the socket, a later one fails.
TEST(KTAPIRequestIntegration, RequestWhoseSendFailsIsNotReportedAsSent) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi api;
    CStopGuard stop(api);
    std::vector<int> results;
    api.m_OnLogin = [&] {
        front.CloseConnections();
        for (int i = 0; i < 4000 && front.GetConnectionCount() != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        CKTOrder order;
        for (int i = 0; i < 200; ++i) {
            results.push_back(api.ReqTraderInsertOrders(100 + i, &order));
            if (results.back() != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTTraderLoginReq req = LoginRecord("T001");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &req));
    ASSERT_TRUE(api.WaitFor("lost"));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(ERR_NotConnected, results.back());
    EXPECT_LE(results.size(), 3u) << "requests kept reporting success on a dead connection";
    api.Stop();
    front.Stop();
}

// The login carries the connection's local address and the hardware address
// of its interface (all zeros on loopback), whatever the host put there.
TEST(KTAPIConnectIntegration, LoginCarriesLocalAddressAndHardwareAddress) {
    CTestFront front(TestBook());
    ASSERT_TRUE(front.Start(0));
    CRecordingApi api;
    CStopGuard stop(api);
    AddFront(api, front.GetPort());
    ASSERT_EQ(0, api.InitAPI(false, false));
    ASSERT_TRUE(api.WaitFor("connect"));
    CKTTraderLoginReq req = LoginRecord("T001");
    std::strcpy(req.IP, "10.9.9.9");
    std::strcpy(req.AppSerial, "junk");
    std::strcpy(req.AppVersion, "9.9.9");
    ASSERT_EQ(0, api.ReqTraderLogin(1, &req));
    ASSERT_TRUE(api.WaitFor("login"));
    const std::vector<TReceivedPackage> received = front.GetReceived();
    ASSERT_FALSE(received.empty());
    CFldTraderLoginReq sent;
    ASSERT_TRUE(received[0].GetField(sent));
    EXPECT_STREQ("127.0.0.1", sent.m_Record.IP);
    EXPECT_STREQ("00-00-00-00-00-00", sent.m_Record.AppSerial);
    EXPECT_STREQ("4.2", sent.m_Record.AppVersion);
    EXPECT_STREQ("T001", sent.m_Record.TraderNo);
    EXPECT_STREQ("secret", sent.m_Record.Pwd);
    api.Stop();
    front.Stop();
}

}  // namespace
