/*
 * Builds one datagram in memory and sends it over UDP. Begin writes a 12-byte header, each typed
 * Add call lays its fields out in a scratch payload, and AddMessage appends that payload behind a
 * type and a length and raises the count in the header. Open must have succeeded before a send can
 * work. Sending leaves the datagram in place, so it can be sent again until Begin replaces it.
 */
#include "ExpressSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "records/ByteOrder.h"

CExpressSender::~CExpressSender() {
    if (m_nSocket >= 0) close(m_nSocket);
}

bool CExpressSender::Open(const char* group, int port, const char* interfaceAddress) {
    in_addr groupAddress{}, local{};
    // Both addresses must be dotted IPv4 and the port 1 to 65535; this is checked before a socket
    // exists, so there is nothing to release on failure.
    if (inet_pton(AF_INET, group, &groupAddress) != 1 ||
        inet_pton(AF_INET, interfaceAddress, &local) != 1 || port <= 0 || port > 65535)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    // Loopback lets receivers on this host hear the group, and a TTL of 1 keeps multicast from
    // being routed beyond the local network.
    const unsigned char loop = 1, ttl = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        close(fd);
        return false;
    }
    // The previous socket is replaced only once the new one is fully set up, so a failed Open
    // leaves an earlier target usable.
    if (m_nSocket >= 0) close(m_nSocket);
    m_nSocket = fd;
    m_nGroup = groupAddress.s_addr;
    m_nPort = port;
    return true;
}

void CExpressSender::Begin(std::uint8_t slot, std::uint8_t tag) {
    // Byte 2 holds the tag, byte 3 the slot and byte 5 the message count; the rest of the header
    // stays zero.
    m_Datagram.assign(12, 0);
    m_Datagram[2] = tag;
    m_Datagram[3] = slot;
}

void CExpressSender::SetCount(std::uint8_t count) {
    // Ignored before a datagram is begun. A message added afterwards would count on from the value
    // set here.
    if (m_Datagram.size() >= 12) m_Datagram[5] = count;
}

void CExpressSender::AddMessage(char digit, const void* payload, std::uint16_t length) {
    // A message added without Begin starts a datagram with slot 0 and tag 0.
    if (m_Datagram.size() < 12) Begin(0, 0);
    m_Datagram.push_back('$');
    m_Datagram.push_back(static_cast<std::uint8_t>(digit));
    // The length goes high byte first and covers the payload alone: 300 is sent as 1, 44. The
    // payload must not point into m_Datagram, which may be reallocated while it grows.
    m_Datagram.push_back(static_cast<std::uint8_t>(length >> 8));
    m_Datagram.push_back(static_cast<std::uint8_t>(length & 0xFF));
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    m_Datagram.insert(m_Datagram.end(), bytes, bytes + length);
    // The count is a single byte and returns to 0 after 255 messages.
    ++m_Datagram[5];
}

void CExpressSender::PutDouble(std::vector<std::uint8_t>& out, double value) {
    std::uint8_t bytes[8];
    SwapBytes64(&value, bytes);
    out.insert(out.end(), bytes, bytes + 8);
}

void CExpressSender::PutInt(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const std::uint32_t wire = SwapBytes32(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&wire);
    out.insert(out.end(), bytes, bytes + 4);
}

namespace {

void PutText(std::vector<std::uint8_t>& out, const char* text, std::size_t width) {
    // A null text becomes all zeros and a longer one is cut. A text of exactly the width gets no
    // terminator.
    const std::size_t n = text ? std::min(std::strlen(text), width) : 0;
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), width - n, 0);
}

}  // namespace

void CExpressSender::AddContract(const char* contractID, const char* genTime) {
    m_Payload.clear();
    PutText(m_Payload, contractID, 30);
    // A zero after the 30 characters ends even an id that fills them; the time then starts at byte
    // 31 and the payload is 39 bytes.
    m_Payload.push_back(0);
    PutText(m_Payload, genTime, 8);
    AddMessage('9', m_Payload.data(), static_cast<std::uint16_t>(m_Payload.size()));
}

void CExpressSender::AddPreDay(const char* tradeDate, double lastClearPrice, double lastClose,
                               double initOpenInterest, double preDelta) {
    m_Payload.clear();
    PutText(m_Payload, tradeDate, 8);
    m_Payload.insert(m_Payload.end(), 14, 0);  // bytes 8 to 21 are not read
    // The four doubles start at byte 22, after 8 bytes of date and 14 of filler, making 54 bytes
    // in all.
    PutDouble(m_Payload, lastClearPrice);
    PutDouble(m_Payload, lastClose);
    PutDouble(m_Payload, initOpenInterest);
    PutDouble(m_Payload, preDelta);
    AddMessage('1', m_Payload.data(), static_cast<std::uint16_t>(m_Payload.size()));
}

void CExpressSender::AddDayPrices(const double (&prices)[8]) {
    m_Payload.clear();
    for (double price : prices) PutDouble(m_Payload, price);
    AddMessage('2', m_Payload.data(), static_cast<std::uint16_t>(m_Payload.size()));
}

void CExpressSender::AddMatch(double lastPrice, std::uint32_t matchTotQty, double turnover,
                              double openInterest) {
    m_Payload.clear();
    PutDouble(m_Payload, lastPrice);
    // The quantity takes 4 bytes among 8-byte doubles, unpadded, so turnover starts at byte 12 and
    // the payload is 28 bytes.
    PutInt(m_Payload, matchTotQty);
    PutDouble(m_Payload, turnover);
    PutDouble(m_Payload, openInterest);
    AddMessage('3', m_Payload.data(), static_cast<std::uint16_t>(m_Payload.size()));
}

void CExpressSender::AddBest(double bidPrice, std::uint32_t bidQty, double askPrice,
                             std::uint32_t askQty) {
    m_Payload.clear();
    PutDouble(m_Payload, bidPrice);
    PutInt(m_Payload, bidQty);
    PutDouble(m_Payload, askPrice);
    PutInt(m_Payload, askQty);
    AddMessage('4', m_Payload.data(), static_cast<std::uint16_t>(m_Payload.size()));
}

bool CExpressSender::Send() { return SendBytes(m_Datagram.data(), m_Datagram.size()); }

bool CExpressSender::SendBytes(const void* data, std::size_t length) {
    // Without an open socket nothing is sent. The group is already in network order, so only the
    // port is converted below.
    if (m_nSocket < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = m_nGroup;
    to.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
    const ssize_t sent =
        sendto(m_nSocket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent >= 0 && static_cast<std::size_t>(sent) == length;
}
