#include "kquotapi/QuotCallbackLock.h"

namespace {

// Initial-exec: read on every quote, and a dynamic look-up of the thread's block costs as much
// as the lock; an int fits the static space a library loaded later may still take.
[[gnu::tls_model("initial-exec")]] thread_local int t_depth = 0;

}  // namespace

std::recursive_mutex& GetQuotCallbackLock() {
    // Never destroyed: receiver threads of objects the host leaks may still use it
    // while the process exits.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

CQuotCallbackScope::CQuotCallbackScope() : m_Lock(GetQuotCallbackLock()) { ++t_depth; }

CQuotCallbackScope::~CQuotCallbackScope() { --t_depth; }

bool CQuotCallbackScope::IsHeld() { return t_depth > 0; }
