/*
 * Turns two packages of the private flow into host callbacks by a switch on the tid: the order
 * insert reply as a list, the order confirmation as a notice. Other tids are reported as invalid.
 */
#include "ktapi/TrdPrivateAPIHandler.h"

#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"

int CTrdPrivateAPIHandler::DispatchPackage(CFTCPPackage* package) {
    CTradeInterface* imp = m_pImp;
    switch (package->GetFTCPHeader().Tid) {
        case TID_RspTraderInsertOrders:
            return DeliverList<CFldOrder>(imp, package,
                                          [&](CKTRspMsg* m, CKTOrder* r, bool f, bool l) {
                                              // The private callback takes no request id, so the
                                              // header's URequestID is not passed on.
                                              imp->onPriRspTraderInsertOrders(m, r, f, l);
                                          });
        case TID_NtyTraderOrdersConfirmation:
            return DeliverNotice<CFldOrderStatus>(imp, package,
                                                  [&](CKTOrderStatus* r, bool f, bool l) {
                                                      imp->onPriTraderOrdersConfirmation(r, f, l);
                                                  });
        default:
            return ReportInvalidPackage(imp, package);
    }
}
