#include <gtest/gtest.h>
#include <dlfcn.h>
#include <glog/logging.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TacticQuotes.h"
#include "TestFront.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "TradeSession.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "strategy/CustomTacticApi.h"
#include "tactics/TacticFixture.h"

namespace {

using namespace std::chrono_literals;
using coretest::Set;

// Every line logged from any thread.
class CLogLines : public google::LogSink {
  public:
    CLogLines() { google::AddLogSink(this); }
    ~CLogLines() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Lines.emplace_back(message, length);
    }
    int Count(const std::string& part) {
        std::lock_guard<std::mutex> lock(m_Lock);
        int n = 0;
        for (const std::string& line : m_Lines) n += line.find(part) != std::string::npos;
        return n;
    }

  private:
    std::mutex m_Lock;
    std::vector<std::string> m_Lines;
};

// The trading book with rb1810 on exchange '3' (tick 1, at most 100 a order).
CBook TacticBook() {
    CBook book = coretest::TradingBook();
    TBookContract c = book.m_Contracts[0];
    c.m_Record.ExchangID = '3';
    c.m_Record.ContractType = '\0';
    std::strcpy(c.m_Record.ContractID, "rb1810");
    std::strcpy(c.m_Record.VarietyID, "rb");
    c.m_Record.Tick = 1;
    c.m_Record.Unit = 10;
    c.m_Record.MaxHand = 100;
    c.m_dPrice = 3500;
    book.m_Contracts.push_back(c);
    return book;
}

CKTQuot Quote(const char* contract, double last) { return TacticQuote(contract, last, 1, 3700, 3300); }

// A stand-in for the lists and the arbitrage engine: counts what the store's queue hands it.
class CCounter : public CTHandler<TTradeData> {
  public:
    int OnTradeData(TTradeData* data) override {
        if (data->Type == TRADE_DATA_INSTRUMENT_STATUS) ++m_nCount;
        return 0;
    }
    std::atomic<int> m_nCount{0};
};

}  // namespace

class TacticHostIntegration : protected qxtest::CClockFirst, public coretest::CTradeSession {
  protected:
    TacticHostIntegration() : CTradeSession(TacticBook()) {
        // Loaded for the whole process: the hosts' unloading leaves them be, and the leak
        // checker still reads the test strategies' own statics at the end.
        static const bool loaded = [] {
            for (const char* path : {TACTIC_GOOD, TACTIC_THROWS, TACTIC_BLOCKS, TACTIC_NO_INIT, TACTIC_NULL_ENGINE,
                                     TACTIC_NO_FRAME})
                if (dlopen(path, RTLD_NOW) == nullptr) return false;
            return true;
        }();
        EXPECT_TRUE(loaded);
    }
    void SetUp() override { StartSession(); }
    void TearDown() override {
        if (m_pHost) CCustomTacticApi::Delete(m_pHost.release());
    }

    // Loads a test strategy as the host does; its fixture (null for none).
    CTacticFixture* Load(const char* path, int expect = 0) {
        m_pHost.reset(new CCustomTacticApi(path, m_Store));
        EXPECT_EQ(m_pHost->Init(), expect);
        void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return nullptr;
        auto entry = reinterpret_cast<TTacticFixtureEntry>(dlsym(library, "TacticFixture"));
        dlclose(library);  // still loaded by the fixture
        return entry != nullptr ? entry() : nullptr;
    }
    // The inserts the front received.
    std::vector<CKTOrder> Inserts() {
        std::vector<CKTOrder> orders;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            CFldOrder field;
            if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field)) orders.push_back(field.m_Record);
        }
        return orders;
    }
    std::size_t Cancels() { return Received(TID_ReqTraderCancelOrder).size(); }
    bool Place(CTacticFixture& t, std::string& ref, double price = 3400, int volume = 2) {
        char out[21] = {};
        const bool sent = t.market->InsertOrder(out, "test", "A001", "rb1810", '1', '1', price, volume, '0');
        ref = out;
        return sent;
    }

    CLogLines m_Log;
    std::unique_ptr<CCustomTacticApi> m_pHost;
};

// The subscribed record follows the quotes; every quote reaches OnQuot on the host's quote
// thread, an instrument never subscribed with a record of its own; the exchange is the
// core's code.
TEST_F(TacticHostIntegration, QuotesReachTheStrategyOnTheQuoteThread) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    const CKTQuot* record = t->market->SubscribeQuot("rb1810");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(m_Log.Count("用户策略订阅合约行情:rb1810"), 1);

    for (double last : {3450.0, 3460.0}) {
        CKTQuot q = Quote("rb1810", last);
        ASSERT_EQ(m_Store->OnQuot(&q), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] {
            CKTQuot copy;
            return m_pHost->CopyQuot(record, copy) && copy.LastPrice == last;
        }));
    }
    CKTQuot other = Quote("cu2702", 50010);
    ASSERT_EQ(m_Store->OnQuot(&other), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        for (const TTacticCall& c : t->Calls("OnQuot"))
            if (c.text == "cu2702") return true;
        return false;
    }));

    CKTQuot copy;
    ASSERT_TRUE(m_pHost->CopyQuot(record, copy));
    EXPECT_EQ(copy.ExchangID, '3');
    EXPECT_EQ(copy.BidPrice1, 3459);
    EXPECT_EQ(copy.AskQty1, 7);
    EXPECT_EQ(copy.RiseLimit, 3700);
    EXPECT_STREQ(copy.TradeDate, "20261221");
    const std::thread::id test = std::this_thread::get_id();
    std::thread::id quoteThread;
    for (const TTacticCall& c : t->Calls("OnQuot")) {
        EXPECT_NE(c.thread, test);
        if (quoteThread == std::thread::id()) quoteThread = c.thread;
        EXPECT_EQ(c.thread, quoteThread);  // one subscriber thread
        if (c.text == "rb1810") {
            EXPECT_EQ(c.record, record);
        } else {
            EXPECT_NE(c.record, record);
        }
    }
    // A record the host did not hand out is not read.
    CKTQuot stranger;
    EXPECT_FALSE(m_pHost->CopyQuot(&stranger, copy));
}

// The order goes out as asked under the reference it returned; its acceptance reaches
// OnOrder on the queue worker, whose cancel by reference is reported once, also when its
// notice and return come again.
TEST_F(TacticHostIntegration, AnOrderGoesOutAndItsCancelIsReportedOnce) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    std::string ref;
    ASSERT_TRUE(Place(*t, ref));
    ASSERT_EQ(ref.size(), 12u);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Inserts().size() == 1; }));
    const CKTOrder sent = Inserts()[0];
    EXPECT_EQ(sent.BsFlag, '1');
    EXPECT_EQ(sent.EoFlag, '1');
    EXPECT_EQ(sent.ShFlag, '1');
    EXPECT_EQ(sent.Price, 3400);
    EXPECT_EQ(sent.Qty, 2);
    EXPECT_STREQ(sent.LocalOrderNo, ref.c_str());
    EXPECT_STREQ(sent.ContractID, "rb1810");

    ASSERT_TRUE(t->WaitCalls("OnOrderAction", 1));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Cancels() == 1; }));
    // The cancel's notice and return once more, as a resumed flow brings them.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Order(ref.c_str()).OrderStatus == '8'; }));
    CTqxOrderField* filed;
    {
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        filed = m_Store->FindOrder(ref.c_str(), m_Store->SessionID, m_Store->FrontID);
    }
    ASSERT_NE(filed, nullptr);
    for (int type : {TRADE_DATA_ORDER_RTN, TRADE_DATA_ORDER_ACTION_RTN}) {
        TTradeData again{type, 0, nullptr, filed};
        ASSERT_TRUE(m_Store->m_TradeDataQueue.Push(&again));
    }
    // A later order's acceptance comes after everything before it.
    t->CancelOnAccept(false);
    std::string marker;
    ASSERT_TRUE(Place(*t, marker));
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        for (const TTacticCall& c : t->Calls("OnOrder"))
            if (c.text == marker) return true;
        return false;
    }));

    const auto orders = t->Calls("OnOrder");
    ASSERT_GE(orders.size(), 1u);
    EXPECT_EQ(orders[0].text, ref);
    EXPECT_EQ(orders[0].value, 0);
    const auto actions = t->Calls("OnOrderAction");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text, ref);
    EXPECT_EQ(actions[0].value, 0);
    const std::thread::id worker = orders[0].thread;
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(actions[0].thread, worker);
    EXPECT_EQ(Cancels(), 1u);
}

// An order the checks refuse returns false, is logged and sends nothing.
TEST_F(TacticHostIntegration, OrdersTheChecksRefuseSendNothing) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    t->CancelOnAccept(false);
    CKTQuot q = Quote("rb1810", 3500);
    ASSERT_EQ(m_Store->OnQuot(&q), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        CTqxDepthMarketDataField s;
        return m_Store->ReadDepthMarketData("rb1810", s);
    }));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* fault;
        const char* account;
        const char* instrument;
        const char* remark;
        char direction, offset;
        double price;
        int volume;
    } cases[] = {
        {"direction '0'", "A001", "rb1810", "r", '0', '1', 3400, 2},
        {"direction '2'", "A001", "rb1810", "r", '2', '1', 3400, 2},
        {"offset '5'", "A001", "rb1810", "r", '1', '5', 3400, 2},
        {"offset '0'", "A001", "rb1810", "r", '1', '0', 3400, 2},
        {"off the tick", "A001", "rb1810", "r", '1', '1', 3400.5, 2},
        {"volume 0", "A001", "rb1810", "r", '1', '1', 3400, 0},
        {"volume above the maximum", "A001", "rb1810", "r", '1', '1', 3400, 101},
        {"price 0", "A001", "rb1810", "r", '3', '2', 0, 1},
        {"negative price", "A001", "rb1810", "r", '3', '2', -3400, 1},
        {"NaN price", "A001", "rb1810", "r", '3', '2', nan, 1},
        {"above the upper limit", "A001", "rb1810", "r", '1', '1', 3701, 1},
        {"below the lower limit", "A001", "rb1810", "r", '3', '1', 3299, 1},
        {"unknown instrument", "A001", "zz0000", "r", '1', '1', 3400, 1},
        {"another's account", "B999", "rb1810", "r", '1', '1', 3400, 1},
        {"no remark", "A001", "rb1810", nullptr, '1', '1', 3400, 1},
        {"no account", nullptr, "rb1810", "r", '1', '1', 3400, 1},
    };
    for (const Case& c : cases) {
        char ref[21] = {};
        const int before = m_Log.Count("策略报单参数不合法");
        EXPECT_FALSE(t->market->InsertOrder(ref, c.remark, c.account, c.instrument, c.direction, c.offset, c.price,
                                            c.volume, '0'))
            << c.fault;
        EXPECT_EQ(m_Log.Count("策略报单参数不合法"), before + 1) << c.fault;
        EXPECT_STREQ(ref, "") << c.fault;
    }
    // A null reference buffer, and InsertOrderEx with the same checks.
    EXPECT_FALSE(t->market->InsertOrder(nullptr, "r", "A001", "rb1810", '1', '1', 3400, 1, '0'));
    char ref[21] = {};
    EXPECT_FALSE(t->market->InsertOrderEx(ref, "r", "A001", "rb1810", '1', '5', 3400, 1, 77, '0'));
    // The sell at the upper limit (it rests) is the first order the front sees.
    std::string marker;
    char out[21] = {};
    ASSERT_TRUE(t->market->InsertOrderEx(out, "r", "A001", "rb1810", '3', '1', 3700, 1, 77, '0'));
    marker = out;
    ASSERT_TRUE(qxtest::WaitUntil([&] { return !Inserts().empty(); }));
    ASSERT_TRUE(t->WaitCalls("OnOrder", 1));
    const auto inserts = Inserts();
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_STREQ(inserts[0].LocalOrderNo, marker.c_str());
    EXPECT_EQ(inserts[0].BsFlag, '3');
    EXPECT_EQ(inserts[0].Price, 3700);
}

// A library that is not there, not named by an absolute path, without "InitTacticEngine" or
// whose engine is null: Init fails, logged, and the strategy is not engaged.
TEST_F(TacticHostIntegration, AStrategyThatCannotStartFailsInit) {
    // A library of the right name in the working folder is not taken by a bare name.
    std::filesystem::copy_file(TACTIC_GOOD, kTacticLibraryName, std::filesystem::copy_options::overwrite_existing);
    struct Case {
        std::string path;
        const char* logged;
    } cases[] = {
        {"/nonexistent/libCustomTactic.so", "加载用户策略动态库(libCustomTactic.so)失败:"},
        {kTacticLibraryName, "加载用户策略动态库(libCustomTactic.so)失败:不是绝对路径"},
        {"./libCustomTactic.so", "加载用户策略动态库(libCustomTactic.so)失败:不是绝对路径"},
        {std::filesystem::current_path().string(), "加载用户策略动态库(libCustomTactic.so)失败:不是文件"},
        {TACTIC_NO_INIT, "获取用户策略动态库中函数(InitTacticEngine)地址失败:"},
        {TACTIC_NULL_ENGINE, "初始化用户策略失败"},
    };
    for (const Case& c : cases) {
        const int before = m_Log.Count(c.logged);
        CCustomTacticApi host(c.path, m_Store);
        EXPECT_EQ(host.Init(), -1) << c.path;
        EXPECT_FALSE(host.HasEngine()) << c.path;
        EXPECT_EQ(m_Log.Count(c.logged), before + 1) << c.path;
        host.Release();
    }
    // The copy in the working folder was never loaded.
    EXPECT_EQ(dlopen((std::filesystem::current_path() / kTacticLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD),
              nullptr);
}

// A strategy that throws in OnQuot is logged once and then called no more, while the host
// still follows the quotes.
TEST_F(TacticHostIntegration, AStrategyThatThrowsIsCalledNoMore) {
    CTacticFixture* t = Load(TACTIC_THROWS);
    ASSERT_NE(t, nullptr);
    const CKTQuot* record = t->market->SubscribeQuot("rb1810");
    CKTQuot q = Quote("rb1810", 3450);
    ASSERT_EQ(m_Store->OnQuot(&q), 0);
    ASSERT_TRUE(t->WaitCalls("OnQuot", 1));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Log.Count("用户策略回调(OnQuot)抛出异常:") == 1; }));
    EXPECT_FALSE(m_pHost->HasEngine());
    CKTQuot next = Quote("rb1810", 3460);
    ASSERT_EQ(m_Store->OnQuot(&next), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] {
        CKTQuot copy;
        return m_pHost->CopyQuot(record, copy) && copy.LastPrice == 3460;
    }));
    std::string ref;
    ASSERT_TRUE(Place(*t, ref));  // the store's worker and the queue go on without it
    Drain();
    EXPECT_EQ(t->Calls("OnQuot").size(), 1u);
    EXPECT_EQ(m_Log.Count("抛出异常"), 1);
    // It is not shut down either: its state is unknown.
    CCustomTacticApi::Delete(m_pHost.release());
    EXPECT_TRUE(t->Calls("ShutTacticEngine").empty());
}

// A strategy stuck in OnOrder holds nobody: 10,000 items reach the other handlers of the
// store's queue, the refusals of the host's full queue are logged once, and Release gives up
// after its time: no ShutTacticEngine, the library stays.
TEST_F(TacticHostIntegration, AStrategyStuckInOnOrderHoldsUpNothing) {
    CTacticFixture* t = Load(TACTIC_BLOCKS);
    ASSERT_NE(t, nullptr);
    CCounter lists, engine;
    ASSERT_EQ(m_Store->RegisterTradeHandler(&lists, "ThreadMain"), 0);
    ASSERT_EQ(m_Store->RegisterTradeHandler(&engine, ""), 0);
    std::string ref;
    ASSERT_TRUE(Place(*t, ref));
    ASSERT_TRUE(t->WaitCalls("OnOrder", 1));  // and stuck there

    static CTqxInstrumentStatusField status;
    for (int i = 0; i < 10000; ++i) {
        TTradeData item{TRADE_DATA_INSTRUMENT_STATUS, 0, nullptr, &status};
        ASSERT_TRUE(m_Store->m_TradeDataQueue.Push(&item));
    }
    ASSERT_TRUE(qxtest::WaitUntil([&] { return lists.m_nCount == 10000 && engine.m_nCount == 10000; }));
    EXPECT_EQ(m_Log.Count("将交易回报数据放入队列失败"), 1);

    auto released = std::async(std::launch::async, [&] { return m_pHost->Release(); });
    while (released.wait_for(0s) != std::future_status::ready) {
        Clock().Advance(100ms);
        std::this_thread::yield();
    }
    EXPECT_EQ(released.get(), 0);
    EXPECT_TRUE(m_pHost->GaveUp());
    m_Store->UnRegisterTradeHandler(&engine, "");
    m_Store->UnRegisterTradeHandler(&lists, "ThreadMain");
    EXPECT_EQ(m_Log.Count("毫秒内未返回,不再等待"), 1);
    // The given-up call may come back: it finds its host, queue and library, and its worker
    // ends (before the process does).
    CCustomTacticApi* kept = m_pHost.get();
    t->Unblock();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return kept->QueueWorkerEnded(); }));
    CCustomTacticApi::Delete(m_pHost.release());
    EXPECT_TRUE(t->Calls("ShutTacticEngine").empty());
}

// A host deleted without Release releases itself first, then shuts the strategy down: the
// store's queue no longer reaches it.
TEST_F(TacticHostIntegration, AHostDeletedUnreleasedReleasesFirst) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    t->CancelOnAccept(false);
    m_pHost.reset();
    EXPECT_EQ(m_Log.Count("删除用户策略api"), 1);
    ASSERT_EQ(t->Calls("ShutTacticEngine").size(), 1u);
    // What the store hands out afterwards reaches no freed host.
    CTqxInputOrderField order = Buy(1, 50000);
    ASSERT_EQ(m_Store->ReqOrderInsert(&order), 0);
    CKTQuot q = Quote("rb1810", 3450);
    ASSERT_EQ(m_Store->OnQuot(&q), 0);
    Drain();
    EXPECT_TRUE(t->Calls("OnOrder").empty());
}

// A trading-code map handed out stays whole while the host lives; GetClientID takes codes and
// names.
TEST_F(TacticHostIntegration, TradingCodesAndClientIDs) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    const TTacticTradingCodes* all = t->market->GetTradingCodes();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->begin()->first, "C001");
    EXPECT_STREQ(all->begin()->second.AccountID, "A001");
    EXPECT_EQ(all->begin()->second.ExchangID, '3');
    EXPECT_EQ(t->market->GetTradingCodes(), all);  // unchanged: the same map

    CTqxTradingCodeField other{};
    Set(other.InvestorID, "A002");
    Set(other.ExchangeID, "1");
    Set(other.ClientID, "C002");
    m_pHost->SelectTradingCode(other);
    // The earlier map is still there to read.
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->begin()->first, "C001");

    const TTacticContracts* contracts = t->market->GetContracts();
    ASSERT_EQ(contracts->count("rb1810"), 1u);
    EXPECT_EQ(contracts->at("rb1810").Tick, 1);
    EXPECT_EQ(contracts->at("rb1810").MaxHand, 100);
    EXPECT_EQ(contracts->at("rb1810").ExchangID, '3');

    const struct {
        const char* exchange;
        const char* clientID;
    } cases[] = {{"S", "C001"}, {"SHFE", "C001"}, {"3", "C001"}, {"DCE", ""}, {"1", ""}, {"XYZ", ""}, {"", ""}};
    for (const auto& c : cases) EXPECT_STREQ(t->market->GetClientID(c.exchange, "A001"), c.clientID) << c.exchange;
    EXPECT_STREQ(t->market->GetUserID(), "T001");
    EXPECT_EQ(t->market->GetPosition("A001", "cu2702", "C001", '2', '1'),
              m_Store->FindInvestorPosition("A001", "cu2702", "C001", '2', '1'));
}

// Orders from a thread of the strategy's own, while quotes come in (the thread checker's case).
TEST_F(TacticHostIntegration, OrdersFromTheStrategysOwnThread) {
    CTacticFixture* t = Load(TACTIC_GOOD);
    ASSERT_NE(t, nullptr);
    t->CancelOnAccept(false);
    const CKTQuot* record = t->market->SubscribeQuot("rb1810");
    std::vector<std::string> refs(4);
    std::thread quotes([&] {
        for (int i = 0; i < 50; ++i) {
            CKTQuot q = Quote("rb1810", 3400 + i);
            m_Store->OnQuot(&q);
        }
    });
    t->RunOnOwnThread([&] {
        for (std::string& ref : refs) {
            char out[21] = {};
            EXPECT_TRUE(t->market->InsertOrder(out, "own", "A001", "rb1810", '1', '1', 3400, 1, '0'));
            ref = out;
            CKTQuot copy;
            EXPECT_TRUE(t->market->CopyQuot(record, copy));
        }
    });
    quotes.join();
    ASSERT_TRUE(t->WaitCalls("OnOrder", refs.size()));
    for (const std::string& ref : refs) EXPECT_TRUE(t->market->CancelOrderByRef(ref.c_str())) << ref;
    ASSERT_TRUE(t->WaitCalls("OnOrderAction", refs.size()));
    EXPECT_FALSE(t->market->CancelOrderByRef("999999999999"));
    EXPECT_EQ(m_Log.Count("本地报单号(999999999999)不是本次策略运行报单。"), 1);
}
