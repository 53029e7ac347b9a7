/*
 * Logs a core in to a test front loaded with the book below and gives the query dialogs' tests
 * helpers to place, follow and cancel orders and to read grids as text. Requests leave on the
 * test's thread while answers are filed into the store by the trading thread. The helpers
 * therefore copy or count under the store's locks and poll until the expected state appears. A
 * test normally places orders, waits for them or their trades, and only then compares a dialog's
 * rows.
 */
#include "QueryFixture.h"

#include <mutex>

#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "ui/GridCtrl.h"

namespace querytest {

namespace {

// cu2702 rests orders below 11.8; Ag99.99 and Pt99.95 trade on the spot market ('7'), Ag(T+D)
// on another; held: 3 Ag99.99, 2 Pt99.95, 4 Ag(T+D). The combination answers name an LME leg
// that the core shows under its display id.
constexpr const char* kBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
contract ExchangID=3 ContractID=cu2702 VarietyID=cu Unit=5 Tick=0.2 MaxHand=500 MinHand=1 MarginRate=0.01 Price=11.8
contract ExchangID=1 ContractID=m2705 VarietyID=m Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.01 Price=2900
contract ExchangID=7 ContractID=Ag99.99 VarietyID=Ag MktID=Spot Unit=1 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=5000
contract ExchangID=7 ContractID=Pt99.95 VarietyID=Pt MktID=Spot Unit=1 Tick=0.01 MaxHand=500 MinHand=1 MarginRate=0.1 Price=200
contract ExchangID=7 ContractID="Ag(T+D)" VarietyID=Ag MktID=Defer Unit=1 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=5000
contract ExchangID=B ContractID=LME+CA+3M VarietyID=CA Unit=25 Tick=0.5 MaxHand=500 MinHand=1 MarginRate=0.1 Price=9000
tradingcode ExchangID=3 ClientID=C001 AccountID=A001
tradingcode ExchangID=1 ClientID=C001 AccountID=A001
tradingcode ExchangID=7 ClientID=G001 AccountID=A001
tradingcode ExchangID=2 ClientID=Z001 AccountID=A001
tradingcode ExchangID=2 ClientID=Z002 AccountID=A002
position ExchangID=7 AccountID=A001 ClientID=G001 MemberID=M01 ContractID=Ag99.99 YdBuySpecQty=3 BuySpecQty=3 BuyCanOffsetSpecQty=3
position ExchangID=7 AccountID=A001 ClientID=G001 MemberID=M01 ContractID=Pt99.95 YdBuySpecQty=2 BuySpecQty=2 BuyCanOffsetSpecQty=2
position ExchangID=7 AccountID=A001 ClientID=G001 MemberID=M01 ContractID="Ag(T+D)" YdBuySpecQty=4 BuySpecQty=4 BuyCanOffsetSpecQty=4
funds ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 Balance=100000000 Avail=100000000
combposition ExchangID=2 MemberID=M01 AccountID=A001 ClientID=Z001 ContractID1=SR705 UsedMargin1=1200.5 BsFlag1=1 Position1=2 ContractID2=SR709 UsedMargin2=1100 BsFlag2=3 Position2=2
combposition ExchangID=2 MemberID=M01 AccountID=A001 ClientID=Z001 ContractID1=LME+CA+3M UsedMargin1=10 BsFlag1=3 Position1=1 ContractID2=SR801 UsedMargin2=20 BsFlag2=1 Position2=1
combposition ExchangID=2 MemberID=M01 AccountID=A002 ClientID=Z002 ContractID1=SR709 UsedMargin1=30 BsFlag1=1 Position1=5 ContractID2=SR801 UsedMargin2=40 BsFlag2=3 Position2=5
spdapply ExchangID=2 MemberID=M01 TraderNo=T001 ClientID=Z001 ApplyDate=20261221 Leg1ContractID=SR705 Leg2ContractID=LME+CA+3M BsFlag=1 Qty=2 TimeStamp=09:30:01
spdapply ExchangID=2 MemberID=M01 TraderNo=T001 ClientID=Z002 ApplyDate=20261221 Leg1ContractID=SR709 Leg2ContractID=SR801 BsFlag=3 Qty=5 TimeStamp=09:31:02
spdapply ExchangID=2 MemberID=M01 TraderNo=T001 ClientID=Z009 ApplyDate=20261221 Leg1ContractID=SR801 Leg2ContractID=SR901 BsFlag=1 Qty=1 TimeStamp=09:32:03
)BOOK";

// The book comes back even if the text did not load; the failed expectation marks the test.
CBook LoadBook() {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(kBook, error)) << error;
    // Orders and trades come back with their exchange, as from a broker front.
    book.m_bAnswerExchange = true;
    return book;
}

}  // namespace

// Empty cells are kept, so the position of a text tells its column: cells A001, empty, G001 give
// "A001||G001".
std::string RowText(const CGridCtrl& grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid.GetColumnCount(); ++c) cells << grid.GetItemText(row, c);
    return cells.join(QLatin1Char('|')).toStdString();
}

// Starts below the fixed rows, so a grid with nothing but its title gives an empty list.
std::vector<std::string> Rows(const CGridCtrl& grid) {
    std::vector<std::string> rows;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) rows.push_back(RowText(grid, r));
    return rows;
}

CQueryFixture::CQueryFixture() : m_Core(LoadBook(), false) {
    m_Store = m_Core.m_Store;
    EXPECT_TRUE(m_Core.Login());
    EXPECT_EQ(m_Core.m_Trader->Ready(), 0);
}

// Members go in reverse order of declaration: the core ends first, while the frame its callbacks
// reach is still installed.
CQueryFixture::~CQueryFixture() = default;

// The fixed '0' after the direction makes this an opening order, which the order detail shows as
// "开仓". The reference is returned even if the request was refused locally, so a later wait on it
// would time out.
std::string CQueryFixture::Place(const char* instrument, char direction, double price, int qty, char hedge) {
    char ref[21];
    CTqxInputOrderField in = coretest::LimitOrder(m_Store->GetNextOrderRef(ref), direction, '0', price, qty);
    coretest::Set(in.InstrumentID, instrument);
    in.CombHedgeFlag[0] = hedge;
    EXPECT_EQ(m_Store->ReqOrderInsert(&in), 0);
    return in.OrderRef;
}

// The trading thread may change the filed order at any moment, hence a copy instead of a pointer.
// When nothing is filed, out stays untouched.
bool CQueryFixture::Order(const std::string& ref, CTqxOrderField& out) {
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    const CTqxOrderField* o = m_Store->FindOrder(ref.c_str(), m_Store->SessionID, m_Store->FrontID);
    if (o == nullptr) return false;
    out = *o;
    return true;
}

bool CQueryFixture::WaitOrder(const std::string& ref, const std::function<bool(const CTqxOrderField&)>& done) {
    return qxtest::WaitUntil([&] {
        CTqxOrderField o;
        // An order not filed yet counts as not done and is polled again. The predicate may run
        // many times, each on a fresh copy and with the order lock already released.
        return Order(ref, o) && done(o);
    });
}

void CQueryFixture::Cancel(const std::string& ref) {
    CTqxOrderField o;
    // Looks once without waiting, so the order must already be filed; callers wait for it first.
    // The failed assertion ends only this function.
    ASSERT_TRUE(Order(ref, o));
    CTqxInputOrderActionField cancel = coretest::CancelOf(o);
    coretest::Set(cancel.InstrumentID, o.InstrumentID);
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(WaitOrder(ref, [](const CTqxOrderField& f) { return f.OrderStatus == '7' || f.OrderStatus == '8'; }));
}

// Counts all trades in the store since login, not just new ones: after two orders with one fill
// each, the count to wait for is 2. A trade is filed before its order is updated, so tests that
// read order volumes need WaitOrder as well.
bool CQueryFixture::WaitTrades(int count) {
    return qxtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        return static_cast<int>(m_Store->m_Trades.size()) >= count;
    });
}

}  // namespace querytest
