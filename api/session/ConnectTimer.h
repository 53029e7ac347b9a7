#pragma once

#include "kernel/EventHandler.h"

class CConnectionCore;

// The connect path of its implementation object on the reactor thread: timer 1
// starts a pass over the ring of fronts on every expiry, the event kConnectNow starts
// one at once, and the socket of the attempt in its handshake is watched for
// writability, with timer 2 as its time-out. Every member runs on the reactor thread.
class CConnectTimer : public CEventHandler {
  public:
    static constexpr int kTimerId = 1;
    static constexpr int kTimeoutTimerId = 2;
    static constexpr int kConnectNow = 0x4001;

    CConnectTimer(CReactor* reactor, CConnectionCore* imp) : CEventHandler(reactor), m_pImp(imp) {}
    // Closes an attempt still in its handshake.
    ~CConnectTimer() override;

    void HandleTimer(int timerId) override;
    int HandleWrite() override;
    int HandleEvent(int event, int param, void* data) override;
    void GetSockets(int& readSocket, int& writeSocket) override;

    // Watches the socket of a started connect and starts its time-out.
    void Watch(int socket, int timeoutSeconds);
    // The watched socket, no longer watched (kInvalidSocket for none); its time-out
    // is stopped.
    int Take();
    bool IsPending() const { return m_nSocket != kInvalidSocket; }
    // Ends the attempt in its handshake, if any: the socket is closed.
    void Abandon();

  private:
    CConnectionCore* m_pImp;
    int m_nSocket = kInvalidSocket;
};
