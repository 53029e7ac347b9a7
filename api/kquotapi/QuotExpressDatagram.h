#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "records/ByteOrder.h"
#include "kquotapi/KQuotAPIStruct.h"

// The head of an express datagram.
struct TExpressHeader {
    std::uint8_t m_nTag;    // generation of the source's datagrams
    std::uint8_t m_nSlot;   // source slot
    std::uint8_t m_nCount;  // messages that follow
};

// Reads express datagrams: a 12-byte head, then messages of a type ('$' and a
// digit), a big-endian 16-bit payload length and the payload. Every read stays
// inside the bytes received; nothing here allocates.
class CQuotExpressDatagram {
  public:
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kMessageHeaderSize = 4;
    // Payload bytes each message type needs; a shorter payload is skipped.
    static constexpr std::size_t kPreDaySize = 54;     // '1'
    static constexpr std::size_t kDayPricesSize = 64;  // '2'
    static constexpr std::size_t kMatchSize = 28;      // '3'
    static constexpr std::size_t kBestSize = 24;       // '4'
    static constexpr std::size_t kContractSize = 39;   // '9'
    static constexpr std::size_t kContractIDWidth = 31;

    // False for a datagram shorter than its head.
    static bool ReadHeader(const std::uint8_t* data, std::size_t length, TExpressHeader& header);

    // Calls visit(type digit, payload, payload length) for each of the counted
    // messages of a known type, in order, and stops at the first message that runs
    // past the received bytes. A message of an unknown type is reported on the
    // console and skipped by its length. The head must have been read.
    template <class Visit>
    static void ForEachMessage(const std::uint8_t* data, std::size_t length,
                               const TExpressHeader& header, Visit&& visit);

    // Writes the fields of one message into the quote; the change-mask bits of the
    // fields written, 0 when the payload is too short for its type.
    static unsigned DecodeFields(char type, const std::uint8_t* payload, std::size_t length,
                                 CKTQuot& quote);

    // The contract id of a '9' payload of at least kContractSize bytes: up to its
    // terminator, and never more than its field.
    static std::size_t ContractIDLength(const std::uint8_t* payload) {
        const void* end = std::memchr(payload, 0, kContractIDWidth);
        return end ? static_cast<const std::uint8_t*>(end) - payload : kContractIDWidth;
    }

    // A whole datagram in increment form: quote holds what the messages carried,
    // mask marks it. False (and nothing written) for a datagram shorter than its
    // head. Takes any bytes: the parser's fuzzing entry point.
    static bool DecodeIncrement(const std::uint8_t* data, std::size_t length, CKTQuot& quote,
                                unsigned& mask);

    // Any bytes through the whole reader, for a fuzzer:
    //   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) { return
    //   CQuotExpressDatagram::FuzzOne(d, n); }
    static int FuzzOne(const std::uint8_t* data, std::size_t length);

    static bool IsKnownType(char type) {
        return type == '1' || type == '2' || type == '3' || type == '4' || type == '9';
    }
};

template <class Visit>
void CQuotExpressDatagram::ForEachMessage(const std::uint8_t* data, std::size_t length,
                                      const TExpressHeader& header, Visit&& visit) {
    std::size_t offset = kHeaderSize;
    for (unsigned i = 0; i < header.m_nCount; ++i) {
        if (length - offset < kMessageHeaderSize) return;
        const std::uint8_t* message = data + offset;
        std::uint16_t payloadLength;
        std::memcpy(&payloadLength, message + 2, sizeof payloadLength);
        payloadLength = SwapBytes16(payloadLength);
        if (length - offset - kMessageHeaderSize < payloadLength) return;
        const char type = static_cast<char>(message[1]);
        if (message[0] == '$' && IsKnownType(type))
            visit(type, message + kMessageHeaderSize, static_cast<std::size_t>(payloadLength));
        else
            std::fputs("ERROR: unknown message type!\n", stdout);
        offset += kMessageHeaderSize + payloadLength;
    }
}
