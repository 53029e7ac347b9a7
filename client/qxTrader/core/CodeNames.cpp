#include "core/CodeNames.h"

#include "core/TqxFields.h"

namespace {

// GBK texts; the UTF-8 form follows each in a comment. A hex escape ends at the first
// character that is not a hex digit, so digits after an escape start a new literal.
constexpr const char kUnknown[] = "\xCE\xB4\xD6\xAA";  // 未知
constexpr const char kUnknownInfo[] = "\xCE\xB4\xD6\xAA\xD0\xC5\xCF\xA2";  // 未知信息

}  // namespace

const char* GetDirectionName(char direction) {
    switch (direction) {
        case '0': return "\xC2\xF2";  // 买
        case '1': return "\xC2\xF4";  // 卖
        default: return kUnknown;
    }
}

const char* GetOffsetFlagName(char offsetFlag) {
    switch (offsetFlag) {
        case '0': return "\xBF\xAA\xB2\xD6";  // 开仓
        case '1': return "\xC6\xBD\xB2\xD6";  // 平仓
        case '2': return "\xC7\xBF\xC6\xBD";  // 强平
        case '3': return "\xC6\xBD\xBD\xF1";  // 平今
        case '4': return "\xC6\xBD\xD7\xF2";  // 平昨
        case '5': return "\xC7\xBF\xBC\xF5";  // 强减
        case '6': return "\xB1\xBE\xB5\xD8\xC7\xBF\xC6\xBD";  // 本地强平
        default: return kUnknown;
    }
}

const char* GetHedgeFlagName(char hedgeFlag) {
    switch (hedgeFlag) {
        case '1': return "\xCD\xB6\xBB\xFA";  // 投机
        case '2': return "\xCC\xD7\xC0\xFB";  // 套利
        case '3': return "\xCC\xD7\xB1\xA3";  // 套保
        case '4': return "\xB5\xDD\xD1\xD3\xBD\xBB\xB8\xEE";  // 递延交割
        case '5': return "\xD6\xD0\xC1\xA2\xB2\xD6";  // 中立仓
        default: return kUnknown;
    }
}

const char* GetOrderTypeName(char orderType) {
    switch (orderType) {
        case '0': return "\xD5\xFD\xB3\xA3";  // 正常
        case '1': return "\xB1\xA8\xBC\xDB\xD1\xDC\xC9\xFA";  // 报价衍生
        case '2': return "\xD7\xE9\xBA\xCF\xD1\xDC\xC9\xFA";  // 组合衍生
        case '3': return "\xD7\xE9\xBA\xCF\xB1\xA8\xB5\xA5";  // 组合报单
        case '4': return "\xCC\xF5\xBC\xFE\xB5\xA5";  // 条件单
        case '5': return "\xBB\xA5\xBB\xBB\xB5\xA5";  // 互换单
        default: return kUnknown;
    }
}

const char* GetOrderStatusName(char orderStatus) {
    switch (orderStatus) {
        case '1':  // 未成交不在队列中
            return "\xCE\xB4\xB3\xC9\xBD\xBB\xB2\xBB\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0";
        case '2': return "\xC9\xD0\xCE\xB4\xB4\xA5\xB7\xA2";  // 尚未触发
        case '3': return "\xD2\xD1\xB4\xA5\xB7\xA2";  // 已触发
        case '4':  // 未成交还在队列中
            return "\xCE\xB4\xB3\xC9\xBD\xBB\xBB\xB9\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0";
        case '5': return "\xC8\xAB\xB2\xBF\xB3\xC9\xBD\xBB";  // 全部成交
        case '6':  // 部分成交还在队列中
            return "\xB2\xBF\xB7\xD6\xB3\xC9\xBD\xBB\xBB\xB9\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0";
        case '7':  // 部分成交不在队列中
            return "\xB2\xBF\xB7\xD6\xB3\xC9\xBD\xBB\xB2\xBB\xD4\xDA\xB6\xD3\xC1\xD0\xD6\xD0";
        case '8': return "\xC8\xAB\xB2\xBF\xB3\xB7\xCF\xFA";  // 全部撤销
        default: return kUnknown;
    }
}

const char* GetTradeTypeName(char tradeType) {
    switch (tradeType) {
        case '0': return "\xC6\xD5\xCD\xA8\xB3\xC9\xBD\xBB";  // 普通成交
        case '1': return "\xC6\xDA\xC8\xA8\xD6\xB4\xD0\xD0";  // 期权执行
        case '2': return "OTC\xB3\xC9\xBD\xBB";  // OTC成交
        case '3': return "\xC6\xDA\xD7\xAA\xCF\xD6\xD1\xDC\xC9\xFA\xB3\xC9\xBD\xBB";  // 期转现衍生成交
        case '4': return "\xD7\xE9\xBA\xCF\xD1\xDC\xC9\xFA\xB3\xC9\xBD\xBB";  // 组合衍生成交
        default: return kUnknown;
    }
}

const char* GetOrderPriceTypeName(char orderPriceType) {
    switch (orderPriceType) {
        case '1': return "\xCA\xD0\xBC\xDB";  // 市价
        case '2': return "\xCF\xDE\xBC\xDB";  // 限价
        case '3': return "\xD7\xEE\xD3\xC5\xBC\xDB";  // 最优价
        case '4': return "\xD7\xEE\xD0\xC2\xBC\xDB";  // 最新价
        case '5': return "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "1" "\xB8\xF6ticks";  // 最新价浮动上浮1个ticks
        case '6': return "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "2" "\xB8\xF6ticks";  // 最新价浮动上浮2个ticks
        case '7': return "\xD7\xEE\xD0\xC2\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "3" "\xB8\xF6ticks";  // 最新价浮动上浮3个ticks
        case '8': return "\xC2\xF4\xD2\xBB\xBC\xDB";  // 卖一价
        case '9': return "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "1" "\xB8\xF6ticks";  // 卖一价浮动上浮1个ticks
        case 'A': return "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "2" "\xB8\xF6ticks";  // 卖一价浮动上浮2个ticks
        case 'B': return "\xC2\xF4\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "3" "\xB8\xF6ticks";  // 卖一价浮动上浮3个ticks
        case 'C': return "\xC2\xF2\xD2\xBB\xBC\xDB";  // 买一价
        case 'D': return "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "1" "\xB8\xF6ticks";  // 买一价浮动上浮1个ticks
        case 'E': return "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "2" "\xB8\xF6ticks";  // 买一价浮动上浮2个ticks
        case 'F': return "\xC2\xF2\xD2\xBB\xBC\xDB\xB8\xA1\xB6\xAF\xC9\xCF\xB8\xA1" "3" "\xB8\xF6ticks";  // 买一价浮动上浮3个ticks
        case 'G': return "\xCA\xD0\xBC\xDB\xD7\xAA\xCF\xDE\xBC\xDB";  // 市价转限价
        default: return kUnknown;
    }
}

const char* GetMsgLevelName(int level) {
    switch (level) {
        case MSG_LEVEL_NORMAL: return "\xD2\xBB\xB0\xE3";  // 一般
        case MSG_LEVEL_WARNING: return "\xBE\xAF\xB8\xE6";  // 警告
        case MSG_LEVEL_ERROR: return "\xB4\xED\xCE\xF3";  // 错误
        case MSG_LEVEL_SEVERE: return "\xD1\xCF\xD6\xD8";  // 严重
        default: return kUnknown;
    }
}

const char* GetMsgTypeName(int type) {
    switch (type) {
        case MSG_TYPE_SYSTEM: return "\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2";  // 系统信息
        case MSG_TYPE_NOTICE: return "\xCD\xA8\xD6\xAA\xD0\xC5\xCF\xA2";  // 通知信息
        case MSG_TYPE_ORDER: return "\xCE\xAF\xCD\xD0\xD0\xC5\xCF\xA2";  // 委托信息
        case MSG_TYPE_ARBITRAGE: return "\xCC\xD7\xC0\xFB\xBD\xBB\xD2\xD7";  // 套利交易
        case MSG_TYPE_LOG: return "\xC8\xD5\xD6\xBE\xD0\xC5\xCF\xA2";  // 日志信息
        default: return kUnknownInfo;
    }
}
