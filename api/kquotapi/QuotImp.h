#pragma once

#include <atomic>
#include <cstddef>

#include "kquotapi/ExpressQuotOwner.h"
#include "kquotapi/ExpressQuotReceiver.h"
#include "kquotapi/QuotInterface.h"
#include "ktapi/ConnectionCore.h"

class CKQuotAPI;

// The implementation object behind one CKQuotAPI: the connection core with the
// quote handlers, the multicast channel, the express receiver and the
// forwarders to the host's callbacks.
class CQuotImp : public CQuotInterface, public CConnectionCore {
  public:
    static constexpr const char* kLibraryVersion = "4.7.0.830";
    static constexpr std::size_t kAddressSize = 200;

    CQuotImp();
    ~CQuotImp() override;

    void SetFacade(CKQuotAPI* facade);
    // mode 0: the multicast channel's address (a later call replaces it);
    // else the express feed's address and mode (the first call wins).
    void SetMultiCastAddr(const char* address, int mode);
    int Ready(int privateResume, int marketResume);
    // Ends the express receiver as well as the reactor: no callback of either
    // reaches the host once it returns.
    void Stop();

    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                         bool isFirst, bool isLast) override;
    int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) override;
    int onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                          bool isFirst, bool isLast) override;
    int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) override;
    int onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                          bool isFirst, bool isLast) override;
    int onNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) override;
    int onQuot(CKTQuot* record, bool isFirst, bool isLast) override;
    int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) override;
    int SubQuot(int requestId, CKTMBLQuotReq* record) override;
    int UnSubQuot(int requestId, CKTMBLQuotReq* record) override;
    int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) override;
    int onRspSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg, bool isFirst,
                     bool isLast) override;
    int onRspUnSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg, bool isFirst,
                       bool isLast) override;
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override;
    void onConnect() override;
    void onChannelLost(char* reason) override;

    // The multicast channel's control ends on its own: only it is forgotten.
    void OnControlLost(CTrdAPIControl* control, char* reason) override;

  private:
    // Calls the facade's express callbacks; the receiver holds the callback
    // lock around each.
    class CExpressForwarder : public CExpressQuotOwner {
      public:
        CKQuotAPI* m_pFacade = nullptr;
        int OnRtnExpressConnect(int code, const char* text) override;
        int OnQuotIncrement(CKTQuot* quote, unsigned mask) override;
        int onQuot(CKTQuot* quote, bool isFirst, bool isLast) override;
    };

    // Guarded: what escapes the loop ends the process.
    CReactor* NewReactor() override;
    CTrdAPIControl* CreateControl(CChannel* channel) override;
    void NotifyConnect() override;
    void NotifyChannelLost(char* reason) override;
    // Opens the multicast channel and its control; ERR_MultiCastSubscribe when
    // it cannot. Called with the mutex held.
    int OpenMultiCast();
    // Joins the express group once per object; called without the API mutex,
    // since the receiver calls the host back.
    void StartExpress();

    CKQuotAPI* m_pFacade = nullptr;
    bool m_bMultiCast = false;
    char m_szMultiCastAddr[kAddressSize] = {};
    char m_szExpressAddr[kAddressSize] = {};
    int m_nExpressMode = 0;
    // Market flow only; lives until its channel fails, then the next Ready
    // opens it again.
    CTrdAPIControl* m_pMultiControl = nullptr;
    std::atomic<bool> m_bExpressStarting{false};
    // Declared before the receiver, which calls it until it is stopped.
    CExpressForwarder m_ExpressForwarder;
    CExpressQuotReceiver m_Express;
};
