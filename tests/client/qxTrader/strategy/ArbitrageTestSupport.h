#pragma once
// What the arbitrage tests share: a leg quote as the front sends it, a time of today.

#include <ctime>

#include "FrontBook.h"
#include "records/KTAPIStruct.h"

namespace arbtest {

// A quote of one leg of exchange '3'; upper and lower: its limit prices.
inline CKTQuot LegQuote(const char* contract, double bid, int bidQty, double ask, int askQty, double upper = 3600,
                        double lower = 3300) {
    CKTQuot q;
    q.ExchangID = '3';
    coretest::Set(q.ContractID, contract);
    coretest::Set(q.TradeDate, "20261221");
    coretest::Set(q.GenTime, "09:30:01");
    q.LastPrice = bid;
    q.BidPrice1 = bid;
    q.BidQty1 = bidQty;
    q.AskPrice1 = ask;
    q.AskQty1 = askQty;
    q.RiseLimit = upper;
    q.FallLimit = lower;
    return q;
}

// Today at that local time of day.
inline std::time_t At(int hour, int minute, int second) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace arbtest
