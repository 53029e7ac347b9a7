// The main frame's position bookkeeping as the main handler of the trade-return queue, on a
// core logged in to the test front: the frozen and closable volumes of a close on a
// close-today exchange through its order, its fills and the cancel of its rest; the spot
// exchange, CME and the declarations; and the error prompts of registered orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "client/qxTrader/core/LoggedInCore.h"
#include "core/WindowMessages.h"
#include "settings/Options.h"
#include "settings/OrderErrorPrompts.h"
#include "shell/HandOverThreads.h"
#include "shell/PositionBook.h"


namespace {

using frametest::Set;

// The lists are not there: the threads look them up and find none.
class CNoViews : public CFrameViews {
  public:
    COrderDialog* GetOrderDialog(int) override { return nullptr; }
    CPublicDialog* GetPublicDialog(int) override { return nullptr; }
    int AssignOrderRows(const CBatchQueue::Batch&, std::vector<TOrderRow*>&) override { return -1; }
};

// An ordinary handler: the queue calls it after the main handler, so once it has seen an item
// the bookkeeping has handled it.
class CItemCounter : public CTHandler<TTradeData> {
  public:
    int OnTradeData(TTradeData* data) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Counts[data->Type];
        return 0;
    }
    int Count(int type) {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Counts[type];
    }

  private:
    std::mutex m_Lock;
    std::map<int, int> m_Counts;
};

struct TVolumes {
    int yd, today, ydFrozen, todayFrozen;
    bool operator==(const TVolumes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TVolumes& v) {
    return out << "{yd " << v.yd << ", today " << v.today << ", yd frozen " << v.ydFrozen << ", today frozen "
               << v.todayFrozen << "}";
}

class PositionBookIntegration : public ::testing::Test {
  protected:
    void Open(int yesterdayLong) { OpenBook(frametest::TradeBook(yesterdayLong)); }
    void OpenBook(CBook book) {
        book.m_bAnswerExchange = true;   // the bookkeeping goes by the exchange of the returns
        book.m_bSplitPlainClose = true;  // a close beyond yesterday's free volume goes through
        m_Core = std::make_unique<frametest::CLoggedInCore>(book, false);
        m_Threads = std::make_unique<CHandOverThreads>(m_Core->m_Store, m_Views, nullptr);
        m_Book = std::make_unique<CPositionBook>(m_Core->m_Store, *m_Threads);
        m_Counter = std::make_unique<CItemCounter>();
        ASSERT_EQ(m_Core->m_Store->RegisterTradeHandler(m_Book.get(), "ThreadMain"), 0);
        ASSERT_EQ(m_Core->m_Store->RegisterTradeHandler(m_Counter.get(), ""), 0);
        ASSERT_TRUE(m_Core->Login());
        ASSERT_EQ(m_Core->m_Trader->Ready(), 0);
    }
    void TearDown() override {
        if (m_Core) m_Core->m_Owner.Teardown();  // the queue's worker ends before the book goes
    }

    CTqxInputOrderField Order(char direction, char offset, int qty, double price) {
        char ref[21];
        return coretest::LimitOrder(m_Core->m_Store->GetNextOrderRef(ref), direction, offset, price, qty);
    }
    CTqxOrderField* Filed(const CTqxInputOrderField& in) {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        return m_Core->m_Store->FindOrder(in.OrderRef, m_Core->m_Store->SessionID, m_Core->m_Store->FrontID);
    }
    TVolumes Long() {
        std::lock_guard<std::recursive_mutex> lock(m_Core->m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p =
            m_Core->m_Store->FindInvestorPosition("A001", "cu2702", "C001", '2', '1');
        return p != nullptr ? TVolumes{p->YdPosition, p->TodayPosition, p->YdFrozen, p->TodayFrozen} : TVolumes{};
    }
    bool WaitCount(int type, int count) {
        return qxtest::WaitUntil([&] { return m_Counter->Count(type) >= count; });
    }

    CNoViews m_Views;
    std::unique_ptr<frametest::CLoggedInCore> m_Core;
    std::unique_ptr<CItemCounter> m_Counter;
    std::unique_ptr<CHandOverThreads> m_Threads;
    std::unique_ptr<CPositionBook> m_Book;
};

// A close ('1') on exchange '3' freezes yesterday's free volume first and the rest of today's;
// its fills and the cancel of its rest release the same split, so nothing goes negative and
// nothing stays frozen.
TEST_F(PositionBookIntegration, ACloseOnACloseTodayExchangeReleasesTheSplitItFroze) {
    const struct {
        const char* name;
        int yesterday, boughtToday, close, fill;  // fill < close: the rest is cancelled
        TVolumes afterOrder, afterFill, afterCancel;
    } cases[] = {
        {"two of yesterday's free, all traded", 2, 3, 5, 5, {2, 3, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"two of yesterday's free, one traded, the rest cancelled", 2, 3, 5, 1, {2, 3, 2, 3}, {1, 3, 1, 3},
         {1, 3, 0, 0}},
        {"the fill uses up yesterday's and takes one of today's", 2, 3, 4, 3, {2, 3, 2, 2}, {0, 2, 0, 1},
         {0, 2, 0, 0}},
        {"yesterday's alone", 5, 0, 3, 3, {5, 0, 3, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}},
        {"today's alone, nothing traded", 0, 4, 2, 0, {0, 4, 0, 2}, {0, 4, 0, 2}, {0, 4, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_Book.reset();
        m_Threads.reset();
        m_Counter.reset();
        m_Core.reset();
        Open(c.yesterday);
        if (HasFatalFailure()) return;
        int trades = 0;
        if (c.boughtToday > 0) {
            CTqxInputOrderField buy = Order('0', '0', c.boughtToday, 50010);
            ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
            ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, ++trades));
        }
        ASSERT_EQ(Long(), (TVolumes{c.yesterday, c.boughtToday, 0, 0}));

        CTqxInputOrderField sell = Order('1', '1', c.close, 50100);  // rests above the market
        ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&sell), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, c.boughtToday > 0 ? 2 : 1));
        EXPECT_EQ(Long(), c.afterOrder);

        if (c.fill > 0) {
            m_Core->m_TradeFront.SetNextFillQty(c.fill);
            m_Core->m_TradeFront.SetPrice("cu2702", 50100);
            ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, ++trades));
        }
        EXPECT_EQ(Long(), c.afterFill);

        if (c.fill < c.close) {
            CTqxOrderField* resting = Filed(sell);
            ASSERT_NE(resting, nullptr);
            CTqxInputOrderActionField cancel;
            {
                std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
                cancel = coretest::CancelOf(*resting);
            }
            ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
            ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_ACTION_RTN, 1));
        }
        const TVolumes end = Long();
        EXPECT_EQ(end, c.afterCancel);
        int today = 0;
        int yesterday = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Core->m_Store->m_PositionLock);
            GetClosableVolume(today, yesterday,
                              m_Core->m_Store->FindInvestorPosition("A001", "cu2702", "C001", '2', '1'));
        }
        EXPECT_EQ(today, end.today);
        EXPECT_EQ(yesterday, end.yd);
        // Every touched account and instrument waits for its position query.
        EXPECT_EQ(m_Threads->PendingQueries(), 1U);
    }
}

// A position filed by the login's query carries its price as PositionPrice: a trade on it
// averages from that price, and both prices stay the same.
TEST_F(PositionBookIntegration, ATradeOnAQueriedPositionAveragesWithItsQueriedPrice) {
    Open(2);  // yesterday's 2 long, answered at the front's price, 50000
    if (HasFatalFailure()) return;
    m_Core->m_TradeFront.SetPrice("cu2702", 49500);
    CTqxInputOrderField buy = Order('0', '0', 3, 50010);  // fills at 49500
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, 1));
    std::lock_guard<std::recursive_mutex> lock(m_Core->m_Store->m_PositionLock);
    const CTqxInvestorPositionField* p = m_Core->m_Store->FindInvestorPosition("A001", "cu2702", "C001", '2', '1');
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Position, 5);
    EXPECT_DOUBLE_EQ(p->AvgPrice, (2 * 50000.0 + 3 * 49500.0) / 5);
    EXPECT_DOUBLE_EQ(p->PositionPrice, p->AvgPrice);
}

// A failed order the trader registered pops up once; one that was not registered shows nothing.
TEST_F(PositionBookIntegration, ARegisteredOrderThatFailsIsPromptedOnce) {
    Open(0);
    if (HasFatalFailure()) return;
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    const int errorPrompt = g_nErrorPrompt;
    g_nErrorPrompt = 1;
    TakeErrorPrompts();  // nothing left from elsewhere in the process

    CTqxInputOrderField unregistered = Order('0', '0', 1, 0);  // the front refuses price 0
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&unregistered), 0);
    CTqxInputOrderField registered = Order('0', '0', 1, 0);
    AddOrderErrorPrompt(registered.OrderRef, registered.UserID);
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&registered), 0);
    ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, 2));

    const CMainFrameDouble::Call posted{"PostMessage:" + std::to_string(WM_ORDER_ERROR_PROMPT), 0, 0};
    const auto calls = frame.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), posted), 1);
    const std::vector<TErrorPromptText> prompts = TakeErrorPrompts();
    ASSERT_EQ(prompts.size(), 1U);
    EXPECT_NE(prompts[0].text.find(std::string("本地报单号:") + registered.OrderRef), std::string::npos);
    EXPECT_NE(prompts[0].text.find("<下单失败>:"), std::string::npos);
    EXPECT_FALSE(prompts[0].errorText.empty());
    EXPECT_TRUE(TakeErrorPrompts().empty());  // shown once, then gone
    g_nErrorPrompt = errorPrompt;
}

// The trade book with ag9 on the spot exchange '9' (yesterday's long 5), CL2703 on CME ('A',
// yesterday's short 3), CU3M on LME ('B', yesterday's short 3) and Au(T+D) on the gold exchange
// '7', each with code C001 and funds.
CBook OtherExchangesBook() {
    CBook book = frametest::TradeBook(0);
    const struct {
        char exchange;
        const char* id;
        double price;
        int ydLong, ydShort;
    } contracts[] = {{'9', "ag9", 5000, 5, 0}, {'A', "CL2703", 100, 0, 3},
                     {'B', "CU3M", 8000, 0, 3},   {'7', "Au(T+D)", 400, 0, 0}};
    for (const auto& c : contracts) {
        TBookContract contract = book.m_Contracts[0];
        contract.m_Record.ExchangID = c.exchange;
        std::strcpy(contract.m_Record.ContractID, c.id);
        contract.m_dPrice = c.price;
        book.m_Contracts.push_back(contract);
        CKTCltAccountID code = book.m_TradingCodes[0];
        code.ExchangID = c.exchange;
        book.m_TradingCodes.push_back(code);
        CKTAccountCap funds = book.m_Funds[0];
        funds.ExchangID = c.exchange;
        book.m_Funds.push_back(funds);
        if (c.ydLong == 0 && c.ydShort == 0) continue;
        CKTCltPosi p;
        p.ExchangID = c.exchange;
        std::strcpy(p.AccountID, "A001");
        std::strcpy(p.ClientID, "C001");
        std::strcpy(p.ContractID, c.id);
        p.YdBuySpecQty = c.ydLong;
        p.YdSellSpecQty = c.ydShort;
        p.LastPrice = c.price;
        book.m_Positions.push_back(p);
    }
    return book;
}

struct TBooked {
    int position, yd, today, openFrozen, ydFrozen, todayFrozen;
    bool operator==(const TBooked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TBooked& v) {
    return out << "{position " << v.position << ", yd " << v.yd << ", today " << v.today << ", open frozen "
               << v.openFrozen << ", yd frozen " << v.ydFrozen << ", today frozen " << v.todayFrozen << "}";
}

class PositionBookExchangesIntegration : public PositionBookIntegration {
  protected:
    TBooked Booked(const char* instrument, char direction) {
        std::lock_guard<std::recursive_mutex> lock(m_Core->m_Store->m_PositionLock);
        const CTqxInvestorPositionField* p =
            m_Core->m_Store->FindInvestorPosition("A001", instrument, "C001", direction, '1');
        return p != nullptr ? TBooked{p->Position, p->YdPosition, p->TodayPosition, p->OpenFrozen, p->YdFrozen,
                                      p->TodayFrozen}
                            : TBooked{-99, 0, 0, 0, 0, 0};
    }
    CTqxInputOrderField OrderOf(const char* instrument, char direction, char offset, int qty, double price) {
        CTqxInputOrderField in = Order(direction, offset, qty, price);
        Set(in.InstrumentID, instrument);
        return in;
    }
    void Cancel(const CTqxInputOrderField& in, int cancels) {
        CTqxInputOrderActionField cancel;
        {
            std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
            CTqxOrderField* resting = Filed(in);
            ASSERT_NE(resting, nullptr);
            cancel = coretest::CancelOf(*resting);
        }
        ASSERT_EQ(m_Core->m_Store->ReqOrderAction(&cancel), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_ACTION_RTN, cancels));
    }
};

// Exchange '9' freezes a buy as an open and a sell from yesterday's volume, whatever the
// offset; trades and cancels release the same.
TEST_F(PositionBookExchangesIntegration, TheSpotExchangeBooksBuysAsOpensAndSellsFromYesterday) {
    OpenBook(OtherExchangesBook());
    if (HasFatalFailure()) return;
    ASSERT_EQ(Booked("ag9", '2'), (TBooked{5, 5, 0, 0, 0, 0}));
    CTqxInputOrderField buy = OrderOf("ag9", '0', '0', 2, 4990);  // rests below the market
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, 1));
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{5, 5, 0, 2, 0, 0}));
    m_Core->m_TradeFront.SetPrice("ag9", 4990);
    ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, 1));
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{7, 5, 2, 0, 0, 0}));

    CTqxInputOrderField sell = OrderOf("ag9", '1', '1', 3, 5100);  // rests above it
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&sell), 0);
    ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, 2));  // a fill brings its trade alone
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{7, 5, 2, 0, 3, 0}));
    m_Core->m_TradeFront.SetNextFillQty(1);
    m_Core->m_TradeFront.SetPrice("ag9", 5100);
    ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, 2));
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{6, 4, 2, 0, 2, 0}));
    Cancel(sell, 1);
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{6, 4, 2, 0, 0, 0}));
}

// On CME and LME an open while short freezes the short too, at most what it holds, and its
// cancel releases both, the short's not below 0. Its trade nets against the short once: the
// front's position notice that follows it must not net it again.
TEST_F(PositionBookExchangesIntegration, ACmeOrLmeOpenWhileShortFreezesTheShortAndItsTradeNetsOnce) {
    OpenBook(OtherExchangesBook());
    if (HasFatalFailure()) return;
    int orders = 0, cancels = 0, trades = 0;
    for (const auto& [id, price] : {std::pair{"CL2703", 100.0}, std::pair{"CU3M", 8000.0}}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(Booked(id, '3').position, 3);
        CTqxInputOrderField buy = OrderOf(id, '0', '0', 5, price - 1);  // rests below the market
        ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&buy), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, ++orders));
        EXPECT_EQ(Booked(id, '3').todayFrozen, 3);  // capped at the short's 3
        EXPECT_EQ(Booked(id, '2').openFrozen, 5);
        Cancel(buy, ++cancels);
        EXPECT_EQ(Booked(id, '3').todayFrozen, 0);
        EXPECT_EQ(Booked(id, '2').openFrozen, 0);
        EXPECT_EQ(Booked(id, '3').position, 3);

        CTqxInputOrderField fill = OrderOf(id, '0', '0', 5, price);  // crosses at once
        ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&fill), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_TRADE_RTN, ++trades));
        // The front's position notice comes on the private flow after the trade: a resting
        // order's return behind it shows the notice was handled.
        CTqxInputOrderField marker = OrderOf("ag9", '0', '0', 1, 4000);
        const int before = m_Counter->Count(TRADE_DATA_ORDER_RTN);
        ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&marker), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, before + 1));
        orders = m_Counter->Count(TRADE_DATA_ORDER_RTN);
        EXPECT_EQ(Booked(id, '2').position, 2);
        EXPECT_EQ(Booked(id, '2').today, 2);
        EXPECT_LE(Booked(id, '3').position, 0);
    }
}

// Declarations: a neutral-position one ('5') books nothing; a deferred-delivery one ('4') is
// booked on the open side's speculation position, and without one it creates nothing.
TEST_F(PositionBookExchangesIntegration, DeclarationOrdersBookOnlyAgainstAnOpenSidePosition) {
    OpenBook(OtherExchangesBook());
    if (HasFatalFailure()) return;
    const int positions = m_Core->m_Store->GetPositionCount();
    int returns = 0;
    for (char hedge : {'5', '4'}) {
        SCOPED_TRACE(hedge);
        CTqxInputOrderField declaration = OrderOf("Au(T+D)", '0', '0', 2, 0);
        declaration.CombHedgeFlag[0] = hedge;
        ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&declaration), 0);
        ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, ++returns));
        EXPECT_EQ(m_Core->m_Store->GetPositionCount(), positions);
        EXPECT_EQ(Booked("Au(T+D)", '2').position, -99);
    }
    // With ag9's long on the books, a deferred-delivery declaration of ag9 freezes as an open.
    CTqxInputOrderField declaration = OrderOf("ag9", '0', '0', 2, 0);
    declaration.CombHedgeFlag[0] = '4';
    ASSERT_EQ(m_Core->m_Store->ReqOrderInsert(&declaration), 0);
    ASSERT_TRUE(WaitCount(TRADE_DATA_ORDER_RTN, ++returns));
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{5, 5, 0, 2, 0, 0}));
    Cancel(declaration, 1);
    EXPECT_EQ(Booked("ag9", '2'), (TBooked{5, 5, 0, 0, 0, 0}));
}

}  // namespace
