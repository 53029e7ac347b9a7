#include "kernel/Reactor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "kernel/Channel.h"

namespace {

// The readiness that select would report for a read or a write set.
constexpr short kReadReady = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWriteReady = POLLOUT | POLLERR | POLLNVAL;

// Latency is bought with CPU: a pass never waits longer than this.
constexpr long kPollWaitNs = 5000;

constexpr int kWakeChunk = 1000;

// Whole seconds, also before the epoch.
std::int64_t FloorSeconds(std::int64_t milliseconds) {
    return milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
}

}  // namespace

std::int64_t TReactorClocks::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t TReactorClocks::SystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

CReactor::CReactor(const TReactorClocks& clocks) : m_clocks(clocks), m_queue(kQueueSlots) {
    m_steadyStart = m_clocks.steady();
    m_clock.store(FloorSeconds(m_clocks.system()));

    // A local pair only: no outside host can become the read end.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        CChannel::SetNonBlocking(pair[0]);
        CChannel::SetNonBlocking(pair[1]);
        m_wakeRead = pair[0];
        m_wakeWrite = pair[1];
    }
}

CReactor::~CReactor() {
    m_run.store(false);
    Join();
    while (m_timers != nullptr) {
        TTimerNode* next = m_timers->next;
        delete m_timers;
        m_timers = next;
    }
    if (m_wakeRead != kInvalidSocket) close(m_wakeRead);
    if (m_wakeWrite != kInvalidSocket) close(m_wakeWrite);
}

int CReactor::HandleOrphanEvent(int, int, void*) { return 0; }

void CReactor::Run() {
    struct LoopEndedGuard {
        std::atomic<bool>& flag;
        ~LoopEndedGuard() { flag.store(true); }
    } guard{m_loopEnded};
    m_loopEnded.store(false);
    while (m_run.load()) RunOnce();
}

void CReactor::RegisterIO(CEventHandler* handler) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    m_handlers.push_back(handler);
}

void CReactor::RemoveIO(CEventHandler* handler) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end()) return;
    *it = nullptr;
    m_hasHoles = true;
}

void CReactor::RegisterTimer(CEventHandler* handler, int timerId, int seconds) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    const int interval = seconds * 1000;
    InsertTimer(
        new TTimerNode{handler, timerId, interval, m_milliClock.load() + interval, 0, nullptr});
}

void CReactor::RemoveTimer(CEventHandler* handler, int timerId) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    DropTimers(handler, timerId);
}

void CReactor::DropTimers(CEventHandler* handler, int timerId) {
    // Freed at once, so that a timer started and stopped again and again (the connect
    // timer of a link that comes and goes) leaves nothing behind; only the node whose
    // callback runs now stays, emptied, for FireTimers to free.
    for (TTimerNode** link = &m_timers; *link != nullptr;) {
        TTimerNode* node = *link;
        if (node->handler != handler || (timerId != 0 && node->timerId != timerId)) {
            link = &node->next;
        } else if (node == m_firing) {
            node->handler = nullptr;
            link = &node->next;
        } else {
            *link = node->next;
            delete node;
        }
    }
}

bool CReactor::PostEvent(CEventHandler* handler, int event, int param, void* data) {
    return m_queue.Post(handler, event, param, data);
}

void CReactor::Wake() {
    if (m_noWait.load() || m_wakeWrite == kInvalidSocket) return;
    int expected = 0;
    if (!m_pendingWakes.compare_exchange_strong(expected, 1)) return;
    const char byte = 0;
    if (send(m_wakeWrite, &byte, 1, MSG_NOSIGNAL) != 1) m_pendingWakes.fetch_sub(1);
}

void CReactor::ForgetHandler(CEventHandler* handler) {
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        for (CEventHandler*& entry : m_handlers) {
            if (entry == handler) {
                entry = nullptr;
                m_hasHoles = true;
            }
        }
        DropTimers(handler, 0);
    }
    m_queue.RemoveHandler(handler);
}

CEventHandler* CReactor::HandlerAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return index < m_handlers.size() ? m_handlers[index] : nullptr;
}

void CReactor::UpdateClock() {
    const std::int64_t milli = m_clocks.steady() - m_steadyStart;
    // The seconds clock needs no more than one reading of the system time per
    // millisecond, so most passes read one clock only.
    if (milli == m_milliClock.load(std::memory_order_relaxed)) return;
    m_milliClock.store(milli);
    m_clock.store(FloorSeconds(m_clocks.system()));
}

void CReactor::RunOnce() {
    // Close the holes and take the list as it stands; entries are only appended or
    // emptied until the next pass, so the indices stay valid.
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        if (m_hasHoles) {
            m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), nullptr),
                             m_handlers.end());
            m_hasHoles = false;
        }
        count = m_handlers.size();
    }

    m_pollFds.clear();
    m_readSlot.assign(count, -1);
    m_writeSlot.assign(count, -1);
    if (m_wakeRead != kInvalidSocket) m_pollFds.push_back(pollfd{m_wakeRead, POLLIN, 0});
    for (std::size_t i = 0; i < count; ++i) {
        CEventHandler* handler = HandlerAt(i);
        if (handler == nullptr) continue;
        int readSocket = kInvalidSocket;
        int writeSocket = kInvalidSocket;
        handler->GetSockets(readSocket, writeSocket);
        if (readSocket >= 0) {
            m_readSlot[i] = static_cast<int>(m_pollFds.size());
            m_pollFds.push_back(pollfd{readSocket, POLLIN, 0});
        }
        if (writeSocket >= 0) {
            if (writeSocket == readSocket) {
                m_writeSlot[i] = m_readSlot[i];
                m_pollFds[m_readSlot[i]].events |= POLLOUT;
            } else {
                m_writeSlot[i] = static_cast<int>(m_pollFds.size());
                m_pollFds.push_back(pollfd{writeSocket, POLLOUT, 0});
            }
        }
    }

    int ready = 0;
    if (m_pollFds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        const timespec wait{0, m_noWait.load() ? 0 : kPollWaitNs};
        ready = ppoll(m_pollFds.data(), m_pollFds.size(), &wait, nullptr);
    }

    UpdateClock();

    if (ready > 0) {
        auto isReady = [this](int slot, int socket, short mask) {
            return slot >= 0 && m_pollFds[slot].fd == socket && (m_pollFds[slot].revents & mask);
        };
        for (std::size_t i = 0; i < count; ++i) {
            CEventHandler* handler = HandlerAt(i);
            if (handler == nullptr) continue;
            int readSocket = kInvalidSocket;
            int writeSocket = kInvalidSocket;
            handler->GetSockets(readSocket, writeSocket);
            if (readSocket >= 0 && isReady(m_readSlot[i], readSocket, kReadReady)) {
                handler->HandleRead();
                if (HandlerAt(i) != handler) continue;
            }
            if (writeSocket >= 0 && isReady(m_writeSlot[i], writeSocket, kWriteReady)) {
                handler->HandleWrite();
            }
        }
        if (m_wakeRead != kInvalidSocket && (m_pollFds[0].revents & POLLIN)) DrainWakeups();
    }

    FireTimers();
    RunEvents();
}

void CReactor::DrainWakeups() {
    char buffer[kWakeChunk];
    for (;;) {
        const ssize_t n = recv(m_wakeRead, buffer, sizeof buffer, 0);
        if (n > 0) m_pendingWakes.fetch_sub(static_cast<int>(n));
        if (n < kWakeChunk) break;
    }
}

void CReactor::InsertTimer(TTimerNode* node) {
    TTimerNode** link = &m_timers;
    while (*link != nullptr && (*link)->expiry <= node->expiry) link = &(*link)->next;
    node->next = *link;
    *link = node;
}

void CReactor::FireTimers() {
    const std::int64_t now = m_milliClock.load();
    ++m_pass;
    for (;;) {
        TTimerNode* node;
        CEventHandler* handler;
        {
            std::lock_guard<std::mutex> lock(m_listMutex);
            node = m_timers;
            // A node re-armed in this pass sorts behind every node still due, so
            // meeting one means all due timers have fired: each fires once per pass.
            if (node == nullptr || node->expiry > now || node->firedPass == m_pass) break;
            handler = node->handler;
            m_firing = node;
        }
        if (handler != nullptr) handler->HandleTimer(node->timerId);

        std::lock_guard<std::mutex> lock(m_listMutex);
        m_firing = nullptr;
        TTimerNode** link = &m_timers;
        while (*link != node) link = &(*link)->next;
        *link = node->next;
        if (node->handler == nullptr) {
            delete node;
        } else {
            node->expiry = now + node->interval;
            node->firedPass = m_pass;
            InsertTimer(node);
        }
    }
}

void CReactor::RunEvents() {
    TEventItem item;
    while (m_queue.Take(item)) {
        if (item.target != nullptr) {
            item.target->HandleEvent(item.event, item.param, item.data);
        } else {
            HandleOrphanEvent(item.event, item.param, item.data);
        }
    }
}
