/*
 * Moves bytes between a socket and two buffers and cuts the input into frames and packages.
 * ReadSome drains the socket into m_In, then Next is called until it returns None, advancing
 * m_nInPos past each complete frame. Output takes the reverse path: Queue appends to m_Out and
 * Flush writes what the socket accepts. The connection owns the descriptor and closes it when
 * destroyed.
 */
#include "FrontConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/FTCPPackage.h"
#include "records/FieldDesc.h"
#include "records/KernelRecords.h"

namespace {
constexpr int kFmpHeader = 4;
constexpr int kMaxFrameBody = 4096;
constexpr unsigned char kHeartbeatTag = 4;
}  // namespace

CFrontConnection::CFrontConnection(int fd, int id, int64_t nowMs)
    : m_nFd(fd), m_nId(id), m_nLastRead(nowMs), m_nLastWrite(nowMs), m_nReadNow(nowMs) {}

CFrontConnection::~CFrontConnection() {
    // shutdown first: the front's thread may still poll the socket, which
    // would hold off the close.
    if (m_nFd >= 0) {
        ::shutdown(m_nFd, SHUT_RDWR);
        ::close(m_nFd);
    }
}

bool CFrontConnection::ReadSome(int64_t nowMs) {
    char buf[8192];
    for (;;) {
        // The loop ends when the socket has no more to give, so it must be non-blocking; a
        // blocking one would wait here for the peer.
        ssize_t n = ::recv(m_nFd, buf, sizeof buf, 0);
        if (n > 0) {
            if (m_nInPos > 0) {  // drop what was consumed, a partial frame stays
                m_In.erase(0, m_nInPos);
                m_nInPos = 0;
            }
            m_In.append(buf, static_cast<size_t>(n));
            continue;
        }
        // An orderly close returns false even if earlier rounds read data, which then stays in
        // m_In.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return false;
    }
    m_nReadNow = nowMs;
    return true;
}

CFrontConnection::TItem CFrontConnection::Next(TReceivedPackage& package) {
    const size_t avail = m_In.size() - m_nInPos;
    if (avail < kFmpHeader) return TItem::None;
    const char* p = m_In.data() + m_nInPos;
    TFMPHeader fmp;
    TFieldDesc::StreamToStruct(&TFMPHeader::m_Desc, &fmp, p, kFmpHeader);
    // The extension length may be 0 or 2 to 127. A bad frame is not consumed, so calling Next
    // again gives the same result.
    if (fmp.Length > kMaxFrameBody || fmp.ExtensionLen == 1 || fmp.ExtensionLen > 127)
        return TItem::BadFrame;
    const size_t frame = kFmpHeader + fmp.ExtensionLen + fmp.Length;
    if (avail < frame) return TItem::None;
    // Consumed before the package is checked, so after a BadPackage the next call starts at the
    // following frame. p stays valid because m_In itself is unchanged.
    m_nInPos += frame;
    // Every complete frame keeps the connection alive.
    m_nLastRead = m_nReadNow;
    // The first extension byte is its tag; a heartbeat is recognised by it and any body is
    // skipped.
    if (fmp.ExtensionLen == 2 && static_cast<unsigned char>(p[4]) == kHeartbeatTag)
        return TItem::Heartbeat;

    const char* body = p + kFmpHeader + fmp.ExtensionLen;
    const int length = fmp.Length;
    if (length < FTCPHLEN) return TItem::BadPackage;
    package = TReceivedPackage();
    package.m_nConnection = m_nId;
    TFieldDesc::StreamToStruct(&TFTCPHeader::m_Desc, &package.m_Header, body, FTCPHLEN - 1);
    // The content length must match exactly what follows the package header in the frame.
    if (length - FTCPHLEN != package.m_Header.ContentLength) return TItem::BadPackage;
    int off = FTCPHLEN;
    // Each field has a 4-byte id and a 2-byte length, both high byte first, then its data; a field
    // with 10 bytes of data advances off by 16. Fewer than 6 bytes left over are ignored.
    while (length - off >= 6) {
        const auto* u = reinterpret_cast<const unsigned char*>(body + off);
        unsigned int fid =
            (unsigned(u[0]) << 24) | (unsigned(u[1]) << 16) | (unsigned(u[2]) << 8) | u[3];
        int len = (u[4] << 8) | u[5];
        if (off + 6 + len > length) break;  // a truncated last field is not kept
        package.m_Fields.push_back({fid, std::string(body + off + 6, static_cast<size_t>(len))});
        off += 6 + len;
    }
    return TItem::Package;
}

void CFrontConnection::Queue(const std::string& bytes, int64_t nowMs) {
    m_Out += bytes;
    // The write time is when bytes are queued, not when the socket takes them, so a stalled link
    // still counts as written to.
    m_nLastWrite = nowMs;
}

bool CFrontConnection::Flush() {
    size_t done = 0;
    while (done < m_Out.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        ssize_t n = ::send(m_nFd, m_Out.data() + done, m_Out.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;
    }
    // Only what was sent is removed; the rest keeps WantsWrite true until a later Flush.
    m_Out.erase(0, done);
    return true;
}
