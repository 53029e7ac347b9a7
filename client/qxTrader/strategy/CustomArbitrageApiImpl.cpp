/*
 * Keeps two-leg arbitrage combinations and the groups that trade them, prices each combination
 * from its legs' quotes, and feeds one worker thread per group. Definitions must be loaded before
 * groups, since a group is checked against its definition. A quote arrives twice: OnStoreQuote
 * tries a fast pass on the store's quote thread, then OnMarketData does what is left on the
 * subscriber's thread. Order notices come back through OnTradeData, which finds the group by
 * OrderRef. Instruments, quotes, groups, threads and routes share m_Lock, which is not recursive:
 * methods ending in Locked expect it held, and joins, file writes and subscriptions happen after
 * it is let go.
 */
#include "strategy/CustomArbitrageApiImpl.h"

#include <glog/logging.h>
#include <cstring>

#include <cmath>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <shared_mutex>

#include "core/Clock.h"
#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "settings/XmlStore.h"
#include "strategy/ArbitrageBoardNotifier.h"
#include "strategy/ArbitrageGroupFile.h"
#include "strategy/PriceFormula.h"

// Read and advanced under m_Lock in AddGroup, and only when a group was really added, so a refused
// group uses up no number. Release leaves it alone: groups loaded by a later Init go on from the
// last number.
int g_nNextArbitrageGroupID = 1;
CCustomArbitrageApiImpl* g_pArbitrageApi = nullptr;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole alphabet of a formula. Spaces and a lower-case t are refused, so "T1 - T2" fails where
// "T1-T2" passes.
bool IsFormulaChar(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '.':
        case '(':
        case ')':
        case 'T':
            return true;
        default:
            return IsDigit(c);
    }
}

// Local time of day, in the same unit OnTimer compares set times in: 09:30:15 gives 9*3600 + 30*60
// + 15 = 34215. localtime_r fills a buffer of the caller's own, so the timer thread shares no
// static tm with others.
int SecondsOfDay(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void LogGroup(const char* lead, const CTqxArbitrageGroupInstanceField& g) {
    LOG(INFO) << lead << g.InstrumentName << ",买卖方向:" << g.Direction << ",进手价格:" << g.BuyPrice
              << ",循环模式:" << g.CycleMode << ",止盈标志:" << g.ProfitFlag << ",止盈价格:" << g.ProfitPrice
              << ",止损标志:" << g.LossFlag << ",止损价格:" << g.LossPrice << ",已进手量:" << g.BuyVolume;
}

// The board takes a copy: the record changes with the next quote.
void TellBoard(const TArbitrageMarketDataField& quote) {
    // The callers in here hold m_Lock, so a board that called back into a locking method of the
    // engine from this notice would deadlock.
    g_ArbitrageBoardSlot.With([&](CArbitrageBoardNotifier& board) { board.OnArbitrageQuote(quote); });
}

}  // namespace

// Accepts a formula by its characters, then by its T tokens, then by a trial run with made-up
// quotes that must give a bid below the ask. The trial ties the formula to leg 1's sign, so the
// same text may pass for '+' and fail for '-'.
bool CCustomArbitrageApiImpl::CheckPriceFormula(const std::string& formula, char leg1Direction) {
    if (formula.empty()) return false;
    for (char c : formula) {
        if (!IsFormulaChar(c)) return false;
    }
    // Only T1 and T2, never glued to digits (2T1 and T12 are refused).
    const size_t n = formula.size();
    // The character before T and the two after it are looked at by index, hence the bounds tests:
    // a T at the very end fails on k + 1 >= n, while T1 at the end passes because k + 2 is then
    // out of range.
    for (size_t k = 0; k < n; ++k) {
        if (formula[k] != 'T') continue;
        if (k > 0 && IsDigit(formula[k - 1])) return false;
        if (k + 1 >= n || (formula[k + 1] != '1' && formula[k + 1] != '2')) return false;
        if (k + 2 < n && IsDigit(formula[k + 2])) return false;
    }
    // Test quotes: leg 1 bid 1 / ask 2, leg 2 bid 3 / ask 4. The combination's bid sells the
    // '+' leg at its bid and buys the other at its ask; its ask does the reverse.
    double bid = 0;
    double ask = 0;
    const bool plus = leg1Direction == '+';
    // With '+' the formula T1-T2 gives bid 1-4 = -3 here and ask 2-3 = -1 below, which is in
    // order. With '-' it gives 2-3 = -1 against 1-4 = -3 and is refused; that sign needs T2-T1,
    // with 3-2 = 1 against 4-1 = 3.
    if (EvaluatePriceFormula(formula, bid, plus ? 1 : 2, plus ? 4 : 3) != 0) {
        LOG(ERROR) << "计算套利合约价格公式中 买价 失败。价格计算公式:" << formula;
        return false;
    }
    if (EvaluatePriceFormula(formula, ask, plus ? 2 : 1, plus ? 3 : 4) != 0) {
        LOG(ERROR) << "计算套利合约价格公式中 卖价 失败。价格计算公式:" << formula;
        return false;
    }
    // The bid must be lower by more than rounding noise. A formula without any T prices both sides
    // the same and so is refused here too.
    if (bid - ask < -5e-7) return true;
    LOG(ERROR) << "套利合约价格公式价格计算结果必须保证买价小于卖价。价格计算公式:" << formula;
    return false;
}

// How much of the combination the two legs' volumes a and b can fill at ratios r1 and r2, counted
// in lots of leg 1. The scarcer leg decides: a=10, b=9, r1=2, r2=3 gives f = min(5, 3) = 3 and so
// 3*2 = 6.
int CCustomArbitrageApiImpl::CalcCombinationVolume(int a, int b, double r1, double r2) {
    const double f = std::min(a / r1, b / r2);
    // A practically empty leg ends here as well: f near zero truncates to 0 lots, so the branches
    // below see only an f strictly between nothing and one unit.
    if (f < 5e-7 || f > 0.9999995) return static_cast<int>(f * r1);
    // Less than one whole unit.
    if (r2 < r1 + 5e-7) {
        // Leg 1 has the larger or equal ratio, so its volume is held against the whole part of
        // r1/r2. With a=2, b=5, r1=3, r2=1, f is 0.67, g is 3 and the result is 0; with a=2, b=2,
        // r1=3, r2=2, g is 1 and the result is 1.
        const int g = static_cast<int>(r1 / r2);
        return a < g ? 0 : g;
    }
    // Leg 2 has the larger ratio, so b decides: r1=1, r2=3, b=2 gives 0, whereas r1=2, r2=3 needs
    // just int(1.5) = 1 lot of leg 2 to show 1.
    return b >= static_cast<int>(r2 / r1) ? 1 : 0;
}

// A null store means the global one. GetUserID and WriteLog also cope with no store at all, but
// Init and the order calls need one.
CCustomArbitrageApiImpl::CCustomArbitrageApiImpl(CSystemData* store)
    : m_pStore(store != nullptr ? store : g_pSystemData) {}

CCustomArbitrageApiImpl::~CCustomArbitrageApiImpl() {
    Release();
    // Release returns at once when Init never ran, so the quote subscription is stopped here as
    // well, before the members it uses are destroyed.
    CMarketDataSpiHandler::Stop();
}

std::string CCustomArbitrageApiImpl::InstrumentFilePath() { return "customize/ArbitrageInstrument.xml"; }

// One group file per user, unlike the instrument file, which is shared: user u1 gets
// customize/ArbitrageInstance_u1.xml. The path is relative to the working directory, and snprintf
// cuts it at 255 characters.
std::string CCustomArbitrageApiImpl::GroupFilePath() {
    char path[256];
    std::snprintf(path, sizeof path, "%s%s_%s.xml", "customize/", "ArbitrageInstance", GetUserID());
    return path;
}

const char* CCustomArbitrageApiImpl::GetUserID() { return m_pStore != nullptr ? m_pStore->UserID : ""; }

int CCustomArbitrageApiImpl::WriteLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format a
    // second time.
    if (m_pStore != nullptr) m_pStore->AddMsgInfo(MSG_TYPE_ARBITRAGE, 0, 0, 0, "%s", text);
    return 0;
}

// --- Start and stop -----------------------------------------------------------------------

int CCustomArbitrageApiImpl::Init() {
    // Set first, so that Release takes down whatever part of the start has been reached.
    m_bStarted = true;
    const std::string path = InstrumentFilePath();
    TArbitrageInstrumentMap loaded;
    if (LoadFromXml(loaded, path) != 0) LOG(ERROR) << "读取用户套利合约设置存档文件(" << path << ")失败";
    std::vector<std::string> legs;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_mapInstruments.clear();
        for (auto& [name, def] : loaded) {
            bool known = true;
            for (const auto& leg : def.InstrumentGroup.left) {
                // A leg the store does not know rules out the whole combination. It is dropped
                // from memory only at this point; the file is not rewritten here.
                if (m_pStore->GetInstrument(leg.second.InstrumentID.c_str()) == nullptr) {
                    LOG(ERROR) << "套利合约(" << name << ")中相关交易所合约(" << leg.second.InstrumentID
                               << ")不存在，该套利合约被删除";
                    known = false;
                    break;
                }
            }
            if (!known) continue;
            // Indexing and collecting the legs come before the emplace, which moves def away and
            // leaves it without usable contents.
            IndexInstrument(def);
            for (const auto& leg : def.InstrumentGroup.left) legs.push_back(leg.second.InstrumentID);
            m_mapInstruments.emplace(name, std::move(def));
        }
    }
    if (!legs.empty() && m_pStore->SubscribeQuotes(legs) != 0) LOG(ERROR) << "订阅合约行情失败";
    StartTimer();
    // Groups come after the definitions because both the file reader's leg check and AddGroup look
    // them up in m_mapInstruments. No lock is held here: each of those takes m_Lock itself.
    const std::string groups = GroupFilePath();
    if (LoadArbitrageGroups(groups) != 0) LOG(ERROR) << "读取套利组合设置用户存档文件(" << groups << ")失败";
    if (m_pStore->RegisterTradeHandler(this, "") != 0) {
        LOG(ERROR) << "注册交易回报通知处理失败";
    } else {
        // Remembered so that Release unregisters only a registration that succeeded.
        m_bTradeHandlerRegistered = true;
    }
    // A leg quote that meets a group's entry must reach it at once.
    WaitForEachQuote();
    if (Start() != 0) LOG(ERROR) << "注册行情通知处理失败";
    RouteStoreQuotes();
    return 0;
}

// Tells the store which instruments OnStoreQuote wants. It has to follow a change of the leg
// index, or a new leg would get no fast pass. The ids are copied under m_Lock and handed over
// after it, so the store is not entered with the engine locked.
void CCustomArbitrageApiImpl::RouteStoreQuotes() {
    std::vector<std::string> legs;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const auto& [id, index] : m_mapLegIndex) legs.push_back(id);
    }
    m_pStore->SetStoreQuoteHandler(this, std::move(legs));
}

// Shuts down from the outside in: quote handler, timer, trade notices and quote subscription
// first, then the group threads, then the saved file, then the maps. A second call finds
// m_bStarted false and does nothing.
void CCustomArbitrageApiImpl::Release() {
    if (!m_bStarted) return;
    m_bStarted = false;
    // Nothing that feeds the groups runs any more when their threads are told to end.
    m_pStore->SetStoreQuoteHandler(nullptr, {});
    // Must come before m_Lock is taken, since StopTimer joins a thread that may be waiting for
    // m_Lock in OnTimer.
    StopTimer();
    if (m_bTradeHandlerRegistered) {
        m_pStore->UnRegisterTradeHandler(this, "");
        m_bTradeHandlerRegistered = false;
    }
    CMarketDataSpiHandler::Stop();
    std::vector<CCustomArbitrageThread*> threads;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& [id, thread] : m_Threads) {
            thread->PostThreadMessage(WM_QUIT, 0, 0);
            threads.push_back(thread.get());
        }
    }
    // Joined without m_Lock, so a group thread that is inside an engine call needing that lock can
    // finish and end.
    for (CCustomArbitrageThread* thread : threads) thread->Join();
    // Placed between the joins and the clearing: held volumes no longer change, and the threads
    // they are read from still exist. After the swap below there would be no group left to write.
    SaveArbitrageGroups();
    std::map<int, std::unique_ptr<CCustomArbitrageThread>> ended;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Swapped out under the lock, destroyed when the function returns and the locks are gone,
        // so no thread object is destroyed with m_Lock held.
        ended.swap(m_Threads);
        m_mapQuotes.clear();
        m_mapLegIndex.clear();
        m_Groups.clear();
        m_mapQuoteRoutes.clear();
        m_bQuoteRoutesStale = true;
        m_mapInstruments.clear();
    }
    std::lock_guard<std::mutex> refs(m_OrderRefMutex);
    m_mapOrderRefGroup.clear();
}

// --- Instruments ---------------------------------------------------------------------------

void CCustomArbitrageApiImpl::IndexInstrument(const CTqxArbitrageInstrumentGroupField& def) {
    for (const auto& leg : def.InstrumentGroup.left) m_mapLegIndex[leg.second.InstrumentID].Names.insert(def.InstrumentName);
    auto quote = boost::shared_ptr<TArbitrageMarketDataField>(new TArbitrageMarketDataField);
    quote->InstrumentName = def.InstrumentName;
    m_mapQuotes[def.InstrumentName] = quote;
}

// The reverse of IndexInstrument, to be given the old definition, because its legs say which
// entries to clean. A leg entry goes only when no other combination names it.
void CCustomArbitrageApiImpl::UnindexInstrument(const CTqxArbitrageInstrumentGroupField& def) {
    for (const auto& leg : def.InstrumentGroup.left) {
        auto it = m_mapLegIndex.find(leg.second.InstrumentID);
        // When both legs name one instrument, the first round may already have removed the entry.
        if (it == m_mapLegIndex.end()) continue;
        it->second.Names.erase(def.InstrumentName);
        if (it->second.Names.empty()) m_mapLegIndex.erase(it);
    }
    m_mapQuotes.erase(def.InstrumentName);
}

// Under m_Lock. The checks of a new definition; `exists` when it replaces one of that name.
int CCustomArbitrageApiImpl::CheckArbitrageInstrument(const CTqxArbitrageInstrumentGroupField& def, bool exists) {
    const std::string& name = def.InstrumentName;
    if (name.empty()) {
        LOG(ERROR) << "套利合约名称不能为空";
        return -1;
    }
    LOG(INFO) << "增加套利合约：" << name;
    if (!exists && m_mapInstruments.count(name) != 0) {
        LOG(ERROR) << "套利合约(" << name << ")已存在";
        return -2;
    }
    if (def.InstrumentGroup.size() != 2) {
        LOG(ERROR) << "套利合约数量不正确";
        return -3;
    }
    if (def.PriceFormula.empty()) {
        LOG(ERROR) << "套利合约价格计算公式不正确";
        return -4;
    }
    for (const auto& [order, leg] : def.InstrumentGroup.left) {
        // The map key and the leg's own OrderPriority must agree: other code picks a leg by the
        // key through Leg(1) and Leg(2).
        if ((order != 1 && order != 2) || leg.OrderPriority != order) {
            LOG(ERROR) << "套利合约做单顺序设置错误:" << order;
            return -5;
        }
        if (m_pStore->GetInstrument(leg.InstrumentID.c_str()) == nullptr) {
            LOG(ERROR) << "套利合约中合约(" << leg.InstrumentID << ")不存在";
            return -6;
        }
        if (leg.Direction != '+' && leg.Direction != '-') {
            LOG(ERROR) << "套利合约中套利方向设置错误:" << leg.Direction;
            return -7;
        }
        // Written as a negated comparison so that NaN is refused too; infinity would pass it and
        // is caught by isfinite. Ratios need not be whole: 1.5 is accepted, 0.5 is not. Later
        // divisions by the ratio rely on this.
        if (!(leg.VolumeRatio >= 0.9999995) || !std::isfinite(leg.VolumeRatio)) {
            LOG(ERROR) << "套利合约中手数配比必须大于等于1";
            return -8;
        }
        if (leg.PriceDepth < 0) {
            LOG(ERROR) << "套利合约中追价深度必须大于等于0";
            return -9;
        }
        LOG(INFO) << "套利合约(" << name << ")中合约 " << order << " 代码:" << leg.InstrumentID
                  << ",套利方向:" << leg.Direction << ",手数配比:" << leg.VolumeRatio
                  << ",合约下单顺序:" << leg.OrderPriority << ",追价深度:" << leg.PriceDepth;
    }
    // Last because the trial prices depend on leg 1's sign, which the loop has checked by now.
    if (!CheckPriceFormula(def.PriceFormula, def.Leg(1)->Direction)) {
        LOG(ERROR) << "套利合约价格计算公式无效:" << def.PriceFormula;
        return -10;
    }
    LOG(INFO) << "套利合约(" << name << ")价格计算公式:" << def.PriceFormula;
    return 0;
}

// Returns the failed check's code, or 0. Once the definition is filed, a failed subscription or
// save is only logged and does not take it back.
int CCustomArbitrageApiImpl::AddArbitrageInstrument(CTqxArbitrageInstrumentGroupField& def) {
    std::vector<std::string> legs;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const int checked = CheckArbitrageInstrument(def, false);
        if (checked != 0) return checked;
        // The routes need not be marked stale: no group can name this combination yet, and a name
        // without routes is skipped when a quote comes.
        IndexInstrument(def);
        m_mapInstruments.emplace(def.InstrumentName, def);
        for (const auto& leg : def.InstrumentGroup.left) legs.push_back(leg.second.InstrumentID);
    }
    // The engine's own quotes of the legs, whether a board shows them or not.
    if (m_pStore->SubscribeQuotes(legs) != 0) LOG(ERROR) << "订阅合约行情失败";
    // Before Init there is no handler to update; Init routes all legs known by then.
    if (m_bStarted) RouteStoreQuotes();
    SaveArbitrageInstruments();
    return 0;
}

// Refused with -2 while a group uses the combination. CreateGroupThread and the pricing lean on
// this rule: the definition of a filed group stays in place.
int CCustomArbitrageApiImpl::DeleteArbitrageInstrument(const std::string& name) {
    LOG(INFO) << "删除套利合约(" << name << ")";
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto it = m_mapInstruments.find(name);
        if (it == m_mapInstruments.end()) {
            LOG(ERROR) << "删除套利合约(" << name << ")时,套利合约不存在";
            return -1;
        }
        if (m_Groups.get<TByInstrumentName>().count(name) != 0) {
            LOG(ERROR) << "删除套利合约(" << name << ")时，套利合约有相应的套利组合，不能删除";
            return -2;
        }
        // Before the erase, since it reads the legs from the entry about to go.
        UnindexInstrument(it->second);
        m_mapInstruments.erase(it);
    }
    if (m_bStarted) RouteStoreQuotes();
    SaveArbitrageInstruments();
    return 0;
}

// Replaces a definition in one stretch under m_Lock, so no quote is priced against half of it.
// Returns -1 when the name is unknown or a group uses it and -2 when the new definition fails a
// check; in both cases the old one stays as it was.
int CCustomArbitrageApiImpl::ModifyArbitrageInstrument(CTqxArbitrageInstrumentGroupField& def) {
    const std::string& name = def.InstrumentName;
    std::vector<std::string> legs;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Everything is checked before the old definition goes.
        auto it = m_mapInstruments.find(name);
        const bool unknown = it == m_mapInstruments.end();
        if (unknown || m_Groups.get<TByInstrumentName>().count(name) != 0) {
            LOG(ERROR) << "删除套利合约(" << name
                       << (unknown ? ")时,套利合约不存在" : ")时，套利合约有相应的套利组合，不能删除");
            LOG(ERROR) << "修改套利合约(" << name << ")时，删除原套利合约失败";
            return -1;
        }
        if (CheckArbitrageInstrument(def, true) != 0) {
            LOG(ERROR) << "修改套利合约(" << name << ")时增加套利合约失败";
            return -2;
        }
        // The order matters: the index is cleaned with the old legs, then the definition is
        // overwritten, then the new legs are indexed. Overwriting first would leave the name filed
        // under legs it no longer has.
        UnindexInstrument(it->second);
        it->second = def;
        IndexInstrument(def);
        for (const auto& leg : def.InstrumentGroup.left) legs.push_back(leg.second.InstrumentID);
    }
    if (m_pStore->SubscribeQuotes(legs) != 0) LOG(ERROR) << "订阅合约行情失败";
    if (m_bStarted) RouteStoreQuotes();
    SaveArbitrageInstruments();
    return 0;
}

// Hands out a copy, since the entry may change once the lock is gone; out is untouched when the
// name is unknown.
bool CCustomArbitrageApiImpl::GetArbitrageInstrument(const std::string& name, CTqxArbitrageInstrumentGroupField& out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_mapInstruments.find(name);
    if (it == m_mapInstruments.end()) return false;
    out = it->second;
    return true;
}

// Takes m_Lock itself. The group file reader calls it back during LoadArbitrageGroups, which
// therefore must not hold the lock.
bool CCustomArbitrageApiImpl::IsLegOfArbitrageInstrument(const std::string& name, const std::string& instrumentID) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_mapInstruments.find(name);
    if (it == m_mapInstruments.end()) return false;
    for (const auto& leg : it->second.InstrumentGroup.left) {
        if (leg.second.InstrumentID == instrumentID) return true;
    }
    return false;
}

TArbitrageInstrumentMap CCustomArbitrageApiImpl::GetArbitrageInstruments() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_mapInstruments;
}

// Writes from a copy, so quotes and groups do not wait for the disk. Several callers ignore the -1
// of a failed write: the change then holds in memory and the next save tries again.
int CCustomArbitrageApiImpl::SaveArbitrageInstruments() {
    TArbitrageInstrumentMap copy;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        copy = m_mapInstruments;
    }
    const std::string path = InstrumentFilePath();
    if (SaveToXml(copy, path) != 0) {
        LOG(ERROR) << "保存用户套利合约设置到文件(" << path << ")失败";
        return -1;
    }
    return 0;
}

// --- Volumes -------------------------------------------------------------------------------

int CCustomArbitrageApiImpl::GetLeg1VolumeLocked(const CTqxArbitrageGroupInstanceField& group, int& volume) {
    auto it = m_mapInstruments.find(group.InstrumentName);
    if (it == m_mapInstruments.end()) return -1;
    const CTqxArbitrageInstrumentField* leg1 = it->second.Leg(1);
    if (leg1 == nullptr) return -1;
    auto leg = group.InstrumentSet.find(leg1->InstrumentID);
    if (leg == group.InstrumentSet.end()) return -1;
    volume = leg->second.Volume;
    return 0;
}

int CCustomArbitrageApiImpl::GetLeg1Volume(const CTqxArbitrageGroupInstanceField& group, int& volume) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return GetLeg1VolumeLocked(group, volume);
}

// The volume must be a positive whole multiple of leg 1's ratio. With r1=3, 6 gives e=2 and
// passes, while 7 gives 2.33 against 2 and fails; with r1=1.5, 3 passes.
bool CCustomArbitrageApiImpl::CheckEntryVolumeLocked(const std::string& name, int v) {
    if (v <= 0) return false;
    auto it = m_mapInstruments.find(name);
    if (it == m_mapInstruments.end() || it->second.Leg(1) == nullptr) return false;
    const double r1 = it->second.Leg(1)->VolumeRatio;
    if (v - r1 < -5e-7) return false;
    // The small addition keeps a quotient that rounding left just under a whole number, such as
    // 2.9999999999, from being cut to 2.
    const int e = static_cast<int>(v / r1 + 5e-9);
    return e > 0 && std::fabs(v / r1 - e) < 5e-7;
}

bool CCustomArbitrageApiImpl::CheckEntryVolume(const std::string& name, int volume) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return CheckEntryVolumeLocked(name, volume);
}

// --- Groups --------------------------------------------------------------------------------

int CCustomArbitrageApiImpl::CreateGroupThread(const TArbitrageGroupPtr& group,
                                               std::unique_ptr<CCustomArbitrageThread>& out) {
    auto thread = std::make_unique<CCustomArbitrageThread>(this, m_pStore);
    thread->ClearStatusText();
    thread->SetGroupChanges(&m_GroupChanges);
    thread->SetBusyPolling(m_pStore->BusyPolling());
    // Configured before it starts: it never sees a half-made group.
    thread->SetRunParameters(m_mapInstruments.at(group->InstrumentName), *group);
    if (!thread->Start()) {
        LOG(ERROR) << "创建套利组合执行线程失败";
        return -1;
    }
    LOG(INFO) << "创建套利组合(" << group->InstrumentName << ")执行线程成功。";
    out = std::move(thread);
    return 0;
}

// Returns the new positive group id, or a negative value with nothing filed. The engine keeps the
// caller's pointer, not a copy, so from here on the record is shared and belongs under m_Lock.
int CCustomArbitrageApiImpl::AddGroup(TArbitrageGroupPtr group) {
    if (!group) return -1;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const std::string lead = "增加套利组合(" + std::to_string(g_nNextArbitrageGroupID) + ")。套利合约名称：";
        LogGroup(lead.c_str(), *group);
        const std::string& name = group->InstrumentName;
        auto def = m_mapInstruments.find(name);
        if (def == m_mapInstruments.end()) {
            LOG(ERROR) << "增加套利组合时套利合约(" << name << ")不存在";
            return -1;
        }
        if (group->InstrumentSet.size() != 2) {
            LOG(ERROR) << "增加套利组合时合约数量不正确";
            return -2;
        }
        int volume = 0;
        if (GetLeg1VolumeLocked(*group, volume) != 0) {
            LOG(ERROR) << "增加套利组合时获取做单量失败";
            return -1;
        }
        if (!CheckEntryVolumeLocked(name, volume)) {
            LOG(ERROR) << "增加套利组合时进手量(合约1做单量)无效:" << volume;
            return -1;
        }
        // Both entries must be filed under their own instrument id and be legs of the definition.
        // Volumes are looked up by that key, so a mismatch would give one leg the other's
        // settings.
        for (const auto& [key, leg] : group->InstrumentSet) {
            if (key != leg.InstrumentID) {
                LOG(ERROR) << "增加套利组合时，合约主键(" << key << ")与合约参数中合约(" << leg.InstrumentID << ")不一致";
                return -1;
            }
            bool found = false;
            for (const auto& d : def->second.InstrumentGroup.left) found = found || d.second.InstrumentID == key;
            if (!found) {
                LOG(ERROR) << "套利组合中合约(" << key << ")与套利合约(" << name << ")中合约不一致";
                return -1;
            }
        }
        // Set before the thread is made, because SetRunParameters is given the whole record; taken
        // back to 0 if the thread does not start.
        group->GroupID = g_nNextArbitrageGroupID;
        std::unique_ptr<CCustomArbitrageThread> thread;
        if (CreateGroupThread(group, thread) != 0) {
            group->GroupID = 0;
            LOG(ERROR) << "创建套利组合(" << name << ")执行线程失败";
            return -1;
        }
        ++g_nNextArbitrageGroupID;
        id = group->GroupID;
        // A plain pointer for quick access; m_Threads owns the thread.
        group->Thread = thread.get();
        m_Threads[id] = std::move(thread);
        m_Groups.insert(group);
        // Makes the next OnMarketData rebuild the routes, so the group starts to get quotes.
        m_bQuoteRoutesStale = true;
    }
    // While the file is being loaded, a save after each group would overwrite it with the groups
    // added so far, losing the rest if the load broke off.
    if (!m_bLoadingGroups) SaveArbitrageGroups();
    LOG(INFO) << "增加套利组合(" << id << " - " << group->InstrumentName << ")成功";
    return id;
}

// Takes the group out of reach under m_Lock, then ends and frees its thread without that lock.
// Deleting an unknown id counts as done and returns 0.
int CCustomArbitrageApiImpl::DeleteGroup(int groupID) {
    LOG(INFO) << "删除套利组合(" << groupID << ")";
    std::unique_ptr<CCustomArbitrageThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto& byID = m_Groups.get<TByGroupID>();
        auto it = byID.find(groupID);
        if (it == byID.end()) {
            LOG(INFO) << "套利组合(" << groupID << ")不存在";
            return 0;
        }
        auto t = m_Threads.find(groupID);
        if (t != m_Threads.end()) {
            // Stop goes ahead of quit in the queue, so the thread is told to stop its work before
            // it is told to end.
            t->second->PostThreadMessage(WM_ARBTHREAD_STOP, 0, 0);
            t->second->PostThreadMessage(WM_QUIT, 0, 0);
            thread = std::move(t->second);
            m_Threads.erase(t);
        }
        byID.erase(it);
        // The routes still hold a plain pointer to this thread. With the flag set, OnStoreQuote
        // leaves them alone and OnMarketData rebuilds them before reading them, so the pointer is
        // not used after the free below.
        m_bQuoteRoutesStale = true;
    }
    if (thread) thread->Join();
    {
        // The quote subscriber may still be waking it.
        std::lock_guard<std::mutex> wakes(m_QuoteWakeLock);
        // OnMarketData takes m_QuoteWakeLock before it lets m_Lock go, so holding it here means no
        // pointer picked up earlier is still in use.
        thread.reset();
    }
    SaveArbitrageGroups();
    return 0;
}

// Only posts the request: 0 means the group exists, not that it runs or has stopped already.
int CCustomArbitrageApiImpl::RunGroup(int groupID, bool run) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto t = m_Threads.find(groupID);
    if (t == m_Threads.end()) {
        LOG(ERROR) << "套利组合(" << groupID << ")不存在";
        return -1;
    }
    t->second->PostThreadMessage(run ? WM_ARBTHREAD_RUN : WM_ARBTHREAD_STOP, 0, 0);
    return 0;
}

int CCustomArbitrageApiImpl::PauseResumeGroup(int groupID) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto t = m_Threads.find(groupID);
    if (t == m_Threads.end()) {
        LOG(ERROR) << "暂停/恢复套利组合，套利组合(" << groupID << ")不存在";
        return -1;
    }
    // The state is read now and acted on later by the group's thread. The number sent with a pause
    // tells its source: 1 here, 0 from ModifyGroup, 3 from the timer; 2 with a modify message asks
    // to resume.
    CCustomArbitrageThread& thread = *t->second;
    if (thread.GetRunState() == ARB_RUN_PAUSED) {
        LOG(INFO) << "恢复套利组合(" << groupID << ")";
        thread.PostThreadMessage(WM_ARBTHREAD_MODIFY, 2, 0);
    } else if (thread.GetRunState() == ARB_RUN_RUNNING) {
        LOG(INFO) << "暂停套利组合(" << groupID << ")";
        thread.PostThreadMessage(WM_ARBTHREAD_PAUSE, 1, 0);
    } else {
        LOG(INFO) << "套利组合(" << groupID << ")不在运行或暂停状态";
    }
    return 0;
}

// Swaps in a new record for an existing group, keeping its id and thread. All checks run before
// anything is posted, so a -1 leaves the group as it was. As in AddGroup, the caller's pointer
// becomes the filed record.
int CCustomArbitrageApiImpl::ModifyGroup(TArbitrageGroupPtr group) {
    if (!group) return -1;
    const int id = group->GroupID;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const std::string lead = "套利组合(" + std::to_string(id) + ") 参数修改。套利合约名称：";
        LogGroup(lead.c_str(), *group);
        int volume = 0;
        if (GetLeg1VolumeLocked(*group, volume) != 0) {
            LOG(ERROR) << "修改套利组合时获取做单量失败";
            return -1;
        }
        if (!CheckEntryVolumeLocked(group->InstrumentName, volume)) {
            LOG(ERROR) << "修改套利组合时进手量(合约1做单量)无效:" << volume;
            return -1;
        }
        auto& byID = m_Groups.get<TByGroupID>();
        auto it = byID.find(id);
        auto t = m_Threads.find(id);
        if (it == byID.end() || t == m_Threads.end()) {
            LOG(ERROR) << "修改套利组合参数时，套利组合(" << id << ")不存在";
            return -1;
        }
        CCustomArbitrageThread& thread = *t->second;
        const int state = thread.GetRunState();
        const int kind = thread.GetPairKind();
        // Applies to paused groups too: any state but stopped refuses a change while a stop-loss
        // or take-profit pair is on.
        if (state != ARB_RUN_STOPPED && (kind == PAIR_KIND_STOP_LOSS || kind == PAIR_KIND_TAKE_PROFIT)) {
            LOG(ERROR) << "修改套利组合时，套利组合(" << id << ")正在止损或者止盈，不能修改进手数量";
            return -1;
        }
        // The new volume may not fall below what is already held: with 4 lots held, 3 is refused
        // and 4 or more passes. A stopped group is not held to this.
        if (state != ARB_RUN_STOPPED && volume < thread.GetHeldVolume()) {
            LOG(ERROR) << "修改套利组合时，套利组合(" << id << ")当前已进手量大于新设定量";
            return -1;
        }
        if (state == ARB_RUN_RUNNING && thread.GetPairState() != PAIR_IDLE) {
            LOG(ERROR) << "套利组合(" << id << ") 正在执行配对，不能修改参数。";
            return -1;
        }
        // Posted as pause, new parameters, modify, so that the group is asked to halt before its
        // settings change.
        thread.PostThreadMessage(WM_ARBTHREAD_PAUSE, 0, 0);
        group->Thread = &thread;
        byID.replace(it, group);
        // Routes carry trigger prices taken from the old record, and the combination name may
        // differ as well.
        m_bQuoteRoutesStale = true;
        thread.PostBind(*group);
        thread.PostThreadMessage(WM_ARBTHREAD_MODIFY, 0, 0);
    }
    SaveArbitrageGroups();
    return 0;
}

// Replaces a group's daily stop and start times. An empty string leaves its slot unset; one bad
// time returns -1 before anything is changed.
int CCustomArbitrageApiImpl::SetGroupTimes(int groupID, const std::string (&stops)[kArbitrageTimeSlots],
                                           const std::string (&starts)[kArbitrageTimeSlots]) {
    for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) {
        if (!stops[slot].empty() && ArbitrageTimeSeconds(stops[slot]) < 0) return -1;
        if (!starts[slot].empty() && ArbitrageTimeSeconds(starts[slot]) < 0) return -1;
    }
    const std::tm local = GetClock().LocalTime();
    const boost::gregorian::date today(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::lock_guard<std::mutex> lock(m_Lock);
    auto& byID = m_Groups.get<TByGroupID>();
    auto it = byID.find(groupID);
    if (it == byID.end()) return -1;
    CTqxArbitrageGroupInstanceField& g = **it;
    // The strings keep their slots, while the two lists hold just the set times, dated today.
    // OnTimer reads the strings, so the times stay good on later days.
    g.StopTimes.clear();
    g.AutoTimes.clear();
    for (int slot = 0; slot < kArbitrageTimeSlots; ++slot) {
        g.Stop_Time[slot] = stops[slot];
        g.auto_time[slot] = starts[slot];
        if (!stops[slot].empty()) g.StopTimes.emplace_back(today, boost::posix_time::seconds(ArbitrageTimeSeconds(stops[slot])));
        if (!starts[slot].empty()) g.AutoTimes.emplace_back(today, boost::posix_time::seconds(ArbitrageTimeSeconds(starts[slot])));
    }
    if (g.Thread != nullptr) g.Thread->PostBind(g);
    return 0;
}

bool CCustomArbitrageApiImpl::GetGroup(int groupID, CTqxArbitrageGroupInstanceField& out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto& byID = m_Groups.get<TByGroupID>();
    auto it = byID.find(groupID);
    if (it == byID.end()) return false;
    out = **it;
    return true;
}

std::vector<int> CCustomArbitrageApiImpl::GetGroupIDs() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<int> ids;
    for (const TArbitrageGroupPtr& g : m_Groups.get<TByGroupID>()) ids.push_back(g->GroupID);
    return ids;
}

// The pointer outlives the lock but not the group: DeleteGroup and Release free what it points to.
CCustomArbitrageThread* CCustomArbitrageApiImpl::GetGroupThread(int groupID) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto t = m_Threads.find(groupID);
    return t == m_Threads.end() ? nullptr : t->second.get();
}

// --- Group file ----------------------------------------------------------------------------

std::vector<CCustomArbitrageApiImpl::TSaveEntry> CCustomArbitrageApiImpl::GroupFileEntries() {
    std::vector<TSaveEntry> entries;
    for (const TArbitrageGroupPtr& g : m_Groups.get<TByGroupID>()) {
        TSaveEntry e{*g, g->BuyVolume, g->Strategy_Phase};
        auto t = m_Threads.find(g->GroupID);
        // A group not run since it was loaded keeps what it loaded.
        if (t != m_Threads.end() && t->second->HasRun()) {
            e.BuyVolume = t->second->GetHeldVolume();
            e.StrategyPhase = t->second->GetStrategyPhase();
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

int CCustomArbitrageApiImpl::WriteGroupFile(const std::string& path) {
    std::vector<TSaveEntry> entries;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        entries = GroupFileEntries();
    }
    std::vector<TArbitrageGroupFileEntry> rows;
    // The rows point into entries, which must neither grow nor go away before the file is written.
    for (const TSaveEntry& e : entries) rows.push_back({&e.Group, e.BuyVolume, e.StrategyPhase});
    return WriteArbitrageGroupFile(path, rows);
}

int CCustomArbitrageApiImpl::SaveArbitrageGroups() {
    const std::string path = GroupFilePath();
    if (WriteGroupFile(path) != 0) {
        LOG(ERROR) << "保存用户套利组合设置到文件(" << path << ")失败";
        return -1;
    }
    return 0;
}

// A read error is returned as it is, with no group added. Groups that are read go through AddGroup
// with all its checks and get new ids; one that fails is logged and the others still load.
int CCustomArbitrageApiImpl::LoadArbitrageGroups(const std::string& path) {
    std::vector<TArbitrageGroupPtr> groups;
    const int read = ReadArbitrageGroupFile(
        path, [this](const std::string& name, const std::string& id) { return IsLegOfArbitrageInstrument(name, id); },
        groups);
    if (read != 0) return read;
    // The file is written again on the next change, not for each group it gives back.
    m_bLoadingGroups = true;
    for (const TArbitrageGroupPtr& g : groups) {
        if (AddGroup(g) < 0) LOG(ERROR) << "增加用户套利组合(" << g->InstrumentName << ")失败";
    }
    m_bLoadingGroups = false;
    return 0;
}

// --- Quotes --------------------------------------------------------------------------------

void CCustomArbitrageApiImpl::OnStoreQuote(const CTqxDepthMarketDataField& quote, std::uint32_t version) {
    // The quote thread never waits: while the engine's lock is taken, or the routes are to be
    // remade, the subscriber hands this quote over as it does the others.
    std::unique_lock<std::mutex> lock(m_Lock, std::try_to_lock);
    if (!lock.owns_lock() || m_bQuoteRoutesStale) return;
    auto leg = m_mapLegIndex.find(quote.InstrumentID);
    if (leg == m_mapLegIndex.end()) return;
    // Priced without telling the board, which would hold up the groups; OnMarketData tells it
    // later.
    for (const std::string& name : leg->second.Names) CalcArbitrageQuoteLocked(name, false);
    for (const std::string& name : leg->second.Names) {
        auto combined = m_mapQuotes.find(name);
        auto routes = m_mapQuoteRoutes.find(name);
        if (combined == m_mapQuotes.end() || routes == m_mapQuoteRoutes.end()) continue;
        for (const TQuoteRoute& route : routes->second) {
            // The triggers first: they lie side by side, the threads' run states each elsewhere.
            if (!CCustomArbitrageThread::AnyTriggerPriceMet(route.Triggers, *combined->second) ||
                route.Thread->GetRunState() != ARB_RUN_RUNNING)
                continue;
            // Woken under the engine lock, which keeps the thread from being freed meanwhile.
            bool wake = false;
            if (route.Thread->QueueQuote(quote, wake, version) && wake) route.Thread->Wake();
        }
    }
    // Written last, after all groups were served. Say version 17 is stored here: the subscriber
    // then delivers 17 and skips the pricing. Had the lock been busy, 16 would still stand and 17
    // would be done in full.
    leg->second.RoutedVersion = version;
}

void CCustomArbitrageApiImpl::OnMarketData(CTqxDepthMarketDataField* quote) {
    // The groups are woken after the engine lock is let go: a wake-up is a system call each.
    m_QuoteWakes.clear();
    m_QuoteRest.clear();
    const std::uint32_t version = DeliveredVersion();
    std::unique_lock<std::mutex> wakes(m_QuoteWakeLock, std::defer_lock);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        auto leg = m_mapLegIndex.find(quote->InstrumentID);
        if (leg == m_mapLegIndex.end()) return;
        // This very quote was priced and handed to the groups that act on it on the store's
        // quote thread: what is left is the board and the other groups.
        const bool routed = version != 0 && leg->second.RoutedVersion == version;
        for (const std::string& name : leg->second.Names) {
            if (!routed) {
                CalcArbitrageQuoteLocked(name);
            } else if (auto combined = m_mapQuotes.find(name); combined != m_mapQuotes.end()) {
                TellBoard(*combined->second);
            }
        }
        // Rebuilt here, under m_Lock and ahead of the loop that follows the route pointers.
        if (m_bQuoteRoutesStale) MakeQuoteRoutes();
        // Only the groups whose trigger the quote meets are queued here; the others after
        // those are woken, so that the one that acts waits behind none of them. The check
        // reads one array per instrument: with many groups, a walk over their records and
        // threads costs more than the one that acts takes to send its order.
        for (const std::string& name : leg->second.Names) {
            auto combined = m_mapQuotes.find(name);
            auto routes = m_mapQuoteRoutes.find(name);
            if (routes == m_mapQuoteRoutes.end()) continue;
            for (const TQuoteRoute& route : routes->second) {
                // For a routed quote this is false throughout, so all groups land in the second
                // list; those that got it from the fast pass are sorted out by the version given
                // to QueueQuote.
                const bool meets = !routed && combined != m_mapQuotes.end() &&
                                   CCustomArbitrageThread::AnyTriggerPriceMet(route.Triggers, *combined->second);
                if (!meets || route.Thread->GetRunState() != ARB_RUN_RUNNING) {
                    m_QuoteRest.push_back(route.Thread);
                    continue;
                }
                bool wake = false;
                if (!route.Thread->QueueQuote(*quote, wake, version)) {
                    // A refused quote is logged; one taken without wake set needs no wake-up call.
                    LOG(ERROR) << "行情更新通知套利组合(" << route.GroupID << ")失败";
                } else if (wake) {
                    m_QuoteWakes.push_back(route.Thread);
                }
            }
        }
        // Taken before the engine lock is let go, so that no thread it names is freed meanwhile.
        if (!m_QuoteWakes.empty() || !m_QuoteRest.empty()) wakes.lock();
    }
    // Still under m_QuoteWakeLock but no longer under m_Lock, so other threads can use the engine
    // while the groups are being woken.
    for (CCustomArbitrageThread* thread : m_QuoteWakes) thread->Wake();
    // A thread told to end meanwhile (DeleteGroup) refuses the quote; one that has it from the
    // quote thread already drops this copy.
    for (CCustomArbitrageThread* thread : m_QuoteRest) {
        bool wake = false;
        if (thread->QueueQuote(*quote, wake, version) && wake) thread->Wake();
    }
}

int CCustomArbitrageApiImpl::CalcArbitrageQuote(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_Lock);
    return CalcArbitrageQuoteLocked(name);
}

// Turns the two legs' quotes into the combination's bid and ask. With '+', T1-T2, leg 1 at 100/101
// and leg 2 at 90/92, the bid is 100-92 = 8 and the ask 101-90 = 11. If a definition or a leg's
// quote is missing it returns negative and leaves the record with its former values.
int CCustomArbitrageApiImpl::CalcArbitrageQuoteLocked(const std::string& name, bool board) {
    auto def = m_mapInstruments.find(name);
    auto record = m_mapQuotes.find(name);
    if (def == m_mapInstruments.end() || record == m_mapQuotes.end()) return -1;
    const CTqxArbitrageInstrumentField* leg1 = def->second.Leg(1);
    const CTqxArbitrageInstrumentField* leg2 = def->second.Leg(2);
    if (leg1 == nullptr || leg2 == nullptr) return -1;
    CTqxDepthMarketDataField q1;
    CTqxDepthMarketDataField q2;
    if (!m_pStore->ReadDepthMarketData(leg1->InstrumentID.c_str(), q1)) return -2;
    if (!m_pStore->ReadDepthMarketData(leg2->InstrumentID.c_str(), q2)) return -3;
    // Leg 1's sign alone picks the sides; leg 2 takes the opposite side of its own book each time.
    const bool plus = leg1->Direction == '+';
    const double bid1 = plus ? q1.BidPrice1 : q1.AskPrice1;
    const double bid2 = plus ? q2.AskPrice1 : q2.BidPrice1;
    const double ask1 = plus ? q1.AskPrice1 : q1.BidPrice1;
    const double ask2 = plus ? q2.BidPrice1 : q2.AskPrice1;
    const std::string& formula = def->second.PriceFormula;
    TArbitrageMarketDataField& out = *record->second;
    auto failed = [&](const char* side, double t1, double t2) {
        LOG(ERROR) << "计算套利合约行情中 " << side << " 失败。价格计算公式:" << formula << "," << leg1->InstrumentID
                   << "," << leg1->Direction << "," << leg1->InstrumentID << ":" << t1 << "," << leg2->InstrumentID
                   << ":" << t2;
    };
    const double r1 = leg1->VolumeRatio;
    const double r2 = leg2->VolumeRatio;
    // A side the formula cannot price (a division by a zero leg price) has no quote now, rather
    // than the last one it had: no price, no volume.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Each side is priced apart, and its volume is worked out only if the price was. NaN compares
    // false with any number, so a side without a price looks neither above nor below a limit.
    const auto side = [&](const char* name, double& price, int& volume, double t1, double t2, int a, int b) {
        if (EvaluatePriceFormula(formula, price, t1, t2) == 0) {
            volume = CalcCombinationVolume(a, b, r1, r2);
            return true;
        }
        failed(name, t1, t2);
        price = none;
        volume = 0;
        return false;
    };
    // Kept in two variables instead of one && expression: a failed bid must not keep the ask from
    // being refreshed. The volumes come from the same book sides as the prices.
    const bool bidOk = side("买价", out.BidPrice, out.BidVolume, bid1, bid2, plus ? q1.BidVolume1 : q1.AskVolume1,
                            plus ? q2.AskVolume1 : q2.BidVolume1);
    const bool askOk = side("卖价", out.AskPrice, out.AskVolume, ask1, ask2, plus ? q1.AskVolume1 : q1.BidVolume1,
                            plus ? q2.BidVolume1 : q2.AskVolume1);
    // Told even when a side failed, so that the board drops the old price as well.
    if (board) TellBoard(out);
    return bidOk && askOk ? 0 : -1;
}

bool CCustomArbitrageApiImpl::GetArbitrageQuote(const std::string& name, TArbitrageMarketDataField& out) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_mapQuotes.find(name);
    if (it == m_mapQuotes.end()) return false;
    out = *it->second;
    return true;
}

// --- Orders --------------------------------------------------------------------------------

int CCustomArbitrageApiImpl::ReqOrderInsert(boost::shared_ptr<CTqxInputOrderField> order) {
    if (!order) return -1;
    m_pStore->GetNextOrderRef(order->OrderRef);
    CopyFixedString<sizeof order->UserID - 1>(order->UserID, GetUserID());
    {
        // Filed before it is sent: its first notice always finds its group.
        std::lock_guard<std::mutex> lock(m_OrderRefMutex);
        m_mapOrderRefGroup.emplace(order->OrderRef, order->ArbitrageID);
    }
    return m_pStore->ReqOrderInsert(order.get());
}

int CCustomArbitrageApiImpl::ReqOrderAction(boost::shared_ptr<CTqxInputOrderActionField> action) {
    return action ? m_pStore->ReqOrderAction(action.get()) : -1;
}

// Turns a store notice into a message for the group that sent the order. Notices of other kinds,
// of other users or of orders not sent through ReqOrderInsert are dropped; the result is 0 in all
// cases.
int CCustomArbitrageApiImpl::OnTradeData(TTradeData* data) {
    if (data == nullptr || data->Record == nullptr) return 0;
    if (data->Type == TRADE_DATA_INSTRUMENT_STATUS) {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A status change concerns no single order, so all groups are told.
        for (auto& [id, thread] : m_Threads) thread->PostThreadMessage(WM_ARBTHREAD_INSTRUMENT_STATUS, 0, 0);
        return 0;
    }
    unsigned message = 0;
    WPARAM wParam = 0;
    switch (data->Type) {
        case TRADE_DATA_ORDER_INSERT_RSP:
        case TRADE_DATA_ORDER_INSERT_ERR:
            message = WM_ARBTHREAD_ORDER;
            // Insert answers pass their type so the group can tell a response from an error; order
            // and action returns pass the ErrorID instead.
            wParam = static_cast<WPARAM>(data->Type);
            break;
        case TRADE_DATA_ORDER_RTN:
            message = WM_ARBTHREAD_ORDER;
            wParam = static_cast<WPARAM>(data->ErrorID);
            break;
        case TRADE_DATA_TRADE_RTN:
            message = WM_ARBTHREAD_TRADE;
            break;
        case TRADE_DATA_ORDER_ACTION_RTN:
            message = WM_ARBTHREAD_ORDER_ACTION;
            wParam = static_cast<WPARAM>(data->ErrorID);
            break;
        case TRADE_DATA_ORDER_ACTION_ERR:
            message = WM_ARBTHREAD_ORDER_ACTION;
            wParam = 13;
            break;
        default:
            return 0;
    }
    // A copy of the store's record, taken as it is now.
    CTqxOrderField order;
    CTqxTradeField trade;
    const char* userID;
    const char* orderRef;
    if (message == WM_ARBTHREAD_TRADE) {
        trade = *static_cast<const CTqxTradeField*>(data->Record);
        userID = trade.UserID;
        orderRef = trade.OrderRef;
    } else {
        // The store may update the record meanwhile, so it is copied under the order mutex. That
        // mutex is recursive, so a caller that already holds it can come through here.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        order = *static_cast<const CTqxOrderField*>(data->Record);
        userID = order.UserID;
        orderRef = order.OrderRef;
    }
    // Checked before the lookup, as an OrderRef alone does not say whose order it is: another
    // user's could match one filed here.
    if (std::strcmp(userID, GetUserID()) != 0) return 0;
    int groupID;
    {
        std::lock_guard<std::mutex> lock(m_OrderRefMutex);
        // The mutex is let go before m_Lock is taken below, so the two are never nested and no
        // lock order between them has to be kept.
        auto it = m_mapOrderRefGroup.find(orderRef);
        if (it == m_mapOrderRefGroup.end()) return 0;
        groupID = it->second;
    }
    // By GroupID under the engine's lock: a group deleted meanwhile is simply not found.
    std::lock_guard<std::mutex> lock(m_Lock);
    auto t = m_Threads.find(groupID);
    if (t == m_Threads.end()) return 0;
    if (message == WM_ARBTHREAD_TRADE) {
        t->second->PostTrade(trade);
    } else {
        t->second->PostOrder(message, wParam, order);
    }
    return 0;
}

// No request goes out: the query is logged, and a null one is accepted in silence. The figures
// come from QryTradingAccount.
int CCustomArbitrageApiImpl::ReqQryTradingAccount(CTqxQryTradingAccountField* query) {
    if (query != nullptr) {
        LOG(INFO) << "收到查询投资者资金账户请求:BrokerID=" << query->BrokerID << ",InvestorID=" << query->InvestorID;
    }
    return 0;
}

std::map<std::string, CTqxTradingAccountField>* CCustomArbitrageApiImpl::QryTradingAccount(
    CTqxQryTradingAccountField* query) {
    ReqQryTradingAccount(query);
    m_mapAccountCopy.clear();
    std::lock_guard<std::recursive_mutex> lock(m_pStore->m_PositionLock);
    // The query does not filter: each account the store holds is copied, keyed by AccountID, and a
    // later one with the same id replaces the earlier.
    for (const auto& account : m_pStore->m_TradingAccounts) m_mapAccountCopy[account->AccountID] = *account;
    return &m_mapAccountCopy;
}

int CCustomArbitrageApiImpl::ReqQryInstrument(CTqxQryInstrumentField* query) {
    if (query != nullptr) {
        LOG(INFO) << "收到查询合约请求:InstrumentID=" << query->InstrumentID << ",ExchangeID=" << query->ExchangeID
                  << ",ExchangeInstID=" << query->ExchangeInstID << ",ProductID=" << query->ProductID;
    }
    return 0;
}

std::map<std::string, CTqxInstrumentField>* CCustomArbitrageApiImpl::QryInstrument(CTqxQryInstrumentField* query) {
    ReqQryInstrument(query);
    m_mapInstrumentCopy.clear();
    // A shared lock suffices, as the store's list is only read; other readers go on meanwhile. All
    // instruments are copied, whatever the query names.
    std::shared_lock<std::shared_mutex> lock(m_pStore->m_RefLock);
    for (const auto& instrument : m_pStore->m_Instruments) m_mapInstrumentCopy[instrument->InstrumentID] = *instrument;
    return &m_mapInstrumentCopy;
}

// Needs m_Lock. Builds, for each combination, a compact list of its groups with trigger data, id
// and thread. The lists are emptied rather than removed, so they keep their memory. Whoever
// changes groups or frees a thread must set m_bQuoteRoutesStale, or the lists would keep outdated
// triggers or dead pointers.
void CCustomArbitrageApiImpl::MakeQuoteRoutes() {
    for (auto& [name, routes] : m_mapQuoteRoutes) routes.clear();
    for (const TArbitrageGroupPtr& g : m_Groups.get<TByGroupID>()) {
        auto t = m_Threads.find(g->GroupID);
        if (t != m_Threads.end()) m_mapQuoteRoutes[g->InstrumentName].push_back({*g, g->GroupID, t->second.get()});
    }
    m_bQuoteRoutesStale = false;
}

// --- Timer ---------------------------------------------------------------------------------

void CCustomArbitrageApiImpl::StartTimer() {
    if (m_TimerThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_TimerLock);
        m_bTimerStop = false;
    }
    m_TimerThread = std::thread([this] { TimerLoop(); });
}

// Waits for a running OnTimer pass to end, so it must be called neither with m_Lock held nor from
// the timer thread itself. Harmless when no timer runs.
void CCustomArbitrageApiImpl::StopTimer() {
    {
        std::lock_guard<std::mutex> lock(m_TimerLock);
        m_bTimerStop = true;
    }
    m_TimerWake.notify_all();
    if (m_TimerThread.joinable()) m_TimerThread.join();
}

// Counts finished passes: the number rises after OnTimer has returned, so a caller that sees it
// grow knows a pass is complete.
unsigned long CCustomArbitrageApiImpl::TimerTicks() {
    std::lock_guard<std::mutex> lock(m_TimerLock);
    return m_nTimerTicks;
}

// Wakes about once a second and hands OnTimer the stretch of time since the last pass. Working
// with stretches, not with the current second, means a late wake-up misses no set time.
void CCustomArbitrageApiImpl::TimerLoop() {
    using namespace std::chrono_literals;
    CClock& clock = GetClock();
    CClockWaiter waiter(m_TimerLock, m_TimerWake);
    std::time_t previous = clock.Now();
    CClock::TSteady deadline = clock.SteadyNow() + 1000ms;
    std::unique_lock<std::mutex> lock(m_TimerLock);
    for (;;) {
        if (clock.WaitUntil(lock, m_TimerWake, deadline, [&] { return m_bTimerStop; })) return;
        // OnTimer runs without m_TimerLock, so StopTimer and TimerTicks are not held up by it and
        // m_Lock is not taken inside it.
        lock.unlock();
        const std::time_t now = clock.Now();
        OnTimer(previous, now);
        // Never goes back: if the clock is set from 10:00:05 to 10:00:02, the stretch up to
        // 10:00:05 is not gone through again and its times do not fire twice.
        previous = std::max(previous, now);
        deadline = clock.SteadyNow() + 990ms;
        lock.lock();
        ++m_nTimerTicks;
    }
}

// Pauses running groups at their stop times and starts automatically paused ones at their start
// times. It only posts messages, so a group's state changes later on its own thread. An empty or
// backward stretch does nothing.
void CCustomArbitrageApiImpl::OnTimer(std::time_t previous, std::time_t now) {
    if (now <= previous) return;
    const bool wholeDay = now - previous >= 24 * 3600;
    const int from = SecondsOfDay(previous);
    const int to = SecondsOfDay(now);
    // A set time of day in (previous, now], which may pass midnight.
    auto due = [&](const std::string& text) {
        const int t = ArbitrageTimeSeconds(text);
        if (t < 0) return false;
        if (wholeDay) return true;
        // The open start and closed end make a time fire once: 54000 is due for 53999 to 54000 but
        // not for 54000 to 54001. Across midnight, 86399 to 0, the second form applies and a time
        // of 0 is due through t <= to.
        return from < to ? (from < t && t <= to) : (t > from || t <= to);
    };
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const TArbitrageGroupPtr& g : m_Groups.get<TByGroupID>()) {
        auto t = m_Threads.find(g->GroupID);
        if (t == m_Threads.end()) continue;
        CCustomArbitrageThread& thread = *t->second;
        if (thread.GetRunState() == ARB_RUN_RUNNING) {
            for (const std::string& stop : g->Stop_Time) {
                if (!due(stop)) continue;
                thread.PostThreadMessage(WM_ARBTHREAD_PAUSE, 3, 0);
                LOG(INFO) << "组合(" << g->GroupID << ") 自动暂停。当前时间:" << ArbitrageDateTimeText(now)
                          << ",设定停止时间:" << stop;
                // One pause is enough when several slots fall due in the same pass.
                break;
            }
        } else if (thread.IsAutoPaused() && thread.GetRunState() == ARB_RUN_PAUSED) {
            // A group paused by hand does not report an automatic pause, so the timer leaves it
            // alone.
            for (const std::string& start : g->auto_time) {
                if (!due(start)) continue;
                // A group the timer paused while it ran resumes with what it holds; one paused
                // before it ever started starts now.
                if (thread.GetSavedRunState() == ARB_RUN_RUNNING) {
                    thread.PostThreadMessage(WM_ARBTHREAD_MODIFY, 2, 0);
                } else {
                    thread.PostThreadMessage(WM_ARBTHREAD_RUN, 0, 0);
                }
                LOG(INFO) << "组合(" << g->GroupID << ") 自动运行。当前时间:" << ArbitrageDateTimeText(now)
                          << ",设定启动时间:" << start;
                break;
            }
        }
    }
}
