#include "kernel/Reactor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "kernel/Channel.h"

namespace {

// The readiness that select would report for a read or a write set.
constexpr short kReadReady = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWriteReady = POLLOUT | POLLERR | POLLNVAL;

// Without a wake-up pair nothing can end a wait early: a pass then waits at most this.
constexpr long long kNoPairWaitNs = 1'000'000;

constexpr int kWakeChunk = 1000;

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

CReactor::CReactor(const TReactorClocks& clocks) : m_Clocks(clocks), m_Queue(kQueueSlots) {
    m_nSteadyStart = m_Clocks.steady();
    m_nClock.store(FloorSeconds(m_Clocks.system()));

    // A local pair only: no outside host can become the read end.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        CChannel::SetNonBlocking(pair[0]);
        CChannel::SetNonBlocking(pair[1]);
        m_nWakeRead = pair[0];
        m_nWakeWrite = pair[1];
    }
}

CReactor::~CReactor() {
    Stop();
    Join();
    while (m_pTimers != nullptr) {
        TTimerNode* next = m_pTimers->next;
        delete m_pTimers;
        m_pTimers = next;
    }
    if (m_nWakeRead != kInvalidSocket) close(m_nWakeRead);
    if (m_nWakeWrite != kInvalidSocket) close(m_nWakeWrite);
}

int CReactor::HandleOrphanEvent(int, int, void*) { return 0; }

void CReactor::Run() {
    struct LoopEndedGuard {
        std::atomic<bool>& flag;
        ~LoopEndedGuard() {
            flag.store(true);
            flag.notify_all();
        }
    } guard{m_bLoopEnded};
    m_bLoopEnded.store(false);
    while (m_bRun.load()) RunOnce(true);
}

void CReactor::Stop() {
    m_bRun.store(false);
    Wake();
}

void CReactor::WaitLoopEnded() const {
    // The loop sets the flag and then notifies, so a waiter that saw false is woken.
    for (;;) {
        if (m_bLoopEnded.load()) return;
        m_bLoopEnded.wait(false);
    }
}

bool CReactor::IsInLoopThread() const {
    const std::thread::id loop = GetThreadId();
    return loop == std::thread::id() || loop == std::this_thread::get_id();
}

void CReactor::LoopThreadViolated(const char* where) {
    std::fprintf(stderr, "%s: not on the reactor thread\n", where);
    std::abort();
}

void CReactor::RegisterIO(CEventHandler* handler) {
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        m_Handlers.push_back(handler);
    }
    WakeFromOutside();
}

void CReactor::RemoveIO(CEventHandler* handler) {
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        auto it = std::find(m_Handlers.begin(), m_Handlers.end(), handler);
        if (it == m_Handlers.end()) return;
        *it = nullptr;
        m_bHasHoles = true;
    }
    WakeFromOutside();
}

void CReactor::RegisterTimer(CEventHandler* handler, int timerId, int seconds) {
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        const int interval = seconds * 1000;
        InsertTimer(new TTimerNode{handler, timerId, interval, m_nMilliClock.load() + interval, 0,
                                   nullptr});
    }
    WakeFromOutside();
}

void CReactor::RemoveTimer(CEventHandler* handler, int timerId) {
    std::lock_guard<std::mutex> lock(m_ListMutex);
    DropTimers(handler, timerId);
}

void CReactor::DropTimers(CEventHandler* handler, int timerId) {
    // Freed at once, so that a timer started and stopped again and again (the connect
    // timer of a link that comes and goes) leaves nothing behind; only the node whose
    // callback runs now stays, emptied, for FireTimers to free.
    for (TTimerNode** link = &m_pTimers; *link != nullptr;) {
        TTimerNode* node = *link;
        if (node->handler != handler || (timerId != 0 && node->timerId != timerId)) {
            link = &node->next;
        } else if (node == m_pFiring) {
            node->handler = nullptr;
            link = &node->next;
        } else {
            *link = node->next;
            delete node;
        }
    }
}

bool CReactor::PostEvent(CEventHandler* handler, int event, int param, void* data) {
    if (!m_Queue.Post(handler, event, param, data)) return false;
    WakeFromOutside();
    return true;
}

void CReactor::WakeFromOutside() {
    // What the loop waits for changed: a loop asleep on the old sets must look again.
    // Its own thread builds the next pass from the lists anyway.
    if (!IsCurrentThread()) Wake();
}

void CReactor::Wake() {
    if (m_bNoWait.load() || m_nWakeWrite == kInvalidSocket) return;
    int expected = 0;
    if (!m_nPendingWakes.compare_exchange_strong(expected, 1)) return;
    const char byte = 0;
    if (send(m_nWakeWrite, &byte, 1, MSG_NOSIGNAL) != 1) m_nPendingWakes.fetch_sub(1);
}

void CReactor::ForgetHandler(CEventHandler* handler) {
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        for (CEventHandler*& entry : m_Handlers) {
            if (entry == handler) {
                entry = nullptr;
                m_bHasHoles = true;
            }
        }
        DropTimers(handler, 0);
    }
    m_Queue.RemoveHandler(handler);
}

CEventHandler* CReactor::HandlerAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(m_ListMutex);
    return index < m_Handlers.size() ? m_Handlers[index] : nullptr;
}

void CReactor::UpdateClock() {
    const std::int64_t milli = m_Clocks.steady() - m_nSteadyStart;
    // The seconds clock needs no more than one reading of the system time per
    // millisecond, so most passes read one clock only.
    if (milli == m_nMilliClock.load(std::memory_order_relaxed)) return;
    m_nMilliClock.store(milli);
    m_nClock.store(FloorSeconds(m_Clocks.system()));
}

long long CReactor::WaitNs() {
    std::int64_t expiry;
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        if (m_pTimers == nullptr) return m_nWakeRead == kInvalidSocket ? kNoPairWaitNs : -1;
        expiry = m_pTimers->expiry;
    }
    // The clock as it is now, not as the pass began: a long pass must not oversleep.
    UpdateClock();
    const std::int64_t left = expiry - m_nMilliClock.load();
    long long ns = left > 0 ? static_cast<long long>(left) * 1'000'000 : 0;
    if (m_nWakeRead == kInvalidSocket) ns = std::min(ns, kNoPairWaitNs);
    return ns;
}

void CReactor::RunOnce(bool wait) {
    AssertInLoopThread("CReactor::RunOnce");
    // Close the holes and take the list as it stands; entries are only appended or
    // emptied until the next pass, so the indices stay valid.
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(m_ListMutex);
        if (m_bHasHoles) {
            m_Handlers.erase(std::remove(m_Handlers.begin(), m_Handlers.end(), nullptr),
                             m_Handlers.end());
            m_bHasHoles = false;
        }
        count = m_Handlers.size();
    }

    m_PollFds.clear();
    m_ReadSlot.assign(count, -1);
    m_WriteSlot.assign(count, -1);
    if (m_nWakeRead != kInvalidSocket) m_PollFds.push_back(pollfd{m_nWakeRead, POLLIN, 0});
    for (std::size_t i = 0; i < count; ++i) {
        CEventHandler* handler = HandlerAt(i);
        if (handler == nullptr) continue;
        int readSocket = kInvalidSocket;
        int writeSocket = kInvalidSocket;
        handler->GetSockets(readSocket, writeSocket);
        if (readSocket >= 0) {
            m_ReadSlot[i] = static_cast<int>(m_PollFds.size());
            m_PollFds.push_back(pollfd{readSocket, POLLIN, 0});
        }
        if (writeSocket >= 0) {
            if (writeSocket == readSocket) {
                m_WriteSlot[i] = m_ReadSlot[i];
                m_PollFds[m_ReadSlot[i]].events |= POLLOUT;
            } else {
                m_WriteSlot[i] = static_cast<int>(m_PollFds.size());
                m_PollFds.push_back(pollfd{writeSocket, POLLOUT, 0});
            }
        }
    }

    int ready = 0;
    if (m_PollFds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        // A stop that came after the last look must not wait for the next timer; its
        // wake-up byte would end the wait as well, this only saves the pass.
        // Shortly after a pass that found data the loop only looks: the rest of a burst
        // is usually on its way, and a sleep and wake-up for each package of it would
        // cost more than the look.
        const bool sleep = wait && !m_bNoWait.load() && m_bRun.load() &&
                           (m_nSpinUntilNs == 0 || SteadyNanoseconds() >= m_nSpinUntilNs);
        const long long ns = sleep ? WaitNs() : 0;
        const timespec span{static_cast<time_t>(ns / 1'000'000'000),
                            static_cast<long>(ns % 1'000'000'000)};
        ready = ppoll(m_PollFds.data(), m_PollFds.size(), ns < 0 ? nullptr : &span, nullptr);
        // Only this thread writes it: no read-modify-write needed.
        m_nLooks.store(m_nLooks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    UpdateClock();

    bool found = false;
    if (ready > 0) {
        auto isReady = [this](int slot, int socket, short mask) {
            return slot >= 0 && m_PollFds[slot].fd == socket && (m_PollFds[slot].revents & mask);
        };
        for (std::size_t i = 0; i < count; ++i) {
            CEventHandler* handler = HandlerAt(i);
            if (handler == nullptr) continue;
            int readSocket = kInvalidSocket;
            int writeSocket = kInvalidSocket;
            handler->GetSockets(readSocket, writeSocket);
            if (readSocket >= 0 && isReady(m_ReadSlot[i], readSocket, kReadReady)) {
                found = true;
                handler->HandleRead();
                if (HandlerAt(i) != handler) continue;
            }
            if (writeSocket >= 0 && isReady(m_WriteSlot[i], writeSocket, kWriteReady)) {
                handler->HandleWrite();
            }
        }
        if (m_nWakeRead != kInvalidSocket && (m_PollFds[0].revents & POLLIN)) DrainWakeups();
    }
    // The window runs from the last pass that read: an idle loop sleeps once it ends.
    // A busy-polling loop never sleeps and needs no window.
    if (found && !m_bNoWait.load(std::memory_order_relaxed)) {
        m_nSpinUntilNs = SteadyNanoseconds() + kBurstSpinNs;
    } else if (m_nSpinUntilNs != 0 && SteadyNanoseconds() >= m_nSpinUntilNs) {
        m_nSpinUntilNs = 0;
    }

    FireTimers();
    RunEvents();
}

void CReactor::DrainWakeups() {
    char buffer[kWakeChunk];
    for (;;) {
        const ssize_t n = recv(m_nWakeRead, buffer, sizeof buffer, 0);
        if (n > 0) m_nPendingWakes.fetch_sub(static_cast<int>(n));
        if (n < kWakeChunk) break;
    }
}

void CReactor::InsertTimer(TTimerNode* node) {
    TTimerNode** link = &m_pTimers;
    while (*link != nullptr && (*link)->expiry <= node->expiry) link = &(*link)->next;
    node->next = *link;
    *link = node;
}

void CReactor::FireTimers() {
    const std::int64_t now = m_nMilliClock.load();
    ++m_nPass;
    for (;;) {
        TTimerNode* node;
        CEventHandler* handler;
        {
            std::lock_guard<std::mutex> lock(m_ListMutex);
            node = m_pTimers;
            // A node re-armed in this pass sorts behind every node still due, so
            // meeting one means all due timers have fired: each fires once per pass.
            if (node == nullptr || node->expiry > now || node->firedPass == m_nPass) break;
            handler = node->handler;
            m_pFiring = node;
        }
        if (handler != nullptr) handler->HandleTimer(node->timerId);

        std::lock_guard<std::mutex> lock(m_ListMutex);
        m_pFiring = nullptr;
        TTimerNode** link = &m_pTimers;
        while (*link != node) link = &(*link)->next;
        *link = node->next;
        if (node->handler == nullptr) {
            delete node;
        } else {
            node->expiry = now + node->interval;
            node->firedPass = m_nPass;
            InsertTimer(node);
        }
    }
}

void CReactor::RunEvents() {
    TEventItem item;
    while (m_Queue.Take(item)) {
        if (item.target != nullptr) {
            item.target->HandleEvent(item.event, item.param, item.data);
        } else {
            HandleOrphanEvent(item.event, item.param, item.data);
        }
    }
}
