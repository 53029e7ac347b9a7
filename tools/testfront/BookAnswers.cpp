/*
 * Answers list queries from the book, the match book and records built on the spot. OnQuery
 * gathers pointers to records rather than copies, picks the descriptor that lays them out, drops
 * those that do not match the query's texts, and hands the rest to the sessions object. Orders and
 * trades are picked by the connection's trader instead. The pointers must stay good until SendList
 * has them, so the lists they point into must not grow in between.
 */
#include "BookAnswers.h"

#include <vector>

#include "AnyRecord.h"
#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

// Builds an option record from a contract of the book, member by member since the two are
// different types. VarietyID fills both VarietyID and VarietyId, and ExpirationDate is the
// contract's EndTradeDate.
CKTOptContract OptionOf(const CKTFtrContract& k) {
    CKTOptContract o;
    o.ExchangID = k.ExchangID;
    CopyText(o.ContractID, RecordText(k.ContractID));
    CopyText(o.SeriesID, RecordText(k.SeriesID));
    o.CpFlag = k.CpFlag;
    o.StrikePrice = k.StrikePrice;
    CopyText(o.VarietyID, RecordText(k.VarietyID));
    CopyText(o.VarietyId, RecordText(k.VarietyID));
    CopyText(o.DeliveryMonth, RecordText(k.DeliveryMonth));
    o.Unit = k.Unit;
    o.Tick = k.Tick;
    o.MaxHand = k.MaxHand;
    o.MinHand = k.MinHand;
    CopyText(o.StartTradeDate, RecordText(k.StartTradeDate));
    CopyText(o.EndTradeDate, RecordText(k.EndTradeDate));
    CopyText(o.ExpirationDate, RecordText(k.EndTradeDate));
    o.Status = k.Status;
    return o;
}

}  // namespace

// Keeps references only, so all four objects must outlive this one.
CBookAnswers::CBookAnswers(CFrontSessions& sessions, const CBook& book, const CMatchBook& matches,
                           CAccountBook& accounts)
    : m_Sessions(sessions), m_Book(book), m_Matches(matches), m_Accounts(accounts) {}

bool CBookAnswers::OnQuery(CFrontConnection& c, const TReceivedPackage& p) {
    std::vector<const void*> records;
    // Records made for this answer live here, outside the switch, because the pointers in records
    // lead into them until the list is sent.
    std::vector<CKTOptContract> options;
    std::vector<CKTRspInstrumentMarginRate> margins;
    std::vector<CKTRspInstrumentCommissionRate> commissions;
    const TFieldDesc* rd = nullptr;
    const TFieldDesc* qd = nullptr;
    // Sets the reply's descriptor and collects the address of each element. d must describe the
    // element type, which is lost once the addresses are void pointers.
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
            // The descriptor's positions count from the record, not from the TBookContract around
            // it, so the address of m_Record is collected.
            for (const auto& k : m_Book.m_Contracts) records.push_back(&k.m_Record);
            break;
        case TID_ReqQryOptContract:
            // The option contracts are the book's contracts with a call or put flag.
            qd = &CFldContractQryReq::m_Desc;
            rd = &CFldOptContract::m_Desc;
            for (const auto& k : m_Book.m_Contracts)
                if (k.m_Record.CpFlag != 0) options.push_back(OptionOf(k.m_Record));
            // Addresses are taken only once options is full; taken while it grew, they would
            // dangle after a reallocation.
            for (const auto& o : options) records.push_back(&o);
            break;
        case TID_ReqQryInstrumentMarginRate: {
            // The book's rates by money, the same both ways, for the asking account.
            CFldReqInstrumentMarginRate q;
            p.GetField(q);
            qd = &CFldReqInstrumentMarginRate::m_Desc;
            rd = &CFldRspInstrumentMarginRate::m_Desc;
            for (const auto& k : m_Book.m_Contracts) {
                CKTRspInstrumentMarginRate& r = margins.emplace_back();
                r.ExchangID = k.m_Record.ExchangID;
                CopyText(r.AccountID, RecordText(q.m_Record.AccountID));
                CopyText(r.ContractID, RecordText(k.m_Record.ContractID));
                r.ShFlag = q.m_Record.ShFlag ? q.m_Record.ShFlag : '1';
                r.LongMarginRatioByMoney = r.ShortMarginRatioByMoney = k.m_Record.MarginRate;
            }
            for (const auto& r : margins) records.push_back(&r);
            break;
        }
        case TID_ReqQryInstrumentCommissionRate: {
            CFldReqInstrumentCommissionRate q;
            p.GetField(q);
            qd = &CFldReqInstrumentCommissionRate::m_Desc;
            rd = &CFldRspInstrumentCommissionRate::m_Desc;
            for (const auto& k : m_Book.m_Contracts) {
                CKTRspInstrumentCommissionRate& r = commissions.emplace_back();
                r.ExchangID = k.m_Record.ExchangID;
                CopyText(r.AccountID, RecordText(q.m_Record.AccountID));
                CopyText(r.ContractID, RecordText(k.m_Record.ContractID));
                r.OpenRatioByMoney = r.CloseRatioByMoney = r.CloseTodayRatioByMoney =
                    k.m_dCommissionRate;
            }
            for (const auto& r : commissions) records.push_back(&r);
            break;
        }
        case TID_ReqTraderQryCltPosi:
        case TID_ReqTraderQryCltPosiDetail:
            // Marking comes first so that the records go out at current prices. It runs through
            // the account book because this class holds the book as const.
            m_Accounts.MarkAll();
            qd = &CFldCltPosiQryReq::m_Desc;
            from(m_Book.m_Positions, &CFldCltPosi::m_Desc);
            break;
        case TID_ReqTraderQryCap:
            m_Accounts.MarkAll();
            qd = &CFldAccountCapQryReq::m_Desc;
            from(m_Book.m_Funds, &CFldAccountCap::m_Desc);
            break;
        case TID_ReqQryMktStatus:
            qd = &CFldMktStatusQryReq::m_Desc;
            from(m_Book.m_MktStatus, &CFldMktStatus::m_Desc);
            break;
        // The combination queries: the book's records that match the query's texts (member,
        // trading code, trader).
        case TID_ReqCombPositionLegDetail:
            qd = &CFldCombPositionLegDetail::m_Desc;
            from(m_Book.m_CombPositions, &CFldCombPositionLegDetail::m_Desc);
            break;
        case TID_ReqQryZCESpdApply:
            qd = &CFldQryReqSpdApply::m_Desc;
            from(m_Book.m_SpdApplies, &CFldQryRspSpdApply::m_Desc);
            break;
        case TID_ReqTraderQryOrder:
            // qd stays null here, so the filter below is skipped and the query's texts have no
            // effect.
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
            // Nothing has been sent at this point, so the caller can still answer the package
            // another way.
            return false;
    }
    if (qd) {
        CAnyRecord query(qd);
        // The result can be ignored: a package without the query field leaves the record zero, its
        // texts empty, and the whole list goes out.
        query.DecodeFrom(p);
        std::erase_if(records,
                      [&](const void* r) { return !QueryMatches(qd, query.Get(), rd, r); });
    }
    // The reply's id is the query's plus 1, so two queries that share a case still get their own
    // reply ids. SendList is called for an empty list too.
    m_Sessions.SendList(c, p, p.Tid() + 1, rd, records);
    return true;
}
