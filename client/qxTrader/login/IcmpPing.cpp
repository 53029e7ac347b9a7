/*
 * Measures how long one server takes to answer, by ICMP echo or, when no echo socket was opened,
 * by the time of a TCP connect. The constructor fixes the mode for the life of the object; Ping()
 * then resolves the host, makes two tries through EchoOnce() or ConnectOnce() and combines their
 * results. Both kinds of try give poll() what is left of kTimeoutMs since their start. The socket
 * and the sequence counter are kept without a lock, so an object serves one Ping() at a time.
 */
#include "login/IcmpPing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kTimeoutMs = 1000;
constexpr int kTtl = 50;
constexpr std::size_t kMaxHost = 63;  // longer host texts are not resolved

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Sums big-endian 16-bit words, folds the carries above 16 bits back in and inverts the result. An
// echo request with sequence 1 has the words 0x0800, 0, 0 and 1, so the sum is 0x0801 and the
// result 0xF7FE. The checksum field must still be zero when this runs.
unsigned short Checksum(const unsigned char* data, std::size_t size) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (size % 2 != 0) sum += data[size - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(~sum & 0xFFFF);
}

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

}  // namespace

CIcmpPing::CIcmpPing(bool icmpAllowed) {
    if (icmpAllowed) {
        m_nSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_nSocket >= 0) {
            const int ttl = kTtl;
            ::setsockopt(m_nSocket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
            m_nMode = PING_ICMP;
        }
    }
    // Without the echo socket (EACCES when the user's group is outside the allowed range)
    // the connect time stands in; it needs nothing of the system.
    m_bReady = true;
}

CIcmpPing::~CIcmpPing() {
    if (m_nSocket >= 0) ::close(m_nSocket);
}

std::string CIcmpPing::HostOf(std::string_view address) {
    return std::string(address.substr(0, address.find(':')));
}

int CIcmpPing::Ping(std::string_view address, const std::atomic<bool>* stop) {
    if (!m_bReady) return -2;
    const std::string host = HostOf(address);
    if (host.empty() || host.size() > kMaxHost) return -1;

    sockaddr_in target{};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return -1;
    // The AF_INET hint makes this a sockaddr_in. The first address found is used, and its port
    // stays 0 until the TCP branch below fills it in.
    std::memcpy(&target, found->ai_addr, sizeof target);
    ::freeaddrinfo(found);

    if (m_nMode == PING_TCP) {
        const std::size_t colon = address.find(':');
        if (colon == std::string_view::npos) return -1;  // no port to connect to
        const std::string portText(address.substr(colon + 1));
        char* end = nullptr;
        const long port = std::strtol(portText.c_str(), &end, 10);
        // The whole text after the colon must be a number: "80x" leaves end on the 'x' and is
        // refused, as are 0 and 65536.
        if (portText.empty() || *end != '\0' || port <= 0 || port > 65535) return -1;
        target.sin_port = htons(static_cast<unsigned short>(port));
    }

    int result = -2;
    for (int i = 0; i < 2; ++i) {
        // The flag is looked at before a try and not inside one, so a stop may have to wait for
        // the running try to time out.
        if (Stopped(stop)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // spacing between tries
        const int t =
            m_nMode == PING_ICMP ? EchoOnce(&target, ++m_nSequence) : ConnectOnce(&target);
        // Tries of 20 and 31 ms give 25. After a failed first try the second stands alone, while a
        // failed second try discards the first.
        if (t >= 0)
            result = result >= 0 ? (result + t) / 2 : t;
        else
            result = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return result;
}

int CIcmpPing::EchoOnce(const void* target, unsigned short sequence) {
    unsigned char request[8]{};
    request[0] = ICMP_ECHO;
    request[6] = static_cast<unsigned char>(sequence >> 8);
    request[7] = static_cast<unsigned char>(sequence);
    const unsigned short sum = Checksum(request, sizeof request);
    request[2] = static_cast<unsigned char>(sum >> 8);
    request[3] = static_cast<unsigned char>(sum);

    const auto start = Clock::now();
    if (::sendto(m_nSocket, request, sizeof request, 0, static_cast<const sockaddr*>(target),
                 sizeof(sockaddr_in)) < 0)
        return -1;
    for (;;) {
        // Worked out anew each round, so late or foreign replies cannot stretch the wait: one read
        // after 300 ms leaves 700.
        const int left = kTimeoutMs - ElapsedMs(start);
        if (left <= 0) return -1;
        pollfd p{m_nSocket, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        unsigned char reply[64];
        const ssize_t n = ::recv(m_nSocket, reply, sizeof reply, 0);
        if (n < 8) continue;
        // The kernel gives the ICMP message without its IP header; a late answer to an
        // earlier try has another sequence number.
        const unsigned short seq = static_cast<unsigned short>((reply[6] << 8) | reply[7]);
        if (reply[0] == ICMP_ECHOREPLY && seq == sequence) return ElapsedMs(start);
    }
}

int CIcmpPing::ConnectOnce(const void* target) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const auto start = Clock::now();
    int result = -1;
    if (::connect(s, static_cast<const sockaddr*>(target), sizeof(sockaddr_in)) == 0) {
        result = ElapsedMs(start);
    } else if (errno == EINPROGRESS) {
        for (;;) {
            const int left = kTimeoutMs - ElapsedMs(start);
            if (left <= 0) break;
            pollfd p{s, POLLOUT, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            int error = 0;
            socklen_t size = sizeof error;
            // poll() also reports a failed connect as ready, so SO_ERROR decides whether the
            // connection was made.
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                result = ElapsedMs(start);
            break;
        }
    }
    ::close(s);
    return result;
}
