#pragma once
// "交易权限设置": disables ("禁用") or enables again ("解禁") another trader id of the broker with
// a login-control command, then waits for the answer in the message log on a timer, so the
// terminal stays live; the buttons are off meanwhile. UI thread only.

#include <QDialog>
#include <chrono>

#include "trading/MessageLogWait.h"

class CSystemData;
class CTraderApi;
class QLabel;
class QLineEdit;
class QPushButton;

class CTradeAuthoritySetting : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMinTraderLength = 2;
    static constexpr int kMaxTraderLength = 16;  // the record's trader id
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kMaxPasswordLength = 10;  // the record's password
    static constexpr int kPollCount = 9;
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // store and trader: the core and its trading wrapper (the process's when null).
    explicit CTradeAuthoritySetting(CSystemData* store = nullptr, CTraderApi* trader = nullptr,
                                    QWidget* parent = nullptr);
    ~CTradeAuthoritySetting() override;

    // The answer's wait: this many looks at the message log, one every interval (tests).
    void SetPolling(int count, std::chrono::milliseconds interval);
    bool IsWaiting() const { return m_Wait.IsWaiting(); }

  protected:
    void reject() override;

  private:
    // command: '0' disable, '1' enable.
    void Send(char command);
    void OnAnswer(bool found, const QString& text);
    void SetWaiting(bool waiting);

    CSystemData* m_pSystemData;
    CTraderApi* m_pTraderApi;
    int m_nPollCount = kPollCount;
    std::chrono::milliseconds m_PollInterval = kPollInterval;
    QLineEdit* m_pTrader;
    QLineEdit* m_pPassword;
    QLabel* m_pStatus;
    QPushButton* m_pDisable;
    QPushButton* m_pEnable;
    CMessageLogWait m_Wait;
};
