/*
 * Keeps the traders' orders and the trades made from them. Add enters an order as queued, Queued
 * and Crosses let a caller pick the orders a price reaches, and Fill turns all or part of one into
 * a trade and updates the order with it. Fill looks neither at the order's limit nor at its
 * status, so the caller has to choose the order first.
 */
#include "MatchBook.h"

#include <cstring>

#include "FrontTexts.h"

CMatchBook::TOrder& CMatchBook::Add(const std::string& trader, const CKTOrderStatus& status) {
    m_Orders.push_back({trader, status, 0, 0});
    TOrder& o = m_Orders.back();
    // The caller's values are overwritten: an order for 10 starts with 0 matched and 10 remaining,
    // and Fill keeps the two adding up to 10.
    o.m_Status.OrderStatus = kStatusQueued;
    o.m_Status.MatchQty = 0;
    o.m_Status.QtyRemain = o.m_Status.Qty;
    return o;
}

CMatchBook::TOrder* CMatchBook::Find(const std::string& trader, std::string_view sysOrderNo,
                                     std::string_view localOrderNo) {
    for (auto& o : m_Orders) {
        if (o.m_Trader != trader) continue;
        // localOrderNo counts only when sysOrderNo is empty, so an unknown sysOrderNo does not
        // fall back to it; with both empty nothing matches.
        if (!sysOrderNo.empty() ? sysOrderNo == o.m_Status.SysOrderNo
                                : !localOrderNo.empty() && localOrderNo == o.m_Status.LocalOrderNo)
            return &o;
    }
    return nullptr;
}

bool CMatchBook::Crosses(const CKTOrderStatus& order, double price) noexcept {
    if (price <= 0 || IsDeclaration(order)) return false;
    // At a limit of 100 a '1' order crosses at 100 and below, any other at 100 and above.
    return order.BsFlag == '1' ? order.Price >= price : order.Price <= price;
}

std::vector<CMatchBook::TOrder*> CMatchBook::Queued(std::string_view contractId) {
    std::vector<TOrder*> out;
    for (auto& o : m_Orders)
        if (o.m_Status.OrderStatus == kStatusQueued && contractId == o.m_Status.ContractID)
            out.push_back(&o);
    return out;
}

const CMatchBook::TTrade& CMatchBook::Fill(TOrder& order, double price, const std::string& matchNo,
                                           const std::string& date, const std::string& time,
                                           int qty) {
    CKTOrderStatus& s = order.m_Status;
    // With 5 remaining, a qty of 2 fills 2, while 0 or 9 fills all 5.
    if (qty <= 0 || qty > s.QtyRemain) qty = s.QtyRemain;
    CKTMatch m;
    m.ExchangID = s.ExchangID;
    CopyText(m.AccountID, RecordText(s.AccountID));
    CopyText(m.ContractID, RecordText(s.ContractID));
    CopyText(m.MatchNo, matchNo);
    CopyText(m.MatchDate, date);
    CopyText(m.MatchTime, time);
    CopyText(m.ClearDate, date);
    m.Price = price;
    m.Qty = qty;
    CopyText(m.SysOrderNo, RecordText(s.SysOrderNo));
    CopyText(m.TraderNo, RecordText(s.TraderNo));
    m.BsFlag = s.BsFlag;
    m.EoFlag = s.EoFlag;
    m.ShFlag = s.ShFlag;
    CopyText(m.MemberID, RecordText(s.MemberID));
    CopyText(m.ClientID, RecordText(s.ClientID));
    CopyText(m.LocalOrderNo, RecordText(s.LocalOrderNo));
    CopyText(m.ArbiContractID, RecordText(s.ArbiContractID));
    CopyText(m.OrderBatchNo, RecordText(s.SysOrderNo));

    s.MatchQty += qty;
    s.QtyRemain -= qty;
    // A part fill leaves the order queued, so Queued returns it again for the rest.
    if (s.QtyRemain == 0) s.OrderStatus = kStatusFilled;
    s.LastMatchPrice = price;
    CopyText(s.UpdTime, time);

    m_Trades.push_back({order.m_Trader, m});
    return m_Trades.back();
}

std::vector<const CMatchBook::TOrder*> CMatchBook::OrdersOf(const std::string& trader) const {
    std::vector<const TOrder*> out;
    for (const auto& o : m_Orders)
        if (o.m_Trader == trader) out.push_back(&o);
    return out;
}

std::vector<const CMatchBook::TTrade*> CMatchBook::TradesOf(const std::string& trader) const {
    // Trades marked hidden stay in the book but are not listed here.
    std::vector<const TTrade*> out;
    for (const auto& t : m_Trades)
        if (t.m_Trader == trader && !t.m_bHidden) out.push_back(&t);
    return out;
}

std::vector<CMatchBook::TOrder*> CMatchBook::QueuedOf(const std::string& trader) {
    std::vector<TOrder*> out;
    for (auto& o : m_Orders)
        if (o.m_Trader == trader && o.m_Status.OrderStatus == kStatusQueued) out.push_back(&o);
    return out;
}
