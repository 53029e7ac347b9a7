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
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../ktapi/KTAPITestUtil.h"
#include "ExpressSender.h"
#include "QuotExpressTestUtil.h"
#include "TestFront.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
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

// A started front, a working folder of its own, the hosts of the test and
// helpers to bring a host to the logged-in state.
class KQuotAPIIntegration : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_Front.Start(0)); }
    // Every host is stopped before any part of it goes, however the test ended.
    void TearDown() override {
        for (auto& host : m_Hosts) host->Stop();
        m_Hosts.clear();
        m_Front.Stop();
    }

    // A host owned by the test, stopped and deleted when it ends.
    template <class THost = CQuotHost, class... TArgs>
    THost& NewHost(TArgs&&... args) {
        auto host = std::make_unique<THost>(std::forward<TArgs>(args)...);
        THost& made = *host;
        m_Hosts.push_back(std::move(host));
        return made;
    }
    // Stops and deletes one of them now.
    void DeleteHost(CKQuotAPI& host) {
        host.Stop();
        std::erase_if(m_Hosts, [&](const auto& owned) { return owned.get() == &host; });
    }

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
    std::vector<std::unique_ptr<CKQuotAPI>> m_Hosts;
};

TEST_F(KQuotAPIIntegration, SubscribedQuotesArriveDecoded) {
    CQuotHost& host = NewHost();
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
    CQuotHost& idle = NewHost();
    CKTMBLQuotReq sub = SubRecord(kContract);
    EXPECT_EQ(ERR_NotInitialized, idle.SubQuot(1, &sub));
    EXPECT_EQ(ERR_NotInitialized, idle.Ready(0, 0));

    CQuotHost& unconnected = NewHost();
    unconnected.SetService(nullptr, ktapitest::DeadPort());
    ASSERT_EQ(0, unconnected.InitAPI(false, false));
    EXPECT_EQ(ERR_NotConnected, unconnected.UnSubQuot(1, &sub));

    CQuotHost& host = NewHost();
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
        CQuotHost& host = NewHost();
        LogIn(host, true);
        ASSERT_EQ(0, host.Ready(1, 1));
        DeleteHost(host);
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
    // Logs the host in, opens its multicast channel and waits for its first
    // quote from the group.
    void QuoteFromTheGroup(CQuotHost& host, bool logPackages = false) {
        SetMultiCast(host);
        LogIn(host, logPackages);
        ASSERT_EQ(0, host.Ready(0, 0));
        ASSERT_TRUE(PushUntil(host, 1, 452.0));
    }
    // Pushes a price and waits until the host has `n` quotes: the group was
    // joined before Ready returned, so the datagram waits for the channel.
    bool PushUntil(CQuotHost& host, int n, double price) {
        m_Front.SetPrice(kContract, price);
        return host.WaitFor("quot ", n);
    }
    // The package log's lines that hold the text.
    std::vector<std::string> LogLines(const std::string& text) const {
        std::vector<std::string> lines;
        std::ifstream log(m_Folder.Path() / "TradeAPIPackage.txt");
        std::string line;
        while (std::getline(log, line))
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }
    // Waits until the log holds n lines with the text; the log is a file, so
    // it is read again until then.
    bool LogHas(const std::string& text, std::size_t n = 1) const {
        const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
        while (LogLines(text).size() < n) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // One datagram of the given bytes to 127.0.0.1 at the group's port.
    void SendUnicast(const std::string& bytes) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    }
    // The socket of this process bound to the group and its port; -1 when none.
    int GroupSocket() const {
        in_addr group{};
        inet_pton(AF_INET, m_Group.c_str(), &group);
        for (int fd = 0; fd < 4096; ++fd) {
            int type = 0;
            socklen_t typeLength = sizeof type;
            sockaddr_in bound{};
            socklen_t boundLength = sizeof bound;
            if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM)
                continue;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) continue;
            if (bound.sin_addr.s_addr == group.s_addr && ntohs(bound.sin_port) == m_nPort) return fd;
        }
        return -1;
    }
};

// The frame of one market-flow quote of the contract, as the front sends it.
std::string QuoteFrame(const char* contract, double price) {
    CFTCPPackage package;
    package.AllocBuffer(FMP_MAX_FRAME);
    package.PreparePackage(TID_NtyQuot, 1, 4, 'S');
    CFldQuot quote;
    std::strncpy(quote.m_Record.ContractID, contract, sizeof(quote.m_Record.ContractID) - 1);
    quote.m_Record.LastPrice = price;
    package.AddField(&quote);
    if (package.EncodeHeader() != 0 || CFMPPackage::MakeFrame(&package) != 0) return {};
    return std::string(package.Address(), static_cast<std::size_t>(package.Length()));
}

TEST_F(KQuotAPIMultiCastIntegration, ReadySendsOneQuoteStreamFieldAndQuotesComeFromTheGroup) {
    CQuotHost& host = NewHost();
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
    CQuotHost& host = NewHost();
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

// Anyone on the network can send these: each is dropped, counted in the log at
// most once a second, and the quotes read on.
TEST_F(KQuotAPIMultiCastIntegration, BadDatagramsAreDroppedAndCountedAndQuotesGoOn) {
    CQuotHost& host = NewHost();
    ASSERT_NO_FATAL_FAILURE(QuoteFromTheGroup(host, true));

    const std::string good = QuoteFrame(kContract, 1.0);
    ASSERT_FALSE(good.empty());
    // The quote field claims one byte more than the package holds.
    std::string fieldPastTheEnd = good;
    const std::size_t at = FMPHLEN + FTCPHLEN + 4;
    const unsigned fieldLength =
        (static_cast<unsigned char>(good[at]) << 8 | static_cast<unsigned char>(good[at + 1])) + 1;
    fieldPastTheEnd[at] = static_cast<char>(fieldLength >> 8);
    fieldPastTheEnd[at + 1] = static_cast<char>(fieldLength & 0xFF);
    const std::vector<std::string> bad{
        std::string(),                                         // empty
        std::string(5000, 'x'),                                // longer than a frame
        "hello",                                               // not a frame
        good.substr(0, good.size() - 1),                       // cut short
        good + good.substr(0, 10),                             // a whole frame and a cut one
        std::string("\x01\x00\x00\x0a", 4) + std::string(10, 'p'),  // no FTCP header
        fieldPastTheEnd,
    };
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round)
        for (const std::string& datagram : bad) SendDatagram(datagram);

    const int before = host.Count("quot ");
    ASSERT_TRUE(PushUntil(host, before + 1, 453.0));
    EXPECT_DOUBLE_EQ(453.0, host.Quotes().back().LastPrice);
    // Nothing of the bad datagrams reached the host, and the channel stayed.
    EXPECT_EQ(before + 1, host.Count("quot "));
    EXPECT_EQ(0, host.Count("invalid"));
    EXPECT_EQ(0, host.Count("lost"));

    // The counts add up over the lines, which come at most once a second.
    const std::string dropped = "MlCast datagrams dropped: ";
    auto total = [&] {
        unsigned long long sum = 0;
        for (const std::string& line : LogLines(dropped))
            sum += std::stoull(line.substr(line.find(dropped) + dropped.size()));
        return sum;
    };
    const unsigned long long expected = kRounds * bad.size();
    for (auto limit = start + kWaitLimit; total() < expected && std::chrono::steady_clock::now() < limit;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(expected, total());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(LogLines(dropped).size(), static_cast<std::size_t>(seconds.count()) + 1);
    EXPECT_TRUE(LogLines("MlCast channel lost").empty());
    EXPECT_EQ(1, m_Front.GetAcceptedCount());
}

// A socket error ends the channel; the library opens it again by itself.
TEST_F(KQuotAPIMultiCastIntegration, ASocketErrorEndsTheChannelAndItIsReopened) {
    CQuotHost& host = NewHost();
    ASSERT_NO_FATAL_FAILURE(QuoteFromTheGroup(host, true));

    const int socket = GroupSocket();
    ASSERT_GE(socket, 0);
    shutdown(socket, SHUT_RDWR);
    ASSERT_TRUE(LogHas("MlCast channel lost"));
    ASSERT_TRUE(LogHas("MlCast channel reopened"));
    EXPECT_EQ(0, host.Count("lost"));

    // The TCP connection and the login are untouched, and quotes come again.
    CKTMBLQuotReq sub = SubRecord(kContract);
    ASSERT_EQ(0, host.SubQuot(9, &sub));
    ASSERT_TRUE(host.WaitFor("sub rec=au2612 id=9 msg=0"));
    EXPECT_EQ(1, m_Front.GetAcceptedCount());
    const int before = host.Count("quot ");
    EXPECT_TRUE(PushUntil(host, before + 1, 453.0));
}

TEST_F(KQuotAPIMultiCastIntegration, AUnicastDatagramToThePortIsNoQuote) {
    CQuotHost& host = NewHost();
    ASSERT_NO_FATAL_FAILURE(QuoteFromTheGroup(host));

    SendUnicast(QuoteFrame("forged", 1.0));
    SendDatagram(QuoteFrame("group", 2.0));
    ASSERT_TRUE(host.WaitFor("quot group"));
    EXPECT_EQ(0, host.Count("quot forged"));
}

TEST_F(KQuotAPIMultiCastIntegration, DialogAndPrivatePackagesFromTheGroupAreDropped) {
    CQuotHost& host = NewHost();
    ASSERT_NO_FATAL_FAILURE(QuoteFromTheGroup(host, true));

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
    CQuotHost& host = NewHost();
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
    CQuotHost& host = NewHost();
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 1, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(host.WaitFor("express 0"));
    ASSERT_TRUE(WaitForReady(1));
    m_Front.SetPrice(kContract, 451.5);
    ASSERT_TRUE(host.WaitFor("quot au2612", 1));
    // The market flow's quote seeds the contract inside the callback lock, so a
    // datagram sent once its callback ran updates the whole quote.
    m_Sender.Begin(1, 2);
    m_Sender.AddContract(kContract, "10:00:01");
    m_Sender.AddMatch(461.0, 12, 5500.0, 6.0);
    ASSERT_TRUE(m_Sender.Send());
    ASSERT_TRUE(host.WaitFor("quot ", 2));
    const CKTQuot updated = host.Quotes().back();
    EXPECT_STREQ(kContract, updated.ContractID);
    EXPECT_STREQ("gold", updated.ContractName);  // from the market flow's quote
    EXPECT_DOUBLE_EQ(461.0, updated.LastPrice);  // from the datagram
    EXPECT_EQ(12u, static_cast<unsigned>(updated.MatchTotQty));
    host.Stop();
}

// Counts the express increments, and those that come once m_bStopped is set;
// may stop its own object from inside one.
class CIncrementHost : public CQuotHost {
  public:
    std::atomic<int> m_nIncrements{0};
    std::atomic<int> m_nLate{0};
    std::atomic<bool> m_bStopped{false};
    std::atomic<bool> m_bStopInside{false};
    int OnQuotIncrement(CKTQuot*, unsigned) override {
        if (m_bStopped) ++m_nLate;
        Add("increment");
        ++m_nIncrements;
        if (m_bStopInside.exchange(false)) {
            Stop();
            m_bStopped = true;
            Add("stopped inside");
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
    CIncrementHost& host = NewHost<CIncrementHost>();
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 2, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    CIncrementFeed feed(m_Sender);
    ASSERT_TRUE(host.WaitFor("increment", 3));
    host.Stop();
    host.m_bStopped = true;
    // The feed's datagrams go on reaching the group after Stop: a socket of
    // the test's own on it receives them, the host does not.
    expresstest::GroupProbe probe(m_Group, m_nPort);
    ASSERT_TRUE(probe.WaitForDatagrams(20));
    EXPECT_EQ(0, host.m_nLate.load());
}

TEST_F(KQuotAPIExpressIntegration, StopFromAnExpressCallbackThenDelete) {
    CIncrementHost& host = NewHost<CIncrementHost>();
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 2, nullptr);
    LogIn(host);
    host.m_bStopInside = true;
    ASSERT_EQ(0, host.Ready(2, 2));
    CIncrementFeed feed(m_Sender);
    ASSERT_TRUE(host.WaitFor("stopped inside"));
    // The receiver's thread ends after that callback; deleting joins it.
    DeleteHost(host);
}

// Stops its own object from inside onQuot or OnQuotIncrement once both feeds
// have reached it, after 20 ms of work in that callback, while the other feed
// waits for the callback lock. Counts the callbacks that start after Stop.
enum class EStopIn { Quot, Increment };

class CStoppingHost : public CQuotHost {
  public:
    explicit CStoppingHost(EStopIn where) : m_Where(where) {}
    int onQuot(CKTQuot*, bool, bool) override {
        Enter(m_nQuotes, EStopIn::Quot);
        return 0;
    }
    int OnQuotIncrement(CKTQuot*, unsigned) override {
        Enter(m_nIncrements, EStopIn::Increment);
        return 0;
    }
    std::atomic<int> m_nLate{0};

  private:
    void Enter(std::atomic<int>& count, EStopIn here) {
        if (m_bStopReturned) ++m_nLate;
        ++count;
        if (here != m_Where || m_nQuotes == 0 || m_nIncrements == 0 || m_bStopCalled.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the host's own work
        Stop();
        m_bStopReturned = true;
        Add("stopped");
    }

    const EStopIn m_Where;
    std::atomic<int> m_nQuotes{0};
    std::atomic<int> m_nIncrements{0};
    std::atomic<bool> m_bStopCalled{false};
    std::atomic<bool> m_bStopReturned{false};
};

class KQuotAPIStopIntegration : public KQuotAPIExpressIntegration,
                                public testing::WithParamInterface<EStopIn> {};

TEST_P(KQuotAPIStopIntegration, StopFromAQuoteCallbackReturnsWhileBothFeedsRun) {
    CStoppingHost& host = NewHost<CStoppingHost>(GetParam());
    std::string address = Address("127.0.0.1");
    host.SetMultiCastAddr(address.data(), 2, nullptr);
    LogIn(host);
    ASSERT_EQ(0, host.Ready(2, 2));
    ASSERT_TRUE(WaitForReady(1));
    CIncrementFeed increments(m_Sender);
    std::atomic<bool> done{false};
    std::thread quotes([&] {
        for (int i = 0; !done; ++i) {
            m_Front.SetPrice(kContract, 400.0 + i % 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool stopped = host.WaitFor("stopped");
    done = true;
    quotes.join();
    if (!stopped) {
        std::fputs("Stop from a callback did not return\n", stderr);
        std::_Exit(1);
    }
    // Both threads end once that callback has returned: a Stop from here joins
    // them.
    auto joined = std::async(std::launch::async, [&] { host.Stop(); });
    if (joined.wait_for(kWaitLimit) != std::future_status::ready) {
        std::fputs("the threads did not end after Stop\n", stderr);
        std::_Exit(1);
    }
    EXPECT_EQ(0, host.m_nLate.load());
}

INSTANTIATE_TEST_SUITE_P(Callbacks, KQuotAPIStopIntegration,
                         testing::Values(EStopIn::Quot, EStopIn::Increment),
                         [](const testing::TestParamInfo<EStopIn>& info) {
                             return info.param == EStopIn::Quot ? "OnQuot" : "OnQuotIncrement";
                         });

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
    COverlapHost& first = NewHost<COverlapHost>();
    COverlapHost& second = NewHost<COverlapHost>();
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
    // Waits until the other thread's Ready has sent its package: from then on
    // that thread goes on to the express start, which waits for this callback.
    std::function<bool()> m_WaitForReady;
    std::atomic<bool> m_bFirst{true};
    std::atomic<int> m_nSubResult{-1};
    int onQuot(CKTQuot* q, bool f, bool l) override {
        if (m_bFirst.exchange(false)) {
            m_InQuot.set_value();
            if (m_WaitForReady()) {
                CKTMBLQuotReq sub = SubRecord(kContract);
                m_nSubResult = SubQuot(11, &sub);
            }
        }
        return CQuotHost::onQuot(q, f, l);
    }
};

TEST_F(KQuotAPIIntegration, ReadyCallsBackWithoutTheApiMutex) {
    CRequestingHost& host = NewHost<CRequestingHost>();
    host.m_WaitForReady = [this] { return WaitForReady(2); };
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
    front.WaitForReceived([](const std::vector<TReceivedPackage>& all) {
        for (const auto& p : all)
            if (p.Tid() == TID_ReqReady) return true;
        return false;
    });
    front.SetPrice(kContract, 456.0);
    // The guard ends the process from the reactor thread; this only bounds the wait.
    std::this_thread::sleep_for(kWaitLimit);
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
