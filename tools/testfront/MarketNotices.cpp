/*
 * Builds one package per notice and puts it on the private flow of each trader in the sessions'
 * map, without looking at who is logged in.
 */
#include "MarketNotices.h"

#include "FrontTexts.h"
#include "OutPackage.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

template <class TField>
void PutOnEveryPrivateFlow(CFrontSessions& sessions, unsigned int tid, const TField& field) {
    COutPackage pkg;
    pkg.Prepare(tid, SERIES_Private, 0, 'S');
    pkg.AddField(field);
    // PutOnFlow takes the package by value, so numbering it for one trader does not touch what the
    // next one gets.
    for (auto& [trader, flows] : sessions.Flows()) sessions.PutOnFlow(trader, SERIES_Private, pkg);
}

}  // namespace

bool CMarketNotices::PushContractStatus(const std::string& contractId, char status) {
    const TBookContract* contract = m_Book.FindContract(contractId);
    // Nothing is sent for an unknown contract, since the exchange and market are taken from the
    // book.
    if (contract == nullptr) return false;
    CFldContractStatus notice;
    notice.m_Record.ExchangID = contract->m_Record.ExchangID;
    CopyText(notice.m_Record.MktID, RecordText(contract->m_Record.MktID));
    CopyText(notice.m_Record.ContractID, contractId);
    notice.m_Record.Status = status;
    PutOnEveryPrivateFlow(m_Sessions, TID_NtyContractStatus, notice);
    return true;
}

void CMarketNotices::PushRFQNotice(const CKTRFQMM& notice) {
    CFldRFQMM field;
    field.m_Record = notice;
    PutOnEveryPrivateFlow(m_Sessions, TID_NtyRFQToMM, field);
}
