// The login dialog against the test front, driven by typing and clicks: the front's refusal,
// a login that reaches the main frame with the store's data, a quote front that is down, and
// a quote publisher that cannot bind.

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
#include "TradeSession.h"
#include "LoginTestSupport.h"
#include "TestFront.h"
#include "common/WorkFolder.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/MarketDataSpiHandler.h"
#include "core/SystemData.h"
#include "login/LoginDialog.h"
#include "platform/DataFolder.h"
#include "shell/qxTrader.h"
#include "ui/GbkText.h"

namespace {

namespace fs = std::filesystem;
using namespace logintest;

// Every line the program logs, from any thread.
class CLogCapture : public google::LogSink {
  public:
    CLogCapture() { google::AddLogSink(this); }
    ~CLogCapture() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*,
              const char* message, size_t length) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Text.append(message, length).append("\n");
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }

  private:
    std::mutex m_Lock;
    std::string m_Text;
};

void TypeAndLogin(QDialog& dialog, const char* user, const char* password) {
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

QString StatusOf(QDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("status"))->text();
}

class LoginDialogGui : public ::testing::Test {
  protected:
    LoginDialogGui() : m_Front(coretest::TradingBook()) { EXPECT_TRUE(m_Front.Start(0)); }
    ~LoginDialogGui() override { m_Front.Stop(); }

    std::string Front() const { return "127.0.0.1:" + std::to_string(m_Front.GetPort()); }
    void WriteFiles(const std::string& folder, const std::string& trading,
                    const std::string& quotes) {
        WriteBrokers(
            folder,
            {{"test", "测试期货", "M01", 'T', "国内期货", {{"本地", {trading}, {quotes}}}}});
    }
    bool FrontSawLogin() {
        for (const TReceivedPackage& p : m_Front.GetReceived())
            if (p.Tid() == 17) return true;
        return false;
    }

    TTestAppGuard m_App;
    qxtest::CWorkFolder m_Work{"login"};
    CTestFront m_Front;
};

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

TEST_F(LoginDialogGui, TheRightPasswordReachesTheMainFrameWithTheStoresData) {
    const std::string data = (m_Work.Path() / "data").string();
    std::string error;
    ASSERT_TRUE(PrepareDataFolder(data, CqxTraderApp::DefaultsFolder(), &error)) << error;
    WriteFiles(data, Front(), Front());

    CLogCapture log;
    std::vector<QString> boxes;
    auto app = std::make_unique<CqxTraderApp>();
    std::unique_ptr<CCoreOwner> owner;
    bool dataReady = false, instrument = false;
    app->Hooks().messageBox = [&](const QString& text) { boxes.push_back(text); };
    app->Hooks().loginDialog = [&] {
        owner = std::make_unique<CCoreOwner>();
        CLoginDialog dialog(*owner);
        QTimer::singleShot(0, &dialog, [&] { TypeAndLogin(dialog, "T001", "secret"); });
        return dialog.exec() == QDialog::Accepted;
    };
    app->Hooks().createMainFrame = [&] {
        dataReady = g_pSystemData != nullptr && g_pSystemData->m_bInitDataReady.load() != 0;
        instrument = g_pSystemData != nullptr && g_pSystemData->GetInstrument("cu2702") != nullptr;
        return new QMainWindow;
    };
    ASSERT_TRUE(app->InitInstance({"qxTrader", "--data", data}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dataReady);
    EXPECT_TRUE(instrument);
    ASSERT_NE(g_pSystemData, nullptr);
    // The typed password stays in the store for the re-logins, and nowhere else.
    EXPECT_STREQ(g_pSystemData->Password, "secret");
    EXPECT_STREQ(g_pSystemData->UserID, "T001");
    EXPECT_EQ(ReadFile(data + "/config.xml").find("secret"), std::string::npos);
    EXPECT_NE(log.Text().find("T001"), std::string::npos);  // the log is captured
    EXPECT_EQ(log.Text().find("secret"), std::string::npos);

    app->ExitInstance();
    delete app->MainWindow();
    owner.reset();
    app.reset();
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
