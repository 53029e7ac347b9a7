/*
 * Keeps the trading callbacks as a macro list, so that one row can yield whatever code an
 * including source needs. KTAPI_TRADE_CALLBACKS takes four macros, one per argument shape, and
 * expands the fitting one for each row; the signature macros supply the parameter list under fixed
 * names, so a generated body can refer to record, isFirst and isLast by name. CTradeImp gets its
 * forwarding methods this way: NTY(onQuot, CKTQuot) becomes CTradeImp::onQuot(CKTQuot*, bool,
 * bool). The list yields no code until it is expanded with four such macros.
 */
#pragma once
// The trading callbacks that the implementation object passes to the host
// unchanged, one row each, by the shape of their arguments:
//   RSP(name, Record):   (int requestId, CKTRspMsg*, Record*, bool isFirst, bool isLast)
//   PRI(name, Record):   (CKTRspMsg*, Record*, bool isFirst, bool isLast)
//   NTY(name, Record):   (Record*, bool isFirst, bool isLast)
//   IDNTY(name, Record): (int requestId, Record*, bool isFirst, bool isLast)
// The login answer, the arbitrage contract list, the invalid package and the
// connection steps have code of their own. Each row is checked against the
// routes of the package table (api/kernel/catalogue/gen_packages.py --check).

#include "records/KTAPIStruct.h"

// The signature of each shape; name may be qualified.
#define KTAPI_RSP_SIGNATURE(name, Record) \
    int name(int requestId, CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast)
// Has no requestId, so a body generated behind this signature must not name one; that is why this
// shape needs a forwarder of its own and cannot borrow the one for RSP. The parameter order is the
// order in which the callers pass the arguments. isFirst and isLast are both bool, so exchanging
// them here or in a call would still compile and would quietly turn the start of a list into its
// end.
#define KTAPI_PRI_SIGNATURE(name, Record) \
    int name(CKTRspMsg* rspMsg, Record* record, bool isFirst, bool isLast)
// Leaves out the semicolon and the body, so the same text can serve as a declaration or as the
// head of a definition. With CTradeImp::onQuot as name and CKTQuot as Record it gives int
// CTradeImp::onQuot(CKTQuot* record, bool isFirst, bool isLast), and a body may follow directly.
// There is no CKTRspMsg in this shape, so a receiver learns nothing about success or failure
// beyond what the record itself holds.
#define KTAPI_NTY_SIGNATURE(name, Record) int name(Record* record, bool isFirst, bool isLast)
// Used by two rows, onNtyCltPosi and onNtyAccountCap. The shape belongs to the callback and not to
// the record: CKTCltPosi comes without a message here but with one in onRspTraderQryCltPosi. In
// the list below, each row except the last must end in a backslash, and a // comment between rows
// would swallow the rows after it, because continued lines are joined before comments are removed.
// A new row also needs a method of the same name and shape in the host's interface, or the
// forwarder made from it won't compile.
#define KTAPI_IDNTY_SIGNATURE(name, Record) \
    int name(int requestId, Record* record, bool isFirst, bool isLast)

// clang-format off
#define KTAPI_TRADE_CALLBACKS(RSP, PRI, NTY, IDNTY) \
    RSP(onRspTraderLogout, CKTTraderLogoutRsp)                            \
    RSP(onRspTraderPwdUpd, CKTTraderPwdUpdReq)                            \
    RSP(onRspTraderInsertOrders, CKTOrder)                                \
    PRI(onPriRspTraderInsertOrders, CKTOrder)                             \
    NTY(onPriTraderOrdersConfirmation, CKTOrderStatus)                    \
    NTY(onPriNtyTraderMatch, CKTMatch)                                    \
    RSP(onRspTraderCancelOrder, CKTOrderAction)                           \
    PRI(onPriRspTraderCancelOrder, CKTOrderAction)                        \
    RSP(onRspTraderOptExec, CKTOrder)                                     \
    PRI(onPriRspTraderOptExec, CKTOrder)                                  \
    NTY(onPriNtyTraderOptExec, CKTOrder)                                  \
    RSP(onRspTraderCancelOptExec, CKTOrder)                               \
    PRI(onPriRspTraderCancelOptExec, CKTOrder)                            \
    NTY(onPriNtyContractStatus, CKTContractStatus)                        \
    NTY(onPriNtyExchStatus, CKTMktStatus)                                 \
    RSP(onRspQryFtrVariety, CKTFtrVariety)                                \
    RSP(onRspQryOptVariety, CKTOptVariety)                                \
    RSP(onRspQryFtrContract, CKTFtrContract)                              \
    RSP(onRspQryOptContract, CKTOptContract)                              \
    RSP(onRspTraderQryOrder, CKTOrderStatus)                              \
    RSP(onRspTraderQryMatch, CKTMatch)                                    \
    RSP(onRspTraderQryClient, CKTClient)                                  \
    RSP(onRspOptParaQry, CKTOptPara)                                      \
    RSP(onRspQryTraderCredit, CKTTraderCredit)                            \
    RSP(onRspQryArbiRule, CKTArbiRule)                                    \
    RSP(onRspQryMkt, CKTMkt)                                              \
    RSP(onRspQryContractStatus, CKTContractStatus)                        \
    RSP(onRspQryMktStatus, CKTMktStatus)                                  \
    NTY(onQuot, CKTQuot)                                                  \
    NTY(onArbiQuot, CKTArbiQuot)                                          \
    NTY(onPriNtyBulletinBoard, CKTBulletinBoard)                          \
    IDNTY(onNtyCltPosi, CKTCltPosi)                                       \
    IDNTY(onNtyAccountCap, CKTAccountCap)                                 \
    RSP(onRspCltAccountID, CKTCltAccountID)                               \
    RSP(onRspTraderQryCltPosi, CKTCltPosi)                                \
    RSP(onRspTraderQryCap, CKTAccountCap)                                 \
    RSP(onRspMBLQuot, CKTMBLQuotData)                                     \
    RSP(onRspInMoney, CKTInMoney)                                         \
    RSP(onRspInMoneyRcd, CKTInMoney)                                      \
    RSP(onRspSendMessage, CKTSendMessage)                                 \
    NTY(onPriNtyMessage, CKTSendMessage)                                  \
    RSP(onRspQryInstrumentMarginRate, CKTRspInstrumentMarginRate)         \
    RSP(onRspQryInstrumentCommissionRate, CKTRspInstrumentCommissionRate) \
    RSP(onRspSettlementInfoConfirm, CKTTraderPwdUpdReq)                   \
    RSP(onRspQryExchange, CKTTraderPwdUpdReq)                             \
    RSP(onRspQryTradingCode, CKTCltAccountID)                             \
    RSP(onRspQrySettlementInfo, CKTTraderPwdUpdReq)                       \
    RSP(onRspTraderQryCltPosiDetail, CKTCltPosi)                          \
    RSP(onRspCensorConfig, CKTCensorConfigItem)                           \
    RSP(onRspCensorStatus, CKTCensorStatusItem)                           \
    NTY(onDeferDeliveryQuot, CKTDeferDeliveryQuot)                        \
    RSP(onRspUnknown, CKTUnknown)                                         \
    RSP(onRspCustInfo, CKTRspCustInfo)                                    \
    RSP(onRsqLoginCommand, CKTLoginCommand)                               \
    RSP(onRspQryTradeingParams, CKTTradeingParams)                        \
    RSP(onRspQryClientStorage, CKTPosi)                                   \
    RSP(onRspQryDeferFeeRate, CKTDeferFeeRate)                            \
    NTY(onPriNtyDeferFeeRate, CKTDeferFeeRate)                            \
    RSP(onRspQryDeferMidMatch, CKTDeferMidMatch)                          \
    NTY(onPriNtyDeferMidMatch, CKTDeferMidMatch)                          \
    RSP(onRspTraderInsertRFQ, CKTRFQ)                                     \
    NTY(onPriNtyRFQToMM, CKTRFQMM)                                        \
    RSP(onRspTraderInsertRFQOrders, CKTRFQOrder)                          \
    PRI(onPriRspTraderInsertRFQOrders, CKTRFQOrder)                       \
    NTY(onPriNtyTraderRFQConfirmation, CKTRFQOrder)                       \
    RSP(onRspZCESpdApply, CKTSpdApply)                                    \
    PRI(onPriRspZCESpdApply, CKTSpdApply)                                 \
    RSP(onRspQryZCESpdApply, CKTQryRspSpdApply)                           \
    RSP(onRspTraderQryRFQOrder, CKTRFQOrder)                              \
    RSP(onRspTraderCancelRRFQOrders, CKTRFQOrder)                         \
    PRI(onPriRspTraderCancelRRFQOrders, CKTRFQOrder)                      \
    RSP(onRspCombPositionLegDetail, CKTCombPositionLegDetail)
// clang-format on
