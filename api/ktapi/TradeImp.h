#pragma once

#include <cstddef>

#include "session/ConnectionCore.h"
#include "ktapi/TradeCallbacks.h"
#include "ktapi/TradeInterface.h"
#include "ktapi/TradeRequests.h"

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

    // A control of a trading connection with the trading library's three
    // stream handlers, bound to imp.
    static CSessionControl* MakeControl(CTradeImp* imp, CReactor* reactor, CChannel* channel,
                                        const TFMPTimes& times = TFMPTimes());

    int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record, bool isFirst,
                         bool isLast) override;
    int ReqDissemination(int requestId, TDissemination* record) override;
    int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                             CKTArbiLeg* leg, bool isFirst, bool isLast) override;
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength, char* body) override;
    void onConnect() override;
    void onChannelLost(char* reason) override;

#define KTAPI_DECLARE_REQUEST(method, tid, field) \
    int method(int requestId, decltype(field::m_Record)* record) override;
    KTAPI_TRADE_REQUESTS(KTAPI_DECLARE_REQUEST)
#undef KTAPI_DECLARE_REQUEST

#define KTAPI_DECLARE_RSP(name, Record) KTAPI_RSP_SIGNATURE(name, Record) override;
#define KTAPI_DECLARE_PRI(name, Record) KTAPI_PRI_SIGNATURE(name, Record) override;
#define KTAPI_DECLARE_NTY(name, Record) KTAPI_NTY_SIGNATURE(name, Record) override;
#define KTAPI_DECLARE_IDNTY(name, Record) KTAPI_IDNTY_SIGNATURE(name, Record) override;
    KTAPI_TRADE_CALLBACKS(KTAPI_DECLARE_RSP, KTAPI_DECLARE_PRI, KTAPI_DECLARE_NTY,
                          KTAPI_DECLARE_IDNTY)
#undef KTAPI_DECLARE_RSP
#undef KTAPI_DECLARE_PRI
#undef KTAPI_DECLARE_NTY
#undef KTAPI_DECLARE_IDNTY

    const char* GetLocalIp() const { return m_szLocalIP; }
    const char* GetMacText() const { return m_szMac; }

  private:
    CSessionControl* CreateControl(CChannel* channel) override;
    void NotifyConnect() override;
    void NotifyChannelLost(char* reason) override;
    void OnChannelOpened(CChannel* channel) override;
    void StampLogin(CKTTraderLoginReq& login) override;

    CKTAPI* m_pFacade = nullptr;
    char m_szLocalIP[kTextLength] = {};
    char m_szMac[kTextLength] = {};
};
