#pragma once
// The fault switches: each acts at once on every open connection, under the
// loop's mutex, so that what a test does right after the call already meets
// the fault.

#include <chrono>

#include "FrontLoop.h"
#include "FrontSessions.h"

class CFaultSwitches {
  public:
    CFaultSwitches(CFrontLoop& loop, CFrontSessions& sessions);

    void CloseConnections();
    void SendBadExtensionFrame();           // a frame with ExtensionLen 1
    void SendWrongContentLength();          // a package whose ContentLength is one too many
    void SendUnknownTid(unsigned int tid);  // a dialog package of a tid no table holds
    // A stalled link: nothing written while held, everything held written at the release.
    void HoldWrites(bool hold) { m_Sessions.HoldWrites(hold); }

  private:
    CFrontLoop& m_Loop;
    CFrontSessions& m_Sessions;
};
