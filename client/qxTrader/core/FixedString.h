#pragma once
// Filling a fixed text member of N characters plus terminator (N + 1 bytes) from an ordinary
// terminated text. Widths in use: 8, 10, 13, 16, 20 and 80.

#include <cstddef>

// Copies at most N characters of src into dst and terminates dst behind the last one copied;
// a null src gives an empty text. Reads no more than N characters of src, writes no more than
// N + 1 bytes and nothing behind the terminator. Multibyte characters may be cut.
template <std::size_t N>
char* CopyFixedString(char* dst, const char* src) {
    std::size_t i = 0;
    if (src != nullptr) {
        for (; i < N && src[i] != '\0'; ++i) dst[i] = src[i];
    }
    dst[i] = '\0';
    return dst;
}
