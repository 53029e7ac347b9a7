#pragma once
// The terminal's trading callbacks: every answer and notice of the trading library is turned
// into the terminal's records and handed to the store, on the library's reactor thread. It
// also runs the login's chain of basic-data queries and the re-login after a lost connection.

#include <atomic>
#include <boost/noncopyable.hpp>

#include "ktapi/KTAPI.h"

class CSystemData;
struct CTqxOrderField;

class CKTraderApi : public CKTAPI, private boost::noncopyable {
  public:
    explicit CKTraderApi(CSystemData* store) : m_pSystemData(store) {}
    ~CKTraderApi() override = default;

    // Files the fixed exchange list into the store (and the multicast exchanges).
    static void InitExchanges(CSystemData* store);

    void onConnect() override;
    void onChannelLost(char* reason) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* rsp, CKTTraderLoginRsp* login, bool isFirst,
                         bool isLast) override;
    int onRspTraderPwdUpd(int requestId, CKTRspMsg* rsp, CKTTraderPwdUpdReq* record,
                          bool isFirst, bool isLast) override;
    int onRsqLoginCommand(int requestId, CKTRspMsg* rsp, CKTLoginCommand* record, bool isFirst,
                          bool isLast) override;
    int onRspCltAccountID(int requestId, CKTRspMsg* rsp, CKTCltAccountID* record, bool isFirst,
                          bool isLast) override;
    int onRspQryFtrContract(int requestId, CKTRspMsg* rsp, CKTFtrContract* record, bool isFirst,
                            bool isLast) override;
    int onRspTraderQryCltPosi(int requestId, CKTRspMsg* rsp, CKTCltPosi* record, bool isFirst,
                              bool isLast) override;
    int onRspTraderQryCap(int requestId, CKTRspMsg* rsp, CKTAccountCap* record, bool isFirst,
                          bool isLast) override;

    int onNtyAccountCap(int requestId, CKTAccountCap* record, bool isFirst, bool isLast) override;

    int onRspTraderInsertOrders(int requestId, CKTRspMsg* rsp, CKTOrder* record, bool isFirst,
                                bool isLast) override;
    int onPriRspTraderInsertOrders(CKTRspMsg* rsp, CKTOrder* record, bool isFirst,
                                   bool isLast) override;
    int onPriNtyTraderMatch(CKTMatch* record, bool isFirst, bool isLast) override;
    int onRspTraderCancelOrder(int requestId, CKTRspMsg* rsp, CKTOrderAction* record,
                               bool isFirst, bool isLast) override;
    int onPriRspTraderCancelOrder(CKTRspMsg* rsp, CKTOrderAction* record, bool isFirst,
                                  bool isLast) override;
    int onPriNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) override;
    int onPriNtyContractStatus(CKTContractStatus* record, bool isFirst, bool isLast) override;
    int onNtyCltPosi(int requestId, CKTCltPosi* record, bool isFirst, bool isLast) override;

    // Answers to queries the terminal itself does not send.
    int onRspTraderQryClient(int requestId, CKTRspMsg* rsp, CKTClient* record, bool isFirst,
                             bool isLast) override;
    int onRspTraderQryOrder(int requestId, CKTRspMsg* rsp, CKTOrderStatus* record, bool isFirst,
                            bool isLast) override;
    int onRspTraderQryMatch(int requestId, CKTRspMsg* rsp, CKTMatch* record, bool isFirst,
                            bool isLast) override;
    int onRspQryInstrumentMarginRate(int requestId, CKTRspMsg* rsp,
                                     CKTRspInstrumentMarginRate* record, bool isFirst,
                                     bool isLast) override;

    // Requests for quote and two-sided quotes.
    int onRspTraderInsertRFQ(int requestId, CKTRspMsg* rsp, CKTRFQ* record, bool isFirst,
                             bool isLast) override;
    int onPriNtyRFQToMM(CKTRFQMM* record, bool isFirst, bool isLast) override;
    int onRspTraderInsertRFQOrders(int requestId, CKTRspMsg* rsp, CKTRFQOrder* record,
                                   bool isFirst, bool isLast) override;
    int onPriRspTraderInsertRFQOrders(CKTRspMsg* rsp, CKTRFQOrder* record, bool isFirst,
                                      bool isLast) override;
    int onPriRspTraderCancelRRFQOrders(CKTRspMsg* rsp, CKTRFQOrder* record, bool isFirst,
                                       bool isLast) override;

    // The two combination queries: to the frame's open query dialog that asked.
    int onRspQryZCESpdApply(int requestId, CKTRspMsg* rsp, CKTQryRspSpdApply* record,
                            bool isFirst, bool isLast) override;
    int onRspCombPositionLegDetail(int requestId, CKTRspMsg* rsp,
                                   CKTCombPositionLegDetail* record, bool isFirst,
                                   bool isLast) override;

    int ReconnectCount() const { return m_nReconnectCount.load(); }

    CSystemData* m_pSystemData;
    std::atomic<int> m_nReconnectCount{0};
    // Set by the wrapper before the library starts.
    std::atomic<int> m_nConnectRequestID{0};

  private:
    void SendContractQuery();
    void SendPositionQuery();
    void SendFundsQuery();
    void FinishChain();
    void FilePosition(const CKTCltPosi& position);
    // A confirmed cancel of an opening order: the stop-profit order of its traded part.
    void StopProfitAfterCancel(const CKTOrderAction& action, CTqxOrderField* order);
};
