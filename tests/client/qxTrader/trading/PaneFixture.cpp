/*
 * Brings up a trading core logged in to a local test front, shows the order pane on its store and
 * lets tests drive the pane as a trader would. Input goes through the pane's widgets, and what the
 * pane sends is read back from the packages the front received. Construction follows a fixed
 * order: interfaces, store, front, connection, login, initial data, pane. Beside it, a
 * timer-driven answerer closes the modal boxes that would otherwise hold up a test.
 */
#include "PaneFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "CoreDoubles.h"
#include "FrontBook.h"
#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/KTraderApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "settings/DefaultVolume.h"
#include "settings/Options.h"
#include "trading/OptinoTitleDlg.h"

namespace panetest {

namespace {

// One account with a trading code on each exchange of the pane's order-type table, a future
// of each, an option with a tick of 0.1, and yesterday's long positions of cu2702 ('3') and
// m2705 ('1').
constexpr const char* kBook = R"BOOK(tradingday 20261221
trader TraderNo=T001 Pwd=secret MemberID=M01
contract ExchangID=3 ContractID=cu2702 VarietyID=cu Unit=5 Tick=10 MaxHand=500 MinHand=1 MarginRate=0.1 Price=50000
contract ExchangID=1 ContractID=m2705 VarietyID=m Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=2900
contract ExchangID=4 ContractID=IF2703 VarietyID=IF Unit=300 Tick=0.2 MaxHand=500 MinHand=1 MarginRate=0.1 Price=3800
contract ExchangID=2 ContractID=SR705 VarietyID=SR Unit=10 Tick=1 MaxHand=500 MinHand=1 MarginRate=0.1 Price=6000
contract ExchangID=7 ContractID="Au(T+D)" VarietyID=Au Unit=1000 Tick=0.01 MaxHand=500 MinHand=1 MarginRate=0.1 Price=560
contract ExchangID=1 ContractID=m2705-C-3100 VarietyID=m_o SeriesID=m2705 CpFlag=C StrikePrice=3100 Unit=10 Tick=0.1 MaxHand=100 MinHand=1 MarginRate=0.1 Price=0.5
tradingcode ExchangID=1 ClientID=C001 AccountID=A001
tradingcode ExchangID=2 ClientID=C001 AccountID=A001
tradingcode ExchangID=3 ClientID=C001 AccountID=A001
tradingcode ExchangID=4 ClientID=C001 AccountID=A001
tradingcode ExchangID=7 ClientID=G001 AccountID=A001
position ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 ContractID=cu2702 YdBuySpecQty=5 BuySpecQty=5 BuyCanOffsetSpecQty=5
position ExchangID=1 AccountID=A001 ClientID=C001 MemberID=M01 ContractID=m2705 YdBuySpecQty=5 BuySpecQty=5 BuyCanOffsetSpecQty=5
funds ExchangID=3 AccountID=A001 ClientID=C001 MemberID=M01 Balance=1000000 Avail=1000000
)BOOK";

// Null picks the pane's own book. A text that does not load fails the test with the parser's
// message, but the book is returned all the same.
CBook LoadBook(const char* text) {
    CBook book;
    std::string error;
    EXPECT_TRUE(book.LoadText(text != nullptr ? text : kBook, error)) << error;
    return book;
}

}  // namespace

// A modal box runs its own event loop inside the call that opened it, and the timer keeps firing
// there. That is how a box is answered while the test is still waiting for that call to return.
CBoxAnswerer::CBoxAnswerer(int button, bool noPrompt) : m_nButton(button), m_bNoPrompt(noPrompt) {
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
    m_Timer.start(5);
}

void CBoxAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_Seen.push_back({box->windowTitle(), box->text()});
        QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(m_nButton));
        // A box without the wanted button gets its first one pressed, and one without buttons is
        // rejected, so the test fails on its expectations instead of hanging.
        if (button == nullptr) button = box->buttons().isEmpty() ? nullptr : box->buttons().first();
        if (button != nullptr)
            button->click();
        else
            box->reject();
    } else if (auto* confirm = qobject_cast<COptinoTitleDlg*>(modal)) {
        m_Seen.push_back({confirm->windowTitle(), confirm->Text()});
        // The tick has to come before the button, since the button ends the dialog.
        if (m_bNoPrompt) confirm->NoPromptCheck()->click();
        if (m_nButton == QMessageBox::Ok)
            confirm->OkButton()->click();
        else
            confirm->CancelButton()->click();
    }
}

const char* CPaneFixture::PaneBook() { return kBook; }

CPaneFixture::CPaneFixture(const char* book) : m_Front(LoadBook(book)) {
    std::filesystem::create_directories("customize");
    // These settings are globals that outlive a fixture, so each test starts from known values:
    // prompts at 0, a default volume of 1 and no volumes per instrument.
    g_nSendPrompt = 0;
    g_nErrorPrompt = 0;
    g_nOtherDefaultVolume = 1;
    g_DefaultVolumes.clear();
    // The interfaces go in before the store is made; g_pTradeApi, read just below, is expected to
    // be the CTraderApi handed over here.
    m_Owner.SetApis(
        std::make_unique<CTraderApi>([](CSystemData* store) { return new CKTraderApi(store); },
                                     m_Folder.Path().string()),
        std::make_unique<CQuoteApiDouble>());
    m_Trader = static_cast<CTraderApi*>(g_pTradeApi);
    m_Store = m_Owner.CreateStore();
    // Broker, user and password repeat the trader line of kBook, so a book passed in by a test
    // needs the same trader.
    coretest::Set(m_Store->BrokerID, "M01");
    coretest::Set(m_Store->UserID, "T001");
    coretest::Set(m_Store->Password, "secret");
    // Port 0 leaves the choice to the system, so the address can only be built once the front has
    // started.
    EXPECT_TRUE(m_Front.Start(0));
    const std::string front = "127.0.0.1:" + std::to_string(m_Front.GetPort());
    EXPECT_EQ(m_Trader->Init({front}, false, m_Store), 0);
    // Connecting is asynchronous. The login waits for the store's message on the connect request
    // to report success.
    EXPECT_TRUE(qxtest::WaitUntil([&] {
        const TMsgInfo* connected = m_Store->GetMsgInfoByRequestID(m_Trader->ConnectRequestID());
        return connected != nullptr && std::strcmp(connected->Text, "连接交易前置成功") == 0;
    }));
    CTqxReqUserLoginField login{};
    coretest::Set(login.BrokerID, "M01");
    coretest::Set(login.UserID, "T001");
    coretest::Set(login.Password, "secret");
    EXPECT_EQ(m_Trader->ReqTraderLogin(&login, m_Store->NextRequestID()), 0);
    // The login call returning 0 only means the request went out. Ready and the pane have to wait
    // until the store flags its initial data as loaded.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return m_Store->m_bInitDataReady.load() == 1; }));
    EXPECT_EQ(m_Trader->Ready(), 0);

    m_Pane = std::make_unique<COrderPaneDialog>();
    m_Pane->OnInitialUpdate();
    // The options file of this folder is empty: the wheel is off until a test turns it on.
    m_Pane->resize(m_Pane->minimumSize());
    m_Pane->show();
    // Drops the packages of the login and the queries, so Inserts and the waits see only what the
    // test itself causes.
    m_Front.ClearReceived();
}

// The pane works on the store, so it goes before Teardown. Leaving it to the member destructors
// would be too late, as they run after this body.
CPaneFixture::~CPaneFixture() {
    m_Pane.reset();
    m_Owner.Teardown();
    g_nSendPrompt = 1;
    g_nErrorPrompt = 1;
}

// Packages of another kind, and inserts without a readable order field, are left out.
std::vector<CKTOrder> CPaneFixture::Inserts() const {
    std::vector<CKTOrder> orders;
    for (const TReceivedPackage& p : m_Front.GetReceived()) {
        CFldOrder field;
        if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field))
            orders.push_back(field.m_Record);
    }
    return orders;
}

// Adds 1 for each insert package and 0 for the others. It is satisfied by n or more, so it cannot
// show that no further insert follows.
bool CPaneFixture::WaitInserts(std::size_t n) const {
    return m_Front.WaitForReceived(
        [n](const std::vector<TReceivedPackage>& received) {
            std::size_t count = 0;
            for (const TReceivedPackage& p : received)
                count += p.Tid() == TID_ReqTraderInsertOrders;
            return count >= n;
        },
        std::chrono::seconds(20));
}

// The marker must pass the pane's own checks: 49990 is 4999 ticks of 10, just under the book's
// price of 50000 for cu2702.
std::string CPaneFixture::SendMarker() {
    Enter("cu2702", true, "open", QString::number(kMarkerPrice), 1);
    // No box is expected here. If one opens, the answerer keeps NewOrder from blocking and the
    // check below reports it.
    CBoxAnswerer answer(QMessageBox::Ok);
    m_Pane->NewOrder();
    EXPECT_TRUE(answer.Seen().empty());
    // Nothing else sends meanwhile: the last reference given is the marker's.
    std::lock_guard<std::mutex> lock(m_Store->m_OrderRefLock);
    return m_Store->m_szOrderRef;
}

// If the refused order sent nothing, the front holds just the marker and the result is empty; if
// it did send X, the front holds X, marker and the result is X.
std::vector<CKTOrder> CPaneFixture::InsertsBeforeMarker() {
    const std::string marker = SendMarker();
    // Matched by reference, not by price, because a test may place an order at the marker's price
    // itself.
    const auto isMarker = [&](const CKTOrder& o) { return marker == o.LocalOrderNo; };
    EXPECT_TRUE(m_Front.WaitForReceived(
        [&](const std::vector<TReceivedPackage>& received) {
            for (const TReceivedPackage& p : received) {
                CFldOrder field;
                if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field) && isMarker(field.m_Record))
                    return true;
            }
            return false;
        },
        std::chrono::seconds(20)));
    std::vector<CKTOrder> before = Inserts();
    const auto at = std::find_if(before.begin(), before.end(), isMarker);
    // A timeout above does not stop the function, so the marker can be absent here; erasing from
    // end() would then hide the real failure.
    if (at == before.end()) {
        ADD_FAILURE() << "the marker is not among the inserts";
        return before;
    }
    EXPECT_DOUBLE_EQ(at->Price, kMarkerPrice);
    before.erase(at, before.end());
    return before;
}

// Calls the store directly on the test's thread, so the quote has been handed over when this
// returns. Quantities are fixed at 3 bid and 4 ask.
void CPaneFixture::Quote(const char* contract, char exchange, double last, double bid, double ask,
                         double preSettlement, double upperLimit, double lowerLimit) {
    CKTQuot quote;
    quote.ExchangID = exchange;
    coretest::Set(quote.ContractID, contract);
    quote.LastPrice = last;
    quote.BidPrice1 = bid;
    quote.BidQty1 = 3;
    quote.AskPrice1 = ask;
    quote.AskQty1 = 4;
    quote.LastClearPrice = preSettlement;
    quote.RiseLimit = upperLimit;
    quote.FallLimit = lowerLimit;
    m_Store->OnQuot(&quote);
}

// Sends real key events, so the edit's validator and signals act as they do for a user. The old
// text is selected and deleted first; an empty text just clears the field. A missing edit ends
// only this function, not the caller.
void CPaneFixture::Type(const char* objectName, const QString& text) {
    auto* edit = Find<QLineEdit>(objectName);
    ASSERT_NE(edit, nullptr) << objectName;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void CPaneFixture::Click(const char* objectName) {
    auto* button = Find<QAbstractButton>(objectName);
    ASSERT_NE(button, nullptr) << objectName;
    QTest::mouseClick(button, Qt::LeftButton);
}

// An edit that does not exist and one that is empty both give an empty string.
QString CPaneFixture::Text(const char* objectName) const {
    if (auto* edit = Find<QLineEdit>(objectName)) return edit->text();
    return {};
}

// Price and volume are typed last, so they replace anything the earlier steps put there. A null
// offset leaves the offset radios as they are.
void CPaneFixture::Enter(const char* instrument, bool buy, const char* offset, const QString& price,
                         int volume) {
    Type("instrument", QString::fromLatin1(instrument));
    Click(buy ? "buy" : "sell");
    if (offset != nullptr) Click(offset);
    Type("price", price);
    Type("volume", QString::number(volume));
}

}  // namespace panetest
