#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/Protocol.h"

class CChannel;

// The time rules of the FMP layer, in seconds. The defaults are the protocol's;
// tests pass shorter ones.
struct TFMPTimes {
    int timerSeconds = 5;       // period of the check
    int heartbeatSeconds = 60;  // a heartbeat goes out after more silence on the write side
    int timeoutSeconds = 120;   // the link ends after more silence on the read side
};

// Cuts FMP frames out of the channel bytes, swallows heartbeats and hands every
// other body to the FTCP layer (id 1). Sends a heartbeat when it has written nothing
// for a while and ends the link when it has received nothing for too long; a
// datagram channel has neither.
class CFMPProtocol : public CProtocol {
  public:
    static constexpr int kHeadRoom = 131;
    static constexpr int kTimerId = 1;

    // Registered in the channel layer under id 0. The channel stays owned by the
    // connection control.
    CFMPProtocol(CReactor* reactor, CProtocol* lower, CChannel* channel,
                 const TFMPTimes& times = TFMPTimes());

    // Timer 1: the silence checks, both on every tick.
    void HandleTimer(int timerId) override;
    // Frames the window (Type 1, no extension) and hands it down; -1 when it does
    // not fit into a frame or the head room is too small. Any thread may call it.
    int Send(CPackage* package) override;
    // Every complete frame counts as received; a heartbeat goes no further.
    int Dispatch(CPackage* frame) override;
    // Leaves exactly the body in the window.
    bool AcceptPackage(CPackage* frame) override;
    // Posts EVT_BadFMPFrame.
    int OnBadPackage(CPackage* lower) override;

    // Sends one heartbeat frame; the result of the send.
    int SendHeartbeat();

  protected:
    // Whole seconds of the reactor's millisecond clock.
    virtual std::int64_t Now();

  private:
    int SendFrame(CPackage* package, unsigned char tag);

    CChannel* m_pChannel;
    TFMPTimes m_Times;
    // Written on the reactor thread and by senders on other threads.
    std::atomic<std::int64_t> m_nLastWritten;
    std::atomic<std::int64_t> m_nLastReceived;
};
