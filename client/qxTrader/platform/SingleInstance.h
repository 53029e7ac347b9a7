#pragma once
// One running terminal per data folder: an exclusive flock on a lock file in the folder,
// taken in one step and held until the object goes, so two starts at once cannot both run.
// The kernel drops the lock when the process ends, however it ends.

#include <string>

class CSingleInstance {
  public:
    enum TResult { ACQUIRED, ALREADY_RUNNING, FAILED };

    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the lock of `folder`. FAILED (with errno's text in Error()) when the lock file
    // cannot be opened.
    TResult Acquire(const std::string& folder);
    void Release();
    bool Held() const { return m_nFd >= 0; }
    const std::string& Error() const { return m_Error; }

    static constexpr const char* LOCK_FILE_NAME = ".qxTrader.lock";

  private:
    int m_nFd = -1;
    std::string m_Error;
};
