// The trading wrapper and the store's return processing against the test front on loopback:
// an order placed through the store comes back as its order notices, its trade and its
// cancel, and the store's order, trade, summary and volumes follow each of them.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreDoubles.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "FrontBook.h"
#include "TestFront.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"
#include "ktapi/KTAPI.h"

namespace {

using coretest::Set;

// The library's char fields may fill their array without a terminator, so the length is capped at
// N; building a string straight from the pointer could read past the field.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

// The library object of these tests: it hands the order notices, trades and cancels to the
// store the way the terminal's callbacks do, and records what the wrapper's requests
// brought back.
class CStoreHost : public CKTAPI {
  public:
    explicit CStoreHost(CSystemData* store) : m_Store(store) {}

    void onConnect() override {
        // The flag is set before the hook runs, so a hook that blocks does not hold up a test
        // waiting for the connection.
        m_bConnected = true;
        if (OnConnectHook) OnConnectHook();
    }
    int onRspTraderLogin(int, CKTRspMsg* msg, CKTTraderLoginRsp*, bool, bool) override {
        // An answer without a message is stored as -1, which Start then reports as a failed login.
        // The error has to be written before m_bLoggedIn, because Start waits for that flag and
        // reads the error right after it.
        m_nLoginError = msg != nullptr ? msg->ErrCode : -1;
        m_bLoggedIn = true;
        return 0;
    }
    int onRspTraderInsertOrders(int, CKTRspMsg* msg, CKTOrder* r, bool, bool) override {
        // Answers arrive on a library thread while the test thread may be copying the list in
        // Sent, so both take m_Lock.
        std::lock_guard<std::mutex> lock(m_Lock);
        if (r != nullptr) m_Sent.push_back(*r);
        if (msg != nullptr) m_InsertErrors.push_back(msg->ErrCode);
        return 0;
    }
    int onPriTraderOrdersConfirmation(CKTOrderStatus* s, bool, bool) override {
        if (s == nullptr) return 0;
        CTqxOrderField o{};
        Set(o.OrderRef, s->LocalOrderNo);
        // The notice itself gives no session or front id here; the store's own are filled in,
        // because FindOrder looks an order up by reference, session and front together.
        o.SessionID = m_Store->SessionID;
        o.FrontID = m_Store->FrontID;
        // The exchange is one character, so it gets a terminator to become a string. A '\0'
        // exchange turns into an empty string, which is what the first test expects in ExchangeID.
        const char exchange[2] = {s->ExchangID, '\0'};
        Set(o.ExchangeID, exchange);
        Set(o.OrderSysID, s->SysOrderNo);
        Set(o.UserID, s->TraderNo);
        Set(o.InvestorID, s->AccountID);
        Set(o.InstrumentID, m_Store->GetDisplayInstrumentID(s->ContractID));
        o.LimitPrice = s->Price;
        o.VolumeTotalOriginal = s->Qty;
        o.TradedVolume = s->MatchQty;
        o.VolumeTotal = s->QtyRemain;
        o.OrderStatus = s->OrderStatus;
        // The two sides number directions differently: the library's '1' is a buy and becomes the
        // client's '0'; everything else becomes '1', a sell.
        o.Direction = s->BsFlag == '1' ? '0' : '1';
        o.CombOffsetFlag[0] = ApiOffsetFlagToClient(s->EoFlag);
        // Just opening orders (EoFlag '1') have their volumes noted, and that happens before the
        // store processes the notice itself.
        if (s->EoFlag == '1') m_Store->NoteOpeningOrder(s->SysOrderNo, s->Qty, s->OrderStatus);
        m_Store->OnRtnOrder(&o, 0, nullptr);
        // Counted after the store has processed the notice, so a test that sees the count rise can
        // read the result. Counting first would let it look too early. Trades and cancels below
        // follow the same order.
        ++m_nNotices;
        return 0;
    }
    int onPriNtyTraderMatch(CKTMatch* m, bool, bool) override {
        if (m != nullptr) m_Store->OnRtnTrade(m);
        ++m_nTrades;
        return 0;
    }
    int onRspTraderCancelOrder(int, CKTRspMsg* msg, CKTOrderAction* a, bool, bool) override {
        m_Store->OnRtnOrderAction(msg, a);
        ++m_nCancels;
        return 0;
    }

    // Hands out a copy, so the caller can inspect it without the lock while further answers come
    // in.
    std::vector<CKTOrder> Sent() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Sent;
    }

    // Runs on the thread that delivers onConnect. It is assigned while the object is being made,
    // before a connection can call it; left empty, it is skipped.
    std::function<void()> OnConnectHook;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<int> m_nLoginError{0};
    std::atomic<int> m_nNotices{0};
    std::atomic<int> m_nTrades{0};
    std::atomic<int> m_nCancels{0};

  private:
    CSystemData* m_Store;
    std::mutex m_Lock;
    std::vector<CKTOrder> m_Sent;
    std::vector<int> m_InsertErrors;
};

// The front echoes an order's empty exchange ("echoexchange"), as the first test relies on.
CBook Book() {
    // One trader, T001, is the login used throughout this fixture.
    CBook book = coretest::OneTraderBook("T001");
    book.m_bAnswerExchange = false;
    return book;
}

class TraderApiIntegration : public ::testing::Test {
  protected:
    TraderApiIntegration() : m_Front(Book()) {
        // The wrapper calls this factory when it makes its library object during Init, not here.
        // That is why a test can still assign m_Hook in its body, as long as it does so before
        // Init. m_Host is a plain pointer to the object handed over to the wrapper, so it should
        // not be used after Release.
        m_Owner.SetApis(std::make_unique<CTraderApi>([this](CSystemData* store) {
                            m_Host = new CStoreHost(store);
                            if (m_Hook) m_Host->OnConnectHook = m_Hook;
                            return m_Host;
                        }),
                        std::make_unique<CQuoteApiDouble>());
        // The global is read after SetApis has installed the wrapper. m_Trader and m_Store are
        // borrowed pointers; m_Owner looks after both objects.
        m_Trader = static_cast<CTraderApi*>(g_pTradeApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->BrokerID, "M01");
        Set(m_Store->UserID, "T001");
        Set(m_Store->Password, "secret");
        // CStoreHost takes no ids from the login answer, so they are fixed here. Snapshot and
        // CancelOf use the same 1 and 1, and all of these places have to agree or orders are not
        // found.
        m_Store->FrontID = 1;
        m_Store->SessionID = 1;
        // No basic-data queries run in this fixture, so the one contract and the one trading code
        // the tests rely on are put in by hand. An order for another contract or another account
        // is refused, as a later test shows.
        auto instrument = std::make_shared<CTqxInstrumentField>();
        Set(instrument->InstrumentID, "cu2702");
        Set(instrument->ExchangeID, "3");
        Set(instrument->ProductID, "cu");
        instrument->PriceTick = 10;
        m_Store->AddFutureInstrument(instrument);
        auto code = std::make_shared<CTqxTradingCodeField>();
        Set(code->ExchangeID, "3");
        Set(code->InvestorID, "A001");
        Set(code->ClientID, "C001");
        m_Store->AddTradingCode(code);
    }

    // The steps depend on each other: the front must be listening before its port is known, the
    // connection must stand before the login, and the login must succeed before Ready. A failed
    // ASSERT here leaves just this helper, so the calling test carries on with a failure already
    // recorded.
    void Start() {
        ASSERT_TRUE(m_Front.Start(0));
        const std::string front = "127.0.0.1:" + std::to_string(m_Front.GetPort());
        // The first address has no colon and is passed over, so each test that uses Start also
        // shows that a bad entry does not spoil the usable one after it.
        ASSERT_EQ(m_Trader->Init({"no-colon", front}, false, m_Store), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_bConnected.load(); }));
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "T001");
        Set(login.Password, "secret");
        ASSERT_EQ(m_Trader->ReqTraderLogin(&login, m_Store->NextRequestID()), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_bLoggedIn.load(); }));
        ASSERT_EQ(m_Host->m_nLoginError.load(), 0);
        ASSERT_EQ(m_Trader->Ready(), 0);
    }

    static CTqxInputOrderField Order(const char* ref, char direction, char offset, double price, int qty) {
        return coretest::LimitOrder(ref, direction, offset, price, qty);
    }

    // Both ids are the fixed 1 of this test's stand-in front.
    static CTqxInputOrderActionField CancelOf(const CTqxOrderField& order) {
        CTqxInputOrderActionField cancel = coretest::CancelOf(order);
        cancel.SessionID = 1;
        cancel.FrontID = 1;
        return cancel;
    }

    // The order, read under the order lock as another thread reads it.
    CTqxOrderField Snapshot(const char* ref) {
        // The copy is made while the lock is held, since the store may change the order as soon as
        // it is released. An order that is not there yet yields a zeroed record; its status '\0'
        // matches none of the awaited codes, so WaitStatus keeps polling.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        CTqxOrderField* o = m_Store->FindOrder(ref, 1, 1);
        return o != nullptr ? *o : CTqxOrderField{};
    }
    bool WaitStatus(const char* ref, char status) {
        return qxtest::WaitUntil([&] { return Snapshot(ref).OrderStatus == status; });
    }

    qxtest::CWorkFolder m_Folder{"core_trader"};  // first made, last gone
    CTestFront m_Front;
    CCoreOwner m_Owner;
    std::function<void()> m_Hook;
    CStoreHost* m_Host = nullptr;
    CTraderApi* m_Trader;
    CSystemData* m_Store;
};

TEST_F(TraderApiIntegration, AFilledOrderUpdatesOrderTradeSummaryAndVolumes) {
    Start();
    // The parameter has to be in the store before the order fills, because the fill is what
    // creates the stop-profit order from it.
    auto param = std::make_shared<TStopProfitParam>();
    Set(param->InstrumentID, "cu2702");
    param->Running = 1;
    param->FixedTick = 5;
    m_Store->SetStopProfitParam(param);

    CTqxInputOrderField buy = Order("000000000001", '0', '0', 50010, 3);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    EXPECT_STREQ(buy.ClientID, "C001");  // the wrapper wrote the trading code in
    ASSERT_TRUE(WaitStatus("000000000001", '5'));
    // The status becomes visible while the store is still inside OnRtnOrder; waiting for the
    // second count makes sure that this processing has finished before the checks begin.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nNotices.load() >= 2; }));

    const auto sent = m_Host->Sent();
    ASSERT_EQ(sent.size(), 1U);
    // The client's '0' for buy and '0' for open both leave as '1', so these two checks cover the
    // conversion on the way out.
    EXPECT_EQ(sent[0].BsFlag, '1');
    EXPECT_EQ(sent[0].EoFlag, '1');
    EXPECT_EQ(sent[0].OrderType, '0');
    EXPECT_EQ(sent[0].OrderAttr, '0');
    EXPECT_EQ(Bytes(sent[0].ContractID), "cu2702");
    EXPECT_EQ(Bytes(sent[0].LocalOrderNo), "000000000001");

    const CTqxOrderField order = Snapshot("000000000001");
    EXPECT_EQ(order.TradedVolume, 3);
    EXPECT_EQ(order.VolumeTotal, 0);
    EXPECT_STREQ(order.ExchangeID, "");  // the order goes out without it; the front echoes that
    EXPECT_STRNE(order.OrderSysID, "");

    {
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        ASSERT_EQ(m_Store->m_Trades.size(), 1U);
        const CTqxTradeField* trade = *m_Store->m_Trades.begin();
        EXPECT_EQ(trade->Volume, 3);
        // The limit was 50010 but the trade is booked at 50000, the front's price. With a single
        // fill of 3 the average in the summary is the same 50000.
        EXPECT_EQ(trade->Price, 50000);
        EXPECT_EQ(trade->Direction, '0');
        EXPECT_EQ(trade->OffsetFlag, '0');
        EXPECT_STREQ(trade->InstrumentID, "cu2702");
        EXPECT_STREQ(trade->OrderRef, "000000000001");
        ASSERT_EQ(m_Store->m_TradeSummary.size(), 1U);
        const TTradeSummary& s = **m_Store->m_TradeSummary.begin();
        EXPECT_EQ(s.OpenVolume, 3);
        EXPECT_EQ(s.OpenAvgPrice, 50000);
    }
    // The opening order is done: its volumes are gone and a stop-profit order closes it.
    {
        // Each store lock is taken in its own block and released before the next, so this thread
        // does not hold two at once and cannot clash with the order in which the store takes them.
        std::lock_guard<std::mutex> lock(m_Store->m_OrderVolumeLock);
        EXPECT_EQ(m_Store->m_OrderVolumes.count(order.OrderSysID), 0U);
    }
    std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
    ASSERT_EQ(m_Store->m_StopProfitOrders.size(), 1U);
    const TStopProfitOrder& stop = **m_Store->m_StopProfitOrders.begin();
    // Closing a bought position means selling, hence '1'. Volume and price are those of the fill,
    // 3 at 50000, and the tick setting is carried over from the parameter.
    EXPECT_EQ(stop.Direction, '1');
    EXPECT_EQ(stop.OffsetFlag, '1');  // no exchange reported: an ordinary close
    EXPECT_EQ(stop.Volume, 3);
    EXPECT_EQ(stop.Price, 50000);
    EXPECT_EQ(stop.Param.FixedTick, 5);
}

TEST_F(TraderApiIntegration, ARestingOrderIsCancelledWhole) {
    Start();
    // A buy at 49000 lies below the 50000 at which the front filled the first test's order, so it
    // rests with status '4'.
    CTqxInputOrderField buy = Order("000000000002", '0', '0', 49000, 2);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(WaitStatus("000000000002", '4'));
    const CTqxOrderField resting = Snapshot("000000000002");

    CTqxInputOrderActionField cancel = CancelOf(resting);
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nCancels.load() >= 1; }));
    // The answer to the cancel and the notice with the new status are separate callbacks, so both
    // are awaited. Status '8' is a cancel with nothing traded; the part-filled order in the next
    // test ends in '7' instead.
    ASSERT_TRUE(WaitStatus("000000000002", '8'));
    const CTqxOrderField cancelled = Snapshot("000000000002");
    EXPECT_EQ(cancelled.TradedVolume, 0);
    std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
    EXPECT_TRUE(m_Store->m_Trades.empty());
}

TEST_F(TraderApiIntegration, APartFillThenACancelOfTheRest) {
    Start();
    // Must be set before the order is sent, as the front applies it to the next order: 4 of 10
    // trade and 6 remain.
    m_Front.SetNextFillQty(4);
    CTqxInputOrderField buy = Order("000000000005", '0', '0', 50010, 10);
    ASSERT_EQ(m_Store->ReqOrderInsert(&buy), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nTrades.load() >= 1; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nNotices.load() >= 2; }));
    const CTqxOrderField part = Snapshot("000000000005");
    EXPECT_EQ(part.TradedVolume, 4);
    EXPECT_EQ(part.VolumeTotal, 6);

    CTqxInputOrderActionField cancel = CancelOf(part);
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nCancels.load() >= 1; }));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_nNotices.load() >= 3; }));
    ASSERT_TRUE(WaitStatus("000000000005", '7'));
    const CTqxOrderField done = Snapshot("000000000005");
    EXPECT_EQ(done.TradedVolume, 4);
    // A cancel does not clear the remainder: 4 traded and 6 untraded still add up to the original
    // 10.
    EXPECT_EQ(done.VolumeTotal, 6);

    {
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        ASSERT_EQ(m_Store->m_Trades.size(), 1U);
        EXPECT_EQ((*m_Store->m_Trades.begin())->Volume, 4);
        ASSERT_EQ(m_Store->m_TradeSummary.size(), 1U);
        EXPECT_EQ((*m_Store->m_TradeSummary.begin())->OpenVolume, 4);
    }
    {
        // Four of ten counted once: neither the notices' matched volume nor the cancel adds.
        std::lock_guard<std::mutex> lock(m_Store->m_OrderVolumeLock);
        // Unlike the completely filled order of the first test, this one keeps its volume record
        // after the cancel, because 4 of 10 never reached the full quantity.
        const auto w = m_Store->m_OrderVolumes.find(done.OrderSysID);
        ASSERT_NE(w, m_Store->m_OrderVolumes.end());
        EXPECT_EQ(w->second.TradedVolume, 4);
        EXPECT_EQ(w->second.VolumeTotalOriginal, 10);
    }
    std::lock_guard<std::recursive_mutex> lock(m_Store->m_StopProfitOrderLock);
    // This test sets no stop-profit parameter, and the opening order was never completely filled.
    EXPECT_TRUE(m_Store->m_StopProfitOrders.empty());
}

// The list's delete against the engine's send of the same waiting order: each order is sent
// or deleted, never both, and every send reaches the front.
TEST_F(TraderApiIntegration, ADeleteRacingTheEnginesSendSendsOrDeletesNeverBoth) {
    Start();
    constexpr std::uint32_t kRounds = 200;
    for (std::uint32_t id = 1; id <= kRounds; ++id) {
        auto order = std::make_shared<TStopProfitOrder>();
        order->OrderID = id;
        order->OrderType = CONDITION_STOP_PROFIT;
        order->Direction = '1';
        order->OffsetFlag = '1';
        order->HedgeFlag = '1';
        order->Volume = 1;
        order->Price = 50000;
        // Exchange and account must match the trading code added by the fixture, otherwise the
        // send would be refused for lack of a code and a win by the engine would look like a
        // failure.
        order->ExchangeID[0] = '3';
        Set(order->InstrumentID, "cu2702");
        Set(order->UserID, "T001");
        Set(order->AccountID, "A001");
        ASSERT_EQ(m_Store->AddStopProfitOrder(order), 0);
    }
    // Sized one larger so the order id is the index; slot 0 stays unused. Each vector is written
    // by one thread and read after the join, so neither needs a lock.
    std::vector<int> sent(kRounds + 1), deleted(kRounds + 1);
    // Both sides start each order together; which one wins varies from order to order.
    std::barrier start(2);
    // Until the join below, nothing on this thread may leave the test early: destroying a thread
    // that is still joinable ends the process. Both loops also have to run the same number of
    // rounds, or one side would wait at the barrier forever.
    std::thread engine([&] {
        for (std::uint32_t id = 1; id <= kRounds; ++id) {
            start.arrive_and_wait();
            sent[id] = m_Store->SendStopProfitOrder(49990, id, 1);
        }
    });
    for (std::uint32_t id = 1; id <= kRounds; ++id) {
        start.arrive_and_wait();
        deleted[id] = m_Store->DeleteStopProfitOrder(id);
    }
    engine.join();

    std::size_t sends = 0;
    for (std::uint32_t id = 1; id <= kRounds; ++id) {
        SCOPED_TRACE(id);
        // Both calls return 0 on success. Exactly one of them must succeed for each order, so the
        // two results have to differ.
        const bool wasSent = sent[id] == 0, wasDeleted = deleted[id] == 0;
        EXPECT_NE(wasSent, wasDeleted);
        // A sent order stays in the store and can still be found; a deleted one is gone.
        EXPECT_EQ(m_Store->FindStopProfitOrder(id) != nullptr, wasSent);
        if (wasSent) ++sends;
    }
    // The answers come back later than the sends return, so the total is awaited. If the engine
    // won 120 of the 200 rounds, 120 orders must turn up here.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return m_Host->Sent().size() == sends; }));
}

TEST_F(TraderApiIntegration, OrdersTheWrapperCannotSendAreRefusedBeforeSending) {
    Start();
    CTqxInputOrderField unknown = Order("000000000003", '0', '0', 50010, 1);
    Set(unknown.InstrumentID, "zz9999");
    EXPECT_EQ(m_Store->ReqOrderInsert(&unknown), 1);
    // The contract is known this time, but account B002 has no trading code. The order is refused
    // with the same 1, yet the store keeps it under its reference with status '1'.
    CTqxInputOrderField noCode = Order("000000000004", '0', '0', 50010, 1);
    Set(noCode.InvestorID, "B002");
    EXPECT_EQ(m_Store->ReqOrderInsert(&noCode), 1);
    EXPECT_EQ(Snapshot("000000000004").OrderStatus, '1');
    EXPECT_TRUE(m_Host->Sent().empty());
}

TEST_F(TraderApiIntegration, FrontsWithoutAColonAreSkippedAndNoneUsableIsRefused) {
    ASSERT_TRUE(m_Front.Start(0));
    EXPECT_EQ(m_Trader->Init({}, false, m_Store), -1);
    EXPECT_TRUE(m_Trader->HasApi());  // made, not started
    // The second address does have a colon, but at 74 characters it is not accepted either, so the
    // list again holds no usable front. The failed calls leave the wrapper fit for another Init,
    // which then succeeds.
    EXPECT_EQ(m_Trader->Init({"bad", std::string(72, 'h') + ":1"}, false, m_Store), -1);
    const std::string front = "127.0.0.1:" + std::to_string(m_Front.GetPort());
    EXPECT_EQ(m_Trader->Init({"bad", front}, false, m_Store), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Host->m_bConnected.load(); }));
    EXPECT_EQ(m_Trader->Release(), 0);
    EXPECT_FALSE(m_Trader->HasApi());
    CTqxReqUserLoginField login{};
    EXPECT_EQ(m_Trader->ReqTraderLogin(&login, 1), -1);  // no library object
}

TEST_F(TraderApiIntegration, AReLoginFromTheReactorDuringReleaseDoesNotDeadlock) {
    // The hook refers to these locals, so the callback must be over before the test returns;
    // Release has to see to that. reLogin starts at 1, a value that the final check would reject
    // if the re-login had not run.
    std::atomic<bool> inCallback{false};
    std::atomic<int> reLogin{1};
    // Assigned before Init, since the factory copies the hook into the library object when it
    // makes it.
    m_Hook = [&] {
        inCallback = true;
        // Release has taken the library object out; the re-login must not wait for it.
        qxtest::WaitUntil([&] { return !m_Trader->HasApi(); });
        reLogin = m_Store->ReLoginTrader();
    };
    ASSERT_TRUE(m_Front.Start(0));
    const std::string front = "127.0.0.1:" + std::to_string(m_Front.GetPort());
    ASSERT_EQ(m_Trader->Init({front}, false, m_Store), 0);
    // Release may start only once the callback is running. From then on the two threads depend on
    // each other: the callback waits for the object to be taken out, and Release waits for the
    // callback to end. Holding a lock during that wait which ReLoginTrader also needs would hang
    // the test.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return inCallback.load(); }));
    EXPECT_EQ(m_Trader->Release(), 0);
    EXPECT_EQ(reLogin.load(), -1);
}

TEST(TraderApiFlowFilesTest, TheWrapperDeletesOnlyTheTradingFlowFiles) {
    const std::filesystem::path folder = std::filesystem::current_path() / "flowfiles";
    // Clears whatever an interrupted earlier run left behind, so the checks see just the four
    // files made below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"TRADE_PRIVATE1.dat", "TRADE_MARKET.dat", "QUOTE_PRIVATE1.dat",
                             "TRADE_notes.txt"}) {
        // The stream is a temporary and closes at the end of the statement, so no file is still
        // open when the wrapper tries to delete it.
        std::ofstream(folder / name) << "x";
    }
    // The constructor itself does the deleting. No Init follows, so the factory is not needed and
    // may be null. The two survivors show that the prefix and the extension both count: one has
    // another prefix, the other is a .txt.
    CTraderApi api(nullptr, folder.string());
    EXPECT_FALSE(std::filesystem::exists(folder / "TRADE_PRIVATE1.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder / "TRADE_MARKET.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder / "QUOTE_PRIVATE1.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder / "TRADE_notes.txt"));
    std::filesystem::remove_all(folder);
}

TEST(TraderApiCodesTest, OffsetAndHedgeFlagsConvertBothWays) {
    const struct {
        char client, api;
    } offsets[] = {{'0', '1'}, {'1', '2'}, {'2', '6'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '7'}};
    for (const auto& c : offsets) {
        EXPECT_EQ(ClientOffsetFlagToApi(c.client), c.api) << c.client;
        EXPECT_EQ(ApiOffsetFlagToClient(c.api), c.client) << c.api;
    }
    // An unknown code gives '\0' rather than passing through unchanged, so it cannot be mistaken
    // for a valid flag.
    EXPECT_EQ(ClientOffsetFlagToApi('9'), '\0');
    EXPECT_EQ(ApiOffsetFlagToClient('0'), '\0');
    // Hedge flags keep their value on the way to the client; '2' is not among the accepted ones
    // and gives '\0'.
    for (char h : {'1', '3', '4', '5'}) EXPECT_EQ(ApiHedgeFlagToClient(h), h);
    EXPECT_EQ(ApiHedgeFlagToClient('2'), '\0');
}

}  // namespace
