#pragma once

#include "kernel/Reactor.h"

// The quote library's reactor: anything that escapes its loop (an exception that
// nothing inside caught, or a fault signal on any thread of the process once a
// guarded loop has started) leaves an empty "qxReactor.dmp" in the working folder
// and ends the process with exit code 1.
class CGuardedReactor : public CReactor {
  public:
    static constexpr const char* kMarkerFile = "qxReactor.dmp";

    // Ends the loop and waits for its thread: the thread still calls through this
    // object's virtual table after Run, so it must be gone before this part is.
    ~CGuardedReactor() override;

    void Run() override;

    // Installs the fault-signal handlers (once per process). Run calls it.
    static void InstallFaultHandlers();
};
