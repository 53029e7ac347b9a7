/*
 * Runs iconv over a whole text: the strict way to GBK gives nothing at the first bad byte, the
 * lenient way to UTF-8 goes on behind it.
 */
#include "GbkText.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts in one call; `lenient` replaces what does not convert with '?'.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   bool lenient) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Four output bytes for each input byte and four more, so 10 bytes get 44 and the buffer need
    // not grow in the loop.
    out.resize(in.size() * 4 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    bool ok = true;
    while (srcLeft > 0) {
        // Even when it fails, iconv has moved the pointers past what it converted, so src stands
        // at the bad byte.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) continue;
        if (!lenient || errno == E2BIG || dstLeft == 0) {
            ok = false;
            break;
        }
        // Skip one undecodable byte.
        ++src;
        --srcLeft;
        *dst++ = '?';
        --dstLeft;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, false);
}

std::string GbkToUtf8(std::string_view gbk) {
    return Convert("UTF-8", "GBK", gbk, true).value_or(std::string());
}
