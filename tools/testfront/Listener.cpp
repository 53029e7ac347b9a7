/*
 * Opens a listening IPv4 socket and hands out its connections, all non-blocking, so that a polling
 * loop can serve them. Open closes a former socket first and sets m_nFd only when everything
 * worked, so a failed Open leaves the listener closed.
 */
#include "Listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CListener::Open(const std::string& host, int port, std::string& error) {
    Close();
    if (port < 0 || port > 65535) {
        error = "invalid port " + std::to_string(port);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "not a dotted IPv4 address: " + host;
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    // Lets a restarted front bind again while connections of the former run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        // The text is made before close, which may change errno.
        error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the system picked the port, so it is read back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_nFd = fd;
    m_nPort = ntohs(addr.sin_port);
    return true;
}

void CListener::Close() {
    // shutdown stops the listening at once, even while another thread still
    // polls the socket and so keeps it from being released by close.
    if (m_nFd >= 0) {
        ::shutdown(m_nFd, SHUT_RDWR);
        ::close(m_nFd);
    }
    m_nFd = -1;
}

int CListener::Accept() {
    if (m_nFd < 0) return -1;
    int fd = accept4(m_nFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        // Small packages go out at once and do not wait for the acknowledgement of earlier ones.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}
