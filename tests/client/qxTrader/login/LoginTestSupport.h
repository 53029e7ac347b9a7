#pragma once
// What the login dialogs' tests share: a data folder of their own with broker files, the
// boxes the dialogs ask for, a listening and a closed loopback port.

#include <QMessageBox>
#include <QString>
#include <string>
#include <vector>

#include "UiTestSupport.h"

class QWidget;

namespace logintest {

// A server of a written broker file.
struct TTestServer {
    std::string name;  // UTF-8
    std::vector<std::string> trading;
    std::vector<std::string> quotes;
};

// Writes "customize/enabledbrokers.xml" naming one file per broker and each
// "brokers/<item>.xml"; names and markets in UTF-8, written as GBK.
struct TTestBroker {
    std::string item;
    std::string name;
    std::string id;
    char flag;
    std::string market;
    std::vector<TTestServer> servers;
};
void WriteBrokers(const std::string& folder, const std::vector<TTestBroker>& brokers);

// The file's bytes.
std::string ReadFile(const std::string& path);

// Records every box the login dialogs ask for and answers it with `answer`.
class CBoxRecorder {
  public:
    explicit CBoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~CBoxRecorder();
    std::vector<QString> texts;
};

// A loopback port that accepts connections while the object lives.
class CListeningPort {
  public:
    CListeningPort();
    ~CListeningPort();
    int Port() const { return m_nPort; }

  private:
    int m_nSocket = -1;
    int m_nPort = 0;
};

// A loopback port nobody listens on (taken and given back).
int ClosedPort();

// Types the text into the widget key by key; characters without a key of their own arrive
// as an input method would give them, as key events that carry the text.
void TypeText(QWidget* widget, const QString& text);

// Runs `action` once the next modal dialog is up, from inside its own loop.
void OnNextModal(std::function<void(QWidget*)> action);

}  // namespace logintest
