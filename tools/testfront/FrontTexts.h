#pragma once
// The front's refusal codes and their texts, and the text helpers every
// room of the front uses.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

// Error codes of the front's refusals (ErrCode of the answers' CFldRspMsg).
inline constexpr int kErrNotLoggedIn = 1001;
inline constexpr int kErrBadLogin = 1002;
inline constexpr int kErrNoContract = 1003;
inline constexpr int kErrBadOrder = 1004;
inline constexpr int kErrNoOrder = 1005;
inline constexpr int kErrBadPassword = 1006;
inline constexpr int kErrNoField = 1007;
inline constexpr int kErrNoPosition = 1008;  // a close beyond the free volume

// The texts of the answers, GBK.
struct TFrontTexts {
    std::string m_Ok, m_NotLoggedIn, m_BadLogin, m_NoContract, m_BadOrder, m_NoOrder, m_BadPassword,
        m_NoField, m_NoPosition;
};
const TFrontTexts& FrontTexts();

// A fixed-width record text up to its terminator.
template <size_t N>
std::string_view RecordText(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

// Fills a fixed-width record text, cut to its width and zero-filled.
template <size_t N>
void CopyText(char (&dst)[N], std::string_view src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}
