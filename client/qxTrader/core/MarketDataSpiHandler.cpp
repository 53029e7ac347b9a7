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
    void* socket = ConnectSubscriber();
    if (socket == nullptr) return -1;
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) {
        LOG(ERROR) << "连接行情发布源失败: eventfd " << std::strerror(errno);
        CloseSocket(socket);
        return -1;
    }
    Registry().insert(this);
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
}

void* CMarketDataSpiHandler::ConnectSubscriber() {
    void* socket = zmq_socket(g_pZmqContext, ZMQ_SUB);
    if (socket == nullptr) {
        LOG(ERROR) << "连接行情发布源失败:" << zmq_errno() << " - " << zmq_strerror(zmq_errno());
        return nullptr;
    }
    // No limit on the queue: a subscriber that falls behind must still get every
    // instrument's last message.
    int unlimited = 0;
    zmq_setsockopt(socket, ZMQ_RCVHWM, &unlimited, sizeof unlimited);
    zmq_setsockopt(socket, ZMQ_SUBSCRIBE, "", 0);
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
    unsigned char buffer[sizeof(void*) + 1];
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
                if (now - idleSince < kNapWindow) {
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
        if (size != static_cast<int>(sizeof(void*))) {
            LOG(ERROR) << "接收行情失败: a message of " << size << " bytes, not " << sizeof(void*)
                       << ", refused";
            continue;
        }
        CTqxDepthMarketDataField* record;
        std::memcpy(&record, buffer, sizeof record);
        if (record == nullptr) break;
        TsanAcquire(record);
        CQuoteSnapshot::Read(record, m_View);
        m_nDeliveredSlot = static_cast<int>(CQuoteSnapshot::SlotOf(record));
        OnMarketData(&m_View);
        m_nDeliveredSlot = -1;
    }
    CloseSocket(socket);
}
