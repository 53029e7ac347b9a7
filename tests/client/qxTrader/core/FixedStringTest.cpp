#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/FixedString.h"

namespace {

constexpr char kGuard = '#';

// A member of N + 1 bytes inside a larger buffer, everything pre-filled with a guard byte so
// that any byte written behind the terminator or the member shows.
template <std::size_t N>
struct Member {
    char bytes[N + 1 + 8];
    Member() { std::memset(bytes, kGuard, sizeof bytes); }
    char* dst() { return bytes; }
    bool UntouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < sizeof bytes; ++i) {
            if (bytes[i] != kGuard) return false;
        }
        return true;
    }
};

template <std::size_t N>
void CheckWidth() {
    SCOPED_TRACE("width " + std::to_string(N));
    const std::string exact(N, 'a');
    const std::string longer = std::string(N, 'b') + "12345";
    const std::string shorter(N / 2, 'c');

    struct Case {
        const char* label;
        const char* src;
        std::string expected;
    } cases[] = {
        {"exactly N", exact.c_str(), exact},
        {"N + 5", longer.c_str(), std::string(N, 'b')},
        {"shorter", shorter.c_str(), shorter},
        {"empty", "", ""},
        {"null", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Member<N> m;
        EXPECT_EQ(CopyFixedString<N>(m.dst(), c.src), m.dst());
        EXPECT_EQ(std::string(m.bytes, c.expected.size()), c.expected);
        EXPECT_EQ(m.bytes[c.expected.size()], '\0');
        EXPECT_TRUE(m.UntouchedFrom(c.expected.size() + 1));
    }

    // A GBK character straddling position N is cut between its bytes.
    std::string gbk(N - 1, 'd');
    gbk += "\xC2\xF2";  // 买
    Member<N> m;
    CopyFixedString<N>(m.dst(), gbk.c_str());
    EXPECT_EQ(std::string(m.bytes, N), gbk.substr(0, N));
    EXPECT_EQ(m.bytes[N], '\0');

    // A source of N characters with no terminator, right before an unreadable page: a read
    // past N characters would fault.
    const long page = sysconf(_SC_PAGESIZE);
    void* area =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(area) + page, page, PROT_NONE), 0);
    char* src = static_cast<char*>(area) + page - N;
    std::memset(src, 'e', N);
    Member<N> edge;
    CopyFixedString<N>(edge.dst(), src);
    EXPECT_EQ(std::string(edge.bytes), std::string(N, 'e'));
    munmap(area, 2 * page);
}

TEST(FixedStringTest, CopiesAtMostNCharactersAndTerminates) {
    CheckWidth<8>();
    CheckWidth<10>();
    CheckWidth<13>();
    CheckWidth<16>();
    CheckWidth<20>();
    CheckWidth<80>();
}

TEST(FixedStringTest, KeepsWhatTheMemberHeldBehindTheTerminator) {
    char member[17];
    std::memcpy(member, "0123456789ABCDEF", 17);
    CopyFixedString<16>(member, "xyz");
    EXPECT_EQ(std::string(member, 17), std::string("xyz\0"
                                                   "456789ABCDEF",
                                                   17));
}

}  // namespace
