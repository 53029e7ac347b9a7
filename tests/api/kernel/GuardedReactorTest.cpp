#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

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

// Tests of this file run in parallel in one working folder: each gets a folder of
// its own for the marker, named after the test, as a death test runs its body again
// in a new process.
std::string MakeFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string("guarded-") + test->name();
    for (char& c : folder) {
        if (c == '/') c = '-';
    }
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return std::string();
    return folder;
}

std::string MarkerIn(const std::string& folder) { return folder + "/" + CGuardedReactor::kMarkerFile; }

[[noreturn]] void RunFaultyLoop(const std::string& folder, Fault fault) {
    if (chdir(folder.c_str()) != 0) std::_Exit(2);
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
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EXIT(RunFaultyLoop(folder, GetParam().fault), testing::ExitedWithCode(1), "");
    struct stat info {};
    ASSERT_EQ(stat(MarkerIn(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    std::remove(MarkerIn(folder).c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuardedReactorDeathTest,
    testing::Values(FaultCase{"StdException", Fault::StdException}, FaultCase{"OtherThrow", Fault::OtherThrow},
                    FaultCase{"Segv", Fault::Segv}, FaultCase{"Fpe", Fault::Fpe}, FaultCase{"Bus", Fault::Bus},
                    FaultCase{"Ill", Fault::Ill}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Tells the test when the loop runs: the guard is in place from then on.
class StartedHandler : public CEventHandler {
  public:
    explicit StartedHandler(CReactor* reactor) : CEventHandler(reactor) {}
    int HandleEvent(int, int, void*) override {
        m_started.set_value();
        return 0;
    }
    std::promise<void> m_started;
};

enum class Before { Handler, Default };

[[noreturn]] void FaultOnAnotherThread(const std::string& folder, Before before) {
    if (chdir(folder.c_str()) != 0) std::_Exit(2);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the default action must not leave a core here
    struct sigaction host {};
    host.sa_handler = before == Before::Handler ? [](int) { _exit(7); } : SIG_DFL;
    sigemptyset(&host.sa_mask);
    sigaction(SIGSEGV, &host, nullptr);
    CGuardedReactor reactor;
    StartedHandler started(&reactor);
    reactor.Create();
    started.PostEvent(1, 0, nullptr);
    started.m_started.get_future().wait();
    std::thread([] { raise(SIGSEGV); }).join();
    std::_Exit(0);  // the fault was lost
}

struct ElsewhereCase {
    const char* name;
    Before before;
};

class GuardedReactorElsewhereDeathTest : public testing::TestWithParam<ElsewhereCase> {};

// A fault on a thread that is not the loop's goes to the handler the host had, or
// takes the default action; the guard leaves no marker for it.
TEST_P(GuardedReactorElsewhereDeathTest, AFaultOfAnotherThreadIsPassedOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    if (GetParam().before == Before::Handler) {
        EXPECT_EXIT(FaultOnAnotherThread(folder, Before::Handler), testing::ExitedWithCode(7), "");
    } else {
        EXPECT_EXIT(FaultOnAnotherThread(folder, Before::Default), testing::KilledBySignal(SIGSEGV), "");
    }
    struct stat info {};
    EXPECT_NE(stat(MarkerIn(folder).c_str(), &info), 0);
    std::remove(MarkerIn(folder).c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Before, GuardedReactorElsewhereDeathTest,
    testing::Values(ElsewhereCase{"HostHandler", Before::Handler}, ElsewhereCase{"DefaultAction", Before::Default}),
    [](const testing::TestParamInfo<ElsewhereCase>& info) { return std::string(info.param.name); });

// A link in the marker's place is not written through: the file it names keeps
// its bytes, and the process still ends with exit code 1.
TEST(GuardedReactorDeathTest, TheMarkerIsNotWrittenThroughALink) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    const std::string victim = folder + "/victim";
    { std::ofstream(victim) << "keep"; }
    std::remove(MarkerIn(folder).c_str());
    ASSERT_EQ(symlink("victim", MarkerIn(folder).c_str()), 0);
    EXPECT_EXIT(RunFaultyLoop(folder, Fault::StdException), testing::ExitedWithCode(1), "");
    struct stat info {};
    ASSERT_EQ(lstat(MarkerIn(folder).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4);
    std::remove(MarkerIn(folder).c_str());
    std::remove(victim.c_str());
    rmdir(folder.c_str());
}

TEST(GuardedReactor, LoopThatEndsNormallyLeavesNoMarker) {
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    {
        CGuardedReactor reactor;
        ASSERT_TRUE(reactor.Create());
        reactor.Stop();
        reactor.Wake();
        reactor.Join();
        EXPECT_TRUE(reactor.IsLoopEnded());
    }
    ASSERT_EQ(chdir(previous), 0);
    struct stat info {};
    EXPECT_NE(stat(MarkerIn(folder).c_str(), &info), 0);
    rmdir(folder.c_str());
}

}  // namespace
