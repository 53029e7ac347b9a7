#pragma once
// The keys of keyboard ordering and their two per-user files: the order pane's keys (price and
// volume up and down, send, cancel the newest live order, cancel all), held at run time in the
// application's globals, and the key table of the keyboard-order engine, where each printable
// key describes an order to place on the selected quote row.
//
// Threads: UI thread only.

#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

#include "settings/ArchiveAllocations.h"

// One binding of the key table. The char members are archived as their decimal codes.
struct TKeysPlaceOrder {
    char key = 0;          // printable ASCII 33-126
    char action = '0';     // '0' place an order, '1' buy the ask volume, '2' sell the bid volume
    char direction = '1';  // '1' buy, '2' sell
    char priceType = '1';  // '1' last, '2' bid 1, '3' ask 1, each moved by nParam ticks
    int nParam = 0;        // N, the number of ticks
    char openClose = '2';  // '0' open, '1' close, '2' automatic, '3' close today

    QX_ARCHIVED_RECORD(TKeysPlaceOrder)

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        using boost::serialization::make_nvp;
        ar& make_nvp("GridColumnInfo.key", key);
        ar& make_nvp("GridColumnInfo.action", action);
        ar& make_nvp("GridColumnInfo.direction", direction);
        ar& make_nvp("GridColumnInfo.priceType", priceType);
        ar& make_nvp("GridColumnInfo.nParam", nParam);
        ar& make_nvp("GridColumnInfo.openClose", openClose);
    }
};

template <typename T>
struct SysTypeLessCmpare {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

// Bindings by key character.
using TKeysPlaceOrderMap =
    std::map<char, boost::shared_ptr<TKeysPlaceOrder>, SysTypeLessCmpare<char>>;

// The order pane's keys: 0 is no key, a false flag a group switched off.
struct TPaneHotKeys {
    char addPrice = 0;
    char subPrice = 0;
    char addVolume = 0;
    char subVolume = 0;
    char newOrder = 0;
    char cancelLast = 0;
    char cancelAll = 0;
    bool priceEnable = false;
    bool volumeEnable = false;
    bool newOrderEnable = false;
    bool cancelLastEnable = false;
    bool cancelAllEnable = false;

    bool operator==(const TPaneHotKeys&) const = default;
};

// The pane keys now in force (the globals) and their replacement.
TPaneHotKeys CurrentPaneHotKeys();
void ApplyPaneHotKeys(const TPaneHotKeys& keys);

// "customize/shortCutKey1_<UserID>.xml" (the pane keys) and "customize/shortCutKey2_<UserID>.xml"
// (the key table), relative to the working folder.
std::string PaneHotKeysPath(const char* userID);
std::string KeyTablePath(const char* userID);

// Reads the pane-key file of the store's user into the globals: a group's "Enable" other than
// "0" switches it on, a non-empty key text gives its first character. What the file lacks, and
// every key of a file that cannot be read, is left as it is.
void LoadHotKeySettings();
void LoadHotKeySettings(const std::string& path);

// Writes the pane keys and the key table to their files (each through a temporary file and a
// rename) and, only when both are written, puts them in force: the globals and the engine's
// table. 0 when saved; otherwise -1, and keys and files are as they were. Needs the engine.
int SaveHotKeySettings(const TPaneHotKeys& keys, const TKeysPlaceOrderMap& table);
