#pragma once
// The application object: start-up, the keyboard-ordering dispatch and exit of the terminal.

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SingleInstance.h"
#include "settings/OrderKeys.h"

class QKeyEvent;

// What the windows and engines that come later plug into the application object. Each
// hook may stay empty: the step it stands for is then skipped.
struct TAppHooks {
    // The modal login dialog; false ends the program before any main window exists.
    std::function<bool()> loginDialog;
    // Builds the main frame; empty: an empty main window.
    std::function<QMainWindow*()> createMainFrame;
    // Keyboard ordering.
    std::function<void()> cancelLastOrder;
    std::function<void()> cancelAllOrder;
    std::function<bool()> orderPaneExists;
    std::function<void()> newOrder;
    std::function<void()> addPrice;
    std::function<void()> subPrice;
    std::function<void()> addVolume;
    std::function<void()> subVolume;
    // The quote board's order by key; true when it took the key.
    std::function<bool(char)> boardHotKey;
    // A box that ends the start; empty: a modal message box.
    std::function<void(const QString&)> messageBox;
};

class CqxTraderApp : public QObject {
    Q_OBJECT

  public:
    CqxTraderApp();
    ~CqxTraderApp() override;  // the global teardown

    TAppHooks& Hooks() { return m_Hooks; }

    // UI thread, with the QApplication made. The start-up in order: data folder (made and
    // entered), crash report, single instance, logging, ZeroMQ context, updater, login,
    // main window. False ends the program before the message loop.
    bool InitInstance(const std::vector<std::string>& args);
    // Tells the updater to quit, flushes the log and gives the folder free. Returns 0.
    int ExitInstance();

    // The keyboard-ordering dispatch of a character typed into `target`; true when an
    // action took it.
    bool PreTranslateMessage(QObject* target, char ch);

    // UI thread. The application's one command, ID_APP_ABOUT: the about box, modal.
    void OnAppAbout();

    const std::string& DataFolder() const { return m_DataFolder; }
    QMainWindow* MainWindow() const { return m_pMainWindow; }

    // The folder the data folder is seeded from on first start: the installed defaults,
    // else those of the source tree (a build that is run in place).
    static std::string DefaultsFolder();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Refuse(const QString& text);

    TAppHooks m_Hooks;
    std::string m_DataFolder;
    CSingleInstance m_Instance;
    QPointer<QMainWindow> m_pMainWindow;
    bool m_bLoggingStarted = false;
    bool m_bOwnsZmqContext = false;  // made here, so terminated here
};

// The texts of the start-up.
inline constexpr const char* APP_VERSION_TEXT = "岚隼综合交易终端 4.7.0.171011";
inline constexpr const char* APP_ALREADY_RUNNING = "同一目录下不能运行多个实例！";
inline constexpr const char* APP_INSTANCE_FAILED = "创建程序运行识别对象失败！";
inline constexpr const char* APP_SETUP_FAILED = "初始化系统运行参数失败";
inline constexpr const char* APP_CRASHED = "程序异常，需要关闭！";
