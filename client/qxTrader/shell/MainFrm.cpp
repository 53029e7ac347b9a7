#include "shell/MainFrm.h"

#include <glog/logging.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QChildEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "core/WindowMessages.h"
#include "settings/ColorFont.h"
#include "settings/GridColumns.h"
#include "settings/OrderErrorPrompts.h"
#include "shell/AboutDlg.h"
#include "shell/LogSetup.h"
#include "shell/MainFrameMenu.h"
#include "shell/MainStatusBar.h"
#include "shell/WindowsDlg.h"
#include "ui/AppLook.h"
#include "ui/DockablePane.h"
#include "ui/DockablePaneCtrl.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

constexpr int kDefaultLook = ID_LOOK_VS_2005;
constexpr const char* kLookKey = "ApplicationLook";
constexpr const char* kStateKey = "MainFrame/State";
constexpr const char* kGeometryKey = "MainFrame/Geometry";
constexpr const char* kWebSiteKey = "WebSite";
constexpr const char* kDefaultWebSite = "https://quellmark.example/";
// Bumped when the set of panes changes, so an old layout is not applied to new panes as it
// stands (the previous version's is, with the new panes put in their places).
constexpr int kLayoutVersion = 2;

// The looks of "应用程序外观": a style and the colours of its palette. The default look keeps
// the style's own palette.
struct TLook {
    int id;
    const char* style;
    TLookColours colours;  // window, base, text, button, highlight
    bool ownPalette;
};
constexpr TLook kLooks[] = {
    {ID_LOOK_WINDOWS_2000, "Windows", {qRgb(212, 208, 200), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(212, 208, 200),
                                       qRgb(10, 36, 106)}, false},
    {ID_LOOK_OFFICE_XP, "Fusion", {qRgb(246, 244, 240), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(236, 233, 216),
                                   qRgb(182, 189, 210)}, false},
    {ID_LOOK_OFFICE_2003, "Fusion", {qRgb(227, 239, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(196, 218, 250),
                                     qRgb(255, 192, 111)}, false},
    {ID_LOOK_VS_2005, "Fusion", {}, true},
    {ID_LOOK_2007_BLUE, "Fusion", {qRgb(191, 219, 255), qRgb(255, 255, 255), qRgb(21, 66, 139), qRgb(218, 232, 252),
                                   qRgb(255, 213, 77)}, false},
    {ID_LOOK_2007_BLACK, "Fusion", {qRgb(53, 53, 53), qRgb(35, 35, 35), qRgb(230, 230, 230), qRgb(64, 64, 64),
                                    qRgb(42, 130, 218)}, false},
    {ID_LOOK_2007_SILVER, "Fusion", {qRgb(208, 212, 221), qRgb(250, 250, 252), qRgb(40, 40, 40), qRgb(225, 228, 234),
                                     qRgb(150, 170, 200)}, false},
};

void ApplyLook(int id) {
    const TLook* look = std::find_if(std::begin(kLooks), std::end(kLooks), [id](const TLook& l) { return l.id == id; });
    if (look == std::end(kLooks)) return;
    ApplyApplicationLook(QString::fromLatin1(look->style), look->ownPalette ? nullptr : &look->colours);
}

std::string IniPath() { return std::string(LOG_SETTINGS_FOLDER) + LOG_SETTINGS_FILE; }

int ReadPaneFloat() {
    boost::property_tree::ptree ini;
    try {
        boost::property_tree::read_ini(IniPath(), ini);
    } catch (const std::exception&) {
        return 1;
    }
    return ini.get<int>("float.float_status", 1) != 0 ? 1 : 0;
}

void WritePaneFloat(int value) {
    boost::property_tree::ptree ini;
    try {
        boost::property_tree::read_ini(IniPath(), ini);
    } catch (const std::exception&) {
        // A missing or damaged file gets only the switch; the log settings then default.
    }
    ini.put("float.float_status", value != 0 ? "1" : "0");
    std::ostringstream out;
    boost::property_tree::write_ini(out, ini);
    if (!WriteFileAtomically(IniPath(), out.str())) LOG(ERROR) << "保存窗口锁定状态失败:" << IniPath();
}

template <std::size_t N>
QString Gbk(const char (&field)[N]) {
    return FromGbk(std::string_view(field, strnlen(field, N)));
}

}  // namespace

QString NotThereYetText(const QString& window) {
    return QStringLiteral("“%1”窗口尚未提供。").arg(window);
}

CMainFrame::CMainFrame(CSystemData* store, TFrameWindows windows, CHandOverThreads::TTimes times)
    : m_pSystemData(store),
      m_Windows(std::move(windows)),
      m_Threads(store, *this,
                [](TPositionQueryKey& key) {
                    auto* trader = dynamic_cast<CTraderApi*>(g_pTradeApi);
                    return trader != nullptr ? trader->ReqTraderQryCltPosi(&key, 0) : -1;
                },
                times),
      m_PositionBook(store, m_Threads) {
    AssertOnUiThread("CMainFrame");
    setWindowTitle(QString::fromUtf8(FRAME_TITLE));
    setWindowIcon(ProgramIcon());
    setObjectName(QStringLiteral("mainFrame"));
    QSettings settings;
    m_nLook = settings.value(kLookKey, kDefaultLook).toInt();
    if (FindMenuRow(m_nLook) == nullptr || FindMenuRow(m_nLook)->action != MENU_LOOK) m_nLook = kDefaultLook;
    OnMessage(WM_TRADE_CONNECT_STATUS, &CMainFrame::OnTradeConnectStatus);
    OnMessage(WM_QUOTE_CONNECT_STATUS, &CMainFrame::OnQuoteConnectStatus);
    OnMessage(WM_TRADER_LOGIN_DONE, &CMainFrame::OnTraderLoginDone);
    OnMessage(WM_ORDER_ERROR_PROMPT, &CMainFrame::OnOrderErrorPrompt);
    OnMessage(WM_GRID_SETTINGS_CHANGED, &CMainFrame::OnGridSettingsChanged);
    // A trade of an order the store does not know: the terminal closes as on the user's
    // command (the user is asked).
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
        close();
        return 0;
    });
    std::stable_sort(m_Windows.loginSteps.begin(), m_Windows.loginSteps.end(),
                     [](const TFrameStep& a, const TFrameStep& b) { return a.order < b.order; });
    std::stable_sort(m_Windows.closeSteps.begin(), m_Windows.closeSteps.end(),
                     [](const TFrameStep& a, const TFrameStep& b) { return a.order < b.order; });
    RouteMessages();
}

void CMainFrame::RouteMessages() {
    // The condition orders' and the arbitrage groups' changes go to whoever registered for
    // them; with nobody yet they are dropped.
    std::vector<UINT> messages{WM_CONDITION_ORDER_CHANGED, WM_ARBITRAGE_GROUP_CHANGED};
    for (const TFrameRoute& route : m_Windows.routes)
        if (std::find(messages.begin(), messages.end(), route.message) == messages.end())
            messages.push_back(route.message);
    for (UINT message : messages) {
        OnMessage(message, [this, message](WPARAM wParam, LPARAM lParam) -> LRESULT {
            LRESULT result = 0;
            for (const TFrameRoute& route : m_Windows.routes)
                if (route.message == message && route.handle) result = route.handle(*this, wParam, lParam);
            return result;
        });
    }
}

CMainFrame::~CMainFrame() {
    CMainFrameService* self = this;
    g_pMainFrame.compare_exchange_strong(self, nullptr);
    // Closed without the close sequence (a failed creation, a test): nothing may call in.
    if (m_bHandlerRegistered && m_pSystemData != nullptr)
        m_pSystemData->UnRegisterTradeHandler(this, "ThreadMain");
    m_Threads.SignalStop();
    m_Threads.JoinAll();
}

QWidget* CMainFrame::Placeholder(const QString& window) {
    auto* label = new QLabel(NotThereYetText(window));
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("placeholder"));
    return label;
}

bool CMainFrame::Ask(const QString& text, const QString& caption) {
    if (m_Question) return m_Question(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CMainFrame::Create() {
    AssertOnUiThread("CMainFrame::Create");
    LoadColorFont();
    m_pViews = new QTabWidget(this);
    m_pViews->setObjectName(QStringLiteral("views"));
    m_pViews->setDocumentMode(true);
    m_pViews->setTabPosition(QTabWidget::North);
    setCentralWidget(m_pViews);
    m_pPaneMenu = new QMenu(this);
    BuildMenus();
    connect(&m_ClockTimer, &QTimer::timeout, this, &CMainFrame::OnClock);
    m_ClockTimer.start(1000);
    m_pStatusBar = new CMainStatusBar(this);
    setStatusBar(m_pStatusBar);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    // A pane docked on the right takes the whole height, beside the bottom panes.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    if (CreatePanes() != 0) return -1;
    g_bPaneFloat = ReadPaneFloat();
    SetLook(m_nLook);

    if (m_pSystemData == nullptr) return -1;
    if (m_pSystemData->RegisterTradeHandler(this, "ThreadMain") != 0) {
        LOG(ERROR) << "注册交易回报处理失败";
        ::PostMessageBox(QStringLiteral("注册交易回报处理失败"));
    } else {
        m_bHandlerRegistered = true;
    }
    WaitForInitialData();
    m_pStatusBar->SetPaneText(CMainStatusBar::PANE_USER, Gbk(m_pSystemData->UserID));
    m_pStatusBar->SetPaneText(CMainStatusBar::PANE_CLOCK, QStringLiteral("%1-%2").arg(Gbk(m_pSystemData->TradingDay),
                                                                                       Gbk(m_pSystemData->SHFETime)));
    g_pMainFrame.store(this);
    m_pSystemData->SubscribeInterestQuotes();
    if (auto* trader = dynamic_cast<CTraderApi*>(g_pTradeApi)) {
        const int result = trader->Ready();
        if (result == 0)
            m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_NORMAL, -1, result, "发送就绪指令到交易前置成功");
        else
            m_pSystemData->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_ERROR, -1, result, "发送就绪指令到交易前置失败");
    }
    if (OpenBoards() != 0) return -1;
    for (std::size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Panes[i] != nullptr && m_Windows.panes[i].ready) m_Windows.panes[i].ready(m_Panes[i]->Form());
    OnTraderLoginDone(0, 0);
    DockPanes();
    RestoreLayout();
    ApplyPaneLock();
    return 0;
}

void CMainFrame::WaitForInitialData() {
    // The login's query chain sets the flag; the trader may give up after about ten seconds
    // and then every five and a half.
    int counter = 20;
    while (m_pSystemData->m_bInitDataReady.load() == 0) {
        if (--counter < 0) {
            if (Ask(QStringLiteral("初始化数据超时,是否退出程序？\n[选否则继续等待5秒钟]"), MessageBoxCaption())) {
                google::FlushLogFiles(google::GLOG_INFO);
                std::_Exit(-1);
            }
            counter = 10;
        }
        GetClock().SleepFor(std::chrono::milliseconds(500));
    }
}

void CMainFrame::BuildMenus() {
    m_Actions = BuildMainMenu(menuBar(), m_pPaneMenu, [this](int id) { OnCommand(id); });
    if (QAction* bar = m_Actions.value(ID_VIEW_STATUS_BAR)) {
        bar->setCheckable(true);
        bar->setChecked(true);
    }
    // The pane list is filled when it opens, so it always names the panes there are.
    connect(m_pPaneMenu, &QMenu::aboutToShow, this, [this] {
        m_pPaneMenu->clear();
        if (QMenu* panes = createPopupMenu()) {
            m_pPaneMenu->addActions(panes->actions());
            panes->setParent(m_pPaneMenu);
        }
    });
}

CDockablePaneCtrl* CMainFrame::MakeDock(const TFramePane& pane, QWidget* form) {
    // A pane with a minimum of its own may be smaller than its form: the form scrolls.
    const bool ownMinimum = pane.minimumWidth > 0 || pane.minimumHeight > 0;
    auto* dock = new CDockablePaneCtrl(pane.title, pane.id, form, this, ownMinimum);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    if (ownMinimum) dock->setMinimumSize(pane.minimumWidth, pane.minimumHeight);
    return dock;
}

int CMainFrame::CreatePanes() {
    for (TFramePane& pane : m_Windows.panes) {
        if (pane.atLogin) {
            m_Panes.push_back(nullptr);
            continue;
        }
        QWidget* form = pane.make ? pane.make(*this) : Placeholder(pane.title);
        if (form == nullptr) {
            if (!pane.failure.isEmpty()) ::PostMessageBox(pane.failure);
            LOG(ERROR) << "创建窗体失败:" << pane.title.toStdString();
            return -1;
        }
        m_Panes.push_back(MakeDock(pane, form));
    }
    return 0;
}

CDockablePaneCtrl* CMainFrame::OpenPane(int id, QWidget* form) {
    AssertOnUiThread("CMainFrame::OpenPane");
    for (std::size_t i = 0; i < m_Panes.size(); ++i) {
        const TFramePane& pane = m_Windows.panes[i];
        if (pane.id != id || !pane.atLogin) continue;
        if (m_Panes[i] != nullptr) {
            delete form;
            return m_Panes[i];
        }
        m_Panes[i] = MakeDock(pane, form);
        // Made at the first login the panes are docked with the rest; after a reconnect now.
        if (m_bPanesDocked) {
            DockPane(i);
            CHalvexDockablePane::ApplyFloatSwitch(this);
        }
        return m_Panes[i];
    }
    delete form;
    return nullptr;
}

int CMainFrame::OpenBoards() {
    for (TFrameBoard& board : m_Windows.boards) {
        if (board.atLogin) {
            m_Boards.push_back(nullptr);
            continue;
        }
        QWidget* view = board.make ? board.make(*this) : Placeholder(board.name);
        if (view == nullptr) {
            ::PostMessageBox(board.failure);
            return -1;
        }
        m_Boards.push_back(view);
        m_pViews->addTab(view, board.title);
    }
    m_pViews->setCurrentIndex(0);  // the first board is the active one
    return 0;
}

bool CMainFrame::event(QEvent* event) {
    // The tab bars of tabified panes are made by the dock layout, elided by default.
    if (event->type() == QEvent::ChildPolished)
        if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child())) KeepTabTitlesWhole(bar);
    return CMessageWnd<QMainWindow>::event(event);
}

void CMainFrame::DockPane(std::size_t index) {
    const TFramePane& pane = m_Windows.panes[index];
    CDockablePaneCtrl* dock = m_Panes[index];
    if (CDockablePaneCtrl* group = Pane(pane.tabOf); group != nullptr && pane.tabOf != pane.id) {
        tabifyDockWidget(group, dock);
        return;
    }
    addDockWidget(pane.area, dock);
    if (CDockablePaneCtrl* left = Pane(pane.besideOf); left != nullptr && pane.besideOf != pane.id)
        splitDockWidget(left, dock, Qt::Horizontal);
}

void CMainFrame::DockPanes() {
    m_bPanesDocked = true;
    // The panes that lead a group or stand alone first, then each tab once its group is there:
    // a pane may name a group registered after it.
    const auto groupOf = [this](std::size_t i) -> std::size_t {
        const TFramePane& pane = m_Windows.panes[i];
        for (std::size_t k = 0; k < m_Panes.size(); ++k)
            if (k != i && m_Panes[k] != nullptr && m_Windows.panes[k].id == pane.tabOf) return k;
        return i;
    };
    std::vector<bool> docked(m_Panes.size(), false);
    for (std::size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Panes[i] != nullptr && groupOf(i) == i) {
            DockPane(i);
            docked[i] = true;
        }
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < m_Panes.size(); ++i)
            if (m_Panes[i] != nullptr && !docked[i] && docked[groupOf(i)]) {
                DockPane(i);
                docked[i] = progress = true;
            }
    }
    for (std::size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Panes[i] != nullptr && m_Windows.panes[i].raised) m_Panes[i]->raise();
    for (std::size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Panes[i] != nullptr && m_Windows.panes[i].hidden) m_Panes[i]->hide();
    m_pViews->setCurrentIndex(0);
}

bool CMainFrame::PlaceBoard(const QString& name, QWidget* view) {
    AssertOnUiThread("CMainFrame::PlaceBoard");
    for (std::size_t i = 0; i < m_Boards.size(); ++i) {
        const TFrameBoard& board = m_Windows.boards[i];
        if (!board.atLogin || board.name != name || m_Boards[i] != nullptr || view == nullptr) continue;
        // Its tab stands where its registration puts it among the tabs there are.
        int position = 0;
        for (std::size_t k = 0; k < i; ++k) position += m_Boards[k] != nullptr;
        m_Boards[i] = view;
        m_pViews->insertTab(position, view, board.title);
        return true;
    }
    return false;
}


void CMainFrame::SaveLayout() {
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kStateKey, saveState(kLayoutVersion));
}

void CMainFrame::RestoreLayout() {
    QSettings settings;
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        QSize size(1280, 800);
        // A smaller screen that can hold the frame at all gets it whole.
        if (const QScreen* screen = this->screen()) {
            const QSize room = screen->availableGeometry().size();
            if (room.expandedTo(minimumSizeHint()) == room) size = size.boundedTo(room);
        }
        resize(size);
    }
    const QByteArray state = settings.value(kStateKey).toByteArray();
    if (state.isEmpty() || restoreState(state, kLayoutVersion)) return;
    // A layout of the pane set before: its panes as the trader left them, the panes it does not
    // name (their names stand in it as UTF-16) in their registered places.
    if (!restoreState(state, kLayoutVersion - 1)) return;
    for (std::size_t i = 0; i < m_Panes.size(); ++i) {
        if (m_Panes[i] == nullptr) continue;
        QByteArray name;
        for (QChar c : m_Panes[i]->objectName()) name.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode()));
        if (!state.contains(name)) DockPane(i);
    }
}

void CMainFrame::ApplyPaneLock() {
    AssertOnUiThread("CMainFrame::ApplyPaneLock");
    CHalvexDockablePane::ApplyFloatSwitch(this);
}

void CMainFrame::showEvent(QShowEvent* event) {
    CMessageWnd<QMainWindow>::showEvent(event);
    if (!m_bWorkersStarted) StartWorkerThreads();
}

void CMainFrame::StartWorkerThreads() {
    AssertOnUiThread("CMainFrame::StartWorkerThreads");
    if (m_bWorkersStarted) return;
    m_bWorkersStarted = true;
    m_Threads.Start();
}

void CMainFrame::OnClock() {
    if (m_pSystemData == nullptr || m_pStatusBar == nullptr) return;
    char now[9];
    GetClock().PrintTimeOfDay(now);
    m_pStatusBar->SetPaneText(CMainStatusBar::PANE_CLOCK, QStringLiteral("%1 - %2").arg(Gbk(m_pSystemData->TradingDay),
                                                                                         QLatin1String(now)));
}

// --- Commands --------------------------------------------------------------------------

void CMainFrame::OnCommand(int id) {
    AssertOnUiThread("CMainFrame::OnCommand");
    if (const auto opener = m_Windows.commands.find(id); opener != m_Windows.commands.end() && opener->second) {
        opener->second(*this);
        return;
    }
    const TMenuRow* row = FindMenuRow(id);
    if (row == nullptr) return;
    switch (row->action) {
        case MENU_WINDOW:
            ::PostMessageBox(NotThereYetText(QString::fromUtf8(row->text.data(), static_cast<int>(row->text.size()))),
                             QMessageBox::Information);
            return;
        case MENU_LOOK:
            SetLook(id);
            return;
        default:
            break;
    }
    switch (id) {
        case ID_APP_EXIT:
            close();
            break;
        case ID_VIEW_STATUS_BAR:
            m_pStatusBar->setVisible(!m_pStatusBar->isVisible());
            if (QAction* bar = m_Actions.value(ID_VIEW_STATUS_BAR)) bar->setChecked(m_pStatusBar->isVisible());
            break;
        case ID_PANE_LOCK:
            if (Ask(g_bPaneFloat == 1 ? QStringLiteral("锁定窗口?") : QStringLiteral("解锁窗口?"), QString())) {
                g_bPaneFloat = g_bPaneFloat == 1 ? 0 : 1;
                ApplyPaneLock();
            }
            break;
        case ID_HELP_DOCUMENT:
            QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("help.chm"))));
            break;
        case ID_WEB_SITE: {
            QSettings settings;
            QDesktopServices::openUrl(QUrl(settings.value(kWebSiteKey, QString::fromUtf8(kDefaultWebSite)).toString()));
            break;
        }
        case ID_WINDOW_MANAGER: {
            CWindowsDlg windows(this, m_pViews);
            windows.exec();
            break;
        }
        case ID_APP_ABOUT: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        default:
            break;
    }
}

void CMainFrame::SetLook(int id) {
    m_nLook = id;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyLook(id);
    QApplication::restoreOverrideCursor();
    if (QAction* action = m_Actions.value(id)) action->setChecked(true);
    QSettings settings;
    settings.setValue(kLookKey, id);
}

// --- Window messages -------------------------------------------------------------------

LRESULT CMainFrame::OnTradeConnectStatus(WPARAM connected, LPARAM) {
    m_pStatusBar->SetTradeConnected(connected != 0);
    return 0;
}

LRESULT CMainFrame::OnQuoteConnectStatus(WPARAM connected, LPARAM) {
    m_pStatusBar->SetQuoteConnected(connected != 0);
    return 0;
}

LRESULT CMainFrame::OnTraderLoginDone(WPARAM, LPARAM) {
    AssertOnUiThread("CMainFrame::OnTraderLoginDone");
    for (const TFrameStep& step : m_Windows.loginSteps)
        if (step.run) step.run(*this);
    return 0;
}

void CMainFrame::ShowLatestMessage() {
    AssertOnUiThread("CMainFrame::ShowLatestMessage");
    m_bMessagePending = false;
    if (m_pSystemData == nullptr || m_pStatusBar == nullptr) return;
    // Entries are filed whole and never change, so the text is read without the log's lock.
    if (const TMsgInfo* latest = m_pSystemData->GetMsgInfo(m_pSystemData->GetMsgInfoCount() - 1))
        m_pStatusBar->SetPaneText(CMainStatusBar::PANE_MESSAGE, QString::fromUtf8(latest->Text));
}

LRESULT CMainFrame::OnGridSettingsChanged(WPARAM kind, LPARAM lParam) {
    // The first window registered for the kind takes it; a kind nobody shows goes nowhere.
    const auto shows = [kind](const std::vector<int>& kinds) {
        return std::find(kinds.begin(), kinds.end(), static_cast<int>(kind)) != kinds.end();
    };
    QObject* target = nullptr;
    bool found = false;
    for (std::size_t i = 0; i < m_Boards.size() && !found; ++i) {
        if (!shows(m_Windows.boards[i].gridKinds)) continue;
        found = true;
        if (m_Windows.boards[i].make) target = m_Boards[i];
    }
    for (std::size_t i = 0; i < m_Panes.size() && !found; ++i) {
        const TFramePane& pane = m_Windows.panes[i];
        if (m_Panes[i] == nullptr) continue;
        if (!shows(pane.gridKinds)) continue;
        found = true;
        if (pane.gridTarget) target = pane.gridTarget(static_cast<int>(kind));
    }
    if (target != nullptr) ::PostMessage(target, WM_GRID_SETTINGS_CHANGED, kind, lParam);
    return 0;
}

LRESULT CMainFrame::OnOrderErrorPrompt(WPARAM, LPARAM) {
    AssertOnUiThread("CMainFrame::OnOrderErrorPrompt");
    std::erase_if(m_ErrorBoxes, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    for (const TErrorPromptText& prompt : TakeErrorPrompts()) {
        auto* box = new QMessageBox(QMessageBox::Information, MessageBoxCaption(),
                                    QString::fromUtf8(prompt.text) + FromGbk(prompt.errorText), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        m_ErrorBoxes.emplace_back(box);
    }
    return 0;
}

// --- Close -----------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event) {
    AssertOnUiThread("CMainFrame::closeEvent");
    if (m_bClosed) {
        event->accept();
        return;
    }
    if (!Ask(QString::fromUtf8(FRAME_CLOSE_QUESTION), QString::fromUtf8(FRAME_CLOSE_CAPTION))) {
        event->ignore();
        return;
    }
    CloseTerminal();
    event->accept();
}

void CMainFrame::CloseTerminal() {
    m_bClosed = true;
    // The declaration dialogs' workers first: they write into grids the frame takes down.
    for (auto& dialog : m_DeferredDialogs)
        if (CDeferredDeliveryService* open = dialog.load()) open->CloseDialog();
    // Locked panes are unlocked for the saved layout and locked again.
    if (g_bPaneFloat == 0) {
        g_bPaneFloat = 1;
        ApplyPaneLock();
        g_bPaneFloat = 0;
    }
    SaveLayout();
    m_Threads.SignalStop();
    // The automatic cancel stops and is joined here: its worker only waits on its event.
    if (m_pSystemData != nullptr) m_pSystemData->SetAutoCancel(0, 0, 0, 0);
    if (m_pSystemData != nullptr) m_pSystemData->StopMarketData();
    m_ClockTimer.stop();
    // The engines' steps, the last registered first: the market data no longer reaches them,
    // the queues still run.
    for (auto step = m_Windows.closeSteps.rbegin(); step != m_Windows.closeSteps.rend(); ++step)
        if (step->run) step->run(*this);
    // Producers before consumers: the queues' workers end before the hand-over threads.
    if (m_pSystemData != nullptr) {
        m_pSystemData->m_TradeDataQueue.Stop();
        m_pSystemData->m_ConditionQueue.Stop();
        m_bHandlerRegistered = false;
    }
    m_Threads.JoinPositionQuery();
    if (g_pTradeApi != nullptr) g_pTradeApi->Release();
    WritePaneFloat(g_bPaneFloat);
    m_Threads.JoinAll();
}

// --- CMainFrameService -----------------------------------------------------------------

bool CMainFrame::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(this, message, wParam, lParam);
}

void CMainFrame::PostMessageBox(const char* text) { ::PostMessageBox(QString::fromUtf8(text)); }

void CMainFrame::PushOrderUpdate(void* record, int kind) { m_Threads.PushOrderUpdate(record, kind); }
void CMainFrame::PushRfqUpdate(void* record, int kind) { m_Threads.PushRfqUpdate(record, kind); }
void CMainFrame::SetPositionCount(int count) { m_Threads.SetCount(PUBLIC_POSITIONS, count); }
void CMainFrame::SetTradesCount(int count) { m_Threads.SetCount(PUBLIC_TRADES, count); }
void CMainFrame::SetFundsCount(int count) { m_Threads.SetCount(PUBLIC_FUNDS, count); }
void CMainFrame::SetMsgInfoCount(int count) {
    m_Threads.SetCount(PUBLIC_MESSAGES, count);
    // Pane 0 shows the newest message; a burst of messages costs one update.
    if (!m_bMessagePending.exchange(true))
        QMetaObject::invokeMethod(this, [this] { ShowLatestMessage(); }, Qt::QueuedConnection);
}
void CMainFrame::SetRfqNoticeCount(int count) { m_Threads.SetCount(PUBLIC_RFQ_NOTICES, count); }

void CMainFrame::NotifyStopProfitOrder(WPARAM record, LPARAM kind) {
    // Any thread: the list is found on the UI thread, by the route its pane registered.
    PostMessage(WM_STOP_PROFIT_ORDER_CHANGED, record, kind);
}

CBatchQueue& CMainFrame::RfqQueue() { return m_Threads.RfqQueue(); }
CRefreshSlots& CMainFrame::RefreshSlots() { return m_Threads.RefreshSlots(); }

CDeferredDeliveryService* CMainFrame::DeferredDeliveryDialog(int which) {
    return which == 0 || which == 1 ? m_DeferredDialogs[which].load() : nullptr;
}

void CMainFrame::SetDeferredDeliveryDialog(int which, CDeferredDeliveryService* dialog) {
    if (which == 0 || which == 1) m_DeferredDialogs[which] = dialog;
}


int CMainFrame::OnTradeData(TTradeData* data) { return m_PositionBook.OnTradeData(data); }

// --- CFrameViews -----------------------------------------------------------------------

COrderDialog* CMainFrame::GetOrderDialog(int mode) {
    return m_Windows.views ? m_Windows.views->GetOrderDialog(mode) : nullptr;
}

CPublicDialog* CMainFrame::GetPublicDialog(int kind) {
    return m_Windows.views ? m_Windows.views->GetPublicDialog(kind) : nullptr;
}

int CMainFrame::AssignOrderRows(const CBatchQueue::Batch& batch, std::vector<TOrderRow*>& rows) {
    return m_Windows.views ? m_Windows.views->AssignOrderRows(batch, rows) : -1;
}

CDockablePaneCtrl* CMainFrame::Pane(int id) const {
    for (std::size_t i = 0; i < m_Panes.size(); ++i)
        if (m_Windows.panes[i].id == id) return m_Panes[i];  // null while a login step has not placed it
    return nullptr;
}

CHalvexDockablePane* CMainFrame::OrderListPane() const { return Pane(PANE_ORDER_LIST); }

CDockablePaneCtrl* CMainFrame::PublicPane(int kind) const {
    return kind >= 0 && kind < PUBLIC_DIALOG_COUNT ? Pane(PANE_PUBLIC_FIRST + kind) : nullptr;
}
