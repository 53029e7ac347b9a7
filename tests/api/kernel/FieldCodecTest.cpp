// The record codec against bytes written out by hand.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "records/ByteOrder.h"
#include "records/FieldCatalogue.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The buffer starts as 0xEE, so a stream byte that StructToStream leaves unwritten shows up in the
// comparison instead of passing for a zero.
Bytes Encode(const CFldBase& field) {
    Bytes out(field.GetFieldDesc()->m_nStreamSize, 0xEE);
    TFieldDesc::StructToStream(field.GetFieldDesc(), field.GetRecord(),
                               reinterpret_cast<char*>(out.data()));
    return out;
}

// available is passed on apart from data.size(), so a test can hand over a long buffer and still
// announce a short field. Callers must keep it within data.
void Decode(CFldBase& field, const Bytes& data, int available) {
    TFieldDesc::StreamToStruct(field.GetFieldDesc(), field.GetRecord(),
                               reinterpret_cast<const char*>(data.data()), available);
}

void Append(Bytes& b, const std::string& text, std::size_t width) {
    // The padding below is width - text.size() in unsigned arithmetic, so a longer text would wrap
    // to a huge count. A failed ASSERT returns from Append only; the test itself goes on.
    ASSERT_LE(text.size(), width);
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), width - text.size(), 0);
}

TEST(FieldCodec, RspMsgGoldenBytes) {
    CFldRspMsg msg;
    msg.m_Record.ExchangID = 'A';
    msg.m_Record.ErrCode = 1;
    std::strcpy(msg.m_Record.RspMsg, "\xB3\xC9\xB9\xA6");  // GBK text
    std::strcpy(msg.m_Record.TimeStamp, "2026-12-21 09:30:01");

    Bytes expected = {'A', 0x00, 0x00, 0x00, 0x01};
    Append(expected, "\xB3\xC9\xB9\xA6", 40);
    Append(expected, "2026-12-21 09:30:01", 19);
    // 1 + 4 + 40 + 19 = 64. This checks the hand-made bytes themselves, so a slip in them is not
    // taken for a codec failure.
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(Encode(msg), expected);

    msg.m_Record.ErrCode = -2;
    Bytes negative = Encode(msg);
    EXPECT_EQ(Bytes(negative.begin() + 1, negative.begin() + 5), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));

    CFldRspMsg back;
    Decode(back, expected, 64);
    EXPECT_EQ(back.m_Record.ExchangID, 'A');
    EXPECT_EQ(back.m_Record.ErrCode, 1);
    EXPECT_STREQ(back.m_Record.RspMsg, "\xB3\xC9\xB9\xA6");
    EXPECT_STREQ(back.m_Record.TimeStamp, "2026-12-21 09:30:01");
}

TEST(FieldCodec, DisseminationGoldenBytes) {
    CFldDissemination ready;
    ready.m_Record.ExchangID = '0';
    ready.m_Record.SeqSeries = 4;
    ready.m_Record.StorageSeqNo = -1;
    EXPECT_EQ(Encode(ready), (Bytes{'0', 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}));

    ready.m_Record.SeqSeries = 0x0103;
    ready.m_Record.StorageSeqNo = 0x0A0B0C0D;
    const Bytes wire{'0', 0x01, 0x03, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(Encode(ready), wire);

    CFldDissemination back;
    Decode(back, wire, 7);
    EXPECT_EQ(back.m_Record.SeqSeries, 0x0103);
    EXPECT_EQ(back.m_Record.StorageSeqNo, 0x0A0B0C0D);
}

TEST(FieldCodec, FrameHeaderGoldenBytes) {
    TFMPHeader heartbeat;
    heartbeat.Type = 1;
    heartbeat.ExtensionLen = 2;
    heartbeat.Length = 0;
    std::array<unsigned char, 4> out{};
    TFieldDesc::StructToStream(&TFMPHeader::m_Desc, &heartbeat,
                               reinterpret_cast<char*>(out.data()));
    EXPECT_EQ(out, (std::array<unsigned char, 4>{0x01, 0x02, 0x00, 0x00}));

    // Length is 0x10 0x00, so 0x1000 = 4096; read in the wrong order it would be 16.
    const std::array<unsigned char, 4> wire{0x01, 0x00, 0x10, 0x00};
    TFMPHeader back;
    TFieldDesc::StreamToStruct(&TFMPHeader::m_Desc, &back,
                               reinterpret_cast<const char*>(wire.data()), 4);
    EXPECT_EQ(back.Type, 1);
    EXPECT_EQ(back.ExtensionLen, 0);
    EXPECT_EQ(back.Length, 4096);
}

TEST(FieldCodec, DoublesGoBigEndian) {
    struct Case {
        double value;
        std::array<unsigned char, 8> wire;
    };
    // Each pattern is the IEEE 754 double, sign and exponent first. For -2.5 = -1.25 * 2^1 the
    // biased exponent is 1024 = 0x400, the sign bit makes it 0xC00, and the fraction 0.25 gives
    // the 4 in 0x04.
    const Case cases[] = {
        {1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {-2.5, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.1, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
        {4.9406564584124654e-324, {0, 0, 0, 0, 0, 0, 0, 0x01}},  // smallest subnormal
    };
    for (const Case& c : cases) {
        CFldOrder order;
        order.m_Record.Price = c.value;  // Price lies at stream offset 185
        const Bytes out = Encode(order);
        EXPECT_EQ(Bytes(out.begin() + 185, out.begin() + 193), Bytes(c.wire.begin(), c.wire.end()))
            << c.value;

        CFldOrder back;
        Decode(back, out, static_cast<int>(out.size()));
        // Bits are compared, not values, because -0.0 == 0.0 holds and a lost sign would pass.
        EXPECT_EQ(std::memcmp(&back.m_Record.Price, &c.value, 8), 0) << c.value;
    }
}

TEST(FieldCodec, TextsKeepTheirWidth) {
    CFldOrder order;  // ValidThrough: 8 bytes at offset 200
    std::strcpy(order.m_Record.ValidThrough, "ABC");
    Bytes out = Encode(order);
    EXPECT_EQ(Bytes(out.begin() + 200, out.begin() + 208),
              (Bytes{0x41, 0x42, 0x43, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out[208], 0);  // the next member, MinQty, still zero

    // Nine bytes are copied: eight digits fill the whole stream width, and the ninth is the
    // terminator, which has room in the record but none in the stream.
    std::memcpy(order.m_Record.ValidThrough, "20261231", 9);
    out = Encode(order);
    EXPECT_EQ(std::string(out.begin() + 200, out.begin() + 208), "20261231");

    CFldOrder back;
    Decode(back, out, static_cast<int>(out.size()));
    EXPECT_STREQ(back.m_Record.ValidThrough, "20261231");
    EXPECT_EQ(back.m_Record.ValidThrough[8], '\0');
}

// A field shorter than its class fills only the members that lie wholly in it.
TEST(FieldCodec, ShortFieldFillsLeadingMembersOnly) {
    CFldRspMsg full;
    full.m_Record.ExchangID = 'S';
    full.m_Record.ErrCode = 0x11223344;
    std::strcpy(full.m_Record.RspMsg, "message");
    std::strcpy(full.m_Record.TimeStamp, "stamp");
    Bytes wire = Encode(full);
    wire.resize(70, 0x7A);  // 6 extra bytes behind the field

    struct Case {
        int available;
        bool exch, err, rsp, stamp;
    };
    // The members end at stream bytes 1, 5, 45 and 64, and a member is filled once available
    // reaches its end. With 44 bytes RspMsg is one short and keeps "old"; with 45 it is read. Zero
    // and -1 leave the record as it was, and 70 reads no more than 64 does.
    const Case cases[] = {
        {0, false, false, false, false}, {-1, false, false, false, false},
        {1, true, false, false, false},  {4, true, false, false, false},
        {5, true, true, false, false},   {44, true, true, false, false},
        {45, true, true, true, false},   {63, true, true, true, false},
        {64, true, true, true, true},    {70, true, true, true, true},
    };
    for (const Case& c : cases) {
        CFldRspMsg got;
        got.m_Record.ExchangID = 'o';
        got.m_Record.ErrCode = -7;
        std::strcpy(got.m_Record.RspMsg, "old");
        std::strcpy(got.m_Record.TimeStamp, "old");
        Decode(got, wire, c.available);
        SCOPED_TRACE(c.available);
        EXPECT_EQ(got.m_Record.ExchangID, c.exch ? 'S' : 'o');
        EXPECT_EQ(got.m_Record.ErrCode, c.err ? 0x11223344 : -7);
        EXPECT_STREQ(got.m_Record.RspMsg, c.rsp ? "message" : "old");
        EXPECT_STREQ(got.m_Record.TimeStamp, c.stamp ? "stamp" : "old");
    }
}

// A record reused from an earlier use, or filled by a host without
// terminators, still holds terminated texts after decoding.
TEST(FieldCodec, DecodingTerminatesEveryText) {
    CFldTraderLoginRsp sent;
    // The texts are filled to their full stream width, so the encoded field holds no terminator
    // for Info or TradingDay and the decoder has to supply it.
    std::memset(sent.m_Record.Info, 'I', 40);
    std::memset(sent.m_Record.TradingDay, '2', 8);
    std::strcpy(sent.m_Record.MemberID, "M1");
    const Bytes wire = Encode(sent);

    CFldTraderLoginRsp reused;
    // With 0xFF everywhere, a terminator found after decoding must have been written by the
    // decoder. The cast to void* tells the compiler that overwriting a class object bytewise is
    // intended.
    std::memset(static_cast<void*>(&reused.m_Record), 0xFF, sizeof reused.m_Record);
    Decode(reused, wire, static_cast<int>(wire.size()));
    EXPECT_EQ(std::string(reused.m_Record.Info), std::string(40, 'I'));
    EXPECT_EQ(std::string(reused.m_Record.TradingDay), "22222222");
    EXPECT_STREQ(reused.m_Record.MemberID, "M1");
    EXPECT_STREQ(reused.m_Record.LatestOrderNo, "");
    const TFieldDesc& desc = CFldTraderLoginRsp::m_Desc;
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        // Position plus size is the byte just behind the text: one of size 8 at position p must
        // have its zero at p + 8. One-byte texts are left out of this check.
        if (m.m_nType == FT_TEXT && m.m_nSize > 1) {
            EXPECT_EQ(reinterpret_cast<const char*>(&reused.m_Record)[m.m_nPosition + m.m_nSize],
                      '\0')
                << m.m_szName;
        }
    }
}

// Decoding into a reused record gives, byte for byte, what a new record of the
// class holds after the plain decode: the members the field carries, zero
// everywhere else (between members, behind the last, past a short field).
TEST(FieldCodec, DecodeIntoAReusedRecordReadsAsANewOne) {
    for (const TFieldDesc* desc : GetFieldCatalogue()) {
        SCOPED_TRACE(desc->m_szName);
        ASSERT_GT(desc->m_nRecordSize, 0u);
        std::vector<char> wire(desc->m_nStreamSize);
        // Since 7 is odd, no value repeats within 256 bytes, so a member taken from a wrong offset
        // nearby gives a different value.
        for (std::size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<char>(i * 7 + 1);
        // Nothing, half and the whole field; the half may end inside a member. int{} gives the
        // last entry the type of the others, as the braced list needs one type.
        for (int available : {0, desc->m_nStreamSize / 2, int{desc->m_nStreamSize}}) {
            SCOPED_TRACE(available);
            std::vector<char> fresh(desc->m_nRecordSize, 0);
            TFieldDesc::StreamToStruct(desc, fresh.data(), wire.data(), available);
            // The reference above starts zeroed, this one dirty: StreamToNewStruct has to clear
            // each byte the field does not fill, padding included, or a 0xA5 remains and the
            // vectors differ.
            std::vector<char> reused(desc->m_nRecordSize, static_cast<char>(0xA5));
            TFieldDesc::StreamToNewStruct(desc, reused.data(), wire.data(), available);
            EXPECT_EQ(reused, fresh);
        }
    }
}

// A host record is zero in every byte, whatever the memory held before, so
// nothing the host did not set reaches the wire.
template <typename T>
class PublicRecordZeroed : public ::testing::Test {};
using PublicRecords = ::testing::Types<CKTOrder, CKTRspMsg, CKTTraderLoginReq, CKTQuot,
                                       CKTOrderAction, CKTCltPosi, CKTBulletinBoard>;
TYPED_TEST_SUITE(PublicRecordZeroed, PublicRecords);

TYPED_TEST(PublicRecordZeroed, EveryByteIsZeroOnConstruction) {
    alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
    std::memset(storage, 0xA5, sizeof storage);
    // new without parentheses or braces default-initialises the object, so the language adds no
    // zeroing of its own and the zeros have to come from the type itself.
    TypeParam* record = new (storage) TypeParam;
    for (std::size_t i = 0; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0) << "byte " << i;
    record->~TypeParam();
}

TEST(FieldCodec, FreshOrderSendsOnlyZeros) {
    alignas(CFldOrder) unsigned char storage[sizeof(CFldOrder)];
    std::memset(storage, 0x5A, sizeof storage);
    CFldOrder* order = new (storage) CFldOrder;
    EXPECT_EQ(Encode(*order), Bytes(427, 0));
    order->~CFldOrder();
}

TEST(FieldCodec, WrapperCopyKeepsItsOwnRecord) {
    CFldOrder a;
    a.m_Record.Qty = 5;
    CFldOrder b(a);
    CFldOrder c;
    c = a;
    // Changing a after both copies shows that b and c hold their own values. The GetRecord checks
    // show that codec calls on a copy use the copy's record.
    a.m_Record.Qty = 9;
    EXPECT_EQ(b.GetRecord(), &b.m_Record);
    EXPECT_EQ(c.GetRecord(), &c.m_Record);
    EXPECT_EQ(b.m_Record.Qty, 5);
    EXPECT_EQ(c.m_Record.Qty, 5);
    EXPECT_EQ(b.GetFid(), 3);
    EXPECT_EQ(CFldRspMsg().GetFid(), 1);
    EXPECT_EQ(CArbiFldQuot().GetFid(), 46);
}

// Codes that no catalogue record uses still travel big-endian, and an
// unknown code is skipped both ways.
struct TOddRecord {
    float f;
    unsigned int w;
    long long i64;
    unsigned long long u64;
    int unknown;
};
// Each row gives the type code, the offset in the record, the offset in the stream and the size.
// The stream offsets run on without gaps, 0, 4, 8, 16, 24, whatever padding the struct has. Code 9
// is the unknown one.
constexpr TFieldMember kOddMembers[] = {
    {FT_FLOAT, offsetof(TOddRecord, f), 0, 4, "f", false},
    {FT_DWORD, offsetof(TOddRecord, w), 4, 4, "w", false},
    {FT_INT64, offsetof(TOddRecord, i64), 8, 8, "i64", false},
    {FT_UINT64, offsetof(TOddRecord, u64), 16, 8, "u64", false},
    {9, offsetof(TOddRecord, unknown), 24, 4, "unknown", false},
};
constexpr TFieldDesc kOddDesc{200, 28, "TOddRecord", 5, kOddMembers};

TEST(FieldCodec, EveryTypeCode) {
    TOddRecord r{1.0f, 0xA1B2C3D4u, -2, 0x0102030405060708ull, 77};
    std::array<unsigned char, 28> out;
    // 0xCC marks what stays untouched: the unknown member is skipped but keeps its four bytes of
    // room at the end of the stream.
    out.fill(0xCC);
    TFieldDesc::StructToStream(&kOddDesc, &r, reinterpret_cast<char*>(out.data()));
    const std::array<unsigned char, 28> expected{
        0x3F, 0x80, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xCC, 0xCC, 0xCC, 0xCC};
    EXPECT_EQ(out, expected);

    // All 28 bytes are available, so unknown keeps 55 because of its code and not because the
    // field is short.
    TOddRecord back{0.0f, 0, 0, 0, 55};
    TFieldDesc::StreamToStruct(&kOddDesc, &back, reinterpret_cast<const char*>(out.data()), 28);
    EXPECT_EQ(back.f, 1.0f);
    EXPECT_EQ(back.w, 0xA1B2C3D4u);
    EXPECT_EQ(back.i64, -2);
    EXPECT_EQ(back.u64, 0x0102030405060708ull);
    EXPECT_EQ(back.unknown, 55);
}

TEST(ByteOrder, Helpers) {
    const std::uint16_t v16 = SwapBytes16(0x1234);
    const std::uint32_t v32 = SwapBytes32(0x12345678u);
    unsigned char b16[2], b32[4];
    // The swapped values are checked by their bytes in memory, lowest address first, because that
    // order is what goes on the wire.
    std::memcpy(b16, &v16, 2);
    std::memcpy(b32, &v32, 4);
    EXPECT_EQ(b16[0], 0x12);
    EXPECT_EQ(b16[1], 0x34);
    EXPECT_EQ(b32[0], 0x12);
    EXPECT_EQ(b32[3], 0x78);
    EXPECT_EQ(SwapBytes16(SwapBytes16(0xBEEF)), 0xBEEF);

    const std::uint64_t v64 = 0x0102030405060708ull;
    unsigned char b64[8];
    SwapBytes64(&v64, b64);
    EXPECT_EQ(Bytes(b64, b64 + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
