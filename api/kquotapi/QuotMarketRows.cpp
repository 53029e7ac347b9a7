/*
 * Builds the market flow's dispatch table at compile time: each row ties a tid to its field type
 * and to the CQuotInterface method that receives the record.
 */
#include "kernel/FTCPTids.h"
#include "kquotapi/QuotInterface.h"
#include "kquotapi/QuotStreams.h"

namespace {

// The packages of the market flow, by tid.
constexpr TDispatchRow<CQuotInterface> kMarketRows[] = {
    NoticeRow<CFldMktStatus, &CQuotInterface::onNtyExchStatus>(TID_NtyExchStatus),
    NoticeRow<CFldQuot, &CQuotInterface::onQuot>(TID_NtyQuot),
    NoticeRow<CArbiFldQuot, &CQuotInterface::onArbiQuot>(TID_NtyArbiQuot),
    NoticeRow<CFldDeferDeliveryQuot, &CQuotInterface::onDeferDeliveryQuot>(
        TID_NtyDeferDeliveryQuot),
};
// A row added out of tid order stops the build here.
static_assert(IsSortedByTid(kMarketRows));

}  // namespace

constinit const TDispatchTable<CQuotInterface> TQuotMarketRows::kRows = kMarketRows;
