#pragma once

#include <netinet/in.h>

#include "kernel/Channel.h"

// A UDP socket joined to a multicast group, used as a datagram channel: each read
// takes one whole datagram, each write sends one datagram to the group.
class CMultiChannel : public CChannel {
  public:
    static constexpr int kReceiveBuffer = 1048576;

    // Takes over the bound and joined socket. Raises CRuntimeError "Can not set
    // FIONBIO\n" or "Can not setsockopt revbuf\n"; the caller still owns the socket
    // then.
    CMultiChannel(int socket, const char* group, int port);
    ~CMultiChannel() override;

    // Bytes of one datagram (> 0); 0 when nothing is waiting; -1 on failure, on an
    // empty datagram and on a datagram longer than n (which is dropped, not cut).
    int Read(int n, char* buffer) override;
    // Bytes sent to the group; 0 when the socket takes nothing now; -1 on failure.
    int Write(int n, const char* data) override;

  private:
    sockaddr_in m_target{};
};
