/*
 * Routes the dialog stream's packages by tid, pairing each with a record field and a delivery rule
 * whose lambda forwards every item to the implementation object. Tids without a case end in
 * ReportInvalidPackage, and the chosen helper's result is returned to the caller.
 */
#include "ktapi/TrdTradeAPIHandler.h"

#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"

int CTrdTradeAPIHandler::DispatchPackage(CFTCPPackage* package) {
    CTradeInterface* imp = m_pImp;
    // Read once for the whole package, so every record of a list reply reaches the host under the
    // same request id. The lambdas hold it by reference and must not outlive this call.
    const int id = package->GetFTCPHeader().URequestID;
    switch (package->GetFTCPHeader().Tid) {
        case TID_RspTraderLogin:
            return DeliverList<CFldTraderLoginRsp>(
                imp, package, [&](CKTRspMsg* m, CKTTraderLoginRsp* r, bool f, bool l) {
                    imp->onRspTraderLogin(id, m, r, f, l);
                });
        case TID_RspTraderCancelOrder:
            return DeliverSingle<CFldOrderAction>(
                imp, package, [&](CKTRspMsg* m, CKTOrderAction* r, bool f, bool l) {
                    imp->onRspTraderCancelOrder(id, m, r, f, l);
                });
        case TID_RspTraderInsertOrders:
            return DeliverList<CFldOrder>(imp, package,
                                          [&](CKTRspMsg* m, CKTOrder* r, bool f, bool l) {
                                              imp->onRspTraderInsertOrders(id, m, r, f, l);
                                          });
        case TID_RspTraderQryCltPosi:
            return DeliverList<CFldCltPosi>(imp, package,
                                            [&](CKTRspMsg* m, CKTCltPosi* r, bool f, bool l) {
                                                imp->onRspTraderQryCltPosi(id, m, r, f, l);
                                            });
        case TID_NtyCltPosi:
            // A notice has no CKTRspMsg to hand over, yet this callback still takes the request
            // id.
            return DeliverNotice<CFldCltPosi>(imp, package, [&](CKTCltPosi* r, bool f, bool l) {
                imp->onNtyCltPosi(id, r, f, l);
            });
        default:
            return ReportInvalidPackage(imp, package);
    }
}
