/*
 * Turns the raw bytes of an express datagram into quote fields and a mask of what was filled.
 * ReadHeader checks the head, ForEachMessage walks the messages that follow, and DecodeFields
 * writes each payload at fixed offsets through the small readers below. DecodeIncrement runs that
 * chain for a whole datagram, while snapshot mode calls DecodeFields itself, message by message,
 * on a quote it keeps. No state is held here, so the caller's buffer and quote are all that is
 * touched.
 */
#include "kquotapi/QuotExpressDatagram.h"

#include <cfloat>
#include <cmath>

namespace {

// Positive infinity becomes 0 as well, but a NaN fails the comparison and is returned as it came.
double ReadDouble(const std::uint8_t* p) {
    double value;
    SwapBytes64(p, &value);
    // The sender marks an absent price with the largest double.
    return value >= DBL_MAX ? 0.0 : value;
}

// A double carried for an integer member: truncated toward zero, low 32 bits kept.
int ReadDoubleAsInt(const std::uint8_t* p) {
    const double value = std::trunc(ReadDouble(p));
    // The test comes before the cast because converting a double outside the 64-bit range is
    // undefined. Inside it the low half is kept: 4294967301.0 gives 5, and -1.0 gives -1.
    if (!(value > -9.2e18 && value < 9.2e18)) return 0;  // NaN and out of 64-bit range
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

int ReadInt(const std::uint8_t* p) {
    std::uint32_t value;
    // Copied rather than read through a cast pointer, since a payload may start at any address.
    std::memcpy(&value, p, sizeof value);
    return static_cast<int>(SwapBytes32(value));
}

template <std::size_t N>
void ReadText8(const std::uint8_t* p, char (&field)[N]) {
    static_assert(N == 9);
    std::memcpy(field, p, 8);
    field[8] = '\0';
}

}  // namespace

bool CQuotExpressDatagram::ReadHeader(const std::uint8_t* data, std::size_t length,
                                  TExpressHeader& header) {
    // The fields end at byte 5, yet the full 12 are required: ForEachMessage subtracts that offset
    // from the unsigned length, which would wrap for less.
    if (length < kHeaderSize) return false;
    header.m_nTag = data[2];
    header.m_nSlot = data[3];
    header.m_nCount = data[5];
    return true;
}

unsigned CQuotExpressDatagram::DecodeFields(char type, const std::uint8_t* p, std::size_t length,
                                        CKTQuot& q) {
    // Each case tests the length before its first write, so a short payload leaves the quote as it
    // was. Bytes beyond the needed size are ignored.
    switch (type) {
        case '1':
            if (length < kPreDaySize) return 0;
            ReadText8(p, q.TradeDate);
            q.LastClearPrice = ReadDouble(p + 22);
            q.LastClose = ReadDouble(p + 30);
            q.InitOpenInterest = ReadDoubleAsInt(p + 38);
            q.PreDelta = ReadDouble(p + 46);
            return QUOT_CHG_PreDay;
        case '2':
            if (length < kDayPricesSize) return 0;
            q.OpenPrice = ReadDouble(p);
            q.HighPrice = ReadDouble(p + 8);
            q.LowPrice = ReadDouble(p + 16);
            q.ClosePrice = ReadDouble(p + 24);
            q.RiseLimit = ReadDouble(p + 32);
            q.FallLimit = ReadDouble(p + 40);
            q.ClearPrice = ReadDouble(p + 48);
            q.CurrDelta = ReadDouble(p + 56);
            return QUOT_CHG_DayPrices;
        case '3':
            if (length < kMatchSize) return 0;
            q.LastPrice = ReadDouble(p);
            q.MatchTotQty = ReadInt(p + 8);
            q.Turnover = ReadDouble(p + 12);
            q.OpenInterest = ReadDoubleAsInt(p + 20);
            return QUOT_CHG_LastPrice | QUOT_CHG_MatchTotQty | QUOT_CHG_Turnover |
                   QUOT_CHG_OpenInterest;
        case '4':
            if (length < kBestSize) return 0;
            q.BidPrice1 = ReadDouble(p);
            q.BidQty1 = ReadInt(p + 8);
            q.AskPrice1 = ReadDouble(p + 12);
            q.AskQty1 = ReadInt(p + 20);
            return QUOT_CHG_BidPrice1 | QUOT_CHG_BidQty1 | QUOT_CHG_AskPrice1 | QUOT_CHG_AskQty1;
        case '9': {
            if (length < kContractSize) return 0;
            const std::size_t n = ContractIDLength(p);
            std::memcpy(q.ContractID, p, n);
            // Clears the rest of the field, so nothing of its earlier contents follows a shorter
            // id.
            std::memset(q.ContractID + n, 0, sizeof q.ContractID - n);
            ReadText8(p + kContractIDWidth, q.GenTime);
            return QUOT_CHG_ContractID | QUOT_CHG_GenTime;
        }
        default:
            return 0;
    }
}

bool CQuotExpressDatagram::DecodeIncrement(const std::uint8_t* data, std::size_t length, CKTQuot& quote,
                                       unsigned& mask) {
    TExpressHeader header{};
    if (!ReadHeader(data, length, header)) return false;
    mask = 0;
    ForEachMessage(data, length, header,
                   [&](char type, const std::uint8_t* payload, std::size_t payloadLength) {
                       // Bits add up over the messages: a '9' and a '4' give 0x12 | 0x7800000 =
                       // 0x7800012. When a type comes twice, the later values stand.
                       mask |= DecodeFields(type, payload, payloadLength, quote);
                   });
    return true;
}

int CQuotExpressDatagram::FuzzOne(const std::uint8_t* data, std::size_t length) {
    CKTQuot quote;
    unsigned mask = 0;
    if (!DecodeIncrement(data, length, quote, mask)) return 0;
    // The contract ids as snapshot mode looks them up.
    TExpressHeader header{};
    ReadHeader(data, length, header);
    std::size_t ids = 0;
    ForEachMessage(data, length, header, [&](char type, const std::uint8_t* p, std::size_t n) {
        if (type == '9' && n >= kContractSize) ids += ContractIDLength(p);
    });
    // Each id lies inside the datagram.
    if (ids > length) __builtin_trap();
    return 0;
}
