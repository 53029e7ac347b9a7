// Public interface of the trading library. A host program derives from
// CKTAPI, overrides the callbacks it wants, gives the fronts with
// SetService, calls InitAPI and then the request members.
#ifndef KTAPI_KTAPI_H
#define KTAPI_KTAPI_H

#include "records/APIResultCodes.h"
#include "records/KTAPIStruct.h"

#if defined(KTAPI_BUILDING_LIBRARY)
// Exports the class while the library itself is built, which matters when the rest is compiled
// with hidden visibility. A host builds without KTAPI_BUILDING_LIBRARY and gets an empty macro.
#define KTAPI_EXPORT __attribute__((visibility("default")))
#else
#define KTAPI_EXPORT
#endif

// A declaration is enough, since the class below holds just a pointer: the implementation can
// change its size and members without changing the object layout a host was compiled against.
class CTradeImp;

// Callbacks run on the library's reactor thread, one at a time; the object
// must not be deleted from inside one of them. Records and
// texts handed to a callback are valid only during the call. Requests may be
// called from any thread, also from inside a callback; each returns 0 when
// its package was handed to the connection, or one of the codes above.
class KTAPI_EXPORT CKTAPI {
  public:
    // Creates the implementation object and gives it this object's address, so that callbacks can
    // reach the host's overrides. A derived class should finish its own set-up before it calls
    // InitAPI, because callbacks may run on the reactor thread from then on.
    CKTAPI();
    // One owner per implementation object: copying would make two objects
    // delete the same one.
    CKTAPI(const CKTAPI&) = delete;
    // Assignment would also overwrite m_pImp and leave the object it pointed to without an owner.
    CKTAPI& operator=(const CKTAPI&) = delete;

    // logPackages: write the package log "./TradeAPIPackage.txt"; noWait: the
    // reactor polls without waiting. 0, or -1 when the reactor thread cannot
    // start.
    int InitAPI(bool logPackages, bool noWait);
    // Adds one front: a dotted IPv4 address and a TCP port.
    void SetService(char* host, int port);
    // Starts the private and the market flow; 0 = from the start, 1 = from the
    // saved position, 2 = only new packages, any other value = not that flow.
    int Ready(int privateResume, int marketResume);
    // Ends the reactor loop and returns once it has ended: no callback comes
    // after it (called from a callback, once that callback returns). A host
    // calls it before its derived object is destroyed, since a callback that
    // arrived while the derived part is being torn down would run on it.
    void Stop();
    // Blocks until the reactor thread has ended.
    void Wait();

    // Opens the trader's trading-day and flow files in the working folder
    // first; ERR_InvalidTraderNo and ERR_LoginFileFailed send nothing.
    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record);
    // From here on the request bodies come from the KTAPI_TRADE_REQUESTS list in KTAPI.cpp and
    // pass id and record on unchanged. A new request needs a declaration here and a list row with
    // the same record type; without a body, a host that calls it fails to link.
    int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record);
    int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record);
    int ReqTraderInsertOrders(int requestId, CKTOrder* record);
    // Takes CKTOrderAction, not the CKTOrder of the insert; onRspTraderCancelOrder and
    // onPriRspTraderCancelOrder carry the action record too.
    int ReqTraderCancelOrder(int requestId, CKTOrderAction* record);
    int ReqTraderOptExec(int requestId, CKTOrder* record);
    // Unlike ReqTraderCancelOrder, this takes a full CKTOrder, the same type as ReqTraderOptExec.
    int ReqTraderCancelOptExec(int requestId, CKTOrder* record);
    int ReqQryFtrVariety(int requestId, CKTVarietyQryReq* record);
    // Shares its query record with ReqQryFtrVariety, but the answer records differ: CKTOptVariety
    // here, CKTFtrVariety there.
    int ReqQryOptVariety(int requestId, CKTVarietyQryReq* record);
    // CKTContractQryReq serves four queries: this one, the next two and ReqQryContractStatus. The
    // member called, not the record's type, selects what is asked for.
    int ReqQryFtrContract(int requestId, CKTContractQryReq* record);
    int ReqQryOptContract(int requestId, CKTContractQryReq* record);
    int ReqQryArbiContract(int requestId, CKTContractQryReq* record);
    // The answer rows are CKTOrderStatus, the type onPriTraderOrdersConfirmation also delivers, so
    // one host routine can take both queried and pushed orders.
    int ReqTraderQryOrder(int requestId, CKTOrderQryReq* record);
    int ReqTraderQryMatch(int requestId, CKTMatchQryReq* record);
    int ReqTraderQryClient(int requestId, CKTClientQryReq* record);
    int ReqOptParaQry(int requestId, CKTQuotQryReq* record);
    int ReqQryTraderCredit(int requestId, CKTTraderCreditQryReq* record);
    int ReqQryArbiRule(int requestId, CKTArbiRuleReq* record);
    int ReqQryMkt(int requestId, CKTMktQryReq* record);
    int ReqQryContractStatus(int requestId, CKTContractQryReq* record);
    int ReqQryMktStatus(int requestId, CKTMktStatusQryReq* record);
    int ReqCltAccountID(int requestId, CKTCltAccountID* record);
    int ReqTraderQryCltPosi(int requestId, CKTCltPosiQryReq* record);
    int ReqTraderQryCap(int requestId, CKTAccountCapQryReq* record);
    int ReqMBLQuot(int requestId, CKTMBLQuotReq* record);
    int ReqInMoney(int requestId, CKTInMoney* record);
    // Sends its own query record, yet the answer arrives as CKTInMoney, the type that ReqInMoney
    // submits.
    int ReqInMoneyRcd(int requestId, CKTInMoneyRcdReq* record);
    int ReqSendMessage(int requestId, CKTSendMessage* record);
    int ReqQryInstrumentMarginRate(int requestId, CKTReqInstrumentMarginRate* record);
    int ReqQryInstrumentCommissionRate(int requestId, CKTReqInstrumentCommissionRate* record);
    // The record is the one ReqTraderPwdUpd uses, and so is the answer's; ReqQryExchange and
    // ReqQrySettlementInfo share it as well. Code that changes CKTTraderPwdUpdReq therefore
    // touches all four requests.
    int ReqSettlementInfoConfirm(int requestId, CKTTraderPwdUpdReq* record);
    int ReqQryExchange(int requestId, CKTTraderPwdUpdReq* record);
    // Uses CKTCltAccountID in both directions, as ReqCltAccountID does; the callback entered tells
    // the two answers apart.
    int ReqQryTradingCode(int requestId, CKTCltAccountID* record);
    int ReqQrySettlementInfo(int requestId, CKTTraderPwdUpdReq* record);
    // Request and answer types are those of ReqTraderQryCltPosi. A host that feeds both answers
    // into one routine must note which callback was entered, since the type does not show it.
    int ReqTraderQryCltPosiDetail(int requestId, CKTCltPosiQryReq* record);
    int ReqCensorConfig(int requestId, CKTCensorConfigItem* record);
    int ReqCensorStatus(int requestId, CKTCensorStatusItem* record);
    int ReqCustInfo(int requestId, CKTReqCustInfo* record);
    int ReqLoginCommand(int requestId, CKTLoginCommand* record);
    int ReqQryTradingParams(int requestId, CKTTradeingParams* record);
    int ReqQryClientStorage(int requestId, CKTClientPosiQryReq* record);
    int ReqQryDeferFeeRate(int requestId, CKTDeferFeeRate* record);
    // Reuses the query record of ReqTraderQryMatch, but is answered with CKTDeferMidMatch instead
    // of CKTMatch.
    int ReqQryDeferMidMatch(int requestId, CKTMatchQryReq* record);
    // No callback of this class takes CKTCancelAllOrders, so there is no answer of that type to
    // wait for.
    int ReqTraderCancelAllOrder(int requestId, CKTCancelAllOrders* record);
    int ReqTraderInsertRFQ(int requestId, CKTRFQ* record);
    int ReqTraderInsertRFQOrders(int requestId, CKTRFQOrder* record);
    int ReqZCESpdApply(int requestId, CKTSpdApply* record);
    int ReqQryZCESpdApply(int requestId, CKTQryReqSpdApply* record);
    // Reuses the query record of ReqTraderQryOrder, but the answer rows are CKTRFQOrder instead of
    // CKTOrderStatus.
    int ReqTraderQryRFQOrder(int requestId, CKTOrderQryReq* record);
    // Takes the whole CKTRFQOrder, where an ordinary cancel takes a separate action record.
    int ReqTraderCancelRFQOrders(int requestId, CKTRFQOrder* record);
    int ReqCombPositionLegDetail(int requestId, CKTCombPositionLegDetail* record);

    // Callbacks. Their order is part of the library's interface.
    virtual void onConnect();
    // The default body does nothing, so a host that does not override this gets no notice here of
    // a lost connection.
    virtual void onChannelLost(char* reason);
    // Hands over the package as header numbers and a raw body instead of a typed record. The
    // default returns 0 and drops it, so a host must override this to learn of such packages.
    virtual int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                 unsigned short fieldCount, unsigned short bodyLength, char* body);
    // Answers to requests have this shape: request id, message, record. isFirst and isLast mark
    // the ends of an answer that takes several calls; with a single record both can be true at
    // once. A derived method with other parameters would hide this one instead of replacing it, so
    // mark host versions with override.
    virtual int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                 bool isFirst, bool isLast);
    virtual int onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                                  bool isFirst, bool isLast);
    virtual int onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                  bool isFirst, bool isLast);
    virtual int onRspTraderInsertOrders(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                        bool isFirst, bool isLast);
    // The onPriRsp callbacks have no request id. A host has to relate them to its own orders by
    // what the record contains, not by the number it passed to the request.
    virtual int onPriRspTraderInsertOrders(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                           bool isLast);
    // Plain notices have neither request id nor message: the record and its two flags are all a
    // host gets.
    virtual int onPriTraderOrdersConfirmation(CKTOrderStatus* record, bool isFirst, bool isLast);
    // The same record type answers ReqTraderQryMatch. A host that adds up both sources has to
    // recognise a match it has already counted.
    virtual int onPriNtyTraderMatch(CKTMatch* record, bool isFirst, bool isLast);
    virtual int onRspTraderCancelOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderAction* record,
                                       bool isFirst, bool isLast);
    virtual int onPriRspTraderCancelOrder(CKTRspMsg* rspMsg, CKTOrderAction* record, bool isFirst,
                                          bool isLast);
    virtual int onRspTraderOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                   bool isLast);
    virtual int onPriRspTraderOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                      bool isLast);
    // Brings the full CKTOrder, not the CKTOrderStatus that onPriTraderOrdersConfirmation uses.
    virtual int onPriNtyTraderOptExec(CKTOrder* record, bool isFirst, bool isLast);
    virtual int onRspTraderCancelOptExec(int requestId, CKTRspMsg* rspMsg, CKTOrder* record,
                                         bool isFirst, bool isLast);
    virtual int onPriRspTraderCancelOptExec(CKTRspMsg* rspMsg, CKTOrder* record, bool isFirst,
                                            bool isLast);
    // Same record type as onRspQryContractStatus, just as the next notice shares CKTMktStatus with
    // onRspQryMktStatus. One host table can thus be filled by a query and kept current by the
    // notices.
    virtual int onPriNtyContractStatus(CKTContractStatus* record, bool isFirst, bool isLast);
    virtual int onPriNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast);
    virtual int onRspQryFtrVariety(int requestId, CKTRspMsg* rspMsg, CKTFtrVariety* record,
                                   bool isFirst, bool isLast);
    virtual int onRspQryOptVariety(int requestId, CKTRspMsg* rspMsg, CKTOptVariety* record,
                                   bool isFirst, bool isLast);
    virtual int onRspQryFtrContract(int requestId, CKTRspMsg* rspMsg, CKTFtrContract* record,
                                    bool isFirst, bool isLast);
    virtual int onRspQryOptContract(int requestId, CKTRspMsg* rspMsg, CKTOptContract* record,
                                    bool isFirst, bool isLast);
    // The one callback with two records per call, contract first and leg second. Its default body
    // therefore stands outside the callback list in KTAPI.cpp, and a change of signature must be
    // made there by hand.
    virtual int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                                     CKTArbiLeg* leg, bool isFirst, bool isLast);
    virtual int onRspTraderQryOrder(int requestId, CKTRspMsg* rspMsg, CKTOrderStatus* record,
                                    bool isFirst, bool isLast);
    virtual int onRspTraderQryMatch(int requestId, CKTRspMsg* rspMsg, CKTMatch* record,
                                    bool isFirst, bool isLast);
    virtual int onRspTraderQryClient(int requestId, CKTRspMsg* rspMsg, CKTClient* record,
                                     bool isFirst, bool isLast);
    virtual int onRspOptParaQry(int requestId, CKTRspMsg* rspMsg, CKTOptPara* record, bool isFirst,
                                bool isLast);
    virtual int onRspQryTraderCredit(int requestId, CKTRspMsg* rspMsg, CKTTraderCredit* record,
                                     bool isFirst, bool isLast);
    virtual int onRspQryArbiRule(int requestId, CKTRspMsg* rspMsg, CKTArbiRule* record,
                                 bool isFirst, bool isLast);
    virtual int onRspQryMkt(int requestId, CKTRspMsg* rspMsg, CKTMkt* record, bool isFirst,
                            bool isLast);
    virtual int onRspQryContractStatus(int requestId, CKTRspMsg* rspMsg, CKTContractStatus* record,
                                       bool isFirst, bool isLast);
    virtual int onRspQryMktStatus(int requestId, CKTRspMsg* rspMsg, CKTMktStatus* record,
                                  bool isFirst, bool isLast);
    // Quotes arrive on the same reactor thread as the order answers, so a slow override here holds
    // up the other callbacks. Copy the record and hand the work to another thread if it takes
    // long.
    virtual int onQuot(CKTQuot* record, bool isFirst, bool isLast);
    virtual int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast);
    virtual int onPriNtyBulletinBoard(CKTBulletinBoard* record, bool isFirst, bool isLast);
    // This shape has a request id but no message, so there is no error text to check. The record
    // type is that of onRspTraderQryCltPosi.
    virtual int onNtyCltPosi(int requestId, CKTCltPosi* record, bool isFirst, bool isLast);
    // Shaped like the notice above; its record type is also the one onRspTraderQryCap delivers.
    virtual int onNtyAccountCap(int requestId, CKTAccountCap* record, bool isFirst, bool isLast);
    virtual int onRspCltAccountID(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                  bool isFirst, bool isLast);
    virtual int onRspTraderQryCltPosi(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                      bool isFirst, bool isLast);
    virtual int onRspTraderQryCap(int requestId, CKTRspMsg* rspMsg, CKTAccountCap* record,
                                  bool isFirst, bool isLast);
    // The rows are CKTMBLQuotData, unlike the CKTMBLQuotReq that the request sends.
    virtual int onRspMBLQuot(int requestId, CKTRspMsg* rspMsg, CKTMBLQuotData* record, bool isFirst,
                             bool isLast);
    virtual int onRspInMoney(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                             bool isLast);
    virtual int onRspInMoneyRcd(int requestId, CKTRspMsg* rspMsg, CKTInMoney* record, bool isFirst,
                                bool isLast);
    virtual int onRspSendMessage(int requestId, CKTRspMsg* rspMsg, CKTSendMessage* record,
                                 bool isFirst, bool isLast);
    // Uses the record that ReqSendMessage submits, so pushed messages and answers to the host's
    // own can be read alike.
    virtual int onPriNtyMessage(CKTSendMessage* record, bool isFirst, bool isLast);
    virtual int onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rspMsg,
                                             CKTRspInstrumentMarginRate* record, bool isFirst,
                                             bool isLast);
    virtual int onRspQryInstrumentCommissionRate(int requestId, CKTRspMsg* rspMsg,
                                                 CKTRspInstrumentCommissionRate* record,
                                                 bool isFirst, bool isLast);
    // An override must name CKTTraderPwdUpdReq here, as in the exchange and settlement query
    // answers below.
    virtual int onRspSettlementInfoConfirm(int requestId, CKTRspMsg* rspMsg,
                                           CKTTraderPwdUpdReq* record, bool isFirst, bool isLast);
    virtual int onRspQryExchange(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                 bool isFirst, bool isLast);
    virtual int onRspQryTradingCode(int requestId, CKTRspMsg* rspMsg, CKTCltAccountID* record,
                                    bool isFirst, bool isLast);
    virtual int onRspQrySettlementInfo(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                       bool isFirst, bool isLast);
    virtual int onRspTraderQryCltPosiDetail(int requestId, CKTRspMsg* rspMsg, CKTCltPosi* record,
                                            bool isFirst, bool isLast);
    virtual int onRspCensorConfig(int requestId, CKTRspMsg* rspMsg, CKTCensorConfigItem* record,
                                  bool isFirst, bool isLast);
    virtual int onRspCensorStatus(int requestId, CKTRspMsg* rspMsg, CKTCensorStatusItem* record,
                                  bool isFirst, bool isLast);
    virtual int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast);
    // No request of this class takes CKTUnknown, so the record type does not tell which one is
    // answered; the request id is what a host can go by.
    virtual int onRspUnknown(int requestId, CKTRspMsg* rspMsg, CKTUnknown* record, bool isFirst,
                             bool isLast);
    virtual int onRspCustInfo(int requestId, CKTRspMsg* rspMsg, CKTRspCustInfo* record,
                              bool isFirst, bool isLast);
    // An override must use exactly this spelling, onRsq; under another name it would be a new
    // method that the library does not call.
    virtual int onRsqLoginCommand(int requestId, CKTRspMsg* rspMsg, CKTLoginCommand* record,
                                  bool isFirst, bool isLast);
    // The spelling follows the record type CKTTradeingParams, not the request ReqQryTradingParams,
    // and an override must keep it.
    virtual int onRspQryTradeingParams(int requestId, CKTRspMsg* rspMsg, CKTTradeingParams* record,
                                       bool isFirst, bool isLast);
    virtual int onRspQryClientStorage(int requestId, CKTRspMsg* rspMsg, CKTPosi* record,
                                      bool isFirst, bool isLast);
    virtual int onRspQryDeferFeeRate(int requestId, CKTRspMsg* rspMsg, CKTDeferFeeRate* record,
                                     bool isFirst, bool isLast);
    // Same record type as the query answer above it, so a queried rate and a pushed one can update
    // the same host entry.
    virtual int onPriNtyDeferFeeRate(CKTDeferFeeRate* record, bool isFirst, bool isLast);
    virtual int onRspQryDeferMidMatch(int requestId, CKTRspMsg* rspMsg, CKTDeferMidMatch* record,
                                      bool isFirst, bool isLast);
    virtual int onPriNtyDeferMidMatch(CKTDeferMidMatch* record, bool isFirst, bool isLast);
    virtual int onRspTraderInsertRFQ(int requestId, CKTRspMsg* rspMsg, CKTRFQ* record, bool isFirst,
                                     bool isLast);
    // Delivers CKTRFQMM, which no other member here uses; the request ReqTraderInsertRFQ and its
    // answer use CKTRFQ.
    virtual int onPriNtyRFQToMM(CKTRFQMM* record, bool isFirst, bool isLast);
    virtual int onRspTraderInsertRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                           bool isFirst, bool isLast);
    virtual int onPriRspTraderInsertRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                              bool isLast);
    // Repeats the CKTRFQOrder type of the insert, whereas the confirmation of an ordinary order
    // has a status record of its own.
    virtual int onPriNtyTraderRFQConfirmation(CKTRFQOrder* record, bool isFirst, bool isLast);
    virtual int onRspZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTSpdApply* record,
                                 bool isFirst, bool isLast);
    virtual int onPriRspZCESpdApply(CKTRspMsg* rspMsg, CKTSpdApply* record, bool isFirst,
                                    bool isLast);
    // The answer type CKTQryRspSpdApply differs from the request's CKTQryReqSpdApply by two
    // swapped letters, so check which one an override names.
    virtual int onRspQryZCESpdApply(int requestId, CKTRspMsg* rspMsg, CKTQryRspSpdApply* record,
                                    bool isFirst, bool isLast);
    virtual int onRspTraderQryRFQOrder(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                       bool isFirst, bool isLast);
    // Answers ReqTraderCancelRFQOrders; this callback and its onPri form are spelled with RRFQ,
    // and overrides must follow that.
    virtual int onRspTraderCancelRRFQOrders(int requestId, CKTRspMsg* rspMsg, CKTRFQOrder* record,
                                            bool isFirst, bool isLast);
    virtual int onPriRspTraderCancelRRFQOrders(CKTRspMsg* rspMsg, CKTRFQOrder* record, bool isFirst,
                                               bool isLast);
    // Virtual slots follow the order of declaration. A callback inserted anywhere above would move
    // the later ones, and a host built before the change would be entered through the wrong
    // member.
    virtual int onRspCombPositionLegDetail(int requestId, CKTRspMsg* rspMsg,
                                           CKTCombPositionLegDetail* record, bool isFirst,
                                           bool isLast);

    // After the callbacks: a host compiled against their slots keeps them.
    // Call Stop() before the object is deleted.
    virtual ~CKTAPI();

  private:
    // Set by the constructor, deleted by the destructor and not replaced in between, so the
    // forwarding members use it without a null check.
    CTradeImp* m_pImp;
};

#endif
