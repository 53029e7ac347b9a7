#pragma once
// The main frame's menu as data: one row per item in the order shown, the popup path it
// belongs to, its command id and text, and who handles it. The frame builds its menu bar
// from the rows and sends every command to one handler by id.

#include <QHash>
#include <array>
#include <functional>
#include <string_view>

#include "shell/AboutDlg.h"  // ID_APP_ABOUT

class QAction;
class QMenu;
class QMenuBar;

enum TMenuAction : unsigned char {
    MENU_WINDOW,     // opens a window of its own (a plug-in of the frame, or "not there yet")
    MENU_FRAME,      // handled by the frame itself
    MENU_LOOK,       // an application look: a radio item
    MENU_DISABLED,   // shown greyed, no handler
    MENU_SEPARATOR,  // id 0
    MENU_PANES,      // the placeholder that lists the docking panes
};

// Commands the frame handles itself and the looks.
enum : int {
    ID_VIEW_OPTIONS = 32780,
    ID_PASSWORD_MODIFY = 32782,
    ID_HOTKEY_SETTINGS = 32785,
    ID_PANE_LOCK = 32786,
    ID_DEFAULT_LAYOUT = 32787,
    ID_NEUTRAL_DECLARATION = 32790,
    ID_DEFERRED_DECLARATION = 32791,
    ID_TRADE_AUTHORITY = 32792,
    ID_QUERY_STOCK = 32793,
    ID_QUERY_ORDER = 32794,
    ID_QUERY_TRADE = 32795,
    ID_SPD_APPLY = 32797,
    ID_RFQ = 32798,
    ID_BILATERAL_OFFER = 32799,
    ID_QUERY_SPD_APPLY = 32800,
    ID_QUERY_COMB_POSITION = 32801,
    ID_HELP_DOCUMENT = 32804,
    ID_WEB_SITE = 32805,
    ID_APP_EXIT = 57665,
    ID_FILE_PRINT_DIRECT = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_VIEW_PANES = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_WINDOW_MANAGER = 131,
    ID_LOOK_WINDOWS_2000 = 205,
    ID_LOOK_OFFICE_XP = 206,
    ID_LOOK_OFFICE_2003 = 208,
    ID_LOOK_VS_2005 = 209,
    ID_LOOK_2007_BLUE = 215,
    ID_LOOK_2007_BLACK = 216,
    ID_LOOK_2007_SILVER = 217,
};

struct TMenuRow {
    std::string_view path;  // popups from the menu bar down, separated by '/'
    int id;
    std::string_view text;
    TMenuAction action;
};

inline constexpr std::array<TMenuRow, 39> g_MainMenu{{
    {"文件(&F)", ID_TRADE_AUTHORITY, "交易权限控制", MENU_WINDOW},
    {"文件(&F)", 0, "", MENU_SEPARATOR},
    {"文件(&F)", ID_PASSWORD_MODIFY, "修改密码", MENU_WINDOW},
    {"文件(&F)", 0, "", MENU_SEPARATOR},
    {"文件(&F)", ID_FILE_PRINT, "打印(&P)...", MENU_WINDOW},
    {"文件(&F)", ID_FILE_PRINT_DIRECT, "直接打印", MENU_WINDOW},
    {"文件(&F)", ID_FILE_PRINT_PREVIEW, "打印预览(&V)", MENU_WINDOW},
    {"文件(&F)", 0, "", MENU_SEPARATOR},
    {"文件(&F)", ID_APP_EXIT, "退出(&X)", MENU_FRAME},
    {"查询", ID_QUERY_ORDER, "委托查询", MENU_WINDOW},
    {"查询", ID_QUERY_TRADE, "成交查询", MENU_WINDOW},
    {"查询", ID_QUERY_STOCK, "库存查询", MENU_WINDOW},
    {"查询", ID_QUERY_SPD_APPLY, "组合查询", MENU_WINDOW},
    {"查询", ID_QUERY_COMB_POSITION, "组合持仓", MENU_WINDOW},
    {"视图(&V)/窗口(&T)", ID_VIEW_PANES, "<占位符>", MENU_PANES},
    {"视图(&V)", ID_WINDOW_MANAGER, "窗口(&W)...", MENU_FRAME},
    {"视图(&V)", ID_VIEW_STATUS_BAR, "状态栏(&S)", MENU_FRAME},
    {"视图(&V)/应用程序外观(&A)", ID_LOOK_WINDOWS_2000, "Windows 2000(&2)", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)", ID_LOOK_OFFICE_XP, "Office XP(&X)", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)", ID_LOOK_OFFICE_2003, "Office 2003(&3)", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)", ID_LOOK_VS_2005, "Visual Studio 200&5", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)/Office 2007(&7)", ID_LOOK_2007_BLUE, "蓝色样式(&B)", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)/Office 2007(&7)", ID_LOOK_2007_BLACK, "黑色样式(&L)", MENU_LOOK},
    {"视图(&V)/应用程序外观(&A)/Office 2007(&7)", ID_LOOK_2007_SILVER, "银色样式(&S)", MENU_LOOK},
    {"视图(&V)", 0, "", MENU_SEPARATOR},
    {"视图(&V)", ID_VIEW_OPTIONS, "选项", MENU_WINDOW},
    {"视图(&V)/界面布局", ID_DEFAULT_LAYOUT, "默认布局", MENU_DISABLED},
    {"视图(&V)/界面布局", ID_PANE_LOCK, "锁定/解锁", MENU_FRAME},
    {"视图(&V)", ID_HOTKEY_SETTINGS, "快捷键设置", MENU_WINDOW},
    {"视图(&V)", 0, "", MENU_SEPARATOR},
    {"视图(&V)", ID_NEUTRAL_DECLARATION, "中立仓申报", MENU_WINDOW},
    {"视图(&V)", ID_DEFERRED_DECLARATION, "递延交割申报", MENU_WINDOW},
    {"视图(&V)", 0, "", MENU_SEPARATOR},
    {"视图(&V)", ID_SPD_APPLY, "申请期权组合", MENU_WINDOW},
    {"视图(&V)", ID_BILATERAL_OFFER, "双边报价", MENU_WINDOW},
    {"视图(&V)", ID_RFQ, "询价", MENU_WINDOW},
    {"帮助(&H)", ID_HELP_DOCUMENT, "帮助文档", MENU_FRAME},
    {"帮助(&H)", ID_WEB_SITE, "官方网站", MENU_FRAME},
    {"帮助(&H)", ID_APP_ABOUT, "关于 qxTrader(&A)...", MENU_FRAME},
}};

// Every command id appears once, and a separator is the only row without one.
constexpr bool MainMenuIsWellFormed() {
    for (std::size_t i = 0; i < g_MainMenu.size(); ++i) {
        const TMenuRow& a = g_MainMenu[i];
        if ((a.id == 0) != (a.action == MENU_SEPARATOR)) return false;
        for (std::size_t j = i + 1; j < g_MainMenu.size() && a.id != 0; ++j)
            if (g_MainMenu[j].id == a.id) return false;
    }
    return true;
}
static_assert(MainMenuIsWellFormed(), "one row per command id; separators only without one");

// The row of a command, null for an id the menu does not hold.
const TMenuRow* FindMenuRow(int id);

// UI thread: builds the rows into `bar`. Each item's trigger calls `onCommand` with its id;
// the pane placeholder becomes `panes` (the frame's list of docking panes). Returns the
// actions by id.
QHash<int, QAction*> BuildMainMenu(QMenuBar* bar, QMenu* panes, const std::function<void(int)>& onCommand);
