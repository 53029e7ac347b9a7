#include "kquotapi/QuotExpressReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "kquotapi/QuotExpressOwner.h"
#include "kquotapi/QuotCallbackLock.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ASAN 1
#endif
#endif
// Under AddressSanitizer the receive buffer past the bytes received is poisoned, so
// that a read beyond a datagram is caught.
#if defined(QX_ASAN)
#include <sanitizer/asan_interface.h>
#define QX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QX_POISON(p, n) ((void)(p), (void)(n))
#define QX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// GBK texts for the host.
const char kJoinedText[] =
    "\xBC\xD3\xC8\xEB\xB6\xE0\xB2\xA5\xD7\xE9\xB3\xC9\xB9\xA6";  // 加入多播组成功
const char kJoinFailedText[] =
    "\xBC\xD3\xC8\xEB\xB6\xE0\xB2\xA5\xD7\xE9\xCA\xA7\xB0\xDC";  // 加入多播组失败
constexpr int kReceiveBuffer = 65536;

bool ParseAddress(const char* text, in_addr& address) {
    return inet_pton(AF_INET, text, &address) == 1;
}

}  // namespace

CQuotExpressReceiver::CQuotExpressReceiver() {
    GetQuotCallbackLock();  // the first quote object creates the process-wide lock
}

CQuotExpressReceiver::~CQuotExpressReceiver() { Stop(); }

void CQuotExpressReceiver::SetOwner(CQuotExpressOwner* owner) {
    CQuotExpressOwner* none = nullptr;
    m_pOwner.compare_exchange_strong(none, owner);
}

int CQuotExpressReceiver::Start(const char* location, int port, int mode) {
    if (location == nullptr || port <= 0 || mode == 0 || m_bStopping.load()) return -1;
    if (m_nMode != 0) {
        std::puts("线程已存在,允许再次创建.");
        return -1;
    }
    std::snprintf(m_szLocation, sizeof m_szLocation, "%s", location);
    m_nMode = mode;
    m_nPort = port;
    if (OpenSocket() != 0) {
        std::puts("加入多播组失败!");
        NotifyConnect(-1, kJoinFailedText);
        m_nMode = 0;
        return -2;
    }
    NotifyConnect(0, kJoinedText);
    std::lock_guard<std::mutex> lock(m_StateMutex);
    // A stop asked for from that report leaves the thread unstarted.
    if (m_bStopping.load() || !Create()) return 0;
    m_bRunning = true;
    return 1;
}

int CQuotExpressReceiver::OpenSocket() {
    std::printf("pLocation %s\n", m_szLocation);
    std::fflush(stdout);
    char* dollar = std::strchr(m_szLocation, '$');
    if (dollar == nullptr) return -1;
    *dollar = '\0';
    const char* interfaceText = m_szLocation;
    const char* groupText = dollar + 1;
    std::printf("local ip address:%s\n", interfaceText);

    ip_mreq request{};
    if (std::strcmp(interfaceText, "ANY") == 0)
        request.imr_interface.s_addr = htonl(INADDR_ANY);
    else if (!ParseAddress(interfaceText, request.imr_interface))
        return -1;
    if (!ParseAddress(groupText, request.imr_multiaddr)) return -1;

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    auto fail = [fd](const char* text) {
        if (text) std::fputs(text, stdout);
        close(fd);
        return -1;
    };
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Bound to the group, not to any address: a datagram sent to the port of
    // this host, or to another group, is not taken.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = request.imr_multiaddr;
    local.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("bind fail\n");

    const unsigned char loop = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
        return fail("setsockopt error,open MULTICAST_LOOP failed");
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
        return fail("setsockopt error,join multicast failed");
    // Only the group joined here, not every group another socket joined on the port.
    const int all = 0;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all) != 0)
        return fail("setsockopt error,IP_MULTICAST_ALL failed");

    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (errno != EINTR) std::fputs("Can not set FIONBIO\n", stdout);
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer) != 0)
        return fail("Can not setsockopt revbuf\n");
    int size = 0;
    socklen_t sizeLength = sizeof size;
    // The system may give more than asked (Linux doubles it); only less is a failure.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &sizeLength) != 0 || size < kReceiveBuffer)
        std::fputs("setsockopt revbuf failed\n", stdout);
    m_nSocket = fd;
    return 0;
}

void CQuotExpressReceiver::NotifyConnect(int code, const char* text) {
    CQuotExpressOwner* owner = m_pOwner.load();
    if (owner == nullptr) return;
    CQuotCallbackScope scope;
    if (m_bStopping.load()) return;
    owner->OnRtnExpressConnect(code, text);
}

void CQuotExpressReceiver::RequestStop() {
    m_bStopping.store(true);
    std::lock_guard<std::mutex> lock(m_StateMutex);
    // Wakes the blocking receive; it then returns 0 bytes.
    if (m_bRunning) shutdown(m_nSocket.load(), SHUT_RDWR);
}

void CQuotExpressReceiver::Stop() {
    RequestStop();
    // From one of its own callbacks: the thread ends once the callback
    // returns, and a later Stop (the destructor's) joins it.
    if (IsCurrentThread()) return;
    std::lock_guard<std::mutex> join(m_JoinMutex);
    Join();
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        m_bRunning = false;
        socket = m_nSocket.exchange(-1);
    }
    if (socket >= 0) close(socket);
}

void CQuotExpressReceiver::StoreSnapshot(const CKTQuot* quote) {
    if (quote == nullptr) return;
    CQuotCallbackScope scope;
    const std::string_view id(quote->ContractID,
                              strnlen(quote->ContractID, sizeof quote->ContractID));
    auto it = m_Snapshots.find(id);
    if (it == m_Snapshots.end())
        it = m_Snapshots.emplace(std::string(id), TExpressSnapshot{}).first;
    if (it->second.m_bStored) return;
    it->second.m_bStored = true;
    it->second.m_Quot = *quote;
}

void CQuotExpressReceiver::Run() {
    while (!m_bStopping.load()) {
        iovec part{m_Buffer, sizeof m_Buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t n = recvmsg(m_nSocket.load(), &message, 0);
        if (m_bStopping.load()) break;
        if (n <= 0) continue;
        // A datagram longer than the buffer is lost, not decoded in part.
        if (message.msg_flags & MSG_TRUNC) continue;
        const auto length = static_cast<std::size_t>(n);
        QX_POISON(m_Buffer + length, sizeof m_Buffer - length);
        OnDatagram(m_Buffer, length);
        QX_UNPOISON(m_Buffer + length, sizeof m_Buffer - length);
    }
}

bool CQuotExpressReceiver::AcceptTag(const TExpressHeader& header) {
    // A slot's first datagram is new whatever its tag.
    if (m_SourceSeen[header.m_nSlot] && m_SourceTags[header.m_nSlot] == header.m_nTag) return false;
    m_SourceSeen[header.m_nSlot] = true;
    m_SourceTags[header.m_nSlot] = header.m_nTag;
    return true;
}

void CQuotExpressReceiver::OnDatagram(const std::uint8_t* data, std::size_t length) {
    TExpressHeader header{};
    if (!CQuotExpressDatagram::ReadHeader(data, length, header)) return;
    if (!AcceptTag(header)) return;
    CQuotExpressOwner* owner = m_pOwner.load();

    if (m_nMode == kIncrementMode) {
        CKTQuot quote;
        unsigned mask = 0;
        CQuotExpressDatagram::DecodeIncrement(data, length, quote, mask);
        if (owner == nullptr) return;
        CQuotCallbackScope scope;
        // A stop asked for while this thread waited for the lock.
        if (m_bStopping.load()) return;
        owner->OnQuotIncrement(&quote, mask);
        return;
    }

    // The market flow seeds the map on the reactor thread: one hold of the lock
    // over the whole decode and the callback.
    CQuotCallbackScope scope;
    if (m_bStopping.load()) return;
    TExpressSnapshot* current = nullptr;
    CQuotExpressDatagram::ForEachMessage(
        data, length, header, [&](char type, const std::uint8_t* payload, std::size_t n) {
            if (type == '9') {
                if (n < CQuotExpressDatagram::kContractSize) return;
                const std::string_view id(reinterpret_cast<const char*>(payload),
                                          CQuotExpressDatagram::ContractIDLength(payload));
                auto it = m_Snapshots.find(id);
                if (it == m_Snapshots.end()) return;
                current = &it->second;
                CQuotExpressDatagram::DecodeFields(type, payload, n, current->m_Quot);
                current->m_Quot.TID = 0;
            } else if (current != nullptr) {
                CQuotExpressDatagram::DecodeFields(type, payload, n, current->m_Quot);
            }
        });
    if (current != nullptr && owner != nullptr) owner->onQuot(&current->m_Quot, true, true);
}
