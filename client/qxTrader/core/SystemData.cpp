/*
 * Holds the client's shared state, such as reference data, orders, trades, conditional orders,
 * quotes and subscriptions, under several separate locks. Requests go out through the trading or
 * quote API and may leave a local record; the front's returns update it in place and are queued by
 * address for handlers and windows. Quotes take another path: the quote thread fills a snapshot,
 * publishes it and hands it to the store handler, the publisher socket and the queues. Record
 * pointers are used after their lock is released, so records are updated in place and removed
 * conditional orders are set aside.
 */
#include "core/SystemData.h"

#include <glog/logging.h>
#include <zmq.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "core/ApiWrapper.h"
#include "core/BatchQueue.h"
#include "core/CoreGlobals.h"
#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/FrontText.h"
#include "core/MainFrameService.h"
#include "core/MarketDataSpiHandler.h"
#include "core/TraderApi.h"
#include "core/TsanAnnotations.h"
#include "core/XmlDocumentFile.h"
#include "records/KTAPIStruct.h"

namespace {

constexpr const char kUnknownName[] = "\xCE\xB4\xD6\xAA";  // 未知
constexpr const char kDefaultPriceFormat[] = "%.4lf";

// A null pointer becomes an empty view, since building a string_view from null is undefined. A
// look-up by a null id therefore searches for the empty text.
std::string_view Text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The text of a fixed member of N bytes, also when it lacks its terminator.
template <std::size_t N>
std::string_view Text(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

// The library marks an absent price with the largest finite double; a broken quote (inf,
// NaN) is no price either, so nothing downstream compares or sends it.
double Price(double value) { return QuotedPrice(value); }

// The quote carries the number in an int, but it is read as unsigned, so a value past 2147483647
// does not turn negative: the bits of -1 give 4294967295. A double holds these values exactly.
double Count(int value) { return static_cast<double>(static_cast<std::uint32_t>(value)); }

// With a linger of 0 the close drops what has not been sent yet. A ZeroMQ socket that still waits
// to deliver would otherwise keep its context from terminating.
void CloseSocket(void* socket) {
    int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(socket);
}

std::atomic<CSystemData::ConditionEngineFactory> g_ConditionEngineFactory{nullptr};

}  // namespace

// The constructor reads the factory once, so it has to be set before the store is made. A later
// change leaves an existing store with the engine it has, or with none.
void CSystemData::SetConditionEngineFactory(ConditionEngineFactory factory) {
    g_ConditionEngineFactory.store(factory);
}

CSystemData::CSystemData() : m_TraderApi(g_pTradeApi), m_MdApi(g_pQuoteApi) {
    // The parameters are read before the engine is made, so an engine that asks for them while it
    // is built finds them loaded.
    LoadStopProfitParams(kStopProfitParamFile);
    if (const ConditionEngineFactory make = g_ConditionEngineFactory.load()) {
        m_ConditionEngine = make(*this);
        // Registered after the factory has returned, so the condition queue does not call an
        // engine that is still being built. The factory may return null; then nothing is
        // registered.
        if (m_ConditionEngine) RegisterConditionHandler(m_ConditionEngine.get());
    }
}

CSystemData::~CSystemData() {
    // The automatic cancel sends through the queues below; it ends first.
    SetAutoCancel(AUTO_CANCEL_OFF, 0, 0, 0);
    // No handler may run on a table that is being destroyed.
    m_TradeDataQueue.Stop();
    m_ConditionQueue.Stop();
    // Saved after both queues have stopped, so a change made by one of their handlers is still in
    // the file.
    SaveStopProfitParams(kStopProfitParamFile);
    // The exchange takes the pointer out as it reads it. If StopMarketData has closed the socket
    // before, null is found here and the socket is not closed twice.
    if (void* socket = m_pPubSocket.exchange(nullptr)) CloseSocket(socket);
}

// --- Reference data -----------------------------------------------------------------------

int CSystemData::AddExchange(std::shared_ptr<CTqxExchangeField> exchange) {
    if (!exchange) return -1;
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    // A second record with the same code is refused by the unique index, and the first stays
    // filed. The call returns 0 in that case too.
    m_Exchanges.insert(std::move(exchange));
    return 0;
}

// An unknown code gives a fixed text, not null, so the caller can show the result without a test.
const char* CSystemData::GetExchangeName(const char* exchangeCode) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Exchanges.find(Text(exchangeCode));
    return found != m_Exchanges.end() ? (*found)->ExchangeName : kUnknownName;
}

int CSystemData::AddInvestor(std::shared_ptr<CTqxInvestorField> investor) {
    if (!investor) return -1;
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    m_Investors.insert(std::move(investor));
    return 0;
}

// Files an instrument under its display id. If the id is free, the caller's record itself is
// filed; if it belongs to the same instrument, the filed record is overwritten in place; if a
// newly built id is taken by another instrument, a suffix is tried. -1 means a null record or an
// id that could not be built, and then nothing is filed.
int CSystemData::AddFutureInstrument(std::shared_ptr<CTqxInstrumentField> instrument) {
    if (!instrument) return -1;
    CTqxInstrumentField& record = *instrument;
    // The id is read as plain C text from here on, as a map key, by strcmp and through DisplayID,
    // so its end is forced.
    record.InstrumentID[sizeof record.InstrumentID - 1] = '\0';
    record.PriceFormat = PriceFormatFromTick(record.PriceTick);
    // By default the display id is the record's own id. The pointer then leads into this very
    // record, which matters when its content is copied into another one below.
    record.DisplayID = record.InstrumentID;

    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    const char exchange = record.ExchangeID[0];
    TDisplayIDText* built = nullptr;
    int builtLength = 0;
    // For these two exchange codes the display id may differ from the exchange's id. One built
    // earlier is reused, so an instrument that is sent again keeps the id it was first given,
    // suffix included.
    if (exchange == 'A' || exchange == 'B') {
        const auto entry = m_DisplayIDs.find(Text(record.InstrumentID));
        if (entry != m_DisplayIDs.end()) {
            record.DisplayID = entry->second.Text;
        } else {
            TDisplayIDText text;
            builtLength = BuildDisplayID(exchange, record.InstrumentID, TradingDay, text.Text);
            if (builtLength < 0) return -1;
            if (builtLength > 0) {
                // The text is kept in the map and DisplayID points to it there, so the entry must
                // stay where it is. A length of 0 means that no separate id is needed and the
                // record shows its own.
                built = &m_DisplayIDs.emplace(record.InstrumentID, text).first->second;
                record.DisplayID = built->Text;
            }
        }
    }

    // record.DisplayID and built->Text are the same buffer, so a suffix written there changes the
    // key of the next round. builtLength keeps the length without a suffix: after "X_1" the next
    // try is "X_2", not "X_1_2". The loop ends at a free id or at the same instrument's own
    // record.
    for (int k = 0;;) {
        const auto found = m_Instruments.find(std::string_view(record.DisplayID));
        if (found == m_Instruments.end()) {
            m_Instruments.insert(instrument);
            return 0;
        }
        CTqxInstrumentField* const filed = found->get();
        if (built != nullptr && std::strcmp(filed->InstrumentID, record.InstrumentID) != 0) {
            // Another instrument already shows this id: try the id with "_1", "_2", ...
            AppendDisplayIDSuffix(built->Text, builtLength, ++k);
            continue;
        }
        // Without a built id the instrument shows its plain one. The pointer is set to the filed
        // record's text, because the caller's record may be gone after this call.
        if (m_DisplayIDs.find(Text(record.InstrumentID)) == m_DisplayIDs.end()) {
            record.DisplayID = filed->InstrumentID;
        }
        // Everything but the option fields goes over the filed record, so pointers taken
        // before see the new values.
        m_Instruments.modify(found, [&record](const std::shared_ptr<CTqxInstrumentField>& target) {
            // Read before the assignment overwrites them. AddInstrument points UnderlyingInstrID
            // at the key of its option chain, and a plain copy would replace that with the
            // caller's pointer.
            const char* const underlying = target->UnderlyingInstrID;
            const double strike = target->StrikePrice;
            *target = record;
            target->UnderlyingInstrID = underlying;
            target->StrikePrice = strike;
            // The copied pointer may still lead into the caller's record. It is turned to the
            // filed record's own id, which holds the same text after the copy.
            if (target->DisplayID == record.InstrumentID) target->DisplayID = target->InstrumentID;
        });
        return 0;
    }
}

// Files an option twice: as an instrument, then in the chain of its series by strike price.
// AddFutureInstrument takes m_RefLock itself, and one thread must not lock a shared_mutex twice,
// so it runs before the lock below.
int CSystemData::AddInstrument(std::shared_ptr<CTqxInstrumentField> instrument) {
    if (!instrument) return -1;
    const std::string series(Text(instrument->UnderlyingInstrID));
    if (AddFutureInstrument(instrument) != 0) {
        LOG(ERROR) << "合约信息保存失败";
        return -1;
    }
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(std::string_view(instrument->DisplayID));
    if (found == m_Instruments.end()) return -1;  // cannot happen: filed just now
    // This may be an older record that was just updated, not the caller's. The chain has to hold
    // this one, since it is the record GetInstrument returns.
    CTqxInstrumentField* const filed = found->get();
    auto chain = m_OptionChains.try_emplace(series).first;
    // The series text now belongs to the chain's key, so it lives as long as the chain does and no
    // longer depends on the caller's buffer. try_emplace leaves a chain that exists, and its key,
    // untouched.
    filed->UnderlyingInstrID = chain->first.c_str();
    filed->StrikePrice = instrument->StrikePrice;
    instrument->UnderlyingInstrID = chain->first.c_str();
    // One strike holds a pair: first for OptionsType 'C', second for any other value. Filing the
    // same option again writes the same pointer into its half.
    auto& slot = chain->second[instrument->StrikePrice];
    (instrument->OptionsType == 'C' ? slot.first : slot.second) = filed;
    return 0;
}

// The pointer is used after the lock is released. This works because AddFutureInstrument changes a
// filed record in place instead of replacing it.
CTqxInstrumentField* CSystemData::GetInstrument(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? found->get() : nullptr;
}

// An id that is not filed comes back as the caller's own pointer, null included; the result then
// lives no longer than the argument.
const char* CSystemData::GetExchangeInstrumentID(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? (*found)->InstrumentID : displayID;
}

// Only an instrument with a built display id has an entry in m_DisplayIDs. For a filed one without
// it both ids are the same text, so returning the argument is the right answer.
const char* CSystemData::GetDisplayInstrumentID(const char* exchangeInstrumentID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_DisplayIDs.find(Text(exchangeInstrumentID));
    return found != m_DisplayIDs.end() ? found->second.Text : exchangeInstrumentID;
}

const char* CSystemData::GetPriceFormat(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    // A record without a format falls back to the default just as an unknown id does, so the
    // result is not null.
    return found != m_Instruments.end() && (*found)->PriceFormat != nullptr ? (*found)->PriceFormat
                                                                            : kDefaultPriceFormat;
}

int CSystemData::AddTradingCode(std::shared_ptr<CTqxTradingCodeField> code) {
    if (!code) return -1;
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    // Here a second record with the same exchange and client id is reported with -1, unlike a
    // second exchange or investor; the first one stays filed.
    return m_TradingCodes.insert(std::move(code)).second ? 0 : -1;
}

const char* CSystemData::GetClientID(const char* exchangeCode, const char* accountID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    // Index 2 is ordered by exchange and investor and is not unique. When an account has several
    // client ids on one exchange, one of them is returned.
    const auto& byAccount = m_TradingCodes.get<2>();
    const auto found = byAccount.find(std::make_tuple(Text(exchangeCode), Text(accountID)));
    return found != byAccount.end() ? (*found)->ClientID : "";
}

const char* CSystemData::GetClientIDByInstrument(const char* accountID, const char* displayID) {
    // The exchange code is a single character, made into a text because GetClientID takes one.
    // InstrumentExchange has released m_RefLock before GetClientID takes it, so the lock is not
    // nested.
    const char exchange[2] = {InstrumentExchange(displayID), '\0'};
    return exchange[0] != '\0' ? GetClientID(exchange, accountID) : "";
}

const char* CSystemData::GetAccountIDByClientID(const char* exchangeCode, const char* clientID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_TradingCodes.find(std::make_tuple(Text(exchangeCode), Text(clientID)));
    return found != m_TradingCodes.end() ? (*found)->InvestorID : "";
}

void CSystemData::GetAccountIDs(const char* exchangeCode,
                                std::vector<CTqxTradingCodeField*>& codes) {
    // Cleared first, so an unknown exchange gives an empty list and not what the caller had in it
    // before.
    codes.clear();
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto range = m_TradingCodes.get<1>().equal_range(Text(exchangeCode));
    for (auto it = range.first; it != range.second; ++it) codes.push_back(it->get());
}

int CSystemData::GetUserSessionID(const char* userID) {
    // The first 16 characters decide: two user ids that agree in them share one number. A number
    // stays in the map once given, so later calls return the same one.
    const std::string_view key = Text(userID).substr(0, 16);
    std::lock_guard<std::mutex> lock(m_SessionLock);
    const auto found = m_UserSessions.find(key);
    if (found != m_UserSessions.end()) return found->second;
    m_UserSessions.emplace(std::string(key), ++m_nSessionCount);
    return m_nSessionCount;
}

// '\0' stands for an instrument that is not filed; the callers in this store test for it before
// they use the code.
char CSystemData::InstrumentExchange(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? (*found)->ExchangeID[0] : '\0';
}

// --- Records the store allocates ----------------------------------------------------------

CTqxOrderField* CSystemData::NewOrderRecord() {
    std::lock_guard<std::mutex> lock(m_ChunkLock);
    // Records come out of arrays of kOrderChunk. When the vector grows it moves the owning
    // pointers, not the arrays, so the plain pointers that the order table and the queues keep
    // stay valid.
    if (m_OrderNext == m_OrderEnd) {
        m_OrderChunks.push_back(std::make_unique<CTqxOrderField[]>(kOrderChunk));
        m_OrderNext = m_OrderChunks.back().get();
        m_OrderEnd = m_OrderNext + kOrderChunk;
    }
    return m_OrderNext++;
}

CTqxTradeField* CSystemData::NewTradeRecord() {
    std::lock_guard<std::mutex> lock(m_ChunkLock);
    // Trades have chunks of their own under the same lock. m_ChunkLock is taken while g_OrderMutex
    // or m_TradeLock is held, so neither of these may be requested under it.
    if (m_TradeNext == m_TradeEnd) {
        m_TradeChunks.push_back(std::make_unique<CTqxTradeField[]>(kTradeChunk));
        m_TradeNext = m_TradeChunks.back().get();
        m_TradeEnd = m_TradeNext + kTradeChunk;
    }
    return m_TradeNext++;
}

// --- Lookups that file what they do not find ----------------------------------------------

TOrderVolume* CSystemData::GetOrderVolume(const char* orderSysID) {
    std::lock_guard<std::mutex> lock(m_OrderVolumeLock);
    // A missing entry is made with zero counts, so the result is not null. The pointer leaves
    // without the lock: a caller takes m_OrderVolumeLock again before it touches the counts and
    // must not use the pointer after RemoveOrderVolume.
    auto found = m_OrderVolumes.find(Text(orderSysID));
    if (found == m_OrderVolumes.end()) {
        found = m_OrderVolumes.emplace(std::string(Text(orderSysID)), TOrderVolume{}).first;
        CopyFixedString<20>(found->second.OrderSysID, orderSysID);
    }
    return &found->second;
}

void CSystemData::RemoveOrderVolume(const char* orderSysID) {
    std::lock_guard<std::mutex> lock(m_OrderVolumeLock);
    const auto found = m_OrderVolumes.find(Text(orderSysID));
    if (found != m_OrderVolumes.end()) m_OrderVolumes.erase(found);
}

char CSystemData::GetInstrumentStatus(const char* exchangeCode, const char* instrumentID) {
    std::lock_guard<std::mutex> lock(m_InstrumentStatusLock);
    auto found = m_InstrumentStatus.find(std::make_tuple(Text(exchangeCode), Text(instrumentID)));
    // An instrument without a record of its own has the state of its exchange, which
    // OnRtnInstrumentStatus files with an empty instrument id. '\0' is returned when neither is
    // known.
    if (found == m_InstrumentStatus.end()) {
        found = m_InstrumentStatus.find(std::make_tuple(Text(exchangeCode), std::string_view()));
    }
    return found != m_InstrumentStatus.end() ? (*found)->InstrumentStatus : '\0';
}

CTqxInstrumentStatusField* CSystemData::GetInstrumentStatusRecord(const char* displayID) {
    const char exchange[2] = {InstrumentExchange(displayID), '\0'};
    if (exchange[0] == '\0') return nullptr;
    std::lock_guard<std::mutex> lock(m_InstrumentStatusLock);
    auto found = m_InstrumentStatus.find(std::make_tuple(Text(exchange), Text(displayID)));
    if (found == m_InstrumentStatus.end()) {
        found = m_InstrumentStatus.find(std::make_tuple(Text(exchange), std::string_view()));
    }
    if (found != m_InstrumentStatus.end()) return found->get();
    // Neither record exists, so a provisional one is filed for the whole exchange, its instrument
    // id left empty. Later look-ups and the first notice for the whole exchange then meet this
    // same record.
    auto record = std::make_shared<CTqxInstrumentStatusField>();
    record->ExchangeID[0] = exchange[0];
    record->InstrumentStatus = '0';
    CopyFixedString<8>(record->EnterTime, "00:00:00");
    return m_InstrumentStatus.insert(std::move(record)).first->get();
}

// --- Condition and stop-profit orders -----------------------------------------------------

const char* CSystemData::TestedInstrument(const TConditionOrder& order) {
    // Names the instrument whose quotes decide the order, and gives null once the order no longer
    // waits. A watch count therefore has to be lowered before the status changes; afterwards null
    // comes back and the count would stay up.
    if (order.OrderStatus != CONDITION_STATUS_WAITING) return nullptr;
    if (order.OrderType == CONDITION_PRICE) return order.CompareInstrumentID;
    if (order.OrderType == CONDITION_STOP_PROFIT) return order.InstrumentID;
    return nullptr;
}

void CSystemData::WatchConditionInstrument(const char* displayID, int delta) {
    // Null is what TestedInstrument gives for an order that is not watched, so callers can pass
    // its result on without a test.
    if (displayID == nullptr || displayID[0] == '\0') return;
    std::unique_lock<std::shared_mutex> lock(m_InterestLock);
    const std::string_view id = Text(displayID);
    auto found = m_ConditionInstruments.find(id);
    if (found == m_ConditionInstruments.end()) {
        // An id that is not listed has nothing to give back, so a count does not go below zero.
        if (delta <= 0) return;
        found = m_ConditionInstruments.emplace(std::string(id), 0).first;
    }
    // Two waiting orders on one instrument make 2; when one goes, 1 remains and PublishSnapshot
    // still sends the quotes to the condition queue; when the other goes, the entry is removed and
    // they stop, unless the instrument is of interest anyway.
    found->second += delta;
    if (found->second <= 0) m_ConditionInstruments.erase(found);
}

// Called with the order table's lock held. The instrument is returned as a copy, so that the
// caller can subscribe to it after releasing that lock; empty means that there is nothing to
// subscribe.
std::string CSystemData::WatchFiledCondition(const TConditionOrder& order) {
    const char* tested = TestedInstrument(order);
    if (tested == nullptr) return {};
    WatchConditionInstrument(tested, 1);
    return tested;
}

// Called without the order lock, because subscribing takes other locks and goes through the quote
// API.
void CSystemData::OnConditionFiled(TConditionOrder* filed, const std::string& subscribe) {
    // Without a position the instrument may have no subscription yet.
    if (!subscribe.empty()) SubscribeQuote(subscribe.c_str());
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->PostMessage(WM_CONDITION_ORDER_CHANGED, reinterpret_cast<WPARAM>(filed), 0);
    }
}

int CSystemData::AddConditionOrder(std::shared_ptr<TConditionOrder> order) {
    if (!order) return -1;
    TConditionOrder* filed;
    std::string subscribe;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ConditionOrderLock);
        const auto inserted = m_ConditionOrders.insert(std::move(order));
        // When the OrderID is already filed the insert is refused and first is the earlier order.
        // That one is announced again but not counted again, and the new one is dropped.
        filed = inserted.first->get();
        if (inserted.second) subscribe = WatchFiledCondition(*filed);
    }
    OnConditionFiled(filed, subscribe);
    return 0;
}

// Swaps a waiting order for a changed copy with the same OrderID. -1 means null or not filed, -2
// no longer waiting. The lock is held from the test to the swap, so the order cannot be sent in
// between.
int CSystemData::ReplaceConditionOrder(std::shared_ptr<TConditionOrder> copy) {
    if (!copy) return -1;
    TConditionOrder* filed;
    std::string subscribe;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ConditionOrderLock);
        const auto found = m_ConditionOrders.find(copy->OrderID);
        if (found == m_ConditionOrders.end()) return -1;
        // Sent (or failed) meanwhile: a waiting copy would be sent a second time.
        if ((*found)->OrderStatus != CONDITION_STATUS_WAITING) return -2;
        // The copy is counted first: were the count of the same instrument 0 for a moment, a
        // quote published then would not reach the engine.
        subscribe = WatchFiledCondition(*copy);
        // Lowered while the old order still counts as waiting, as TestedInstrument requires. With
        // the instrument unchanged its count goes from 1 to 2 and back to 1.
        WatchConditionInstrument(TestedInstrument(**found), -1);
        // The old record is set aside, not freed: a message posted to the main frame carries its
        // plain address and may be read later.
        m_RemovedConditionOrders.push_back(*found);
        m_ConditionOrders.replace(found, copy);
        filed = copy.get();
    }
    OnConditionFiled(filed, subscribe);
    return 0;
}

int CSystemData::AddStopProfitOrder(std::shared_ptr<TStopProfitOrder> order) {
    if (!order) return -1;
    const std::uint32_t id = order->OrderID;
    TStopProfitOrder* filed;
    std::string subscribe;
    {
        std::lock_guard<std::recursive_mutex> lock(m_StopProfitOrderLock);
        const auto inserted = m_StopProfitOrders.insert(std::move(order));
        // A duplicate OrderID is an error here, while AddConditionOrder accepts it: the order
        // already filed is left alone and not announced.
        filed = inserted.second ? inserted.first->get() : nullptr;
        if (filed != nullptr) subscribe = WatchFiledCondition(*filed);
    }
    if (filed == nullptr) {
        LOG(ERROR) << "止盈止损单编号重复，不能加入：" << id;
        return -1;
    }
    // An order loaded from the day's file may protect a position the boards do not show.
    if (!subscribe.empty()) SubscribeQuote(subscribe.c_str());
    // Done after the order lock is released, so a slow hook does not hold up other threads that
    // read the orders.
    NoteStopProfitOrderChange();
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->NotifyStopProfitOrder(reinterpret_cast<WPARAM>(filed), STOP_PROFIT_ORDER_CHANGED);
    }
    return 0;
}

// The pointer is returned without the lock. An order deleted or replaced meanwhile is kept in
// m_RemovedConditionOrders, so the pointer stays valid but may show an order that is no longer
// filed.
TConditionOrder* CSystemData::FindConditionOrder(std::uint32_t orderID) {
    std::lock_guard<std::recursive_mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    return found != m_ConditionOrders.end() ? found->get() : nullptr;
}

bool CSystemData::CopyConditionOrder(std::uint32_t orderID, TConditionOrder& out) {
    std::lock_guard<std::recursive_mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    if (found == m_ConditionOrders.end()) return false;
    // Copied under the lock, so the caller gets one whole state of the order even when it is sent
    // or replaced at the same moment.
    out = **found;
    return true;
}

TStopProfitOrder* CSystemData::FindStopProfitOrder(std::uint32_t orderID) {
    std::lock_guard<std::recursive_mutex> lock(m_StopProfitOrderLock);
    const auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    const auto found = byID.find(orderID);
    return found != byID.end() ? found->get() : nullptr;
}

std::shared_ptr<TStopProfitOrder> CSystemData::FindStopProfitOrderByClose(const char* orderRef,
                                                                          const char* userID) {
    // An order that has not been closed may have an empty close reference, which an empty search
    // text would match, so that text is turned away first.
    if (orderRef == nullptr || orderRef[0] == '\0' || userID == nullptr) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_StopProfitOrderLock);
    // No index covers the close reference, so the orders are walked by rising OrderID and the
    // first match is taken. The user has to agree as well as the reference.
    for (const auto& order : m_StopProfitOrders.get<TSPOrderIDIndex>()) {
        if (Text(order->CloseOrderRef) == Text(orderRef) && Text(order->UserID) == Text(userID))
            return order;
    }
    return nullptr;
}

// The list is a copy and stays as it is while orders come and go, but its pointers lead to the
// live orders, whose members can still change.
std::vector<std::shared_ptr<TStopProfitOrder>> CSystemData::GetStopProfitOrders() {
    std::lock_guard<std::recursive_mutex> lock(m_StopProfitOrderLock);
    const auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    return {byID.begin(), byID.end()};
}

int CSystemData::UpdateStopProfitClose(const char* orderRef, const char* userID,
                                       const char* orderSysID, char orderStatus) {
    std::shared_ptr<TStopProfitOrder> order;
    {
        // FindStopProfitOrderByClose takes the same lock again, which a recursive mutex allows.
        // Holding it here from the search to the update keeps the order from being deleted in
        // between.
        std::lock_guard<std::recursive_mutex> lock(m_StopProfitOrderLock);
        order = FindStopProfitOrderByClose(orderRef, userID);
        if (!order) return -1;
        // An answer without a system number leaves the one already stored.
        if (orderSysID != nullptr && orderSysID[0] != '\0')
            CopyFixedString<20>(order->CloseOrderSysID, orderSysID);
        // This member is in no index of the table and may be set directly. OrderStatus is a key
        // and would need modify.
        order->OrderSysStatus = orderStatus;
    }
    NoteStopProfitOrderChange();
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->NotifyStopProfitOrder(reinterpret_cast<WPARAM>(order.get()), STOP_PROFIT_ORDER_CHANGED);
    }
    return 0;
}

int CSystemData::DeleteConditionOrder(std::uint32_t orderID) {
    std::unique_lock<std::recursive_mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    if (found == m_ConditionOrders.end()) {
        lock.unlock();
        LOG(ERROR) << "要删除的条件单不存在：" << orderID;
        return -1;
    }
    // Counted down while the order is still filed. For one already sent or failed TestedInstrument
    // gives null, and its count, lowered at the sending, is not touched again.
    WatchConditionInstrument(TestedInstrument(**found), -1);
    m_RemovedConditionOrders.push_back(*found);
    m_ConditionOrders.erase(found);
    return 0;
}

int CSystemData::DeleteStopProfitOrder(std::uint32_t orderID) {
    std::unique_lock<std::recursive_mutex> lock(m_StopProfitOrderLock);
    auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    const auto found = byID.find(orderID);
    if (found == byID.end()) {
        lock.unlock();
        LOG(ERROR) << "要删除的止盈止损单不存在：" << orderID;
        return -1;
    }
    // Only a waiting stop-profit order can be deleted, whereas DeleteConditionOrder takes an order
    // in any state.
    if ((*found)->OrderStatus != CONDITION_STATUS_WAITING) return -1;
    WatchConditionInstrument(TestedInstrument(**found), -1);
    m_RemovedStopProfitOrders.push_back(*found);
    byID.erase(found);
    lock.unlock();
    NoteStopProfitOrderChange();
    return 0;
}

// Hooks are called under this lock. Once the call returns, the earlier hook is not running and is
// not called again, so its owner may go. A hook that called this function itself would wait for
// its own lock.
void CSystemData::SetStopProfitOrderHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_StopProfitHookLock);
    m_StopProfitOrderHook = std::move(hook);
}

void CSystemData::NoteStopProfitOrderChange() {
    // The version rises before the hook runs, so a hook that compares versions sees the change.
    m_nStopProfitOrderVersion.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_StopProfitHookLock);
    if (m_StopProfitOrderHook) m_StopProfitOrderHook();
}

// --- Trade-data queues --------------------------------------------------------------------

int CSystemData::RegisterTradeHandler(TradeHandler* handler, const char* name) {
    return m_TradeDataQueue.RegisterHandler(handler, name);
}

int CSystemData::UnRegisterTradeHandler(TradeHandler* handler, const char* name) {
    return m_TradeDataQueue.UnRegisterHandler(handler, name);
}

int CSystemData::RegisterConditionHandler(TradeHandler* handler) {
    return m_ConditionQueue.RegisterHandler(handler, "");
}

int CSystemData::UnRegisterConditionHandler(TradeHandler* handler) {
    return m_ConditionQueue.UnRegisterHandler(handler, "");
}

// --- Quotes -------------------------------------------------------------------------------

int CSystemData::OpenPublisher() {
    // A second call keeps the open socket. A new one is stored after it is bound, so the quote
    // thread does not pick up an unbound socket; after a failed bind it is closed and a later call
    // may try again.
    if (m_pPubSocket.load() != nullptr) return 0;
    if (g_pZmqContext == nullptr) return -1;
    void* socket = zmq_socket(g_pZmqContext, ZMQ_PUB);
    if (socket == nullptr) return -1;
    // No limit: a subscriber's queue holds at most one message per instrument, and one
    // dropped would leave its instrument waiting for ever.
    int unlimited = 0;
    zmq_setsockopt(socket, ZMQ_SNDHWM, &unlimited, sizeof unlimited);
    if (zmq_bind(socket, kMarketDataEndpoint) != 0) {
        LOG(ERROR) << "发布行情端点绑定失败:" << zmq_strerror(zmq_errno());
        CloseSocket(socket);
        return -1;
    }
    m_pPubSocket.store(socket);
    return 0;
}

// Once an instrument has a snapshot it is found under the shared lock. Otherwise the exclusive
// lock is taken, and Slot and MakeSnapshot look again, because another thread may have filed the
// id between the two locks. The table holds snapshots by pointer, so the reference stays good when
// the table grows.
CQuoteSnapshot& CSystemData::FiledSnapshot(std::string_view key) {
    {
        std::shared_lock<std::shared_mutex> lock(m_SnapshotLock);
        if (CQuoteSnapshot* found = m_Snapshots.Find(key)) return *found;
    }
    std::unique_lock<std::shared_mutex> lock(m_SnapshotLock);
    return m_Snapshots.MakeSnapshot(m_Snapshots.Slot(key));
}

// The same two steps as FiledSnapshot, but no snapshot is made: a number costs little, while the
// records wait for a first quote.
unsigned CSystemData::FiledSlot(std::string_view key) {
    {
        std::shared_lock<std::shared_mutex> lock(m_SnapshotLock);
        if (const unsigned found = m_Snapshots.FindSlot(key); found != CQuoteSlotTable::kNoSlot) return found;
    }
    std::unique_lock<std::shared_mutex> lock(m_SnapshotLock);
    return m_Snapshots.Slot(key);
}

// Quotes arrive with the exchange's id and slots are filed under it. The display id is translated
// first, so a window and the quote thread arrive at the same slot.
unsigned CSystemData::QuoteSlot(const char* displayID) {
    return FiledSlot(Text(GetExchangeInstrumentID(displayID)));
}

unsigned CSystemData::QuoteSlot(const CTqxInstrumentField& instrument) {
    return FiledSlot(Text(instrument.InstrumentID));
}

// Resolves a whole list in two passes, one under m_RefLock for the records and one under
// m_SnapshotLock for the slots, so the two locks are not held together. Entry i of both results
// belongs to displayIDs[i]; an unknown id gets a null instrument but still a slot.
void CSystemData::GetInstrumentSlots(const std::vector<std::string_view>& displayIDs,
                                     std::vector<CTqxInstrumentField*>& instruments, std::vector<unsigned>& slots) {
    instruments.assign(displayIDs.size(), nullptr);
    slots.assign(displayIDs.size(), CQuoteSlotTable::kNoSlot);
    {
        std::shared_lock<std::shared_mutex> lock(m_RefLock);
        const store_keys::DisplayID key;
        // Say the table holds "a", "b", "c" and the list asks for them in that order. After "a" is
        // found, next is at "b": its key is not below the wanted id and the key before it is, so
        // two comparisons prove the place and no search is needed. Where the list is not sorted
        // the test fails and lower_bound finds the place.
        auto next = m_Instruments.end();  // past the last id found
        for (std::size_t i = 0; i < displayIDs.size(); ++i) {
            const std::string_view id = displayIDs[i];
            auto at = next;
            const bool placed = (at == m_Instruments.end() || key(*at) >= id) &&
                                (at == m_Instruments.begin() || key(*std::prev(at)) < id);
            if (!placed) at = m_Instruments.lower_bound(id);
            if (at != m_Instruments.end() && key(*at) == id) {
                instruments[i] = at->get();
                ++at;
            }
            next = at;
        }
    }
    // Filed in pieces: a quote's first snapshot waits for one piece at most.
    constexpr std::size_t kPiece = 1024;
    for (std::size_t first = 0; first < displayIDs.size(); first += kPiece) {
        std::unique_lock<std::shared_mutex> lock(m_SnapshotLock);
        // Asked once for the whole list, so the table is not rebuilt in steps while the pieces are
        // filed. Ids that already have a slot make this more room than is needed.
        if (first == 0) m_Snapshots.Reserve(m_Snapshots.size() + displayIDs.size());
        for (std::size_t i = first; i < std::min(displayIDs.size(), first + kPiece); ++i) {
            const CTqxInstrumentField* instrument = instruments[i];
            // An id without a record is filed as it was asked for. An id listed twice gets the
            // same slot both times.
            slots[i] = m_Snapshots.Slot(instrument != nullptr ? Text(instrument->InstrumentID) : displayIDs[i]);
        }
    }
}

// Finds the snapshot of a quote and, until its first publish, fills the members that later quotes
// leave alone: the ids, the exchange, the trading day and the name.
CQuoteSnapshot& CSystemData::SnapshotFor(const CKTQuot& quote) {
    // At most 80 characters, as the snapshot's ids hold. Filed under the text it is looked up
    // by; for a known instrument that is its own id, the snapshot's ExchangeInstID.
    const std::string_view contract(quote.ContractID, strnlen(quote.ContractID, 80));
    CQuoteSnapshot& snapshot = FiledSnapshot(contract);
    // Only this thread publishes, so a snapshot without a quote is still its to make.
    if (snapshot.HasQuote()) return snapshot;

    CTqxDepthMarketDataField& work = snapshot.Work();
    // The view may cover all 80 bytes without a terminator, and the look-up wants C text, so a
    // string is made.
    const std::string contractID(contract);
    CopyFixedString<80>(work.InstrumentID, GetDisplayInstrumentID(contractID.c_str()));
    CTqxInstrumentField* const instrument = GetInstrument(work.InstrumentID);
    // A pointer, not a text: to the filed instrument's id, or for an unknown contract to the id in
    // this working copy. Publishing copies the pointer as it is, so a reader's copy also refers to
    // memory that the store holds.
    work.ExchangeInstID = instrument != nullptr ? instrument->InstrumentID : work.InstrumentID;
    work.ExchangeID = quote.ExchangID;
    CopyFixedString<8>(work.TradingDay, quote.TradeDate);
    // The last byte stays zero, so the name ends even when the quote fills its member completely.
    // The format cuts at 30 characters and fills a shorter name up with blanks on its left.
    char name[sizeof quote.ContractName]{};
    std::memcpy(name, quote.ContractName, sizeof name - 1);
    std::snprintf(work.InstrumentName, sizeof work.InstrumentName, "%30.30s", name);
    if (name[0] != '\0' && instrument != nullptr) {
        // GetInstrument has released its shared lock, and writing the name needs the exclusive
        // one. A name that is already there stays.
        std::unique_lock<std::shared_mutex> lock(m_RefLock);
        if (instrument->InstrumentName[0] == '\0')
            CopyFixedString<20>(instrument->InstrumentName, name);
    }
    return snapshot;
}

namespace {

using TSnapshot = CTqxDepthMarketDataField;

// The groups of members an increment's mask names; a full quote copies all of them.
struct TQuoteGroup {
    std::uint32_t Bit;
    // A lambda without captures converts to this plain pointer, which lets the table below be a
    // constant.
    void (*Copy)(TSnapshot& s, const CKTQuot& q);
};

// Both quote paths use this list: OnQuot runs through all of it, OnQuotIncrement takes the entries
// whose bit is set. A member added here is carried by both; one handled outside it changes with
// full quotes only.
constexpr TQuoteGroup kQuoteGroups[] = {
    {QUOT_INC_LAST_PRICE, [](TSnapshot& s, const CKTQuot& q) { s.LastPrice = Price(q.LastPrice); }},
    {QUOT_INC_VOLUME, [](TSnapshot& s, const CKTQuot& q) { s.Volume = q.MatchTotQty; }},
    {QUOT_INC_TURNOVER, [](TSnapshot& s, const CKTQuot& q) { s.Turnover = Price(q.Turnover); }},
    {QUOT_INC_OPEN_INTEREST,
     [](TSnapshot& s, const CKTQuot& q) { s.OpenInterest = Count(q.OpenInterest); }},
    {QUOT_INC_UPDATE_TIME,
     [](TSnapshot& s, const CKTQuot& q) { CopyFixedString<8>(s.UpdateTime, q.GenTime); }},
    {QUOT_INC_BID_PRICE1, [](TSnapshot& s, const CKTQuot& q) { s.BidPrice1 = Price(q.BidPrice1); }},
    {QUOT_INC_BID_VOLUME1, [](TSnapshot& s, const CKTQuot& q) { s.BidVolume1 = q.BidQty1; }},
    {QUOT_INC_ASK_PRICE1, [](TSnapshot& s, const CKTQuot& q) { s.AskPrice1 = Price(q.AskPrice1); }},
    {QUOT_INC_ASK_VOLUME1, [](TSnapshot& s, const CKTQuot& q) { s.AskVolume1 = q.AskQty1; }},
    {QUOT_INC_PRE_VALUES,
     [](TSnapshot& s, const CKTQuot& q) {
         // One bit covers these values together, so an increment that sets it has to carry them
         // all: each is overwritten.
         s.PreSettlementPrice = Price(q.LastClearPrice);
         s.PreClosePrice = Price(q.LastClose);
         s.PreOpenInterest = Count(q.InitOpenInterest);
         s.PreDelta = Price(q.PreDelta);
     }},
    {QUOT_INC_DAY_VALUES,
     [](TSnapshot& s, const CKTQuot& q) {
         s.OpenPrice = Price(q.OpenPrice);
         s.HighestPrice = Price(q.HighPrice);
         s.LowestPrice = Price(q.LowPrice);
         s.ClosePrice = Price(q.ClosePrice);
         s.UpperLimitPrice = Price(q.RiseLimit);
         s.LowerLimitPrice = Price(q.FallLimit);
         s.SettlementPrice = Price(q.ClearPrice);
         s.CurrDelta = Price(q.CurrDelta);
     }},
};

// Levels 2 to 5: bid price, bid volume, ask price, ask volume of the snapshot and the quote.
struct TLevel {
    // Pointers to members let one loop in OnQuot treat the four levels alike, each snapshot member
    // next to its source in the quote.
    double TSnapshot::*BidPrice;
    int TSnapshot::*BidVolume;
    double TSnapshot::*AskPrice;
    int TSnapshot::*AskVolume;
    double CKTQuot::*QuoteBidPrice;
    int CKTQuot::*QuoteBidQty;
    double CKTQuot::*QuoteAskPrice;
    int CKTQuot::*QuoteAskQty;
};

// QX_LEVEL(3), for example, pairs the snapshot's BidPrice3, BidVolume3, AskPrice3 and AskVolume3
// with the quote's BidPrice3, BidQty3, AskPrice3 and AskQty3, in the order TLevel declares them.
#define QX_LEVEL(n)                                                                 \
    TLevel {                                                                        \
        &TSnapshot::BidPrice##n, &TSnapshot::BidVolume##n, &TSnapshot::AskPrice##n, \
            &TSnapshot::AskVolume##n, &CKTQuot::BidPrice##n, &CKTQuot::BidQty##n,   \
            &CKTQuot::AskPrice##n, &CKTQuot::AskQty##n                              \
    }
constexpr TLevel kDeepLevels[] = {QX_LEVEL(2), QX_LEVEL(3), QX_LEVEL(4), QX_LEVEL(5)};
#undef QX_LEVEL

}  // namespace

int CSystemData::OnQuot(const CKTQuot* quote) {
    if (quote == nullptr) return 0;
    CQuoteSnapshot& snapshot = SnapshotFor(*quote);
    TSnapshot& s = snapshot.Work();
    // The writes go to the working copy, which other threads do not read; PublishSnapshot then
    // shows them the finished quote in one step.
    for (const TQuoteGroup& group : kQuoteGroups) group.Copy(s, *quote);
    for (const TLevel& level : kDeepLevels) {
        s.*level.BidPrice = Price(quote->*level.QuoteBidPrice);
        s.*level.BidVolume = quote->*level.QuoteBidQty;
        s.*level.AskPrice = Price(quote->*level.QuoteAskPrice);
        s.*level.AskVolume = quote->*level.QuoteAskQty;
    }
    // These two, like levels 2 to 5, come with full quotes only. An increment leaves the values of
    // the last full quote standing.
    s.TID = quote->TID;
    s.AveragePrice = Price(quote->AvgPrice);
    PublishSnapshot(snapshot);
    return 0;
}

int CSystemData::OnQuotIncrement(const CKTQuot* quote, std::uint32_t mask) {
    if (quote == nullptr) return 0;
    CQuoteSnapshot& snapshot = SnapshotFor(*quote);
    // A group whose bit is clear keeps its earlier values, because the working copy lives on
    // between calls. A mask of QUOT_INC_BID_PRICE1 alone changes BidPrice1, and then the whole
    // record is published again.
    for (const TQuoteGroup& group : kQuoteGroups) {
        if ((mask & group.Bit) != 0) group.Copy(snapshot.Work(), *quote);
    }
    PublishSnapshot(snapshot);
    return 0;
}

// The order counts: the record is published first, so whoever is told afterwards reads this quote
// or a newer one. The store handler comes next, on this thread, then the publisher socket and last
// the queues.
void CSystemData::PublishSnapshot(CQuoteSnapshot& snapshot) {
    snapshot.Publish();
    CTqxDepthMarketDataField* record = snapshot.Record();
    // Equal to the record just published and written by this thread alone, so the store handler,
    // which runs here, can read it without the retry loop of Read.
    const CTqxDepthMarketDataField& work = snapshot.Work();
    // The flag spares the lock while no handler is set. The handler is called under
    // m_StoreQuoteLock, so SetStoreQuoteHandler waits for a running call to end, and a handler
    // must not call it.
    if (m_bStoreQuotes.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m_StoreQuoteLock);
        if (m_pStoreQuoteHandler != nullptr && m_StoreQuoteIDs.find(Text(work.InstrumentID)) != m_StoreQuoteIDs.end())
            m_pStoreQuoteHandler->OnStoreQuote(work, snapshot.Version());
    }
    if (void* socket = m_pPubSocket.load(std::memory_order_acquire))
        CMarketDataSpiHandler::HandOver(socket, snapshot);
    bool interest;
    bool tested;
    {
        const std::string_view id = Text(work.InstrumentID);
        std::shared_lock<std::shared_mutex> lock(m_InterestLock);
        interest = m_InterestInstruments.find(id) != m_InterestInstruments.end();
        // The trade queue gets quotes of the interest instruments; the condition queue gets those
        // and the ones a waiting order tests. Both answers are taken under the lock and the pushes
        // follow without it.
        tested = interest || m_ConditionInstruments.find(id) != m_ConditionInstruments.end();
    }
    // The item carries the record's address, not a copy: a handler that runs late reads the newest
    // quote, and two items of one instrument may show it the same one.
    TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr, record};
    if (interest && !m_TradeDataQueue.Push(&item)) LOG(ERROR) << "将行情数据放入交易回报处理队列失败";
    if (tested && !m_ConditionQueue.Push(&item)) LOG(ERROR) << "将行情数据放入条件单处理队列失败";
}

CTqxDepthMarketDataField* CSystemData::GetDepthMarketData(const char* displayID) {
    const std::string_view key = Text(GetExchangeInstrumentID(displayID));
    std::shared_lock<std::shared_mutex> lock(m_SnapshotLock);
    CQuoteSnapshot* found = m_Snapshots.Find(key);
    // A snapshot exists from the moment it is filed, before anything was published to it, so its
    // presence alone does not mean that there is a quote.
    return found != nullptr && found->HasQuote() ? found->Record() : nullptr;
}

bool CSystemData::ReadDepthMarketData(const char* displayID, CTqxDepthMarketDataField& out,
                                      std::uint32_t* version) {
    // Without a quote the call ends here, and neither out nor version is written.
    const CTqxDepthMarketDataField* record = GetDepthMarketData(displayID);
    if (record == nullptr) return false;
    const std::uint32_t read = CQuoteSnapshot::Read(record, out);
    if (version != nullptr) *version = read;
    return true;
}

// Takes the lock that PublishSnapshot holds while it calls the handler, so after the return the
// old handler is not being called and may be destroyed. A null handler or an empty list turns the
// flag off.
void CSystemData::SetStoreQuoteHandler(CStoreQuoteHandler* handler, std::vector<std::string> displayIDs) {
    std::lock_guard<std::mutex> lock(m_StoreQuoteLock);
    m_pStoreQuoteHandler = handler;
    m_StoreQuoteIDs.clear();
    if (handler != nullptr) m_StoreQuoteIDs.insert(displayIDs.begin(), displayIDs.end());
    m_bStoreQuotes.store(handler != nullptr && !m_StoreQuoteIDs.empty(), std::memory_order_release);
}

bool CSystemData::ReadSlotQuote(unsigned slot, CTqxDepthMarketDataField& out) {
    CQuoteSnapshot* snapshot;
    {
        std::shared_lock<std::shared_mutex> lock(m_SnapshotLock);
        // The lock is needed for the look-up alone. The table has no call that removes a snapshot,
        // so the pointer stays good while the record is read below.
        snapshot = m_Snapshots.SnapshotAt(slot);
    }
    if (snapshot == nullptr || !snapshot->HasQuote()) return false;
    CQuoteSnapshot::Read(snapshot->Record(), out);
    return true;
}

bool CSystemData::AddInterestInstrument(const char* displayID) {
    std::unique_lock<std::shared_mutex> lock(m_InterestLock);
    // True for a new id only, so a caller can tell the first request from a repeat.
    return m_InterestInstruments.emplace(Text(displayID)).second;
}

bool CSystemData::IsInterestInstrument(std::string_view displayID) {
    std::shared_lock<std::shared_mutex> lock(m_InterestLock);
    return m_InterestInstruments.find(displayID) != m_InterestInstruments.end();
}

// Takes the exchange's id, under which subscriptions are filed. -1 means not filed, 0 filed but
// not sent, and above 0 how often it is asked for.
int CSystemData::GetSubscriptionCount(const char* exchangeInstrumentID) {
    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    const auto found = m_Subscriptions.find(Text(exchangeInstrumentID));
    return found != m_Subscriptions.end() ? found->second : -1;
}

// Tells whether an exchange's quotes are to be subscribed, and with which flag. An exchange
// without an entry gets '1' and true; one with an entry gets '0' and the entry's own value, where
// false keeps the subscription from going out. flag is set either way.
bool CSystemData::SourceFlag(char exchange, char& flag) const {
    const auto source = m_QuoteSources.find(exchange);
    if (source == m_QuoteSources.end()) {
        flag = '1';
        return true;
    }
    flag = '0';
    return source->second;
}

// Counts one request for an instrument and sends the subscription when none is out. The ids are
// looked up before m_SubscriptionLock is taken, so m_RefLock is not requested under it. 0 also
// comes back when nothing was sent, for an unknown instrument or an exchange whose source is off.
int CSystemData::SubscribeQuote(const char* displayID) {
    char id[81];
    CopyFixedString<80>(id, GetExchangeInstrumentID(displayID));
    const char exchange = InstrumentExchange(displayID);
    const bool known = exchange != '\0';

    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    auto entry = m_Subscriptions.find(std::string_view(id));
    if (entry == m_Subscriptions.end()) {
        // An unknown instrument is filed with 0 and not sent, because its exchange decides the
        // flag. Once the instrument is known, the next call finds the 0 and goes on to send.
        entry = m_Subscriptions.emplace(id, 0).first;
        if (!known) return 0;
    } else if (entry->second > 0) {
        ++entry->second;
        return 0;
    } else if (!known) {
        return 0;
    }
    char flag;
    if (!SourceFlag(exchange, flag)) return 0;
    if (m_MdApi == nullptr) return -1;
    char* ids[1] = {id};
    const int result = m_MdApi->SubQuot(ids, 1, &flag);
    // A pointer that is null after the call means that the id was not subscribed. The count then
    // stays 0 and the next call tries again.
    if (ids[0] != nullptr) entry->second = 1;
    return result;
}

int CSystemData::SubscribeQuotes(const std::vector<std::string>& displayIDs) {
    std::vector<TShownInstrument> instruments;
    instruments.reserve(displayIDs.size());
    // The views point into the caller's strings, which outlive this call. The null record makes
    // CandidatesOf look the instrument up.
    for (const std::string& id : displayIDs) instruments.push_back({Text(id.c_str()), nullptr});
    std::vector<TQuoteCandidate> candidates = CandidatesOf(instruments.data(), instruments.size());
    return SubscribeCandidates(candidates);
}

std::vector<CSystemData::TQuoteCandidate> CSystemData::CandidatesOf(const TShownInstrument* first, std::size_t count) {
    std::vector<TQuoteCandidate> candidates(count);
    // One look-up per id without a record, for both its exchange id and its exchange.
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    for (std::size_t i = 0; i < count; ++i) {
        const CTqxInstrumentField* instrument = first[i].Instrument;
        if (instrument == nullptr) {
            const auto found = m_Instruments.find(first[i].DisplayID);
            if (found != m_Instruments.end()) instrument = found->get();
        }
        TQuoteCandidate& candidate = candidates[i];
        if (instrument != nullptr) {
            CopyFixedString<80>(candidate.Id, instrument->InstrumentID);
            candidate.Exchange = instrument->ExchangeID[0];
        } else {
            // Without a record the id is cut to the buffer and gets the exchange '\0', the mark by
            // which SubscribeCandidates passes it over.
            const std::string_view id = first[i].DisplayID.substr(0, sizeof candidate.Id - 1);
            std::memcpy(candidate.Id, id.data(), id.size());
            candidate.Id[id.size()] = '\0';
            candidate.Exchange = '\0';
        }
    }
    return candidates;
}

// The batch form of SubscribeQuote: instruments already subscribed are counted up, the others are
// collected and sent in one call. The lock is held through the send, until the results are written
// back.
int CSystemData::SubscribeCandidates(std::vector<TQuoteCandidate>& candidates) {
    // While the batch is made its entries hold this mark, so an id listed twice is collected
    // once without searching the batch; the lock hides the mark from everyone else.
    constexpr int kCollected = -1;
    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    // The three lists run in step: entry i of each belongs to the same instrument, which lets the
    // answer to ids[i] be written to counts[i].
    std::vector<char*> ids;
    std::vector<int*> counts;
    std::string flags;
    // Take a batch of "a", "b", "c" and an empty map. "c" is filed at the end; "b" then belongs
    // right before it, which the test below confirms, and emplace_hint files it there without a
    // search. In an unsorted batch lower_bound does the work.
    auto hint = m_Subscriptions.end();
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (it->Exchange == '\0') continue;  // unknown instruments are not filed here
        const std::string_view id(it->Id);
        // A sorted batch comes here in descending order: each id's place is then just before
        // the one before it, and two comparisons show it.
        auto entry = hint;
        const bool placed = (entry == m_Subscriptions.end() || std::string_view(entry->first) >= id) &&
                            (entry == m_Subscriptions.begin() || std::string_view(std::prev(entry)->first) < id);
        if (!placed) entry = m_Subscriptions.lower_bound(id);
        if (entry == m_Subscriptions.end() || entry->first != id) entry = m_Subscriptions.emplace_hint(entry, id, 0);
        hint = entry;
        if (entry->second > 0) {
            ++entry->second;
            continue;
        }
        char flag;
        // A source that is off leaves a new entry at 0. An entry with the mark is in the batch
        // already.
        if (!SourceFlag(it->Exchange, flag) || entry->second == kCollected) continue;
        entry->second = kCollected;
        ids.push_back(it->Id);
        // The count is written through this address after the send, so entries must not move while
        // others are filed.
        counts.push_back(&entry->second);
        flags.push_back(flag);
    }
    if (ids.empty()) return 0;
    int result = -1;
    if (m_MdApi != nullptr) {
        result = m_MdApi->SubQuot(ids.data(), static_cast<int>(ids.size()), flags.c_str());
    } else {
        // Without an API the ids count as refused, so that the entries return to 0 and do not keep
        // the mark.
        for (char*& id : ids) id = nullptr;
    }
    // Also clears the mark: 1 for an id whose pointer is still set, 0 for a refused one, which a
    // later call sends again.
    for (std::size_t i = 0; i < ids.size(); ++i) *counts[i] = ids[i] != nullptr ? 1 : 0;
    return result;
}

int CSystemData::SetQuoteHolding(const void* holder, const std::vector<std::string>& displayIDs) {
    std::vector<TShownInstrument> instruments;
    instruments.reserve(displayIDs.size());
    for (const std::string& id : displayIDs) instruments.push_back({Text(id.c_str()), nullptr});
    return SetShownQuoteHolding(holder, instruments);
}

// Makes the holder's instruments equal to the list: new ones are subscribed, missing ones given
// back, the rest left alone. m_QuoteHoldingLock is held throughout, so two calls cannot work out
// their differences from the same old state.
int CSystemData::SetShownQuoteHolding(const void* holder, const std::vector<TShownInstrument>& instruments) {
    std::lock_guard<std::mutex> holding(m_QuoteHoldingLock);
    // Sorted views of the ids, not a set of copies: a board of 20,000 rows hands them all.
    std::vector<TShownInstrument> wanted;
    wanted.reserve(instruments.size());
    for (const TShownInstrument& shown : instruments)
        if (!shown.DisplayID.empty()) wanted.push_back(shown);
    const auto byId = [](const TShownInstrument& a, const TShownInstrument& b) { return a.DisplayID < b.DisplayID; };
    // A list kept in order needs no sort.
    if (!std::is_sorted(wanted.begin(), wanted.end(), byId)) std::stable_sort(wanted.begin(), wanted.end(), byId);
    // unique joins neighbours only and so relies on the order made above. Of equal ids the first
    // one given stays, because the sort is stable.
    wanted.erase(std::unique(wanted.begin(), wanted.end(),
                             [](const TShownInstrument& a, const TShownInstrument& b) { return a.DisplayID == b.DisplayID; }),
                 wanted.end());
    std::set<std::string, std::less<>>& held = m_QuoteHoldings[holder];
    // The added ones are views into the caller's list. The dropped ones are copied as strings,
    // because their entries in the set are erased before the strings are used.
    std::vector<TShownInstrument> added;
    std::vector<std::string> dropped;
    // What is new and what is dropped: one merge of the two sorted lists.
    {
        // With "a", "b", "d" held and "b", "c" wanted: "a" is below "b" and is dropped, "b" is in
        // both and is passed, "c" comes before "d" and is added, and the "d" left at the end is
        // dropped.
        auto h = held.begin();
        for (const TShownInstrument& shown : wanted) {
            while (h != held.end() && std::string_view(*h) < shown.DisplayID) dropped.push_back(*h++);
            if (h != held.end() && std::string_view(*h) == shown.DisplayID) ++h;
            else added.push_back(shown);
        }
        dropped.insert(dropped.end(), h, held.end());
    }
    if (wanted.empty()) {
        // held refers to the set erased here, so it must not be used after this line.
        m_QuoteHoldings.erase(holder);
    } else {
        for (const std::string& id : dropped) held.erase(id);
        // In order: each new id past the last one held is filed without a search.
        for (const TShownInstrument& shown : added) held.emplace_hint(held.end(), shown.DisplayID);
    }
    // The return value speaks of the new subscriptions alone and is 0 when there were none; how
    // the unsubscribing went is not passed on.
    int result = 0;
    if (!added.empty()) {
        std::vector<TQuoteCandidate> candidates = CandidatesOf(added.data(), added.size());
        result = SubscribeCandidates(candidates);
    }
    if (dropped.empty()) return result;

    struct TCandidate {
        char Id[81];
        char Exchange;
    };
    // Looked up before m_SubscriptionLock is taken, as in SubscribeQuote. The vector keeps its
    // size from here on, because ids holds pointers into its entries until the call at the end.
    std::vector<TCandidate> candidates(dropped.size());
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        CopyFixedString<80>(candidates[i].Id, GetExchangeInstrumentID(dropped[i].c_str()));
        candidates[i].Exchange = InstrumentExchange(dropped[i].c_str());
    }
    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    std::vector<char*> ids;
    std::string flags;
    for (TCandidate& c : candidates) {
        char flag;
        if (c.Exchange == '\0' || !SourceFlag(c.Exchange, flag)) continue;  // never subscribed
        const auto entry = m_Subscriptions.find(std::string_view(c.Id));
        // A count of 0 is a subscription that did not go out: nothing to give back.
        if (entry == m_Subscriptions.end() || entry->second <= 0) continue;
        // Others may still need the instrument: a count of 2 falls to 1 and nothing is sent. From
        // 1 the entry is removed and the id joins the batch to unsubscribe.
        if (--entry->second > 0) continue;
        m_Subscriptions.erase(entry);
        ids.push_back(c.Id);
        flags.push_back(flag);
    }
    if (!ids.empty() && m_MdApi != nullptr) m_MdApi->UnSubQuot(ids.data(), static_cast<int>(ids.size()), flags.c_str());
    return result;
}

void CSystemData::SubscribeInterestQuotes() {
    m_bSubscribeReady.store(1);
    std::vector<std::string> interest;
    {
        std::shared_lock<std::shared_mutex> lock(m_InterestLock);
        // Copied under the lock and subscribed without it, since SubscribeQuote takes further
        // locks and calls the API. An id added after the copy is not part of this round.
        interest.assign(m_InterestInstruments.begin(), m_InterestInstruments.end());
    }
    for (const std::string& id : interest) SubscribeQuote(id.c_str());
}

int CSystemData::ReSubscribeQuotes() {
    std::vector<std::string> subscribed;
    {
        std::lock_guard<std::mutex> lock(m_SubscriptionLock);
        // Entries with a count of 0 are taken along too. The counts themselves are not changed by
        // this function.
        for (const auto& entry : m_Subscriptions) subscribed.push_back(entry.first);
    }
    std::vector<std::vector<char>> texts;
    std::string flags;
    for (const std::string& id : subscribed) {
        // Subscriptions are filed by the exchange's id while InstrumentExchange looks up the
        // display id, so the id is translated back first.
        const char exchange = InstrumentExchange(GetDisplayInstrumentID(id.c_str()));
        char flag;
        if (exchange == '\0' || !SourceFlag(exchange, flag)) continue;
        // SubQuot takes writable text, so each id gets a buffer of its own; the + 1 brings the
        // terminating zero along.
        texts.emplace_back(id.c_str(), id.c_str() + id.size() + 1);
        flags.push_back(flag);
    }
    if (texts.empty()) return 0;
    if (m_MdApi == nullptr) return -1;
    std::vector<char*> ids;
    for (auto& text : texts) ids.push_back(text.data());
    return m_MdApi->SubQuot(ids.data(), static_cast<int>(ids.size()), flags.c_str());
}

int CSystemData::StopMarketData() {
    // The API goes first, because its quotes are published through the socket that is closed
    // below. If the stop message cannot be sent the socket stays open and -1 is returned.
    if (m_MdApi != nullptr && m_MdApi->HasApi()) m_MdApi->Release();
    void* socket = m_pPubSocket.load();
    if (socket == nullptr) return 0;
    if (!CMarketDataSpiHandler::SendStop(socket)) return -1;
    // Cleared before the close, so a later load finds no socket rather than a closed one.
    m_pPubSocket.store(nullptr);
    CloseSocket(socket);
    return 0;
}

int CSystemData::OnDeferDeliveryQuot(const CKTDeferDeliveryQuot* quote) {
    if (quote == nullptr) return 0;
    const std::string_view contract = Text(quote->ContractID);
    CKTDeferDeliveryQuot* filed;
    const auto found = m_DeferQuotes.find(contract);  // only this thread files entries
    if (found == m_DeferQuotes.end()) {
        auto copy = std::make_shared<CKTDeferDeliveryQuot>(*quote);
        filed = copy.get();
        // The look-up above needs no lock, but other threads may be reading the map, so changing
        // it does.
        std::lock_guard<std::mutex> lock(m_DeferQuoteLock);
        m_DeferQuotes.emplace(std::string(contract), std::move(copy));
    } else {
        // A later quote brings only these four quantities up to date; the other members keep the
        // values of the first one.
        filed = found->second.get();
        // The dialogs read these while later quotes change them.
        std::atomic_ref<int>(filed->AskQty).store(quote->AskQty, std::memory_order_relaxed);
        std::atomic_ref<int>(filed->BidQty).store(quote->BidQty, std::memory_order_relaxed);
        std::atomic_ref<int>(filed->MidAskQty).store(quote->MidAskQty, std::memory_order_relaxed);
        std::atomic_ref<int>(filed->MidBidQty).store(quote->MidBidQty, std::memory_order_relaxed);
    }
    NotifyDeferredDialogs(filed);
    return 0;
}

void CSystemData::NotifyDeferredDialogs(CKTDeferDeliveryQuot* quote) {
    CMainFrameService* frame = g_pMainFrame.load();
    if (frame == nullptr) return;
    for (int which = 0; which < 2; ++which) {
        CDeferredDeliveryService* dialog = frame->DeferredDeliveryDialog(which);
        if (dialog != nullptr && dialog->HasWindow()) dialog->OnDeferDeliveryQuot(quote);
    }
}

// --- Order references and request ids -----------------------------------------------------

namespace {

constexpr int kOrderRefDigits = 12;
constexpr int kOrderRefMax = 20;  // characters a reference may hold

// Plain char is signed on some platforms and unsigned on others. Compared as signed, a byte above
// 0x7F ranks below '0' on both.
signed char Signed(char c) { return static_cast<signed char>(c); }

// Copies at most 20 characters of ref and pads with '0' behind up to 12 characters.
void CopyOrderRef(char (&counter)[21], const char* ref) {
    // "123" becomes "123000000000", and a text of 15 characters is kept as it is. At least 12
    // characters must be there, because GetNextOrderRef advances the first 12.
    CopyFixedString<kOrderRefMax>(counter, ref);
    std::size_t length = std::strlen(counter);
    while (length < kOrderRefDigits) counter[length++] = '0';
    counter[length] = '\0';
}

}  // namespace

void CSystemData::SetTradingDay(const char* tradingDay) {
    if (tradingDay != nullptr && tradingDay[0] != '\0') {
        CopyFixedString<8>(TradingDay, tradingDay);
        return;
    }
    // Without a given day the clock's local date is used. tm_year counts from 1900 and tm_mon from
    // 0; the remainders hold the parts to 4, 2 and 2 digits, so the text is 8 characters long.
    const std::tm now = GetClock().LocalTime();
    std::snprintf(TradingDay, sizeof TradingDay, "%04u%02u%02u", static_cast<unsigned>(now.tm_year + 1900) % 10000U,
                  static_cast<unsigned>(now.tm_mon + 1) % 100U, static_cast<unsigned>(now.tm_mday) % 100U);
}

char* CSystemData::GetNextOrderRef(char* out) {
    if (out == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_OrderRefLock);
    // Counts from the twelfth character to the left, carrying as on paper. With '0' and '9' as
    // limits "000000000199" turns both nines to '0', raises the 1 and stops at "000000000200".
    // When all twelve places are at the maximum, they all go back to the minimum.
    int i = kOrderRefDigits - 1;
    for (; i >= 0; --i) {
        char& c = m_szOrderRef[i];
        if (Signed(c) < Signed(m_chOrderRefMax)) {
            ++c;
            break;
        }
        c = m_chOrderRefMin;
    }
    // Copied under the same lock as the step, so two threads asking at once get different
    // references. out needs room for 21 characters, the terminator included.
    std::memcpy(out, m_szOrderRef, std::strlen(m_szOrderRef) + 1);
    return out;
}

void CSystemData::SetMaxOrderRef(const char* ref) {
    if (ref == nullptr) ref = "";
    std::lock_guard<std::mutex> lock(m_OrderRefLock);
    // The counter moves upwards only: a reference that is not greater in byte order is ignored.
    if (std::strcmp(m_szOrderRef, ref) >= 0) return;
    CopyFixedString<kOrderRefMax>(m_szOrderRef, ref);
    // The reference shows which characters are in use, and one outside the present limits widens
    // them. With '0' and '9' a 'B' raises the maximum to 'B', and the last line of this function
    // then makes it 'V'.
    for (const char* p = m_szOrderRef; *p != '\0'; ++p) {
        if (Signed(*p) < Signed(m_chOrderRefMin)) {
            m_chOrderRefMin = *p;
        } else if (Signed(*p) > Signed(m_chOrderRefMax)) {
            m_chOrderRefMax = *p;
        }
    }
    CopyOrderRef(m_szOrderRef, m_szOrderRef);
    if (Signed(m_chOrderRefMax) > '9') m_chOrderRefMax = 'V';
}

void CSystemData::UpdateMaxOrderRef(int sessionID, const char* ref) {
    // A reference has to be unique within its session only, since orders are filed by reference,
    // session and front; those of other sessions do not matter.
    if (ref == nullptr || sessionID != SessionID) return;
    std::lock_guard<std::mutex> lock(m_OrderRefLock);
    // Byte order, as the counter advances: a locale's collation may rank "A" below "9".
    if (std::strncmp(m_szOrderRef, ref, sizeof m_szOrderRef) < 0) CopyOrderRef(m_szOrderRef, ref);
}

// --- Requests -----------------------------------------------------------------------------

namespace {

constexpr const char kInsertSent[] = "报单请求发送成功";
constexpr const char kInsertFailed[] = "报单请求发送失败";
constexpr const char kActionSent[] = "撤单请求发送成功";
constexpr const char kActionFailed[] = "撤单请求发送失败";
// A failed send's text as a queued event carries it: GBK, like a front's.
constexpr const char kInsertFailedGbk[] = "\xB1\xA8\xB5\xA5\xC7\xEB\xC7\xF3\xB7\xA2\xCB\xCD\xCA\xA7\xB0\xDC";
constexpr const char kActionFailedGbk[] = "\xB3\xB7\xB5\xA5\xC7\xEB\xC7\xF3\xB7\xA2\xCB\xCD\xCA\xA7\xB0\xDC";

// The text of a send result as a queued item carries it: a copy of at most 80 characters,
// only for an error.
char* ErrorCopy(int errorID, const char* text) {
    // Once a push has succeeded the copy belongs to the queued item; when it fails, the caller
    // frees it. Null for success needs no special case there, as delete[] accepts it.
    if (errorID == 0) return nullptr;
    char* copy = new char[81];
    CopyFixedString<80>(copy, text);
    return copy;
}

}  // namespace

// Sends an order and files a local record of it whether or not the send worked, so a failed one
// shows in the order table too. BrokerID and RequestID are filled in here; the caller has already
// set OrderRef.
int CSystemData::ReqOrderInsert(CTqxInputOrderField* in) {
    if (in == nullptr) return -1;
    CopyFixedString<10>(in->BrokerID, BrokerID);
    in->RequestID = NextRequestID();
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderInsertOrders(in, in->RequestID)
                                         : -1;
    if (r != 0) {
        AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 0, r,
                   "ErrorID=%d,UserID=%s,OrderRef=%s,报单请求发送失败", r, in->UserID,
                   in->OrderRef);
    }
    const char* sendText = r == 0 ? kInsertSent : kInsertFailed;
    char price[32];
    std::snprintf(price, sizeof price, "%.6f", in->LimitPrice);
    LOG(INFO) << "报单信息：" << r << "-" << sendText << ",BrokerID=" << in->BrokerID
              << ",InvestorID=" << in->InvestorID << ",InstrumentID=" << in->InstrumentID
              << ",OrderRef=" << in->OrderRef << ",UserID=" << in->UserID
              << ",OrderPriceType=" << in->OrderPriceType << ",Direction=" << in->Direction
              << ",CombOffsetFlag=" << in->CombOffsetFlag
              << ",CombHedgeFlag=" << in->CombHedgeFlag[0] << ",LimitPrice=" << price
              << ",VolumeTotalOriginal=" << in->VolumeTotalOriginal
              << ",TimeCondition=" << in->TimeCondition
              << ",VolumeCondition=" << in->VolumeCondition << ",RequestID=" << in->RequestID
              << ",ClientID=" << in->ClientID << ",ArbitrageID=" << in->ArbitrageID
              << ",CustTacticID=" << in->CustTacticID;

    // The front's return may have filed this order by now. InsertOrderRecord then keeps that
    // record and takes just ArbitrageID and OrderType from this one.
    CTqxOrderField local{};
    CopyFixedString<10>(local.BrokerID, in->BrokerID);
    CopyFixedString<12>(local.InvestorID, in->InvestorID);
    CopyFixedString<80>(local.InstrumentID, in->InstrumentID);
    CopyFixedString<20>(local.OrderRef, in->OrderRef);
    CopyFixedString<15>(local.UserID, in->UserID);
    local.Direction = in->Direction;
    CopyFixedString<4>(local.CombOffsetFlag, in->CombOffsetFlag);
    CopyFixedString<4>(local.CombHedgeFlag, in->CombHedgeFlag);
    local.VolumeTotalOriginal = in->VolumeTotalOriginal;
    local.LimitPrice = in->LimitPrice;
    local.TimeCondition = in->TimeCondition;
    CopyFixedString<8>(local.GTDDate, in->GTDDate);
    local.VolumeCondition = in->VolumeCondition;
    local.IsAutoSuspend = in->IsAutoSuspend;
    local.RequestID = in->RequestID;
    local.CallerTag = in->CallerTag;
    local.ArbitrageID = in->ArbitrageID;
    CopyFixedString<16>(local.ClientID, in->ClientID);
    local.OrderPriceType = in->OrderPriceType != 0 ? in->OrderPriceType : '0';
    local.OrderType = '0';  // a plain order
    CopyFixedString<8>(local.TradingDay, TradingDay);
    local.MinVolume = 1;
    local.ContingentCondition = '1';
    local.ForceCloseReason = '0';
    GetClock().PrintTimeOfDay(local.InsertTime);
    // Together with OrderRef these form the table's unique key, by which OnRtnOrder finds this
    // record again.
    local.FrontID = FrontID;
    local.SessionID = SessionID;
    CopyFixedString<10>(local.UserProductInfo, "qxTrader");
    CopyFixedString<80>(local.StatusMsg, sendText);
    local.VolumeTotal = local.VolumeTotalOriginal;
    // A failed send gets '4' and '1' instead of '0' and '0'. IsOrderProcessed holds for it at
    // once, since '1' is above '0'.
    local.OrderSubmitStatus = r == 0 ? '0' : '4';
    local.OrderStatus = r == 0 ? '0' : '1';
    InsertOrderRecord(&local, r, r == 0 ? "" : kInsertFailedGbk);
    return r;
}

CTqxOrderField* CSystemData::FindOrder(const char* orderRef, int sessionID, int frontID) {
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    const auto found = m_Orders.find(std::make_tuple(Text(orderRef), sessionID, frontID));
    return found != m_Orders.end() ? *found : nullptr;
}

int CSystemData::InsertOrderRecord(CTqxOrderField* rec, int errorID, const char* errorText) {
    if (rec == nullptr) return 0;
    // An order without an investor gets it from its client id. That look-up takes m_RefLock and is
    // done before g_OrderMutex is taken.
    if (rec->InvestorID[0] == '\0') {
        CopyFixedString<12>(rec->InvestorID, GetAccountIDByClientID(rec->ExchangeID, rec->ClientID));
    }
    // UpdateMaxOrderRef tests the session; the front is tested here, so that both must be this
    // client's own.
    if (rec->FrontID == FrontID) UpdateMaxOrderRef(rec->SessionID, rec->OrderRef);
    std::unique_lock<std::recursive_mutex> lock(g_OrderMutex);
    const auto found = m_Orders.find(std::make_tuple(Text(rec->OrderRef), rec->SessionID, rec->FrontID));
    // Already filed, for instance because the front's return was quicker. Its state is newer than
    // rec, so only the two members kept on the client's side are added, and no event is queued.
    if (found != m_Orders.end()) {
        CTqxOrderField* filed = *found;
        filed->ArbitrageID = rec->ArbitrageID;
        filed->OrderType = rec->OrderType;
        return 0;
    }
    // The store makes a record of its own: rec may be a local variable, as in ReqOrderInsert,
    // while the table and the queue keep the address.
    CTqxOrderField* filed = NewOrderRecord();
    *filed = *rec;
    m_Orders.insert(filed);
    lock.unlock();
    // From the caller's copy: the filed record is the callback thread's from now on.
    LOG(INFO) << "将报单记录插入报单表：UserID=" << rec->UserID << ",OrderRef=" << rec->OrderRef;
    TTradeData item{TRADE_DATA_ORDER_INSERT, errorID, ErrorCopy(errorID, errorText), filed};
    if (!m_TradeDataQueue.Push(&item)) {
        delete[] item.ErrorMsg;
        LOG(ERROR) << "将报单数据放入队列失败:" << TRADE_DATA_ORDER_INSERT;
    }
    return 0;
}

int CSystemData::ReqOrderAction(CTqxInputOrderActionField* a) {
    if (a == nullptr) return -1;
    const int id = NextRequestID();
    const char exchange[2] = {a->ExchangeID[0], '\0'};
    const char* clientID = GetClientID(exchange, a->InvestorID);
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderCancelOrder(a, clientID, id) : -1;
    const char* text = r == 0 ? kActionSent : kActionFailed;
    LOG(INFO) << text << "：OrderRef=" << a->OrderRef << ",ExchangeID=" << a->ExchangeID[0]
              << ",OrderSysID=" << a->OrderSysID;
    // Only the result of the send is reported. The order's own state changes when the answer
    // reaches OnRtnOrderAction.
    OnOrderActionSent(a, r, r == 0 ? "" : kActionFailedGbk);
    return r;
}

int CSystemData::OnOrderActionSent(CTqxInputOrderActionField* a, int errorID, const char* errorText) {
    CTqxOrderField* order = FindOrder(a->OrderRef, a->SessionID, a->FrontID);
    // The event needs a filed record to point to, so an order that is not in the table is not
    // reported.
    if (order == nullptr) return 0;
    TTradeData item{TRADE_DATA_ORDER_ACTION, errorID, ErrorCopy(errorID, errorText), order};
    if (!m_TradeDataQueue.Push(&item)) {
        delete[] item.ErrorMsg;
        LOG(ERROR) << "将撤单请求数据放入回报处理线程通知队列失败";
    }
    return 0;
}

int CSystemData::ReqUserPasswordUpdate(CTqxUserPasswordUpdateField* update, int requestID,
                                       char trading) {
    if (update == nullptr) return -1;
    // Filed before sending: the answer may come before the send returns.
    {
        std::lock_guard<std::mutex> lock(m_PasswordLock);
        // The answer finds its entry by the request id. A second request with the same id would
        // overwrite this one.
        TPendingPassword& pending = m_PendingPasswords[requestID];
        pending.Trading = trading != 0;
        CopyFixedString<40>(pending.NewPassword, update->NewPassword);
    }
    int r = -1;
    // trading chooses between the trading front and the quote front. Without the API the result
    // stays -1 and is handled like a failed send.
    if (trading != 0) {
        if (m_TraderApi != nullptr) r = m_TraderApi->ReqTraderPwdUpd(update, requestID);
    } else if (m_MdApi != nullptr) {
        r = m_MdApi->ReqTraderPwdUpd(update, requestID);
    }
    // A request that did not go out gets no answer that would clear its entry, and the entry holds
    // a password.
    if (r != 0) ForgetPendingPassword(requestID);
    LOG(INFO) << (r == 0 ? "用户口令更新请求发送成功" : "用户口令更新请求发送失败");
    return r;
}

int CSystemData::ReLoginTrader() {
    CTqxReqUserLoginField login{};
    CopyFixedString<10>(login.BrokerID, BrokerID);
    CopyFixedString<15>(login.UserID, UserID);
    {
        // The lock covers the copy alone. The login call runs without it, so a password change
        // does not have to wait for the send.
        std::lock_guard<std::mutex> lock(m_PasswordLock);
        CopyFixedString<40>(login.Password, Password);
    }
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderLogin(&login, NextRequestID()) : -1;
    std::memset(login.Password, 0, sizeof login.Password);
    return r;
}

int CSystemData::ReLoginQuote() {
    CTqxReqUserLoginField login{};
    CopyFixedString<10>(login.BrokerID, BrokerID);
    CopyFixedString<15>(login.UserID, QuoteUserID);
    {
        std::lock_guard<std::mutex> lock(m_PasswordLock);
        CopyFixedString<40>(login.Password, QuotePassword);
    }
    const int r = m_MdApi != nullptr ? m_MdApi->ReqTraderLogin(&login, NextRequestID()) : -1;
    std::memset(login.Password, 0, sizeof login.Password);
    return r;
}

// --- Message log --------------------------------------------------------------------------

void CSystemData::AddMsgInfo(int type, int level, int requestID, int errorID, const char* format,
                             ...) {
    // The entry is complete, its text included, before it goes into the maps, so a reader does not
    // meet a half-filled one.
    auto entry = std::make_shared<TMsgInfo>();
    entry->Level = level;
    entry->Type = type;
    entry->RequestID = requestID;
    entry->ErrorID = errorID;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        entry->Text.FormatV(format, args);
        va_end(args);
    }
    if (type == MSG_TYPE_ARBITRAGE) {
        LOG(INFO) << entry->Text;
    } else {
        LOG(INFO) << "类型：" << type << ",级别：" << level << ",请求ID：" << requestID
                  << ",错误码：" << errorID << ",内容：" << entry->Text;
    }
    int count;
    {
        std::lock_guard<std::mutex> lock(m_MsgLock);
        // Both maps share the entry. The index is new for each message, but a request id can
        // repeat: several calls here pass 0, and GetMsgInfoByRequestID(0) then gives the latest of
        // them.
        m_MsgByIndex[m_nMsgIndex++] = entry;
        m_MsgByRequest[requestID] = std::move(entry);
        count = static_cast<int>(m_MsgByIndex.size());
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->SetMsgInfoCount(count);
}

TMsgInfo* CSystemData::GetMsgInfo(int index) {
    std::lock_guard<std::mutex> lock(m_MsgLock);
    const auto found = m_MsgByIndex.find(index);
    return found != m_MsgByIndex.end() ? found->second.get() : nullptr;
}

TMsgInfo* CSystemData::GetMsgInfoByRequestID(int requestID) {
    std::lock_guard<std::mutex> lock(m_MsgLock);
    const auto found = m_MsgByRequest.find(requestID);
    return found != m_MsgByRequest.end() ? found->second.get() : nullptr;
}

int CSystemData::GetMsgInfoCount() {
    std::lock_guard<std::mutex> lock(m_MsgLock);
    return static_cast<int>(m_MsgByIndex.size());
}

// --- Stop-profit parameters ---------------------------------------------------------------

namespace {

// The file's attributes beside "ID", in the order they are written.
struct TParamAttribute {
    const char* Name;
    int TStopProfitParam::*Member;
};
// Loading and saving both run through this list, so a parameter added here is read and written
// under the same name. Running is not in it and therefore not saved.
constexpr TParamAttribute kParamAttributes[] = {
    {"FixedTick", &TStopProfitParam::FixedTick},
    {"MoveTick", &TStopProfitParam::MoveTick},
    {"StopTick", &TStopProfitParam::StopTick},
    {"SendTick", &TStopProfitParam::SendTick},
    {"TrigerPriceType", &TStopProfitParam::TrigerPriceType},
    {"OrderPriceType", &TStopProfitParam::OrderPriceType},
    {"StopProfitType", &TStopProfitParam::StopProfitType},
    {"StopProfitPriceType", &TStopProfitParam::StopProfitPriceType},
};

}  // namespace

void CSystemData::SetStopProfitParam(std::shared_ptr<TStopProfitParam> param) {
    if (!param) return;
    TStopProfitParam* filed;
    {
        std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
        auto found = m_StopProfitParams.find(Text(param->InstrumentID));
        if (found == m_StopProfitParams.end()) {
            // A copy: the caller's record stays the caller's.
            found = m_StopProfitParams
                        .emplace(std::string(Text(param->InstrumentID)),
                                 std::make_shared<TStopProfitParam>(*param))
                        .first;
        } else {
            // Running is switched by SetStopProfitParamRunning and survives an edit. It goes into
            // the caller's record first, because that whole record is then copied over the filed
            // one. The filed record keeps its address, which the main frame may have been given
            // before.
            param->Running = found->second->Running;
            *found->second = *param;
        }
        filed = found->second.get();
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->NotifyStopProfitOrder(reinterpret_cast<WPARAM>(filed), STOP_PROFIT_PARAM_CHANGED);
    }
}

// A copy, so the caller can read several members that belong together after the lock is released,
// and later edits do not reach it.
std::shared_ptr<TStopProfitParam> CSystemData::GetStopProfitParam(const char* instrumentID) {
    if (instrumentID == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
    const auto found = m_StopProfitParams.find(Text(instrumentID));
    if (found == m_StopProfitParams.end()) return nullptr;
    return std::make_shared<TStopProfitParam>(*found->second);
}

std::vector<TStopProfitParam> CSystemData::GetStopProfitParams() {
    std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
    std::vector<TStopProfitParam> params;
    params.reserve(m_StopProfitParams.size());
    for (const auto& [id, param] : m_StopProfitParams) params.push_back(*param);
    return params;
}

int CSystemData::SetStopProfitParamRunning(const char* instrumentID, bool running) {
    if (instrumentID == nullptr) return -1;
    std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
    const auto found = m_StopProfitParams.find(Text(instrumentID));
    if (found == m_StopProfitParams.end()) return -1;
    found->second->Running = running ? 1 : 0;
    return 0;
}

int CSystemData::DeleteStopProfitParam(const char* instrumentID) {
    if (instrumentID == nullptr) return -1;
    std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
    const auto found = m_StopProfitParams.find(Text(instrumentID));
    if (found == m_StopProfitParams.end()) return -1;
    // Kept after the removal, because SetStopProfitParam has given its plain address to the main
    // frame.
    m_RemovedStopProfitParams.push_back(found->second);
    m_StopProfitParams.erase(found);
    return 0;
}

bool CSystemData::LoadStopProfitParams(const std::string& path) {
    tinyxml2::XMLDocument doc;
    // The outcome is remembered and passed on when the parameters are saved, so the save can tell
    // how the load went. A missing file also gives false but is not logged as an error.
    m_StopProfitParamLoad = LoadXmlDocument(path, doc);
    if (m_StopProfitParamLoad != XML_LOADED) {
        if (m_StopProfitParamLoad != XML_MISSING) {
            LOG(ERROR) << "止盈止损参数文件(" << path << ")无法读取";
        }
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) return false;
    for (const auto* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        auto param = std::make_shared<TStopProfitParam>();
        CopyFixedString<80>(param->InstrumentID, e->Attribute("ID"));
        for (const TParamAttribute& a : kParamAttributes) {
            param.get()->*a.Member = ParseLeadingInt(e->Attribute(a.Name));
        }
        // Filed through the ordinary setter, so of two elements with the same ID the later one
        // counts.
        SetStopProfitParam(std::move(param));
    }
    return true;
}

bool CSystemData::SaveStopProfitParams(const std::string& path) {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("Params");
    doc.InsertEndChild(root);
    {
        // The document takes copies of the values, so the lock can go before the file is written.
        std::lock_guard<std::mutex> lock(m_StopProfitParamLock);
        for (const auto& [id, param] : m_StopProfitParams) {
            tinyxml2::XMLElement* e = doc.NewElement("Instrument");
            e->SetAttribute("ID", param->InstrumentID);
            for (const TParamAttribute& a : kParamAttributes) {
                e->SetAttribute(a.Name, param.get()->*a.Member);
            }
            root->InsertEndChild(e);
        }
    }
    if (SaveXmlDocumentOver(doc, path, m_StopProfitParamLoad) == -1) {
        LOG(ERROR) << "保存止盈止损参数文件(" << path << ")失败";
        return false;
    }
    // The file now holds what this store wrote, so a later save treats it as a loaded one. After a
    // failure the earlier outcome stays.
    m_StopProfitParamLoad = XML_LOADED;
    return true;
}

// --- Sending condition and stop-profit orders ---------------------------------------------

namespace {

// Fills what both kinds of order share. The callers add OrderRef and UserID, a stop-profit order
// also replaces price and volume, and ReqOrderInsert sets the broker and the request id.
void FillConditionInput(const TConditionOrder& c, CTqxInputOrderField& in) {
    CopyFixedString<12>(in.InvestorID, c.AccountID);
    CopyFixedString<80>(in.InstrumentID, c.InstrumentID);
    in.OrderPriceType = '2';
    in.Direction = c.Direction;
    in.CombOffsetFlag[0] = c.OffsetFlag;
    in.CombHedgeFlag[0] = c.HedgeFlag;
    in.LimitPrice = c.Price;
    in.VolumeTotalOriginal = c.Volume;
    in.TimeCondition = '3';
    in.VolumeCondition = '1';
}

}  // namespace

int CSystemData::SendConditionOrder(std::uint32_t orderID) {
    // Held from the test to the mark, so that the engine and a window never both send it.
    std::unique_lock<std::recursive_mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    if (found == m_ConditionOrders.end()) {
        lock.unlock();
        LOG(ERROR) << "待发送的条件单(" << orderID << ")不存在";
        return -1;
    }
    // This reference keeps the order alive for the message after the unlock, even if another
    // thread deletes it in between.
    const std::shared_ptr<TConditionOrder> order = *found;
    // Only an order already sent is refused. One whose send failed passes and can be sent again.
    if (order->OrderStatus == CONDITION_STATUS_SENT) {
        lock.unlock();
        LOG(ERROR) << "条件单(" << orderID << ")已经发送过，不能再次发送";
        return -1;
    }
    CTqxInputOrderField in{};
    FillConditionInput(*order, in);
    GetNextOrderRef(in.OrderRef);
    CopyFixedString<15>(in.UserID, UserID);
    const int r = ReqOrderInsert(&in);
    // Has to come before the status changes, since TestedInstrument answers for a waiting order
    // only. When a failed order is sent again it gives null, so the count is not lowered twice.
    WatchConditionInstrument(TestedInstrument(*order), -1);
    // OrderStatus is a key of the table's second index. modify moves the order to its new place
    // there; a direct assignment would leave the index out of order.
    m_ConditionOrders.modify(found, [&](const std::shared_ptr<TConditionOrder>& c) {
        c->OrderStatus = r == 0 ? CONDITION_STATUS_SENT : CONDITION_STATUS_FAILED;
        CopyFixedString<20>(c->OrderRef, in.OrderRef);
    });
    lock.unlock();
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->PostMessage(WM_CONDITION_ORDER_CHANGED, reinterpret_cast<WPARAM>(order.get()), 0);
    }
    return r;
}

int CSystemData::SendStopProfitOrder(double price, std::uint32_t orderID, int volume) {
    std::unique_lock<std::recursive_mutex> lock(m_StopProfitOrderLock);
    auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    const auto found = byID.find(orderID);
    if (found == byID.end()) {
        lock.unlock();
        LOG(ERROR) << "待发送的止盈止损单(" << orderID << ")不存在";
        return -1;
    }
    const std::shared_ptr<TStopProfitOrder> order = *found;
    CTqxInputOrderField in{};
    FillConditionInput(*order, in);
    GetNextOrderRef(in.OrderRef);
    CopyFixedString<15>(in.UserID, order->UserID);
    // Price and volume are decided by the caller at the moment of sending and replace those that
    // FillConditionInput took from the order.
    in.LimitPrice = price;
    in.VolumeTotalOriginal = volume;
    const int r = ReqOrderInsert(&in);
    // After a failed send the order stays waiting and its instrument watched, so it can be tried
    // again. A condition order is marked as failed instead.
    if (r != 0) {
        lock.unlock();
        LOG(ERROR) << "止盈止损单(" << orderID << ")发送失败";
        return r;
    }
    WatchConditionInstrument(TestedInstrument(*order), -1);
    byID.modify(found, [&](const std::shared_ptr<TStopProfitOrder>& o) {
        o->OrderStatus = CONDITION_STATUS_SENT;
        // UpdateStopProfitClose finds the order again by this reference and the user. OrderRef is
        // left alone: it holds the opening order's reference when AddOpeningStopProfit made the
        // order.
        CopyFixedString<20>(o->CloseOrderRef, in.OrderRef);
    });
    lock.unlock();
    NoteStopProfitOrderChange();
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->NotifyStopProfitOrder(reinterpret_cast<WPARAM>(order.get()), STOP_PROFIT_ORDER_CHANGED);
    }
    return r;
}

// --- Returns ------------------------------------------------------------------------------

namespace {

void PushItem(CSystemData::TradeQueue& queue, int type, int errorID, const char* errorText,
              void* record, const char* failure) {
    TTradeData item{type, errorID, ErrorCopy(errorID, errorText), record};
    if (!queue.Push(&item)) {
        delete[] item.ErrorMsg;
        LOG(ERROR) << failure << type;
    }
}

}  // namespace

bool CSystemData::IsOrderProcessed(const CTqxOrderField* order) {
    if (order == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    const auto found =
        m_Orders.find(std::make_tuple(Text(order->OrderRef), order->SessionID, order->FrontID));
    // Statuses are characters and are compared by code: anything above '0' counts as processed. An
    // order that is not filed does not.
    return found != m_Orders.end() && (*found)->OrderStatus > '0';
}

int CSystemData::OnRtnOrder(CTqxOrderField* o, int errorID, const char* errorText) {
    if (o == nullptr) return 0;
    UpdateMaxOrderRef(o->SessionID, o->OrderRef);
    CTqxOrderField* filed;
    {
        std::unique_lock<std::recursive_mutex> lock(g_OrderMutex);
        const auto found =
            m_Orders.find(std::make_tuple(Text(o->OrderRef), o->SessionID, o->FrontID));
        if (found != m_Orders.end()) {
            filed = *found;
            // The filed values of these members would be lost in the overwrite below, so they are
            // first written into the incoming record, which is the caller's.
            o->ArbitrageID = filed->ArbitrageID;
            o->OrderType = filed->OrderType;
            o->QueueTick = filed->QueueTick;
            const char before = filed->OrderStatus;
            // ExchangeID and OrderSysID are keys of the second index, and a record made by
            // ReqOrderInsert has neither, so the overwrite has to run inside modify. The record
            // keeps its address for everyone who holds it.
            m_Orders.modify(found, [&](CTqxOrderField* f) { *f = *o; });
            lock.unlock();
            LOG(INFO) << "更新已有委托报单(" << o->UserID << "," << o->OrderRef
                      << ")数据,原状态:" << before << ",现状态:" << o->OrderStatus;
        } else {
            // Not filed yet, for instance because the return was quicker than ReqOrderInsert,
            // which finds this record when it files its own.
            filed = NewOrderRecord();
            *filed = *o;
            m_Orders.insert(filed);
            lock.unlock();
            LOG(INFO) << "将报单回报插入报单表：" << o->UserID << "," << o->OrderRef;
        }
    }
    PushItem(m_TradeDataQueue, TRADE_DATA_ORDER_RTN, errorID, errorText, filed,
             "将委托回报数据放入队列失败:");
    if (m_nAutoCancelMode.load() != AUTO_CANCEL_OFF &&
        (o->OrderStatus == '4' || o->OrderStatus == '6')) {
        QueueAutoCancel(filed);
    }
    return 0;
}

CTqxOrderField* CSystemData::FindOrderBySysID(const char* exchangeCode, const char* orderSysID) {
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    // This index is not unique, since orders without a system number share a key. If several
    // match, one of them is returned.
    const auto& bySysID = m_Orders.get<1>();
    const auto found = bySysID.find(std::make_tuple(Text(exchangeCode), Text(orderSysID)));
    return found != bySysID.end() ? *found : nullptr;
}

// Applies the answer to a cancel request. The order is returned when the answer was handled, also
// when it reports an error; null means that the order is unknown or was cancelled before.
CTqxOrderField* CSystemData::OnRtnOrderAction(const CKTRspMsg* rsp, const CKTOrderAction* a) {
    if (a == nullptr) return nullptr;
    const char exchange[2] = {a->ExchangID, '\0'};
    CTqxOrderField* order = FindOrderBySysID(exchange, a->OrderBatchNo);
    if (order == nullptr) {
        LOG(INFO) << "根据交易所和系统报单号查找原委托不存在:" << exchange << ","
                  << Text(a->OrderBatchNo);
        return nullptr;
    }
    std::unique_lock<std::recursive_mutex> lock(g_OrderMutex);
    // These are the statuses set below for a partly and a fully cancelled order, so a repeated
    // notice ends here.
    if (order->OrderStatus == '7' || order->OrderStatus == '8') {
        lock.unlock();
        LOG(INFO) << "报单已经是撤销状态，不再进行后续处理";
        return nullptr;
    }
    const int errorID = rsp != nullptr ? rsp->ErrCode : 0;
    const char* errorText = rsp != nullptr ? rsp->RspMsg : "";
    if (errorID != 0) {
        // A cancel that fails because the order has traded completely in the meantime is an
        // ordinary outcome and is logged at the normal level.
        const int level = order->OrderStatus == '5' ? MSG_LEVEL_NORMAL : MSG_LEVEL_ERROR;
        lock.unlock();
        AddMsgInfo(MSG_TYPE_ORDER, level, 0, errorID, "交易员：%s,本地报单号：%s,撤单失败: %s",
                   a->TraderNo, a->LocalOrderNo, CFrontText(rsp->RspMsg, sizeof rsp->RspMsg).c_str());
        OnAutoCancelAnswer(order, errorID, 0);
    } else {
        // What was not cancelled has traded. Of 10 ordered, 4 cancelled gives 6 traded and '7'; 10
        // cancelled gives 0 traded and '8'; 0 cancelled gives 10 traded and '5', complete.
        const int q = a->CancelQty;
        order->TradedVolume = order->VolumeTotalOriginal - q;
        order->VolumeTotal = q;
        const char* text;
        if (order->TradedVolume != 0) {
            order->OrderStatus = q <= 0 ? '5' : '7';
            text = q <= 0 ? "全部成交" : "部分成交已撤单";
            order->OrderSubmitStatus = order->TimeCondition == '1' ? '0' : '1';
        } else {
            order->OrderSubmitStatus = '1';
            order->OrderStatus = '8';
            text = "全部撤销";
        }
        // An order that traded completely was not cancelled, so it gets no cancel time.
        if (order->OrderStatus != '5') GetClock().PrintTimeOfDay(order->CancelTime);
        CopyFixedString<80>(order->StatusMsg, text);
        lock.unlock();
        OnAutoCancelAnswer(order, 0, q);
    }
    PushItem(m_TradeDataQueue, TRADE_DATA_ORDER_ACTION_RTN, errorID, errorText, order,
             "将撤单回报数据放入队列失败:");
    return order;
}

int CSystemData::OnRspQryTrade(const CTqxTradeField* t) {
    if (t == nullptr) return 0;
    CTqxTradeField* filed;
    {
        std::lock_guard<std::mutex> lock(m_TradeLock);
        const auto key = std::make_tuple(Text(t->ExchangeID), Text(t->OrderSysID), Text(t->TradeID));
        // One trade can come both from a query and as a notice; exchange, system order number and
        // trade number identify it. A queried trade is filed and announced, but it changes neither
        // its order nor the summary nor the opening volumes.
        if (m_Trades.find(key) != m_Trades.end()) {
            LOG(INFO) << "成交记录已经处理过，不再处理:" << t->UserID << "," << t->OrderRef << ","
                      << t->ExchangeID << "," << t->TradeID;
            return 0;
        }
        filed = NewTradeRecord();
        *filed = *t;
        m_Trades.insert(filed);
    }
    PushItem(m_TradeDataQueue, TRADE_DATA_TRADE_RTN, 0, nullptr, filed,
             "将成交回报数据放入回报处理线程通知队列失败:");
    return 0;
}

void CSystemData::NoteOpeningOrder(const char* orderSysID, int volumeTotalOriginal,
                                   char orderStatus) {
    // Its trades have been counted, and a late notice must not bring the entry back.
    if (orderStatus == '5' || orderStatus == '7' || orderStatus == '8') return;
    // GetOrderVolume takes m_OrderVolumeLock itself and that mutex is not recursive, so the entry
    // is fetched before the lock.
    TOrderVolume* w = GetOrderVolume(orderSysID);
    std::lock_guard<std::mutex> lock(m_OrderVolumeLock);
    w->VolumeTotalOriginal = volumeTotalOriginal;
}

// Handles one trade notice in steps, each under a lock of its own: refuse a repeat, find the
// order, file the trade with its summary row, bring the order up to date, and add up an opening
// order's trades until its stop-profit order can be made.
int CSystemData::OnRtnTrade(const CKTMatch* m) {
    if (m == nullptr) return 0;
    const char exchange[2] = {m->ExchangID, '\0'};
    {
        std::lock_guard<std::mutex> lock(m_TradeLock);
        // The same key as in OnRspQryTrade, so a trade known from a query is not handled again
        // here.
        const auto key =
            std::make_tuple(Text(exchange), Text(m->SysOrderNo), Text(m->MatchNo));
        if (m_Trades.find(key) != m_Trades.end()) {
            LOG(INFO) << "成交通知已经处理过。交易员：" << Text(m->TraderNo) << ",本地报单号："
                      << Text(m->LocalOrderNo) << ",交易所：" << exchange << ",成交编号："
                      << Text(m->MatchNo);
            return 0;
        }
    }
    CTqxOrderField* order = FindOrderBySysID(exchange, m->SysOrderNo);
    // Without its order the trade cannot be carried through, so it is not filed. The user is told
    // and the main window is asked to close.
    if (order == nullptr) {
        LOG(ERROR) << "处理成交回报时找不到原委托单。成交通知信息：" << exchange << ","
                   << Text(m->SysOrderNo) << "," << Text(m->TraderNo) << ","
                   << Text(m->LocalOrderNo);
        // The callback thread never waits for the user: the box is the UI thread's.
        if (CMainFrameService* frame = g_pMainFrame.load()) {
            frame->PostMessageBox(
                "处理成交回报时找不到原委托单！系统后台可能经过重启清理，强烈建议关闭本客户端然后重新启动。");
            frame->PostMessage(WM_CLOSE, 0, 0);
        }
        return 0;
    }

    // Filled completely before it is inserted: the table reads its key from these members, and
    // until then no other thread knows the record.
    CTqxTradeField* t = NewTradeRecord();
    *t = CTqxTradeField{};
    CopyFixedString<15>(t->UserID, m->TraderNo);
    t->Price = m->Price;
    t->Volume = m->Qty;
    CopyFixedString<8>(t->ExchangeID, exchange);
    CopyFixedString<12>(t->InvestorID, m->AccountID);
    CopyFixedString<80>(t->InstrumentID, GetDisplayInstrumentID(m->ContractID));
    CopyFixedString<20>(t->OrderRef, m->LocalOrderNo);
    t->Direction = m->BsFlag == '1' ? '0' : '1';
    CopyFixedString<20>(t->OrderSysID, m->SysOrderNo);
    CopyFixedString<10>(t->BrokerID, m->MemberID);
    CopyFixedString<10>(t->ParticipantID, m->MemberID);
    CopyFixedString<16>(t->ClientID, m->ClientID);
    t->OffsetFlag = ApiOffsetFlagToClient(m->EoFlag);
    t->HedgeFlag = ApiHedgeFlagToClient(m->ShFlag);
    CopyFixedString<8>(t->TradeDate, m->MatchDate);
    CopyFixedString<8>(t->TradeTime, m->MatchTime);
    CopyFixedString<20>(t->TraderID, m->TraderNo);
    CopyFixedString<20>(t->OrderLocalID, m->LocalOrderNo);
    CopyFixedString<80>(t->TradeID, m->MatchNo);
    CopyFixedString<8>(t->TradingDay, m->ClearDate);
    t->TradeType = '0';
    t->TradeSource = '0';

    const int v = t->Volume;
    const double p = t->Price;
    {
        std::lock_guard<std::mutex> lock(m_TradeLock);
        m_Trades.insert(t);
        // One row for each combination of these five, with separate volumes and average prices for
        // opening and closing trades.
        const auto key = std::make_tuple(Text(t->InstrumentID), t->Direction, t->HedgeFlag,
                                         Text(t->InvestorID), Text(t->UserID));
        auto row = m_TradeSummary.find(key);
        if (row == m_TradeSummary.end()) {
            auto fresh = std::make_shared<TTradeSummary>();
            fresh->InvestorID = t->InvestorID;
            fresh->InstrumentID = t->InstrumentID;
            fresh->UserID = t->UserID;
            fresh->ClientID = t->ClientID;
            fresh->Direction = t->Direction;
            fresh->HedgeFlag = t->HedgeFlag;
            // Takes m_RefLock while m_TradeLock is held, so m_TradeLock must not be requested
            // under m_RefLock.
            fresh->ExchangeName = GetExchangeName(exchange);
            row = m_TradeSummary.insert(std::move(fresh)).first;
        }
        TTradeSummary& s = **row;
        if (t->OffsetFlag == '0') {
            // The average weighted by volume, worked out before the volume is raised because it
            // needs the old one. After 2 at 100, a trade of 3 at 110 gives (3 * 110 + 2 * 100) /
            // (2 + 3) = 106.
            s.OpenAvgPrice = (v * p + s.OpenVolume * s.OpenAvgPrice) / (s.OpenVolume + v);
            s.OpenVolume += v;
        } else {
            s.CloseAvgPrice = (v * p + s.CloseVolume * s.CloseAvgPrice) / (s.CloseVolume + v);
            s.CloseVolume += v;
        }
    }
    PushItem(m_TradeDataQueue, TRADE_DATA_TRADE_RTN, 0, nullptr, t, "将成交回报数据放入队列失败:");

    bool push = false;
    int ordered;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        CopyFixedString<8>(order->UpdateTime, m->MatchTime);
        order->TradeTurnover += m->Qty * m->Price;
        // For '7' OnRtnOrderAction has worked out the traded volume from the cancelled one, so
        // this trade is already in it and would be counted twice.
        if (order->OrderStatus != '7') {
            order->TradedVolume += v;
            order->VolumeTotal -= v;
            if (order->VolumeTotal > 0) {
                order->OrderStatus = '6';
                CopyFixedString<80>(order->StatusMsg, "部分成交还在队列中");
            } else {
                // The order's own return may have come before this trade. With 5 ordered and
                // VolumeTotal already 0, a trade of 2 makes 7 traded and -2 left; both are put
                // back to 5 and 0.
                if (order->VolumeTotal < 0) {
                    order->TradedVolume = order->VolumeTotalOriginal;
                    order->VolumeTotal = 0;
                }
                order->OrderStatus = '5';
                CopyFixedString<80>(order->StatusMsg, "全部成交");
            }
            push = true;
        }
        ordered = order->VolumeTotalOriginal;
    }
    if (push) {
        if (CMainFrameService* frame = g_pMainFrame.load()) frame->PushOrderUpdate(order, 0);
    }

    // Closing trades end here: a stop-profit order is made for an opened position only.
    if (t->OffsetFlag != '0') return 0;
    TOrderVolume* w = GetOrderVolume(m->SysOrderNo);
    int traded;
    double turnover;
    bool done;
    {
        std::lock_guard<std::mutex> lock(m_OrderVolumeLock);
        // NoteOpeningOrder may not have given the volume yet. It is then taken from the order,
        // since with 0 the first trade would already look like the last.
        if (w->VolumeTotalOriginal == 0) w->VolumeTotalOriginal = ordered;
        w->TradedVolume += m->Qty;
        w->Turnover += m->Qty * m->Price;
        traded = w->TradedVolume;
        turnover = w->Turnover;
        // With 5 ordered, a trade of 2 at 100 leaves the order open and the function returns. A
        // second one of 3 at 110 makes 5 with a turnover of 530, and the stop-profit order gets
        // the price 530 / 5 = 106.
        done = w->TradedVolume >= w->VolumeTotalOriginal;
    }
    if (!done) return 0;
    TOpeningFill fill{};
    fill.Exchange = m->ExchangID;
    fill.Direction = m->BsFlag == '1' ? '0' : '1';
    fill.HedgeFlag = ApiHedgeFlagToClient(m->ShFlag);
    fill.AccountID = m->AccountID;
    fill.ClientID = m->ClientID;
    fill.InstrumentID = t->InstrumentID;
    fill.OrderRef = m->LocalOrderNo;
    fill.OrderSysID = m->SysOrderNo;
    fill.UserID = m->TraderNo;
    fill.Traded = traded;
    fill.Turnover = turnover;
    AddOpeningStopProfit(fill);
    // The order is complete, so its entry goes whether or not a stop-profit order was made. w must
    // not be used after this.
    RemoveOrderVolume(m->SysOrderNo);
    return 0;
}

int CSystemData::AddOpeningStopProfit(const TOpeningFill& fill) {
    // Asking for a traded volume above 0 also keeps the division for the price below from having a
    // zero divisor.
    const std::shared_ptr<TStopProfitParam> param =
        fill.Traded > 0 ? GetStopProfitParam(fill.InstrumentID) : nullptr;
    // No parameter for the instrument, or one that is not running, means that no order is wanted;
    // OnRtnTrade does not look at the -1.
    if (!param || param->Running == 0) return -1;
    auto stop = std::make_shared<TStopProfitOrder>();
    stop->OrderID = g_nNextStopProfitOrderID.fetch_add(1);
    stop->OrderType = CONDITION_STOP_PROFIT;
    stop->OrderStatus = CONDITION_STATUS_WAITING;
    stop->Direction = fill.Direction == '0' ? '1' : '0';
    const char exchange[2] = {fill.Exchange, '\0'};
    stop->OffsetFlag = IsCloseTodayExchange(exchange) ? '3' : '1';
    stop->HedgeFlag = fill.HedgeFlag;
    stop->Volume = fill.Traded;
    stop->Price = fill.Turnover / fill.Traded;
    // Copied by value, so a parameter that is edited or deleted later leaves this order as it was
    // set up.
    stop->Param = *param;
    GetClock().PrintTimeOfDay(stop->TrigTime);
    CopyFixedString<12>(stop->AccountID, fill.AccountID);
    CopyFixedString<10>(stop->ClientID, fill.ClientID);
    CopyFixedString<80>(stop->InstrumentID, fill.InstrumentID);
    CopyFixedString<20>(stop->OrderRef, fill.OrderRef);
    CopyFixedString<20>(stop->OpenOrderSysID, fill.OrderSysID);
    CopyFixedString<20>(stop->UserID, fill.UserID);
    stop->ExchangeID[0] = fill.Exchange;
    return AddStopProfitOrder(std::move(stop));
}

// --- Trading states, margin rates and requests for quote ----------------------------------

namespace {

// The exchange's state code as the client records keep it.
char ClientInstrumentStatus(char status) {
    // Some codes are translated, '0' and '1' fall together as '0', and '6' to 'A' pass unchanged.
    // An unknown code gives '\0', which GetInstrumentStatus also returns when there is no record.
    switch (status) {
        case '0':
        case '1': return '0';
        case '2': return '3';
        case '3': return '5';
        case '4': return '2';
        case '5': return '1';
        case '6':
        case '7':
        case '8':
        case '9':
        case 'A': return status;
        default: return '\0';
    }
}

}  // namespace

int CSystemData::OnRtnInstrumentStatus(const CKTMktStatus* n) {
    if (n == nullptr || (n->ExchangID == '3' && n->Status == '5')) return 0;
    const char exchange[2] = {n->ExchangID, '\0'};
    // For these two exchanges a notice counts for the whole exchange and is filed without an
    // instrument id, as the record that GetInstrumentStatus falls back to.
    const bool wholeExchange = n->ExchangID == '3' || n->ExchangID == 'C';
    const char* id = wholeExchange ? "" : GetDisplayInstrumentID(n->ContractID);
    CTqxInstrumentStatusField* record;
    {
        std::lock_guard<std::mutex> lock(m_InstrumentStatusLock);
        auto found = m_InstrumentStatus.find(std::make_tuple(Text(exchange), Text(id)));
        if (found == m_InstrumentStatus.end()) {
            auto fresh = std::make_shared<CTqxInstrumentStatusField>();
            CopyFixedString<8>(fresh->ExchangeID, exchange);
            CopyFixedString<80>(fresh->InstrumentID, id);
            found = m_InstrumentStatus.insert(std::move(fresh)).first;
        }
        // None of the members set from here on is a key, so new and known records alike can be
        // filled in place without modify.
        record = found->get();
        CopyFixedString<80>(record->MktID, n->MktID);
        record->InstrumentStatus = ClientInstrumentStatus(n->Status);
        record->TradingSegmentSN = n->BroadcastSeqNo;
        CopyFixedString<8>(record->EnterTime, n->EnterTime);
        record->EnterReason = n->EnterReason;
    }
    // Both queues get the same record's address, so a handler reads the newest state and not the
    // one at the time of the push. If one push fails the other is still tried.
    TTradeData item{TRADE_DATA_INSTRUMENT_STATUS, 0, nullptr, record};
    if (!m_TradeDataQueue.Push(&item)) LOG(ERROR) << "将合约状态数据放入回报处理线程通知队列失败";
    if (!m_ConditionQueue.Push(&item)) LOG(ERROR) << "将合约状态通知数据放入交易回报处理队列失败";
    return 0;
}

int CSystemData::UpdateInstrumentMarginRate(const CKTRspInstrumentMarginRate* r) {
    if (r == nullptr) return 0;
    const char hedge = ApiHedgeFlagToClient(r->ShFlag);
    std::lock_guard<std::mutex> lock(m_MarginRateLock);
    // The contract id is used as the front sends it, without a translation to the display id.
    const auto key = std::make_tuple(Text(BrokerID), Text(r->AccountID), Text(r->ContractID), hedge);
    auto found = m_MarginRates.find(key);
    if (found == m_MarginRates.end()) {
        auto fresh = std::make_shared<TInstrumentMarginRate>();
        fresh->InstrumentID = std::string(Text(r->ContractID));
        fresh->BrokerID = std::string(Text(BrokerID));
        fresh->InvestorID = std::string(Text(r->AccountID));
        fresh->HedgeFlag = hedge;
        found = m_MarginRates.insert(std::move(fresh)).first;
    }
    TInstrumentMarginRate& rate = **found;  // the key's members stay
    rate.RangeCode = '3';
    rate.LongMarginRatioByMoney = r->LongMarginRatioByMoney;
    rate.LongMarginRatioByVolume = r->LongMarginRatioByVolume;
    rate.ShortMarginRatioByMoney = r->ShortMarginRatioByMoney;
    rate.ShortMarginRatioByVolume = r->ShortMarginRatioByVolume;
    rate.IsRelative = r->IsRelative;
    rate.TradingDay = std::string(Text(TradingDay));
    return 0;
}

void CSystemData::AddRFQNotice(const CKTRFQMM* m) {
    if (m == nullptr) return;
    int seqNo;
    {
        std::lock_guard<std::mutex> lock(m_RFQNoticeLock);
        const auto key = std::make_tuple(Text(m->RFQID), m->ExchangID);
        // A notice that comes again is ignored, and the window's count stays.
        if (m_RFQNotices.find(key) != m_RFQNotices.end()) return;
        auto notice = std::make_shared<TRFQNotice>();
        notice->ExchangID = m->ExchangID;
        CopyFixedString<80>(notice->ContractID, GetDisplayInstrumentID(m->ContractID));
        CopyFixedString<20>(notice->RFQID, m->RFQID);
        CopyFixedString<12>(notice->Time, m->Time);
        notice->RFQSrc = m->RFQSrc;
        notice->BsFlag = m->BsFlag;
        // The size before the insertion is the new notice's number, counted from 0: the third
        // notice gets 2, and the window is told 3.
        seqNo = notice->SeqNo = static_cast<int>(m_RFQNotices.size());
        m_RFQNotices.insert(std::move(notice));
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->SetRfqNoticeCount(seqNo + 1);
}

TRFQNotice* CSystemData::GetRFQNoticeAt(int row) {
    std::lock_guard<std::mutex> lock(m_RFQNoticeLock);
    // The arrival order has the oldest notice first, while row 1 means the newest. Of 5 notices
    // row 1 goes 4 steps to the last and row 5 stays at the first; rows outside 1 to 5 give null.
    // The steps walk a list, so they cost more as it grows.
    const auto& arrival = m_RFQNotices.get<1>();
    const int count = static_cast<int>(arrival.size());
    if (row <= 0 || row > count) return nullptr;
    auto it = arrival.begin();
    std::advance(it, count - row);
    return it->get();
}

// --- Requests for quote and two-sided quotes ----------------------------------------------

namespace {

// The store's records begin with the library's record, member for member; the copy ends with
// the last member, not with the record's padding.
constexpr std::size_t kRFQBytes = offsetof(CKTRFQ, BsFlag) + sizeof(char);
constexpr std::size_t kRFQOrderBytes = offsetof(CKTRFQOrder, MsgRef) + sizeof(CKTRFQOrder::MsgRef);
// These checks stop the build when one of the records is changed so that the block copy would
// shift a member or run into the store's own ones.
static_assert(offsetof(TRFQRecord, BsFlag) == offsetof(CKTRFQ, BsFlag));
static_assert(offsetof(TRFQRecord, ErrorMsg) >= kRFQBytes);
static_assert(offsetof(TRFQOrderRecord, MsgRef) == offsetof(CKTRFQOrder, MsgRef));
static_assert(offsetof(TRFQOrderRecord, ErrorID) >= kRFQOrderBytes);

void CopyRecord(TRFQRecord& to, const CKTRFQ& from) {
    std::memcpy(static_cast<void*>(&to), &from, kRFQBytes);
}
void CopyRecord(TRFQOrderRecord& to, const CKTRFQOrder& from) {
    std::memcpy(static_cast<void*>(&to), &from, kRFQOrderBytes);
}

}  // namespace

void CSystemData::ReqInsertRFQ(CKTRFQ* q) {
    if (q == nullptr) return;
    CopyFixedString<8>(q->MemberID, BrokerID);
    CopyFixedString<16>(q->TraderNo, UserID);
    q->BsFlag = 0;
    GetNextOrderRef(q->LocalRFQNo);
    // q is changed in place: it goes out with the exchange's id, and UpdateRFQRecord turns that
    // back into the display id before it files the record.
    CopyFixedString<80>(q->ContractID, GetExchangeInstrumentID(q->ContractID));
    const int id = NextRequestID();
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderInsertRFQ(id, q) : -1;
    UpdateRFQRecord(TRADE_DATA_RFQ_INSERT, q, r, r == 0 ? "询价请求发送成功" : "询价请求发送失败");
}

void CSystemData::ReqInsertRFQOrder(CKTRFQOrder* o) {
    if (o == nullptr) return;
    CopyFixedString<16>(o->TraderNo, UserID);
    CopyFixedString<8>(o->MemberID, BrokerID);
    const char exchange[2] = {o->ExchangID, '\0'};
    CopyFixedString<16>(o->ClientID, GetClientID(exchange, o->AccountID));
    o->ShFlag = '1';
    o->OrderType = '0';
    o->OrderAttr = '0';
    o->OrderSort = '6';
    o->OrderSrc = '0';
    o->TradeType = '1';
    // Three separate draws from the counter, so the three local numbers differ from one another.
    GetNextOrderRef(o->LocalOrderNo);
    GetNextOrderRef(o->BLocalOrderNo);
    GetNextOrderRef(o->SLocalOrderNo);
    CopyFixedString<80>(o->ContractID, GetExchangeInstrumentID(o->ContractID));
    const int id = NextRequestID();
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderInsertRFQOrders(id, o) : -1;
    // Set before the record is filed, so IsRFQOrderProcessed holds at once for a quote that could
    // not be sent.
    o->OrderStatus = r == 0 ? '0' : '1';
    UpdateRFQOrderRecord(TRADE_DATA_RFQ_ORDER_INSERT, o, r,
                         r == 0 ? "双边报价/应价请求发送成功" : "双边报价/应价请求发送失败");
}

// Files or updates the record of a request by its local number and trader, then hands its address
// to the window's queue together with kind, the event that led here.
void CSystemData::UpdateRFQRecord(int kind, CKTRFQ* q, int errorID, const char* errorText) {
    if (q == nullptr) return;
    CopyFixedString<80>(q->ContractID, GetDisplayInstrumentID(q->ContractID));
    TRFQRecord* record;
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQMutex);
        const auto found = m_RFQs.find(std::make_tuple(Text(q->LocalRFQNo), Text(q->TraderNo)));
        if (found == m_RFQs.end()) {
            auto fresh = std::make_shared<TRFQRecord>();
            CopyRecord(*fresh, *q);
            CopyFixedString<80>(fresh->ErrorMsg, errorText);
            record = m_RFQs.insert(std::move(fresh)).first->get();
        } else {
            // The front's answer has filed the record before the sender got here. The late note of
            // the send must not overwrite it and is not announced.
            if (kind == TRADE_DATA_RFQ_INSERT) return;
            record = found->get();
            // The search matched the local number and the trader, so the copy leaves the key as it
            // is. This table has no other index, and modify is not needed.
            CopyRecord(*record, *q);
            CopyFixedString<80>(record->ErrorMsg, errorText);
        }
    }
    if (errorID != 0) {
        AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 0, errorID, "交易员：%s,本地报单号：%s,%s",
                   UserID, q->LocalRFQNo, CFrontText(errorText).c_str());
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->RfqQueue().Push(record, kind);
}

void CSystemData::UpdateRFQOrderRecord(int kind, CKTRFQOrder* o, int errorID,
                                       const char* errorText) {
    if (o == nullptr) return;
    TRFQOrderRecord* record;
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQOrderMutex);
        const auto found =
            m_RFQOrders.find(std::make_tuple(Text(o->LocalOrderNo), Text(o->TraderNo)));
        if (found == m_RFQOrders.end()) {
            auto fresh = std::make_shared<TRFQOrderRecord>();
            CopyRecord(*fresh, *o);
            fresh->ErrorID = errorID;
            CopyFixedString<80>(fresh->ErrorMsg, errorText);
            record = m_RFQOrders.insert(std::move(fresh)).first->get();
        } else {
            if (kind == TRADE_DATA_RFQ_ORDER_INSERT) return;
            record = found->get();
            // The three system order numbers of this record are index keys and can change with an
            // answer, so unlike in UpdateRFQRecord the copy has to run inside modify.
            m_RFQOrders.modify(found, [&](const std::shared_ptr<TRFQOrderRecord>& r) {
                CopyRecord(*r, *o);
                r->ErrorID = errorID;
                CopyFixedString<80>(r->ErrorMsg, errorText);
                // Set after the copy, which would otherwise overwrite it with the status that came
                // with the answer.
                if (kind == TRADE_DATA_RFQ_ORDER_CANCEL_RSP && errorID == 0) r->OrderStatus = '8';
            });
        }
    }
    if (errorID != 0) {
        AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 0, errorID, "交易员：%s,本地报单号：%s,%s",
                   UserID, record->LocalOrderNo, CFrontText(errorText).c_str());
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->RfqQueue().Push(record, kind);
}

int CSystemData::ReqCancelRFQOrder(const TRFQOrderRecord& quote) {
    // A copy goes out, and the filed record stays as it is until an answer reaches
    // UpdateRFQOrderRecord. A contract id that is not filed as a display id is sent unchanged.
    CKTRFQOrder o{};
    std::memcpy(static_cast<void*>(&o), &quote, kRFQOrderBytes);
    CopyFixedString<80>(o.ContractID, GetExchangeInstrumentID(quote.ContractID));
    const int id = NextRequestID();
    const int r = m_TraderApi != nullptr ? m_TraderApi->ReqTraderCancelRFQOrders(id, &o) : -1;
    LOG(INFO) << "撤销双边报价：" << r << ",SysOrderNo=" << o.SysOrderNo << ",LocalOrderNo=" << o.LocalOrderNo
              << ",ContractID=" << o.ContractID;
    return r;
}

bool CSystemData::IsRFQOrderProcessed(const CKTRFQOrder* o) {
    if (o == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(g_RFQOrderMutex);
    const auto found = m_RFQOrders.find(std::make_tuple(Text(o->LocalOrderNo), Text(o->TraderNo)));
    // '0' is a quote sent and not yet answered. '1' and above, which includes a failed send, count
    // as processed.
    return found != m_RFQOrders.end() && (*found)->OrderStatus >= '1';
}
