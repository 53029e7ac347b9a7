#pragma once

#include "records/KernelRecords.h"
#include "records/KTAPIStruct.h"
#include "ktapi/TradeCallbacks.h"
#include "ktapi/TradeRequests.h"

// Abstract base of the trading implementation object: the operations the
// stream handlers and the facade reach it through. Those with steps of their
// own are written out; the rest come from the request and callback tables.
class CTradeInterface {
  public:
    CTradeInterface() = default;
    CTradeInterface(const CTradeInterface&) = delete;
    CTradeInterface& operator=(const CTradeInterface&) = delete;

    virtual int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) = 0;
    virtual int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int ReqDissemination(int requestId, TDissemination* record) = 0;
    virtual int onRspQryArbiContract(int requestId, CKTRspMsg* rspMsg, CKTArbiContract* contract,
                                     CKTArbiLeg* leg, bool isFirst, bool isLast) = 0;
    virtual int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                 unsigned short fieldCount, unsigned short bodyLength,
                                 char* body) = 0;
    virtual void onConnect() = 0;
    virtual void onChannelLost(char* reason) = 0;

    // The ordinary requests and the callbacks that pass through unchanged,
    // from their tables.
#define KTAPI_INTERFACE_REQUEST(method, tid, field) \
    virtual int method(int requestId, decltype(field::m_Record)* record) = 0;
    KTAPI_TRADE_REQUESTS(KTAPI_INTERFACE_REQUEST)
#undef KTAPI_INTERFACE_REQUEST
#define KTAPI_INTERFACE_RSP(name, Record) virtual KTAPI_RSP_SIGNATURE(name, Record) = 0;
#define KTAPI_INTERFACE_PRI(name, Record) virtual KTAPI_PRI_SIGNATURE(name, Record) = 0;
#define KTAPI_INTERFACE_NTY(name, Record) virtual KTAPI_NTY_SIGNATURE(name, Record) = 0;
#define KTAPI_INTERFACE_IDNTY(name, Record) virtual KTAPI_IDNTY_SIGNATURE(name, Record) = 0;
    KTAPI_TRADE_CALLBACKS(KTAPI_INTERFACE_RSP, KTAPI_INTERFACE_PRI, KTAPI_INTERFACE_NTY,
                          KTAPI_INTERFACE_IDNTY)
#undef KTAPI_INTERFACE_RSP
#undef KTAPI_INTERFACE_PRI
#undef KTAPI_INTERFACE_NTY
#undef KTAPI_INTERFACE_IDNTY

    virtual ~CTradeInterface() = default;
};
