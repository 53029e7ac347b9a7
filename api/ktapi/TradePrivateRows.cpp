/*
 * Maps each tid of the private flow to a record field, a delivery rule and a CTradeInterface
 * callback, and publishes the result as TTradePrivateRows::kRows. Insert replies for orders and
 * RFQ orders go out as lists, the other replies as single records, and the notices by the notice
 * rule. The rule hangs on the tid and not on the record: CFldOrder is a list for an insert reply,
 * a single for TID_RspTraderOptExec and a notice for TID_NtyTraderOptExec.
 */
#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"
#include "ktapi/TradeStreams.h"

namespace {

// The packages of the private flow, by tid.
constexpr TDispatchRow<CTradeInterface> kPrivateRows[] = {
    ListRow<CFldOrder, &CTradeInterface::onPriRspTraderInsertOrders>(TID_RspTraderInsertOrders),
    NoticeRow<CFldOrderStatus, &CTradeInterface::onPriTraderOrdersConfirmation>(
        TID_NtyTraderOrdersConfirmation),
    NoticeRow<CFldMatch, &CTradeInterface::onPriNtyTraderMatch>(TID_NtyTraderMatch),
    SingleRow<CFldOrderAction, &CTradeInterface::onPriRspTraderCancelOrder>(
        TID_RspTraderCancelOrder),
    SingleRow<CFldOrder, &CTradeInterface::onPriRspTraderOptExec>(TID_RspTraderOptExec),
    NoticeRow<CFldOrder, &CTradeInterface::onPriNtyTraderOptExec>(TID_NtyTraderOptExec),
    SingleRow<CFldOrder, &CTradeInterface::onPriRspTraderCancelOptExec>(TID_RspTraderCancelOptExec),
    NoticeRow<CFldContractStatus, &CTradeInterface::onPriNtyContractStatus>(TID_NtyContractStatus),
    NoticeRow<CFldMktStatus, &CTradeInterface::onPriNtyExchStatus>(TID_NtyExchStatus),
    NoticeRow<CFldBulletinBoard, &CTradeInterface::onPriNtyBulletinBoard>(TID_NtyBulletinBoard),
    NoticeRow<CFldCltPosi, &CTradeInterface::onNtyCltPosi>(TID_NtyCltPosi),
    NoticeRow<CFldSendMessage, &CTradeInterface::onPriNtyMessage>(TID_NtyMessage),
    NoticeRow<CFldDeferFeeRate, &CTradeInterface::onPriNtyDeferFeeRate>(TID_NtyDeferFeeRate),
    NoticeRow<CFldDeferMidMatch, &CTradeInterface::onPriNtyDeferMidMatch>(TID_NtyDeferMidMatch),
    NoticeRow<CFldRFQMM, &CTradeInterface::onPriNtyRFQToMM>(TID_NtyRFQToMM),
    ListRow<CFldRFQOrder, &CTradeInterface::onPriRspTraderInsertRFQOrders>(
        TID_RspTraderInsertRFQOrders),
    NoticeRow<CFldRFQOrder, &CTradeInterface::onPriNtyTraderRFQConfirmation>(
        TID_NtyTraderRFQConfirmation),
    SingleRow<CFldSpdApply, &CTradeInterface::onPriRspZCESpdApply>(TID_RspZCESpdApply),
    SingleRow<CFldRFQOrder, &CTradeInterface::onPriRspTraderCancelRRFQOrders>(
        TID_RspTraderCancelRFQOrders),
};
// Checked at compile time, so a new row goes at the place its tid value gives it, not at the end.
static_assert(IsSortedByTid(kPrivateRows));
// Guards against a row lost or added by accident; change the number together with the table.
static_assert(std::size(kPrivateRows) == 19);

}  // namespace

// constinit makes the compiler reject a table that would need run-time construction, so no other
// static initialiser can see it half built.
constinit const TDispatchTable<CTradeInterface> TTradePrivateRows::kRows = kPrivateRows;
