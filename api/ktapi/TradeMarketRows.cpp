/*
 * Binds the three quote packages of the market flow to the host callbacks of CTradeInterface, each
 * as a notice, and publishes them as the table TTradeMarketRows::kRows.
 */
#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"
#include "ktapi/TradeStreams.h"

namespace {

// The packages of the market flow, by tid.
constexpr TDispatchRow<CTradeInterface> kMarketRows[] = {
    NoticeRow<CFldQuot, &CTradeInterface::onQuot>(TID_NtyQuot),
    NoticeRow<CArbiFldQuot, &CTradeInterface::onArbiQuot>(TID_NtyArbiQuot),
    NoticeRow<CFldDeferDeliveryQuot, &CTradeInterface::onDeferDeliveryQuot>(
        TID_NtyDeferDeliveryQuot),
};
static_assert(IsSortedByTid(kMarketRows));
// A row added or removed needs this count changed with it, or the build stops.
static_assert(std::size(kMarketRows) == 3);

}  // namespace

constinit const TDispatchTable<CTradeInterface> TTradeMarketRows::kRows = kMarketRows;
