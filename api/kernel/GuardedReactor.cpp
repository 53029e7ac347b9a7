#include "kernel/GuardedReactor.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The dispositions the guard took over, read by the handler; written once,
// before the guard's own go in.
struct sigaction g_previous[NSIG];

// The threads that run a guarded loop now; 0 marks a free slot. A fixed table of
// atomics, so that the handler reads it without a lock.
constexpr int kMaxGuardedThreads = 64;
std::atomic<pthread_t> g_guarded[kMaxGuardedThreads];

bool IsGuardedThread() {
    const pthread_t self = pthread_self();
    for (const auto& slot : g_guarded) {
        if (slot.load() == self) return true;
    }
    return false;
}

// A slot for the calling thread; -1 when every slot is taken (the thread's
// faults then take the path of any other thread).
int GuardThisThread() {
    const pthread_t self = pthread_self();
    for (int i = 0; i < kMaxGuardedThreads; ++i) {
        pthread_t none{};
        if (g_guarded[i].compare_exchange_strong(none, self)) return i;
    }
    return -1;
}

// Async-signal-safe: only open and _exit. A symbolic link in the marker's place
// is not followed, so nothing outside the folder is created or emptied.
void LeaveMarkerAndExit() {
    const int fd = open(CGuardedReactor::kMarkerFile,
                        O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0644);
    (void)fd;  // left open, as the process ends now
    _exit(1);
}

// A fault of another thread is none of the guard's business: it goes to the
// handler that was there before, or takes the default action (a core dump). An
// ignored fault is not ignorable: it would only come again.
void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while this handler runs: delivered, with the default action, once it returns.
    raise(signal);
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
    if (IsGuardedThread()) LeaveMarkerAndExit();
    PassOn(signal, info, context);
}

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
        action.sa_sigaction = OnFaultSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaultSignals) sigaction(signal, &action, &g_previous[signal]);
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
    const int slot = GuardThisThread();
    try {
        CReactor::Run();
    } catch (...) {
        Stop();
        LeaveMarkerAndExit();
    }
    if (slot >= 0) g_guarded[slot].store(pthread_t{});
}
