/*
 * Answers logins, logouts, password changes and resumes, and delivers packages to traders over two
 * kinds of path. Dialog answers are numbered per connection by Answer and go through Send into the
 * loop's queue. Flow packages are stored per trader, and PushFlows sends each connection what lies
 * beyond its own position. A connection first logs in, then sends a Ready that sets its positions;
 * until then no flow reaches it. The flows, the book and the connections are shared with the loop,
 * so its mutex must be held.
 */
#include "FrontSessions.h"

#include <algorithm>
#include <cstring>

#include "AnyRecord.h"
#include "FrontTexts.h"
#include "kernel/FTCPPackageMap.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

// Answers that KTAPI also reads on the private flow; their copies go there.
constexpr unsigned int kPrivateCopies[] = {130, 146, 8018, 8034, 8082};

}  // namespace

CFrontSessions::CFrontSessions(CFrontLoop& loop, CBook& book, const CMatchBook& matches)
    : m_Loop(loop), m_Book(book), m_Matches(matches) {
    // Creates the flows for the traders in the book at this moment. A trader without an entry has
    // no flows, and OnReady and PutOnFlow then return without doing anything.
    for (const auto& t : m_Book.m_Traders) m_Flows.try_emplace(t.m_TraderNo);
}

void CFrontSessions::OnLogin(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderLoginReq req;
    if (!p.GetField(req)) {
        SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    const CKTTraderLoginReq& r = req.m_Record;
    TBookTrader* t = m_Book.FindTrader(RecordText(r.TraderNo));
    // An unknown trader and a wrong password get the same answer. The connection's state is
    // untouched on every refusal, so a failed second login leaves the first in force.
    if (!t || t->m_Pwd != RecordText(r.Pwd)) {
        SendTableAnswer(c, p, kErrBadLogin, FrontTexts().m_BadLogin);
        return;
    }
    // Checked after the password, so a trader's own refusal is told just to someone who gave the
    // right one.
    if (t->m_nRefuseCode != 0) {
        SendTableAnswer(c, p, t->m_nRefuseCode, t->m_RefuseText);
        return;
    }
    c.m_Trader = t->m_TraderNo;
    c.m_Client = std::string(RecordText(r.AppName)) + '/' + std::string(RecordText(r.AppVersion));
    c.m_bLoggedIn = true;
    // Empty positions hold the flows back until a Ready, also when a connection logs in again.
    c.m_PrivateSentTo.reset();
    c.m_MarketSentTo.reset();

    CFldTraderLoginRsp rsp;
    CKTTraderLoginRsp& a = rsp.m_Record;
    a.ExchangID = r.ExchangID;
    // A trader without a member in the book gets back the one from the request.
    CopyText(a.MemberID, t->m_MemberID.empty() ? std::string_view(r.MemberID) : t->m_MemberID);
    CopyText(a.TraderNo, t->m_TraderNo);
    CopyText(a.TradingDay, m_Book.m_TradingDay);
    const std::string now = m_Book.TimeText();
    for (char* time : {a.DceLoginTime, a.ZceLoginTime, a.SfeLoginTime, a.CffexLoginTime,
                       a.LoginTime1, a.LoginTime2}) {
        // Eight characters and a closing zero. The copy is limited to the text's length, so a
        // shorter time leaves zeros behind it.
        std::memset(time, 0, 9);
        std::memcpy(time, now.data(), std::min<size_t>(now.size(), 8));
    }
    // Ends as the number of the last order listed for the trader, or stays empty when there is
    // none.
    std::string latest;
    for (const CMatchBook::TOrder* o : m_Matches.OrdersOf(t->m_TraderNo))
        latest = o->m_Status.SysOrderNo;
    CopyText(a.LatestOrderNo, latest);
    COutPackage pkg = Answer(c, p, TID_RspTraderLogin);
    AddRspMsg(pkg, 0, FrontTexts().m_Ok);
    pkg.AddField(rsp);
    Send(c, pkg);
}

void CFrontSessions::OnLogout(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderLogoutReq req;
    p.GetField(req);
    CFldTraderLogoutRsp rsp;
    rsp.m_Record.ExchangID = req.m_Record.ExchangID;
    std::memcpy(rsp.m_Record.TraderNo, req.m_Record.TraderNo, sizeof rsp.m_Record.TraderNo);
    std::memcpy(rsp.m_Record.MemberID, req.m_Record.MemberID, sizeof rsp.m_Record.MemberID);
    COutPackage pkg = Answer(c, p, TID_RspTraderLogout);
    AddRspMsg(pkg, 0, FrontTexts().m_Ok);
    pkg.AddField(rsp);
    Send(c, pkg);
    // Cleared after the answer is queued. m_Trader keeps its value, so code that looks for a
    // trader's connections has to test m_bLoggedIn as well.
    c.m_bLoggedIn = false;
    c.m_PrivateSentTo.reset();
    c.m_MarketSentTo.reset();
}

void CFrontSessions::OnPasswordChange(CFrontConnection& c, const TReceivedPackage& p) {
    CFldTraderPwdUpdReq req;
    // The trader comes from the connection's login, not from the request.
    TBookTrader* t = m_Book.FindTrader(c.m_Trader);
    if (!p.GetField(req) || !t) {
        SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    const CKTTraderPwdUpdReq& r = req.m_Record;
    if (t->m_Pwd != RecordText(r.OldPwd)) {
        SendTableAnswer(c, p, kErrBadPassword, FrontTexts().m_BadPassword);
        return;
    }
    // Changes the book, so the next login needs the new password. The answer below echoes the
    // request's field with its passwords blanked.
    t->m_Pwd.assign(RecordText(r.NewPwd));
    SendGeneric(c, p);
}

void CFrontSessions::OnReady(CFrontConnection& c, const TReceivedPackage& p) {
    if (!c.m_bLoggedIn) return;
    auto it = m_Flows.find(c.m_Trader);
    if (it == m_Flows.end()) return;
    CFldDissemination d;
    // One Ready may carry several of these fields, one per series; the loop ends at the first
    // index that is missing. Series other than private and market are passed over.
    for (int i = 0; p.GetField(d, i); ++i) {
        const TDissemination& r = d.m_Record;
        if (r.SeqSeries != SERIES_Private && r.SeqSeries != SERIES_Market) continue;
        const CFlow& flow =
            r.SeqSeries == SERIES_Private ? it->second.m_Private : it->second.m_Market;
        // With a flow that ends at 12, asking from 5 sends 6 to 12 now, asking from 0 sends all of
        // it, and asking from -1 sets the position to 12, so 13 is the first one sent.
        std::optional<int>& sentTo =
            r.SeqSeries == SERIES_Private ? c.m_PrivateSentTo : c.m_MarketSentTo;
        // 0: the whole flow; p > 0: what follows p; negative: only what is new.
        sentTo = r.StorageSeqNo < 0 ? flow.LastSeqNo() : r.StorageSeqNo;
    }
    // Pushed once all positions are set, so that the private flow goes before the market flow
    // whatever order the fields came in.
    PushFlows(c);
}

void CFrontSessions::Send(CFrontConnection& c, const COutPackage& pkg, int contentLengthError) {
    // Returns before the one-shot m_bCloseEmpty is looked at, so a silent period does not use it
    // up.
    if (m_Loop.IsSilent()) return;
    std::string bytes;
    const TFTCPHeader& header = pkg.Header();
    // Once, the package that would end a dialog answer is sent as an unfinished one, followed by
    // an empty 'L' package with the same tid, sequence number and request. A single 'S' becomes F,
    // L; a chain F, L becomes F, C, L.
    if (m_bCloseEmpty && header.SequenceSeries == SERIES_Dialog &&
        (header.Chain == 'S' || header.Chain == 'L')) {
        m_bCloseEmpty = false;
        // Works on a copy because the caller may use the package again, as SendTableAnswer does
        // for the private flow.
        COutPackage open = pkg;
        open.Header().Chain = header.Chain == 'S' ? 'F' : 'C';
        open.AppendFrame(bytes, contentLengthError);
        COutPackage close;
        close.Prepare(header.Tid, SERIES_Dialog, header.SequenceNo, 'L');
        close.Header().URequestID = header.URequestID;
        close.Header().UpMarketID = header.UpMarketID;
        close.AppendFrame(bytes);
    } else {
        pkg.AppendFrame(bytes, contentLengthError);
    }
    m_Loop.Queue(c, bytes);
}

COutPackage CFrontSessions::Answer(CFrontConnection& c, const TReceivedPackage& req,
                                   unsigned int tid) {
    COutPackage pkg;
    // The number is taken here and not in Send, so a package that is prepared and then not sent
    // leaves a gap in the connection's dialog numbers.
    pkg.Prepare(tid, SERIES_Dialog, ++c.m_nDialogSeq, 'S');
    pkg.Header().URequestID = req.RequestId();
    pkg.Header().UpMarketID = req.UpMarketID();
    return pkg;
}

void CFrontSessions::AddRspMsg(COutPackage& pkg, int errCode, const std::string& text) {
    // Leaves the message out of one dialog answer and then switches itself off. Packages of other
    // series neither lose their message nor clear the flag.
    if (m_bOmitRspMsg && pkg.Header().SequenceSeries == SERIES_Dialog) {
        m_bOmitRspMsg = false;
        return;
    }
    CFldRspMsg m;
    // Read from the package's header, so UpMarketID must be set before this call; Answer does
    // that.
    m.m_Record.ExchangID = pkg.Header().UpMarketID;
    m.m_Record.ErrCode = errCode;
    CopyText(m.m_Record.RspMsg, text);
    CopyText(m.m_Record.TimeStamp, m_Book.TimeStampText());
    pkg.AddField(m);
}

// The answer the package table gives the request's answer tid: the message,
// then each record the row names: the request's own field where it carries
// one of that kind (passwords blanked), else an empty record.
void CFrontSessions::SendTableAnswer(CFrontConnection& c, const TReceivedPackage& req, int errCode,
                                     const std::string& text) {
    const TFTCPPackageDesc* row = CFTCPPackageMap::GetInstance().Find(req.Tid() + 1);
    // A request's tid ends in hex digit 1 and its answer is the next one: 129 is 0x81 and is
    // answered by 130. Other tids, and answers the table does not know, get nothing.
    if ((req.Tid() & 0xF) != 1 || !row) return;
    COutPackage pkg = Answer(c, req, req.Tid() + 1);
    for (unsigned int i = 0; i < row->m_nFieldCount; ++i) {
        const TFieldDesc* d = row->m_pFieldDesc[i];
        if (d == &CFldRspMsg::m_Desc) {
            AddRspMsg(pkg, errCode, text);
            continue;
        }
        CAnyRecord rec(d);
        // Blanking clears the password member's full size in memory, not just the text up to its
        // first zero.
        if (rec.DecodeFrom(req))
            for (int m = 0; m < d->m_nMemberCount; ++m)
                if (d->m_pMembers[m].m_bPassword)
                    std::memset(
                        static_cast<char*>(rec.Get()) + d->m_pMembers[m].m_nPosition, 0,
                        FieldMemberMemorySize(d->m_pMembers[m].m_nType, d->m_pMembers[m].m_nSize));
        pkg.AddField(d, rec.Get());
    }
    Send(c, pkg);
    // The copy follows the dialog answer and is made for refusals as well as successes, but needs
    // a login, since the flow is found by the connection's trader.
    if (std::find(std::begin(kPrivateCopies), std::end(kPrivateCopies), req.Tid() + 1) !=
            std::end(kPrivateCopies) &&
        c.m_bLoggedIn) {
        // Changed before storing, so Send later treats the copy as a flow package and its dialog
        // one-shots pass it by.
        pkg.Header().SequenceSeries = SERIES_Private;
        PutOnFlow(c.m_Trader, SERIES_Private, pkg);
    }
}

void CFrontSessions::SendGeneric(CFrontConnection& c, const TReceivedPackage& req) {
    SendTableAnswer(c, req, 0, FrontTexts().m_Ok);
}

// The records come as untyped pointers, so each must point to the record type that desc describes.
// An empty list still sends one package holding the message.
void CFrontSessions::SendList(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid,
                              const TFieldDesc* desc, const std::vector<const void*>& records) {
    std::vector<COutPackage> pkgs;
    pkgs.push_back(Answer(c, req, tid));
    // Continuation packages repeat this number, because together they are one answer; the message
    // stands in the first alone.
    const int seqNo = pkgs.back().Header().SequenceNo;
    AddRspMsg(pkgs.back(), 0, FrontTexts().m_Ok);
    for (const void* r : records) {
        if (!pkgs.back().HasRoomFor(desc)) {
            COutPackage next = pkgs.back();
            next.Prepare(tid, SERIES_Dialog, seqNo, 'S');
            next.Header().URequestID = req.RequestId();
            next.Header().UpMarketID = req.UpMarketID();
            pkgs.push_back(next);
        }
        pkgs.back().AddField(desc, r);
    }
    // The chain marks depend on the final count, so nothing is sent until the list is complete.
    // One package keeps 'S', two become F, L and three become F, C, L.
    if (pkgs.size() > 1) {
        for (auto& p : pkgs) p.Header().Chain = 'C';  // a middle package
        pkgs.front().Header().Chain = 'F';
        pkgs.back().Header().Chain = 'L';
    }
    for (const auto& p : pkgs) Send(c, p);
}

void CFrontSessions::PutOnFlow(const std::string& trader, unsigned short series, COutPackage pkg) {
    auto it = m_Flows.find(trader);
    if (it == m_Flows.end()) return;
    CFlow& flow = series == SERIES_Market ? it->second.m_Market : it->second.m_Private;
    // Stored before the push and also when the trader is not connected, so a later Ready can still
    // ask for it.
    flow.Append(std::move(pkg));
    // A trader may be logged in on several connections; each is served from its own position.
    for (auto& c : m_Loop.Connections())
        if (c->m_bLoggedIn && c->m_Trader == trader) PushFlows(*c);
}

// Reaches the trader's present connections without a Ready and is not stored, so it cannot be
// resumed. Each gets its own copy because dialog numbers differ per connection.
void CFrontSessions::SendToTrader(const std::string& trader, const COutPackage& pkg) {
    for (auto& c : m_Loop.Connections()) {
        if (!c->m_bLoggedIn || c->m_Trader != trader) continue;
        COutPackage numbered = pkg;
        numbered.Header().SequenceNo = ++c->m_nDialogSeq;
        Send(*c, numbered);
    }
}

void CFrontSessions::HoldWrites(bool hold) {
    // Set first, because PushFlows returns early while the hold is on. Positions stand still
    // during it, so the push below sends all that gathered on the flows.
    m_Loop.SetHolding(hold);
    if (hold) return;
    for (auto& c : m_Loop.Connections()) PushFlows(*c);
}

void CFrontSessions::PushFlows(CFrontConnection& c) {
    auto it = m_Flows.find(c.m_Trader);
    if (!c.m_bLoggedIn || it == m_Flows.end() || m_Loop.IsHolding()) return;
    auto push = [&](std::optional<int>& sentTo, const CFlow& flow) {
        // No position yet: this connection has not sent a Ready for the series.
        if (!sentTo) return;
        for (const COutPackage* p = flow.After(*sentTo); p; p = flow.After(p->Header().SequenceNo))
            if (p->m_Contract.empty() || c.WantsQuote(p->m_Contract)) Send(c, *p);
        // Also moves past quotes the connection did not want, so they are not sent after a later
        // subscription. The maximum keeps a position asked beyond the end: 20 on a flow ending at
        // 12 stays 20. During silence Send drops packages but the position still moves on.
        sentTo = std::max(*sentTo, flow.LastSeqNo());
    };
    push(c.m_PrivateSentTo, it->second.m_Private);
    push(c.m_MarketSentTo, it->second.m_Market);
}

// Gives 0 for a trader without flows; as in PutOnFlow, a series other than market means the
// private flow.
int CFrontSessions::GetFlowLastSeqNo(const std::string& trader, unsigned short series) const {
    auto it = m_Flows.find(trader);
    if (it == m_Flows.end()) return 0;
    return series == SERIES_Market ? it->second.m_Market.LastSeqNo()
                                   : it->second.m_Private.LastSeqNo();
}
