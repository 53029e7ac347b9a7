/*
 * Serves the clients from one thread that sleeps in poll and then works through a pass under the
 * mutex: reopen the listener, let the handler act, accept, read from the connections, then write
 * to them. Other threads change the same state under that mutex and use Wake, a byte on a socket
 * pair, to cut the sleep short. Reading comes before writing so that answers a handler queues on
 * any connection leave in the same pass. Start and Stop take the mutex themselves, so they must be
 * called without it.
 */
#include "FrontLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Longest sleep in milliseconds; it bounds how late a heartbeat, a timeout or the listener's
// reopening is noticed when nothing wakes the thread.
constexpr int kLoopWaitMs = 20;
const char kHeartbeat[] = {1, 2, 0, 0, 4, 0};

}  // namespace

CFrontLoop::CFrontLoop(const TTestFrontOptions& options, THandler& handler)
    : m_Options(options), m_Handler(handler) {
    // Non-blocking, so the drain loop in Run ends when the pair is empty and Wake never stalls on
    // a full buffer. If the call fails the descriptors stay -1 and Start refuses.
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_WakeFds);
}

CFrontLoop::~CFrontLoop() {
    Stop();
    for (int fd : m_WakeFds)
        if (fd >= 0) ::close(fd);
}

int64_t CFrontLoop::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CFrontLoop::Start(int port, std::string* error) {
    std::lock_guard lock(m_Mutex);
    std::string why;
    // A joinable thread is the mark of a running loop; Stop joins it, after which Start may be
    // called again.
    if (m_Thread.joinable()) {
        why = "already started";
    } else if (m_WakeFds[0] < 0) {
        why = "no wake-up socket pair";
    } else if (m_Listener.Open(m_Options.m_Host, port, why)) {
        m_nPort = m_Listener.GetPort();
        // Cleared before the thread exists, or a restart after Stop would end at its first check.
        m_bStop = false;
        m_Thread = std::thread(&CFrontLoop::Run, this);
        return true;
    }
    if (error) *error = why;
    return false;
}

void CFrontLoop::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Thread.joinable()) return;
        m_bStop = true;
    }
    // The mutex is released by now: the thread needs it to see m_bStop, so joining while holding
    // it would deadlock. For the same reason a handler must not call Stop.
    Wake();
    m_Thread.join();
    std::lock_guard lock(m_Mutex);
    m_Connections.clear();
    m_Listener.Close();
}

void CFrontLoop::Wake() {
    char b = 1;
    // The result is dropped because a full buffer already means a wake-up is pending.
    if (m_WakeFds[1] >= 0) (void)!::write(m_WakeFds[1], &b, 1);
}

bool CFrontLoop::WaitForReceived(
    std::unique_lock<std::mutex>& lock,
    const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
    std::chrono::milliseconds limit) const {
    // The wait releases the mutex so the loop can record packages, and checks done first, so a
    // condition already met returns at once. False means it still did not hold at the limit.
    return m_ReceivedChanged.wait_for(lock, limit, [&] { return done(m_Received); });
}

void CFrontLoop::RefuseFor(std::chrono::milliseconds period) {
    m_nRefuseUntil = NowMs() + period.count();
    m_Listener.Close();
    // Gets the thread out of a poll that still lists the closed listener. With 500 ms asked at
    // time 10000, the first pass at or after 10500 tries to open it again; connected clients stay.
    Wake();
}

void CFrontLoop::Queue(CFrontConnection& c, const std::string& bytes) {
    if (!m_bSilent) c.Queue(bytes, NowMs());
}

void CFrontLoop::FlushNow() {
    if (IsQuiet()) return;
    m_Handler.BeforeWrite();
    bool pending = false;
    for (auto& c : m_Connections) {
        if (!c->WantsWrite()) continue;
        c->Flush();  // a failed socket is closed by the front's thread when it reads
        pending = pending || c->WantsWrite();
    }
    // The thread may be asleep in a poll that did not ask for POLLOUT; waking it rebuilds the list
    // with that event.
    if (pending) Wake();
}

void CFrontLoop::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        int timeout = kLoopWaitMs;
        {
            std::lock_guard lock(m_Mutex);
            if (m_bStop) return;
            // A due time 7 ms ahead gives a wait of 7, one 500 ms ahead gives 20, and one already
            // past gives 0.
            if (const int64_t due = m_Handler.NextDueMs(); due > 0)
                timeout = static_cast<int>(std::clamp<int64_t>(due - NowMs(), 0, kLoopWaitMs));
            fds.clear();
            fds.push_back({m_WakeFds[0], POLLIN, 0});
            if (m_Listener.IsOpen()) fds.push_back({m_Listener.GetFd(), POLLIN, 0});
            for (auto& c : m_Connections) {
                short events = POLLIN;
                // POLLOUT is asked for just while something can be written; an idle socket is
                // nearly always writable and would turn the loop into a busy one.
                if (c->WantsWrite() && !IsQuiet()) events |= POLLOUT;
                fds.push_back({c->GetFd(), events, 0});
            }
        }
        ::poll(fds.data(), fds.size(), timeout);

        std::lock_guard lock(m_Mutex);
        if (m_bStop) return;
        char drain[64];
        // Takes all waiting bytes, so several wake-ups become one pass.
        while (::read(m_WakeFds[0], drain, sizeof drain) > 0) {
        }
        const int64_t now = NowMs();
        ReopenListener(now);
        m_Handler.OnPass(now);
        AcceptAll(now);
        // Handlers reach every connection, so an ended one leaves the list only between calls.
        std::vector<char> ended(m_Connections.size(), 0);
        for (size_t i = 0; i < m_Connections.size(); ++i) ended[i] = !ServeIn(*m_Connections[i], now);
        m_Handler.BeforeWrite();
        // A second round over the connections, since a handler serving the last one may have
        // queued bytes for the first.
        for (size_t i = 0; i < m_Connections.size(); ++i)
            if (!ended[i]) ended[i] = !ServeOut(*m_Connections[i], now);
        // Goes backwards so an erase does not shift the indexes still to be checked.
        for (size_t i = m_Connections.size(); i-- > 0;)
            if (ended[i]) m_Connections.erase(m_Connections.begin() + static_cast<long>(i));
        m_ReceivedChanged.notify_all();
    }
}

void CFrontLoop::ReopenListener(int64_t now) {
    if (!m_Listener.IsOpen() && now >= m_nRefuseUntil) {
        std::string error;
        if (!m_Listener.Open(m_Options.m_Host, m_nPort, error)) {
            // The port may still be held for a moment; try again next pass.
        }
    }
}

void CFrontLoop::AcceptAll(int64_t now) {
    for (;;) {
        int fd = m_Listener.Accept();
        if (fd < 0) return;
        ++m_nAccepted;
        m_Connections.push_back(std::make_unique<CFrontConnection>(fd, ++m_nNextConnId, now));
    }
}

bool CFrontLoop::ServeIn(CFrontConnection& c, int64_t now) {
    // What a closing peer sent before it closed is still handled.
    bool keep = c.ReadSome(now);
    TReceivedPackage p;
    for (;;) {
        CFrontConnection::TItem item = c.Next(p);
        if (item == CFrontConnection::TItem::None) break;
        if (item == CFrontConnection::TItem::Heartbeat) {
            ++m_nHeartbeats;
            continue;
        }
        // Packages cut before the bad one have already been recorded and handled.
        if (item != CFrontConnection::TItem::Package) return false;  // a bad frame or package ends it
        m_Received.push_back(p);
        if (m_Hook) m_Hook(p);
        m_Handler.OnPackage(c, p);
    }
    // With the default 120000, a silence of exactly 120000 ms is kept and 120001 ends the
    // connection.
    return keep && now - c.LastRead() <= m_Options.m_nTimeoutMs;
}

bool CFrontLoop::ServeOut(CFrontConnection& c, int64_t now) {
    // Quiet connections count as alive, and no heartbeat is queued for them either.
    if (IsQuiet()) return true;
    if (now - c.LastWrite() >= m_Options.m_nHeartbeatMs)
        c.Queue(std::string(kHeartbeat, sizeof kHeartbeat), now);
    return c.Flush();
}
