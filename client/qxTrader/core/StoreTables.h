/*
 * Declares the store's tables and the small key functions that order them. A key function reads
 * its members straight from a filed record, whether the table holds plain or shared pointers, and
 * returns text as a view instead of a copy. The view points into the record, so a member that
 * serves as a key must not be changed while the record is filed, except through the table's
 * modify, which puts the record in its new place. Look-ups pass a key of the same form: one value,
 * or a tuple of values in the order listed.
 */
#pragma once
// The store's indexed tables. Text keys compare byte-wise, as strcmp does (GBK bytes above
// 0x7F sort after ASCII); a unique index refuses a second record with an equal key, and an
// index that is not unique lists every record of a key.

#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/ConditionOrder.h"
#include "core/TqxFields.h"

namespace store_keys {

// Takes a record, a pointer to one or a shared pointer to one (of R or of a class derived
// from it).
template <typename R, typename P>
const R& Deref(const P& p) {
    // A record, or an object derived from it, is taken as it is, and both kinds of pointer are
    // followed. The choice is made at compile time because the branch not taken would not compile:
    // a record cannot be dereferenced.
    if constexpr (std::is_convertible_v<const P&, const R&>) {
        return p;
    } else {
        return *p;
    }
}

// One member as a key: a text array, text pointer or growable string as its text, anything
// else as it is.
template <auto Member>
struct Field;

// Takes the member pointer apart into its class R and its type T, so a table names the member
// alone. R is the class that declares the member: with TConditionOrder::OrderID the stop-profit
// table reads its own, derived records through the base class.
template <typename R, typename T, T R::*Member>
struct Field<Member> {
    // These three forms of text share one key type, so a look-up can pass a view whatever the
    // record uses to store the text, without building a string. Other types are returned by value.
    static constexpr bool kText =
        std::is_array_v<T> || std::is_same_v<T, const char*> || std::is_same_v<T, std::string>;
    using result_type = std::conditional_t<kText, std::string_view, T>;
    template <typename P>
    result_type operator()(const P& p) const {
        // Held by reference, not copied: the view returned below must point into the record, and a
        // local copy would be gone when the call returns.
        const auto& value = Deref<R>(p).*Member;
        if constexpr (std::is_same_v<T, const char*>) {
            // A view must not be built from a null pointer. Null and the empty text are thus equal
            // as keys, and a unique index takes just one of them.
            return value != nullptr ? std::string_view(value) : std::string_view();
        } else {
            return result_type(value);
        }
    }
};

// Several members as one key, compared member by member.
template <auto... Members>
struct Fields {
    using result_type = std::tuple<typename Field<Members>::result_type...>;
    template <typename P>
    result_type operator()(const P& p) const {
        // The tuple is compared from its first member on, a later one deciding only when those
        // before it are equal: ("A", "10") sorts before ("A", "9"), since text goes by bytes and
        // '1' is below '9', and ("B", "1") follows both. A look-up has to give the whole tuple, so
        // a search by the first member alone needs an index of its own, as TTradingCodeTable has
        // for ExchangeID.
        return result_type(Field<Members>()(p)...);
    }
};

// The display id an instrument is filed under.
struct DisplayID {
    using result_type = std::string_view;
    template <typename P>
    result_type operator()(const P& p) const {
        // The key is the text DisplayID points to at the moment of the comparison. Pointing it
        // elsewhere, or changing that text, moves the record's place, so it is settled before the
        // insertion or changed inside modify.
        const CTqxInstrumentField& r = Deref<CTqxInstrumentField>(p);
        return r.DisplayID != nullptr ? std::string_view(r.DisplayID)
                                      : std::string_view(r.InstrumentID);
    }
};

}  // namespace store_keys

namespace bmi = boost::multi_index;

// Index tags of the stop-profit order table.
struct TSPOrderIDIndex {};
// Many orders share one status, so this index is not unique. The status is a key here: it changes
// through modify.
struct TSPOrderStatusIndex {};

using TExchangeTable = bmi::multi_index_container<
    std::shared_ptr<CTqxExchangeField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Field<&CTqxExchangeField::ExchangeID>>>>;

using TInvestorTable = bmi::multi_index_container<
    std::shared_ptr<CTqxInvestorField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Field<&CTqxInvestorField::InvestorID>>>>;

using TInstrumentTable = bmi::multi_index_container<
    std::shared_ptr<CTqxInstrumentField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::DisplayID>,
                    bmi::ordered_non_unique<store_keys::Field<&CTqxInstrumentField::ExchangeID>>,
                    bmi::ordered_non_unique<store_keys::Field<&CTqxInstrumentField::ProductID>>>>;

using TMarginRateTable = bmi::multi_index_container<
    std::shared_ptr<TInstrumentMarginRate>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Fields<
        &TInstrumentMarginRate::BrokerID, &TInstrumentMarginRate::InvestorID,
        &TInstrumentMarginRate::InstrumentID, &TInstrumentMarginRate::HedgeFlag>>>>;

using TOrderTable = bmi::multi_index_container<
    CTqxOrderField*,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<
            &CTqxOrderField::OrderRef, &CTqxOrderField::SessionID, &CTqxOrderField::FrontID>>,
        bmi::ordered_non_unique<
            store_keys::Fields<&CTqxOrderField::ExchangeID, &CTqxOrderField::OrderSysID>>,
        bmi::sequenced<>>>;

using TTradeTable = bmi::multi_index_container<
    CTqxTradeField*,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<
            &CTqxTradeField::ExchangeID, &CTqxTradeField::OrderSysID, &CTqxTradeField::TradeID>>,
        bmi::ordered_non_unique<
            store_keys::Fields<&CTqxTradeField::ExchangeID, &CTqxTradeField::OrderSysID>>,
        bmi::sequenced<>>>;

using TTradeSummaryTable = bmi::multi_index_container<
    std::shared_ptr<TTradeSummary>,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<&TTradeSummary::InstrumentID,
                                               &TTradeSummary::Direction, &TTradeSummary::HedgeFlag,
                                               &TTradeSummary::InvestorID, &TTradeSummary::UserID>>,
        bmi::sequenced<>>>;

using TPositionTable = bmi::multi_index_container<
    std::shared_ptr<CTqxInvestorPositionField>,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<
            &CTqxInvestorPositionField::InstrumentID, &CTqxInvestorPositionField::ClientID,
            &CTqxInvestorPositionField::InvestorID, &CTqxInvestorPositionField::PosiDirection,
            &CTqxInvestorPositionField::HedgeFlag>>,
        bmi::ordered_non_unique<store_keys::Field<&CTqxInvestorPositionField::InstrumentID>>,
        bmi::ordered_non_unique<store_keys::Fields<&CTqxInvestorPositionField::BrokerID,
                                                   &CTqxInvestorPositionField::InvestorID>>>>;

using TTradingAccountTable = bmi::multi_index_container<
    std::shared_ptr<CTqxTradingAccountField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Fields<&CTqxTradingAccountField::BrokerID,
                                                           &CTqxTradingAccountField::AccountID>>>>;

using TConditionOrderTable = bmi::multi_index_container<
    std::shared_ptr<TConditionOrder>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Field<&TConditionOrder::OrderID>>,
                    bmi::ordered_non_unique<store_keys::Field<&TConditionOrder::OrderStatus>>>>;

using TStopProfitOrderTable = bmi::multi_index_container<
    std::shared_ptr<TStopProfitOrder>,
    bmi::indexed_by<bmi::ordered_unique<bmi::tag<TSPOrderIDIndex>,
                                        store_keys::Field<&TConditionOrder::OrderID>>,
                    bmi::ordered_non_unique<bmi::tag<TSPOrderStatusIndex>,
                                            store_keys::Field<&TConditionOrder::OrderStatus>>>>;

using TInstrumentStatusTable = bmi::multi_index_container<
    std::shared_ptr<CTqxInstrumentStatusField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Fields<
        &CTqxInstrumentStatusField::ExchangeID, &CTqxInstrumentStatusField::InstrumentID>>>>;

using TTradingCodeTable = bmi::multi_index_container<
    std::shared_ptr<CTqxTradingCodeField>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Fields<&CTqxTradingCodeField::ExchangeID,
                                                           &CTqxTradingCodeField::ClientID>>,
                    bmi::ordered_non_unique<store_keys::Field<&CTqxTradingCodeField::ExchangeID>>,
                    bmi::ordered_non_unique<store_keys::Fields<
                        &CTqxTradingCodeField::ExchangeID, &CTqxTradingCodeField::InvestorID>>>>;

using TRFQTable = bmi::multi_index_container<
    std::shared_ptr<TRFQRecord>,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<&TRFQRecord::LocalRFQNo, &TRFQRecord::TraderNo>>>>;

using TRFQNoticeTable = bmi::multi_index_container<
    std::shared_ptr<TRFQNotice>,
    bmi::indexed_by<
        bmi::ordered_unique<store_keys::Fields<&TRFQNotice::RFQID, &TRFQNotice::ExchangID>>,
        bmi::sequenced<>>>;

using TRFQOrderTable = bmi::multi_index_container<
    std::shared_ptr<TRFQOrderRecord>,
    bmi::indexed_by<bmi::ordered_unique<store_keys::Fields<&TRFQOrderRecord::LocalOrderNo,
                                                           &TRFQOrderRecord::TraderNo>>,
                    bmi::ordered_non_unique<store_keys::Field<&TRFQOrderRecord::SysOrderNo>>,
                    bmi::ordered_non_unique<store_keys::Field<&TRFQOrderRecord::BSysOrderNo>>,
                    bmi::ordered_non_unique<store_keys::Field<&TRFQOrderRecord::SSysOrderNo>>>>;
