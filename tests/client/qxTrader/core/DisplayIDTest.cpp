/*
 * Checks how exchange ids become display ids, how a numeric suffix is added within the
 * 80-character limit, and which exchange codes count as close-today. The display cases sit in one
 * table whose rows carry the exchange, the id, the trading day and the expected outcome. Buffers
 * hold kDisplayIDLength characters plus a terminator, and the checks watch that limit as well as
 * the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ExchangeRules.h"

namespace {

struct TDisplayCase {
    const char* fault;
    char exchange;
    std::string id;
    const char* tradingDay;
    // Length of the built text when positive, 0 when the contract keeps its own id, -1 when it
    // cannot be shown.
    int result;
    std::string display;  // when result > 0
};

// In CLZ7, Z becomes month 12 and the single year digit takes its decade from the trading day. In
// 2017 the 7 gives 17; in 2018 it is below 8, so it gives 27; in 2099 a 0 moves on to decade 0 and
// gives 00. Month and year grow from two characters to four, so 72 letters before them make 4 + 72
// + 4 = 80.
const TDisplayCase kCases[] = {
    {"CME: decade from the trading day, month letter as its number", 'A', "CME+CLZ7", "20171204",
     10, "CME_CL1712"},
    {"CME: a year digit below the current one lies in the next decade", 'A', "CME+CLZ7", "20181204",
     10, "CME_CL2712"},
    {"CME: only the part after the last '+' counts", 'A', "CME+F+CLZ7", "20171204", 10,
     "CME_CL1712"},
    {"CME: no month letter gives no month number", 'A', "CME+CLA7", "20171204", 8, "CME_CL17"},
    {"CME: the decade wraps past 9 instead of becoming ':'", 'A', "CME+CLZ0", "20991204", 10,
     "CME_CL0012"},
    {"CME: a part of two characters keeps nothing before them", 'A', "CME+Z7", "20171204", 8,
     "CME_1712"},
    {"CME: a part too short to hold month and year is shown as it is", 'A', "CME+7", "20171204", 0,
     ""},
    {"CME: an empty trading day gives no decade to build from", 'A', "CME+CLZ7", "", 0, ""},
    {"CME: a short trading day as well", 'A', "CME+CLZ7", "201", 0, ""},
    {"CME: a '-' anywhere cannot be shown", 'A', "CME+CL-Z7", "20171204", -1, ""},
    {"CME: without the prefix the own id is used", 'A', "CLZ7", "20171204", 0, ""},
    {"CME: a display id longer than 80 characters is not built", 'A',
     "CME+" + std::string(74, 'X') + "Z7", "20171204", 0, ""},
    {"CME: exactly 80 characters are built", 'A', "CME+" + std::string(72, 'X') + "Z7", "20171204",
     80, "CME_" + std::string(72, 'X') + "1712"},
    {"LME: the two parts joined", 'B', "LME+CA+3M", "20171204", 8, "LME_CA3M"},
    {"LME: one part alone", 'B', "LME+CA", "20171204", 6, "LME_CA"},
    {"LME: the first and the last part, none between", 'B', "LME+CA+X+3M", "", 8, "LME_CA3M"},
    {"LME: a '-' cannot be shown", 'B', "LME+CA-3M", "", -1, ""},
    {"LME: the longest id stays inside 80 characters", 'B', "LME+" + std::string(76, 'Y'), "", 80,
     "LME_" + std::string(76, 'Y')},
    {"other exchanges are shown under their own id", 'C', "CME+CLZ7", "20171204", 0, ""},
};

TEST(DisplayIDTest, BuildsTheExchangesRulesInsideEightyCharacters) {
    for (const TDisplayCase& c : kCases) {
        SCOPED_TRACE(c.fault);
        char out[kDisplayIDLength + 1];
        // The filler holds no zero byte, so a missing terminator shows up as a length of 81 in the
        // bounded strnlen below.
        std::memset(out, '#', sizeof out);
        const int result = BuildDisplayID(c.exchange, c.id.c_str(), c.tradingDay, out);
        EXPECT_EQ(result, c.result);
        if (c.result > 0) {
            EXPECT_EQ(std::string(out), c.display);
            EXPECT_EQ(std::strlen(out), static_cast<std::size_t>(c.result));
        }
        // Checked for every row, so the buffer must hold a terminated text even when the result is
        // 0 or -1.
        EXPECT_LE(strnlen(out, sizeof out), kDisplayIDLength);
    }
}

// The suffix is kept whole and the id gives way: 79 characters with _123 keep only 76 of their
// own.
TEST(DisplayIDTest, SuffixStaysInsideEightyCharacters) {
    struct TSuffixCase {
        std::string id;
        int k;
        std::string expected;
    };
    const TSuffixCase cases[] = {
        {"CME_CL1712", 1, "CME_CL1712_1"},
        {"CME_CL1712", 12, "CME_CL1712_12"},
        {std::string(80, 'X'), 1, std::string(78, 'X') + "_1"},
        {std::string(79, 'X'), 123, std::string(76, 'X') + "_123"},
    };
    for (const TSuffixCase& c : cases) {
        SCOPED_TRACE(c.expected);
        char id[kDisplayIDLength + 1]{};
        // The extra byte is the terminator; an id of 80 characters fills the buffer exactly.
        std::memcpy(id, c.id.c_str(), c.id.size() + 1);
        AppendDisplayIDSuffix(id, static_cast<int>(c.id.size()), c.k);
        EXPECT_EQ(std::string(id), c.expected);
    }
}

// Only the codes 3 and C answer true here; an empty or null code must answer false.
TEST(DisplayIDTest, CloseTodayExchanges) {
    const struct {
        const char* code;
        bool closeToday;
    } cases[] = {{"3", true},  {"C", true},  {"1", false}, {"2", false},
                 {"4", false}, {"7", false}, {"", false},  {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code != nullptr ? c.code : "null");
        EXPECT_EQ(IsCloseTodayExchange(c.code), c.closeToday);
    }
}

}  // namespace
