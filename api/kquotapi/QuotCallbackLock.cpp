#include "kquotapi/QuotCallbackLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Initial-exec: read on every quote, and a dynamic look-up of the thread's block costs as much
// as the lock; an int fits the static space a library loaded later may still take.
[[gnu::tls_model("initial-exec")]] thread_local int t_depth = 0;

}  // namespace

void CQuotCallbackMutex::LockContended() noexcept {
    // Whoever takes it from here on leaves it marked as awaited, so that its release
    // wakes the next sleeper; at worst one wake-up finds nobody. The kernel sleeps only
    // while the word still reads as awaited, so no release is missed between the two.
    while (m_State.exchange(kAwaited, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, Word(), FUTEX_WAIT_PRIVATE, kAwaited, nullptr, nullptr, 0);
}

void CQuotCallbackMutex::WakeOne() noexcept {
    syscall(SYS_futex, Word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

CQuotCallbackMutex& GetQuotCallbackLock() {
    // Never destroyed: receiver threads of objects the host leaks may still use it
    // while the process exits.
    static CQuotCallbackMutex* const lock = new CQuotCallbackMutex;
    return *lock;
}

CQuotCallbackScope::CQuotCallbackScope() {
    if (t_depth == 0) GetQuotCallbackLock().lock();
    ++t_depth;
}

CQuotCallbackScope::~CQuotCallbackScope() {
    if (--t_depth == 0) GetQuotCallbackLock().unlock();
}

bool CQuotCallbackScope::IsHeld() { return t_depth > 0; }
