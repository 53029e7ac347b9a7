// The day's stop-profit order file over a run of the terminal: read at the start, on disk
// within a second of each change without a close, what a close leaves, a refused write, and
// an armed order after a crash and a restart, over the test front.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ConditionQueueProbe.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "common/ManualClock.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "strategy/ConditionOrderHandler.h"
#include "strategy/StopProfitOrderFile.h"
#include "strategy/StopProfitOrderKeeper.h"
#include "StopProfitRecords.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using coretest::Set;
using stopprofittest::LongOrder;
using stopprofittest::ReadAll;

// The refusal of the disk: no regular file grows past a few bytes while it lives.
class CFileSizeLimit {
  public:
    CFileSizeLimit() {
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = 64;  // below any file holding an order
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

  private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = SIG_DFL;
};

class StopProfitOrderKeeperTest : public qxtest::CClockFirst, public ::testing::Test {
  protected:
    static constexpr const char* kToday = "customize/止盈止损策略单_T001_20260105.xml";
    static constexpr const char* kYesterday = "customize/止盈止损策略单_T001_20260104.xml";

    StopProfitOrderKeeperTest() {
        fs::create_directory("customize");
        g_nNextStopProfitOrderID = 0;
    }

    static std::unique_ptr<CSystemData> Store() { return stopprofittest::StoreKnowing("rb1810"); }

    void Add(std::uint32_t id) { ASSERT_EQ(m_Store->AddStopProfitOrder(LongOrder(id, "rb1810", 3500)), 0); }

    // Waits until the file holds every change made so far (or a write of them failed).
    bool WaitWritten() {
        const std::uint64_t version = m_Store->StopProfitOrderVersion();
        return qxtest::WaitUntil([&] { return m_Keeper->WrittenVersion() >= version; });
    }

    // The OrderIDs today's file holds, as a restarted terminal reads them; none without a file.
    static std::vector<std::uint32_t> OnDisk() {
        std::vector<std::uint32_t> ids;
        if (!fs::exists(kToday)) return ids;
        auto reader = Store();
        EXPECT_GE(LoadStopProfitOrders(*reader, kToday), 0);
        for (const auto& o : reader->GetStopProfitOrders()) ids.push_back(o->OrderID);
        return ids;
    }

    qxtest::CWorkFolder m_Folder{"sp_keeper"};
    std::unique_ptr<CSystemData> m_Store = Store();
    std::unique_ptr<CStopProfitOrderKeeper> m_Keeper =
        std::make_unique<CStopProfitOrderKeeper>(*m_Store, "customize/", "T001", "20260105");
};

}  // namespace

TEST_F(StopProfitOrderKeeperTest, TodaysFileIsReadAtTheStartAndEachChangeIsOnDiskWithinASecond) {
    {
        CSystemData writer;
        ASSERT_EQ(writer.AddStopProfitOrder(LongOrder(7, "rb1810", 3500)), 0);
        ASSERT_EQ(SaveStopProfitOrders(writer, "customize/", "T001", "20260105"), 0);
    }
    const std::string written = ReadAll(kToday);
    ASSERT_EQ(m_Keeper->Start(), 1);
    EXPECT_NE(m_Store->FindStopProfitOrder(7), nullptr);
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 8U);
    EXPECT_EQ(m_Keeper->WrittenVersion(), m_Store->StopProfitOrderVersion());  // read, not rewritten

    // The first change goes at once, and no close is needed to find it there.
    Add(8);
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{7, 8}));

    // The next waits for the second to end.
    Add(9);
    Clock().Advance(999ms);
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{7, 8}));
    Clock().Advance(1ms);
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{7, 8, 9}));

    // A delete and a closing order's status are changes too.
    ASSERT_EQ(m_Store->DeleteStopProfitOrder(7), 0);
    Clock().Advance(1s);
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{8, 9}));

    EXPECT_EQ(m_Keeper->Close(), 0);
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{8, 9}));
    EXPECT_NE(ReadAll(kToday), written);
}

TEST_F(StopProfitOrderKeeperTest, WithoutOrdersTheDaysFilesGoAndNoneIsWritten) {
    {
        CSystemData writer;
        ASSERT_EQ(writer.AddStopProfitOrder(LongOrder(7, "rb1810", 3500)), 0);
        ASSERT_EQ(SaveStopProfitOrders(writer, "customize/", "T001", "20260105"), 0);
    }
    std::ofstream(kYesterday) << "old";

    // A terminal that never logged in reads nothing, so its close deletes nothing.
    {
        CStopProfitOrderKeeper unstarted(*m_Store, "customize/", "T001", "20260105");
        EXPECT_EQ(unstarted.Close(), 0);
    }
    EXPECT_TRUE(fs::exists(kToday));
    EXPECT_TRUE(fs::exists(kYesterday));

    ASSERT_EQ(m_Keeper->Start(), 1);
    ASSERT_EQ(m_Store->DeleteStopProfitOrder(7), 0);
    ASSERT_TRUE(WaitWritten());
    EXPECT_FALSE(fs::exists(kToday));
    EXPECT_FALSE(fs::exists(kYesterday));
    EXPECT_EQ(m_Keeper->Close(), 0);
    for (const auto& entry : fs::directory_iterator("customize"))
        EXPECT_EQ(entry.path().filename().string().rfind("止盈止损策略单", 0), std::string::npos) << entry.path();
}

TEST_F(StopProfitOrderKeeperTest, ARefusedWriteKeepsTheEarlierFileAndTheNextChangeWritesAgain) {
    ASSERT_EQ(m_Keeper->Start(), -1);  // no file yet
    Add(1);
    ASSERT_TRUE(WaitWritten());
    const std::string earlier = ReadAll(kToday);
    ASSERT_FALSE(earlier.empty());
    {
        CFileSizeLimit full;
        Add(2);
        Clock().Advance(1s);
        ASSERT_TRUE(WaitWritten());
        EXPECT_EQ(ReadAll(kToday), earlier);
    }
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{1}));
    Add(3);
    Clock().Advance(1s);
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A file that cannot be read may still hold the day's orders for the trader to see: the
// writes that follow go to a new file beside it.
TEST_F(StopProfitOrderKeeperTest, AnUnreadableFileIsKeptAsideAndANewOneWritten) {
    std::ofstream(kToday) << "<?xml version=\"1.0\"?><boost_serialization";
    ASSERT_EQ(m_Keeper->Start(), -1);
    EXPECT_EQ(ReadAll(std::string(kToday) + ".damaged"), "<?xml version=\"1.0\"?><boost_serialization");
    Add(1);
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(OnDisk(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(m_Keeper->Close(), 0);
    EXPECT_TRUE(fs::exists(std::string(kToday) + ".damaged"));
}

// The user id is part of the file's name: one that is empty or climbs out of the folder
// starts nothing, so nothing is read, written or deleted.
TEST_F(StopProfitOrderKeeperTest, AUserIDThatNamesAnotherFolderKeepsNoFile) {
    fs::create_directory("elsewhere");
    std::ofstream("elsewhere/止盈止损策略单__20260105.xml") << "kept";
    for (const char* user : {"", "../elsewhere/", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(user);
        CStopProfitOrderKeeper keeper(*m_Store, "customize/", user, "20260105");
        EXPECT_EQ(keeper.Start(), -1);
        Add(static_cast<std::uint32_t>(g_nNextStopProfitOrderID++));
        EXPECT_EQ(keeper.Close(), 0);
    }
    EXPECT_TRUE(fs::is_empty("customize"));
    EXPECT_EQ(ReadAll("elsewhere/止盈止损策略单__20260105.xml"), "kept");
}

namespace {

using coretest::CQueueProbe;

// One run of the terminal: the core logged in to its front, the condition engine, the day's
// order file kept in the test's folder.
struct TTerminalRun {
    explicit TTerminalRun(const std::string& folder) : core(Book(), false) {
        EXPECT_TRUE(core.Login());
        store = core.m_Store;
        store->RegisterConditionHandler(&probe);
        keeper = std::make_unique<CStopProfitOrderKeeper>(*store, folder, "T001", store->TradingDay);
    }
    ~TTerminalRun() {
        keeper.reset();
        store->UnRegisterConditionHandler(&probe);
    }
    // cu2702 at 100 with a tick of 1.
    static CBook Book() {
        CBook book = frametest::TradeBook();
        book.m_Contracts[0].m_Record.Tick = 1;
        book.m_Contracts[0].m_dPrice = 100;
        return book;
    }
    // A last price of cu2702 as the quote thread hands it over, handled by the engine on return.
    void Last(double price) {
        CKTQuot quote;
        quote.ExchangID = '3';
        Set(quote.ContractID, "cu2702");
        quote.LastPrice = price;
        quote.BidPrice1 = price - 1;
        quote.BidQty1 = 3;
        quote.AskPrice1 = price + 1;
        quote.AskQty1 = 4;
        store->OnQuot(&quote);
        const int expected = ++probes;
        TTradeData marker{0, 0, nullptr, &probe};
        ASSERT_TRUE(store->m_ConditionQueue.Push(&marker));
        ASSERT_TRUE(qxtest::WaitUntil([&] { return probe.m_nSeen.load() >= expected; }));
    }
    TStopProfitOrder Order(std::uint32_t id) {
        std::lock_guard<std::recursive_mutex> lock(store->m_StopProfitOrderLock);
        TStopProfitOrder* o = store->FindStopProfitOrder(id);
        return o != nullptr ? *o : TStopProfitOrder{};
    }
    std::vector<CKTOrder> Inserts() const {
        std::vector<CKTOrder> orders;
        for (const TReceivedPackage& p : core.m_TradeFront.GetReceived()) {
            CFldOrder field;
            if (p.Tid() == TID_ReqTraderInsertOrders && p.GetField(field)) orders.push_back(field.m_Record);
        }
        return orders;
    }

    frametest::CLoggedInCore core;
    CSystemData* store = nullptr;
    CQueueProbe probe;
    int probes = 0;
    std::unique_ptr<CStopProfitOrderKeeper> keeper;
};

class StopProfitRestartIntegration : public ::testing::Test {
  protected:
    StopProfitRestartIntegration() {
        CSystemData::SetConditionEngineFactory(&CConditionOrderHandler::Make);
        fs::create_directory(m_Customize);
        g_nNextStopProfitOrderID = 0;
    }
    ~StopProfitRestartIntegration() override { CSystemData::SetConditionEngineFactory(nullptr); }

    qxtest::CWorkFolder m_Folder{"sp_restart"};
    const std::string m_Customize = m_Folder.Path().string() + "/customize/";
};

}  // namespace

// The take-profit level reached is the engine's memory, not the file's: after a crash the
// order comes back from the day's file unarmed, so a fall back to 104 closes nothing, while the
// stop-loss still protects the position.
TEST_F(StopProfitRestartIntegration, AnArmedLongComesBackUnarmedAndStillStopsTheLoss) {
    std::string crashed;  // the day's file as a crash would leave it
    {
        TTerminalRun run(m_Customize);
        ASSERT_EQ(run.keeper->Start(), -1);
        ASSERT_EQ(run.store->AddStopProfitOrder(LongOrder(1, "cu2702", 100, 2)), 0);
        run.Last(105);
        ASSERT_TRUE(run.Order(1).Armed);
        ASSERT_EQ(run.Order(1).OrderStatus, CONDITION_STATUS_WAITING);
        const std::uint64_t version = run.store->StopProfitOrderVersion();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return run.keeper->WrittenVersion() >= version; }));
        crashed = ReadAll(run.keeper->Path());
        ASSERT_FALSE(crashed.empty());
    }
    std::ofstream(StopProfitOrderPath(m_Customize, "T001", "20261221"), std::ios::binary | std::ios::trunc) << crashed;

    TTerminalRun restarted(m_Customize);
    ASSERT_EQ(restarted.keeper->Start(), 1);
    const TStopProfitOrder loaded = restarted.Order(1);
    EXPECT_FALSE(loaded.Armed);
    EXPECT_FALSE(loaded.HasExtreme);
    EXPECT_EQ(loaded.Volume, 2);
    restarted.Last(104);
    EXPECT_EQ(restarted.Order(1).OrderStatus, CONDITION_STATUS_WAITING);
    restarted.Last(95);  // below the stop at 96
    EXPECT_EQ(restarted.Order(1).OrderStatus, CONDITION_STATUS_SENT);
    ASSERT_TRUE(restarted.core.m_TradeFront.WaitForReceived(
        [](const std::vector<TReceivedPackage>& all) {
            for (const TReceivedPackage& p : all)
                if (p.Tid() == TID_ReqTraderInsertOrders) return true;
            return false;
        },
        20s));
    const std::vector<CKTOrder> sent = restarted.Inserts();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_STREQ(sent[0].ContractID, "cu2702");
    EXPECT_EQ(sent[0].Qty, 2);
    EXPECT_DOUBLE_EQ(sent[0].Price, 95);
}
