/*
 * Checks both directions of FMP framing, cutting a frame off received bytes and putting a header
 * in front of a body, against literal wire bytes. A frame is four bytes (type, extension length,
 * two-byte big-endian body length), then the extension, then the body. The parsing tests attach a
 * frame object to a byte window and call ParseHeader before reading any extension getter. The
 * table-driven cases name the exact result, and two further tests reuse one frame object across
 * several attachments to show what carries over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "FTCPTestUtil.h"
#include "kernel/FMPPackage.h"

namespace {

using ftcptest::Hex;
using ftcptest::ToHex;
using ftcptest::WirePackage;

// A negative count would turn into a huge size in the cast, so callers pass zero or more.
std::string Filled(int n, char c) { return std::string(static_cast<size_t>(n), c); }

struct ParseCase {
    const char* name;
    std::string window;
    int expectResult;  // 0 incomplete, -1 invalid, else the frame length
    bool expectHeartbeat = false;
    int expectTag = 0;
    // The length byte as declared, which can exceed the bytes present:
    // RawValueLongerThanItsExtension expects 16 with only two value bytes in its extension.
    int expectExtLength = 0;
    // Wider than 32 bits so that 0xFFFFFFFE stays positive; as a 32-bit int it would be -2 and the
    // check would be skipped.
    std::int64_t expectValue = -1;  // tags 1 and 5; -1: not checked
    std::string expectData = {};    // leading raw value bytes
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of ParseCase;
// failures then show the case name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class FMPFrameParse : public testing::TestWithParam<ParseCase> {};

TEST_P(FMPFrameParse, CutsTheFirstFrameOrRefusesIt) {
    const ParseCase& c = GetParam();
    WirePackage lower(c.window);
    CFMPPackage frame;
    frame.Attach(&lower);
    const int result = frame.ParseHeader();
    EXPECT_EQ(result, c.expectResult);
    if (result > 0) {
        EXPECT_EQ(frame.Length(), result) << "the window is cut to the frame";
        // Built with an explicit length because frames contain zero bytes, and compared as hex to
        // keep a mismatch readable.
        EXPECT_EQ(ToHex(std::string(frame.Address(), static_cast<size_t>(frame.Length()))),
                  ToHex(c.window.substr(0, static_cast<size_t>(result))));
        EXPECT_EQ(frame.IsHeartbeat(), c.expectHeartbeat);
        EXPECT_EQ(frame.GetExtTag(), c.expectTag);
        EXPECT_EQ(frame.GetExtLength(), c.expectExtLength);
        if (c.expectValue >= 0) {
            EXPECT_EQ(frame.GetExtValue(), c.expectValue);
        }
        // Reads only as many bytes as the case expects, not GetExtLength(), which may point past
        // the extension.
        if (!c.expectData.empty()) {
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(frame.GetExtData()), c.expectData.size()),
                c.expectData);
        }
    } else if (result == 0) {
        EXPECT_EQ(frame.Length(), static_cast<int>(c.window.size())) << "window left alone";
    }
}

// The result is 4 + extension + body: Tag5Value gives 4 + 6 + 1 = 11. Limits come before
// completeness, so Length4097HeaderOnly is -1 and not 0. An extension is either absent or 2 to 127
// bytes long. Values of tags 1 and 5 must be empty or exactly four bytes inside the extension,
// while tag 3 may declare more than it holds.
INSTANTIATE_TEST_SUITE_P(
    Windows, FMPFrameParse,
    testing::Values(
        ParseCase{"ThreeBytes", Hex("01 00 00"), 0},
        ParseCase{"BodyNotComplete", Hex("01 00 00 05 AA BB CC"), 0},
        ParseCase{"ExtensionNotComplete", Hex("01 02 00 00 04"), 0},
        ParseCase{"EmptyBody", Hex("01 00 00 00"), 4},
        ParseCase{"Length4096", Hex("01 00 10 00") + Filled(4096, 'b'), 4100},
        ParseCase{"Length4097", Hex("01 00 10 01") + Filled(4097, 'b'), -1},
        ParseCase{"Length4097HeaderOnly", Hex("01 00 10 01"), -1},
        ParseCase{"LengthFFFF", Hex("01 00 FF FF"), -1},
        ParseCase{"ExtensionLen1", Hex("01 01 00 00 00"), -1},
        ParseCase{"ExtensionLen128", Hex("01 80 00 00") + Filled(128, 'e'), -1},
        ParseCase{"ExtensionLen200", Hex("01 C8 00 00") + Filled(200, 'e'), -1},
        ParseCase{"ExtensionLen255", Hex("01 FF 00 00") + Filled(255, 'e'), -1},
        ParseCase{"ExtensionLen127", Hex("01 7F 00 02 02 7D") + Filled(125, 'x') + Hex("AA BB"),
                  133, false, 2, 125, -1, Filled(125, 'x')},
        ParseCase{"Heartbeat", Hex("01 02 00 00 04 00"), 6, true, 4, 0},
        ParseCase{"HeartbeatWithABody", Hex("01 02 00 03 04 00 AA BB CC"), 9, true, 4, 0},
        ParseCase{"Tag5EmptyIsNoHeartbeat", Hex("01 02 00 00 05 00"), 6, false, 5, 0},
        ParseCase{"Tag1Value", Hex("01 06 00 00 01 04 00 01 02 03"), 10, false, 1, 4, 0x00010203},
        ParseCase{"Tag5Value", Hex("01 06 00 01 05 04 FF FF FF FE 99"), 11, false, 5, 4,
                  0xFFFFFFFE},
        ParseCase{"Tag1ValueInTheBody", Hex("01 02 00 04 01 04 DE AD BE EF"), -1},
        ParseCase{"Tag5ValueBehindTheWindow", Hex("01 02 00 00 05 04"), -1},
        ParseCase{"Tag1ValueLongerThanItsExtension", Hex("01 04 00 02 01 04 00 00 00 00"), -1},
        ParseCase{"Tag1ValueOfThreeBytes", Hex("01 05 00 00 01 03 01 02 03"), -1},
        ParseCase{"Tag5ValueOfFiveBytes", Hex("01 07 00 00 05 05 01 02 03 04 05"), -1},
        ParseCase{"RawValueLongerThanItsExtension", Hex("01 04 00 01 03 10 41 42 CC"), 9, false, 3,
                  16, -1, "AB"},
        ParseCase{"TagOutsideOneToSix", Hex("01 04 00 00 09 02 41 42"), 8, false, 9, 2},
        ParseCase{"Type0", Hex("00 00 00 01 AA"), 5}, ParseCase{"Type2", Hex("02 00 00 01 AA"), 5},
        ParseCase{"Type255", Hex("FF 00 00 01 AA"), 5},
        ParseCase{"TwoFrames", Hex("01 00 00 01 AA 01 00 00 02 BB CC"), 5}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Attaching and parsing again does not reset the decoded number: the 7 of the first frame is still
// returned after an empty tag 5. Code that reuses a frame object has to look at GetExtLength()
// before trusting GetExtValue().
TEST(FMPFrame, EmptyValueLeavesTheDecodedValueAlone) {
    CFMPPackage frame;
    WirePackage first(Hex("01 06 00 00 05 04 00 00 00 07"));
    frame.Attach(&first);
    ASSERT_EQ(frame.ParseHeader(), 10);
    ASSERT_EQ(frame.GetExtValue(), 7u);
    WirePackage second(Hex("01 02 00 00 05 00"));
    frame.Attach(&second);
    ASSERT_EQ(frame.ParseHeader(), 6);
    EXPECT_FALSE(frame.IsHeartbeat());
    EXPECT_EQ(frame.GetExtValue(), 7u);
}

TEST(FMPFrame, TwoFramesOfOneReadAreCutOneAfterTheOther) {
    WirePackage lower(Hex("01 00 00 01 AA 01 02 00 00 04 00 01 00 00 02 BB"));
    CFMPPackage frame;
    std::vector<std::string> frames;
    for (;;) {
        // Attached anew on each pass, since ParseHeader cut the frame's view to a single frame
        // while lower still holds the rest.
        frame.Attach(&lower);
        const int length = frame.ParseHeader();
        if (length <= 0) break;
        frames.push_back(ToHex(std::string(frame.Address(), static_cast<size_t>(length))));
        // Without this the loop would cut the same frame forever. The 16 bytes shrink by 5 and
        // then 6; the last 5 fall short of the 6 their header asks for, so ParseHeader returns 0.
        lower.Consume(length);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"01 00 00 01 AA", "01 02 00 00 04 00"}));
    EXPECT_EQ(ToHex(lower.Bytes()), "01 00 00 02 BB") << "the incomplete frame waits";
}

struct MakeCase {
    const char* name;
    std::string body;
    // Free bytes in front of the body: 4 for the header, plus 2 and the value's length when there
    // is a tag.
    int headRoom;
    // Zero means no extension at all, giving an extension length of 0 in the header.
    unsigned char tag;
    std::string value;
    std::string expectFrame;  // empty: refused
};

void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

class FMPFrameMake : public testing::TestWithParam<MakeCase> {};

TEST_P(FMPFrameMake, PutsTheHeaderIntoTheHeadRoom) {
    const MakeCase& c = GetParam();
    WirePackage package(c.body, c.headRoom);
    const int result =
        CFMPPackage::MakeFrame(&package, c.tag, c.value.data(), static_cast<int>(c.value.size()));
    if (c.expectFrame.empty()) {
        EXPECT_EQ(result, -1);
        // Refusal must come before any byte is written or head room is used up.
        EXPECT_EQ(package.Bytes(), c.body) << "a refused package is left as it was";
        EXPECT_EQ(package.HeadRoom(), c.headRoom);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ToHex(package.Bytes()), ToHex(c.expectFrame));
    }
}

// BodyWithATaggedValue needs 4 + 2 + 4 = 10 bytes of head room, exactly what it gets; the
// heartbeat needs 6 and is refused with 5. A body of 4096 bytes is the largest taken, the same
// limit as in parsing.
INSTANTIATE_TEST_SUITE_P(
    Frames, FMPFrameMake,
    testing::Values(MakeCase{"Heartbeat", "", 6, 4, "", Hex("01 02 00 00 04 00")},
                    MakeCase{"HeartbeatWithoutRoomForItsExtension", "", 5, 4, "", ""},
                    MakeCase{"Body", Hex("AB CD"), 4, 0, "", Hex("01 00 00 02 AB CD")},
                    MakeCase{"BodyWithATaggedValue", Hex("AB CD"), 10, 1, Hex("00 00 01 00"),
                             Hex("01 06 00 02 01 04 00 00 01 00 AB CD")},
                    MakeCase{"NoHeadRoom", Hex("AB CD"), 3, 0, "", ""},
                    MakeCase{"LargestBody", Filled(4096, 'z'), 4, 0, "",
                             Hex("01 00 10 00") + Filled(4096, 'z')},
                    MakeCase{"BodyTooLong", Filled(4097, 'z'), 4, 0, "", ""}),
    [](const testing::TestParamInfo<MakeCase>& info) { return info.param.name; });

}  // namespace
