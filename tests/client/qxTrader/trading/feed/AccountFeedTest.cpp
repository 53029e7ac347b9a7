#include "trading/AccountFeed.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

CTqxTradingAccountField Funds(const char* id) {
    CTqxTradingAccountField a{};
    std::strncpy(a.AccountID, id, sizeof a.AccountID - 1);
    a.PreBalance = 100000;
    a.CurrMargin = 12500;
    return a;
}

CTqxInvestorPositionField Position(const char* account, const char* instrument, char direction,
                                   char hedge, int today, int yesterday) {
    CTqxInvestorPositionField p{};
    std::strncpy(p.InvestorID, account, sizeof p.InvestorID - 1);
    std::strncpy(p.InstrumentID, instrument, sizeof p.InstrumentID - 1);
    p.PosiDirection = direction;
    p.HedgeFlag = hedge;
    p.TodayPosition = today;
    p.YdPosition = yesterday;
    return p;
}

TEST(AccountFeedText, FundsRecordsThenOwnPositions) {
    auto a = Funds("8001");
    auto mine = Position("8001", "IF1506", '2', '1', 2, 1);
    auto other = Position("8002", "IF1506", '2', '1', 5, 0);
    auto odd = Position("8001", "ag1506", '2', '4', 2, 0);
    auto shortArb = Position("8001", "cu1506", '3', '2', 0, 4);
    const CTqxInvestorPositionField* positions[] = {&mine, &other, &odd, &shortArb};
    EXPECT_EQ(BuildAccountText(a, positions),
              "8001|AccountID|8001|8001|PreBalance|100000.00|8001|PreMargin|0.00|"
              "8001|Deposit|0.00|8001|Withdraw|0.00|8001|FrozenMargin|0.00|"
              "8001|FrozenCash|0.00|8001|FrozenCommission|0.00|8001|CurrMargin|12500.00|"
              "8001|Commission|0.00|8001|CloseProfit|0.00|8001|PositionProfit|0.00|"
              "8001|Availablefunds|100000.00|8001|Balance|100000.00|8001|ExchangeMargin||"
              "8001|RiskDegree|12.50|"
              "8001|IF1506_Long_Speculation|3|8001|ag1506_Long_ |2|8001|cu1506_Short_Arbitrage|4|");
}

// The figures derived from the funds: a floating gain is not counted, a loss is.
TEST(AccountFeedText, DerivedFigures) {
    struct Case {
        double positionProfit, frozenCash, frozenCommission, preBalance;
        const char* tail;
    } cases[] = {
        {500, 0, 0, 100000, "8001|Availablefunds|100000.00|8001|Balance|100000.00|"
                            "8001|ExchangeMargin||8001|RiskDegree|12.50|"},
        {-20000, 1000, 500, 100000, "8001|Availablefunds|78500.00|8001|Balance|80000.00|"
                                    "8001|ExchangeMargin||8001|RiskDegree|15.62|"},
        {0, 0, 0, 0.0001, "8001|Availablefunds|0.00|8001|Balance|0.00|"
                          "8001|ExchangeMargin||8001|RiskDegree|0.00|"},
    };
    for (const auto& c : cases) {
        auto a = Funds("8001");
        a.PositionProfit = c.positionProfit;
        a.FrozenCash = c.frozenCash;
        a.FrozenCommission = c.frozenCommission;
        a.PreBalance = c.preBalance;
        std::string text = BuildAccountText(a, {});
        auto at = text.find("8001|Availablefunds|");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at), c.tail) << c.positionProfit;
    }
}

TEST(AccountFeedText, UpdateFlagsOnlyTheLatestRefresh) {
    TSendCapital entry;
    auto a = Funds("8001");
    EXPECT_EQ(entry.Update(&a), 1);
    EXPECT_TRUE(entry.Changed);
    EXPECT_EQ(entry.Update(&a), 1);
    EXPECT_FALSE(entry.Changed);
    a.CurrMargin = 1;  // not a compared field
    entry.Update(&a);
    EXPECT_FALSE(entry.Changed);
    a.Commission = 3.5;
    entry.Update(&a);
    EXPECT_TRUE(entry.Changed);
    EXPECT_EQ(entry.Account.Commission, 3.5);
    EXPECT_EQ(entry.Update(nullptr), 0);
    EXPECT_FALSE(entry.Changed);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int Connect(uint16_t port, int rcvbuf = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until `want` bytes arrived or the peer closed; returns what came.
std::string ReadBytes(int fd, std::size_t want) {
    std::string got;
    char buf[65536];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        ssize_t n = recv(fd, buf, std::min(sizeof buf, want - got.size()), 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// True when the peer closed the connection (end of file or reset) within the bound.
bool ClosedByPeer(int fd) {
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

class AccountFeedSockets : public ::testing::Test {
protected:
    AccountFeed::Options Opts() {
        AccountFeed::Options o;
        o.Port = 0;
        return o;
    }
    // Starts the feed and counts accepted clients.
    void StartFeed(AccountFeed& feed) {
        feed.SetOnClientAccepted([this] {
            std::lock_guard lock(m_Lock);
            ++m_Accepted;
            m_Cv.notify_all();
        });
        ASSERT_EQ(feed.Start(), 0);
        ASSERT_NE(feed.Port(), 0);
    }
    bool WaitAccepted(int n) {
        std::unique_lock lock(m_Lock);
        return m_Cv.wait_for(lock, 10s, [&] { return m_Accepted >= n; });
    }
    std::mutex m_Lock;
    std::condition_variable m_Cv;
    int m_Accepted{0};
};

TEST_F(AccountFeedSockets, ClientReadsTheTextAsSent) {
    AccountFeed feed(Opts());
    StartFeed(feed);
    int fd = Connect(feed.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitAccepted(1));
    auto a = Funds("8001");
    auto p = Position("8001", "IF1506", '2', '1', 3, 0);
    const CTqxInvestorPositionField* positions[] = {&p};
    std::string text = BuildAccountText(a, positions);
    feed.Send(text);
    feed.Send(text);
    EXPECT_EQ(ReadBytes(fd, 2 * text.size()), text + text);
    close(fd);
}

TEST_F(AccountFeedSockets, SlowClientIsDroppedWhileOthersGoOn) {
    auto o = Opts();
    o.MaxQueuedBytes = 256 * 1024;
    AccountFeed feed(o);
    StartFeed(feed);
    int fast = Connect(feed.Port());
    int slow = Connect(feed.Port(), 4096);  // never reads
    ASSERT_GE(fast, 0);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(WaitAccepted(2));

    const std::string chunk(16 * 1024, 'x');
    const int chunks = 1024;  // far more than the slow client's buffers and queue hold
    std::size_t got = 0;
    for (int i = 0; i < chunks; ++i) {
        feed.Send(chunk);  // returns at once, whatever the slow client does
        got += ReadBytes(fast, chunk.size()).size();
    }
    EXPECT_EQ(got, chunk.size() * chunks);
    EXPECT_TRUE(WaitFor([&] { return feed.ClientCount() == 1; }));
    EXPECT_TRUE(ClosedByPeer(slow));
    feed.Send("after");
    EXPECT_EQ(ReadBytes(fast, 5), "after");
    close(fast);
    close(slow);
}

TEST_F(AccountFeedSockets, DisconnectedClientIsDropped) {
    AccountFeed feed(Opts());
    StartFeed(feed);
    int stays = Connect(feed.Port());
    int leaves = Connect(feed.Port());
    ASSERT_TRUE(WaitAccepted(2));
    // A reset rather than a clean close, so a send to it fails at once.
    linger l{1, 0};
    setsockopt(leaves, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(leaves);
    for (int i = 0; i < 50; ++i) feed.Send("tick|");  // would raise SIGPIPE on a plain send
    EXPECT_TRUE(WaitFor([&] { return feed.ClientCount() == 1; }));
    std::string want;
    for (int i = 0; i < 50; ++i) want += "tick|";
    EXPECT_EQ(ReadBytes(stays, want.size()), want);
    close(stays);
}

TEST_F(AccountFeedSockets, ClientsPastTheCapAreRefused) {
    auto o = Opts();
    o.MaxClients = 2;
    AccountFeed feed(o);
    StartFeed(feed);
    int a = Connect(feed.Port());
    int b = Connect(feed.Port());
    ASSERT_TRUE(WaitAccepted(2));
    int c = Connect(feed.Port());
    ASSERT_GE(c, 0);  // the kernel completes the handshake; the feed closes it
    EXPECT_TRUE(ClosedByPeer(c));
    EXPECT_EQ(feed.ClientCount(), 2u);
    close(a);
    EXPECT_TRUE(WaitFor([&] { return feed.ClientCount() == 1; }));
    int d = Connect(feed.Port());  // room again
    EXPECT_TRUE(WaitAccepted(3));
    feed.Send("hi");
    EXPECT_EQ(ReadBytes(d, 2), "hi");
    close(b);
    close(c);
    close(d);
}

// A reader that half-closes (shutdown(SHUT_WR)) has ended its input, not its reading.
TEST_F(AccountFeedSockets, AHalfClosingReaderStillGetsTheData) {
    AccountFeed feed(Opts());
    StartFeed(feed);
    int fd = Connect(feed.Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    ASSERT_TRUE(WaitAccepted(1));
    feed.Send("first|");
    EXPECT_EQ(ReadBytes(fd, 6), "first|");
    // By now the feed has seen the end of the client's input as well.
    feed.Send("second|");
    EXPECT_EQ(ReadBytes(fd, 7), "second|");
    EXPECT_EQ(feed.ClientCount(), 1u);
    close(fd);
}

// Eight clients that never read fill the slots: a ninth that reads is still served, and the
// eight are dropped once they have taken nothing for the idle time while data waited.
TEST_F(AccountFeedSockets, IdleClientsDoNotKeepAReaderOut) {
    auto o = Opts();
    o.MaxClients = 8;
    o.MaxQueuedBytes = 64u << 20;
    o.IdleTimeout = 300ms;
    AccountFeed feed(o);
    StartFeed(feed);
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(Connect(feed.Port(), 4096));  // never reads
        ASSERT_GE(idle.back(), 0);
    }
    ASSERT_TRUE(WaitAccepted(8));
    // Twice what a socket's send buffer may grow to (4 MB): data waits in the feed for each.
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 128; ++i) feed.Send(chunk);
    int reader = Connect(feed.Port());
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(WaitAccepted(9));
    feed.Send("hello|");
    EXPECT_EQ(ReadBytes(reader, 6), "hello|");
    ASSERT_TRUE(WaitFor([&] { return feed.ClientCount() == 1; }));
    for (int fd : idle) EXPECT_TRUE(ClosedByPeer(fd));
    feed.Send("again|");
    EXPECT_EQ(ReadBytes(reader, 6), "again|");
    for (int fd : idle) close(fd);
    close(reader);
}

// The accounts are for the terminal's own user: a program of another user that connects to the
// loopback port is refused and reads nothing.
TEST_F(AccountFeedSockets, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "connecting as another user (nobody) needs root; not run as uid "
                     << geteuid();
    AccountFeed feed(Opts());
    StartFeed(feed);
    const uint16_t port = feed.Port();
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: it reports 'C' when the feed closed it, 'D' when it read data.
        char verdict = 'E';
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            const int fd = Connect(port);
            char buf[256];
            pollfd p{fd, POLLIN, 0};
            if (fd >= 0 && poll(&p, 1, 10000) > 0)
                verdict = recv(fd, buf, sizeof buf, 0) > 0 ? 'D' : 'C';
        }
        (void)!write(answer[1], &verdict, 1);
        _exit(0);
    }
    close(answer[1]);
    // The funds go out until the other user's program has its answer.
    char verdict = 0;
    for (int i = 0; i < 1000 && verdict == 0; ++i) {
        feed.Send("A001|Balance|1000000.00|");
        pollfd p{answer[0], POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(answer[0], &verdict, 1) != 1) break;
    }
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(verdict, 'C');
    EXPECT_EQ(feed.ClientCount(), 0u);
    // The user's own programs are served as before.
    int own = Connect(port);
    ASSERT_TRUE(WaitAccepted(1));
    feed.Send("mine|");
    EXPECT_EQ(ReadBytes(own, 5), "mine|");
    close(own);
}

TEST_F(AccountFeedSockets, StopClosesClientsAndListener) {
    AccountFeed feed(Opts());
    StartFeed(feed);
    uint16_t port = feed.Port();
    int a = Connect(port);
    int b = Connect(port);
    ASSERT_TRUE(WaitAccepted(2));
    feed.Send("x");
    feed.Stop();
    EXPECT_TRUE(ClosedByPeer(a));
    EXPECT_TRUE(ClosedByPeer(b));
    EXPECT_EQ(feed.ClientCount(), 0u);
    EXPECT_EQ(Connect(port), -1);
    feed.Stop();  // harmless
    feed.Send("nobody");
    close(a);
    close(b);
}

TEST(AccountFeedStart, FailsCleanlyOnABadAddressOrABusyPort) {
    AccountFeed::Options bad;
    bad.Address = "not-an-address";
    bad.Port = 0;
    AccountFeed feed(bad);
    EXPECT_EQ(feed.Start(), -1);
    feed.Stop();

    AccountFeed::Options o;
    o.Port = 0;
    AccountFeed first(o);
    ASSERT_EQ(first.Start(), 0);
    o.Port = first.Port();
    AccountFeed second(o);
    EXPECT_EQ(second.Start(), -1);
}

}  // namespace
