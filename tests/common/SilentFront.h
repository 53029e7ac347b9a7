#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace qxtest {

// A front that never answers a SYN, on loopback with no privilege: a listening socket
// whose accept queue is full (backlog 0, one connection waiting). The kernel drops
// every further SYN, so a connect to it stays in its handshake until the queue has room
// again or the connect gives up.
class CFullListener {
  public:
    CFullListener() {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_Listen, 0);
        socklen_t length = sizeof(address);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
        m_Filler = socket(AF_INET, SOCK_STREAM, 0);
        m_bFull = connect(m_Filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~CFullListener() {
        close(m_Filler);
        if (m_Accepted >= 0) close(m_Accepted);
        close(m_Listen);
    }
    CFullListener(const CFullListener&) = delete;
    CFullListener& operator=(const CFullListener&) = delete;

    bool IsFull() const { return m_bFull; }
    int GetPort() const { return m_nPort; }
    // Makes room: the waiting connection is taken off the queue.
    void AcceptWaiting() { m_Accepted = accept(m_Listen, nullptr, nullptr); }

  private:
    int m_Listen = -1;
    int m_Filler = -1;
    int m_Accepted = -1;
    int m_nPort = 0;
    bool m_bFull = false;
};

// The socket inodes of this machine's IPv4 connects to a loopback port that are still
// in their handshake (SYN sent), from /proc/net/tcp.
inline std::set<unsigned long> HandshakesTo(int port) {
    std::set<unsigned long> inodes;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        const std::size_t colon = remote.find(':');
        if (colon == std::string::npos || state != "02") continue;
        if (std::stoi(remote.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
    return inodes;
}

}  // namespace qxtest
