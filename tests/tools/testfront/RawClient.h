#pragma once
// A raw client of the test front, written on the kernel's codec alone: it
// frames requests by hand and cuts the front's frames and packages itself,
// so the front's own framing is checked against something independent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ReceivedPackage.h"
#include "records/FieldDesc.h"
#include "records/FldBase.h"
#include "records/KernelRecords.h"

namespace fronttest {

// Only keeps a broken build from hanging; nothing asserts on time.
inline constexpr std::chrono::milliseconds kGuard{10000};

class RawClient {
  public:
    RawClient() = default;
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to 127.0.0.1:port; false with the errno kept when refused.
    bool Connect(int port) {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            m_nConnectErrno = errno;
            Close();
            return false;
        }
        return true;
    }
    int ConnectErrno() const { return m_nConnectErrno; }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_In.clear();
    }

    bool SendRaw(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // One request package on the dialog stream with the given fields.
    bool SendPackage(unsigned int tid, int seqNo, int requestId,
                     const std::vector<const CFldBase*>& fields, char upMarketId = 0,
                     unsigned short series = 1) {
        std::string frame;
        Frame(tid, seqNo, requestId, fields, frame, upMarketId, series);
        return SendRaw(frame);
    }

    // The FMP frame of one FTCP package, built by hand on the codec.
    static bool Frame(unsigned int tid, int seqNo, int requestId,
                      const std::vector<const CFldBase*>& fields, std::string& frame,
                      char upMarketId = 0, unsigned short series = 1) {
        std::string body;
        for (const CFldBase* f : fields) {
            const TFieldDesc* d = f->GetFieldDesc();
            char head[6];
            Put32(head, d->m_nFid);
            head[4] = static_cast<char>(d->m_nStreamSize >> 8);
            head[5] = static_cast<char>(d->m_nStreamSize);
            body.append(head, 6);
            std::string data(d->m_nStreamSize, '\0');
            TFieldDesc::StructToStream(d, f->GetRecord(), data.data());
            body += data;
        }
        TFTCPHeader h;
        h.Version = 'F';
        h.Tid = tid;
        h.Chain = 'S';
        h.SequenceSeries = series;
        h.SequenceNo = seqNo;
        h.FieldCount = static_cast<unsigned short>(fields.size());
        h.ContentLength = static_cast<unsigned short>(body.size());
        h.UpMarketID = upMarketId;
        h.URequestID = requestId;
        frame.assign(4 + 46, '\0');
        frame[0] = 1;
        frame[1] = 0;
        const unsigned length = 46 + static_cast<unsigned>(body.size());
        frame[2] = static_cast<char>(length >> 8);
        frame[3] = static_cast<char>(length);
        TFieldDesc::StructToStream(&TFTCPHeader::m_Desc, &h, frame.data() + 4);
        frame += body;
        return length <= 4096;
    }

    // The next whole FMP frame as bytes, heartbeats included; false at the
    // end of the stream or when the guard passes.
    bool ReadFrame(std::string& frame) {
        for (;;) {
            if (m_In.size() >= 4) {
                const auto* u = reinterpret_cast<const unsigned char*>(m_In.data());
                const size_t total = 4 + u[1] + ((u[2] << 8) | u[3]);
                if (m_In.size() >= total) {
                    frame = m_In.substr(0, total);
                    m_In.erase(0, total);
                    return true;
                }
            }
            if (!ReadMore()) return false;
        }
    }

    // The next package, heartbeats skipped.
    bool ReadPackage(TReceivedPackage& p) {
        std::string frame;
        for (;;) {
            if (!ReadFrame(frame)) return false;
            if (IsHeartbeat(frame)) {
                ++m_nHeartbeats;
                continue;
            }
            return Parse(frame, p);
        }
    }

    // Bytes as they come, whether or not they make a frame.
    bool ReadBytes(size_t n, std::string& out) {
        while (m_In.size() < n)
            if (!ReadMore()) return false;
        out = m_In.substr(0, n);
        m_In.erase(0, n);
        return true;
    }

    // True when the front closes the connection (before the guard passes).
    bool SeesClose() {
        for (;;) {
            m_In.clear();
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(kGuard.count())) <= 0) return false;
            char buf[4096];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }

    int Heartbeats() const { return m_nHeartbeats; }

    static bool IsHeartbeat(const std::string& frame) {
        return frame.size() >= 5 && frame[1] == 2 && frame[4] == 4;
    }

    // Cuts an FTCP package out of one frame.
    static bool Parse(const std::string& frame, TReceivedPackage& p) {
        p = TReceivedPackage();
        const auto* u = reinterpret_cast<const unsigned char*>(frame.data());
        const size_t ext = u[1];
        const char* body = frame.data() + 4 + ext;
        const size_t length = frame.size() - 4 - ext;
        if (length < 46) return false;
        TFieldDesc::StreamToStruct(&TFTCPHeader::m_Desc, &p.m_Header, body, 45);
        size_t off = 46;
        while (length - off >= 6) {
            const auto* f = reinterpret_cast<const unsigned char*>(body + off);
            const unsigned fid = (unsigned(f[0]) << 24) | (f[1] << 16) | (f[2] << 8) | f[3];
            const size_t len = (f[4] << 8) | f[5];
            if (off + 6 + len > length) break;
            p.m_Fields.push_back({fid, std::string(body + off + 6, len)});
            off += 6 + len;
        }
        return true;
    }

  private:
    static void Put32(char* at, unsigned v) {
        at[0] = static_cast<char>(v >> 24);
        at[1] = static_cast<char>(v >> 16);
        at[2] = static_cast<char>(v >> 8);
        at[3] = static_cast<char>(v);
    }
    bool ReadMore() {
        if (m_fd < 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(kGuard.count())) <= 0) return false;
        char buf[8192];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        m_In.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    int m_nConnectErrno = 0;
    int m_nHeartbeats = 0;
    std::string m_In;
};

}  // namespace fronttest
