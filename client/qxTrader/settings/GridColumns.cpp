/*
 * Supplies the default columns of each grid and moves column layouts between an XML file, a layout
 * map and the grid on screen. A layout maps a column's position to a record with a width and an
 * index into that grid's constant table, where title and numeric flag come from. Opening loads the
 * file or falls back to the default, then sets up the grid; saving copies the grid's widths into
 * the map and writes it. Since layouts refer to definitions by index, inserting, removing or
 * moving a table row changes what existing files mean; appending one does not.
 */
#include "settings/GridColumns.h"

#include <iterator>

#include "settings/XmlStore.h"

namespace {

// 自定义行情
const TGridColumnDef kCustomQuoteColumns[] = {
    {"\xBA\xCF\xD4\xBC\xB4\xFA\xC2\xEB", false, 80},                  // 合约代码
    {"\xBA\xCF\xD4\xBC\xC3\xFB\xB3\xC6", false, 100},                 // 合约名称
    {"\xD7\xEE\xD0\xC2\xBC\xDB", true, 80},                           // 最新价
    {"\xC2\xF2\xBC\xDB", true, 80},                                   // 买价
    {"\xC2\xF2\xC1\xBF", true, 60},                                   // 买量
    {"\xC2\xF4\xBC\xDB", true, 80},                                   // 卖价
    {"\xC2\xF4\xC1\xBF", true, 60},                                   // 卖量
    {"\xD5\xC7\xB5\xF8", true, 80},                                   // 涨跌
    {"\xD5\xC7\xB5\xF8\xB7\xF9\xB6\xC8", true, 80},                   // 涨跌幅度
    {"\xB3\xD6\xB2\xD6\xC1\xBF", true, 80},                           // 持仓量
    {"\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                           // 成交量
    {"\xB3\xC9\xBD\xBB\xB6\xEE", true, 100},                          // 成交额
    {"\xBE\xF9\xBC\xDB", true, 80},                                   // 均价
    {"\xD7\xEE\xB8\xDF\xBC\xDB", true, 80},                           // 最高价
    {"\xD7\xEE\xB5\xCD\xBC\xDB", true, 80},                           // 最低价
    {"\xBF\xAA\xC5\xCC\xBC\xDB", true, 80},                           // 开盘价
    {"\xCA\xD5\xC5\xCC\xBC\xDB", true, 80},                           // 收盘价
    {"\xBD\xE1\xCB\xE3\xBC\xDB", true, 80},                           // 结算价
    {"\xD5\xC7\xCD\xA3\xB0\xE5", true, 80},                           // 涨停板
    {"\xB5\xF8\xCD\xA3\xB0\xE5", true, 80},                           // 跌停板
    {"\xD7\xF2\xCA\xD5\xC5\xCC\xBC\xDB", true, 80},                   // 昨收盘价
    {"\xD7\xF2\xBD\xE1\xCB\xE3\xBC\xDB", true, 80},                   // 昨结算价
    {"\xD7\xF2\xB3\xD6\xB2\xD6\xC1\xBF", true, 80},                   // 昨持仓量
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                          // 交易所
    {"\xD0\xD0\xC7\xE9\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4", false, 80},  // 行情更新时间
};

// 期权T型报价行情
const TGridColumnDef kOptionTQuoteColumns[] = {
    {"\xD0\xD0\xC7\xE9\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4", false, 80},  // 行情更新时间
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                          // 交易所
    {"\xBA\xCF\xD4\xBC\xC3\xFB\xB3\xC6", false, 100},                 // 合约名称
    {"\xBA\xCF\xD4\xBC\xB4\xFA\xC2\xEB", false, 80},                  // 合约代码
    {"\xD7\xF2\xB3\xD6\xB2\xD6\xC1\xBF", true, 80},                   // 昨持仓量
    {"\xD7\xF2\xBD\xE1\xCB\xE3\xBC\xDB", true, 76},                   // 昨结算价
    {"\xD7\xF2\xCA\xD5\xC5\xCC\xBC\xDB", true, 76},                   // 昨收盘价
    {"\xB5\xF8\xCD\xA3\xBC\xDB", true, 70},                           // 跌停价
    {"\xD5\xC7\xCD\xA3\xBC\xDB", true, 76},                           // 涨停价
    {"\xBD\xE1\xCB\xE3\xBC\xDB", true, 76},                           // 结算价
    {"\xCA\xD5\xC5\xCC\xBC\xDB", true, 76},                           // 收盘价
    {"\xBF\xAA\xC5\xCC\xBC\xDB", true, 76},                           // 开盘价
    {"\xBE\xF9\xBC\xDB", true, 76},                                   // 均价
    {"\xD7\xEE\xB5\xCD\xBC\xDB", true, 70},                           // 最低价
    {"\xD7\xEE\xB8\xDF\xBC\xDB", true, 76},                           // 最高价
    {"\xB3\xC9\xBD\xBB\xB6\xEE", true, 100},                          // 成交额
    {"\xC2\xF2\xC1\xBF", true, 60},                                   // 买量
    {"\xC2\xF4\xC1\xBF", true, 60},                                   // 卖量
    {"\xD5\xC7\xB5\xF8", true, 76},                                   // 涨跌
    {"\xB3\xD6\xB2\xD6\xC1\xBF", true, 64},                           // 持仓量
    {"\xB3\xC9\xBD\xBB\xC1\xBF", true, 64},                           // 成交量
    {"\xC2\xF2\xBC\xDB", true, 67},                                   // 买价
    {"\xC2\xF4\xBC\xDB", true, 67},                                   // 卖价
    {"\xD5\xC7\xB5\xF8\xB7\xF9", true, 63},                           // 涨跌幅
    {"\xD7\xEE\xD0\xC2\xBC\xDB", true, 67},                           // 最新价
    {"\xD6\xB4\xD0\xD0\xBC\xDB", true, 79},                           // 执行价
};

// 期权风险展示
const TGridColumnDef kOptionRiskColumns[] = {
    {"IV", true, 71},                        // IV
    {"Rho", true, 73},                       // Rho
    {"Vega", true, 71},                      // Vega
    {"Theta", true, 71},                     // Theta
    {"Gamma", true, 71},                     // Gamma
    {"Delta", true, 71},                     // Delta
    {"\xD6\xB4\xD0\xD0\xBC\xDB", true, 79},  // 执行价
};

// 未成交委托单 and 所有委托单
const TGridColumnDef kUntradedOrdersColumns[] = {
    {"\xB1\xBE\xB5\xD8\xB1\xA8\xB5\xA5\xB1\xE0\xBA\xC5", false, 110},  // 本地报单编号
    {"\xCF\xB5\xCD\xB3\xB1\xA8\xB5\xA5\xB1\xE0\xBA\xC5", false, 80},  // 系统报单编号
    {"\xBD\xBB\xD2\xD7\xD4\xB1", false, 80},                          // 交易员
    {"\xD7\xCA\xBD\xF0\xD5\xCA\xBA\xC5", false, 80},                  // 资金帐号
    {"\xBA\xCF\xD4\xBC", false, 80},                                  // 合约
    {"\xC2\xF2\xC2\xF4", false, 80},                                  // 买卖
    {"\xBF\xAA\xC6\xBD", false, 80},                                  // 开平
    {"\xBC\xDB\xB8\xF1", true, 80},                                   // 价格
    {"\xCA\xFD\xC1\xBF", true, 80},                                   // 数量
    {"\xCE\xB4\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                   // 未成交量
    {"\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                           // 成交量
    {"\xB1\xA8\xB5\xA5\xCA\xB1\xBC\xE4", false, 80},                  // 报单时间
    {"\xCD\xB6\xB1\xA3", false, 80},                                  // 投保
    {"\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB", false, 80},                  // 交易编码
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                          // 交易所
    {"\xD7\xEE\xBA\xF3\xB3\xC9\xBD\xBB\xCA\xB1\xBC\xE4", false, 80},  // 最后成交时间
    {"\xB3\xC9\xBD\xBB\xBE\xF9\xBC\xDB", true, 80},                   // 成交均价
    {"\xB9\xD2\xB5\xA5\xD7\xB4\xCC\xAC", false, 110},                  // 挂单状态
    {"\xCF\xEA\xCF\xB8\xD0\xC5\xCF\xA2", false, 80},                  // 详细信息
    {"\xD0\xF2\xC1\xD0\xBA\xC5", true, 80},                           // 序列号
    {"\xD7\xE9\xBA\xCFID", false, 80},                                // 组合ID
    {"\xB6\xA8\xB5\xA5\xC0\xE0\xD0\xCD", false, 80},                  // 定单类型
    {"\xB6\xA8\xB5\xA5\xCA\xF4\xD0\xD4", false, 80},                  // 定单属性
};

// 预埋单条件单
const TGridColumnDef kConditionOrdersColumns[] = {
    {"\xB4\xA5\xB7\xA2\xC0\xE0\xD0\xCD", false, 80},   // 触发类型
    {"\xB9\xD2\xB5\xA5\xD7\xB4\xCC\xAC", false, 100},  // 挂单状态
    {"\xB4\xA5\xB7\xA2\xCC\xF5\xBC\xFE", false, 180},  // 触发条件
    {"\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", false, 80},   // 资金账号
    {"\xBA\xCF\xD4\xBC", false, 80},                   // 合约
    {"\xC2\xF2\xC2\xF4", false, 80},                   // 买卖
    {"\xBF\xAA\xC6\xBD", false, 80},                   // 开平
    {"\xBC\xDB\xB8\xF1", true, 80},                    // 价格
    {"\xCA\xFD\xC1\xBF", true, 80},                    // 数量
    {"\xCD\xB6\xB1\xA3", false, 80},                   // 投保
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},           // 交易所
    {"\xD4\xA4\xC2\xF1\xCA\xB1\xBC\xE4", false, 80},   // 预埋时间
    {"\xD0\xF2\xC1\xD0\xBA\xC5", true, 50},            // 序列号
};

// 止盈止损策略参数
const TGridColumnDef kStopProfitParamsColumns[] = {
    {"\xB8\xB4\xD1\xA1\xBF\xF2", false, 50},                  // 复选框
    {"\xBA\xCF\xD4\xBC\xBA\xC5", false, 80},                  // 合约号
    {"\xD7\xB4\xCC\xAC", false, 60},                          // 状态
    {"\xB1\xA8\xB5\xA5\xC0\xE0\xD0\xCD", false, 110},         // 报单类型
    {"\xB4\xA5\xB7\xA2\xBC\xDB\xC0\xE0\xD0\xCD", false, 80},  // 触发价类型
    {"\xB9\xCC\xB6\xA8\xD6\xB9\xD3\xAF\xB5\xE3", true, 80},   // 固定止盈点
    {"\xD2\xC6\xB6\xAF\xD6\xB9\xD3\xAF\xB5\xE3", true, 80},   // 移动止盈点
    {"\xB9\xCC\xB6\xA8\xD6\xB9\xCB\xF0\xB5\xE3", true, 80},   // 固定止损点
    {"\xB2\xCE\xBF\xBC\xD0\xD0\xC7\xE9", false, 80},          // 参考行情
    {"\xCE\xAF\xCD\xD0\xBC\xDB\xC0\xE0\xD0\xCD", false, 80},  // 委托价类型
    {"\xBB\xAC\xB5\xE3", true, 60},                           // 滑点
};

// 止盈止损策略单
const TGridColumnDef kStopProfitOrdersColumns[] = {
    {"\xBF\xAA\xB2\xD6\xCF\xB5\xCD\xB3\xB1\xA8\xB5\xA5\xBA\xC5", false, 100},  // 开仓系统报单号
    {"\xC6\xBD\xB2\xD6\xCF\xB5\xCD\xB3\xB1\xA8\xB5\xA5\xBA\xC5", false, 100},  // 平仓系统报单号
    {"\xBA\xCF\xD4\xBC\xBA\xC5", false, 80},                                   // 合约号
    {"\xC2\xF2\xC2\xF4", false, 50},                                           // 买卖
    {"\xBF\xAA\xC6\xBD", false, 50},                                           // 开平
    {"\xB1\xA8\xB5\xA5\xC0\xE0\xD0\xCD", false, 90},                           // 报单类型
    {"\xB4\xA5\xB7\xA2\xBC\xDB", true, 60},                                    // 触发价
    {"\xCA\xFD\xC1\xBF", true, 50},                                            // 数量
    {"\xB9\xD2\xB5\xA5\xD7\xB4\xCC\xAC", false, 105},                          // 挂单状态
    {"\xB9\xCC\xB6\xA8\xD6\xB9\xD3\xAF\xB5\xE3", true, 72},                    // 固定止盈点
    {"\xD2\xC6\xB6\xAF\xD6\xB9\xD3\xAF\xB5\xE3", true, 72},                    // 移动止盈点
    {"\xB9\xCC\xB6\xA8\xD6\xB9\xCB\xF0\xB5\xE3", true, 72},                    // 固定止损点
    {"\xB2\xCE\xBF\xBC\xD0\xD0\xC7\xE9", false, 70},                           // 参考行情
    {"\xCE\xAF\xCD\xD0\xB2\xCE\xBF\xBC\xBC\xDB", true, 72},                    // 委托参考价
    {"\xBB\xAC\xB5\xE3", true, 50},                                            // 滑点
    {"\xCD\xB6\xB1\xA3", false, 50},                                           // 投保
    {"\xD7\xCA\xBD\xF0\xD5\xCA\xBA\xC5", false, 80},                           // 资金帐号
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                                  // 交易所
    {"\xB4\xB4\xBD\xA8\xCA\xB1\xBC\xE4", false, 70},                           // 创建时间
    {"\xD0\xF2\xC1\xD0\xBA\xC5", true, 50},                                    // 序列号
};

// 双边报价单
const TGridColumnDef kQuoteOrdersColumns[] = {
    {"\xD0\xF2\xC1\xD0\xBA\xC5", true, 80},                           // 序列号
    {"\xCE\xAF\xCD\xD0\xB1\xE0\xBA\xC5", false, 80},                  // 委托编号
    {"\xCF\xAF\xCE\xBB\xBA\xC5", false, 80},                          // 席位号
    {"\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB", false, 80},                  // 交易编码
    {"\xBA\xCF\xD4\xBC", false, 80},                                  // 合约
    {"\xC2\xF2\xBF\xAA\xC6\xBD", false, 80},                          // 买开平
    {"\xC2\xF2\xB1\xA8\xBC\xDB", true, 80},                           // 买报价
    {"\xC2\xF4\xBF\xAA\xC6\xBD", false, 80},                          // 卖开平
    {"\xC2\xF4\xB1\xA8\xBC\xDB", true, 80},                           // 卖报价
    {"\xCA\xFD\xC1\xBF", true, 80},                                   // 数量
    {"\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                           // 成交量
    {"\xCE\xB4\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                   // 未成交量
    {"\xCD\xA3\xC1\xF4\xCA\xB1\xBC\xE4", false, 80},                  // 停留时间
    {"\xC7\xEB\xC7\xF3\xD0\xF2\xC1\xD0\xBA\xC5", false, 80},          // 请求序列号
    {"\xB3\xB7\xCF\xFA\xCA\xB1\xBC\xE4", false, 80},                  // 撤销时间
    {"\xD7\xB4\xCC\xAC", false, 80},                                  // 状态
    {"\xC7\xEB\xC7\xF3\xCF\xEC\xD3\xA6\xCA\xB1\xBC\xE4", false, 80},  // 请求响应时间
    {"\xCA\xB1\xBC\xE4\xB4\xC1", false, 80},                          // 时间戳
    {"\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB", true, 80},                   // 错误代码
    {"\xCF\xEA\xCF\xB8\xD0\xC5\xCF\xA2", false, 80},                  // 详细信息
};

// 询价记录
const TGridColumnDef kRfqRecordsColumns[] = {
    {"\xD0\xF2\xBA\xC5", true, 50},                           // 序号
    {"\xBD\xBB\xD2\xD7\xD4\xB1", false, 100},                 // 交易员
    {"\xB1\xBE\xB5\xD8\xCE\xAF\xCD\xD0\xBA\xC5", false, 90},  // 本地委托号
    {"\xBA\xCF\xD4\xBC", false, 100},                         // 合约
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                 // 交易所
    {"\xD7\xB4\xCC\xAC", false, 120},                         // 状态
};

// 持仓
const TGridColumnDef kPositionsColumns[] = {
    {"\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", false, 80},                  // 资金账号
    {"\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB", false, 80},                  // 交易编码
    {"\xBA\xCF\xD4\xBC", false, 80},                                  // 合约
    {"\xC2\xF2\xC2\xF4", false, 80},                                  // 买卖
    {"\xCD\xB6\xB1\xA3", false, 80},                                  // 投保
    {"\xD7\xDC\xB3\xD6\xB2\xD6", true, 80},                           // 总持仓
    {"\xD7\xF2\xB3\xD6\xB2\xD6", true, 80},                           // 昨持仓
    {"\xBD\xF1\xB3\xD6\xB2\xD6", true, 80},                           // 今持仓
    {"\xBF\xC9\xC6\xBD\xB2\xD6\xC1\xBF", true, 80},                   // 可平仓量
    {"\xBF\xC9\xC6\xBD\xD7\xF2\xC1\xBF", true, 80},                   // 可平昨量
    {"\xBF\xC9\xC6\xBD\xBD\xF1\xC1\xBF", true, 80},                   // 可平今量
    {"\xC6\xBD\xD7\xF2\xB9\xD2\xB5\xA5\xC1\xBF", true, 80},           // 平昨挂单量
    {"\xC6\xBD\xBD\xF1\xB9\xD2\xB5\xA5\xC1\xBF", true, 80},           // 平今挂单量
    {"\xB3\xD6\xB2\xD6\xBE\xF9\xBC\xDB", true, 80},                   // 持仓均价
    {"\xD2\xD1\xD5\xBC\xD3\xC3\xB1\xA3\xD6\xA4\xBD\xF0", true, 80},   // 已占用保证金
    {"\xC6\xBD\xB2\xD6\xD3\xAF\xBF\xF7", true, 80},                   // 平仓盈亏
    {"\xB3\xD6\xB2\xD6\xD3\xAF\xBF\xF7", true, 80},                   // 持仓盈亏
    {"\xCF\xD6\xBC\xDB", true, 80},                                   // 现价
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                          // 交易所
    {"\xC6\xDA\xC8\xA8\xC4\xDA\xBA\xAD\xBC\xDB\xD6\xB5", false, 90},  // 期权内涵价值
};

// 成交记录
const TGridColumnDef kTradesColumns[] = {
    {"\xB3\xC9\xBD\xBB\xB1\xE0\xBA\xC5", false, 80},          // 成交编号
    {"\xBD\xBB\xD2\xD7\xD4\xB1", false, 80},                  // 交易员
    {"\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", false, 80},          // 资金账号
    {"\xBA\xCF\xD4\xBC", false, 80},                          // 合约
    {"\xC2\xF2\xC2\xF4", false, 80},                          // 买卖
    {"\xBF\xAA\xC6\xBD", false, 80},                          // 开平
    {"\xB3\xC9\xBD\xBB\xBC\xDB\xB8\xF1", true, 80},           // 成交价格
    {"\xB3\xC9\xBD\xBB\xC1\xBF", true, 80},                   // 成交量
    {"\xB3\xC9\xBD\xBB\xCA\xB1\xBC\xE4", false, 80},          // 成交时间
    {"\xCF\xB5\xCD\xB3\xB1\xA8\xB5\xA5\xBA\xC5", false, 80},  // 系统报单号
    {"\xB3\xC9\xBD\xBB\xC0\xE0\xD0\xCD", false, 80},          // 成交类型
    {"\xCD\xB6\xB1\xA3", false, 80},                          // 投保
    {"\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB", false, 80},          // 交易编码
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                  // 交易所
};

// 成交汇总
const TGridColumnDef kTradeSummaryColumns[] = {
    {"\xBD\xBB\xD2\xD7\xD4\xB1", false, 80},                 // 交易员
    {"\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", false, 80},         // 资金账号
    {"\xBA\xCF\xD4\xBC", false, 80},                         // 合约
    {"\xC2\xF2\xC2\xF4", false, 80},                         // 买卖
    {"\xBD\xF1\xBF\xAA\xB2\xD6\xC1\xBF", true, 80},          // 今开仓量
    {"\xBD\xF1\xC6\xBD\xB2\xD6\xC1\xBF", true, 80},          // 今平仓量
    {"\xBD\xF1\xBF\xAA\xB2\xD6\xBE\xF9\xBC\xDB", true, 80},  // 今开仓均价
    {"\xBD\xF1\xC6\xBD\xB2\xD6\xBE\xF9\xBC\xDB", true, 80},  // 今平仓均价
    {"\xCD\xB6\xB1\xA3", false, 80},                         // 投保
    {"\xBD\xBB\xD2\xD7\xB1\xE0\xC2\xEB", false, 80},         // 交易编码
    {"\xBD\xBB\xD2\xD7\xCB\xF9", false, 100},                 // 交易所
};

// 资金
const TGridColumnDef kFundsColumns[] = {
    {"\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", false, 80},                 // 资金账号
    {"\xC9\xCF\xC8\xD5\xBD\xE1\xB4\xE6", true, 100},                  // 上日结存
    {"\xC8\xEB\xBD\xF0", true, 100},                                  // 入金
    {"\xB3\xF6\xBD\xF0", true, 100},                                  // 出金
    {"\xB1\xA3\xD6\xA4\xBD\xF0\xD7\xDC\xB6\xEE", true, 100},          // 保证金总额
    {"\xD2\xD1\xD5\xBC\xD3\xC3\xB1\xA3\xD6\xA4\xBD\xF0", true, 100},  // 已占用保证金
    {"\xB6\xB3\xBD\xE1\xB1\xA3\xD6\xA4\xBD\xF0", true, 100},          // 冻结保证金
    {"\xB6\xB3\xBD\xE1\xD7\xCA\xBD\xF0", true, 100},                  // 冻结资金
    {"\xC6\xBD\xB2\xD6\xD3\xAF\xBF\xF7", true, 100},                  // 平仓盈亏
    {"\xB3\xD6\xB2\xD6\xD3\xAF\xBF\xF7", true, 100},                  // 持仓盈亏
    {"\xCA\xD6\xD0\xF8\xB7\xD1", true, 100},                          // 手续费
    {"\xBF\xC9\xD3\xC3\xD7\xCA\xBD\xF0", true, 100},                  // 可用资金
    {"\xB5\xB1\xC8\xD5\xC8\xA8\xD2\xE6", true, 100},                  // 当日权益
    {"\xB7\xE7\xCF\xD5\xB6\xC8(%)", true, 80},                       // 风险度(%)
    {"\xCA\xD5\xC8\xA1\xC8\xA8\xC0\xFB\xBD\xF0", true, 100},          // 收取权利金
    {"\xD6\xA7\xB8\xB6\xC8\xA8\xC0\xFB\xBD\xF0", true, 100},          // 支付权利金
    {"\xC6\xDA\xC8\xA8\xCA\xD0\xD6\xB5", true, 100},                  // 期权市值
    {"\xCA\xD0\xD6\xB5\xC8\xA8\xD2\xE6", true, 100},                  // 市值权益
};

// 交易信息
const TGridColumnDef kMessagesColumns[] = {
    {"\xCA\xB1\xBC\xE4", false, 120},  // 时间
    {"\xBC\xB6\xB1\xF0", false, 60},   // 级别
    {"\xC0\xE0\xB1\xF0", false, 60},   // 类别
    {"\xD0\xC5\xCF\xA2", false, 300},  // 信息
};

// 询价通知
const TGridColumnDef kRfqNoticesColumns[] = {
    {"\xD0\xF2\xBA\xC5", true, 50},           // 序号
    {"\xBA\xCF\xD4\xBC", false, 80},          // 合约
    {"\xC2\xF2\xC2\xF4", false, 60},          // 买卖
    {"\xC7\xEB\xC7\xF3\xB7\xBD", false, 90},  // 请求方
    {"\xC2\xF2\xBC\xDB", false, 79},          // 买价
    {"\xC2\xF4\xBC\xDB", false, 79},          // 卖价
    {"\xBC\xDB\xB2\xEE", false, 79},          // 价差
    {"\xD7\xEE\xD0\xC2\xBC\xDB", false, 79},  // 最新价
};

// The folder constant and the table's file name are joined as they stand, so GRID_LAYOUT_FOLDER
// has to bring its own separator. The kind is used as an index without a range check;
// GRID_KIND_COUNT or a value beyond it would read past the table.
std::string LayoutPath(TGridKind kind) {
    return std::string(GRID_LAYOUT_FOLDER) + g_GridColumnTables[kind].fileName;
}

// A layout as the program writes it: positions 0..n-1, known definitions.
bool IsUsableLayout(const TGridColumnInfoMap& layout, size_t definitionCount) {
    // Counts up from 0 in step with the map's left side, so a gap or a start other than 0 shows as
    // a mismatch. With 4 definitions, position 0 with index 3 and position 1 with index 0 pass;
    // positions 0 and 2 fail at the second entry, where 1 was expected.
    unsigned int expected = 0;
    for (const auto& entry : layout.left) {
        // The record pointer is tested before uIndex is read through it. An index equal to
        // definitionCount is refused, as the last row is definitionCount - 1; OpenGridLayout later
        // uses the index on the table without a check of its own. Two positions naming the same
        // definition are accepted.
        if (entry.first != expected++ || !entry.second || entry.second->uIndex >= definitionCount)
            return false;
    }
    // An empty layout gets here without a single test and counts as usable; LoadGridLayout tests
    // for it separately where it matters.
    return true;
}

}  // namespace

// Indexed by TGridKind, so the rows must stand in the order of that enumeration; a row too many
// does not compile, while a missing one leaves an empty row at the end. The two order grids share
// one column table but have file names of their own, so a changed column affects both while their
// saved layouts stay separate. Counts come from std::size and follow the tables. In a new GBK
// literal, split the string where a hex escape is followed by a character that is itself a hex
// digit, as the escape would swallow it.
const TGridColumnTable g_GridColumnTables[GRID_KIND_COUNT] = {
    // 自定义行情
    {"\xD7\xD4\xB6\xA8\xD2\xE5\xD0\xD0\xC7\xE9",
     "\xD7\xD4\xB6\xA8\xD2\xE5\xD0\xD0\xC7\xE9_Columns.xml", kCustomQuoteColumns,
     static_cast<int>(std::size(kCustomQuoteColumns))},
    // 期权T型报价行情
    {"\xC6\xDA\xC8\xA8T\xD0\xCD\xB1\xA8\xBC\xDB\xD0\xD0\xC7\xE9",
     "\xC6\xDA\xC8\xA8T\xD0\xCD\xB1\xA8\xBC\xDB\xD0\xD0\xC7\xE9_Columns.xml", kOptionTQuoteColumns,
     static_cast<int>(std::size(kOptionTQuoteColumns))},
    // 期权风险展示
    {"\xC6\xDA\xC8\xA8\xB7\xE7\xCF\xD5\xD5\xB9\xCA\xBE",
     "\xC6\xDA\xC8\xA8\xB7\xE7\xCF\xD5\xD5\xB9\xCA\xBE_Columns.xml", kOptionRiskColumns,
     static_cast<int>(std::size(kOptionRiskColumns))},
    // 未成交委托单
    {"\xCE\xB4\xB3\xC9\xBD\xBB\xCE\xAF\xCD\xD0\xB5\xA5",
     "\xCE\xB4\xB3\xC9\xBD\xBB\xCE\xAF\xCD\xD0\xB5\xA5_Columns.xml", kUntradedOrdersColumns,
     static_cast<int>(std::size(kUntradedOrdersColumns))},
    // 所有委托单
    {"\xCB\xF9\xD3\xD0\xCE\xAF\xCD\xD0\xB5\xA5",
     "\xCB\xF9\xD3\xD0\xCE\xAF\xCD\xD0\xB5\xA5_Columns.xml", kUntradedOrdersColumns,
     static_cast<int>(std::size(kUntradedOrdersColumns))},
    // 预埋单条件单
    {"\xD4\xA4\xC2\xF1\xB5\xA5\xCC\xF5\xBC\xFE\xB5\xA5",
     "\xD4\xA4\xC2\xF1\xB5\xA5\xCC\xF5\xBC\xFE\xB5\xA5_Columns.xml", kConditionOrdersColumns,
     static_cast<int>(std::size(kConditionOrdersColumns))},
    // 止盈止损策略参数
    {"\xD6\xB9\xD3\xAF\xD6\xB9\xCB\xF0\xB2\xDF\xC2\xD4\xB2\xCE\xCA\xFD",
     "\xD6\xB9\xD3\xAF\xD6\xB9\xCB\xF0\xB2\xDF\xC2\xD4\xB2\xCE\xCA\xFD_Columns.xml",
     kStopProfitParamsColumns, static_cast<int>(std::size(kStopProfitParamsColumns))},
    // 止盈止损策略单
    {"\xD6\xB9\xD3\xAF\xD6\xB9\xCB\xF0\xB2\xDF\xC2\xD4\xB5\xA5",
     "\xD6\xB9\xD3\xAF\xD6\xB9\xCB\xF0\xB2\xDF\xC2\xD4\xB5\xA5_Columns.xml",
     kStopProfitOrdersColumns, static_cast<int>(std::size(kStopProfitOrdersColumns))},
    // 双边报价单
    {"\xCB\xAB\xB1\xDF\xB1\xA8\xBC\xDB\xB5\xA5",
     "\xCB\xAB\xB1\xDF\xB1\xA8\xBC\xDB\xB5\xA5_Columns.xml", kQuoteOrdersColumns,
     static_cast<int>(std::size(kQuoteOrdersColumns))},
    // 询价记录
    {"\xD1\xAF\xBC\xDB\xBC\xC7\xC2\xBC", "\xD1\xAF\xBC\xDB\xBC\xC7\xC2\xBC_Columns.xml",
     kRfqRecordsColumns, static_cast<int>(std::size(kRfqRecordsColumns))},
    // 持仓
    {"\xB3\xD6\xB2\xD6", "\xB3\xD6\xB2\xD6_Columns.xml", kPositionsColumns,
     static_cast<int>(std::size(kPositionsColumns))},
    // 成交记录
    {"\xB3\xC9\xBD\xBB\xBC\xC7\xC2\xBC", "\xB3\xC9\xBD\xBB\xBC\xC7\xC2\xBC_Columns.xml",
     kTradesColumns, static_cast<int>(std::size(kTradesColumns))},
    // 成交汇总
    {"\xB3\xC9\xBD\xBB\xBB\xE3\xD7\xDC", "\xB3\xC9\xBD\xBB\xBB\xE3\xD7\xDC_Columns.xml",
     kTradeSummaryColumns, static_cast<int>(std::size(kTradeSummaryColumns))},
    // 资金
    {"\xD7\xCA\xBD\xF0", "\xD7\xCA\xBD\xF0_Columns.xml", kFundsColumns,
     static_cast<int>(std::size(kFundsColumns))},
    // 交易信息
    {"\xBD\xBB\xD2\xD7\xD0\xC5\xCF\xA2", "\xBD\xBB\xD2\xD7\xD0\xC5\xCF\xA2_Columns.xml",
     kMessagesColumns, static_cast<int>(std::size(kMessagesColumns))},
    // 询价通知
    {"\xD1\xAF\xBC\xDB\xCD\xA8\xD6\xAA", "\xD1\xAF\xBC\xDB\xCD\xA8\xD6\xAA_Columns.xml",
     kRfqNoticesColumns, static_cast<int>(std::size(kRfqNoticesColumns))},
};

// Opens the file-local path builder to other code; the overloads that take a kind read and write
// this same path.
std::string GetGridLayoutPath(TGridKind kind) { return LayoutPath(kind); }

// Builds the layout in table order, position i showing definition i at its default width. For the
// four-column message table that gives positions 0 to 3 with indices 0 to 3 and widths 120, 60, 60
// and 300. Such a layout passes IsUsableLayout for the same columns, so LoadGridLayout needs no
// second check after falling back to it.
void MakeDefaultGridLayout(std::span<const TGridColumnDef> columns, TGridColumnInfoMap& layout) {
    // Matters after a failed load, which could have left entries behind: a position already taken
    // would refuse the insert, and the unusable record would stay.
    layout.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        boost::shared_ptr<TGridColumnInfo> info(new TGridColumnInfo);
        info->uIndex = static_cast<std::uint32_t>(i);
        info->uWidth = static_cast<std::uint32_t>(columns[i].width);
        layout.insert(TGridColumnInfoMap::value_type(static_cast<unsigned int>(i), info));
    }
}

// Fills the layout from the file or, failing that, from the default, so that it can be used in
// either case; the result tells where it came from and whether the default reached the disk. A
// missing file, one that does not load, a gap in the positions, an unknown definition and, where
// emptyIsFailure is set, an empty layout lead to the same fallback.
int LoadGridLayout(const std::string& path, std::span<const TGridColumnDef> columns,
                   TGridColumnInfoMap& layout, bool emptyIsFailure) {
    int result = GRID_LAYOUT_LOADED;
    layout.clear();
    const int loaded = LoadFromXml(layout, path);
    // The load result is judged first, so a partly read layout is not examined. With
    // emptyIsFailure false, a file without entries counts as loaded, and the grid then opens with
    // no columns.
    if (loaded != 0 || !IsUsableLayout(layout, columns.size()) ||
        (emptyIsFailure && layout.empty())) {
        MakeDefaultGridLayout(columns, layout);
        // A missing file leaves nothing to keep, so KeepDamagedFile is skipped for it. A file that
        // parsed but holds an unusable layout is treated like one that did not parse. This has to
        // come before the save below, which writes to the same path and would replace the content
        // to be kept.
        const TKeepDamagedResult kept =
            loaded == XML_STORE_MISSING ? DAMAGED_NOTHING_TO_KEEP : KeepDamagedFile(path);
        // If the old file could not be kept, the || stops before SaveToXml and the file is not
        // overwritten; the default then lives in the map alone. A failed write gives the same
        // result.
        if (kept == DAMAGED_NOT_KEPT || SaveToXml(layout, path) != 0) {
            result = GRID_LAYOUT_DEFAULT_NOT_SAVED;
        } else {
            // Tells a replaced bad file from a first start; in both cases the default is now on
            // disk.
            result = kept == DAMAGED_KEPT ? GRID_LAYOUT_DAMAGED : GRID_LAYOUT_DEFAULT;
        }
    }
    return result;
}

// Loads the layout and sets the grid up from it. The same columns have to serve both steps, as the
// loaded indices are checked against their number and then used on them. The result is
// LoadGridLayout's and does not stop the set-up: even when the default could not be saved, the
// grid gets its columns.
int OpenGridLayout(const std::string& path, std::span<const TGridColumnDef> columns,
                   TGridColumnInfoMap& layout, CLayoutGrid& grid, bool emptyIsFailure) {
    const int result = LoadGridLayout(path, columns, layout, emptyIsFailure);
    // Set first, so that the positions addressed in the loop exist in the grid. As positions run
    // from 0 without a gap, the highest one is the count less 1.
    grid.SetColumnCount(static_cast<int>(layout.size()));
    for (const auto& entry : layout.left) {
        const int column = static_cast<int>(entry.first);
        // The position says where a column stands, uIndex what it shows. If position 0 of the
        // funds grid carries index 2, column 0 takes title and numeric flag from the third row of
        // kFundsColumns, while its width still comes from the record. No null or range test is
        // needed: a loaded layout has passed IsUsableLayout, and a default one is built within the
        // table.
        const TGridColumnDef& def = columns[entry.second->uIndex];
        grid.SetColumnTitle(column, def.title);
        // The record keeps the width unsigned, so the 4294967295 that SaveGridWidths stores for a
        // column the grid lacked turns back into -1 here.
        const auto width = static_cast<std::int32_t>(entry.second->uWidth);
        // A negative width means none is known, and the grid keeps its own. Zero is passed on.
        if (width >= 0) grid.SetColumnWidth(column, width);
        // Like the title, the flag is taken from the table at each opening, so a change there also
        // reaches users with a saved layout.
        grid.SetColumnNumeric(column, def.numeric);
    }
    return result;
}

// Opens one of the built-in grids: the kind picks the file, the column table and the rule for
// empty layouts, and the overload above does the work. Use the same kind when saving, or the
// widths land in another grid's file.
int OpenGridLayout(TGridKind kind, TGridColumnInfoMap& layout, CLayoutGrid& grid) {
    // The account window's grids never show an empty layout.
    const bool emptyIsFailure = kind >= GRID_POSITIONS && kind <= GRID_RFQ_NOTICES;
    // The rule is a range test, so it relies on those kinds standing next to each other in the
    // enumeration. A kind added between GRID_POSITIONS and GRID_RFQ_NOTICES falls under it by its
    // place, while one added after them may open empty.
    return OpenGridLayout(LayoutPath(kind), g_GridColumnTables[kind].Columns(), layout, grid,
                          emptyIsFailure);
}

// Brings the layout's widths up to date from the grid, then writes the file. Positions and
// definition indices stay as the map has them, so a column order changed in the grid alone is not
// picked up here. The map keeps the new widths even when the write fails.
int SaveGridWidths(const std::string& path, TGridColumnInfoMap& layout, const CLayoutGrid& grid) {
    const int columnCount = grid.GetColumnCount();
    for (const auto& entry : layout.left) {
        // A caller's layout need not have gone through IsUsableLayout, so an empty pointer is
        // passed over; its entry stays in the map.
        if (!entry.second) continue;
        const int column = static_cast<int>(entry.first);
        // Positions the grid does not have get -1 in unsigned form. With 5 entries and a grid of 3
        // columns, positions 0 to 2 take the grid's widths and positions 3 and 4 store 4294967295,
        // which the next OpenGridLayout skips. The record is changed through its pointer, so the
        // map's order is not disturbed during the walk.
        entry.second->uWidth = column < columnCount
                                   ? static_cast<std::uint32_t>(grid.GetColumnWidth(column))
                                   : static_cast<std::uint32_t>(-1);
    }
    return SaveToXml(layout, path);
}

// Counterpart of the OpenGridLayout that takes a kind; both get their path from LayoutPath, so the
// next opening reads what is saved here.
int SaveGridWidths(TGridKind kind, TGridColumnInfoMap& layout, const CLayoutGrid& grid) {
    return SaveGridWidths(LayoutPath(kind), layout, grid);
}

// Answers the reverse question, at which position a definition is shown, by a walk through the
// layout, since the map is keyed by position. Given position 0 with index 2 and position 1 with
// index 0, asking for 0 gives 1 and asking for 1 gives -1. The answer holds until the layout
// changes.
int FindLayoutColumn(const TGridColumnInfoMap& layout, unsigned int uIndex) {
    for (const auto& entry : layout.left) {
        // If two positions carry the same index, which IsUsableLayout lets through, the first one
        // found is returned.
        if (entry.second && entry.second->uIndex == uIndex) return static_cast<int>(entry.first);
    }
    // The layout does not show this definition; test for -1 before using the result as a column
    // number.
    return -1;
}
