/*
 * Gives dialog tests a logged-in core over a known book and the means to drive widgets and inspect
 * the results. The fixture loads the book, logs in and then empties both fronts' received lists,
 * so that a test counts only its own requests. Tests type and click by object name, then read the
 * decoded requests from a front, the boxes from the answerer and the passwords or messages from
 * the store. The store is read under its own locks because other threads may write to it
 * meanwhile.
 */
#pragma once
// The book, the typing and the logged-in fixture of the trading dialogs' tests (the password
// change, the trading rights, the declarations).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "PaneFixture.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"

namespace tradingtest {

using frametest::CLoggedInCore;
using panetest::CBoxAnswerer;
using namespace std::chrono_literals;

// Trader T001 (account A001 on exchange '3', gold account G001A on exchange '7' with a long
// of 3 Au(T+D) and 45 Ag(T+D)) and trader T002 whose rights the tests switch.
constexpr const char* kBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
trader TraderNo=T002 Pwd=abcdef MemberID=M01
contract ExchangID=3 ContractID=cu2702 VarietyID=cu Unit=5 Tick=10 MaxHand=500 MinHand=1 MarginRate=0.1 Price=50000
contract ExchangID=7 ContractID="Au(T+D)" VarietyID=Au Unit=1000 Tick=0.01 MaxHand=500 MinHand=1 MarginRate=0.1 Price=560
contract ExchangID=7 ContractID="Ag(T+D)" VarietyID=Ag Unit=1 Tick=1 MaxHand=5000 MinHand=1 MarginRate=0.1 Price=7000
tradingcode ExchangID=3 ClientID=C001 AccountID=A001
tradingcode ExchangID=7 ClientID=G001 AccountID=G001A
position ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 ContractID="Au(T+D)" YdBuySpecQty=3 BuySpecQty=3 BuyCanOffsetSpecQty=3
position ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 ContractID="Ag(T+D)" YdBuySpecQty=45 BuySpecQty=45 BuyCanOffsetSpecQty=45
funds ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 Balance=1000000 Avail=1000000
funds ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 Balance=1000000 Avail=1000000
)BOOK";

// EXPECT is used because an ASSERT cannot return from a function with a result. A book that fails
// to load is reported with the parser's text and still returned.
inline CBook Book() {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(kBook, error)) << error;
    book.m_bAnswerExchange = true;  // cancels go by the exchange of the returns
    return book;
}

// Clears the edit and sends single keys, so validators and length limits apply as they do for a
// user; setText would pass some of them by. An empty text just leaves the edit empty.
inline void Type(QWidget* root, const char* name, const QString& text) {
    auto* edit = root->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void Click(QWidget* root, const char* name) {
    auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Decodes the packages of one tid into plain records, in the front's order, so back() is the
// latest. A package with the tid but without the field is skipped. The reference is stripped
// because a vector cannot hold references.
template <class TField>
std::vector<typename std::remove_reference_t<decltype(TField::m_Record)>> Received(const CTestFront& front,
                                                                                   unsigned tid) {
    std::vector<std::remove_reference_t<decltype(TField::m_Record)>> records;
    for (const TReceivedPackage& p : front.GetReceived()) {
        TField field;
        if (p.Tid() == tid && p.GetField(field)) records.push_back(field.m_Record);
    }
    return records;
}

// Counts by tid alone without decoding, and is content with more than n. The result is false when
// 20 seconds pass first.
inline bool WaitReceived(const CTestFront& front, unsigned tid, std::size_t n) {
    return front.WaitForReceived(
        [&](const std::vector<TReceivedPackage>& all) {
            std::size_t count = 0;
            for (const TReceivedPackage& p : all) count += p.Tid() == tid;
            return count >= n;
        },
        20s);
}

// Looks through all boxes seen so far, for tests where the wanted one need not be the first.
inline bool SawBox(const CBoxAnswerer& boxes, const QString& text) {
    for (const panetest::TSeenBox& box : boxes.Seen())
        if (box.Text == text) return true;
    return false;
}

class CLoggedInFixture : public ::testing::Test {
  protected:
    // The login's own packages are dropped from both fronts, otherwise checks for exactly one
    // request would depend on them. EXPECT stands here because ASSERT cannot be used in a
    // constructor.
    CLoggedInFixture() : m_Core(Book(), true) {
        std::filesystem::create_directories("customize");
        EXPECT_TRUE(m_Core.Login());
        m_Core.m_TradeFront.ClearReceived();
        m_Core.m_QuoteFront->ClearReceived();
    }
    int LoginSuccesses() { return CountText("登录交易前置成功"); }
    // The account's password as the store keeps it (a reactor thread may be writing it).
    std::string Stored(bool trading) {
        std::lock_guard<std::mutex> lock(m_Core.m_Store->m_PasswordLock);
        return trading ? m_Core.m_Store->Password : m_Core.m_Store->QuotePassword;
    }
    // Counts messages whose whole text is equal. The store keeps old messages, so callers compare
    // with an earlier count instead of expecting 1.
    int CountText(const char* text) {
        int count = 0;
        std::lock_guard<std::mutex> lock(m_Core.m_Store->m_MsgLock);
        for (const auto& [index, msg] : m_Core.m_Store->m_MsgByIndex) count += std::strcmp(msg->Text, text) == 0;
        return count;
    }

    // Declared before the core, so it is constructed first and destroyed last.
    TTestAppGuard m_App;
    CLoggedInCore m_Core;
};

}  // namespace tradingtest
