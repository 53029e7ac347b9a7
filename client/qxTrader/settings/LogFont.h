#pragma once

#include <cstdint>

// Colour as the settings files store it: 0x00BBGGRR.
typedef std::uint32_t COLORREF;

constexpr COLORREF MakeRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}

constexpr int FACE_NAME_SIZE = 32;  // face name bytes, terminator included

constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::int32_t FW_NORMAL = 400;

// A font description with the members and widths of the desktop font record
// that the settings files were made with; the windows map it to a real font.
struct TLogFont {
    std::int32_t lfHeight;  // negative: character height in pixels
    std::int32_t lfWidth;
    std::int32_t lfEscapement;
    std::int32_t lfOrientation;
    std::int32_t lfWeight;
    std::uint8_t lfItalic;
    std::uint8_t lfUnderline;
    std::uint8_t lfStrikeOut;
    std::uint8_t lfCharSet;
    std::uint8_t lfOutPrecision;
    std::uint8_t lfClipPrecision;
    std::uint8_t lfQuality;
    std::uint8_t lfPitchAndFamily;
    char lfFaceName[FACE_NAME_SIZE];  // GBK, terminated
};

// The point size a font height is shown as: the heights the desktop gives the usual sizes, 8 for
// any other.
constexpr int PointSizeOfHeight(std::int32_t lfHeight) {
    constexpr std::int32_t kSizes[][2] = {{-96, 72}, {-64, 48}, {-48, 36}, {-37, 28}, {-35, 26},
                                          {-32, 24}, {-29, 22}, {-27, 20}, {-24, 18}, {-21, 16},
                                          {-19, 14}, {-16, 12}, {-15, 11}, {-13, 10}, {-12, 9}};
    for (const auto& size : kSizes)
        if (size[0] == lfHeight) return size[1];
    return 8;
}
static_assert(PointSizeOfHeight(-15) == 11 && PointSizeOfHeight(-14) == 8);

// The height of a font of `points` on a 96-dpi screen, rounded as the desktop rounds it.
constexpr std::int32_t HeightOfPointSize(int points) { return -((points * 96 + 36) / 72); }
static_assert(HeightOfPointSize(11) == -15 && HeightOfPointSize(16) == -21 && HeightOfPointSize(72) == -96);
