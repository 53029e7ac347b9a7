/*
 * Guards a folder with a non-blocking exclusive flock that lives as long as one open descriptor:
 * acquiring stores the descriptor, and releasing or destroying the object closes it.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CSingleInstance::~CSingleInstance() {
    Release();
}

CSingleInstance::TResult CSingleInstance::Acquire(const std::string& folder) {
    Release();
    const std::string path = folder + "/" + LOCK_FILE_NAME;
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
    // lock after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_Error = path + ": " + std::strerror(errno);
        return FAILED;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return ALREADY_RUNNING;
        m_Error = path + ": " + std::strerror(error);
        return FAILED;
    }
    m_nFd = fd;
    return ACQUIRED;
}

void CSingleInstance::Release() {
    if (m_nFd < 0) return;
    ::close(m_nFd);  // drops the lock
    m_nFd = -1;
}
