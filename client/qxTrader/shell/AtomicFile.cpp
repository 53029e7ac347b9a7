/*
 * Writes a uniquely named temporary file, then swaps it in with a rename. Each step runs only if
 * those before it succeeded.
 */
#include "shell/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Together with the process id this keeps names apart between threads and between processes.
std::atomic<unsigned> g_tempCounter{0};

bool WriteAll(int fd, std::string_view data) {
    // write may take only part of the data, so the loop drops what was written and goes on with
    // the rest.
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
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
        // Only a name already taken is worth another try.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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
    // close can report a late write error, so it must come before the rename.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tempPath.c_str());
    return ok;
}
