// The password change and the trading rights over a core logged in to the test fronts
// (trading and quotes) on loopback, driven as a trader drives them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PaneFixture.h"
#include "TradingDialogFixture.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/Options.h"
#include "trading/PasswordModifyDlg.h"
#include "trading/TradeAuthoritySetting.h"
#include "ui/GridCtrl.h"

namespace {

using frametest::CLoggedInCore;
using panetest::CBoxAnswerer;
using namespace std::chrono_literals;
using namespace tradingtest;

// --- Password change ------------------------------------------------------------------------

class PasswordModifyDlgGui : public CLoggedInFixture {
  protected:
    // Types the three passwords and clicks "确定"; the boxes it raises are answered.
    void Change(CPasswordModifyDlg& dialog, const QString& oldPassword, const QString& newPassword,
                const QString& confirm) {
        // Callers create their CBoxAnswerer before calling this, since the click may raise a box,
        // and then pump events with ProcessUntil until the answer is in.
        Type(&dialog, "oldPassword", oldPassword);
        Type(&dialog, "newPassword", newPassword);
        Type(&dialog, "confirmPassword", confirm);
        Click(&dialog, "ok");
    }
};

TEST_F(PasswordModifyDlgGui, ChecksComeBeforeAnythingIsSentAndSixCharactersAreEnough) {
    // The first pair agrees but has five characters, so only the length can refuse it. The second
    // is long enough and differs in the last character, so only the comparison can.
    struct TCase {
        const char* newPassword;
        const char* confirm;
        const char* box;
    } cases[] = {
        {"12345", "12345", "新密码不能少于6个字符"},
        {"123456", "123457", "输入的新密码不一致\r\n请重新输入"},
    };
    // One dialog serves all attempts, which also shows that a refusal leaves it usable.
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    for (const TCase& c : cases) {
        // A new answerer for each case, so front() is the box of this case and not one left from
        // the case before.
        CBoxAnswerer boxes(QMessageBox::Ok);
        Change(dialog, "secret", QString::fromLatin1(c.newPassword), QString::fromLatin1(c.confirm));
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); })) << c.box;
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
    }
    // More than eight characters cannot be typed.
    Type(&dialog, "newPassword", QStringLiteral("1234567890"));
    // Ten keys were sent and the first eight stayed: the edit drops the surplus as it is typed,
    // with no box.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("newPassword"))->text(), QStringLiteral("12345678"));

    // The shortest password allowed, six characters, goes the whole way to the front and back.
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return SawBox(boxes, QStringLiteral("密码修改成功")); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The count covers the entire test, so one request here means the two refused attempts stopped
    // in the dialog.
    const auto sent = Received<CFldTraderPwdUpdReq>(m_Core.m_TradeFront, TID_ReqTraderPwdUpd);
    ASSERT_EQ(sent.size(), 1u);  // the refused ones sent nothing
    EXPECT_STREQ(sent[0].TraderNo, "T001");
    EXPECT_STREQ(sent[0].MemberID, "M01");
    EXPECT_STREQ(sent[0].OldPwd, "secret");
    EXPECT_STREQ(sent[0].NewPwd, "123456");
    EXPECT_EQ(Stored(true), "123456");
}

TEST_F(PasswordModifyDlgGui, TheFrontsRefusalIsShownAndNothingChanges) {
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    CBoxAnswerer boxes(QMessageBox::Ok);
    // The new password passes the dialog's own checks and only the old one is wrong, so the
    // refusal has to come from the front. The store must then keep the password that still works.
    Change(dialog, "wrong1", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("原密码错误"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored(true), "secret");
}

TEST_F(PasswordModifyDlgGui, ASilentFrontGivesTimeOutWithTheButtonsBack) {
    // The front takes the request and gives no answer, so the dialog can only end its wait by
    // itself.
    m_Core.m_TradeFront.SetSilent(true);
    CPasswordModifyDlg dialog(m_Core.m_Store);
    // Small polling figures bring the time-out quickly; they are set before the click that starts
    // the wait.
    dialog.SetPolling(3, 20ms);
    dialog.show();
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("超时"));
    EXPECT_TRUE(dialog.isVisible());
    // The button has to be usable again, or the user could not retry from the dialog that stayed
    // open.
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled());
    EXPECT_EQ(Stored(true), "secret");
}

// An accepted change is the password of the next automatic re-login, also when the answer came
// after the dialog had given up.
TEST_F(PasswordModifyDlgGui, TheReLoginAfterADroppedLineUsesTheNewPassword) {
    // The two rounds share one core. The first changes "secret" to "fresh1" and the second starts
    // from that, which is why the old password is read from the store and not written out.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late answer" : "answer in time");
        const std::string newPassword = late ? "late42" : "fresh1";
        const std::string oldPassword = Stored(true);
        // A late answer: the front holds the change until the dialog has timed out.
        std::mutex gate;
        std::condition_variable opened;
        // In the round with an answer in time the gate is open from the start, and the hook passes
        // straight through.
        bool open = !late;
        // The hook sees every package and holds back only the password change. The wait is bounded
        // at 30 seconds, so a test that fails before opening the gate does not block the front for
        // good.
        m_Core.m_TradeFront.SetReceiveHook([&](const TReceivedPackage& p) {
            if (p.Tid() != TID_ReqTraderPwdUpd) return;
            std::unique_lock<std::mutex> lock(gate);
            opened.wait_for(lock, 30s, [&] { return open; });
        });
        CPasswordModifyDlg dialog(m_Core.m_Store);
        // Only the late round shortens the polling: the dialog must give up while the front still
        // holds the request.
        if (late) dialog.SetPolling(2, 10ms);
        dialog.show();
        CBoxAnswerer boxes(QMessageBox::Ok);
        Change(dialog, QString::fromStdString(oldPassword), QString::fromStdString(newPassword),
               QString::fromStdString(newPassword));
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
        EXPECT_EQ(boxes.Seen().front().Text, late ? QStringLiteral("超时") : QStringLiteral("密码修改成功"));
        {
            // The flag is set under the mutex the hook waits with, so the change cannot fall
            // between its check and its sleep and leave it unnotified.
            std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        opened.notify_all();
        // The line may be dropped only after the store has the new password, otherwise the
        // re-login could still go out with the old one. In the late round this also shows that the
        // answer counts although the dialog has given up.
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Stored(true) == newPassword; }));
        // The hook refers to this round's gate, condition and flag, so it is taken off before they
        // go out of scope.
        m_Core.m_TradeFront.SetReceiveHook(nullptr);

        // The count is taken before the connections close. Taken later, it could already include
        // the re-login and the wait below would not end.
        const int logins = LoginSuccesses();
        // Emptied before the drop, so the logins read below belong to the reconnection.
        m_Core.m_TradeFront.ClearReceived();
        m_Core.m_TradeFront.CloseConnections();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return LoginSuccesses() > logins; }));
        const auto relogins = Received<CFldTraderLoginReq>(m_Core.m_TradeFront, TID_ReqTraderLogin);
        ASSERT_FALSE(relogins.empty());
        // There may be several attempts after a drop, and the latest is compared.
        EXPECT_EQ(std::string(relogins.back().Pwd), newPassword);
    }
}

TEST_F(PasswordModifyDlgGui, TheQuoteAccountGoesThroughTheQuoteFront) {
    // The store's callback may run on a thread other than the test's, so the value is written and
    // read under this lock, and keptNow returns a copy.
    std::mutex keptLock;
    std::string kept;
    m_Core.m_Store->m_QuotePasswordChanged = [&](const std::string& password) {
        std::lock_guard<std::mutex> lock(keptLock);
        kept = password;
    };
    auto keptNow = [&] {
        std::lock_guard<std::mutex> lock(keptLock);
        return kept;
    };
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    // The account is chosen before the passwords are typed; choice 0 stands for the quote account.
    Click(&dialog, "quoteAccount");
    EXPECT_EQ(dialog.AccountChoice(), 0);
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "quote9", "quote9");
    ASSERT_TRUE(ProcessUntil([&] { return SawBox(boxes, QStringLiteral("密码修改成功")); }));
    // The same request type serves both accounts, so only the front that received it tells them
    // apart: one on the quote front and none on the trade front.
    const auto sent = Received<CFldTraderPwdUpdReq>(*m_Core.m_QuoteFront, TID_ReqTraderPwdUpd);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].TraderNo, "T001");
    EXPECT_STREQ(sent[0].NewPwd, "quote9");
    EXPECT_TRUE(Received<CFldTraderPwdUpdReq>(m_Core.m_TradeFront, TID_ReqTraderPwdUpd).empty());
    EXPECT_EQ(Stored(false), "quote9");
    // The trading password started with the same value, "secret", and must not follow the quote
    // one.
    EXPECT_EQ(Stored(true), "secret");
    // The callback is waited for separately, because the success box does not prove that it has
    // already run.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return !keptNow().empty(); }));
    EXPECT_EQ(keptNow(), "quote9");
}

// --- Trading rights -------------------------------------------------------------------------

class TradeAuthoritySettingGui : public CLoggedInFixture {
  protected:
    // Fills in both edits without sending anything. Each is cleared first, so a dialog can be used
    // for several cases in a row.
    void Enter(CTradeAuthoritySetting& dialog, const QString& trader, const QString& password) {
        Type(&dialog, "traderId", trader);
        Type(&dialog, "traderPassword", password);
    }
};

TEST_F(TradeAuthoritySettingGui, BothCommandsReachTheFrontWithTheTrimmedIdAndCloseOnTheAnswer) {
    // The button decides the flag, '0' for disable and '1' for enable. The spaces around the first
    // id must not reach the front, and T009 is not in the book, so the front refuses it.
    struct TCase {
        const char* button;
        char command;
        const char* trader;
        const char* password;
        const char* answer;
    } cases[] = {
        {"disable", '0', "  T002  ", "abcdef", "成功"},
        {"enable", '1', "T002", "abcdef", "成功"},
        // A refusal is shown and closes the dialog all the same.
        {"disable", '0', "T009", "abcdef", "交易员或密码错误"},
    };
    std::size_t sent = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.trader);
        // Any answer closes the dialog, so each case opens its own.
        CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
        dialog.show();
        Enter(dialog, QString::fromLatin1(c.trader), QString::fromLatin1(c.password));
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&dialog, c.button);
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.answer));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QString::fromUtf8(c.answer));
        EXPECT_FALSE(dialog.isVisible());
        const auto commands = Received<CFldLoginCommand>(m_Core.m_TradeFront, TID_ReqLoginCommand);
        // The front's list is not emptied between cases, so the expected size grows 1, 2, 3. The
        // refused T009 counts as well, since it was the front that refused it.
        ASSERT_EQ(commands.size(), ++sent);
        EXPECT_EQ(commands.back().OperatFlag, c.command);
        EXPECT_EQ(std::string(commands.back().TraderNo), QString::fromLatin1(c.trader).trimmed().toStdString());
        EXPECT_STREQ(commands.back().MemberID, "M01");
    }
}

TEST_F(TradeAuthoritySettingGui, IdsAndPasswordsOutsideTheirLengthsAreRefusedAndNothingIsSent) {
    // Each row is one character outside a limit: " T " is one character once trimmed, the long id
    // has 17, and the passwords have 5 and 11.
    struct TCase {
        const char* trader;
        const char* password;
        const char* box;
    } cases[] = {
        {" T ", "abcdef", "交易员号不能小于2位"},
        // Cut to 16 characters it could name another trader.
        {"T0020000000000000", "abcdef", "交易员号不能超过16位"},
        {"T002", "abcde", "交易员密码不能小于6位！"},
        {"T002", "abcdefghijk", "交易员密码不能超过10位！"},
    };
    // The same dialog goes through all the refusals and then sends the good command, so a refusal
    // must not leave it waiting or disabled.
    CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
    dialog.show();
    for (const TCase& c : cases) {
        Enter(dialog, QString::fromLatin1(c.trader), QString::fromLatin1(c.password));
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&dialog, "disable");
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); })) << c.box;
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
    }
    // A good command after them is the only one the front received.
    Enter(dialog, "T002", "abcdef");
    CBoxAnswerer boxes(QMessageBox::Ok);
    Click(&dialog, "enable");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    const auto commands = Received<CFldLoginCommand>(m_Core.m_TradeFront, TID_ReqLoginCommand);
    // No row above reached the front. The flag '1' confirms it further, as the rows used the
    // disable button.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].OperatFlag, '1');
}

// The record's bytes at their limits: a trader id of 16 characters and a password of 10 go
// whole, the broker id is cut to 8, and every text ends in its terminator.
TEST_F(TradeAuthoritySettingGui, TheCommandsTextsFillTheirFieldsToTheirLimits) {
    // Ten characters, two more than the request can carry, so the cut to "M0123456" becomes
    // visible. The fixture's own id is put back once the answer is in.
    coretest::Set(m_Core.m_Store->BrokerID, "M012345678");
    CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
    dialog.show();
    Enter(dialog, "T002000000000001", "abcdefghij");
    CBoxAnswerer boxes(QMessageBox::Ok);
    Click(&dialog, "enable");
    // This trader is not in the book and the text of the answer does not matter here: any box
    // means the request has been handled.
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    coretest::Set(m_Core.m_Store->BrokerID, "M01");
    const auto commands = Received<CFldLoginCommand>(m_Core.m_TradeFront, TID_ReqLoginCommand);
    ASSERT_EQ(commands.size(), 1u);
    const CKTLoginCommand& sent = commands[0];
    EXPECT_EQ(sent.OperatFlag, '1');
    // The whole field is compared, not just the text up to the terminator, so the field sizes of
    // 17, 9 and 11 are checked too. The explicit lengths keep the zero byte in the expected
    // strings.
    EXPECT_EQ(std::string(sent.TraderNo, sizeof sent.TraderNo), std::string("T002000000000001\0", 17));
    EXPECT_EQ(std::string(sent.MemberID, sizeof sent.MemberID), std::string("M0123456\0", 9));
    EXPECT_EQ(std::string(sent.Password, sizeof sent.Password), std::string("abcdefghij\0", 11));
}

TEST_F(TradeAuthoritySettingGui, TheTerminalStaysLiveWhileItWaitsAndATimeOutGivesTheButtonsBack) {
    // Without an answer the dialog stays in its waiting state until the polling runs out, which
    // gives the timer below something to observe.
    m_Core.m_TradeFront.SetSilent(true);
    CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
    dialog.SetPolling(4, 50ms);
    dialog.show();
    Enter(dialog, "T002", "abcdef");
    int ticks = 0;
    int ticksWhileWaiting = 0;
    QTimer other;
    // This runs from the event loop, so it can find the dialog waiting only if the wait lets
    // events through. The button and the label are checked at such moments, as the time-out
    // changes both again.
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        if (dialog.IsWaiting()) {
            ++ticksWhileWaiting;
            EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("disable"))->isEnabled());
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("处理中..."));
        }
    });
    // Five milliseconds against a polling interval of 50, so several ticks fit into one step of
    // the wait.
    other.start(5);
    CBoxAnswerer boxes(QMessageBox::Ok);
    Click(&dialog, "disable");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    // Guards the checks inside the timer: without a tick during the wait they would not have run,
    // and the test would prove nothing about it.
    EXPECT_GT(ticksWhileWaiting, 0);
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("处理超时！"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("处理超时！"));
    // Unlike an answer, which closes the dialog even when it is a refusal, a time-out leaves it
    // open with both buttons enabled for another try.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("disable"))->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("enable"))->isEnabled());
}

}  // namespace
