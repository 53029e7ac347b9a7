/*
 * Drives the application object through start, running and exit: its data folder, the refusal of a
 * second start in one folder, the about box, a cancelled login and the dispatch of ordering keys.
 * The fixture gives each test a temporary folder of its own and collects message box texts in a
 * vector instead of showing them. A start moves the process into its data folder, so the fixture
 * also restores the working directory. The last test runs the real program as a child process and
 * judges it from outside, by its log file and its folder lock.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/SingleInstance.h"
#include "core/CoreGlobals.h"
#include "shell/AboutDlg.h"
#include "shell/qxTrader.h"

namespace fs = std::filesystem;

namespace {

// QApplication keeps referring to argc and argv for as long as it lives, so both are static. The
// object is made on the first call, shared by the tests and not deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "qxapp_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string TempFolder() {
    // mkdtemp writes the unique name over the six X characters in place, so the pattern has to be
    // a writable string.
    std::string pattern = (fs::temp_directory_path() / "qxapp-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

class AppGui : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        root = TempFolder();
        start = fs::current_path();
    }
    void TearDown() override {
        // Leave the data folder before it is removed: the next SetUp asks for the current path,
        // which fails in a deleted directory.
        fs::current_path(start);
        fs::remove_all(root);
    }

    std::unique_ptr<CqxTraderApp> MakeApp() {
        auto app = std::make_unique<CqxTraderApp>();
        // The hook keeps a pointer to the fixture, and the applications made in one test share its
        // vector: a box count covers them together.
        app->Hooks().messageBox = [this](const QString& text) { boxes.push_back(text); };
        return app;
    }

    std::string root;
    fs::path start;
    std::vector<QString> boxes;
};

TEST_F(AppGui, StartsInItsDataFolderAndShowsAnEmptyMainWindow) {
    auto app = MakeApp();
    const std::string data = root + "/data";
    ASSERT_TRUE(app->InitInstance({"qxTrader", "--data", data}));
    EXPECT_TRUE(boxes.empty());
    // current_path reports the resolved path while the temporary folder may lie behind a symbolic
    // link, so the expected side is made canonical. That needs the folder to exist, which the
    // start has seen to.
    EXPECT_EQ(fs::current_path(), fs::canonical(data));
    EXPECT_TRUE(fs::exists(fs::path(data) / "customize" / "qxTrader.ini"));  // seeded
    ASSERT_NE(app->MainWindow(), nullptr);
    EXPECT_TRUE(app->MainWindow()->isVisible());
    EXPECT_NE(g_pZmqContext, nullptr);
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(AppGui, ASecondStartInTheSameFolderIsRefusedAnotherFolderRuns) {
    auto first = MakeApp();
    ASSERT_TRUE(first->InitInstance({"qxTrader", "--data", root + "/a"}));
    auto second = MakeApp();
    EXPECT_FALSE(second->InitInstance({"qxTrader", "--data", root + "/a"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("同一目录下不能运行多个实例！"));
    EXPECT_EQ(second->MainWindow(), nullptr);
    auto third = MakeApp();
    EXPECT_TRUE(third->InitInstance({"qxTrader", "--data", root + "/b"}));
    // Still the one box of the second start: the third raised none.
    EXPECT_EQ(boxes.size(), 1u);
    third->ExitInstance();
    first->ExitInstance();
    // Once the first has exited, the folder starts again.
    auto again = MakeApp();
    // The object "first" is still alive here, so it is ExitInstance that gives the folder up, not
    // the destructor.
    EXPECT_TRUE(again->InitInstance({"qxTrader", "--data", root + "/a"}));
    again->ExitInstance();
}

TEST_F(AppGui, TheAboutBoxShowsTheVersionAndClosesWithOk) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"qxTrader", "--data", root + "/about"}));
    QString caption, text, ok;
    bool closed = false;
    // The box is modal: look at it and press OK from inside its own loop.
    QTimer::singleShot(0, [&] {
        // Everything the checks need is copied out inside this callback, while the box is sure to
        // exist.
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("versionText"))) text = label->text();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        QPushButton* button = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (button == nullptr) return;
        ok = button->text();
        QTest::mouseClick(button, Qt::LeftButton);
        closed = !box->isVisible();
    });
    app->OnAppAbout();  // returns only once the box is closed
    EXPECT_EQ(caption, QStringLiteral("关于 Halvex"));
    EXPECT_EQ(text, QStringLiteral("岚隼综合交易终端 4.7.0.171011"));
    EXPECT_EQ(ok, QStringLiteral("确定"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(app->ExitInstance(), 0);
}

// A cancelled login makes InitInstance return false without a message, unlike the refused second
// start, which returns false and raises one.
TEST_F(AppGui, CancellingTheLoginEndsBeforeAnyMainWindow) {
    auto app = MakeApp();
    app->Hooks().loginDialog = [] { return false; };
    EXPECT_FALSE(app->InitInstance({"qxTrader", "--data", root + "/c"}));
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AppGui, KeyboardOrderingDispatch) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance({"qxTrader", "--data", root + "/k"}));
    std::string calls;
    bool pane = true;
    auto& h = app->Hooks();
    // Each hook adds its own letter, so comparing the string shows which hook ran, and that it ran
    // once and alone.
    h.cancelLastOrder = [&] { calls += "L"; };
    h.cancelAllOrder = [&] { calls += "A"; };
    h.orderPaneExists = [&] { return pane; };
    h.newOrder = [&] { calls += "N"; };
    h.addPrice = [&] { calls += "P"; };
    h.subPrice = [&] { calls += "p"; };
    h.addVolume = [&] { calls += "V"; };
    h.subVolume = [&] { calls += "v"; };
    h.boardHotKey = [&](char ch) {
        calls += std::string("B") + ch;
        return true;
    };
    g_cCancelLastOrderKey = 'l';
    g_cCancelAllOrderKey = 'a';
    g_cNewOrderKey = 'n';
    g_cAddPriceKey = '+';
    g_cSubPriceKey = '-';
    g_cAddVolumeKey = '*';
    g_cSubVolumeKey = '/';
    g_bCancelLastOrderEnable = g_bCancelAllOrderEnable = g_bNewOrderEnable = true;
    g_bPriceChangeEnable = true;
    // Volume keys are switched off while their characters stay assigned, which is what the '*'
    // case needs.
    g_bVolumeChangeEnable = false;

    struct TCase {
        bool pane;
        char ch;
        bool consumed;
        const char* calls;
    };
    const TCase cases[] = {
        {true, 'l', true, "L"},   {true, 'a', true, "A"},  {true, 'n', true, "N"},
        {true, '+', true, "P"},   {true, '-', true, "p"},
        {true, '*', false, ""},   // switched off: passed on, and the board is not asked either
        {true, 'x', true, "Bx"},  // any other character: the quote board's key order
        {false, 'l', true, "L"},  // the cancel keys work without the order pane
        {false, 'n', false, ""},  // the pane's keys do not, nor does the board
        {false, 'x', false, ""},
    };
    QWidget* target = app->MainWindow();
    for (const auto& c : cases) {
        calls.clear();
        pane = c.pane;
        EXPECT_EQ(app->PreTranslateMessage(target, c.ch), c.consumed) << c.ch;
        EXPECT_EQ(calls, c.calls) << c.ch;
    }
    // Typing into an edit box is never an order, even with a key's character.
    QLineEdit edit;
    calls.clear();
    EXPECT_FALSE(app->PreTranslateMessage(&edit, 'n'));
    EXPECT_EQ(calls, "");
    // Through the real key path: the filter takes a key typed into the main window.
    app->MainWindow()->activateWindow();
    app->MainWindow()->setFocus();
    calls.clear();
    // Key_L without Shift arrives as 'l', the cancel key set above. The pane flag is still false
    // from the last case, which does not matter to a cancel key.
    QTest::keyClick(app->MainWindow(), Qt::Key_L);
    EXPECT_EQ(calls, "L");
    // The keys are globals and outlive this test; zero takes the assignments away again.
    g_cCancelLastOrderKey = g_cCancelAllOrderKey = g_cNewOrderKey = 0;
    g_cAddPriceKey = g_cSubPriceKey = g_cAddVolumeKey = g_cSubVolumeKey = 0;
    app->ExitInstance();
}

TEST_F(AppGui, TheProgramStartsSetsItselfUpAndHoldsItsFolder) {
    const std::string data = root + "/p";
    // The child only sets its environment and executes the program. Should that fail, _exit ends
    // it without running the exit handlers copied from the test process.
    const pid_t first = ::fork();
    if (first == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(QX_TRADER_PROGRAM, QX_TRADER_PROGRAM, "--data", data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The program writes its first log line after it has taken the folder's lock: wait for
    // the log file (bounded against a broken build), without probing the lock before then,
    // which would be a second start racing the first.
    auto logged = [&] {
        // With an error code the iteration is simply empty while the log folder does not exist
        // yet, where the other overload would throw.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(fs::path(data) / "log", ec))
            if (e.path().filename().string().rfind("log-", 0) == 0 && fs::file_size(e.path(), ec) > 0) return true;
        return false;
    };
    // At most 2000 waits of 10 ms, about 20 seconds.
    for (int i = 0; i < 2000 && !logged(); ++i) QTest::qWait(10);
    ASSERT_TRUE(logged());
    EXPECT_TRUE(fs::exists(fs::path(data) / "customize" / "qxTrader.ini"));
    CSingleInstance probe;
    EXPECT_EQ(probe.Acquire(data), CSingleInstance::ALREADY_RUNNING);
    ::kill(first, SIGTERM);
    int status = 0;
    // Waiting for the child's end also keeps TearDown from removing the folder under a running
    // program.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
}

}  // namespace
