#pragma once
// The floor of the path benchmarks: a connected TCP pair on the loopback, with
// Nagle off on both ends, as the libraries' sockets have it.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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
