/*
 * Answers login-control requests on the asking connection and spreads declaration quotes and
 * trading-state notices over the flows of every trader the sessions hold. Credentials and
 * contracts are looked up in the book. Quotes go on the market series and state notices on the
 * private one, each built once and put on flow after flow.
 */
#include "DeclarationDesk.h"

#include <cstring>

#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

CDeclarationDesk::CDeclarationDesk(CFrontSessions& sessions, CBook& book)
    : m_Sessions(sessions), m_Book(book) {}

void CDeclarationDesk::OnLoginCommand(CFrontConnection& c, const TReceivedPackage& p) {
    CFldLoginCommand req;
    if (!p.GetField(req)) {
        m_Sessions.SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    CKTLoginCommand& r = req.m_Record;
    const TBookTrader* t = m_Book.FindTrader(RecordText(r.TraderNo));
    const bool known = t != nullptr && t->m_Pwd == RecordText(r.Password);
    // Blanked only after the comparison above, and before req is added to the answer, so the
    // password is not echoed even when the login is refused.
    std::memset(r.Password, 0, sizeof r.Password);
    COutPackage pkg = m_Sessions.Answer(c, p, TID_RspLoginCommand);
    m_Sessions.AddRspMsg(pkg, known ? 0 : kErrBadLogin,
                         known ? FrontTexts().m_Ok : FrontTexts().m_BadLogin);
    pkg.AddField(req);
    m_Sessions.Send(c, pkg);
}

void CDeclarationDesk::PushDeferQuote(const CKTDeferDeliveryQuot& quote) {
    COutPackage pkg;
    pkg.Prepare(TID_NtyDeferDeliveryQuot, SERIES_Market, 0, 'S');
    pkg.AddField(&CFldDeferDeliveryQuot::m_Desc, &quote);
    // No contract: every session gets it, whatever it subscribed.
    for (auto& [trader, flows] : m_Sessions.Flows()) m_Sessions.PutOnFlow(trader, SERIES_Market, pkg);
}

bool CDeclarationDesk::SetContractState(const std::string& contractId, char status) {
    // The lookup comes first because the notice takes its exchange from the book's record; an
    // unknown contract returns false with nothing put on a flow.
    const TBookContract* contract = m_Book.FindContract(contractId);
    if (contract == nullptr) return false;
    CFldMktStatus notice;
    CKTMktStatus& s = notice.m_Record;
    s.ExchangID = contract->m_Record.ExchangID;
    CopyText(s.ContractID, contractId);
    s.Status = status;
    CopyText(s.EnterTime, m_Book.TimeText());
    COutPackage pkg;
    pkg.Prepare(TID_NtyExchStatus, SERIES_Private, 0, 'S');
    pkg.AddField(notice);
    for (auto& [trader, flows] : m_Sessions.Flows()) m_Sessions.PutOnFlow(trader, SERIES_Private, pkg);
    return true;
}
