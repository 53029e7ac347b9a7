#pragma once

#include "kernel/ClientBase.h"

// Connects to a dotted IPv4 address without blocking for longer than the connect
// time-out.
class CTcpClient : public CClientBase {
  public:
    static constexpr int kConnectTimeoutMs = 5000;

    // A new CTcpChannel, or none with the message "Can not connect to CServer" or
    // "Can not connect to CServer due to timeout". Misuse raises CDesignError (not
    // "tcp", bad port), system failures CRuntimeError.
    CChannel* Connect(CServiceName* name) override;
};
