/*
 * Takes a session's order, cancel and quote requests through checks, answers, book changes and
 * notices. An accepted insert freezes what it closes, is answered, then filed in the match book,
 * and trades at once if it crosses the price; what stays queued trades when MovePrice reaches it.
 * Trade and Cancel make the later changes to a filed order and keep the account book in step, so
 * that the notices show the result. Refusals and fill scripts are kept by contract and are used up
 * one request at a time.
 */
#include "OrderDesk.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

COrderDesk::COrderDesk(CFrontSessions& sessions, CBook& book, CMatchBook& matches,
                       CAccountBook& accounts)
    : m_Sessions(sessions), m_Book(book), m_Matches(matches), m_Accounts(accounts) {}

template <class Field>
void COrderDesk::AnswerTwice(CFrontConnection& c, const TReceivedPackage& p, unsigned int tid, Field& fld, int err,
                             const std::string& text) {
    COutPackage pkg = m_Sessions.Answer(c, p, tid);
    m_Sessions.AddRspMsg(pkg, err, text);
    pkg.AddField(fld);
    m_Sessions.Send(c, pkg);
    // A second package, since this one belongs to the private series and not to the asker's
    // dialog. It repeats the request's two ids, so it can still be matched to the request.
    COutPackage copy;
    copy.Prepare(tid, SERIES_Private, 0, 'S');
    copy.Header().URequestID = p.RequestId();
    copy.Header().UpMarketID = p.UpMarketID();
    m_Sessions.AddRspMsg(copy, err, text);
    copy.AddField(fld);
    m_Sessions.PutOnFlow(c.m_Trader, SERIES_Private, copy);
}

void COrderDesk::OnInsertOrder(CFrontConnection& c, const TReceivedPackage& p) {
    CFldOrder fld;
    if (!p.GetField(fld)) {
        m_Sessions.SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    CKTOrder& o = fld.m_Record;
    TBookContract* contract = m_Book.FindContract(RecordText(o.ContractID));
    int err = 0;
    const std::string* text = &FrontTexts().m_Ok;
    if (!contract) {
        err = kErrNoContract;
        text = &FrontTexts().m_NoContract;
    } else if (o.Qty <= 0 || !(o.Price > 0 || CMatchBook::IsDeclaration(o))) {
        // A quantity is needed even for a declaration, a price only for the others. The negated
        // price test also refuses a NaN.
        err = kErrBadOrder;
        text = &FrontTexts().m_BadOrder;
    }
    // Taken only when the checks above passed, so a malformed order does not use up a refusal. One
    // that lacks position does, as that is checked later.
    std::string refusalText;
    if (err == 0 && TakeRefusal(m_OrderRefusals, std::string(RecordText(o.ContractID)), err, refusalText))
        text = refusalText.empty() ? &FrontTexts().m_BadOrder : &refusalText;
    if (contract && o.ExchangID == '\0' && m_Book.m_bAnswerExchange) o.ExchangID = contract->m_Record.ExchangID;
    // A closing order needs the free volume it closes, and freezes it.
    CMatchBook::TOrder closing{c.m_Trader, {}, 0, 0};
    // Copies the bytes before TrigTime, which relies on both records having the same layout up to
    // there.
    std::memcpy(static_cast<void*>(&closing.m_Status), &o, offsetof(CKTOrderStatus, TrigTime));
    // The last check: no later step refuses the order, so no path here has to give the frozen
    // volume back. The order is not filed yet, so a temporary holds the frozen amounts until they
    // are copied to it below.
    if (err == 0 && !m_Accounts.Freeze(closing)) {
        err = kErrNoPosition;
        text = &FrontTexts().m_NoPosition;
    }
    CopyText(o.OrderTime, m_Book.TimeText());
    if (err == 0) {
        // Raised before use, and only for an accepted order: after 41 the next is 42, and a
        // refusal leaves no gap.
        CopyText(o.SysOrderNo, std::to_string(++m_Counters.m_nNextOrderNo));
        o.OrderStatus = kStatusQueued;
        o.MatchQty = 0;
        o.QtyRemain = o.Qty;
    } else {
        o.OrderStatus = '1';  // not traded, not queueing
    }
    // Answered before the order is filed, so the trader gets the system number ahead of any status
    // or trade notice that uses it.
    AnswerTwice(c, p, TID_RspTraderInsertOrders, fld, err, *text);
    if (err != 0) return;

    CKTOrderStatus s;
    std::memcpy(static_cast<void*>(&s), &o, offsetof(CKTOrderStatus, TrigTime));
    CopyText(s.UpdTime, m_Book.TimeText());
    CMatchBook::TOrder& filed = m_Matches.Add(c.m_Trader, s);
    filed.m_nFrozenToday = closing.m_nFrozenToday;
    filed.m_nFrozenYd = closing.m_nFrozenYd;
    PutStatus(filed);
    // The script entry is used up even if the order then rests. For a 12-lot order that crosses, 5
    // trades 5 lots and leaves 7 queued, 0 trades nothing, and -1 (no script) lets Trade choose
    // the quantity.
    const int scripted = TakeScriptedFill(std::string(RecordText(o.ContractID)));
    if (scripted != 0 && CMatchBook::Crosses(filed.m_Status, contract->m_dPrice))
        Trade(filed, contract->m_dPrice, scripted);
    else if (!CAccountBook::Opens(filed.m_Status))
        PutPosition(filed);  // a resting close: its frozen volume
}

namespace {

// A notice: one package of one record.
COutPackage Notice(unsigned int tid, unsigned short series, const CFldBase& field) {
    COutPackage notice;
    notice.Prepare(tid, series, 0, 'S');
    notice.AddField(field);
    return notice;
}

}  // namespace

// Sends a copy of the status as it stands, so finish changing the order before the call.
void COrderDesk::PutStatus(const CMatchBook::TOrder& order) {
    CFldOrderStatus st;
    st.m_Record = order.m_Status;
    m_Sessions.PutOnFlow(order.m_Trader, SERIES_Private,
                         Notice(TID_NtyTraderOrdersConfirmation, SERIES_Private, st));
}

void COrderDesk::PutPosition(const CMatchBook::TOrder& order) {
    CFldCltPosi posi;
    posi.m_Record = m_Accounts.PositionOf(order.m_Status);
    m_Sessions.PutOnFlow(order.m_Trader, SERIES_Private,
                         Notice(TID_NtyCltPosi, SERIES_Private, posi));
}

void COrderDesk::SendFunds(const CMatchBook::TOrder& order) {
    CFldAccountCap funds;
    funds.m_Record = m_Accounts.FundsOf(order.m_Status);
    m_Sessions.SendToTrader(order.m_Trader, Notice(TID_NtyAccountCap, SERIES_Dialog, funds));
}

void COrderDesk::Trade(CMatchBook::TOrder& order, double price, int most) {
    int qty = order.m_Status.QtyRemain;
    // SetNextFillQty works once: the first trade without a quantity of its own takes the value and
    // clears it. A scripted trade leaves it set for a later one.
    if (most <= 0) {
        most = m_nNextFillQty;
        m_nNextFillQty = 0;
    }
    // With 10 lots left, a limit of 3 trades 3; a limit of 0 or of 10 and more trades all 10.
    if (most > 0 && most < qty) qty = most;
    const CMatchBook::TTrade& t = m_Matches.Fill(order, price, std::to_string(++m_Counters.m_nNextMatchNo),
                                                 m_Book.m_TradingDay, m_Book.TimeText(), qty);
    // The count rises with each trade, so a setting of 3 hides the third and 0 matches none. The
    // status, position and funds notices still go out for the hidden trade.
    if (++m_Counters.m_nTradeCount == m_Counters.m_nDropTradeNotice) {
        m_Matches.AllTrades().back().m_bHidden = true;
    } else {
        CFldMatch m;
        m.m_Record = t.m_Match;
        m_Sessions.PutOnFlow(order.m_Trader, SERIES_Private, Notice(TID_NtyTraderMatch, SERIES_Private, m));
    }
    PutStatus(order);
    // Booked before the two notices below, which read the position and funds back from the account
    // book.
    if (const TBookContract* k = m_Book.FindContract(RecordText(order.m_Status.ContractID)))
        m_Accounts.ApplyTrade(order, price, qty, *k);
    PutPosition(order);
    SendFunds(order);
}

void COrderDesk::OnCancelOrder(CFrontConnection& c, const TReceivedPackage& p) {
    CFldOrderAction fld;
    if (!p.GetField(fld)) {
        m_Sessions.SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    CKTOrderAction& a = fld.m_Record;
    CMatchBook::TOrder* o =
        m_Matches.Find(c.m_Trader, RecordText(a.OrderBatchNo), RecordText(a.LocalOrderNo));
    // An order already filled or cancelled gets the same answer as an unknown one, so it is not
    // cancelled twice.
    if (!o || o->m_Status.OrderStatus != kStatusQueued) {
        m_Sessions.SendTableAnswer(c, p, kErrNoOrder, FrontTexts().m_NoOrder);
        return;
    }
    int refused = 0;
    std::string refusalText;
    // Looked up by the found order's own contract, and used up only by a cancel that would have
    // succeeded.
    if (TakeRefusal(m_CancelRefusals, std::string(RecordText(o->m_Status.ContractID)), refused, refusalText)) {
        // The order keeps resting.
        m_Sessions.SendTableAnswer(c, p, refused, refusalText.empty() ? FrontTexts().m_NoOrder : refusalText);
        return;
    }
    // Set before the answer, which reports it: with 4 of 10 lots traded it says 6.
    a.CancelQty = o->m_Status.QtyRemain;
    AnswerTwice(c, p, TID_RspTraderCancelOrder, fld, 0, FrontTexts().m_Ok);
    Cancel(*o, c.m_Trader);
}

// Expects a queued order and does not check that itself. The position notice goes out only when
// Release reports a change.
void COrderDesk::Cancel(CMatchBook::TOrder& order, const std::string& byTrader) {
    CKTOrderStatus& s = order.m_Status;
    // Part traded (SetNextFillQty), the rest cancelled: '7'.
    s.OrderStatus = s.MatchQty > 0 ? kStatusPartCancelled : kStatusCancelled;
    CopyText(s.CancelTime, m_Book.TimeText());
    CopyText(s.UpdTime, m_Book.TimeText());
    CopyText(s.CancelTraderNo, byTrader);
    PutStatus(order);
    if (m_Accounts.Release(order)) PutPosition(order);
}

void COrderDesk::OnCancelAll(CFrontConnection& c, const TReceivedPackage& p) {
    CFldCancelAllOrders fld;
    p.GetField(fld);  // without one: every resting order of the trader
    const CKTCancelAllOrders& r = fld.m_Record;
    // QueuedOf returns its own list, so cancelling inside the loop does not disturb it. Refusals
    // set by RefuseCancels are neither asked nor used up here.
    for (CMatchBook::TOrder* o : m_Matches.QueuedOf(c.m_Trader)) {
        if (r.ExchangID != 0 && o->m_Status.ExchangID != r.ExchangID) continue;
        if (!RecordText(r.ClientID).empty() &&
            RecordText(r.ClientID) != RecordText(o->m_Status.ClientID))
            continue;
        Cancel(*o, c.m_Trader);
    }
}

// Resting orders trade at their own limit, not at the new price: a buy at 105 trades at 105 when
// the price falls to 100. An order filled in part stays queued and can trade again on the next
// call, even at the same price.
void COrderDesk::MovePrice(TBookContract& contract, double price) {
    contract.m_dPrice = price;
    for (CMatchBook::TOrder* o : m_Matches.Queued(RecordText(contract.m_Record.ContractID)))
        if (CMatchBook::Crosses(o->m_Status, price)) Trade(*o, o->m_Status.Price);
}


void COrderDesk::OnInsertQuote(CFrontConnection& c, const TReceivedPackage& p) {
    CFldRFQOrder fld;
    if (!p.GetField(fld)) {
        m_Sessions.SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    CKTRFQOrder& q = fld.m_Record;
    // The letter keeps quote numbers apart from order numbers, which are digits only.
    CopyText(q.SysOrderNo, "Q" + std::to_string(++m_Counters.m_nNextQuoteNo));
    CopyText(q.OrderTime, m_Book.TimeText());
    q.BQtyRemain = q.BQty;
    q.SQtyRemain = q.SQty;
    AnswerTwice(c, p, TID_RspTraderInsertRFQOrders, fld, 0, FrontTexts().m_Ok);
}

// Replaces an earlier refusal of the contract and does not add to its count. Stored counts are
// therefore at least 1.
void COrderDesk::SetRefusal(TRefusals& refusals, const std::string& contract, int count, int errCode,
                            const std::string& gbkText) {
    if (count <= 0) {
        refusals.erase(contract);
        return;
    }
    refusals[contract] = {count, errCode, gbkText};
}

// Writes errCode and text only when it returns true, so the caller's values survive a miss. A
// count of 2 refuses two requests, and the entry goes with the second.
bool COrderDesk::TakeRefusal(TRefusals& refusals, const std::string& contract, int& errCode, std::string& text) {
    auto it = refusals.find(contract);
    if (it == refusals.end()) return false;
    errCode = it->second.m_nErrCode;
    text = it->second.m_Text;
    if (--it->second.m_nCount <= 0) refusals.erase(it);
    return true;
}

void COrderDesk::RefuseOrders(const std::string& contract, int count, int errCode, const std::string& gbkText) {
    SetRefusal(m_OrderRefusals, contract, count, errCode, gbkText);
}

void COrderDesk::RefuseCancels(const std::string& contract, int count, int errCode, const std::string& gbkText) {
    SetRefusal(m_CancelRefusals, contract, count, errCode, gbkText);
}

// Replaces what was left of an older script. An empty list is not stored, because TakeScriptedFill
// reads the front without a check.
void COrderDesk::ScriptFills(const std::string& contract, const std::vector<int>& quantities) {
    if (quantities.empty()) {
        m_FillScripts.erase(contract);
        return;
    }
    m_FillScripts[contract].assign(quantities.begin(), quantities.end());
}

// A script of 5, 0 gives 5, then 0, then -1, as the entry is erased with its last quantity.
int COrderDesk::TakeScriptedFill(const std::string& contract) {
    auto it = m_FillScripts.find(contract);
    if (it == m_FillScripts.end()) return -1;
    const int qty = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) m_FillScripts.erase(it);
    return qty;
}
