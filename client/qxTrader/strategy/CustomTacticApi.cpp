/*
 * Loads a strategy library from an absolute path, passes it this object as its host interface, and
 * relays quotes and trade data to the engine it returns. Quotes go straight from OnMarketData to
 * the engine, while trade data passes through a queue so that the store never waits for the
 * strategy. Orders and cancels travel the other way: they are checked, matched with the orders
 * tracked in m_pTradeSpi and sent through the store. Init must succeed before the engine is
 * called, and Release shuts the sources before the queue. A strategy call that doesn't return in
 * time makes Release give up, and the objects it may still use are then kept, not freed.
 */
#include "strategy/CustomTacticApi.h"

#include <dlfcn.h>
#include <glog/logging.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/FrontText.h"
#include "core/SystemData.h"
#include "strategy/CustomTacticTradeSpiHandler.h"
#include "strategy/TacticGuard.h"
#include "strategy/TacticRecords.h"

namespace {

// Needed because a refused order is logged with the same pointers that CheckOrder may have refused
// for being null.
const char* Safe(const char* text) { return text != nullptr ? text : ""; }

// dlerror hands out its message once and then clears it, so this must directly follow the failed
// call. A null, meaning no error is pending, becomes an empty text that can be streamed.
const char* LastDlError() {
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

// Compares entries pairwise in order, the values as raw bytes. A difference in unused bytes
// therefore counts as a change too; SwapTradingCodes then merely keeps one more map.
bool SameTradingCodes(const TTacticTradingCodes& a, const TTacticTradingCodes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && std::memcmp(&x.second, &y.second, sizeof x.second) == 0;
    });
}

}  // namespace

CCustomTacticApi::CCustomTacticApi(std::string libraryPath, CSystemData* store)
    : m_pStore(store != nullptr ? store : g_pSystemData), m_strLibraryPath(std::move(libraryPath)) {}

CCustomTacticApi::~CCustomTacticApi() {
    Release();
    if (m_bGaveUp) {
        // The worker may still come back into these.
        (void)m_pQueue.release();
        (void)m_pTradeSpi.release();
        // Leaving here also skips ShutTacticEngine and dlclose: a strategy call is still running,
        // and unmapping the library would take the code away from under it.
        return;
    }
    m_pTradeSpi.reset();
    if (m_hLibrary == nullptr) return;
    // A strategy that threw is called no more: its threads may still run in the library.
    if (m_pGuard && m_pGuard->Failed()) return;
    // Reached whenever the library was opened, so also after an Init that failed later, for
    // instance because InitTacticEngine returned null.
    auto shut = reinterpret_cast<TShutTacticEngine>(Symbol("ShutTacticEngine"));
    if (shut == nullptr) {
        LOG(ERROR) << "获取用户策略动态库中函数(ShutTacticEngine)地址失败:" << LastDlError();
    } else {
        try {
            shut();
        } catch (...) {
            LOG(ERROR) << "用户策略回调(ShutTacticEngine)抛出异常";
            // The library stays mapped after a throw, as it does for a strategy that failed
            // earlier.
            return;
        }
    }
    dlclose(m_hLibrary);
}

// Looks beside the running executable, so the working directory has no influence. If the link
// can't be read the result is empty, which Init refuses as not absolute.
std::string CCustomTacticApi::DefaultLibraryPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path() / kTacticLibraryName).string();
}

// Release runs first because only it finds out whether a strategy call is stuck, and that decides
// between freeing and keeping the host. The destructor calls Release again, which then returns at
// once.
void CCustomTacticApi::Delete(CCustomTacticApi* host) {
    if (host == nullptr) return;
    host->Release();
    if (host->GaveUp()) {
        // Reachable for the rest of the process: the strategy may still call it.
        static std::mutex lock;
        static auto* const kept = new std::vector<CCustomTacticApi*>;  // never freed
        std::lock_guard<std::mutex> guard(lock);
        kept->push_back(host);
        return;
    }
    delete host;
}

void* CCustomTacticApi::Symbol(const char* name) {
    if (m_hLibrary == nullptr) return nullptr;
    // Clears an older error, so that LastDlError after a null result reports this lookup.
    dlerror();
    return dlsym(m_hLibrary, name);
}

// Returns 0 once the engine is engaged and -1 when the library is refused or gives no engine.
// Failing to start the quotes or to register for trade data doesn't fail it. Contracts, trading
// codes, the order tracker and the queue are all built before InitTacticEngine is called, because
// the strategy may use this object from inside that call.
int CCustomTacticApi::Init() {
    LOG(INFO) << "初始化用户策略api";
    const char* refusal = nullptr;
    struct stat file{};
    // dlopen searches the system's library directories for a name without a slash, and resolves
    // other relative names against the working directory. Insisting on an absolute path makes the
    // file checked by stat the one that is loaded.
    if (m_strLibraryPath.empty() || m_strLibraryPath[0] != '/') {
        refusal = "不是绝对路径";
    } else if (stat(m_strLibraryPath.c_str(), &file) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(file.st_mode)) {
        refusal = "不是文件";
    }
    if (refusal == nullptr) {
        dlerror();
        // RTLD_NOW resolves the library's functions at once, so a missing one is refused here and
        // not in the middle of a later callback. RTLD_LOCAL keeps its symbols from being used to
        // resolve libraries loaded afterwards.
        m_hLibrary = dlopen(m_strLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_hLibrary == nullptr) refusal = LastDlError();
    }
    if (refusal != nullptr) {
        LOG(ERROR) << "加载用户策略动态库(" << kTacticLibraryName << ")失败:" << refusal << " ("
                   << m_strLibraryPath << ")";
        return -1;
    }
    m_pTradingCodes = std::make_shared<TTacticTradingCodes>();
    BuildContracts();
    {
        CTqxTradingCodeField first;
        bool found = false;
        {
            std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
            if (!m_pStore->m_TradingCodes.empty()) {
                // Copied while the store's lock is held and selected after it is released, so
                // m_RefLock and m_MapLock are not held together. GetTradingCodes keeps to the same
                // order.
                first = **m_pStore->m_TradingCodes.begin();
                found = true;
            }
        }
        if (found) SelectTradingCode(first);
    }
    auto init = reinterpret_cast<TInitTacticEngine>(Symbol("InitTacticEngine"));
    if (init == nullptr) {
        LOG(ERROR) << "获取用户策略动态库中函数(InitTacticEngine)地址失败:" << LastDlError();
        return -1;
    }
    // Ready before the strategy starts: it may send orders from InitTacticEngine on.
    m_pGuard = std::make_shared<CTacticGuard>();
    m_pTradeSpi = std::make_unique<CCustomTacticTradeSpiHandler>(m_pGuard, m_pStore);
    m_pQueue = std::make_unique<TQueue>();
    m_pQueue->RegisterHandler(m_pTradeSpi.get(), "");
    ITacticEngine* engine = nullptr;
    try {
        engine = init(this);
    } catch (const std::exception& e) {
        LOG(ERROR) << "用户策略回调(InitTacticEngine)抛出异常:" << e.what();
        engine = nullptr;
    } catch (...) {
        engine = nullptr;
    }
    if (engine == nullptr) {
        LOG(ERROR) << "初始化用户策略失败";
        return -1;
    }
    // Must come before Start and RegisterTradeHandler: the quotes and trade data they turn on need
    // an engine to be delivered to.
    m_pGuard->Engage(engine);
    if (Start() != 0) LOG(ERROR) << "订阅行情数据失败";
    // Remembered so that Release unregisters only what was really registered.
    m_bHandlerRegistered = m_pStore->RegisterTradeHandler(this, "") == 0;
    return 0;
}

// Can be called repeatedly; only the first call does the work. The store's notices and the quotes
// are stopped before the queue, so nothing new is fed to a queue that is being shut. The result is
// 0 even when the wait was given up, so callers must ask GaveUp.
int CCustomTacticApi::Release() {
    if (m_bReleased) return 0;
    // Set before anything is stopped: from here on InsertOrder refuses the strategy's orders.
    m_bReleased = true;
    LOG(INFO) << "删除用户策略api";
    if (m_bHandlerRegistered) {
        m_pStore->UnRegisterTradeHandler(this, "");
        m_bHandlerRegistered = false;
    }
    CMarketDataSpiHandler::Stop();
    if (m_pQueue) {
        if (!m_pQueue->StopWithin(kTacticCallPatience)) {
            m_bGaveUp = true;
            LOG(ERROR) << "用户策略回调" << kTacticCallPatience.count() << "毫秒内未返回,不再等待";
            // The queue and its handler stay allocated on purpose. The destructor lets go of them
            // without freeing them.
            return 0;
        }
        m_pQueue.reset();
        m_pTradeSpi.reset();
    }
    return 0;
}

bool CCustomTacticApi::HasEngine() const { return m_pGuard && m_pGuard->Callable(); }

// Margin ratios are gathered under their own lock first and the instruments read under m_RefLock
// afterwards, so the two locks never nest here.
void CCustomTacticApi::BuildContracts() {
    // The long ratio when it is above the short one, else the short one, of the first rate
    // filed for the instrument.
    std::map<std::string, double> margins;
    {
        std::lock_guard<std::mutex> lock(m_pStore->m_MarginRateLock);
        for (const auto& rate : m_pStore->m_MarginRates) {
            // The small threshold keeps rounding noise from counting as a higher long ratio. Long
            // 0.12 and short 0.10 give 0.12; long 0.10002 and short 0.10 differ by 0.00002, below
            // 0.00005, and give 0.10.
            const double ratio = rate->LongMarginRatioByMoney - rate->ShortMarginRatioByMoney > 5e-5
                                     ? rate->LongMarginRatioByMoney
                                     : rate->ShortMarginRatioByMoney;
            margins.emplace(rate->InstrumentID, ratio);
        }
    }
    auto contracts = std::make_unique<TTacticContracts>();
    std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
    for (const auto& instrument : m_pStore->m_Instruments) {
        const std::string id = instrument->DisplayID != nullptr ? instrument->DisplayID : instrument->InstrumentID;
        const auto margin = margins.find(instrument->InstrumentID);
        // Filed under the display ID where there is one, though the margin is looked up by
        // InstrumentID. An instrument without a rate gets 0, and of two instruments with the same
        // key the first stays.
        contracts->emplace(id, MakeKTFtrContract(*instrument, margin != margins.end() ? margin->second : 0));
    }
    // Frees any previous map, and with it whatever GetContracts handed out. Init therefore builds
    // the contracts before the strategy can ask for them.
    m_pContracts = std::move(contracts);
}

// The strategy holds plain pointers to these maps, so a replaced map moves to m_OldTradingCodes
// and is not freed. Unchanged content returns the current pointer, which keeps repeated
// GetTradingCodes calls from growing that list.
const TTacticTradingCodes* CCustomTacticApi::SwapTradingCodes(std::shared_ptr<TTacticTradingCodes> next) {
    std::lock_guard<std::mutex> lock(m_MapLock);
    if (m_pTradingCodes && SameTradingCodes(*m_pTradingCodes, *next)) return m_pTradingCodes.get();
    if (m_pTradingCodes) m_OldTradingCodes.push_back(std::move(m_pTradingCodes));
    m_pTradingCodes = std::move(next);
    return m_pTradingCodes.get();
}

void CCustomTacticApi::SelectTradingCode(const CTqxTradingCodeField& code) {
    auto next = std::make_shared<TTacticTradingCodes>();
    next->emplace(code.ClientID, MakeKTCltAccountID(code));
    SwapTradingCodes(std::move(next));
}

const TTacticTradingCodes* CCustomTacticApi::GetTradingCodes() {
    auto next = std::make_shared<TTacticTradingCodes>();
    {
        std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
        for (const auto& code : m_pStore->m_TradingCodes) next->emplace(code->ClientID, MakeKTCltAccountID(*code));
    }
    return SwapTradingCodes(std::move(next));
}

const TTacticContracts* CCustomTacticApi::GetContracts() { return m_pContracts.get(); }

// --- Quotes ---------------------------------------------------------------------------------

CKTQuot& CCustomTacticApi::QuoteRecord(const char* instrumentID) {
    // The caller must hold m_QuoteLock. Records are allocated separately, so their addresses stay
    // the same as the map grows and can be given to the strategy. A new record starts from the
    // store's latest quote; if there is none, only its contract ID is filled.
    auto& slot = m_Quotes[instrumentID];
    if (!slot) {
        slot = std::make_unique<CKTQuot>();
        CopyFixedString<80>(slot->ContractID, instrumentID);
        CTqxDepthMarketDataField snapshot;
        if (m_pStore->ReadDepthMarketData(instrumentID, snapshot)) FillKTQuot(*slot, snapshot);
    }
    return *slot;
}

// The record can be rewritten by OnMarketData after the lock is released. A reader on another
// thread that needs fields belonging together should use CopyQuot, which copies under the lock.
const CKTQuot* CCustomTacticApi::GetQuot(const char* instrumentID) {
    if (instrumentID == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_QuoteLock);
    return &QuoteRecord(instrumentID);
}

const CKTQuot* CCustomTacticApi::SubscribeQuot(const char* instrumentID) {
    if (instrumentID == nullptr) return nullptr;
    LOG(INFO) << "用户策略订阅合约行情:" << CFrontText(instrumentID).c_str();
    const CKTQuot* record = GetQuot(instrumentID);
    if (m_pStore->SubscribeQuote(instrumentID) != 0) {
        LOG(ERROR) << "用户策略订阅合约行情失败";
        return nullptr;
    }
    return record;
}

bool CCustomTacticApi::CopyQuot(const CKTQuot* record, CKTQuot& out) {
    if (record == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_QuoteLock);
    // Only the host's records are read: the key is looked up, not taken from the record.
    for (const auto& [id, quote] : m_Quotes) {
        if (quote.get() == record) {
            out = *quote;
            return true;
        }
    }
    return false;
}

void CCustomTacticApi::OnMarketData(CTqxDepthMarketDataField* quote) {
    CKTQuot* record;
    {
        // Held for the update only. The strategy may call GetQuot or CopyQuot from within OnQuot,
        // and this mutex can't be taken twice by one thread.
        std::lock_guard<std::mutex> lock(m_QuoteLock);
        record = &QuoteRecord(quote->InstrumentID);
        FillKTQuot(*record, *quote);
    }
    // This thread alone changes the record, so it holds still during the call.
    if (m_pGuard) m_pGuard->Call("OnQuot", [record](ITacticEngine& e) { e.OnQuot(record); });
}

// --- Trade data -----------------------------------------------------------------------------

int CCustomTacticApi::OnTradeData(TTradeData* data) {
    if (data == nullptr || !m_pQueue) return 0;
    // The error text stays with the store's item.
    const TTradeData copy{data->Type, data->ErrorID, nullptr, data->Record};
    // The flag makes one log line of each run of refusals: accepted, refused, refused, accepted,
    // refused logs two lines. The store is told 0 in either case.
    if (m_pQueue->TryPush(&copy)) {
        m_bPushRefused.store(false, std::memory_order_relaxed);
    } else if (!m_bPushRefused.exchange(true, std::memory_order_relaxed)) {
        // Once per run of refusals: a strategy that does not keep up must not hold the store.
        LOG(ERROR) << "将交易回报数据放入队列失败";
    }
    return 0;
}

// --- Orders ---------------------------------------------------------------------------------

const char* CCustomTacticApi::CheckOrder(const char* orderRef, const char* remark, const char* account,
                                         const char* instrumentID, char direction, char offset, double price,
                                         int volume) {
    // Returns the reason for a refusal, or null when the order may go out. The null test must stay
    // first, since the later tests read the texts, and the offset range also protects the table
    // lookup in InsertOrder.
    if (orderRef == nullptr || remark == nullptr || account == nullptr || instrumentID == nullptr)
        return "参数为空";
    if (direction != '1' && direction != '3') return "买卖方向不合法";
    if (offset < '1' || offset > '4') return "开平标志不合法";
    const CTqxInstrumentField* instrument = m_pStore->GetInstrument(instrumentID);
    if (instrument == nullptr) return "合约不存在";
    if (m_pStore->GetClientIDByInstrument(account, instrumentID)[0] == '\0') return "资金账号不可交易该合约";
    // A maximum of 0 or less in the instrument's record sets no upper limit.
    if (volume < 1 || (instrument->MaxLimitOrderVolume > 0 && volume > instrument->MaxLimitOrderVolume))
        return "手数不合法";
    // The finiteness test is needed for NaN, which makes every later comparison false and would
    // otherwise pass them all.
    if (!std::isfinite(price) || price <= 0) return "价格不合法";
    if (instrument->PriceTick > 0) {
        // Division rarely gives an exact whole number, hence the tolerance. With a tick of 0.2,
        // 3500.4 gives about 17502 and passes; 3500.3 gives about 17501.5, half a tick off, and is
        // refused.
        const double ticks = price / instrument->PriceTick;
        if (std::fabs(ticks - std::round(ticks)) > 1e-6) return "价格不是最小变动价位的整数倍";
    }
    CTqxDepthMarketDataField snapshot;
    if (m_pStore->ReadDepthMarketData(instrumentID, snapshot)) {
        // Lets a price equal to the limit pass despite rounding: a tick of 0.2 allows 0.0000002.
        // Without a stored quote, or with a limit of 0, the corresponding test is skipped.
        const double slack = instrument->PriceTick > 0 ? instrument->PriceTick * 1e-6 : 1e-9;
        if ((snapshot.UpperLimitPrice > 0 && price > snapshot.UpperLimitPrice + slack) ||
            (snapshot.LowerLimitPrice > 0 && price < snapshot.LowerLimitPrice - slack))
            return "价格超出涨跌停板";
    }
    return nullptr;
}

bool CCustomTacticApi::InsertOrder(char* orderRef, const char* remark, const char* account,
                                   const char* instrumentID, char direction, char offset, double price, int volume,
                                   char timeFlag) {
    if (const char* fault = CheckOrder(orderRef, remark, account, instrumentID, direction, offset, price, volume)) {
        LOG(ERROR) << "策略报单参数不合法:" << fault << "," << CFrontText(Safe(account)).c_str() << ","
                   << CFrontText(Safe(instrumentID)).c_str() << "," << static_cast<int>(direction) << ","
                   << static_cast<int>(offset) << "," << price << "," << volume;
        return false;
    }
    if (!m_pTradeSpi || m_bReleased) {
        LOG(ERROR) << "策略报单参数不合法:用户策略已停止";
        return false;
    }
    CTqxInputOrderField in;
    CopyFixedString<12>(in.InvestorID, account);
    CopyFixedString<16>(in.ClientID, account);
    CopyFixedString<80>(in.InstrumentID, instrumentID);
    m_pStore->GetNextOrderRef(in.OrderRef);
    // orderRef is an output and needs room for 20 characters. It is filled before the send,
    // because a notice may reach the strategy on the queue's thread before this call returns.
    CopyFixedString<20>(orderRef, in.OrderRef);
    CopyFixedString<15>(in.UserID, m_pStore->UserID);
    in.OrderPriceType = '2';
    in.Direction = direction == '1' ? '0' : '1';
    static const char kOffsets[] = {'0', '1', '3', '4'};
    // CheckOrder has limited offset to '1' through '4', so the index is 0 to 3. Offset '3', for
    // example, takes index 2 and sends '3', while '2' sends '1'.
    in.CombOffsetFlag[0] = kOffsets[offset - '1'];
    in.CombHedgeFlag[0] = '1';
    in.LimitPrice = price;
    in.VolumeTotalOriginal = volume;
    in.TimeCondition = timeFlag == '0' ? '3' : '1';
    in.VolumeCondition = '1';
    CopyFixedString<80>(in.CustTacticID, remark);
    // Filed before it goes out, so that its first notice already finds it.
    m_pTradeSpi->TrackOrder(in);
    if (m_pStore->ReqOrderInsert(&in) != 0) {
        LOG(ERROR) << "策略报单请求发送失败：" << in.OrderRef << "," << CFrontText(remark).c_str() << ","
                   << CFrontText(account).c_str() << "," << CFrontText(instrumentID).c_str() << "," << direction << ","
                   << offset << "," << price << "," << volume << "," << timeFlag;
        return false;
    }
    return true;
}

// Same as InsertOrder; the unnamed integer is ignored.
bool CCustomTacticApi::InsertOrderEx(char* orderRef, const char* remark, const char* account,
                                     const char* instrumentID, char direction, char offset, double price, int volume,
                                     int, char timeFlag) {
    return InsertOrder(orderRef, remark, account, instrumentID, direction, offset, price, volume, timeFlag);
}

bool CCustomTacticApi::SendCancel(CTqxInputOrderActionField& action) {
    if (m_pStore->ReqOrderAction(&action) != 0) {
        LOG(ERROR) << "策略撤单请求发送失败";
        return false;
    }
    return true;
}

bool CCustomTacticApi::CancelOrderByRef(const char* orderRef) {
    if (orderRef == nullptr || !m_pTradeSpi) return false;
    CTqxInputOrderField tracked;
    // Only orders tracked for this strategy run can be cancelled, so a reference from elsewhere in
    // the client is refused.
    if (!m_pTradeSpi->FindOwnOrder(m_pStore->UserID, orderRef, tracked)) {
        LOG(ERROR) << "本地报单号(" << CFrontText(orderRef).c_str() << ")不是本次策略运行报单。";
        return false;
    }
    CTqxInputOrderActionField action;
    bool filed = false;
    {
        // The found order belongs to the store, so the request is built from it while the lock is
        // held. The send happens after the lock is released.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        if (const CTqxOrderField* order = m_pStore->FindOrder(orderRef, m_pStore->SessionID, m_pStore->FrontID)) {
            // The store's order carries the exchange's numbers the cancel is best sent with.
            action = MakeCancelRequest(*order);
            filed = true;
        }
    }
    // Covers an order the store doesn't have on file, such as one cancelled before its first
    // notice. Front, session and order reference identify it instead, taken from the store's login
    // and the tracked input.
    if (!filed) {
        CopyFixedString<10>(action.BrokerID, m_pStore->BrokerID);
        CopyFixedString<12>(action.InvestorID, tracked.InvestorID);
        CopyFixedString<20>(action.OrderRef, tracked.OrderRef);
        CopyFixedString<80>(action.InstrumentID, tracked.InstrumentID);
        CopyFixedString<15>(action.UserID, tracked.UserID);
        action.FrontID = m_pStore->FrontID;
        action.SessionID = m_pStore->SessionID;
        if (const CTqxInstrumentField* instrument = m_pStore->GetInstrument(tracked.InstrumentID))
            CopyFixedString<8>(action.ExchangeID, instrument->ExchangeID);
        action.ActionFlag = '0';
    }
    return SendCancel(action);
}

bool CCustomTacticApi::CancelOrderBySysID(const char* exchange, const char* orderSysID) {
    if (exchange == nullptr || orderSysID == nullptr || !m_pTradeSpi) return false;
    const char code[2] = {TacticExchangeCode(exchange), '\0'};
    CTqxOrderField order;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        const CTqxOrderField* filed = m_pStore->FindOrderBySysID(code, orderSysID);
        if (filed == nullptr) return false;
        // Copied so that the ownership check and the cancel can run without g_OrderMutex. Unlike a
        // cancel by reference there is nothing to fall back on: an unknown number just returns
        // false.
        order = *filed;
    }
    if (!m_pTradeSpi->IsOwnOrder(order.UserID, order.OrderRef)) {
        LOG(ERROR) << "本地报单号(" << order.OrderRef << ")不是本次策略运行报单。";
        return false;
    }
    CTqxInputOrderActionField action = MakeCancelRequest(order);
    action.ActionFlag = '0';
    return SendCancel(action);
}

// --- Lookups --------------------------------------------------------------------------------

const CTqxInvestorPositionField* CCustomTacticApi::GetPosition(const char* account, const char* instrumentID,
                                                               const char* clientID, char direction,
                                                               char hedgeFlag) {
    if (account == nullptr || instrumentID == nullptr || clientID == nullptr) return nullptr;
    return m_pStore->FindInvestorPosition(account, instrumentID, clientID, direction, hedgeFlag);
}

const char* CCustomTacticApi::GetClientID(const char* exchange, const char* account) {
    // Missing arguments give an empty text, so the strategy gets no null for them.
    if (exchange == nullptr || account == nullptr) return "";
    // "S" stands for "SHFE"; names and the core's codes both find the code.
    const char code[2] = {std::strcmp(exchange, "S") == 0 ? '3' : TacticExchangeCode(exchange), '\0'};
    return m_pStore->GetClientID(code, account);
}

const char* CCustomTacticApi::GetUserID() { return m_pStore->UserID; }

void CCustomTacticApi::WriteLog(int level, const char* text) {
    // The level is only printed; every strategy message is logged as INFO.
    LOG(INFO) << "策略日志,级别:" << level << ",内容:" << CFrontText(Safe(text)).c_str();
}

// --- UI thread ------------------------------------------------------------------------------

QWidget* CCustomTacticApi::CreateTacticFrame(QWidget* parent) {
    if (m_hLibrary == nullptr || !HasEngine()) return nullptr;
    auto get = reinterpret_cast<TGetTacticFrameClass>(Symbol("GetTacticFrameClass"));
    if (get == nullptr) {
        LOG(ERROR) << "获取用户策略动态库中函数(GetTacticFrameClass)地址失败:" << LastDlError();
        return nullptr;
    }
    QWidget* frame = nullptr;
    // The engine isn't used, but the factory is strategy code and so runs under the guard like the
    // callbacks. The frame stays null if the call isn't made or the factory gives none.
    m_pGuard->Call("GetTacticFrameClass", [&](ITacticEngine&) {
        const TTacticFrameFactory factory = get();
        if (factory == nullptr) return;
        frame = factory(parent);
        if (frame == nullptr) LOG(ERROR) << "create frame window error:" << "no window";
    });
    return frame;
}

void CCustomTacticApi::OnQuoteMenu(QMenu* menu, int side) {
    if (m_pGuard) m_pGuard->Call("OnQuoteMenu", [&](ITacticEngine& e) { e.OnQuoteMenu(menu, side); });
}

void CCustomTacticApi::OnMenuCommand(int commandID) {
    // Both ends of the range are included. Other command IDs are not passed to the strategy.
    if (commandID < kTacticMenuFirst || commandID > kTacticMenuLast) return;
    if (m_pGuard) m_pGuard->Call("OnMenuCommand", [&](ITacticEngine& e) { e.OnMenuCommand(commandID); });
}
