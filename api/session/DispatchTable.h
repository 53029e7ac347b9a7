#pragma once
// One row of a stream's dispatch table: a tid and the delivery rule, record
// field and callback that turn its packages into host callbacks. The rows
// are built from templates, so each table is data and one lookup; the
// implementation object is the class of the callbacks, trading or quote.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <type_traits>

#include "session/StreamHandler.h"

enum class EDeliveryRule { Notice, Single, List };

template <class TImp>
struct TDispatchRow {
    unsigned int m_nTid;
    EDeliveryRule m_Rule;
    int (*m_pDeliver)(TImp* imp, CFTCPPackage* package);
};

// A stream's table, sorted by tid.
template <class TImp>
using TDispatchTable = std::span<const TDispatchRow<TImp>>;

template <class T>
struct TMemberClass;
template <class C, class R, class... A>
struct TMemberClass<R (C::*)(A...)> {
    using type = C;
};
// The class that declares the callback: the implementation the row calls.
template <auto Callback>
using TCallbackClass = typename TMemberClass<decltype(Callback)>::type;

// Applies the rule with the field TFld and hands each callback to the
// forwarder Callback; forwarders that take a request id get the header's
// URequestID first, and a forwarder that takes the record before the
// message gets them in that order.
template <EDeliveryRule Rule, class TFld, auto Callback>
int DeliverRow(TCallbackClass<Callback>* imp, CFTCPPackage* package) {
    using TImp = TCallbackClass<Callback>;
    const int id = package->GetFTCPHeader().URequestID;
    auto call = [imp, id](auto... args) {
        if constexpr (std::is_invocable_v<decltype(Callback), TImp*, int, decltype(args)...>) {
            (imp->*Callback)(id, args...);
        } else if constexpr (std::is_invocable_v<decltype(Callback), TImp*, decltype(args)...>) {
            (imp->*Callback)(args...);
        } else {
            [imp, id](auto* message, auto* record, bool isFirst, bool isLast) {
                (imp->*Callback)(id, record, message, isFirst, isLast);
            }(args...);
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
constexpr TDispatchRow<TCallbackClass<Callback>> NoticeRow(unsigned int tid) {
    return {tid, EDeliveryRule::Notice, &DeliverRow<EDeliveryRule::Notice, TFld, Callback>};
}
template <class TFld, auto Callback>
constexpr TDispatchRow<TCallbackClass<Callback>> SingleRow(unsigned int tid) {
    return {tid, EDeliveryRule::Single, &DeliverRow<EDeliveryRule::Single, TFld, Callback>};
}
template <class TFld, auto Callback>
constexpr TDispatchRow<TCallbackClass<Callback>> ListRow(unsigned int tid) {
    return {tid, EDeliveryRule::List, &DeliverRow<EDeliveryRule::List, TFld, Callback>};
}

template <class TImp, std::size_t N>
constexpr bool IsSortedByTid(const TDispatchRow<TImp> (&rows)[N]) {
    auto before = [](const TDispatchRow<TImp>& a, const TDispatchRow<TImp>& b) {
        return a.m_nTid < b.m_nTid;
    };
    auto same = [](const TDispatchRow<TImp>& a, const TDispatchRow<TImp>& b) {
        return a.m_nTid == b.m_nTid;
    };
    return std::is_sorted(std::begin(rows), std::end(rows), before) &&
           std::adjacent_find(std::begin(rows), std::end(rows), same) == std::end(rows);
}

// The row of tid, or null when the table does not hold it.
template <class TImp>
const TDispatchRow<TImp>* FindRow(TDispatchTable<TImp> rows, unsigned int tid) {
    auto row = std::lower_bound(rows.begin(), rows.end(), tid,
                                [](const TDispatchRow<TImp>& r, unsigned int t) { return r.m_nTid < t; });
    return row == rows.end() || row->m_nTid != tid ? nullptr : &*row;
}

// The row's rule, or ReportInvalidPackage for a tid the table does not hold.
template <class TImp>
int DispatchByTable(TDispatchTable<TImp> rows, TImp* imp, CFTCPPackage* package) {
    const TDispatchRow<TImp>* row = FindRow(rows, package->GetFTCPHeader().Tid);
    if (row == nullptr) return CStreamHandler::ReportInvalidPackage(imp, package);
    return row->m_pDeliver(imp, package);
}

// Whether the table delivers tid by the list rule.
template <class TImp>
bool IsListTid(TDispatchTable<TImp> rows, unsigned int tid) {
    const TDispatchRow<TImp>* row = FindRow(rows, tid);
    return row != nullptr && row->m_Rule == EDeliveryRule::List;
}

// A stream handler whose dispatch is a table: TRows::kRows, a
// TDispatchTable<TImp> defined where the library writes its rows.
template <class TImp, int Series, class TRows>
class CTableStreamHandler : public CStreamHandler {
  public:
    static constexpr int kSeries = Series;

    CTableStreamHandler(TImp* imp, CSessionControl* control, CReactor* reactor, CProtocol* lower)
        : CStreamHandler(reactor, lower, Series, control), m_pImp(imp) {}

    int DispatchPackage(CFTCPPackage* package) override { return Dispatch(m_pImp, package); }
    // The stream's table applied to one package, for any implementation
    // object.
    static int Dispatch(TImp* imp, CFTCPPackage* package) {
        return DispatchByTable(TRows::kRows, imp, package);
    }
    // Whether the stream's table delivers tid as a list reply, which a
    // closing package always ends.
    static bool IsListReply(unsigned int tid) { return IsListTid(TRows::kRows, tid); }

  private:
    TImp* m_pImp;
};
