#include "trading/AccountFeed.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glog/logging.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

int TSendCapital::Update(const CTqxTradingAccountField* account) {
    Changed = false;
    if (account == nullptr) return 0;
    const auto& a = Account;
    const auto& b = *account;
    // Exact comparison on purpose: any new figure from the counter counts as a change.
    if (a.Deposit != b.Deposit || a.PreBalance != b.PreBalance || a.Balance != b.Balance ||
        a.Withdraw != b.Withdraw || a.FrozenCash != b.FrozenCash ||
        a.FrozenMargin != b.FrozenMargin || a.FrozenCommission != b.FrozenCommission ||
        a.Commission != b.Commission || a.CloseProfit != b.CloseProfit ||
        a.PositionProfit != b.PositionProfit) {
        Changed = true;
        Account = b;
    }
    return 1;
}

namespace {

void AppendAmount(std::string& out, const char* account, const char* key, double value) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, "%s|%s|%.2lf|", account, key, value);
    if (n > 0) out.append(buf, std::min<std::size_t>(n, sizeof buf - 1));
}

const char* HedgeWord(char flag) {
    switch (flag) {
    case '1': return "Speculation";
    case '2': return "Arbitrage";
    case '3': return "Hedge";
    default: return " ";
    }
}

}  // namespace

std::string BuildAccountText(const CTqxTradingAccountField& a,
                             std::span<const CTqxInvestorPositionField* const> positions) {
    char id[sizeof a.AccountID + 1]{};
    std::memcpy(id, a.AccountID, sizeof a.AccountID);
    std::string out;
    out.reserve(512 + positions.size() * 64);
    out.append(id).append("|AccountID|").append(id).append("|");
    AppendAmount(out, id, "PreBalance", a.PreBalance);
    AppendAmount(out, id, "PreMargin", a.PreMargin);
    AppendAmount(out, id, "Deposit", a.Deposit);
    AppendAmount(out, id, "Withdraw", a.Withdraw);
    AppendAmount(out, id, "FrozenMargin", a.FrozenMargin);
    AppendAmount(out, id, "FrozenCash", a.FrozenCash);
    AppendAmount(out, id, "FrozenCommission", a.FrozenCommission);
    AppendAmount(out, id, "CurrMargin", a.CurrMargin);
    AppendAmount(out, id, "Commission", a.Commission);
    AppendAmount(out, id, "CloseProfit", a.CloseProfit);
    AppendAmount(out, id, "PositionProfit", a.PositionProfit);
    // A floating loss lowers the figures, a floating gain is not counted.
    double base = a.Deposit + a.PreBalance - a.Withdraw - a.Commission + a.CloseProfit;
    if (a.PositionProfit < 5e-5) base += a.PositionProfit;
    AppendAmount(out, id, "Availablefunds", base - (a.FrozenCommission + a.FrozenCash));
    AppendAmount(out, id, "Balance", base);
    out.append(id).append("|ExchangeMargin||");
    double risk = (base > -0.0005 && base < 0.0005) ? 0.0 : a.CurrMargin / base * 100;
    AppendAmount(out, id, "RiskDegree", risk);
    for (const auto* p : positions) {
        if (p == nullptr || std::strncmp(p->InvestorID, a.AccountID, sizeof a.AccountID) != 0)
            continue;
        char instrument[sizeof p->InstrumentID + 1]{};
        std::memcpy(instrument, p->InstrumentID, sizeof p->InstrumentID);
        out.append(id).append("|").append(instrument).append("_");
        if (p->PosiDirection == '2') out.append("Long_");
        else if (p->PosiDirection == '3') out.append("Short_");
        out.append(HedgeWord(p->HedgeFlag)).append("|");
        out.append(std::to_string(p->TodayPosition + p->YdPosition)).append("|");
    }
    return out;
}

AccountFeed::AccountFeed() : AccountFeed(Options{}) {}
AccountFeed::AccountFeed(Options options) : m_Options(std::move(options)) {}
AccountFeed::~AccountFeed() { Stop(); }

void AccountFeed::SetOnClientAccepted(std::function<void()> callback) {
    m_OnAccepted = std::move(callback);
}

int AccountFeed::Start() {
    if (m_Thread.joinable()) return 0;
    LOG(INFO) << "创建RTD服务...";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_Options.Port);
    if (inet_pton(AF_INET, m_Options.Address.c_str(), &addr.sin_addr) != 1) {
        LOG(ERROR) << "bad feed address: " << m_Options.Address;
        return -1;
    }
    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_Listen < 0) {
        LOG(ERROR) << "socket() Failed: " << errno;
        return -1;
    }
    int one = 1;
    setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        LOG(ERROR) << "bind() Failed: " << errno;
        close(m_Listen);
        m_Listen = -1;
        return -1;
    }
    if (listen(m_Listen, 5) != 0) {
        LOG(ERROR) << "listen() Failed: " << errno;
        close(m_Listen);
        m_Listen = -1;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_Port = ntohs(addr.sin_port);
    if (pipe2(m_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG(ERROR) << "pipe() Failed: " << errno;
        close(m_Listen);
        m_Listen = -1;
        return -1;
    }
    m_Stopping = false;
    m_Thread = std::thread([this] { Run(); });
    LOG(INFO) << "RTD服务创建成功.";
    return 0;
}

void AccountFeed::Stop() {
    if (!m_Thread.joinable()) return;
    m_Stopping = true;
    Wake();
    m_Thread.join();
    CloseAll();
}

void AccountFeed::CloseAll() {
    std::lock_guard lock(m_Lock);
    for (auto& c : m_Clients) close(c.Fd);
    m_Clients.clear();
    if (m_Listen >= 0) close(m_Listen);
    m_Listen = -1;
    for (int& fd : m_WakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void AccountFeed::Wake() {
    char b = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] auto n = write(m_WakePipe[1], &b, 1);
}

std::size_t AccountFeed::ClientCount() {
    std::lock_guard lock(m_Lock);
    return m_Clients.size();
}

void AccountFeed::Send(const std::string& text) {
    if (text.empty()) return;
    {
        std::lock_guard lock(m_Lock);
        for (auto& c : m_Clients) {
            if (c.Dead) continue;
            if (c.Out.size() + text.size() > m_Options.MaxQueuedBytes) {
                c.Dead = true;  // too slow to keep up
                continue;
            }
            c.Out += text;
        }
        // Under the lock, so that a Stop on another thread cannot close the pipe meanwhile.
        Wake();
    }
}

void AccountFeed::Run() {
    LOG(INFO) << "启动RTD监听服务...";
    std::vector<pollfd> fds;
    int acceptBackoffMs = 0;
    while (!m_Stopping) {
        fds.clear();
        fds.push_back({m_WakePipe[0], POLLIN, 0});
        bool listening = acceptBackoffMs == 0;
        fds.push_back({listening ? m_Listen : -1, POLLIN, 0});
        {
            std::lock_guard lock(m_Lock);
            // Drop the clients that failed or fell behind since the last round.
            std::erase_if(m_Clients, [](const Client& c) {
                if (c.Dead) close(c.Fd);
                return c.Dead;
            });
            for (auto& c : m_Clients)
                fds.push_back({c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0});
        }
        int timeout = listening ? -1 : acceptBackoffMs;
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            LOG(ERROR) << "poll() Failed: " << errno;
            break;
        }
        if (!listening) acceptBackoffMs = 0;  // listen again after the pause
        if (n <= 0) continue;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            while (read(m_WakePipe[0], buf, sizeof buf) > 0) {}
        }
        if (m_Stopping) break;

        bool accepted = false;
        if (fds[1].revents & POLLIN) {
            int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                    errno != ECONNABORTED) {
                    LOG(ERROR) << "accept() Failed: " << errno;
                    acceptBackoffMs = 200;  // e.g. out of descriptors: don't spin
                }
            } else {
                std::lock_guard lock(m_Lock);
                if (m_Clients.size() >= m_Options.MaxClients) {
                    LOG(WARNING) << "RTD client refused: " << m_Options.MaxClients
                                 << " clients already connected";
                    close(fd);
                } else {
                    LOG(INFO) << "客户端连接成功" << fd;
                    m_Clients.push_back({fd, {}, false});
                    accepted = true;
                }
            }
        }

        {
            std::lock_guard lock(m_Lock);
            for (std::size_t i = 2; i < fds.size(); ++i) {
                auto it = std::find_if(m_Clients.begin(), m_Clients.end(),
                                       [&](const Client& c) { return c.Fd == fds[i].fd; });
                if (it == m_Clients.end() || it->Dead) continue;
                short ev = fds[i].revents;
                if (ev & (POLLERR | POLLNVAL)) {
                    it->Dead = true;
                    continue;
                }
                if (ev & (POLLIN | POLLHUP)) {
                    // Clients send nothing we use; read to notice the end of file.
                    char buf[256];
                    ssize_t r = recv(it->Fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK &&
                                   errno != EINTR)) {
                        it->Dead = true;
                        continue;
                    }
                }
                if ((ev & POLLOUT) && !it->Out.empty()) {
                    ssize_t w = send(it->Fd, it->Out.data(), it->Out.size(),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (w > 0) it->Out.erase(0, static_cast<std::size_t>(w));
                    else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        it->Dead = true;
                }
            }
        }
        if (accepted && m_OnAccepted) m_OnAccepted();
    }
}
