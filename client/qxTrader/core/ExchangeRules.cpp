/*
 * Builds the ids under which CME and LME instruments are shown, and answers one question about
 * closing positions. BuildDisplayID checks the prefix and the '-' and then leaves the work to one
 * builder per exchange, each of which writes out only when the result fits. AppendDisplayIDSuffix
 * then works on such an id and its length.
 */
#include "core/ExchangeRules.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// A letter's position plus one is its month number: F is 1, Z is 12.
constexpr char kMonthLetters[] = "FGHJKMNQUVXZ";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "CME+" ... t: "CME_", t without its last two characters, the decade digit, the year digit
// (t's last character) and the month number of t's second last character.
int BuildCme(std::string_view id, const char* tradingDay, char (&out)[kDisplayIDLength + 1]) {
    const std::string_view t = id.substr(id.rfind('+') + 1);
    if (t.size() < 2) return 0;
    if (tradingDay == nullptr || !IsDigit(tradingDay[0]) || !IsDigit(tradingDay[1]) ||
        !IsDigit(tradingDay[2]) || !IsDigit(tradingDay[3])) {
        return 0;  // no trading day yet: no decade to build from
    }
    const char year = t.back();
    // strchr also finds the terminator when asked for '\0', hence the second test below. A letter
    // that is not in the table gives month 0, and the id is then built without a month.
    const char* month = std::strchr(kMonthLetters, t[t.size() - 2]);
    const int monthNumber = month != nullptr && *month != '\0' ? month - kMonthLetters + 1 : 0;
    // A contract year below the current one lies in the next decade; past 9 the decade wraps.
    int decade = tradingDay[2] - '0';
    // With trading day 2024..., t "CLZ5" keeps decade 2 and gives "CME_CL2512"; "CLF3" has 3 below
    // 4, so the decade becomes 3 and the id "CME_CL3301".
    if (year < tradingDay[3]) decade = (decade + 1) % 10;

    // Larger than the longest result, since the id was cut to kDisplayIDLength, so the length
    // check comes after formatting.
    char text[kDisplayIDLength * 2];
    const int length =
        std::snprintf(text, sizeof text, "CME_%.*s%c%c", static_cast<int>(t.size() - 2), t.data(),
                      static_cast<char>('0' + decade), year);
    int total = length;
    if (monthNumber > 0) {
        total += std::snprintf(text + length, sizeof text - length, "%02d", monthNumber);
    }
    if (total <= 0 || static_cast<std::size_t>(total) > kDisplayIDLength) return 0;
    std::memcpy(out, text, total + 1);
    return total;
}

// "LME+" a ["+" ... "+" b]: "LME_" a b.
int BuildLme(std::string_view id, char (&out)[kDisplayIDLength + 1]) {
    std::string_view rest = id.substr(4);
    const std::size_t next = rest.find('+');
    const std::string_view first = rest.substr(0, next);
    // Whatever stands between the first and the last part is dropped: "LME+CA+X+3M" becomes
    // "LME_CA3M".
    const std::string_view last =
        next == std::string_view::npos ? std::string_view() : id.substr(id.rfind('+') + 1);
    const std::size_t total = 4 + first.size() + last.size();
    if (total > kDisplayIDLength) return 0;
    std::memcpy(out, "LME_", 4);
    first.copy(out + 4, first.size());
    last.copy(out + 4 + first.size(), last.size());
    out[total] = '\0';
    return static_cast<int>(total);
}

}  // namespace

int BuildDisplayID(char exchange, const char* instrumentID, const char* tradingDay,
                   char (&out)[kDisplayIDLength + 1]) {
    out[0] = '\0';
    if (instrumentID == nullptr) return 0;
    // Reads at most kDisplayIDLength characters, so an id without a terminator in that range is
    // cut there.
    const std::string_view id(instrumentID, strnlen(instrumentID, kDisplayIDLength));
    const char* prefix = exchange == 'A' ? "CME+" : exchange == 'B' ? "LME+" : nullptr;
    if (prefix == nullptr || id.substr(0, 4) != prefix) return 0;
    if (id.find('-') != std::string_view::npos) return -1;
    return exchange == 'A' ? BuildCme(id, tradingDay, out) : BuildLme(id, out);
}

void AppendDisplayIDSuffix(char (&id)[kDisplayIDLength + 1], int length, int k) {
    char suffix[16];
    const int size = std::snprintf(suffix, sizeof suffix, "_%d", k);
    std::size_t at = static_cast<std::size_t>(length < 0 ? 0 : length);
    // With length 80 and "_12" the suffix starts at 77 and overwrites the last three characters.
    if (at + size > kDisplayIDLength) at = kDisplayIDLength - size;
    std::memcpy(id + at, suffix, size + 1);
}

bool IsCloseTodayExchange(const char* exchangeCode) {
    return exchangeCode != nullptr && (exchangeCode[0] == '3' || exchangeCode[0] == 'C');
}
