#include "core/MsgText.h"

#include <cstdio>
#include <cstring>

void CMsgText::FormatV(const char* format, std::va_list args) {
    // One byte past the limit shows whether the cut falls inside a character.
    char text[kMaxBytes + 2];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) {
        m_Text.clear();
        return;
    }
    std::size_t size = static_cast<std::size_t>(n);
    if (size > kMaxBytes) {
        size = kMaxBytes;
        // Back over the continuation bytes (at most three) of the character the limit splits;
        // bytes that are not UTF-8 are cut at the limit.
        for (int back = 0; back < 3 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80; ++back) --size;
        if ((static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) size = kMaxBytes;
    }
    // Readers take the text as terminated: a formatted NUL ends it.
    m_Text.assign(text, strnlen(text, size));
}
