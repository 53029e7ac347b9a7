#pragma once

#include <mutex>

// The one lock of the quote library around its quote callbacks (onQuot,
// onDeferDeliveryQuot, OnQuotIncrement, OnRtnExpressConnect), shared by every
// quote object of the process, so that a host never sees two of them at once.
// Recursive, so that a host may call back into the library from a callback.
std::recursive_mutex& GetQuotCallbackLock();

// Holds the quote callback lock for a scope and marks the thread as being
// inside it, so that a Stop called from a quote callback knows it must not
// wait for a thread that may be waiting for this lock.
class CQuotCallbackScope {
  public:
    CQuotCallbackScope();
    ~CQuotCallbackScope();
    CQuotCallbackScope(const CQuotCallbackScope&) = delete;
    CQuotCallbackScope& operator=(const CQuotCallbackScope&) = delete;

    // True on a thread that holds the lock through a scope.
    static bool IsHeld();

  private:
    std::lock_guard<std::recursive_mutex> m_Lock;
};
