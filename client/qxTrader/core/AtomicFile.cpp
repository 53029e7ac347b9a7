/*
 * Writes the bytes to a freshly created temporary file and puts it in place with one rename, so
 * the target itself is never open for writing. The data is flushed before the rename and the
 * folder after it; in another order a crash could leave the new name on data that never reached
 * the disk. An unusable file is likewise moved by a rename, to a second name, rather than deleted.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Shared by all threads: together with the process id it gives each attempt its own name, such as
// "a.xml.tmp120.0" and then "a.xml.tmp120.1".
std::atomic<unsigned> g_tempCounter{0};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked: after 4 of 10, the next round sends the other
        // 6.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Opens a new temporary file beside `path`; -1 when none can be created.
int OpenTemporary(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "." +
                   std::to_string(g_tempCounter.fetch_add(1));
        // 0666 lets the umask decide, as for any newly created file.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name that is already taken is worth another try; other errors end the search.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Flushes the folder that holds `path`, so that a rename in it survives a crash.
bool SyncFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a/b.xml" gives "a", "/b.xml" gives "/" and "b.xml" gives ".".
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system that cannot flush a folder (EINVAL) keeps its renames anyway.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    std::string tempPath;
    int fd = OpenTemporary(path, tempPath);
    if (fd < 0) return false;

    bool ok = WriteAll(fd, data);
    struct stat old {};
    if (ok && ::stat(path.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    // Runs after a failed step too, so the descriptor is released either way.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    return SyncFolder(path);
}

std::string DamagedFilePath(const std::string& path) { return path + ".damaged"; }

TKeepDamagedResult KeepDamagedFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0))
        return DAMAGED_NOTHING_TO_KEEP;
    const std::string damaged = DamagedFilePath(path);
    if (::rename(path.c_str(), damaged.c_str()) != 0) {
        // Saved first, since the logging calls may change errno.
        const int error = errno;
        LOG(ERROR) << "设置文件(" << path << ")无法使用，也无法另存为(" << damaged
                   << ")，保持原样: " << std::strerror(error);
        return DAMAGED_NOT_KEPT;
    }
    SyncFolder(damaged);
    LOG(ERROR) << "设置文件(" << path << ")无法使用，已另存为(" << damaged << ")";
    return DAMAGED_KEPT;
}
