#include "kernel/ChannelControl.h"

#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/DesignError.h"

CChannelControl::CChannelControl(CReactor* reactor, CChannel* channel, int readSize)
    : CEventHandler(reactor), m_channel(channel), m_channelProtocol(nullptr) {
    if (m_channel == nullptr) {
        throw CDesignError("CFTSPControl can't use NULL channel", __FILE__, __LINE__);
    }
    m_channelProtocol = new CChannelProtocol(reactor, channel, readSize);
    m_channelProtocol->SetControl(this);
}

CChannelControl::~CChannelControl() {
    delete m_channelProtocol;  // takes every layer above with it
    delete m_channel;
}

int CChannelControl::HandleRead() { return m_channelProtocol->HandleRead(); }

int CChannelControl::HandleWrite() { return m_channelProtocol->HandleWrite(); }

void CChannelControl::HandleTimer(int) {}

int CChannelControl::HandleEvent(int event, int, void*) {
    if (event < 0 || event == EVT_WriteError) EndConnection(event);
    return 0;
}

void CChannelControl::GetSockets(int& readSocket, int& writeSocket) {
    m_channelProtocol->GetSockets(readSocket, writeSocket);
}

void CChannelControl::OnDisconnected(int) {}

void CChannelControl::EndConnection(int reason) {
    m_channel->Disconnect();
    OnDisconnected(reason);
    delete this;
}
