#include "kernel/MultiChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "kernel/RuntimeError.h"

namespace {

bool WouldBlock(int error) {
    return error == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

CMultiChannel::CMultiChannel(int socket, const char* group, int port) : CChannel(socket, true) {
    if (!SetNonBlocking(socket)) {
        m_socket.store(kInvalidSocket);
        throw CRuntimeError("Can not set FIONBIO\n");
    }
    const int size = kReceiveBuffer;
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        m_socket.store(kInvalidSocket);
        throw CRuntimeError("Can not setsockopt revbuf\n");
    }
    m_target.sin_family = AF_INET;
    m_target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (group == nullptr || inet_pton(AF_INET, group, &m_target.sin_addr) != 1) {
        m_target.sin_addr.s_addr = htonl(INADDR_NONE);
    }
}

CMultiChannel::~CMultiChannel() { Disconnect(); }

int CMultiChannel::Read(int n, char* buffer) {
    if (!m_connected.load() || n <= 0) return -1;
    // MSG_TRUNC makes the result the datagram's full length, so a datagram that did
    // not fit is seen and dropped instead of being taken as a cut frame.
    const ssize_t got =
        recv(m_socket.load(), buffer, static_cast<size_t>(n), MSG_TRUNC | MSG_DONTWAIT);
    if (got > n) return -1;
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return -1;
    return WouldBlock(errno) ? 0 : -1;
}

int CMultiChannel::Write(int n, const char* data) {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (!m_connected.load()) return -1;
    const ssize_t sent = sendto(m_socket.load(), data, static_cast<size_t>(n), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&m_target), sizeof m_target);
    if (sent > 0) return static_cast<int>(sent);
    if (sent == 0) return -1;
    return WouldBlock(errno) ? 0 : -1;
}
