#include "BookAnswers.h"

#include <vector>

#include "AnyRecord.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"

CBookAnswers::CBookAnswers(CFrontSessions& sessions, const CBook& book, const CMatchBook& matches)
    : m_Sessions(sessions), m_Book(book), m_Matches(matches) {}

bool CBookAnswers::OnQuery(CFrontConnection& c, const TReceivedPackage& p) {
    std::vector<const void*> records;
    const TFieldDesc* rd = nullptr;
    const TFieldDesc* qd = nullptr;
    auto from = [&](const auto& list, const TFieldDesc* d) {
        rd = d;
        for (const auto& r : list) records.push_back(&r);
    };
    switch (p.Tid()) {
        case TID_ReqQryTradingCode:
        case TID_ReqCltAccountID:
            qd = &CFldCltAccountID::m_Desc;
            from(m_Book.m_TradingCodes, &CFldCltAccountID::m_Desc);
            break;
        case TID_ReqTraderQryClient:
            qd = &CFldClientQryReq::m_Desc;
            from(m_Book.m_Clients, &CFldClient::m_Desc);
            break;
        case TID_ReqQryFtrContract:
            qd = &CFldContractQryReq::m_Desc;
            rd = &CFldFtrContract::m_Desc;
            for (const auto& k : m_Book.m_Contracts) records.push_back(&k.m_Record);
            break;
        case TID_ReqTraderQryCltPosi:
        case TID_ReqTraderQryCltPosiDetail:
            qd = &CFldCltPosiQryReq::m_Desc;
            from(m_Book.m_Positions, &CFldCltPosi::m_Desc);
            break;
        case TID_ReqTraderQryCap:
            qd = &CFldAccountCapQryReq::m_Desc;
            from(m_Book.m_Funds, &CFldAccountCap::m_Desc);
            break;
        case TID_ReqQryMktStatus:
            qd = &CFldMktStatusQryReq::m_Desc;
            from(m_Book.m_MktStatus, &CFldMktStatus::m_Desc);
            break;
        case TID_ReqTraderQryOrder:
            rd = &CFldOrderStatus::m_Desc;
            for (const CMatchBook::TOrder* o : m_Matches.OrdersOf(c.m_Trader))
                records.push_back(&o->m_Status);
            break;
        case TID_ReqTraderQryMatch:
            rd = &CFldMatch::m_Desc;
            for (const CMatchBook::TTrade* t : m_Matches.TradesOf(c.m_Trader))
                records.push_back(&t->m_Match);
            break;
        default:
            return false;
    }
    if (qd) {
        CAnyRecord query(qd);
        query.DecodeFrom(p);
        std::erase_if(records,
                      [&](const void* r) { return !QueryMatches(qd, query.Get(), rd, r); });
    }
    m_Sessions.SendList(c, p, p.Tid() + 1, rd, records);
    return true;
}
