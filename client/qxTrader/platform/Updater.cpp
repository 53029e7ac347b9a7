/*
 * Starts an outside program from a given folder with clean signal settings, and later asks it to
 * end without waiting for it.
 */
#include "platform/Updater.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

pid_t g_nUpdaterPid = 0;

pid_t StartUpdater(const std::string& folder, std::string* error) {
    const std::string path = folder + "/" + UPDATER_PROGRAM;
    struct stat st {};
    // No regular file there means no updater: 0, with `error` left untouched.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;

    // The program runs from where it lies, in the working folder the terminal runs in; its
    // path goes straight to exec, so no shell ever reads it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Our signal handlers (the crash report) are not the updater's.
    sigset_t all;
    sigfillset(&all);
    // Exec resets caught signals by itself, but ignored signals and the blocked mask pass on to
    // the child, so both are set here.
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    int rc = 0;
    const std::string cwd = [] {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
    }();
    // Compares device and inode, so "." and a full path count as the same folder.
    const bool sameFolder = [&] {
        struct stat a {}, b {};
        return ::stat(cwd.c_str(), &a) == 0 && ::stat(folder.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    }();
    if (!sameFolder) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
        rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
#else
        // Without the chdir action the start is refused instead of running in the wrong folder.
        rc = ENOSYS;
#endif
    }
    pid_t pid = 0;
    if (rc == 0) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; errno is not the source.
    if (rc != 0) {
        if (error != nullptr) *error = std::strerror(rc);
        return -1;
    }
    return pid;
}

void StopUpdater(pid_t pid) {
    // kill takes 0 as the caller's process group and -1, StartUpdater's failure value, as every
    // process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
}
