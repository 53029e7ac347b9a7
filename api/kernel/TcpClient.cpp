/*
 * Opens a TCP connection in two steps around a non-blocking connect: StartConnect checks the name
 * and launches the handshake, and FinishConnect tests the outcome and wraps the socket in a
 * channel. Connect joins the two with a bounded wait. Between the steps the caller holds the bare
 * socket and must close it or pass it to FinishConnect. Ordinary connection failures leave a text
 * in m_pMessage, while misuse and system failures are thrown.
 */
#include "kernel/TcpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kernel/DesignError.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "kernel/TcpChannel.h"

namespace {

// Waits until the socket is writable; 1 writable, 0 time-out, -1 failure.
int WaitWritable(int socket, int timeoutMs) {
    // The deadline is fixed once, so a signal does not restart the full wait: interrupted after
    // 2000 of 5000 ms, the next poll gets about 3000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd entry{socket, POLLOUT, 0};
        // A passed deadline is clamped to 0, which makes one last check; a negative time-out would
        // make poll wait forever.
        const int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) return (entry.revents & POLLOUT) ? 1 : -1;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

CChannel* CTcpClient::Connect(CServiceName* name) {
    bool pending = false;
    const int socket = StartConnect(name, pending);
    if (socket == kInvalidSocket) return nullptr;
    // A connect that completed at once needs no wait.
    const int writable = pending ? WaitWritable(socket, kConnectTimeoutMs) : 1;
    if (writable == 0) {
        close(socket);
        m_pMessage = kConnectTimeout;
        return nullptr;
    }
    if (writable < 0) {
        close(socket);
        m_pMessage = kConnectFailed;
        return nullptr;
    }
    return FinishConnect(socket);
}

int CTcpClient::StartConnect(CServiceName* name, bool& pending) {
    pending = false;
    if (name == nullptr) throw CDesignError("empty location for service name");

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        std::perror("GGGGG");
        throw CDesignError("Can not create socket for tcp CClient");
    }
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // This has to come before connect, which would otherwise block until the handshake ends.
    if (!CChannel::SetNonBlocking(socket)) {
        close(socket);
        throw CRuntimeError("Can not set FIONBIO for socket");
    }

    if (std::strcmp(name->GetScheme(), "tcp") != 0) {
        close(socket);
        throw CDesignError("Can not connect to none tcp service");
    }
    // Port 0 cannot be connected to, and a larger number would wrap to another port.
    if (name->GetPort() <= 0 || name->GetPort() > 65535) {
        close(socket);
        throw CDesignError("Invalid port");
    }

    // Dotted addresses only: a host name is not resolved.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(name->GetPort()));
    // A host that is not a dotted address is reported as a failed connection through the message,
    // not as an exception.
    if (inet_pton(AF_INET, name->GetHost(), &address.sin_addr) != 1) {
        close(socket);
        m_pMessage = kConnectFailed;
        return kInvalidSocket;
    }

    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // After EINTR the handshake goes on in the background just as after EINPROGRESS, so both
        // count as pending.
        if (errno != EINPROGRESS && errno != EINTR) {
            close(socket);
            m_pMessage = kConnectFailed;
            return kInvalidSocket;
        }
        pending = true;
    }
    m_pMessage = nullptr;
    return socket;
}

CChannel* CTcpClient::FinishConnect(int socket) {
    // A refused connect leaves the socket writable with an error and no peer.
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        close(socket);
        m_pMessage = kConnectFailed;
        return nullptr;
    }

    CChannel* channel;
    try {
        // The channel gives the socket up before its constructor throws, and a failed allocation
        // never hands it over, so closing it in the handler happens exactly once.
        channel = new CTcpChannel(socket);
    } catch (...) {
        close(socket);
        throw;
    }
    m_pMessage = nullptr;
    return channel;
}
