#include "core/SystemData.h"

#include <glog/logging.h>
#include <zmq.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "core/ApiWrapper.h"
#include "core/CoreGlobals.h"
#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/MarketDataSpiHandler.h"
#include "core/TsanAnnotations.h"
#include "records/KTAPIStruct.h"

namespace {

constexpr const char kUnknownName[] = "\xCE\xB4\xD6\xAA";  // 未知
constexpr const char kDefaultPriceFormat[] = "%.4lf";

std::string_view Text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The text of a fixed member of N bytes, also when it lacks its terminator.
template <std::size_t N>
std::string_view Text(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

// The library marks an absent price with the largest finite double.
double Price(double value) { return value == DBL_MAX ? 0.0 : value; }

double Count(int value) { return static_cast<double>(static_cast<std::uint32_t>(value)); }

void CloseSocket(void* socket) {
    int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(socket);
}

}  // namespace

CSystemData::CSystemData() : m_TraderApi(g_pTradeApi), m_MdApi(g_pQuoteApi) {}

CSystemData::~CSystemData() {
    // No handler may run on a table that is being destroyed.
    m_TradeDataQueue.Stop();
    m_ConditionQueue.Stop();
    if (void* socket = m_pPubSocket.exchange(nullptr)) CloseSocket(socket);
}

// --- Reference data -----------------------------------------------------------------------

int CSystemData::AddExchange(std::shared_ptr<CTqxExchangeField> exchange) {
    if (!exchange) return -1;
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    m_Exchanges.insert(std::move(exchange));
    return 0;
}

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

int CSystemData::AddFutureInstrument(std::shared_ptr<CTqxInstrumentField> instrument) {
    if (!instrument) return -1;
    CTqxInstrumentField& record = *instrument;
    record.InstrumentID[sizeof record.InstrumentID - 1] = '\0';
    record.PriceFormat = PriceFormatFromTick(record.PriceTick);
    record.DisplayID = record.InstrumentID;

    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    const char exchange = record.ExchangeID[0];
    TDisplayIDText* built = nullptr;
    int builtLength = 0;
    if (exchange == 'A' || exchange == 'B') {
        const auto entry = m_DisplayIDs.find(Text(record.InstrumentID));
        if (entry != m_DisplayIDs.end()) {
            record.DisplayID = entry->second.Text;
        } else {
            TDisplayIDText text;
            builtLength = BuildDisplayID(exchange, record.InstrumentID, TradingDay, text.Text);
            if (builtLength < 0) return -1;
            if (builtLength > 0) {
                built = &m_DisplayIDs.emplace(record.InstrumentID, text).first->second;
                record.DisplayID = built->Text;
            }
        }
    }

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
        if (m_DisplayIDs.find(Text(record.InstrumentID)) == m_DisplayIDs.end()) {
            record.DisplayID = filed->InstrumentID;
        }
        // Everything but the option fields goes over the filed record, so pointers taken
        // before see the new values.
        m_Instruments.modify(found, [&record](const std::shared_ptr<CTqxInstrumentField>& target) {
            const char* const underlying = target->UnderlyingInstrID;
            const double strike = target->StrikePrice;
            *target = record;
            target->UnderlyingInstrID = underlying;
            target->StrikePrice = strike;
            if (target->DisplayID == record.InstrumentID) target->DisplayID = target->InstrumentID;
        });
        return 0;
    }
}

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
    CTqxInstrumentField* const filed = found->get();
    auto chain = m_OptionChains.try_emplace(series).first;
    filed->UnderlyingInstrID = chain->first.c_str();
    filed->StrikePrice = instrument->StrikePrice;
    instrument->UnderlyingInstrID = chain->first.c_str();
    auto& slot = chain->second[instrument->StrikePrice];
    (instrument->OptionsType == 'C' ? slot.first : slot.second) = filed;
    return 0;
}

CTqxInstrumentField* CSystemData::GetInstrument(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? found->get() : nullptr;
}

const char* CSystemData::GetExchangeInstrumentID(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? (*found)->InstrumentID : displayID;
}

const char* CSystemData::GetDisplayInstrumentID(const char* exchangeInstrumentID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_DisplayIDs.find(Text(exchangeInstrumentID));
    return found != m_DisplayIDs.end() ? found->second.Text : exchangeInstrumentID;
}

const char* CSystemData::GetPriceFormat(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() && (*found)->PriceFormat != nullptr ? (*found)->PriceFormat
                                                                            : kDefaultPriceFormat;
}

int CSystemData::AddTradingCode(std::shared_ptr<CTqxTradingCodeField> code) {
    if (!code) return -1;
    std::unique_lock<std::shared_mutex> lock(m_RefLock);
    return m_TradingCodes.insert(std::move(code)).second ? 0 : -1;
}

const char* CSystemData::GetClientID(const char* exchangeCode, const char* accountID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto& byAccount = m_TradingCodes.get<2>();
    const auto found = byAccount.find(std::make_tuple(Text(exchangeCode), Text(accountID)));
    return found != byAccount.end() ? (*found)->ClientID : "";
}

const char* CSystemData::GetClientIDByInstrument(const char* accountID, const char* displayID) {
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
    codes.clear();
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto range = m_TradingCodes.get<1>().equal_range(Text(exchangeCode));
    for (auto it = range.first; it != range.second; ++it) codes.push_back(it->get());
}

int CSystemData::GetUserSessionID(const char* userID) {
    const std::string_view key = Text(userID).substr(0, 16);
    std::lock_guard<std::mutex> lock(m_SessionLock);
    const auto found = m_UserSessions.find(key);
    if (found != m_UserSessions.end()) return found->second;
    m_UserSessions.emplace(std::string(key), ++m_nSessionCount);
    return m_nSessionCount;
}

char CSystemData::InstrumentExchange(const char* displayID) {
    std::shared_lock<std::shared_mutex> lock(m_RefLock);
    const auto found = m_Instruments.find(Text(displayID));
    return found != m_Instruments.end() ? (*found)->ExchangeID[0] : '\0';
}

// --- Records the store allocates ----------------------------------------------------------

CTqxOrderField* CSystemData::NewOrderRecord() {
    std::lock_guard<std::mutex> lock(m_ChunkLock);
    if (m_OrderNext == m_OrderEnd) {
        m_OrderChunks.push_back(std::make_unique<CTqxOrderField[]>(kOrderChunk));
        m_OrderNext = m_OrderChunks.back().get();
        m_OrderEnd = m_OrderNext + kOrderChunk;
    }
    return m_OrderNext++;
}

CTqxTradeField* CSystemData::NewTradeRecord() {
    std::lock_guard<std::mutex> lock(m_ChunkLock);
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
    auto record = std::make_shared<CTqxInstrumentStatusField>();
    record->ExchangeID[0] = exchange[0];
    record->InstrumentStatus = '0';
    CopyFixedString<8>(record->EnterTime, "00:00:00");
    return m_InstrumentStatus.insert(std::move(record)).first->get();
}

// --- Condition and stop-profit orders -----------------------------------------------------

int CSystemData::AddConditionOrder(std::shared_ptr<TConditionOrder> order) {
    if (!order) return -1;
    TConditionOrder* filed;
    {
        std::lock_guard<std::mutex> lock(m_ConditionOrderLock);
        filed = m_ConditionOrders.insert(std::move(order)).first->get();
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->PostMessage(WM_CONDITION_ORDER_CHANGED, reinterpret_cast<WPARAM>(filed), 0);
    }
    return 0;
}

int CSystemData::AddStopProfitOrder(std::shared_ptr<TStopProfitOrder> order) {
    if (!order) return -1;
    TStopProfitOrder* filed;
    {
        std::lock_guard<std::mutex> lock(m_StopProfitOrderLock);
        filed = m_StopProfitOrders.insert(std::move(order)).first->get();
    }
    if (CMainFrameService* frame = g_pMainFrame.load()) {
        frame->NotifyStopProfitOrder(reinterpret_cast<WPARAM>(filed), STOP_PROFIT_ORDER_CHANGED);
    }
    return 0;
}

TConditionOrder* CSystemData::FindConditionOrder(std::uint32_t orderID) {
    std::lock_guard<std::mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    return found != m_ConditionOrders.end() ? found->get() : nullptr;
}

TStopProfitOrder* CSystemData::FindStopProfitOrder(std::uint32_t orderID) {
    std::lock_guard<std::mutex> lock(m_StopProfitOrderLock);
    const auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    const auto found = byID.find(orderID);
    return found != byID.end() ? found->get() : nullptr;
}

int CSystemData::DeleteConditionOrder(std::uint32_t orderID) {
    std::unique_lock<std::mutex> lock(m_ConditionOrderLock);
    const auto found = m_ConditionOrders.find(orderID);
    if (found == m_ConditionOrders.end()) {
        lock.unlock();
        LOG(ERROR) << "要删除的条件单不存在：" << orderID;
        return -1;
    }
    m_RemovedConditionOrders.push_back(*found);
    m_ConditionOrders.erase(found);
    return 0;
}

int CSystemData::DeleteStopProfitOrder(std::uint32_t orderID) {
    std::unique_lock<std::mutex> lock(m_StopProfitOrderLock);
    auto& byID = m_StopProfitOrders.get<TSPOrderIDIndex>();
    const auto found = byID.find(orderID);
    if (found == byID.end()) {
        lock.unlock();
        LOG(ERROR) << "要删除的止盈止损单不存在：" << orderID;
        return -1;
    }
    m_RemovedStopProfitOrders.push_back(*found);
    byID.erase(found);
    return 0;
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
    if (m_pPubSocket.load() != nullptr) return 0;
    if (g_pZmqContext == nullptr) return -1;
    void* socket = zmq_socket(g_pZmqContext, ZMQ_PUB);
    if (socket == nullptr) return -1;
    // No limit: a subscriber that falls behind still gets every instrument's last message.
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

CQuoteSnapshot& CSystemData::SnapshotFor(const CKTQuot& quote) {
    // At most 80 characters, as the snapshot's ids hold.
    const std::string_view contract(quote.ContractID, strnlen(quote.ContractID, 80));
    // Only this thread changes the table, so its own look-up needs no lock.
    const auto found = m_Snapshots.find(contract);
    if (found != m_Snapshots.end()) return *found->second;

    auto snapshot = std::make_unique<CQuoteSnapshot>();
    CTqxDepthMarketDataField& work = snapshot->Work();
    const std::string contractID(contract);
    CopyFixedString<80>(work.InstrumentID, GetDisplayInstrumentID(contractID.c_str()));
    CTqxInstrumentField* const instrument = GetInstrument(work.InstrumentID);
    work.ExchangeInstID = instrument != nullptr ? instrument->InstrumentID : work.InstrumentID;
    work.ExchangeID = quote.ExchangID;
    CopyFixedString<8>(work.TradingDay, quote.TradeDate);
    char name[sizeof quote.ContractName]{};
    std::memcpy(name, quote.ContractName, sizeof name - 1);
    std::snprintf(work.InstrumentName, sizeof work.InstrumentName, "%30.30s", name);
    if (name[0] != '\0' && instrument != nullptr) {
        std::unique_lock<std::shared_mutex> lock(m_RefLock);
        if (instrument->InstrumentName[0] == '\0')
            CopyFixedString<20>(instrument->InstrumentName, name);
    }

    CQuoteSnapshot& filed = *snapshot;
    std::unique_lock<std::shared_mutex> lock(m_SnapshotLock);
    // Filed under the text it is looked up by; for a known instrument that is its own id, the
    // snapshot's ExchangeInstID.
    m_Snapshots.emplace(contractID, std::move(snapshot));
    return filed;
}

namespace {

using TSnapshot = CTqxDepthMarketDataField;

// The groups of members an increment's mask names; a full quote copies all of them.
struct TQuoteGroup {
    std::uint32_t Bit;
    void (*Copy)(TSnapshot& s, const CKTQuot& q);
};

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
    double TSnapshot::*BidPrice;
    int TSnapshot::*BidVolume;
    double TSnapshot::*AskPrice;
    int TSnapshot::*AskVolume;
    double CKTQuot::*QuoteBidPrice;
    int CKTQuot::*QuoteBidQty;
    double CKTQuot::*QuoteAskPrice;
    int CKTQuot::*QuoteAskQty;
};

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
    for (const TQuoteGroup& group : kQuoteGroups) group.Copy(s, *quote);
    for (const TLevel& level : kDeepLevels) {
        s.*level.BidPrice = Price(quote->*level.QuoteBidPrice);
        s.*level.BidVolume = quote->*level.QuoteBidQty;
        s.*level.AskPrice = Price(quote->*level.QuoteAskPrice);
        s.*level.AskVolume = quote->*level.QuoteAskQty;
    }
    s.TID = quote->TID;
    s.AveragePrice = Price(quote->AvgPrice);
    PublishSnapshot(snapshot);
    return 0;
}

int CSystemData::OnQuotIncrement(const CKTQuot* quote, std::uint32_t mask) {
    if (quote == nullptr) return 0;
    CQuoteSnapshot& snapshot = SnapshotFor(*quote);
    for (const TQuoteGroup& group : kQuoteGroups) {
        if ((mask & group.Bit) != 0) group.Copy(snapshot.Work(), *quote);
    }
    PublishSnapshot(snapshot);
    return 0;
}

void CSystemData::PublishSnapshot(CQuoteSnapshot& snapshot) {
    snapshot.Publish();
    CTqxDepthMarketDataField* record = snapshot.Record();
    const CTqxDepthMarketDataField& work = snapshot.Work();
    if (void* socket = m_pPubSocket.load(std::memory_order_acquire)) {
        TsanRelease(record);
        const int sent = zmq_send(socket, &record, sizeof record, 0);
        if (sent != static_cast<int>(sizeof record)) {
            LOG(ERROR) << "发布最新行情失败:" << sent << " - " << zmq_strerror(zmq_errno()) << ","
                       << work.InstrumentID;
        }
    }
    if (IsInterestInstrument(Text(work.InstrumentID))) {
        TTradeData item{TRADE_DATA_MARKET_DATA, 0, nullptr, record};
        if (!m_TradeDataQueue.Push(&item)) LOG(ERROR) << "将行情数据放入交易回报处理队列失败";
        if (!m_ConditionQueue.Push(&item)) LOG(ERROR) << "将行情数据放入条件单处理队列失败";
    }
}

CTqxDepthMarketDataField* CSystemData::GetDepthMarketData(const char* displayID) {
    const std::string_view key = Text(GetExchangeInstrumentID(displayID));
    std::shared_lock<std::shared_mutex> lock(m_SnapshotLock);
    const auto found = m_Snapshots.find(key);
    return found != m_Snapshots.end() ? found->second->Record() : nullptr;
}

bool CSystemData::ReadDepthMarketData(const char* displayID, CTqxDepthMarketDataField& out) {
    const CTqxDepthMarketDataField* record = GetDepthMarketData(displayID);
    if (record == nullptr) return false;
    CQuoteSnapshot::Read(record, out);
    return true;
}

bool CSystemData::AddInterestInstrument(const char* displayID) {
    std::unique_lock<std::shared_mutex> lock(m_InterestLock);
    return m_InterestInstruments.emplace(Text(displayID)).second;
}

bool CSystemData::IsInterestInstrument(std::string_view displayID) {
    std::shared_lock<std::shared_mutex> lock(m_InterestLock);
    return m_InterestInstruments.find(displayID) != m_InterestInstruments.end();
}

int CSystemData::GetSubscriptionCount(const char* exchangeInstrumentID) {
    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    const auto found = m_Subscriptions.find(Text(exchangeInstrumentID));
    return found != m_Subscriptions.end() ? found->second : -1;
}

bool CSystemData::SourceFlag(char exchange, char& flag) const {
    const auto source = m_QuoteSources.find(exchange);
    if (source == m_QuoteSources.end()) {
        flag = '1';
        return true;
    }
    flag = '0';
    return source->second;
}

int CSystemData::SubscribeQuote(const char* displayID) {
    char id[81];
    CopyFixedString<80>(id, GetExchangeInstrumentID(displayID));
    const char exchange = InstrumentExchange(displayID);
    const bool known = exchange != '\0';

    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    auto entry = m_Subscriptions.find(std::string_view(id));
    if (entry == m_Subscriptions.end()) {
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
    if (ids[0] != nullptr) entry->second = 1;
    return result;
}

int CSystemData::SubscribeQuotes(const std::vector<std::string>& displayIDs) {
    struct TCandidate {
        char Id[81];
        char Exchange;
    };
    std::vector<TCandidate> candidates(displayIDs.size());
    for (std::size_t i = 0; i < displayIDs.size(); ++i) {
        CopyFixedString<80>(candidates[i].Id, GetExchangeInstrumentID(displayIDs[i].c_str()));
        candidates[i].Exchange = InstrumentExchange(displayIDs[i].c_str());
    }

    std::lock_guard<std::mutex> lock(m_SubscriptionLock);
    std::vector<char*> ids;
    std::string flags;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (it->Exchange == '\0') continue;  // unknown instruments are not filed here
        auto entry = m_Subscriptions.find(std::string_view(it->Id));
        if (entry == m_Subscriptions.end()) {
            entry = m_Subscriptions.emplace(it->Id, 0).first;
        } else if (entry->second > 0) {
            ++entry->second;
            continue;
        }
        char flag;
        if (!SourceFlag(it->Exchange, flag)) continue;
        bool collected = false;
        for (const char* id : ids) collected = collected || std::strcmp(id, it->Id) == 0;
        if (collected) continue;
        ids.push_back(it->Id);
        flags.push_back(flag);
    }
    if (ids.empty()) return 0;
    if (m_MdApi == nullptr) return -1;
    const int result = m_MdApi->SubQuot(ids.data(), static_cast<int>(ids.size()), flags.c_str());
    for (const char* id : ids) {
        if (id != nullptr) m_Subscriptions[id] = 1;
    }
    return result;
}

void CSystemData::SubscribeInterestQuotes() {
    m_bSubscribeReady.store(1);
    std::vector<std::string> interest;
    {
        std::shared_lock<std::shared_mutex> lock(m_InterestLock);
        interest.assign(m_InterestInstruments.begin(), m_InterestInstruments.end());
    }
    for (const std::string& id : interest) SubscribeQuote(id.c_str());
}

int CSystemData::ReSubscribeQuotes() {
    std::vector<std::string> subscribed;
    {
        std::lock_guard<std::mutex> lock(m_SubscriptionLock);
        for (const auto& entry : m_Subscriptions) subscribed.push_back(entry.first);
    }
    std::vector<std::vector<char>> texts;
    std::string flags;
    for (const std::string& id : subscribed) {
        const char exchange = InstrumentExchange(GetDisplayInstrumentID(id.c_str()));
        char flag;
        if (exchange == '\0' || !SourceFlag(exchange, flag)) continue;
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
    if (m_MdApi != nullptr && m_MdApi->HasApi()) m_MdApi->Release();
    void* socket = m_pPubSocket.load();
    if (socket == nullptr) return 0;
    const CTqxDepthMarketDataField* stop = nullptr;
    const int sent = zmq_send(socket, &stop, sizeof stop, 0);
    if (sent != static_cast<int>(sizeof stop)) {
        LOG(ERROR) << "停止行情收发失败:" << sent << " - " << zmq_strerror(zmq_errno());
        return -1;
    }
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
        std::lock_guard<std::mutex> lock(m_DeferQuoteLock);
        m_DeferQuotes.emplace(std::string(contract), std::move(copy));
    } else {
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
