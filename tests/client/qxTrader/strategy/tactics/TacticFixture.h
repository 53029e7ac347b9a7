#pragma once
// What the test strategies record and how a test drives them. A test reaches the strategy a
// host loaded through the exported "TacticFixture" (dlopen of the same path gives the same
// library).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "strategy/sdk/CustomTactic.h"

struct TTacticCall {
    std::string name;  // "OnQuot", "OnOrder", "OnOrderAction", "OnTrade", "OnQuoteMenu", ...
    std::thread::id thread{};
    int value = 0;       // error id, side or command id
    std::string text{};  // instrument id or order reference
    const void* record = nullptr;
};

class CTacticFixture {
  public:
    IMarket* market = nullptr;

    // Any thread.
    void Record(TTacticCall call) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Calls.push_back(std::move(call));
        m_Changed.notify_all();
    }
    std::vector<TTacticCall> Calls(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<TTacticCall> found;
        for (const TTacticCall& c : m_Calls)
            if (c.name == name) found.push_back(c);
        return found;
    }
    std::vector<TTacticCall> All() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }
    // Waits (bounded, for a broken build) until `count` calls of that name were recorded.
    bool WaitCalls(const std::string& name, std::size_t count) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [&] {
            std::size_t n = 0;
            for (const TTacticCall& c : m_Calls) n += c.name == name;
            return n >= count;
        });
    }

    // The orders OnOrder cancels by reference when they are accepted.
    void CancelOnAccept(bool on) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bCancelOnAccept = on;
    }
    bool CancelsOnAccept() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bCancelOnAccept;
    }
    // The blocking strategy's OnOrder waits for this.
    void Unblock() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bUnblocked = true;
        m_Changed.notify_all();
    }
    void WaitUnblocked() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_bUnblocked; });
    }
    // Runs `work` on a thread of the strategy's own and joins it.
    void RunOnOwnThread(const std::function<void()>& work) { std::thread(work).join(); }

  private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<TTacticCall> m_Calls;
    bool m_bCancelOnAccept = true;
    bool m_bUnblocked = false;
};

extern "C" {
using TTacticFixtureEntry = CTacticFixture* (*)();
}
