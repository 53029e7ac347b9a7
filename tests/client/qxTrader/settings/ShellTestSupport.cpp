/*
 * Helpers that put the settings tests on real files: byte-exact reading and writing, sorted
 * listings, a throwaway working folder and injected save failures. ShellFolderTest switches the
 * process into its own folder first, and CSaveFault and ListTree depend on that, since both use
 * relative paths such as "customize". A CSaveFault changes the folder or a process-wide limit
 * while it lives and lifts that in its destructor, so it has to end before TearDown or any
 * ordinary write.
 */
#include "ShellTestSupport.h"

#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// One iconv call is enough: GBK needs no more bytes than UTF-8 for the same text, so the buffer
// cannot run out. "黄金T+D" is 9 bytes in, gets a 22-byte buffer, leaves 15 unused and is cut to 7.
std::string Gbk(std::string_view utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string in(utf8);
    std::string out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Closed before the result is checked, so that the throw does not leak the descriptor.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw std::runtime_error("iconv: not convertible");
    out.resize(out.size() - dstLeft);
    return out;
}

// A file that cannot be opened reads as an empty string, so use FileExists to tell missing from
// empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string DataFile(const std::string& name) {
    return std::string(QX_SHELL_TEST_DATA) + "/" + name;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes listings comparable with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListTree() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        names.push_back(entry.path().lexically_normal().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

void ShellFolderTest::SetUp() {
    previous_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "shell_tests.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp replaced the X's in place, so `pattern` now holds the real folder name.
    folder_ = pattern;
    fs::current_path(folder_);
    fs::create_directory("customize");
}

void ShellFolderTest::TearDown() {
    // Leave the folder first, then give the owner full rights on subfolders, since one without
    // write permission would keep its entries from being deleted. The error_code overloads keep
    // cleanup problems from throwing.
    fs::current_path(previous_);
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, ec))
        if (entry.is_directory(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder_, ec);
}

CSaveFault::CSaveFault(SaveFault fault, const std::string& path, std::string_view oldBytes)
    : fault_(fault) {
    switch (fault) {
        case SaveFault::ReadOnlyFolder:
            // The old file is written before the folder is closed. Mode 0555 stops entries being
            // created, renamed or removed, not writes into an existing file.
            WriteFile(path, oldBytes);
            kept_ = path;
            ::chmod("customize", 0555);
            break;
        case SaveFault::FolderIsFile:
            fs::remove_all("customize");
            WriteFile("customize", oldBytes);
            // `path` cannot exist below a regular file, so "customize" itself carries the old
            // bytes. Root is refused here too.
            kept_ = "customize";
            break;
        case SaveFault::WriteFails: {
            WriteFile(path, oldBytes);
            kept_ = path;
            // By default SIGXFSZ ends the process; ignored, the oversized write fails with an
            // error instead.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit drops; the hard limit stays, so the destructor may raise it
            // again without privileges. The limit covers the whole process, hence the old bytes
            // are written earlier.
            limit.rlim_cur = 40;  // smaller than any settings file
            limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            if (!limited_) throw std::runtime_error("setrlimit");
            break;
        }
    }
}

CSaveFault::~CSaveFault() {
    if (fault_ == SaveFault::ReadOnlyFolder) ::chmod("customize", 0755);
    if (fault_ == SaveFault::FolderIsFile) {
        // The folder comes back empty: whatever it held before the fault is gone.
        fs::remove("customize");
        fs::create_directory("customize");
    }
    if (limited_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// Used as googletest parameter names, which must be alphanumeric or underscores. "?" is reached
// only by a value outside the enum.
const char* SaveFaultName(SaveFault fault) {
    switch (fault) {
        case SaveFault::ReadOnlyFolder:
            return "ReadOnlyFolder";
        case SaveFault::FolderIsFile:
            return "FolderIsFile";
        case SaveFault::WriteFails:
            return "WriteFails";
    }
    return "?";
}
