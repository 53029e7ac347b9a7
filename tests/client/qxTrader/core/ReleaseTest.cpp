// Closing while the libraries try fronts that never answer: each wrapper's Release ends
// the attempt in its handshake at once instead of waiting out each front's time-out on
// the closing (UI) thread.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "common/SilentFront.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "core/TraderApi.h"

namespace {

using qxtest::CFullListener;

// Far beyond a release that ends its attempt at once, well short of three fronts'
// time-outs: it only keeps a hanging close from hanging the run.
constexpr auto kHangGuard = std::chrono::seconds(10);

struct TReleaseCase {
    const char* m_Name;
    // Starts the wrapper on the fronts; 0 when started.
    int (*m_Init)(CSystemData* store, const std::set<std::string>& fronts);
    int (*m_Release)();
};

void PrintTo(const TReleaseCase& c, std::ostream* os) { *os << c.m_Name; }

const TReleaseCase kCases[] = {
    {"TraderApi",
     [](CSystemData* store, const std::set<std::string>& fronts) {
         return static_cast<CTraderApi*>(g_pTradeApi)->Init(fronts, false, store);
     },
     [] { return g_pTradeApi->Release(); }},
    {"MdApi",
     [](CSystemData* store, const std::set<std::string>& fronts) {
         TServerInfo server;
         server.MultiCastType = static_cast<std::uint8_t>(-1);
         server.MarketData = fronts;
         return static_cast<CMdApi*>(g_pQuoteApi)->Init(&server, false, store);
     },
     [] { return g_pQuoteApi->Release(); }},
};

class ReleaseIntegration : public ::testing::TestWithParam<TReleaseCase> {};

TEST_P(ReleaseIntegration, ReleaseWithThreeSilentFrontsEndsThePendingConnect) {
    qxtest::CWorkFolder folder("release_test");
    CFullListener silent[3];
    std::set<int> ports;
    std::set<std::string> fronts;
    for (const CFullListener& f : silent) {
        ASSERT_TRUE(f.IsFull());
        ports.insert(f.GetPort());
        fronts.insert("127.0.0.1:" + std::to_string(f.GetPort()));
    }
    CCoreOwner owner;
    owner.SetApis(std::make_unique<CTraderApi>(CTraderApi::TerminalFactory(), folder.Path()),
                  std::make_unique<CMdApi>(folder.Path()));
    CSystemData* store = owner.CreateStore();
    ASSERT_EQ(0, GetParam().m_Init(store, fronts));

    auto handshakes = [&] {
        std::size_t n = 0;
        for (int port : ports) n += qxtest::HandshakesTo(port).size();
        return n;
    };
    ASSERT_TRUE(qxtest::WaitUntil([&] { return handshakes() > 0; }))
        << "no connect attempt in its handshake";
    auto released = std::async(std::launch::async, [&] { return GetParam().m_Release(); });
    ASSERT_EQ(std::future_status::ready, released.wait_for(kHangGuard)) << "Release hangs";
    EXPECT_EQ(0, released.get());
    EXPECT_EQ(0u, handshakes()) << "a connect is still pending after Release";
    owner.Teardown();
}

INSTANTIATE_TEST_SUITE_P(, ReleaseIntegration, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.m_Name); });

}  // namespace
