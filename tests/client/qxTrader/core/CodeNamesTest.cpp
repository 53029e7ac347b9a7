/*
 * Checks the functions that turn one-character codes and small numbers into Chinese display text
 * encoded as GBK. Two tables pair each function and input with the expected text in UTF-8, and a
 * single test walks both, converting the expectation with iconv and comparing bytes. The tables
 * also hold values outside the known codes, so the fallback texts are checked too.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "core/CodeNames.h"

namespace {

// The expected texts are written in UTF-8 and converted here, so that the table does not
// repeat the byte escapes of the code under test.
std::string Gbk(const std::string& utf8) {
    // iconv_open takes the target encoding first, then the source.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // Errors come back as marker texts that match no expected name, so a missing converter or a
    // bad table entry fails the comparison instead of passing unnoticed.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string in = utf8;
    // Room enough for any result: GBK needs at most two bytes for a character, and no UTF-8
    // character is shorter than one byte. The 3 bytes of "买" get a buffer of 10.
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    // iconv moves both pointers and counts both sizes down as it goes, which is why it works on a
    // copy of the input and on separate variables.
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return "<bad text>";
    // Cuts off the unused tail, or its zero bytes would take part in the comparison. For "买", 8 of
    // the 10 bytes are left over and 2 remain.
    out.resize(out.size() - outLeft);
    return out;
}

// One expectation for a function that takes a char. The function text only labels a failure; the
// call goes through the name pointer.
struct CodeCase {
    const char* function;
    const char* (*name)(char);
    char code;
    const char* utf8;
};

// Most groups end with the code just past their last known one. Price types run on from '9' to 'A'
// and stop at 'G'; the row for 'a' shows that letter case matters.
const CodeCase kCodeCases[] = {
    {"Direction", GetDirectionName, '0', "买"},
    {"Direction", GetDirectionName, '1', "卖"},
    {"Direction", GetDirectionName, '2', "未知"},
    {"Direction", GetDirectionName, '\0', "未知"},
    {"OffsetFlag", GetOffsetFlagName, '0', "开仓"},
    {"OffsetFlag", GetOffsetFlagName, '1', "平仓"},
    {"OffsetFlag", GetOffsetFlagName, '2', "强平"},
    {"OffsetFlag", GetOffsetFlagName, '3', "平今"},
    {"OffsetFlag", GetOffsetFlagName, '4', "平昨"},
    {"OffsetFlag", GetOffsetFlagName, '5', "强减"},
    {"OffsetFlag", GetOffsetFlagName, '6', "本地强平"},
    {"OffsetFlag", GetOffsetFlagName, '7', "未知"},
    {"HedgeFlag", GetHedgeFlagName, '0', "未知"},
    {"HedgeFlag", GetHedgeFlagName, '1', "投机"},
    {"HedgeFlag", GetHedgeFlagName, '2', "套利"},
    {"HedgeFlag", GetHedgeFlagName, '3', "套保"},
    {"HedgeFlag", GetHedgeFlagName, '4', "递延交割"},
    {"HedgeFlag", GetHedgeFlagName, '5', "中立仓"},
    {"HedgeFlag", GetHedgeFlagName, '6', "未知"},
    {"OrderType", GetOrderTypeName, '0', "正常"},
    {"OrderType", GetOrderTypeName, '1', "报价衍生"},
    {"OrderType", GetOrderTypeName, '2', "组合衍生"},
    {"OrderType", GetOrderTypeName, '3', "组合报单"},
    {"OrderType", GetOrderTypeName, '4', "条件单"},
    {"OrderType", GetOrderTypeName, '5', "互换单"},
    {"OrderType", GetOrderTypeName, '6', "未知"},
    {"OrderStatus", GetOrderStatusName, '0', "未知"},
    {"OrderStatus", GetOrderStatusName, '1', "未成交不在队列中"},
    {"OrderStatus", GetOrderStatusName, '2', "尚未触发"},
    {"OrderStatus", GetOrderStatusName, '3', "已触发"},
    {"OrderStatus", GetOrderStatusName, '4', "未成交还在队列中"},
    {"OrderStatus", GetOrderStatusName, '5', "全部成交"},
    {"OrderStatus", GetOrderStatusName, '6', "部分成交还在队列中"},
    {"OrderStatus", GetOrderStatusName, '7', "部分成交不在队列中"},
    {"OrderStatus", GetOrderStatusName, '8', "全部撤销"},
    {"OrderStatus", GetOrderStatusName, '9', "未知"},
    {"TradeType", GetTradeTypeName, '0', "普通成交"},
    {"TradeType", GetTradeTypeName, '1', "期权执行"},
    {"TradeType", GetTradeTypeName, '2', "OTC成交"},
    {"TradeType", GetTradeTypeName, '3', "期转现衍生成交"},
    {"TradeType", GetTradeTypeName, '4', "组合衍生成交"},
    {"TradeType", GetTradeTypeName, '5', "未知"},
    {"OrderPriceType", GetOrderPriceTypeName, '0', "未知"},
    {"OrderPriceType", GetOrderPriceTypeName, '1', "市价"},
    {"OrderPriceType", GetOrderPriceTypeName, '2', "限价"},
    {"OrderPriceType", GetOrderPriceTypeName, '3', "最优价"},
    {"OrderPriceType", GetOrderPriceTypeName, '4', "最新价"},
    {"OrderPriceType", GetOrderPriceTypeName, '5', "最新价浮动上浮1个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, '6', "最新价浮动上浮2个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, '7', "最新价浮动上浮3个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, '8', "卖一价"},
    {"OrderPriceType", GetOrderPriceTypeName, '9', "卖一价浮动上浮1个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'A', "卖一价浮动上浮2个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'B', "卖一价浮动上浮3个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'C', "买一价"},
    {"OrderPriceType", GetOrderPriceTypeName, 'D', "买一价浮动上浮1个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'E', "买一价浮动上浮2个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'F', "买一价浮动上浮3个ticks"},
    {"OrderPriceType", GetOrderPriceTypeName, 'G', "市价转限价"},
    {"OrderPriceType", GetOrderPriceTypeName, 'H', "未知"},
    {"OrderPriceType", GetOrderPriceTypeName, 'a', "未知"},
};

// The same for functions that take an int, a separate type because the pointer's signature
// differs.
struct NumberCase {
    const char* function;
    const char* (*name)(int);
    int value;
    const char* utf8;
};

// Both ends are overstepped, with -1 and one past the last value. The two functions have different
// fallback texts, so their rows are not interchangeable.
const NumberCase kNumberCases[] = {
    {"MsgLevel", GetMsgLevelName, 0, "一般"},    {"MsgLevel", GetMsgLevelName, 1, "警告"},
    {"MsgLevel", GetMsgLevelName, 2, "错误"},    {"MsgLevel", GetMsgLevelName, 3, "严重"},
    {"MsgLevel", GetMsgLevelName, 4, "未知"},    {"MsgLevel", GetMsgLevelName, -1, "未知"},
    {"MsgType", GetMsgTypeName, 0, "系统信息"},  {"MsgType", GetMsgTypeName, 1, "通知信息"},
    {"MsgType", GetMsgTypeName, 2, "委托信息"},  {"MsgType", GetMsgTypeName, 3, "套利交易"},
    {"MsgType", GetMsgTypeName, 4, "日志信息"},  {"MsgType", GetMsgTypeName, 5, "未知信息"},
    {"MsgType", GetMsgTypeName, -1, "未知信息"},
};

TEST(CodeNamesTest, EveryCodeValueGivesItsGbkText) {
    for (const CodeCase& c : kCodeCases) {
        // A zero code is spelled out as \0, since the raw character would put a null byte into the
        // trace text.
        SCOPED_TRACE(std::string(c.function) + " of '" + (c.code ? std::string(1, c.code) : "\\0") +
                     "'");
        // Wrapping the result in std::string compares the characters; two bare char pointers would
        // be compared by address.
        EXPECT_EQ(std::string(c.name(c.code)), Gbk(c.utf8));
    }
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(std::string(c.function) + " of " + std::to_string(c.value));
        EXPECT_EQ(std::string(c.name(c.value)), Gbk(c.utf8));
    }
}

}  // namespace
