#pragma once

#include <cstddef>

#include "ktapi/ConnectionCore.h"
#include "ktapi/TradeInterface.h"

class CKTAPI;

// The implementation object behind one CKTAPI: the connection core with the
// trading handlers, the request path and the forwarders to the host's
// callbacks.
class CTradeImp : public CTradeInterface, public CConnectionCore {
  public:
    static constexpr const char* kLibraryVersion = "4.7.0.720";
    static constexpr const char* kAppVersion = "4.2";
    static constexpr int kTextLength = 21;

    CTradeImp();
    ~CTradeImp() override;

    void SetFacade(CKTAPI* facade) { m_pFacade = facade; }

    int Ready(int privateResume, int marketResume);

    // Local address and hardware address of a connected socket. Always 0; a
    // text that cannot be read is left as it was.
    static int GetLocalAddress(int socket, char* macText, char* localIp);

    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record, bool isFirst,
                         bool isLast) override;
    int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) override;
    int onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                          bool isFirst, bool isLast) override;
    int ReqDissemination(int requestId, TDissemination* record) override;
    int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) override;
    int onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                          bool isFirst, bool isLast) override;
    int ReqTraderInsertOrders(int requestId, CKTOrder* record) override;
    int onRspTraderInsertOrders(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                bool isLast) override;
    int onPriRspTraderInsertOrders(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                   bool isLast) override;
    int onPriTraderOrdersConfirmation(CKTOrderStatus* record, bool isFirst, bool isLast) override;
    int onPriNtyTraderMatch(CKTMatch* record, bool isFirst, bool isLast) override;
    int ReqTraderCancelOrder(int requestId, CKTOrderAction* record) override;
    int onRspTraderCancelOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderAction* record,
                               bool isFirst, bool isLast) override;
    int onPriRspTraderCancelOrder(CKTRspMsg* rspMsg, CKTOrderAction* record, bool isFirst,
                                  bool isLast) override;
    int ReqTraderOptExec(int requestId, CKTOrder* record) override;
    int onRspTraderOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                           bool isLast) override;
    int onPriRspTraderOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                              bool isLast) override;
    int onPriNtyTraderOptExec(CKTOrder* record, bool isFirst, bool isLast) override;
    int ReqTraderCancelOptExec(int requestId, CKTOrder* record) override;
    int onRspTraderCancelOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                 bool isLast) override;
    int onPriRspTraderCancelOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                    bool isLast) override;
    int onPriNtyContractStatus(CKTContractStatus* record, bool isFirst, bool isLast) override;
    int onPriNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) override;
    int ReqQryFtrVariety(int requestId, CKTVarietyQryReq* record) override;
    int onRspQryFtrVariety(int requestId, CKTRspMsg* rspMsg, CKTFtrVariety* record, bool isFirst,
                           bool isLast) override;
    int ReqQryOptVariety(int requestId, CKTVarietyQryReq* record) override;
    int onRspQryOptVariety(int requestId, CKTRspMsg* rspMsg, CKTOptVariety* record, bool isFirst,
                           bool isLast) override;
    int ReqQryFtrContract(int requestId, CKTContractQryReq* record) override;
    int onRspQryFtrContract(int requestId, CKTRspMsg* rspMsg, CKTFtrContract* record, bool isFirst,
                            bool isLast) override;
    int ReqQryOptContract(int requestId, CKTContractQryReq* record) override;
    int onRspQryOptContract(int requestId, CKTRspMsg* rspMsg, CKTOptContract* record, bool isFirst,
                            bool isLast) override;
    int ReqQryArbiContract(int requestId, CKTContractQryReq* record) override;
    int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                             CKTArbiLeg* leg, bool isFirst, bool isLast) override;
    int ReqTraderQryOrder(int requestId, CKTOrderQryReq* record) override;
    int onRspTraderQryOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderStatus* record, bool isFirst,
                            bool isLast) override;
    int ReqTraderQryMatch(int requestId, CKTMatchQryReq* record) override;
    int onRspTraderQryMatch(int requestId, CKTRspMsg* rspMsg, CKTMatch* record, bool isFirst,
                            bool isLast) override;
    int ReqTraderQryClient(int requestId, CKTClientQryReq* record) override;
    int onRspTraderQryClient(int requestId, CKTRspMsg* rspMsg, CKTClient* record, bool isFirst,
                             bool isLast) override;
    int ReqOptParaQry(int requestId, CKTQuotQryReq* record) override;
    int onRspOptParaQry(int requestId, CKTRspMsg* rspMsg, CKTOptPara* record, bool isFirst,
                        bool isLast) override;
    int ReqQryTraderCredit(int requestId, CKTTraderCreditQryReq* record) override;
    int onRspQryTraderCredit(int requestId, CKTRspMsg* rspMsg, CKTTraderCredit* record,
                             bool isFirst, bool isLast) override;
    int ReqQryArbiRule(int requestId, CKTArbiRuleReq* record) override;
    int onRspQryArbiRule(int requestId, CKTRspMsg* rspMsg, CKTArbiRule* record, bool isFirst,
                         bool isLast) override;
    int ReqQryMkt(int requestId, CKTMktQryReq* record) override;
    int onRspQryMkt(int requestId, CKTRspMsg* rspMsg, CKTMkt* record, bool isFirst,
                    bool isLast) override;
    int ReqQryContractStatus(int requestId, CKTContractQryReq* record) override;
    int onRspQryContractStatus(int requestId, CKTRspMsg* rspMsg, CKTContractStatus* record,
                               bool isFirst, bool isLast) override;
    int ReqQryMktStatus(int requestId, CKTMktStatusQryReq* record) override;
    int onRspQryMktStatus(int requestId, CKTRspMsg* rspMsg, CKTMktStatus* record, bool isFirst,
                          bool isLast) override;
    int onQuot(CKTQuot* record, bool isFirst, bool isLast) override;
    int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) override;
    int onPriNtyBulletinBoard(CKTBulletinBoard* record, bool isFirst, bool isLast) override;
    int onNtyCltPosi(int requestId, CKTCltPosi* record, bool isFirst, bool isLast) override;
    int onNtyAccountCap(int requestId, CKTAccountCap* record, bool isFirst, bool isLast) override;
    int ReqCltAccountID(int requestId, CKTCltAccountID* record) override;
    int onRspCltAccountID(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record, bool isFirst,
                          bool isLast) override;
    int ReqTraderQryCltPosi(int requestId, CKTCltPosiQryReq* record) override;
    int onRspTraderQryCltPosi(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record, bool isFirst,
                              bool isLast) override;
    int ReqTraderQryCap(int requestId, CKTAccountCapQryReq* record) override;
    int onRspTraderQryCap(int requestId, CKTRspMsg* rspMsg, CKTAccountCap* record, bool isFirst,
                          bool isLast) override;
    int ReqMBLQuot(int requestId, CKTMBLQuotReq* record) override;
    int onRspMBLQuot(int requestId, CKTRspMsg* rspMsg, CKTMBLQuotData* record, bool isFirst,
                     bool isLast) override;
    int ReqInMoney(int requestId, CKTInMoney* record) override;
    int onRspInMoney(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                     bool isLast) override;
    int ReqInMoneyRcd(int requestId, CKTInMoneyRcdReq* record) override;
    int onRspInMoneyRcd(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                        bool isLast) override;
    int ReqSendMessage(int requestId, CKTSendMessage* record) override;
    int onRspSendMessage(int requestId, CKTRspMsg* rspMsg, CKTSendMessage* record, bool isFirst,
                         bool isLast) override;
    int onPriNtyMessage(CKTSendMessage* record, bool isFirst, bool isLast) override;
    int ReqQryInstrumentMarginRate(int requestId, CKTReqInstrumentMarginRate* record) override;
    int onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rspMsg,
                                     CKTRspInstrumentMarginRate* record, bool isFirst,
                                     bool isLast) override;
    int ReqQryInstrumentCommissionRate(int requestId,
                                       CKTReqInstrumentCommissionRate* record) override;
    int onRspQryInstrumentCommissionRate(int requestId, CKTRspMsg* rspMsg,
                                         CKTRspInstrumentCommissionRate* record, bool isFirst,
                                         bool isLast) override;
    int ReqSettlementInfoConfirm(int requestId, CKTTraderPwdUpdReq* record) override;
    int onRspSettlementInfoConfirm(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                   bool isFirst, bool isLast) override;
    int ReqQryExchange(int requestId, CKTTraderPwdUpdReq* record) override;
    int onRspQryExchange(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record, bool isFirst,
                         bool isLast) override;
    int ReqQryTradingCode(int requestId, CKTCltAccountID* record) override;
    int onRspQryTradingCode(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record, bool isFirst,
                            bool isLast) override;
    int ReqQrySettlementInfo(int requestId, CKTTraderPwdUpdReq* record) override;
    int onRspQrySettlementInfo(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                               bool isFirst, bool isLast) override;
    int ReqTraderQryCltPosiDetail(int requestId, CKTCltPosiQryReq* record) override;
    int onRspTraderQryCltPosiDetail(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                    bool isFirst, bool isLast) override;
    int ReqCensorConfig(int requestId, CKTCensorConfigItem* record) override;
    int onRspCensorConfig(int requestId, CKTRspMsg* rspMsg, CKTCensorConfigItem* record,
                          bool isFirst, bool isLast) override;
    int ReqCensorStatus(int requestId, CKTCensorStatusItem* record) override;
    int onRspCensorStatus(int requestId, CKTRspMsg* rspMsg, CKTCensorStatusItem* record,
                          bool isFirst, bool isLast) override;
    int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) override;
    int onRspUnknown(int requestId, CKTRspMsg* rspMsg, CKTUnknown* record, bool isFirst,
                     bool isLast) override;
    int ReqCustInfo(int requestId, CKTReqCustInfo* record) override;
    int onRspCustInfo(int requestId, CKTRspMsg* rspMsg, CKTRspCustInfo* record, bool isFirst,
                      bool isLast) override;
    int ReqLoginCommand(int requestId, CKTLoginCommand* record) override;
    int onRsqLoginCommand(int requestId, CKTRspMsg* rspMsg, CKTLoginCommand* record, bool isFirst,
                          bool isLast) override;
    int ReqQryTradingParams(int requestId, CKTTradeingParams* record) override;
    int onRspQryTradeingParams(int requestId, CKTRspMsg* rspMsg, CKTTradeingParams* record,
                               bool isFirst, bool isLast) override;
    int ReqQryClientStorage(int requestId, CKTClientPosiQryReq* record) override;
    int onRspQryClientStorage(int requestId, CKTRspMsg* rspMsg, CKTPosi* record, bool isFirst,
                              bool isLast) override;
    int ReqQryDeferFeeRate(int requestId, CKTDeferFeeRate* record) override;
    int onRspQryDeferFeeRate(int requestId, CKTRspMsg* rspMsg, CKTDeferFeeRate* record,
                             bool isFirst, bool isLast) override;
    int onPriNtyDeferFeeRate(CKTDeferFeeRate* record, bool isFirst, bool isLast) override;
    int ReqQryDeferMidMatch(int requestId, CKTMatchQryReq* record) override;
    int onRspQryDeferMidMatch(int requestId, CKTRspMsg* rspMsg, CKTDeferMidMatch* record,
                              bool isFirst, bool isLast) override;
    int onPriNtyDeferMidMatch(CKTDeferMidMatch* record, bool isFirst, bool isLast) override;
    int ReqTraderCancelAllOrder(int requestId, CKTCancelAllOrders* record) override;
    int ReqTraderInsertRFQ(int requestId, CKTRFQ* record) override;
    int onRspTraderInsertRFQ(int requestId, CKTRspMsg* rspMsg, CKTRFQ* record, bool isFirst,
                             bool isLast) override;
    int onPriNtyRFQToMM(CKTRFQMM* record, bool isFirst, bool isLast) override;
    int ReqTraderInsertRFQOrders(int requestId, CKTRFQOrder* record) override;
    int onRspTraderInsertRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                   bool isFirst, bool isLast) override;
    int onPriRspTraderInsertRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                      bool isLast) override;
    int onPriNtyTraderRFQConfirmation(CKTRFQOrder* record, bool isFirst, bool isLast) override;
    int ReqZCESpdApply(int requestId, CKTSpdApply* record) override;
    int onRspZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                         bool isLast) override;
    int onPriRspZCESpdApply(CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                            bool isLast) override;
    int ReqQryZCESpdApply(int requestId, CKTQryReqSpdApply* record) override;
    int onRspQryZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTQryRspSpdApply* record,
                            bool isFirst, bool isLast) override;
    int ReqTraderQryRFQOrder(int requestId, CKTOrderQryReq* record) override;
    int onRspTraderQryRFQOrder(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                               bool isLast) override;
    int ReqTraderCancelRFQOrders(int requestId, CKTRFQOrder* record) override;
    int onRspTraderCancelRRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                    bool isFirst, bool isLast) override;
    int onPriRspTraderCancelRRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                       bool isLast) override;
    int ReqCombPositionLegDetail(int requestId, CKTCombPositionLegDetail* record) override;
    int onRspCombPositionLegDetail(int requestId, CKTRspMsg* rspMsg,
                                   CKTCombPositionLegDetail* record, bool isFirst,
                                   bool isLast) override;
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength, char* body) override;
    void onConnect() override;
    void onChannelLost(char* reason) override;

    const char* GetLocalIp() const { return m_szLocalIP; }
    const char* GetMacText() const { return m_szMac; }

  private:
    CTrdAPIControl* CreateControl(CChannel* channel) override;
    void NotifyConnect() override;
    void NotifyChannelLost(char* reason) override;
    void OnChannelOpened(CChannel* channel) override;
    void StampLogin(CKTTraderLoginReq& login) override;

    CKTAPI* m_pFacade = nullptr;
    char m_szLocalIP[kTextLength] = {};
    char m_szMac[kTextLength] = {};
};
