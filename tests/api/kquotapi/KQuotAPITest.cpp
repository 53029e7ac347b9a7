// The quote library through its public class, against the loopback test front.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../ktapi/KTAPITestUtil.h"
#include "ExpressSender.h"
#include "ExpressTestUtil.h"
#include "TestFront.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"
#include "kernel/GuardedReactor.h"
#include "kquotapi/KQuotAPI.h"

namespace {

using ktapitest::CWorkFolder;
using ktapitest::kWaitLimit;
using ktapitest::LoginRecord;
using ktapitest::Text;

constexpr const char* kContract = "au2612";

// Every callback as one line, in arrival order; quotes are kept whole.
class CQuotHost : public CKQuotAPI, public ktapitest::CEventLines {
  public:
    void onConnect() override { Add("connect"); }
    void onChannelLost(char* reason) override { Add("lost " + Text(reason)); }
    int onInvalidPackage(unsigned tid, unsigned short series, unsigned, unsigned short,
                         unsigned short, char*) override {
        Add("invalid tid=" + std::to_string(tid) + " series=" + std::to_string(series));
        return 0;
    }
    int onRspTraderLogin(int id, CKTRspMsg* m, CKTTraderLoginRsp*, bool f, bool l) override {
        Add("login " + Reply(id, m, f, l));
        return 0;
    }
    int onRspSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        Add("sub rec=" + (r ? Text(r->StartContractID) : "null") + " " + Reply(id, m, f, l));
        return 0;
    }
    int onRspUnSubQuot(int id, CKTMBLQuotReq* r, CKTRspMsg* m, bool f, bool l) override {
        Add("unsub rec=" + (r ? Text(r->StartContractID) : "null") + " " + Reply(id, m, f, l));
        return 0;
    }
    int onQuot(CKTQuot* q, bool f, bool l) override {
        {
            std::lock_guard<std::mutex> lock(m_QuoteMutex);
            if (q != nullptr) m_Quotes.push_back(*q);
        }
        Add("quot " + (q ? Text(q->ContractID) : "null") + Flags(f, l));
        return 0;
    }
    int OnRtnExpressConnect(int code, const char*) override {
        Add("express " + std::to_string(code));
        return 0;
    }

    std::vector<CKTQuot> Quotes() const {
        std::lock_guard<std::mutex> lock(m_QuoteMutex);
        return m_Quotes;
    }

  private:
    mutable std::mutex m_QuoteMutex;
    std::vector<CKTQuot> m_Quotes;
};

CBook QuoteBook() {
    CBook book = ktapitest::TestBook();
    TBookContract gold;
    std::strncpy(gold.m_Record.ContractID, kContract, sizeof(gold.m_Record.ContractID) - 1);
    std::strncpy(gold.m_Record.ContractName, "gold", sizeof(gold.m_Record.ContractName) - 1);
    gold.m_Record.ExchangID = 'S';
    gold.m_dPrice = 450.0;
    book.m_Contracts.push_back(gold);
    return book;
}

CKTMBLQuotReq SubRecord(const char* contract) {
    CKTMBLQuotReq req;
    req.ExchangID = 'S';
    std::strncpy(req.StartContractID, contract, sizeof(req.StartContractID) - 1);
    std::strncpy(req.EndContractID, contract, sizeof(req.EndContractID) - 1);
    return req;
}

void AddFront(CKQuotAPI& api, int port) {
    char host[] = "127.0.0.1";
    api.SetService(host, port);
}

// A started front, a working folder of its own, and helpers to bring a host
// to the logged-in state.
class KQuotAPIIntegration : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_Front.Start(0)); }
    void TearDown() override { m_Front.Stop(); }

    // Connects and logs the host in as T001.
    void LogIn(CQuotHost& host, bool logPackages = false) {
        AddFront(host, m_Front.GetPort());
        ASSERT_EQ(0, host.InitAPI(logPackages, false));
        ASSERT_TRUE(host.WaitFor("connect"));
        CKTTraderLoginReq login = LoginRecord("T001");
        ASSERT_EQ(0, host.ReqTraderLogin(1, &login));
        ASSERT_TRUE(host.WaitFor("login id=1 msg=0"));
    }

    // Waits until the front has taken n Ready packages: what it pushes after
    // that reaches their flows.
    bool WaitForReady(std::size_t n) const {
        return m_Front.WaitForReceived([n](const std::vector<TReceivedPackage>& all) {
            std::size_t count = 0;
            for (const auto& p : all) count += p.Tid() == TID_ReqReady ? 1 : 0;
            return count >= n;
        });
    }

    // The Ready packages the front received: each one's dissemination fields.
    std::vector<std::vector<TDissemination>> ReadyFields() const {
        std::vector<std::vector<TDissemination>> out;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            if (p.Tid() != TID_ReqReady) continue;
            std::vector<TDissemination>& fields = out.emplace_back();
            CFldDissemination d;
            for (int i = 0; p.GetField(d, i); ++i) fields.push_back(d.m_Record);
        }
        return out;
    }

    CWorkFolder m_Folder;
    CTestFront m_Front{QuoteBook()};
};

TEST_F(KQuotAPIIntegration, SubscribedQuotesArriveDecoded) {
    CQuotHost host;
    LogIn(host);
    ASSERT_EQ(0, host.Ready(0, 0));
    CKTMBLQuotReq sub = SubRecord(kContract);
    ASSERT_EQ(0, host.SubQuot(7, &sub));
    // The subscription answer hands the request record before the message.
    ASSERT_TRUE(host.WaitFor("sub "));
    EXPECT_EQ(host.EventsFrom("sub "),
              std::vector<std::string>{"sub rec=au2612 id=7 msg=0 first=1 last=1"});
    ASSERT_TRUE(m_Front.WaitForReceived([](const std::vector<TReceivedPackage>& all) {
        for (const auto& p : all)
            if (p.Tid() == TID_ReqSubQuot) return true;
        return false;
    }));
    for (const TReceivedPackage& p : m_Front.GetReceived()) {
        if (p.Tid() != TID_ReqSubQuot) continue;
        EXPECT_EQ(7, p.RequestId());
        EXPECT_EQ('S', p.UpMarketID());
        CFldMBLQuotReq field;
        ASSERT_TRUE(p.GetField(field));
        EXPECT_STREQ(kContract, field.m_Record.StartContractID);
        EXPECT_STREQ(kContract, field.m_Record.EndContractID);
    }

    m_Front.SetPrice(kContract, 451.5);
    ASSERT_TRUE(host.WaitFor("quot au2612"));
    const std::vector<CKTQuot> quotes = host.Quotes();
    ASSERT_FALSE(quotes.empty());
    const CKTQuot& q = quotes.back();
    EXPECT_STREQ(kContract, q.ContractID);
    EXPECT_STREQ("gold", q.ContractName);
    EXPECT_EQ('S', q.ExchangID);
    EXPECT_STREQ("20261221", q.TradeDate);
    EXPECT_DOUBLE_EQ(451.5, q.LastPrice);
    EXPECT_EQ(host.EventsFrom("quot").back(), "quot au2612 first=1 last=1");

    // Unsubscribing is answered record first as well.
    ASSERT_EQ(0, host.UnSubQuot(8, &sub));
    ASSERT_TRUE(host.WaitFor("unsub "));
    EXPECT_EQ(host.EventsFrom("unsub "),
              std::vector<std::string>{"unsub rec=au2612 id=8 msg=0 first=1 last=1"});
    host.Stop();
}

TEST_F(KQuotAPIIntegration, RequestsAreCheckedBeforeTheyGo) {
    CQuotHost idle;
    CKTMBLQuotReq sub = SubRecord(kContract);
    EXPECT_EQ(ERR_NotInitialized, idle.SubQuot(1, &sub));
    EXPECT_EQ(ERR_NotInitialized, idle.Ready(0, 0));

    CQuotHost unconnected;
    unconnected.SetService(nullptr, ktapitest::DeadPort());
    ASSERT_EQ(0, unconnected.InitAPI(false, false));
    EXPECT_EQ(ERR_NotConnected, unconnected.UnSubQuot(1, &sub));

    CQuotHost host;
    AddFront(host, m_Front.GetPort());
    ASSERT_EQ(0, host.InitAPI(false, false));
    ASSERT_TRUE(host.WaitFor("connect"));
    EXPECT_EQ(ERR_NotLoggedIn, host.SubQuot(1, &sub));
    EXPECT_EQ(ERR_NotLoggedIn, host.Ready(0, 0));
    // The number names files: one that could leave the folder is refused.
    CKTTraderLoginReq bad = LoginRecord("../T001");
    EXPECT_EQ(ERR_InvalidTraderNo, host.ReqTraderLogin(1, &bad));
    CKTTraderLoginReq login = LoginRecord("T001");
    ASSERT_EQ(0, host.ReqTraderLogin(2, &login));
    ASSERT_TRUE(host.WaitFor("login id=2 msg=0"));
    EXPECT_EQ(ERR_AlreadyLoggedIn, host.ReqTraderLogin(3, &login));
    unconnected.Stop();
    host.Stop();
}

TEST_F(KQuotAPIIntegration, OnlyQuoteFilesAndTheQuoteVersionLine) {
    {
        CQuotHost host;
        LogIn(host, true);
        ASSERT_EQ(0, host.Ready(1, 1));
        host.Stop();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QUOTE_HOSTDATET001.dat", "QUOTE_MARKETT001.dat",
                                               "QUOTE_PRIVATET001.dat", "TradeAPIPackage.txt"}));
    std::ifstream log(m_Folder.Path() / "TradeAPIPackage.txt");
    std::string first;
    std::getline(log, first);
    EXPECT_TRUE(first.ends_with("[4.7.0.830]")) << first;
    // The quote login goes out as the host filled it: nothing is stamped in.
    for (const TReceivedPackage& p : m_Front.GetReceived()) {
        if (p.Tid() != TID_ReqTraderLogin) continue;
        CFldTraderLoginReq field;
        ASSERT_TRUE(p.GetField(field));
        EXPECT_STREQ("", field.m_Record.IP);
        EXPECT_STREQ("", field.m_Record.AppVersion);
    }
}

// A multicast group and port of the test's own.
class KQuotAPIGroupIntegration : public KQuotAPIIntegration {
  protected:
    void SetUp() override {
        KQuotAPIIntegration::SetUp();
        m_nPort = m_Probe.Port();
        m_Group = expresstest::GroupFor(m_nPort);
        m_Probe.Release();
    }

    expresstest::PortProbe m_Probe;
    int m_nPort = 0;
    std::string m_Group;
};

// The multicast channel: the front sends its frames to the group too.
class KQuotAPIMultiCastIntegration : public KQuotAPIGroupIntegration {
  protected:
    void SetUp() override {
        KQuotAPIGroupIntegration::SetUp();
        ASSERT_TRUE(m_Front.SetMultiCast(m_Group, m_nPort));
    }
    std::string Address() const {
        return "MlCast://127.0.0.1$" + m_Group + ":" + std::to_string(m_nPort);
    }
    void SetMultiCast(CQuotHost& host) {
        std::string address = Address();
        host.SetMultiCastAddr(address.data(), 0, nullptr);
    }
    // One datagram of the given bytes to the group, out of the loopback.
    void SendDatagram(const std::string& bytes) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr local{};
        inet_pton(AF_INET, "127.0.0.1", &local);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        inet_pton(AF_INET, m_Group.c_str(), &to.sin_addr);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    }
    // Pushes prices until the host has `n` quotes; each push may be lost once
    // while the group is joined.
    bool PushUntil(CQuotHost& host, int n, double price) {
        for (int i = 0; i < 200 && host.Count("quot ") < n; ++i) {
            m_Front.SetPrice(kContract, price);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return host.Count("quot ") >= n;
    }
    bool LogHas(const std::string& text) const {
        for (int i = 0; i < 500; ++i) {
            std::ifstream log(m_Folder.Path() / "TradeAPIPackage.txt");
            std::string line;
            while (std::getline(log, line))
                if (line.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(KQuotAPIMultiCastIntegration, ReadySendsOneQuoteStreamFieldAndQuotesComeFromTheGroup) {
    CQuotHost host;
    SetMultiCast(host);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(0, 0));
    ASSERT_TRUE(m_Front.WaitForReceived([](const std::vector<TReceivedPackage>& all) {
        for (const auto& p : all)
            if (p.Tid() == TID_ReqReady) return true;
        return false;
    }));
    const auto ready = ReadyFields();
    ASSERT_EQ(1u, ready.size());
    ASSERT_EQ(1u, ready[0].size());
    EXPECT_EQ(0, ready[0][0].ExchangID);
    EXPECT_EQ(5, ready[0][0].SeqSeries);
    EXPECT_EQ(0, ready[0][0].StorageSeqNo);

    // No market flow was asked for on TCP: the quotes are the group's.
    ASSERT_TRUE(PushUntil(host, 1, 452.0));
    const std::vector<CKTQuot> quotes = host.Quotes();
    EXPECT_STREQ(kContract, quotes.back().ContractID);
    EXPECT_DOUBLE_EQ(452.0, quotes.back().LastPrice);
    host.Stop();
}

TEST_F(KQuotAPIMultiCastIntegration, AChannelThatCannotOpenFailsReadyUntilItCan) {
    CQuotHost host;
    // Not a multicast group: the join fails.
    std::string unicast = "MlCast://127.0.0.1$10.1.2.3:" + std::to_string(m_nPort);
    host.SetMultiCastAddr(unicast.data(), 0, nullptr);
    LogIn(host);
    EXPECT_EQ(ERR_MultiCastSubscribe, host.Ready(0, 0));
    EXPECT_TRUE(ReadyFields().empty());
    // The mutex was released on that path, and a later address replaces it.
    SetMultiCast(host);
    ASSERT_EQ(0, host.Ready(0, 0));
    ASSERT_TRUE(WaitForReady(1));
    EXPECT_TRUE(PushUntil(host, 1, 452.5));
    host.Stop();
}

TEST_F(KQuotAPIMultiCastIntegration, AnEmptyDatagramEndsOnlyTheMultiCastChannel) {
    CQuotHost host;
    SetMultiCast(host);
    LogIn(host, true);
    ASSERT_EQ(0, host.Ready(0, 0));
    ASSERT_TRUE(PushUntil(host, 1, 452.0));

    // Anyone on the network can send this.
    SendDatagram(std::string());
    ASSERT_TRUE(LogHas("MlCast channel lost"));
    EXPECT_EQ(0, host.Count("lost"));
    EXPECT_EQ(0, host.Count("invalid"));

    // The TCP connection and the login are untouched.
    CKTMBLQuotReq sub = SubRecord(kContract);
    ASSERT_EQ(0, host.SubQuot(9, &sub));
    ASSERT_TRUE(host.WaitFor("sub rec=au2612 id=9 msg=0"));
    EXPECT_EQ(1, m_Front.GetAcceptedCount());

    // The next Ready opens the channel again.
    const int before = host.Count("quot ");
    ASSERT_EQ(0, host.Ready(0, 0));
    EXPECT_TRUE(PushUntil(host, before + 1, 453.0));
    host.Stop();
}

TEST_F(KQuotAPIMultiCastIntegration, DialogAndPrivatePackagesFromTheGroupAreDropped) {
    CQuotHost host;
    SetMultiCast(host);
    LogIn(host, true);
    ASSERT_EQ(0, host.Ready(0, 0));
    ASSERT_TRUE(PushUntil(host, 1, 452.0));

    // A forged login answer (dialog) and a package on the private flow.
    for (unsigned short series : {1, 3}) {
        CFTCPPackage package;
        package.AllocBuffer(FMP_MAX_FRAME);
        package.PreparePackage(TID_RspTraderLogin, 1, series, 'S');
        CFldRspMsg msg;
        package.AddField(&msg);
        ASSERT_EQ(0, package.EncodeHeader());
        ASSERT_EQ(0, CFMPPackage::MakeFrame(&package));
        SendDatagram(std::string(package.Address(), package.Length()));
    }
    // A quote behind them still comes, so they were read, and dropped.
    const int before = host.Count("quot ");
    ASSERT_TRUE(PushUntil(host, before + 1, 454.0));
    EXPECT_EQ(1, host.Count("login"));
    EXPECT_EQ(0, host.Count("invalid"));
    EXPECT_EQ(0, host.Count("lost"));
    host.Stop();
}

// The express feed: a sender of express datagrams to the group.
class KQuotAPIExpressIntegration : public KQuotAPIGroupIntegration {
  protected:
    void SetUp() override {
        KQuotAPIGroupIntegration::SetUp();
        ASSERT_TRUE(m_Sender.Open(m_Group.c_str(), m_nPort));
    }
    std::string Address(const char* interfaceText) const {
        return std::string("udp://") + interfaceText + "$" + m_Group + ":" +
               std::to_string(m_nPort);
    }

    CExpressSender m_Sender;
};

TEST_F(KQuotAPIExpressIntegration, TheFirstExpressAddressWins) {
    CQuotHost host;
    std::string good = Address("127.0.0.1");
    std::string unreachable = Address("192.0.2.1");
    host.SetMultiCastAddr(good.data(), 1, nullptr);
    host.SetMultiCastAddr(unreachable.data(), 2, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(host.WaitFor("express "));
    EXPECT_EQ(host.EventsFrom("express "), std::vector<std::string>{"express 0"});
    // A second Ready leaves the running receiver alone.
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(WaitForReady(2));
    EXPECT_EQ(1, host.Count("express "));
    host.Stop();
}

TEST_F(KQuotAPIExpressIntegration, SnapshotsStartFromTheMarketFlowQuote) {
    CQuotHost host;
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 1, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(host.WaitFor("express 0"));
    ASSERT_TRUE(WaitForReady(1));
    m_Front.SetPrice(kContract, 451.5);
    ASSERT_TRUE(host.WaitFor("quot au2612", 1));
    // The market flow's quote seeds the contract; a datagram then updates the
    // whole quote.
    for (int tag = 2; tag < 100 && host.Count("quot ") < 2; ++tag) {
        m_Sender.Begin(1, static_cast<std::uint8_t>(tag));
        m_Sender.AddContract(kContract, "10:00:01");
        m_Sender.AddMatch(461.0, 12, 5500.0, 6.0);
        ASSERT_TRUE(m_Sender.Send());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(host.Count("quot "), 2);
    const CKTQuot updated = host.Quotes().back();
    EXPECT_STREQ(kContract, updated.ContractID);
    EXPECT_STREQ("gold", updated.ContractName);  // from the market flow's quote
    EXPECT_DOUBLE_EQ(461.0, updated.LastPrice);  // from the datagram
    EXPECT_EQ(12u, static_cast<unsigned>(updated.MatchTotQty));
    host.Stop();
}

// Counts the express increments; may stop its own object from inside one.
class CIncrementHost : public CQuotHost {
  public:
    std::atomic<int> m_nIncrements{0};
    std::atomic<bool> m_bStopInside{false};
    std::atomic<bool> m_bStoppedInside{false};
    int OnQuotIncrement(CKTQuot*, unsigned) override {
        ++m_nIncrements;
        if (m_bStopInside.exchange(false)) {
            Stop();
            m_bStoppedInside = true;
        }
        return 0;
    }
};

// Sends new increments to the group until it is destroyed.
class CIncrementFeed {
  public:
    explicit CIncrementFeed(CExpressSender& sender)
        : m_Thread([this, &sender] {
              for (unsigned tag = 1; !m_bDone; ++tag) {
                  sender.Begin(1, static_cast<std::uint8_t>(tag));
                  sender.AddContract(kContract, "10:00:00");
                  sender.AddMatch(460.0 + tag % 7, tag, 1.0, 1.0);
                  sender.Send();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~CIncrementFeed() {
        m_bDone = true;
        m_Thread.join();
    }

  private:
    std::atomic<bool> m_bDone{false};
    std::thread m_Thread;
};

TEST_F(KQuotAPIExpressIntegration, NoExpressCallbackComesAfterStop) {
    CIncrementHost host;
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 2, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    CIncrementFeed feed(m_Sender);
    for (int i = 0; i < 1000 && host.m_nIncrements < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(host.m_nIncrements.load(), 3);
    host.Stop();
    const int seen = host.m_nIncrements;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen, host.m_nIncrements.load());
}

TEST_F(KQuotAPIExpressIntegration, StopFromAnExpressCallbackThenDelete) {
    auto host = std::make_unique<CIncrementHost>();
    std::string address = Address("127.0.0.1");
    host->SetMultiCastAddr(address.data(), 2, nullptr);
    LogIn(*host);
    host->m_bStopInside = true;
    ASSERT_EQ(0, host->Ready(2, 2));
    CIncrementFeed feed(m_Sender);
    for (int i = 0; i < 1000 && !host->m_bStoppedInside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(host->m_bStoppedInside.load());
    // The receiver's thread ends after that callback; deleting joins it.
    host.reset();
}

// Counts how many quote callbacks of any host run at once.
std::atomic<int> g_Inside{0};
std::atomic<int> g_MaxInside{0};

class COverlapHost : public CQuotHost {
  public:
    int onQuot(CKTQuot* q, bool f, bool l) override {
        const int now = ++g_Inside;
        int seen = g_MaxInside.load();
        while (now > seen && !g_MaxInside.compare_exchange_weak(seen, now)) {
        }
        // Widen the window in which another callback could come in.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --g_Inside;
        return CQuotHost::onQuot(q, f, l);
    }
};

TEST_F(KQuotAPIIntegration, TwoObjectsNeverRunQuoteCallbacksAtOnce) {
    COverlapHost first;
    COverlapHost second;
    for (COverlapHost* host : {&first, &second}) {
        LogIn(*host);
        ASSERT_EQ(0, host->Ready(2, 2));
    }
    ASSERT_TRUE(WaitForReady(2));
    constexpr int kPushes = 300;
    for (int i = 0; i < kPushes; ++i) m_Front.SetPrice(kContract, 400.0 + i);
    ASSERT_TRUE(first.WaitFor("quot ", kPushes));
    ASSERT_TRUE(second.WaitFor("quot ", kPushes));
    EXPECT_EQ(1, g_MaxInside.load());
    first.Stop();
    second.Stop();
}

// The host calls a request from onQuot while another thread calls Ready: the
// express join that Ready causes reports through the callback lock, so Ready
// must not hold the API mutex meanwhile.
class CRequestingHost : public CQuotHost {
  public:
    std::promise<void> m_InQuot;
    std::atomic<bool> m_bFirst{true};
    std::atomic<int> m_nSubResult{-1};
    int onQuot(CKTQuot* q, bool f, bool l) override {
        if (m_bFirst.exchange(false)) {
            m_InQuot.set_value();
            // Long enough for the other thread to be inside Ready.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            CKTMBLQuotReq sub = SubRecord(kContract);
            m_nSubResult = SubQuot(11, &sub);
        }
        return CQuotHost::onQuot(q, f, l);
    }
};

TEST_F(KQuotAPIIntegration, ReadyCallsBackWithoutTheApiMutex) {
    CRequestingHost host;
    // An interface that is not on this host: every join fails and is reported.
    char express[] = "udp://192.0.2.1$239.202.1.1:45111";
    host.SetMultiCastAddr(express, 1, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(host.WaitFor("express -1"));
    ASSERT_TRUE(WaitForReady(1));
    m_Front.SetPrice(kContract, 455.0);
    ASSERT_EQ(std::future_status::ready,
              host.m_InQuot.get_future().wait_for(std::chrono::seconds(20)));
    auto ready = std::async(std::launch::async, [&] { return host.Ready(2, 2); });
    if (ready.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fputs("Ready and onQuot wait for each other\n", stderr);
        std::_Exit(1);
    }
    EXPECT_EQ(0, ready.get());
    EXPECT_EQ(0, host.m_nSubResult.load());
    EXPECT_EQ(2, host.Count("express -1"));
    host.Stop();
}

class CThrowingHost : public CQuotHost {
  public:
    int onQuot(CKTQuot*, bool, bool) override { throw std::runtime_error("host failed"); }
};

// In the child: a front and a host whose onQuot throws, in the given folder.
[[noreturn]] void RunThrowingHost(const std::string& folder) {
    if (chdir(folder.c_str()) != 0) std::_Exit(2);
    CTestFront front(QuoteBook());
    if (!front.Start(0)) std::_Exit(3);
    CThrowingHost host;
    AddFront(host, front.GetPort());
    host.InitAPI(false, false);
    host.WaitFor("connect");
    CKTTraderLoginReq login = LoginRecord("T001");
    host.ReqTraderLogin(1, &login);
    host.WaitFor("login");
    host.Ready(0, 0);
    for (int i = 0; i < 400; ++i) {
        front.SetPrice(kContract, 456.0 + i);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::_Exit(0);  // the guard did not end the process
}

// A death test runs its body again in a new process: the marker goes to a
// folder named after the test, in the suite's working folder.
TEST(KQuotAPIDeathTest, AThrowingOnQuotEndsTheProcessWithOneAndLeavesTheMarker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = std::filesystem::absolute("quot-death-throwing-onquot");
    const std::filesystem::path marker = folder / CGuardedReactor::kMarkerFile;
    std::filesystem::create_directories(folder);
    std::filesystem::remove(marker);
    EXPECT_EXIT(RunThrowingHost(folder.string()), testing::ExitedWithCode(1), "");
    struct stat info {};
    ASSERT_EQ(0, stat(marker.c_str(), &info));
    EXPECT_EQ(0, info.st_size);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
