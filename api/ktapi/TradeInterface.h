#pragma once

#include "kernel/KernelRecords.h"
#include "ktapi/KTAPIStruct.h"

// Abstract base of the trading implementation object: the operations the
// stream handlers and the facade reach it through. Each request is followed
// by the forwarders of the callbacks that belong to it.
class CTradeInterface {
  public:
    CTradeInterface() = default;
    CTradeInterface(const CTradeInterface&) = delete;
    CTradeInterface& operator=(const CTradeInterface&) = delete;

    virtual int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) = 0;
    virtual int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) = 0;
    virtual int onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqDissemination(int requestId, TDissemination* record) = 0;
    virtual int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) = 0;
    virtual int onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqTraderInsertOrders(int requestId, CKTOrder* record) = 0;
    virtual int onRspTraderInsertOrders(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                        bool isFirst, bool isLast) = 0;
    virtual int onPriRspTraderInsertOrders(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                           bool isLast) = 0;
    virtual int onPriTraderOrdersConfirmation(CKTOrderStatus* record, bool isFirst,
                                              bool isLast) = 0;
    virtual int onPriNtyTraderMatch(CKTMatch* record, bool isFirst, bool isLast) = 0;
    virtual int ReqTraderCancelOrder(int requestId, CKTOrderAction* record) = 0;
    virtual int onRspTraderCancelOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderAction* record,
                                       bool isFirst, bool isLast) = 0;
    virtual int onPriRspTraderCancelOrder(CKTRspMsg* rspMsg, CKTOrderAction* record, bool isFirst,
                                          bool isLast) = 0;
    virtual int ReqTraderOptExec(int requestId, CKTOrder* record) = 0;
    virtual int onRspTraderOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                   bool isLast) = 0;
    virtual int onPriRspTraderOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                      bool isLast) = 0;
    virtual int onPriNtyTraderOptExec(CKTOrder* record, bool isFirst, bool isLast) = 0;
    virtual int ReqTraderCancelOptExec(int requestId, CKTOrder* record) = 0;
    virtual int onRspTraderCancelOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                         bool isFirst, bool isLast) = 0;
    virtual int onPriRspTraderCancelOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                            bool isLast) = 0;
    virtual int onPriNtyContractStatus(CKTContractStatus* record, bool isFirst, bool isLast) = 0;
    virtual int onPriNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) = 0;
    virtual int ReqQryFtrVariety(int requestId, CKTVarietyQryReq* record) = 0;
    virtual int onRspQryFtrVariety(int requestId, CKTRspMsg* rspMsg, CKTFtrVariety* record,
                                   bool isFirst, bool isLast) = 0;
    virtual int ReqQryOptVariety(int requestId, CKTVarietyQryReq* record) = 0;
    virtual int onRspQryOptVariety(int requestId, CKTRspMsg* rspMsg, CKTOptVariety* record,
                                   bool isFirst, bool isLast) = 0;
    virtual int ReqQryFtrContract(int requestId, CKTContractQryReq* record) = 0;
    virtual int onRspQryFtrContract(int requestId, CKTRspMsg* rspMsg, CKTFtrContract* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqQryOptContract(int requestId, CKTContractQryReq* record) = 0;
    virtual int onRspQryOptContract(int requestId, CKTRspMsg* rspMsg, CKTOptContract* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqQryArbiContract(int requestId, CKTContractQryReq* record) = 0;
    virtual int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                                     CKTArbiLeg* leg, bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryOrder(int requestId, CKTOrderQryReq* record) = 0;
    virtual int onRspTraderQryOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderStatus* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryMatch(int requestId, CKTMatchQryReq* record) = 0;
    virtual int onRspTraderQryMatch(int requestId, CKTRspMsg* rspMsg, CKTMatch* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryClient(int requestId, CKTClientQryReq* record) = 0;
    virtual int onRspTraderQryClient(int requestId, CKTRspMsg* rspMsg, CKTClient* record,
                                     bool isFirst, bool isLast) = 0;
    virtual int ReqOptParaQry(int requestId, CKTQuotQryReq* record) = 0;
    virtual int onRspOptParaQry(int requestId, CKTRspMsg* rspMsg, CKTOptPara* record, bool isFirst,
                                bool isLast) = 0;
    virtual int ReqQryTraderCredit(int requestId, CKTTraderCreditQryReq* record) = 0;
    virtual int onRspQryTraderCredit(int requestId, CKTRspMsg* rspMsg, CKTTraderCredit* record,
                                     bool isFirst, bool isLast) = 0;
    virtual int ReqQryArbiRule(int requestId, CKTArbiRuleReq* record) = 0;
    virtual int onRspQryArbiRule(int requestId, CKTRspMsg* rspMsg, CKTArbiRule* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int ReqQryMkt(int requestId, CKTMktQryReq* record) = 0;
    virtual int onRspQryMkt(int requestId, CKTRspMsg* rspMsg, CKTMkt* record, bool isFirst,
                            bool isLast) = 0;
    virtual int ReqQryContractStatus(int requestId, CKTContractQryReq* record) = 0;
    virtual int onRspQryContractStatus(int requestId, CKTRspMsg* rspMsg, CKTContractStatus* record,
                                       bool isFirst, bool isLast) = 0;
    virtual int ReqQryMktStatus(int requestId, CKTMktStatusQryReq* record) = 0;
    virtual int onRspQryMktStatus(int requestId, CKTRspMsg* rspMsg, CKTMktStatus* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int onQuot(CKTQuot* record, bool isFirst, bool isLast) = 0;
    virtual int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) = 0;
    virtual int onPriNtyBulletinBoard(CKTBulletinBoard* record, bool isFirst, bool isLast) = 0;
    virtual int onNtyCltPosi(int requestId, CKTCltPosi* record, bool isFirst, bool isLast) = 0;
    virtual int onNtyAccountCap(int requestId, CKTAccountCap* record, bool isFirst,
                                bool isLast) = 0;
    virtual int ReqCltAccountID(int requestId, CKTCltAccountID* record) = 0;
    virtual int onRspCltAccountID(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryCltPosi(int requestId, CKTCltPosiQryReq* record) = 0;
    virtual int onRspTraderQryCltPosi(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                      bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryCap(int requestId, CKTAccountCapQryReq* record) = 0;
    virtual int onRspTraderQryCap(int requestId, CKTRspMsg* rspMsg, CKTAccountCap* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqMBLQuot(int requestId, CKTMBLQuotReq* record) = 0;
    virtual int onRspMBLQuot(int requestId, CKTRspMsg* rspMsg, CKTMBLQuotData* record, bool isFirst,
                             bool isLast) = 0;
    virtual int ReqInMoney(int requestId, CKTInMoney* record) = 0;
    virtual int onRspInMoney(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                             bool isLast) = 0;
    virtual int ReqInMoneyRcd(int requestId, CKTInMoneyRcdReq* record) = 0;
    virtual int onRspInMoneyRcd(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                                bool isLast) = 0;
    virtual int ReqSendMessage(int requestId, CKTSendMessage* record) = 0;
    virtual int onRspSendMessage(int requestId, CKTRspMsg* rspMsg, CKTSendMessage* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int onPriNtyMessage(CKTSendMessage* record, bool isFirst, bool isLast) = 0;
    virtual int ReqQryInstrumentMarginRate(int requestId, CKTReqInstrumentMarginRate* record) = 0;
    virtual int onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rspMsg,
                                             CKTRspInstrumentMarginRate* record, bool isFirst,
                                             bool isLast) = 0;
    virtual int ReqQryInstrumentCommissionRate(int requestId,
                                               CKTReqInstrumentCommissionRate* record) = 0;
    virtual int onRspQryInstrumentCommissionRate(int requestId, CKTRspMsg* rspMsg,
                                                 CKTRspInstrumentCommissionRate* record,
                                                 bool isFirst, bool isLast) = 0;
    virtual int ReqSettlementInfoConfirm(int requestId, CKTTraderPwdUpdReq* record) = 0;
    virtual int onRspSettlementInfoConfirm(int requestId, CKTRspMsg* rspMsg,
                                           CKTTraderPwdUpdReq* record, bool isFirst,
                                           bool isLast) = 0;
    virtual int ReqQryExchange(int requestId, CKTTraderPwdUpdReq* record) = 0;
    virtual int onRspQryExchange(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int ReqQryTradingCode(int requestId, CKTCltAccountID* record) = 0;
    virtual int onRspQryTradingCode(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqQrySettlementInfo(int requestId, CKTTraderPwdUpdReq* record) = 0;
    virtual int onRspQrySettlementInfo(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                       bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryCltPosiDetail(int requestId, CKTCltPosiQryReq* record) = 0;
    virtual int onRspTraderQryCltPosiDetail(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                            bool isFirst, bool isLast) = 0;
    virtual int ReqCensorConfig(int requestId, CKTCensorConfigItem* record) = 0;
    virtual int onRspCensorConfig(int requestId, CKTRspMsg* rspMsg, CKTCensorConfigItem* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqCensorStatus(int requestId, CKTCensorStatusItem* record) = 0;
    virtual int onRspCensorStatus(int requestId, CKTRspMsg* rspMsg, CKTCensorStatusItem* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) = 0;
    virtual int onRspUnknown(int requestId, CKTRspMsg* rspMsg, CKTUnknown* record, bool isFirst,
                             bool isLast) = 0;
    virtual int ReqCustInfo(int requestId, CKTReqCustInfo* record) = 0;
    virtual int onRspCustInfo(int requestId, CKTRspMsg* rspMsg, CKTRspCustInfo* record,
                              bool isFirst, bool isLast) = 0;
    virtual int ReqLoginCommand(int requestId, CKTLoginCommand* record) = 0;
    virtual int onRsqLoginCommand(int requestId, CKTRspMsg* rspMsg, CKTLoginCommand* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqQryTradingParams(int requestId, CKTTradeingParams* record) = 0;
    virtual int onRspQryTradeingParams(int requestId, CKTRspMsg* rspMsg, CKTTradeingParams* record,
                                       bool isFirst, bool isLast) = 0;
    virtual int ReqQryClientStorage(int requestId, CKTClientPosiQryReq* record) = 0;
    virtual int onRspQryClientStorage(int requestId, CKTRspMsg* rspMsg, CKTPosi* record,
                                      bool isFirst, bool isLast) = 0;
    virtual int ReqQryDeferFeeRate(int requestId, CKTDeferFeeRate* record) = 0;
    virtual int onRspQryDeferFeeRate(int requestId, CKTRspMsg* rspMsg, CKTDeferFeeRate* record,
                                     bool isFirst, bool isLast) = 0;
    virtual int onPriNtyDeferFeeRate(CKTDeferFeeRate* record, bool isFirst, bool isLast) = 0;
    virtual int ReqQryDeferMidMatch(int requestId, CKTMatchQryReq* record) = 0;
    virtual int onRspQryDeferMidMatch(int requestId, CKTRspMsg* rspMsg, CKTDeferMidMatch* record,
                                      bool isFirst, bool isLast) = 0;
    virtual int onPriNtyDeferMidMatch(CKTDeferMidMatch* record, bool isFirst, bool isLast) = 0;
    virtual int ReqTraderCancelAllOrder(int requestId, CKTCancelAllOrders* record) = 0;
    virtual int ReqTraderInsertRFQ(int requestId, CKTRFQ* record) = 0;
    virtual int onRspTraderInsertRFQ(int requestId, CKTRspMsg* rspMsg, CKTRFQ* record, bool isFirst,
                                     bool isLast) = 0;
    virtual int onPriNtyRFQToMM(CKTRFQMM* record, bool isFirst, bool isLast) = 0;
    virtual int ReqTraderInsertRFQOrders(int requestId, CKTRFQOrder* record) = 0;
    virtual int onRspTraderInsertRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                           bool isFirst, bool isLast) = 0;
    virtual int onPriRspTraderInsertRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                              bool isLast) = 0;
    virtual int onPriNtyTraderRFQConfirmation(CKTRFQOrder* record, bool isFirst, bool isLast) = 0;
    virtual int ReqZCESpdApply(int requestId, CKTSpdApply* record) = 0;
    virtual int onRspZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTSpdApply* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int onPriRspZCESpdApply(CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                                    bool isLast) = 0;
    virtual int ReqQryZCESpdApply(int requestId, CKTQryReqSpdApply* record) = 0;
    virtual int onRspQryZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTQryRspSpdApply* record,
                                    bool isFirst, bool isLast) = 0;
    virtual int ReqTraderQryRFQOrder(int requestId, CKTOrderQryReq* record) = 0;
    virtual int onRspTraderQryRFQOrder(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                       bool isFirst, bool isLast) = 0;
    virtual int ReqTraderCancelRFQOrders(int requestId, CKTRFQOrder* record) = 0;
    virtual int onRspTraderCancelRRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                            bool isFirst, bool isLast) = 0;
    virtual int onPriRspTraderCancelRRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                               bool isLast) = 0;
    virtual int ReqCombPositionLegDetail(int requestId, CKTCombPositionLegDetail* record) = 0;
    virtual int onRspCombPositionLegDetail(int requestId, CKTRspMsg* rspMsg,
                                           CKTCombPositionLegDetail* record, bool isFirst,
                                           bool isLast) = 0;
    virtual int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                 unsigned short fieldCount, unsigned short bodyLength,
                                 char* body) = 0;
    virtual void onConnect() = 0;
    virtual void onChannelLost(char* reason) = 0;

    virtual ~CTradeInterface() = default;
};
