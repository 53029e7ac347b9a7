#pragma once
// The floor of the path benchmarks: a connected TCP pair on the loopback, with
// Nagle off on both ends, as the libraries' sockets have it, and the two ways
// a receiver can wait on it.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

// Connects client to server through a listener of its own; false when any step
// fails (both are then -1).
inline bool OpenLoopbackPair(int& client, int& server) {
    client = server = -1;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
        listen(listener, 1) == 0) {
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            server = accept(listener, nullptr, nullptr);
    }
    close(listener);
    if (server < 0) {
        if (client >= 0) close(client);
        client = -1;
        return false;
    }
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// How a floor's receiver waits for bytes: asleep in poll until the socket is
// readable (the front's way), or awake, trying a non-blocking read again and
// again (a reactor that trades a core for the wake-up).
enum class EFloorWait { Poll, Spin };

// One read of what has come, after waiting the given way: the bytes read, 0
// when the peer has closed, -1 on an error.
inline ssize_t ReceiveSome(int socket, char* buffer, size_t size, EFloorWait wait) {
    for (;;) {
        if (wait == EFloorWait::Poll) {
            pollfd fd{socket, POLLIN, 0};
            if (poll(&fd, 1, 1000) < 0 && errno != EINTR) return -1;
            if (!(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        const ssize_t n = recv(socket, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
}

// Reads the socket the given way until the peer closes or a read fails, and
// hands each whole FMP frame (4 header bytes, the extension length in byte 1,
// the body length in bytes 2 and 3) to onFrame(frame, length) as it comes.
template <class OnFrame>
void ReceiveFrames(int socket, EFloorWait wait, OnFrame onFrame) {
    std::vector<char> in(1 << 20);
    size_t have = 0;
    for (;;) {
        const ssize_t n = ReceiveSome(socket, in.data() + have, in.size() - have, wait);
        if (n <= 0) return;
        have += static_cast<size_t>(n);
        size_t at = 0;
        while (have - at >= 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(in.data() + at);
            const size_t frame = 4 + u[1] + ((u[2] << 8) | u[3]);
            if (have - at < frame) break;
            onFrame(in.data() + at, frame);
            at += frame;
        }
        std::memmove(in.data(), in.data() + at, have - at);
        have -= at;
    }
}
