/*
 * Reports each package of the private flow as invalid, whatever its Tid.
 */
#include "kquotapi/QuotPrivateAPIHandler.h"

#include "kquotapi/QuotInterface.h"

int CQuotPrivateAPIHandler::DispatchPackage(CFTCPPackage* package) {
    return ReportInvalidPackage(m_pImp, package);
}
