#pragma once

#include <atomic>

// Lets threads through one at a time in the order they came, like a ticket
// counter. A plain mutex lets a thread that has just released it win it back
// again and again, so under steady contention one sender can wait
// milliseconds while the others go round; here nobody waits for more than the
// turns taken before its own. A waiter spins a little, then sleeps until the
// counter moves, so that on a busy machine the waiters leave the cores to the
// thread whose turn it is. Keep what is done in a turn short and free of
// waits that could block.
class CTurnstile {
  public:
    void Enter() {
        const unsigned ticket = m_nNext.fetch_add(1, std::memory_order_relaxed);
        for (unsigned spins = 0; spins < kSpins; ++spins) {
            if (m_nServing.load(std::memory_order_acquire) == ticket) return;
        }
        for (;;) {
            const unsigned serving = m_nServing.load(std::memory_order_acquire);
            if (serving == ticket) return;
            m_nServing.wait(serving, std::memory_order_acquire);
        }
    }
    void Leave() {
        m_nServing.fetch_add(1, std::memory_order_release);
        m_nServing.notify_all();
    }

    // One turn for a scope; a turn not wanted (active false) is not taken.
    class CTurn {
      public:
        CTurn(CTurnstile& turnstile, bool active) : m_pTurnstile(active ? &turnstile : nullptr) {
            if (m_pTurnstile != nullptr) m_pTurnstile->Enter();
        }
        ~CTurn() {
            if (m_pTurnstile != nullptr) m_pTurnstile->Leave();
        }
        CTurn(const CTurn&) = delete;
        CTurn& operator=(const CTurn&) = delete;

      private:
        CTurnstile* m_pTurnstile;
    };

  private:
    static constexpr unsigned kSpins = 2000;

    alignas(64) std::atomic<unsigned> m_nNext{0};
    alignas(64) std::atomic<unsigned> m_nServing{0};
};
