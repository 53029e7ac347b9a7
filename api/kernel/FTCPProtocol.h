#pragma once

#include "kernel/Protocol.h"

// Checks each frame body as one FTCP package and routes it by its SequenceSeries to
// the stream handler registered under that id; a package of a series without a
// handler is dropped. The handler gets the body, the header decoded in the package.
class CFTCPProtocol : public CProtocol {
  public:
    static constexpr int kHeadRoom = 46;

    // Registered in the FMP layer under id 1.
    CFTCPProtocol(CReactor* reactor, CProtocol* lower);

    // Moves the window past the header.
    bool AcceptPackage(CPackage* package) override;
    // Posts EVT_BadFTCPPackage and ends the receive pass below: nothing read behind
    // a bad package goes up.
    int OnBadPackage(CPackage* lower) override;
};
