#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

#include "core/CoreGlobals.h"
#include "core/EventSound.h"
#include "core/SystemData.h"
#include "shell/AboutDlg.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainFrm.h"
#include "shell/OptionDlg.h"
#include "shell/qxTrader.h"
#include "ui/MessageBox.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    // Run by the crash handler of a crashed terminal: the box in a process of its own.
    if (args.size() == 2 && args[1] == "--crash-box") {
        QMessageBox box(QMessageBox::Critical, MessageBoxCaption(), QString::fromUtf8(APP_CRASHED));
        box.exec();
        return 0;
    }
    CqxTraderApp theApp;
    // The main frame needs the logged-in core; without one (no login yet) the application
    // shows its plain window.
    theApp.Hooks().createMainFrame = []() -> QMainWindow* {
        if (g_pSystemData == nullptr) {
            auto* plain = new QMainWindow;
            plain->setWindowTitle(QString::fromUtf8(FRAME_TITLE));
            plain->setWindowIcon(ProgramIcon());
            plain->resize(1280, 800);
            return plain;
        }
        static_assert(ID_VIEW_OPTIONS == ID_OPTIONS);
        TFrameWindows windows;
        windows.commands[ID_VIEW_OPTIONS] = [](CMainFrame& frame) {
            TOptionWindows pages;
            pages.store = g_pSystemData;
            pages.userId = g_pSystemData->UserID;
            pages.setAutoCancel = [](int mode, int seconds, int priceType, int ticks) {
                g_pSystemData->SetAutoCancel(mode, seconds, priceType, ticks);
            };
            pages.playSound = [](const std::string& path) { PlaySoundFile(path); };
            COptionDlg options(std::move(pages), &frame);
            options.exec();
        };
        auto* frame = new CMainFrame(g_pSystemData, std::move(windows));
        if (frame->Create() != 0) {
            delete frame;
            return nullptr;
        }
        return frame;
    };
    if (!theApp.InitInstance(args)) return 1;
    const int result = app.exec();
    theApp.ExitInstance();
    return result;
}
