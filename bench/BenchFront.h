#pragma once
// A front for the path benchmarks that costs what the floor's peer costs, so
// that a row measures the library and not the test front. It takes one
// connection of a library, answers its login and its quote subscriptions, and
// otherwise reads the way the floor's receiver reads (asleep in poll or
// spinning), cutting the frames and counting those of one tid. Quotes go to
// the library as the floor's sender sends them: pre-encoded frames, written
// straight to the socket (CQuoteFrames, Write).
//
// The test front stays the stand-in for the demo and the tests, and the rows
// that go through it.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPair.h"
#include "OutPackage.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace qxbench {

// Where a member of a record lies in its field's data.
inline int StreamOffsetOf(const TFieldDesc& desc, size_t memberOffset) {
    for (int i = 0; i < desc.m_nMemberCount; ++i)
        if (desc.m_pMembers[i].m_nPosition == static_cast<int>(memberOffset))
            return desc.m_pMembers[i].m_nStreamOffset;
    return -1;
}

inline void PutBigEndian32(char* at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) at[i] = static_cast<char>(value & 0xFF);
}

class CBenchFront {
  public:
    // countedTid: the frames counted in m_Counted (0: none).
    CBenchFront(EFloorWait wait, unsigned int countedTid = 0)
        : m_Wait(wait), m_nCountedTid(countedTid) {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            listen(m_Listener, 1) != 0)
            return;
        m_nPort = ntohs(a.sin_port);
        m_Thread = std::thread([this] { Run(); });
        m_Heartbeats = std::thread([this] { SendHeartbeats(); });
    }
    ~CBenchFront() {
        {
            std::lock_guard<std::mutex> lock(m_StopMutex);
            m_bStop = true;
        }
        m_StopWait.notify_all();
        const int socket = m_Socket.load();
        if (socket >= 0) shutdown(socket, SHUT_RDWR);
        if (m_Thread.joinable()) m_Thread.join();
        if (m_Heartbeats.joinable()) m_Heartbeats.join();
        if (socket >= 0) close(socket);
        if (m_Listener >= 0) close(m_Listener);
    }
    CBenchFront(const CBenchFront&) = delete;
    CBenchFront& operator=(const CBenchFront&) = delete;

    int Port() const { return m_nPort; }

    // Writes the bytes whole to the library, as the floor's sender does;
    // false when there is no connection.
    bool Write(const char* data, size_t n) {
        const int socket = m_Socket.load();
        if (socket < 0) return false;
        std::lock_guard<std::mutex> lock(m_WriteMutex);
        for (size_t done = 0; done < n;) {
            const ssize_t sent = send(socket, data + done, n - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    std::atomic<long> m_Counted{0};
    std::atomic<int> m_nSubscribed{0};

  private:
    void Run() {
        pollfd listener{m_Listener, POLLIN, 0};
        while (!Stopping()) {
            if (poll(&listener, 1, 100) == 1) break;
        }
        if (Stopping()) return;
        const int socket = accept(m_Listener, nullptr, nullptr);
        if (socket < 0) return;
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_Socket.store(socket);
        ReceiveFrames(socket, m_Wait, [this](const char* frame, size_t length) {
            OnFrame(frame, length);
        });
    }

    void OnFrame(const char* frame, size_t length) {
        const size_t start = FMPHLEN + static_cast<unsigned char>(frame[1]);
        if (length < start + FTCPHLEN) return;  // a heartbeat
        TFTCPHeader header;
        TFieldDesc::StreamToStruct(&TFTCPHeader::m_Desc, &header, frame + start, FTCPHLEN - 1);
        if (header.Tid == m_nCountedTid) {
            m_Counted.fetch_add(1, std::memory_order_release);
        } else if (header.Tid == TID_ReqTraderLogin) {
            COutPackage answer = Answer(header, TID_RspTraderLogin);
            AddRspMsg(answer);
            CFldTraderLoginRsp login;
            std::strcpy(login.m_Record.TradingDay, "20261221");
            answer.AddField(login);
            WriteFrame(answer);
        } else if (header.Tid == TID_ReqSubQuot) {
            // The quote answers carry the request's record before the message.
            COutPackage answer = Answer(header, TID_RspSubQuot);
            answer.SetBody(std::string(frame + start + FTCPHLEN, length - start - FTCPHLEN),
                           header.FieldCount);
            AddRspMsg(answer);
            WriteFrame(answer);
            m_nSubscribed.fetch_add(1);
        }
    }

    COutPackage Answer(const TFTCPHeader& request, unsigned int tid) {
        COutPackage answer;
        answer.Prepare(tid, SERIES_Dialog, ++m_nDialogNumber, 'S');
        answer.Header().URequestID = request.URequestID;
        return answer;
    }
    static void AddRspMsg(COutPackage& answer) {
        CFldRspMsg message;
        message.m_Record.ErrCode = 0;
        answer.AddField(message);
    }
    void WriteFrame(const COutPackage& package) {
        std::string frame;
        package.AppendFrame(frame);
        Write(frame.data(), frame.size());
    }

    // The library ends a link that stays silent for two minutes; a row of
    // orders has nothing else to send it.
    void SendHeartbeats() {
        const unsigned char heartbeat[] = {1, 2, 0, 0, FMPTAG_Heartbeat, 0};
        std::unique_lock<std::mutex> lock(m_StopMutex);
        while (!m_StopWait.wait_for(lock, std::chrono::seconds(10), [this] { return m_bStop; }))
            Write(reinterpret_cast<const char*>(heartbeat), sizeof heartbeat);
    }

    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_StopMutex);
        return m_bStop;
    }

    EFloorWait m_Wait;
    unsigned int m_nCountedTid;
    int m_Listener = -1;
    int m_nPort = 0;
    std::atomic<int> m_Socket{-1};
    int m_nDialogNumber = 0;
    std::mutex m_WriteMutex;
    std::mutex m_StopMutex;
    std::condition_variable m_StopWait;
    bool m_bStop = false;
    std::thread m_Thread;
    std::thread m_Heartbeats;
};

// Pre-encoded quote frames, one per instrument, laid out one after another
// (and the first ones again behind the last, so that a burst is one window).
// A quote's ticket travels in its MatchTotQty; a window is stamped with its
// tickets and flow numbers in place and written as it is.
class CQuoteFrames {
  public:
    CQuoteFrames(const std::vector<CKTQuot>& quotes, size_t longestBurst) {
        const size_t count = quotes.size();
        for (size_t i = 0; i < count + longestBurst; ++i) {
            COutPackage package;
            package.Prepare(TID_NtyQuot, SERIES_Market, 0, 'S');
            package.AddField(&CFldQuot::m_Desc, &quotes[i % count]);
            package.AppendFrame(m_Bytes);
            if (m_nFrame == 0) m_nFrame = m_Bytes.size();
        }
        m_nCount = count;
        const int numberAt = StreamOffsetOf(TFTCPHeader::m_Desc, offsetof(TFTCPHeader, SequenceNo));
        const int ticketAt = StreamOffsetOf(CFldQuot::m_Desc, offsetof(CKTQuot, MatchTotQty));
        m_nNumberAt = FMPHLEN + static_cast<size_t>(numberAt);
        m_nTicketAt = FMPHLEN + FTCPHLEN + 6 + static_cast<size_t>(ticketAt);
    }

    size_t FrameSize() const { return m_nFrame; }

    // The frames of tickets [first, first + count), stamped; the quote of
    // ticket t is that of instrument t % count.
    const char* Window(long first, size_t count) {
        char* window = m_Bytes.data() + static_cast<size_t>(first) % m_nCount * m_nFrame;
        for (size_t i = 0; i < count; ++i) {
            char* frame = window + i * m_nFrame;
            const auto ticket = static_cast<std::uint32_t>(first + static_cast<long>(i));
            PutBigEndian32(frame + m_nNumberAt, ticket);
            PutBigEndian32(frame + m_nTicketAt, ticket);
        }
        return window;
    }

  private:
    std::string m_Bytes;
    size_t m_nFrame = 0;
    size_t m_nCount = 0;
    size_t m_nNumberAt = 0;
    size_t m_nTicketAt = 0;
};

}  // namespace qxbench
