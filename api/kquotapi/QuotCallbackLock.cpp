#include "kquotapi/QuotCallbackLock.h"

std::recursive_mutex& GetQuotCallbackLock() {
    // Never destroyed: receiver threads of objects the host leaks may still use it
    // while the process exits.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}
