#pragma once

#include "kernel/ChannelControl.h"
#include "kernel/FMPPackage.h"
#include "kernel/FMPProtocol.h"

class CFTCPProtocol;

// A connection speaking FTCP over FMP: channel layer, FMP layer, FTCP layer. The
// owner registers it with the reactor; a subclass adds the stream handlers on the
// FTCP layer.
class CFTCPControl : public CChannelControl {
  public:
    // One maximal FMP frame: a datagram channel's read buffer.
    static constexpr int kReadSize = FMP_MAX_FRAME;
    // A stream channel's: a burst of quotes comes in a few reads, not one read
    // and one reactor pass per frame or two.
    static constexpr int kStreamReadSize = 64 * 1024;

    CFTCPControl(CReactor* reactor, CChannel* channel, const TFMPTimes& times = TFMPTimes());

    // The heartbeat and frame events end the connection as well.
    int HandleEvent(int event, int param, void* data) override;

    CFMPProtocol* GetFMPProtocol() const { return m_pFMPProtocol; }
    CFTCPProtocol* GetFTCPProtocol() const { return m_pFTCPProtocol; }

  protected:
    CFMPProtocol* m_pFMPProtocol;
    CFTCPProtocol* m_pFTCPProtocol;
};
