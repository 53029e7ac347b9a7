/*
 * Runs CThread through a probe whose start answer and body are chosen by each case. OnThreadStart
 * decides whether Run is called, an exception leaving Run is printed to stdout instead of ending
 * the process, and OnThreadEnd follows in every case. The tests join the thread before they read
 * the probe's results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>

#include "kernel/DesignError.h"
#include "kernel/RuntimeError.h"
#include "kernel/Thread.h"

namespace {

enum class Body { Returns, ThrowsDesign, ThrowsRuntime };

class ProbeThread : public CThread {
  public:
    ProbeThread(Body body, bool start) : m_body(body), m_start(start) {}

    bool OnThreadStart() override { return m_start; }
    void Run() override {
        ran = true;
        if (m_body == Body::ThrowsDesign) throw CDesignError("no channel", "Conn.cpp", 12);
        if (m_body == Body::ThrowsRuntime) throw CRuntimeError("Can not set FIONBIO\n");
    }
    void OnThreadEnd() override {
        // IsCurrentThread answers for its caller, so it has to be sampled here, on the started
        // thread.
        ranOnCurrentThread = IsCurrentThread();
        ++ends;
    }

    // Atomic because the started thread writes these and the test's thread reads them.
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnCurrentThread{false};
    std::atomic<int> ends{0};

  private:
    Body m_body;
    bool m_start;
};

struct ThreadCase {
    const char* name;
    Body body;
    bool start;
    bool expectRan;
    const char* expectOutput;
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class ThreadBoundary : public testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadBoundary, PrintsEscapedErrorsAndEndsOnce) {
    const ThreadCase& c = GetParam();
    ProbeThread thread(c.body, c.start);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(thread.Create());
    // Joining first makes sure the output is complete before the capture ends.
    thread.Join();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output, c.expectOutput);
    EXPECT_EQ(thread.ran.load(), c.expectRan);
    EXPECT_EQ(thread.ends.load(), 1);
    EXPECT_TRUE(thread.ranOnCurrentThread.load());
    EXPECT_FALSE(thread.IsCurrentThread());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadBoundary,
    testing::Values(
        ThreadCase{"BodyReturns", Body::Returns, true, true, ""},
        ThreadCase{"DesignError", Body::ThrowsDesign, true, true,
                   "design error:\nno channel\nin file Conn.cpp, line 12\n运行线程结束"},
        ThreadCase{"RuntimeError", Body::ThrowsRuntime, true, true,
                   "runtime error:\nCan not set FIONBIO\n\nin file , line 0\n运行线程结束"},
        ThreadCase{"StartRefused", Body::ThrowsDesign, false, false, ""}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

TEST(Thread, SecondCreateIsRefusedWhileStarted) {
    ProbeThread thread(Body::Returns, true);
    ASSERT_TRUE(thread.Create());
    // The body returns at once, so this call may come during or after Run; it is refused either
    // way until the Join.
    EXPECT_FALSE(thread.Create());
    thread.Join();
    EXPECT_EQ(thread.ends.load(), 1);
}

}  // namespace
