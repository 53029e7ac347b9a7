// The server settings: servers added, edited and removed reach the broker file; the checks
// of "确定"; the name of a new server; the network test off the UI thread.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "LoginTestSupport.h"
#include "core/BrokerFiles.h"
#include "core/PasswordProtector.h"
#include "login/ServerNameSetting.h"
#include "login/ServerSet.h"
#include "ui/GbkText.h"
#include "ui/GridCtrl.h"

namespace {

namespace fs = std::filesystem;
using namespace logintest;

// Server names are held as GBK bytes, both in the broker file and in TBrokerInfo, so an expected
// name has to pass through here before it is compared with either of them.
std::string Gbk(const char* utf8) { return ToGbk(QString::fromUtf8(utf8)); }

// A child that is missing or of another type is recorded as a failure, but the test goes on with a
// null pointer. Click and Type check for that; a caller that uses the result directly relies on
// the name and the type being right.
template <class T>
T* Find(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// On the button's own mark: a check box or radio button takes clicks only there and on its
// text, not on the rest of its row.
void Click(QWidget& parent, const char* name) {
    // The point lies 8 pixels from the left edge at half height, or at the middle of a narrower
    // button: a width of 100 gives x = 8, a width of 10 gives x = 5.
    if (auto* w = Find<QAbstractButton>(parent, name))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(qMin(8, w->width() / 2), w->height() / 2));
}

void Type(QWidget& parent, const char* name, const QString& text) {
    if (auto* edit = Find<QLineEdit>(parent, name)) TypeText(edit, text);
}

// Types into a cell of the grid's in-place editor and ends the edit with Enter.
void TypeIntoCell(CGridCtrl* grid, int viewRow, const QString& text) {
    // viewRow counts the model's rows from 0, without the heading, while GetItemText counts the
    // fixed rows too. With one heading row, view row 0 is read back as row 1.
    const QModelIndex index = grid->model()->index(viewRow, 0);
    ASSERT_TRUE(index.isValid());
    grid->setCurrentIndex(index);
    grid->edit(index);
    auto* editor = grid->findChild<QLineEdit*>();
    // A failed ASSERT leaves this helper only, not the test that called it; the caller continues
    // with the failure recorded.
    ASSERT_NE(editor, nullptr);
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the edit from a queued call.
    ASSERT_TRUE(ProcessUntil(
        [&] { return !grid->GetItemText(viewRow + grid->GetFixedRowCount(), 0).isEmpty(); }));
    // The cell keeps the text exactly as typed, blanks included. They are gone only from what the
    // dialog saves, which the test reads from the file.
    ASSERT_EQ(grid->GetItemText(viewRow + grid->GetFixedRowCount(), 0), text);
}

// Gives each test a folder of its own holding a single broker, "demo", which is loaded through the
// same CBrokerFiles the dialog saves with. What a dialog did can so be checked in memory through
// Broker() and on disk through File() and Reload().
class ServerSetGui : public ::testing::Test {
  protected:
    ServerSetGui()
        : m_Folder(MakeTempFolder("serverset")),
          m_Protector(m_Folder + "/password.key"),
          m_Files(m_Folder + "/", m_Protector) {}
    ~ServerSetGui() override { fs::remove_all(m_Folder); }

    // Writes the file and loads it again, so that the dialogs start from what the loader makes of
    // it. The list is cleared on the way, which ends the life of any reference taken from Broker()
    // before.
    void Write(const std::vector<TTestServer>& servers) {
        WriteBrokers(m_Folder, {{"demo", "演示期货", "0001", 'D', "国内期货", servers}});
        m_Brokers.clear();
        ASSERT_EQ(m_Files.LoadBrokers(m_Brokers), 0);
    }
    // Needs a Write that succeeded, since begin() of an empty list must not be dereferenced. With
    // one broker written, the first entry is that one.
    TBrokerInfo& Broker() { return m_Brokers.begin()->second; }
    std::string File() { return ReadFile(m_Folder + "/brokers/demo.xml"); }
    // Loads into a list of its own, so the result shows what reached the disk and not what a
    // dialog changed in m_Brokers. It is returned as a copy because the list ends with the call.
    TBrokerInfo Reload() {
        TBrokerList again;
        EXPECT_EQ(m_Files.LoadBrokers(again), 0);
        return again.begin()->second;
    }

    // The order of these members matters: they are built from top to bottom, m_Protector and
    // m_Files take their paths from m_Folder, and m_Files is given m_Protector.
    TTestAppGuard m_App;
    std::string m_Folder;
    CPasswordProtector m_Protector;
    CBrokerFiles m_Files;
    TBrokerList m_Brokers;
};

TEST_F(ServerSetGui, ServersAddedEditedAndRemovedReachTheBrokerFile) {
    Write({{"主站", {"10.0.0.1:41205", "10.0.0.2:41205"}, {"10.0.0.1:41213"}}});
    // One recorder serves all three dialogs of this test and its texts add up: none after the
    // first dialog, one after the question about the removal, which the Yes agrees to.
    CBoxRecorder boxes(QMessageBox::Yes);
    {
        CServerSet dialog(Broker(), 0, m_Files);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("服务器设置[演示期货]"));
        // Has to be set before the click on "addServer": the name dialog runs its own loop inside
        // that click, so code after the click would come too late to fill it in.
        OnNextModal([](QWidget* name) {
            Type(*name, "serverName", QStringLiteral(" 备用站 "));
            Click(*name, "ok");
        });
        Click(dialog, "addServer");
        // The new server is in the broker's list as soon as the name is accepted, while the
        // settings dialog is still open, and its name has lost the blanks typed around it.
        ASSERT_EQ(Broker().Servers.size(), 2U);
        EXPECT_EQ(Broker().Servers[1].Name, Gbk("备用站"));
        EXPECT_EQ(Find<QComboBox>(dialog, "serverList")->currentText(), QStringLiteral("备用站"));

        // A typed address with blanks around it, an empty row that is dropped, a quote front.
        auto* trading = Find<CGridCtrl>(dialog, "tradingGrid");
        Click(dialog, "addTrading");
        TypeIntoCell(trading, 0, QStringLiteral(" 127.0.0.1:7001 "));
        Click(dialog, "addTrading");
        Click(dialog, "addQuote");
        TypeIntoCell(Find<CGridCtrl>(dialog, "quoteGrid"), 0, QStringLiteral("127.0.0.1:7002"));
        Click(dialog, "quoteAccount");
        Type(dialog, "quoteUser", QStringLiteral("q01"));
        Type(dialog, "quotePassword", QStringLiteral("quote123"));
        Click(dialog, "saveQuoteAccount");
        Click(dialog, "ok");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(boxes.texts.empty());
    std::string file = File();
    EXPECT_NE(file.find("<Name>" + Gbk("备用站") + "</Name>"), std::string::npos);
    EXPECT_NE(file.find("<item>127.0.0.1:7001</item>"), std::string::npos);
    EXPECT_NE(file.find("<user>q01</user>"), std::string::npos);
    EXPECT_EQ(file.find("quote123"), std::string::npos);  // only in protected form
    TBrokerInfo reread = Reload();
    ASSERT_EQ(reread.Servers.size(), 2U);
    // The set holds exactly one address, so the blanks were cut off and the second row, added but
    // never filled, left no empty entry.
    EXPECT_EQ(reread.Servers[1].Trading, (std::set<std::string>{"127.0.0.1:7001"}));
    EXPECT_EQ(reread.Servers[1].MarketData, (std::set<std::string>{"127.0.0.1:7002"}));
    // Comes back in plain form because m_Files reads it with the same m_Protector that was in use
    // when it was saved.
    EXPECT_EQ(reread.Servers[1].QuotePassword, "quote123");
    EXPECT_EQ(reread.Servers[0].Trading.size(), 2U);

    // Edit: the first trading front of the first server goes.
    {
        CServerSet dialog(Broker(), 0, m_Files);
        dialog.show();
        auto* trading = Find<CGridCtrl>(dialog, "tradingGrid");
        EXPECT_EQ(trading->GetItemText(1, 0), QStringLiteral("10.0.0.1:41205"));
        EXPECT_EQ(trading->GetItemText(1, 1), QStringLiteral("未检测"));
        trading->selectRow(0);
        Click(dialog, "deleteTrading");
        Click(dialog, "ok");
    }
    reread = Reload();
    EXPECT_EQ(reread.Servers[0].Trading, (std::set<std::string>{"10.0.0.2:41205"}));
    EXPECT_EQ(reread.Servers[1].QuoteUserID, "q01");  // another server's account stays

    // Remove the second server, after the question.
    {
        // The second argument picks the server shown at the start; 1 is the one added above, as
        // the name in the question confirms.
        CServerSet dialog(Broker(), 1, m_Files);
        dialog.show();
        Click(dialog, "deleteServer");
        ASSERT_EQ(boxes.texts.size(), 1U);
        EXPECT_EQ(boxes.texts[0], QStringLiteral("确定要删除服务器配置项[备用站] ?"));
        EXPECT_EQ(Find<QComboBox>(dialog, "serverList")->currentIndex(), 0);  // the line before it
        Click(dialog, "ok");
    }
    file = File();
    EXPECT_EQ(file.find(Gbk("备用站")), std::string::npos);
    EXPECT_EQ(Reload().Servers.size(), 1U);
}

// Each case makes one change to a server that is otherwise complete, so a single box with the
// expected text shows which check refused it.
TEST_F(ServerSetGui, OkRefusesAnIncompleteServerAndKeepsTheFile) {
    Write({{"主站", {"10.0.0.1:41205"}, {"10.0.0.1:41213"}}});
    const std::string before = File();
    const struct {
        const char* what;
        std::function<void(QWidget&)> edit;
        const char* box;
    } cases[] = {
        {"multicast without its address", [](QWidget& d) { Click(d, "multiCast"); },
         "多播行情地址不能为空！"},
        {"quote user of one character",
         [](QWidget& d) {
             Click(d, "quoteAccount");
             // Three characters are typed but one is left without the blanks, which is below the
             // minimum of 2. Counted with its blanks, the name would pass.
             Type(d, "quoteUser", QStringLiteral(" q "));
             Type(d, "quotePassword", QStringLiteral("quote123"));
         },
         "行情用户名不能为空并且长度不能小于2位"},
        {"quote password of five characters",
         [](QWidget& d) {
             Click(d, "quoteAccount");
             Type(d, "quoteUser", QStringLiteral("q01"));
             // Five characters, one below the minimum of 6. The user name before it is long
             // enough, so the check of the password is the one that answers.
             Type(d, "quotePassword", QStringLiteral("12345"));
         },
         "行情密码不能为空并且长度不能小于6位"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What a refused "确定" took from the controls stays in memory: start afresh.
        Write({{"主站", {"10.0.0.1:41205"}, {"10.0.0.1:41213"}}});
        CBoxRecorder boxes;
        CServerSet dialog(Broker(), 0, m_Files);
        dialog.show();
        c.edit(dialog);
        Click(dialog, "ok");
        ASSERT_EQ(boxes.texts.size(), 1U);
        EXPECT_EQ(boxes.texts[0], QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(File(), before);
    }
}

TEST_F(ServerSetGui, ANewServerNeedsANameNotInUse) {
    // The name dialog is given only the server list, so servers without addresses are enough here.
    Write({{"主站", {}, {}}, {"Main", {}, {}}});
    const struct {
        const char* typed;
        const char* box;  // null: accepted
        const char* name;
    } cases[] = {
        {"", "服务器名不能为空白，请重新输入！", nullptr},
        {"   ", "服务器名不能为空白，请重新输入！", nullptr},
        {" 主站 ", "该名字已被使用，请重新输入！", nullptr},
        {"Main", "该名字已被使用，请重新输入！", nullptr},
        {"main", nullptr, "main"},  // letter case makes another name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CBoxRecorder boxes;
        CServerNameSetting dialog(Broker().Servers);
        dialog.show();
        Type(dialog, "serverName", QString::fromUtf8(c.typed));
        Click(dialog, "ok");
        if (c.box != nullptr) {
            ASSERT_EQ(boxes.texts.size(), 1U);
            EXPECT_EQ(boxes.texts[0], QString::fromUtf8(c.box));
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_TRUE(boxes.texts.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.Name(), c.name);
        }
    }
}

TEST_F(ServerSetGui, TheNetworkTestTimesAListeningPortAndMarksAClosedOne) {
    CListeningPort listening;
    const std::string open = "127.0.0.1:" + std::to_string(listening.Port());
    // Taken while the listening port is still held, so the two numbers cannot be the same.
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    Write({{"主站", {open}, {closed}}});
    CServerSet dialog(Broker(), 0, m_Files);
    dialog.show();
    auto* button = Find<QPushButton>(dialog, "networkTest");
    auto* trading = Find<CGridCtrl>(dialog, "tradingGrid");
    auto* quotes = Find<CGridCtrl>(dialog, "quoteGrid");
    EXPECT_EQ(button->text(), QStringLiteral("网络测试"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The click has already returned while the test is still marked as running, so the connections
    // are not made inside the click.
    EXPECT_EQ(button->text(), QStringLiteral("检测中..."));
    // The finished button reads differently from the untouched one, "网络检测" against "网络测试", so this
    // wait cannot end on the text from before the click.
    ASSERT_TRUE(ProcessUntil([&] { return button->text() == QStringLiteral("网络检测"); }));
    EXPECT_FALSE(dialog.IsTesting());

    // Digits, "ms" and three blanks, as in "12ms   "; the anchors refuse anything else in the
    // cell.
    const QRegularExpression time(QStringLiteral("^\\d+ms   $"));
    EXPECT_TRUE(time.match(trading->GetItemText(1, 1)).hasMatch())
        << trading->GetItemText(1, 1).toStdString();
    auto* mode = Find<QLabel>(dialog, "pingMode");
    // Which result is right depends on the machine, so the test asks a ping object of its own
    // which way is open here.
    if (CIcmpPing().Mode() == CIcmpPing::PING_TCP) {
        // The system forbids the echo socket: the connect time, and the dialog says so.
        EXPECT_EQ(quotes->GetItemText(1, 1), QStringLiteral("无法Ping通"));
        EXPECT_EQ(quotes->GetItemFlags(1, 1) & GRID_CELL_FORE, GRID_CELL_FORE);  // in red
        EXPECT_TRUE(mode->isVisible());
        EXPECT_TRUE(mode->text().contains(QStringLiteral("TCP")));
    } else {
        // An echo request asks the host and not the port, so the closed port gets a time as well.
        EXPECT_TRUE(time.match(quotes->GetItemText(1, 1)).hasMatch());
        EXPECT_FALSE(mode->isVisible());
    }
}

}  // namespace
