#pragma once

// Helpers for the express receiver tests: an owner that records its callbacks, a
// free UDP port and a multicast group of its own per receiver.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kquotapi/QuotExpressOwner.h"

namespace expresstest {

struct Event {
    enum Kind { Connect, Increment, Quot };
    explicit Event(Kind k) : kind(k) {}
    Kind kind;
    int code = 0;
    std::string text;
    CKTQuot quote;
    unsigned mask = 0;
};

class RecordingOwner final : public CQuotExpressOwner {
  public:
    int OnRtnExpressConnect(int code, const char* text) override {
        Event e(Event::Connect);
        e.code = code;
        e.text = text ? text : "";
        Push(std::move(e));
        return 0;
    }
    int OnQuotIncrement(CKTQuot* quote, unsigned mask) override {
        Event e(Event::Increment);
        e.quote = *quote;
        e.mask = mask;
        Push(std::move(e));
        return 0;
    }
    int onQuot(CKTQuot* quote, bool isFirst, bool isLast) override {
        Event e(Event::Quot);
        e.quote = *quote;
        e.code = (isFirst ? 1 : 0) | (isLast ? 2 : 0);
        Push(std::move(e));
        return 0;
    }

    // Waits until at least n events arrived; false when they did not within the
    // guard, which only keeps a broken build from hanging.
    bool WaitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_events.size() >= n; });
    }
    // Waits for the event whose quote carries the contract id; the events before it.
    bool WaitForContract(const char* id) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const Event& e : m_events)
                if (e.kind != Event::Connect && std::strcmp(e.quote.ContractID, id) == 0)
                    return true;
            return false;
        });
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Event> QuoteEvents() {
        std::vector<Event> out;
        for (Event& e : Events())
            if (e.kind != Event::Connect) out.push_back(e);
        return out;
    }

  private:
    void Push(Event e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(e));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// Holds a UDP port that no other socket holds while the receiver binds it (the
// receiver shares ports by address reuse, so the probe is made the same way).
class PortProbe {
  public:
    PortProbe() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~PortProbe() { Release(); }
    PortProbe(const PortProbe&) = delete;
    PortProbe& operator=(const PortProbe&) = delete;
    int Port() const { return m_port; }
    void Release() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// A socket of the test's own on a group and its port, joined on 127.0.0.1.
class GroupProbe {
  public:
    GroupProbe(const std::string& group, int port) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, group.c_str(), &address.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ip_mreq request{};
        request.imr_multiaddr = address.sin_addr;
        inet_pton(AF_INET, "127.0.0.1", &request.imr_interface);
        setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    ~GroupProbe() { close(m_fd); }
    GroupProbe(const GroupProbe&) = delete;
    GroupProbe& operator=(const GroupProbe&) = delete;

    // Waits until n datagrams arrived; false when they did not within the guard.
    bool WaitForDatagrams(int n) {
        char buffer[4096];
        for (int got = 0; got < n; ++got) {
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 20000) != 1 || recv(m_fd, buffer, sizeof buffer, 0) < 0) return false;
        }
        return true;
    }

  private:
    int m_fd = -1;
};

// A group of its own for a port.
inline std::string GroupFor(int port) {
    return "239.201." + std::to_string((port >> 8) & 0xFF) + "." + std::to_string(port & 0xFF);
}

}  // namespace expresstest
