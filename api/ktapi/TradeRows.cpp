#include "kernel/FTCPTids.h"
#include "ktapi/TradeInterface.h"
#include "ktapi/TradeStreams.h"

namespace {

// Contracts and their legs, in package order: a contract comes with the
// all-zero leg, a leg with the contract it follows (all zero when none
// precedes it). Message, flags, the held-back last item and the empty
// closing package by the list rule.
int DeliverRspQryArbiContract(CTradeInterface* imp, CFTCPPackage* package) {
    struct TItem {
        CKTArbiContract m_Contract;
        CKTArbiLeg m_Leg;
    };
    // One buffer per kind, decoded over what it holds; the contract buffer is
    // also the contract the following legs belong to.
    CFldArbiContract contract;
    CFldArbiLeg leg;
    const CKTArbiLeg zeroLeg;
    auto next = [&](CExtFTCPFieldIterator* iterator, TItem& item) {
        while (iterator->IsValid()) {
            const unsigned int fid = iterator->CurrentFid();
            if (fid == static_cast<unsigned int>(contract.GetFid())) {
                iterator->GetNextField(&contract);
                item.m_Contract = contract.m_Record;
                item.m_Leg = zeroLeg;
                return true;
            }
            if (fid == static_cast<unsigned int>(leg.GetFid())) {
                iterator->GetNextField(&leg);
                item.m_Contract = contract.m_Record;
                item.m_Leg = leg.m_Record;
                return true;
            }
            iterator->Next();
        }
        return false;
    };
    const int id = package->GetFTCPHeader().URequestID;
    auto call = [imp, id](CKTRspMsg* message, TItem* item, bool isFirst, bool isLast) {
        imp->onRspQryArbiContract(id, message, item != nullptr ? &item->m_Contract : nullptr,
                                  item != nullptr ? &item->m_Leg : nullptr, isFirst, isLast);
    };
    return CStreamHandler::DeliverListOf<TItem>(imp, package, next, call);
}

#include "ktapi/TradeRows.inc"

static_assert(IsSortedByTid(kDialogRows));
static_assert(IsSortedByTid(kPrivateRows));
static_assert(IsSortedByTid(kMarketRows));

}  // namespace

constinit const TDispatchTable<CTradeInterface> TTradeDialogRows::kRows = kDialogRows;
constinit const TDispatchTable<CTradeInterface> TTradePrivateRows::kRows = kPrivateRows;
constinit const TDispatchTable<CTradeInterface> TTradeMarketRows::kRows = kMarketRows;
