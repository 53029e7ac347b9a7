#pragma once

#include "kernel/ClientBase.h"
#include "kernel/EventHandler.h"

// Connects to a dotted IPv4 address without blocking for longer than the connect
// time-out. A caller that watches the socket itself (a reactor) starts the connect
// with StartConnect and ends it with FinishConnect once the socket is writable.
class CTcpClient : public CClientBase {
  public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr const char* kConnectFailed = "Can not connect to CServer";
    static constexpr const char* kConnectTimeout = "Can not connect to CServer due to timeout";

    // A new CTcpChannel, or none with the message "Can not connect to CServer" or
    // "Can not connect to CServer due to timeout". Misuse raises CDesignError (not
    // "tcp", bad port), system failures CRuntimeError.
    CChannel* Connect(CServiceName* name) override;

    // Starts a non-blocking connect: the socket, whose handshake goes on when pending
    // is set; kInvalidSocket with the message set when it failed at once. Raises as
    // Connect does.
    int StartConnect(CServiceName* name, bool& pending);
    // The channel of a started connect whose socket became writable (or connected at
    // once), or none with the message "Can not connect to CServer" when the peer
    // refused it. Takes the socket in either case.
    CChannel* FinishConnect(int socket);
};
