#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kernel/EventHandler.h"
#include "kernel/GuardedReactor.h"

namespace {

enum class Fault { StdException, OtherThrow, Segv, Fpe, Bus, Ill };

// Fails in the way asked for when its event arrives on the reactor thread.
class FaultyHandler : public CEventHandler {
  public:
    FaultyHandler(CReactor* reactor, Fault fault) : CEventHandler(reactor), m_fault(fault) {}
    int HandleEvent(int, int, void*) override {
        switch (m_fault) {
            case Fault::StdException: throw std::runtime_error("host callback failed");
            case Fault::OtherThrow: throw 42;
            case Fault::Segv: raise(SIGSEGV); break;
            case Fault::Fpe: raise(SIGFPE); break;
            case Fault::Bus: raise(SIGBUS); break;
            case Fault::Ill: raise(SIGILL); break;
        }
        return 0;
    }

  private:
    Fault m_fault;
};

[[noreturn]] void RunFaultyLoop(Fault fault) {
    CGuardedReactor reactor;
    FaultyHandler handler(&reactor, fault);
    reactor.Create();
    handler.PostEvent(1, 0, nullptr);
    reactor.Join();
    std::_Exit(0);  // the guard did not end the process
}

struct FaultCase {
    const char* name;
    Fault fault;
};

class GuardedReactorDeathTest : public testing::TestWithParam<FaultCase> {};

TEST_P(GuardedReactorDeathTest, LeavesAnEmptyMarkerAndEndsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::remove(CGuardedReactor::kMarkerFile);
    EXPECT_EXIT(RunFaultyLoop(GetParam().fault), testing::ExitedWithCode(1), "");
    struct stat info {};
    ASSERT_EQ(stat(CGuardedReactor::kMarkerFile, &info), 0);
    EXPECT_EQ(info.st_size, 0);
    std::remove(CGuardedReactor::kMarkerFile);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuardedReactorDeathTest,
    testing::Values(FaultCase{"StdException", Fault::StdException}, FaultCase{"OtherThrow", Fault::OtherThrow},
                    FaultCase{"Segv", Fault::Segv}, FaultCase{"Fpe", Fault::Fpe}, FaultCase{"Bus", Fault::Bus},
                    FaultCase{"Ill", Fault::Ill}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(GuardedReactor, LoopThatEndsNormallyLeavesNoMarker) {
    std::remove(CGuardedReactor::kMarkerFile);
    CGuardedReactor reactor;
    ASSERT_TRUE(reactor.Create());
    reactor.Stop();
    reactor.Wake();
    reactor.Join();
    EXPECT_TRUE(reactor.IsLoopEnded());
    struct stat info {};
    EXPECT_NE(stat(CGuardedReactor::kMarkerFile, &info), 0);
}

}  // namespace
