#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qxtest {

// Polls a state that another thread reaches; false when it did not within the guard. The
// guard only keeps a broken build from hanging, it asserts nothing about speed.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds guard = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qxtest
