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

CChannel::~CChannel() { Disconnect(); }

std::string CChannel::GetRemoteAddress() { return std::string(); }

int CChannel::GetSocket() { return m_nSocket.load(); }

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
