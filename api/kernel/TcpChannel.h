#pragma once

#include "kernel/Channel.h"

// A connected TCP socket in non-blocking mode.
class CTcpChannel : public CChannel {
  public:
    // Raises CRuntimeError "Can not set FIONBIO\n" when the socket cannot be made
    // non-blocking.
    explicit CTcpChannel(int socket);
    ~CTcpChannel() override;

    std::string GetRemoteAddress() override;
    int Read(int n, char* buffer) override;
    int Write(int n, const char* data) override;
    // One sendmsg of all the pieces.
    int WriteV(const iovec* pieces, int count) override;
};
