/*
 * Delivers the market flow's quotes by looking up the package's tid in a constant table and
 * running the row's notice rule; a tid without a row goes to ReportInvalidPackage.
 */
#include "ktapi/TrdMarketAPIHandler.h"

#include "kernel/FTCPTids.h"
#include "ktapi/TrdDispatchRow.h"

namespace {

// The packages of the market flow, by tid.
constexpr TDispatchRow kMarketRows[] = {
    NoticeRow<CFldQuot, &CTradeInterface::onQuot>(TID_NtyQuot),
    NoticeRow<CArbiFldQuot, &CTradeInterface::onArbiQuot>(TID_NtyArbiQuot),
    NoticeRow<CFldDeferDeliveryQuot, &CTradeInterface::onDeferDeliveryQuot>(
        TID_NtyDeferDeliveryQuot),
};
// FindRow searches by halves, so an unsorted or repeated tid could hide a row.
static_assert(IsSortedByTid(kMarketRows));
static_assert(std::size(kMarketRows) == 3);

}  // namespace

int CTrdMarketAPIHandler::Dispatch(CTradeInterface* imp, CFTCPPackage* package) {
    return DispatchByTable(kMarketRows, imp, package);
}

int CTrdMarketAPIHandler::DispatchPackage(CFTCPPackage* package) {
    return Dispatch(m_pImp, package);
}

// False for every tid at present, since all the rows are notices.
bool CTrdMarketAPIHandler::IsListReply(unsigned int tid) { return IsListTid(kMarketRows, tid); }
