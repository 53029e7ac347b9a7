/*
 * Supplies the login tests with their surroundings: broker files on disk, loopback ports that do
 * or do not answer, recorded message boxes and simulated typing. The socket classes and ClosedPort
 * share BoundSocket and PortOf, while CBoxRecorder swaps the program's box handler for as long as
 * it lives.
 */
#include "LoginTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "login/LoginBox.h"
#include "ui/GbkText.h"

namespace fs = std::filesystem;

namespace logintest {

namespace {

std::string Gbk(const std::string& utf8) { return ToGbk(QString::fromStdString(utf8)); }

// The port is left at 0, so the system assigns a free one and parallel runs do not collide.
// Returns -1 on failure, otherwise a socket the caller must close.
int BoundSocket(bool listen) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (listen && ::listen(s, 16) != 0)) {
        ::close(s);
        return -1;
    }
    return s;
}

int PortOf(int s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

}  // namespace

// Writes one file per broker plus the list that enables them. Names and markets are converted to
// GBK to match the XML declaration; the other texts go in as given. Nothing is escaped, so values
// must not contain &, < or double quotes.
void WriteBrokers(const std::string& folder, const std::vector<TTestBroker>& brokers) {
    fs::create_directories(fs::path(folder) / "customize");
    fs::create_directories(fs::path(folder) / "brokers");
    std::ostringstream enabled;
    enabled << "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<brokers>\n";
    for (const TTestBroker& b : brokers) {
        enabled << "    <item>" << b.item << "</item>\n";
        std::ostringstream file;
        file << "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<root>\n    <broker BrokerName=\""
             << Gbk(b.name) << "\" BrokerID=\"" << b.id << "\" Flag=\"" << b.flag << "\" Market=\""
             << Gbk(b.market) << "\">\n        <Servers>\n";
        for (const TTestServer& s : b.servers) {
            file << "            <Server>\n                <Name>" << Gbk(s.name)
                 << "</Name>\n                <Trading>\n";
            for (const std::string& a : s.trading)
                file << "                    <item>" << a << "</item>\n";
            file << "                </Trading>\n                <MarketData>\n";
            for (const std::string& a : s.quotes)
                file << "                    <item>" << a << "</item>\n";
            file << "                    <MultiCast type=\"-1\" server=\"\"/>\n                "
                    "</MarketData>\n"
                    "            </Server>\n";
        }
        file << "        </Servers>\n    </broker>\n</root>\n";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it.
        std::ofstream(fs::path(folder) / "brokers" / (b.item + ".xml"), std::ios::binary)
            << file.str();
    }
    enabled << "</brokers>\n";
    std::ofstream(fs::path(folder) / "customize" / "enabledbrokers.xml", std::ios::binary)
        << enabled.str();
}

// Returns the bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The handler captures this, so the recorder must stay alive while boxes can appear. Recorders
// should not overlap, since the first one destroyed removes the handler for both.
CBoxRecorder::CBoxRecorder(QMessageBox::StandardButton answer) {
    SetLoginBox([this, answer](QWidget*, const QString& text, QMessageBox::StandardButtons) {
        texts.push_back(text);
        return answer;
    });
}

CBoxRecorder::~CBoxRecorder() { SetLoginBox(nullptr); }

CListeningPort::CListeningPort() : m_nSocket(BoundSocket(true)) {
    if (m_nSocket >= 0) m_nPort = PortOf(m_nSocket);
}

CListeningPort::~CListeningPort() {
    if (m_nSocket >= 0) ::close(m_nSocket);
}

// Binds a port to learn a free number, then releases it, so a connection there is refused unless
// another process takes the port meanwhile. Gives 0 if binding failed.
int ClosedPort() {
    const int s = BoundSocket(false);
    const int port = s >= 0 ? PortOf(s) : 0;
    if (s >= 0) ::close(s);
    return port;
}

// Printable ASCII goes through keyClick, which takes a char. Anything else, such as 甲 (U+7532),
// does not fit and is sent as a press and release that carry the character as their text.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
            QTest::keyClick(widget, static_cast<char>(ch.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Call this before the step that opens the dialog: exec() blocks the caller, but its event loop
// still runs this timer, which looks for a modal widget every 10 ms.
void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        // Stopped before the action runs, because an action that spins an event loop would
        // otherwise be started again by the next tick.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(10);
}

}  // namespace logintest
