#include "ktapi/KTAPI.h"

#include "ktapi/TradeImp.h"

CKTAPI::CKTAPI() : m_pImp(new CTradeImp) { m_pImp->SetFacade(this); }

CKTAPI::~CKTAPI() { delete m_pImp; }

int CKTAPI::InitAPI(bool logPackages, bool noWait) { return m_pImp->InitAPI(logPackages, noWait); }
void CKTAPI::SetService(char* host, int port) { m_pImp->SetService(host, port); }
int CKTAPI::Ready(int privateResume, int marketResume) {
    return m_pImp->Ready(privateResume, marketResume);
}
void CKTAPI::Stop() { m_pImp->Stop(); }
void CKTAPI::Wait() { m_pImp->Wait(); }

int CKTAPI::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
    return m_pImp->ReqTraderLogin(requestId, record);
}
int CKTAPI::ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) {
    return m_pImp->ReqTraderLogout(requestId, record);
}
int CKTAPI::ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) {
    return m_pImp->ReqTraderPwdUpd(requestId, record);
}
int CKTAPI::ReqTraderInsertOrders(int requestId, CKTOrder* record) {
    return m_pImp->ReqTraderInsertOrders(requestId, record);
}
int CKTAPI::ReqTraderCancelOrder(int requestId, CKTOrderAction* record) {
    return m_pImp->ReqTraderCancelOrder(requestId, record);
}
int CKTAPI::ReqTraderOptExec(int requestId, CKTOrder* record) {
    return m_pImp->ReqTraderOptExec(requestId, record);
}
int CKTAPI::ReqTraderCancelOptExec(int requestId, CKTOrder* record) {
    return m_pImp->ReqTraderCancelOptExec(requestId, record);
}
int CKTAPI::ReqQryFtrVariety(int requestId, CKTVarietyQryReq* record) {
    return m_pImp->ReqQryFtrVariety(requestId, record);
}
int CKTAPI::ReqQryOptVariety(int requestId, CKTVarietyQryReq* record) {
    return m_pImp->ReqQryOptVariety(requestId, record);
}
int CKTAPI::ReqQryFtrContract(int requestId, CKTContractQryReq* record) {
    return m_pImp->ReqQryFtrContract(requestId, record);
}
int CKTAPI::ReqQryOptContract(int requestId, CKTContractQryReq* record) {
    return m_pImp->ReqQryOptContract(requestId, record);
}
int CKTAPI::ReqQryArbiContract(int requestId, CKTContractQryReq* record) {
    return m_pImp->ReqQryArbiContract(requestId, record);
}
int CKTAPI::ReqTraderQryOrder(int requestId, CKTOrderQryReq* record) {
    return m_pImp->ReqTraderQryOrder(requestId, record);
}
int CKTAPI::ReqTraderQryMatch(int requestId, CKTMatchQryReq* record) {
    return m_pImp->ReqTraderQryMatch(requestId, record);
}
int CKTAPI::ReqTraderQryClient(int requestId, CKTClientQryReq* record) {
    return m_pImp->ReqTraderQryClient(requestId, record);
}
int CKTAPI::ReqOptParaQry(int requestId, CKTQuotQryReq* record) {
    return m_pImp->ReqOptParaQry(requestId, record);
}
int CKTAPI::ReqQryTraderCredit(int requestId, CKTTraderCreditQryReq* record) {
    return m_pImp->ReqQryTraderCredit(requestId, record);
}
int CKTAPI::ReqQryArbiRule(int requestId, CKTArbiRuleReq* record) {
    return m_pImp->ReqQryArbiRule(requestId, record);
}
int CKTAPI::ReqQryMkt(int requestId, CKTMktQryReq* record) {
    return m_pImp->ReqQryMkt(requestId, record);
}
int CKTAPI::ReqQryContractStatus(int requestId, CKTContractQryReq* record) {
    return m_pImp->ReqQryContractStatus(requestId, record);
}
int CKTAPI::ReqQryMktStatus(int requestId, CKTMktStatusQryReq* record) {
    return m_pImp->ReqQryMktStatus(requestId, record);
}
int CKTAPI::ReqCltAccountID(int requestId, CKTCltAccountID* record) {
    return m_pImp->ReqCltAccountID(requestId, record);
}
int CKTAPI::ReqTraderQryCltPosi(int requestId, CKTCltPosiQryReq* record) {
    return m_pImp->ReqTraderQryCltPosi(requestId, record);
}
int CKTAPI::ReqTraderQryCap(int requestId, CKTAccountCapQryReq* record) {
    return m_pImp->ReqTraderQryCap(requestId, record);
}
int CKTAPI::ReqMBLQuot(int requestId, CKTMBLQuotReq* record) {
    return m_pImp->ReqMBLQuot(requestId, record);
}
int CKTAPI::ReqInMoney(int requestId, CKTInMoney* record) {
    return m_pImp->ReqInMoney(requestId, record);
}
int CKTAPI::ReqInMoneyRcd(int requestId, CKTInMoneyRcdReq* record) {
    return m_pImp->ReqInMoneyRcd(requestId, record);
}
int CKTAPI::ReqSendMessage(int requestId, CKTSendMessage* record) {
    return m_pImp->ReqSendMessage(requestId, record);
}
int CKTAPI::ReqQryInstrumentMarginRate(int requestId, CKTReqInstrumentMarginRate* record) {
    return m_pImp->ReqQryInstrumentMarginRate(requestId, record);
}
int CKTAPI::ReqQryInstrumentCommissionRate(int requestId, CKTReqInstrumentCommissionRate* record) {
    return m_pImp->ReqQryInstrumentCommissionRate(requestId, record);
}
int CKTAPI::ReqSettlementInfoConfirm(int requestId, CKTTraderPwdUpdReq* record) {
    return m_pImp->ReqSettlementInfoConfirm(requestId, record);
}
int CKTAPI::ReqQryExchange(int requestId, CKTTraderPwdUpdReq* record) {
    return m_pImp->ReqQryExchange(requestId, record);
}
int CKTAPI::ReqQryTradingCode(int requestId, CKTCltAccountID* record) {
    return m_pImp->ReqQryTradingCode(requestId, record);
}
int CKTAPI::ReqQrySettlementInfo(int requestId, CKTTraderPwdUpdReq* record) {
    return m_pImp->ReqQrySettlementInfo(requestId, record);
}
int CKTAPI::ReqTraderQryCltPosiDetail(int requestId, CKTCltPosiQryReq* record) {
    return m_pImp->ReqTraderQryCltPosiDetail(requestId, record);
}
int CKTAPI::ReqCensorConfig(int requestId, CKTCensorConfigItem* record) {
    return m_pImp->ReqCensorConfig(requestId, record);
}
int CKTAPI::ReqCensorStatus(int requestId, CKTCensorStatusItem* record) {
    return m_pImp->ReqCensorStatus(requestId, record);
}
int CKTAPI::ReqCustInfo(int requestId, CKTReqCustInfo* record) {
    return m_pImp->ReqCustInfo(requestId, record);
}
int CKTAPI::ReqLoginCommand(int requestId, CKTLoginCommand* record) {
    return m_pImp->ReqLoginCommand(requestId, record);
}
int CKTAPI::ReqQryTradingParams(int requestId, CKTTradeingParams* record) {
    return m_pImp->ReqQryTradingParams(requestId, record);
}
int CKTAPI::ReqQryClientStorage(int requestId, CKTClientPosiQryReq* record) {
    return m_pImp->ReqQryClientStorage(requestId, record);
}
int CKTAPI::ReqQryDeferFeeRate(int requestId, CKTDeferFeeRate* record) {
    return m_pImp->ReqQryDeferFeeRate(requestId, record);
}
int CKTAPI::ReqQryDeferMidMatch(int requestId, CKTMatchQryReq* record) {
    return m_pImp->ReqQryDeferMidMatch(requestId, record);
}
int CKTAPI::ReqTraderCancelAllOrder(int requestId, CKTCancelAllOrders* record) {
    return m_pImp->ReqTraderCancelAllOrder(requestId, record);
}
int CKTAPI::ReqTraderInsertRFQ(int requestId, CKTRFQ* record) {
    return m_pImp->ReqTraderInsertRFQ(requestId, record);
}
int CKTAPI::ReqTraderInsertRFQOrders(int requestId, CKTRFQOrder* record) {
    return m_pImp->ReqTraderInsertRFQOrders(requestId, record);
}
int CKTAPI::ReqZCESpdApply(int requestId, CKTSpdApply* record) {
    return m_pImp->ReqZCESpdApply(requestId, record);
}
int CKTAPI::ReqQryZCESpdApply(int requestId, CKTQryReqSpdApply* record) {
    return m_pImp->ReqQryZCESpdApply(requestId, record);
}
int CKTAPI::ReqTraderQryRFQOrder(int requestId, CKTOrderQryReq* record) {
    return m_pImp->ReqTraderQryRFQOrder(requestId, record);
}
int CKTAPI::ReqTraderCancelRFQOrders(int requestId, CKTRFQOrder* record) {
    return m_pImp->ReqTraderCancelRFQOrders(requestId, record);
}
int CKTAPI::ReqCombPositionLegDetail(int requestId, CKTCombPositionLegDetail* record) {
    return m_pImp->ReqCombPositionLegDetail(requestId, record);
}

// Default bodies: the answer is discarded.
void CKTAPI::onConnect() {}
void CKTAPI::onChannelLost(char*) {}
int CKTAPI::onInvalidPackage(unsigned int, unsigned short, unsigned int, unsigned short,
                             unsigned short, char*) {
    return 0;
}
int CKTAPI::onRspTraderLogin(int, CKTRspMsg*, CKTTraderLoginRsp*, bool, bool) { return 0; }
int CKTAPI::onRspTraderLogout(int, CKTRspMsg*, CKTTraderLogoutRsp*, bool, bool) { return 0; }
int CKTAPI::onRspTraderPwdUpd(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) { return 0; }
int CKTAPI::onRspTraderInsertOrders(int, CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderInsertOrders(CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriTraderOrdersConfirmation(CKTOrderStatus*, bool, bool) { return 0; }
int CKTAPI::onPriNtyTraderMatch(CKTMatch*, bool, bool) { return 0; }
int CKTAPI::onRspTraderCancelOrder(int, CKTRspMsg*, CKTOrderAction*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderCancelOrder(CKTRspMsg*, CKTOrderAction*, bool, bool) { return 0; }
int CKTAPI::onRspTraderOptExec(int, CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderOptExec(CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriNtyTraderOptExec(CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onRspTraderCancelOptExec(int, CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderCancelOptExec(CKTRspMsg*, CKTOrder*, bool, bool) { return 0; }
int CKTAPI::onPriNtyContractStatus(CKTContractStatus*, bool, bool) { return 0; }
int CKTAPI::onPriNtyExchStatus(CKTMktStatus*, bool, bool) { return 0; }
int CKTAPI::onRspQryFtrVariety(int, CKTRspMsg*, CKTFtrVariety*, bool, bool) { return 0; }
int CKTAPI::onRspQryOptVariety(int, CKTRspMsg*, CKTOptVariety*, bool, bool) { return 0; }
int CKTAPI::onRspQryFtrContract(int, CKTRspMsg*, CKTFtrContract*, bool, bool) { return 0; }
int CKTAPI::onRspQryOptContract(int, CKTRspMsg*, CKTOptContract*, bool, bool) { return 0; }
int CKTAPI::onRspQryArbiContract(int, CKTRspMsg*, CKTArbiContract*, CKTArbiLeg*, bool, bool) {
    return 0;
}
int CKTAPI::onRspTraderQryOrder(int, CKTRspMsg*, CKTOrderStatus*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryMatch(int, CKTRspMsg*, CKTMatch*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryClient(int, CKTRspMsg*, CKTClient*, bool, bool) { return 0; }
int CKTAPI::onRspOptParaQry(int, CKTRspMsg*, CKTOptPara*, bool, bool) { return 0; }
int CKTAPI::onRspQryTraderCredit(int, CKTRspMsg*, CKTTraderCredit*, bool, bool) { return 0; }
int CKTAPI::onRspQryArbiRule(int, CKTRspMsg*, CKTArbiRule*, bool, bool) { return 0; }
int CKTAPI::onRspQryMkt(int, CKTRspMsg*, CKTMkt*, bool, bool) { return 0; }
int CKTAPI::onRspQryContractStatus(int, CKTRspMsg*, CKTContractStatus*, bool, bool) { return 0; }
int CKTAPI::onRspQryMktStatus(int, CKTRspMsg*, CKTMktStatus*, bool, bool) { return 0; }
int CKTAPI::onQuot(CKTQuot*, bool, bool) { return 0; }
int CKTAPI::onArbiQuot(CKTArbiQuot*, bool, bool) { return 0; }
int CKTAPI::onPriNtyBulletinBoard(CKTBulletinBoard*, bool, bool) { return 0; }
int CKTAPI::onNtyCltPosi(int, CKTCltPosi*, bool, bool) { return 0; }
int CKTAPI::onNtyAccountCap(int, CKTAccountCap*, bool, bool) { return 0; }
int CKTAPI::onRspCltAccountID(int, CKTRspMsg*, CKTCltAccountID*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryCltPosi(int, CKTRspMsg*, CKTCltPosi*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryCap(int, CKTRspMsg*, CKTAccountCap*, bool, bool) { return 0; }
int CKTAPI::onRspMBLQuot(int, CKTRspMsg*, CKTMBLQuotData*, bool, bool) { return 0; }
int CKTAPI::onRspInMoney(int, CKTRspMsg*, CKTInMoney*, bool, bool) { return 0; }
int CKTAPI::onRspInMoneyRcd(int, CKTRspMsg*, CKTInMoney*, bool, bool) { return 0; }
int CKTAPI::onRspSendMessage(int, CKTRspMsg*, CKTSendMessage*, bool, bool) { return 0; }
int CKTAPI::onPriNtyMessage(CKTSendMessage*, bool, bool) { return 0; }
int CKTAPI::onRspQryInstrumentMarginRate(int, CKTRspMsg*, CKTRspInstrumentMarginRate*, bool, bool) {
    return 0;
}
int CKTAPI::onRspQryInstrumentCommissionRate(int, CKTRspMsg*, CKTRspInstrumentCommissionRate*, bool,
                                             bool) {
    return 0;
}
int CKTAPI::onRspSettlementInfoConfirm(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) {
    return 0;
}
int CKTAPI::onRspQryExchange(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) { return 0; }
int CKTAPI::onRspQryTradingCode(int, CKTRspMsg*, CKTCltAccountID*, bool, bool) { return 0; }
int CKTAPI::onRspQrySettlementInfo(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryCltPosiDetail(int, CKTRspMsg*, CKTCltPosi*, bool, bool) { return 0; }
int CKTAPI::onRspCensorConfig(int, CKTRspMsg*, CKTCensorConfigItem*, bool, bool) { return 0; }
int CKTAPI::onRspCensorStatus(int, CKTRspMsg*, CKTCensorStatusItem*, bool, bool) { return 0; }
int CKTAPI::onDeferDeliveryQuot(CKTDeferDeliveryQuot*, bool, bool) { return 0; }
int CKTAPI::onRspUnknown(int, CKTRspMsg*, CKTUnknown*, bool, bool) { return 0; }
int CKTAPI::onRspCustInfo(int, CKTRspMsg*, CKTRspCustInfo*, bool, bool) { return 0; }
int CKTAPI::onRsqLoginCommand(int, CKTRspMsg*, CKTLoginCommand*, bool, bool) { return 0; }
int CKTAPI::onRspQryTradeingParams(int, CKTRspMsg*, CKTTradeingParams*, bool, bool) { return 0; }
int CKTAPI::onRspQryClientStorage(int, CKTRspMsg*, CKTPosi*, bool, bool) { return 0; }
int CKTAPI::onRspQryDeferFeeRate(int, CKTRspMsg*, CKTDeferFeeRate*, bool, bool) { return 0; }
int CKTAPI::onPriNtyDeferFeeRate(CKTDeferFeeRate*, bool, bool) { return 0; }
int CKTAPI::onRspQryDeferMidMatch(int, CKTRspMsg*, CKTDeferMidMatch*, bool, bool) { return 0; }
int CKTAPI::onPriNtyDeferMidMatch(CKTDeferMidMatch*, bool, bool) { return 0; }
int CKTAPI::onRspTraderInsertRFQ(int, CKTRspMsg*, CKTRFQ*, bool, bool) { return 0; }
int CKTAPI::onPriNtyRFQToMM(CKTRFQMM*, bool, bool) { return 0; }
int CKTAPI::onRspTraderInsertRFQOrders(int, CKTRspMsg*, CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderInsertRFQOrders(CKTRspMsg*, CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onPriNtyTraderRFQConfirmation(CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onRspZCESpdApply(int, CKTRspMsg*, CKTSpdApply*, bool, bool) { return 0; }
int CKTAPI::onPriRspZCESpdApply(CKTRspMsg*, CKTSpdApply*, bool, bool) { return 0; }
int CKTAPI::onRspQryZCESpdApply(int, CKTRspMsg*, CKTQryRspSpdApply*, bool, bool) { return 0; }
int CKTAPI::onRspTraderQryRFQOrder(int, CKTRspMsg*, CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onRspTraderCancelRRFQOrders(int, CKTRspMsg*, CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onPriRspTraderCancelRRFQOrders(CKTRspMsg*, CKTRFQOrder*, bool, bool) { return 0; }
int CKTAPI::onRspCombPositionLegDetail(int, CKTRspMsg*, CKTCombPositionLegDetail*, bool, bool) {
    return 0;
}
