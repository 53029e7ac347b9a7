#pragma once

#include <atomic>
#include <cstddef>

#include "kernel/EventHandler.h"
#include "kquotapi/QuotExpressOwner.h"
#include "kquotapi/QuotExpressReceiver.h"
#include "kquotapi/QuotInterface.h"
#include "session/ConnectionCore.h"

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
    // starts once it returns. From a callback (on the reactor or the receiver
    // thread, or inside the quote callback lock) it only asks both to end and
    // returns at once: waiting there could wait for a thread that waits for
    // this one. The threads end once the callback returns; a later Stop, Wait
    // or the destructor joins them.
    void Stop();
    // Waits for the reactor thread; once a Stop has ended it, joins the
    // express receiver too.
    void Wait();

    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record, bool isFirst,
                         bool isLast) override;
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
                         unsigned short fieldCount, unsigned short bodyLength, char* body) override;
    void onConnect() override;
    void onChannelLost(char* reason) override;

    // The multicast channel's control ends on its own (a socket error): only
    // it is forgotten, and the multicast timer opens the channel again.
    void OnControlLost(CSessionControl* control, char* reason) override;

  private:
    // Calls the facade's express callbacks; the receiver holds the callback
    // lock around each.
    class CExpressForwarder : public CQuotExpressOwner {
      public:
        CKQuotAPI* m_pFacade = nullptr;
        int OnRtnExpressConnect(int code, const char* text) override;
        int OnQuotIncrement(CKTQuot* quote, unsigned mask) override;
        int onQuot(CKTQuot* quote, bool isFirst, bool isLast) override;
    };

    // Once a second on the reactor thread, from the first multicast channel
    // opened on: logs what the channel dropped, and opens it again after a
    // socket error ended it.
    class CMultiCastTimer : public CEventHandler {
      public:
        static constexpr int kTimerId = 2;
        CMultiCastTimer(CReactor* reactor, CQuotImp* imp) : CEventHandler(reactor), m_pImp(imp) {}
        void HandleTimer(int timerId) override;

      private:
        CQuotImp* m_pImp;
    };

    // Guarded: what escapes the loop ends the process.
    CReactor* NewReactor() override;
    CSessionControl* CreateControl(CChannel* channel) override;
    void NotifyConnect() override;
    void NotifyChannelLost(char* reason) override;
    // Opens the multicast channel and its control; ERR_MultiCastSubscribe when
    // it cannot. Called with the mutex held.
    int OpenMultiCast();
    // The multicast timer's work.
    void MultiCastTick();
    // One package-log line for the datagrams the channel dropped, when any.
    static void LogDrops(CSessionControl* control);
    // Joins the express group once per object; called without the API mutex,
    // since the receiver calls the host back.
    void StartExpress();
    // True on a thread that runs a callback of this object, or of any quote
    // object inside the quote callback lock.
    bool IsInCallback() const;
    // False once Stop was called: the forwarders then call the host no more.
    bool IsRunning() const { return !m_bStopping.load(std::memory_order_acquire); }

    CKQuotAPI* m_pFacade = nullptr;
    bool m_bMultiCast = false;
    char m_szMultiCastAddr[kAddressSize] = {};
    char m_szExpressAddr[kAddressSize] = {};
    int m_nExpressMode = 0;
    // An express mode that keeps whole quotes was set: only then do the market flow's
    // quotes seed the receiver's snapshots (a look-up per quote otherwise spent for nothing).
    std::atomic<bool> m_bSeedExpress{false};
    // Market flow only; lives until a socket error ends its channel, then the
    // multicast timer (or a Ready) opens it again.
    CSessionControl* m_pMultiControl = nullptr;
    CMultiCastTimer* m_pMultiTimer = nullptr;
    // The last reopen failed and said so: the next failures are not logged.
    bool m_bReopenFailLogged = false;
    std::atomic<bool> m_bExpressStarting{false};
    std::atomic<bool> m_bStopping{false};
    // Declared before the receiver, which calls it until it is stopped.
    CExpressForwarder m_ExpressForwarder;
    CQuotExpressReceiver m_Express;
};
