#pragma once
// A channel without a socket for the targets that drive a stack from its bottom.
// The input is a script of reads, each a big-endian length of one byte (or two, for
// datagrams longer than 255 bytes) and that many bytes (length 0: nothing waiting
// this time); past its end the peer has closed. A datagram longer than the reader's
// buffer loses its tail, as a socket does, or, as the multicast channel reads, fails
// the read.
//
// What the channel did is kept in a TChannelLog, which the caller may own: a
// control that took the channel over deletes it when the link ends, and the log
// still tells what happened.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/Channel.h"

namespace fuzz {

struct TChannelLog {
    int stalls = 0;          // reads asked for no bytes: a buffer with no room left
    bool ended = false;      // a read met the end of the script
    bool destroyed = false;  // the channel was deleted
    std::size_t written = 0;
};

class CFuzzChannel : public CChannel {
  public:
    enum class ELong { Cut, Fail };

    CFuzzChannel(bool datagram, const std::uint8_t* data, std::size_t size,
                 TChannelLog* log = nullptr, int lengthBytes = 1, ELong tooLong = ELong::Cut)
        : CChannel(kInvalidSocket, datagram),
          m_data(data),
          m_size(size),
          m_lengthBytes(static_cast<std::size_t>(lengthBytes)),
          m_tooLong(tooLong),
          m_log(log != nullptr ? log : &m_ownLog) {}
    ~CFuzzChannel() override { m_log->destroyed = true; }

    int Read(int n, char* buffer) override {
        if (!IsConnected()) return -1;
        if (m_left == 0) {
            if (m_size - m_pos < m_lengthBytes) return End();  // the peer closed
            for (std::size_t i = 0; i < m_lengthBytes; ++i) m_left = m_left << 8 | m_data[m_pos++];
            if (m_left == 0) return 0;  // nothing waiting this time
        }
        m_left = std::min<std::size_t>(m_left, m_size - m_pos);
        if (m_left == 0) return End();
        if (n <= 0) {
            ++m_log->stalls;
            return 0;
        }
        if (IsDatagram() && m_tooLong == ELong::Fail && m_left > static_cast<std::size_t>(n)) {
            m_pos += m_left;  // dropped
            m_left = 0;
            return -1;
        }
        const std::size_t count = std::min<std::size_t>(m_left, static_cast<std::size_t>(n));
        std::memcpy(buffer, m_data + m_pos, count);
        const std::size_t used = IsDatagram() ? m_left : count;
        m_pos += used;
        m_left -= used;
        return static_cast<int>(count);
    }
    int Write(int n, const char*) override {
        if (!IsConnected()) return -1;
        m_log->written += static_cast<std::size_t>(std::max(n, 0));
        return n;
    }

    bool Ended() const { return m_log->ended; }
    int Stalls() const { return m_log->stalls; }

  private:
    int End() {
        m_log->ended = true;
        return -1;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_left = 0;
    std::size_t m_lengthBytes;
    ELong m_tooLong;
    TChannelLog m_ownLog;
    TChannelLog* m_log;
};

// Calls read(bytes, count) for each read of the script, as the channel hands them out
// to a reader that always has room.
template <class F>
void ForEachRead(const std::uint8_t* data, std::size_t size, F&& read, int lengthBytes = 1) {
    const auto width = static_cast<std::size_t>(lengthBytes);
    std::size_t pos = 0;
    while (size - pos >= width && pos < size) {
        std::size_t want = 0;
        for (std::size_t i = 0; i < width; ++i) want = want << 8 | data[pos++];
        const std::size_t n = std::min(want, size - pos);
        read(data + pos, n);
        pos += n;
    }
}

// The bytes a stream reader receives from the script.
inline std::vector<std::uint8_t> StreamOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> stream;
    ForEachRead(data, size, [&](const std::uint8_t* bytes, std::size_t n) {
        stream.insert(stream.end(), bytes, bytes + n);
    });
    return stream;
}

}  // namespace fuzz
