#pragma once

class CChannel;
class CServiceName;

// Turns a service name into a connected channel.
class CClientBase {
  public:
    CClientBase() = default;
    CClientBase(const CClientBase&) = delete;
    CClientBase& operator=(const CClientBase&) = delete;
    virtual ~CClientBase() = default;

    // A new channel owned by the caller, or none with the message set.
    virtual CChannel* Connect(CServiceName* name) = 0;

    // Why the last connect failed; none after a success.
    const char* GetMessage() const { return m_pMessage; }

  protected:
    const char* m_pMessage = nullptr;
};
