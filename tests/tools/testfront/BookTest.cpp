// Reading the front's book file.

#include <gtest/gtest.h>

#include <string>

#include "Book.h"

// One text mixes nine kinds of line with a comment, an empty line and a \r\n ending, so the checks
// below also show that these do not stop the load.
TEST(Book, ReadsEveryKindWithCatalogueMemberNames) {
    CBook book;
    std::string error;
    ASSERT_TRUE(
        book.LoadText("# comment\n"
                      "tradingday 20261221\r\n"
                      "clock 10:00:01\n"
                      "\n"
                      "trader TraderNo=T1 Pwd=p MemberID=M1\n"
                      "contract ExchangID=A ContractID=au2612 ContractName=\"黄金 2612\" "
                      "Unit=1000 Tick=0.02 Price=450.5\n"
                      "tradingcode ExchangID=A ClientID=C1 AccountID=A1\n"
                      "client ClientID=C1 ClientName=张三\n"
                      "position ContractID=au2612 BuySpecQty=-3 BuySpecAmt=1.5e3\n"
                      "funds AccountID=A1 Avail=99.5\n"
                      "mktstatus MktID=M Status=2\n",
                      error))
        << error;
    // The line ended in \r\n, so equality here also proves that the carriage return was cut off.
    EXPECT_EQ(book.m_TradingDay, "20261221");
    EXPECT_EQ(book.m_Clock.value_or(""), "10:00:01");
    ASSERT_EQ(book.m_Traders.size(), 1u);
    EXPECT_EQ(book.m_Traders[0].m_MemberID, "M1");
    ASSERT_EQ(book.m_Contracts.size(), 1u);
    EXPECT_EQ(book.m_Contracts[0].m_Record.ExchangID, 'A');
    // The text goes in as UTF-8 and the record holds GBK, two bytes for each Chinese character.
    // The quotes are gone and the blank inside them stays. In this literal the blank also ends the
    // escape \xF0, which would otherwise swallow the digits after it.
    EXPECT_STREQ(book.m_Contracts[0].m_Record.ContractName, "\xBB\xC6\xBD\xF0 2612");  // GBK
    EXPECT_EQ(book.m_Contracts[0].m_Record.Unit, 1000);
    EXPECT_DOUBLE_EQ(book.m_Contracts[0].m_dPrice, 450.5);
    EXPECT_STREQ(book.m_Clients.at(0).ClientName, "\xD5\xC5\xC8\xFD");
    EXPECT_EQ(book.m_Positions.at(0).BuySpecQty, -3);
    EXPECT_DOUBLE_EQ(book.m_Positions.at(0).BuySpecAmt, 1500);
    EXPECT_DOUBLE_EQ(book.m_Funds.at(0).Avail, 99.5);
    // Status=2 lands as the character '2', not the number 2.
    EXPECT_EQ(book.m_MktStatus.at(0).Status, '2');
    EXPECT_STREQ(book.m_TradingCodes.at(0).AccountID, "A1");
}

struct TBadLine {
    const char* name;
    const char* text;
    const char* error;  // the start of the message
};

inline void PrintTo(const TBadLine& k, std::ostream* os) { *os << k.name; }

class BookBadLine : public ::testing::TestWithParam<TBadLine> {};

TEST_P(BookBadLine, IsRefusedWithItsLineNumber) {
    CBook book;
    std::string error;
    EXPECT_FALSE(book.LoadText(std::string("tradingday 20261221\n\n") + GetParam().text, error));
    // rfind from position 0 can match only at the start, so a case may give just the beginning of
    // its message, as IntOverflow does.
    EXPECT_EQ(error.rfind(std::string("line 3: ") + GetParam().error, 0), 0u) << error;
}

// The lengths sit just past the limits, such as 14 characters for an AccountID of at most 13. The
// names become part of the test names, so they must stay unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookBadLine,
    ::testing::Values(
        TBadLine{"UnknownKind", "instrument X=1", "unknown kind instrument"},
        TBadLine{"UnknownMember", "contract ContractID=a Foo=1",
                 "no member Foo in CFldFtrContract"},
        TBadLine{"NotANumber", "contract ContractID=a Unit=12x", "bad number for Unit: 12x"},
        TBadLine{"IntOverflow", "contract ContractID=a Unit=99999999999", "bad number for Unit"},
        TBadLine{"TextTooLong", "tradingcode AccountID=12345678901234",
                 "AccountID is longer than 13"},
        TBadLine{"OneCharacterMember", "client ClientID=C TradeRights=12",
                 "TradeRights is longer than 1"},
        TBadLine{"NoKeyValue", "funds Avail", "expected Member=value"},
        TBadLine{"ContractWithoutId", "contract Unit=1", "contract needs a ContractID"},
        TBadLine{"NegativePrice", "contract ContractID=a Price=-1", "bad Price -1"},
        TBadLine{"TraderWithoutNo", "trader Pwd=x", "trader needs a TraderNo"},
        TBadLine{"UnterminatedQuote", "client ClientName=\"a b", "unterminated quote"},
        TBadLine{"BadTradingDay", "tradingday 2026", "tradingday takes"},
        TBadLine{"BadClock", "clock 9:30", "clock takes"},
        TBadLine{"NotUtf8", "client ClientName=\xff\xfe", "text of ClientName is not valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no line read, the message carries no line number and names the path instead.
TEST(Book, MissingFileIsAnError) {
    CBook book;
    std::string error;
    EXPECT_FALSE(book.LoadFile("no/such/book.txt", error));
    EXPECT_EQ(error, "cannot open no/such/book.txt");
}
