/*
 * Checks the terminal's log settings, the clearing of old logs and the start and stop of glog
 * against real files. Each test gets a temporary folder of its own, which is deleted with its
 * contents afterwards. The settings tests write an ini text there and read it back, and the
 * clean-up test compares the folder's listing with the names that should remain. The last test
 * makes that folder the working directory, because InitLogging takes no path, and then inspects
 * what was written.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include <glog/logging.h>

#include "shell/LogSetup.h"

namespace fs = std::filesystem;

namespace {

class LogSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qxlog-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer it is given, so the pattern has to be a
        // writable string.
        folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The temporary stream closes at the end of its statement, so the text is on disk before
    // ReadLogSettings opens the file. A second call overwrites the first ini.
    TLogSettings Read(const std::string& text, std::string* error = nullptr) {
        const std::string path = folder + "/qxTrader.ini";
        std::ofstream(path) << text;
        return ReadLogSettings(path, error);
    }

    // Subfolders are listed too. The set makes the comparison independent of the order in which
    // the directory is walked.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    std::string folder;
};

TEST_F(LogSetupTest, LevelAndExpiryFromTheIni) {
    struct TCase {
        const char* text;
        int level;
        int days;
    };
    // A missing or unusable value falls back by itself: level to 0, expire to 10 days. None of
    // these cases counts as an error, unlike a file that cannot be read.
    const TCase cases[] = {
        {"[log]\nlevel=2\nexpire=7\n", 2, 7},
        {"[log]\nlevel=3\nexpire=1\n", 3, 1},
        {"[log]\nlevel=4\n", 0, 10},     // glog has no severity 4
        {"[log]\nlevel=7\n", 0, 10},
        {"[log]\nlevel=-1\n", 0, 10},
        {"[log]\nlevel=abc\nexpire=x\n", 0, 10},
        {"[log]\nexpire=0\n", 0, 1},     // 0 keeps a day
        {"[log]\nexpire=-5\n", 0, 1},    // never a cut-off in the future
        {"[float]\nfloat_status=0\n", 0, 10},
    };
    for (const auto& c : cases) {
        std::string error;
        const TLogSettings s = Read(c.text, &error);
        EXPECT_EQ(s.level, c.level) << c.text;
        EXPECT_EQ(s.days, c.days) << c.text;
        EXPECT_TRUE(error.empty()) << c.text;
    }
}

TEST_F(LogSetupTest, AnUnreadableFileGivesLevelZeroAndThirtyDays) {
    std::string error;
    const TLogSettings missing = ReadLogSettings(folder + "/none.ini", &error);
    EXPECT_EQ(missing.level, 0);
    EXPECT_EQ(missing.days, 30);
    EXPECT_FALSE(error.empty());
    error.clear();
    // The section header has no closing bracket, so level=2 must not be taken over even though its
    // line is well formed.
    const TLogSettings broken = Read("[log\nlevel=2\n", &error);
    EXPECT_EQ(broken.level, 0);
    EXPECT_EQ(broken.days, 30);
    EXPECT_FALSE(error.empty());
}

TEST_F(LogSetupTest, OnlyOwnDatedLogsBeforeTheCutOffGo) {
    std::tm today{};
    today.tm_year = 2026 - 1900;
    today.tm_mon = 0;  // 3 January 2026: the cut-off of 1 day crosses into December
    today.tm_mday = 3;
    const std::set<std::string> keep{
        "log-20260103-090000.1234",        // today
        "log-20260102-235959.1234",        // the cut-off day itself
        "CrashDump20251201101010.dmp",     // crash reports are no logs
        "log-20251231",                    // not glog's name
        "log-2025123x-090000.1",
        "Halvex.INFO",
        "notes.txt",
        "a",
    };
    const std::set<std::string> removed{
        "log-20260101-080000.99",          // the day before the cut-off
        "log-20251231-120000.5",
        "log-20200101-000000.1",
    };
    for (const auto& name : keep) std::ofstream(folder + "/" + name) << "x";
    for (const auto& name : removed) std::ofstream(folder + "/" + name) << "x";
    fs::create_directory(folder + "/log-20200101-000000.2");  // folders are skipped

    // With today at 20260103 and 1 day kept, the cut-off is 20260102: that day stays and 20260101
    // goes. The result counts deleted files, here 3.
    EXPECT_EQ(DeleteOldLogs(folder + "/", 1, today), static_cast<int>(removed.size()));
    std::set<std::string> expected = keep;
    expected.insert("log-20200101-000000.2");
    EXPECT_EQ(Files(), expected);
    // A missing folder only prints.
    EXPECT_EQ(DeleteOldLogs(folder + "/none/", 1, today), 0);
}

TEST_F(LogSetupTest, EverySeverityFromTheLevelGoesToTheLogFolder) {
    fs::create_directories(folder + "/log");
    fs::create_directories(folder + "/customize");
    std::ofstream(folder + "/customize/qxTrader.ini") << "[log]\nlevel=1\nexpire=30\n";
    const fs::path before = fs::current_path();
    // The ini and the log folder are found relative to the working directory, so both must exist
    // under it before InitLogging runs.
    fs::current_path(folder);
    ASSERT_EQ(InitLogging(), 0);
    ASSERT_NE(g_pLogSettings, nullptr);
    EXPECT_EQ(g_pLogSettings->level, 1);
    LOG(INFO) << "below the level";
    LOG(WARNING) << "警告一行";
    LOG(ERROR) << "错误一行";
    ShutdownLogging();
    fs::current_path(before);
    EXPECT_EQ(g_pLogSettings, nullptr);

    std::vector<fs::path> logs;
    for (auto& e : fs::directory_iterator(folder + "/log")) logs.push_back(e.path());
    // The warning and the error share one file; a file per severity would make this 2.
    ASSERT_EQ(logs.size(), 1u);
    const std::string name = logs[0].filename().string();
    EXPECT_EQ(name.rfind("log-", 0), 0u) << name;
    std::ifstream in(logs[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("警告一行"), std::string::npos) << text;
    EXPECT_NE(text.find("错误一行"), std::string::npos) << text;
    EXPECT_EQ(text.find("below the level"), std::string::npos) << text;
    // No severity's file went to glog's default folder instead.
    const std::string ours = "." + std::to_string(::getpid());
    for (auto& e : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string other = e.path().filename().string();
        const bool glogFile = other.rfind(LOG_PROGRAM_NAME, 0) == 0 && other.find(".log.") != std::string::npos;
        // glog ends its default file names with the process id, so with pid 1234 only names ending
        // in ".1234" count and files left by other runs are ignored. The size test comes first
        // because the unsigned subtraction would wrap on a shorter name.
        EXPECT_FALSE(glogFile && other.size() > ours.size() && other.compare(other.size() - ours.size(), ours.size(), ours) == 0)
            << other;
    }
}

}  // namespace
