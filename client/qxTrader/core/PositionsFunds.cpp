// The store's positions, funds and list access.

#include <glog/logging.h>

#include <cstring>
#include <tuple>

#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/MainFrameService.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

// A null pointer reads as an empty text, so lookups and comparisons need no check of their own.
std::string_view Text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Stops at the array's end when the text fills it without a terminator.
template <std::size_t N>
std::string_view Text(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

}  // namespace

// Files a position once, then sees to its quotes and its first valuation. It returns 0 on every
// path, so the result does not tell a new position from a null or a known one. The lock is
// released between the steps, while the raw pointer stays in use: the filed position must outlive
// the call.
int CSystemData::UpdateInvestorPosition(std::shared_ptr<CTqxInvestorPositionField> p) {
    if (!p) return 0;
    CTqxInvestorPositionField* filed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
        auto [at, inserted] = m_Positions.insert(p);
        filed = at->get();
        if (!inserted) return 0;  // the filed position keeps its values
    }
    // The order of the test matters: the instrument is noted as of interest even while subscribing
    // is not ready yet.
    if (AddInterestInstrument(filed->InstrumentID) && m_bSubscribeReady.load() != 0) {
        SubscribeQuote(filed->InstrumentID);
    }
    const CTqxInstrumentField* instrument = GetInstrument(filed->InstrumentID);
    if (instrument == nullptr) {
        // No multiple to value it with: it keeps no floating profit until the instrument is known.
        LOG(ERROR) << "持仓合约信息不存在，不计算浮动盈亏:" << filed->InstrumentID;
        return 0;
    }
    // An option also needs the quotes of its underlying, where one is named.
    if (instrument->OptionsType != 0 && instrument->UnderlyingInstrID != nullptr) {
        SubscribeQuote(instrument->UnderlyingInstrID);
    }
    CTqxDepthMarketDataField quote;
    // Without a stored quote the position keeps the price and profit it came with.
    if (ReadDepthMarketData(filed->InstrumentID, quote)) {
        std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
        // Before the first trade of the day there may be no last price; the previous settlement
        // price then stands in.
        filed->LastPrice =
            IsPrice(quote.LastPrice) ? quote.LastPrice : QuotedPrice(quote.PreSettlementPrice);
        // Direction '2' gains when the price rises, any other when it falls. Three lots opened at
        // 100, now at 102, with a multiple of 10 give 3 * 2 * 10 = 60, or -60 the other way.
        const double d = filed->PosiDirection == '2' ? filed->LastPrice - filed->PositionPrice
                                                     : filed->PositionPrice - filed->LastPrice;
        filed->PositionProfit = filed->Position * d * instrument->VolumeMultiple;
    }
    return 0;
}

// The key's order is display, client, account, unlike the parameters. Null ids are looked up as
// empty texts. The lock ends with the call, so it does not guard later use of the returned
// pointer.
CTqxInvestorPositionField* CSystemData::FindInvestorPosition(const char* accountID,
                                                             const char* displayID,
                                                             const char* clientID, char direction,
                                                             char hedgeFlag) {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    const auto found = m_Positions.find(
        std::make_tuple(Text(displayID), Text(clientID), Text(accountID), direction, hedgeFlag));
    return found != m_Positions.end() ? found->get() : nullptr;
}

// Counts the position with hedge flag '1' alone; 0 when there is none. FindInvestorPosition takes
// the same lock again, which works because the mutex is recursive.
double CSystemData::GetPositionVolume(const char* accountID, const char* displayID,
                                      const char* clientID, char direction) {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    const CTqxInvestorPositionField* p =
        FindInvestorPosition(accountID, displayID, clientID, direction, '1');
    return p != nullptr ? p->Position : 0;
}

// Positions with no volume stay filed but are not counted.
int CSystemData::GetPositionCount() {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    int count = 0;
    for (const auto& p : m_Positions) count += p->Position > 0 ? 1 : 0;
    return count;
}

// Counts from 1 over the positions GetPositionCount counts. With volumes 5, 0 and 2, n = 2 gives
// the third: the && keeps n unchanged at an empty one. A position filed or emptied between two
// calls can shift the numbers.
CTqxInvestorPositionField* CSystemData::GetPositionAt(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    if (n < 1) return nullptr;
    for (const auto& p : m_Positions) {
        if (p->Position > 0 && --n == 0) return p.get();
    }
    return nullptr;
}

// A null position gives 0 for both. Of 5 lots held today with 2 frozen, 3 remain.
void GetClosableVolume(int& today, int& yesterday, const CTqxInvestorPositionField* p) {
    today = p != nullptr ? p->TodayPosition - p->TodayFrozen : 0;
    yesterday = p != nullptr ? p->YdPosition - p->YdFrozen : 0;
}

double CSystemData::CalcOptionMarketValue(const char* accountID) {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    double sum = 0;
    for (const auto& p : m_Positions) {
        if (Text(p->InvestorID) != Text(accountID) || p->Position <= 0) continue;
        const CTqxInstrumentField* instrument = GetInstrument(p->InstrumentID);
        // An instrument that is not known adds nothing, so the sum can be incomplete until its
        // data is there.
        if (instrument == nullptr || instrument->OptionsType == 0) continue;
        const double x = instrument->VolumeMultiple * p->Position * p->LastPrice;
        sum += p->PosiDirection == '3' ? x : -x;
    }
    return sum;
}

// 0 when the account is filed, 1 for null or for one already filed, which keeps its values;
// UpdateAccountCap is what refreshes those.
int CSystemData::UpdateTradingAccount(std::shared_ptr<CTqxTradingAccountField> account) {
    if (!account) return 1;
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    return m_TradingAccounts.insert(std::move(account)).second ? 0 : 1;
}

// Overwrites the amounts in place and leaves the member and account ids alone, so the entry can
// still be found under them.
void FillFunds(CTqxTradingAccountField& a, const CKTAccountCap& n) {
    a.PreBalance = n.LastBalance;
    a.PreMargin = n.InitMargin;
    a.Interest = n.Interests;
    a.Deposit = n.AddValue;
    a.Withdraw = n.DelValue;
    a.FrozenCommission = n.BuySpecMargin + n.SellSpecMargin + n.BuyHedgeMargin + n.SellHedgeMargin;
    a.FrozenMargin = n.BuySpecFrozenMargin + n.SellSpecFrozenMargin + n.BuyHedgeFrozenMargin +
                     n.SellHedgeFrozenMargin;
    a.FrozenCash = n.FrozenPremium;
    // Built from the two sums above and so must follow them: 150 in the first and 20 in the second
    // give 170.
    a.CurrMargin = a.FrozenMargin + a.FrozenCommission;
    a.Commission = n.Premium;
    a.CloseProfit = n.OffsetProfit;
    a.PositionProfit = n.FloatingProfit;
    a.Balance = n.Balance;
    a.Available = n.Avail;
    CopyFixedString<8>(a.TradingDay, n.TradeDate);
    a.GetRoyalty = n.GetRoyalty;
    a.PutRoyalty = n.PutRoyalty;
}

bool CSystemData::HasTradingAccount(const CKTAccountCap& n) {
    std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
    // The ids are cut to 10 and 12 characters just as in UpdateAccountCap; with different cuts the
    // two could disagree on whether an account is known.
    return m_TradingAccounts.find(std::make_tuple(Text(n.MemberID).substr(0, 10),
                                                  Text(n.AccountID).substr(0, 12))) != m_TradingAccounts.end();
}

int CSystemData::UpdateAccountCap(const CKTAccountCap* n) {
    if (n == nullptr) return 0;
    std::size_t count;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PositionLock);
        // Filed by the funds answer under the member and the account the notice also carries.
        const auto found = m_TradingAccounts.find(std::make_tuple(
            Text(n->MemberID).substr(0, 10), Text(n->AccountID).substr(0, 12)));
        // A notice for an account that is not filed yet is dropped, not used to create one.
        if (found == m_TradingAccounts.end()) return 0;
        FillFunds(**found, *n);
        count = m_TradingAccounts.size();
    }
    // Called with the count taken under the lock but after its release, so the frame's work does
    // not hold up users of the positions. There may be no frame.
    if (CMainFrameService* frame = g_pMainFrame.load()) frame->SetFundsCount(static_cast<int>(count));
    return 0;
}

CTqxTradeField* CSystemData::GetTradeAt(int i) {
    std::lock_guard<std::mutex> lock(m_TradeLock);
    const auto& list = m_Trades.get<2>();
    // Counts from 0, unlike GetTradeSummaryAt. The negative test comes first because the cast
    // would turn -1 into a huge number.
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return nullptr;
    auto it = list.begin();
    std::advance(it, i);
    return *it;
}

TTradeSummary* CSystemData::GetTradeSummaryAt(int n) {
    std::lock_guard<std::mutex> lock(m_TradeLock);
    const auto& list = m_TradeSummary.get<1>();
    // Counts from 1: n = 1 is the first summary, and 0 gives null.
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return nullptr;
    auto it = list.begin();
    std::advance(it, n - 1);
    return it->get();
}
