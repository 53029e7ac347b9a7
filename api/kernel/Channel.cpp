/*
 * Common part of a channel: it ends I/O and closes the socket, while subclasses do the reading and
 * writing. StopIO and Disconnect both clear the connected flag under the I/O mutex, but only
 * Disconnect goes on to close.
 */
#include "kernel/Channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool CChannel::SetNonBlocking(int socket) {
    for (;;) {
        const int flags = fcntl(socket, F_GETFL, 0);
        if (flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0) return true;
        if (errno != EINTR) return false;
    }
}

CChannel::CChannel(int socket, bool datagram) : m_nSocket(socket), m_bDatagram(datagram) {}

// The subclass part is already gone here, so the virtual Close that runs is this class's own, not
// an override.
CChannel::~CChannel() { Disconnect(); }

std::string CChannel::GetRemoteAddress() { return std::string(); }

int CChannel::GetSocket() { return m_nSocket.load(); }

int CChannel::WriteV(const iovec* pieces, int count) {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(pieces[i].iov_len);
        if (n == 0) continue;
        const int written = Write(n, static_cast<const char*>(pieces[i].iov_base));
        // Bytes already taken outweigh a later failure: 10 written and then an error gives 10, not
        // -1.
        if (written < 0) return total > 0 ? total : -1;
        total += written;
        // Going on after a short write would leave a gap in the byte stream.
        if (written < n) break;
    }
    return total;
}

bool CChannel::Close() {
    const int socket = m_nSocket.exchange(kInvalidSocket);
    if (socket != kInvalidSocket) close(socket);
    return false;
}

void CChannel::Disconnect() {
    std::lock_guard<std::mutex> lock(m_IOMutex);
    m_bConnected.store(false);
    if (m_bOpen) m_bOpen = Close();
}

void CChannel::StopIO() {
    std::lock_guard<std::mutex> lock(m_IOMutex);
    m_bConnected.store(false);
}
