#include "ktapi/TrdMarketAPIHandler.h"

#include "ktapi/TradeInterface.h"

int CTrdMarketAPIHandler::DispatchPackage(CFTCPPackage* package) {
    return ReportInvalidPackage(m_pImp, package);
}
