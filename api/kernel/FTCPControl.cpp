#include "kernel/FTCPControl.h"

#include "kernel/Channel.h"
#include "kernel/ChannelProtocol.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FTCPProtocol.h"

CFTCPControl::CFTCPControl(CReactor* reactor, CChannel* channel, const TFMPTimes& times)
    : CChannelControl(reactor, channel,
                      channel != nullptr && !channel->IsDatagram() ? kStreamReadSize : kReadSize),
      m_fmpProtocol(new CFMPProtocol(reactor, m_channelProtocol, channel, times)),
      m_ftcpProtocol(new CFTCPProtocol(reactor, m_fmpProtocol)) {
    m_fmpProtocol->SetControl(this);
    m_ftcpProtocol->SetControl(this);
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
