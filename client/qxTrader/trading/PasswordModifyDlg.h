#pragma once
// "修改密码": changes the password of the trading or of the quote account through the store,
// then waits for the server's answer in the message log on a timer, so the terminal stays
// live; the buttons are off meanwhile. UI thread only.

#include <QDialog>
#include <chrono>

#include "trading/MessageLogWait.h"

class CSystemData;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPasswordModifyDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxLength = 8;
    static constexpr int kMinNewLength = 6;
    static constexpr int kPollCount = 120;
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // store: the core (g_pSystemData when null).
    explicit CPasswordModifyDlg(CSystemData* store = nullptr, QWidget* parent = nullptr);
    ~CPasswordModifyDlg() override;

    // The answer's wait: this many looks at the message log, one every interval (tests).
    void SetPolling(int count, std::chrono::milliseconds interval);
    // 1 the trading account, 0 the quote account.
    int AccountChoice() const { return m_nAccount; }
    bool IsWaiting() const { return m_Wait.IsWaiting(); }

  protected:
    // Escape and the close box wait for the answer like the buttons.
    void reject() override;

  private:
    void OnOK();
    void OnAnswer(bool found, int errorID, const QString& text);
    void SetWaiting(bool waiting);

    CSystemData* m_pSystemData;
    int m_nAccount = 1;
    int m_nPollCount = kPollCount;
    std::chrono::milliseconds m_PollInterval = kPollInterval;
    QLineEdit* m_pOld;
    QLineEdit* m_pNew;
    QLineEdit* m_pConfirm;
    QRadioButton* m_pTrading;
    QRadioButton* m_pQuote;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    CMessageLogWait m_Wait;
};
