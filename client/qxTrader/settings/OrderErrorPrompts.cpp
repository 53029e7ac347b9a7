/*
 * Keeps the orders and cancels waiting for a possible failure in one set with three indexes, and
 * turns a failure into text for the UI. Registering inserts an entry with HasError 0. A failure
 * looks it up by its order or cancel key, stores the text, sets HasError to 1 and posts a message.
 * Taking copies the texts of the entries with 1 and erases them. The set is used only under
 * g_OrderErrorLock.
 */
#include "settings/OrderErrorPrompts.h"

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/TqxFields.h"
#include "core/WindowMessages.h"

namespace bmi = boost::multi_index;

std::mutex g_OrderErrorLock;

namespace {

// One type serves both kinds. An entry is also present in the index of the other kind, under that
// kind's empty key.
struct TOrderError {
    std::string UserID;      // of a registered order; empty for a cancel
    std::string OrderRef;    // of a registered order; empty for a cancel
    char ExchangeID = 0;     // of a registered cancel; 0 for an order
    std::string OrderSysID;  // of a registered cancel; empty for an order
    // 0 while waiting, 1 once filled. It is the key of the ByError index, so inside the set it may
    // change only through modify.
    int HasError = 0;
    TErrorPromptText Text;
};

// Empty tags that name the indexes for get<>.
struct ByOrder {};
struct ByCancel {};
struct ByError {};

using TOrderErrorSet = bmi::multi_index_container<
    std::shared_ptr<TOrderError>,
    bmi::indexed_by<
        bmi::ordered_non_unique<
            bmi::tag<ByOrder>,
            bmi::composite_key<std::shared_ptr<TOrderError>,
                               bmi::member<TOrderError, std::string, &TOrderError::OrderRef>,
                               bmi::member<TOrderError, std::string, &TOrderError::UserID>>>,
        bmi::ordered_non_unique<
            bmi::tag<ByCancel>,
            bmi::composite_key<std::shared_ptr<TOrderError>,
                               bmi::member<TOrderError, std::string, &TOrderError::OrderSysID>,
                               bmi::member<TOrderError, char, &TOrderError::ExchangeID>>>,
        bmi::ordered_non_unique<bmi::tag<ByError>, bmi::member<TOrderError, int, &TOrderError::HasError>>>>;

// Made on first use, so a registration from a static initialiser finds it.
TOrderErrorSet& Entries() {
    // The language makes the first construction thread-safe; each use of the set still needs
    // g_OrderErrorLock.
    static TOrderErrorSet set;
    return set;
}

// Stops at the end of the array, so a field filled to its last byte without a terminator is read
// correctly.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Null gives an empty string; longer text is cut to n bytes.
std::string Bounded(const char* text, std::size_t n) {
    return text != nullptr ? std::string(text, strnlen(text, n)) : std::string();
}

// The frame pointer is read once, so the test and the call use the same value. Without a frame no
// message goes out, but the filled entry stays for the next take.
void PostPrompt(WPARAM which) {
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->PostMessage(WM_ORDER_ERROR_PROMPT, which, 0);
}

// Under g_OrderErrorLock: marks the first entry of the range with the text and posts.
template <class Index, class Key>
bool Fill(Index& index, const Key& key, TErrorPromptText text, WPARAM which) {
    const auto found = index.find(key);
    if (found == index.end()) return false;
    // modify re-sorts the entry after the change. Writing HasError through the pointer would leave
    // it in the old place in ByError, where TakeErrorPrompts would not find it.
    index.modify(found, [&](std::shared_ptr<TOrderError>& e) {
        e->HasError = 1;
        e->Text = std::move(text);
    });
    // Posted once the text is in place. A receiver that reacts at once waits in TakeErrorPrompts
    // until the lock is released.
    PostPrompt(which);
    return true;
}

// `format` must take four strings and an int in this order: who, instrument, OrderRef, OrderSysID,
// error number. Text beyond 511 bytes is cut.
TErrorPromptText PromptText(const char* format, const char* who, const CTqxOrderField& order, int errorID,
                            const char* errorText) {
    char head[512];
    std::snprintf(head, sizeof head, format, who, Text(order.InstrumentID).c_str(), Text(order.OrderRef).c_str(),
                  Text(order.OrderSysID).c_str(), errorID);
    // The front's text stays separate because its encoding differs from that of the head.
    return {head, Bounded(errorText, 80)};
}

}  // namespace

void AddOrderErrorPrompt(const char* orderRef, const char* userID) {
    // The entry is built before locking to keep the lock short. Its key strings must equal the
    // order's fields exactly to be found later.
    auto entry = std::make_shared<TOrderError>();
    entry->UserID = Bounded(userID, 15);
    entry->OrderRef = Bounded(orderRef, 20);
    std::lock_guard<std::mutex> lock(g_OrderErrorLock);
    Entries().insert(std::move(entry));
}

void AddCancelErrorPrompt(const char* orderSysID, char exchangeCode) {
    auto entry = std::make_shared<TOrderError>();
    entry->OrderSysID = Bounded(orderSysID, 20);
    entry->ExchangeID = exchangeCode;
    std::lock_guard<std::mutex> lock(g_OrderErrorLock);
    Entries().insert(std::move(entry));
}

bool FillInsertErrorPrompt(const CTqxOrderField& order, int errorID, const char* errorText) {
    std::lock_guard<std::mutex> lock(g_OrderErrorLock);
    auto& index = Entries().get<ByOrder>();
    // The tuple follows the composite key, OrderRef before UserID. Both are strings, so swapping
    // them would still compile but find nothing.
    return Fill(index, std::make_tuple(Text(order.OrderRef), Text(order.UserID)),
                PromptText("账号:%s\n合约:%s\n本地报单号:%s\n系统报单号:%s\n<下单失败>:%d-",
                           Text(order.InvestorID).c_str(), order, errorID, errorText),
                0);
}

bool FillCancelErrorPrompt(const CTqxOrderField& order, int errorID, const char* errorText) {
    std::lock_guard<std::mutex> lock(g_OrderErrorLock);
    auto& index = Entries().get<ByCancel>();
    // Only the first character of ExchangeID takes part, matching the single code given at
    // registration.
    return Fill(index, std::make_tuple(Text(order.OrderSysID), order.ExchangeID[0]),
                PromptText("用户:%s\n合约:%s\n本地报单号:%s\n系统报单号:%s\n<撤单失败>:%d-",
                           Text(order.UserID).c_str(), order, errorID, errorText),
                1);
}

std::vector<TErrorPromptText> TakeErrorPrompts() {
    std::vector<TErrorPromptText> taken;
    std::lock_guard<std::mutex> lock(g_OrderErrorLock);
    auto& index = Entries().get<ByError>();
    // Several failures may be filled before the UI gets here. The first call takes them all, and
    // calls for the remaining messages return an empty list.
    const auto [first, last] = index.equal_range(1);
    for (auto it = first; it != last; ++it) taken.push_back((*it)->Text);
    // Erased only after the copying, since this drops the set's hold on the entries.
    index.erase(first, last);
    return taken;
}
