/*
 * Turns account funds and positions into text and serves it to TCP clients from a single thread.
 * Start opens the listener and a wake-up pipe and launches Run, which polls both together with the
 * clients. Send appends text to the clients' queues and writes to the pipe; the socket writes
 * happen later, in Run. m_Lock guards the client list, and client descriptors are closed on the
 * feed's thread or after it was joined. Stop raises the flag, wakes the thread, joins it and then
 * closes what is left.
 */
#include "trading/AccountFeed.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glog/logging.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

// Changed describes the latest call alone, so it is cleared even for a null record. Ten figures
// are compared; if none of them differs, the stored record stays as it was, including the fields
// outside the comparison.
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

// A record is account, key and value with two decimals, closed by bars: account 1001, key Deposit
// and 2500 give "1001|Deposit|2500.00|". snprintf returns the length the full text would need, so
// the append is capped at the 159 characters the buffer can hold.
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

// The peer's end of an accepted loopback TCP connection as the kernel's socket diagnostics tell
// it (the peer's socket has the peer's address as its source): its owner, and whether a
// program still holds it (a socket its program closed lives on a while without one). False
// when the peer's socket is not on this machine or the kernel does not say.
struct TPeerSocket {
    uid_t Uid{};
    bool Held{};
};

bool FindPeerSocket(int fd, TPeerSocket& out) {
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        local.ss_family != peer.ss_family)
        return false;
    struct {
        nlmsghdr Header;
        inet_diag_req_v2 Request;
    } message{};
    message.Header.nlmsg_len = sizeof message;
    message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without the dump flag the kernel looks up this one connection instead of listing sockets, so
    // one answer message is enough.
    message.Header.nlmsg_flags = NLM_F_REQUEST;
    inet_diag_req_v2& r = message.Request;
    r.sdiag_family = static_cast<__u8>(local.ss_family);
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0U;
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (local.ss_family == AF_INET) {
        const auto& l = reinterpret_cast<const sockaddr_in&>(local);
        const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
        // Both structures hold ports and addresses in network byte order, so they are copied
        // without conversion. An IPv4 address fills the first of the four address words; the rest
        // stay zero from the initialisation.
        r.id.idiag_sport = p.sin_port;
        r.id.idiag_dport = l.sin_port;
        std::memcpy(r.id.idiag_src, &p.sin_addr, sizeof p.sin_addr);
        std::memcpy(r.id.idiag_dst, &l.sin_addr, sizeof l.sin_addr);
    } else if (local.ss_family == AF_INET6) {
        const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
        const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
        r.id.idiag_sport = p.sin6_port;
        r.id.idiag_dport = l.sin6_port;
        std::memcpy(r.id.idiag_src, &p.sin6_addr, sizeof p.sin6_addr);
        std::memcpy(r.id.idiag_dst, &l.sin6_addr, sizeof l.sin6_addr);
    } else {
        return false;
    }
    const int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return false;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t n = recv(diag, answer, sizeof answer, 0);
        auto* h = reinterpret_cast<nlmsghdr*>(answer);
        for (int left = static_cast<int>(n); n > 0 && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            // When no socket matches, the kernel answers with an error message of another type,
            // which leaves found false.
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                break;
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            out.Uid = m->idiag_uid;
            // A socket without an inode no longer belongs to an open file, so no program holds it.
            out.Held = m->idiag_inode != 0;
            found = true;
            break;
        }
    }
    close(diag);
    return found;
}

}  // namespace

// A position record joins instrument, side and hedge word with underscores: account 1001, long
// ('2') in IF2406 with hedge flag '1', 2 from today and 3 from before, gives
// "1001|IF2406_Long_Speculation|5|".
std::string BuildAccountText(const CTqxTradingAccountField& a,
                             std::span<const CTqxInvestorPositionField* const> positions) {
    // One byte longer than the field and zeroed, so the id is terminated even when it fills the
    // field.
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
    // With a deposit of 1000, a previous balance of 10000, commission of 20 and a close profit of
    // 100 the base is 11080. A floating loss of 300 makes it 10780, a floating gain of 300 leaves
    // it at 11080.
    if (a.PositionProfit < 5e-5) base += a.PositionProfit;
    AppendAmount(out, id, "Availablefunds", base - (a.FrozenCommission + a.FrozenCash));
    AppendAmount(out, id, "Balance", base);
    out.append(id).append("|ExchangeMargin||");
    // A base that is practically zero gives a risk of 0 instead of a division by zero. Otherwise a
    // margin of 2695 on a base of 10780 gives 25.00.
    double risk = (base > -0.0005 && base < 0.0005) ? 0.0 : a.CurrMargin / base * 100;
    AppendAmount(out, id, "RiskDegree", risk);
    for (const auto* p : positions) {
        if (p == nullptr || std::strncmp(p->InvestorID, a.AccountID, sizeof a.AccountID) != 0)
            continue;
        char instrument[sizeof p->InstrumentID + 1]{};
        std::memcpy(instrument, p->InstrumentID, sizeof p->InstrumentID);
        out.append(id).append("|").append(instrument).append("_");
        // Another direction code adds no side word, so the hedge word follows the instrument
        // directly.
        if (p->PosiDirection == '2') out.append("Long_");
        else if (p->PosiDirection == '3') out.append("Short_");
        out.append(HedgeWord(p->HedgeFlag)).append("|");
        out.append(std::to_string(p->TodayPosition + p->YdPosition)).append("|");
    }
    return out;
}

AccountFeed::AccountFeed() : AccountFeed(Options{}) {}
AccountFeed::AccountFeed(Options options) : m_Options(std::move(options)) {}
// Destroying a std::thread that is still joinable terminates the program, so it is joined here
// first; for a feed that is not running this does nothing.
AccountFeed::~AccountFeed() { Stop(); }

// The feed's thread reads the callback without a lock, so it has to be set before Start.
void AccountFeed::SetOnClientAccepted(std::function<void()> callback) {
    m_OnAccepted = std::move(callback);
}

// Returns 0 at once when already running. A failure after the listener was opened closes it and
// resets m_Listen to -1, so Start can be tried again.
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
    // Non-blocking, because a connection that poll announced may be gone by the time accept4 runs,
    // and the thread would then hang there.
    m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_Listen < 0) {
        LOG(ERROR) << "socket() Failed: " << errno;
        return -1;
    }
    int one = 1;
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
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
    // Non-blocking at both ends: Wake must not hang on a full pipe, and the draining loop in Run
    // has to end when the pipe is empty.
    if (pipe2(m_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        LOG(ERROR) << "pipe() Failed: " << errno;
        close(m_Listen);
        m_Listen = -1;
        return -1;
    }
    // An earlier Stop left the flag set, and with it the new thread would leave its loop at once.
    m_Stopping = false;
    m_Thread = std::thread([this] { Run(); });
    LOG(INFO) << "RTD服务创建成功.";
    return 0;
}

// The flag goes up before the wake-up, so the woken thread sees it. Descriptors are closed after
// the join, since Run may use them until then. It must not be called from the accepted-client
// callback, which runs on the very thread being joined.
void AccountFeed::Stop() {
    if (!m_Thread.joinable()) return;
    m_Stopping = true;
    Wake();
    m_Thread.join();
    CloseAll();
}

// Leaves no clients and the descriptors at -1, so a Send after Stop queues nothing and its wake-up
// write simply fails.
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

// A peer whose owner cannot be found out is refused like one of another user. With AllowOtherUsers
// no lookup is made, which is also what admits connections from other machines.
bool AccountFeed::PeerAllowed(int fd) {
    if (m_Options.AllowOtherUsers) return true;
    TPeerSocket peer;
    if (!FindPeerSocket(fd, peer)) {
        LOG(WARNING) << "RTD client refused: its user cannot be told (not a local connection?)";
        return false;
    }
    if (peer.Uid != geteuid()) {
        LOG(WARNING) << "RTD client refused: it belongs to uid " << peer.Uid
                     << ", not to this user (" << geteuid() << ")";
        return false;
    }
    return true;
}

// With MaxClients at 8, 7 live readers and 5 waiting ones leave room (7 < 8 and 12 < 16). 8 live
// readers do not, and neither do 6 live and 10 waiting ones, as 16 connections is the ceiling.
bool AccountFeed::HasRoom() const {
    std::size_t live = 0;
    for (const Client& c : m_Clients) {
        // A client data waits for is behind; if it stays so it is dropped at its idle time.
        if (!c.Dead && c.Out.empty()) ++live;
    }
    return live < m_Options.MaxClients && m_Clients.size() < 2 * m_Options.MaxClients;
}

std::size_t AccountFeed::ClientCount() {
    std::lock_guard lock(m_Lock);
    return m_Clients.size();
}

// A client is marked dead here but not closed, because the feed's thread may be polling its
// descriptor at this moment; the wake-up makes Run remove it.
void AccountFeed::Send(const std::string& text) {
    if (text.empty()) return;
    {
        std::lock_guard lock(m_Lock);
        for (auto& c : m_Clients) {
            if (c.Dead) continue;
            // With the default limit of 1048576 bytes, 1000000 queued plus 60000 new ones is too
            // much; reaching the limit exactly is still accepted.
            if (c.Out.size() + text.size() > m_Options.MaxQueuedBytes) {
                c.Dead = true;  // too slow to keep up
                continue;
            }
            // The clock starts when the queue stops being empty. Restarting it at each Send would
            // let new text put off the idle limit of a stuck client.
            if (c.Out.empty()) c.WaitingSince = std::chrono::steady_clock::now();
            c.Out += text;
        }
        // Under the lock, so that a Stop on another thread cannot close the pipe meanwhile.
        Wake();
    }
}

// Slot 0 of fds is the wake-up pipe, slot 1 the listener, and the clients follow from slot 2. The
// list is rebuilt each turn from m_Clients, as queues and read states change in between.
void AccountFeed::Run() {
    LOG(INFO) << "启动RTD监听服务...";
    std::vector<pollfd> fds;
    int acceptBackoffMs = 0;
    while (!m_Stopping) {
        fds.clear();
        fds.push_back({m_WakePipe[0], POLLIN, 0});
        bool listening = acceptBackoffMs == 0;
        // poll ignores a negative descriptor, so during a pause the slot stays and the later
        // indexes remain valid.
        fds.push_back({listening ? m_Listen : -1, POLLIN, 0});
        int timeout = listening ? -1 : acceptBackoffMs;
        {
            std::lock_guard lock(m_Lock);
            // Drop the clients that failed, fell behind or took nothing for the idle time.
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(m_Clients, [&](const Client& c) {
                if (!c.Dead && !c.Out.empty() && now - c.WaitingSince >= m_Options.IdleTimeout) {
                    LOG(WARNING) << "RTD client " << c.Fd << " dropped: it took nothing for "
                                 << m_Options.IdleTimeout.count() << " ms while "
                                 << c.Out.size() << " bytes waited";
                    close(c.Fd);
                    return true;
                }
                if (c.Dead) close(c.Fd);
                return c.Dead;
            });
            for (auto& c : m_Clients) {
                // A client that half-closed has nothing more to say: only its writes matter.
                const short events = static_cast<short>((c.ReadClosed ? 0 : POLLIN) |
                                                        (c.Out.empty() ? 0 : POLLOUT));
                fds.push_back({c.Fd, events, 0});
                if (!c.Out.empty()) {
                    // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0
                    // and spin until the deadline.
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        c.WaitingSince + m_Options.IdleTimeout - now);
                    const int due = static_cast<int>(std::max<long long>(left.count(), 0));
                    timeout = timeout < 0 ? due : std::min(timeout, due);
                }
            }
        }
        // Waits without m_Lock, so Send can queue text meanwhile.
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            LOG(ERROR) << "poll() Failed: " << errno;
            break;
        }
        if (!listening) acceptBackoffMs = 0;  // listen again after the pause
        if (n <= 0) continue;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // Emptied completely, else the leftover bytes would make the next poll return at once.
            while (read(m_WakePipe[0], buf, sizeof buf) > 0) {}
        }
        if (m_Stopping) break;

        bool accepted = false;
        if (fds[1].revents & POLLIN) {
            // One connection is taken per turn; others still pending make the next poll return
            // immediately.
            int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                    errno != ECONNABORTED) {
                    LOG(ERROR) << "accept() Failed: " << errno;
                    acceptBackoffMs = 200;  // e.g. out of descriptors: don't spin
                }
            } else if (!PeerAllowed(fd)) {
                close(fd);
            } else {
                std::lock_guard lock(m_Lock);
                if (!HasRoom()) {
                    LOG(WARNING) << "RTD client refused: " << m_Options.MaxClients
                                 << " clients already connected";
                    close(fd);
                } else {
                    LOG(INFO) << "客户端连接成功" << fd;
                    m_Clients.push_back({fd, {}, false, false, {}});
                    accepted = true;
                }
            }
        }

        {
            std::lock_guard lock(m_Lock);
            // A client accepted in this turn has no slot yet and is first polled in the next one.
            // Send may have marked a client dead since the slots were filled, so that is checked
            // again.
            for (std::size_t i = 2; i < fds.size(); ++i) {
                auto it = std::find_if(m_Clients.begin(), m_Clients.end(),
                                       [&](const Client& c) { return c.Fd == fds[i].fd; });
                if (it == m_Clients.end() || it->Dead) continue;
                short ev = fds[i].revents;
                // poll reports POLLHUP even when it was not asked for. After the end of input it
                // means both directions are finished, and ignoring it would make the loop spin.
                if ((ev & (POLLERR | POLLNVAL)) || (it->ReadClosed && (ev & POLLHUP))) {
                    it->Dead = true;
                    continue;
                }
                if (!it->ReadClosed && (ev & (POLLIN | POLLHUP))) {
                    // Clients send nothing we use; read to notice the end of their input. A
                    // half-close is that end, not the end of the client: it may still read.
                    // A client whose program closed its socket is gone.
                    char buf[256];
                    ssize_t r = recv(it->Fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (r == 0) {
                        TPeerSocket peer;
                        // Ends the request for POLLIN, which a finished input would raise at every
                        // poll.
                        it->ReadClosed = true;
                        // A peer that cannot be found counts as gone, so a client on another
                        // machine is dropped when it half-closes.
                        if (!FindPeerSocket(it->Fd, peer) || !peer.Held) {
                            it->Dead = true;
                            continue;
                        }
                    } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        it->Dead = true;
                        continue;
                    }
                }
                if ((ev & POLLOUT) && !it->Out.empty()) {
                    // MSG_NOSIGNAL turns a write to a closed peer into an error; without it
                    // SIGPIPE would by default end the program. The socket may take a part: if it
                    // takes 3000 of 5000 bytes, 2000 stay queued for a later turn.
                    ssize_t w = send(it->Fd, it->Out.data(), it->Out.size(),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (w > 0) {
                        it->Out.erase(0, static_cast<std::size_t>(w));
                        it->WaitingSince = std::chrono::steady_clock::now();
                    } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        it->Dead = true;
                }
            }
        }
        // Runs after m_Lock is released, as the callback may call Send, which takes the same
        // non-recursive mutex.
        if (accepted && m_OnAccepted) m_OnAccepted();
    }
}
