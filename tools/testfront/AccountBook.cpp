/*
 * Keeps positions and funds in step with orders: a resting close freezes volume, a cancelled one
 * gives it back, and a trade moves volume, margin, profit and commission. Every path finds the
 * record through PositionIndex and the right group of fields through kLegs, so long, short,
 * speculation and hedge share one piece of arithmetic. m_Amounts runs parallel to the book's
 * positions and holds the open value of yesterday's and today's volume apart, which the record
 * itself keeps only as a sum. Floating profit is worked out only when a position or funds record
 * is asked for, or by MarkAll.
 */
#include "AccountBook.h"

#include <algorithm>

#include "FrontTexts.h"

namespace {

// The members of one direction and hedge flag of a position.
struct TLeg {
    int CKTCltPosi::*m_Yd;        // yesterday's volume, as the day began
    int CKTCltPosi::*m_Open;      // opened today
    int CKTCltPosi::*m_Offset;    // today's volume closed
    int CKTCltPosi::*m_YdOffset;  // yesterday's volume closed
    int CKTCltPosi::*m_Qty;       // held now
    int CKTCltPosi::*m_CanOffset;
    int CKTCltPosi::*m_Fro;     // today's volume frozen by resting closes
    int CKTCltPosi::*m_YdFro;   // yesterday's volume frozen
    double CKTCltPosi::*m_Amt;  // what is held, at its open prices (x unit)
    double CKTCltPosi::*m_OffsetAmt;
    double CKTCltPosi::*m_Margin;
    double CKTAccountCap::*m_FundsMargin;
};

using P = CKTCltPosi;
using F = CKTAccountCap;
// [0: long, 1: short][0: speculation, 1: hedge]
constexpr TLeg kLegs[2][2] = {
    {{&P::YdBuySpecQty, &P::BuyOpenSpecQty, &P::BuyOffsetSpecQty, &P::YdBuyOffsetSpecQty,
      &P::BuySpecQty, &P::BuyCanOffsetSpecQty, &P::BuyFroSpecQty, &P::YdBuyFroSpecQty,
      &P::BuySpecAmt, &P::BuyOffsetSpecAmt, &P::BuySpecMargin, &F::BuySpecMargin},
     {&P::YdBuyHedgeQty, &P::BuyOpenHedgeQty, &P::BuyOffsetHedgeQty, &P::YdBuyOffsetHedgeQty,
      &P::BuyHedgeQty, &P::BuyCanOffsetHedgeQty, &P::BuyFroHedgeQty, &P::YdBuyFroHedgeQty,
      &P::BuyHedgeAmt, &P::BuyOffsetHedgeAmt, &P::BuyHedgeMargin, &F::BuyHedgeMargin}},
    {{&P::YdSellSpecQty, &P::SellOpenSpecQty, &P::SellOffsetSpecQty, &P::YdSellOffsetSpecQty,
      &P::SellSpecQty, &P::SellCanOffsetSpecQty, &P::SellFroSpecQty, &P::YdSellFroSpecQty,
      &P::SellSpecAmt, &P::SellOffsetSpecAmt, &P::SellSpecMargin, &F::SellSpecMargin},
     {&P::YdSellHedgeQty, &P::SellOpenHedgeQty, &P::SellOffsetHedgeQty, &P::YdSellOffsetHedgeQty,
      &P::SellHedgeQty, &P::SellCanOffsetHedgeQty, &P::SellFroHedgeQty, &P::YdSellFroHedgeQty,
      &P::SellHedgeAmt, &P::SellOffsetHedgeAmt, &P::SellHedgeMargin, &F::SellHedgeMargin}}};

bool Buys(const CKTOrderStatus& o) { return o.BsFlag == '1'; }

// Where an order's leg is in kLegs: a buy opens a long and closes a short.
struct TLegAt {
    int m_nSide;   // 0 long, 1 short
    int m_nHedge;  // 0 speculation, 1 hedge
    const TLeg& Leg() const { return kLegs[m_nSide][m_nHedge]; }
};

// `opens` must agree with the order's flag. A sell that closes has both sides of the comparison
// false, hence equal, and lands on the long leg; a buy that closes lands on the short one.
TLegAt LegOf(const CKTOrderStatus& o, bool opens) {
    return {Buys(o) == opens ? 0 : 1, o.ShFlag == '3' ? 1 : 0};
}

int TodayHeld(const P& p, const TLeg& l) { return p.*l.m_Open - p.*l.m_Offset; }
int YdHeld(const P& p, const TLeg& l) { return p.*l.m_Yd - p.*l.m_YdOffset; }

// Has to follow every change of the leg's volumes or frozen parts, as these two fields are derived
// from them. Freezing lowers what can be closed but not what is held.
void Refresh(P& p, const TLeg& l) {
    p.*l.m_Qty = TodayHeld(p, l) + YdHeld(p, l);
    p.*l.m_CanOffset = p.*l.m_Qty - p.*l.m_Fro - p.*l.m_YdFro;
}

// Falls back to 1 for an unknown contract or a unit of zero or less, so amounts never vanish
// through the factor.
int UnitOf(const TBookContract* k) { return k && k->m_Record.Unit > 0 ? k->m_Record.Unit : 1; }

}  // namespace

// On these exchanges today's and yesterday's volume are closed by separate flags, so Freeze does
// not split a close by itself.
bool CAccountBook::IsCloseTodayExchange(char exchange) noexcept {
    return exchange == '3' || exchange == 'C';
}

// The flags '2' to '7' close; whatever lies outside them opens.
bool CAccountBook::Opens(const CKTOrderStatus& order) noexcept {
    return order.EoFlag < '2' || order.EoFlag > '7';
}

// Reserves the volume a close will use and notes the two parts in the order for Release and
// ApplyTrade. An opening order passes with nothing frozen. On a refusal the frozen volumes stay as
// they were.
bool CAccountBook::Freeze(CMatchBook::TOrder& order) {
    const CKTOrderStatus& o = order.m_Status;
    if (Opens(o)) return true;
    // Asked before Position(), which would add an empty record for a contract never held.
    if (FindPosition(o) == m_Book.m_Positions.size()) return false;  // nothing to close
    P& p = Position(o);
    const TLeg& l = LegOf(o, false).Leg();
    const int freeToday = TodayHeld(p, l) - p.*l.m_Fro;
    const int freeYd = YdHeld(p, l) - p.*l.m_YdFro;
    int today = 0, yd = 0;
    if (IsCloseTodayExchange(o.ExchangID) && !(o.EoFlag == '2' && m_Book.m_bSplitPlainClose)) {
        (o.EoFlag == '3' ? today : yd) = o.Qty;
    } else {
        // With 3 free from yesterday and 5 from today, a close of 4 takes 3 and 1. Where the
        // exchange keeps them apart, the same plain close asks for 4 of yesterday's and is
        // refused.
        yd = std::min(freeYd, o.Qty);  // yesterday's volume goes first
        today = o.Qty - yd;
    }
    if (today > freeToday || yd > freeYd) return false;
    p.*l.m_Fro += today;
    p.*l.m_YdFro += yd;
    order.m_nFrozenToday = today;
    order.m_nFrozenYd = yd;
    Refresh(p, l);
    return true;
}

// True only when something was given back, so a second call changes nothing. Only closes ever
// freeze, which is why the leg is looked up as a closing one.
bool CAccountBook::Release(CMatchBook::TOrder& order) {
    if (order.m_nFrozenToday == 0 && order.m_nFrozenYd == 0) return false;
    P& p = Position(order.m_Status);
    const TLeg& l = LegOf(order.m_Status, false).Leg();
    p.*l.m_Fro -= order.m_nFrozenToday;
    p.*l.m_YdFro -= order.m_nFrozenYd;
    order.m_nFrozenToday = order.m_nFrozenYd = 0;
    Refresh(p, l);
    return true;
}

// Books one fill in the position and the funds. The margin is noted before the change so that the
// funds get just the difference.
void CAccountBook::ApplyTrade(CMatchBook::TOrder& order, double price, int qty,
                              const TBookContract& contract) {
    const CKTOrderStatus& o = order.m_Status;
    // May add a record to the positions and the amounts, so the index is taken before any
    // reference into them is bound.
    const size_t at = PositionIndex(o);
    P& p = m_Book.m_Positions[at];
    F& f = Funds(o);
    const bool opens = Opens(o);
    const TLegAt leg = LegOf(o, opens);
    const TLeg& l = leg.Leg();
    double& ydAmt = m_Amounts[at].m_dYd[leg.m_nSide][leg.m_nHedge];
    double& todayAmt = m_Amounts[at].m_dToday[leg.m_nSide][leg.m_nHedge];
    const double value = price * qty * UnitOf(&contract);
    const double commission = value * contract.m_dCommissionRate;
    const double marginBefore = p.*l.m_Margin;
    double profit = 0;
    if (opens) {
        p.*l.m_Open += qty;
        todayAmt += value;
        p.*l.m_Margin += value * contract.m_Record.MarginRate;
    } else {
        // What the order froze is what it closes: yesterday's part, then today's.
        const int ydHeld = YdHeld(p, l), todayHeld = TodayHeld(p, l);
        const int yd = std::min({order.m_nFrozenYd, qty, ydHeld});
        const int today = std::min(qty - yd, todayHeld);
        // The open value leaves in proportion to volume. Take 3 of yesterday worth 30000, 5 of
        // today worth 50500 and a unit of 10: closing 3 and 1 at 1020 gives a value of 40800
        // against 30000 + 10100, a profit of 700 on a long.
        const double ydAtOpen = ydHeld > 0 ? ydAmt * yd / ydHeld : 0;
        const double todayAtOpen = todayHeld > 0 ? todayAmt * today / todayHeld : 0;
        const double atOpen = ydAtOpen + todayAtOpen;
        profit = leg.m_nSide == 0 ? value - atOpen : atOpen - value;
        const int held = ydHeld + todayHeld;
        // Margin is given back by share of the volume held, not at the contract's rate: closing 4
        // of 8 frees half of it.
        if (held > 0) p.*l.m_Margin -= p.*l.m_Margin * (yd + today) / held;
        ydAmt -= ydAtOpen;
        todayAmt -= todayAtOpen;
        p.*l.m_YdOffset += yd;
        p.*l.m_Offset += today;
        p.*l.m_YdFro -= std::min(order.m_nFrozenYd, yd);
        p.*l.m_Fro -= std::min(order.m_nFrozenToday, today);
        order.m_nFrozenYd = order.m_nFrozenToday = 0;
        p.*l.m_OffsetAmt += value;
        if (yd + today == held) p.*l.m_Margin = ydAmt = todayAmt = 0;  // no rounding left over
    }
    p.*l.m_Amt = ydAmt + todayAmt;
    Refresh(p, l);
    // Margin moves between Avail and the margin field and leaves Balance alone. Opening a value of
    // 20000 at a margin rate of 0.1 with a commission of 2 lowers Balance by 2 and Avail by 2002.
    const double marginDelta = p.*l.m_Margin - marginBefore;
    f.*l.m_FundsMargin += marginDelta;
    f.Premium += commission;
    f.OffsetProfit += profit;
    f.Balance += profit - commission;
    f.Avail += profit - commission - marginDelta;
}

// Returns the number of positions when none matches. The hedge flag is not compared, as one record
// holds both.
size_t CAccountBook::FindPosition(const CKTOrderStatus& o) const {
    const auto& all = m_Book.m_Positions;
    size_t at = 0;
    while (at < all.size() && !(all[at].ExchangID == o.ExchangID &&
                                RecordText(all[at].AccountID) == RecordText(o.AccountID) &&
                                RecordText(all[at].ClientID) == RecordText(o.ClientID) &&
                                RecordText(all[at].ContractID) == RecordText(o.ContractID)))
        ++at;
    return at;
}

size_t CAccountBook::PositionIndex(const CKTOrderStatus& o) {
    auto& all = m_Book.m_Positions;
    const size_t at = FindPosition(o);
    if (at == all.size()) {
        P& p = all.emplace_back();
        p.ExchangID = o.ExchangID;
        CopyText(p.AccountID, RecordText(o.AccountID));
        CopyText(p.MemberID, RecordText(o.MemberID));
        CopyText(p.ClientID, RecordText(o.ClientID));
        CopyText(p.ContractID, RecordText(o.ContractID));
        CopyText(p.TradeDate, m_Book.m_TradingDay);
    }
    // A position the book gave: its amount is split by yesterday's and today's volumes.
    while (m_Amounts.size() < all.size()) {
        const P& p = all[m_Amounts.size()];
        TOpenAmounts& a = m_Amounts.emplace_back();
        for (int side = 0; side < 2; ++side)
            for (int hedge = 0; hedge < 2; ++hedge) {
                const TLeg& l = kLegs[side][hedge];
                const int yd = YdHeld(p, l), held = yd + TodayHeld(p, l);
                a.m_dYd[side][hedge] = held > 0 ? p.*l.m_Amt * yd / held : 0;
                // Taken as the remainder, so both parts add up to the amount exactly as recorded:
                // 80000 with 3 of 8 from yesterday splits into 30000 and 50000.
                a.m_dToday[side][hedge] = p.*l.m_Amt - a.m_dYd[side][hedge];
            }
    }
    return at;
}

CKTCltPosi& CAccountBook::Position(const CKTOrderStatus& o) {
    return m_Book.m_Positions[PositionIndex(o)];
}

CKTAccountCap& CAccountBook::Funds(const CKTOrderStatus& o) {
    // Matched by account alone, so orders on different exchanges share one funds record; the other
    // fields of a new one come from the order that caused it.
    for (F& f : m_Book.m_Funds)
        if (RecordText(f.AccountID) == RecordText(o.AccountID)) return f;
    F& f = m_Book.m_Funds.emplace_back();
    f.ExchangID = o.ExchangID;
    CopyText(f.AccountID, RecordText(o.AccountID));
    CopyText(f.ClientID, RecordText(o.ClientID));
    CopyText(f.MemberID, RecordText(o.MemberID));
    CopyText(f.TradeDate, m_Book.m_TradingDay);
    return f;
}

void CAccountBook::Mark(CKTCltPosi& p) {
    const TBookContract* k = m_Book.FindContract(RecordText(p.ContractID));
    // Without a price the last marks stay in place.
    if (!k || !(k->m_dPrice > 0)) return;
    const double unit = UnitOf(k);
    p.LastPrice = k->m_dPrice;
    double floating = 0;
    for (int h = 0; h < 2; ++h) {
        // A long gains when its value now exceeds its open value, a short when it falls below. At
        // a unit of 10, a long of 2 opened at 1000 and marked at 1015 gives 20300 - 20000 = 300.
        floating += k->m_dPrice * p.*kLegs[0][h].m_Qty * unit - p.*kLegs[0][h].m_Amt;
        floating += p.*kLegs[1][h].m_Amt - k->m_dPrice * p.*kLegs[1][h].m_Qty * unit;
    }
    p.FloatingProfit = floating;
}

const CKTCltPosi& CAccountBook::PositionOf(const CKTOrderStatus& order) {
    P& p = Position(order);
    Mark(p);
    return p;
}

const CKTAccountCap& CAccountBook::FundsOf(const CKTOrderStatus& order) {
    F& f = Funds(order);
    // The account's positions are marked first, because SumFloating only adds up the stored
    // figures.
    for (P& p : m_Book.m_Positions)
        if (RecordText(p.AccountID) == RecordText(f.AccountID)) Mark(p);
    SumFloating(f);
    return f;
}

void CAccountBook::MarkAll() {
    for (P& p : m_Book.m_Positions) Mark(p);
    for (F& f : m_Book.m_Funds) SumFloating(f);
}

// Sets only the floating figure; Balance and Avail do not move with the price.
void CAccountBook::SumFloating(CKTAccountCap& f) const {
    double floating = 0;
    for (const P& p : m_Book.m_Positions)
        if (RecordText(p.AccountID) == RecordText(f.AccountID)) floating += p.FloatingProfit;
    f.FloatingProfit = floating;
}
