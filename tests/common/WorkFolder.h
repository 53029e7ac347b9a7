#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qxtest {

// Runs a test in a fresh working folder, because the libraries write their package log and
// flow files into the current one and tests run side by side in processes of their own.
class CWorkFolder {
  public:
    explicit CWorkFolder(const char* prefix = "qx_test") : m_Old(std::filesystem::current_path()) {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        m_Path = mkdtemp(pattern.data());
        std::filesystem::current_path(m_Path);
    }
    ~CWorkFolder() {
        std::filesystem::current_path(m_Old);
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }

  private:
    std::filesystem::path m_Old;
    std::filesystem::path m_Path;
};

}  // namespace qxtest
