/*
 * Takes the terminal from launch to a shown window, hands typed characters to the order hooks and
 * undoes the start at exit. InitInstance stops at the first step that refuses; the two ownership
 * flags then tell the destructor what there is to undo, as ExitInstance runs only after a
 * completed start. Once the window exists, eventFilter sees the application's key presses and
 * passes single ASCII characters to PreTranslateMessage, which walks the key table and then asks
 * the quote board.
 */
#include "shell/qxTrader.h"
#include "shell/SoundPlayer.h"

#include <glog/logging.h>
#include <unistd.h>
#include <zmq.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <array>
#include <filesystem>

#include "core/CoreGlobals.h"
#include "platform/CrashReport.h"
#include "platform/DataFolder.h"
#include "platform/Updater.h"
#include "shell/AboutDlg.h"
#include "shell/LogSetup.h"
#include "ui/AppLocale.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace fs = std::filesystem;

namespace {

// The keyboard-ordering rows in the order they are tried; the first whose key is the
// character decides. Rows after the gate need the order entry pane.
struct TKeyRow {
    // Key and switch are pointers to the settings, so a changed setting counts from the next key
    // press.
    const char* key;
    const bool* enabled;
    std::function<void()> TAppHooks::*action;
    bool needsPane;
};

// Rows without the pane must stay ahead of those that need it: the gate returns at the first such
// row, so a later one would be lost when no pane exists. If cancel and new order share a key, the
// cancel wins.
const std::array<TKeyRow, 7> kKeyRows{{
    {&g_cCancelLastOrderKey, &g_bCancelLastOrderEnable, &TAppHooks::cancelLastOrder, false},
    {&g_cCancelAllOrderKey, &g_bCancelAllOrderEnable, &TAppHooks::cancelAllOrder, false},
    {&g_cNewOrderKey, &g_bNewOrderEnable, &TAppHooks::newOrder, true},
    {&g_cAddPriceKey, &g_bPriceChangeEnable, &TAppHooks::addPrice, true},
    {&g_cSubPriceKey, &g_bPriceChangeEnable, &TAppHooks::subPrice, true},
    {&g_cAddVolumeKey, &g_bVolumeChangeEnable, &TAppHooks::addVolume, true},
    {&g_cSubVolumeKey, &g_bVolumeChangeEnable, &TAppHooks::subVolume, true},
}};

// Text is never taken from an edit box, whatever its key.
bool IsEditBox(const QObject* target) {
    return qobject_cast<const QLineEdit*>(target) != nullptr || qobject_cast<const QTextEdit*>(target) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(target) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(target) != nullptr;
}

// Asks the kernel for the running binary, whatever the current folder is; empty when the link
// cannot be read.
std::string ExecutablePath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

}  // namespace

CqxTraderApp::CqxTraderApp() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("qxTrader"));
}

// The window goes first, and logging stays up until the end. zmq_ctx_term waits until the
// context's sockets are closed, so their owners must be gone by now. A window already deleted by
// the caller leaves the guarded pointer null, and the delete does nothing.
CqxTraderApp::~CqxTraderApp() {
    delete m_pMainWindow.data();
    if (m_bOwnsZmqContext && g_pZmqContext != nullptr) {
        zmq_ctx_term(g_pZmqContext);
        g_pZmqContext = nullptr;
    }
    if (m_bLoggingStarted) ShutdownLogging();
}

std::string CqxTraderApp::DefaultsFolder() {
    const std::string exe = ExecutablePath();
    if (!exe.empty()) {
        // A binary at /opt/x/bin/qxTrader looks in /opt/x/share/qxTrader/defaults.
        const fs::path installed = fs::path(exe).parent_path().parent_path() / "share" / "qxTrader" / "defaults";
        std::error_code ec;
        if (fs::is_directory(installed, ec)) return installed.string();
    }
#ifdef QX_SOURCE_DEFAULTS
    return QX_SOURCE_DEFAULTS;
#else
    return {};
#endif
}

void CqxTraderApp::Refuse(const QString& text) {
    if (m_Hooks.messageBox) m_Hooks.messageBox(text);
    else ShowMessageBox(nullptr, text, QMessageBox::Critical);
}

bool CqxTraderApp::InitInstance(const std::vector<std::string>& args) {
    AssertOnUiThread("CqxTraderApp::InitInstance");
    // Qt's own buttons and dialogs in Chinese, from the first box on.
    if (QCoreApplication* app = QCoreApplication::instance()) InstallQtTranslations(*app);
    InstallFontSubstitutions();

    // The data folder stands for the program's folder: every relative path starts there.
    std::string error;
    const std::string folder = ChooseDataFolder(args);
    // The folder is entered only once it has been prepared. When no error text is given, the box
    // names the folder instead.
    if (!PrepareDataFolder(folder, DefaultsFolder(), &error) || ::chdir(folder.c_str()) != 0) {
        Refuse(QStringLiteral("数据目录不可用：%1").arg(QString::fromStdString(error.empty() ? folder : error)));
        return false;
    }
    // Read back as an absolute path: a relative choice would no longer resolve after the chdir.
    m_DataFolder = fs::current_path().string();

    std::vector<std::string> box;
    // main answers this argument with the crash text alone. Without a known path the command stays
    // empty.
    if (const std::string exe = ExecutablePath(); !exe.empty()) box = {exe, "--crash-box"};
    InstallCrashHandler((fs::path(m_DataFolder) / "log").string(), box);

    // Comes before logging, so a refused second start ends before it sets up a log in the same
    // folder.
    switch (m_Instance.Acquire(m_DataFolder)) {
        case CSingleInstance::ACQUIRED:
            break;
        case CSingleInstance::ALREADY_RUNNING:
            Refuse(QString::fromUtf8(APP_ALREADY_RUNNING));
            return false;
        case CSingleInstance::FAILED:
            Refuse(QString::fromUtf8(APP_INSTANCE_FAILED));
            return false;
    }

    if (InitLogging() != 0) {
        Refuse(QString::fromUtf8(APP_SETUP_FAILED));
        return false;
    }
    m_bLoggingStarted = true;
    LOG(INFO) << APP_VERSION_TEXT;
    if (g_pLogSettings->level == 0)
        LOG(INFO) << "初始化日志库成功。日志级别:" << g_pLogSettings->level << ",日志文件保存天数:" << g_pLogSettings->days;

    // A context that already exists is used but not owned, so the destructor leaves it alone.
    if (g_pZmqContext == nullptr) {
        g_pZmqContext = zmq_ctx_new();
        m_bOwnsZmqContext = g_pZmqContext != nullptr;
    }
    // A child of the application, so it outlives the libraries' teardown in our destructor.
    if (GetSoundPlayer() == nullptr) new CQtSoundPlayer(qApp);

    // A failed updater is logged and the start goes on; only a positive pid is kept for
    // ExitInstance to stop.
    const pid_t updater = StartUpdater(m_DataFolder, &error);
    if (updater > 0) g_nUpdaterPid = updater;
    else if (updater < 0) LOG(ERROR) << "启动更新程序:" << m_DataFolder << "/" << UPDATER_PROGRAM << "失败！" << error;

    if (m_Hooks.loginDialog && !m_Hooks.loginDialog()) return false;

    QMainWindow* frame = m_Hooks.createMainFrame ? m_Hooks.createMainFrame() : nullptr;
    // A hook that returns null means failure and ends the start; a missing hook gets the plain
    // window below.
    if (frame == nullptr && m_Hooks.createMainFrame) return false;
    if (frame == nullptr) {
        frame = new QMainWindow;
        frame->setWindowTitle(QStringLiteral("岚隼综合交易终端"));
        frame->setWindowIcon(ProgramIcon());
        frame->resize(1280, 800);
    }
    m_pMainWindow = frame;
    // Installed after the login, so characters typed in that dialog never reach the order hooks.
    qApp->installEventFilter(this);
    frame->show();
    return true;
}

// The filter goes first, so no key starts an order action during the exit. Logging is only flushed
// here; the destructor shuts it down.
int CqxTraderApp::ExitInstance() {
    AssertOnUiThread("CqxTraderApp::ExitInstance");
    qApp->removeEventFilter(this);
    StopUpdater(g_nUpdaterPid);
    g_nUpdaterPid = 0;
    if (m_bLoggingStarted) google::FlushLogFiles(google::GLOG_INFO);
    m_Instance.Release();
    return 0;
}

void CqxTraderApp::OnAppAbout() {
    AssertOnUiThread("CqxTraderApp::OnAppAbout");
    CAboutDlg about(m_pMainWindow);
    about.exec();
}

bool CqxTraderApp::PreTranslateMessage(QObject* target, char ch) {
    if (m_pMainWindow == nullptr || IsEditBox(target) || ch == 0) return false;
    bool gateChecked = false;
    for (const TKeyRow& row : kKeyRows) {
        if (row.needsPane && !gateChecked) {
            gateChecked = true;
            // A missing hook counts as no pane. The return also skips the quote board's keys at
            // the end.
            if (!m_Hooks.orderPaneExists || !m_Hooks.orderPaneExists()) return false;
        }
        // Zero marks a row without a key.
        if (*row.key == 0 || *row.key != ch) continue;
        // A key whose switch is off goes on to normal processing; no later row is tried.
        if (!*row.enabled) return false;
        // An enabled key counts as taken even when its hook is empty, so the widget does not get
        // it.
        const auto& action = m_Hooks.*row.action;
        if (action) action();
        return true;
    }
    return m_Hooks.boardHotKey ? m_Hooks.boardHotKey(ch) : false;
}

bool CqxTraderApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Once per key: where it is delivered first, not again as it climbs to the parents.
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget, the window itself is the first receiver.
        if (watched == focus || (focus == nullptr && static_cast<QWidget*>(watched)->isWindow())) {
            // The typed text decides, not the key code: '+' from the keypad and from the main keys
            // are the same, while 'a' and 'A' differ. Keys without text, such as the arrows, pass
            // through.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // One byte of the character; above 127 it never matches a key.
            if (text.size() == 1 && text.at(0).unicode() < 128 &&
                PreTranslateMessage(watched, static_cast<char>(text.at(0).unicode())))
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
