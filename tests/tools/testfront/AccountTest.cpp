// What trades do to the front's book, over real loopback sockets: positions
// by direction with yesterday's and today's volumes, the close-today rule,
// frozen volumes of resting closes, funds after each fill, cancel-all, and
// the position and funds query answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontTestUtil.h"

using namespace fronttest;

namespace {

// Account A002: yesterday long 3 cu2701 at 69000 on exchange 3 (closes
// today's volume only with the close-today flag) and short 3 m2705 at 3100
// on exchange 1 (no such rule); funds that agree with those margins.
const char kMarket[] = R"(
contract ExchangID=3 ContractID=cu2701 Unit=5 Tick=10 Price=70000 MarginRate=0.1 CommissionRate=0.0001
contract ExchangID=1 ContractID=m2705 Unit=10 Tick=1 Price=3000 MarginRate=0.08 CommissionRate=0.0002
tradingcode ExchangID=3 ClientID=C002 AccountID=A002
position ExchangID=3 AccountID=A002 ClientID=C002 ContractID=cu2701 YdBuySpecQty=3 BuySpecQty=3 BuySpecAmt=1035000 BuySpecMargin=103500
position ExchangID=1 AccountID=A002 ClientID=C002 ContractID=m2705 YdSellSpecQty=3 SellSpecQty=3 SellSpecAmt=93000 SellSpecMargin=7440
funds AccountID=A002 ClientID=C002 MemberID=M1 Balance=1000000 Avail=889060 BuySpecMargin=103500 SellSpecMargin=7440
)";

// EoFlag: '1' open, '2' close, '3' close today, '4' close yesterday.
CFldOrder Order(const char* contract, char exchange, char bs, char eo, double price, int qty,
                const char* local) {
    CFldOrder f = OrderReq(contract, bs, price, qty, local);
    f.m_Record.ExchangID = exchange;
    Put(f.m_Record.AccountID, "A002");
    Put(f.m_Record.ClientID, "C002");
    f.m_Record.EoFlag = eo;
    return f;
}

using TKinds = std::vector<std::pair<unsigned int, unsigned short>>;  // (tid, series)

// What an order gives: a fill, a resting close, a resting open, a refusal;
// and the cancel of a resting close.
const TKinds kFilled = {{82, 1}, {82, 3}, {83, 3}, {99, 3}, {83, 3}, {627, 3}, {643, 1}};
const TKinds kRestingClose = {{82, 1}, {82, 3}, {83, 3}, {627, 3}};
const TKinds kRestingOpen = {{82, 1}, {82, 3}, {83, 3}};
const TKinds kRefused = {{82, 1}, {82, 3}};
const TKinds kCancelledClose = {{114, 1}, {114, 3}, {83, 3}, {627, 3}};

// The record of the last package of the tid.
template <class TField>
decltype(TField::m_Record) Last(const std::vector<TReceivedPackage>& got, unsigned int tid) {
    TField f;
    for (const auto& p : got)
        if (p.Tid() == tid) {
            EXPECT_TRUE(p.GetField(f));
        }
    return f.m_Record;
}

class AccountIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Front = StartFront(kMarket);
        ASSERT_TRUE(m_Client.Connect(m_Front->GetPort()));
        ASSERT_EQ(Login(m_Client, "T1", "pw1"), 0);
        // The private flow only: no quotes come between the notices.
        CFldDissemination d;
        d.m_Record.SeqSeries = 3;
        d.m_Record.StorageSeqNo = 0;
        ASSERT_TRUE(m_Client.SendPackage(49, ++m_nSeq, 0, {&d}));
    }

    // Sends the request and reads what it gives, which must be of these kinds.
    std::vector<TReceivedPackage> Send(unsigned int tid, const CFldBase& request,
                                       const TKinds& want) {
        const int seq = ++m_nSeq;
        EXPECT_TRUE(m_Client.SendPackage(tid, seq, seq, {&request}, 'A'));
        std::vector<TReceivedPackage> got;
        ReadSeen(m_Client, want.size(), &got);
        TKinds kinds;
        for (const auto& p : got) kinds.emplace_back(p.Tid(), p.Series());
        EXPECT_EQ(kinds, want) << "request " << tid;
        return got;
    }

    // Opens long 2 cu2701 at 70000 and short 2 m2705 at 3000; both trade.
    void OpenToday() {
        Send(81, Order("cu2701", '3', '1', '1', 70000, 2, "O1"), kFilled);
        Send(81, Order("m2705", '1', '3', '1', 3000, 2, "O2"), kFilled);
    }

    // A query answer's records of one kind.
    template <class TField>
    std::vector<decltype(TField::m_Record)> Query(unsigned int tid, const CFldBase& request) {
        const int seq = ++m_nSeq;
        EXPECT_TRUE(m_Client.SendPackage(tid, seq, seq, {&request}));
        TReceivedPackage p;
        EXPECT_TRUE(m_Client.ReadPackage(p));
        EXPECT_EQ(p.Tid(), tid + 1);
        std::vector<decltype(TField::m_Record)> out;
        TField f;
        for (int i = 0; p.GetField(f, i); ++i) out.push_back(f.m_Record);
        return out;
    }

    CKTCltPosi QueryPosition(const char* contract) {
        CFldCltPosiQryReq q;
        Put(q.m_Record.AccountID, "A002");
        Put(q.m_Record.ContractID, contract);
        auto list = Query<CFldCltPosi>(673, q);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? CKTCltPosi() : list[0];
    }

    std::unique_ptr<CTestFront> m_Front;
    RawClient m_Client;
    int m_nSeq = 1;
};

// Encoded as the wire carries them: two records are the same when these are.
template <class TField>
std::string Bytes(const decltype(TField::m_Record)& r) {
    TField f;
    f.m_Record = r;
    std::string out(f.GetFieldDesc()->m_nStreamSize, '\0');
    TFieldDesc::StructToStream(f.GetFieldDesc(), f.GetRecord(), out.data());
    return out;
}

// A resting close after OpenToday (3 of yesterday's and 2 of today's volume
// on each side): accepted with what it freezes, or refused.
struct TCloseCase {
    const char* name;
    const char* contract;
    char exchange;
    char eoFlag;
    int qty;
    bool accepted;
    int frozenToday;
    int frozenYd;
};

inline void PrintTo(const TCloseCase& k, std::ostream* os) { *os << k.name; }

class CloseRuleIntegration : public AccountIntegration,
                             public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(CloseRuleIntegration, FreezesWhatItClosesOrIsRefused) {
    const TCloseCase& k = GetParam();
    OpenToday();
    // cu2701 is held long: a sell above the market closes it and rests; m2705
    // is held short: a buy below the market.
    const bool cu = k.exchange == '3';
    CFldOrder close =
        Order(k.contract, k.exchange, cu ? '3' : '1', k.eoFlag, cu ? 80000 : 2000, k.qty, "C1");
    auto got = Send(81, close, k.accepted ? kRestingClose : kRefused);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ErrCodeOf(got[0]), k.accepted ? 0 : kErrNoPosition);
    EXPECT_EQ(ErrCodeOf(got[1]), k.accepted ? 0 : kErrNoPosition);

    auto frozen = [&](const CKTCltPosi& p) {
        return cu ? std::vector<int>{p.BuyFroSpecQty, p.YdBuyFroSpecQty, p.BuyCanOffsetSpecQty,
                                     p.BuySpecQty}
                  : std::vector<int>{p.SellFroSpecQty, p.YdSellFroSpecQty, p.SellCanOffsetSpecQty,
                                     p.SellSpecQty};
    };
    const std::vector<int> none = {0, 0, 5, 5};
    const std::vector<int> want = {k.frozenToday, k.frozenYd, 5 - k.frozenToday - k.frozenYd, 5};
    if (k.accepted) {
        EXPECT_EQ(frozen(Last<CFldCltPosi>(got, 627)), want) << "the notice";
    }
    EXPECT_EQ(frozen(QueryPosition(k.contract)), k.accepted ? want : none) << "the answer";
    if (!k.accepted) return;

    // The cancel gives the volume back.
    CFldOrderAction cancel;
    cancel.m_Record.ExchangID = k.exchange;
    Put(cancel.m_Record.LocalOrderNo, "C1");
    got = Send(113, cancel, kCancelledClose);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(frozen(Last<CFldCltPosi>(got, 627)), none);
    EXPECT_EQ(frozen(QueryPosition(k.contract)), none);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRuleIntegration,
    ::testing::Values(
        // Exchange 3: today's volume only with the close-today flag.
        TCloseCase{"CloseToday", "cu2701", '3', '3', 2, true, 2, 0},
        TCloseCase{"CloseTodayBeyondToday", "cu2701", '3', '3', 3, false, 0, 0},
        TCloseCase{"CloseYesterday", "cu2701", '3', '4', 3, true, 0, 3},
        TCloseCase{"CloseYesterdayBeyondYesterday", "cu2701", '3', '4', 4, false, 0, 0},
        TCloseCase{"PlainCloseTakesYesterday", "cu2701", '3', '2', 3, true, 0, 3},
        TCloseCase{"PlainCloseOfTodaysVolumeRefused", "cu2701", '3', '2', 4, false, 0, 0},
        // Exchange 1: any close, yesterday's volume first.
        TCloseCase{"PlainCloseOfBoth", "m2705", '1', '2', 5, true, 2, 3},
        TCloseCase{"CloseTodayFlagTakesYesterdayFirst", "m2705", '1', '3', 4, true, 1, 3},
        TCloseCase{"PlainCloseBeyondThePosition", "m2705", '1', '2', 6, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountIntegration, CloseWithoutAPositionIsRefusedAndFilesNone) {
    auto got = Send(81, Order("ag2612", 'A', '3', '2', 10, 1, "C1"), kRefused);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ErrCodeOf(got[0]), kErrNoPosition);
    CFldCltPosiQryReq q;
    Put(q.m_Record.ContractID, "ag2612");
    EXPECT_TRUE(Query<CFldCltPosi>(673, q).empty());
}

TEST_F(AccountIntegration, EachFillBooksThePositionAndTheFunds) {
    OpenToday();
    // Opens: cu 2 x 70000 x 5 = 700000 (margin 70000, commission 70);
    // m 2 x 3000 x 10 = 60000 (margin 4800, commission 12).
    CFldAccountCapQryReq fq;
    Put(fq.m_Record.AccountID, "A002");
    std::vector<CKTAccountCap> funds = Query<CFldAccountCap>(689, fq);
    ASSERT_EQ(funds.size(), 1u);
    EXPECT_DOUBLE_EQ(funds[0].Premium, 82);
    EXPECT_DOUBLE_EQ(funds[0].BuySpecMargin, 173500);
    EXPECT_DOUBLE_EQ(funds[0].SellSpecMargin, 12240);
    EXPECT_DOUBLE_EQ(funds[0].OffsetProfit, 0);
    EXPECT_DOUBLE_EQ(funds[0].Balance, 999918);
    EXPECT_DOUBLE_EQ(funds[0].Avail, 889060 - 82 - 70000 - 4800);

    // Close 1 of today's at 71000: 355000 against today's 350000 opened.
    m_Front->SetPrice("cu2701", 71000);
    auto got = Send(81, Order("cu2701", '3', '3', '3', 71000, 1, "C1"), kFilled);
    ASSERT_FALSE(HasFatalFailure());
    CKTCltPosi p = Last<CFldCltPosi>(got, 627);
    EXPECT_EQ(p.BuyOffsetSpecQty, 1);
    EXPECT_EQ(p.YdBuyOffsetSpecQty, 0);
    EXPECT_EQ(p.BuySpecQty, 4);
    EXPECT_DOUBLE_EQ(p.BuySpecMargin, 173500 - 34700);  // a fifth of the margin
    CKTAccountCap f = Last<CFldAccountCap>(got, 643);
    EXPECT_DOUBLE_EQ(f.OffsetProfit, 5000);
    EXPECT_DOUBLE_EQ(f.Premium, 82 + 35.5);
    EXPECT_DOUBLE_EQ(f.Avail, 814178 + 5000 - 35.5 + 34700);

    // Close 2 of yesterday's at 70500: 705000 against 2/3 of 1035000.
    m_Front->SetPrice("cu2701", 70500);
    got = Send(81, Order("cu2701", '3', '3', '4', 70500, 2, "C2"), kFilled);
    ASSERT_FALSE(HasFatalFailure());
    CKTMatch trade = Last<CFldMatch>(got, 99);
    EXPECT_EQ(trade.Qty, 2);
    EXPECT_EQ(trade.EoFlag, '4');
    p = Last<CFldCltPosi>(got, 627);
    EXPECT_EQ(p.YdBuySpecQty, 3) << "yesterday's volume as the day began";
    EXPECT_EQ(p.YdBuyOffsetSpecQty, 2);
    EXPECT_EQ(p.BuyOpenSpecQty, 2);
    EXPECT_EQ(p.BuyOffsetSpecQty, 1);
    EXPECT_EQ(p.BuySpecQty, 2);
    EXPECT_EQ(p.BuyCanOffsetSpecQty, 2);
    EXPECT_DOUBLE_EQ(p.BuySpecAmt, 345000 + 350000);
    EXPECT_DOUBLE_EQ(p.BuyOffsetSpecAmt, 355000 + 705000);
    EXPECT_DOUBLE_EQ(p.BuySpecMargin, 69400);
    EXPECT_DOUBLE_EQ(p.LastPrice, 70500);
    EXPECT_DOUBLE_EQ(p.FloatingProfit, 70500 * 2 * 5 - 695000);
    f = Last<CFldAccountCap>(got, 643);
    EXPECT_DOUBLE_EQ(f.OffsetProfit, 20000);
    EXPECT_DOUBLE_EQ(f.Premium, 188);
    EXPECT_DOUBLE_EQ(f.Balance, 1000000 - 188 + 20000);
    EXPECT_DOUBLE_EQ(f.BuySpecMargin, 69400);
    EXPECT_DOUBLE_EQ(f.SellSpecMargin, 12240);
    EXPECT_DOUBLE_EQ(f.Avail, 938172);
    // cu 10000 up; m short 5 held at 153000, now 150000: 3000 up.
    EXPECT_DOUBLE_EQ(f.FloatingProfit, 13000);

    // The query answers say what the notices said.
    EXPECT_EQ(Bytes<CFldCltPosi>(QueryPosition("cu2701")), Bytes<CFldCltPosi>(p));
    funds = Query<CFldAccountCap>(689, fq);
    ASSERT_EQ(funds.size(), 1u);
    EXPECT_EQ(Bytes<CFldAccountCap>(funds[0]), Bytes<CFldAccountCap>(f));

    // Closing the short: a buy at 3000 of all five, yesterday's first.
    got = Send(81, Order("m2705", '1', '1', '2', 3000, 5, "C3"), kFilled);
    ASSERT_FALSE(HasFatalFailure());
    p = Last<CFldCltPosi>(got, 627);
    EXPECT_EQ(p.SellSpecQty, 0);
    EXPECT_EQ(p.YdSellOffsetSpecQty, 3);
    EXPECT_EQ(p.SellOffsetSpecQty, 2);
    EXPECT_DOUBLE_EQ(p.SellSpecMargin, 0);
    EXPECT_DOUBLE_EQ(p.SellSpecAmt, 0);
    f = Last<CFldAccountCap>(got, 643);
    // 153000 sold, bought back at 150000; commission 150000 x 0.0002 = 30.
    EXPECT_DOUBLE_EQ(f.OffsetProfit, 23000);
    EXPECT_DOUBLE_EQ(f.Premium, 218);
    EXPECT_DOUBLE_EQ(f.SellSpecMargin, 0);
    EXPECT_DOUBLE_EQ(f.Avail, 938172 + 3000 - 30 + 12240);
}

TEST_F(AccountIntegration, RateQueriesAnswerTheBooksRates) {
    CFldReqInstrumentMarginRate mq;
    Put(mq.m_Record.AccountID, "A002");
    Put(mq.m_Record.ContractID, "cu2701");
    mq.m_Record.ShFlag = '1';
    const auto margins = Query<CFldRspInstrumentMarginRate>(1073, mq);
    ASSERT_EQ(margins.size(), 1u);
    EXPECT_STREQ(margins[0].AccountID, "A002");
    EXPECT_EQ(margins[0].ExchangID, '3');
    EXPECT_DOUBLE_EQ(margins[0].LongMarginRatioByMoney, 0.1);
    EXPECT_DOUBLE_EQ(margins[0].ShortMarginRatioByMoney, 0.1);

    CFldReqInstrumentCommissionRate cq;
    Put(cq.m_Record.AccountID, "A002");
    const auto all = Query<CFldRspInstrumentCommissionRate>(1089, cq);
    ASSERT_EQ(all.size(), 4u) << "every book instrument";
    EXPECT_STREQ(all[3].ContractID, "m2705");
    EXPECT_DOUBLE_EQ(all[3].OpenRatioByMoney, 0.0002);
    EXPECT_DOUBLE_EQ(all[3].CloseTodayRatioByMoney, 0.0002);
    EXPECT_DOUBLE_EQ(all[0].OpenRatioByMoney, 0) << "au2612 has no rate in the book";
}

TEST_F(AccountIntegration, CancelAllCancelsEveryRestingOrderOfTheTrader) {
    // Another trader's resting order stays.
    RawClient other;
    ASSERT_TRUE(other.Connect(m_Front->GetPort()));
    ASSERT_EQ(Login(other, "T2", "pw2"), 0);
    CFldOrder theirs = OrderReq("ag2612", '1', 10, 1, "X1");
    ASSERT_TRUE(other.SendPackage(81, 2, 2, {&theirs}, 'A'));
    TReceivedPackage answer;
    ASSERT_TRUE(other.ReadPackage(answer));
    EXPECT_EQ(ErrCodeOf(answer), 0);

    Send(81, Order("cu2701", '3', '3', '4', 80000, 2, "R1"), kRestingClose);
    Send(81, Order("cu2701", '3', '1', '1', 60000, 1, "R2"), kRestingOpen);
    Send(81, Order("m2705", '1', '1', '1', 2000, 1, "R3"), kRestingOpen);
    EXPECT_EQ(QueryPosition("cu2701").YdBuyFroSpecQty, 2);

    // Exchange 1's only; there is no answer, only notices.
    CFldCancelAllOrders all;
    all.m_Record.ExchangID = '1';
    auto got = Send(7985, all, {{83, 3}});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_STREQ(Last<CFldOrderStatus>(got, 83).LocalOrderNo, "R3");
    EXPECT_EQ(Last<CFldOrderStatus>(got, 83).OrderStatus, kStatusCancelled);

    // Then every other one; the close gives its frozen volume back.
    all.m_Record.ExchangID = 0;
    got = Send(7985, all, {{83, 3}, {627, 3}, {83, 3}});
    ASSERT_FALSE(HasFatalFailure());
    CFldOrderStatus s;
    ASSERT_TRUE(got[0].GetField(s));
    EXPECT_STREQ(s.m_Record.LocalOrderNo, "R1");
    EXPECT_STREQ(s.m_Record.CancelTraderNo, "T1");
    ASSERT_TRUE(got[2].GetField(s));
    EXPECT_STREQ(s.m_Record.LocalOrderNo, "R2");
    EXPECT_EQ(Last<CFldCltPosi>(got, 627).YdBuyFroSpecQty, 0);
    EXPECT_EQ(Last<CFldCltPosi>(got, 627).BuyCanOffsetSpecQty, 3);

    CFldOrderQryReq none;
    std::vector<CKTOrderStatus> mine = Query<CFldOrderStatus>(289, none);
    ASSERT_EQ(mine.size(), 3u);
    for (const auto& o : mine) EXPECT_EQ(o.OrderStatus, kStatusCancelled) << o.LocalOrderNo;

    // Nothing rests now: a cancel-all gives nothing; the next answer is the query's.
    const int seq = ++m_nSeq;
    ASSERT_TRUE(m_Client.SendPackage(7985, seq, seq, {&all}));
    EXPECT_EQ(QueryPosition("cu2701").YdBuyFroSpecQty, 0);

    CFldOrderQryReq query;
    ASSERT_TRUE(other.SendPackage(289, 3, 3, {&query}));
    ASSERT_TRUE(other.ReadPackage(answer));
    ASSERT_EQ(answer.Tid(), 290u);
    ASSERT_TRUE(answer.GetField(s));
    EXPECT_EQ(s.m_Record.OrderStatus, kStatusQueued) << "another trader's order is not touched";
}

}  // namespace
