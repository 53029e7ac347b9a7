/*
 * Builds the FMP layer on the channel layer and the FTCP layer on the FMP layer, then registers
 * itself as control of both, so the failures they post arrive in HandleEvent.
 */
#include "kernel/FTCPControl.h"

#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPProtocol.h"

// The member order in the class matters: the FMP layer must exist before the FTCP layer takes it
// as its lower one.
CFTCPControl::CFTCPControl(CReactor* reactor, CChannel* channel, const TFMPTimes& times)
    : CChannelControl(reactor, channel,
                      channel != nullptr && !channel->IsDatagram() ? kStreamReadSize : kReadSize),
      m_pFMPProtocol(new CFMPProtocol(reactor, m_pChannelProtocol, channel, times)),
      m_pFTCPProtocol(new CFTCPProtocol(reactor, m_pFMPProtocol)) {
    m_pFMPProtocol->SetControl(this);
    m_pFTCPProtocol->SetControl(this);
}

int CFTCPControl::HandleEvent(int event, int param, void* data) {
    switch (event) {
        case EVT_HeartbeatTimeout:
        case EVT_HeartbeatSendFailed:
        case EVT_BadFMPFrame:
        case EVT_BadFTCPPackage:
            EndConnection(event);
            return 0;
        default:
            return CChannelControl::HandleEvent(event, param, data);
    }
}
