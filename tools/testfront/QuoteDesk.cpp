/*
 * Keeps each session's set of wanted instruments and sends quotes to the multicast group and the
 * traders' market flows. New prices come from SetPrice or from the walk, and both pass through the
 * order desk first, so the trades a price causes are put out ahead of its quote. Quotes then meet
 * in PublishQuotes, which either stores them on the flows or numbers them and writes to the
 * sessions following live. The packages and the frame buffer are shared scratch space that the
 * next call overwrites.
 */
#include "QuoteDesk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "FrontTexts.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

CQuoteDesk::CQuoteDesk(const TTestFrontOptions& options, CFrontLoop& loop, CFrontSessions& sessions,
                       CBook& book, COrderDesk& orders)
    : m_Options(options), m_Loop(loop), m_Sessions(sessions), m_Book(book), m_Orders(orders) {}

// Start only (End empty or the same): that one id, in the book or not.
// Start..End: the book's instruments whose ids lie in the range, bytewise,
// both ends included; neither given: every book instrument. ExchangID, when
// not 0, keeps the range to that exchange's instruments. BsFlag is not read.
std::vector<std::string> CQuoteDesk::Resolve(const CKTMBLQuotReq& req) const {
    const std::string_view start = RecordText(req.StartContractID);
    const std::string_view end = RecordText(req.EndContractID);
    std::vector<std::string> ids;
    // A single id is taken as given, without the exchange filter.
    if (!start.empty() && (end.empty() || end == start)) {
        ids.emplace_back(start);
        return ids;
    }
    for (const TBookContract& k : m_Book.m_Contracts) {
        const std::string_view id = RecordText(k.m_Record.ContractID);
        if (req.ExchangID != 0 && k.m_Record.ExchangID != req.ExchangID) continue;
        // An empty start sorts before every id, so an end alone takes all up to it. The order is
        // bytewise, not numeric: A1 to A3 includes A10.
        if (id >= start && (end.empty() || id <= end)) ids.emplace_back(id);
    }
    return ids;
}

void CQuoteDesk::OnSubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    CFldMBLQuotReq req;
    if (!p.GetField(req)) {
        m_Sessions.SendTableAnswer(c, p, kErrNoField, FrontTexts().m_NoField);
        return;
    }
    // From the first request on, the session is held to its set instead of getting every quote.
    // Later requests add to the set.
    c.m_bSubscribing = true;
    // Starts again at index 0, so the first record is resolved with the rest. The answer carries
    // only that first one.
    CFldMBLQuotReq each;
    for (int i = 0; p.GetField(each, i); ++i)
        for (std::string& id : Resolve(each.m_Record)) c.m_Subscribed.insert(std::move(id));
    // The quote answers carry the request record before the message.
    COutPackage pkg = m_Sessions.Answer(c, p, TID_RspSubQuot);
    pkg.AddField(req);
    m_Sessions.AddRspMsg(pkg, 0, FrontTexts().m_Ok);
    m_Sessions.Send(c, pkg);
}

void CQuoteDesk::OnUnsubscribe(CFrontConnection& c, const TReceivedPackage& p) {
    const TFieldDesc* desc = CFldMBLQuotReq().GetFieldDesc();
    const int count = p.CountFields(desc->m_nFid);
    if (!c.m_bSubscribing) {
        // Until now the session had every quote: it keeps all but these.
        c.m_bSubscribing = true;
        // Seeded from the book, so an instrument outside it is not carried over into the set.
        for (const TBookContract& k : m_Book.m_Contracts)
            c.m_Subscribed.emplace(RecordText(k.m_Record.ContractID));
    }
    for (int i = 0; i < count; ++i) {
        CFldMBLQuotReq req;
        p.GetField(req, i);
        for (const std::string& id : Resolve(req.m_Record)) c.m_Subscribed.erase(id);
    }
    std::vector<COutPackage> pkgs;
    pkgs.push_back(m_Sessions.Answer(c, p, TID_RspUnSubQuot));
    // The packages of a split answer share this one number and are told apart by their chain mark.
    const int seqNo = pkgs.back().Header().SequenceNo;
    bool messageAdded = false;
    for (int i = 0; i < count; ++i) {
        CFldMBLQuotReq req;
        p.GetField(req, i);
        // Tried on a copy, so a record that does not fit leaves the real package untouched. Until
        // the message is in, room for it is kept free as well.
        COutPackage trial = pkgs.back();
        const bool fits =
            trial.AddField(req) && (messageAdded || trial.HasRoomFor(&CFldRspMsg::m_Desc));
        if (!fits) {
            // The first package is full: the message closes it, and later packages carry records
            // only.
            if (!messageAdded) {
                m_Sessions.AddRspMsg(pkgs.back(), 0, FrontTexts().m_Ok);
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
    if (!messageAdded) m_Sessions.AddRspMsg(pkgs.front(), 0, FrontTexts().m_Ok);
    // Three packages are marked F, C, L and two F, L; a single one keeps the mark it was answered
    // with.
    if (pkgs.size() > 1) {
        for (auto& pkg : pkgs) pkg.Header().Chain = 'C';
        pkgs.front().Header().Chain = 'F';
        pkgs.back().Header().Chain = 'L';
    }
    for (const auto& pkg : pkgs) m_Sessions.Send(c, pkg);
}

void CQuoteDesk::SendToGroup(const COutPackage& pkg) {
    if (!m_pMultiCast || m_Loop.IsQuiet()) return;
    m_Frame.clear();
    pkg.AppendFrame(m_Frame);
    m_pMultiCast->SendBytes(m_Frame.data(), m_Frame.size());
}

CKTQuot CQuoteDesk::BaseQuote(const TBookContract& contract) const {
    CKTQuot q;
    q.ExchangID = contract.m_Record.ExchangID;
    CopyText(q.TradeDate, m_Book.m_TradingDay);
    CopyText(q.GenTime, m_Book.TimeText());
    CopyText(q.ContractID, RecordText(contract.m_Record.ContractID));
    CopyText(q.ContractName, RecordText(contract.m_Record.ContractName));
    return q;
}

// The walk goes on from this price, but its base, high and low are not changed here, and the quote
// carries no other price than the last.
void CQuoteDesk::SetPrice(TBookContract& contract, double price) {
    m_Orders.MovePrice(contract, price);
    CKTQuot q = BaseQuote(contract);
    q.LastPrice = price;
    PublishQuote(q);
}

void CQuoteDesk::PublishQuotes(const CKTQuot* quotes, size_t count) {
    // Grows but does not shrink, so entries past count may hold old quotes and must not be read.
    if (m_QuotePackages.size() < count) m_QuotePackages.resize(count);
    for (size_t i = 0; i < count; ++i) {
        COutPackage& pkg = m_QuotePackages[i];
        pkg.Prepare(TID_NtyQuot, SERIES_Market, 0, 'S');
        pkg.AddField(&CFldQuot::m_Desc, &quotes[i]);
        pkg.m_Contract.assign(RecordText(quotes[i].ContractID));
        // Sent before any flow numbers the package, so the group's frame carries sequence number
        // 0.
        SendToGroup(pkg);
        if (m_Options.m_bKeepQuotes)
            for (auto& [trader, flows] : m_Sessions.Flows())
                m_Sessions.PutOnFlow(trader, SERIES_Market, pkg);
    }
    if (m_Options.m_bKeepQuotes || count == 0) return;

    // Numbered for each trader's flow, sent to the sessions that follow it live.
    const int64_t now = CFrontLoop::NowMs();
    for (auto& [trader, flows] : m_Sessions.Flows()) {
        CFlow& flow = flows.m_Market;
        // Every trader's flow is numbered, even with no session to send to. If first is 11, three
        // quotes get 11, 12 and 13.
        const int first = flow.NumberMany(static_cast<int>(count));
        for (auto& c : m_Loop.Connections()) {
            if (!c->m_bLoggedIn || !c->m_MarketSentTo || c->m_Trader != trader) continue;
            m_Frame.clear();
            for (size_t i = 0; i < count; ++i) {
                const int seqNo = first + static_cast<int>(i);
                if (*c->m_MarketSentTo >= seqNo) continue;
                // Moved on before the filter below, so a quote the session does not want still
                // counts as passed and is not sent to it later.
                c->m_MarketSentTo = seqNo;
                COutPackage& pkg = m_QuotePackages[i];
                if (m_Loop.IsQuiet() || !c->WantsQuote(pkg.m_Contract)) continue;
                // The package is shared by all traders, so it is stamped and framed at once,
                // before the next flow stamps it with its own number.
                flow.Stamp(pkg.Header(), seqNo);
                pkg.AppendFrame(m_Frame);
            }
            if (!m_Frame.empty()) c->Queue(m_Frame, now);
        }
    }
}

// Each instrument's quote is published before the next one moves, unlike WalkSome, which makes all
// its moves first.
void CQuoteDesk::WalkOnce() {
    CKTQuot q;
    for (TBookContract& k : m_Book.m_Contracts)
        if (WalkStep(k, q)) PublishQuote(q);
    m_Loop.FlushNow();
}

void CQuoteDesk::WalkSome(size_t count) {
    const size_t instruments = m_Book.m_Contracts.size();
    m_WalkQuotes.resize(count);
    size_t made = 0;
    // Tried at most once each per quote asked for: a book without a walkable one makes none.
    for (size_t tries = 0; made < count && tries < count * instruments; ++tries) {
        // The position carries over between calls: with 3 instruments, a count of 5 walks 0, 1, 2,
        // 0, 1 and the next call starts at 2. An empty book allows no tries, so the remainder is
        // not taken by zero.
        TBookContract& k = m_Book.m_Contracts[m_nNextWalk++ % instruments];
        if (WalkStep(k, m_WalkQuotes[made])) ++made;
    }
    PublishQuotes(m_WalkQuotes.data(), made);
}

bool CQuoteDesk::WalkStep(TBookContract& k, CKTQuot& q) {
    const double tick = k.m_Record.Tick;
    // Written as negations so that NaN is turned away too. Leaving here creates no walk entry.
    if (!(tick > 0) || !(k.m_dPrice > 0)) return false;
    auto [it, fresh] = m_Walks.try_emplace(std::string(RecordText(k.m_Record.ContractID)));
    TWalk& w = it->second;
    if (fresh) w.m_dBase = w.m_dHigh = w.m_dLow = k.m_dPrice;
    // Whole ticks: the price stays on the tick grid however long it walks.
    const long baseTicks = std::max(1L, std::lround(w.m_dBase / tick));
    // A fiftieth of the base, but at least 10 ticks: a base of 2000 gives 40, a base of 300 gives
    // 10.
    const long band = std::max(10L, baseTicks / 50);
    long ticks = std::lround(k.m_dPrice / tick);
    long step = std::uniform_int_distribution<long>(-2, 2)(m_Rng);
    // A step that would end outside the band is mirrored: with base 2000 at 2039, +2 becomes -2
    // and gives 2037.
    if (std::labs(ticks + step - baseTicks) > band) step = -step;
    // At least one tick, since a price of 0 would fail the check above and end the walk.
    ticks = std::max(1L, ticks + step);
    const double price = static_cast<double>(ticks) * tick;
    const int qty = std::uniform_int_distribution<int>(1, 20)(m_Rng);
    w.m_dHigh = std::max(w.m_dHigh, price);
    w.m_dLow = std::min(w.m_dLow, price);
    w.m_nVolume += qty;
    const double unit = k.m_Record.Unit > 0 ? k.m_Record.Unit : 1;
    w.m_dTurnover += price * qty * unit;

    m_Orders.MovePrice(k, price);
    q = BaseQuote(k);
    q.LastPrice = price;
    q.OpenPrice = w.m_dBase;
    q.HighPrice = w.m_dHigh;
    q.LowPrice = w.m_dLow;
    q.LastMatchQty = qty;
    q.MatchTotQty = w.m_nVolume;
    q.Turnover = w.m_dTurnover;
    // The volume is at least 1 by now. With unit 5, 2 lots at 100 and 3 at 110 turn over 2650, and
    // 2650 / 25 gives 106.
    q.AvgPrice = w.m_dTurnover / (static_cast<double>(w.m_nVolume) * unit);
    // The walk starts from yesterday's settlement, so the change reads as in a market.
    q.LastClearPrice = w.m_dBase;
    q.LastClose = w.m_dBase;
    q.InitOpenInterest = 1000 * static_cast<int>(band);
    q.OpenInterest = q.InitOpenInterest + w.m_nVolume / 2;
    // Limits a tenth away, on the tick grid.
    q.RiseLimit = static_cast<double>(baseTicks + baseTicks / 10) * tick;
    q.FallLimit = static_cast<double>(std::max(1L, baseTicks - baseTicks / 10)) * tick;
    // Five levels a side, one tick apart; only some exchanges send more than the first.
    double* bids[] = {&q.BidPrice1, &q.BidPrice2, &q.BidPrice3, &q.BidPrice4, &q.BidPrice5};
    double* asks[] = {&q.AskPrice1, &q.AskPrice2, &q.AskPrice3, &q.AskPrice4, &q.AskPrice5};
    int* bidQty[] = {&q.BidQty1, &q.BidQty2, &q.BidQty3, &q.BidQty4, &q.BidQty5};
    int* askQty[] = {&q.AskQty1, &q.AskQty2, &q.AskQty3, &q.AskQty4, &q.AskQty5};
    // Bids stop at one tick, so near the bottom levels repeat: at 3 ticks the bids are 2, 1, 1, 1,
    // 1 and the asks 4 to 8.
    for (long level = 0; level < 5; ++level) {
        *bids[level] = static_cast<double>(std::max(1L, ticks - 1 - level)) * tick;
        *asks[level] = static_cast<double>(ticks + 1 + level) * tick;
        *bidQty[level] = std::uniform_int_distribution<int>(1, 50)(m_Rng);
        *askQty[level] = std::uniform_int_distribution<int>(1, 50)(m_Rng);
    }
    return true;
}

// Zero or a negative interval stops the walk. Otherwise the first step is due at once, on the next
// OnPass.
void CQuoteDesk::SetWalk(std::chrono::milliseconds interval) {
    m_nWalkEveryMs = std::max<int64_t>(0, interval.count());
    m_nNextWalkMs = CFrontLoop::NowMs();
}

void CQuoteDesk::OnPass(int64_t nowMs) {
    if (m_nWalkEveryMs > 0 && nowMs >= m_nNextWalkMs) {
        // Counted from now and not from the missed due time, so a late pass makes one step and
        // does not catch up.
        m_nNextWalkMs = nowMs + m_nWalkEveryMs;
        WalkOnce();
    }
}
