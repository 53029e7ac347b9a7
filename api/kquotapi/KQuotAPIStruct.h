// Records exchanged with the quote library. The two libraries share their
// records (login, response message, quotes), so there is one definition of
// each, in the trading library's header.
#ifndef KQUOTAPI_KQUOTAPISTRUCT_H
#define KQUOTAPI_KQUOTAPISTRUCT_H

#include "records/KTAPIStruct.h"

// Bits of the change mask passed to CKQuotAPI::OnQuotIncrement: which members of
// the quote the express datagram carried. Members not marked are zero.
enum : unsigned {
    QUOT_CHG_GenTime = 0x2,
    QUOT_CHG_ContractID = 0x10,
    // TradeDate, LastClearPrice, LastClose, InitOpenInterest, PreDelta
    QUOT_CHG_PreDay = 0x20,
    // OpenPrice, HighPrice, LowPrice, ClosePrice, RiseLimit, FallLimit, ClearPrice, CurrDelta
    QUOT_CHG_DayPrices = 0x200,
    QUOT_CHG_LastPrice = 0x80000,
    QUOT_CHG_MatchTotQty = 0x100000,
    QUOT_CHG_Turnover = 0x200000,
    QUOT_CHG_OpenInterest = 0x400000,
    QUOT_CHG_BidPrice1 = 0x800000,
    QUOT_CHG_BidQty1 = 0x1000000,
    QUOT_CHG_AskPrice1 = 0x2000000,
    QUOT_CHG_AskQty1 = 0x4000000,
};

#endif
