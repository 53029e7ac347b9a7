#pragma once

#include <string>

// The user options in "customize/Options.xml", one document for every user
// of the installation, read and written section by section. Each loader
// resets its record to the defaults and then takes what the file holds;
// each writer rewrites only its own section.

#include <cstdint>

#include "core/EventSound.h"
#include "settings/LogFont.h"

// "customize/Options.xml"
extern const char* const OPTIONS_PATH;

// A file that does not parse is never overwritten unseen: every loader then
// applies its defaults and returns OPTIONS_FILE_DAMAGED with a log line, and
// the first writer keeps the file as "Options.xml.damaged" before it writes a
// fresh document holding only its own section, and returns
// OPTIONS_FILE_DAMAGED too (-1, writing nothing, when the file cannot be
// kept).
constexpr int OPTIONS_FILE_DAMAGED = -2;

// --- "prompt" --------------------------------------------------------------
// 1 = confirm each order, confirm each cancel, pop up failed orders, pop up
// failed cancels. Default 1.
extern int g_nSendPrompt;
extern int g_nDelPrompt;
extern int g_nErrorPrompt;
extern int g_nCancelError;

// 0; -1 when the document has no element. A missing file is created empty;
// a file that cannot be parsed is left as it is (the defaults apply).
int LoadPromptOptions();
// 0; -1 when the file cannot be written.
int SavePromptOptions();

// --- "TSoundOption" --------------------------------------------------------
// The sound events are the core's (TSoundKind): 下单成功, 下单失败, 挂单成交, 撤单成功, 撤单失败.
constexpr int SOUND_EVENT_COUNT = SOUND_KIND_COUNT;

constexpr int SOUND_NAME_MAX = 61;  // file name bytes inside the sounds folder
inline constexpr const char* SOUND_FOLDER_PREFIX = "sounds/";
constexpr int SOUND_PATH_SIZE = 69;  // the prefix, the name and a terminator

// Per event: "sounds/" and the file name (GBK); default "sounds/系统默认".
extern char g_SoundFiles[SOUND_EVENT_COUNT][SOUND_PATH_SIZE];
// Per event: 1 = no sound. Default 1.
extern int g_SoundMuteFlags[SOUND_EVENT_COUNT];

// Sets an event's sound to the file `name` (GBK) of the sounds folder, cut to
// SOUND_NAME_MAX bytes.
void SetSoundName(int event, const char* name);
// The event's file name without the folder prefix.
const char* SoundName(int event);

// 0 (also when the file cannot be loaded); -1 when the document has no
// element.
int LoadSoundOptions();
// 0; -1 when the file cannot be written.
int SaveSoundOptions();

// --- "orderPane" and "AutoCancelSet" ---------------------------------------
constexpr std::uint8_t MOUSE_WHEEL_VOLUME = 1;  // the wheel changes the volume
constexpr std::uint8_t MOUSE_WHEEL_PRICE = 2;   // the wheel changes the price

struct TOrderPaneCfg {
    std::uint8_t mouseWheel;      // bit set of MOUSE_WHEEL_*
    std::uint8_t autoCancelType;  // 0 off, 1 cancel, 2 cancel and send the rest again
    std::int32_t secDur1;         // seconds before a cancel of type 1
    std::int32_t secDur2;         // seconds before a cancel of type 2
    std::int32_t orderPriceType;  // base price of the new order: 0 last, 1 opposite, 2 own side
    std::int32_t orderVaryTick;   // ticks added to that price
    std::uint8_t hideOrderType;   // 1 = hide the order type and attribute controls
};
extern TOrderPaneCfg g_OrderPaneCfg;

// 0; -1 when the document has no element; -7 on an exception.
int LoadOrderPaneCfg();
// Writes both sections. 0; -1 when the file cannot be written.
int SaveOrderPaneCfg();

// --- "Position" ------------------------------------------------------------
// 0: a click selects, a double click fills the order pane with the reverse
// operation; 1: a click fills it, a double click sends the reverse order.
extern int g_nPositionOrderClick;
// Price of a reverse order: 0 opposite best, 1 own-side best, 2 last.
extern int g_nPositionPriceType;

// 0; -1 when the document has no element or no "Position"; -7 on an
// exception.
int LoadPositionCfg();
// 0; -1 when the file cannot be written.
int SavePositionCfg();

// --- "Rtd" -----------------------------------------------------------------
// Where the local account feed listens: loopback unless the trader widens it.
extern std::string g_strRtdAddress;  // "address", default "127.0.0.1"
extern int g_nRtdPort;               // "port", default 7770
// Programs of other users may read the feed: "allowOtherUsers", default 0 (only the trader's own).
extern bool g_bRtdAllowOtherUsers;
// 0; -1 when the document has no "Rtd" (the defaults stay); -7 on an exception.
int LoadRtdCfg();

// --- "market_cfg" ----------------------------------------------------------
// The desktop's menu colour, the depth ladder's plain background.
constexpr COLORREF MENU_COLOR = MakeRgb(240, 240, 240);

struct TMarketCfg {
    COLORREF sellColor;      // sell-side prices
    COLORREF buyColor;       // buy-side prices
    COLORREF sellVolColor;   // sell volumes
    COLORREF buyVolColor;    // buy volumes
    COLORREF sellBackColor;  // background of the sell volumes
    COLORREF buyBackColor;   // background of the buy volumes
    TLogFont sellFont;
    TLogFont buyFont;
    std::int32_t floatNum;
};
extern TMarketCfg g_MarketCfg;

// The defaults: green sell prices, red buy prices, blue volumes on the menu
// colour, the desktop's icon-title font, floatNum 4.
TMarketCfg MakeDefaultMarketCfg();

// Reads back the six colours. 0; -1 when the document has no element; -7 on
// an exception.
int LoadMarketCfg();
// 0; -1 when the file cannot be written.
int SaveMarketCfg();
