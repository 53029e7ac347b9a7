// The day's stop-profit order file in the terminal's frame: read at the trade login, on disk
// after a change while the frame runs, written at the close.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/FreshSettings.h"
#include "client/qxTrader/core/LoggedInCore.h"
#include "client/qxTrader/strategy/StopProfitRecords.h"
#include "client/qxTrader/ui/UiTestSupport.h"
#include "core/SystemData.h"
#include "shell/MainFrm.h"
#include "shell/TerminalWindows.h"
#include "shell/qxTrader.h"
#include "strategy/StopProfitOrderFile.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "customize/";

std::shared_ptr<TStopProfitOrder> Order(std::uint32_t id) { return stopprofittest::LongOrder(id, "cu2702", 50000); }

class StopProfitFrameGui : public ::testing::Test {
  protected:
    StopProfitFrameGui() : m_Core(frametest::TradeBook(), false) {
        qxtest::UseFreshSettingsIn(m_Core.m_Folder.Path());
        fs::create_directories(kFolder);
        g_nNextStopProfitOrderID = 0;
    }
    ~StopProfitFrameGui() override { delete m_pFrame; }

    // The OrderIDs of today's file, as a restarted terminal reads them.
    std::vector<std::uint32_t> OnDisk() {
        std::vector<std::uint32_t> ids;
        const std::string path = StopProfitOrderPath(kFolder, "T001", m_Core.m_Store->TradingDay);
        if (!fs::exists(path)) return ids;
        CSystemData reader;
        reader.AddFutureInstrument(std::make_shared<CTqxInstrumentField>(*m_Core.m_Store->GetInstrument("cu2702")));
        LoadStopProfitOrders(reader, path);
        for (const auto& o : reader.GetStopProfitOrders()) ids.push_back(o->OrderID);
        return ids;
    }

    TTestAppGuard m_App;
    frametest::CLoggedInCore m_Core;
    TAppHooks m_Hooks;
    QMainWindow* m_pFrame = nullptr;
};

}  // namespace

TEST_F(StopProfitFrameGui, TheTradeLoginReadsTheDaysOrdersAndTheFrameKeepsThemOnDisk) {
    ASSERT_TRUE(m_Core.Login());
    {
        // Yesterday's run left order 7 in today's file.
        CSystemData writer;
        ASSERT_EQ(writer.AddStopProfitOrder(Order(7)), 0);
        ASSERT_EQ(SaveStopProfitOrders(writer, kFolder, "T001", m_Core.m_Store->TradingDay), 0);
    }
    m_pFrame = CreateTerminalFrame(m_Hooks);
    auto* frame = dynamic_cast<CMainFrame*>(m_pFrame);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(m_Core.m_Store->FindStopProfitOrder(7), nullptr);
    EXPECT_EQ(g_nNextStopProfitOrderID.load(), 8U);

    ASSERT_EQ(m_Core.m_Store->AddStopProfitOrder(Order(8)), 0);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return OnDisk() == std::vector<std::uint32_t>{7, 8}; }));

    ASSERT_EQ(m_Core.m_Store->DeleteStopProfitOrder(7), 0);
    frame->SetQuestion([](const QString&, const QString&) { return true; });
    ASSERT_TRUE(frame->close());
    // Written at the close, within the second the running keeper would have waited.
    EXPECT_EQ(OnDisk(), std::vector<std::uint32_t>{8});
}
