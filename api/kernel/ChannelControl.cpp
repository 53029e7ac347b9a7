/*
 * Passes the reactor's read, write and socket calls to the channel layer, and turns an event that
 * ends the connection into the destruction of the whole connection.
 */
#include "kernel/ChannelControl.h"

#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/DesignError.h"

CChannelControl::CChannelControl(CReactor* reactor, CChannel* channel, int readSize)
    : CEventHandler(reactor), m_pChannel(channel), m_pChannelProtocol(nullptr) {
    if (m_pChannel == nullptr) {
        throw CDesignError("CFTSPControl can't use NULL channel", __FILE__, __LINE__);
    }
    m_pChannelProtocol = new CChannelProtocol(reactor, channel, readSize);
    m_pChannelProtocol->SetControl(this);
}

CChannelControl::~CChannelControl() {
    // The stack goes first because its bottom layer still points to the channel.
    delete m_pChannelProtocol;  // takes every layer above with it
    delete m_pChannel;
}

int CChannelControl::HandleRead() { return m_pChannelProtocol->HandleRead(); }

int CChannelControl::HandleWrite() { return m_pChannelProtocol->HandleWrite(); }

void CChannelControl::HandleTimer(int) {}

int CChannelControl::HandleEvent(int event, int, void*) {
    // EVT_WriteError is positive, so the sign test alone would miss it. This control may be gone
    // after the call, so no member is used below.
    if (event < 0 || event == EVT_WriteError) EndConnection(event);
    return 0;
}

void CChannelControl::GetSockets(int& readSocket, int& writeSocket) {
    m_pChannelProtocol->GetSockets(readSocket, writeSocket);
}

void CChannelControl::OnDisconnected(int) {}

void CChannelControl::EndConnection(int reason) {
    m_pChannel->Disconnect();
    // The control is still whole here, but the subclass must not delete it: the next line does.
    OnDisconnected(reason);
    delete this;
}
