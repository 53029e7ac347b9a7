/*
 * Turns single-character and integer codes into constant GBK texts, with one table for each kind
 * of code. Each getter passes its table and a fallback text to Lookup, which compares the rows
 * from the front and returns the fallback when none matches. The returned pointers refer to string
 * literals or constant arrays, so they stay valid for the whole run and must not be freed. Nothing
 * here changes after start, so the getters need no lock.
 */
#include "core/CodeNames.h"

#include <cstddef>

#include "core/TqxFields.h"

namespace {

// One row of a table. Code is char for record fields and int for message levels and types, so both
// kinds share Lookup.
template <typename Code>
struct TCodeText {
    Code code;
    const char* text;
};

// Count is deduced from the array, so a new row needs no size changed elsewhere. Code is deduced
// from both the table and the argument, so passing an int against a char table does not compile.
// The first match wins: a second row with the same code would never be found.
template <typename Code, std::size_t Count>
const char* Lookup(const TCodeText<Code> (&table)[Count], Code code, const char* unknown) {
    for (const TCodeText<Code>& entry : table) {
        if (entry.code == code) return entry.text;
    }
    return unknown;
}

// GBK texts with their UTF-8 form in a comment. Digits inside a text are escaped as well, since
// a hex escape would run on over a plain digit.
constexpr const char kUnknown[] = "\xCE\xB4\xD6\xAA";                      // 未知
// The fallback for message types; the other getters use the shorter text above.
constexpr const char kUnknownInfo[] = "\xCE\xB4\xD6\xAA\xD0\xC5\xCF\xA2";  // 未知信息

// The codes are characters, not numbers: '0' finds the first row, while a zero byte from an
// unfilled field matches none and gives the fallback.
constexpr TCodeText<char> kDirections[] = {
    {'0', "\xC2\xF2"},  // 买
    {'1', "\xC2\xF4"},  // 卖
};

constexpr TCodeText<char> kOffsetFlags[] = {
    {'0', "\xBF\xAA\xB2\xD6"},                  // 开仓
    {'1', "\xC6\xBD\xB2\xD6"},                  // 平仓
    {'2', "\xC7\xBF\xC6\xBD"},                  // 强平
    {'3', "\xC6\xBD\xBD\xF1"},                  // 平今
    {'4', "\xC6\xBD\xD7\xF2"},                  // 平昨
    {'5', "\xC7\xBF\xBC\xF5"},                  // 强减
    {'6', "\xB1\xBE\xB5\xD8\xC7\xBF\xC6\xBD"},  // 本地强平
};

// Starts at '1', so '0' gives the fallback here, unlike in the tables for direction and offset.
constexpr TCodeText<char> kHedgeFlags[] = {
    {'1', "\xCD\xB6\xBB\xFA"},                  // 投机
    {'2', "\xCC\xD7\xC0\xFB"},                  // 套利
    {'3', "\xCC\xD7\xB1\xA3"},                  // 套保
    {'4', "\xB5\xDD\xD1\xD3\xBD\xBB\xB8\xEE"},  // 递延交割
    {'5', "\xD6\xD0\xC1\xA2\xB2\xD6"},          // 中立仓
};

constexpr TCodeText<char> kOrderTypes[] = {
    {'0', "\xD5\xFD\xB3\xA3"},                  // 正常
    {'1', "\xB1\xA8\xBC\xDB\xD1\xDC\xC9\xFA"},  // 报价衍生
    {'2', "\xD7\xE9\xBA\xCF\xD1\xDC\xC9\xFA"},  // 组合衍生
    {'3', "\xD7\xE9\xBA\xCF\xB1\xA8\xB5\xA5"},  // 组合报单
    {'4', "\xCC\xF5\xBC\xFE\xB5\xA5"},          // 条件单
    {'5', "\xBB\xA5\xBB\xBB\xB5\xA5"},          // 互换单
};

// The texts tell whether the rest of an order is still in the queue: '4' and '6' are, '1' and '7'
// are not. There is no row for '0', which gives the fallback.
constexpr TCodeText<char> kOrderStatuses[] = {
    // 未成交不在队列中
    {'1', "\xCE\xB4\xB3\xC9\xBD\xBB\xB2\xBB\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0"},
    // 尚未触发
    {'2', "\xC9\xD0\xCE\xB4\xB4\xA5\xB7\xA2"},
    // 已触发
    {'3', "\xD2\xD1\xB4\xA5\xB7\xA2"},
    // 未成交还在队列中
    {'4', "\xCE\xB4\xB3\xC9\xBD\xBB\xBB\xB9\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0"},
    // 全部成交
    {'5', "\xC8\xAB\xB2\xBF\xB3\xC9\xBD\xBB"},
    // 部分成交还在队列中
    {'6', "\xB2\xBF\xB7\xD6\xB3\xC9\xBD\xBB\xBB\xB9\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0"},
    // 部分成交不在队列中
    {'7', "\xB2\xBF\xB7\xD6\xB3\xC9\xBD\xBB\xB2\xBB\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0"},
    // 全部撤销
    {'8', "\xC8\xAB\xB2\xBF\xB3\xB7\xCF\xFA"},
};

// ASCII letters have the same bytes in GBK, so "OTC" stands unescaped in front of the escaped
// part.
constexpr TCodeText<char> kTradeTypes[] = {
    {'0', "\xC6\xD5\xCD\xA8\xB3\xC9\xBD\xBB"},                          // 普通成交
    {'1', "\xC6\xDA\xC8\xA8\xD6\xB4\xD0\xD0"},                          // 期权执行
    {'2', "OTC\xB3\xC9\xBD\xBB"},                                       // OTC成交
    {'3', "\xC6\xDA\xD7\xAA\xCF\xD6\xD1\xDC\xC9\xFA\xB3\xC9\xBD\xBB"},  // 期转现衍生成交
    {'4', "\xD7\xE9\xBA\xCF\xD1\xDC\xC9\xFA\xB3\xC9\xBD\xBB"},          // 组合衍生成交
};

// The codes run from '9' on to 'A', which are not neighbours in ASCII: 'A' - '0' is 17, but its
// row has index 9. The table must therefore be searched by code, not indexed. In a new text, the
// letters a to f right after a hex escape would be swallowed like digits; the t of "ticks" is no
// hex digit and ends the escape.
constexpr TCodeText<char> kOrderPriceTypes[] = {
    // 市价
    {'1', "\xCA\xD0\xBC\xDB"},
    // 限价
    {'2', "\xCF\xDE\xBC\xDB"},
    // 最优价
    {'3', "\xD7\xEE\xD3\xC5\xBC\xDB"},
    // 最新价
    {'4', "\xD7\xEE\xD0\xC2\xBC\xDB"},
    // 最新价浮动上浮1个ticks
    {'5', "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x31\xB8\xF6ticks"},
    // 最新价浮动上浮2个ticks
    {'6', "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x32\xB8\xF6ticks"},
    // 最新价浮动上浮3个ticks
    {'7', "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x33\xB8\xF6ticks"},
    // 卖一价
    {'8', "\xC2\xF4\xD2\xBB\xBC\xDB"},
    // 卖一价浮动上浮1个ticks
    {'9', "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x31\xB8\xF6ticks"},
    // 卖一价浮动上浮2个ticks
    {'A', "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x32\xB8\xF6ticks"},
    // 卖一价浮动上浮3个ticks
    {'B', "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x33\xB8\xF6ticks"},
    // 买一价
    {'C', "\xC2\xF2\xD2\xBB\xBC\xDB"},
    // 买一价浮动上浮1个ticks
    {'D', "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x31\xB8\xF6ticks"},
    // 买一价浮动上浮2个ticks
    {'E', "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x32\xB8\xF6ticks"},
    // 买一价浮动上浮3个ticks
    {'F', "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1\x33\xB8\xF6ticks"},
    // 市价转限价
    {'G', "\xCA\xD0\xBC\xDB\xD7\xAA\xCF\xDE\xBC\xDB"},
};

// Keyed by the named constants, so the rows follow if their values change; the order of the rows
// does not matter as long as the values differ.
constexpr TCodeText<int> kMsgLevels[] = {
    {MSG_LEVEL_NORMAL, "\xD2\xBB\xB0\xE3"},   // 一般
    {MSG_LEVEL_WARNING, "\xBE\xAF\xB8\xE6"},  // 警告
    {MSG_LEVEL_ERROR, "\xB4\xED\xCE\xF3"},    // 错误
    {MSG_LEVEL_SEVERE, "\xD1\xCF\xD6\xD8"},   // 严重
};

constexpr TCodeText<int> kMsgTypes[] = {
    {MSG_TYPE_SYSTEM, "\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2"},     // 系统信息
    {MSG_TYPE_NOTICE, "\xCD\xA8\xD6\xAA\xD0\xC5\xCF\xA2"},     // 通知信息
    {MSG_TYPE_ORDER, "\xCE\xAF\xCD\xD0\xD0\xC5\xCF\xA2"},      // 委托信息
    {MSG_TYPE_ARBITRAGE, "\xCC\xD7\xC0\xFB\xBD\xBB\xD2\xD7"},  // 套利交易
    {MSG_TYPE_LOG, "\xC8\xD5\xD6\xBE\xD0\xC5\xCF\xA2"},        // 日志信息
};

}  // namespace

const char* GetDirectionName(char direction) { return Lookup(kDirections, direction, kUnknown); }

const char* GetOffsetFlagName(char offsetFlag) {
    return Lookup(kOffsetFlags, offsetFlag, kUnknown);
}

const char* GetHedgeFlagName(char hedgeFlag) { return Lookup(kHedgeFlags, hedgeFlag, kUnknown); }

const char* GetOrderTypeName(char orderType) { return Lookup(kOrderTypes, orderType, kUnknown); }

const char* GetOrderStatusName(char orderStatus) {
    return Lookup(kOrderStatuses, orderStatus, kUnknown);
}

const char* GetTradeTypeName(char tradeType) { return Lookup(kTradeTypes, tradeType, kUnknown); }

// Letters match in upper case only: 'A' finds a row, 'a' gives the fallback.
const char* GetOrderPriceTypeName(char orderPriceType) {
    return Lookup(kOrderPriceTypes, orderPriceType, kUnknown);
}

const char* GetMsgLevelName(int level) { return Lookup(kMsgLevels, level, kUnknown); }

const char* GetMsgTypeName(int type) { return Lookup(kMsgTypes, type, kUnknownInfo); }
