#pragma once
// The round-trip time to one server. An unprivileged ICMP echo socket where the system allows
// it (net.ipv4.ping_group_range holds the user's group); otherwise the time a TCP connection
// to the server's own port takes. Blocking: run it off the UI thread.

#include <atomic>
#include <string>
#include <string_view>

class CIcmpPing {
  public:
    enum TMode {
        PING_ICMP,  // ICMP echo
        PING_TCP,   // TCP connect to the address's port
    };

    // icmpAllowed false: straight to the TCP connect time.
    explicit CIcmpPing(bool icmpAllowed = true);
    ~CIcmpPing();
    CIcmpPing(const CIcmpPing&) = delete;
    CIcmpPing& operator=(const CIcmpPing&) = delete;

    bool IsReady() const { return m_bReady; }
    TMode Mode() const { return m_nMode; }

    // address: host[:port]; the host alone is echoed, the port is used by the TCP form.
    // Two tries: the milliseconds (the average when both were answered), -1 when the host
    // cannot be resolved or the last try was not answered, -2 when not ready. A set stop
    // flag ends it early with -1.
    int Ping(std::string_view address, const std::atomic<bool>* stop = nullptr);

    // The host part of an address: the text before the first ':', or the whole text.
    static std::string HostOf(std::string_view address);

  private:
    // One try: the milliseconds, or -1.
    int EchoOnce(const void* target, unsigned short sequence);
    int ConnectOnce(const void* target);

    int m_nSocket = -1;  // the ICMP echo socket
    TMode m_nMode = PING_TCP;
    bool m_bReady = false;
    unsigned short m_nSequence = 0;
};
