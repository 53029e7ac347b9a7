#include "kernel/MultiChannel.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "kernel/ExtFTCPFieldIterator.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "records/FieldDesc.h"
#include "kernel/RuntimeError.h"

namespace {

bool WouldBlock(int error) {
    return error == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// A frame parsed in place on bytes the channel read: no buffer of its own.
class CFrameView : public CFMPPackage {
  public:
    void View(const char* data, int length) {
        m_pStart = const_cast<char*>(data);
        m_pEnd = m_pStart + length;
    }
};

// One FTCP package filling the body: the header's content length is the rest,
// and the fields fill the content exactly.
bool IsWholePackage(const char* body, int length) {
    if (length < FTCPHLEN) return false;
    TFTCPHeader header;
    TFieldDesc::StreamToStruct(&TFTCPHeader::m_Desc, &header, body, FTCPHLEN - 1);
    const int contentLength = length - FTCPHLEN;
    if (contentLength != header.ContentLength) return false;
    const char* content = body + FTCPHLEN;
    unsigned int fid;
    int fieldLength;
    for (int offset = 0, next = 0; offset < contentLength; offset = next) {
        if (!CExtFTCPFieldIterator::ReadField(content, contentLength, offset, fid, fieldLength,
                                              next)) {
            return false;
        }
    }
    return true;
}

// Whole frames only, as the FMP and FTCP layers take them; heartbeats and empty
// bodies carry no package.
bool IsWholeDatagram(const char* data, int length) {
    CFrameView frame;
    for (int at = 0; at < length;) {
        frame.View(data + at, length - at);
        const int frameLength = frame.ParseHeader();
        if (frameLength <= 0) return false;  // bad, or cut short by the datagram's end
        at += frameLength;
        const TFMPHeader& header = frame.GetHeader();
        if (frame.IsHeartbeat() || header.Length == 0) continue;
        if (!IsWholePackage(frame.Address() + FMPHLEN + header.ExtensionLen, header.Length))
            return false;
    }
    return true;
}

}  // namespace

CMultiChannel::CMultiChannel(int socket, const char* group, int port) : CChannel(socket, true) {
    if (!SetNonBlocking(socket)) {
        m_nSocket.store(kInvalidSocket);
        throw CRuntimeError("Can not set FIONBIO\n");
    }
    const int size = kReceiveBuffer;
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        m_nSocket.store(kInvalidSocket);
        throw CRuntimeError("Can not setsockopt revbuf\n");
    }
    m_Target.sin_family = AF_INET;
    m_Target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (group == nullptr || inet_pton(AF_INET, group, &m_Target.sin_addr) != 1) {
        m_Target.sin_addr.s_addr = htonl(INADDR_NONE);
    }
}

CMultiChannel::~CMultiChannel() { Disconnect(); }

CMultiChannel::EDrop CMultiChannel::Check(const char* data, long length, int n) {
    if (length == 0) return EDrop::Empty;
    if (length > n) return EDrop::TooLong;
    return IsWholeDatagram(data, static_cast<int>(length)) ? EDrop::None : EDrop::Malformed;
}

void CMultiChannel::Count(TDrops& drops, EDrop drop) {
    switch (drop) {
        case EDrop::Empty:
            ++drops.m_nEmpty;
            break;
        case EDrop::TooLong:
            ++drops.m_nTooLong;
            break;
        case EDrop::Malformed:
            ++drops.m_nMalformed;
            break;
        case EDrop::None:
            break;
    }
}

CMultiChannel::TDrops CMultiChannel::TakeDrops() {
    const TDrops drops = m_Drops;
    m_Drops = TDrops{};
    return drops;
}

int CMultiChannel::Read(int n, char* buffer) {
    if (!m_bConnected.load() || n <= 0) return -1;
    const int socket = m_nSocket.load();
    // MSG_TRUNC makes the result the datagram's full length, so a datagram that did
    // not fit is seen and dropped instead of being taken as a cut frame.
    const ssize_t got = recv(socket, buffer, static_cast<size_t>(n), MSG_TRUNC | MSG_DONTWAIT);
    if (got < 0) {
        if (!WouldBlock(errno)) return -1;
        // Readable with nothing to take: a socket that was shut down, which
        // would otherwise be reported readable for ever.
        pollfd entry{socket, POLLIN | POLLRDHUP, 0};
        if (poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))) return -1;
        return 0;
    }
    const EDrop drop = Check(buffer, static_cast<long>(got), n);
    if (drop == EDrop::None) return static_cast<int>(got);
    Count(m_Drops, drop);
    return 0;
}

int CMultiChannel::Write(int n, const char* data) {
    std::lock_guard<std::mutex> lock(m_IOMutex);
    if (!m_bConnected.load()) return -1;
    const ssize_t sent = sendto(m_nSocket.load(), data, static_cast<size_t>(n), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&m_Target), sizeof m_Target);
    if (sent > 0) return static_cast<int>(sent);
    if (sent == 0) return -1;
    return WouldBlock(errno) ? 0 : -1;
}
