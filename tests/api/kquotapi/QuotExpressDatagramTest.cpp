/*
 * Checks how an express datagram is decoded into a CKTQuot and a mask of the members it filled. A
 * sender builds the bytes, some cases cut or alter them, and Decode hands them over in a block of
 * their exact size. The result is compared with a quote filled in by hand. The cases rest on a
 * 12-byte header with the message count at offset 5, followed by messages that each have a 4-byte
 * head: a '$' mark, a type character and the payload length.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ExpressSender.h"
#include "kquotapi/QuotExpressDatagram.h"

namespace {

// Decodes from a heap block of exactly the datagram's size, so that a read past
// its end is caught under AddressSanitizer.
bool Decode(const std::vector<std::uint8_t>& bytes, CKTQuot& quote, unsigned& mask) {
    // The block has at least one byte, and the copy is left out for an empty vector, whose data()
    // may be null.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return CQuotExpressDatagram::DecodeIncrement(exact.get(), bytes.size(), quote, mask);
}

// Compares all bytes, padding included, so a member filled without being expected shows up too.
// This needs a default-constructed CKTQuot to have the same bytes each time.
bool SameBytes(const CKTQuot& a, const CKTQuot& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ExpressDatagram, ContractAndMatchGiveExactlyTheirFields) {
    CExpressSender sender;
    sender.Begin(1, 1);
    sender.AddContract("au2406", "09:30:01");
    sender.AddMatch(452.5, 17, 1.25e8, 1234.9);

    CKTQuot quote;
    // Starts with a bit that the expected mask lacks, so the test fails if the decoder adds to the
    // old value instead of replacing it.
    unsigned mask = 1;
    ASSERT_TRUE(Decode(sender.GetDatagram(), quote, mask));
    EXPECT_EQ(mask, 0x12u | 0x780000u);

    CKTQuot expected;
    std::strcpy(expected.ContractID, "au2406");
    std::strcpy(expected.GenTime, "09:30:01");
    expected.LastPrice = 452.5;
    expected.MatchTotQty = 17;
    expected.Turnover = 1.25e8;
    // The sender carries open interest as a double; the integer member gets it without its
    // fraction, 1234.9 becoming 1234.
    expected.OpenInterest = 1234;
    EXPECT_TRUE(SameBytes(quote, expected));
}

TEST(ExpressDatagram, EveryTypeFillsItsMembers) {
    CExpressSender sender;
    sender.Begin(0, 0);
    sender.AddPreDay("20261221", 450.0, 451.5, 88000.0, 0.25);
    sender.AddDayPrices({449.0, 455.0, 448.5, 453.0, 470.0, 430.0, 452.0, 0.5});
    sender.AddBest(452.4, 3, 452.6, 4000000000u);

    CKTQuot quote;
    unsigned mask = 0;
    ASSERT_TRUE(Decode(sender.GetDatagram(), quote, mask));
    EXPECT_EQ(mask, 0x20u | 0x200u | 0x7800000u);

    CKTQuot expected;
    std::strcpy(expected.TradeDate, "20261221");
    expected.LastClearPrice = 450.0;
    expected.LastClose = 451.5;
    expected.InitOpenInterest = 88000;
    expected.PreDelta = 0.25;
    expected.OpenPrice = 449.0;
    expected.HighPrice = 455.0;
    expected.LowPrice = 448.5;
    expected.ClosePrice = 453.0;
    expected.RiseLimit = 470.0;
    expected.FallLimit = 430.0;
    expected.ClearPrice = 452.0;
    expected.CurrDelta = 0.5;
    expected.BidPrice1 = 452.4;
    expected.BidQty1 = 3;
    expected.AskPrice1 = 452.6;
    // The quantity goes out unsigned but the member is a signed int, so 4000000000 keeps its 32
    // bits and reads as 4000000000 - 4294967296 = -294967296.
    expected.AskQty1 = static_cast<int>(4000000000u);
    EXPECT_TRUE(SameBytes(quote, expected));
}

TEST(ExpressDatagram, NoMessagesGiveAnEmptyQuoteAndMask) {
    CExpressSender sender;
    sender.Begin(9, 3);
    CKTQuot quote;
    unsigned mask = 7;
    ASSERT_TRUE(Decode(sender.GetDatagram(), quote, mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(SameBytes(quote, CKTQuot()));
}

struct NumberCase {
    const char* name;
    double wire;
    double price;      // as LastPrice
    int openInterest;  // the same double as OpenInterest
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ExpressNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ExpressNumbers, PricesAndIntegerMembers) {
    const NumberCase& c = GetParam();
    CExpressSender sender;
    sender.Begin(0, 0);
    // The same double goes out as last price and as open interest, so one datagram tests both the
    // price rule and the conversion to int.
    sender.AddMatch(c.wire, 0, 0.0, c.wire);
    CKTQuot quote;
    unsigned mask = 0;
    ASSERT_TRUE(Decode(sender.GetDatagram(), quote, mask));
    // NaN is not equal to itself, so EXPECT_EQ would fail even when the decoder is right.
    if (std::isnan(c.price))
        EXPECT_TRUE(std::isnan(quote.LastPrice));
    else
        EXPECT_EQ(quote.LastPrice, c.price);
    EXPECT_EQ(quote.OpenInterest, c.openInterest);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// DBL_MAX and positive infinity mark an absent value and decode to 0; the nearest double below
// DBL_MAX and negative infinity are still prices. For integer members the fraction is dropped and
// the low 32 bits remain: 4294967301 is 2^32 + 5 and gives 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressNumbers,
    testing::Values(NumberCase{"AbsentMarkMax", DBL_MAX, 0.0, 0},
                    NumberCase{"AbsentMarkInfinity", kInf, 0.0, 0},
                    NumberCase{"NaNStaysNaN", kNaN, kNaN, 0},
                    NumberCase{"TruncatedTowardZero", 1234.9, 1234.9, 1234},
                    NumberCase{"NegativeTruncatedTowardZero", -1234.9, -1234.9, -1234},
                    NumberCase{"LowBitsKept", 4294967301.0, 4294967301.0, 5},
                    NumberCase{"NegativeInfinityIsNoMark", -kInf, -kInf, 0},
                    NumberCase{"BelowMaxIsNoMark", std::nextafter(DBL_MAX, 0.0),
                               std::nextafter(DBL_MAX, 0.0), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Datagrams a broken or hostile source may send.
struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // What DecodeIncrement returns. In these cases it is false only below the 12 header bytes;
    // damage after the header still counts as decoded, and the mask tells what was filled.
    bool decoded;
    unsigned mask;
    const char* contractID;
    bool unknownType = false;
};

// A header without messages: all zero except the count, which may claim messages that do not
// follow.
std::vector<std::uint8_t> Header(std::uint8_t count) {
    std::vector<std::uint8_t> b(12, 0);
    b[5] = count;
    return b;
}

// Takes a plain function pointer, so only lambdas without captures fit. The case that needs
// shortPayload therefore builds its own sender.
std::vector<std::uint8_t> Built(void (*build)(CExpressSender&)) {
    CExpressSender sender;
    sender.Begin(0, 0);
    build(sender);
    return sender.GetDatagram();
}

// Drops bytes from the end while the lengths inside the messages stay as they were. The drop must
// not exceed the size, or the subtraction wraps around.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<std::uint8_t> NoTerminator() {
    // A contract payload is 31 bytes of id and 8 of time. With no zero byte in either, the decoder
    // has to end the id itself after 31 characters.
    std::vector<std::uint8_t> payload(39, 'A');
    std::memcpy(payload.data() + 31, "10:00:00", 8);
    CExpressSender sender;
    sender.Begin(0, 0);
    sender.AddMessage('9', payload.data(), static_cast<std::uint16_t>(payload.size()));
    return sender.GetDatagram();
}

std::vector<HostileCase> HostileCases() {
    const auto match = [](CExpressSender& s) { s.AddMatch(1.0, 2, 3.0, 4.0); };
    const std::uint8_t shortPayload[20] = {};
    std::vector<std::uint8_t> wrongMark = Built(match);
    // Offset 12 is the first byte after the header, the mark of the first message.
    wrongMark[12] = '#';
    return {
        {"FiveBytesLong", std::vector<std::uint8_t>(5, 0xFF), false, 0, ""},
        {"OneShortOfHeader", std::vector<std::uint8_t>(11, 0), false, 0, ""},
        {"EmptyDatagram", {}, false, 0, ""},
        {"CountTooHighAfterOneMessage", Built([](CExpressSender& s) {
             // The count claims 200 messages but one follows: decoding ends with the data, and the
             // match already read is kept.
             s.AddMatch(1.0, 2, 3.0, 4.0);
             s.SetCount(200);
         }),
         true, 0x780000, ""},
        {"CountWithNoMessages", Header(255), true, 0, ""},
        {"MessageHeadCut",
         [] {
             // Only two of the four head bytes are there, so the payload length cannot be read.
             auto b = Header(1);
             b.insert(b.end(), {'$', '3'});
             return b;
         }(),
         true, 0, ""},
        {"PayloadRunsPastEnd", Cut(Built(match), 1), true, 0, ""},
        {"SecondMessageRunsPastEnd",
         Cut(Built([](CExpressSender& s) {
                 s.AddContract("cu2501", "10:00:00");
                 s.AddBest(1.0, 1, 2.0, 2);
             }),
             3),
         true, 0x12, "cu2501"},
        {"ContractWithoutTerminator", NoTerminator(), true, 0x12,
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"ContractPayloadTooShort", Built([](CExpressSender& s) { s.AddMessage('9', "ab\0", 3); }),
         true, 0, ""},
        {"MatchPayloadTooShort",
         [&] {
             // A known type with too short a payload fills nothing, yet its length still leads to
             // the next message, so the best prices are decoded.
             CExpressSender s;
             s.Begin(0, 0);
             s.AddMessage('3', shortPayload, sizeof shortPayload);
             s.AddBest(1.0, 1, 2.0, 2);
             return s.GetDatagram();
         }(),
         true, 0x7800000, ""},
        {"UnknownTypeSkippedByLength", Built([](CExpressSender& s) {
             s.AddMessage('7', "xxxxxxxxxx", 10);
             s.AddBest(1.0, 1, 2.0, 2);
         }),
         true, 0x7800000, "", true},
        {"WrongMarkIsUnknown", wrongMark, true, 0, "", true},
    };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class ExpressHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ExpressHostile, NothingReadPastTheDatagram) {
    const HostileCase& c = GetParam();
    CKTQuot quote;
    unsigned mask = 0;
    // An unknown type is reported on the console, so the output is caught around the decoding.
    testing::internal::CaptureStdout();
    const bool decoded = Decode(c.bytes, quote, mask);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(decoded, c.decoded);
    EXPECT_EQ(mask, c.mask);
    EXPECT_STREQ(quote.ContractID, c.contractID);
    EXPECT_EQ(console.find("ERROR: unknown message type!\n") != std::string::npos, c.unknownType)
        << console;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpressHostile, testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a datagram holding each message type, each from a block of its
// exact size: the reader stays inside under AddressSanitizer.
TEST(ExpressDatagram, EveryCutStaysInside) {
    CExpressSender sender;
    sender.Begin(0, 0);
    sender.AddContract("IF2501", "14:59:59");
    sender.AddPreDay("20261221", 1.0, 2.0, 3.0, 4.0);
    sender.AddDayPrices({1, 2, 3, 4, 5, 6, 7, 8});
    sender.AddMatch(1.0, 2, 3.0, 4.0);
    sender.AddBest(1.0, 2, 3.0, 4);
    sender.AddMessage('5', "12345", 5);
    const std::vector<std::uint8_t>& whole = sender.GetDatagram();
    testing::internal::CaptureStdout();
    // Runs from no bytes at all up to and including the whole datagram.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n ? n : 1]);
        std::memcpy(exact.get(), whole.data(), n);
        EXPECT_EQ(CQuotExpressDatagram::FuzzOne(exact.get(), n), 0);
    }
    testing::internal::GetCapturedStdout();
    CKTQuot quote;
    unsigned mask = 0;
    ASSERT_TRUE(Decode(whole, quote, mask));
    EXPECT_EQ(mask, 0x12u | 0x20u | 0x200u | 0x780000u | 0x7800000u);
}

TEST(ExpressDatagram, HeadFields) {
    // Each byte set has its own value, so a field read from a wrong offset shows: tag at 2, slot
    // at 3, count at 5.
    std::vector<std::uint8_t> b = Header(3);
    b[0] = 0xAA;
    b[1] = 0xBB;
    b[2] = 0x7E;
    b[3] = 0xFE;
    TExpressHeader header{};
    ASSERT_TRUE(CQuotExpressDatagram::ReadHeader(b.data(), b.size(), header));
    EXPECT_EQ(header.m_nTag, 0x7E);
    EXPECT_EQ(header.m_nSlot, 0xFE);
    EXPECT_EQ(header.m_nCount, 3);
}

}  // namespace
