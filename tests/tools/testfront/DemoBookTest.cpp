// The demo book is a small market: futures of two exchanges (one with the
// close-today rule), an option chain on one future, gold deferred delivery,
// every price able to walk; and the front answers it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "AccountBook.h"
#include "FrontTestUtil.h"

using namespace fronttest;

namespace {

// Every record of a list answer, over as many packages as it takes.
template <class TField>
std::vector<decltype(TField::m_Record)> ReadList(RawClient& c, unsigned int tid) {
    std::vector<decltype(TField::m_Record)> out;
    TReceivedPackage p;
    do {
        if (!c.ReadPackage(p) || p.Tid() != tid) {
            ADD_FAILURE() << "no answer " << tid;
            return out;
        }
        TField f;
        for (int i = 0; p.GetField(f, i); ++i) out.push_back(f.m_Record);
    } while (p.Chain() != 'S' && p.Chain() != 'L');
    return out;
}

}  // namespace

TEST(DemoBookIntegration, IsASmallMarketTheFrontAnswers) {
    CBook book;
    std::string error;
    ASSERT_TRUE(book.LoadFile(QX_DEMO_BOOK, error)) << error;

    std::map<char, int> futuresOf;  // exchange -> futures
    std::map<std::string, std::set<double>> calls, puts;
    int gold = 0;
    for (const TBookContract& k : book.m_Contracts) {
        const CKTFtrContract& r = k.m_Record;
        SCOPED_TRACE(r.ContractID);
        EXPECT_GT(k.m_dPrice, 0) << "a price to walk from";
        EXPECT_GT(r.Tick, 0);
        EXPECT_GT(r.Unit, 0);
        EXPECT_GT(r.MarginRate, 0);
        EXPECT_GT(k.m_dCommissionRate, 0);
        if (r.CpFlag == 'C') calls[r.SeriesID].insert(r.StrikePrice);
        if (r.CpFlag == 'P') puts[r.SeriesID].insert(r.StrikePrice);
        if (r.CpFlag == 0 && r.ExchangID != '7') ++futuresOf[r.ExchangID];
        if (r.ExchangID == '7') ++gold;
    }
    ASSERT_EQ(futuresOf.size(), 2u);
    EXPECT_TRUE(CAccountBook::IsCloseTodayExchange(futuresOf.begin()->first) !=
                CAccountBook::IsCloseTodayExchange(futuresOf.rbegin()->first));
    for (const auto& [exchange, n] : futuresOf) EXPECT_GE(n, 2) << exchange;
    ASSERT_EQ(calls.size(), 1u);
    const std::string underlying = calls.begin()->first;
    EXPECT_NE(book.FindContract(underlying), nullptr) << "the chain is on a book future";
    EXPECT_GE(calls[underlying].size(), 5u);
    EXPECT_EQ(puts[underlying], calls[underlying]);
    EXPECT_EQ(gold, 1);
    ASSERT_EQ(book.m_Traders.size(), 1u);
    const std::string trader = book.m_Traders[0].m_TraderNo, pwd = book.m_Traders[0].m_Pwd;
    const size_t contracts = book.m_Contracts.size();

    CTestFront front(std::move(book));
    ASSERT_TRUE(front.Start(0, &error)) << error;
    RawClient c;
    ASSERT_TRUE(c.Connect(front.GetPort()));
    ASSERT_EQ(Login(c, trader.c_str(), pwd.c_str()), 0);

    // Every instrument in the futures answer, the options also in the option answer.
    CFldContractQryReq all;
    ASSERT_TRUE(c.SendPackage(225, 2, 1, {&all}));
    EXPECT_EQ(ReadList<CFldFtrContract>(c, 226).size(), contracts);
    ASSERT_TRUE(c.SendPackage(257, 3, 2, {&all}));
    std::set<double> strikes;
    const auto options = ReadList<CFldOptContract>(c, 258);
    for (const CKTOptContract& o : options) {
        EXPECT_STREQ(o.SeriesID, underlying.c_str());
        EXPECT_TRUE(o.CpFlag == 'C' || o.CpFlag == 'P');
        EXPECT_GT(o.Unit, 0);
        strikes.insert(o.StrikePrice);
    }
    EXPECT_EQ(options.size(), 2 * strikes.size());
    EXPECT_EQ(strikes, calls[underlying]);

    // The book's funds agree with its positions' margins.
    CFldAccountCapQryReq fq;
    ASSERT_TRUE(c.SendPackage(689, 4, 3, {&fq}));
    const auto funds = ReadList<CFldAccountCap>(c, 690);
    EXPECT_EQ(funds.size(), 2u);
    for (const CKTAccountCap& f : funds) {
        EXPECT_DOUBLE_EQ(f.Avail, f.Balance - f.BuySpecMargin - f.SellSpecMargin -
                                      f.BuyHedgeMargin - f.SellHedgeMargin)
            << f.AccountID;
    }
}

// The terminal sends no exchange with an order; the front answers with the contract's, so a
// close of a book position finds it. The book's "echoexchange" keeps the order as sent.
TEST(DemoBookIntegration, AClosingOrderOfABookPositionIsAcceptedWithTheContractsExchange) {
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "echoexchange" : "default");
        CBook book;
        std::string error;
        ASSERT_TRUE(book.LoadFile(QX_DEMO_BOOK, error)) << error;
        if (echo) {
            ASSERT_TRUE(book.LoadText("echoexchange\n", error)) << error;
        }
        CTestFront front(std::move(book));
        ASSERT_TRUE(front.Start(0, &error)) << error;
        RawClient c;
        ASSERT_TRUE(c.Connect(front.GetPort()));
        ASSERT_EQ(Login(c, "demo", "demo123"), 0);

        // Buy to close 2 of the 5 short m2705 held since yesterday.
        CFldOrder close = OrderReq("m2705", '1', 2950, 2);
        CKTOrder& o = close.m_Record;
        o.ExchangID = '\0';
        Put(o.AccountID, "A0001");
        Put(o.ClientID, "C0001");
        Put(o.MemberID, "0001");
        Put(o.TraderNo, "demo");
        o.EoFlag = '2';
        ASSERT_TRUE(c.SendPackage(81, 2, 2, {&close}, 'A'));
        TReceivedPackage p;
        ASSERT_TRUE(c.ReadPackage(p));
        ASSERT_EQ(p.Tid(), 82u);
        CFldOrder answer;
        ASSERT_TRUE(p.GetField(answer));
        if (echo) {
            EXPECT_EQ(ErrCodeOf(p), kErrNoPosition);
            EXPECT_EQ(answer.m_Record.ExchangID, '\0');
        } else {
            EXPECT_EQ(ErrCodeOf(p), 0);
            EXPECT_EQ(answer.m_Record.ExchangID, '1');
        }
    }
}
