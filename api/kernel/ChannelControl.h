#pragma once

#include "kernel/EventHandler.h"

class CChannel;
class CChannelProtocol;

// Owns one connection: its channel and the stack of layers on it, starting with the
// channel layer. The reactor drives it; its layers post their connection events to
// it. An event that ends the connection closes the channel, tells the subclass why
// (OnDisconnected) and destroys the control with its whole stack, so a control is
// made with new and its owner forgets it in OnDisconnected.
class CChannelControl : public CEventHandler {
  public:
    // Takes over the channel. Raises CDesignError without one.
    CChannelControl(CReactor* reactor, CChannel* channel, int readSize);
    // Destroys the stack, then the channel.
    ~CChannelControl() override;

    int HandleRead() override;
    int HandleWrite() override;
    void HandleTimer(int timerId) override;
    // A negative event or EVT_WriteError ends the connection; others are ignored.
    int HandleEvent(int event, int param, void* data) override;
    void GetSockets(int& readSocket, int& writeSocket) override;
    // Why the connection ended: the code of the event. Nothing here.
    virtual void OnDisconnected(int reason);

    CChannel* GetChannel() const { return m_pChannel; }
    CChannelProtocol* GetChannelProtocol() const { return m_pChannelProtocol; }

  protected:
    // Closes the channel, calls OnDisconnected and destroys this control. Nothing of
    // the control may be touched afterwards.
    void EndConnection(int reason);

    CChannel* m_pChannel;
    CChannelProtocol* m_pChannelProtocol;
};
