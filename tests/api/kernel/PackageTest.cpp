#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/CacheList.h"
#include "kernel/Package.h"

namespace {

class BytesPackage : public CPackage {
  public:
    BytesPackage(int size, int offset) { NewBuffer(size, offset); }
    int GetDemuxId() override { return 0; }
    int ParseHeader() override { return Length(); }
    std::string Text() const { return std::string(Address(), Length()); }
};

TEST(Package, WindowMovesWithinHeadAndTailRoom) {
    BytesPackage package(20, 8);
    EXPECT_EQ(package.Length(), 0);
    EXPECT_EQ(package.HeadRoom(), 8);
    EXPECT_EQ(package.TailRoom(), 12);

    char* end = package.Append(5);
    ASSERT_NE(end, nullptr);
    std::memcpy(end, "body!", 5);
    char* start = package.Prepend(3);
    ASSERT_NE(start, nullptr);
    std::memcpy(start, "hdr", 3);
    EXPECT_EQ(package.Text(), "hdrbody!");

    EXPECT_EQ(package.Prepend(6), nullptr);  // only 5 bytes of head room are left
    EXPECT_EQ(package.Append(8), nullptr);   // only 7 of tail room
    EXPECT_EQ(package.Prepend(0), nullptr);
    EXPECT_EQ(package.Append(0), nullptr);
    EXPECT_EQ(package.Consume(9), nullptr);
    EXPECT_EQ(package.Text(), "hdrbody!");

    EXPECT_EQ(package.Consume(3), start);
    EXPECT_EQ(package.Text(), "body!");
    EXPECT_EQ(package.HeadRoom(), 8);
}

TEST(Package, AttachSharesTheBufferUntilTheLastDetach) {
    auto* first = new BytesPackage(16, 0);
    std::memcpy(first->Append(4), "abcd", 4);
    BytesPackage second(4, 0);
    second.Attach(first);
    EXPECT_EQ(second.GetBuffer(), first->GetBuffer());
    EXPECT_EQ(second.Text(), "abcd");
    second.Consume(1);
    EXPECT_EQ(first->Text(), "abcd");  // each package has its own window
    first->Release();                  // the buffer stays alive for the second package
    EXPECT_EQ(second.Text(), "bcd");
    second.Detach();
    EXPECT_EQ(second.GetBuffer(), nullptr);
    EXPECT_EQ(second.Length(), 0);
}

// A layer's view inside the lower layer's package borrows its buffer: it holds no count, so
// letting it go frees nothing, and a package attached to it holds a count of its own (a
// mistake either way is a double free or a read of freed bytes, which the sanitizer builds
// report).
TEST(Package, ABorrowedWindowHoldsNoCountAndAnAttachToItHoldsOne) {
    auto* lender = new BytesPackage(16, 0);
    std::memcpy(lender->Append(4), "abcd", 4);
    BytesPackage view(4, 0);
    view.Borrow(lender);
    EXPECT_EQ(view.GetBuffer(), lender->GetBuffer());
    view.Consume(1);
    EXPECT_EQ(view.Text(), "bcd");
    view.Detach();
    EXPECT_EQ(lender->Text(), "abcd");  // still the lender's

    view.Borrow(lender);
    BytesPackage kept(4, 0);
    kept.Attach(&view);
    view.Detach();
    lender->Release();  // the kept package's count keeps the buffer
    EXPECT_EQ(kept.Text(), "abcd");
    view.Attach(&kept);  // a borrowed package that attaches holds a count again
    kept.Detach();
    EXPECT_EQ(view.Text(), "abcd");
}

std::string Pattern(int n, int seed) {
    std::string bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (seed * 7 + i) % 26);
    return bytes;
}

struct CacheCase {
    const char* name;
    std::vector<int> pieces;
    int peekMax;
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class CacheListOrder : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheListOrder, GivesBackEveryByteInOrderOneBlockAtATime) {
    const int blockSize = 10;
    CCacheList cache(blockSize);
    std::string expected;
    int seed = 0;
    for (int n : GetParam().pieces) {
        const std::string piece = Pattern(n, ++seed);
        cache.Append(piece.data(), n);
        expected += piece;
    }
    EXPECT_EQ(cache.GetSize(), static_cast<int>(expected.size()));

    std::string drained;
    while (!cache.IsEmpty()) {
        int count = 0;
        const char* data = cache.Peek(GetParam().peekMax, count);
        ASSERT_GT(count, 0);
        ASSERT_LE(count, GetParam().peekMax);
        ASSERT_LE(count, blockSize);
        drained.append(data, count);
        cache.Consume(count);
    }
    EXPECT_EQ(drained, expected);
    int count = -1;
    cache.Peek(100, count);
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CacheListOrder,
    testing::Values(CacheCase{"FitTogether", {3, 4, 3}, 100},
                    CacheCase{"SpillIntoNextBlock", {6, 6, 6}, 100},
                    CacheCase{"WholeBlocks", {10, 10}, 100}, CacheCase{"SmallPeeks", {7, 9, 4}, 3},
                    // Longer than a block: spread over blocks rather than dropped.
                    CacheCase{"LongerThanABlock", {4, 25, 3}, 100}),
    [](const testing::TestParamInfo<CacheCase>& info) { return info.param.name; });

TEST(CacheList, ConsumeStopsAtTheHeadBlockAndReusesEmptiedBlocks) {
    CCacheList cache(10);
    const std::string a = Pattern(8, 1);
    const std::string b = Pattern(8, 2);
    cache.Append(a.data(), 8);
    cache.Append(b.data(), 8);
    cache.Consume(12);  // only the 8 bytes of the head block go
    EXPECT_EQ(cache.GetSize(), 8);
    int count = 0;
    const char* data = cache.Peek(100, count);
    EXPECT_EQ(std::string(data, count), b);

    // Interleaved appends and drains keep the order through reused blocks.
    std::string expected = b;
    std::string drained;
    for (int round = 0; round < 20; ++round) {
        const std::string piece = Pattern(3 + round % 8, round);
        cache.Append(piece.data(), static_cast<int>(piece.size()));
        expected += piece;
        data = cache.Peek(5, count);
        drained.append(data, count);
        cache.Consume(count);
    }
    while (!cache.IsEmpty()) {
        data = cache.Peek(100, count);
        drained.append(data, count);
        cache.Consume(count);
    }
    EXPECT_EQ(drained, expected);
}

}  // namespace
