/*
 * Lets the user enter a server name and closes as accepted only when the name passes its checks.
 * The button "确定" leads to accept(), which trims the text, turns it into GBK and compares it with
 * the list given to the constructor. A refused name leaves the dialog open for another try.
 */
#include "login/ServerNameSetting.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "login/LoginBox.h"
#include "ui/GbkText.h"
#include "ui/UiThread.h"

// m_Servers refers to the caller's vector, so that vector must outlive the dialog.
CServerNameSetting::CServerNameSetting(const std::vector<TServerInfo>& servers, QWidget* parent)
    : QDialog(parent), m_Servers(servers), m_pName(new QLineEdit(this)) {
    AssertOnUiThread("CServerNameSetting::CServerNameSetting");
    setWindowTitle(QStringLiteral("服务器名称设置"));
    m_pName->setObjectName(QStringLiteral("serverName"));
    m_pName->setMinimumWidth(220);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("服务器名称:"), this));
    row->addWidget(m_pName, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CServerNameSetting::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CServerNameSetting::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CServerNameSetting::accept() {
    AssertOnUiThread("CServerNameSetting::accept");
    // Trimming comes first, so a name of blanks alone counts as empty.
    const std::string name = ToGbk(m_pName->text().trimmed());
    if (name.empty()) {
        LoginBox(this, QStringLiteral("服务器名不能为空白，请重新输入！"));
        return;
    }
    for (const TServerInfo& server : m_Servers) {
        if (server.Name == name) {
            LoginBox(this, QStringLiteral("该名字已被使用，请重新输入！"));
            m_pName->setFocus();
            return;
        }
    }
    // Set only after both checks, so a refused name never reaches Name().
    m_Name = name;
    QDialog::accept();
}
