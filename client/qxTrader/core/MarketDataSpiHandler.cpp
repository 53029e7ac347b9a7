#include "core/MarketDataSpiHandler.h"

#include <glog/logging.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "core/CoreGlobals.h"
#include "core/QuoteSnapshot.h"
#include "core/TsanAnnotations.h"

namespace {

// The handlers that have been started and not yet stopped, for the teardown.
std::mutex g_RegistryLock;
std::set<CMarketDataSpiHandler*>& Registry() {
    static std::set<CMarketDataSpiHandler*> handlers;
    return handlers;
}

// The started subscribers as the publisher sees them.
std::mutex g_RouteLock;
std::vector<CMarketDataSpiHandler::TRoute*>& Routes() {  // g_RouteLock
    static std::vector<CMarketDataSpiHandler::TRoute*> routes;
    return routes;
}
std::atomic<std::uint32_t> g_NextSubscriberID{1};  // 0 is the topic of every subscriber

// A subscriber that finds nothing naps for kNap at a time; after kNapWindow without a
// message it waits in poll until the next one.
constexpr auto kNap = std::chrono::microseconds(50);
constexpr auto kNapWindow = std::chrono::milliseconds(2);

void CloseSocket(void* socket) {
    int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(socket);
}

}  // namespace

// One subscriber's number (its topic) and, per snapshot number, whether a hand-over of that
// snapshot waits in its queue. The marks are made by the publisher as snapshots come, a page
// at a time, and live as long as the route.
struct CMarketDataSpiHandler::TRoute {
    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1U << kPageBits;
    static constexpr std::uint32_t kPages = 256;  // snapshots past 1,048,576 go out unfolded

    explicit TRoute(std::uint32_t id) : ID(id) {}
    ~TRoute() {
        for (auto& page : Pages) delete[] page.load(std::memory_order_relaxed);
    }
    // Publisher, under g_RouteLock: the snapshot's mark, made on first use; null past the pages.
    std::atomic<std::uint8_t>* Mark(std::uint32_t index) {
        if ((index >> kPageBits) >= kPages) return nullptr;
        std::atomic<std::uint8_t>* marks = Pages[index >> kPageBits].load(std::memory_order_acquire);
        if (marks == nullptr) {
            marks = new std::atomic<std::uint8_t>[kPageSize]();
            Pages[index >> kPageBits].store(marks, std::memory_order_release);
        }
        return &marks[index & (kPageSize - 1)];
    }
    // Subscriber thread, before it copies the snapshot: the hand-over is taken, so the next
    // update is handed over again. Synchronises with the publisher's mark, so the copy is at
    // least as new as every update the mark held back.
    void Taken(std::uint32_t index) {
        if ((index >> kPageBits) >= kPages) return;
        std::atomic<std::uint8_t>* marks = Pages[index >> kPageBits].load(std::memory_order_acquire);
        if (marks != nullptr) marks[index & (kPageSize - 1)].exchange(0, std::memory_order_acq_rel);
    }

    const std::uint32_t ID;
    // Set by the subscriber once a message arrived: until then the publisher may not have
    // taken its subscription in, so nothing is held back for it.
    std::atomic<bool> Joined{false};
    // The publisher's, under g_RouteLock, for the snapshot it hands over: its mark, and
    // whether this subscriber takes it.
    std::atomic<std::uint8_t>* Mine = nullptr;
    bool Takes = false;
    std::atomic<std::atomic<std::uint8_t>*> Pages[kPages]{};
};

void CMarketDataSpiHandler::HandOver(void* publisher, CQuoteSnapshot& snapshot) {
    CTqxDepthMarketDataField* record = snapshot.Record();
    unsigned char message[kMarketDataMessageSize]{};
    std::memcpy(message + sizeof(std::uint32_t), &record, sizeof record);
    TsanRelease(record);
    const auto send = [&](std::uint32_t topic) {
        std::memcpy(message, &topic, sizeof topic);
        if (zmq_send(publisher, message, sizeof message, 0) == static_cast<int>(sizeof message))
            return true;
        LOG(ERROR) << "发布最新行情失败:" << zmq_strerror(zmq_errno()) << ","
                   << snapshot.Work().InstrumentID;
        return false;
    };
    std::lock_guard<std::mutex> lock(g_RouteLock);
    // A subscriber with a hand-over of this snapshot still waiting is left out: it copies the
    // snapshot, newer by now, when it takes that one.
    std::size_t waiting = 0;
    for (TRoute* route : Routes()) {
        route->Mine = nullptr;
        route->Takes = true;
        if (!route->Joined.load(std::memory_order_acquire)) continue;
        route->Mine = route->Mark(snapshot.Index());
        if (route->Mine != nullptr && route->Mine->exchange(1, std::memory_order_acq_rel) != 0) {
            route->Takes = false;
            ++waiting;
        }
    }
    // One message for all while every subscriber keeps up; one each for the others else.
    const bool all = waiting == 0;
    if (all && send(0)) return;
    for (TRoute* route : Routes()) {
        if (!route->Takes || (!all && send(route->ID))) continue;
        if (route->Mine != nullptr) route->Mine->store(0, std::memory_order_release);
    }
}

bool CMarketDataSpiHandler::SendStop(void* publisher) {
    const unsigned char stop[kMarketDataMessageSize]{};  // every subscriber's topic, null
    const int sent = zmq_send(publisher, stop, sizeof stop, 0);
    if (sent == static_cast<int>(sizeof stop)) return true;
    LOG(ERROR) << "停止行情收发失败:" << sent << " - " << zmq_strerror(zmq_errno());
    return false;
}

CMarketDataSpiHandler::CMarketDataSpiHandler() = default;

CMarketDataSpiHandler::~CMarketDataSpiHandler() { Stop(); }

int CMarketDataSpiHandler::Start() {
    // The registry's lock comes first, as in StopAll.
    std::lock_guard<std::mutex> registry(g_RegistryLock);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Thread) return 0;
    if (g_pZmqContext == nullptr) {
        LOG(ERROR) << "连接行情发布源失败: no ZeroMQ context";
        return -1;
    }
    // Connected here, before Start returns, so that no quote the store publishes after Start
    // is missed while the thread is still starting. The thread takes the socket over.
    const std::uint32_t id = g_NextSubscriberID.fetch_add(1);
    void* socket = ConnectSubscriber(id);
    if (socket == nullptr) return -1;
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) {
        LOG(ERROR) << "连接行情发布源失败: eventfd " << std::strerror(errno);
        CloseSocket(socket);
        return -1;
    }
    Registry().insert(this);
    m_Route = std::make_unique<TRoute>(id);
    {
        std::lock_guard<std::mutex> routes(g_RouteLock);
        Routes().push_back(m_Route.get());
    }
    m_Running.store(true, std::memory_order_release);
    m_Thread = std::make_shared<std::thread>([this, socket] {
        Run(socket);
        m_Running.store(false, std::memory_order_release);
    });
    return 0;
}

void CMarketDataSpiHandler::Stop() {
    {
        std::lock_guard<std::mutex> registry(g_RegistryLock);
        Registry().erase(this);
    }
    StopThread();
}

void CMarketDataSpiHandler::StopAll() {
    std::lock_guard<std::mutex> registry(g_RegistryLock);
    for (CMarketDataSpiHandler* handler : Registry()) handler->StopThread();
    Registry().clear();
}

void CMarketDataSpiHandler::StopThread() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Thread) return;
    m_StopRequested.store(true, std::memory_order_release);
    if (m_Thread->joinable()) {
        if (m_Thread->get_id() == std::this_thread::get_id()) return;  // ends after this call
        const std::uint64_t one = 1;
        if (m_WakeFd >= 0) (void)!write(m_WakeFd, &one, sizeof one);
        m_Thread->join();
    }
    if (m_WakeFd >= 0) {
        close(m_WakeFd);
        m_WakeFd = -1;
    }
    if (m_Route) {
        std::lock_guard<std::mutex> routes(g_RouteLock);
        std::erase(Routes(), m_Route.get());
    }
    m_Route.reset();
}

void* CMarketDataSpiHandler::ConnectSubscriber(std::uint32_t id) {
    void* socket = zmq_socket(g_pZmqContext, ZMQ_SUB);
    if (socket == nullptr) {
        LOG(ERROR) << "连接行情发布源失败:" << zmq_errno() << " - " << zmq_strerror(zmq_errno());
        return nullptr;
    }
    // No limit on the queue, which holds at most one message per instrument: a message
    // dropped would leave its instrument waiting for ever.
    int unlimited = 0;
    zmq_setsockopt(socket, ZMQ_RCVHWM, &unlimited, sizeof unlimited);
    const std::uint32_t every = 0;
    zmq_setsockopt(socket, ZMQ_SUBSCRIBE, &id, sizeof id);
    zmq_setsockopt(socket, ZMQ_SUBSCRIBE, &every, sizeof every);
    const int connected = zmq_connect(socket, kMarketDataEndpoint);
    if (connected != 0) {
        LOG(ERROR) << "连接行情发布源失败:" << connected;
        CloseSocket(socket);
        return nullptr;
    }
    return socket;
}

void CMarketDataSpiHandler::Run(void* socket) {
    zmq_pollitem_t items[2] = {{socket, 0, ZMQ_POLLIN, 0}, {nullptr, m_WakeFd, ZMQ_POLLIN, 0}};
    // One byte more than a message, so that a longer one shows as longer.
    unsigned char buffer[kMarketDataMessageSize + 1];
    TRoute* const route = m_Route.get();  // kept until this thread has been joined
    std::chrono::steady_clock::time_point idleSince{};
    while (!m_StopRequested.load(std::memory_order_acquire)) {
        const int size = zmq_recv(socket, buffer, sizeof buffer, ZMQ_DONTWAIT);
        if (size < 0) {
            const int error = zmq_errno();
            if (error == EAGAIN) {
                // While quotes flow, nap and then take what has come meanwhile. A subscriber
                // that waits in poll instead has to be woken for nearly every message, and
                // the wake-ups of five subscribers cost the quote thread more than the quotes.
                const auto now = std::chrono::steady_clock::now();
                if (idleSince == std::chrono::steady_clock::time_point{}) idleSince = now;
                if (m_bNaps && now - idleSince < kNapWindow) {
                    std::this_thread::sleep_for(kNap);
                    continue;
                }
                idleSince = {};
                if (zmq_poll(items, 2, -1) >= 0 || zmq_errno() == EINTR) continue;
            } else if (error == EINTR) {
                continue;
            }
            LOG(ERROR) << "接收行情失败:" << size << " - " << zmq_strerror(zmq_errno());
            break;
        }
        idleSince = {};
        if (size != static_cast<int>(kMarketDataMessageSize)) {
            LOG(ERROR) << "接收行情失败: a message of " << size << " bytes, not "
                       << kMarketDataMessageSize << ", refused";
            continue;
        }
        CTqxDepthMarketDataField* record;
        std::memcpy(&record, buffer + sizeof(std::uint32_t), sizeof record);
        if (record == nullptr) break;
        TsanAcquire(record);
        // Its own topic or every subscriber's: either way the publisher has this subscriber's
        // subscription, and the hand-over is taken.
        if (!route->Joined.load(std::memory_order_relaxed))
            route->Joined.store(true, std::memory_order_release);
        route->Taken(CQuoteSnapshot::IndexOf(record));
        m_nDeliveredVersion = CQuoteSnapshot::Read(record, m_View);
        m_nDeliveredSlot = static_cast<int>(CQuoteSnapshot::IndexOf(record));
        OnMarketData(&m_View);
        m_nDeliveredSlot = -1;
        m_nDeliveredVersion = 0;
    }
    CloseSocket(socket);
}
