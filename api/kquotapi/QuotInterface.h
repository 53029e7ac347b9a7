#pragma once

#include "kquotapi/KQuotAPIStruct.h"

// Abstract base of the quote implementation object: what the quote stream handlers
// reach it through. Each request is followed by the forwarders of the answers and
// notices that belong to it.
class CQuotInterface {
  public:
    CQuotInterface() = default;
    CQuotInterface(const CQuotInterface&) = delete;
    CQuotInterface& operator=(const CQuotInterface&) = delete;

    virtual int ReqTraderLogin(int requestId, CKTTraderLoginReq* record) = 0;
    virtual int onRspTraderLogin(int requestId, CKTRspMsg* rspMsg, CKTTraderLoginRsp* record,
                                 bool isFirst, bool isLast) = 0;
    virtual int ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) = 0;
    virtual int onRspTraderLogout(int requestId, CKTRspMsg* rspMsg, CKTTraderLogoutRsp* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) = 0;
    virtual int onRspTraderPwdUpd(int requestId, CKTRspMsg* rspMsg, CKTTraderPwdUpdReq* record,
                                  bool isFirst, bool isLast) = 0;
    virtual int onNtyExchStatus(CKTMktStatus* record, bool isFirst, bool isLast) = 0;
    virtual int onQuot(CKTQuot* record, bool isFirst, bool isLast) = 0;
    virtual int onArbiQuot(CKTArbiQuot* record, bool isFirst, bool isLast) = 0;
    virtual int SubQuot(int requestId, CKTMBLQuotReq* record) = 0;
    virtual int UnSubQuot(int requestId, CKTMBLQuotReq* record) = 0;
    virtual int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) = 0;
    // The request record comes before the message in the two subscription answers.
    virtual int onRspSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg,
                             bool isFirst, bool isLast) = 0;
    virtual int onRspUnSubQuot(int requestId, CKTMBLQuotReq* record, CKTRspMsg* rspMsg,
                               bool isFirst, bool isLast) = 0;
    virtual int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                                 unsigned short fieldCount, unsigned short bodyLength,
                                 char* body) = 0;
    virtual void onConnect() = 0;
    virtual void onChannelLost(char* reason) = 0;
    virtual ~CQuotInterface() = default;
};
