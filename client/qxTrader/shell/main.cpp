#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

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
    if (!theApp.InitInstance(args)) return 1;
    const int result = app.exec();
    theApp.ExitInstance();
    return result;
}
