#pragma once

#include <memory>

// A parsed address of the form scheme://host:port/path. Absent parts are empty texts;
// an absent port is 0.
class CServiceName {
  public:
    // Raises CDesignError "empty location for service name" for an absent or empty
    // text and CRuntimeError "Invalid location" when a ':' is not followed by "//".
    explicit CServiceName(const char* location);
    CServiceName(const CServiceName&) = delete;
    CServiceName& operator=(const CServiceName&) = delete;

    const char* GetScheme() const { return m_pScheme; }
    const char* GetHost() const { return m_pHost; }
    int GetPort() const { return m_nPort; }
    const char* GetPath() const { return m_pPath; }

  private:
    std::unique_ptr<char[]> m_pText;
    const char* m_pScheme;
    const char* m_pHost;
    int m_nPort = 0;
    const char* m_pPath;
};
