/*
 * Loads and saves the sections of one shared options document, with the values held in globals.
 * Each loader first puts its globals at the defaults, then parses the file afresh and overwrites
 * what its section holds, so an early return leaves usable values. Each writer goes through
 * UpdateOptions, which reads the document again, lets a callback change one part of the tree and
 * saves the whole of it, so the other sections survive. The sound tables have a second reader, the
 * core, which gets a copy after a load and before a save.
 */
#include "settings/Options.h"

#include <glog/logging.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/SoundOptions.h"
#include "core/XmlDocumentFile.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const char* const OPTIONS_PATH = "customize/Options.xml";

// UpdateOptions hands the result of SaveXmlDocumentOver to its callers unchanged, so the two codes
// must stay equal.
static_assert(OPTIONS_FILE_DAMAGED == XML_FILE_DAMAGED);
// PublishSoundOptions copies the tables to the core index by index, so both sides must count the
// same events.
static_assert(SOUND_EVENT_COUNT == kSoundEventKinds);

int g_nSendPrompt;
int g_nDelPrompt;
int g_nErrorPrompt;
int g_nCancelError;

// Each row takes 7 bytes of "sounds/", up to 61 of the name and the terminator: 69 in all.
char g_SoundFiles[SOUND_EVENT_COUNT][SOUND_PATH_SIZE];
int g_SoundMuteFlags[SOUND_EVENT_COUNT];

TOrderPaneCfg g_OrderPaneCfg;

int g_nPositionOrderClick;
int g_nPositionPriceType;

TMarketCfg g_MarketCfg;

namespace {

const char kDefaultSound[] = "\xCF\xB5\xCD\xB3\xC4\xAC\xC8\xCF";  // 系统默认
const char kIconTitleFace[] = "\xCB\xCE\xCC\xE5";                 // 宋体

// Element names in the file, indexed by event. The order must match kSoundFlags and the event
// numbers; changing a string makes existing files fall back to the default for it.
const char* const kSoundNames[SOUND_EVENT_COUNT] = {"InsertSuccess", "InsertFailed", "OrderFilled",
                                                    "ActionSuccess", "ActionFailed"};
const char* const kSoundFlags[SOUND_EVENT_COUNT] = {"InsertSuccessFlag", "InsertFailedFlag",
                                                    "OrderFilledFlag", "ActionSuccessFlag",
                                                    "ActionFailedFlag"};

// The text of a child element, or null when it is missing or holds none.
const char* ChildText(const XMLElement* section, const char* name) {
    // The returned text belongs to the document, so it must be used or copied before the document
    // is changed or destroyed.
    const XMLElement* child = section->FirstChildElement(name);
    return child ? child->GetText() : nullptr;
}

// Leaves `value` alone when the element is missing or empty. That is how defaults survive, so
// callers must set them first.
void ReadInt(const XMLElement* section, const char* name, int& value) {
    if (const char* text = ChildText(section, name)) value = ParseLeadingInt(text);
}

// Colours are stored as decimal integers, not as hex: pure green, 0x0000FF00, stands in the file
// as 65280.
void ReadColor(const XMLElement* section, const char* name, COLORREF& value) {
    if (const char* text = ChildText(section, name))
        value = static_cast<COLORREF>(ParseLeadingInt(text));
}

XMLElement* AppendChild(XMLElement* parent, const char* name) {
    return parent->InsertNewChildElement(name);
}

// The first child named `name`, emptied, or a new one at the end.
XMLElement* ReuseChild(XMLElement* parent, const char* name) {
    // Only the children go; the element keeps its attributes and its place among its siblings.
    XMLElement* child = parent->FirstChildElement(name);
    if (!child) return AppendChild(parent, name);
    child->DeleteChildren();
    return child;
}

// Removes every section of that name; the loaders read only the first.
void DeleteSections(XMLElement* root, const char* name) {
    while (XMLElement* section = root->FirstChildElement(name)) root->DeleteChild(section);
}

// Loads the document (an empty one when the file is missing or cannot be
// parsed), lets `write` change its section under the root and saves it.
// A file that exists but cannot be read is not replaced.
int UpdateOptions(bool declareEncoding, const std::function<void(XMLElement*)>& write) {
    // The file is read again for every save, because the globals cover only some of the document
    // and the rest has to be carried over from disk.
    XMLDocument doc;
    const TXmlLoadResult loaded = LoadXmlDocument(OPTIONS_PATH, doc);
    // Stopping here keeps a file that exists but could not be read from being replaced by a nearly
    // empty one.
    if (loaded == XML_UNREADABLE) return -1;
    // Only a fresh document gets the declaration, and it has to go in before the root is created,
    // since InsertEndChild appends and a declaration must come first.
    if (loaded != XML_LOADED && declareEncoding)
        doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"GB2312\""));
    // The first element serves as root whatever its name; "options" is used only when there is
    // none.
    XMLElement* root = doc.FirstChildElement();
    if (!root) root = doc.InsertEndChild(doc.NewElement("options"))->ToElement();
    write(root);
    // The load result goes along so that the save can tell a damaged file, which is kept aside
    // first, from one that was loaded or missing.
    return SaveXmlDocumentOver(doc, OPTIONS_PATH, loaded);
}

// Loads the document for a loader; an empty document when that fails.
TXmlLoadResult LoadOptions(XMLDocument& doc, const char* section) {
    const TXmlLoadResult loaded = LoadXmlDocument(OPTIONS_PATH, doc);
    // Only a parse failure is logged. A missing or unreadable file passes silently, and the caller
    // decides from the returned result.
    if (loaded == XML_MALFORMED) {
        LOG(ERROR) << "设置文件(" << OPTIONS_PATH << ")无法解析，" << section
                   << " 使用默认值；下次保存前原文件将另存为(" << OPTIONS_PATH << ".damaged)";
    }
    return loaded;
}

}  // namespace

// --- "prompt" --------------------------------------------------------------

int LoadPromptOptions() {
    // Set before anything can fail, so every return below, the exception path included, leaves no
    // flag undefined.
    g_nSendPrompt = g_nDelPrompt = g_nErrorPrompt = g_nCancelError = 1;
    try {
        XMLDocument doc;
        const TXmlLoadResult loaded = LoadOptions(doc, "prompt");
        if (loaded == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        // Missing and unreadable files both count as success with the defaults.
        if (loaded != XML_LOADED) {
            // Only a missing file is created; a damaged one stays until a writer keeps it.
            if (loaded == XML_MISSING) CreateEmptyFile(OPTIONS_PATH);
            return 0;
        }
        const XMLElement* root = doc.FirstChildElement();
        // The document parsed but holds no element, for example only a declaration or a comment.
        if (!root) return -1;
        const XMLElement* section = root->FirstChildElement("prompt");
        // A document written by another section's writer may well lack this one, which is no error
        // here.
        if (!section) return 0;
        ReadInt(section, "sendPrompt", g_nSendPrompt);
        ReadInt(section, "delPrompt", g_nDelPrompt);
        ReadInt(section, "errorPrompt", g_nErrorPrompt);
        ReadInt(section, "cancelError", g_nCancelError);
        return 0;
    } catch (...) {
        return -1;
    }
}

int SavePromptOptions() {
    try {
        return UpdateOptions(true, [](XMLElement* root) {
            // Deleting and appending moves the section to the end of the root and removes
            // duplicates. Elements in it other than the four written below are lost.
            DeleteSections(root, "prompt");
            XMLElement* section = AppendChild(root, "prompt");
            AppendChild(section, "sendPrompt")->SetText(g_nSendPrompt);
            AppendChild(section, "delPrompt")->SetText(g_nDelPrompt);
            AppendChild(section, "errorPrompt")->SetText(g_nErrorPrompt);
            AppendChild(section, "cancelError")->SetText(g_nCancelError);
        });
    } catch (...) {
        return -1;
    }
}

// --- "TSoundOption" --------------------------------------------------------

void SetSoundName(int event, const char* name) {
    // `event` must be from 0 to SOUND_EVENT_COUNT - 1. The path is built in a separate string
    // before the row is overwritten, so `name` may point into the same row, as a result of
    // SoundName does.
    std::string path = SOUND_FOLDER_PREFIX;
    // strnlen stops at 61 bytes, so the path is at most 68 bytes and the copy below, terminator
    // included, just fits the row of 69.
    path.append(name, strnlen(name, SOUND_NAME_MAX));
    std::memcpy(g_SoundFiles[event], path.c_str(), path.size() + 1);
}

// Points into the table without copying, so the text changes with the next SetSoundName for that
// event. "sounds/a.wav" gives "a.wav"; a row without the prefix, such as one still empty before
// the first load, is returned whole.
const char* SoundName(int event) {
    const char* path = g_SoundFiles[event];
    const size_t prefix = std::strlen(SOUND_FOLDER_PREFIX);
    return std::strncmp(path, SOUND_FOLDER_PREFIX, prefix) == 0 ? path + prefix : path;
}

namespace {

// The core plays the event sounds from its own copy of the tables.
void PublishSoundOptions() {
    // Must run after each change that the core should hear about; editing g_SoundFiles or
    // g_SoundMuteFlags alone does not reach it.
    TSoundOptions options;
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
        options.Files[i] = g_SoundFiles[i];
        options.Flags[i] = g_SoundMuteFlags[i];
    }
    SetSoundOptions(options);
}

// Fills the tables only; LoadSoundOptions publishes them, whichever way this returns.
int ReadSoundOptions() {
    // Every event gets its default first, because below a name and its flag are read independently
    // and either may be missing.
    for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
        SetSoundName(i, kDefaultSound);
        g_SoundMuteFlags[i] = 1;
    }
    try {
        XMLDocument doc;
        const TXmlLoadResult loaded = LoadOptions(doc, "TSoundOption");
        if (loaded == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        if (loaded != XML_LOADED) return 0;
        const XMLElement* root = doc.FirstChildElement();
        if (!root) return -1;
        const XMLElement* section = root->FirstChildElement("TSoundOption");
        if (!section) return 0;
        for (int i = 0; i < SOUND_EVENT_COUNT; ++i) {
            // The file holds the bare name; SetSoundName puts the folder prefix back and cuts an
            // overlong name.
            if (const char* name = ChildText(section, kSoundNames[i])) SetSoundName(i, name);
            ReadInt(section, kSoundFlags[i], g_SoundMuteFlags[i]);
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

int LoadSoundOptions() {
    const int r = ReadSoundOptions();
    // Published whatever the result, so that after a failed load the core plays by the same
    // defaults as the tables show.
    PublishSoundOptions();
    return r;
}

int SaveSoundOptions() {
    // Published before the file is touched, so the new choice takes effect for this session even
    // when saving fails.
    PublishSoundOptions();
    try {
        return UpdateOptions(true, [](XMLElement* root) {
            DeleteSections(root, "TSoundOption");
            XMLElement* section = AppendChild(root, "TSoundOption");
            // SoundName strips the folder, matching the reader, which adds it again. Writing the
            // full path would load as "sounds/sounds/...".
            for (int i = 0; i < SOUND_EVENT_COUNT; ++i)
                AppendChild(section, kSoundNames[i])->SetText(SoundName(i));
            for (int i = 0; i < SOUND_EVENT_COUNT; ++i)
                AppendChild(section, kSoundFlags[i])->SetText(g_SoundMuteFlags[i]);
        });
    } catch (...) {
        return -1;
    }
}

// --- "orderPane" and "AutoCancelSet" ---------------------------------------

int LoadOrderPaneCfg() {
    // Zero everywhere: the wheel does nothing, automatic cancelling is off and the order type
    // controls are shown.
    g_OrderPaneCfg = TOrderPaneCfg{};
    try {
        XMLDocument doc;
        // Other load failures are not told apart here: the document is then empty and the root
        // check below returns -1.
        if (LoadOptions(doc, "orderPane") == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        const XMLElement* root = doc.FirstChildElement();
        if (!root) return -1;
        if (const XMLElement* pane = root->FirstChildElement("orderPane")) {
            // Only the first character counts, so the value must be a single digit: "3" sets both
            // wheel bits, 1 for volume and 2 for price.
            if (const char* text = ChildText(pane, "mouseWheel"))
                g_OrderPaneCfg.mouseWheel = static_cast<std::uint8_t>(text[0] - '0');
            // Only a leading '0' shows the controls; any other text hides them.
            if (const char* text = ChildText(pane, "orderType"))
                g_OrderPaneCfg.hideOrderType = text[0] == '0' ? 0 : 1;
        }
        // This section keeps its values in attributes, not child elements. It is looked up
        // independently of "orderPane", so either may be missing.
        if (const XMLElement* cancel = root->FirstChildElement("AutoCancelSet")) {
            if (const char* text = cancel->Attribute("type"))
                g_OrderPaneCfg.autoCancelType = static_cast<std::uint8_t>(text[0] - '0');
            if (const char* text = cancel->Attribute("Sec_Dur1"))
                g_OrderPaneCfg.secDur1 = ParseLeadingInt(text);
            if (const char* text = cancel->Attribute("Sec_Dur2"))
                g_OrderPaneCfg.secDur2 = ParseLeadingInt(text);
            if (const char* text = cancel->Attribute("Order_PriceType"))
                g_OrderPaneCfg.orderPriceType = ParseLeadingInt(text);
            if (const char* text = cancel->Attribute("Order_VaryTick"))
                g_OrderPaneCfg.orderVaryTick = ParseLeadingInt(text);
        }
        return 0;
    } catch (...) {
        return -7;
    }
}

int SaveOrderPaneCfg() {
    try {
        return UpdateOptions(false, [](XMLElement* root) {
            // Both sections are edited in place instead of rebuilt, so children and attributes
            // that are not named here stay in the file.
            XMLElement* pane = root->FirstChildElement("orderPane");
            if (!pane) pane = AppendChild(root, "orderPane");
            // The number is written in decimal and stays one digit for the bit set's values 0 to
            // 3, as the loader needs.
            ReuseChild(pane, "mouseWheel")->SetText(static_cast<int>(g_OrderPaneCfg.mouseWheel));
            ReuseChild(pane, "orderType")->SetText(g_OrderPaneCfg.hideOrderType ? "1" : "0");

            XMLElement* cancel = root->FirstChildElement("AutoCancelSet");
            if (!cancel) cancel = AppendChild(root, "AutoCancelSet");
            // SetAttribute replaces an attribute of that name or adds it, so repeated saves make
            // no duplicates.
            cancel->SetAttribute("type", static_cast<int>(g_OrderPaneCfg.autoCancelType));
            cancel->SetAttribute("Sec_Dur1", g_OrderPaneCfg.secDur1);
            cancel->SetAttribute("Sec_Dur2", g_OrderPaneCfg.secDur2);
            cancel->SetAttribute("Order_PriceType", g_OrderPaneCfg.orderPriceType);
            cancel->SetAttribute("Order_VaryTick", g_OrderPaneCfg.orderVaryTick);
        });
    } catch (...) {
        return -1;
    }
}

// --- "Position" ------------------------------------------------------------

int LoadPositionCfg() {
    g_nPositionOrderClick = 0;
    g_nPositionPriceType = 0;
    try {
        XMLDocument doc;
        if (LoadOptions(doc, "Position") == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        const XMLElement* root = doc.FirstChildElement();
        if (!root) return -1;
        const XMLElement* section = root->FirstChildElement("Position");
        // Unlike the prompt, sound and market loaders, this one reports a missing section as -1;
        // the defaults of 0 are in force all the same.
        if (!section) return -1;
        ReadInt(section, "order_click", g_nPositionOrderClick);
        ReadInt(section, "Price_Type", g_nPositionPriceType);
        return 0;
    } catch (...) {
        return -7;
    }
}

int SavePositionCfg() {
    try {
        return UpdateOptions(false, [](XMLElement* root) {
            XMLElement* section = root->FirstChildElement("Position");
            if (!section) section = AppendChild(root, "Position");
            // Edited in place like the order pane: other children of "Position" are kept.
            ReuseChild(section, "order_click")->SetText(g_nPositionOrderClick);
            ReuseChild(section, "Price_Type")->SetText(g_nPositionPriceType);
        });
    } catch (...) {
        return -1;
    }
}

// --- "Rtd" -----------------------------------------------------------------

std::string g_strRtdAddress = "127.0.0.1";
int g_nRtdPort = 7770;
bool g_bRtdAllowOtherUsers = false;

int LoadRtdCfg() {
    g_strRtdAddress = "127.0.0.1";
    g_nRtdPort = 7770;
    g_bRtdAllowOtherUsers = false;
    try {
        XMLDocument doc;
        if (LoadOptions(doc, "Rtd") == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        const XMLElement* root = doc.FirstChildElement();
        // A document without a root and one without the section end the same way, in -1 with the
        // defaults in force.
        const XMLElement* section = root != nullptr ? root->FirstChildElement("Rtd") : nullptr;
        if (section == nullptr) return -1;
        ReadInt(section, "port", g_nRtdPort);
        // A missing or empty address keeps the loopback default. The text is copied into the
        // string, as it dies with the document.
        if (const XMLElement* address = section->FirstChildElement("address"); address && address->GetText())
            g_strRtdAddress = address->GetText();
        // A port outside 0 to 65535 falls back to the default, so 70000 becomes 7770. Zero passes.
        if (g_nRtdPort < 0 || g_nRtdPort > 65535) g_nRtdPort = 7770;
        // Read through an int that starts at 0, so a missing element means no access for others
        // and any non-zero number allows it.
        int others = 0;
        ReadInt(section, "allowOtherUsers", others);
        g_bRtdAllowOtherUsers = others != 0;
        return 0;
    } catch (...) {
        return -7;
    }
}

// --- "market_cfg" ----------------------------------------------------------

TMarketCfg MakeDefaultMarketCfg() {
    // The braces zero the whole record, so font members not set below are 0.
    TMarketCfg cfg{};
    cfg.sellColor = MakeRgb(0, 255, 0);
    cfg.buyColor = MakeRgb(255, 0, 0);
    cfg.sellVolColor = MakeRgb(0, 0, 255);
    cfg.buyVolColor = MakeRgb(0, 0, 255);
    cfg.sellBackColor = MENU_COLOR;
    cfg.buyBackColor = MENU_COLOR;
    // The desktop's icon-title font: 9 points at 96 dpi.
    TLogFont font{};
    // 9 points * 96 / 72 = 12 pixels; the minus sign marks a character height.
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // sizeof counts the terminator: two double-byte characters and a zero, 5 bytes of the 32.
    std::memcpy(font.lfFaceName, kIconTitleFace, sizeof kIconTitleFace);
    cfg.sellFont = font;
    cfg.buyFont = font;
    cfg.floatNum = 4;
    return cfg;
}

int LoadMarketCfg() {
    g_MarketCfg = MakeDefaultMarketCfg();
    try {
        XMLDocument doc;
        if (LoadOptions(doc, "market_cfg") == XML_MALFORMED) return OPTIONS_FILE_DAMAGED;
        const XMLElement* root = doc.FirstChildElement();
        if (!root) return -1;
        const XMLElement* section = root->FirstChildElement("market_cfg");
        // No section yet means the defaults apply, and that counts as success.
        if (!section) return 0;
        // Only colours are read back. The fonts and floatNum keep the defaults from
        // MakeDefaultMarketCfg after every load, although SaveMarketCfg writes them.
        ReadColor(section, "back_color_s", g_MarketCfg.sellBackColor);
        ReadColor(section, "back_color_b", g_MarketCfg.buyBackColor);
        ReadColor(section, "sell_color", g_MarketCfg.sellColor);
        ReadColor(section, "buy_color", g_MarketCfg.buyColor);
        ReadColor(section, "buy_color_v", g_MarketCfg.buyVolColor);
        ReadColor(section, "sell_color_v", g_MarketCfg.sellVolColor);
        return 0;
    } catch (...) {
        return -7;
    }
}

int SaveMarketCfg() {
    try {
        return UpdateOptions(false, [](XMLElement* root) {
            // The section keeps its place but is emptied, so everything that should remain in it
            // must be appended below.
            XMLElement* section = ReuseChild(root, "market_cfg");
            // Written as a signed integer because ReadColor parses one. With the top byte 0, every
            // colour is positive: the menu colour 0x00F0F0F0 becomes 15790320.
            const auto color = [](COLORREF value) { return static_cast<int>(value); };
            AppendChild(section, "back_color_s")->SetText(color(g_MarketCfg.sellBackColor));
            AppendChild(section, "back_color_b")->SetText(color(g_MarketCfg.buyBackColor));
            AppendChild(section, "sell_color")->SetText(color(g_MarketCfg.sellColor));
            AppendChild(section, "buy_color")->SetText(color(g_MarketCfg.buyColor));
            AppendChild(section, "buy_color_v")->SetText(color(g_MarketCfg.buyVolColor));
            AppendChild(section, "sell_color_v")->SetText(color(g_MarketCfg.sellVolColor));
            AppendChild(section, "float_num")->SetText(g_MarketCfg.floatNum);
            // Of each font only the height is stored, as a negative pixel number such as -12.
            AppendChild(section, "sell_font_v")->SetText(g_MarketCfg.sellFont.lfHeight);
            AppendChild(section, "buy_font_v")->SetText(g_MarketCfg.buyFont.lfHeight);
        });
    } catch (...) {
        return -1;
    }
}
