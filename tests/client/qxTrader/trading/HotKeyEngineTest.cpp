// Keyboard ordering end to end: with F1 on, a key on the selected quote-board row goes through
// the order pane to the engine, and the orders reach the test front on loopback as the
// position splits them; the confirmation shows what is sent. The cancel-last key cancels the
// newest resting order and holds no lock while its box is open.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KeyBindings.h"
#include "PaneFixture.h"
#include "boards/qxTraderView.h"
#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/Options.h"
#include "settings/XmlStore.h"
#include "trading/HotKeyEngine.h"
#include "trading/OptinoTitleDlg.h"

namespace panetest {
namespace {

// The offset flags as the front receives them.
constexpr char kWireOpen = '1';
// The m2705 cases expect this flag whether the position is today's or yesterday's. The cu2702
// cases never do: there a close is split into the two flags below, because that exchange tells the
// two parts of a position apart.
constexpr char kWireClose = '2';
constexpr char kWireCloseToday = '3';
constexpr char kWireCloseYesterday = '4';
constexpr char kWireBuy = '1';
// The sides are coded differently at each stage. A binding says '1' to buy and '2' to sell, the
// wire says '1' and '3', and a position is '2' when long and '3' when short. A sell therefore
// closes a position of direction '2'.
constexpr char kWireSell = '3';

// A CME future (its display id is built from the trading day) and the account's code there.
constexpr const char* kCmeLines =
    "contract ExchangID=A ContractID=CME+CLZ7 VarietyID=CL Unit=1000 Tick=0.01 MaxHand=500 MinHand=1 "
    "MarginRate=0.1 Price=70\n"
    "tradingcode ExchangID=A ClientID=C001 AccountID=A001\n";

// The defaulted comparison lets EXPECT_EQ compare whole vectors, so the tests check the order of
// the parts as well as their flags and quantities.
struct TSent {
    char EoFlag;
    int Qty;
    bool operator==(const TSent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TSent.
// A failed comparison then prints "3 x 2" for two lots closed today instead of raw bytes.
void PrintTo(const TSent& s, std::ostream* os) { *os << s.EoFlag << " x " << s.Qty; }

// The logged-in store, the order pane, the quote board on cu2702, m2705, IF2703 and the CME
// future, and the engine plugged in as the terminal plugs it, keyboard ordering switched on.
class HotKeyEngineGui : public CPaneFixture {
  protected:
    // The order matters. The display id is needed for the list, the list is saved before the board
    // is built and initialised, and the engine exists before the hooks are plugged. Rows are
    // numbered from 1 as they are inserted: cu2702 is 1, m2705 is 2, IF2703 is 3 and the CME
    // future is 4.
    HotKeyEngineGui() : CPaneFixture(Book().c_str()) {
        m_Cme = m_Store->GetDisplayInstrumentID("CME+CLZ7");
        TInstrumentIDMap list;
        for (const std::string& id : {std::string("cu2702"), std::string("m2705"), std::string("IF2703"), m_Cme})
            list.insert(TInstrumentIDMap::value_type(static_cast<unsigned>(list.size() + 1), id));
        SaveToXml(list, CqxTraderView::kOwnListPath);
        m_Engine = std::make_unique<CHotKeyEngine>();
        g_pHotKeyEngine = m_Engine.get();
        PlugHotKeyEngine(m_Pane->Hooks());
        m_Board = std::make_unique<CqxTraderView>(nullptr, m_Store);
        // The pane is looked up through m_Pane when the hook asks for it, so the board's hooks
        // hold the fixture and not a pane pointer taken now.
        PlugHotKeyEngine(m_Board->Hooks(), [this] { return m_Pane.get(); });
        m_Board->resize(1200, 300);
        m_Board->show();
        m_Board->OnInitialUpdate();
        // This flips the state and does not set it. The tests start with keyboard ordering on, and
        // one further call turns it off.
        CqxTraderView::ToggleKeyboardOrder();  // F1
        // The cancel prompt has to be on for the cancel-last tests to see a box. Both options are
        // globals that outlive the fixture, which is why the destructor puts them back to 1.
        g_nDelPrompt = 1;
        g_nCancelError = 0;
    }
    // The board goes before the engine, the reverse of their construction, because the board's
    // hooks were plugged while the engine was in place.
    ~HotKeyEngineGui() override {
        m_Board.reset();
        m_Engine.reset();
        g_nDelPrompt = 1;
        g_nCancelError = 1;
    }

    // The pane's book with the CME lines.
    static const std::string& Book() {
        // The constructor hands this text to the base class before any member of this class
        // exists, so it can't be a member. The function-local static is built on first use and
        // keeps the pointer from c_str() valid afterwards.
        static const std::string book = std::string(PaneBook()) + kCmeLines;
        return book;
    }
    // The table is copied, changed and set as a whole, so other keys keep their bindings. Binding
    // a key again replaces its entry, and the table-driven tests rely on that when they reuse one
    // key for case after case.
    void Bind(char key, char action, char direction, char priceType, int n, char openClose) {
        TKeysPlaceOrderMap keys = m_Engine->Keys();
        keys[key] = Binding(key, action, direction, priceType, n, openClose);
        m_Engine->SetKeys(std::move(keys));
    }
    // The account's position of the instrument on one side, as today's fills and the start-up
    // query leave it, nothing frozen.
    void SetPosition(const char* id, char exchange, char direction, int today, int yesterday) {
        // The lock is held from the lookup to the last write, so a thread that takes the same lock
        // can't see a total that disagrees with its two parts.
        std::lock_guard<std::recursive_mutex> lock(m_Store->m_PositionLock);
        CTqxInvestorPositionField* p = m_Store->FindInvestorPosition("A001", id, "C001", direction, '1');
        if (p == nullptr) {
            auto fresh = std::make_shared<CTqxInvestorPositionField>();
            fresh->ExchangeID = exchange;
            std::strcpy(fresh->InstrumentID, id);
            std::strcpy(fresh->InvestorID, "A001");
            std::strcpy(fresh->ClientID, "C001");
            fresh->PosiDirection = direction;
            fresh->HedgeFlag = '1';
            // After filing the new record the code looks it up again and writes through the
            // pointer the store returns. The quantities then land in the store's record whether or
            // not it kept this very object.
            m_Store->UpdateInvestorPosition(fresh);
            p = m_Store->FindInvestorPosition("A001", id, "C001", direction, '1');
        }
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, with the
        // failure recorded.
        ASSERT_NE(p, nullptr);
        p->TodayPosition = today;
        p->YdPosition = yesterday;
        // The total is kept equal to its parts: 2 of today and 3 of yesterday give 5. Frozen
        // quantities are cleared so that the full amount counts as closable.
        p->Position = today + yesterday;
        p->TodayFrozen = p->YdFrozen = 0;
    }
    // The trader selects the board row of `id`, sets the pane's volume and presses `key`; the
    // boxes it met, answered with OK.
    std::vector<TSeenBox> Press(const std::string& id, int volume, char key) {
        Type("volume", QString::number(volume));
        const TInstrumentIDMap list = m_Board->OwnList();
        const int row = static_cast<int>(list.right.at(id));
        // The list counts rows from 1 and the grid's model from 0, so m2705, listed as 2, is model
        // row 1.
        m_Board->Grid().setCurrentIndex(m_Board->Grid().model()->index(row - 1, 0));
        // The answerer has to exist before the key is pressed. A modal box keeps HotKeyOrder from
        // returning until something answers it.
        CBoxAnswerer answer(QMessageBox::Ok);
        EXPECT_EQ(CqxTraderView::HotKeyOrder(key), 1);  // the board took the key
        return answer.Seen();
    }
    // What the front received for the key: everything before the marker order sent after it.
    std::vector<CKTOrder> SentForKey() {
        // The marker is itself an order, so with the prompt on it would raise a confirmation that
        // nobody answers here. The prompt is switched off for the marker and then put back as the
        // test had it.
        const int prompt = g_nSendPrompt;
        g_nSendPrompt = 0;
        // Because the marker is sent after the key's orders, its arrival shows that they are
        // complete. An empty result therefore means the key sent nothing, with no need to wait for
        // a timeout. Clearing the front afterwards keeps one case's orders out of the next.
        std::vector<CKTOrder> sent = InsertsBeforeMarker();
        g_nSendPrompt = prompt;
        m_Front.ClearReceived();
        return sent;
    }
    static std::vector<TSent> Parts(const std::vector<CKTOrder>& orders) {
        std::vector<TSent> parts;
        for (const CKTOrder& o : orders) parts.push_back({o.EoFlag, o.Qty});
        return parts;
    }

    std::string m_Cme;
    std::unique_ptr<CHotKeyEngine> m_Engine;
    std::unique_ptr<CqxTraderView> m_Board;
};

// One row of the splitting test. The binding's openClose is '0' to open, '1' to close, '2' for
// automatic and '3' to close today only.
struct TSplitCase {
    const char* name;
    const char* id;
    char exchange;
    char action;
    char direction;  // of the binding
    char openClose;
    char heldSide;  // the position the order closes
    int today;
    int yesterday;
    int volume;  // the pane's
    std::vector<TSent> sent;
    char bsFlag;
    double price;
    const char* confirm;  // the end of the confirmation's text
};

// Selling 6 against 2 of today and 3 of yesterday shows the rule. Automatic closes 2 and 3 and
// opens the remaining 1; close drops that remainder; close today sends just the 2. The last two
// rows take the volume from the quote and ignore the pane's 9. Selling 3 against the same position
// closes today's 2 first and then 1 of yesterday's.
TEST_F(HotKeyEngineGui, TheOrdersOfAKeyCloseTodayYesterdayAndOpenAsThePositionAllows) {
    // clang-format off
    const std::vector<TSplitCase> cases = {
        {"close-today exchange, sell 6, automatic", "cu2702", '3', '0', '2', '2', '2', 2, 3, 6,
         {{kWireCloseToday, 2}, {kWireCloseYesterday, 3}, {kWireOpen, 1}}, kWireSell, 50000,
         "\n开仓量: 1\n平今量: 2\n平昨量: 3"},
        {"close-today exchange, sell 6, close today", "cu2702", '3', '0', '2', '3', '2', 2, 3, 6,
         {{kWireCloseToday, 2}}, kWireSell, 50000, "\n开仓量: 0\n平今量: 2\n平昨量: 0"},
        {"close-today exchange, sell 6, close", "cu2702", '3', '0', '2', '1', '2', 2, 3, 6,
         {{kWireCloseToday, 2}, {kWireCloseYesterday, 3}}, kWireSell, 50000, "\n开仓量: 0\n平今量: 2\n平昨量: 3"},
        {"other exchange, buy 6 against 4, automatic", "m2705", '1', '0', '1', '2', '3', 4, 0, 6,
         {{kWireClose, 4}, {kWireOpen, 2}}, kWireBuy, 2900, "\n开仓量: 2\n平仓量: 4"},
        {"other exchange, yesterday's 5 only, close", "m2705", '1', '0', '1', '1', '3', 0, 5, 3,
         {{kWireClose, 3}}, kWireBuy, 2900, "\n开仓量: 0\n平仓量: 3"},
        {"open whatever is held", "m2705", '1', '0', '1', '0', '3', 4, 0, 6,
         {{kWireOpen, 6}}, kWireBuy, 2900, "\n开仓量: 6\n平仓量: 0"},
        {"buy the ask volume, one short of yesterday", "cu2702", '3', '1', '1', '2', '3', 0, 1, 9,
         {{kWireCloseYesterday, 1}, {kWireOpen, 3}}, kWireBuy, 50010, "\n开仓量: 3\n平仓量: 1"},
        {"sell the bid volume against today's 2 and yesterday's 3", "cu2702", '3', '2', '2', '2', '2', 2, 3, 9,
         {{kWireCloseToday, 2}, {kWireCloseYesterday, 1}}, kWireSell, 49990, "\n开仓量: 0\n平仓量: 3"},
    };
    // clang-format on
    Quote("cu2702", '3', 50000, 49990, 50010, 0);
    Quote("m2705", '1', 2900, 2899, 2901, 0);
    // With the prompt on, the key must raise exactly one box, even where the request is split into
    // three orders.
    g_nSendPrompt = 1;
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are emptied first, since the store keeps what the previous case set.
        // Otherwise the long 5 of the first cu2702 rows would still be there when a later row
        // tests the short side.
        SetPosition(c.id, c.exchange, '2', 0, 0);
        SetPosition(c.id, c.exchange, '3', 0, 0);
        SetPosition(c.id, c.exchange, c.heldSide, c.today, c.yesterday);
        // Price type '1' with N at 0 gives the last price unmoved, 50000 for cu2702. The rows that
        // take the ask or bid volume still expect 50010 and 49990, so there the action decides the
        // price.
        Bind('s', c.action, c.direction, '1', 0, c.openClose);
        const std::vector<TSeenBox> boxes = Press(c.id, c.volume, 's');
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].Title, QStringLiteral("下单提醒"));
        // Only the closing lines are compared. The rows with a volume from the quote expect one
        // combined close figure, even where the wire carries separate orders for today and
        // yesterday.
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8(c.confirm))) << boxes[0].Text.toStdString();
        const std::vector<CKTOrder> sent = SentForKey();
        EXPECT_EQ(Parts(sent), c.sent);
        // The parts of a split differ only in flag and quantity. Contract, account, side, price
        // and order type must be the same in each.
        for (const CKTOrder& o : sent) {
            EXPECT_STREQ(o.ContractID, c.id);
            EXPECT_STREQ(o.AccountID, "A001");
            EXPECT_EQ(o.BsFlag, c.bsFlag);
            EXPECT_DOUBLE_EQ(o.Price, c.price);
            EXPECT_EQ(o.OrderType, '0');  // limit
        }
    }
}

struct TPriceCase {
    const char* name;
    char direction;
    char priceType;
    int n;
    double last, bid, ask, upper, lower;
    double price;  // 0: nothing is sent
};

TEST_F(HotKeyEngineGui, ThePriceIsTheBaseMovedByNTicksAndKeptWithinLimitsThatExist) {
    // IF2703: tick 0.2.
    const TPriceCase cases[] = {
        {"last plus 2 ticks", '1', '1', 2, 100.0, 99.8, 100.2, 0, 0, 100.4},
        {"no further than the upper limit", '1', '1', 2, 100.0, 99.8, 100.2, 100.2, 99.0, 100.2},
        {"a quote without limits is no limit of 0", '1', '1', 2, 100.0, 99.8, 100.2, 0, 0, 100.4},
        {"last minus 2 ticks for a sell", '2', '1', 2, 100.0, 99.8, 100.2, 0, 0, 99.6},
        {"no lower than the lower limit", '2', '1', 2, 100.0, 99.8, 100.2, 101.0, 99.8, 99.8},
        {"bid plus one tick", '1', '2', 1, 100.0, 99.8, 100.2, 0, 0, 100.0},
        {"ask as it is", '2', '3', 0, 100.0, 99.8, 100.2, 0, 0, 100.2},
        {"no last price sends nothing", '1', '1', 2, 0, 99.8, 100.2, 0, 0, 0},
        {"a sell moved below nothing sends nothing", '2', '3', 600, 100.0, 99.8, 100.2, 0, 0, 0},
    };
    // With the prompt off, Press must see no box at all, including in the rows where no order is
    // sent.
    g_nSendPrompt = 0;
    for (const TPriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Quote("IF2703", '4', c.last, c.bid, c.ask, 0, c.upper, c.lower);
        Bind('p', '0', c.direction, c.priceType, c.n, '0');
        EXPECT_TRUE(Press("IF2703", 2, 'p').empty());
        const std::vector<CKTOrder> sent = SentForKey();
        if (c.price == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1U);
        // Steps of 0.2 have no exact binary form, so the price is compared with a tolerance.
        EXPECT_NEAR(sent[0].Price, c.price, 1e-9);
        EXPECT_EQ(sent[0].EoFlag, kWireOpen);
        EXPECT_EQ(sent[0].Qty, 2);
    }
}

// One tick below the last price would be 99.8, well inside the limits of 90 and 110. The limits
// therefore can't be what stops the order; it is the sign of N.
TEST_F(HotKeyEngineGui, ANegativeNFromTheFileIsRefusedAndSendsNothing) {
    Quote("IF2703", '4', 100.0, 99.8, 100.2, 0, 110.0, 90.0);
    Bind('b', '0', '1', '1', -1, '0');
    const std::vector<TSeenBox> boxes = Press("IF2703", 1, 'b');
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("快捷键 b 的N值不合法"));
    EXPECT_TRUE(SentForKey().empty());
}

TEST_F(HotKeyEngineGui, OnCmeAKeyOpensTheWholeVolumeUnderTheDisplayID) {
    // If the two ids were equal, the checks below could not tell which one was used. The quote is
    // fed under the exchange's id, while the position and the board row go by the display id.
    ASSERT_NE(m_Cme, "CME+CLZ7");
    Quote("CME+CLZ7", 'A', 70.5, 70.49, 70.51, 0);
    // The account is short 4 and the binding is automatic. On m2705 a buy of 5 would then close 4
    // and open 1; here a single opening order of 5 is expected.
    SetPosition(m_Cme.c_str(), 'A', '3', 4, 0);
    Bind('c', '0', '1', '1', 0, '2');
    g_nSendPrompt = 1;
    const std::vector<TSeenBox> boxes = Press(m_Cme, 5, 'c');
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].Text.startsWith(QString::fromStdString("合约: " + m_Cme + "\n买卖: 买\n价格: 70.5")))
        << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("\n数量: 5")));
    const std::vector<CKTOrder> sent = SentForKey();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_STREQ(sent[0].ContractID, "CME+CLZ7");  // the exchange's own id on the wire
    EXPECT_EQ(sent[0].EoFlag, kWireOpen);
    EXPECT_EQ(sent[0].Qty, 5);
    // The record is read under the order lock, because replies from the front can still be
    // changing it.
    std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
    const CTqxOrderField* filed = m_Store->FindOrder(sent[0].LocalOrderNo, m_Store->SessionID, m_Store->FrontID);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->InstrumentID, m_Cme);
}

// HotKeyOrder returns 0 when it leaves a key alone. Ordering is switched on again before the
// second check, so that only the missing binding can explain the 0 for 'q'.
TEST_F(HotKeyEngineGui, KeysGoNowhereWhileKeyboardOrderingIsOffOrUnbound) {
    Quote("IF2703", '4', 100.0, 99.8, 100.2, 0);
    Bind('p', '0', '1', '1', 0, '0');
    CqxTraderView::ToggleKeyboardOrder();  // F1 again: off
    EXPECT_EQ(CqxTraderView::HotKeyOrder('p'), 0);
    CqxTraderView::ToggleKeyboardOrder();
    EXPECT_EQ(CqxTraderView::HotKeyOrder('q'), 0);  // not bound
    EXPECT_TRUE(SentForKey().empty());
}

// --- The cancel-last-order key ---------------------------------------------------------------

class CancelLastOrderGui : public HotKeyEngineGui {
  protected:
    // A buy of cu2702 below the market, resting at the front; its status in the store.
    const CTqxOrderField* RestingBuy(double price) {
        Enter("cu2702", true, "open", QString::number(price), 1);
        // The count is taken before the order goes out, so the wait is for this order and not for
        // one sent earlier in the test.
        const std::size_t before = Inserts().size();
        m_Pane->NewOrder();
        EXPECT_TRUE(WaitInserts(before + 1));
        const std::string ref = Inserts().back().LocalOrderNo;
        const CTqxOrderField* order = nullptr;
        // Status '4' alone is not enough: the system id must have arrived too, because a cancel
        // names the order by it. The lock is taken afresh on each poll and released between polls,
        // which leaves other threads room to file the reply.
        EXPECT_TRUE(qxtest::WaitUntil([&] {
            std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
            order = m_Store->FindOrder(ref.c_str(), m_Store->SessionID, m_Store->FrontID);
            return order != nullptr && order->OrderStatus == '4' && order->OrderSysID[0] != '\0';
        }));
        return order;
    }
    // The character is copied out under the lock. In these tests '4' is resting, '5' filled and
    // '8' cancelled.
    char StatusOf(const CTqxOrderField* order) {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        return order->OrderStatus;
    }
    std::vector<CKTOrderAction> Cancels() const {
        std::vector<CKTOrderAction> cancels;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            CFldOrderAction field;
            if (p.Tid() == TID_ReqTraderCancelOrder && p.GetField(field)) cancels.push_back(field.m_Record);
        }
        return cancels;
    }
};

// The return value tells the cases apart: -2 with a box when the store has no order at all, and 1
// without a box when there are orders but none rests. The wait for status '5' is needed, since
// until the fill is filed the order would still count as resting.
TEST_F(CancelLastOrderGui, WithoutOrdersTheKeySaysSoAndWithoutARestingOneItIsSilent) {
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        EXPECT_EQ(CancelLastOrder(), -2);
        ASSERT_EQ(answer.Seen().size(), 1U);
        EXPECT_EQ(answer.Seen()[0].Text, QStringLiteral("没有委托单"));
    }
    const CTqxOrderField* order = RestingBuy(49000);
    m_Front.SetPrice("cu2702", 48990);  // the buy trades
    ASSERT_TRUE(qxtest::WaitUntil([&] { return StatusOf(order) == '5'; }));
    CBoxAnswerer answer(QMessageBox::Ok);
    EXPECT_EQ(CancelLastOrder(), 1);
    EXPECT_TRUE(answer.Seen().empty());
    EXPECT_TRUE(Cancels().empty());
}

// The key returns 0 whether the trader declines or agrees, so only the front can show the
// difference. Declining first leaves both orders resting, and the second press asks about the
// newest again. Exactly one cancel at the end shows that the declined box sent none.
TEST_F(CancelLastOrderGui, TheNewestRestingOrderIsCancelledOnceTheTraderAgrees) {
    const CTqxOrderField* older = RestingBuy(49000);
    const CTqxOrderField* newest = RestingBuy(49100);
    {
        CBoxAnswerer answer(QMessageBox::Cancel);
        EXPECT_EQ(CancelLastOrder(), 0);
        ASSERT_EQ(answer.Seen().size(), 1U);
        EXPECT_EQ(answer.Seen()[0].Title, QStringLiteral("撤单提醒"));
        EXPECT_TRUE(answer.Seen()[0].Text.contains(QStringLiteral("剩余量: 1")));
    }
    {
        CBoxAnswerer answer(QMessageBox::Ok);
        EXPECT_EQ(CancelLastOrder(), 0);
        EXPECT_EQ(answer.Seen().size(), 1U);
    }
    ASSERT_TRUE(m_Front.WaitForReceived([](const std::vector<TReceivedPackage>& received) {
        for (const TReceivedPackage& p : received)
            if (p.Tid() == TID_ReqTraderCancelOrder) return true;
        return false;
    }));
    const std::vector<CKTOrderAction> cancels = Cancels();
    ASSERT_EQ(cancels.size(), 1U);
    {
        // The cancel identifies the order twice, by the system id and by the local reference, and
        // both have to belong to the newer buy.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        EXPECT_STREQ(cancels[0].OrderBatchNo, newest->OrderSysID);
        EXPECT_STREQ(cancels[0].LocalOrderNo, newest->OrderRef);
    }
    EXPECT_TRUE(qxtest::WaitUntil([&] { return StatusOf(newest) == '8'; }));
    EXPECT_EQ(StatusOf(older), '4');
}

// The box is open while the front fills the order: the fill reaches the store meanwhile, and
// OK then sends nothing for an order that no longer rests.
TEST_F(CancelLastOrderGui, AnOrderFilledWhileTheBoxIsOpenIsNotCancelled) {
    const CTqxOrderField* order = RestingBuy(49000);
    bool filledWhileOpen = false;
    bool priceMoved = false;
    QElapsedTimer open;
    QTimer answerer;
    // CancelLastOrder blocks in the box, whose event loop keeps this timer running. The first tick
    // that finds the box visible moves the price to 48990, below the buy at 49000; later ticks
    // poll for the fill. If g_OrderMutex were held across the box, another thread needing it to
    // file the fill would be kept out.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<COptinoTitleDlg*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        if (!priceMoved) {
            priceMoved = true;
            open.start();
            m_Front.SetPrice("cu2702", 48990);
        }
        filledWhileOpen = StatusOf(order) == '5';
        // After 20 seconds OK is clicked even without a fill. CancelLastOrder can then return and
        // the test fails on filledWhileOpen instead of hanging.
        if (filledWhileOpen || open.elapsed() > 20000) box->OkButton()->click();
    });
    answerer.start(5);
    EXPECT_EQ(CancelLastOrder(), 1);
    EXPECT_TRUE(filledWhileOpen);
    EXPECT_TRUE(Cancels().empty());
}

}  // namespace
}  // namespace panetest
