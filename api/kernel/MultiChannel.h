#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "kernel/Channel.h"

// A UDP socket joined to a multicast group, used as a datagram channel: each read
// takes one whole datagram, each write sends one datagram to the group.
//
// Anyone on the network can send to the group, so a read hands up only a datagram
// that is whole FMP frames, each carrying one whole FTCP package whose fields fill
// its body exactly; any other datagram is dropped, counted, and the channel reads
// on. Only a socket error fails a read.
class CMultiChannel : public CChannel {
  public:
    static constexpr int kReceiveBuffer = 1048576;

    // Datagrams dropped since the last TakeDrops.
    struct TDrops {
        std::uint64_t m_nEmpty = 0;
        std::uint64_t m_nTooLong = 0;    // longer than the reader's buffer
        std::uint64_t m_nMalformed = 0;  // a bad or cut frame, package or field
        std::uint64_t Total() const { return m_nEmpty + m_nTooLong + m_nMalformed; }
    };
    enum class EDrop { None, Empty, TooLong, Malformed };

    // Takes over the bound and joined socket. Raises CRuntimeError "Can not set
    // FIONBIO\n" or "Can not setsockopt revbuf\n"; the caller still owns the socket
    // then.
    CMultiChannel(int socket, const char* group, int port);
    ~CMultiChannel() override;

    // Bytes of one datagram (> 0); 0 when nothing is waiting or the datagram was
    // dropped; -1 on a socket error (also once the socket was shut down).
    int Read(int n, char* buffer) override;
    // Bytes sent to the group; 0 when the socket takes nothing now; -1 on failure.
    int Write(int n, const char* data) override;

    // What a read does with a datagram of `length` bytes (its whole length) into a
    // buffer of n bytes holding its first bytes.
    static EDrop Check(const char* data, long length, int n);
    // Counts a dropped datagram.
    static void Count(TDrops& drops, EDrop drop);
    // The counts, which start again from 0. Reactor thread, as the reads.
    TDrops TakeDrops();

  private:
    sockaddr_in m_Target{};
    TDrops m_Drops;
};
