/*
 * Ties each package id of the dialog stream to the CTradeInterface callback that answers it. A row
 * joins a tid, a delivery rule and the function that decodes and delivers the package; most rows
 * are made by templates from a field class and a callback, while the arbitrage contract list mixes
 * two field kinds and so has a function of its own. The rows are fixed at compile time, checked
 * there for order and number, and published as TTradeDialogRows::kRows. Nothing is remembered from
 * one package to the next.
 */
#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"
#include "ktapi/TradeStreams.h"

namespace {

// Contracts and their legs, in package order: a contract comes with the
// all-zero leg, a leg with the contract it follows (all zero when none
// precedes it). Message, flags, the held-back last item and the empty
// closing package by the list rule.
int DeliverArbiContracts(CTradeInterface* imp, CFTCPPackage* package) {
    // One call's worth of data, since onRspQryArbiContract takes a contract and a leg together. A
    // package with the fields C1, L1, L2, C2 gives four items: (C1, zero), (C1, L1), (C1, L2),
    // (C2, zero).
    struct TItem {
        CKTArbiContract m_Contract;
        CKTArbiLeg m_Leg;
    };
    // One buffer per kind, decoded over what it holds; the contract buffer is
    // also the contract the following legs belong to.
    CFldArbiContract contract;
    CFldArbiLeg leg;
    // Stands for "no leg" in a contract's item, so that a host can tell it from an item that
    // brings a leg.
    const CKTArbiLeg zeroLeg;
    // Fills one item per call and returns true, or returns false once the fields run out. It goes
    // on from where the iterator stands and remembers the current contract between calls through
    // the captured buffer, so the fields must be read in order. The captures are references to
    // locals, so it must not outlive this function.
    auto next = [&](CExtFTCPFieldIterator* iterator, TItem& item) {
        // The two branches that decode return without calling Next, relying on GetNextField to
        // move the iterator past the field it reads.
        while (iterator->IsValid()) {
            const unsigned int fid = iterator->CurrentFid();
            if (fid == static_cast<unsigned int>(contract.GetFid())) {
                iterator->GetNextField(&contract);
                item.m_Contract = contract.m_Record;
                // Written out each time because the item may still hold the leg of an earlier one.
                item.m_Leg = zeroLeg;
                return true;
            }
            if (fid == static_cast<unsigned int>(leg.GetFid())) {
                iterator->GetNextField(&leg);
                // Repeats the contract for each leg; the contract buffer changes only when another
                // contract field is decoded.
                item.m_Contract = contract.m_Record;
                item.m_Leg = leg.m_Record;
                return true;
            }
            // A field of any other kind is passed over without ending the list. Without this step
            // the loop would stay on that field forever.
            iterator->Next();
        }
        return false;
    };
    const int id = package->GetFTCPHeader().URequestID;
    // A null item turns into two null pointers, so the host must test them before reading. The
    // host's return value is dropped: it can't cut the list short.
    auto call = [imp, id](CKTRspMsg* message, TItem* item, bool isFirst, bool isLast) {
        imp->onRspQryArbiContract(id, message, item != nullptr ? &item->m_Contract : nullptr,
                                  item != nullptr ? &item->m_Leg : nullptr, isFirst, isLast);
    };
    return CStreamHandler::DeliverListOf<TItem>(imp, package, next, call);
}

// The answers of the dialog stream, by tid.
constexpr TDispatchRow<CTradeInterface> kDialogRows[] = {
    ListRow<CFldTraderLoginRsp, &CTradeInterface::onRspTraderLogin>(TID_RspTraderLogin),
    SingleRow<CFldTraderLogoutRsp, &CTradeInterface::onRspTraderLogout>(TID_RspTraderLogout),
    SingleRow<CFldTraderPwdUpdReq, &CTradeInterface::onRspTraderPwdUpd>(TID_RspTraderPwdUpd),
    ListRow<CFldOrder, &CTradeInterface::onRspTraderInsertOrders>(TID_RspTraderInsertOrders),
    SingleRow<CFldOrderAction, &CTradeInterface::onRspTraderCancelOrder>(TID_RspTraderCancelOrder),
    SingleRow<CFldOrder, &CTradeInterface::onRspTraderOptExec>(TID_RspTraderOptExec),
    SingleRow<CFldOrder, &CTradeInterface::onRspTraderCancelOptExec>(TID_RspTraderCancelOptExec),
    ListRow<CFldFtrVariety, &CTradeInterface::onRspQryFtrVariety>(TID_RspQryFtrVariety),
    ListRow<CFldOptVariety, &CTradeInterface::onRspQryOptVariety>(TID_RspQryOptVariety),
    ListRow<CFldFtrContract, &CTradeInterface::onRspQryFtrContract>(TID_RspQryFtrContract),
    ListRow<CFldOptContract, &CTradeInterface::onRspQryOptContract>(TID_RspQryOptContract),
    TDispatchRow<CTradeInterface>{TID_RspQryArbiContract, EDeliveryRule::List, &DeliverArbiContracts},
    ListRow<CFldOrderStatus, &CTradeInterface::onRspTraderQryOrder>(TID_RspTraderQryOrder),
    ListRow<CFldMatch, &CTradeInterface::onRspTraderQryMatch>(TID_RspTraderQryMatch),
    ListRow<CFldClient, &CTradeInterface::onRspTraderQryClient>(TID_RspTraderQryClient),
    ListRow<CFldOptPara, &CTradeInterface::onRspOptParaQry>(TID_RspOptParaQry),
    ListRow<CFldTraderCredit, &CTradeInterface::onRspQryTraderCredit>(TID_RspQryTraderCredit),
    ListRow<CFldArbiRule, &CTradeInterface::onRspQryArbiRule>(TID_RspQryArbiRule),
    ListRow<CFldMkt, &CTradeInterface::onRspQryMkt>(TID_RspQryMkt),
    ListRow<CFldContractStatus, &CTradeInterface::onRspQryContractStatus>(TID_RspQryContractStatus),
    ListRow<CFldMktStatus, &CTradeInterface::onRspQryMktStatus>(TID_RspQryMktStatus),
    NoticeRow<CFldCltPosi, &CTradeInterface::onNtyCltPosi>(TID_NtyCltPosi),
    NoticeRow<CFldAccountCap, &CTradeInterface::onNtyAccountCap>(TID_NtyAccountCap),
    ListRow<CFldCltAccountID, &CTradeInterface::onRspCltAccountID>(TID_RspCltAccountID),
    ListRow<CFldCltPosi, &CTradeInterface::onRspTraderQryCltPosi>(TID_RspTraderQryCltPosi),
    ListRow<CFldAccountCap, &CTradeInterface::onRspTraderQryCap>(TID_RspTraderQryCap),
    ListRow<CFldMBLQuotData, &CTradeInterface::onRspMBLQuot>(TID_RspMBLQuot),
    SingleRow<CFldInMoney, &CTradeInterface::onRspInMoney>(TID_RspInMoney),
    ListRow<CFldInMoney, &CTradeInterface::onRspInMoneyRcd>(TID_RspInMoneyRcd),
    ListRow<CFldSendMessage, &CTradeInterface::onRspSendMessage>(TID_RspSendMessage),
    ListRow<CFldRspInstrumentMarginRate, &CTradeInterface::onRspQryInstrumentMarginRate>(
        TID_RspQryInstrumentMarginRate),
    ListRow<CFldRspInstrumentCommissionRate, &CTradeInterface::onRspQryInstrumentCommissionRate>(
        TID_RspQryInstrumentCommissionRate),
    ListRow<CFldTraderPwdUpdReq, &CTradeInterface::onRspSettlementInfoConfirm>(
        TID_RspSettlementInfoConfirm),
    ListRow<CFldTraderPwdUpdReq, &CTradeInterface::onRspQryExchange>(TID_RspQryExchange),
    ListRow<CFldCltAccountID, &CTradeInterface::onRspQryTradingCode>(TID_RspQryTradingCode),
    ListRow<CFldTraderPwdUpdReq, &CTradeInterface::onRspQrySettlementInfo>(
        TID_RspQrySettlementInfo),
    ListRow<CFldCltPosi, &CTradeInterface::onRspTraderQryCltPosiDetail>(
        TID_RspTraderQryCltPosiDetail),
    ListRow<CFldCensorConfigItem, &CTradeInterface::onRspCensorConfig>(TID_RspCensorConfig),
    ListRow<CFldCensorStatusItem, &CTradeInterface::onRspCensorStatus>(TID_RspCensorStatus),
    SingleRow<CFldUnknown, &CTradeInterface::onRspUnknown>(TID_RspUnknown),
    ListRow<CFldRspCustInfo, &CTradeInterface::onRspCustInfo>(TID_RspCustInfo),
    SingleRow<CFldLoginCommand, &CTradeInterface::onRsqLoginCommand>(TID_RspLoginCommand),
    ListRow<CFldTradeingParams, &CTradeInterface::onRspQryTradeingParams>(TID_RspQryTradingParams),
    ListRow<CFldPosi, &CTradeInterface::onRspQryClientStorage>(TID_RspQryClientStorage),
    ListRow<CFldDeferFeeRate, &CTradeInterface::onRspQryDeferFeeRate>(TID_RspQryDeferFeeRate),
    ListRow<CFldDeferMidMatch, &CTradeInterface::onRspQryDeferMidMatch>(TID_RspQryDeferMidMatch),
    SingleRow<CFldRFQ, &CTradeInterface::onRspTraderInsertRFQ>(TID_RspTraderInsertRFQ),
    ListRow<CFldRFQOrder, &CTradeInterface::onRspTraderInsertRFQOrders>(
        TID_RspTraderInsertRFQOrders),
    SingleRow<CFldSpdApply, &CTradeInterface::onRspZCESpdApply>(TID_RspZCESpdApply),
    ListRow<CFldQryRspSpdApply, &CTradeInterface::onRspQryZCESpdApply>(TID_RspQryZCESpdApply),
    ListRow<CFldRFQOrder, &CTradeInterface::onRspTraderQryRFQOrder>(TID_RspTraderQryRFQOrder),
    SingleRow<CFldRFQOrder, &CTradeInterface::onRspTraderCancelRRFQOrders>(
        TID_RspTraderCancelRFQOrders),
    ListRow<CFldCombPositionLegDetail, &CTradeInterface::onRspCombPositionLegDetail>(
        TID_RspCombPositionLegDetail),
};
// A new row has to go in at the place its tid demands, not at the end, or the build stops here.
static_assert(IsSortedByTid(kDialogRows));
// Change the number by hand along with the rows, so that a row lost by accident is noticed at
// build time.
static_assert(std::size(kDialogRows) == 53);

}  // namespace

// constinit demands that the table be set up before any code runs, so initialisers of other static
// objects can use it whatever their order. The rows themselves stay private to this source and are
// reached through this name.
constinit const TDispatchTable<CTradeInterface> TTradeDialogRows::kRows = kDialogRows;
