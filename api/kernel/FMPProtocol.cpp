#include "kernel/FMPProtocol.h"

#include "kernel/Channel.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/Reactor.h"

CFMPProtocol::CFMPProtocol(CReactor* reactor, CProtocol* lower, CChannel* channel,
                           const TFMPTimes& times)
    : CProtocol(reactor, lower, 0, kHeadRoom, new CFMPPackage),
      m_pChannel(channel),
      m_Times(times),
      m_nLastWritten(CFMPProtocol::Now()),
      m_nLastReceived(m_nLastWritten.load()) {
    if (m_pChannel != nullptr && !m_pChannel->IsDatagram()) {
        RegisterTimer(kTimerId, m_Times.timerSeconds);
    }
}

std::int64_t CFMPProtocol::Now() {
    // The steady clock: a change of the system time neither ends a live link nor
    // hides a dead one.
    return m_pReactor != nullptr ? m_pReactor->GetMilliClock() / 1000 : 0;
}

void CFMPProtocol::HandleTimer(int timerId) {
    if (timerId != kTimerId) return;
    const std::int64_t now = Now();
    if (now - m_nLastReceived.load() > m_Times.timeoutSeconds) PostToControl(EVT_HeartbeatTimeout);
    if (now - m_nLastWritten.load() > m_Times.heartbeatSeconds) {
        if (SendHeartbeat() < 0) PostToControl(EVT_HeartbeatSendFailed);
    }
}

int CFMPProtocol::SendHeartbeat() {
    m_nLastWritten.store(Now());
    auto* heartbeat = new CFMPPackage;
    heartbeat->AllocBuffer(GetHeadRoom() + FTCP_HEAD_ROOM);
    const int result = SendFrame(heartbeat, FMPTAG_Heartbeat);
    heartbeat->Release();
    return result;
}

int CFMPProtocol::Send(CPackage* package) { return SendFrame(package, 0); }

int CFMPProtocol::SendFrame(CPackage* package, unsigned char tag) {
    // The tag travels as an argument, not as layer state, so a package sent from
    // another thread while a heartbeat is built never takes its extension.
    if (CFMPPackage::MakeFrame(package, tag) < 0) return -1;
    m_nLastWritten.store(Now());
    return CProtocol::Send(package);
}

int CFMPProtocol::Dispatch(CPackage* frame) {
    m_nLastReceived.store(Now());
    if (static_cast<CFMPPackage*>(frame)->IsHeartbeat()) return 0;
    return CProtocol::Dispatch(frame);
}

bool CFMPProtocol::AcceptPackage(CPackage* frame) {
    const int extensionLength = static_cast<CFMPPackage*>(frame)->GetHeader().ExtensionLen;
    return frame->Consume(FMPHLEN + extensionLength) != nullptr;
}

int CFMPProtocol::OnBadPackage(CPackage*) {
    PostToControl(EVT_BadFMPFrame);
    return 0;
}
