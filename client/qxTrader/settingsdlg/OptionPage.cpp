/*
 * Shows four prompt flags as check boxes and writes them back on apply. The constructor reads the
 * global flags without loading the file, and OnApply sets the globals first and then saves them.
 */
#include "settingsdlg/OptionPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "settings/Options.h"
#include "ui/MessageBox.h"

COptionPage::COptionPage(QWidget* parent) : CPropertyPage(parent) {
    auto* group = new QGroupBox(QStringLiteral("提醒设置"), this);
    const auto box = [&](const char* name, const QString& text, int flag) {
        auto* check = new QCheckBox(text, group);
        check->setObjectName(QString::fromLatin1(name));
        // Only a flag of exactly 1 shows as ticked. A flag of 2 would show unticked, and the next
        // apply would store it as 0.
        check->setChecked(flag == 1);  // the flags as they are in memory
        return check;
    };
    m_pSend = box("sendPrompt", QStringLiteral("报单提醒"), g_nSendPrompt);
    m_pDel = box("delPrompt", QStringLiteral("撤单提醒"), g_nDelPrompt);
    m_pError = box("errorPrompt", QStringLiteral("委托错单提醒"), g_nErrorPrompt);
    m_pCancelError = box("cancelError", QStringLiteral("撤单错误提醒"), g_nCancelError);
    auto* boxes = new QVBoxLayout(group);
    for (QCheckBox* check : {m_pSend, m_pDel, m_pError, m_pCancelError}) boxes->addWidget(check);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
}

bool COptionPage::OnApply() {
    g_nSendPrompt = m_pSend->isChecked() ? 1 : 0;
    g_nDelPrompt = m_pDel->isChecked() ? 1 : 0;
    g_nErrorPrompt = m_pError->isChecked() ? 1 : 0;
    g_nCancelError = m_pCancelError->isChecked() ? 1 : 0;
    // The globals already hold the new choices here, so a failed save still leaves them in force
    // for this session.
    if (SavePromptOptions() == -1) {
        ShowMessageBox(this, QString::fromUtf8(OPTIONS_SAVE_FAILED_TEXT));
        return false;
    }
    return true;
}
