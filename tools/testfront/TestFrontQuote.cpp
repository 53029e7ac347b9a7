// The quote side of the loopback front: subscriptions, quote pushes and the
// demo walk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "GbkText.h"
#include "TestFront.h"
#include "kernel/FTCPTids.h"
#include "kernel/FieldCatalogue.h"

namespace {

// Converted once, on first use, and kept. Should the conversion fail, the answer goes out with an
// empty text.
const std::string& OkText() {
    static const std::string text = Utf8ToGbk("成功").value_or(std::string());
    return text;
}

const std::string& NoFieldText() {
    static const std::string text = Utf8ToGbk("请求缺少数据域").value_or(std::string());
    return text;
}

// Views a fixed text up to its first zero byte, or whole when it has none. The view points into
// the record and must not outlive it.
template <size_t N>
std::string_view Text(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

// Clears the whole array and copies at most N - 1 bytes, so the result ends in a zero: an array of
// 9 takes 8 characters.
template <size_t N>
void CopyText(char (&dst)[N], std::string_view src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

}  // namespace

// Start only (End empty or the same): that one id, in the book or not.
// Start..End: the book's instruments whose ids lie in the range, bytewise,
// both ends included; neither given: every book instrument. ExchangID, when
// not 0, keeps the range to that exchange's instruments. BsFlag is not read.
std::vector<std::string> CTestFront::Resolve(const CKTMBLQuotReq& req) const {
    const std::string_view start = Text(req.StartContractID);
    const std::string_view end = Text(req.EndContractID);
    std::vector<std::string> ids;
    // Returns before the book is read, so ExchangID has no say over a single id.
    if (!start.empty() && (end.empty() || end == start)) {
        ids.emplace_back(start);
        return ids;
    }
    for (const TBookContract& k : m_Book.m_Contracts) {
        const std::string_view id = Text(k.m_Record.ContractID);
        if (req.ExchangID != 0 && k.m_Record.ExchangID != req.ExchangID) continue;
        // With only an end given, the empty start lets every id up to the end through. Bytewise
        // order puts "a10" before "a9".
        if (id >= start && (end.empty() || id <= end)) ids.emplace_back(id);
    }
    return ids;
}

void CTestFront::OnSubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    CFldMBLQuotReq req;
    // Without a request record the session's subscriptions stay as they were.
    if (!p.GetField(req)) {
        SendTableAnswer(c, p, kErrNoField, NoFieldText());
        return;
    }
    // Set even if no id is found below: from now on the session gets listed contracts only, no
    // longer every quote.
    c.m_bSubscribing = true;
    CFldMBLQuotReq each;
    for (int i = 0; p.GetField(each, i); ++i)
        for (std::string& id : Resolve(each.m_Record)) c.m_Subscribed.insert(std::move(id));
    // The quote answers carry the request record before the message.
    COutPackage pkg = Answer(c, p, TID_RspSubQuot);
    // Only the first request record is returned, though all of them were taken above.
    pkg.AddField(req);
    AddRspMsg(pkg, 0, OkText());
    Send(c, pkg);
}

void CTestFront::OnUnsubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    const TFieldDesc* desc = CFldMBLQuotReq().GetFieldDesc();
    const int count = p.CountFields(desc->m_nFid);
    if (!c.m_bSubscribing) {
        // Until now the session had every quote: it keeps all but these.
        c.m_bSubscribing = true;
        // With A, B and C in the book, taking off B leaves A and C. The list comes from the book,
        // so quotes of contracts outside it stop as well.
        for (const TBookContract& k : m_Book.m_Contracts)
            c.m_Subscribed.emplace(Text(k.m_Record.ContractID));
    }
    for (int i = 0; i < count; ++i) {
        CFldMBLQuotReq req;
        p.GetField(req, i);
        for (const std::string& id : Resolve(req.m_Record)) c.m_Subscribed.erase(id);
    }
    std::vector<COutPackage> pkgs;
    pkgs.push_back(Answer(c, p, TID_RspUnSubQuot));
    // All packages of a split answer carry this one number.
    const int seqNo = pkgs.back().Header().SequenceNo;
    bool messageAdded = false;
    for (int i = 0; i < count; ++i) {
        CFldMBLQuotReq req;
        p.GetField(req, i);
        // Tried on a copy, so a record that does not fit leaves the real package as it was. Until
        // the message is in, a record fits only if the message would still have room after it.
        COutPackage trial = pkgs.back();
        const bool fits = trial.AddField(req) && (messageAdded || trial.HasRoomFor(&CFldRspMsg::m_Desc));
        if (!fits) {
            // The first package is full: the message closes it, and later packages carry records
            // only. If 3 records fit beside the message and 4 without it, 8 records go out as 3, 4
            // and 1.
            if (!messageAdded) {
                AddRspMsg(pkgs.back(), 0, OkText());
                messageAdded = true;
            }
            COutPackage next = pkgs.back();
            next.Prepare(TID_RspUnSubQuot, SERIES_Dialog, seqNo, 'S');
            next.Header().URequestID = p.RequestId();
            next.Header().UpMarketID = p.UpMarketID();
            pkgs.push_back(next);
        }
        pkgs.back().AddField(req);
    }
    // Still open only if nothing was split, so the front package is the sole one and the message
    // follows its records.
    if (!messageAdded) AddRspMsg(pkgs.front(), 0, OkText());
    // Set at the end, when the count is known: three packages become F, C, L and two become F, L.
    // A single one keeps the chain Answer gave it.
    if (pkgs.size() > 1) {
        for (auto& pkg : pkgs) pkg.Header().Chain = 'C';
        pkgs.front().Header().Chain = 'F';
        pkgs.back().Header().Chain = 'L';
    }
    for (const auto& pkg : pkgs) Send(c, pkg);
}

bool CTestFront::SetMultiCast(const std::string& group, int port) {
    auto sender = std::make_unique<CExpressSender>();
    if (!sender->Open(group.c_str(), port, "127.0.0.1")) return false;
    std::lock_guard lock(m_Mutex);
    m_pMultiCast = std::move(sender);
    return true;
}

void CTestFront::SendToGroup(const COutPackage& pkg) {
    // Silence covers the group as well as the connections.
    if (!m_pMultiCast || m_bSilent) return;
    m_Frame.clear();
    pkg.AppendFrame(m_Frame);
    m_pMultiCast->SendBytes(m_Frame.data(), m_Frame.size());
}

CKTQuot CTestFront::BaseQuote(const TBookContract& contract) const {
    CKTQuot q;
    q.ExchangID = contract.m_Record.ExchangID;
    CopyText(q.TradeDate, m_Book.m_TradingDay);
    CopyText(q.GenTime, TimeText());
    CopyText(q.ContractID, Text(contract.m_Record.ContractID));
    CopyText(q.ContractName, Text(contract.m_Record.ContractName));
    return q;
}

void CTestFront::MovePrice(TBookContract& contract, double price) {
    // The price is set before the orders trade. A crossed order trades at its own limit: one at
    // 100 crossed by a move to 99 still trades at 100.
    contract.m_dPrice = price;
    for (CMatchBook::TOrder* o : m_Matches.Queued(Text(contract.m_Record.ContractID)))
        if (CMatchBook::Crosses(o->m_Status, price)) Trade(*o, o->m_Status.Price);
}

void CTestFront::PublishQuote(const CKTQuot& quote) {
    COutPackage& pkg = m_QuotePackage;
    pkg.Prepare(TID_NtyQuot, SERIES_Market, 0, 'S');
    pkg.AddField(&CFldQuot::m_Desc, &quote);
    const std::string_view contract = Text(quote.ContractID);
    pkg.m_Contract.assign(contract);
    const int64_t now = NowMs();
    for (auto& [trader, flows] : m_Flows) {
        if (m_Options.m_bKeepQuotes) {
            PutOnFlow(trader, SERIES_Market, pkg);
            continue;
        }
        // Numbered for the flow, sent to the sessions that follow it live.
        const int seqNo = flows.m_Market.Number(pkg.Header());
        // The frame holds the trader's flow number, so it is built anew for each trader, but once
        // for all of that trader's sessions and only if one wants it.
        bool framed = false;
        for (auto& c : m_Connections) {
            if (!c->m_bLoggedIn || c->m_Trader != trader || !c->m_MarketSentTo ||
                *c->m_MarketSentTo >= seqNo)
                continue;
            // Moved on before the silence and subscription tests, so a quote held back by them
            // still counts as passed for this session.
            c->m_MarketSentTo = seqNo;
            if (m_bSilent || !c->WantsQuote(contract)) continue;
            if (!framed) {
                m_Frame.clear();
                pkg.AppendFrame(m_Frame);
                framed = true;
            }
            c->Queue(m_Frame, now);
        }
    }
    // The datagram belongs to no trader's flow, so the last trader's numbers are taken out.
    pkg.Header().SequenceNo = pkg.Header().StorageSeqNo = 0;
    SendToGroup(pkg);
}

void CTestFront::FlushNow() {
    if (m_bSilent) return;
    bool pending = false;
    for (auto& c : m_Connections) {
        if (!c->WantsWrite()) continue;
        c->Flush();  // a failed socket is closed by the front's thread when it reads
        pending = pending || c->WantsWrite();
    }
    // Whatever a socket would not take yet is left to the front's thread, woken once for all of
    // them.
    if (pending) Wake();
}

void CTestFront::PushQuote(const CKTQuot& quote) { PushQuotes(&quote, 1); }

void CTestFront::PushQuotes(const CKTQuot* quotes, size_t count) {
    std::lock_guard lock(m_Mutex);
    for (size_t i = 0; i < count; ++i) PublishQuote(quotes[i]);
    FlushNow();
}

void CTestFront::WalkOnce() {
    for (TBookContract& k : m_Book.m_Contracts) {
        const double tick = k.m_Record.Tick;
        // Written as negations so that a NaN is skipped too; a zero tick would break the divisions
        // below.
        if (!(tick > 0) || !(k.m_dPrice > 0)) continue;
        auto [it, fresh] = m_Walks.try_emplace(std::string(Text(k.m_Record.ContractID)));
        TWalk& w = it->second;
        // The starting price is fixed at a contract's first step; later price changes do not move
        // it.
        if (fresh) w.m_dBase = w.m_dHigh = w.m_dLow = k.m_dPrice;
        // Whole ticks: the price stays on the tick grid however long it walks.
        const long baseTicks = std::max(1L, std::lround(w.m_dBase / tick));
        // A fiftieth of the base either way, but at least 10 ticks: a base of 5000 ticks may stray
        // by 100, one of 300 by 10 and not 6.
        const long band = std::max(10L, baseTicks / 50);
        long ticks = std::lround(k.m_dPrice / tick);
        long step = std::uniform_int_distribution<long>(-2, 2)(m_Rng);
        // A step that would leave the band is turned round: base 5000, now at 5100, a step of 2 up
        // becomes 2 down and gives 5098.
        if (std::labs(ticks + step - baseTicks) > band) step = -step;
        // At least one tick, so the price stays above 0 and the next walk does not skip the
        // contract.
        ticks = std::max(1L, ticks + step);
        const double price = static_cast<double>(ticks) * tick;
        const int qty = std::uniform_int_distribution<int>(1, 20)(m_Rng);
        w.m_dHigh = std::max(w.m_dHigh, price);
        w.m_dLow = std::min(w.m_dLow, price);
        w.m_nVolume += qty;

        // Trades come before the quote that shows the new price.
        MovePrice(k, price);
        CKTQuot q = BaseQuote(k);
        q.LastPrice = price;
        q.OpenPrice = w.m_dBase;
        q.HighPrice = w.m_dHigh;
        q.LowPrice = w.m_dLow;
        q.LastMatchQty = qty;
        q.MatchTotQty = w.m_nVolume;
        // Kept at one tick or more: with the price at 1 tick the bid is 1 and the ask 2.
        q.BidPrice1 = static_cast<double>(std::max(1L, ticks - 1)) * tick;
        q.AskPrice1 = static_cast<double>(ticks + 1) * tick;
        q.BidQty1 = std::uniform_int_distribution<int>(1, 50)(m_Rng);
        q.AskQty1 = std::uniform_int_distribution<int>(1, 50)(m_Rng);
        PublishQuote(q);
    }
    FlushNow();
}

void CTestFront::StepPriceWalk() {
    {
        std::lock_guard lock(m_Mutex);
        WalkOnce();
    }
    Wake();
}

void CTestFront::SetPriceWalk(std::chrono::milliseconds interval) {
    {
        std::lock_guard lock(m_Mutex);
        // A negative interval counts as 0, which stops the walk.
        m_nWalkEveryMs = std::max<int64_t>(0, interval.count());
        // Due now, so the first step need not wait a whole interval.
        m_nNextWalkMs = NowMs();
    }
    Wake();
}
