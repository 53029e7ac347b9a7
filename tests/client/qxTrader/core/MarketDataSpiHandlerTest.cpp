#include <gtest/gtest.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/MarketDataSpiHandler.h"
#include "core/QuoteSnapshot.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bound of every wait: far beyond what a loaded machine needs, short enough that a hang
// shows as a failure.
constexpr auto kPatience = 60s;

constexpr int kInstruments = 5000;
constexpr int kBurst = 100000;

std::string InstrumentName(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "I%05d", k);
    return id;
}

// Every member a consumer checks is derived from v, so a copy that mixes two quotes shows.
void FillQuote(CKTQuot& q, const char* contract, int v) {
    const double p = v;
    CopyFixedString<80>(q.ContractID, contract);
    q.ExchangID = '3';
    q.LastPrice = p;
    q.BidPrice1 = p - 1;
    q.BidPrice2 = p - 2;
    q.BidPrice3 = p - 3;
    q.BidPrice4 = p - 4;
    q.BidPrice5 = p - 5;
    q.AskPrice1 = p + 1;
    q.AskPrice2 = p + 2;
    q.AskPrice3 = p + 3;
    q.AskPrice4 = p + 4;
    q.AskPrice5 = p + 5;
    q.MatchTotQty = v;
    q.BidQty1 = v;
    q.AskQty5 = v;
    q.Turnover = p * 10;
    q.OpenInterest = v;
    q.AvgPrice = p;
    char time[16];
    std::snprintf(time, sizeof time, "%08d", v % 100000000);
    CopyFixedString<8>(q.GenTime, time);
}

bool IsWhole(const CTqxDepthMarketDataField& s) {
    const double p = s.LastPrice;
    const int v = static_cast<int>(p);
    char time[16];
    std::snprintf(time, sizeof time, "%08d", v % 100000000);
    return s.BidPrice1 == p - 1 && s.BidPrice2 == p - 2 && s.BidPrice3 == p - 3 &&
           s.BidPrice4 == p - 4 && s.BidPrice5 == p - 5 && s.AskPrice1 == p + 1 &&
           s.AskPrice2 == p + 2 && s.AskPrice3 == p + 3 && s.AskPrice4 == p + 4 &&
           s.AskPrice5 == p + 5 && s.Volume == v && s.BidVolume1 == v && s.AskVolume5 == v &&
           s.Turnover == p * 10 && s.OpenInterest == p && s.AveragePrice == p &&
           std::strcmp(s.UpdateTime, time) == 0;
}

// Keeps its last view of every instrument; optionally holds its thread at a gate on the first
// instrument quote until the test opens it, or spins a little on every call.
class CViewRecorder : public CMarketDataSpiHandler {
  public:
    explicit CViewRecorder(bool gated = false, int spin = 0)
        : m_Last(kInstruments, -1), m_Gated(gated), m_Spin(spin) {}
    ~CViewRecorder() override { Stop(); }

    void OnMarketData(CTqxDepthMarketDataField* quote) override {
        m_Calls.fetch_add(1);
        if (!IsWhole(*quote)) m_Torn.fetch_add(1);
        if (m_Thread == std::thread::id()) m_Thread = std::this_thread::get_id();
        if (m_Thread != std::this_thread::get_id()) m_OtherThread.store(true);
        volatile int sink = 0;
        for (int i = 0; i < m_Spin; ++i) sink = sink + i;
        if (quote->InstrumentID[0] == 'I') {
            m_InstrumentCalls.fetch_add(1);
            if (m_Gated) {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Blocked = true;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return m_Open; });
            }
            m_Last[std::atoi(quote->InstrumentID + 1)] = static_cast<int>(quote->LastPrice);
            return;
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        if (std::strcmp(quote->InstrumentID, "WARM") == 0) m_Warm = true;
        if (std::strcmp(quote->InstrumentID, "END") == 0) m_End = true;
        m_Changed.notify_all();
    }

    bool Warm() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Warm;
    }
    bool WaitForBlocked() {
        return WaitFor([this] { return m_Blocked; });
    }
    bool WaitForEnd() {
        return WaitFor([this] { return m_End; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }
    // Only after WaitForEnd or Stop.
    const std::vector<int>& Last() const { return m_Last; }
    long Calls() const { return m_Calls.load(); }
    long InstrumentCalls() const { return m_InstrumentCalls.load(); }
    long Torn() const { return m_Torn.load(); }
    bool CalledOnOtherThread() const { return m_OtherThread.load(); }

  private:
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, kPatience, predicate);
    }

    std::vector<int> m_Last;  // subscriber thread; read by the test after the end
    const bool m_Gated;
    const int m_Spin;
    std::atomic<long> m_Calls{0};
    std::atomic<long> m_InstrumentCalls{0};  // of the "I..." instruments
    std::atomic<long> m_Torn{0};
    std::thread::id m_Thread;  // subscriber thread only
    std::atomic<bool> m_OtherThread{false};
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Warm = false;
    bool m_End = false;
    bool m_Blocked = false;
    bool m_Open = false;
};

class MarketDataSpiHandlerTest : public ::testing::Test {
  protected:
    MarketDataSpiHandlerTest() {
        m_Owner = std::make_unique<CCoreOwner>();
        m_Store = m_Owner->CreateStore();
    }

    void Publish(const char* contract, int v) {
        CKTQuot q;
        FillQuote(q, contract, v);
        m_Store->OnQuot(&q);
    }

    // Publishes until every consumer has seen one, so that the counts below start after
    // whatever a consumer's start-up took in.
    void WarmUp(const std::vector<CViewRecorder*>& consumers) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            bool all = true;
            for (CViewRecorder* c : consumers) all = all && c->Warm();
            if (all) return;
            ASSERT_LT(Clock::now(), deadline) << "a consumer never connected";
            Publish("WARM", 1);
            std::this_thread::yield();
        }
    }

    // The burst: every other quote goes to one hot instrument, rewritten while consumers read
    // it; the rest walk the other instruments. Returns each instrument's last value.
    std::vector<int> Burst() {
        std::vector<int> last(kInstruments, -1);
        for (int i = 0; i < kBurst; ++i) {
            const int k = i % 2 == 0 ? 0 : 1 + (i / 2) % (kInstruments - 1);
            Publish(m_Names[k].c_str(), i + 1);
            last[k] = i + 1;
        }
        Publish("END", 1);
        return last;
    }

    std::unique_ptr<CCoreOwner> m_Owner;
    CSystemData* m_Store;
    std::vector<std::string> m_Names = [] {
        std::vector<std::string> names;
        for (int k = 0; k < kInstruments; ++k) names.push_back(InstrumentName(k));
        return names;
    }();
};

TEST_F(MarketDataSpiHandlerTest, FourConsumersEachSeeEveryInstrumentsLastQuoteWhole) {
    std::vector<std::unique_ptr<CViewRecorder>> consumers;
    std::vector<CViewRecorder*> all;
    for (int i = 0; i < 4; ++i) {
        consumers.push_back(std::make_unique<CViewRecorder>());
        all.push_back(consumers.back().get());
        ASSERT_EQ(consumers.back()->Start(), 0);
    }
    WarmUp(all);
    const std::vector<int> last = Burst();
    for (std::size_t i = 0; i < consumers.size(); ++i) {
        SCOPED_TRACE("consumer " + std::to_string(i));
        ASSERT_TRUE(consumers[i]->WaitForEnd());
        EXPECT_EQ(consumers[i]->Torn(), 0);
        EXPECT_EQ(consumers[i]->Last(), last);
        EXPECT_FALSE(consumers[i]->CalledOnOtherThread());
    }
}

TEST_F(MarketDataSpiHandlerTest, TheFirstQuoteAfterStartReachesTheConsumer) {
    // A board starts its consumer and then reads the store: a quote in between must not be
    // lost while the subscriber thread is still starting.
    CViewRecorder consumer;
    ASSERT_EQ(consumer.Start(), 0);
    Publish("END", 1);
    EXPECT_TRUE(consumer.WaitForEnd());
}

TEST_F(MarketDataSpiHandlerTest, ASlowConsumerStillGetsEveryInstrumentsLastQuote) {
    CViewRecorder slow(/*gated=*/true);
    ASSERT_EQ(slow.Start(), 0);
    WarmUp({&slow});
    Publish(m_Names[1].c_str(), 0);
    ASSERT_TRUE(slow.WaitForBlocked());
    // A hundred times the messages a default queue holds arrive while it is held.
    const std::vector<int> last = Burst();
    slow.Open();
    ASSERT_TRUE(slow.WaitForEnd());
    EXPECT_EQ(slow.Torn(), 0);
    EXPECT_EQ(slow.Last(), last);
}

// A consumer stuck in one call while 200,000 quotes of 10 instruments arrive holds at most one
// hand-over per instrument (its memory does not grow with the quotes), and once it goes on it
// sees each instrument's last quote.
TEST_F(MarketDataSpiHandlerTest, AStuckConsumerHoldsOneHandOverPerInstrument) {
    CViewRecorder stuck(/*gated=*/true);
    ASSERT_EQ(stuck.Start(), 0);
    WarmUp({&stuck});
    Publish(m_Names[1].c_str(), 0);
    ASSERT_TRUE(stuck.WaitForBlocked());
    const long before = stuck.InstrumentCalls();
    std::vector<int> last(kInstruments, -1);
    last[1] = 0;
    for (int i = 0; i < 200000; ++i) {
        const int k = i % 10;
        Publish(m_Names[k].c_str(), i + 1);
        last[k] = i + 1;
    }
    Publish("END", 1);
    stuck.Open();
    ASSERT_TRUE(stuck.WaitForEnd());
    EXPECT_LE(stuck.InstrumentCalls() - before, 10);
    EXPECT_EQ(stuck.Torn(), 0);
    EXPECT_EQ(stuck.Last(), last);
}

TEST_F(MarketDataSpiHandlerTest, EveryConsumerGetsEachQuoteOnceOnItsOwnThread) {
    CViewRecorder first, second;
    ASSERT_EQ(first.Start(), 0);
    ASSERT_EQ(first.Start(), 0);  // no second thread
    ASSERT_EQ(second.Start(), 0);
    WarmUp({&first, &second});
    const long before[2] = {first.Calls(), second.Calls()};
    Publish(m_Names[7].c_str(), 70);
    Publish("END", 1);
    ASSERT_TRUE(first.WaitForEnd());
    ASSERT_TRUE(second.WaitForEnd());
    first.Stop();
    second.Stop();
    // Warm-up messages may still have been queued when the warm-up ended; the later two come
    // after them, once each.
    EXPECT_GE(first.Calls() - before[0], 2);
    EXPECT_EQ(first.Last()[7], 70);
    EXPECT_EQ(second.Last()[7], 70);
    EXPECT_FALSE(first.CalledOnOtherThread());
    EXPECT_FALSE(second.CalledOnOtherThread());
}

TEST_F(MarketDataSpiHandlerTest, TheStopMessageEndsEverySubscriber) {
    CViewRecorder first, second;
    first.Start();
    second.Start();
    WarmUp({&first, &second});
    ASSERT_EQ(m_Store->StopMarketData(), 0);
    const auto deadline = Clock::now() + kPatience;
    while (first.IsRunning() || second.IsRunning()) {
        ASSERT_LT(Clock::now(), deadline);
        std::this_thread::yield();
    }
    // A consumer started after the stop receives nothing, and still stops.
    CViewRecorder late;
    ASSERT_EQ(late.Start(), 0);
    Publish(m_Names[1].c_str(), 5);
    late.Stop();
    EXPECT_FALSE(late.IsRunning());
    EXPECT_EQ(late.Calls(), 0);
}

TEST_F(MarketDataSpiHandlerTest, StopEndsASubscriberThatNeverGetsTheStopMessage) {
    struct TCase {
        const char* what;
        bool busy;  // held inside OnMarketData when stopped
    };
    for (const TCase c :
         {TCase{"idle, waiting for a message", false}, TCase{"busy in a call", true}}) {
        SCOPED_TRACE(c.what);
        auto consumer = std::make_unique<CViewRecorder>(c.busy);
        ASSERT_EQ(consumer->Start(), 0);
        WarmUp({consumer.get()});
        if (c.busy) {
            Publish(m_Names[1].c_str(), 1);
            ASSERT_TRUE(consumer->WaitForBlocked());
            for (int i = 0; i < 1000; ++i) Publish(m_Names[2].c_str(), i);
            std::thread opener([&consumer] { consumer->Open(); });
            consumer->Stop();
            opener.join();
        } else {
            consumer->Stop();
        }
        EXPECT_FALSE(consumer->IsRunning());
        const long calls = consumer->Calls();
        Publish(m_Names[3].c_str(), 3);
        EXPECT_EQ(consumer->Calls(), calls);  // nothing after Stop returned
        consumer.reset();                     // a second stop in the destructor does nothing
    }
}

TEST_F(MarketDataSpiHandlerTest, TeardownStopsBusyConsumersBeforeTheStoreIsFreed) {
    std::vector<std::unique_ptr<CViewRecorder>> consumers;
    std::vector<CViewRecorder*> all;
    for (int i = 0; i < 3; ++i) {
        consumers.push_back(std::make_unique<CViewRecorder>(false, /*spin=*/20000));
        all.push_back(consumers.back().get());
        consumers.back()->Start();
    }
    WarmUp(all);
    for (int i = 0; i < 20000; ++i) Publish(m_Names[i % kInstruments].c_str(), i + 1);
    // Each consumer is still working through its backlog of snapshots of the store.
    m_Owner.reset();
    EXPECT_EQ(g_pSystemData, nullptr);
    EXPECT_EQ(g_pZmqContext, nullptr);
    for (auto& consumer : consumers) {
        EXPECT_FALSE(consumer->IsRunning());
        EXPECT_EQ(consumer->Torn(), 0);
    }
}

// Messages that do not carry one pointer are refused; the subscriber reads on.
TEST(MarketDataSpiHandlerMessageTest, AMessageOfAnyOtherSizeIsRefused) {
    CCoreOwner owner;  // the context only
    void* publisher = zmq_socket(g_pZmqContext, ZMQ_PUB);
    ASSERT_EQ(zmq_bind(publisher, kMarketDataEndpoint), 0);
    CQuoteSnapshot warm, quote, end;
    const struct {
        CQuoteSnapshot* snapshot;
        const char* id;
    } records[] = {{&warm, "WARM"}, {&quote, "I00004"}, {&end, "END"}};
    for (const auto& r : records) {
        CKTQuot q;
        FillQuote(q, r.id, 4);
        CopyFixedString<80>(r.snapshot->Work().InstrumentID, r.id);
        r.snapshot->Work().LastPrice = 4;
        r.snapshot->Publish();
    }
    auto send = [publisher](const void* bytes, std::size_t size) {
        ASSERT_EQ(zmq_send(publisher, bytes, size, 0), static_cast<int>(size));
    };
    // A message to every subscriber: topic 0, then the bytes.
    auto sendToAll = [&send](const void* bytes, std::size_t size) {
        unsigned char message[64]{};
        std::memcpy(message + sizeof(std::uint32_t), bytes, size);
        send(message, sizeof(std::uint32_t) + size);
    };
    auto sendRecord = [&sendToAll](CQuoteSnapshot& s) {
        CTqxDepthMarketDataField* record = s.Record();
        sendToAll(&record, sizeof record);
    };

    CViewRecorder consumer;
    ASSERT_EQ(consumer.Start(), 0);
    const auto deadline = Clock::now() + kPatience;
    while (!consumer.Warm()) {
        ASSERT_LT(Clock::now(), deadline);
        sendRecord(warm);
        std::this_thread::yield();
    }
    // The low half of a pointer, as a 4-byte message would carry it, a pointer with a
    // trailing byte, the topic alone and a bare pointer without its topic.
    CTqxDepthMarketDataField* record = quote.Record();
    std::uint32_t half;
    std::memcpy(&half, &record, sizeof half);
    sendToAll(&half, sizeof half);
    unsigned char longer[sizeof(void*) + 1]{};
    std::memcpy(longer, &record, sizeof record);
    sendToAll(longer, sizeof longer);
    sendToAll("", 0);
    unsigned char bare[sizeof(void*)]{};  // its low half is the topic, the rest too short
    send(bare, sizeof bare);
    sendRecord(end);
    ASSERT_TRUE(consumer.WaitForEnd());
    EXPECT_EQ(consumer.Last()[4], -1);  // the quote of the refused messages never arrived
    EXPECT_TRUE(consumer.IsRunning());

    const void* stop = nullptr;
    sendToAll(&stop, sizeof stop);
    while (consumer.IsRunning()) {
        ASSERT_LT(Clock::now(), deadline);
        std::this_thread::yield();
    }
    int linger = 0;
    zmq_setsockopt(publisher, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(publisher);
}

}  // namespace
