#pragma once

#include "kernel/Reactor.h"

// The quote library's reactor: anything that escapes its loop (an exception that
// nothing inside caught, or a fault signal on the loop's thread) leaves an empty
// "qxReactor.dmp" in the working folder (never written through a symbolic link)
// and ends the process with exit code 1. A fault signal on any other thread goes
// to the handler installed before the guard's, or takes its default action.
class CGuardedReactor : public CReactor {
  public:
    static constexpr const char* kMarkerFile = "qxReactor.dmp";

    // Ends the loop and waits for its thread: the thread still calls through this
    // object's virtual table after Run, so it must be gone before this part is.
    ~CGuardedReactor() override;

    void Run() override;

    // Installs the fault-signal handlers (once per process), keeping the ones
    // they replace. Run calls it.
    static void InstallFaultHandlers();
};
