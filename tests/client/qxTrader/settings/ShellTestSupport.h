#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// The GBK bytes of a UTF-8 text, so that expectations stay readable.
std::string Gbk(std::string_view utf8);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
// A file of the hand-written test data.
std::string DataFile(const std::string& name);
// Names in a folder other than "." and "..", sorted.
std::vector<std::string> ListFolder(const std::string& path);
// Every path under the working folder, sorted.
std::vector<std::string> ListTree();
bool RunningAsRoot();

// Each test runs in a fresh temporary working folder holding "customize/";
// the settings code uses paths relative to the working folder.
class ShellFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder_;

  private:
    std::string previous_;
};

// The ways a save can fail. Each prepares `path`, holding `oldBytes` where
// a file can exist, so that writing it fails.
enum class SaveFault {
    ReadOnlyFolder,  // the folder refuses new files (not for root)
    FolderIsFile,    // "customize" is a regular file, not a folder
    WriteFails,      // the disk refuses the bytes half-way (file size limit)
};

class CSaveFault {
  public:
    // `path` lies in "customize/".
    CSaveFault(SaveFault fault, const std::string& path, std::string_view oldBytes);
    ~CSaveFault();
    CSaveFault(const CSaveFault&) = delete;
    CSaveFault& operator=(const CSaveFault&) = delete;

    // The file whose bytes must survive the failed save.
    const std::string& KeptFile() const { return kept_; }

  private:
    SaveFault fault_;
    std::string kept_;
    bool limited_ = false;
};

const char* SaveFaultName(SaveFault fault);
