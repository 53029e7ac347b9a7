#include <QApplication>
#include <QMessageBox>
#include <malloc.h>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreOwner.h"
#include "core/SystemData.h"
#include "login/DemoSupport.h"
#include "login/LoginDialog.h"
#include "shell/DemoGallery.h"
#include "shell/SoakDriver.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/ConditionOrderHandler.h"
#include "ui/MessageBox.h"

int main(int argc, char* argv[]) {
    // Fixed before any thread starts. Left to itself the C library raises its threshold to
    // the size of each large mapped block freed (a link's buffers, at every reconnect), so
    // later blocks of that size come from the threads' arenas and stay resident there once
    // freed; at a fixed threshold they are mapped and go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Settled before any thread starts: with TZ unset, the C library looks at the zone file
    // again for every local time, which every log line asks for.
    if (getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
    tzset();
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    // Run by the crash handler of a crashed terminal: the box in a process of its own.
    if (args.size() == 2 && args[1] == "--crash-box") {
        QMessageBox box(QMessageBox::Critical, MessageBoxCaption(), QString::fromUtf8(APP_CRASHED));
        box.exec();
        return 0;
    }
    // Every store the login makes gets the condition-order engine.
    CSystemData::SetConditionEngineFactory(&CConditionOrderHandler::Make);
    CqxTraderApp theApp;
    // The core's objects, made by the login; torn down before the application's context.
    std::unique_ptr<CCoreOwner> core;
    theApp.Hooks().loginDialog = [&core] {
        core = std::make_unique<CCoreOwner>();
        return RunLoginDialog(*core);
    };
    theApp.Hooks().createMainFrame = [&theApp] { return CreateTerminalFrame(theApp.Hooks()); };
    if (!theApp.InitInstance(args)) return 1;
    StartDemoScreenshot(theApp.MainWindow());
    StartDemoGallery(theApp.MainWindow());
    StartSoakDriver(theApp.MainWindow());
    const int result = app.exec();
    theApp.ExitInstance();
    // The main window goes before the core it shows.
    delete theApp.MainWindow();
    core.reset();
    return result;
}
