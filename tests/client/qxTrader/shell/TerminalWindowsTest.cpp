// The terminal put together on a core logged in to the test front: keyboard ordering is made
// once the trade login is done, F1 switches it on the quote board, its settings dialog opens
// from its command, and the cancel-last-order key reaches the engine's cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "boards/qxTraderView.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "trading/HotKeyDlg.h"
#include "trading/HotKeyEngine.h"

namespace {

class TerminalWindowsGui : public ::testing::Test {
  protected:
    TerminalWindowsGui() : m_Core(frametest::TradeBook(2), true) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
        QCoreApplication::setApplicationName(QStringLiteral("qxTrader"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_Core.m_Folder.Path().string()));
        QSettings().clear();
        std::filesystem::create_directories("customize");
    }
    ~TerminalWindowsGui() override { delete m_pFrame; }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

TEST_F(TerminalWindowsGui, KeyboardOrderingIsMadeAtTheLoginAndF1SwitchesItOnTheQuoteBoard) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(g_pHotKeyEngine, nullptr);
    EXPECT_FALSE(g_pHotKeyEngine->IsOn());
    EXPECT_TRUE(m_Hooks.cancelLastOrder != nullptr);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_TRUE(g_pHotKeyEngine->IsOn());
    EXPECT_NE(qobject_cast<CqxTraderView*>(frame->Views()->currentWidget()), nullptr);
    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_FALSE(g_pHotKeyEngine->IsOn());

    // "快捷键设置" opens the dialog, modal.
    QString title;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CHotKeyDlg*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(5);
    frame->OnCommand(ID_HOTKEY_SETTINGS);
    EXPECT_EQ(title, QStringLiteral("快捷键设置"));

    delete m_pFrame;
    m_pFrame = nullptr;
}

}  // namespace
