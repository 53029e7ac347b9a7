#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The test front's express quote source: builds express datagrams (source slot,
// tag, message count, messages of every type) and sends them to a multicast group
// or any UDP address.
class CExpressSender {
  public:
    CExpressSender() = default;
    CExpressSender(const CExpressSender&) = delete;
    CExpressSender& operator=(const CExpressSender&) = delete;
    ~CExpressSender();

    // Sends to group:port out of the given local interface, looping back to
    // receivers on this host. False when the socket cannot be set up.
    bool Open(const char* group, int port, const char* interfaceAddress = "127.0.0.1");

    // Starts a new datagram from the slot with the tag; the count follows the
    // messages added. SetCount, called after the last message, overrides it.
    void Begin(std::uint8_t slot, std::uint8_t tag);
    // '9': contract id (up to 30 characters, NUL-filled) and generation time.
    void AddContract(const char* contractID, const char* genTime);
    // '1': trading day, pre-settlement, pre-close, pre-open-interest, pre-delta.
    void AddPreDay(const char* tradeDate, double lastClearPrice, double lastClose,
                   double initOpenInterest, double preDelta);
    // '2': open, high, low, close, rise limit, fall limit, settlement, delta.
    void AddDayPrices(const double (&prices)[8]);
    // '3': last price, total volume, turnover, open interest.
    void AddMatch(double lastPrice, std::uint32_t matchTotQty, double turnover,
                  double openInterest);
    // '4': best bid and ask.
    void AddBest(double bidPrice, std::uint32_t bidQty, double askPrice, std::uint32_t askQty);
    // Any message: type '$' + digit, the payload as given (its length on the wire).
    void AddMessage(char digit, const void* payload, std::uint16_t length);
    void SetCount(std::uint8_t count);

    const std::vector<std::uint8_t>& GetDatagram() const { return m_Datagram; }
    // Sends the datagram built; false when the send failed.
    bool Send();
    // Sends any bytes as one datagram.
    bool SendBytes(const void* data, std::size_t length);

  private:
    void PutDouble(std::vector<std::uint8_t>& out, double value);
    void PutInt(std::vector<std::uint8_t>& out, std::uint32_t value);

    int m_nSocket = -1;
    std::uint32_t m_nGroup = 0;  // network order
    int m_nPort = 0;
    std::vector<std::uint8_t> m_Datagram;
    std::vector<std::uint8_t> m_Payload;
};
