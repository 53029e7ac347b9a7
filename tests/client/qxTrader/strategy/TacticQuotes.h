#pragma once
// A quote of exchange '3' for the strategy tests: one tick either side of the last price.

#include <cstring>

#include "records/KTAPIStruct.h"

inline CKTQuot TacticQuote(const char* contract, double last, double tick, double riseLimit = 0,
                           double fallLimit = 0) {
    CKTQuot q;
    q.ExchangID = '3';
    std::strncpy(q.ContractID, contract, sizeof q.ContractID - 1);
    std::strcpy(q.TradeDate, "20261221");
    std::strcpy(q.GenTime, "09:30:01");
    q.LastPrice = last;
    q.BidPrice1 = last - tick;
    q.BidQty1 = 5;
    q.AskPrice1 = last + tick;
    q.AskQty1 = 7;
    q.RiseLimit = riseLimit;
    q.FallLimit = fallLimit;
    return q;
}
