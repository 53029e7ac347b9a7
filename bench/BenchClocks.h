#pragma once
// The clocks the window benchmarks read: wall time for latencies, the calling thread's CPU
// time for how busy the UI thread was.

#include <time.h>

#include <chrono>
#include <cstdint>

namespace qxbench {

inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace qxbench
