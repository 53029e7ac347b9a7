/*
 * Gives each test its own running front on the loopback address, broker files that point to it,
 * and helpers that work the dialog through its widgets' object names. A test calls WriteFiles
 * before it creates the dialog, then TypeAndLogin, and reads the outcome from StatusOf or
 * FrontSawLogin.
 */
#pragma once
// The login dialogs' fixture: a trading test front, a work folder, the typing of a login and
// the program's log captured.

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <mutex>
#include <string>

#include "FrontBook.h"
#include "LoginTestSupport.h"
#include "TestFront.h"
#include "TradeSession.h"
#include "common/LogCapture.h"
#include "common/WorkFolder.h"

namespace logintest {

using qxtest::CLogCapture;

// Both fields are cleared first, since a remembered user or the password of an earlier try would
// otherwise stay in front of the typed text.
inline void TypeAndLogin(QDialog& dialog, const char* user, const char* password) {
    auto* userID = dialog.findChild<QLineEdit*>(QStringLiteral("userID"));
    auto* secret = dialog.findChild<QLineEdit*>(QStringLiteral("password"));
    auto* login = dialog.findChild<QPushButton*>(QStringLiteral("login"));
    ASSERT_TRUE(userID != nullptr && secret != nullptr && login != nullptr);
    userID->clear();
    TypeText(userID, QString::fromUtf8(user));
    secret->clear();
    TypeText(secret, QString::fromUtf8(password));
    QTest::mouseClick(login, Qt::LeftButton);
}

inline QString StatusOf(QDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("status"))->text();
}

class CLoginFrontFixture : public ::testing::Test {
  protected:
    // Port 0 lets the system pick a free port, which Front() reads back. EXPECT is used because a
    // fatal assertion cannot stand in a constructor.
    CLoginFrontFixture() : m_Front(coretest::TradingBook()) { EXPECT_TRUE(m_Front.Start(0)); }
    ~CLoginFrontFixture() override { m_Front.Stop(); }

    std::string Front() const { return "127.0.0.1:" + std::to_string(m_Front.GetPort()); }
    void WriteFiles(const std::string& folder, const std::string& trading,
                    const std::string& quotes) {
        WriteBrokers(
            folder,
            {{"test", "测试期货", "M01", 'T', "国内期货", {{"本地", {trading}, {quotes}}}}});
    }
    // Searches what the front has received so far, so false means only that no such package has
    // arrived yet.
    bool FrontSawLogin() {
        for (const TReceivedPackage& p : m_Front.GetReceived())
            if (p.Tid() == 17) return true;
        return false;
    }

    TTestAppGuard m_App;
    qxtest::CWorkFolder m_Work{"login"};
    CTestFront m_Front;
};

}  // namespace logintest
