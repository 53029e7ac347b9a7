// The day's stop-profit order file: read into the store and written back, damaged records,
// the numbering of loaded orders, and which files a save leaves in the folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/WorkFolder.h"
#include "core/SystemData.h"
#include "strategy/StopProfitOrderFile.h"
#include "StopProfitRecords.h"

namespace {

namespace fs = std::filesystem;

template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

using stopprofittest::ReadAll;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Golden() { return std::string(QX_STRATEGY_TEST_DATA) + "/stop_profit_orders.xml"; }

class StopProfitOrderFileTest : public ::testing::Test {
  protected:
    StopProfitOrderFileTest() {
        fs::create_directory("customize");
        g_nNextStopProfitOrderID = 0;
    }

    // A store that knows the orders' instrument, as after a login.
    static std::unique_ptr<CSystemData> Store() { return stopprofittest::StoreKnowing("rb1810"); }

    static std::shared_ptr<TStopProfitOrder> Order(std::uint32_t id) {
        auto o = std::make_shared<TStopProfitOrder>();
        o->OrderID = id;
        o->OrderType = CONDITION_STOP_PROFIT;
        o->Direction = '1';
        o->OffsetFlag = '3';
        o->HedgeFlag = '1';
        o->Price = 3500.5;
        o->Volume = 2;
        o->ExchangeID[0] = '3';
        Set(o->InstrumentID, "rb1810");
        Set(o->UserID, "T001");
        Set(o->TrigTime, "09:30:05");
        return o;
    }

    // Three orders 1-3 written by a store, the middle one as `change` leaves it.
    std::string FileWithMiddle(const std::function<void(TStopProfitOrder&)>& change) {
        qxtest::CWorkFolder folder("sp_writer");
        fs::create_directory("customize");
        CSystemData writer;
        for (std::uint32_t id = 1; id <= 3; ++id) {
            auto o = Order(id);
            if (id == 2) change(*o);
            EXPECT_EQ(writer.AddStopProfitOrder(o), 0);
        }
        EXPECT_EQ(SaveStopProfitOrders(writer, "customize/", "T001", "20260105"), 0);
        return ReadAll("customize/" "止盈止损策略单_T001_20260105.xml");
    }

    std::vector<std::uint32_t> LoadedIDs() {
        std::vector<std::uint32_t> ids;
        for (const auto& o : m_Store->GetStopProfitOrders()) ids.push_back(o->OrderID);
        return ids;
    }

    qxtest::CWorkFolder m_Folder{"sp_orders"};  // first made, last gone
    std::unique_ptr<CSystemData> m_Store = Store();
};

}  // namespace

TEST_F(StopProfitOrderFileTest, AHandWrittenFileReadsIntoTheStoreAndIsWrittenBackByteForByte) {
    ASSERT_EQ(LoadStopProfitOrders(*m_Store, Golden()), 1);
    TStopProfitOrder* o = m_Store->FindStopProfitOrder(7);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->InstrumentID, "rb1810");
    EXPECT_EQ(o->Direction, '1');
    EXPECT_EQ(o->OffsetFlag, '3');
    EXPECT_EQ(o->Price, 3500.5);
    EXPECT_EQ(o->Volume, 2);
    EXPECT_EQ(o->OrderStatus, CONDITION_STATUS_WAITING);
    EXPECT_EQ(o->Param.FixedTick, 5);
    EXPECT_STREQ(o->ExchangeID, "3");
    EXPECT_STREQ(o->TrigTime, "09:30:05");
    EXPECT_FALSE(o->Armed);
    EXPECT_FALSE(o->HasExtreme);
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 8U);
    {
        // Waiting: its instrument was asked for, whether or not a board shows it.
        std::lock_guard<std::mutex> lock(m_Store->m_SubscriptionLock);
        EXPECT_EQ(m_Store->m_Subscriptions.count("rb1810"), 1U);
    }

    ASSERT_EQ(SaveStopProfitOrders(*m_Store, "customize/", "T001", "20180105"), 0);
    EXPECT_EQ(ReadAll("customize/止盈止损策略单_T001_20180105.xml"), ReadAll(Golden()));
}

struct TDamage {
    const char* Name;
    std::function<void(TStopProfitOrder&)> Change;
};

// Faults written as the record holds them; the faulty texts are made in the file below.
TEST_F(StopProfitOrderFileTest, ADamagedRecordIsRefusedAndItsNeighboursLoad) {
    const TDamage damages[] = {
        {"kind", [](TStopProfitOrder& o) { o.OrderType = CONDITION_PRICE; }},
        {"status", [](TStopProfitOrder& o) { o.OrderStatus = 7; }},
        {"side", [](TStopProfitOrder& o) { o.Direction = '2'; }},
        {"offset", [](TStopProfitOrder& o) { o.OffsetFlag = '0'; }},
        {"volume", [](TStopProfitOrder& o) { o.Volume = 0; }},
        {"zero price", [](TStopProfitOrder& o) { o.Price = 0; }},
        {"negative price", [](TStopProfitOrder& o) { o.Price = -1; }},
        {"no number", [](TStopProfitOrder& o) { o.Price = std::numeric_limits<double>::quiet_NaN(); }},
        {"unknown instrument", [](TStopProfitOrder& o) { Set(o.InstrumentID, "zz9999"); }},
    };
    for (const TDamage& d : damages) {
        SCOPED_TRACE(d.Name);
        m_Store = Store();
        Write("in.xml", FileWithMiddle(d.Change));
        EXPECT_EQ(LoadStopProfitOrders(*m_Store, "in.xml"), 2);
        EXPECT_EQ(LoadedIDs(), (std::vector<std::uint32_t>{1, 3}));
    }

    // The texts: a wrong count, and one without its terminating zero.
    const std::string sound = FileWithMiddle([](TStopProfitOrder&) {});
    const std::string user = "<StopProfitOrder.UserID>";
    const std::size_t second = sound.find(user, sound.find(user) + 1);
    ASSERT_NE(second, std::string::npos);
    const std::size_t items = sound.find("<count>21</count>", second);
    std::string wrongCount = sound;
    wrongCount.replace(items, 17, "<count>22</count><item>0</item>");
    std::string unterminated = sound;
    std::string full = "<count>21</count>";
    for (int i = 0; i < 21; ++i) full += "<item>65</item>";
    const std::size_t close = sound.find("</StopProfitOrder.UserID>", second);
    unterminated.replace(items, close - items, full);
    for (const std::string& text : {wrongCount, unterminated}) {
        m_Store = Store();
        Write("in.xml", text);
        EXPECT_EQ(LoadStopProfitOrders(*m_Store, "in.xml"), 2);
        EXPECT_EQ(LoadedIDs(), (std::vector<std::uint32_t>{1, 3}));
    }

    Write("in.xml", sound.substr(0, sound.size() / 2));  // cut: nothing loads
    m_Store = Store();
    EXPECT_EQ(LoadStopProfitOrders(*m_Store, "in.xml"), -1);
    EXPECT_EQ(LoadStopProfitOrders(*m_Store, "none.xml"), -1);
    EXPECT_TRUE(LoadedIDs().empty());
}

TEST_F(StopProfitOrderFileTest, LoadedNumbersOnlyRaiseTheCounterAndAHeldOneIsRenumbered) {
    Write("zero.xml", FileWithMiddle([](TStopProfitOrder& o) { o.OrderID = 0; }));
    g_nNextStopProfitOrderID = 0;
    ASSERT_EQ(LoadStopProfitOrders(*m_Store, "zero.xml"), 3);
    EXPECT_EQ(LoadedIDs(), (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 4U);

    // Loaded again: every number is held, so each gets the next one.
    g_nNextStopProfitOrderID = 10;
    ASSERT_EQ(LoadStopProfitOrders(*m_Store, "zero.xml"), 3);
    EXPECT_EQ(LoadedIDs(), (std::vector<std::uint32_t>{0, 1, 3, 10, 11, 12}));
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 13U);

    // A file of low numbers leaves a higher counter where it is.
    m_Store = Store();
    g_nNextStopProfitOrderID = 50;
    ASSERT_EQ(LoadStopProfitOrders(*m_Store, "zero.xml"), 3);
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 50U);
}

TEST_F(StopProfitOrderFileTest, ASaveKeepsOnlyTodaysFileOfTheUser) {
    const std::string today = "customize/止盈止损策略单_T001_20260105.xml";
    const std::string yesterday = "customize/止盈止损策略单_T001_20260104.xml";
    const std::string other = "customize/止盈止损策略单_T001_x_20260104.xml";  // user "T001_x"
    Write(yesterday, "old");
    Write(other, "another user's");

    // A close with no orders: the older file goes and none is written.
    ASSERT_EQ(SaveStopProfitOrders(*m_Store, "customize/", "T001", "20260105"), 0);
    EXPECT_FALSE(fs::exists(yesterday));
    EXPECT_FALSE(fs::exists(today));
    EXPECT_EQ(ReadAll(other), "another user's");

    Write(yesterday, "old");
    ASSERT_EQ(m_Store->AddStopProfitOrder(Order(4)), 0);
    ASSERT_EQ(SaveStopProfitOrders(*m_Store, "customize/", "T001", "20260105"), 0);
    EXPECT_FALSE(fs::exists(yesterday));
    ASSERT_TRUE(fs::exists(today));

    // Only today's path is read: the order came back from it, not from another day's.
    auto restarted = Store();
    ASSERT_EQ(LoadStopProfitOrders(*restarted, StopProfitOrderPath("customize/", "T001", "20260105")), 1);
    EXPECT_NE(restarted->FindStopProfitOrder(4), nullptr);

    // Deleting the last order removes today's file at the next save.
    ASSERT_EQ(m_Store->DeleteStopProfitOrder(4), 0);
    ASSERT_EQ(SaveStopProfitOrders(*m_Store, "customize/", "T001", "20260105"), 0);
    EXPECT_FALSE(fs::exists(today));
}

TEST_F(StopProfitOrderFileTest, AFailedWriteKeepsTheEarlierFiles) {
    const std::string yesterday = "customize/止盈止损策略单_T001_20260104.xml";
    Write(yesterday, "old");
    // Today's path is taken by a folder that holds a file: nothing can be renamed over it.
    const std::string today = "customize/止盈止损策略单_T001_20260105.xml";
    fs::create_directory(today);
    Write(today + "/keep", "x");
    ASSERT_EQ(m_Store->AddStopProfitOrder(Order(4)), 0);
    EXPECT_EQ(SaveStopProfitOrders(*m_Store, "customize/", "T001", "20260105"), -1);
    EXPECT_EQ(ReadAll(yesterday), "old");
}
