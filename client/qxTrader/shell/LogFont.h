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
