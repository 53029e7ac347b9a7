// The soak's script in the terminal's frame (it trades rb2705): it files its parked order on a
// close the front tells, so that the order's next trading-state notice is the open it waits for.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "common/FreshSettings.h"
#include "core/ConditionOrder.h"
#include "core/SystemData.h"
#include "shell/SoakDriver.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/ConditionOrderHandler.h"

namespace {

namespace fs = std::filesystem;

// The store gets the condition-order engine, as the terminal's does: set before the core makes
// it, taken away after it is gone.
struct CEngineFirst {
    CEngineFirst() { CSystemData::SetConditionEngineFactory(&CConditionOrderHandler::Make); }
    ~CEngineFirst() { CSystemData::SetConditionEngineFactory(nullptr); }
};

// The time of the last line of a record file (its first column), 0 before the first.
long long LastMs(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != 'm') last = line;
    return last.empty() ? 0 : std::atoll(last.c_str());
}

class SoakDriverGui : public CEngineFirst, public ::testing::Test {
  protected:
    SoakDriverGui() : m_Core(frametest::TradeBookWithRebar(0, 3500), true) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
    }
    ~SoakDriverGui() override { delete m_pFrame; }

    // Parked orders filed and still waiting, and those released.
    std::pair<int, int> Parked() {
        std::pair<int, int> counts;
        std::lock_guard lock(m_Core.m_Store->m_ConditionOrderLock);
        for (const auto& order : m_Core.m_Store->m_ConditionOrders)
            ++(order->OrderStatus == CONDITION_STATUS_WAITING ? counts.first : counts.second);
        return counts;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

}  // namespace

// Quotes stop both at a close and when the front falls silent in an open market: only the
// close the front tells is a time to park an order for the next open.
TEST_F(SoakDriverGui, ParksItsOrderOnTheCloseTheFrontTellsNotOnASilence) {
    ASSERT_TRUE(m_Core.Login());
    m_pFrame = CreateTerminalFrame(m_Hooks);
    ASSERT_NE(m_pFrame, nullptr);
    m_pFrame->resize(1280, 800);
    m_pFrame->show();
    const fs::path record = m_Core.m_Folder.Path() / "soak";
    ::setenv("QX_SOAK", record.c_str(), 1);
    StartSoakDriver(m_pFrame);

    ASSERT_TRUE(m_Core.m_TradeFront.SetContractState("rb2705", '2'));
    QTimer quotes;
    QObject::connect(&quotes, &QTimer::timeout,
                     [this] { m_Core.PushQuote("rb2705", 3500, 5, 3501, 5); });
    quotes.start(50);
    ASSERT_TRUE(
        ProcessUntil([&] { return LastMs(record / "quotes.tsv") > 0; }, std::chrono::seconds(60)));

    // As when the front falls silent in an open market: the quotes stop, the state stays trading.
    quotes.stop();
    const long long silent = LastMs(record / "quotes.tsv");
    ASSERT_TRUE(ProcessUntil([&] { return LastMs(record / "samples.tsv") > silent + 3000; },
                             std::chrono::seconds(60)));
    EXPECT_EQ(Parked(), std::make_pair(0, 0)) << "parked while the market was open";

    // The close told: the order is filed, and released by the next open.
    ASSERT_TRUE(m_Core.m_TradeFront.SetContractState("rb2705", '6'));
    ASSERT_TRUE(ProcessUntil([&] { return Parked().first == 1; }, std::chrono::seconds(60)));
    ASSERT_TRUE(m_Core.m_TradeFront.SetContractState("rb2705", '2'));
    EXPECT_TRUE(
        ProcessUntil([&] { return Parked() == std::make_pair(0, 1); }, std::chrono::seconds(60)));
}
