/*
 * Forms a thin public shell over one CQuotImp, which the constructor creates and the destructor
 * deletes. Calls from the host program go down through m_pImp, and SetFacade gives the
 * implementation the pointer back to this object. The callbacks have do-nothing defaults, so a
 * host overrides only those it needs.
 */
#include "kquotapi/KQuotAPI.h"

#include "kquotapi/QuotImp.h"

// The derived part of the object does not exist yet at this point, so a callback made from here
// would reach the defaults below and not the host's override.
CKQuotAPI::CKQuotAPI() : m_pImp(new CQuotImp) { m_pImp->SetFacade(this); }

// The host's derived part is already destroyed when this runs, so its overrides can no longer be
// reached; Stop has to end the callbacks before deletion begins.
CKQuotAPI::~CKQuotAPI() { delete m_pImp; }

int CKQuotAPI::InitAPI(bool logPackages, bool noWait) {
    return m_pImp->InitAPI(logPackages, noWait);
}
void CKQuotAPI::SetService(char* host, int port) { m_pImp->SetService(host, port); }
void CKQuotAPI::SetMultiCastAddr(char* address, int mode, char*) {
    m_pImp->SetMultiCastAddr(address, mode);
}
int CKQuotAPI::Ready(int privateResume, int marketResume) {
    return m_pImp->Ready(privateResume, marketResume);
}
void CKQuotAPI::Stop() { m_pImp->Stop(); }
void CKQuotAPI::Wait() { m_pImp->Wait(); }

// The request calls pass the record pointer on without copying the record here, and return the
// implementation's result unchanged.
int CKQuotAPI::ReqTraderLogin(int requestId, CKTTraderLoginReq* record) {
    return m_pImp->ReqTraderLogin(requestId, record);
}
int CKQuotAPI::ReqTraderLogout(int requestId, CKTTraderLogoutReq* record) {
    return m_pImp->ReqTraderLogout(requestId, record);
}
int CKQuotAPI::ReqTraderPwdUpd(int requestId, CKTTraderPwdUpdReq* record) {
    return m_pImp->ReqTraderPwdUpd(requestId, record);
}
int CKQuotAPI::SubQuot(int requestId, CKTMBLQuotReq* record) {
    return m_pImp->SubQuot(requestId, record);
}
int CKQuotAPI::UnSubQuot(int requestId, CKTMBLQuotReq* record) {
    return m_pImp->UnSubQuot(requestId, record);
}

// Empty bodies instead of pure virtual functions let a host class compile with just a few
// overrides.
void CKQuotAPI::onConnect() {}
void CKQuotAPI::onChannelLost(char*) {}
int CKQuotAPI::onInvalidPackage(unsigned, unsigned short, unsigned, unsigned short, unsigned short,
                                char*) {
    return 0;
}
int CKQuotAPI::onRspTraderLogin(int, CKTRspMsg*, CKTTraderLoginRsp*, bool, bool) { return 0; }
int CKQuotAPI::onRspTraderLogout(int, CKTRspMsg*, CKTTraderLogoutRsp*, bool, bool) { return 0; }
int CKQuotAPI::onRspTraderPwdUpd(int, CKTRspMsg*, CKTTraderPwdUpdReq*, bool, bool) { return 0; }
int CKQuotAPI::onNtyExchStatus(CKTMktStatus*, bool, bool) { return 0; }
int CKQuotAPI::onQuot(CKTQuot*, bool, bool) { return 0; }
int CKQuotAPI::onArbiQuot(CKTArbiQuot*, bool, bool) { return 0; }
int CKQuotAPI::onDeferDeliveryQuot(CKTDeferDeliveryQuot*, bool, bool) { return 0; }
int CKQuotAPI::onRspSubQuot(int, CKTMBLQuotReq*, CKTRspMsg*, bool, bool) { return 0; }
int CKQuotAPI::onRspUnSubQuot(int, CKTMBLQuotReq*, CKTRspMsg*, bool, bool) { return 0; }
int CKQuotAPI::OnRtnExpressConnect(int, const char*) { return 0; }
int CKQuotAPI::OnQuotIncrement(CKTQuot*, unsigned) { return 0; }
