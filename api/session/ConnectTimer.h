#pragma once

#include "kernel/EventHandler.h"

class CConnectionCore;

// Runs the connect routine of its implementation object on every expiry of
// timer 1. It watches no socket.
class CConnectTimer : public CEventHandler {
  public:
    static constexpr int kTimerId = 1;

    CConnectTimer(CReactor* reactor, CConnectionCore* imp) : CEventHandler(reactor), m_pImp(imp) {}

    void HandleTimer(int timerId) override;
    int HandleEvent(int event, int param, void* data) override;
    void GetSockets(int& readSocket, int& writeSocket) override;

  private:
    CConnectionCore* m_pImp;
};
