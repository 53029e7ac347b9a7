// The condition-order set-up opened from the order pane, and the condition-order engine on a
// core logged in to the test front: price conditions, parked orders released by a change of
// trading state, and stop-profit orders made by an opening fill at the front.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "ConditionQueueProbe.h"
#include "CoreDoubles.h"
#include "FrontBook.h"
#include "PaneFixture.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "strategy/ConditionOrderHandler.h"
#include "trading/PrePayDlg.h"
#include "trading/UpDownCtrl.h"
#include "ui/GbkText.h"

namespace panetest {
namespace {

// Every store of this program gets the engine, as the terminal's does.
const bool kEngine = (CSystemData::SetConditionEngineFactory(&CConditionOrderHandler::Make), true);

// Acts once on the set-up dialog when it is the modal window; the action must close it.
class CPrePayDriver {
  public:
    explicit CPrePayDriver(std::function<void(CPrePayDlg&)> act) : m_Act(std::move(act)) {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
        m_Timer.start(5);
    }
    bool Ran() const { return m_bRan; }

  private:
    void Poll() {
        auto* dialog = qobject_cast<CPrePayDlg*>(QApplication::activeModalWidget());
        if (m_bRan || dialog == nullptr || !dialog->isVisible()) return;
        m_bRan = true;
        m_Timer.stop();
        m_Act(*dialog);
    }
    std::function<void(CPrePayDlg&)> m_Act;
    bool m_bRan = false;
    QTimer m_Timer;
};

template <typename T>
T* Child(CPrePayDlg& dialog, const char* name) {
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Choose(CPrePayDlg& dialog, const char* combo, const QString& text) {
    auto* box = Child<QComboBox>(dialog, combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << combo << " " << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void ClickButton(CPrePayDlg& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return button->click();
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

class PrePayDlgGui : public CPaneFixture {
  protected:
    PrePayDlgGui() {
        m_Pane->Hooks().conditionOrder = [this](TConditionOrder& order, double tick,
                                                const char* format) {
            RunPrePayDlg(order, tick, format, m_Pane.get());
        };
    }
    // The pane's order: buy 2 m2705 to open at 2950, then its "预埋/条件".
    void OpenFromPane(std::function<void(CPrePayDlg&)> act) {
        Enter("m2705", true, "open", QStringLiteral("2950"), 2);
        CPrePayDriver driver(std::move(act));
        Click("condition");
        EXPECT_TRUE(driver.Ran());
    }
    std::vector<TConditionOrder> Filed() {
        std::vector<TConditionOrder> all;
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_ConditionOrderLock);
        for (const auto& order : m_Store->m_ConditionOrders) all.push_back(*order);
        return all;
    }
    QString ExchangeName(const char* code) { return FromGbk(m_Store->GetExchangeName(code)); }
};

TEST_F(PrePayDlgGui, ParkedUntilTheTradingStateChangesOnTheOrdersOwnInstrument) {
    qxtest::CSetClock clock;  // the set-up stamps the order with the terminal's time of day
    clock.SetTimeOfDay(10, 15, 30);
    OpenFromPane([this](CPrePayDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置触发条件"));
        EXPECT_TRUE(Child<QRadioButton>(dialog, "radio1041")->isChecked());
        EXPECT_EQ(Child<QLabel>(dialog, "static1044")->text(),
                  QStringLiteral("m2705 按价格 2950 买开仓 2 手"));
        // The compare instrument starts as the order's own; the condition waits for 1043.
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1200")->currentText(), ExchangeName("1"));
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1071")->currentText(), QStringLiteral("m2705"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "edit1047")->text(), QStringLiteral("2950"));
        for (const char* name : {"combo1200", "combo1050", "combo1071", "combo1045", "combo1046",
                                 "edit1047", "spin1048"})
            EXPECT_FALSE(Child<QWidget>(dialog, name)->isEnabled()) << name;
        QTest::mouseClick(Child<QRadioButton>(dialog, "radio1043"), Qt::LeftButton);
        EXPECT_TRUE(Child<QWidget>(dialog, "combo1071")->isEnabled());
        // Another compare instrument, then a parked kind after all: the order's own counts.
        Choose(dialog, "combo1200", ExchangeName("7"));
        EXPECT_EQ(Child<QComboBox>(dialog, "combo1071")->currentText(), QStringLiteral("Au(T+D)"));
        QTest::mouseClick(Child<QRadioButton>(dialog, "radio1042"), Qt::LeftButton);
        EXPECT_FALSE(Child<QWidget>(dialog, "combo1071")->isEnabled());
        ClickButton(dialog, QStringLiteral("确定"));
    });
    const auto filed = Filed();
    ASSERT_EQ(filed.size(), 1U);
    const TConditionOrder& order = filed[0];
    EXPECT_EQ(order.OrderType, CONDITION_PARKED_AUTO);
    EXPECT_EQ(order.OrderStatus, CONDITION_STATUS_WAITING);
    EXPECT_STREQ(order.CompareInstrumentID, "m2705");
    EXPECT_EQ(order.PriceScale, 0);
    EXPECT_EQ(order.TriggerPrice, 0);
    EXPECT_STREQ(order.AccountID, "A001");
    EXPECT_STREQ(order.InstrumentID, "m2705");
    EXPECT_EQ(order.Direction, '0');
    EXPECT_EQ(order.OffsetFlag, '0');
    EXPECT_EQ(order.HedgeFlag, '1');
    EXPECT_EQ(order.Price, 2950);
    EXPECT_EQ(order.Volume, 2);
    EXPECT_STREQ(order.ExchangeID, "1");
    EXPECT_STREQ(order.TrigTime, "10:15:30");
}

// The order has no decimals, the compare instrument two: the trigger is held at the compare
// instrument's scale, and its spin steps by that instrument's tick.
TEST_F(PrePayDlgGui, ThePriceConditionIsScaledByTheCompareInstrument) {
    OpenFromPane([this](CPrePayDlg& dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "radio1043"), Qt::LeftButton);
        Choose(dialog, "combo1200", ExchangeName("7"));
        Choose(dialog, "combo1050", QStringLiteral("Au"));
        Choose(dialog, "combo1071", QStringLiteral("Au(T+D)"));
        Child<QComboBox>(dialog, "combo1045")->setCurrentIndex(CONDITION_SOURCE_ASK);
        Child<QComboBox>(dialog, "combo1046")->setCurrentIndex(CONDITION_LESS_EQUAL);
        auto* trigger = Child<QLineEdit>(dialog, "edit1047");
        auto* spin = Child<CUpDownCtrl>(dialog, "spin1048");
        TypeInto(trigger, QStringLiteral("3000.05"));
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);  // +1: one tick less
        EXPECT_EQ(trigger->text(), QStringLiteral("3000.04"));
        QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        EXPECT_EQ(trigger->text(), QStringLiteral("3000.04"));
        ClickButton(dialog, QStringLiteral("确定"));
    });
    const auto filed = Filed();
    ASSERT_EQ(filed.size(), 1U);
    EXPECT_EQ(filed[0].OrderType, CONDITION_PRICE);
    EXPECT_STREQ(filed[0].CompareInstrumentID, "Au(T+D)");
    EXPECT_STREQ(filed[0].InstrumentID, "m2705");
    EXPECT_EQ(filed[0].PriceSource, CONDITION_SOURCE_ASK);
    EXPECT_EQ(filed[0].Comparison, CONDITION_LESS_EQUAL);
    EXPECT_EQ(filed[0].PriceScale, 100);
    EXPECT_EQ(filed[0].TriggerPrice, 300004);
    // While it waits, the compare instrument is subscribed although it has no position.
    auto* quotes = static_cast<CQuoteApiDouble*>(g_pQuoteApi);
    bool subscribed = false;
    for (const auto& batch : quotes->Batches())
        for (const std::string& id : batch.ids) subscribed = subscribed || id == "Au(T+D)";
    EXPECT_TRUE(subscribed);
}

TEST_F(PrePayDlgGui, ARefusedConditionKeepsTheDialogOpenAndFilesNothing) {
    struct TCase {
        const char* Name;
        QString Trigger;
        bool ClearCompare;
        QString Box;
    };
    const TCase cases[] = {
        {"empty trigger", QString(), false, QStringLiteral("触发价格必须是大于0的数字！")},
        {"zero trigger", QStringLiteral("0"), false, QStringLiteral("触发价格必须是大于0的数字！")},
        {"no compare instrument", QStringLiteral("3000"), true, QStringLiteral("所选比价合约不存在！")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenFromPane([&](CPrePayDlg& dialog) {
            QTest::mouseClick(Child<QRadioButton>(dialog, "radio1043"), Qt::LeftButton);
            TypeInto(Child<QLineEdit>(dialog, "edit1047"), c.Trigger);
            if (c.ClearCompare) Child<QComboBox>(dialog, "combo1071")->clear();
            {
                CBoxAnswerer answer(QMessageBox::Ok);
                ClickButton(dialog, QStringLiteral("确定"));
                ASSERT_EQ(answer.Seen().size(), 1U);
                EXPECT_EQ(answer.Seen()[0].Text, c.Box);
            }
            EXPECT_TRUE(dialog.isVisible());
            ClickButton(dialog, QStringLiteral("关闭"));
        });
        EXPECT_TRUE(Filed().empty());
    }
}

// --- The engine ----------------------------------------------------------------------------------

using coretest::CQueueProbe;

class ConditionEngineGui : public CPaneFixture {
  protected:
    ConditionEngineGui() { m_Store->RegisterConditionHandler(&m_Probe); }
    ~ConditionEngineGui() override { m_Store->UnRegisterConditionHandler(&m_Probe); }

    // Waits until the engine has handled everything fed so far.
    void Drain() {
        const int expected = ++m_nProbes;
        TTradeData probe{0, 0, nullptr, &m_Probe};
        ASSERT_TRUE(m_Store->m_ConditionQueue.Push(&probe));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Probe.m_nSeen.load() >= expected; }));
    }
    // A quote as the quote thread hands it over; 0 is an empty price.
    void Feed(const char* contract, char exchange, double last, double bid, double ask,
              double upper = 0, double lower = 0) {
        CKTQuot quote;
        quote.ExchangID = exchange;
        coretest::Set(quote.ContractID, contract);
        quote.LastPrice = last;
        quote.BidPrice1 = bid;
        quote.BidQty1 = bid > 0 ? 3 : 0;
        quote.AskPrice1 = ask;
        quote.AskQty1 = ask > 0 ? 4 : 0;
        quote.RiseLimit = upper;
        quote.FallLimit = lower;
        m_Store->OnQuot(&quote);
    }
    // Sell 1 IF2703 to open at 3001 when the test holds; IF2703 has no position.
    std::shared_ptr<TConditionOrder> Condition(int kind, const char* instrument = "IF2703",
                                               char exchange = '4') {
        auto order = std::make_shared<TConditionOrder>();
        order->OrderID = g_nNextConditionOrderID.fetch_add(1);
        order->OrderType = kind;
        coretest::Set(order->CompareInstrumentID, instrument);
        coretest::Set(order->AccountID, "A001");
        coretest::Set(order->InstrumentID, instrument);
        order->Direction = '1';
        order->OffsetFlag = '0';
        order->HedgeFlag = '1';
        order->Price = 3001;
        order->Volume = 1;
        order->ExchangeID[0] = exchange;
        return order;
    }
    std::shared_ptr<TConditionOrder> PriceCondition(int source, int comparison, double trigger) {
        auto order = Condition(CONDITION_PRICE);
        order->PriceSource = source;
        order->Comparison = comparison;
        order->PriceScale = 10;
        order->TriggerPrice = trigger;
        return order;
    }
    // A stop-profit order of 1 m2705 opened at 100 for the account, closing with `direction`
    // ('1' sells a long), stop 4 ticks; not yet filed.
    std::shared_ptr<TStopProfitOrder> StopOrder(const char* account, char direction) {
        auto order = std::make_shared<TStopProfitOrder>();
        order->OrderID = g_nNextStopProfitOrderID.fetch_add(1);
        order->OrderType = CONDITION_STOP_PROFIT;
        coretest::Set(order->AccountID, account);
        coretest::Set(order->InstrumentID, "m2705");
        coretest::Set(order->UserID, "T001");
        order->Direction = direction;
        order->OffsetFlag = '1';
        order->HedgeFlag = '1';
        order->Price = 100;
        order->Volume = 1;
        order->ExchangeID[0] = '1';
        order->Param.StopTick = 4;
        return order;
    }
    int StatusOf(const std::shared_ptr<TConditionOrder>& order) { return StatusOf(order.get()); }
    int StatusOf(const TConditionOrder* order) {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_ConditionOrderLock);
        return order->OrderStatus;
    }
    void Status(char exchange, const char* contract, char status) {
        CKTMktStatus notice;
        notice.ExchangID = exchange;
        coretest::Set(notice.ContractID, contract);
        notice.Status = status;
        coretest::Set(notice.EnterTime, "09:00:00");
        m_Store->OnRtnInstrumentStatus(&notice);
    }
    static std::vector<CKTOrder> Of(const char* contract, const std::vector<CKTOrder>& orders) {
        std::vector<CKTOrder> of;
        for (const CKTOrder& o : orders)
            if (std::strcmp(o.ContractID, contract) == 0) of.push_back(o);
        return of;
    }
    std::vector<CKTOrder> InsertsOf(const char* contract) const { return Of(contract, Inserts()); }
    // The inserts of the contract sent before the marker, once it arrived.
    std::vector<CKTOrder> InsertsAfterMarker(const char* contract) { return Of(contract, InsertsBeforeMarker()); }

    CQueueProbe m_Probe;
    int m_nProbes = 0;
};

TEST_F(ConditionEngineGui, APriceConditionOnAnInstrumentWithoutAPositionFiresOnce) {
    // "卖一价" ">" 3000 at scale 10.
    auto order = PriceCondition(CONDITION_SOURCE_ASK, CONDITION_GREATER, 30000);
    ASSERT_EQ(m_Store->AddConditionOrder(order), 0);
    Feed("IF2703", '4', 3100, 3000, 3000.04);  // scaled 30000: not above
    Drain();
    EXPECT_EQ(StatusOf(order), CONDITION_STATUS_WAITING);
    Feed("IF2703", '4', 3100, 3000, 3000.06);  // 30001
    Feed("IF2703", '4', 3100, 3000, 3000.2);
    Drain();
    EXPECT_EQ(StatusOf(order), CONDITION_STATUS_SENT);
    const auto sent = InsertsAfterMarker("IF2703");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].BsFlag, '3');
    EXPECT_EQ(sent[0].EoFlag, '1');
    EXPECT_EQ(sent[0].OrderType, '0');
    EXPECT_DOUBLE_EQ(sent[0].Price, 3001);
    EXPECT_EQ(sent[0].Qty, 1);
    EXPECT_STRNE(order->OrderRef, "");
}

TEST_F(ConditionEngineGui, AnEmptySideIsNoPrice) {
    auto bid = PriceCondition(CONDITION_SOURCE_BID, CONDITION_LESS, 30000);
    auto last = PriceCondition(CONDITION_SOURCE_LAST, CONDITION_LESS_EQUAL, 30000);
    ASSERT_EQ(m_Store->AddConditionOrder(bid), 0);
    ASSERT_EQ(m_Store->AddConditionOrder(last), 0);
    Feed("IF2703", '4', 0, 0, 3100, 3500, 2500);  // nothing traded, no bids
    Drain();
    EXPECT_EQ(StatusOf(bid), CONDITION_STATUS_WAITING);
    EXPECT_EQ(StatusOf(last), CONDITION_STATUS_WAITING);
    Feed("IF2703", '4', 3100, 2999.8, 3100);
    Drain();
    EXPECT_EQ(StatusOf(bid), CONDITION_STATUS_SENT);
    EXPECT_EQ(StatusOf(last), CONDITION_STATUS_WAITING);
    EXPECT_EQ(InsertsAfterMarker("IF2703").size(), 1U);
}

// A quote of +inf, -inf or NaN is no price: no price condition and no stop of a long or a short
// fires on it, and none arms a rule that a later ordinary quote would then fire.
TEST_F(ConditionEngineGui, NonFiniteQuotesAreNoPrice) {
    auto above = PriceCondition(CONDITION_SOURCE_LAST, CONDITION_GREATER, 30000);
    auto below = PriceCondition(CONDITION_SOURCE_BID, CONDITION_LESS, 30000);
    ASSERT_EQ(m_Store->AddConditionOrder(above), 0);
    ASSERT_EQ(m_Store->AddConditionOrder(below), 0);
    // A long and a short of m2705 opened at 100: stop 4, take-profit 5, trailing 3 ticks.
    std::vector<std::shared_ptr<TStopProfitOrder>> stops;
    for (const char closing : {'1', '0'}) {
        auto order = StopOrder("A001", closing);
        order->Param.FixedTick = 5;
        order->Param.MoveTick = 3;
        order->Param.OrderPriceType = 2;  // closes at the opposite price, which stays sound
        ASSERT_EQ(m_Store->AddStopProfitOrder(order), 0);
        stops.push_back(order);
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : {1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(x);
        Feed("IF2703", '4', x, x, x);
        Feed("m2705", '1', x, 99, 101);
        Drain();  // the engine reads the snapshot when it gets to it: each quote on its own
    }
    // An ordinary quote at the opening price fires nothing either.
    Feed("m2705", '1', 100, 99, 101);
    Drain();
    EXPECT_EQ(StatusOf(above), CONDITION_STATUS_WAITING);
    EXPECT_EQ(StatusOf(below), CONDITION_STATUS_WAITING);
    for (const auto& stop : stops) {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
        EXPECT_EQ(stop->OrderStatus, CONDITION_STATUS_WAITING) << stop->Direction;
        EXPECT_FALSE(stop->Armed) << stop->Direction;
    }
    EXPECT_TRUE(InsertsAfterMarker("m2705").empty());
    EXPECT_TRUE(InsertsOf("IF2703").empty());
    // The snapshot keeps no broken price for any other reader.
    CTqxDepthMarketDataField s{};
    ASSERT_TRUE(m_Store->ReadDepthMarketData("IF2703", s));
    EXPECT_EQ(s.LastPrice, 0);
    EXPECT_EQ(s.BidPrice1, 0);
}

TEST_F(ConditionEngineGui, AParkedOrderLeavesWhenItsInstrumentsStateChanges) {
    auto manual = Condition(CONDITION_PARKED_MANUAL, "m2705", '1');
    auto parked = Condition(CONDITION_PARKED_AUTO, "m2705", '1');
    ASSERT_EQ(m_Store->AddConditionOrder(manual), 0);
    ASSERT_EQ(m_Store->AddConditionOrder(parked), 0);
    Status('1', "m2705-C-3100", '2');  // another instrument of the exchange
    Status('2', "SR705", '2');         // another exchange
    Drain();
    EXPECT_EQ(StatusOf(parked), CONDITION_STATUS_WAITING);
    Status('1', "m2705", '2');
    Drain();
    EXPECT_EQ(StatusOf(parked), CONDITION_STATUS_SENT);
    EXPECT_EQ(StatusOf(manual), CONDITION_STATUS_WAITING);

    // A repeat of the state changes nothing; the next change releases the next one.
    auto next = Condition(CONDITION_PARKED_AUTO, "m2705", '1');
    ASSERT_EQ(m_Store->AddConditionOrder(next), 0);
    Status('1', "m2705", '2');
    Drain();
    EXPECT_EQ(StatusOf(next), CONDITION_STATUS_WAITING);
    Status('1', "m2705", '3');
    Drain();
    EXPECT_EQ(StatusOf(next), CONDITION_STATUS_SENT);
    EXPECT_EQ(StatusOf(manual), CONDITION_STATUS_WAITING);
    EXPECT_EQ(InsertsAfterMarker("m2705").size(), 2U);
}

// A window's edit of a waiting order (a copy made before its confirmation) meets the engine
// firing it: the copy must not be filed waiting again.
TEST_F(ConditionEngineGui, AListEditRacingTheEngineSendsOnce) {
    auto order = PriceCondition(CONDITION_SOURCE_LAST, CONDITION_GREATER, 30000);
    ASSERT_EQ(m_Store->AddConditionOrder(order), 0);
    const TConditionOrder copy = *order;
    std::atomic<bool> go{false};
    std::atomic<bool> fed{false};
    std::thread quotes([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) Feed("IF2703", '4', 3000.5 + (i % 3) * 0.2, 3000, 3001);
        fed.store(true);
    });
    go.store(true);
    int replaced = 0;
    while (!fed.load() && m_Store->ReplaceConditionOrder(std::make_shared<TConditionOrder>(copy)) == 0)
        ++replaced;
    quotes.join();
    Drain();
    // Once sent, an edit is refused and later quotes find nothing waiting.
    EXPECT_EQ(m_Store->ReplaceConditionOrder(std::make_shared<TConditionOrder>(copy)), -2);
    Feed("IF2703", '4', 3002, 3000, 3003);
    Drain();
    EXPECT_EQ(StatusOf(m_Store->FindConditionOrder(copy.OrderID)), CONDITION_STATUS_SENT);
    EXPECT_EQ(InsertsAfterMarker("IF2703").size(), 1U);
    RecordProperty("replaced", replaced);
}

// --- Stop-profit orders from an opening fill ------------------------------------------------------

struct TStopCase {
    const char* Name;
    const char* Contract;
    char Exchange;
    bool Long;     // the opening order bought
    double Base;   // the fill's price
    int TrigerPriceType;
    int OrderPriceType;
    int Fixed, Move, Stop, Send;
    // The quotes: last, bid, ask; only the last one fires.
    std::vector<std::array<double, 3>> Quotes;
    double Lower, Upper;
    double Price;  // of the closing order
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class StopProfitEngineGui : public ConditionEngineGui,
                            public ::testing::WithParamInterface<TStopCase> {
  protected:
    // Opens the position at the front and returns the stop-profit order its fill made.
    TStopProfitOrder* Open(const TStopCase& c) {
        auto param = std::make_shared<TStopProfitParam>();
        param->Running = 1;
        coretest::Set(param->InstrumentID, c.Contract);
        param->TrigerPriceType = c.TrigerPriceType;
        param->OrderPriceType = c.OrderPriceType;
        param->FixedTick = c.Fixed;
        param->MoveTick = c.Move;
        param->StopTick = c.Stop;
        param->SendTick = c.Send;
        m_Store->SetStopProfitParam(param);
        m_Front.SetPrice(c.Contract, c.Base);
        CTqxInputOrderField in = coretest::LimitOrder("", c.Long ? '0' : '1', '0', c.Base, 2);
        coretest::Set(in.InstrumentID, c.Contract);
        m_Store->GetNextOrderRef(in.OrderRef);
        EXPECT_EQ(m_Store->ReqOrderInsert(&in), 0);
        TStopProfitOrder* made = nullptr;
        EXPECT_TRUE(qxtest::WaitUntil([&] {
            std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
            if (m_Store->m_StopProfitOrders.empty()) return false;
            made = m_Store->m_StopProfitOrders.begin()->get();
            return true;
        }));
        m_Front.ClearReceived();
        return made;
    }
    int StatusOf(const TStopProfitOrder* order) {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
        return order->OrderStatus;
    }
};

TEST_P(StopProfitEngineGui, FiresOnItsRuleAndClosesAtTheChosenPrice) {
    const TStopCase& c = GetParam();
    TStopProfitOrder* order = Open(c);
    ASSERT_NE(order, nullptr);
    EXPECT_DOUBLE_EQ(order->Price, c.Base);
    EXPECT_EQ(order->Direction, c.Long ? '1' : '0');
    for (std::size_t i = 0; i < c.Quotes.size(); ++i) {
        const auto& q = c.Quotes[i];
        Feed(c.Contract, c.Exchange, q[0], q[1], q[2], c.Upper, c.Lower);
        Drain();
        EXPECT_EQ(StatusOf(order),
                  i + 1 < c.Quotes.size() ? CONDITION_STATUS_WAITING : CONDITION_STATUS_SENT)
            << "after quote " << i << " (" << q[0] << ")";
    }
    const auto sent = InsertsAfterMarker(c.Contract);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].BsFlag, c.Long ? '3' : '1');
    EXPECT_EQ(sent[0].EoFlag, '2');
    EXPECT_EQ(sent[0].Qty, 2);
    EXPECT_DOUBLE_EQ(sent[0].Price, c.Price);
}

// Base 100 and tick 1 unless named: fixed 5, trailing 3, stop 4, slippage 2 ticks.
const TStopCase kStopCases[] = {
    {"LongStopLoss", "m2705", '1', true, 100, 0, 0, 5, 3, 4, 2, {{96, 95, 97}, {95, 94, 96}}, 0, 0, 93},
    {"LongTrailing", "m2705", '1', true, 100, 0, 0, 5, 3, 4, 2,
     {{105, 104, 106}, {108, 107, 109}, {106, 105, 107}, {105, 104, 106}}, 0, 0, 103},
    {"LongFixedAfterArming", "m2705", '1', true, 100, 0, 0, 5, 3, 4, 2,
     {{104, 103, 105}, {105, 104, 106}, {104, 103, 105}}, 0, 0, 102},
    {"ShortStopLoss", "m2705", '1', false, 100, 0, 0, 5, 3, 4, 2,
     {{104, 103, 105}, {104.5, 104, 105}}, 0, 0, 107},
    {"ShortTrailing", "m2705", '1', false, 100, 0, 0, 5, 3, 4, 2,
     {{95, 94, 96}, {90, 89, 91}, {92, 91, 93}, {93, 92, 94}}, 0, 0, 95},
    {"ShortFixedAfterArming", "m2705", '1', false, 100, 0, 0, 5, 3, 4, 2,
     {{95, 94, 96}, {96, 95, 97}}, 0, 0, 98},
    // Tested on the closing sell's own queue price (the ask), sent at the opposite price (the
    // bid) less the slippage.
    {"LongQueuePriceTriggersOppositeSends", "m2705", '1', true, 100, 1, 2, 5, 3, 4, 2,
     {{95, 96, 97}, {97, 94, 95}}, 0, 0, 92},
    {"LongWithoutAnAskSendsAtTheLowerLimit", "m2705", '1', true, 100, 0, 1, 5, 3, 4, 2,
     {{95, 94, 0}}, 90, 110, 90},
    {"ShortWithoutABidSendsAtTheUpperLimit", "m2705", '1', false, 100, 0, 1, 5, 3, 4, 2,
     {{105, 0, 106}}, 90, 110, 110},
    // 3000.4 + 4 x 0.2 is 3001.2000000000003 in doubles: 3001.2 must still arm.
    {"ArmsAtTheInstrumentsPrecision", "IF2703", '4', true, 3000.4, 0, 0, 4, 3, 10, 2,
     {{3001.2, 3001, 3001.4}, {3001, 3000.8, 3001.2}}, 0, 0, 3000.6},
};

INSTANTIATE_TEST_SUITE_P(Rules, StopProfitEngineGui, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConditionEngineGui, AFailedStopProfitSendIsTriedAgainOnTheNextQuote) {
    // Filed for an account without a trading code: the send fails at once.
    auto order = StopOrder("A002", '1');
    ASSERT_EQ(m_Store->AddStopProfitOrder(order), 0);
    Feed("m2705", '1', 95, 94, 96);
    Drain();
    {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
        EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_WAITING);
    }
    auto code = std::make_shared<CTqxTradingCodeField>();
    coretest::Set(code->ExchangeID, "1");
    coretest::Set(code->ClientID, "C002");
    coretest::Set(code->InvestorID, "A002");
    ASSERT_EQ(m_Store->AddTradingCode(code), 0);
    Feed("m2705", '1', 95, 94, 96);
    Drain();
    {
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
        EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_SENT);
    }
    const auto sent = InsertsAfterMarker("m2705");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_DOUBLE_EQ(sent[0].Price, 95);
}

}  // namespace
}  // namespace panetest
