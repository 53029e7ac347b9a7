/*
 * Checks the conversion between wire bytes and packages in both directions. On the way in, a
 * package is attached to received bytes, ParseHeader reads the 46-byte header, the protocol layer
 * leaves the body, and iterators walk its fields. On the way out, PreparePackage resets the
 * package, AddField appends fields, and EncodeHeader and MakeFrame put the headers in front, in
 * that order. The hex strings at the top serve both directions, so a change to the layout has to
 * be made there once and shows up in both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FTCPTestUtil.h"
#include "kernel/FMPPackage.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPProtocol.h"
#include "records/FieldCatalogue.h"

namespace {

using ftcptest::Hex;
using ftcptest::ToHex;
using ftcptest::WirePackage;

// A full header: StorageSeqNo 0x01020304, 'F', Tid 0x52, Chain 'L', series 3,
// SequenceNo 17, FieldCount 1, ContentLength 13, UpMarketID '1', UpSeqNo -2,
// UpClientID "ABCDEFGHIJKLMNOP", URequestID 0x7FFFFFFF, the reserved byte.
const std::string kHeader =
    Hex("01 02 03 04  46  00 00 00 52  4C  00 03  00 00 00 11  00 01  00 0D  31  FF FF FF FE"
        "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  7F FF FF FF  00");
// A dissemination field: fid 20, length 7, ExchangID '1', SeqSeries 3,
// StorageSeqNo 0x12345678.
const std::string kDissemination = Hex("00 00 00 14 00 07  31  00 03  12 34 56 78");
// A response message field: fid 1, length 64, ExchangID '2', ErrCode -1, RspMsg
// "ok", an empty TimeStamp.
const std::string kRspMsg =
    Hex("00 00 00 01 00 40  32  FF FF FF FF  6F 6B") + std::string(38 + 19, '\0');

// Lists the values spelled out in kHeader. The bytes within most numbers differ, so a swapped byte
// order or a member read at the wrong offset changes at least one of them.
void ExpectGoldenHeader(const TFTCPHeader& h) {
    EXPECT_EQ(h.StorageSeqNo, 0x01020304);
    EXPECT_EQ(h.Version, 'F');
    EXPECT_EQ(h.Tid, 0x52u);
    EXPECT_EQ(h.Chain, 'L');
    EXPECT_EQ(h.SequenceSeries, 3);
    EXPECT_EQ(h.SequenceNo, 17);
    EXPECT_EQ(h.FieldCount, 1);
    // The 13 bytes are the field's 6-byte head, fid and length, plus its 7-byte record.
    EXPECT_EQ(h.ContentLength, 13);
    EXPECT_EQ(h.UpMarketID, '1');
    // FF FF FF FE on the wire; it reads as -2 only if the number is taken as signed.
    EXPECT_EQ(h.UpSeqNo, -2);
    // The wire carries 16 characters and no terminator, so the member needs a zero behind them for
    // this string comparison to end.
    EXPECT_STREQ(h.UpClientID, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(h.URequestID, 0x7FFFFFFF);
}

// Follows one package up: the header is parsed while it still stands in front, then the layer
// takes it off and the body is read as fields.
TEST(FTCPPackage, ReceivedPackageDecodesHeaderAndGoesUpAsItsBody) {
    WirePackage frameBody(kHeader + kDissemination);
    CFTCPPackage package;
    package.Attach(&frameBody);
    // The result is the length of the whole package, 46 bytes of header plus 13 of content.
    ASSERT_EQ(package.ParseHeader(), 59);
    ExpectGoldenHeader(package.GetFTCPHeader());
    EXPECT_EQ(package.GetDemuxId(), 3) << "routed by SequenceSeries";

    CFTCPProtocol layer(nullptr, nullptr);
    // AcceptPackage comes after ParseHeader and moves the start of the package past the header,
    // which is why the next line finds the field at Address().
    ASSERT_TRUE(layer.AcceptPackage(&package));
    // Both sides are turned into hex so that a mismatch prints as readable bytes.
    EXPECT_EQ(ToHex(std::string(package.Address(), 13)), ToHex(kDissemination));
    CFldDissemination field;
    ASSERT_TRUE(package.GetSingleField(&field));
    EXPECT_EQ(field.m_Record.ExchangID, '1');
    EXPECT_EQ(field.m_Record.SeqSeries, 3);
    EXPECT_EQ(field.m_Record.StorageSeqNo, 0x12345678);
}

// The reverse of the test above: the same values set by hand must give the same bytes. FieldCount
// and ContentLength are not set here, so the package has to supply 1 and 13 itself.
TEST(FTCPPackage, BuiltPackageFramedForTheWireMatchesTheLayout) {
    CFTCPPackage package;
    package.AllocBuffer(4227);
    // Must come before the header values are set, because preparing clears them.
    ASSERT_TRUE(package.PreparePackage(0x52, 17, SERIES_Private, 'L'));
    TFTCPHeader& h = package.GetFTCPHeader();
    h.StorageSeqNo = 0x01020304;
    h.UpMarketID = '1';
    h.UpSeqNo = -2;
    // Copies 16 characters without a terminator, the full width of the member on the wire.
    std::memcpy(h.UpClientID, "ABCDEFGHIJKLMNOP", 16);
    h.URequestID = 0x7FFFFFFF;
    CFldDissemination field;
    field.m_Record.ExchangID = '1';
    field.m_Record.SeqSeries = 3;
    field.m_Record.StorageSeqNo = 0x12345678;
    ASSERT_EQ(package.AddField(&field), 0);

    // The header goes in front of the finished body, and the frame head in front of that.
    // MakeFrame must run last because its length, 0x3B = 59, counts the 46 header bytes as well as
    // the 13 of the body.
    ASSERT_EQ(package.EncodeHeader(), 0);
    ASSERT_EQ(CFMPPackage::MakeFrame(&package), 0);
    // The finished frame is 4 + 46 + 13 = 63 bytes long, and Address() now points at the frame
    // head.
    EXPECT_EQ(ToHex(std::string(package.Address(), static_cast<size_t>(package.Length()))),
              ToHex(Hex("01 00 00 3B") + kHeader + kDissemination));
}

// The header has its defaults before any PreparePackage call, while the buffer has to be allocated
// separately.
TEST(FTCPPackage, NewPackageHasVersionFChainSAndNoBuffer) {
    CFTCPPackage package;
    const TFTCPHeader& h = package.GetFTCPHeader();
    EXPECT_EQ(h.Version, 'F');
    EXPECT_EQ(h.Chain, 'S');
    EXPECT_EQ(h.Tid, 0u);
    EXPECT_EQ(h.SequenceSeries, 0);
    EXPECT_EQ(package.GetBuffer(), nullptr);
    CFldDissemination field;
    // Without a buffer there is no room for a field, and the answer is the same -1 as for a full
    // package.
    EXPECT_EQ(package.AddField(&field), -1);
}

// A package can be used again for another message. The first half fills the header and body with
// values that differ from the defaults, so leftovers would be seen after the second
// PreparePackage.
TEST(FTCPPackage, PrepareDiscardsTheBodyAndEveryHeaderValue) {
    CFTCPPackage package;
    package.AllocBuffer(4227);
    package.PreparePackage(81, 5, SERIES_Dialog, 'F');
    // The reference is taken once and read again after the second PreparePackage, so the test
    // relies on the header being reset in place.
    TFTCPHeader& h = package.GetFTCPHeader();
    h.URequestID = 99;
    h.UpMarketID = '7';
    h.UpSeqNo = 12;
    h.StorageSeqNo = 3;
    std::memcpy(h.UpClientID, "client", 6);
    CFldDissemination field;
    ASSERT_EQ(package.AddField(&field), 0);

    ASSERT_TRUE(package.PreparePackage(17, 0, SERIES_Dialog, 'S'));
    EXPECT_EQ(package.Length(), 0);
    // The space in front of the body has to be back in full, because EncodeHeader and MakeFrame
    // write their headers into it.
    EXPECT_EQ(package.HeadRoom(), FTCP_HEAD_ROOM);
    EXPECT_EQ(h.Tid, 17u);
    EXPECT_EQ(h.SequenceNo, 0);
    EXPECT_EQ(h.SequenceSeries, SERIES_Dialog);
    EXPECT_EQ(h.Chain, 'S');
    EXPECT_EQ(h.Version, 'F');
    EXPECT_EQ(h.FieldCount, 0);
    EXPECT_EQ(h.URequestID, 0);
    EXPECT_EQ(h.UpMarketID, 0);
    EXPECT_EQ(h.UpSeqNo, 0);
    EXPECT_EQ(h.StorageSeqNo, 0);
    EXPECT_STREQ(h.UpClientID, "");
}

// One attached window and what ParseHeader makes of it.
struct CheckCase {
    const char* name;
    std::string window;
    // The length of the whole package, or -1 when it is refused.
    int expectResult;
    // The exact text expected on standard output, including the line end; an empty string demands
    // silence.
    std::string expectPrinted;
};

// GoogleTest finds this overload through the parameter's type and shows the case name in its
// messages instead of dumping the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FTCPPackageCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(FTCPPackageCheck, RefusesShortPackagesAndWrongContentLengths) {
    const CheckCase& c = GetParam();
    WirePackage frameBody(c.window);
    CFTCPPackage package;
    package.Attach(&frameBody);
    // ParseHeader reports a wrong length on standard output, so capturing starts just before the
    // call. It has to end before the expectations, whose own failure messages go to the same
    // stream.
    testing::internal::CaptureStdout();
    const int result = package.ParseHeader();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.expectResult);
    EXPECT_EQ(printed, c.expectPrinted);
}

// 45 bytes are one short of a header and are refused without a word. From 46 bytes on, what
// follows the header must equal ContentLength exactly: cutting the field to 12 bytes or adding an
// "x" to make 14 both fail against the announced 13. A header alone is fine when it announces 0.
INSTANTIATE_TEST_SUITE_P(
    Packages, FTCPPackageCheck,
    testing::Values(CheckCase{"FortyFiveBytes", kHeader.substr(0, 45), -1, ""},
                    CheckCase{"HeaderOnly", ftcptest::Package(1, 17, ""), 46, ""},
                    CheckCase{"Golden", kHeader + kDissemination, 59, ""},
                    CheckCase{"ContentLengthOneMore", kHeader + kDissemination.substr(0, 12), -1,
                              "Length()-FTCPHLEN=12 != m_FTCPHeader.ContentLength=13\n"},
                    CheckCase{"ContentLengthOneLess", kHeader + kDissemination + "x", -1,
                              "Length()-FTCPHLEN=14 != m_FTCPHeader.ContentLength=13\n"},
                    CheckCase{"ContentLength4WithoutBody", ftcptest::Package(1, 17, "", 4), -1,
                              "Length()-FTCPHLEN=0 != m_FTCPHeader.ContentLength=4\n"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

struct FillCase {
    const char* name;
    // Counts the body only: a buffer of 13 takes a whole field of 6 + 7 bytes, with the head room
    // on top.
    int bufferSize;
    int orders;          // added first
    int disseminations;  // then these
    int expectAccepted;
    // The body's length after the last attempt, 6 bytes plus the record for each field taken.
    int expectBody;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FTCPPackageFill : public testing::TestWithParam<FillCase> {};

// Keeps adding after the first refusal, so it also shows that refused fields change nothing. Two
// bounds apply: the room in the buffer, and the body's length plus the new record plus 64 staying
// within 4096. The field's own 6-byte head is not part of that sum.
TEST_P(FTCPPackageFill, StopsAtTheFieldThatWouldPassTheLimit) {
    const FillCase& c = GetParam();
    CFTCPPackage package;
    package.AllocBuffer(c.bufferSize);
    package.PreparePackage(81, 0, SERIES_Dialog, 'S');
    CFldOrder order;
    CFldDissemination dissemination;
    int accepted = 0;
    // Index of the first refused field, or -1 as long as none was refused.
    int firstRefused = -1;
    for (int i = 0; i < c.orders + c.disseminations; ++i) {
        // The two field classes need a common pointer type before the conditional can choose
        // between them.
        const CFldBase* field = i < c.orders ? static_cast<const CFldBase*>(&order)
                                             : static_cast<const CFldBase*>(&dissemination);
        const int bodyBefore = package.Length();
        const int result = package.AddField(field);
        if (result == 0) {
            // Only fields before the first refusal are counted. One taken after it would still
            // lengthen the body and so fail the length check below.
            if (firstRefused < 0) ++accepted;
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(package.Length(), bodyBefore) << "a refused field leaves the body alone";
            if (firstRefused < 0) firstRefused = i;
        }
    }
    EXPECT_EQ(accepted, c.expectAccepted);
    EXPECT_EQ(package.Length(), c.expectBody);
    EXPECT_EQ(package.GetFTCPHeader().FieldCount, c.expectAccepted);
    // When everything was accepted, firstRefused is still -1 and there is nothing to compare.
    if (c.expectAccepted < c.orders + c.disseminations) {
        EXPECT_EQ(firstRefused, c.expectAccepted);
    }

    // Every field that was taken is whole.
    CExtFTCPFieldIterator* fields = package.GetFieldIterator();
    int listed = 0;
    // Walks the body by the lengths stored in it, which checks the result independently of
    // FieldCount.
    for (fields->Reset(); fields->IsValid(); fields->Next()) ++listed;
    EXPECT_EQ(listed, c.expectAccepted);
}

// In the first two cases the limit decides: the tenth order would reach 3897 + 427 + 64 = 4388,
// and the last dissemination 4038 + 7 + 64 = 4109. In the other three the buffer decides: 10 bytes
// cannot hold a field of 13, 13 hold exactly one, and 0 hold none.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FTCPPackageFill,
    testing::Values(
        // 9 orders of 6 + 427 bytes make 3897; a tenth would need 3897 + 427 + 64.
        FillCase{"TenOrders", 4227, 10, 0, 9, 3897},
        // 2 orders and 243 disseminations make 4025; one more reaches 4025 + 7 + 64 =
        // 4096 exactly and is taken, the next is not: the body ends at 4038.
        FillCase{"ExactlyUpToTheLimit", 4227, 2, 245, 246, 4038},
        FillCase{"BufferTooSmall", 10, 0, 1, 0, 0}, FillCase{"BufferForOneField", 13, 0, 2, 1, 13},
        FillCase{"NoBuffer", 0, 0, 1, 0, 0}),
    [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

// 4051 bytes of body and 46 of header make 4097, one more than the 4096 a frame may carry.
TEST(FTCPPackage, EncodeHeaderRefusesABodyTooLongForOneFrame) {
    CFTCPPackage package;
    package.AllocBuffer(8000);
    package.PreparePackage(81, 0, SERIES_Dialog, 'S');
    // Append goes around AddField, which would have refused earlier, and the buffer of 8000 is
    // large enough that only EncodeHeader can object.
    ASSERT_NE(package.Append(4051), nullptr);
    EXPECT_EQ(package.EncodeHeader(), -1);
    // After the refusal the body is as long as before, with no header in front.
    EXPECT_EQ(package.Length(), 4051);
}

struct ListCase {
    const char* name;
    std::string body;
    std::vector<std::pair<unsigned, int>> expectEntries;  // fid, length
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class FTCPFieldList : public testing::TestWithParam<ListCase> {};

// Walks a body with the bare iterator, without a package, and keeps its own offset to check the
// data pointers.
TEST_P(FTCPFieldList, ListsEveryWholeField) {
    const ListCase& c = GetParam();
    CExtFTCPFieldIterator fields;
    fields.Attach(c.body.data(), static_cast<int>(c.body.size()));
    EXPECT_FALSE(fields.IsValid()) << "attach leaves the cursor at the end";
    EXPECT_EQ(fields.CurrentData(), nullptr);
    std::vector<std::pair<unsigned, int>> entries;
    int offset = 0;
    // First() answers false for an empty body and is called once; after that IsValid() ends the
    // loop when Next() runs off the last field.
    for (bool more = fields.First(); more && fields.IsValid(); fields.Next()) {
        entries.emplace_back(fields.CurrentFid(), fields.CurrentLength());
        offset += 6;
        // The pointer must lie inside the attached bytes, just behind the 6-byte head. With two
        // fields the offsets are 6 and then 13 + 6 = 19.
        EXPECT_EQ(fields.CurrentData(), c.body.data() + offset);
        offset += fields.CurrentLength();
    }
    EXPECT_EQ(entries, c.expectEntries);
    // Moving on from the end stays at the end and reports false.
    EXPECT_FALSE(fields.Next());
}

// A field counts only if its head and all the bytes it announces are there: the truncated case
// promises 0x40 = 64 bytes and has 3. The iterator steps by the length on the wire, not by the
// record's size, so a field of 9 bytes for a 7-byte record, or one of length 0, does not throw off
// the next.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FTCPFieldList,
    testing::Values(
        ListCase{"Empty", "", {}},
        ListCase{"TwoFields", kDissemination + kRspMsg, {{20, 7}, {1, 64}}},
        ListCase{"TruncatedLastFieldIsDropped",
                 kDissemination + kRspMsg + Hex("00 00 00 01 00 40 32 00 00"),
                 {{20, 7}, {1, 64}}},
        ListCase{"FewerThanSixBytesLeft", kDissemination + Hex("00 00 00 14 00"), {{20, 7}}},
        ListCase{"EmptyField", Hex("00 00 00 14 00 00") + kDissemination, {{20, 0}, {20, 7}}},
        ListCase{"FieldLongerThanItsRecord",
                 Hex("00 00 00 14 00 09 31 00 03 12 34 56 78 EE EE") + kDissemination,
                 {{20, 9}, {20, 7}}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// Two dissemination fields around a response message, then a truncated one.
const std::string kMixedBody = kDissemination + kRspMsg +
                               Hex("00 00 00 14 00 07 32 00 04 00 00 00 2A") +
                               Hex("00 00 00 14 00 07 33 00");

// GetNextField skips fields with another fid, so asking for one class gathers its fields across
// the body.
TEST(FTCPFieldIterator, ReadsEveryFieldOfAKindInBodyOrder) {
    WirePackage body(kMixedBody);
    CFTCPPackage package;
    package.Attach(&body);
    CExtFTCPFieldIterator* fields = package.GetFieldIterator();
    fields->Reset();
    CFldDissemination field;
    std::vector<std::pair<char, int>> seen;
    // Passes over the response message between the two. The fourth field announces 7 bytes but has
    // 2, so it is not delivered and '3' does not appear.
    while (fields->GetNextField(&field)) {
        seen.emplace_back(field.m_Record.ExchangID, field.m_Record.StorageSeqNo);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<char, int>>{{'1', 0x12345678}, {'2', 42}}));
    EXPECT_FALSE(fields->IsValid());

    CFldRspMsg message;
    // The cursor stands at the end after the loop and has to be set back before another class is
    // searched.
    fields->Reset();
    ASSERT_TRUE(fields->GetNextField(&message));
    EXPECT_EQ(message.m_Record.ExchangID, '2');
    EXPECT_EQ(message.m_Record.ErrCode, -1);
    EXPECT_STREQ(message.m_Record.RspMsg, "ok");
    EXPECT_FALSE(fields->GetNextField(&message));
}

// The 3 bytes cover ExchangID and SeqSeries, leaving nothing for StorageSeqNo.
TEST(FTCPFieldIterator, ShortFieldFillsOnlyTheMembersItHolds) {
    const std::string body = Hex("00 00 00 14 00 03 32 00 05");
    CExtFTCPFieldIterator fields;
    fields.Attach(body.data(), static_cast<int>(body.size()));
    fields.Reset();
    CFldDissemination field;
    // A value other than zero, so that a member left alone can be told from one that was cleared.
    field.m_Record.StorageSeqNo = 99;
    ASSERT_TRUE(fields.GetNextField(&field));
    EXPECT_EQ(field.m_Record.ExchangID, '2');
    EXPECT_EQ(field.m_Record.SeqSeries, 5);
    EXPECT_EQ(field.m_Record.StorageSeqNo, 99);
}

// GetSingleField searches from the start of the body on each call, so the response message is
// found first here although it stands second.
TEST(FTCPPackage, SingleFieldIsTheFirstOfItsFidAnywhereInTheBody) {
    WirePackage body(kMixedBody);
    CFTCPPackage package;
    package.Attach(&body);
    CFldRspMsg message;
    ASSERT_TRUE(package.GetSingleField(&message));
    EXPECT_EQ(message.m_Record.ErrCode, -1);
    CFldDissemination field;
    ASSERT_TRUE(package.GetSingleField(&field));
    EXPECT_EQ(field.m_Record.StorageSeqNo, 0x12345678);

    CFldClient absent;
    absent.m_Record.ExchangID = 'q';
    std::strcpy(absent.m_Record.ClientID, "kept");
    // On a miss the caller's record keeps its contents, as the preset values below show.
    EXPECT_FALSE(package.GetSingleField(&absent));
    EXPECT_EQ(absent.m_Record.ExchangID, 'q');
    EXPECT_STREQ(absent.m_Record.ClientID, "kept");

    // The handler's iterator is not moved by it.
    CExtFTCPFieldIterator* fields = package.GetFieldIterator();
    fields->Reset();
    ASSERT_TRUE(package.GetSingleField(&message));
    // Still on the first field, whose fid is 20. Had the search used this iterator, it would have
    // moved on to the response message with fid 1 or beyond.
    EXPECT_EQ(fields->CurrentFid(), 20u);
}

}  // namespace
