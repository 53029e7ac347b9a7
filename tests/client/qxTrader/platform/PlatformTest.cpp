/*
 * Checks what the program does around its start and its end: the lock that lets one instance run
 * per folder, the report a crash leaves, the updater run as a child process, and the choice and
 * filling of the data folder. Tests that write files do so below a TempFolder, which is removed
 * when they end. Crashes happen in a forked child, so that the test program survives them. The
 * parent first collects the child with waitpid and only then reads the files, because they are
 * complete only once the child has ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/CrashReport.h"
#include "platform/DataFolder.h"
#include "platform/SingleInstance.h"
#include "platform/Updater.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X in this very buffer and creates the folder, so the pattern
        // has to be a writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "qxplatform-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    // Rights are given back before the removal, since entries of a folder without write permission
    // cannot be deleted. Errors go into ec, so that a failed cleanup is not thrown out of the
    // destructor.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(path, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string path;
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the test and not as an exception.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // rights change. An updater script must also not be open for writing when it is started, or
    // the system refuses to run it.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// Waits for the file to exist (the bound only keeps a broken test from hanging).
bool WaitForFile(const fs::path& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// tm_year counts from 1900 and tm_mon from 0, so 126 and 0 stand for January 2026.
std::string LocalReportName() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return CrashReportName(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

TEST(SingleInstance, ASecondStartInTheSameFolderIsRefusedAnotherFolderRuns) {
    TempFolder a, b;
    CSingleInstance first;
    ASSERT_EQ(first.Acquire(a.path), CSingleInstance::ACQUIRED);
    // Another open of the lock file conflicts, as another process's would.
    CSingleInstance second;
    EXPECT_EQ(second.Acquire(a.path), CSingleInstance::ALREADY_RUNNING);
    EXPECT_FALSE(second.Held());
    CSingleInstance elsewhere;
    EXPECT_EQ(elsewhere.Acquire(b.path), CSingleInstance::ACQUIRED);
    // In another process as well.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits a copy of `first`. It leaves through _exit, so neither that copy's
        // destructor nor the test framework's own ending runs in it; exit code 0 means the lock
        // was refused.
        CSingleInstance probe;
        ::_exit(probe.Acquire(a.path) == CSingleInstance::ALREADY_RUNNING ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Once the first ends, the folder is free again.
    first.Release();
    // The object that was refused before is used again: a refusal does not spend it.
    EXPECT_EQ(second.Acquire(a.path), CSingleInstance::ACQUIRED);
}

TEST(SingleInstance, ALockFileThatCannotBeMadeFails) {
    CSingleInstance lock;
    EXPECT_EQ(lock.Acquire("/nonexistent/qxTrader"), CSingleInstance::FAILED);
    EXPECT_NE(lock.Error().find("/nonexistent/qxTrader"), std::string::npos);
}

TEST(CrashReport, ASegfaultInAChildLeavesTheReport) {
    TempFolder folder;
    const fs::path log = fs::path(folder.path) / "log";
    fs::create_directories(log);
    // Taken before the fork as the lower bound for the report's name. All parts of the name have a
    // fixed width, so comparing names as text compares times: CrashDump20261231235959 comes before
    // CrashDump20270101000000.
    const std::string before = LocalReportName();
    const pid_t child = ::fork();
    if (child == 0) {
        // With "sh -c" the argument after the script becomes $0, so the path of the box file
        // reaches the script without being quoted into it.
        InstallCrashHandler(log.string(), {"/bin/sh", "-c", "echo shown > \"$0\"", (fs::path(folder.path) / "box").string()});
        ::raise(SIGSEGV);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process still ends by the signal, after the report and the box.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Read straight after waitpid, so the handler has to wait for the box command to end before it
    // lets the process die.
    EXPECT_EQ(ReadAll(fs::path(folder.path) / "box"), "shown\n");

    std::vector<fs::path> reports;
    for (auto& e : fs::directory_iterator(log)) reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    EXPECT_EQ(name.rfind("CrashDump", 0), 0u) << name;
    // 9 letters, 14 digits and 4 characters of extension make 27.
    EXPECT_EQ(name.size(), std::string("CrashDump20261226184500.dmp").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".dmp");
    // Named by the local time of the crash.
    EXPECT_LE(before, name);
    EXPECT_LE(name, LocalReportName());
    const std::string text = ReadAll(reports[0]);
    EXPECT_NE(text.find("signal: 11 (SIGSEGV)"), std::string::npos) << text;
    EXPECT_NE(text.find("thread: "), std::string::npos) << text;
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos) << text;
    // At least a few frames follow the heading.
    const auto frames = std::count(text.begin() + static_cast<std::ptrdiff_t>(text.find("backtrace:\n")), text.end(), '\n');
    EXPECT_GE(frames, 3) << text;
    // Read-only, as the report is a record.
    EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Deep enough to overflow any stack; the depth check keeps it from being a plain loop.
std::atomic<int> g_depth{0};
[[gnu::noinline]] int Recurse(int n) {
    // Makes every frame at least 1 KiB, and volatile keeps the array from being dropped. A stack
    // of 8 MiB is used up in fewer than 8192 calls.
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    if (g_depth.fetch_add(1) < 0) return 0;
    // Adding pad[0] after the call leaves work to do on return, so the call cannot be turned into
    // a jump that reuses the frame.
    return Recurse(n + 1) + pad[0];
}

TEST(CrashReport, AStackOverflowOnAWorkerThreadLeavesTheReport) {
    TempFolder folder;
    const fs::path log = fs::path(folder.path) / "log";
    fs::create_directories(log);
    const pid_t child = ::fork();
    if (child == 0) {
        // Installed on the main thread, before the worker exists. A handler cannot run on a stack
        // that is used up, and an alternate signal stack belongs to one thread, so the worker
        // needs one too.
        InstallCrashHandler(log.string());
        std::thread worker([] { Recurse(0); });
        // Does not return when the crash is handled as expected. If it did, the child would exit
        // with code 3 and the check for a signal would fail.
        worker.join();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<fs::path> reports;
    for (auto& e : fs::directory_iterator(log)) reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(ReadAll(reports[0]).find("signal: 11 (SIGSEGV)"), std::string::npos);
}

// Parts below 10 are padded to two digits: 2026, 1, 2, 3, 4, 5 gives 20260102030405.
TEST(CrashReport, NameFollowsTheLocalTime) {
    EXPECT_EQ(CrashReportName(2026, 1, 2, 3, 4, 5), "CrashDump20260102030405.dmp");
    EXPECT_EQ(CrashReportName(2026, 12, 31, 23, 59, 59), "CrashDump20261231235959.dmp");
}

TEST(Updater, StartsInPlaceWithoutAShellAndIsAskedToQuit) {
    TempFolder folder;
    const fs::path marker = fs::path(folder.path) / "ran";
    // The script reports where it runs and what it was called, then waits to be told to quit.
    WriteFile(fs::path(folder.path) / UPDATER_PROGRAM,
              "#!/bin/sh\n"
              "trap 'echo quit >> \"$PWD/ran\"; exit 0' TERM\n"
              "echo \"$PWD|$0|$#\" > \"$PWD/ran.tmp\" && mv \"$PWD/ran.tmp\" \"$PWD/ran\"\n"
              "while :; do sleep 1; done\n",
              fs::perms::owner_all);
    const fs::path before = fs::current_path();
    std::string error;
    const pid_t pid = StartUpdater(folder.path, &error);
    ASSERT_GT(pid, 0) << error;
    ASSERT_TRUE(WaitForFile(marker));
    const std::string line = ReadAll(marker);
    // The working folder is compared in canonical form because the temporary path may contain
    // links; the program's own path is the one it was called by, and 0 is the number of its
    // arguments.
    EXPECT_EQ(line, fs::canonical(folder.path).string() + "|" + folder.path + "/" + UPDATER_PROGRAM + "|0\n");
    EXPECT_EQ(fs::current_path(), before);  // our own folder is untouched
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / UPDATER_PROGRAM));  // nothing copied anywhere

    ::kill(pid, SIGTERM);
    int status = 0;
    // The shell runs the trap only when its current sleep has ended, so this can take about a
    // second.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

// StartUpdater has three outcomes: a process id when it runs, 0 when there is no such program, and
// -1 with a message when the file is there but cannot be run.
TEST(Updater, MissingOrUnrunnableUpdater) {
    TempFolder folder;
    EXPECT_EQ(StartUpdater(folder.path), 0);  // none: nothing happens
    // A kill with process id 0 goes to the caller's whole process group, so the 0 of a start
    // without an updater must not be passed on as a target.
    StopUpdater(0);
    // A folder of that name is no program.
    fs::create_directory(fs::path(folder.path) / UPDATER_PROGRAM);
    EXPECT_EQ(StartUpdater(folder.path), 0);
    fs::remove(fs::path(folder.path) / UPDATER_PROGRAM);
    WriteFile(fs::path(folder.path) / UPDATER_PROGRAM, "not a program");  // not executable
    std::string error;
    EXPECT_EQ(StartUpdater(folder.path, &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST(DataFolder, ChosenFromTheArgumentsThenTheEnvironment) {
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    ::setenv("HOME", "/home/trader", 1);
    EXPECT_EQ(ChooseDataFolder({"qxTrader", "--data", "/d"}), "/d");
    EXPECT_EQ(ChooseDataFolder({"qxTrader", "--data=/e"}), "/e");
    EXPECT_EQ(ChooseDataFolder({"qxTrader"}), "/xdg/qxTrader");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
    EXPECT_EQ(ChooseDataFolder({"qxTrader"}), "/home/trader/.local/share/qxTrader");
    ::unsetenv("XDG_DATA_HOME");
    // "--data" without a value after it is ignored, and the choice falls through to HOME, as
    // XDG_DATA_HOME is no longer set.
    EXPECT_EQ(ChooseDataFolder({"qxTrader", "--data"}), "/home/trader/.local/share/qxTrader");
}

TEST(DataFolder, FirstStartSeedsFromTheDefaultsAndKeepsTheTradersFilesLater) {
    TempFolder root;
    const fs::path defaults = fs::path(root.path) / "defaults";
    fs::create_directories(defaults / "customize");
    fs::create_directories(defaults / "brokers");
    WriteFile(defaults / "customize" / "qxTrader.ini", "[log]\nlevel=1\n");
    WriteFile(defaults / "brokers" / "b.xml", "<b/>");
    // Neither this folder nor its parent exists yet; both have to be made.
    const fs::path data = fs::path(root.path) / "data" / "qxTrader";
    std::string error;
    ASSERT_TRUE(PrepareDataFolder(data.string(), defaults.string(), &error)) << error;
    EXPECT_EQ(ReadAll(data / "customize" / "qxTrader.ini"), "[log]\nlevel=1\n");
    EXPECT_EQ(ReadAll(data / "brokers" / "b.xml"), "<b/>");
    EXPECT_TRUE(fs::is_directory(data / "log"));

    // The trader changes a file; a later start seeds nothing over it.
    WriteFile(data / "customize" / "qxTrader.ini", "[log]\nlevel=0\n");
    // A seeded file is deleted as well: it must stay away after the next start, so a later start
    // does not fill in single missing files either.
    fs::remove(data / "brokers" / "b.xml");
    ASSERT_TRUE(PrepareDataFolder(data.string(), defaults.string(), &error)) << error;
    EXPECT_EQ(ReadAll(data / "customize" / "qxTrader.ini"), "[log]\nlevel=0\n");
    EXPECT_FALSE(fs::exists(data / "brokers" / "b.xml"));

    WriteFile(fs::path(root.path) / "file", "x");
    // A folder cannot be made below a regular file, whoever runs the test, so this failure does
    // not depend on rights.
    EXPECT_FALSE(PrepareDataFolder((fs::path(root.path) / "file" / "sub").string(), "", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
