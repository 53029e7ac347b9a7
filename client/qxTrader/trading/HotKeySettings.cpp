/*
 * Carries the order pane's keys and switches between the application's globals and an XML file,
 * and saves them together with the engine's key table. Tables of member pointers tie a setting to
 * its element in the file and to its global, so reading, writing and applying are loops over those
 * tables. Loading starts from the values in force and overlays what the file supplies. Saving
 * prepares its text and the old bytes first, then writes two files, and touches the globals and
 * the engine last, so a failed write leaves the running keys alone.
 */
#include "trading/HotKeySettings.h"

#include <glog/logging.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/AtomicFile.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/XmlDocumentFile.h"
#include "settings/XmlStore.h"
#include "settings/OrderKeys.h"
#include "trading/HotKeyEngine.h"
#include "ui/UiThread.h"

namespace {

// One group of the file: its element, the enable flag and its keys (one key kept in the
// element's own text, two in children).
struct TKeyGroup {
    const char* element;
    bool TPaneHotKeys::*enable;
    char TPaneHotKeys::*keys[2];
    const char* children[2];  // null: the key is the element's text
};

// The names are the file format: after a rename, the setting in an existing file is no longer
// found. One-key groups end with a null member pointer, which stops the key loops after the first
// pass.
constexpr TKeyGroup kGroups[] = {
    {"PriceChange", &TPaneHotKeys::priceEnable, {&TPaneHotKeys::addPrice, &TPaneHotKeys::subPrice},
     {"AddPrice", "SubPrice"}},
    {"VolumeChange", &TPaneHotKeys::volumeEnable, {&TPaneHotKeys::addVolume, &TPaneHotKeys::subVolume},
     {"AddVolume", "SubVolume"}},
    {"NewOrder", &TPaneHotKeys::newOrderEnable, {&TPaneHotKeys::newOrder, nullptr}, {nullptr, nullptr}},
    {"CancelLastOrder", &TPaneHotKeys::cancelLastEnable, {&TPaneHotKeys::cancelLast, nullptr}, {nullptr, nullptr}},
    {"CancelALLOrder", &TPaneHotKeys::cancelAllEnable, {&TPaneHotKeys::cancelAll, nullptr}, {nullptr, nullptr}},
};

// Where each pane key and switch is in force.
struct TKeyGlobal {
    char* global;
    char TPaneHotKeys::*key;
};
// A key listed in kGroups but absent here would be parsed from the file and then dropped, because
// ApplyPaneHotKeys copies just what these rows name.
const TKeyGlobal kKeyGlobals[] = {
    {&g_cAddPriceKey, &TPaneHotKeys::addPrice},     {&g_cSubPriceKey, &TPaneHotKeys::subPrice},
    {&g_cAddVolumeKey, &TPaneHotKeys::addVolume},   {&g_cSubVolumeKey, &TPaneHotKeys::subVolume},
    {&g_cNewOrderKey, &TPaneHotKeys::newOrder},     {&g_cCancelLastOrderKey, &TPaneHotKeys::cancelLast},
    {&g_cCancelAllOrderKey, &TPaneHotKeys::cancelAll},
};
struct TEnableGlobal {
    bool* global;
    bool TPaneHotKeys::*enable;
};
const TEnableGlobal kEnableGlobals[] = {
    {&g_bPriceChangeEnable, &TPaneHotKeys::priceEnable},
    {&g_bVolumeChangeEnable, &TPaneHotKeys::volumeEnable},
    {&g_bNewOrderEnable, &TPaneHotKeys::newOrderEnable},
    {&g_bCancelLastOrderEnable, &TPaneHotKeys::cancelLastEnable},
    {&g_bCancelAllOrderEnable, &TPaneHotKeys::cancelAllEnable},
};

// Name "shortCutKey1" and user "007" give "customize/shortCutKey1_007.xml"; a null user gives
// "customize/shortCutKey1_.xml". A result longer than 259 characters is cut to fit the buffer.
std::string UserPath(const char* name, const char* userID) {
    char path[260];
    std::snprintf(path, sizeof path, "%s%s_%s.xml", "customize/", name, userID != nullptr ? userID : "");
    return path;
}

const char* UserID() { return g_pSystemData != nullptr ? g_pSystemData->UserID : ""; }

// The file's bytes; nullopt for a missing file, and `failed` when it is there but unreadable.
std::optional<std::string> ReadWholeFile(const std::string& path, bool& failed) {
    failed = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // A missing file is a normal first run; any other reason for the failed open, such as
        // denied access, counts as a failure.
        failed = errno != ENOENT;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error, so ferror tells them apart. After an error
    // the returned bytes are just the part read so far.
    failed = std::ferror(file) != 0;
    std::fclose(file);
    return bytes;
}

// The pane-key document: the old file's first element (or a new "HotKeys") with fresh groups.
// `malformed`: the old file was there but did not parse.
std::string PaneHotKeysText(const TPaneHotKeys& keys, const std::string& path, bool& malformed) {
    tinyxml2::XMLDocument doc;
    malformed = LoadXmlDocument(path, doc) == XML_MALFORMED;
    tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) {
        // A document without an element may still hold a comment or remains of a failed parse;
        // clearing it lets the declaration come first.
        doc.Clear();
        doc.InsertEndChild(doc.NewDeclaration());
        root = doc.NewElement("HotKeys");
        doc.InsertEndChild(root);
    }
    // The old groups go, including elements that kGroups does not name; the root's own name and
    // attributes survive.
    root->DeleteChildren();
    for (const TKeyGroup& group : kGroups) {
        tinyxml2::XMLElement* element = root->InsertNewChildElement(group.element);
        element->SetAttribute("Enable", keys.*group.enable ? "1" : "0");
        for (int i = 0; i < 2 && group.keys[i] != nullptr; ++i) {
            const char key = keys.*group.keys[i];
            // A key of 0 becomes an empty string, which ReadKey passes over on loading, so the key
            // in force at that time stays.
            const char text[2] = {key, '\0'};
            tinyxml2::XMLElement* holder =
                group.children[i] != nullptr ? element->InsertNewChildElement(group.children[i]) : element;
            holder->SetText(text);
        }
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const int size = printer.CStrSize();  // counts the terminator
    // The size includes the closing zero: a printed text of 200 characters reports 201, and the
    // string takes 200.
    return std::string(printer.CStr(), size > 0 ? size - 1 : 0);
}

// What a file held that could not be used goes to "<path>.damaged" once it is replaced.
void KeepDamagedBytes(const std::string& path, const std::optional<std::string>& bytes) {
    // A missing or empty file held nothing worth keeping.
    if (!bytes || bytes->empty()) return;
    const std::string damaged = DamagedFilePath(path);
    if (WriteFileAtomically(damaged, *bytes))
        LOG(ERROR) << "设置文件(" << path << ")无法使用，已另存为(" << damaged << ")";
    else
        LOG(ERROR) << "设置文件(" << path << ")无法使用，也无法另存为(" << damaged << ")";
}

// The first character of an element's text, when it has one.
void ReadKey(const tinyxml2::XMLElement* element, char& key) {
    // GetText gives null for an element without leading text, so a missing element, a missing text
    // and an empty text all leave the key unchanged.
    const char* text = element != nullptr ? element->GetText() : nullptr;
    if (text != nullptr && text[0] != '\0') key = text[0];
}

}  // namespace

TPaneHotKeys CurrentPaneHotKeys() {
    TPaneHotKeys keys;
    for (const TKeyGlobal& g : kKeyGlobals) keys.*g.key = *g.global;
    for (const TEnableGlobal& g : kEnableGlobals) keys.*g.enable = *g.global;
    return keys;
}

void ApplyPaneHotKeys(const TPaneHotKeys& keys) {
    for (const TKeyGlobal& g : kKeyGlobals) *g.global = keys.*g.key;
    for (const TEnableGlobal& g : kEnableGlobals) *g.global = keys.*g.enable;
}

std::string PaneHotKeysPath(const char* userID) { return UserPath("shortCutKey1", userID); }

std::string KeyTablePath(const char* userID) { return UserPath("shortCutKey2", userID); }

void LoadHotKeySettings() { LoadHotKeySettings(PaneHotKeysPath(UserID())); }

void LoadHotKeySettings(const std::string& path) {
    AssertOnUiThread("LoadHotKeySettings");
    tinyxml2::XMLDocument doc;
    // Any result but a loaded document returns before a global is touched.
    if (LoadXmlDocument(path, doc) != XML_LOADED) return;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) return;
    // Starting from the values in force, not from defaults, is what preserves the settings of
    // groups and keys the file lacks.
    TPaneHotKeys keys = CurrentPaneHotKeys();
    for (const TKeyGroup& group : kGroups) {
        const tinyxml2::XMLElement* element = root->FirstChildElement(group.element);
        if (element == nullptr) continue;
        // "0" leaves the switch as it is: every switch starts off.
        const char* enable = element->Attribute("Enable");
        if (enable != nullptr && enable[0] != '\0' && std::strcmp(enable, "0") != 0) keys.*group.enable = true;
        for (int i = 0; i < 2 && group.keys[i] != nullptr; ++i)
            ReadKey(group.children[i] != nullptr ? element->FirstChildElement(group.children[i]) : element,
                    keys.*group.keys[i]);
    }
    ApplyPaneHotKeys(keys);
}

// The steps run in a fixed order: capture the old table, compose the pane text, write the table,
// write the pane keys, keep damaged bytes, apply. Returning before the last step leaves the
// globals and the engine's table as they were.
int SaveHotKeySettings(const TPaneHotKeys& keys, const TKeysPlaceOrderMap& table) {
    AssertOnUiThread("SaveHotKeySettings");
    if (g_pHotKeyEngine == nullptr) return -1;
    const std::string panePath = PaneHotKeysPath(UserID());
    const std::string tablePath = g_pHotKeyEngine->FileName();
    // The table file is written first; when the pane keys then fail, its old bytes go back.
    bool unreadable = false;
    // These bytes must be taken before SaveToXml replaces the file; they serve both the rollback
    // and the damaged copy.
    const std::optional<std::string> oldTable = ReadWholeFile(tablePath, unreadable);
    // A table that exists but cannot be read could not be put back later, so the save stops before
    // writing anything.
    if (unreadable) {
        LOG(ERROR) << "读取快捷键文件失败:" << tablePath;
        return -1;
    }
    TKeysPlaceOrderMap before;
    // The loaded map is scratch; the call is made for its status, which tells whether the old file
    // was damaged.
    const bool tableDamaged = LoadFromXml(before, tablePath) == XML_STORE_DAMAGED;
    bool paneDamaged = false;
    const std::string paneText = PaneHotKeysText(keys, panePath, paneDamaged);
    // Damaged files are kept beside the new ones once both are written.
    const std::optional<std::string> oldPane = paneDamaged ? ReadWholeFile(panePath, unreadable) : std::nullopt;
    if (SaveToXml(table, tablePath) != 0) {
        LOG(ERROR) << "保存快捷键文件失败:" << tablePath;
        return -1;
    }
    if (!WriteFileAtomically(panePath, paneText)) {
        LOG(ERROR) << "保存快捷键文件失败:" << panePath;
        // Without an old table, going back means deleting the one just written, so the next load
        // finds no file, as before.
        const bool restored = oldTable ? WriteFileAtomically(tablePath, *oldTable)
                                       : std::remove(tablePath.c_str()) == 0;
        if (!restored) LOG(ERROR) << "恢复快捷键文件失败:" << tablePath;
        return -1;
    }
    // Placed after both writes, so a save that failed and was rolled back leaves no extra copy
    // behind.
    if (tableDamaged) KeepDamagedBytes(tablePath, oldTable);
    if (paneDamaged) KeepDamagedBytes(panePath, oldPane);
    ApplyPaneHotKeys(keys);
    g_pHotKeyEngine->SetKeys(table);
    return 0;
}
