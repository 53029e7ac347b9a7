#pragma once

#include <boost/bimap.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "settings/ArchiveAllocations.h"
#include "settings/LogFont.h"

// The shared look of the quote grids.
struct TColorFont {
    TLogFont logFont;       // the face name is the store's key, not an element
    COLORREF backColor1;    // odd rows
    COLORREF backColor2;    // even rows
    COLORREF upColor;       // rising prices and changes
    COLORREF downColor;     // falling prices and changes
    COLORREF texColor;      // text
    COLORREF blankColor;    // the area below the last row
    std::int32_t rowHigth;  // row height in pixels

    QX_ARCHIVED_RECORD(TColorFont)

    // The element order is the file format: any other order is unreadable.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        using boost::serialization::make_nvp;
        ar& make_nvp("colorFont.backColor1", backColor1);
        ar& make_nvp("colorFont.backColor2", backColor2);
        ar& make_nvp("colorFont.downColor", downColor);
        ar& make_nvp("colorFont.upColor", upColor);
        ar& make_nvp("colorFont.rowHigth", rowHigth);
        ar& make_nvp("colorFont.texColor", texColor);
        ar& make_nvp("colorFont.blankColor", blankColor);
        ar& make_nvp("colorFont.logFont.lfHeight", logFont.lfHeight);
        ar& make_nvp("colorFont.logFont.lfWidth", logFont.lfWidth);
        ar& make_nvp("colorFont.logFont.lfEscapement", logFont.lfEscapement);
        ar& make_nvp("colorFont.logFont.lfOrientation", logFont.lfOrientation);
        ar& make_nvp("colorFont.logFont.lfWeight", logFont.lfWeight);
        ar& make_nvp("colorFont.logFont.lfItalic", logFont.lfItalic);
        ar& make_nvp("colorFont.logFont.lfUnderline", logFont.lfUnderline);
        ar& make_nvp("colorFont.logFont.lfStrikeOut", logFont.lfStrikeOut);
        ar& make_nvp("colorFont.logFont.lfCharSet", logFont.lfCharSet);
        ar& make_nvp("colorFont.logFont.lfOutPrecision", logFont.lfOutPrecision);
        ar& make_nvp("colorFont.logFont.lfClipPrecision", logFont.lfClipPrecision);
        ar& make_nvp("colorFont.logFont.lfQuality", logFont.lfQuality);
        ar& make_nvp("colorFont.logFont.lfPitchAndFamily", logFont.lfPitchAndFamily);
    }
};

// Face name (GBK) to look; the store is valid with exactly one entry.
typedef boost::bimap<std::string, boost::shared_ptr<TColorFont>> TColorFontMap;

// "customize/Color_Font.xml"
extern const char* const COLOR_FONT_PATH;

// The look installed when the file is missing or invalid: an 11-point
// "宋体" (height -15 on a 96-dpi screen), red rises, green falls, white text
// on black rows, rows of 30 pixels.
TColorFont MakeDefaultColorFont();

// LoadColorFont's result when the file was there but unusable.
constexpr int COLOR_FONT_DAMAGED = -2;

// Fills the store from the file. A missing file is replaced by the default
// look at once (0). A file that is unusable (does not parse, or holds other
// than one entry) is kept as "Color_Font.xml.damaged" first, then replaced
// by the default look; when it cannot be kept it stays as it is and only the
// store takes the default. Either way COLOR_FONT_DAMAGED, with a log line.
int LoadColorFont();

// Makes `colorFont` the store's only entry and writes the file. -1 for an
// empty pointer, else 0 or -1 as the file was written or not; the store
// holds the new look either way.
int SaveColorFont(const boost::shared_ptr<TColorFont>& colorFont);

// The store's look, or null unless it holds exactly one entry. Valid until
// the next LoadColorFont or SaveColorFont: fetch it again for each use.
TColorFont* GetColorFont();
