/*
 * Moves bytes over a non-blocking socket and turns system call results into one convention: a
 * positive count of bytes moved, 0 when nothing could move now and the call may be repeated, and
 * -1 when the connection is finished. Write is a one-piece WriteV, so outgoing data passes through
 * a single locked path, while Read takes no lock here. A write may accept fewer bytes than
 * offered, and the caller has to send the rest.
 */
#include "kernel/TcpChannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "kernel/RuntimeError.h"

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

CTcpChannel::CTcpChannel(int socket) : CChannel(socket, false) {
    if (!SetNonBlocking(socket)) {
        // The caller still owns the socket when construction fails.
        m_nSocket.store(kInvalidSocket);
        throw CRuntimeError("Can not set FIONBIO\n");
    }
}

CTcpChannel::~CTcpChannel() { Disconnect(); }

std::string CTcpChannel::GetRemoteAddress() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Loaded once, so the check and getpeername use the same descriptor even if the member changes
    // in between.
    const int socket = m_nSocket.load();
    if (socket == kInvalidSocket ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET) {
        return std::string();
    }
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr) return std::string();
    return text;
}

int CTcpChannel::Read(int n, char* buffer) {
    if (!m_bConnected.load()) return -1;
    const ssize_t got = recv(m_nSocket.load(), buffer, static_cast<size_t>(n), 0);
    if (got > 0) return static_cast<int>(got);
    // A result of 0 means the peer has closed its side; since recv also gives 0 for a zero-length
    // request, n must be positive.
    if (got == 0) return -1;
    // Copied first, because printf may change errno.
    const int error = errno;
    std::printf("ReadImp:ERROR_CODE=[%d]\n", error);
    std::fflush(stdout);
    return WouldBlock(error) ? 0 : -1;
}

int CTcpChannel::Write(int n, const char* data) {
    iovec piece{const_cast<char*>(data), static_cast<size_t>(n)};
    return WriteV(&piece, 1);
}

int CTcpChannel::WriteV(const iovec* pieces, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    std::lock_guard<std::mutex> lock(m_IOMutex);
    if (!m_bConnected.load()) return -1;
    // Answered before sendmsg, because a result of 0 from it is treated below as a lost
    // connection.
    if (total == 0) return 0;
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(pieces);
    message.msg_iovlen = static_cast<size_t>(count);
    // No SIGPIPE for a peer that has gone: the error comes back as a result.
    const ssize_t sent = sendmsg(m_nSocket.load(), &message, MSG_NOSIGNAL);
    if (sent > 0) return static_cast<int>(sent);
    if (sent == 0) return -1;
    const int error = errno;
    if (WouldBlock(error)) return 0;
    std::printf("WriteImp:ERROR_CODE=[%d]\n", error);
    std::fflush(stdout);
    return -1;
}
