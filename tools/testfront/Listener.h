#pragma once
// The front's listening TCP socket.

#include <string>

class CListener {
  public:
    CListener() = default;
    ~CListener() { Close(); }
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    // Listens on host:port (port 0: a free port, see GetPort). Non-blocking.
    bool Open(const std::string& host, int port, std::string& error);
    void Close();
    bool IsOpen() const noexcept { return m_nFd >= 0; }
    int GetFd() const noexcept { return m_nFd; }
    int GetPort() const noexcept { return m_nPort; }

    // A new connection's socket (non-blocking), or -1 when none is waiting.
    int Accept();

  private:
    int m_nFd = -1;
    int m_nPort = 0;
};
