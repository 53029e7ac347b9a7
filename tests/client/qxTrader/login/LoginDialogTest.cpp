// The login dialog against the test front, driven by typing and clicks: the front's refusal,
// a quote front that is down, and a quote publisher that cannot bind.

#include <glog/logging.h>
#include <gtest/gtest.h>
#include <zmq.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "FrontBook.h"
#include "LoginDialogFixture.h"
#include "LoginTestSupport.h"
#include "TestFront.h"
#include "TradeSession.h"
#include "common/WorkFolder.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/MarketDataSpiHandler.h"
#include "core/SystemData.h"
#include "login/LoginDialog.h"
#include "platform/DataFolder.h"
#include "ui/GbkText.h"

namespace {

namespace fs = std::filesystem;
using namespace logintest;

class LoginDialogGui : public CLoginFrontFixture {};

TEST_F(LoginDialogGui, AWrongPasswordShowsTheRefusalAndTheNextTryLogsIn) {
    WriteFiles(".", Front(), Front());
    CCoreOwner owner;
    CBoxRecorder boxes;
    {
        CLoginDialog dialog(owner);
        dialog.show();
        ASSERT_TRUE(dialog.IsInitialised());
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("password"))->echoMode(),
                  QLineEdit::Password);

        QTest::mouseClick(dialog.findChild<QCheckBox*>(QStringLiteral("saveLogin")), Qt::LeftButton,
                          {}, QPoint(8, 8));
        TypeAndLogin(dialog, "T001", "wrong-1");
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.texts.empty(); }));
        EXPECT_TRUE(boxes.texts[0].contains(FromGbk(FrontTexts().m_BadLogin)))
            << boxes.texts[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.IsLoggingIn());
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("login"))->isEnabled());

        // The whole sequence again, with the right password.
        TypeAndLogin(dialog, "T001", "secret");
        ASSERT_TRUE(ProcessUntil([&] { return dialog.result() == QDialog::Accepted; }));
        EXPECT_EQ(boxes.texts.size(), 1U);
        EXPECT_EQ(dialog.findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 70);
        EXPECT_TRUE(StatusOf(dialog).endsWith(QStringLiteral(",开始查询基础数据...")))
            << StatusOf(dialog).toStdString();
    }
    // The next start remembers the broker's user, and the core objects are made only once.
    CSystemData* const store = g_pSystemData;
    {
        CLoginDialog again(owner);
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("userID"))->text(),
                  QStringLiteral("T001"));
        EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("saveLogin"))->isChecked());
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("password"))->text(), QString());
        EXPECT_EQ(g_pSystemData, store);
    }
    owner.Teardown();
}

TEST_F(LoginDialogGui, AQuoteFrontThatIsDownEndsTheAttemptWithTheTimeOut) {
    WriteFiles(".", Front(), "127.0.0.1:" + std::to_string(ClosedPort()));
    CCoreOwner owner;
    CBoxRecorder boxes;
    {
        CLoginDialog dialog(owner);
        dialog.show();
        TypeAndLogin(dialog, "T001", "secret");
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.texts.empty(); }));
        EXPECT_EQ(boxes.texts[0], QStringLiteral("用户连接行情前置超时"));
        EXPECT_EQ(StatusOf(dialog), QStringLiteral("用户连接行情前置超时"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(FrontSawLogin());  // the trading login never started
    }
    owner.Teardown();
}

TEST_F(LoginDialogGui, AQuotePublisherThatCannotBindEndsTheLoginWithAMessage) {
    WriteFiles(".", Front(), Front());
    CCoreOwner owner;
    // Another socket holds the endpoint, so the store's publisher cannot bind.
    // Closed on every way out, or the context could not be terminated.
    std::unique_ptr<void, int (*)(void*)> holder(zmq_socket(g_pZmqContext, ZMQ_PUB), zmq_close);
    ASSERT_EQ(zmq_bind(holder.get(), kMarketDataEndpoint), 0);
    CBoxRecorder boxes;
    {
        CLoginDialog dialog(owner);
        dialog.show();
        TypeAndLogin(dialog, "T001", "secret");
        ASSERT_EQ(boxes.texts.size(), 1U);
        EXPECT_EQ(boxes.texts[0], QStringLiteral("行情发布端点绑定失败，无法接收行情，登录终止"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.IsLoggingIn());
    }
    EXPECT_FALSE(FrontSawLogin());
    holder.reset();
    owner.Teardown();
}

}  // namespace
