/*
 * Forwards the control and request members of the public object to the implementation object it
 * owns, and gives the callbacks bodies that do nothing. Most of these bodies are generated from
 * two lists, KTAPI_TRADE_REQUESTS and KTAPI_TRADE_CALLBACKS; the few written out by hand come
 * first.
 */
#include "ktapi/KTAPI.h"

#include "ktapi/TradeCallbacks.h"
#include "ktapi/TradeImp.h"
#include "ktapi/TradeRequests.h"

// The host's derived part is not constructed yet, so a callback made this early would reach the
// default bodies below, not the overrides.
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

// Default bodies: the answer is discarded.
void CKTAPI::onConnect() {}
void CKTAPI::onChannelLost(char*) {}
int CKTAPI::onInvalidPackage(unsigned int, unsigned short, unsigned int, unsigned short,
                             unsigned short, char*) {
    return 0;
}
int CKTAPI::onRspTraderLogin(int, CKTRspMsg*, CKTTraderLoginRsp*, bool, bool) { return 0; }
// Written by hand because it takes a contract and a leg, while the list macros allow for one
// record.
int CKTAPI::onRspQryArbiContract(int, CKTRspMsg*, CKTArbiContract*, CKTArbiLeg*, bool, bool) {
    return 0;
}

// The ordinary requests go to the implementation object as they are.
#define KTAPI_FORWARD_REQUEST(method, tid, field)                          \
    int CKTAPI::method(int requestId, decltype(field::m_Record)* record) { \
        return m_pImp->method(requestId, record);                          \
    }
// The parameter type comes from the field's m_Record, so a header declaration with another record
// type fails to compile.
KTAPI_TRADE_REQUESTS(KTAPI_FORWARD_REQUEST)
#undef KTAPI_FORWARD_REQUEST

// A host that does not override a callback ignores it.
#define KTAPI_DEFAULT_RSP(name, Record) \
    int CKTAPI::name(int, CKTRspMsg*, Record*, bool, bool) { return 0; }
#define KTAPI_DEFAULT_PRI(name, Record) \
    int CKTAPI::name(CKTRspMsg*, Record*, bool, bool) { return 0; }
#define KTAPI_DEFAULT_NTY(name, Record) \
    int CKTAPI::name(Record*, bool, bool) { return 0; }
#define KTAPI_DEFAULT_IDNTY(name, Record) \
    int CKTAPI::name(int, Record*, bool, bool) { return 0; }
KTAPI_TRADE_CALLBACKS(KTAPI_DEFAULT_RSP, KTAPI_DEFAULT_PRI, KTAPI_DEFAULT_NTY, KTAPI_DEFAULT_IDNTY)
#undef KTAPI_DEFAULT_RSP
#undef KTAPI_DEFAULT_PRI
#undef KTAPI_DEFAULT_NTY
#undef KTAPI_DEFAULT_IDNTY
