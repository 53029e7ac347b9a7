/*
 * Collects a trader id and password, checks their lengths, and sends a login-control command
 * carrying '0' or '1' according to the button clicked. Send passes the same request id to the
 * trading wrapper and to a timed wait, whose callback OnAnswer receives either a timeout or the
 * answer's text. While the wait runs, both buttons are off and reject is ignored, so one command
 * is outstanding at a time. A timeout leaves the dialog open for another try; an answer closes it.
 */
#include "trading/TradeAuthoritySetting.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <string>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "records/KTAPIStruct.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

// The dynamic_cast gives null when the global trading API is null or of another type; Send then
// takes its -1 path and reports a failed send.
CTradeAuthoritySetting::CTradeAuthoritySetting(CSystemData* store, CTraderApi* trader,
                                               QWidget* parent)
    : QDialog(parent),
      m_pSystemData(store != nullptr ? store : g_pSystemData),
      m_pTraderApi(trader != nullptr ? trader : dynamic_cast<CTraderApi*>(g_pTradeApi)) {
    AssertOnUiThread("CTradeAuthoritySetting");
    setWindowTitle(QStringLiteral("交易权限设置"));
    setModal(true);
    m_pTrader = new QLineEdit(this);
    m_pTrader->setObjectName(QStringLiteral("traderId"));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QStringLiteral("traderPassword"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("status"));
    m_pStatus->setMinimumWidth(220);
    m_pDisable = new QPushButton(QStringLiteral("禁用"), this);
    m_pDisable->setObjectName(QStringLiteral("disable"));
    m_pEnable = new QPushButton(QStringLiteral("解禁"), this);
    m_pEnable->setObjectName(QStringLiteral("enable"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("交易员"), m_pTrader);
    form->addRow(QStringLiteral("密    码"), m_pPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pStatus, 1);
    buttons->addWidget(m_pDisable);
    buttons->addWidget(m_pEnable);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_pDisable, &QPushButton::clicked, this, [this] { Send('0'); });
    connect(m_pEnable, &QPushButton::clicked, this, [this] { Send('1'); });
}

CTradeAuthoritySetting::~CTradeAuthoritySetting() = default;

void CTradeAuthoritySetting::SetPolling(int count, std::chrono::milliseconds interval) {
    m_nPollCount = count;
    m_PollInterval = interval;
}

void CTradeAuthoritySetting::Send(char command) {
    AssertOnUiThread("CTradeAuthoritySetting::Send");
    if (m_Wait.IsWaiting()) return;
    // Lengths are counted in GBK bytes, not characters: one Chinese character is two bytes and
    // reaches the minimum alone. Spaces around the id are dropped, those around the password are
    // kept.
    const std::string trader = ToGbk(m_pTrader->text().trimmed());
    if (static_cast<int>(trader.size()) < kMinTraderLength) {
        ShowMessageBox(this, QStringLiteral("交易员号不能小于2位"));
        return;
    }
    // A cut id could name another trader: refused, never cut.
    if (static_cast<int>(trader.size()) > kMaxTraderLength) {
        ShowMessageBox(this, QStringLiteral("交易员号不能超过16位"));
        return;
    }
    // This conversion serves just to measure the password, and its bytes are wiped before any
    // message box opens. explicit_bzero is needed because a compiler may drop a memset on a buffer
    // that is not read again.
    std::string password = ToGbk(m_pPassword->text());
    const int length = static_cast<int>(password.size());
    explicit_bzero(password.data(), password.size());
    if (length < kMinPasswordLength) {
        ShowMessageBox(this, QStringLiteral("交易员密码不能小于6位！"));
        return;
    }
    if (length > kMaxPasswordLength) {
        ShowMessageBox(this, QStringLiteral("交易员密码不能超过10位！"));
        return;
    }
    if (m_pSystemData == nullptr) return;
    CKTLoginCommand record;
    record.OperatFlag = command;
    CopyFixedString<kMaxTraderLength>(record.TraderNo, trader.c_str());
    CopyFixedString<8>(record.MemberID, m_pSystemData->BrokerID);
    // Converted a second time once the checks have passed, so no early return leaves this copy
    // filled.
    password = ToGbk(m_pPassword->text());
    CopyFixedString<kMaxPasswordLength>(record.Password, password.c_str());
    explicit_bzero(password.data(), password.size());
    const int requestID = m_pSystemData->NextRequestID();
    const int sent = m_pTraderApi != nullptr ? m_pTraderApi->ReqLoginCommand(requestID, &record) : -1;
    // Wiped before the result is tested, so a failed send clears the record's password too.
    explicit_bzero(record.Password, sizeof record.Password);
    if (sent != 0) {
        ShowMessageBox(this, QStringLiteral("请求发送失败"));
        return;
    }
    m_pStatus->setText(QStringLiteral("处理中..."));
    SetWaiting(true);
    // Started after a successful send only; the defaults give nine looks, one per second.
    m_Wait.Start(m_pSystemData, requestID, m_nPollCount, m_PollInterval,
                 [this](bool found, int, const QString& text) { OnAnswer(found, text); });
}

void CTradeAuthoritySetting::OnAnswer(bool found, const QString& text) {
    if (!found) {
        m_pStatus->setText(QStringLiteral("处理超时！"));
        SetWaiting(false);
        ShowMessageBox(this, QStringLiteral("处理超时！"));
        return;
    }
    // Whatever the server answered, the dialog has done its part.
    m_pStatus->setText(text);
    ShowMessageBox(this, text, QMessageBox::Information);
    SetWaiting(false);
    accept();
}

// QDialog brings Escape and the window's close button here; accept takes another path, so OnAnswer
// can still close the dialog.
void CTradeAuthoritySetting::reject() {
    if (!m_Wait.IsWaiting()) QDialog::reject();
}

void CTradeAuthoritySetting::SetWaiting(bool waiting) {
    m_pDisable->setEnabled(!waiting);
    m_pEnable->setEnabled(!waiting);
}
