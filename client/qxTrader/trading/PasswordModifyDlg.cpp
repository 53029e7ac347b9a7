/*
 * Collects the old and the new password, checks the new one locally and sends the change through
 * the store. OnOK is the only sender: it fills an update record, clears its plain-text copies and
 * starts m_Wait under the request number it sent. The wait reports back to OnAnswer, which shows
 * the outcome and closes the dialog on success alone. While the wait runs, SetWaiting keeps both
 * buttons off and reject() is ignored, so one request is pending at a time.
 */
#include "trading/PasswordModifyDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>
#include <string>

#include "core/CoreGlobals.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "ui/GbkText.h"
#include "ui/MessageBox.h"
#include "ui/UiThread.h"

namespace {

// The length cap counts characters, not bytes: 8 characters take at most 16 bytes in GBK, well
// within the 40 that OnOK copies.
QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(CPasswordModifyDlg::kMaxLength);
    return edit;
}

// explicit_bzero is used because a plain memset on a string about to die may be optimised away.
// The string keeps its length and then holds zero bytes.
void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }

}  // namespace

// The global store can be null as well; OnOK then returns without sending.
CPasswordModifyDlg::CPasswordModifyDlg(CSystemData* store, QWidget* parent)
    : QDialog(parent), m_pSystemData(store != nullptr ? store : g_pSystemData) {
    AssertOnUiThread("CPasswordModifyDlg");
    setWindowTitle(QStringLiteral("修改密码"));
    setModal(true);
    m_pTrading = new QRadioButton(QStringLiteral("交易账户"), this);
    m_pTrading->setObjectName(QStringLiteral("tradingAccount"));
    m_pQuote = new QRadioButton(QStringLiteral("行情账户"), this);
    m_pQuote->setObjectName(QStringLiteral("quoteAccount"));
    m_pTrading->setChecked(true);
    m_pOld = PasswordEdit("oldPassword", this);
    m_pNew = PasswordEdit("newPassword", this);
    m_pConfirm = PasswordEdit("confirmPassword", this);
    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));

    auto* accounts = new QHBoxLayout;
    accounts->addWidget(m_pTrading);
    accounts->addWidget(m_pQuote);
    accounts->addStretch();
    auto* form = new QFormLayout;
    form->addRow(accounts);
    form->addRow(QStringLiteral("原始密码"), m_pOld);
    form->addRow(QStringLiteral("新密码"), m_pNew);
    form->addRow(QStringLiteral("确认新密码"), m_pConfirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // clicked comes from the user, not from setChecked, so the initial check above does not run
    // this. The starting value 1 of m_nAccount has to agree with it.
    connect(m_pTrading, &QRadioButton::clicked, this, [this] {
        if (m_pTrading->isChecked()) m_nAccount = 1;
    });
    connect(m_pQuote, &QRadioButton::clicked, this, [this] {
        if (m_pQuote->isChecked()) m_nAccount = 0;
    });
    connect(m_pOk, &QPushButton::clicked, this, &CPasswordModifyDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CPasswordModifyDlg::~CPasswordModifyDlg() = default;

// Takes effect at the next OnOK, which passes both values to the wait. The defaults give 120 looks
// at 100 ms, about 12 seconds.
void CPasswordModifyDlg::SetPolling(int count, std::chrono::milliseconds interval) {
    m_nPollCount = count;
    m_PollInterval = interval;
}

void CPasswordModifyDlg::OnOK() {
    AssertOnUiThread("CPasswordModifyDlg::OnOK");
    if (m_Wait.IsWaiting()) return;
    if (m_pNew->text() != m_pConfirm->text()) {
        ShowMessageBox(this, QStringLiteral("输入的新密码不一致\r\n请重新输入"));
        return;
    }
    // The two texts are equal by now, so this one test covers both edits, and either may supply
    // the new password below.
    if (m_pNew->text().size() < kMinNewLength) {
        ShowMessageBox(this, QStringLiteral("新密码不能少于6个字符"));
        return;
    }
    if (m_pSystemData == nullptr) return;
    CTqxUserPasswordUpdateField update{};
    CopyFixedString<10>(update.BrokerID, m_pSystemData->BrokerID);
    CopyFixedString<15>(update.UserID,
                        m_nAccount == 1 ? m_pSystemData->UserID : m_pSystemData->QuoteUserID);
    std::string oldPassword = ToGbk(m_pOld->text());
    std::string newPassword = ToGbk(m_pConfirm->text());
    CopyFixedString<40>(update.OldPassword, oldPassword.c_str());
    CopyFixedString<40>(update.NewPassword, newPassword.c_str());
    Wipe(oldPassword);
    Wipe(newPassword);
    // The same number goes into the request and into m_Wait.Start, which is how the answer is
    // matched to this request.
    const int requestID = m_pSystemData->NextRequestID();
    const int sent = m_pSystemData->ReqUserPasswordUpdate(&update, requestID, static_cast<char>(m_nAccount));
    // Cleared before the result is tested, so the failure path leaves no passwords in the record
    // either.
    explicit_bzero(&update, sizeof update);
    if (sent != 0) {
        ShowMessageBox(this, QStringLiteral("密码修改失败: 密码更新请求发送失败"));
        return;
    }
    // The buttons go off before the wait starts, so the SetWaiting(false) in OnAnswer always comes
    // after this call.
    SetWaiting(true);
    m_Wait.Start(m_pSystemData, requestID, m_nPollCount, m_PollInterval,
                 [this](bool found, int errorID, const QString& text) { OnAnswer(found, errorID, text); });
}

// A timeout or a server error leaves the dialog open with its texts, so the user can correct them
// and send again.
void CPasswordModifyDlg::OnAnswer(bool found, int errorID, const QString& text) {
    SetWaiting(false);
    // A late success still reaches the store, which takes the new password then.
    if (!found) {
        ShowMessageBox(this, QStringLiteral("超时"));
        return;
    }
    if (errorID != 0) {
        ShowMessageBox(this, text);
        return;
    }
    ShowMessageBox(this, QStringLiteral("密码修改成功"), QMessageBox::Information);
    accept();
}

void CPasswordModifyDlg::reject() {
    if (!m_Wait.IsWaiting()) QDialog::reject();
}

void CPasswordModifyDlg::SetWaiting(bool waiting) {
    m_pOk->setEnabled(!waiting);
    m_pCancel->setEnabled(!waiting);
}
