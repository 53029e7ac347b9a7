#pragma once
// Asks for the name of a new server: not blank, and not the name of another server of the
// broker (compared byte for byte, so a name differing only in letter case is taken).

#include <QDialog>
#include <string>
#include <vector>

#include "core/BrokerFiles.h"

class QLineEdit;

class CServerNameSetting : public QDialog {
    Q_OBJECT

  public:
    // UI thread. servers: the broker's, for the test of a name in use.
    explicit CServerNameSetting(const std::vector<TServerInfo>& servers, QWidget* parent = nullptr);

    // After Accepted: the name, trimmed, as GBK.
    const std::string& Name() const { return m_Name; }

  public slots:
    void accept() override;  // the button "确定"

  private:
    const std::vector<TServerInfo>& m_Servers;
    QLineEdit* m_pName;
    std::string m_Name;
};
