#pragma once
// The ordinary trading requests of the dialog stream, one row each: the
// member, its tid and the field that carries the host's record (the record
// type is the field's). Each package also takes its UpMarketID from the
// record's ExchangID wherever the record has that member, and is 0 for the
// records without it. The login and Ready have steps of their own.

#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

// clang-format off
#define KTAPI_TRADE_REQUESTS(X) \
    X(ReqTraderLogout, TID_ReqTraderLogout, CFldTraderLogoutReq)                                           \
    X(ReqTraderPwdUpd, TID_ReqTraderPwdUpd, CFldTraderPwdUpdReq)                                           \
    X(ReqTraderInsertOrders, TID_ReqTraderInsertOrders, CFldOrder)                                         \
    X(ReqTraderCancelOrder, TID_ReqTraderCancelOrder, CFldOrderAction)                                     \
    X(ReqTraderOptExec, TID_ReqTraderOptExec, CFldOrder)                                                   \
    X(ReqTraderCancelOptExec, TID_ReqTraderCancelOptExec, CFldOrder)                                       \
    X(ReqQryFtrVariety, TID_ReqQryFtrVariety, CFldVarietyQryReq)                                           \
    X(ReqQryOptVariety, TID_ReqQryOptVariety, CFldVarietyQryReq)                                           \
    X(ReqQryFtrContract, TID_ReqQryFtrContract, CFldContractQryReq)                                        \
    X(ReqQryOptContract, TID_ReqQryOptContract, CFldContractQryReq)                                        \
    X(ReqQryArbiContract, TID_ReqQryArbiContract, CFldContractQryReq)                                      \
    X(ReqTraderQryOrder, TID_ReqTraderQryOrder, CFldOrderQryReq)                                           \
    X(ReqTraderQryMatch, TID_ReqTraderQryMatch, CFldMatchQryReq)                                           \
    X(ReqTraderQryClient, TID_ReqTraderQryClient, CFldClientQryReq)                                        \
    X(ReqOptParaQry, TID_ReqOptParaQry, CFldQuotQryReq)                                                    \
    X(ReqQryTraderCredit, TID_ReqQryTraderCredit, CFldTraderCreditQryReq)                                  \
    X(ReqQryArbiRule, TID_ReqQryArbiRule, CFldArbiRuleReq)                                                 \
    X(ReqQryMkt, TID_ReqQryMkt, CFldMktQryReq)                                                             \
    X(ReqQryContractStatus, TID_ReqQryContractStatus, CFldContractQryReq)                                  \
    X(ReqQryMktStatus, TID_ReqQryMktStatus, CFldMktStatusQryReq)                                           \
    X(ReqCltAccountID, TID_ReqCltAccountID, CFldCltAccountID)                                              \
    X(ReqTraderQryCltPosi, TID_ReqTraderQryCltPosi, CFldCltPosiQryReq)                                     \
    X(ReqTraderQryCap, TID_ReqTraderQryCap, CFldAccountCapQryReq)                                          \
    X(ReqMBLQuot, TID_ReqMBLQuot, CFldMBLQuotReq)                                                          \
    X(ReqInMoney, TID_ReqInMoney, CFldInMoney)                                                             \
    X(ReqInMoneyRcd, TID_ReqInMoneyRcd, CFldInMoneyRcdReq)                                                 \
    X(ReqSendMessage, TID_ReqSendMessage, CFldSendMessage)                                                 \
    X(ReqQryInstrumentMarginRate, TID_ReqQryInstrumentMarginRate, CFldReqInstrumentMarginRate)             \
    X(ReqQryInstrumentCommissionRate, TID_ReqQryInstrumentCommissionRate, CFldReqInstrumentCommissionRate) \
    X(ReqSettlementInfoConfirm, TID_ReqSettlementInfoConfirm, CFldTraderPwdUpdReq)                         \
    X(ReqQryExchange, TID_ReqQryExchange, CFldTraderPwdUpdReq)                                             \
    X(ReqQryTradingCode, TID_ReqQryTradingCode, CFldCltAccountID)                                          \
    X(ReqQrySettlementInfo, TID_ReqQrySettlementInfo, CFldTraderPwdUpdReq)                                 \
    X(ReqTraderQryCltPosiDetail, TID_ReqTraderQryCltPosiDetail, CFldCltPosiQryReq)                         \
    X(ReqCensorConfig, TID_ReqCensorConfig, CFldCensorConfigItem)                                          \
    X(ReqCensorStatus, TID_ReqCensorStatus, CFldCensorStatusItem)                                          \
    X(ReqCustInfo, TID_ReqCustInfo, CFldReqCustInfo)                                                       \
    X(ReqLoginCommand, TID_ReqLoginCommand, CFldLoginCommand)                                              \
    X(ReqQryTradingParams, TID_ReqQryTradingParams, CFldTradeingParams)                                    \
    X(ReqQryClientStorage, TID_ReqQryClientStorage, CFldClientPosiQryReq)                                  \
    X(ReqQryDeferFeeRate, TID_ReqQryDeferFeeRate, CFldDeferFeeRate)                                        \
    X(ReqQryDeferMidMatch, TID_ReqQryDeferMidMatch, CFldMatchQryReq)                                       \
    X(ReqTraderCancelAllOrder, TID_ReqTraderCancelAllOrder, CFldCancelAllOrders)                           \
    X(ReqTraderInsertRFQ, TID_ReqTraderInsertRFQ, CFldRFQ)                                                 \
    X(ReqTraderInsertRFQOrders, TID_ReqTraderInsertRFQOrders, CFldRFQOrder)                                \
    X(ReqZCESpdApply, TID_ReqZCESpdApply, CFldSpdApply)                                                    \
    X(ReqQryZCESpdApply, TID_ReqQryZCESpdApply, CFldQryReqSpdApply)                                        \
    X(ReqTraderQryRFQOrder, TID_ReqTraderQryRFQOrder, CFldOrderQryReq)                                     \
    X(ReqTraderCancelRFQOrders, TID_ReqTraderCancelRFQOrders, CFldRFQOrder)                                \
    X(ReqCombPositionLegDetail, TID_ReqCombPositionLegDetail, CFldCombPositionLegDetail)
// clang-format on
