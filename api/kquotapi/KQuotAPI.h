// Public interface of the quote library. A host program derives from CKQuotAPI,
// overrides the callbacks it wants, gives its quote fronts with SetService and/or
// a multicast address with SetMultiCastAddr, calls InitAPI, logs in, calls Ready
// and subscribes instruments.
#ifndef KQUOTAPI_KQUOTAPI_H
#define KQUOTAPI_KQUOTAPI_H

#include "kquotapi/KQuotAPIStruct.h"
#include "records/APIResultCodes.h"

#if defined(KQUOTAPI_BUILDING_LIBRARY)
#define KQUOTAPI_EXPORT __attribute__((visibility("default")))
#else
#define KQUOTAPI_EXPORT
#endif

// Ready could not open the multicast channel.
inline constexpr int ERR_MultiCastSubscribe = 1234;

class CQuotImp;

// Callbacks run on the library's reactor thread, except OnQuotIncrement and the
// express snapshot calls of onQuot, which run on the express receiver's thread,
// and OnRtnExpressConnect, which runs on the thread that called Ready, after
// Ready has let go of the object's own lock. onQuot, onDeferDeliveryQuot, OnQuotIncrement and
// OnRtnExpressConnect are called inside one process-wide lock, so no two of them
// run at once, even across several objects. Records and texts handed to a callback
// are valid only during the call; the object must not be deleted from inside one.
// The results of the callbacks are ignored.
// An exception that escapes a callback on the reactor thread, or a fault signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on it, leave an empty "qxReactor.dmp" in the
// working folder (not written through a symbolic link) and end the process with
// exit code 1. A fault signal on any other thread goes to the handler installed
// before the library's, or takes its default action.
class KQUOTAPI_EXPORT CKQuotAPI {
  public:
    CKQuotAPI();
    // One owner per implementation object: copying would make two objects delete
    // the same one.
    CKQuotAPI(const CKQuotAPI&) = delete;
    CKQuotAPI& operator=(const CKQuotAPI&) = delete;

    // logPackages: write the package log "./TradeAPIPackage.txt"; noWait: the
    // reactor polls without waiting. 0, or -1 when the reactor thread cannot start.
    int InitAPI(bool logPackages, bool noWait);
    // Adds one TCP front: a dotted IPv4 address and a port.
    void SetService(char* host, int port);
    // mode 0: the FTCP stream also comes over the multicast channel at address
    // ("MlCast://interface$group:port"); a later call replaces it. Only datagrams
    // sent to the group, and of them only market flow packages, are taken. A
    // datagram that is empty, too long, cut short or malformed is dropped whole and
    // counted (a package-log line at most once a second). A socket error ends the
    // channel without touching the TCP connection or the login, and without
    // onChannelLost; the library opens it again within a second (or at the next
    // Ready), with a package-log line for the loss and for the recovery. Any other mode:
    // the express feed at address (2 = increments, else full quotes); the first
    // such call wins. The third argument is not used.
    void SetMultiCastAddr(char* address, int mode, char* unused);
    // Starts the flows; 0 = from the start, 1 = from the saved position, 2 = only
    // new packages, any other value = not that flow.
    int Ready(int privateResume, int marketResume);
    // Ends the reactor loop and the express receiver and returns once both have
    // ended: no callback comes after it. Called from a callback (of this or of
    // another quote object), it asks both to end and returns at once: no further
    // callback starts, and the threads end once the calling callback returns
    // (Wait, a later Stop or the destructor joins them). Call it before the
    // object is deleted.
    void Stop();
    // Blocks until the reactor thread has ended; after a Stop, also joins the
    // express receiver.
    void Wait();

    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record);
    int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record);
    int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record);
    int SubQuot(int requestId, CKTMBLQuotReq* record);
    int UnSubQuot(int requestId, CKTMBLQuotReq* record);

    // The callbacks, in this order.
    virtual void onConnect();
    virtual void onChannelLost(char* reason);
    virtual int onInvalidPackage(unsigned tid, unsigned short series, unsigned seqNo,
                                 unsigned short fieldCount, unsigned short length, char* body);
    virtual int onRspTraderLogin(int requestId, CKTRspMsg* msg, CKTTraderLoginRsp* record,
                                 bool isFirst, bool isLast);
    virtual int onRspTraderLogout(int requestId, CKTRspMsg* msg, CKTTraderLogoutRsp* record,
                                  bool isFirst, bool isLast);
    virtual int onRspTraderPwdUpd(int requestId, CKTRspMsg* msg, CKTTraderPwdUpdReq* record,
                                  bool isFirst, bool isLast);
    virtual int onNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast);
    virtual int onQuot(CKTQuot* record, bool isFirst, bool isLast);
    virtual int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast);
    virtual int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast);
    // The request record comes before the message here.
    virtual int onRspSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* msg, bool isFirst,
                             bool isLast);
    virtual int onRspUnSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* msg,
                               bool isFirst, bool isLast);
    virtual int OnRtnExpressConnect(int code, const char* text);
    virtual int OnQuotIncrement(CKTQuot* quote, unsigned mask);
    virtual ~CKQuotAPI();

  private:
    CQuotImp* m_pImp;
};

#endif
