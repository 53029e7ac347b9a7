/*
 * Runs the login as a chain of short steps on the UI thread. OnLogin() checks the input, fills the
 * store and starts both libraries; each following step sends a request and hands the next step to
 * WaitForReply(), whose timer looks for the answer in the store's message log. One wait exists at
 * a time, held in m_fnWaitDone and m_fnWaitThen. A step that fails goes through Fail(), which ends
 * the attempt and leaves the dialog ready for another. m_Login carries the credentials from step
 * to step and is wiped at the end of an attempt.
 */
#include "login/LoginDialog.h"

#include <glog/logging.h>
#include <string.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "login/DemoSupport.h"
#include "login/FacilitatorSel.h"
#include "login/LoginBox.h"
#include "settings/Options.h"
#include "ui/GbkText.h"
#include "ui/UiThread.h"

namespace {

constexpr int kMaxTypedUserID = 15;
constexpr int kMaxTypedPassword = 8;
constexpr std::size_t kMaxRememberedUserID = 63;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// explicit_bzero() is not optimised away, as a plain memset() before the end of an object's life
// may be.
void Wipe(CTqxReqUserLoginField& login) { explicit_bzero(&login, sizeof login); }

}  // namespace

// The folder gets its closing slash here, so file names can simply be appended: "data" becomes
// "data/", while an empty folder stays empty and leaves the names relative to the working folder.
// m_Protector and m_Files are built from m_Folder, so the three must stay declared in this order.
CLoginDialog::CLoginDialog(CCoreOwner& owner, std::string folder, QWidget* parent)
    : QDialog(parent),
      m_Owner(owner),
      m_Folder(folder.empty() || folder.back() == '/' ? folder : folder + "/"),
      m_Protector(m_Folder + CPasswordProtector::kKeyFile),
      m_Files(m_Folder, m_Protector) {
    AssertOnUiThread("CLoginDialog::CLoginDialog");
    setWindowTitle(QStringLiteral("用户登录"));

    m_pServerList = new QComboBox(this);
    m_pServerList->setObjectName(QStringLiteral("serverList"));
    m_pServerList->setMinimumWidth(260);
    m_pServerList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pChooseBroker = new QPushButton(QStringLiteral("选择经纪公司"), this);
    m_pChooseBroker->setObjectName(QStringLiteral("chooseBroker"));
    // Without this a QDialog button with the focus would take the Enter key; Enter is meant for
    // the login button, the default one.
    m_pChooseBroker->setAutoDefault(false);
    m_pUserID = new QLineEdit(this);
    m_pUserID->setObjectName(QStringLiteral("userID"));
    m_pSaveLogin = new QCheckBox(QStringLiteral("保存账号"), this);
    m_pSaveLogin->setObjectName(QStringLiteral("saveLogin"));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QStringLiteral("password"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pLogin = new QPushButton(QStringLiteral("登录"), this);
    m_pLogin->setObjectName(QStringLiteral("login"));
    m_pLogin->setDefault(true);
    m_pExit = new QPushButton(QStringLiteral("退出"), this);
    m_pExit->setObjectName(QStringLiteral("exit"));
    m_pExit->setAutoDefault(false);
    m_pStatus = new QLabel(QStringLiteral("未登录"), this);
    m_pStatus->setObjectName(QStringLiteral("status"));
    m_pStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pStatus->setWordWrap(true);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress"));
    m_pProgress->setTextVisible(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("选择服务器"), this), 0, 0);
    fields->addWidget(m_pServerList, 0, 1);
    fields->addWidget(m_pChooseBroker, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("用户代码"), this), 1, 0);
    fields->addWidget(m_pUserID, 1, 1);
    fields->addWidget(m_pSaveLogin, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("交易密码"), this), 2, 0);
    fields->addWidget(m_pPassword, 2, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pLogin);
    buttons->addWidget(m_pExit);
    auto* progress = new QHBoxLayout;
    progress->addWidget(new QLabel(QStringLiteral("登录进度"), this));
    progress->addWidget(m_pProgress, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(m_pStatus);
    layout->addLayout(progress);
    setMinimumWidth(480);

    m_WaitTimer.setInterval(kWaitIntervalMs);
    connect(&m_WaitTimer, &QTimer::timeout, this, &CLoginDialog::OnWaitTick);
    connect(m_pChooseBroker, &QPushButton::clicked, this, &CLoginDialog::OnChooseBroker);
    connect(m_pLogin, &QPushButton::clicked, this, &CLoginDialog::OnLogin);
    connect(m_pExit, &QPushButton::clicked, this, &CLoginDialog::reject);

    m_bInitialised = OnInitDialog();
    // Connected after the first fill, which calls OnServerSelChange() itself.
    connect(m_pServerList, &QComboBox::currentIndexChanged, this, &CLoginDialog::OnServerSelChange);
}

CLoginDialog::~CLoginDialog() { Wipe(m_Login); }

// Loads the brokers first, because the login configuration is read against that list. A failure
// returns false with its reason in m_InitError, which OnLogin() shows in place of logging in.
bool CLoginDialog::OnInitDialog() {
    m_pUserID->setMaxLength(kMaxTypedUserID);
    m_pPassword->setMaxLength(kMaxTypedPassword);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);

    if (m_Files.LoadBrokers(m_Brokers) != 0) {
        LOG(ERROR) << "初始化服务器设置失败";
        m_InitError = QStringLiteral("初始化服务器设置失败");
        return false;
    }
    // Points into m_Brokers, so the entry must stay in the list while it is current. It relies on
    // a successful load leaving at least one broker, and stands when the remembered broker is
    // empty or no longer listed.
    m_pCurrent = &m_Brokers.begin()->second;
    // A saved quote password the key could not read: the trader learns why before logging in.
    if (!m_Protector.KeyRefusal().empty()) SetStatus(QString::fromStdString(m_Protector.KeyRefusal()));
    TLoginConfig config;
    if (m_Files.LoadLoginConfig(m_Brokers, config) != 0) {
        LOG(ERROR) << "初始化用户名失败";
        m_InitError = QStringLiteral("初始化用户名失败");
        return false;
    }
    m_bWriteQuoteApiLog = config.WriteQuoteApiLog;
    m_bWriteTradeApiLog = config.WriteTradeApiLog;
    m_bBusyPolling = config.BusyPolling;
    m_pSaveLogin->setChecked(config.SaveLoginInfo);
    if (const auto found = m_Brokers.find(config.CurrentBroker);
        !config.CurrentBroker.empty() && found != m_Brokers.end())
        m_pCurrent = &found->second;
    if (config.FocusUserID) m_pUserID->setFocus();
    LoadPromptOptions();
    FillServerList();
    // An existing store means the core objects were made before, and they are used again.
    if (g_pSystemData == nullptr) CreateCore();
    // A wrapper of another type gives null here, and OnLogin() then refuses to start.
    m_pMdApi = dynamic_cast<CMdApi*>(g_pQuoteApi);
    m_pTraderApi = dynamic_cast<CTraderApi*>(g_pTradeApi);
    return true;
}

void CLoginDialog::CreateCore() {
    // In this order: the quote wrapper and the trade wrapper (each clears its old flow files),
    // then the store with its quote publisher.
    const std::string folder = m_Folder.empty() ? std::string(".") : m_Folder;
    auto quote = std::make_unique<CMdApi>(folder);
    auto trade = std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), folder);
    m_Owner.SetApis(std::move(trade), std::move(quote));
    m_Owner.CreateStore();
}

void CLoginDialog::FillServerList() {
    {
        // Without the blocker a refill would lose the chosen server: with SrvIndex 2, the first
        // addItem() makes row 0 current, and OnServerSelChange() would store 0 before the index is
        // read below. The single call after the block does that work once, with the final row.
        const QSignalBlocker quiet(m_pServerList);
        m_pServerList->clear();
        if (m_pCurrent == nullptr) return;
        for (const TServerInfo& server : m_pCurrent->Servers)
            m_pServerList->addItem(FromGbk(m_pCurrent->BrokerName + "-" + server.Name));
        // An index that no longer fits falls back to the first server: 3 with two servers becomes
        // 0.
        if (m_pCurrent->SrvIndex < 0 ||
            m_pCurrent->SrvIndex >= static_cast<int>(m_pCurrent->Servers.size()))
            m_pCurrent->SrvIndex = 0;
        m_pServerList->setCurrentIndex(m_pCurrent->Servers.empty() ? -1 : m_pCurrent->SrvIndex);
    }
    OnServerSelChange();
}

// Rows of the list match the positions in Servers, so the row is stored as SrvIndex. A broker with
// a user ID puts it in the field and moves on to the password; without one, the text already there
// is kept but selected, ready to be typed over.
void CLoginDialog::OnServerSelChange() {
    AssertOnUiThread("CLoginDialog::OnServerSelChange");
    const int index = m_pServerList->currentIndex();
    if (m_pCurrent == nullptr || index < 0 || index >= static_cast<int>(m_pCurrent->Servers.size()))
        return;
    m_pCurrent->SrvIndex = index;
    if (m_pCurrent->UserID.empty()) {
        m_pUserID->setFocus();
        m_pUserID->selectAll();
    } else {
        m_pUserID->setText(FromGbk(m_pCurrent->UserID));
        m_pPassword->setFocus();
        m_pPassword->selectAll();
    }
}

void CLoginDialog::OnChooseBroker() {
    AssertOnUiThread("CLoginDialog::OnChooseBroker");
    if (!m_bInitialised || m_bLoggingIn) return;
    CFacilitatorSel choice(m_Brokers, m_pCurrent, m_Files, this);
    if (choice.exec() == QDialog::Accepted && choice.Result() != nullptr)
        m_pCurrent = choice.Result();
    // Refilled after a cancel too, since the choice dialog works on the same broker list and can
    // open the server settings.
    FillServerList();
}

void CLoginDialog::SetStatus(const QString& text) { m_pStatus->setText(text); }

// The attempt ends before the box opens. The box runs an event loop of its own, in which a wait
// timer still running could carry on with the failed login.
void CLoginDialog::Fail(const QString& text) {
    EndAttempt();
    LoginBox(this, text);
}

// Also correct before any wait has begun, as for the input checks of OnLogin(). Progress bar and
// status are left alone and keep showing how far the attempt came.
void CLoginDialog::EndAttempt() {
    m_WaitTimer.stop();
    m_fnWaitDone = nullptr;
    m_fnWaitThen = nullptr;
    Wipe(m_Login);
    m_bLoggingIn = false;
    m_pLogin->setEnabled(true);
    m_pChooseBroker->setEnabled(true);
}

void CLoginDialog::OnLogin() {
    AssertOnUiThread("CLoginDialog::OnLogin");
    if (m_bLoggingIn) return;
    if (!m_bInitialised) {
        // Without the broker list there is nothing to log in to.
        SetStatus(m_InitError);
        return;
    }
    if (m_pCurrent->Servers.empty()) return Fail(Text("请设置服务器"));
    // A copy, because the server list stays enabled during the login: another selection there
    // changes SrvIndex but not the server of the running attempt.
    m_Server = m_pCurrent->Servers[m_pCurrent->SrvIndex];
    if (m_Server.MarketData.empty()) return Fail(Text("请设置行情Ip和端口"));
    if (m_Server.Trading.empty()) return Fail(Text("请设置交易Ip和端口"));
    const std::string userID = ToGbk(m_pUserID->text());
    // Counts characters, not GBK bytes: a single Chinese character is two bytes in GBK but still
    // too short.
    if (m_pUserID->text().size() < 2)
        return Fail(Text("登录用户名/交易员号不能为空并且长度不能小于2位。"));

    // From here "config.xml" records the attempt, whatever follows.
    m_Files.SaveLoginConfig(*m_pCurrent, std::string_view(userID).substr(0, kMaxRememberedUserID),
                            m_pSaveLogin->isChecked());
    Wipe(m_Login);
    CopyFixedString<kMaxUserIDLength>(m_Login.UserID, userID.c_str());
    if (m_pPassword->text().size() < 6)
        return Fail(Text("登录用户密码不能为空并且长度不能小于6位"));
    {
        std::string password = ToGbk(m_pPassword->text());
        CopyFixedString<kMaxPasswordLength>(m_Login.Password, password.c_str());
        // Clears the converted copy before the string gives its memory back.
        explicit_bzero(password.data(), password.size());
    }

    CSystemData* store = g_pSystemData;
    // Without its publisher the store would log in and show no quote at all.
    if (store == nullptr || m_pMdApi == nullptr || m_pTraderApi == nullptr ||
        store->OpenPublisher() != 0) {
        LOG(ERROR) << "行情发布端点不可用，登录终止";
        return Fail(Text("行情发布端点绑定失败，无法接收行情，登录终止"));
    }
    m_bLoggingIn = true;
    m_pLogin->setEnabled(false);
    m_pChooseBroker->setEnabled(false);

    CopyFixedString<kMaxBrokerIDLength>(store->BrokerID, m_pCurrent->BrokerID.c_str());
    CopyFixedString<kMaxBrokerNameLength>(store->BrokerName, m_pCurrent->BrokerName.c_str());
    CopyFixedString<kMaxBrokerIDLength>(m_Login.BrokerID, store->BrokerID);
    SetStatus(Text("初始化行情API"));
    m_pProgress->setValue(10);
    // The store gets the typed pair before m_Login may be overwritten with the quote account. With
    // user "1001" and quote account "q7", UserID becomes 1001 and QuoteUserID q7, and m_Login
    // holds q7 until OnQuoteLoggedIn() copies 1001 back from the store. Without a quote account
    // both are 1001.
    CopyFixedString<kMaxUserIDLength>(store->UserID, m_Login.UserID);
    CopyFixedString<kMaxPasswordLength>(store->Password, m_Login.Password);
    m_bQuoteAccount = !m_Server.QuoteUserID.empty();
    // The callback captures copies and builds its own protector and broker files, because it can
    // run after this dialog is gone. The queued call on qApp moves the write to the UI thread.
    if (m_bQuoteAccount && m_Server.SaveQuoteAccount) {
        // A changed quote password goes into the broker file, which belongs to the UI thread.
        store->m_QuotePasswordChanged = [folder = m_Folder, broker = m_pCurrent->BrokerName,
                                         user = m_Server.QuoteUserID](const std::string& password) {
            QMetaObject::invokeMethod(qApp, [folder, broker, user, password] {
                CPasswordProtector protector(folder + CPasswordProtector::kKeyFile);
                CBrokerFiles(folder, protector).UpdateQuotePassword(broker, user, password);
            }, Qt::QueuedConnection);
        };
    }
    if (m_bQuoteAccount) {
        CopyFixedString<kMaxUserIDLength>(m_Login.UserID, m_Server.QuoteUserID.c_str());
        CopyFixedString<kMaxPasswordLength>(m_Login.Password, m_Server.QuotePassword.c_str());
    }
    CopyFixedString<kMaxUserIDLength>(store->QuoteUserID, m_Login.UserID);
    CopyFixedString<kMaxPasswordLength>(store->QuotePassword, m_Login.Password);

    if (m_pMdApi->Init(&m_Server, m_bWriteQuoteApiLog, store, m_bBusyPolling) != 0)
        return Fail(Text("初始化行情api失败。"));
    // The trading library connects while the quote login runs; its outcome is taken in
    // the sequence's order, after the quote login, and the trade login still waits for it.
    m_nTradeInit = m_pTraderApi->Init(m_Server.Trading, m_bWriteTradeApiLog, store, m_bBusyPolling);
    SetStatus(Text("初始化行情API完成"));
    m_pProgress->setValue(15);
    WaitForReply(m_pMdApi->ConnectRequestID(),
                 [this](int r, const QString& text) { OnQuoteConnected(r, text); });
}

// The result is the ErrorID of the log entry or kTimeout, so any value but 0 ends the attempt.
void CLoginDialog::OnQuoteConnected(int result, const QString& text) {
    const QString status = Text("用户连接行情前置") + text;
    SetStatus(status);
    if (result != 0) return Fail(status);
    m_pProgress->setValue(25);
    SetStatus(Text("发送登陆行情前置请求"));
    // The ID is taken before sending, so request and wait share it. The wait looks up a recorded
    // entry, so an answer logged before the first look is still found.
    const int id = g_pSystemData->NextRequestID();
    const int sent = m_pMdApi->ReqTraderLogin(&m_Login, id);
    if (sent != 0) return Fail(Text("登录行情前置请求发送失败-%1").arg(sent));
    WaitForReply(id, [this](int r, const QString& answer) { OnQuoteLoggedIn(r, answer); });
}

void CLoginDialog::OnQuoteLoggedIn(int result, const QString& text) {
    if (result != 0) return Fail(text);
    m_pProgress->setValue(30);
    CSystemData* store = g_pSystemData;
    if (m_bQuoteAccount) {
        CopyFixedString<kMaxUserIDLength>(m_Login.UserID, store->UserID);
        CopyFixedString<kMaxPasswordLength>(m_Login.Password, store->Password);
    }
    // The result kept from OnLogin() is judged here, so a failed quote login is reported first.
    if (m_nTradeInit != 0) return Fail(Text("初始化交易api失败。"));
    SetStatus(Text("初始化交易API完成"));
    m_pProgress->setValue(40);
    WaitForReply(m_pTraderApi->ConnectRequestID(),
                 [this](int r, const QString& t) { OnTradeConnected(r, t); });
}

void CLoginDialog::OnTradeConnected(int result, const QString& text) {
    const QString status = Text("用户连接交易前置") + text;
    SetStatus(status);
    if (result != 0) return Fail(status);
    m_pProgress->setValue(55);
    SetStatus(Text("发送登陆交易前置请求"));
    const int id = g_pSystemData->NextRequestID();
    const int sent = m_pTraderApi->ReqTraderLogin(&m_Login, id);
    if (sent != 0) return Fail(Text("登录交易前置请求发送失败-%1").arg(sent));
    WaitForReply(id, [this](int r, const QString& answer) { OnTradeLoggedIn(r, answer); });
}

void CLoginDialog::OnTradeLoggedIn(int result, const QString& text) {
    if (result != 0) return Fail(text);
    // Both logins are answered and the record is no longer needed; the store has its own copy of
    // the password.
    Wipe(m_Login);
    m_pProgress->setValue(70);
    SetStatus(text + Text(",开始查询基础数据..."));
    LoadSoundOptions();
    // The trading callbacks query the basic data; the main frame comes once it is there, or
    // after the bound with what has arrived by then.
    CSystemData* store = g_pSystemData;
    // Unlike the waits before it, this one does not fail on a timeout: the dialog is accepted
    // either way, and a late query leaves just a warning in the log.
    Wait(
        kDataWaitTries, [store] { return store->m_bInitDataReady.load() != 0; },
        [this](bool ready) {
            if (!ready) LOG(WARNING) << "基础数据查询未在登录时完成";
            m_bLoggingIn = false;
            accept();
        });
}

void CLoginDialog::WaitForReply(int requestID, std::function<void(int, const QString&)> then) {
    CSystemData* store = g_pSystemData;
    Wait(
        kWaitTries,
        [store, requestID] { return store->GetMsgInfoByRequestID(requestID) != nullptr; },
        [store, requestID, then = std::move(then)](bool found) {
            // The wait passes on only whether an entry was found, so it is looked up again here. A
            // null covers both the timeout and an entry that has gone since, and is reported as a
            // timeout.
            const TMsgInfo* entry = found ? store->GetMsgInfoByRequestID(requestID) : nullptr;
            if (entry == nullptr) return then(kTimeout, Text("超时"));
            then(entry->ErrorID, QString::fromUtf8(entry->Text));
        });
}

// Replaces whatever wait was set before, so a step must start its wait last. The first look comes
// one interval after the start, not at once.
void CLoginDialog::Wait(int tries, std::function<bool()> done, std::function<void(bool)> then) {
    m_nWaitTries = tries;
    m_fnWaitDone = std::move(done);
    m_fnWaitThen = std::move(then);
    m_WaitTimer.start();
}

void CLoginDialog::OnWaitTick() {
    AssertOnUiThread("CLoginDialog::OnWaitTick");
    if (!m_fnWaitDone) return m_WaitTimer.stop();
    const bool done = m_fnWaitDone();
    // With 3 tries, two failed looks leave 2 and then 1, and the third reaches 0 and gives up. A
    // condition that holds on the last look still counts as met.
    if (!done && --m_nWaitTries > 0) return;
    m_WaitTimer.stop();
    // The continuation may start the next wait.
    auto then = std::move(m_fnWaitThen);
    // Both are emptied before the call: clearing them afterwards would erase a wait that the
    // continuation has just started, and calling the member in place would let that new wait
    // destroy the function while it runs.
    m_fnWaitDone = nullptr;
    m_fnWaitThen = nullptr;
    then(done);
}

// StartDemoLogin() must come before exec(), which returns only when the dialog closes. Leaving
// during an attempt gives false, and the wait timer goes with the dialog, so no later step runs.
bool RunLoginDialog(CCoreOwner& owner) {
    CLoginDialog dialog(owner);
    StartDemoLogin(dialog);
    return dialog.exec() == QDialog::Accepted;
}
