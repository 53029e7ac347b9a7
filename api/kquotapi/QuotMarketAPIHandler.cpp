/*
 * Picks the field type for each market package by its Tid and hands the records to the matching
 * notice method of CQuotInterface, through DeliverNotice and a small lambda. Notices carry no
 * request id and no message, so the lambdas take just the record and its first and last flags.
 */
#include "kquotapi/QuotMarketAPIHandler.h"

#include "kernel/FTCPTids.h"
#include "kquotapi/QuotInterface.h"

int CQuotMarketAPIHandler::DispatchPackage(CFTCPPackage* package) {
    CQuotInterface* imp = m_pImp;
    switch (package->GetFTCPHeader().Tid) {
        case TID_NtyExchStatus:
            return DeliverNotice<CFldMktStatus>(imp, package, [&](CKTMktStatus* r, bool f, bool l) {
                imp->onNtyExchStatus(r, f, l);
            });
        case TID_NtyQuot:
            return DeliverNotice<CFldQuot>(imp, package, [&](CKTQuot* r, bool f, bool l) {
                imp->onQuot(r, f, l);
            });
        case TID_NtyArbiQuot:
            return DeliverNotice<CArbiFldQuot>(imp, package, [&](CKTArbiQuot* r, bool f, bool l) {
                imp->onArbiQuot(r, f, l);
            });
        case TID_NtyDeferDeliveryQuot:
            return DeliverNotice<CFldDeferDeliveryQuot>(
                imp, package,
                [&](CKTDeferDeliveryQuot* r, bool f, bool l) { imp->onDeferDeliveryQuot(r, f, l); });
        // A Tid without a case is reported, and the report's result becomes the return value.
        default:
            return ReportInvalidPackage(imp, package);
    }
}
