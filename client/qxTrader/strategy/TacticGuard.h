#pragma once
// The strategy's callback object and whether it may still be called. Every call into the
// strategy goes through Call: an exception it throws is caught and logged, and from then on
// the strategy is called no more. Shared by the host and its queue's handler, so that a
// worker left running in a call keeps what it uses.

#include <atomic>
#include <exception>
#include <glog/logging.h>

#include "strategy/sdk/CustomTactic.h"

class CTacticGuard {
  public:
    // Once, with what "InitTacticEngine" returned.
    void Engage(ITacticEngine* engine) { m_pEngine.store(engine, std::memory_order_release); }
    // Any thread: false before Engage and once a call threw.
    bool Callable() const {
        return m_pEngine.load(std::memory_order_acquire) != nullptr && !m_bFailed.load(std::memory_order_acquire);
    }
    bool Failed() const { return m_bFailed.load(std::memory_order_acquire); }

    // Calls f(engine) unless the strategy failed before; false when it was not called or threw.
    template <class F>
    bool Call(const char* name, F&& f) {
        if (!Callable()) return false;
        try {
            f(*m_pEngine.load(std::memory_order_acquire));
            return true;
        } catch (const std::exception& e) {
            Fail(name, e.what());
        } catch (...) {
            Fail(name, "");
        }
        return false;
    }

  private:
    void Fail(const char* name, const char* what) {
        if (!m_bFailed.exchange(true))
            LOG(ERROR) << "用户策略回调(" << name << ")抛出异常:" << what << ",不再调用用户策略";
    }

    std::atomic<ITacticEngine*> m_pEngine{nullptr};
    std::atomic<bool> m_bFailed{false};
};
