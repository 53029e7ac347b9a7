#pragma once
// The servers of one broker: add and remove servers, edit the trading and quote fronts, the
// multicast source and the separate quote account of the shown server, test the network path
// to every address, and write the servers back to the broker file on "确定". Changes to the
// broker's server list are made in the broker list in place and stay, also when the dialog
// is closed without saving.
//
// UI thread, but the network test: its pings run on a worker thread of the dialog and their
// results come back as queued calls; the dialog stops and joins the worker before it goes.

#include <QDialog>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/BrokerFiles.h"
#include "login/IcmpPing.h"

class CGridCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CServerSet : public QDialog {
    Q_OBJECT

  public:
    // broker: the broker's entry in the login dialog's list; files: where it is saved.
    CServerSet(TBrokerInfo& broker, int serverIndex, CBrokerFiles& files,
               QWidget* parent = nullptr);
    ~CServerSet() override;

    // The test's texts.
    static constexpr const char* kUntested = "未检测";
    static constexpr const char* kUnreachable = "无法Ping通";

    // True while the network test runs.
    bool IsTesting() const { return m_PingThread.joinable(); }

  public slots:
    void OnServerSelChange();
    void OnAddServer();
    void OnDeleteServer();
    void OnAddTradingAddress();
    void OnDeleteTradingAddress();
    void OnAddQuoteAddress();
    void OnDeleteQuoteAddress();
    void OnNetworkTest();
    void OnSaveServer();  // "确定"

  private:
    void InitGrids();
    void FillAddresses(CGridCtrl* grid, const std::set<std::string>& addresses);
    static void DeleteFocusRow(CGridCtrl* grid);
    static std::set<std::string> AddressesOf(const CGridCtrl* grid);
    // A result of the network test, on the UI thread.
    void OnPingResult(bool trading, int row, int result, CIcmpPing::TMode mode);
    void OnPingFinished();
    void StopPing();

    TBrokerInfo& m_Broker;
    CBrokerFiles& m_Files;
    int m_nServerIndex = -1;  // the shown server

    QComboBox* m_pServerList;
    QPushButton* m_pNetworkTest;
    CGridCtrl* m_pTradingGrid;
    CGridCtrl* m_pQuoteGrid;
    QLabel* m_pPingMode;
    QCheckBox* m_pMultiCast;
    QLineEdit* m_pMultiCastServer;
    QComboBox* m_pMultiCastType;
    QRadioButton* m_pSameAccount;
    QRadioButton* m_pQuoteAccount;
    QLineEdit* m_pQuoteUser;
    QLineEdit* m_pQuotePassword;
    QCheckBox* m_pSaveQuoteAccount;

    std::thread m_PingThread;
    std::atomic<bool> m_bStopPing{false};
};
