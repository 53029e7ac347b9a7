#pragma once

// Helpers for the kernel tests: a raw loopback peer, waiting for a condition with a
// hang guard, and a control that records connection events.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/WaitUntil.h"
#include "kernel/Channel.h"
#include "kernel/ConnectionEvents.h"
#include "kernel/EventHandler.h"

namespace kerneltest {

using qxtest::WaitUntil;

// Holds the reactor's loop inside one of its callbacks until released, so that
// another thread can act while the loop is there.
class CLoopHold {
  public:
    // In the callback: tells it is inside, then waits for the release.
    void EnterAndWait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bEntered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bReleased; });
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_bEntered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bEntered = false;
    bool m_bReleased = false;
};

// A listening socket on 127.0.0.1 with a port chosen by the system.
class Listener {
  public:
    // receiveBuffer > 0 shrinks the receive buffer that accepted sockets inherit.
    explicit Listener(int backlog = 16, int receiveBuffer = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_fd, backlog);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_fd >= 0) close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return m_port; }
    int Fd() const { return m_fd; }
    std::string Location() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }

    // The next connection, or -1 when none arrives within the guard.
    int Accept() {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, 20000) != 1) return -1;
        return accept(m_fd, nullptr, nullptr);
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// A blocking client socket connected to the port, or -1.
inline int ConnectRaw(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads exactly n bytes from a blocking socket; fewer when the peer closed or the
// guard ran out.
inline std::string ReadExactly(int fd, size_t n) {
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < n) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 20000) != 1) break;
        const size_t want = std::min(sizeof chunk, n - bytes.size());
        const ssize_t got = recv(fd, chunk, want, 0);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

// Closes a socket with a reset instead of an orderly shutdown.
inline void CloseWithReset(int fd) {
    linger option{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    close(fd);
}

// Stands where the connection control stands: records every event and, like the
// control, disconnects the channel on the reactor thread when an event ends the link.
class RecordingControl : public CEventHandler {
  public:
    struct TEvent {
        int event;
        int param;
        void* data;
    };

    RecordingControl(CReactor* reactor, CChannel* channel)
        : CEventHandler(reactor), m_channel(channel) {}

    int HandleEvent(int event, int param, void* data) override {
        if ((event < 0 || event == EVT_WriteError) && m_channel != nullptr) {
            m_channel->Disconnect();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(TEvent{event, param, data});
        return 0;
    }

    std::vector<TEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }

  private:
    CChannel* m_channel;
    std::mutex m_mutex;
    std::vector<TEvent> m_events;
};

}  // namespace kerneltest
