// The order pane against the test front on loopback: what the trader types reaches the front
// as the order the pane's checks build, a bad input is refused with its text and sends
// nothing, and the price and volume keys step by the instrument's tick and one lot.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cstring>
#include <ostream>
#include <string>

#include "FrontBook.h"
#include "PaneFixture.h"
#include "boards/MultyLevelView.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "settings/Options.h"
#include "trading/UpDownCtrl.h"

namespace panetest {
namespace {

// The combo entry as the trader picks it from the list.
void Choose(QComboBox* combo, const char* text) {
    // An ASSERT in a helper returns from the helper alone: a missing combo or entry marks the test
    // failed, yet the caller runs on with the old selection. Look at the first failure reported,
    // since later ones may just follow from it.
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is raised
    // by hand to reach handlers bound to either one.
    emit combo->activated(index);
}

// Returns the texts in list order, so a comparison with an expected list checks the order and the
// count of the entries as well as their wording.
QStringList Entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// --- Order kinds -----------------------------------------------------------------------------

struct TKindCase {
    // Also becomes the name of the generated test, so it must be unique in its table and hold only
    // letters and digits.
    const char* Name;
    const char* Instrument;
    bool Buy;
    const char* Offset;  // object name of the offset radio
    // Drives three things: the hedge box is clicked, the front must get ShFlag '3' instead of '1',
    // and the store's HedgeFlag in the same row has to agree.
    bool Hedge;          // "保值" checked
    const char* Type;    // order-type entry
    const char* Attr;    // attribute entry
    // The text as typed. For the market kinds it is still typed but not sent: DceMarketFak types
    // 2901 and expects a SentPrice of 0.
    const char* Price;
    int Volume;
    // What the store files (the client's flags) ...
    char OffsetFlag;
    // Follows the type entry in the table: '2' for limit, '1' for market and 'G' for
    // market-to-limit.
    char PriceType;
    // Works as a pair with VolumeCondition to hold the attribute: no attribute gives '3' and '1',
    // FAK gives '1' and '1', FOK gives '1' and '3'.
    char TimeCondition;
    char VolumeCondition;
    char HedgeFlag;
    // ... and what reaches the front.
    char BsFlag;
    // Not the store's OffsetFlag under another name: an open is '0' there and '1' here, a plain
    // close '1' there and '2' here, while '3' for close today and '4' for close yesterday are the
    // same on both sides.
    char EoFlag;
    char OrderType;
    // Does not match the digit in the combo entry: "1-FAK" goes out as '2' and "2-FOK" as '1'.
    char OrderAttr;
    double SentPrice;
    // The trading code expected for the row's exchange: the account A001 uses C001 for the futures
    // and G001 for Au(T+D).
    const char* ClientID;
};

// GoogleTest finds this overload through the namespace of the argument, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Name; }

class OrderKindsGui : public CPaneFixture, public ::testing::WithParamInterface<TKindCase> {};

// One order is checked at three points: the box the trader confirms, the record that arrives at
// the front, and the record the store files. The last two use different flag letters, so each has
// its own columns in the case table.
TEST_P(OrderKindsGui, AConfirmedOrderReachesTheFrontWithEveryMember) {
    const TKindCase& c = GetParam();
    Enter(c.Instrument, c.Buy, c.Offset, QString::fromLatin1(c.Price), c.Volume);
    if (c.Hedge) Click("hedge");
    Choose(Find<QComboBox>("orderType"), c.Type);
    Choose(Find<QComboBox>("orderAttr"), c.Attr);
    g_nSendPrompt = 1;
    {
        // The answerer has to exist before NewOrder is called, because the box is opened and
        // answered inside that call. The size is asserted before element 0 is read.
        CBoxAnswerer answer(QMessageBox::Ok);
        m_Pane->NewOrder();
        ASSERT_EQ(answer.Seen().size(), 1U);
        EXPECT_EQ(answer.Seen()[0].Title, QStringLiteral("下单提醒"));
    }
    // The order arrives after NewOrder has returned, so the test waits for the first insert and
    // then checks that there is just one.
    ASSERT_TRUE(WaitInserts(1));
    const std::vector<CKTOrder> sent = Inserts();
    ASSERT_EQ(sent.size(), 1U);
    const CKTOrder& o = sent[0];
    EXPECT_STREQ(o.AccountID, "A001");
    EXPECT_STREQ(o.ContractID, c.Instrument);
    EXPECT_STREQ(o.TraderNo, "T001");
    EXPECT_STREQ(o.ClientID, c.ClientID);
    EXPECT_EQ(o.BsFlag, c.BsFlag);
    EXPECT_EQ(o.EoFlag, c.EoFlag);
    EXPECT_EQ(o.ShFlag, c.Hedge ? '3' : '1');
    EXPECT_EQ(o.OrderType, c.OrderType);
    EXPECT_EQ(o.OrderAttr, c.OrderAttr);
    EXPECT_DOUBLE_EQ(o.Price, c.SentPrice);
    EXPECT_EQ(o.Qty, c.Volume);
    // This number is the key for the lookup in the store below; an empty one would make that
    // lookup meaningless, so the test stops here.
    ASSERT_NE(o.LocalOrderNo[0], '\0');

    // Held to the end of the test, because the fields are read through the pointer FindOrder
    // returns and not from a copy.
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    const CTqxOrderField* filed =
        m_Store->FindOrder(o.LocalOrderNo, m_Store->SessionID, m_Store->FrontID);
    ASSERT_NE(filed, nullptr);
    EXPECT_STREQ(filed->InvestorID, "A001");
    EXPECT_STREQ(filed->InstrumentID, c.Instrument);
    EXPECT_STREQ(filed->UserID, "T001");
    EXPECT_EQ(filed->Direction, c.Buy ? '0' : '1');
    // The offset filed is the one after the exchange's rule, not the radio clicked: "close" on
    // cu2702 is filed as '4', and "closeToday" on m2705 as '1'.
    EXPECT_EQ(filed->CombOffsetFlag[0], c.OffsetFlag);
    EXPECT_EQ(filed->CombHedgeFlag[0], c.HedgeFlag);
    EXPECT_EQ(filed->OrderPriceType, c.PriceType);
    EXPECT_EQ(filed->TimeCondition, c.TimeCondition);
    EXPECT_EQ(filed->VolumeCondition, c.VolumeCondition);
}

// Closes look up yesterday's long 5 of cu2702 ('3', close-today rules) and of m2705 ('1').
// clang-format off
const TKindCase kKindCases[] = {
    {"ShfeLimitOpen", "cu2702", true, "open", false, "0-限价单", "0-无", "50010", 2,
     '0', '2', '3', '1', '1', '1', '1', '0', '0', 50010, "C001"},
    {"ShfeCloseIsCloseYesterday", "cu2702", false, "close", false, "0-限价单", "0-无", "49990", 1,
     '4', '2', '3', '1', '1', '3', '4', '0', '0', 49990, "C001"},
    {"ShfeCloseToday", "cu2702", false, "closeToday", false, "0-限价单", "0-无", "49990", 1,
     '3', '2', '3', '1', '1', '3', '3', '0', '0', 49990, "C001"},
    {"ShfeFakHedge", "cu2702", true, "open", true, "0-限价单", "1-FAK", "50010", 3,
     '0', '2', '1', '1', '3', '1', '1', '0', '2', 50010, "C001"},
    {"DceClose", "m2705", false, "close", false, "0-限价单", "0-无", "2899", 2,
     '1', '2', '3', '1', '1', '3', '2', '0', '0', 2899, "C001"},
    {"DceCloseTodayIsClose", "m2705", false, "closeToday", false, "0-限价单", "2-FOK", "2899", 2,
     '1', '2', '1', '3', '1', '3', '2', '0', '1', 2899, "C001"},
    {"DceMarketFak", "m2705", true, "open", false, "1-市价单", "1-FAK", "2901", 1,
     '0', '1', '1', '1', '1', '1', '1', '1', '2', 0, "C001"},
    {"CzceLimitFok", "SR705", true, "open", false, "0-限价单", "2-FOK", "6001", 4,
     '0', '2', '1', '3', '1', '1', '1', '0', '1', 6001, "C001"},
    {"CffexMarketFak", "IF2703", false, "open", false, "1-市价单", "1-FAK", "3800", 1,
     '0', '1', '1', '1', '1', '3', '1', '1', '2', 0, "C001"},
    {"SgeMarketFok", "Au(T+D)", true, "open", false, "1-市价单", "2-FOK", "560", 1,
     '0', '1', '1', '3', '1', '1', '1', '1', '1', 0, "G001"},
    {"SgeMarketToLimit", "Au(T+D)", true, "open", false, "2-市价转限价", "0-无", "560", 1,
     '0', 'G', '3', '1', '1', '1', '1', '6', '0', 0, "G001"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Exchanges, OrderKindsGui, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Refusals --------------------------------------------------------------------------------

struct TRefusalCase {
    const char* Name;
    const char* Instrument;
    // With null no radio is clicked, so the pane is left without a side; the same holds for
    // Offset.
    const char* Side;    // object name, or null for none
    const char* Offset;  // object name, or null for none
    const char* Price;
    const char* Volume;
    const char* Account;  // typed over the selected account, or null
    const char* Text;
    // The default lets most rows leave the member out. It is true where the input passes the
    // checks before the box and fails afterwards, as for account B002.
    bool Confirmed = false;  // the refusal comes after the confirmation box
};

void PrintTo(const TRefusalCase& c, std::ostream* os) { *os << c.Name; }

class RefusalsGui : public CPaneFixture, public ::testing::WithParamInterface<TRefusalCase> {};

// That nothing was sent can't be seen by waiting, so a marker order with a price of its own
// follows the refused one. If the refused order had gone out, it would arrive ahead of the marker
// and change the count or the first price.
TEST_P(RefusalsGui, ABadInputIsRefusedWithItsTextAndSendsNothing) {
    const TRefusalCase& c = GetParam();
    Type("instrument", QString::fromLatin1(c.Instrument));
    if (c.Side != nullptr) Click(c.Side);
    if (c.Offset != nullptr) Click(c.Offset);
    Type("price", QString::fromLatin1(c.Price));
    Type("volume", QString::fromLatin1(c.Volume));
    auto* account = Find<QComboBox>("account");
    // Kept so that the marker below can be sent from a valid account after a case has typed over
    // the field.
    const QString selected = account->currentText();
    if (c.Account != nullptr) account->setEditText(QString::fromLatin1(c.Account));
    g_nSendPrompt = 1;  // a refused input is never confirmed
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        m_Pane->NewOrder();
        // A refusal before the confirmation shows one box, with the error. A confirmed case shows
        // two, the prompt and then the error, which is why the text is compared with the last box
        // seen.
        ASSERT_EQ(answer.Seen().size(), c.Confirmed ? 2U : 1U);
        if (c.Confirmed) {
            EXPECT_EQ(answer.Seen()[0].Title, QStringLiteral("下单提醒"));
        }
        EXPECT_EQ(answer.Seen().back().Text, QString::fromUtf8(c.Text));
    }
    // The marker is sent with no answerer in place, so the prompt must be off before it goes.
    g_nSendPrompt = 0;
    account->setEditText(selected);
    SendMarker();
    ASSERT_TRUE(WaitInserts(1));
    const std::vector<CKTOrder> sent = Inserts();
    ASSERT_EQ(sent.size(), 1U);
    // The refused rows use other prices, so this value identifies the single arrival as the
    // marker.
    EXPECT_DOUBLE_EQ(sent[0].Price, kMarkerPrice);
}

// clang-format off
const TRefusalCase kRefusalCases[] = {
    {"NoAccount", "cu2702", "buy", "open", "50000", "1", "  ", "账号不能为空！"},
    {"NoInstrument", "", "buy", "open", "50000", "1", nullptr, "请选择合约"},
    {"NoSide", "cu2702", nullptr, "open", "50000", "1", nullptr, "请选择买卖方向"},
    {"NoOffset", "cu2702", "buy", nullptr, "50000", "1", nullptr, "请选择开平"},
    {"ZeroPrice", "cu2702", "buy", "open", "0", "1", nullptr, "价格不能为0"},
    {"TinyPrice", "cu2702", "buy", "open", "0.0000001", "1", nullptr, "价格不能为0.0000001"},
    {"NoPrice", "cu2702", "buy", "open", "", "1", nullptr, "请填写价格"},
    {"ZeroVolume", "cu2702", "buy", "open", "50000", "0", nullptr, "数量不能为0"},
    {"NoVolume", "cu2702", "buy", "open", "50000", "", nullptr, "数量不能为0"},
    {"AccountWithoutTradingCode", "cu2702", "buy", "open", "50000", "1", "B002", "下单失败!", true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Checks, RefusalsGui, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Closing without a position ----------------------------------------------------------------

class OrderPaneGui : public CPaneFixture {};

// Both closing offsets are tried on SR705, where nothing is held. The first attempt is answered No
// and the second Yes, and the front must end up with one order.
TEST_F(OrderPaneGui, ACloseWithoutAPositionAsksAndYesSendsAnOpeningOrder) {
    for (const char* offset : {"closeToday", "close"}) {
        SCOPED_TRACE(offset);
        // Both passes use the same front. Without the reset, the order of the first pass would
        // satisfy the wait of the second and spoil its count.
        m_Front.ClearReceived();
        Enter("SR705", true, offset, QStringLiteral("6001"), 2);
        {
            CBoxAnswerer answer(QMessageBox::No);
            m_Pane->NewOrder();
            ASSERT_EQ(answer.Seen().size(), 1U);
            EXPECT_EQ(answer.Seen()[0].Title, QStringLiteral("确认"));
            EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("无持仓可平,是否要开仓？"));
        }
        // No leaves the offset as it was, so the second NewOrder below meets the same question
        // without the form being filled in again.
        EXPECT_TRUE(Find<QRadioButton>(offset)->isChecked());
        {
            CBoxAnswerer answer(QMessageBox::Yes);
            m_Pane->NewOrder();
            ASSERT_EQ(answer.Seen().size(), 1U);
        }
        // Yes changes the form itself, not just the order sent: the offset radio moves to "open"
        // and stays there.
        EXPECT_TRUE(Find<QRadioButton>("open")->isChecked());
        EXPECT_FALSE(Find<QRadioButton>(offset)->isChecked());
        ASSERT_TRUE(WaitInserts(1));
        const std::vector<CKTOrder> sent = Inserts();
        ASSERT_EQ(sent.size(), 1U);  // the No sent nothing
        // '1' is an opening order at the front, although the trader had chosen a close; the volume
        // of 2 carries over unchanged.
        EXPECT_EQ(sent[0].EoFlag, '1');
        EXPECT_EQ(sent[0].Qty, 2);
    }
}

// --- The confirmation box ----------------------------------------------------------------------

TEST_F(OrderPaneGui, TheConfirmationBoxShowsTheOrderAndCancelSendsNothing) {
    g_nSendPrompt = 1;
    Enter("IF2703", true, "open", QStringLiteral("3800.2"), 2);
    {
        // Cancel must leave no order behind. The marker sent later shows it, being the one insert
        // that arrives.
        CBoxAnswerer answer(QMessageBox::Cancel);
        m_Pane->NewOrder();
        ASSERT_EQ(answer.Seen().size(), 1U);
        // The whole text is compared, so the double spaces in the labels, the CRLF line ends and
        // the price with one decimal are all part of what is checked.
        EXPECT_EQ(answer.Seen()[0].Text,
                  QStringLiteral(
                      "合  约: IF2703\r\n买  卖: 买\r\n开  平: 开仓\r\n数  量: 2\r\n价  格: 3800.2"
                      "\r\n\r\n是否执行<下单> 操作?"));
    }
    g_nSendPrompt = 0;
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        SendMarker();
        EXPECT_TRUE(answer.Seen().empty());  // off: no box
    }
    ASSERT_TRUE(WaitInserts(1));
    ASSERT_EQ(Inserts().size(), 1U);
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, kMarkerPrice);
}

// The tick counts even though the order itself is cancelled. The test follows the setting from the
// global to the options file and back, then shows that it applies to the next order.
TEST_F(OrderPaneGui, NoPromptTickedThenCancelSwitchesThePromptOffAndSavesIt) {
    g_nSendPrompt = 1;
    Enter("cu2702", true, "open", QStringLiteral("50000"), 1);
    {
        // The second argument makes the answerer tick the "no prompt" box before it presses
        // Cancel.
        CBoxAnswerer answer(QMessageBox::Cancel, true);
        m_Pane->NewOrder();
        ASSERT_EQ(answer.Seen().size(), 1U);
    }
    EXPECT_EQ(g_nSendPrompt, 0);
    // Set back to 1 on purpose: otherwise the 0 left by the box would pass the check below even if
    // the load had read nothing.
    g_nSendPrompt = 1;
    ASSERT_EQ(LoadPromptOptions(), 0);
    EXPECT_EQ(g_nSendPrompt, 0);  // the file holds it
    // The next order goes without a box, and it is the first to reach the front.
    SendMarker();
    ASSERT_TRUE(WaitInserts(1));
    ASSERT_EQ(Inserts().size(), 1U);
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, kMarkerPrice);
}

// --- Below one: an option priced 0.5 on a tick of 0.1 --------------------------------------------

TEST_F(OrderPaneGui, AnOptionPricedBelowOneIsOrderedAndSetUpAsAConditionOrder) {
    // A price under one would turn into 0 if any step cut it to a whole number. It is therefore
    // followed through the box, the front and the condition order, along with its tick of 0.1.
    Enter("m2705-C-3100", true, "open", QStringLiteral("0.5"), 3);
    EXPECT_DOUBLE_EQ(m_Pane->PriceTick(), 0.1);
    g_nSendPrompt = 1;
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        m_Pane->NewOrder();
        ASSERT_EQ(answer.Seen().size(), 1U);
        EXPECT_TRUE(answer.Seen()[0].Text.contains(QStringLiteral("价  格: 0.5\r\n")))
            << answer.Seen()[0].Text.toStdString();
    }
    ASSERT_TRUE(WaitInserts(1));
    ASSERT_EQ(Inserts().size(), 1U);
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, 0.5);
    EXPECT_EQ(Inserts()[0].Qty, 3);

    TConditionOrder seen{};
    double tick = 0;
    std::string format;
    int calls = 0;
    // Takes the place of the condition-order window and records what the pane hands over. The
    // format is copied into a string, so the later check does not depend on how long the pane's
    // pointer stays valid.
    m_Pane->Hooks().conditionOrder = [&](TConditionOrder& order, double priceTick,
                                         const char* priceFormat) {
        seen = order;
        tick = priceTick;
        format = priceFormat;
        ++calls;
    };
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        Click("condition");
        // The prompt is still on here, so an empty list shows that setting up a condition order
        // does not ask for confirmation.
        EXPECT_TRUE(answer.Seen().empty());
    }
    ASSERT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(seen.Price, 0.5);
    EXPECT_STREQ(seen.AccountID, "A001");
    EXPECT_STREQ(seen.InstrumentID, "m2705-C-3100");
    EXPECT_EQ(seen.Direction, '0');
    EXPECT_EQ(seen.OffsetFlag, '0');
    EXPECT_EQ(seen.HedgeFlag, '1');
    EXPECT_EQ(seen.Volume, 3);
    // The exchange is a string in this record, not a single character as in the quotes.
    EXPECT_STREQ(seen.ExchangeID, "1");
    EXPECT_DOUBLE_EQ(tick, 0.1);
    // The format goes with the tick: 0.1 needs one decimal, so 0.5 is shown as "0.5".
    EXPECT_EQ(format, "%.1lf");

    // A price of 0 is still refused there.
    Type("price", QStringLiteral("0"));
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        Click("condition");
        ASSERT_EQ(answer.Seen().size(), 1U);
        EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("价格不能为0"));
    }
    // Still the one call from before, so the price check runs ahead of the hook.
    EXPECT_EQ(calls, 1);
}

// --- Price and volume keys -----------------------------------------------------------------------

struct TKeyCase {
    const char* Name;
    const char* Instrument;
    const char* Edit;  // "price" or "volume"
    const char* Start;
    // The three routes stop at different floors. SubPrice leaves 0.1 at 0.1 where a step would
    // reach zero, but the price spin goes from 5 down to 0; SubVolume and the Down key stop at 1,
    // but the volume spin reaches 0.
    int Action;  // 0 add, 1 sub (the pane's operations), 2 Up key, 3 Down key, 4 spin up, 5 spin
                 // down
    const char* Expected;
};

void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }

class KeysGui : public CPaneFixture, public ::testing::WithParamInterface<TKeyCase> {};

// Steps the price or the volume once by the chosen route and compares the text, so the number of
// decimals counts too: 3800 on a tick of 0.2 becomes "3800.2", and 560.00 on 0.01 becomes
// "560.01".
TEST_P(KeysGui, OneTickOrOneLotInTheInstrumentsFormat) {
    const TKeyCase& c = GetParam();
    Type("instrument", QString::fromLatin1(c.Instrument));
    Type(c.Edit, QString::fromLatin1(c.Start));
    const bool price = std::strcmp(c.Edit, "price") == 0;
    // Follow mode: every key leaves it for the specified price.
    Click("priceMode");
    // Asserted first because the check for the specified price at the end would prove nothing if
    // the pane had been in that mode all along.
    ASSERT_EQ(m_Pane->PriceMode(), COrderPaneDialog::PRICE_FOLLOW);
    switch (c.Action) {
        case 0:
            price ? m_Pane->AddPrice() : m_Pane->AddVolume();
            break;
        case 1:
            price ? m_Pane->SubPrice() : m_Pane->SubVolume();
            break;
        case 2:
            // The key goes to the edit itself, so the edit's own key handling is tested, not the
            // pane's operation called directly in the cases above.
            QTest::keyClick(Find<QLineEdit>(c.Edit), Qt::Key_Up);
            break;
        case 3:
            QTest::keyClick(Find<QLineEdit>(c.Edit), Qt::Key_Down);
            break;
        case 4:
            Find<CUpDownCtrl>(price ? "priceSpin" : "volumeSpin")->UpButton()->click();
            break;
        case 5:
            // From 5 on a tick of 10 a full step would give -5; the expected text "0" shows that
            // the spin cuts it off at zero.
            Find<CUpDownCtrl>(price ? "priceSpin" : "volumeSpin")->DownButton()->click();
            break;
    }
    EXPECT_EQ(Text(c.Edit), QString::fromLatin1(c.Expected));
    // The price mode is checked for price cases alone; a volume row says nothing about what
    // happens to it.
    if (price) {
        EXPECT_EQ(m_Pane->PriceMode(), COrderPaneDialog::PRICE_SPECIFIED);
        EXPECT_EQ(Find<QPushButton>("priceMode")->text(), QStringLiteral("指定价"));
    }
}

// clang-format off
const TKeyCase kKeyCases[] = {
    {"AddPriceTen", "cu2702", "price", "50000", 0, "50010"},
    {"SubPriceFifth", "IF2703", "price", "3800.0", 1, "3799.8"},
    {"AddPriceCent", "Au(T+D)", "price", "560.00", 0, "560.01"},
    {"AddPriceOption", "m2705-C-3100", "price", "0.5", 0, "0.6"},
    {"SubPriceStaysAboveZero", "m2705-C-3100", "price", "0.1", 1, "0.1"},
    {"UpKeyPrice", "IF2703", "price", "3800", 2, "3800.2"},
    {"DownKeyPrice", "cu2702", "price", "50000", 3, "49990"},
    {"SpinUpPrice", "m2705-C-3100", "price", "0.5", 4, "0.6"},
    {"SpinDownPriceStopsAtZero", "cu2702", "price", "5", 5, "0"},
    {"AddVolume", "cu2702", "volume", "5", 0, "6"},
    {"SubVolume", "cu2702", "volume", "5", 1, "4"},
    {"SubVolumeStopsAtOne", "cu2702", "volume", "1", 1, "1"},
    {"UpKeyVolume", "cu2702", "volume", "9", 2, "10"},
    {"DownKeyVolumeStopsAtOne", "cu2702", "volume", "1", 3, "1"},
    {"SpinDownVolumeReachesZero", "cu2702", "volume", "1", 5, "0"},
    {"SpinUpVolume", "cu2702", "volume", "1", 4, "2"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Steps, KeysGui, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The wheel differs from the keys in two ways: it needs a flag in the options for each edit, and
// it leaves the pane in follow mode where a key would switch to the specified price.
TEST_F(OrderPaneGui, TheWheelStepsOnlyWhenTheOptionAllowsAndKeepsFollowMode) {
    Type("instrument", QStringLiteral("IF2703"));
    Type("price", QStringLiteral("3800.0"));
    Type("volume", QStringLiteral("1"));
    Click("priceMode");
    // The step is passed as the angle delta, where 120 is one notch of a usual wheel and a
    // negative value turns it down. sendEvent delivers at once, so the text can be read on the
    // next line.
    auto wheel = [](QWidget* w, int delta) {
        QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    };
    g_OrderPaneCfg.mouseWheel = 0;
    wheel(Find<QLineEdit>("price"), 120);
    EXPECT_EQ(Text("price"), QStringLiteral("3800.0"));
    // The option is a set of bits, one for the volume and one for the price, and both are set
    // here.
    g_OrderPaneCfg.mouseWheel = MOUSE_WHEEL_VOLUME | MOUSE_WHEEL_PRICE;
    wheel(Find<QLineEdit>("price"), 120);
    EXPECT_EQ(Text("price"), QStringLiteral("3800.2"));
    wheel(Find<QLineEdit>("volume"), -120);
    EXPECT_EQ(Text("volume"), QStringLiteral("1"));  // never below 1
    wheel(Find<QLineEdit>("volume"), 120);
    EXPECT_EQ(Text("volume"), QStringLiteral("2"));
    EXPECT_EQ(m_Pane->PriceMode(), COrderPaneDialog::PRICE_FOLLOW);
    // The options are global and outlive the fixture, so the wheel is switched off again for the
    // tests that follow.
    g_OrderPaneCfg.mouseWheel = 0;
}

TEST_F(OrderPaneGui, ThePriceEditTakesDigitsAndOnePoint) {
    Type("instrument", QStringLiteral("cu2702"));
    Type("price", QStringLiteral(""));
    Click("priceMode");
    auto* price = Find<QLineEdit>("price");
    QTest::keyClicks(price, QStringLiteral("a"));
    EXPECT_EQ(m_Pane->PriceMode(),
              COrderPaneDialog::PRICE_FOLLOW);  // a dropped letter changes nothing
    // Characters are judged one by one as they are typed: the second point and the x are dropped
    // while the digits around them stay, so "12.3.4x" leaves "12.34". The accepted ones also end
    // follow mode.
    QTest::keyClicks(price, QStringLiteral("12.3.4x"));
    EXPECT_EQ(price->text(), QStringLiteral("12.34"));
    EXPECT_EQ(m_Pane->PriceMode(), COrderPaneDialog::PRICE_SPECIFIED);
}

// --- Order types per exchange --------------------------------------------------------------------

TEST_F(OrderPaneGui, EachExchangeOffersItsOrderTypesAndAttributes) {
    // Attrs[i] belongs to Types[i], so both lists in a row need the same length. The rows differ
    // where an exchange limits a type: IF2703 has no FOK for market orders, and Au(T+D) requires
    // FAK or FOK for them.
    const struct {
        const char* Instrument;
        QStringList Types;
        QList<QStringList> Attrs;  // per type
    } cases[] = {
        {"cu2702", {"0-限价单"}, {{"0-无", "1-FAK", "2-FOK"}}},
        {"m2705",
         {"0-限价单", "1-市价单"},
         {{"0-无", "1-FAK", "2-FOK"}, {"0-无", "1-FAK", "2-FOK"}}},
        {"IF2703", {"0-限价单", "1-市价单"}, {{"0-无", "1-FAK", "2-FOK"}, {"0-无", "1-FAK"}}},
        {"SR705",
         {"0-限价单", "1-市价单"},
         {{"0-无", "1-FAK", "2-FOK"}, {"0-无", "1-FAK", "2-FOK"}}},
        {"Au(T+D)",
         {"0-限价单", "1-市价单", "2-市价转限价"},
         {{"0-无", "1-FAK", "2-FOK"}, {"1-FAK", "2-FOK"}, {"0-无"}}},
    };
    auto* types = Find<QComboBox>("orderType");
    auto* attrs = Find<QComboBox>("orderAttr");
    auto* price = Find<QLineEdit>("price");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Instrument);
        Type("instrument", QString::fromLatin1(c.Instrument));
        EXPECT_EQ(Entries(types), c.Types);
        for (int i = 0; i < c.Types.size(); ++i) {
            Choose(types, c.Types[i].toUtf8().constData());
            EXPECT_EQ(Entries(attrs), c.Attrs[i]);
            // A change of type refills the attributes and selects the first. For a market order on
            // Au(T+D) that is "1-FAK", since the list there has no "0-无".
            EXPECT_EQ(attrs->currentIndex(), 0);
            EXPECT_EQ(price->isReadOnly(), i != 0);  // market types carry no price
        }
        // Back to the limit type, so the next instrument does not start from a market type with
        // its price locked.
        Choose(types, "0-限价单");
    }
    // Typed text picks the first entry it begins; text that fits none keeps the selection.
    Type("instrument", QStringLiteral("m2705"));
    // The old text is selected so that the typed key replaces it; otherwise the "1" would be added
    // to the entry already shown.
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(types->currentText(), QStringLiteral("1-市价单"));
    EXPECT_TRUE(price->isReadOnly());
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(types->currentText(), QStringLiteral("1-市价单"));
}

// A market FOK is chosen first and then the combos are hidden. A choice the trader can no longer
// see must not remain in force, so the order has to go out as a plain limit order.
TEST_F(OrderPaneGui, HiddenOrderTypesSendLimitOrdersAndMoveThePriceRowsOnce) {
    auto* price = Find<QLineEdit>("price");
    const int y = price->y();
    Type("instrument", QStringLiteral("m2705"));
    Choose(Find<QComboBox>("orderType"), "1-市价单");
    Choose(Find<QComboBox>("orderAttr"), "2-FOK");
    EXPECT_EQ(m_Pane->ApplyOrderTypeOption(1), 1);
    EXPECT_EQ(m_Pane->ApplyOrderTypeOption(1), 1);
    // The option was applied twice, yet the row has moved by 60 and not by 120, so applying it
    // again must not shift the layout further.
    EXPECT_EQ(price->y(), y - 60);
    EXPECT_FALSE(Find<QComboBox>("orderType")->isVisible());
    EXPECT_FALSE(price->isReadOnly());
    Enter("m2705", true, "open", QStringLiteral("2901"), 1);
    m_Pane->NewOrder();
    ASSERT_TRUE(WaitInserts(1));
    // '0' for both type and attribute shows that the hidden market FOK was dropped, and the typed
    // 2901 is sent instead of 0.
    EXPECT_EQ(Inserts()[0].OrderType, '0');
    EXPECT_EQ(Inserts()[0].OrderAttr, '0');
    EXPECT_DOUBLE_EQ(Inserts()[0].Price, 2901);
    EXPECT_EQ(m_Pane->ApplyOrderTypeOption(0), 0);
    EXPECT_EQ(price->y(), y);
    EXPECT_TRUE(Find<QComboBox>("orderType")->isVisible());
}

TEST_F(OrderPaneGui, TheExternalMarketLayoutSendsOpeningOrdersWhateverOffsetWasChecked) {
    // "close" is checked before the layout hides it; the order further down must open
    // nevertheless.
    Enter("cu2702", true, "close", QStringLiteral("50000"), 1);
    Choose(Find<QComboBox>("orderType"), "0-限价单");
    auto* volume = Find<QLineEdit>("volume");
    auto* price = Find<QLineEdit>("price");
    const int y = volume->y();
    // Locked by hand, as a market type would leave it, to show that the switch of layout unlocks
    // the price.
    price->setReadOnly(true);
    m_Pane->SetExternalMarketLayout(1);
    EXPECT_TRUE(m_Pane->ExternalMarket());
    EXPECT_FALSE(Find<QRadioButton>("close")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>("arbitrage")->isVisible());
    EXPECT_EQ(volume->y(), y - 23);
    EXPECT_FALSE(price->isReadOnly());
    Click("hedge");
    m_Pane->NewOrder();
    ASSERT_TRUE(WaitInserts(1));
    EXPECT_EQ(Inserts()[0].EoFlag, '1');  // opening
    EXPECT_EQ(Inserts()[0].ShFlag, '3');
    m_Pane->SetExternalMarketLayout(0);
    // Turning the layout off must undo the shift of 23 exactly, or repeated switching would make
    // the rows drift.
    EXPECT_EQ(volume->y(), y);
    EXPECT_TRUE(Find<QRadioButton>("close")->isVisible());
}

// --- Quotes, board clicks and positions ----------------------------------------------------------

TEST_F(OrderPaneGui, InFollowModeAQuoteSetsTheBestPriceAndTheLastPriceIsColouredBySettlement) {
    // The pane is set to buy, so following means taking the ask: the first quote has 50010 bid and
    // 50030 ask, and the edit must show 50030.
    Type("instrument", QStringLiteral("cu2702"));
    Click("buy");
    Type("price", QStringLiteral("50000"));
    Click("priceMode");
    ASSERT_EQ(m_Pane->PriceMode(), COrderPaneDialog::PRICE_FOLLOW);
    auto* last = Find<QLabel>("lastPrice");
    Quote("cu2702", '3', 50020, 50010, 50030, 50000);
    // The label serves as the sign that the quote has been handled. The price is read straight
    // afterwards, so the pane has to update both in the same pass.
    ASSERT_TRUE(ProcessUntil([&] { return last->text() == QStringLiteral("50020"); }));
    EXPECT_EQ(Text("price"), QStringLiteral("50030"));
    // Red because the last price of 50020 is above the settlement of 50000; the later 49980 is
    // below it and turns green.
    EXPECT_EQ(last->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Another instrument's quote changes nothing; a fall below settlement turns it falling.
    Quote("m2705", '1', 2800, 2799, 2801, 2900);
    // Sent after the other instrument's quote, so that once 49980 shows, the earlier quote has had
    // its chance to disturb the pane.
    Quote("cu2702", '3', 49980, 49970, 49990, 50000);
    ASSERT_TRUE(ProcessUntil([&] { return last->text() == QStringLiteral("49980"); }));
    EXPECT_EQ(Text("price"), QStringLiteral("49990"));
    EXPECT_EQ(last->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    // In specified mode the quote no longer moves the price.
    Click("priceMode");
    Quote("cu2702", '3', 50100, 50090, 50110, 50000);
    // An unchanged price proves something only once the quote has arrived, so the new last price
    // is awaited before the edit is compared.
    ASSERT_TRUE(ProcessUntil([&] { return last->text() == QStringLiteral("50100"); }));
    EXPECT_EQ(Text("price"), QStringLiteral("49990"));
    // An instrument without a quote shows no last price, and one with a quote shows its own.
    Type("instrument", QStringLiteral("SR705"));
    EXPECT_TRUE(last->text().isEmpty());
    Type("instrument", QStringLiteral("m2705"));
    // This quote came in while cu2702 was current, so it must have been kept and is shown as soon
    // as the instrument is chosen.
    EXPECT_EQ(last->text(), QStringLiteral("2800"));
    EXPECT_EQ(last->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

// The first argument of SetInstrument is the side clicked: 0 sells at the bid, 1 buys at the ask
// and 2 leaves side, price and offset alone. The offset is then chosen from the position held
// against that side.
TEST_F(OrderPaneGui, ABoardClickSetsInstrumentSidePriceAndTheOffsetOfAHeldPosition) {
    Quote("cu2702", '3', 50020, 50010, 50030, 50000);
    const CTqxInstrumentField* cu = m_Store->GetInstrument("cu2702");
    ASSERT_NE(cu, nullptr);
    // Side 2: only the instrument.
    EXPECT_EQ(m_Pane->SetInstrument(2, cu), 0);
    EXPECT_EQ(Text("instrument"), QStringLiteral("cu2702"));
    EXPECT_FALSE(Find<QRadioButton>("buy")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("sell")->isChecked());
    EXPECT_TRUE(Text("price").isEmpty());
    EXPECT_FALSE(Find<QRadioButton>("open")->isChecked());
    // A sell closes yesterday's long: "平仓" at the bid.
    EXPECT_EQ(m_Pane->SetInstrument(0, cu), 0);
    EXPECT_TRUE(Find<QRadioButton>("sell")->isChecked());
    EXPECT_EQ(Text("price"), QStringLiteral("50010"));
    EXPECT_TRUE(Find<QRadioButton>("close")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("open")->isChecked());
    // A buy has nothing to close: "开仓" at the ask.
    EXPECT_EQ(m_Pane->SetInstrument(1, cu), 0);
    EXPECT_EQ(Text("price"), QStringLiteral("50030"));
    EXPECT_TRUE(Find<QRadioButton>("open")->isChecked());
    // Without an instrument the call reports -2 and not the 0 of a click that was taken.
    EXPECT_EQ(m_Pane->SetInstrument(1, nullptr), -2);
}

TEST_F(OrderPaneGui, LeavingTheInstrumentEditWithAnUnknownTextClearsIt) {
    Type("instrument", QStringLiteral("cu2702"));
    ASSERT_STREQ(m_Pane->CurrentInstrument(), "cu2702");
    auto* edit = Find<QLineEdit>("instrument");
    edit->setText(QStringLiteral("zz999"));
    // The current instrument is dropped as soon as the text stops matching, while the text itself
    // stays until the focus leaves. In between, the exchange code is 0.
    EXPECT_STREQ(m_Pane->CurrentInstrument(), "");
    EXPECT_EQ(m_Pane->ExchangeCode(), 0);
    // The edit loses the focus to another control of the pane.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Stays in place for the rest of the test, so its count adds up: the later check for one box
    // means that no further box has opened since this refusal.
    CBoxAnswerer answer(QMessageBox::Ok);
    QApplication::sendEvent(edit, &out);
    ASSERT_EQ(answer.Seen().size(), 1U);
    EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("合约不存在"));
    EXPECT_TRUE(edit->text().isEmpty());
    // A known text that is not the current instrument becomes current as the focus leaves.
    {
        // Keeps the pane from hearing about the new text, which leaves a valid instrument in the
        // edit with nothing current. The inner block ends before the focus event so that signals
        // work again by then.
        const QSignalBlocker quiet(edit);
        edit->setText(QStringLiteral("IF2703"));
    }
    EXPECT_STREQ(m_Pane->CurrentInstrument(), "");
    QApplication::sendEvent(edit, &out);
    EXPECT_STREQ(m_Pane->CurrentInstrument(), "IF2703");
    EXPECT_DOUBLE_EQ(m_Pane->PriceTick(), 0.2);
    // Another window or a popup taking the focus is no choice of the trader's.
    edit->setText(QStringLiteral("zz999"));
    // The same unknown text that was refused above must now survive, with no box and no clearing,
    // because the reason of the event differs.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent away(QEvent::FocusOut, reason);
        QApplication::sendEvent(edit, &away);
    }
    EXPECT_EQ(answer.Seen().size(), 1U);
    EXPECT_EQ(edit->text(), QStringLiteral("zz999"));
}

TEST_F(OrderPaneGui, ALadderClickTakesTheRowsSideAndPriceAndADeepRowLeavesFollowMode) {
    Quote("cu2702", '3', 50020, 50010, 50030, 50000);
    Type("instrument", QStringLiteral("cu2702"));
    // Rows 0 to 4 are the asks with the best at 4, rows 5 to 9 the bids with the best at 5. A
    // click on an ask buys and one on a bid sells; just the two best rows match what follow mode
    // would quote.
    const struct {
        int Row;
        double Price;
        bool Buy;
        int Mode;
    } cases[] = {{4, 50030, true, COrderPaneDialog::PRICE_FOLLOW},
                 {5, 50010, false, COrderPaneDialog::PRICE_FOLLOW},
                 {0, 50070, true, COrderPaneDialog::PRICE_SPECIFIED},
                 {9, 49970, false, COrderPaneDialog::PRICE_SPECIFIED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row);
        // A deep row leaves the pane in specified mode, so follow mode is restored before the next
        // click; otherwise the mode expected of a best row could not be told from a leftover.
        if (m_Pane->PriceMode() != COrderPaneDialog::PRICE_FOLLOW) Click("priceMode");
        m_Pane->OnLadderRowClicked(c.Row, c.Price);
        EXPECT_EQ(Find<QRadioButton>("buy")->isChecked(), c.Buy);
        EXPECT_EQ(Find<QRadioButton>("sell")->isChecked(), !c.Buy);
        EXPECT_EQ(Text("price"), QString::number(c.Price));
        EXPECT_EQ(m_Pane->PriceMode(), c.Mode);
    }
    // An empty row changes nothing.
    m_Pane->OnLadderRowClicked(2, -1);
    // The values of the last case, row 9, are still there, so the click with a price of -1 was
    // ignored.
    EXPECT_EQ(Text("price"), QStringLiteral("49970"));
    EXPECT_TRUE(Find<QRadioButton>("sell")->isChecked());
}

TEST_F(OrderPaneGui, TheLadderShowsFiveLevelsOnlyWhereTheExchangeSendsThem) {
    auto* ladder = m_Pane->findChild<CMultyLevelView*>("ladder");
    ASSERT_NE(ladder, nullptr);
    // A quote with five levels a side on either kind of exchange.
    auto deep = [&](const char* contract, char exchange, double bid, double step) {
        CKTQuot quote;
        quote.ExchangID = exchange;
        coretest::Set(quote.ContractID, contract);
        quote.LastPrice = bid;
        // The record names its levels one by one, so arrays of pointers let a loop fill them. For
        // a bid of 560.5 and a step of 0.01 the bids run from 560.50 down to 560.46 and the asks
        // from 560.51 up to 560.55.
        double* bids[] = {&quote.BidPrice1, &quote.BidPrice2, &quote.BidPrice3, &quote.BidPrice4, &quote.BidPrice5};
        double* asks[] = {&quote.AskPrice1, &quote.AskPrice2, &quote.AskPrice3, &quote.AskPrice4, &quote.AskPrice5};
        int* bidQty[] = {&quote.BidQty1, &quote.BidQty2, &quote.BidQty3, &quote.BidQty4, &quote.BidQty5};
        int* askQty[] = {&quote.AskQty1, &quote.AskQty2, &quote.AskQty3, &quote.AskQty4, &quote.AskQty5};
        for (int i = 0; i < 5; ++i) {
            *bids[i] = bid - i * step;
            *asks[i] = bid + (i + 1) * step;
            *bidQty[i] = 10 + i;
            *askQty[i] = 20 + i;
        }
        // Handed straight to the store's quote handler, the way in for a quote from the front. The
        // record is a local that ends with this call.
        m_Store->OnQuot(&quote);
    };
    const struct {
        const char* Contract;
        char Exchange;
        double Bid, Step;
        // Both contracts get a quote filled to five levels, so a ladder with one level comes from
        // the rule for the exchange and not from missing data.
        bool FiveLevels;
        const char* Format;
    } cases[] = {{"Au(T+D)", '7', 560.5, 0.01, true, "%.2lf"}, {"cu2702", '3', 50000, 10, false, "%.0lf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contract);
        deep(c.Contract, c.Exchange, c.Bid, c.Step);
        Type("instrument", QString::fromUtf8(c.Contract));
        ASSERT_STREQ(m_Pane->CurrentInstrument(), c.Contract);
        // A reference to the ladder's own levels, not a copy, so the checks below read what the
        // ladder holds at that moment.
        const TDepthLevels& levels = ladder->m_Levels;
        EXPECT_DOUBLE_EQ(levels.dBidPrice[0], c.Bid);
        EXPECT_DOUBLE_EQ(levels.dAskPrice[0], c.Bid + c.Step);
        EXPECT_EQ(levels.nBidVolume[0], 10);
        EXPECT_EQ(levels.nAskVolume[0], 20);
        for (int i = 1; i < 5; ++i) {
            // -1 marks an empty level, in prices and volumes alike; 0 would look like a real
            // value.
            EXPECT_DOUBLE_EQ(levels.dBidPrice[i], c.FiveLevels ? c.Bid - i * c.Step : -1.0) << i;
            EXPECT_EQ(levels.nAskVolume[i], c.FiveLevels ? 20 + i : -1) << i;
        }
        EXPECT_STREQ(ladder->m_pPriceFormat, m_Pane->PriceFormat());
    }
    // A click on the ladder orders at the clicked level, through the pane.
    Type("instrument", QStringLiteral("Au(T+D)"));
    deep("Au(T+D)", '7', 560.5, 0.01);
    ASSERT_TRUE(ProcessUntil([&] { return ladder->m_Levels.dBidPrice[4] > 0; }));
    // Row 7 is the third bid, which is index 2: 560.50 less two steps of 0.01 gives the 560.48
    // expected below.
    emit ladder->RowSelected(7, ladder->m_Levels.dBidPrice[2]);
    EXPECT_TRUE(Find<QRadioButton>("sell")->isChecked());
    EXPECT_EQ(Text("price"), QStringLiteral("560.48"));
    // Another instrument never shows this one's depth.
    Type("instrument", QStringLiteral("SR705"));
    // SR705 has had no quote in this test, so even its best level must be empty instead of keeping
    // the depth of Au(T+D).
    EXPECT_DOUBLE_EQ(ladder->m_Levels.dBidPrice[0], -1.0);
}

TEST_F(OrderPaneGui, APositionFillsTheCloseWithItsVolume) {
    Quote("m2705", '1', 2900, 2899, 2901, 2900);
    CTqxInvestorPositionField position;
    {
        // The position is copied while the lock is held and the pane then works on the copy, so
        // the store's record is not touched after the lock is released.
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        const CTqxInvestorPositionField* held =
            m_Store->FindInvestorPosition("A001", "m2705", "C001", '2', '1');
        ASSERT_NE(held, nullptr);
        position = *held;
    }
    // With 0 the price comes from the quote on the side that closes: a long is sold at the bid,
    // here 2899.
    g_nPositionPriceType = 0;
    EXPECT_EQ(m_Pane->LoadPosition(&position), 0);
    EXPECT_EQ(Text("instrument"), QStringLiteral("m2705"));
    EXPECT_TRUE(Find<QRadioButton>("sell")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("close")->isChecked());
    // The whole held volume is filled in, 5 for this position, and the order below sends it
    // unchanged.
    EXPECT_EQ(Text("volume"), QStringLiteral("5"));
    EXPECT_EQ(Text("price"), QStringLiteral("2899"));
    m_Pane->NewOrder();
    ASSERT_TRUE(WaitInserts(1));
    EXPECT_EQ(Inserts()[0].EoFlag, '2');  // a close on '1'
    EXPECT_EQ(Inserts()[0].BsFlag, '3');
    EXPECT_EQ(Inserts()[0].Qty, 5);

    // Differs from the good position in the instrument alone, so the refusal with -2 can have no
    // other cause.
    CTqxInvestorPositionField unknown = position;
    std::strcpy(unknown.InstrumentID, "zz999");
    CBoxAnswerer answer(QMessageBox::Ok);
    EXPECT_EQ(m_Pane->LoadPosition(&unknown), -2);
    ASSERT_EQ(answer.Seen().size(), 1U);
    EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("所选合约不存在"));
}

TEST_F(OrderPaneGui, AKeyOrderGoesToTheEngineWithTheAccountOfTheQuotesExchange) {
    std::string account;
    char hedge = 0;
    int volume = 0;
    // Takes the place of the order engine and keeps the account, hedge flag and volume the pane
    // chose. The 7 is an arbitrary result that the pane has to pass back unchanged.
    m_Pane->Hooks().hotKeyOrder = [&](char, const CTqxDepthMarketDataField*, const char* a, char h,
                                      int v) {
        account = a;
        hedge = h;
        volume = v;
        return 7;
    };
    CTqxDepthMarketDataField quote{};
    quote.ExchangeID = '7';
    std::strcpy(quote.InstrumentID, "Au(T+D)");
    Type("volume", QStringLiteral("3"));
    Click("hedge");
    // The instrument edit is left empty here: the quote passed in supplies the exchange from which
    // the account is found, while volume and hedge come from the pane.
    EXPECT_EQ(m_Pane->HotKeyOrder('1', &quote), 7);
    EXPECT_EQ(account, "A001");
    EXPECT_EQ(hedge, '3');
    EXPECT_EQ(volume, 3);

    quote.ExchangeID = '9';  // no account trades there
    CBoxAnswerer answer(QMessageBox::Ok);
    EXPECT_EQ(m_Pane->HotKeyOrder('1', &quote), -1);
    Type("volume", QStringLiteral("0"));
    // The exchange is still the one without an account, yet the box is about the volume, so the
    // volume is checked before the account is looked up.
    EXPECT_EQ(m_Pane->HotKeyOrder('1', &quote), -1);
    ASSERT_EQ(answer.Seen().size(), 2U);
    EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("没有对应的资金账号"));
    EXPECT_EQ(answer.Seen()[1].Text, QStringLiteral("数量必须大于0"));
}

}  // namespace
}  // namespace panetest
