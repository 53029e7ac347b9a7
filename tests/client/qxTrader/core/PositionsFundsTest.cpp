// The store's positions and funds: filing, floating profit from the quote snapshot, the list
// operations and the funds notice.

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "CoreDoubles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

// N is deduced from the array, so a caller cannot pass a wrong size and a plain pointer does not
// compile. The limit handed on is N - 1, which keeps the last byte of the field out of the text.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    CopyFixedString<N - 1>(field, text);
}

class PositionsFundsTest : public ::testing::Test {
  protected:
    // The trade side is null because these tests send no orders. The store belongs to m_Owner, so
    // m_Store is a borrowed pointer that must not be deleted here.
    PositionsFundsTest() {
        m_Owner.SetApis(nullptr, std::make_unique<CQuoteApiDouble>());
        m_Store = m_Owner.CreateStore();
    }

    // A non-zero option type sends the record through AddInstrument with cu2401 as its underlying,
    // otherwise it is filed as a future. A failed ASSERT leaves only this helper, and the test
    // that called it runs on.
    void AddInstrument(const char* id, int multiple, char optionType = 0) {
        auto r = std::make_shared<CTqxInstrumentField>();
        Set(r->InstrumentID, id);
        Set(r->ExchangeID, "3");
        r->PriceTick = 1;
        r->VolumeMultiple = multiple;
        r->OptionsType = optionType;
        if (optionType != 0) {
            r->UnderlyingInstrID = "cu2401";
            ASSERT_EQ(m_Store->AddInstrument(r), 0);
        } else {
            ASSERT_EQ(m_Store->AddFutureInstrument(r), 0);
        }
    }
    void Quote(const char* id, double last, double preSettlement) {
        CKTQuot q;
        q.ExchangID = '3';
        Set(q.ContractID, id);
        Set(q.TradeDate, "20240102");
        Set(q.GenTime, "09:30:01");
        q.LastPrice = last;
        // LastClearPrice is the quote's name for what the snapshot calls the previous settlement,
        // the price used when there is no last price.
        q.LastClearPrice = preSettlement;
        ASSERT_EQ(m_Store->OnQuot(&q), 0);
    }
    // Direction '2' is long and '3' is short. Account, instrument, client, direction and hedge
    // flag are what FindInvestorPosition searches by, so two positions that differ in one of them
    // are filed apart.
    static std::shared_ptr<CTqxInvestorPositionField> Position(const char* id, char direction,
                                                               int volume, double price,
                                                               const char* account = "A001") {
        auto p = std::make_shared<CTqxInvestorPositionField>();
        Set(p->InstrumentID, id);
        Set(p->InvestorID, account);
        Set(p->ClientID, "C001");
        p->PosiDirection = direction;
        p->HedgeFlag = '1';
        p->Position = volume;
        p->TodayPosition = volume;
        p->PositionPrice = price;
        // Starting from the position's own price lets a test tell whether the store has put a
        // snapshot price in its place.
        p->LastPrice = price;
        return p;
    }

    CCoreOwner m_Owner;
    CSystemData* m_Store;
};

// The profit is the price difference times volume times multiple: (3010 - 3000) * 2 * 10 = 200 for
// a long, with the sign turned for a short. With the settlement 2990 in place of a missing price,
// a long gives -200 and a short 200.
TEST_F(PositionsFundsTest, FloatingProfitComesFromTheSnapshot) {
    const struct {
        const char* Name;
        char Direction;
        double Last, PreSettlement;
        double ExpectedLast, ExpectedProfit;
    } cases[] = {
        {"long, last price", '2', 3010, 3000, 3010, 200},
        {"long, no last price: previous settlement", '2', 0, 2990, 2990, -200},
        {"short, last price", '3', 3010, 3000, 3010, -200},
        // A broken quote is no price: the profit stays a number.
        {"long, NaN last price: previous settlement", '2', std::numeric_limits<double>::quiet_NaN(),
         2990, 2990, -200},
        {"short, +inf last price: previous settlement", '3',
         std::numeric_limits<double>::infinity(), 2990, 2990, 200},
    };
    AddInstrument("cu2401", 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Quote("cu2401", c.Last, c.PreSettlement);
        // The case name serves as the account, which gives each case a key of its own. With one
        // shared account the second long would meet a key already filed. The names differ within
        // their first eight characters.
        auto p = Position("cu2401", c.Direction, 2, 3000, c.Name);
        ASSERT_EQ(m_Store->UpdateInvestorPosition(p), 0);
        EXPECT_EQ(p->LastPrice, c.ExpectedLast);
        // The exact comparison works because all values are whole numbers, and it also fails on
        // NaN, which equals nothing.
        EXPECT_EQ(p->PositionProfit, c.ExpectedProfit);
    }
    // Nothing here marked the instrument by hand: filing a position for it did.
    EXPECT_TRUE(m_Store->IsInterestInstrument("cu2401"));
}

TEST_F(PositionsFundsTest, APositionOfAnUnknownInstrumentIsFiledWithoutProfit) {
    Quote("zz999", 100, 90);  // a snapshot without an instrument
    // The snapshot offers 100, but without an instrument there is no multiple to value with, so
    // the position keeps its own price of 80.
    auto p = Position("zz999", '2', 2, 80);
    ASSERT_EQ(m_Store->UpdateInvestorPosition(p), 0);
    EXPECT_EQ(m_Store->FindInvestorPosition("A001", "zz999", "C001", '2', '1'), p.get());
    EXPECT_EQ(p->PositionProfit, 0);
    EXPECT_EQ(p->LastPrice, 80);
}

TEST_F(PositionsFundsTest, ASecondPositionOfAKeyIsNotFiled) {
    auto first = Position("cu2401", '2', 2, 3000);
    auto second = Position("cu2401", '2', 7, 3100);
    m_Store->UpdateInvestorPosition(first);
    m_Store->UpdateInvestorPosition(second);
    EXPECT_EQ(m_Store->FindInvestorPosition("A001", "cu2401", "C001", '2', '1'), first.get());
    // The volume stays 2, neither replaced by 7 nor summed to 9. The side without a position
    // reports 0.
    EXPECT_EQ(m_Store->GetPositionVolume("A001", "cu2401", "C001", '2'), 2);
    EXPECT_EQ(m_Store->GetPositionVolume("A001", "cu2401", "C001", '3'), 0);
}

TEST_F(PositionsFundsTest, TheListSkipsClosedPositions) {
    m_Store->UpdateInvestorPosition(Position("a", '2', 0, 1));
    EXPECT_EQ(m_Store->GetPositionCount(), 0);
    EXPECT_EQ(m_Store->GetPositionAt(1), nullptr);
    auto open = Position("b", '2', 3, 1);
    m_Store->UpdateInvestorPosition(open);
    // The closed positions have ids on both sides of the open one, so the list must skip them
    // before it as well as after it.
    m_Store->UpdateInvestorPosition(Position("c", '3', 0, 1));
    EXPECT_EQ(m_Store->GetPositionCount(), 1);
    // Places count from 1 and only over open positions, so "b" is first although "a" was filed
    // earlier. Place 0 and places past the end give null.
    EXPECT_EQ(m_Store->GetPositionAt(1), open.get());
    EXPECT_EQ(m_Store->GetPositionAt(2), nullptr);
    EXPECT_EQ(m_Store->GetPositionAt(0), nullptr);
}

TEST_F(PositionsFundsTest, ClosableVolumesAreTheFreeOnes) {
    CTqxInvestorPositionField p{};
    p.TodayPosition = 5;
    p.TodayFrozen = 2;
    p.YdPosition = 3;
    p.YdFrozen = 3;
    // Both outputs start at -1, so a 0 found later was really written.
    int today = -1, yesterday = -1;
    GetClosableVolume(today, yesterday, &p);
    // Today 5 - 2 = 3 are free, and yesterday 3 - 3 = 0. A null position sets both outputs to 0
    // instead of leaving the old values.
    EXPECT_EQ(today, 3);
    EXPECT_EQ(yesterday, 0);
    GetClosableVolume(today, yesterday, nullptr);
    EXPECT_EQ(today, 0);
    EXPECT_EQ(yesterday, 0);
}

TEST_F(PositionsFundsTest, OptionMarketValueSubtractsLongAndAddsShort) {
    AddInstrument("cu2401", 5);
    AddInstrument("cu2401C", 10, 'C');
    AddInstrument("cu2401P", 10, 'P');
    m_Store->UpdateInvestorPosition(Position("cu2401C", '2', 2, 10));
    m_Store->UpdateInvestorPosition(Position("cu2401P", '3', 1, 5));
    m_Store->UpdateInvestorPosition(Position("cu2401", '2', 9, 100));  // a future: not counted
    m_Store->UpdateInvestorPosition(Position("cu2401P", '3', 4, 5, "A002"));
    // The long call takes off 2 * 10 * 10 = 200 and the short put adds 1 * 5 * 10 = 50, which
    // makes -150. The other account's put would have added 200 more.
    EXPECT_EQ(m_Store->CalcOptionMarketValue("A001"), -150);
    EXPECT_EQ(m_Store->CalcOptionMarketValue("none"), 0);
}

TEST_F(PositionsFundsTest, AFundsNoticeUpdatesTheAccountOfItsMemberAndAccount) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    auto account = std::make_shared<CTqxTradingAccountField>();
    Set(account->BrokerID, "M01");
    Set(account->AccountID, "A001");
    account->Available = 10;
    ASSERT_EQ(m_Store->UpdateTradingAccount(account), 0);
    // A second record with the same member and account is answered with 1 and does not replace the
    // first, so the checks below can go on reading the first object.
    EXPECT_EQ(m_Store->UpdateTradingAccount(std::make_shared<CTqxTradingAccountField>(*account)), 1);

    CKTAccountCap notice;
    Set(notice.MemberID, "M01");
    Set(notice.AccountID, "A001");
    Set(notice.TradeDate, "20240102");
    notice.Avail = 500;
    notice.Balance = 800;
    notice.BuySpecMargin = 1;
    notice.SellHedgeMargin = 2;
    notice.BuySpecFrozenMargin = 10;
    notice.SellHedgeFrozenMargin = 20;
    ASSERT_EQ(m_Store->UpdateAccountCap(&notice), 0);
    EXPECT_EQ(account->Available, 500);
    EXPECT_EQ(account->Balance, 800);
    // The margins 1 + 2 arrive here as 3, the frozen margins 10 + 20 as 30, and CurrMargin is the
    // sum of all four, 33.
    EXPECT_EQ(account->FrozenCommission, 3);
    EXPECT_EQ(account->FrozenMargin, 30);
    EXPECT_EQ(account->CurrMargin, 33);
    EXPECT_STREQ(account->TradingDay, "20240102");
    const CMainFrameDouble::Call counted{"SetFundsCount", 1, 0};
    // The whole list is compared, so two filings and one notice together made exactly one call to
    // the frame.
    EXPECT_EQ(frame.Calls(), std::vector<CMainFrameDouble::Call>{counted});

    // Another account's notice changes nothing.
    Set(notice.AccountID, "A002");
    notice.Avail = 1;
    // The answer is 0 even when no filed account matches, so the return value does not tell
    // whether anything was updated.
    EXPECT_EQ(m_Store->UpdateAccountCap(&notice), 0);
    EXPECT_EQ(account->Available, 500);
}

}  // namespace
