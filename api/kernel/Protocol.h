#pragma once

#include "kernel/EventHandler.h"

class CPackage;

// One layer of a connection's stack. It cuts its own kind of package out of what the
// layer below hands up and passes each to the layer above registered under the
// package's demultiplexing id; outgoing packages go down. Destroying a layer destroys
// every layer above it, so destroying the bottom layer tears the stack down.
// Layers are made with new.
class CProtocol : public CEventHandler {
  public:
    static constexpr int kMaxUpperLayers = 8;

    // Registers itself among the lower layer's upper layers under id; its head room
    // is headRoom plus the lower layer's. Takes over one reference to ownPackage.
    CProtocol(CReactor* reactor, CProtocol* lower, int id, int headRoom, CPackage* ownPackage);
    ~CProtocol() override;

    // Passed down; the bottom layer returns 0.
    virtual int NotifyEvent(int event, void* data, int a, int b);
    // True when any layer above holds output of its own.
    virtual bool SendPending();
    // Cuts the lower package into packages of this layer and dispatches each. A
    // package the layer above refuses (< 0) is consumed all the same; the first
    // refusal is returned once the rest has been handed up. A layer above that
    // stops the pass (StopReceivePass) ends it at once with -1.
    virtual int Receive(CPackage* lower);
    // Hands one package to the layer above registered under its id.
    virtual int Dispatch(CPackage* package);
    // Hands the package to the layer below; 0 when there is none.
    virtual int Send(CPackage* package);
    // An invalid package (ParseHeader < 0) ends the receive pass, unconsumed.
    virtual int OnBadPackage(CPackage* lower);
    // A package without a layer above is dropped.
    virtual int OnNoUpperLayer(CPackage* package);
    // Lets a layer strip its own header before the package goes up.
    virtual bool AcceptPackage(CPackage* package);

    // Where connection events go.
    void SetControl(CEventHandler* control) { m_pControl = control; }
    CEventHandler* GetControl() const { return m_pControl; }

    CProtocol* GetLower() const { return m_pLower; }
    CProtocol* GetUpper(int id) const;
    int GetId() const { return m_nId; }
    int GetHeadRoom() const { return m_nHeadRoom; }
    CPackage* GetOwnPackage() const { return m_pOwnPackage; }

  protected:
    // Posts a connection event (param 0, this layer as data) to the control.
    bool PostToControl(int event);
    // Ends the receive pass of every layer below: the connection is ending, so
    // nothing more of the bytes already read may go up. Reactor thread only.
    void StopReceivePass();

  private:
    struct TUpper {
        int id;
        CProtocol* layer;
    };

    void AddUpper(int id, CProtocol* layer);
    void RemoveUpper(CProtocol* layer);

    CProtocol* m_pLower;
    int m_nId;
    int m_nHeadRoom;
    CPackage* m_pOwnPackage;
    CEventHandler* m_pControl = nullptr;
    TUpper m_Uppers[kMaxUpperLayers] = {};
    int m_nUpperCount = 0;
    bool m_bPassStopped = false;
};
