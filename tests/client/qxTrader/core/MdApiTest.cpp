// The quote wrapper against the test front on loopback: the quote login in each multicast
// mode, subscriptions through the store, quotes into the snapshots, and the re-login with
// re-subscription after the front drops the connection.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoreDoubles.h"
#include "FrontBook.h"
#include "TestFront.h"
#include "common/WaitUntil.h"
#include "common/WorkFolder.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/MdApi.h"
#include "core/SystemData.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"

namespace {

using coretest::Set;

CBook Book() {
    CBook book = coretest::OneTraderBook("Q001");
    book.m_Contracts[0].m_Record.Tick = 10;
    return book;
}

class MdApiIntegration : public ::testing::Test {
  protected:
    MdApiIntegration() : m_Front(Book()) {
        m_Owner.SetApis(std::make_unique<CTradeApiDouble>(),
                        std::make_unique<CMdApi>(m_Folder.Path().string()));
        m_Quotes = static_cast<CMdApi*>(g_pQuoteApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->BrokerID, "M01");
        Set(m_Store->QuoteUserID, "Q001");
        Set(m_Store->QuotePassword, "secret");
        auto cu = std::make_shared<CTqxInstrumentField>();
        Set(cu->InstrumentID, "cu2702");
        Set(cu->ExchangeID, "3");
        cu->PriceTick = 10;
        m_Store->AddFutureInstrument(cu);
    }
    ~MdApiIntegration() override { m_Owner.Teardown(); }

    // Connects and logs the quote account in; true when the login answer is a success.
    bool Login(std::uint8_t multicastType) {
        if (!m_Front.Start(0)) return false;
        TServerInfo server;
        server.MultiCastType = multicastType;
        server.MultiCastServer = "239.255.0.1:0";
        server.MarketData = {"no-colon", "127.0.0.1:" + std::to_string(m_Front.GetPort())};
        if (m_Quotes->Init(&server, false, m_Store) != 0) return false;
        if (!WaitMessage(m_Quotes->ConnectRequestID(), "连接行情前置成功")) return false;
        CTqxReqUserLoginField login{};
        Set(login.BrokerID, "M01");
        Set(login.UserID, "Q001");
        Set(login.Password, "secret");
        const int id = m_Store->NextRequestID();
        if (m_Quotes->ReqTraderLogin(&login, id) != 0) return false;
        return WaitMessage(id, "登录行情前置成功");
    }
    int MessageCount(int requestID, const char* text) {
        int count = 0;
        std::lock_guard<std::mutex> lock(m_Store->m_MsgLock);
        for (const auto& [index, msg] : m_Store->m_MsgByIndex) {
            if (msg->RequestID == requestID && std::strcmp(msg->Text, text) == 0) ++count;
        }
        return count;
    }
    bool WaitMessage(int requestID, const char* text, int count = 1) {
        return qxtest::WaitUntil([&] { return MessageCount(requestID, text) >= count; });
    }
    double Last() {
        CTqxDepthMarketDataField s{};
        return m_Store->ReadDepthMarketData("cu2702", s) ? s.LastPrice : 0;
    }

    qxtest::CWorkFolder m_Folder{"core_mdapi"};  // first made, last gone
    CTestFront m_Front;
    CCoreOwner m_Owner;
    CMdApi* m_Quotes;
    CSystemData* m_Store;
};

TEST_F(MdApiIntegration, TheQuoteAccountLogsInOverTcpInEveryMode) {
    // 255: no multicast source; 0: multicast quotes for every exchange; 1 and 2: the express
    // feed for the multicast exchanges, which the store knows from its making on.
    const struct {
        std::uint8_t Type;
        std::size_t Sources;
        bool ShfeExpress;
    } cases[] = {{255, 0, false}, {0, 8, false}, {1, 8, true}, {2, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.Type});
        m_Front.Stop();
        ASSERT_TRUE(Login(c.Type));
        EXPECT_EQ(m_Store->m_QuoteSources.size(), c.Sources);
        if (c.Sources > 0) EXPECT_EQ(m_Store->m_QuoteSources.at('3'), c.ShfeExpress);
        m_Quotes->Release();
    }
}

TEST_F(MdApiIntegration, NoUsableFrontIsRefused) {
    TServerInfo server;
    server.MarketData = {"no-colon"};
    EXPECT_EQ(m_Quotes->Init(&server, false, m_Store), -1);
}

TEST_F(MdApiIntegration, SubscribedQuotesFlowAndComeBackAfterAReconnect) {
    ASSERT_TRUE(Login(255));
    ASSERT_TRUE(WaitMessage(-1, "发送就绪指令到行情前置成功"));
    // The front sends quotes to a session only once it has taken its Ready.
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqReady, 1));
    ASSERT_EQ(m_Store->SubscribeQuote("cu2702"), 0);
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 1);
    m_Front.SetPrice("cu2702", 50100);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Last() == 50100; }));

    m_Front.CloseConnections();
    ASSERT_TRUE(WaitMessage(-3, "重新发送登录行情前置请求成功"));
    ASSERT_TRUE(WaitMessage(-5, "重新订阅合约行情成功"));
    ASSERT_TRUE(WaitMessage(-1, "发送就绪指令到行情前置成功", 2));
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqReady, 2));
    EXPECT_EQ(m_Quotes->ReconnectCount(), 1);
    m_Front.SetPrice("cu2702", 50200);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Last() == 50200; }));
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 1);
}

TEST_F(MdApiIntegration, ARefusedQuoteLoginSendsNoReady) {
    ASSERT_TRUE(m_Front.Start(0));
    TServerInfo server;
    server.MarketData = {"127.0.0.1:" + std::to_string(m_Front.GetPort())};
    ASSERT_EQ(m_Quotes->Init(&server, false, m_Store), 0);
    ASSERT_TRUE(WaitMessage(m_Quotes->ConnectRequestID(), "连接行情前置成功"));
    CTqxReqUserLoginField login{};
    Set(login.BrokerID, "M01");
    Set(login.UserID, "Q001");
    Set(login.Password, "wrong");
    const int id = m_Store->NextRequestID();
    ASSERT_EQ(m_Quotes->ReqTraderLogin(&login, id), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_Store->GetMsgInfoByRequestID(id) != nullptr; }));
    EXPECT_EQ(m_Store->GetMsgInfoByRequestID(id)->Level, MSG_LEVEL_ERROR);
    EXPECT_EQ(m_Store->GetMsgInfoByRequestID(id)->ErrorID, 1002);
    EXPECT_EQ(MessageCount(-1, "发送就绪指令到行情前置成功"), 0);
}

// A fill that opens a position while the terminal closes subscribes from the position book's
// thread while the UI thread releases the library: the subscription must never reach the
// freed library object, and one after the release is refused.
TEST_F(MdApiIntegration, ASubscriptionRacingTheReleaseNeverReachesTheFreedLibrary) {
    ASSERT_TRUE(Login(255));
    std::atomic<int> sent{0};
    std::atomic<bool> released{false};
    int afterRelease = 0;
    char* idAfterRelease = nullptr;
    std::thread subscriber([&] {
        char id[] = "cu2702";
        const char flag = '1';
        while (!released.load()) {
            char* ids[1] = {id};
            m_Quotes->SubQuot(ids, 1, &flag);
            sent.fetch_add(1);
        }
        char* ids[1] = {id};
        afterRelease = m_Quotes->SubQuot(ids, 1, &flag);
        idAfterRelease = ids[0];
    });
    ASSERT_TRUE(qxtest::WaitUntil([&] { return sent.load() >= 20; }));
    m_Quotes->Release();
    released = true;
    subscriber.join();
    EXPECT_FALSE(m_Quotes->HasApi());
    EXPECT_EQ(afterRelease, -1);
    EXPECT_EQ(idAfterRelease, nullptr);  // did not go out
}

// Windows and engines hold their quotes under their own keys; an instrument goes back to the
// front only when its last holder lets it go, and never while a subscription without a holder
// (a position, an engine) still stands.
TEST_F(MdApiIntegration, AnInstrumentIsUnsubscribedWhenItsLastHolderLetsItGo) {
    ASSERT_TRUE(Login(255));
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqReady, 1));
    for (const char* id : {"m2705", "marker1", "marker2"}) {
        auto instrument = std::make_shared<CTqxInstrumentField>();
        Set(instrument->InstrumentID, id);
        Set(instrument->ExchangeID, "1");
        m_Store->AddFutureInstrument(instrument);
    }
    const auto unsubscribed = [&] {
        std::vector<std::string> ids;
        for (const TReceivedPackage& p : m_Front.GetReceived()) {
            CFldMBLQuotReq req;
            if (p.Tid() == TID_ReqUnSubQuot && p.GetField(req)) ids.emplace_back(req.m_Record.StartContractID);
        }
        return ids;
    };
    // Requests are handled in order: once a later subscription is handled, an earlier
    // unsubscription would have been received.
    std::size_t subscriptions = 0;
    const auto settle = [&](const char* marker) {
        ASSERT_EQ(m_Store->SubscribeQuote(marker), 0);
        ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, ++subscriptions));
    };
    const int boardA = 0, boardB = 0;
    ASSERT_EQ(m_Store->SetQuoteHolding(&boardA, {"cu2702", "m2705"}), 0);
    ASSERT_EQ(m_Store->SetQuoteHolding(&boardB, {"cu2702", "cu2702"}), 0);  // listed twice: held once
    subscriptions = 2;
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, subscriptions));
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 2);

    // A holder dropping one instrument; letting go twice takes nothing from the others.
    ASSERT_EQ(m_Store->SetQuoteHolding(&boardA, {"cu2702"}), 0);
    m_Store->ReleaseQuoteHolding(&boardB);
    m_Store->ReleaseQuoteHolding(&boardB);
    ASSERT_EQ(m_Store->SubscribeQuote("cu2702"), 0);  // without a holder, as a position's
    settle("marker1");
    EXPECT_EQ(unsubscribed(), std::vector<std::string>{"m2705"});
    EXPECT_EQ(m_Store->GetSubscriptionCount("m2705"), -1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 2);

    // The last holder goes; the position still needs cu2702.
    m_Store->ReleaseQuoteHolding(&boardA);
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2702"), 1);
    // A new holder of m2705 subscribes it again at the front.
    ASSERT_EQ(m_Store->SetQuoteHolding(&boardB, {"m2705"}), 0);
    ASSERT_TRUE(m_Front.WaitForHandled(TID_ReqSubQuot, ++subscriptions));
    EXPECT_EQ(unsubscribed(), std::vector<std::string>{"m2705"});
    m_Store->ReleaseQuoteHolding(&boardB);
    settle("marker2");
    EXPECT_EQ(unsubscribed(), (std::vector<std::string>{"m2705", "m2705"}));
}

}  // namespace
