#pragma once
// The terminal's own records. The library records live only for the duration of a callback,
// so everything the terminal keeps is copied into these. Texts are terminated, and a text
// member of N bytes holds at most N - 1 characters. A text is GBK as the front sent it unless
// its type is Utf8Chars or CMsgText: those hold UTF-8, converted once where a front's text
// enters them.
// Every member starts zeroed, so a freshly constructed record is the "zero-filled" record the
// converters start from.

#include <cstddef>
#include <ctime>
#include <string>

#include "core/Clock.h"
#include "core/InvestorPositionField.h"
#include "core/MsgText.h"

// A text member that holds UTF-8 (texts of our own, or a front's text converted on entry).
template <std::size_t N>
using Utf8Chars = char[N];

// Message levels and types of TMsgInfo.
enum : int {
    MSG_LEVEL_NORMAL = 0,
    MSG_LEVEL_WARNING = 1,
    MSG_LEVEL_ERROR = 2,
    MSG_LEVEL_SEVERE = 3,
};

enum : int {
    MSG_TYPE_SYSTEM = 0,
    MSG_TYPE_NOTICE = 1,
    MSG_TYPE_ORDER = 2,
    MSG_TYPE_ARBITRAGE = 3,
    MSG_TYPE_LOG = 4,
};

// One instrument. Options use the last two members; for futures they stay null and 0.
struct CTqxInstrumentField {
    char InstrumentID[81]{};  // exchange instrument id
    char ExchangeID[9]{};
    char InstrumentName[21]{};
    char ProductID[31]{};
    const char* DisplayID{};  // own InstrumentID or the store's rewritten id
    int DeliveryMonth{};      // yyyymm
    int MaxLimitOrderVolume{};
    int MinLimitOrderVolume{};
    int VolumeMultiple{};
    double PriceTick{};
    char CreateDate[9]{};
    char OpenDate[9]{};
    char ExpireDate[9]{};
    char StartDelivDate[9]{};
    char EndDelivDate[9]{};
    int InstLifePhase{};
    const char* PriceFormat{};  // printf format chosen from PriceTick
    char MktID[11]{};
    char OptionsType{};               // 'C' call, other non-zero put, 0 futures
    const char* UnderlyingInstrID{};  // option series id, owned by the store
    double StrikePrice{};
};

// Quote snapshot of one instrument.
struct CTqxDepthMarketDataField {
    char TradingDay[9]{};
    char InstrumentID[81]{};  // display instrument id
    const char* ExchangeInstID{};
    char ExchangeID{};
    char InstrumentName[31]{};
    double LastPrice{};
    double PreSettlementPrice{};
    double PreClosePrice{};
    double PreOpenInterest{};
    double OpenPrice{};
    double HighestPrice{};
    double LowestPrice{};
    int Volume{};
    double Turnover{};
    double OpenInterest{};
    double ClosePrice{};
    double SettlementPrice{};
    double UpperLimitPrice{};
    double LowerLimitPrice{};
    double PreDelta{};
    double CurrDelta{};
    char UpdateTime[9]{};
    int TID{};
    double BidPrice1{};
    int BidVolume1{};
    double AskPrice1{};
    int AskVolume1{};
    double BidPrice2{};
    int BidVolume2{};
    double AskPrice2{};
    int AskVolume2{};
    double BidPrice3{};
    int BidVolume3{};
    double AskPrice3{};
    int AskVolume3{};
    double BidPrice4{};
    int BidVolume4{};
    double AskPrice4{};
    int AskVolume4{};
    double BidPrice5{};
    int BidVolume5{};
    double AskPrice5{};
    int AskVolume5{};
    double AveragePrice{};
};

// An order request handed to the store.
struct CTqxInputOrderField {
    char BrokerID[11]{};
    char InvestorID[13]{};
    char InstrumentID[81]{};  // display instrument id
    char OrderRef[21]{};
    char UserID[16]{};
    char OrderPriceType{};
    char Direction{};
    int VolumeTotalOriginal{};
    double LimitPrice{};
    char CombOffsetFlag[5]{};
    char CombHedgeFlag[5]{};
    char TimeCondition{};
    char GTDDate[9]{};
    char VolumeCondition{};
    int IsAutoSuspend{};
    int RequestID{};
    int CallerTag{};
    char ClientID[17]{};
    int ArbitrageID{};  // 0 for manual orders
    char CustTacticID[81]{};
};

// One order as the store keeps it.
struct CTqxOrderField {
    char BrokerID[11]{};
    char InvestorID[13]{};
    char InstrumentID[81]{};
    char UserID[16]{};
    char OrderRef[21]{};
    char OrderLocalID[21]{};
    char OrderSysID[21]{};
    double LimitPrice{};
    int VolumeTotalOriginal{};
    char ExchangeID[9]{};
    char Direction{};
    char ParticipantID[11]{};
    char ClientID[17]{};
    char TraderID[21]{};
    char TradingDay[9]{};
    char GTDDate[9]{};
    char CombOffsetFlag[5]{};
    char CombHedgeFlag[5]{};
    char OrderPriceType{};
    char TimeCondition{};
    char VolumeCondition{};
    char ContingentCondition{};
    char ForceCloseReason{};
    int IsAutoSuspend{};
    int MinVolume{};
    double StopPrice{};
    int RequestID{};
    int TradedVolume{};
    int VolumeTotal{};
    char OrderSource{};
    char OrderSubmitStatus{};
    char OrderStatus{};
    char OrderType{};
    char InsertTime[9]{};
    char UpdateTime[9]{};
    char CancelTime[9]{};  // local time the cancel took the order off the book
    Utf8Chars<81> StatusMsg{};
    int FrontID{};
    int SessionID{};
    char UserProductInfo[11]{};
    int CallerTag{};
    double TradeTurnover{};
    unsigned int QueueTick{};  // millisecond tick of entering the automatic-cancel queue
    int ArbitrageID{};
    char ArbiContractID[81]{};
};

// A trading or quote login request.
struct CTqxReqUserLoginField {
    char BrokerID[11]{};
    char UserID[16]{};
    char Password[41]{};
};

// A password change of the trading or the quote account.
struct CTqxUserPasswordUpdateField {
    char BrokerID[11]{};
    char UserID[16]{};
    char OldPassword[41]{};
    char NewPassword[41]{};
};

// A cancel request handed to the store.
struct CTqxInputOrderActionField {
    char BrokerID[11]{};
    char InvestorID[13]{};
    int RequestID{};
    int FrontID{};
    int SessionID{};
    double LimitPrice{};
    char OrderRef[21]{};
    char ExchangeID[9]{};
    char OrderSysID[21]{};
    char ActionFlag{};
    char UserID[16]{};
    char InstrumentID[81]{};
};

// One trade.
struct CTqxTradeField {
    char BrokerID[11]{};
    char InvestorID[13]{};
    char InstrumentID[81]{};
    char UserID[16]{};
    char OrderRef[21]{};
    char OrderLocalID[21]{};
    char OrderSysID[21]{};
    double Price{};
    int Volume{};
    char ExchangeID[9]{};
    char Direction{};
    char ParticipantID[11]{};
    char ClientID[17]{};
    char TraderID[21]{};
    char TradingDay[9]{};
    char TradeID[81]{};
    char OffsetFlag{};
    char HedgeFlag{};
    char TradeDate[9]{};
    char TradeTime[9]{};
    char TradeType{};
    char TradeSource{};
};

struct CTqxTradingCodeField {
    char InvestorID[13]{};
    char ExchangeID[9]{};
    char ClientID[17]{};
};

// Trading state of an instrument, or of a whole exchange when InstrumentID is empty.
struct CTqxInstrumentStatusField {
    char ExchangeID[9]{};
    char MktID[81]{};
    char InstrumentID[81]{};
    char InstrumentStatus{};
    char EnterTime[9]{};
    char EnterReason{};
    int TradingSegmentSN{};
};

struct CTqxExchangeField {
    char ExchangeID[9]{};
    char ExchangeName[31]{};
};

struct CTqxInvestorField {
    char InvestorID[13]{};
    char BrokerID[11]{};
    char InvestorName[81]{};
    char IdentifiedCardType{};    // exchange code of the client record
    char IdentifiedCardNo[51]{};  // first character: client property code
    int IsActive{};
};

// Funds of one account.
struct CTqxTradingAccountField {
    char BrokerID[11]{};
    char AccountID[13]{};
    double PreBalance{};
    double PreMargin{};
    double Interest{};
    double Deposit{};
    double Withdraw{};
    double FrozenMargin{};
    double FrozenCash{};
    double FrozenCommission{};
    double CurrMargin{};
    double Commission{};
    double CloseProfit{};
    double PositionProfit{};
    double Balance{};
    double Available{};
    char TradingDay[9]{};
    double GetRoyalty{};
    double PutRoyalty{};
};

struct TInstrumentMarginRate {
    std::string InstrumentID;
    char RangeCode{'3'};
    std::string BrokerID;
    std::string InvestorID;
    char HedgeFlag{};
    double LongMarginRatioByMoney{};
    double LongMarginRatioByVolume{};
    double ShortMarginRatioByMoney{};
    double ShortMarginRatioByVolume{};
    int IsRelative{};
    std::string TradingDay;
};

// Progress of one opening order, keyed by its exchange order number.
struct TOrderVolume {
    int VolumeTotalOriginal{};
    int TradedVolume{};
    double Turnover{};
    char OrderSysID[21]{};
};

// One row of the trade summary; the texts belong to the row's first trade.
struct TTradeSummary {
    char Direction{};
    char HedgeFlag{};
    const char* InvestorID{};
    const char* InstrumentID{};
    const char* UserID{};
    const char* ClientID{};
    const char* ExchangeName{};
    int OpenVolume{};
    int CloseVolume{};
    double OpenAvgPrice{};
    double CloseAvgPrice{};
};

// A request for quote sent by this terminal: the library's request members, then the text of
// the last send result or answer.
struct TRFQRecord {
    char ExchangID{};
    char ClientID[17]{};
    char MemberID[9]{};
    char TraderNo[17]{};
    char LocalRFQNo[21]{};
    char ContractID[81]{};
    char RFQSrc{};
    char BsFlag{};
    char ErrorMsg[81]{};
};

// A two-sided quote or quote answer: the library's quote-order members, then the last error.
struct TRFQOrderRecord {
    char ExchangID{};
    char AccountID[14]{};
    char SysOrderNo[21]{};
    char BSysOrderNo[21]{};
    char SSysOrderNo[21]{};
    char LocalOrderNo[21]{};
    char BLocalOrderNo[21]{};
    char SLocalOrderNo[21]{};
    char RFQNoOrderNo[21]{};
    char TraderNo[17]{};
    char MemberID[9]{};
    char ClientID[17]{};
    char ContractID[81]{};
    char BEoFlag{};
    char SEoFlag{};
    double BPrice{};
    double SPrice{};
    int BQty{};
    int SQty{};
    int StayTime{};
    char ShFlag{};
    double StopPrice{};
    char OrderType{};
    char OrderAttr{};
    char MatchSession{};
    char ValidThrough[9]{};
    char OrderTime[9]{};
    char OrderSort{};
    char OrderSrc{};
    char IsMktMk{};
    char ClearAccountNo[14]{};
    char TradeType{};
    char CmbType{};
    char OrderStatus{};
    int BMatchQty{};
    int SMatchQty{};
    int BQtyRemain{};
    int SQtyRemain{};
    char MsgRef[7]{};
    int ErrorID{};
    char ErrorMsg[81]{};
};

// A request for quote from the market, numbered from 0 in order of arrival.
struct TRFQNotice {
    char ExchangID{};
    char ContractID[81]{};
    char RFQID[21]{};
    char Time[13]{};
    char RFQSrc{};
    char BsFlag{};
    int SeqNo{};
};

// One entry of the message log.
struct TMsgInfo {
    std::time_t Time{GetClock().Now()};  // local time, one-second resolution
    int Level{MSG_LEVEL_NORMAL};
    int Type{MSG_TYPE_LOG};
    int RequestID{};
    int ErrorID{};
    CMsgText Text;
};

// Automatic stop-profit settings of one instrument.
struct TStopProfitParam {
    char Running{};
    char InstrumentID[81]{};
    int StopProfitType{};
    int StopProfitPriceType{};
    int TrigerPriceType{};
    int OrderPriceType{};
    int FixedTick{};
    int MoveTick{};
    int StopTick{};
    int SendTick{};
};
