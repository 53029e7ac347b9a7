#include "kernel/GuardedReactor.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Async-signal-safe: only open and _exit.
void LeaveMarkerAndExit() {
    const int fd = open(CGuardedReactor::kMarkerFile, O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    (void)fd;  // left open, as the process ends now
    _exit(1);
}

void OnFaultSignal(int) { LeaveMarkerAndExit(); }

// A stack of its own for the fault handler, so a stack overflow on the reactor
// thread still reaches it. One per thread that runs a guarded loop; a stack the
// thread already has (a sanitizer runtime sets one and frees it itself) is kept.
void UseAlternateSignalStack() {
    thread_local std::vector<char> stack;
    if (!stack.empty()) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack.resize(static_cast<std::size_t>(SIGSTKSZ) * 4);
    stack_t entry{};
    entry.ss_sp = stack.data();
    entry.ss_size = stack.size();
    sigaltstack(&entry, nullptr);
}

}  // namespace

void CGuardedReactor::InstallFaultHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnFaultSignal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
    });
}

CGuardedReactor::~CGuardedReactor() {
    Stop();
    Wake();
    Join();
}

void CGuardedReactor::Run() {
    InstallFaultHandlers();
    UseAlternateSignalStack();
    try {
        CReactor::Run();
    } catch (...) {
        Stop();
        LeaveMarkerAndExit();
    }
}
