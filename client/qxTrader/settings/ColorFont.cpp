/*
 * Keeps a single look in a file-local map keyed by face name and mirrors it in an XML file.
 * Loading replaces the map's content and falls back to the default look; saving swaps the entry
 * and then writes. The getter hands out a raw pointer into the map, null until a load or save has
 * filled it.
 */
#include "settings/ColorFont.h"

#include <algorithm>
#include <cstring>

#include "settings/XmlStore.h"

const char* const COLOR_FONT_PATH = "customize/Color_Font.xml";

namespace {

TColorFontMap g_ColorFontStore;

const char kDefaultFace[] = "\xCB\xCE\xCC\xE5";  // 宋体

}  // namespace

TColorFont MakeDefaultColorFont() {
    TColorFont colorFont{};
    // What the desktop makes of 110 tenths of a point in that face.
    colorFont.logFont.lfHeight = -15;
    colorFont.logFont.lfCharSet = DEFAULT_CHARSET;
    // Five bytes: two GBK characters and the terminator.
    std::memcpy(colorFont.logFont.lfFaceName, kDefaultFace, sizeof kDefaultFace);
    colorFont.upColor = MakeRgb(255, 0, 0);
    colorFont.downColor = MakeRgb(0, 255, 0);
    colorFont.texColor = 0xffffff;
    colorFont.backColor1 = 0;
    colorFont.backColor2 = 0;
    colorFont.blankColor = 0;
    colorFont.rowHigth = 30;
    return colorFont;
}

int LoadColorFont() {
    g_ColorFontStore.clear();
    const int loaded = LoadFromXml(g_ColorFontStore, COLOR_FONT_PATH);
    // The size is tested before begin() is dereferenced, and a null record counts as damage too.
    if (loaded != 0 || g_ColorFontStore.size() != 1 || !g_ColorFontStore.left.begin()->second) {
        g_ColorFontStore.clear();
        boost::shared_ptr<TColorFont> colorFont(new TColorFont(MakeDefaultColorFont()));
        if (loaded == XML_STORE_MISSING) {
            SaveColorFont(colorFont);
            return 0;
        }
        if (KeepDamagedFile(COLOR_FONT_PATH) == DAMAGED_NOT_KEPT) {
            g_ColorFontStore.insert(TColorFontMap::value_type(
                std::string(colorFont->logFont.lfFaceName), colorFont));
        } else {
            SaveColorFont(colorFont);
        }
        return COLOR_FONT_DAMAGED;
    }
    const auto& entry = *g_ColorFontStore.left.begin();
    char* face = entry.second->logFont.lfFaceName;
    // The face name is read back from the key and cut to FACE_NAME_SIZE - 1 bytes, which leaves
    // room for the terminator.
    const size_t length = std::min(entry.first.size(), static_cast<size_t>(FACE_NAME_SIZE - 1));
    std::memcpy(face, entry.first.data(), length);
    face[length] = '\0';
    return 0;
}

int SaveColorFont(const boost::shared_ptr<TColorFont>& colorFont) {
    if (!colorFont) return -1;
    g_ColorFontStore.clear();
    // The face array may lack a terminator, so strnlen bounds the key.
    const char* face = colorFont->logFont.lfFaceName;
    g_ColorFontStore.insert(
        TColorFontMap::value_type(std::string(face, strnlen(face, FACE_NAME_SIZE - 1)), colorFont));
    return SaveToXml(g_ColorFontStore, COLOR_FONT_PATH);
}

TColorFont* GetColorFont() {
    if (g_ColorFontStore.size() != 1) return nullptr;
    return g_ColorFontStore.left.begin()->second.get();
}
