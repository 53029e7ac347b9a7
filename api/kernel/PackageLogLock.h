#pragma once
// Inside the kernel: holds the package log for the lines of one call, so that
// the lines of two threads do not mix and a reopen waits for the writer.

#include <cstdio>
#include <mutex>

class CPackageLogLock {
  public:
    CPackageLogLock();
    CPackageLogLock(const CPackageLogLock&) = delete;
    CPackageLogLock& operator=(const CPackageLogLock&) = delete;

    // The open log, or null while logging is off.
    std::FILE* File() const { return m_pFile; }

    // Closes the log and opens path for writing, emptied; false (the log
    // closed) when it cannot be opened.
    static bool Reopen(const char* path);

  private:
    std::unique_lock<std::mutex> m_Lock;
    std::FILE* m_pFile = nullptr;
};
