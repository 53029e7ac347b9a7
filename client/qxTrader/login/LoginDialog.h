#pragma once
// The modal login dialog of the start-up. Opening it loads the broker list and the remembered
// login and makes the core objects (through the core's owner); "登录" logs in to the quote
// front, then to the trading front, each step waiting a bounded time for its answer, and the
// dialog closes with Accepted once both logins are confirmed and the basic data has arrived.
//
// UI thread. The waits run in the event loop (a timer looks up the store's message log, which
// the library threads fill), so the dialog keeps painting and reacting while it logs in.
// Typed passwords go to the login record, which is wiped after use, and to the store, which
// keeps them for the automatic re-logins; they are never logged or shown.

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "core/BrokerFiles.h"
#include "core/PasswordProtector.h"
#include "core/TqxFields.h"

class CCoreOwner;
class CMdApi;
class CTraderApi;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CLoginDialog : public QDialog {
    Q_OBJECT

  public:
    // One wait: this many looks at the message log, one every interval (about 3.6 s in
    // all); short looks, so that an answer is taken as soon as it is there.
    static constexpr int kWaitTries = 360;
    static constexpr int kWaitIntervalMs = 10;
    // After the trade login: the longest wait for the basic data before the dialog closes
    // all the same (the queries go on behind the main frame), about 10 s.
    static constexpr int kDataWaitTries = 1000;
    static constexpr int kTimeout = -999999;

    // owner: makes the core objects, unless g_pSystemData exists already. folder: the data
    // folder, empty for the working folder.
    explicit CLoginDialog(CCoreOwner& owner, std::string folder = {}, QWidget* parent = nullptr);
    ~CLoginDialog() override;

    // False when the broker list or "config.xml" could not be read: "登录" then does nothing.
    bool IsInitialised() const { return m_bInitialised; }
    bool IsLoggingIn() const { return m_bLoggingIn; }
    TBrokerInfo* CurrentBroker() const { return m_pCurrent; }

  public slots:
    void OnServerSelChange();
    void OnChooseBroker();  // "选择经纪公司"
    void OnLogin();         // "登录"

  private:
    bool OnInitDialog();
    void FillServerList();
    void CreateCore();
    void SetStatus(const QString& text);
    // The steps after each wait.
    void OnQuoteConnected(int result, const QString& text);
    void OnQuoteLoggedIn(int result, const QString& text);
    void OnTradeConnected(int result, const QString& text);
    void OnTradeLoggedIn(int result, const QString& text);
    // Looks at the message log for an entry of the request every interval, at most
    // kWaitTries times; then(error id, its text) or then(kTimeout, "超时").
    void WaitForReply(int requestID, std::function<void(int, const QString&)> then);
    // done is looked at every interval, at most `tries` times; then(whether it held).
    void Wait(int tries, std::function<bool()> done, std::function<void(bool)> then);
    void OnWaitTick();
    // A box with the text; the attempt ends and the dialog stays open.
    void Fail(const QString& text);
    void EndAttempt();

    CCoreOwner& m_Owner;
    std::string m_Folder;
    CPasswordProtector m_Protector;
    CBrokerFiles m_Files;
    TBrokerList m_Brokers;
    TBrokerInfo* m_pCurrent = nullptr;
    bool m_bWriteQuoteApiLog = false;
    bool m_bWriteTradeApiLog = false;
    // Both libraries' reactors poll without sleeping ("config.xml"), off by default.
    bool m_bBusyPolling = false;
    // The trading library's start, made beside the quote login.
    int m_nTradeInit = -1;
    bool m_bInitialised = false;
    QString m_InitError;

    CMdApi* m_pMdApi = nullptr;
    CTraderApi* m_pTraderApi = nullptr;

    // The attempt under way.
    bool m_bLoggingIn = false;
    bool m_bQuoteAccount = false;  // the quote login used the server's own account
    TServerInfo m_Server;
    CTqxReqUserLoginField m_Login{};
    QTimer m_WaitTimer;
    int m_nWaitTries = 0;  // looks left
    std::function<bool()> m_fnWaitDone;
    std::function<void(bool)> m_fnWaitThen;

    QComboBox* m_pServerList;
    QPushButton* m_pChooseBroker;
    QLineEdit* m_pUserID;
    QCheckBox* m_pSaveLogin;
    QLineEdit* m_pPassword;
    QPushButton* m_pLogin;
    QPushButton* m_pExit;
    QLabel* m_pStatus;
    QProgressBar* m_pProgress;
};

// The application's login: the dialog, modal; true when both logins succeeded. The core
// objects are made into `owner` and outlive the dialog.
bool RunLoginDialog(CCoreOwner& owner);
