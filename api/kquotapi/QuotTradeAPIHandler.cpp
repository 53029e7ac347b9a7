/*
 * Routes the answers of the dialog stream by Tid to the answer methods of CQuotInterface. The
 * request id is read once from the package header, and each lambda adds it to the message and
 * record it is given, so an answer can be matched to its request.
 */
#include "kquotapi/QuotTradeAPIHandler.h"

#include "kernel/FTCPTids.h"
#include "kquotapi/QuotInterface.h"

int CQuotTradeAPIHandler::DispatchPackage(CFTCPPackage* package) {
    CQuotInterface* imp = m_pImp;
    // The lambdas below capture this local by reference, so they must be run before the method
    // returns.
    const int id = package->GetFTCPHeader().URequestID;
    switch (package->GetFTCPHeader().Tid) {
        case TID_RspTraderLogin:
            return DeliverList<CFldTraderLoginRsp>(
                imp, package, [&](CKTRspMsg* m, CKTTraderLoginRsp* r, bool f, bool l) {
                    imp->onRspTraderLogin(id, m, r, f, l);
                });
        case TID_RspTraderLogout:
            return DeliverSingle<CFldTraderLogoutRsp>(
                imp, package, [&](CKTRspMsg* m, CKTTraderLogoutRsp* r, bool f, bool l) {
                    imp->onRspTraderLogout(id, m, r, f, l);
                });
        case TID_RspTraderPwdUpd:
            // The answer carries the request's own record type back.
            return DeliverSingle<CFldTraderPwdUpdReq>(
                imp, package, [&](CKTRspMsg* m, CKTTraderPwdUpdReq* r, bool f, bool l) {
                    imp->onRspTraderPwdUpd(id, m, r, f, l);
                });
        // The subscription answers hand the request record before the message.
        case TID_RspSubQuot:
            return DeliverSingle<CFldMBLQuotReq>(
                imp, package, [&](CKTRspMsg* m, CKTMBLQuotReq* r, bool f, bool l) {
                    imp->onRspSubQuot(id, r, m, f, l);
                });
        case TID_RspUnSubQuot:
            return DeliverList<CFldMBLQuotReq>(
                imp, package, [&](CKTRspMsg* m, CKTMBLQuotReq* r, bool f, bool l) {
                    // Record before message again; the two pointer types differ, so the other
                    // order would not compile.
                    imp->onRspUnSubQuot(id, r, m, f, l);
                });
        default:
            return ReportInvalidPackage(imp, package);
    }
}
