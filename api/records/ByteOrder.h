#pragma once
// Host order <-> network order (big-endian) for the field codec and the
// package framing. On a big-endian host these are plain copies.

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint16_t SwapBytes16(std::uint16_t value) noexcept {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::uint16_t>((value << 8) | (value >> 8));
    else
        return value;
}

inline std::uint32_t SwapBytes32(std::uint32_t value) noexcept {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap32(value);
    else
        return value;
}

// Copies 8 bytes from source to destination, turning their order around.
// Source and destination need no alignment.
inline void SwapBytes64(const void* source, void* destination) noexcept {
    std::uint64_t v;
    std::memcpy(&v, source, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(destination, &v, sizeof v);
}
