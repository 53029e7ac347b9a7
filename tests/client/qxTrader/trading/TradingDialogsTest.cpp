// The password change, the trading rights and the declaration dialogs over a core logged in to
// the test fronts (trading and quotes) on loopback, driven as a trader drives them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PaneFixture.h"
#include "client/qxTrader/shell/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "shell/MainFrm.h"
#include "settings/Options.h"
#include "trading/DeferredDeliveryDialog.h"
#include "trading/PasswordModifyDlg.h"
#include "trading/TradeAuthoritySetting.h"
#include "ui/GridCtrl.h"

namespace {

using frametest::CLoggedInCore;
using panetest::CBoxAnswerer;
using namespace std::chrono_literals;

// Trader T001 (account A001 on exchange '3', gold account G001A on exchange '7' with a long
// of 3 Au(T+D) and 45 Ag(T+D)) and trader T002 whose rights the tests switch.
constexpr const char* kBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
trader TraderNo=T002 Pwd=abcdef MemberID=M01
contract ExchangID=3 ContractID=cu2702 VarietyID=cu Unit=5 Tick=10 MaxHand=500 MinHand=1 MarginRate=0.1 Price=50000
contract ExchangID=7 ContractID="Au(T+D)" VarietyID=Au Unit=1000 Tick=0.01 MaxHand=500 MinHand=1 MarginRate=0.1 Price=560
contract ExchangID=7 ContractID="Ag(T+D)" VarietyID=Ag Unit=1 Tick=1 MaxHand=5000 MinHand=1 MarginRate=0.1 Price=7000
tradingcode ExchangID=3 ClientID=C001 AccountID=A001
tradingcode ExchangID=7 ClientID=G001 AccountID=G001A
position ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 ContractID="Au(T+D)" YdBuySpecQty=3 BuySpecQty=3 BuyCanOffsetSpecQty=3
position ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 ContractID="Ag(T+D)" YdBuySpecQty=45 BuySpecQty=45 BuyCanOffsetSpecQty=45
funds ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 Balance=1000000 Avail=1000000
funds ExchangID=7 AccountID=G001A ClientID=G001 MemberID=M01 Balance=1000000 Avail=1000000
)BOOK";

CBook Book() {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(kBook, error)) << error;
    book.m_bAnswerExchange = true;  // cancels go by the exchange of the returns
    return book;
}

void Type(QWidget* root, const char* name, const QString& text) {
    auto* edit = root->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void Click(QWidget* root, const char* name) {
    auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

template <class TField>
std::vector<typename std::remove_reference_t<decltype(TField::m_Record)>> Received(const CTestFront& front,
                                                                                   unsigned tid) {
    std::vector<std::remove_reference_t<decltype(TField::m_Record)>> records;
    for (const TReceivedPackage& p : front.GetReceived()) {
        TField field;
        if (p.Tid() == tid && p.GetField(field)) records.push_back(field.m_Record);
    }
    return records;
}

bool WaitReceived(const CTestFront& front, unsigned tid, std::size_t n) {
    return front.WaitForReceived(
        [&](const std::vector<TReceivedPackage>& all) {
            std::size_t count = 0;
            for (const TReceivedPackage& p : all) count += p.Tid() == tid;
            return count >= n;
        },
        20s);
}

bool SawBox(const CBoxAnswerer& boxes, const QString& text) {
    for (const panetest::TSeenBox& box : boxes.Seen())
        if (box.Text == text) return true;
    return false;
}

class CLoggedInFixture : public ::testing::Test {
  protected:
    CLoggedInFixture() : m_Core(Book(), true) {
        std::filesystem::create_directories("customize");
        EXPECT_TRUE(m_Core.Login());
        m_Core.m_TradeFront.ClearReceived();
        m_Core.m_QuoteFront->ClearReceived();
    }
    int LoginSuccesses() { return CountText("登录交易前置成功"); }
    // The account's password as the store keeps it (a reactor thread may be writing it).
    std::string Stored(bool trading) {
        std::lock_guard<std::mutex> lock(m_Core.m_Store->m_PasswordLock);
        return trading ? m_Core.m_Store->Password : m_Core.m_Store->QuotePassword;
    }
    int CountText(const char* text) {
        int count = 0;
        std::lock_guard<std::mutex> lock(m_Core.m_Store->m_MsgLock);
        for (const auto& [index, msg] : m_Core.m_Store->m_MsgByIndex) count += std::strcmp(msg->Text, text) == 0;
        return count;
    }

    TTestAppGuard m_App;
    CLoggedInCore m_Core;
};

// --- Password change ------------------------------------------------------------------------

class PasswordModifyDlgGui : public CLoggedInFixture {
  protected:
    // Types the three passwords and clicks "确定"; the boxes it raises are answered.
    void Change(CPasswordModifyDlg& dialog, const QString& oldPassword, const QString& newPassword,
                const QString& confirm) {
        Type(&dialog, "oldPassword", oldPassword);
        Type(&dialog, "newPassword", newPassword);
        Type(&dialog, "confirmPassword", confirm);
        Click(&dialog, "ok");
    }
};

TEST_F(PasswordModifyDlgGui, ChecksComeBeforeAnythingIsSentAndSixCharactersAreEnough) {
    struct TCase {
        const char* newPassword;
        const char* confirm;
        const char* box;
    } cases[] = {
        {"12345", "12345", "新密码不能少于6个字符"},
        {"123456", "123457", "输入的新密码不一致\r\n请重新输入"},
    };
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    for (const TCase& c : cases) {
        CBoxAnswerer boxes(QMessageBox::Ok);
        Change(dialog, "secret", QString::fromLatin1(c.newPassword), QString::fromLatin1(c.confirm));
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); })) << c.box;
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
    }
    // More than eight characters cannot be typed.
    Type(&dialog, "newPassword", QStringLiteral("1234567890"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("newPassword"))->text(), QStringLiteral("12345678"));

    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return SawBox(boxes, QStringLiteral("密码修改成功")); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto sent = Received<CFldTraderPwdUpdReq>(m_Core.m_TradeFront, TID_ReqTraderPwdUpd);
    ASSERT_EQ(sent.size(), 1u);  // the refused ones sent nothing
    EXPECT_STREQ(sent[0].TraderNo, "T001");
    EXPECT_STREQ(sent[0].MemberID, "M01");
    EXPECT_STREQ(sent[0].OldPwd, "secret");
    EXPECT_STREQ(sent[0].NewPwd, "123456");
    EXPECT_EQ(Stored(true), "123456");
}

TEST_F(PasswordModifyDlgGui, TheFrontsRefusalIsShownAndNothingChanges) {
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "wrong1", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("原密码错误"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Stored(true), "secret");
}

TEST_F(PasswordModifyDlgGui, ASilentFrontGivesTimeOutWithTheButtonsBack) {
    m_Core.m_TradeFront.SetSilent(true);
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.SetPolling(3, 20ms);
    dialog.show();
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "123456", "123456");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("超时"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled());
    EXPECT_EQ(Stored(true), "secret");
}

// An accepted change is the password of the next automatic re-login, also when the answer came
// after the dialog had given up.
TEST_F(PasswordModifyDlgGui, TheReLoginAfterADroppedLineUsesTheNewPassword) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late answer" : "answer in time");
        const std::string newPassword = late ? "late42" : "fresh1";
        const std::string oldPassword = Stored(true);
        // A late answer: the front holds the change until the dialog has timed out.
        std::mutex gate;
        std::condition_variable opened;
        bool open = !late;
        m_Core.m_TradeFront.SetReceiveHook([&](const TReceivedPackage& p) {
            if (p.Tid() != TID_ReqTraderPwdUpd) return;
            std::unique_lock<std::mutex> lock(gate);
            opened.wait_for(lock, 30s, [&] { return open; });
        });
        CPasswordModifyDlg dialog(m_Core.m_Store);
        if (late) dialog.SetPolling(2, 10ms);
        dialog.show();
        CBoxAnswerer boxes(QMessageBox::Ok);
        Change(dialog, QString::fromStdString(oldPassword), QString::fromStdString(newPassword),
               QString::fromStdString(newPassword));
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
        EXPECT_EQ(boxes.Seen().front().Text, late ? QStringLiteral("超时") : QStringLiteral("密码修改成功"));
        {
            std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        opened.notify_all();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return Stored(true) == newPassword; }));
        m_Core.m_TradeFront.SetReceiveHook(nullptr);

        const int logins = LoginSuccesses();
        m_Core.m_TradeFront.ClearReceived();
        m_Core.m_TradeFront.CloseConnections();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return LoginSuccesses() > logins; }));
        const auto relogins = Received<CFldTraderLoginReq>(m_Core.m_TradeFront, TID_ReqTraderLogin);
        ASSERT_FALSE(relogins.empty());
        EXPECT_EQ(std::string(relogins.back().Pwd), newPassword);
    }
}

TEST_F(PasswordModifyDlgGui, TheQuoteAccountGoesThroughTheQuoteFront) {
    std::mutex keptLock;
    std::string kept;
    m_Core.m_Store->m_QuotePasswordChanged = [&](const std::string& password) {
        std::lock_guard<std::mutex> lock(keptLock);
        kept = password;
    };
    auto keptNow = [&] {
        std::lock_guard<std::mutex> lock(keptLock);
        return kept;
    };
    CPasswordModifyDlg dialog(m_Core.m_Store);
    dialog.show();
    Click(&dialog, "quoteAccount");
    EXPECT_EQ(dialog.AccountChoice(), 0);
    CBoxAnswerer boxes(QMessageBox::Ok);
    Change(dialog, "secret", "quote9", "quote9");
    ASSERT_TRUE(ProcessUntil([&] { return SawBox(boxes, QStringLiteral("密码修改成功")); }));
    const auto sent = Received<CFldTraderPwdUpdReq>(*m_Core.m_QuoteFront, TID_ReqTraderPwdUpd);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].TraderNo, "T001");
    EXPECT_STREQ(sent[0].NewPwd, "quote9");
    EXPECT_TRUE(Received<CFldTraderPwdUpdReq>(m_Core.m_TradeFront, TID_ReqTraderPwdUpd).empty());
    EXPECT_EQ(Stored(false), "quote9");
    EXPECT_EQ(Stored(true), "secret");
    EXPECT_TRUE(qxtest::WaitUntil([&] { return !keptNow().empty(); }));
    EXPECT_EQ(keptNow(), "quote9");
}

// --- Trading rights -------------------------------------------------------------------------

class TradeAuthoritySettingGui : public CLoggedInFixture {
  protected:
    void Enter(CTradeAuthoritySetting& dialog, const QString& trader, const QString& password) {
        Type(&dialog, "traderId", trader);
        Type(&dialog, "traderPassword", password);
    }
};

TEST_F(TradeAuthoritySettingGui, BothCommandsReachTheFrontWithTheTrimmedIdAndCloseOnTheAnswer) {
    struct TCase {
        const char* button;
        char command;
        const char* trader;
        const char* password;
        const char* answer;
    } cases[] = {
        {"disable", '0', "  T002  ", "abcdef", "成功"},
        {"enable", '1', "T002", "abcdef", "成功"},
        // A refusal is shown and closes the dialog all the same.
        {"disable", '0', "T009", "abcdef", "交易员或密码错误"},
    };
    std::size_t sent = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.trader);
        CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
        dialog.show();
        Enter(dialog, QString::fromLatin1(c.trader), QString::fromLatin1(c.password));
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&dialog, c.button);
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.answer));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QString::fromUtf8(c.answer));
        EXPECT_FALSE(dialog.isVisible());
        const auto commands = Received<CFldLoginCommand>(m_Core.m_TradeFront, TID_ReqLoginCommand);
        ASSERT_EQ(commands.size(), ++sent);
        EXPECT_EQ(commands.back().OperatFlag, c.command);
        EXPECT_EQ(std::string(commands.back().TraderNo), QString::fromLatin1(c.trader).trimmed().toStdString());
        EXPECT_STREQ(commands.back().MemberID, "M01");
    }
}

TEST_F(TradeAuthoritySettingGui, IdsAndPasswordsOutsideTheirLengthsAreRefusedAndNothingIsSent) {
    struct TCase {
        const char* trader;
        const char* password;
        const char* box;
    } cases[] = {
        {" T ", "abcdef", "交易员号不能小于2位"},
        // Cut to 16 characters it could name another trader.
        {"T0020000000000000", "abcdef", "交易员号不能超过16位"},
        {"T002", "abcde", "交易员密码不能小于6位！"},
        {"T002", "abcdefghijk", "交易员密码不能超过10位！"},
    };
    CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
    dialog.show();
    for (const TCase& c : cases) {
        Enter(dialog, QString::fromLatin1(c.trader), QString::fromLatin1(c.password));
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&dialog, "disable");
        ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); })) << c.box;
        EXPECT_EQ(boxes.Seen().front().Text, QString::fromUtf8(c.box));
        EXPECT_TRUE(dialog.isVisible());
    }
    // A good command after them is the only one the front received.
    Enter(dialog, "T002", "abcdef");
    CBoxAnswerer boxes(QMessageBox::Ok);
    Click(&dialog, "enable");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    const auto commands = Received<CFldLoginCommand>(m_Core.m_TradeFront, TID_ReqLoginCommand);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].OperatFlag, '1');
}

TEST_F(TradeAuthoritySettingGui, TheTerminalStaysLiveWhileItWaitsAndATimeOutGivesTheButtonsBack) {
    m_Core.m_TradeFront.SetSilent(true);
    CTradeAuthoritySetting dialog(m_Core.m_Store, m_Core.m_Trader);
    dialog.SetPolling(4, 50ms);
    dialog.show();
    Enter(dialog, "T002", "abcdef");
    int ticks = 0;
    int ticksWhileWaiting = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++ticks;
        if (dialog.IsWaiting()) {
            ++ticksWhileWaiting;
            EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("disable"))->isEnabled());
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("处理中..."));
        }
    });
    other.start(5);
    CBoxAnswerer boxes(QMessageBox::Ok);
    Click(&dialog, "disable");
    ASSERT_TRUE(ProcessUntil([&] { return !boxes.Seen().empty(); }));
    EXPECT_GT(ticksWhileWaiting, 0);
    EXPECT_EQ(boxes.Seen().front().Text, QStringLiteral("处理超时！"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("status"))->text(), QStringLiteral("处理超时！"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("disable"))->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("enable"))->isEnabled());
}

// --- Declarations ---------------------------------------------------------------------------

class DeferredDeliveryDialogGui : public CLoggedInFixture {
  protected:
    DeferredDeliveryDialogGui() {
        g_nSendPrompt = 0;
        g_nErrorPrompt = 0;
        g_nDelPrompt = 0;
        g_nCancelError = 0;
        m_Frame = std::make_unique<CMainFrame>(m_Core.m_Store, TFrameWindows{});
        m_Frame->SetQuestion([](const QString&, const QString&) { return true; });
        // As the terminal does: both made before the frame's handler runs, owned by the frame.
        for (int which = 0; which < 2; ++which) {
            m_Dialogs[which] = new CDeferredDeliveryDialog(which == 0 ? 1 : 0, m_Core.m_Store, m_Frame.get());
            m_Frame->SetDeferredDeliveryDialog(which, m_Dialogs[which]);
        }
        EXPECT_EQ(m_Frame->Create(), 0);
        m_Frame->show();
        m_Core.m_TradeFront.ClearReceived();
    }
    ~DeferredDeliveryDialogGui() override {
        m_Frame.reset();
        g_nSendPrompt = 1;
        g_nErrorPrompt = 1;
        g_nDelPrompt = 1;
        g_nCancelError = 1;
    }

    CDeferredDeliveryDialog& Dialog(char mode) { return *m_Dialogs[mode == '4' ? 0 : 1]; }

    void SetState(const char* contract, char status) {
        ASSERT_TRUE(m_Core.m_TradeFront.SetContractState(contract, status));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Core.m_Store->GetInstrumentStatus("7", contract) == status; }));
    }
    // Chooses the entries and clicks "申报"; the texts of the boxes it raised.
    std::vector<QString> Declare(CDeferredDeliveryDialog& d, const QString& account, const char* instrument,
                                 int direction, int volume) {
        auto* accounts = d.findChild<QComboBox*>(QStringLiteral("account"));
        accounts->setEditText(account);
        auto* instruments = d.findChild<QComboBox*>(QStringLiteral("instrument"));
        instruments->setCurrentIndex(instruments->findText(QString::fromLatin1(instrument)));
        d.findChild<QComboBox*>(QStringLiteral("direction"))->setCurrentIndex(direction);
        Type(&d, "volume", QString::number(volume));
        CBoxAnswerer boxes(QMessageBox::Ok);
        Click(&d, "declare");
        QCoreApplication::processEvents();
        std::vector<QString> texts;
        for (const auto& box : boxes.Seen()) texts.push_back(box.Text);
        return texts;
    }
    // The grid's cell once its model has it (the worker writes it).
    static bool CellIs(CGridCtrl* grid, int row, int column, const QString& text) {
        return grid->GetRowCount() > row && grid->GetItemText(row, column) == text;
    }
    void PushQuote(const char* contract, int ask, int bid, int midAsk, int midBid) {
        CKTDeferDeliveryQuot q;
        std::strcpy(q.ContractID, contract);
        q.AskQty = ask;
        q.BidQty = bid;
        q.MidAskQty = midAsk;
        q.MidBidQty = midBid;
        m_Core.m_QuoteFront->PushDeferQuote(q);
    }

    std::unique_ptr<CMainFrame> m_Frame;
    CDeferredDeliveryDialog* m_Dialogs[2]{};
};

TEST_F(DeferredDeliveryDialogGui, EveryCheckOfADeclarationComesBeforeItIsSent) {
    struct TCase {
        char mode;
        const char* account;
        const char* instrument;
        int direction;
        int volume;
        char state;
        const char* box;  // null: sent
    } cases[] = {
        {'4', "G001A", "Ag(T+D)", 0, 30, '7', nullptr},
        {'4', "G001A", "Ag(T+D)", 0, 20, '7', "数量必须为15的整数倍"},
        // Five against a long of three.
        {'4', "G001A", "Au(T+D)", 0, 5, '7', "持仓手数低于委托手数，不能申报递延交割！"},
        {'4', "G001A", "Au(T+D)", 0, 1, '9', "不在递延交割申报时段，不能申报！"},
        {'5', "G001A", "Au(T+D)", 0, 1, '7', "不在中立仓申报时段，不能申报！"},
        {'4', "G001A", "Au(T+D)", 0, 0, '7', "数量必须为正整数"},
        // Only the listed gold accounts; A001 trades elsewhere.
        {'4', "A001", "Au(T+D)", 0, 1, '7', "资金账号不是黄金交易所的资金账号！"},
        {'4', "", "Au(T+D)", 0, 1, '7', "资金账号不能为空！"},
        // No position check for the neutral position.
        {'5', "G001A", "Au(T+D)", 1, 20, '9', nullptr},
    };
    Dialog('4').Open();
    Dialog('5').Open();
    std::vector<CKTOrder> expected;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.instrument << " " << c.volume);
        SetState(c.instrument, c.state);
        const std::vector<QString> boxes = Declare(Dialog(c.mode), QString::fromLatin1(c.account), c.instrument,
                                                   c.direction, c.volume);
        if (c.box != nullptr) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QString::fromUtf8(c.box));
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        CKTOrder o;
        o.ShFlag = c.mode;
        o.Qty = c.volume;
        o.BsFlag = c.direction == 0 ? '1' : '3';
        std::strcpy(o.ContractID, c.instrument);
        expected.push_back(o);
        ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderInsertOrders, expected.size()));
    }
    const auto sent = Received<CFldOrder>(m_Core.m_TradeFront, TID_ReqTraderInsertOrders);
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].ShFlag, expected[i].ShFlag);
        EXPECT_EQ(sent[i].Qty, expected[i].Qty);
        EXPECT_EQ(sent[i].BsFlag, expected[i].BsFlag);
        EXPECT_STREQ(sent[i].ContractID, expected[i].ContractID);
        EXPECT_STREQ(sent[i].AccountID, "G001A");
        EXPECT_STREQ(sent[i].TraderNo, "T001");
        EXPECT_EQ(sent[i].Price, 0);
    }
}

TEST_F(DeferredDeliveryDialogGui, TheNewestOrderIsRowOneAndItsCancelReachesTheFront) {
    CDeferredDeliveryDialog& d = Dialog('4');
    d.Open();
    SetState("Ag(T+D)", '7');
    CGridCtrl* grid = d.OrderGrid();
    const QString resting = QString::fromUtf8("未成交还在队列中");
    ASSERT_TRUE(Declare(d, "G001A", "Ag(T+D)", 0, 30).empty());
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 10, resting); }));
    ASSERT_TRUE(Declare(d, "G001A", "Ag(T+D)", 0, 15).empty());
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 6, "15") && CellIs(grid, 1, 10, resting); }));
    EXPECT_EQ(grid->GetItemText(1, 0), QStringLiteral("2"));
    EXPECT_EQ(grid->GetItemText(2, 0), QStringLiteral("1"));
    EXPECT_EQ(grid->GetItemText(2, 6), QStringLiteral("30"));
    EXPECT_EQ(grid->GetItemText(1, 5), QStringLiteral("买"));
    const QString sysID = grid->GetItemText(1, 2);
    ASSERT_FALSE(sysID.isEmpty());

    grid->FlushNow();
    {
        CBoxAnswerer boxes(QMessageBox::Ok);
        grid->setCurrentIndex(QModelIndex());
        Click(&d, "cancelOrder");
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].Text, QStringLiteral("请选择需要撤销的委托单！"));
    }
    grid->setCurrentIndex(grid->model()->index(0, 0));
    Click(&d, "cancelOrder");
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderCancelOrder, 1));
    const auto cancels = Received<CFldOrderAction>(m_Core.m_TradeFront, TID_ReqTraderCancelOrder);
    EXPECT_EQ(QString::fromLatin1(cancels[0].OrderBatchNo), sysID);
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(grid, 1, 10, QString::fromUtf8("全部撤销")); }));
    // A cancelled declaration is not cancelled again; the other one still rests.
    grid->FlushNow();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    Click(&d, "cancelOrder");
    grid->setCurrentIndex(grid->model()->index(1, 0));
    Click(&d, "cancelOrder");
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderCancelOrder, 2));
    const auto after = Received<CFldOrderAction>(m_Core.m_TradeFront, TID_ReqTraderCancelOrder);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(QString::fromLatin1(after[1].OrderBatchNo), grid->GetItemText(2, 2));
}

TEST_F(DeferredDeliveryDialogGui, QuotesFillTheGridAndThePaymentDirection) {
    struct TCase {
        int ask, bid, midAsk, midBid;
        const char* payment;
    } cases[] = {
        {10, 20, 3, 4, "收货（买）"},
        {30, 20, 5, 6, "交货（卖）"},
        {25, 25, 7, 8, "--"},
    };
    Dialog('4').Open();
    Dialog('5').Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.payment);
        PushQuote("Au(T+D)", c.ask, c.bid, c.midAsk, c.midBid);
        // Mode 4: AskQty and BidQty; mode 5: MidBidQty and MidAskQty.
        for (const char mode : {'4', '5'}) {
            CDeferredDeliveryDialog& d = Dialog(mode);
            const int receive = mode == '4' ? c.ask : c.midBid;
            const int deliver = mode == '4' ? c.bid : c.midAsk;
            auto* payment = d.findChild<QLabel*>(QStringLiteral("detailPayment"));
            auto* received = d.findChild<QLabel*>(QStringLiteral("detailReceive"));
            ASSERT_TRUE(ProcessUntil([&] {
                return CellIs(d.QuoteGrid(), 1, 1, QString::number(receive)) &&
                       CellIs(d.QuoteGrid(), 1, 2, QString::number(deliver)) &&
                       payment->text() == QString::fromUtf8(c.payment) &&
                       received->text() == QString::number(receive);
            })) << mode;
            EXPECT_EQ(d.QuoteGrid()->GetItemText(1, 0), QStringLiteral("Au(T+D)"));
        }
    }
    // Another contract gets a row of its own; the details stay with the current one.
    PushQuote("Ag(T+D)", 1, 2, 3, 4);
    CDeferredDeliveryDialog& d = Dialog('4');
    ASSERT_TRUE(ProcessUntil([&] { return CellIs(d.QuoteGrid(), 2, 0, QStringLiteral("Ag(T+D)")); }));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("detailInstrument"))->text(), QStringLiteral("Au(T+D)"));
    // A closed dialog shows the core's quotes again when it opens.
    d.CloseDialog();
    EXPECT_EQ(d.QuoteGrid()->GetRowCount(), 1);
    d.Open();
    EXPECT_EQ(d.QuoteGrid()->GetRowCount(), 3);
}

TEST_F(DeferredDeliveryDialogGui, OrdersThatCameWhileClosedShowNewestFirstOnOpening) {
    CSystemData* store = m_Core.m_Store;
    for (const int volume : {15, 30, 45}) {
        CTqxInputOrderField order{};
        coretest::Set(order.InvestorID, "G001A");
        coretest::Set(order.InstrumentID, "Ag(T+D)");
        coretest::Set(order.UserID, "T001");
        order.Direction = '0';
        order.CombHedgeFlag[0] = '4';
        order.VolumeTotalOriginal = volume;
        order.OrderPriceType = '2';
        order.TimeCondition = '3';
        order.VolumeCondition = '1';
        store->GetNextOrderRef(order.OrderRef);
        ASSERT_EQ(store->ReqOrderInsert(&order), 0);
    }
    ASSERT_TRUE(WaitReceived(m_Core.m_TradeFront, TID_ReqTraderInsertOrders, 3));
    CDeferredDeliveryDialog& d = Dialog('4');
    EXPECT_FALSE(d.HasWindow());
    d.Open();
    CGridCtrl* grid = d.OrderGrid();
    ASSERT_TRUE(ProcessUntil([&] { return grid->GetRowCount() == 4 && CellIs(grid, 1, 6, "45"); }));
    EXPECT_EQ(grid->GetItemText(1, 0), QStringLiteral("3"));
    EXPECT_EQ(grid->GetItemText(2, 6), QStringLiteral("30"));
    EXPECT_EQ(grid->GetItemText(3, 6), QStringLiteral("15"));
    // The neutral-position dialog saw none of them.
    Dialog('5').Open();
    EXPECT_EQ(Dialog('5').OrderGrid()->GetRowCount(), 1);
}

// The worker is stopped and joined while quotes keep coming, by the dialog's own close and by
// the frame's (ThreadSanitizer watches this in CI).
TEST_F(DeferredDeliveryDialogGui, ClosingWhileQuotesFlowStopsTheWorker) {
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        for (int i = 0; i < 5000 && !stop.load(); ++i) {
            PushQuote(i % 2 == 0 ? "Au(T+D)" : "Ag(T+D)", i, i + 1, i + 2, i + 3);
            if (i % 50 == 0) std::this_thread::yield();
        }
    });
    CDeferredDeliveryDialog& d = Dialog('4');
    for (int round = 0; round < 5; ++round) {
        d.Open();
        EXPECT_TRUE(ProcessUntil([&] { return d.QuoteGrid()->GetRowCount() >= 2; }));
        d.CloseDialog();
        EXPECT_FALSE(d.HasWindow());
    }
    d.Open();
    Dialog('5').Open();
    ASSERT_TRUE(ProcessUntil([&] { return Dialog('5').QuoteGrid()->GetRowCount() >= 2; }));
    EXPECT_TRUE(m_Frame->close());
    EXPECT_FALSE(Dialog('4').HasWindow());
    EXPECT_FALSE(Dialog('5').HasWindow());
    EXPECT_FALSE(Dialog('4').isVisible());
    stop = true;
    pusher.join();
}

}  // namespace
