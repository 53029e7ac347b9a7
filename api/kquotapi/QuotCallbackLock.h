#pragma once

#include <atomic>

// The lock of the quote callbacks: taken on every quote, so its free path is one
// compare-and-swap and its release one exchange; a thread that finds it held sleeps
// on a futex rather than spins, since the holder runs the host's code. Not
// recursive: CQuotCallbackScope counts a thread's own nesting.
class CQuotCallbackMutex {
  public:
    void lock() noexcept {
        int free = 0;
        if (!m_State.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) LockContended();
    }
    void unlock() noexcept {
        if (m_State.exchange(kFree, std::memory_order_release) == kAwaited) WakeOne();
    }

  private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kAwaited = 2;  // held, and a thread may sleep on it

    void LockContended() noexcept;
    void WakeOne() noexcept;
    int* Word() noexcept { return reinterpret_cast<int*>(&m_State); }

    std::atomic<int> m_State{kFree};
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
};

// The one lock of the quote library around its quote callbacks (onQuot,
// onDeferDeliveryQuot, OnQuotIncrement, OnRtnExpressConnect), shared by every
// quote object of the process, so that a host never sees two of them at once.
// Take it through CQuotCallbackScope, which lets a host call back into the library
// from a callback.
CQuotCallbackMutex& GetQuotCallbackLock();

// Holds the quote callback lock for a scope and marks the thread as being
// inside it, so that a Stop called from a quote callback knows it must not
// wait for a thread that may be waiting for this lock. A scope inside another
// on the same thread takes nothing more.
class CQuotCallbackScope {
  public:
    CQuotCallbackScope();
    ~CQuotCallbackScope();
    CQuotCallbackScope(const CQuotCallbackScope&) = delete;
    CQuotCallbackScope& operator=(const CQuotCallbackScope&) = delete;

    // True on a thread that holds the lock through a scope.
    static bool IsHeld();
};
