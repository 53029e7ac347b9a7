// The package log's own lines: format, flushing, reopening, and silence while
// it is not open. The log is process-wide, so each test opens its own file.

#include <gtest/gtest.h>

#include <string>

#include "KernelTestFiles.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "kernel/PackageLog.h"

namespace {

using kerneltest::ReadWholeFile;
using kerneltest::TempFolder;

TEST(PackageLog, WriteAppendsTimedLinesAndFlushesEach) {
    TempFolder dir;
    const std::string path = dir.File("TradeAPIPackage.txt");
    ASSERT_TRUE(OpenPackageLog(path.c_str()));
    WritePackageLog("V1.0");
    const std::string gbk = "\xC1\xAC\xBD\xD3 127.0.0.1:17001";
    WritePackageLog(gbk.c_str());
    WritePackageLog("");
    // Read while the log is still open: each line has been flushed.
    const std::string text = ReadWholeFile(path);
    const std::string expected[] = {"V1.0", gbk, ""};
    size_t pos = 0;
    for (const auto& body : expected) {
        const size_t end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string one = text.substr(pos, end - pos);
        ASSERT_GE(one.size(), 15u) << one;
        // Month, day, hour, minute, second.
        EXPECT_TRUE(kerneltest::MatchesDigitPattern(one.substr(0, 15), "9999:99:99:99:[")) << one;
        const int month = std::stoi(one.substr(0, 2));
        EXPECT_TRUE(month >= 1 && month <= 12) << one;
        EXPECT_EQ(one.substr(15), body + "]");
        pos = end + 1;
    }
    EXPECT_EQ(pos, text.size());
}

TEST(PackageLog, OpeningAgainEmptiesTheFile) {
    TempFolder dir;
    const std::string path = dir.File("log.txt");
    ASSERT_TRUE(OpenPackageLog(path.c_str()));
    WritePackageLog("first run");
    ASSERT_NE(ReadWholeFile(path).find("first run"), std::string::npos);
    ASSERT_TRUE(OpenPackageLog(path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), "");
    WritePackageLog("second run");
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
}

TEST(PackageLog, AFileThatCannotBeOpenedLeavesTheLogClosed) {
    TempFolder dir;
    const std::string before = dir.File("before.txt");
    ASSERT_TRUE(OpenPackageLog(before.c_str()));
    WritePackageLog("kept");
    EXPECT_FALSE(OpenPackageLog(dir.File("no/such/folder/log.txt").c_str()));
    WritePackageLog("nowhere");
    EXPECT_EQ(ReadWholeFile(before).find("nowhere"), std::string::npos);
    EXPECT_NE(ReadWholeFile(before).find("kept"), std::string::npos);
}

// In a process that never opened the log, logging does nothing and fails in
// nothing. The death-test style re-runs this test alone in a fresh process.
TEST(PackageLog, NeverOpenedWritesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.Path());
            WritePackageLog("nothing");
            CFTCPPackage package;
            package.AllocBuffer(4227);
            package.PreparePackage(TID_RspTraderLogin, 1, 1, 'S');
            CFldRspMsg field;
            package.AddField(&field);
            package.DumpToLog();
            char data[64] = {};
            package.DumpField(data, &CFldRspMsg::m_Desc);
            std::exit(std::filesystem::is_empty(dir.Path()) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
