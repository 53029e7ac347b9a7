// The program started as a trader starts it: the login dialog typed into, the application
// going on to its main frame with the store's data, the password kept nowhere but the store.

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "LoginDialogFixture.h"
#include "LoginTestSupport.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/SystemData.h"
#include "login/LoginDialog.h"
#include "platform/DataFolder.h"
#include "shell/qxTrader.h"

namespace {

using namespace logintest;

class AppLoginGui : public CLoginFrontFixture {};

TEST_F(AppLoginGui, TheRightPasswordReachesTheMainFrameWithTheStoresData) {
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

}  // namespace
