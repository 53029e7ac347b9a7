#pragma once
// One row of a stream's dispatch table: a tid and the delivery rule, record
// field and callback that turn its packages into host callbacks. The rows
// are built from templates, so each table is data and one lookup.

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "ktapi/TradeInterface.h"
#include "session/StreamHandler.h"

enum class EDeliveryRule { Notice, Single, List };

struct TDispatchRow {
    unsigned int m_nTid;
    EDeliveryRule m_Rule;
    int (*m_pDeliver)(CTradeInterface* imp, CFTCPPackage* package);
};

// Applies the rule with the field TFld and hands each callback to the
// forwarder Callback; forwarders that take a request id get the header's
// URequestID first.
template <EDeliveryRule Rule, class TFld, auto Callback>
int DeliverRow(CTradeInterface* imp, CFTCPPackage* package) {
    const int id = package->GetFTCPHeader().URequestID;
    auto call = [imp, id](auto... args) {
        if constexpr (std::is_invocable_v<decltype(Callback), CTradeInterface*, int,
                                          decltype(args)...>) {
            (imp->*Callback)(id, args...);
        } else {
            (imp->*Callback)(args...);
        }
    };
    if constexpr (Rule == EDeliveryRule::Notice) {
        return CStreamHandler::DeliverNotice<TFld>(imp, package, call);
    } else if constexpr (Rule == EDeliveryRule::Single) {
        return CStreamHandler::DeliverSingle<TFld>(imp, package, call);
    } else {
        return CStreamHandler::DeliverList<TFld>(imp, package, call);
    }
}

template <class TFld, auto Callback>
constexpr TDispatchRow NoticeRow(unsigned int tid) {
    return {tid, EDeliveryRule::Notice, &DeliverRow<EDeliveryRule::Notice, TFld, Callback>};
}
template <class TFld, auto Callback>
constexpr TDispatchRow SingleRow(unsigned int tid) {
    return {tid, EDeliveryRule::Single, &DeliverRow<EDeliveryRule::Single, TFld, Callback>};
}
template <class TFld, auto Callback>
constexpr TDispatchRow ListRow(unsigned int tid) {
    return {tid, EDeliveryRule::List, &DeliverRow<EDeliveryRule::List, TFld, Callback>};
}

template <std::size_t N>
constexpr bool IsSortedByTid(const TDispatchRow (&rows)[N]) {
    return std::is_sorted(
               std::begin(rows), std::end(rows),
               [](const TDispatchRow& a, const TDispatchRow& b) { return a.m_nTid < b.m_nTid; }) &&
           std::adjacent_find(std::begin(rows), std::end(rows),
                              [](const TDispatchRow& a, const TDispatchRow& b) {
                                  return a.m_nTid == b.m_nTid;
                              }) == std::end(rows);
}

// The row of tid, or null when the table does not hold it.
template <std::size_t N>
const TDispatchRow* FindRow(const TDispatchRow (&rows)[N], unsigned int tid) {
    const TDispatchRow* row =
        std::lower_bound(std::begin(rows), std::end(rows), tid,
                         [](const TDispatchRow& r, unsigned int t) { return r.m_nTid < t; });
    return row == std::end(rows) || row->m_nTid != tid ? nullptr : row;
}

// The row's rule, or ReportInvalidPackage for a tid the table does not hold.
template <std::size_t N>
int DispatchByTable(const TDispatchRow (&rows)[N], CTradeInterface* imp, CFTCPPackage* package) {
    const TDispatchRow* row = FindRow(rows, package->GetFTCPHeader().Tid);
    if (row == nullptr) return CStreamHandler::ReportInvalidPackage(imp, package);
    return row->m_pDeliver(imp, package);
}

// Whether the table delivers tid by the list rule.
template <std::size_t N>
bool IsListTid(const TDispatchRow (&rows)[N], unsigned int tid) {
    const TDispatchRow* row = FindRow(rows, tid);
    return row != nullptr && row->m_Rule == EDeliveryRule::List;
}
