#include "kernel/MultiClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/DesignError.h"
#include "kernel/MultiChannel.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"

namespace {

// Closes the socket unless released.
struct SocketGuard {
    int socket;
    ~SocketGuard() {
        if (socket >= 0) close(socket);
    }
};

}  // namespace

CChannel* CMultiClient::Connect(CServiceName* name) {
    if (name == nullptr) throw CDesignError("empty location for service name");
    const int port = name->GetPort();
    if (port < 0 || port > 65535) throw CRuntimeError("bind fail\n");

    const std::string location = name->GetHost();
    std::printf("pLocation %s\n", location.c_str());
    std::fflush(stdout);
    const std::size_t split = location.find('$');
    if (split == std::string::npos) throw CRuntimeError("Invalid multicast location");
    const std::string interfaceText = location.substr(0, split);
    std::printf("local ip address:%s\n", interfaceText.c_str());
    std::fflush(stdout);
    m_Group = location.substr(split + 1);

    // Anything but exactly "ANY" is an interface address; a group or an interface
    // that does not parse, or a group that is no multicast address, fails the join.
    ip_mreq request{};
    bool addressesValid = inet_pton(AF_INET, m_Group.c_str(), &request.imr_multiaddr) == 1 &&
                          IN_MULTICAST(ntohl(request.imr_multiaddr.s_addr));
    if (interfaceText == "ANY") {
        request.imr_interface.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, interfaceText.c_str(), &request.imr_interface) != 1) {
        addressesValid = false;
    }
    if (!addressesValid) throw CRuntimeError("setsockopt error,join multicast failed");

    SocketGuard guard{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (guard.socket < 0) throw CRuntimeError("Can not create socket for multicast CClient");
    const int on = 1;
    setsockopt(guard.socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    // Bound to the group, not to any address: a datagram sent to the port of this
    // host, or to another group, is not taken.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = request.imr_multiaddr;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(guard.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw CRuntimeError("bind fail\n");
    }

    const unsigned char loop = 1;
    if (setsockopt(guard.socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        throw CRuntimeError("setsockopt error,open MULTICAST_LOOP failed");
    }
    if (setsockopt(guard.socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        throw CRuntimeError("setsockopt error,join multicast failed");
    }
    // Only the group joined here, not every group another socket joined on the port.
    const int all = 0;
    if (setsockopt(guard.socket, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all) != 0) {
        throw CRuntimeError("setsockopt error,IP_MULTICAST_ALL failed");
    }
    // Datagrams written on the channel leave on the interface the group was joined on
    // (on loopback nothing else reaches the group).
    if (request.imr_interface.s_addr != htonl(INADDR_ANY)) {
        setsockopt(guard.socket, IPPROTO_IP, IP_MULTICAST_IF, &request.imr_interface,
                   sizeof request.imr_interface);
    }
    const int size = kClientReceiveBuffer;
    if (setsockopt(guard.socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        throw CRuntimeError("Can not setsockopt revbuf");
    }

    CChannel* channel = new CMultiChannel(guard.socket, m_Group.c_str(), port);
    guard.socket = -1;
    m_pMessage = nullptr;
    return channel;
}
