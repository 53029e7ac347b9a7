/*
 * Translates the terminal's own market, order, trade, trading code and instrument records into the
 * records handed to a user strategy. Each conversion copies field by field, texts through
 * CopyFixedString at the width of the target field, while the small Tactic functions turn
 * exchange, direction, offset and hedge codes into the strategy's codes. Nothing is kept between
 * calls; the store is consulted only to find an exchange that a record leaves empty.
 */
#include "strategy/TacticRecords.h"

#include <cstdio>
#include <cstring>

#include "core/FixedString.h"
#include "core/SystemData.h"

// Without an exchange text, the instrument's own entry in the store decides, and '0' stands for
// unknown. That path returns the first character without the name table, so the store's ExchangeID
// has to be a one-character code already.
char TacticExchangeCode(const char* exchange, const char* instrumentID, CSystemData* store) {
    if (exchange == nullptr || exchange[0] == '\0') {
        if (store == nullptr || instrumentID == nullptr) return '0';
        const CTqxInstrumentField* instrument = store->GetInstrument(instrumentID);
        return instrument != nullptr && instrument->ExchangeID[0] != '\0' ? instrument->ExchangeID[0] : '0';
    }
    // A single character is taken as a code and passed through unchecked. Longer texts must match
    // a name exactly, case included: "DCE" gives '1', "dce" gives '0'.
    if (exchange[1] == '\0') return exchange[0];
    static const struct {
        const char* name;
        char code;
    } kNames[] = {{"SHFE", '3'}, {"CFFEX", '4'}, {"CZCE", '2'}, {"DCE", '1'}};
    for (const auto& n : kNames)
        if (std::strcmp(exchange, n.name) == 0) return n.code;
    return '0';
}

// Any direction other than '0' or '1' gives the zero character, not the digit '0'.
char TacticBsFlag(char direction) {
    return direction == '0' ? '1' : direction == '1' ? '3' : 0;
}

// Not a plain shift: '0' and '1' move up by one, while '3' and '4' stay. Other flags, '2' among
// them, give the zero character.
char TacticEoFlag(char offsetFlag) {
    switch (offsetFlag) {
        case '0': return '1';
        case '1': return '2';
        case '3': return '3';
        case '4': return '4';
        default: return 0;
    }
}

// Unlike the two functions above it has no "unknown" result: whatever is not '1', '3', '4' or '5'
// becomes '2'.
char TacticShFlag(char hedgeFlag) {
    return hedgeFlag == '1' || hedgeFlag == '3' || hedgeFlag == '4' || hedgeFlag == '5' ? hedgeFlag : '2';
}

// Resets the target first, so a caller can reuse one object without values of the previous quote
// staying behind.
void FillKTQuot(CKTQuot& out, const CTqxDepthMarketDataField& q) {
    out = CKTQuot();
    // The quote carries its exchange as one character, made into a text here to suit
    // TacticExchangeCode. '3' comes back as '3'; a zero character makes an empty text and, with no
    // store passed, gives '0'.
    const char exchange[2] = {q.ExchangeID, '\0'};
    out.ExchangID = TacticExchangeCode(exchange);
    CopyFixedString<8>(out.TradeDate, q.TradingDay);
    CopyFixedString<8>(out.GenTime, q.UpdateTime);
    CopyFixedString<80>(out.ContractID, q.InstrumentID);
    out.LastPrice = q.LastPrice;
    out.HighPrice = q.HighestPrice;
    out.LowPrice = q.LowestPrice;
    out.OpenPrice = q.OpenPrice;
    out.ClosePrice = q.ClosePrice;
    out.AvgPrice = q.AveragePrice;
    out.MatchTotQty = q.Volume;
    out.Turnover = q.Turnover;
    // Both open interest figures are cast to int, so they have to fit one; a fraction would be
    // dropped.
    out.InitOpenInterest = static_cast<int>(q.PreOpenInterest);
    out.OpenInterest = static_cast<int>(q.OpenInterest);
    out.ClearPrice = q.SettlementPrice;
    out.LastClearPrice = q.PreSettlementPrice;
    out.LastClose = q.PreClosePrice;
    out.RiseLimit = q.UpperLimitPrice;
    out.FallLimit = q.LowerLimitPrice;
    out.PreDelta = q.PreDelta;
    out.CurrDelta = q.CurrDelta;
    out.BidPrice1 = q.BidPrice1;
    out.BidQty1 = q.BidVolume1;
    out.AskPrice1 = q.AskPrice1;
    out.AskQty1 = q.AskVolume1;
    out.BidPrice2 = q.BidPrice2;
    out.BidQty2 = q.BidVolume2;
    out.AskPrice2 = q.AskPrice2;
    out.AskQty2 = q.AskVolume2;
    out.BidPrice3 = q.BidPrice3;
    out.BidQty3 = q.BidVolume3;
    out.AskPrice3 = q.AskPrice3;
    out.AskQty3 = q.AskVolume3;
    out.BidPrice4 = q.BidPrice4;
    out.BidQty4 = q.BidVolume4;
    out.AskPrice4 = q.AskPrice4;
    out.AskQty4 = q.AskVolume4;
    out.BidPrice5 = q.BidPrice5;
    out.BidQty5 = q.BidVolume5;
    out.AskPrice5 = q.AskPrice5;
    out.AskQty5 = q.AskVolume5;
}

// The store may be null: it serves only to look up the exchange when the order has none, and the
// result is then '0'.
CKTOrder MakeKTOrder(const CTqxOrderField& o, CSystemData* store) {
    CKTOrder out;
    out.ExchangID = TacticExchangeCode(o.ExchangeID, o.InstrumentID, store);
    CopyFixedString<13>(out.AccountID, o.InvestorID);
    CopyFixedString<16>(out.ClientID, o.InvestorID);
    CopyFixedString<20>(out.SysOrderNo, o.OrderSysID);
    CopyFixedString<20>(out.LocalOrderNo, o.OrderRef);
    CopyFixedString<16>(out.TraderNo, o.UserID);
    CopyFixedString<80>(out.ContractID, o.InstrumentID);
    out.BsFlag = TacticBsFlag(o.Direction);
    // Only the first character of each combined flag text is used, so flags of further legs do not
    // reach the strategy.
    out.EoFlag = TacticEoFlag(o.CombOffsetFlag[0]);
    out.ShFlag = TacticShFlag(o.CombHedgeFlag[0]);
    out.Price = o.LimitPrice;
    out.Qty = o.VolumeTotalOriginal;
    out.MinQty = o.MinVolume;
    CopyFixedString<8>(out.OrderTime, o.UpdateTime);
    CopyFixedString<80>(out.ArbiContractID, o.ArbiContractID);
    // These four are the same for every order and say nothing about the one converted.
    out.OrderType = '0';
    out.OrderAttr = '0';
    out.OrderSort = '0';
    out.OrderSrc = '0';
    return out;
}

// LocalOrderNo comes from OrderRef and SysOrderNo from OrderSysID, as in MakeKTOrder, so a trade
// can be matched to its order by either. A trade with direction '1' and offset '1' gets BsFlag '3'
// and EoFlag '2'.
CKTMatch MakeKTMatch(const CTqxTradeField& t, CSystemData* store) {
    CKTMatch out;
    out.ExchangID = TacticExchangeCode(t.ExchangeID, t.InstrumentID, store);
    CopyFixedString<13>(out.AccountID, t.InvestorID);
    CopyFixedString<80>(out.ContractID, t.InstrumentID);
    CopyFixedString<80>(out.MatchNo, t.TradeID);
    CopyFixedString<8>(out.MatchDate, t.TradeDate);
    CopyFixedString<8>(out.MatchTime, t.TradeTime);
    out.Price = t.Price;
    out.Qty = t.Volume;
    CopyFixedString<20>(out.SysOrderNo, t.OrderSysID);
    CopyFixedString<16>(out.TraderNo, t.UserID);
    out.BsFlag = TacticBsFlag(t.Direction);
    out.EoFlag = TacticEoFlag(t.OffsetFlag);
    out.ShFlag = TacticShFlag(t.HedgeFlag);
    CopyFixedString<8>(out.MemberID, t.ParticipantID);
    CopyFixedString<16>(out.ClientID, t.ClientID);
    CopyFixedString<20>(out.LocalOrderNo, t.OrderRef);
    return out;
}

// Takes the order being acted on. Its OrderSysID goes into OrderBatchNo here, where MakeKTOrder
// puts it into SysOrderNo.
CKTOrderAction MakeKTOrderAction(const CTqxOrderField& o, CSystemData* store) {
    CKTOrderAction out;
    out.ExchangID = TacticExchangeCode(o.ExchangeID, o.InstrumentID, store);
    CopyFixedString<8>(out.MemberID, o.ParticipantID);
    CopyFixedString<16>(out.ClientID, o.ClientID);
    CopyFixedString<20>(out.OrderBatchNo, o.OrderSysID);
    CopyFixedString<20>(out.LocalOrderNo, o.OrderRef);
    CopyFixedString<80>(out.ContractID, o.InstrumentID);
    CopyFixedString<16>(out.TraderNo, o.UserID);
    return out;
}

// The exchange is copied as its first character, with neither the name table nor the store lookup,
// so an empty ExchangeID gives the zero character and not '0'.
CKTCltAccountID MakeKTCltAccountID(const CTqxTradingCodeField& code) {
    CKTCltAccountID out;
    out.ExchangID = code.ExchangeID[0];
    CopyFixedString<16>(out.ClientID, code.ClientID);
    CopyFixedString<13>(out.AccountID, code.InvestorID);
    return out;
}

// The margin rate is not read from the instrument: the caller works it out and it is passed on
// unchanged.
CKTFtrContract MakeKTFtrContract(const CTqxInstrumentField& i, double marginRate) {
    CKTFtrContract out;
    out.ExchangID = i.ExchangeID[0];
    // DisplayID is a pointer that may be null, and InstrumentID then takes its place; an empty but
    // non-null DisplayID is still the one used.
    CopyFixedString<80>(out.ContractID, i.DisplayID != nullptr ? i.DisplayID : i.InstrumentID);
    CopyFixedString<40>(out.ContractName, i.InstrumentName);
    CopyFixedString<8>(out.StartTradeDate, i.OpenDate);
    CopyFixedString<8>(out.EndTradeDate, i.ExpireDate);
    CopyFixedString<8>(out.StartDeliveryDate, i.StartDelivDate);
    CopyFixedString<8>(out.EndDeliveryDate, i.EndDelivDate);
    out.Unit = i.VolumeMultiple;
    out.Tick = i.PriceTick;
    out.MaxHand = i.MaxLimitOrderVolume;
    out.MinHand = i.MinLimitOrderVolume;
    out.Status = static_cast<char>(i.InstLifePhase);
    char month[16];
    // Written without a leading zero: 1 gives "1", 12 gives "12". Sixteen characters hold any
    // 32-bit int with its sign and terminating zero.
    std::snprintf(month, sizeof month, "%d", i.DeliveryMonth);
    CopyFixedString<6>(out.DeliveryMonth, month);
    CopyFixedString<20>(out.VarietyID, i.ProductID);
    out.MarginRate = marginRate;
    return out;
}
