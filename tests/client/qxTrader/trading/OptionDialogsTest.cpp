// The option dialogs against the test front on loopback: the combination application, the
// two-sided quote and its answer to an RFQ notice, the exercise and the request for quote.
// Each refuses bad input with its text (or silently where the dialog stays open without one)
// and sends nothing; an accepted request reaches the front with the members it was built with.

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FrontBook.h"
#include "PaneFixture.h"
#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "trading/BilateralOfferDlg.h"
#include "trading/OptExecDlg.h"
#include "trading/OptRFQDlg.h"
#include "trading/SpdApplyDlg.h"
#include "trading/UpDownCtrl.h"

namespace panetest {
namespace {

// Two exchanges with options: m2705 on exchange 1 (strikes 2900 to 3100, tick 0.5) and SR705
// on exchange 2. The trader holds a long 5 of m2705-C-3000, a short 3 of m2705-P-3000 and long
// SR705 options; account A002 has no trading code on exchange 1.
constexpr const char* kOptionBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
contract ExchangID=1 ContractID=m2705 VarietyID=m Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=2900
contract ExchangID=1 ContractID=m2705-C-2900 VarietyID=m_o SeriesID=m2705 CpFlag=C StrikePrice=2900 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=1 ContractID=m2705-P-2900 VarietyID=m_o SeriesID=m2705 CpFlag=P StrikePrice=2900 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=1 ContractID=m2705-C-3000 VarietyID=m_o SeriesID=m2705 CpFlag=C StrikePrice=3000 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=1 ContractID=m2705-P-3000 VarietyID=m_o SeriesID=m2705 CpFlag=P StrikePrice=3000 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=1 ContractID=m2705-C-3100 VarietyID=m_o SeriesID=m2705 CpFlag=C StrikePrice=3100 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=1 ContractID=m2705-P-3100 VarietyID=m_o SeriesID=m2705 CpFlag=P StrikePrice=3100 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=2 ContractID=SR705 VarietyID=SR Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=6000
contract ExchangID=2 ContractID=SR705C6000 VarietyID=SR_o SeriesID=SR705 CpFlag=C StrikePrice=6000 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
contract ExchangID=2 ContractID=SR705P6000 VarietyID=SR_o SeriesID=SR705 CpFlag=P StrikePrice=6000 Unit=10 Tick=0.5 MaxHand=100 MinHand=1 MarginRate=0.1
tradingcode ExchangID=1 ClientID=C001 AccountID=A001
tradingcode ExchangID=2 ClientID=C201 AccountID=A001
tradingcode ExchangID=2 ClientID=C202 AccountID=A002
position ExchangID=1 AccountID=A001 ClientID=C001 MemberID=M01 ContractID=m2705-C-3000 YdBuySpecQty=5 BuySpecQty=5 BuyCanOffsetSpecQty=5
position ExchangID=1 AccountID=A001 ClientID=C001 MemberID=M01 ContractID=m2705-P-3000 YdSellSpecQty=3 SellSpecQty=3 SellCanOffsetSpecQty=3
position ExchangID=2 AccountID=A001 ClientID=C201 MemberID=M01 ContractID=SR705C6000 YdBuySpecQty=2 BuySpecQty=2 BuyCanOffsetSpecQty=2
position ExchangID=2 AccountID=A001 ClientID=C201 MemberID=M01 ContractID=SR705P6000 YdBuySpecQty=2 BuySpecQty=2 BuyCanOffsetSpecQty=2
funds ExchangID=1 AccountID=A001 ClientID=C001 MemberID=M01 Balance=1000000 Avail=1000000
)BOOK";

// Every option of the book in the option index's order: by underlying, strike, call first.
const QStringList kAllOptions = {"SR705C6000",   "SR705P6000",   "m2705-C-2900", "m2705-P-2900",
                                 "m2705-C-3000", "m2705-P-3000", "m2705-C-3100", "m2705-P-3100"};
// Both slices are cut from kAllOptions, which therefore has to be defined before them in this
// file. The two SR705 options come first and the m2705 ones follow from index 2.
const QStringList kZhengzhouOptions = kAllOptions.mid(0, 2);
const QStringList kDalianOptions = kAllOptions.mid(2);

QStringList Entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// Shared by the four dialogs' tests. It drives a dialog by the object names of its children, with
// real key and mouse events, and reads back from the front what was sent.
class COptionDlgFixture : public CPaneFixture {
  protected:
    COptionDlgFixture() : CPaneFixture(kOptionBook) {}

    // The records of the tid's requests the front received, in arrival order, once at least
    // `atLeast` of them arrived.
    template <typename TFld>
    std::vector<decltype(TFld::m_Record)> Sent(unsigned int tid, std::size_t atLeast) const {
        // Waits up to 20 seconds for the minimum, then returns whatever is there, which can be
        // more. Callers therefore assert the exact size: a surplus record reveals a request that
        // should have been refused.
        EXPECT_TRUE(m_Front.WaitForReceived(
            [tid, atLeast](const std::vector<TReceivedPackage>& received) {
                std::size_t count = 0;
                for (const TReceivedPackage& p : received) count += p.Tid() == tid;
                return count >= atLeast;
            },
            std::chrono::seconds(20)));
        std::vector<decltype(TFld::m_Record)> records;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            TFld field;
            if (p.Tid() == tid && p.GetField(field)) records.push_back(field.m_Record);
        }
        return records;
    }

    // Searches the dialog's whole widget tree by object name and records a failure when nothing of
    // that type has it.
    template <typename T>
    static T* Child(const QWidget& dialog, const char* name) {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The text is typed and not set, so a validator or a handler for edited text acts as it would
    // for a trader. Backspace on the selection clears the field first, which also makes an empty
    // text work: no further key is sent.
    static void TypeText(const QWidget& dialog, const char* name, const QString& text) {
        auto* edit = Child<QLineEdit>(dialog, name);
        if (edit == nullptr) return;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // An editable combo's text as the trader types it.
    static void TypeCombo(const QWidget& dialog, const char* name, const QString& text) {
        // Needed for entries the list does not offer, such as an account without a code on the
        // exchange or an empty text.
        auto* combo = Child<QComboBox>(dialog, name);
        if (combo == nullptr) return;
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(combo->lineEdit(), text);
    }
    static void Choose(const QWidget& dialog, const char* name, const QString& text) {
        auto* combo = Child<QComboBox>(dialog, name);
        if (combo == nullptr) return;
        // The match is exact, so an id that is only the beginning of another entry is not chosen.
        // A missing entry fails the test here, before an index of -1 could clear the selection.
        const int index = combo->findText(text, Qt::MatchExactly);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    static void Click(const QWidget& dialog, const char* name) {
        auto* button = Child<QAbstractButton>(dialog, name);
        if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
    }
    // Presses "确定" and answers the box it may raise: the box's text, empty when none.
    static QString PressOk(QWidget& dialog) {
        // The answerer is set up before the click, because a message box would block the click
        // until it is closed. Only the first box's text is returned.
        CBoxAnswerer answer(QMessageBox::Ok);
        Click(dialog, "ok");
        return answer.Seen().empty() ? QString() : answer.Seen().front().Text;
    }

    // The client code is C001, so this finds positions on exchange 1 only. Direction '2' is the
    // long side and '3' the short one.
    CTqxInvestorPositionField* Position(const char* instrument, char direction) {
        return m_Store->FindInvestorPosition("A001", instrument, "C001", direction, '1');
    }
};

// Wraps a character array so that EXPECT_EQ compares the contents and not the addresses.
std::string Str(const char* text) { return text; }

// --- The combination application -------------------------------------------------------------

class SpdApplyDlgGui : public COptionDlgFixture {};

// The instruments come from the held positions, which is why only two of the six m2705 options are
// offered. The accounts follow the exchange's trading codes: exchange 2 has codes for A001 and
// A002, exchange 1 only for A001, so choosing the latter drops A002.
TEST_F(SpdApplyDlgGui, OffersTheHeldInstrumentsOfEachExchange) {
    CSpdApplyDlg dialog(m_Store);
    dialog.show();
    auto* exchange = Child<QComboBox>(dialog, "combo1200");
    ASSERT_NE(exchange, nullptr);
    // Each exchange once, in the order its first position is met.
    EXPECT_EQ(Entries(exchange), (QStringList{"郑州商品交易所", "大连商品交易所"}));
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1201")),
              (QStringList{"SR705C6000", "SR705P6000"}));
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")), (QStringList{"A001", "A002"}));
    Choose(dialog, "combo1200", "大连商品交易所");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1047")),
              (QStringList{"m2705-C-3000", "m2705-P-3000"}));
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")), (QStringList{"A001"}));
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1150")->text(), "1");
    EXPECT_EQ(Child<QComboBox>(dialog, "combo1013")->currentText(), "STD-跨式");
    EXPECT_EQ(Child<QComboBox>(dialog, "combo1073")->currentText(), "买");
}

TEST_F(SpdApplyDlgGui, RefusesIncompleteInputAndSendsTheApplicationAsBuilt) {
    const struct {
        const char* Name;
        const char* Leg2;
        const char* Account;
        const char* Volume;
        const char* Box;  // "" : the dialog stays open without a word
    } refusals[] = {
        {"NoVolume", "m2705-P-3000", "A001", "0", ""},
        {"EmptyVolume", "m2705-P-3000", "A001", "", ""},
        {"SameInstruments", "m2705-C-3000", "A001", "2", "选择的两个合约不能相同！"},
        {"NoAccount", "m2705-P-3000", "", "2", ""},
        {"AccountWithoutTradingCode", "m2705-P-3000", "A002", "2", ""},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        CSpdApplyDlg dialog(m_Store);
        dialog.show();
        // The exchange is chosen first, because that choice refills the instrument and account
        // lists and the later entries depend on it.
        Choose(dialog, "combo1200", "大连商品交易所");
        Choose(dialog, "combo1201", "m2705-C-3000");
        // The second leg and the account are typed, since some rows need a value the lists do not
        // contain: no account at all, or A002, which has no code on this exchange.
        TypeCombo(dialog, "combo1047", QString::fromUtf8(r.Leg2));
        TypeCombo(dialog, "combo1070", QString::fromUtf8(r.Account));
        TypeText(dialog, "edit1150", QString::fromUtf8(r.Volume));
        EXPECT_EQ(PressOk(dialog), QString::fromUtf8(r.Box));
        EXPECT_TRUE(dialog.isVisible());
    }

    const struct {
        const char* Direction;
        const char* Strategy;
        char BsFlag;
        char CmbType;
    } accepted[] = {{"买", "STD-跨式", '1', '7'}, {"卖", "STG-宽跨式", '3', '8'}};
    // The first leg is left as the dialog preselects it. After the switch to exchange 1 that is
    // m2705-C-3000, the first held option there, and the sent record is checked for it.
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.Strategy);
        CSpdApplyDlg dialog(m_Store);
        dialog.show();
        Choose(dialog, "combo1200", "大连商品交易所");
        Choose(dialog, "combo1047", "m2705-P-3000");
        Choose(dialog, "combo1073", QString::fromUtf8(a.Direction));
        Choose(dialog, "combo1013", QString::fromUtf8(a.Strategy));
        TypeText(dialog, "edit1150", "2");
        EXPECT_EQ(PressOk(dialog), QString());
        EXPECT_FALSE(dialog.isVisible());
    }
    // Nothing of the refused ones came before.
    const auto sent = Sent<CFldSpdApply>(TID_ReqZCESpdApply, 2);
    // The refused dialogs ran earlier on the same connection, so anything they had sent would be
    // counted here. Exactly two records means that only the accepted applications went out, in the
    // order they were made.
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(accepted[i].Strategy);
        const CKTSpdApply& s = sent[i];
        EXPECT_EQ(s.ExchangID, '1');
        EXPECT_EQ(Str(s.TraderNo), "T001");
        EXPECT_EQ(Str(s.MemberID), "M01");
        EXPECT_EQ(Str(s.ClientID), "C001");
        EXPECT_EQ(Str(s.Leg1ContractID), "m2705-C-3000");
        EXPECT_EQ(Str(s.Leg2ContractID), "m2705-P-3000");
        EXPECT_EQ(s.BsFlag, accepted[i].BsFlag);
        EXPECT_EQ(s.CmbType, accepted[i].CmbType);
        EXPECT_EQ(s.Qty, 2);
        EXPECT_NE(s.LocalOrderNo[0], '\0');
    }
    // The two applications differ in side and strategy, but each must also carry a local number of
    // its own.
    EXPECT_STRNE(sent[0].LocalOrderNo, sent[1].LocalOrderNo);
}

// Releasing the trader interface makes the send fail while the store keeps its data, so the dialog
// still fills its lists. Unlike a refused input, a failed send closes the dialog after its
// message.
TEST_F(SpdApplyDlgGui, AFailedSendIsShownAndTheDialogCloses) {
    m_Trader->Release();
    CSpdApplyDlg dialog(m_Store);
    dialog.show();
    Choose(dialog, "combo1200", "大连商品交易所");
    Choose(dialog, "combo1047", "m2705-P-3000");
    EXPECT_EQ(PressOk(dialog), "组合申请发送失败！");
    EXPECT_FALSE(dialog.isVisible());
}

// --- The two-sided quote -------------------------------------------------------------------

class BilateralOfferDlgGui : public COptionDlgFixture {
  protected:
    // Just these three options get a quote. The dialog looks for the chosen instrument's quote, so
    // m2705-P-3100, listed but left unquoted, serves as a refusal case below.
    BilateralOfferDlgGui() {
        Quote("m2705-C-3000", '1', 12, 11.5, 12.5, 12);
        Quote("m2705-C-2900", '1', 80, 79.5, 80.5, 80);
        Quote("SR705C6000", '2', 50, 49.5, 50.5, 50);
    }
    // A quote that passes every check: m2705-C-3000, buy open, sell close, 10.5 / 11.5, 2.
    static void FillGood(QWidget& dialog) {
        // The starting point for the refusal rows: each one spoils a single input of this quote,
        // so the box that appears belongs to that input's check.
        Choose(dialog, "combo1071", "m2705-C-3000");
        Click(dialog, "radio1208");
        Click(dialog, "radio1213");
        TypeText(dialog, "edit1047", "10.5");
        TypeText(dialog, "edit1048", "11.5");
        TypeText(dialog, "edit1049", "2");
    }
};

// The first option belongs to exchange 2, where both accounts have a code. Choosing an m2705
// option changes the exchange and narrows the accounts to A001.
TEST_F(BilateralOfferDlgGui, ListsEveryOptionAndTheAccountsOfItsExchange) {
    CBilateralOfferDlg dialog(m_Store);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "双边报价");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1071")), kAllOptions);
    EXPECT_EQ(Child<QComboBox>(dialog, "combo1071")->currentText(), "SR705C6000");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")), (QStringList{"A001", "A002"}));
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1049")->text(), "1");
    Choose(dialog, "combo1071", "m2705-P-3100");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")), (QStringList{"A001"}));
}

// An unknown instrument and a listed one without a quote get the same text, and so do a price of 0
// and one that is no number. A dialog is built anew for each row, because a spoiled input would
// otherwise carry over into the next.
TEST_F(BilateralOfferDlgGui, RefusesEachMissingInputInTurnAndSendsTheQuoteAsBuilt) {
    const struct {
        const char* Name;
        std::function<void(QWidget&)> Break;
        const char* Box;
    } refusals[] = {
        {"NoInstrument", [](QWidget& d) { TypeCombo(d, "combo1071", ""); }, "请选择合约！"},
        {"NoQuoteOfTheInstrument", [](QWidget& d) { Choose(d, "combo1071", "m2705-P-3100"); },
         "所选合约不存在！"},
        {"UnknownInstrument", [](QWidget& d) { TypeCombo(d, "combo1071", "x2705"); },
         "所选合约不存在！"},
        {"NoAccount", [](QWidget& d) { TypeCombo(d, "combo1070", ""); }, "请选择资金账号！"},
        {"NoBuyOffset",
         [](QWidget& d) {
             auto* radio = Child<QRadioButton>(d, "radio1208");
             // Qt keeps one button of an exclusive group checked, so setChecked(false) has no
             // effect until the group is made non-exclusive. The radio button can then be cleared
             // to stand for a side without an offset.
             radio->group()->setExclusive(false);
             radio->setChecked(false);
         },
         "请选择买开平标志！"},
        {"NoSellOffset",
         [](QWidget& d) {
             auto* radio = Child<QRadioButton>(d, "radio1213");
             // The sell side's buttons form a group of their own, which has to be loosened in the
             // same way.
             radio->group()->setExclusive(false);
             radio->setChecked(false);
         },
         "请选择卖开平标志！"},
        {"BuyPriceZero", [](QWidget& d) { TypeText(d, "edit1047", "0"); }, "买价必须大于0！"},
        {"BuyPriceNotANumber", [](QWidget& d) { TypeText(d, "edit1047", "abc"); },
         "买价必须大于0！"},
        {"SellPriceEmpty", [](QWidget& d) { TypeText(d, "edit1048", ""); }, "卖价必须大于0！"},
        {"VolumeZero", [](QWidget& d) { TypeText(d, "edit1049", "0"); }, "数量必须大于0！"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        CBilateralOfferDlg dialog(m_Store);
        dialog.show();
        FillGood(dialog);
        r.Break(dialog);
        EXPECT_EQ(PressOk(dialog), QString::fromUtf8(r.Box));
        EXPECT_TRUE(dialog.isVisible());
    }

    CBilateralOfferDlg dialog(m_Store);
    dialog.show();
    FillGood(dialog);
    EXPECT_EQ(PressOk(dialog), QString());
    EXPECT_FALSE(dialog.isVisible());
    const auto sent = Sent<CFldRFQOrder>(TID_ReqTraderInsertRFQOrders, 1);
    // One record in total shows that none of the refused dialogs sent a quote before this one.
    ASSERT_EQ(sent.size(), 1u);
    const CKTRFQOrder& q = sent[0];
    EXPECT_EQ(q.ExchangID, '1');
    EXPECT_EQ(Str(q.AccountID), "A001");
    EXPECT_EQ(Str(q.ClientID), "C001");
    EXPECT_EQ(Str(q.ContractID), "m2705-C-3000");
    EXPECT_EQ(q.BEoFlag, '1');
    EXPECT_EQ(q.SEoFlag, '2');
    // Both prices are exact in binary, so plain equality is enough. The dialog has a single volume
    // field, and its 2 must appear on the buy and the sell side alike.
    EXPECT_EQ(q.BPrice, 10.5);
    EXPECT_EQ(q.SPrice, 11.5);
    EXPECT_EQ(q.BQty, 2);
    EXPECT_EQ(q.SQty, 2);
    EXPECT_EQ(Str(q.RFQNoOrderNo), "");
}

// The notice's number goes out only if the option finally quoted is the one it asked about. An
// unlisted option falls back to the first entry, SR705C6000, and a trader may choose another one
// before sending; in both cases the quote is an ordinary one and must not claim to answer the
// notice.
TEST_F(BilateralOfferDlgGui, AnAnswerCarriesTheRfqidOnlyForTheNoticesOwnOption) {
    const struct {
        const char* Name;
        const char* NoticeOption;
        const char* Quoted;  // preselected, and quoted as it stands
        const char* Chosen;  // chosen by the trader before sending; null keeps the preselection
        const char* RFQID;   // what the quote carries
    } cases[] = {
        {"ListedOption", "m2705-C-3000", "m2705-C-3000", nullptr, "R0001"},
        // The first option is preselected, but it was never asked for.
        {"UnlistedOption", "m2705-C-9999", "SR705C6000", nullptr, ""},
        {"AnotherOptionChosen", "m2705-C-3000", "m2705-C-3000", "m2705-C-2900", ""},
    };
    // Quotes pile up at the front over the cases, so the wait is for one more each time, 1, 2 and
    // then 3, and the newest record is the case's own.
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRFQNotice notice;
        notice.ExchangID = '1';
        std::strcpy(notice.ContractID, c.NoticeOption);
        std::strcpy(notice.RFQID, "R0001");
        CBilateralOfferDlg dialog(m_Store, &notice);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "应价");
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1071")->currentText(), c.Quoted);
        // Without a choice here the quote goes out on the preselected option.
        if (c.Chosen != nullptr) Choose(dialog, "combo1071", c.Chosen);
        Click(dialog, "radio1208");
        Click(dialog, "radio1211");
        TypeText(dialog, "edit1047", "10.5");
        TypeText(dialog, "edit1048", "11.5");
        EXPECT_EQ(PressOk(dialog), QString());
        const auto sent = Sent<CFldRFQOrder>(TID_ReqTraderInsertRFQOrders, ++n);
        ASSERT_EQ(sent.size(), n);
        EXPECT_EQ(Str(sent.back().ContractID), c.Chosen != nullptr ? c.Chosen : c.Quoted);
        EXPECT_EQ(Str(sent.back().RFQNoOrderNo), c.RFQID);
        EXPECT_EQ(sent.back().BQty, 1);
    }
}

// With a tick of 0.5, two steps up from the start give 1.0 and one step down gives 0.5, written
// with one decimal. A further step down would reach 0, so the price stays at 0.5. The volume steps
// by 1 and does not go below 0.
TEST_F(BilateralOfferDlgGui, SpinsStepByTheTickAndStayAboveZero) {
    CBilateralOfferDlg dialog(m_Store);
    dialog.show();
    auto* buy = Child<CUpDownCtrl>(dialog, "spin1091");
    auto* sell = Child<CUpDownCtrl>(dialog, "spin1092");
    auto* volume = Child<CUpDownCtrl>(dialog, "spin1090");
    // Looks the field up and reads it afresh at each call, so that it returns the text after the
    // latest click.
    auto text = [&](const char* name) { return Child<QLineEdit>(dialog, name)->text(); };
    EXPECT_EQ(dialog.PriceTick(), 0.5);
    QTest::mouseClick(buy->UpButton(), Qt::LeftButton);
    QTest::mouseClick(buy->UpButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1047"), "1.0");
    QTest::mouseClick(buy->DownButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1047"), "0.5");
    // Down from one tick stays at one tick.
    QTest::mouseClick(sell->UpButton(), Qt::LeftButton);
    QTest::mouseClick(sell->DownButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1048"), "0.5");
    QTest::mouseClick(volume->UpButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1049"), "2");
    TypeText(dialog, "edit1049", "0");
    QTest::mouseClick(volume->DownButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1049"), "0");
    // No instrument known: no tick, and the price spins do nothing.
    TypeCombo(dialog, "combo1071", "x");
    // The tick comes from the chosen instrument. With none known it is 0, and the 0.5 already in
    // the price field must survive a click on the spin.
    EXPECT_EQ(dialog.PriceTick(), 0);
    QTest::mouseClick(buy->UpButton(), Qt::LeftButton);
    EXPECT_EQ(text("edit1047"), "0.5");
}

// --- The exercise ----------------------------------------------------------------------------

class OptExecDlgGui : public COptionDlgFixture {};

// The volume starts as the whole held quantity, 5. The strike is the number passed to the
// constructor, shown with six decimals like the last price, which stays blank while the option has
// no quote.
TEST_F(OptExecDlgGui, ShowsThePositionTheStrikeAndTheLastPrice) {
    CTqxInvestorPositionField* position = Position("m2705-C-3000", '2');
    ASSERT_NE(position, nullptr);
    const struct {
        const char* Name;
        bool Quoted;
        const char* Last;
    } cases[] = {{"WithoutQuote", false, ""}, {"WithQuote", true, "12.500000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A quote stays in the store once it is fed, so the row without one has to come first.
        if (c.Quoted) Quote("m2705-C-3000", '1', 12.5, 12, 13, 12);
        COptExecDlg dialog(m_Store, position, 3000);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "行权");
        EXPECT_EQ(Child<QLineEdit>(dialog, "edit1047")->text(), "m2705-C-3000");
        EXPECT_EQ(Child<QLineEdit>(dialog, "edit1048")->text(), "5");
        EXPECT_EQ(Child<QLineEdit>(dialog, "edit1049")->text(), "3000.000000");
        EXPECT_EQ(Child<QLineEdit>(dialog, "edit1050")->text(), c.Last);
    }
}

// The volume must lie between 1 and the 5 held, and the message names that upper bound. The short
// position is refused by its side: 1 lot would be within the 3 held there.
TEST_F(OptExecDlgGui, RefusesShortPositionsAndVolumesOutsideTheLongPosition) {
    CTqxInvestorPositionField* long5 = Position("m2705-C-3000", '2');
    CTqxInvestorPositionField* short3 = Position("m2705-P-3000", '3');
    ASSERT_NE(long5, nullptr);
    ASSERT_NE(short3, nullptr);
    const struct {
        const char* Name;
        CTqxInvestorPositionField* Position;
        const char* Volume;
        const char* Box;
    } refusals[] = {
        {"Zero", long5, "0", "行权数量必须大于0且不能超过持仓量5！"},
        {"Empty", long5, "", "行权数量必须大于0且不能超过持仓量5！"},
        {"MoreThanHeld", long5, "6", "行权数量必须大于0且不能超过持仓量5！"},
        {"ShortPosition", short3, "1", "空头持仓不能行权！"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.Name);
        COptExecDlg dialog(m_Store, r.Position, 3000);
        dialog.show();
        TypeText(dialog, "edit1048", QString::fromUtf8(r.Volume));
        EXPECT_EQ(PressOk(dialog), QString::fromUtf8(r.Box));
        EXPECT_TRUE(dialog.isVisible());
    }

    COptExecDlg dialog(m_Store, long5, 3000);
    dialog.show();
    TypeText(dialog, "edit1048", "3");
    EXPECT_EQ(PressOk(dialog), QString());
    EXPECT_FALSE(dialog.isVisible());
    // An exercise travels as an ordinary order record under its own request id, which is why it is
    // read with the order field. The size check below also covers the refused dialogs, which must
    // have left nothing at the front.
    const auto sent = Sent<CFldOrder>(TID_ReqTraderOptExec, 1);
    ASSERT_EQ(sent.size(), 1u);
    const CKTOrder& o = sent[0];
    EXPECT_EQ(o.ExchangID, '1');
    EXPECT_EQ(Str(o.AccountID), "A001");
    EXPECT_EQ(Str(o.ContractID), "m2705-C-3000");
    EXPECT_EQ(Str(o.TraderNo), "T001");
    EXPECT_EQ(Str(o.MemberID), "M01");
    EXPECT_EQ(o.BsFlag, '1');
    EXPECT_EQ(o.Qty, 3);
    EXPECT_NE(o.LocalOrderNo[0], '\0');
}

// The volume is left at its starting value of 5, which passes the checks, so OK gets as far as the
// send. With the interface released that send fails, the code -1 goes into the message, and the
// dialog closes.
TEST_F(OptExecDlgGui, AFailedSendIsShownWithItsCode) {
    m_Trader->Release();
    COptExecDlg dialog(m_Store, Position("m2705-C-3000", '2'), 3000);
    dialog.show();
    EXPECT_EQ(PressOk(dialog), "行权申请发送失败！错误码：-1");
    EXPECT_FALSE(dialog.isVisible());
}

// --- The request for quote -------------------------------------------------------------------

class OptRFQDlgGui : public COptionDlgFixture {};

// Passing no board list makes the dialog take the exchanges from the options themselves, under
// their full names. The first entry covers all of them, so it offers both groups of options and
// both accounts.
TEST_F(OptRFQDlgGui, WithoutABoardListsTheExchangesOfTheOptionIndex) {
    COptRFQDlg dialog(m_Store, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "期权询价");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")),
              (QStringList{"全部", "大连商品交易所", "郑州商品交易所"}));
    const struct {
        const char* Exchange;
        QStringList Options;
        QStringList Accounts;
    } cases[] = {{"全部", kAllOptions, {"A001", "A002"}},
                 {"郑州商品交易所", kZhengzhouOptions, {"A001", "A002"}},
                 {"大连商品交易所", kDalianOptions, {"A001"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Exchange);
        Choose(dialog, "combo1070", QString::fromUtf8(c.Exchange));
        EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1046")), c.Options);
        // Each change of exchange refills the option list and must leave its first entry selected.
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1046")->currentIndex(), 0);
        EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1197")), c.Accounts);
    }
}

// The index counts the leading entry for all exchanges as 0, so 1 is the board's first exchange,
// with SR705, and 2 is the one with m2705. A given option that is listed is selected; without a
// given option the index is not applied, and the full list is shown although 2 was passed.
TEST_F(OptRFQDlgGui, TheBoardsExchangesAndTheGivenOptionByExactID) {
    const TRFQExchangeList board = {{"郑商所", {"SR705"}}, {"大商所", {"m2705"}}};
    const struct {
        const char* Name;
        const char* Given;
        int Index;
        QStringList Options;
        const char* Selected;
    } cases[] = {
        {"GivenOption", "m2705-P-3000", 2, kDalianOptions, "m2705-P-3000"},
        // A prefix of m2705-C-3100 names no option: the first entry stays selected.
        {"PrefixOfAnother", "m2705-C-31", 2, kDalianOptions, "m2705-C-2900"},
        {"OtherExchange", "SR705P6000", 1, kZhengzhouOptions, "SR705P6000"},
        {"NothingGiven", "", 2, kAllOptions, "SR705C6000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        COptRFQDlg dialog(m_Store, &board, c.Given, c.Index);
        dialog.show();
        EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1070")),
                  (QStringList{"全部", "郑商所", "大商所"}));
        EXPECT_EQ(Entries(Child<QComboBox>(dialog, "combo1046")), c.Options);
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1046")->currentText(), c.Selected);
    }
}

// An unknown instrument is refused without a box: the dialog simply stays open. The count of two
// at the end confirms that it sent nothing.
TEST_F(OptRFQDlgGui, RefusesAnUnknownInstrumentAndSendsTheRequestAsBuilt) {
    {
        COptRFQDlg dialog(m_Store, nullptr);
        dialog.show();
        TypeCombo(dialog, "combo1046", "x2705-C-1");
        EXPECT_EQ(PressOk(dialog), QString());
        EXPECT_TRUE(dialog.isVisible());
    }
    const struct {
        const char* Account;
        const char* ClientID;  // an account without a code on the exchange sends none
    } accepted[] = {{"A001", "C001"}, {"A002", ""}};
    // A002 has no trading code on this exchange, yet its request goes out. The combination
    // application refuses the same account, so the two dialogs must not be given one common check.
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.Account);
        COptRFQDlg dialog(m_Store, nullptr);
        dialog.show();
        Choose(dialog, "combo1046", "m2705-C-3000");
        // The account is typed because A002 is not in the list once an m2705 option is chosen.
        TypeCombo(dialog, "combo1197", a.Account);
        EXPECT_EQ(PressOk(dialog), QString());
        EXPECT_FALSE(dialog.isVisible());
    }
    const auto sent = Sent<CFldRFQ>(TID_ReqTraderInsertRFQ, 2);
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(accepted[i].Account);
        EXPECT_EQ(sent[i].ExchangID, '1');
        EXPECT_EQ(Str(sent[i].ContractID), "m2705-C-3000");
        EXPECT_EQ(Str(sent[i].ClientID), accepted[i].ClientID);
        EXPECT_EQ(Str(sent[i].MemberID), "M01");
        EXPECT_EQ(Str(sent[i].TraderNo), "T001");
    }
}

// The front's refusal reaches the RFQ record the list shows.
TEST_F(OptRFQDlgGui, ARefusedRequestIsFiledWithTheFrontsText) {
    const std::string refusal = "\xD1\xAF\xBC\xDB\xB1\xBB\xBE\xDC";  // 询价被拒
    m_Front.SetRequestRefusal(TID_ReqTraderInsertRFQ, 77, refusal);
    COptRFQDlg dialog(m_Store, nullptr);
    dialog.show();
    Choose(dialog, "combo1046", "m2705-C-3000");
    EXPECT_EQ(PressOk(dialog), QString());
    // The text is copied into a string while g_RFQMutex is held, so the comparison never reads a
    // record that is being changed. Until the request is filed the result is empty and the poll
    // goes on.
    auto filedError = [&] {
        std::lock_guard<std::recursive_mutex> lock(g_RFQMutex);
        for (const auto& record : m_Store->m_RFQs)
            if (std::strcmp(record->ContractID, "m2705-C-3000") == 0) return Str(record->ErrorMsg);
        return std::string();
    };
    // The store keeps the front's bytes as they came, so they are compared without conversion. The
    // lock is free between polls, which lets the reply be filed.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return filedError() == refusal; })) << filedError();
}

}  // namespace
}  // namespace panetest
