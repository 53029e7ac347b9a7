/*
 * Feeds quotes into a store that has a recording double in place of the quote library, then checks
 * what the store keeps, hands on and subscribes. A quote goes through OnQuot or OnQuotIncrement
 * into one snapshot per instrument, and for instruments of interest the address of that snapshot
 * also goes to the trade-data and condition queues. Subscriptions take the other direction: the
 * store counts them per instrument and passes only the needed ids to the double, which records
 * them as batches. A count of -1 means the id was never filed, and 0 that it is filed but not
 * subscribed. Instruments have to be added first where a test expects a subscription to go out.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CoreDoubles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/QuoteSnapshot.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

using namespace std::chrono_literals;

template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    // The limit is one less than the array, which keeps its last byte out of the text.
    CopyFixedString<N - 1>(field, text);
}

// Most prices follow from the last price, so that each field can be told from its neighbours: 1000
// gives bid 999, ask 1001 and fifth bid 995. Settlement, open, volume and average are fixed and do
// not move with it.
CKTQuot Quote(const char* contract, double last) {
    CKTQuot q;
    q.ExchangID = '3';
    Set(q.ContractID, contract);
    Set(q.TradeDate, "20240102");
    Set(q.GenTime, "09:30:01");
    q.LastPrice = last;
    q.BidPrice1 = last - 1;
    q.AskPrice1 = last + 1;
    q.BidQty1 = 10;
    q.AskQty1 = 11;
    q.BidPrice5 = last - 5;
    q.MatchTotQty = 100;
    q.OpenInterest = -1;  // read as unsigned
    q.LastClearPrice = 990;
    q.OpenPrice = 995;
    q.HighPrice = DBL_MAX;  // absent
    q.TID = 42;
    q.AvgPrice = 998;
    return q;
}

// Records the quote items of a trade-data queue.
class CQuoteItems : public CTHandler<TTradeData> {
  public:
    // Runs on the queue's side while the test thread waits, hence the lock. Only the type and the
    // address of the record are kept, so later comparisons are about which record was handed over,
    // not about its values at that time.
    int OnTradeData(TTradeData* data) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Items.emplace_back(data->Type, data->Record);
        m_Changed.notify_all();
        return 0;
    }
    // Returns at once when enough items are already there, and false after 60 seconds without
    // them. The condition is checked under the lock, so an item that arrives before the wait is
    // not missed. More items than asked for also satisfy it, and only a comparison of the full
    // list shows them.
    bool WaitForCount(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, 60s, [&] { return m_Items.size() >= count; });
    }
    // Hands out a copy taken under the lock, so the caller can compare it while further items
    // arrive.
    std::vector<std::pair<int, void*>> Items() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Items;
    }

  private:
    // Guards m_Items, which the delivering thread fills and the test thread reads.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::pair<int, void*>> m_Items;
};

class QuoteStoreTest : public ::testing::Test {
  protected:
    QuoteStoreTest() {
        m_Owner.SetApis(nullptr, std::make_unique<CQuoteApiDouble>());
        // SetApis has made the double the global quote API, so the cast gets back the object just
        // handed over. The owner keeps it, and this pointer as well as m_Store is only borrowed.
        m_Quotes = static_cast<CQuoteApiDouble*>(g_pQuoteApi);
        m_Store = m_Owner.CreateStore();
    }

    // With the default empty name, the instrument takes its name from its first quote.
    void AddInstrument(const char* id, const char* exchange, const char* name = "") {
        auto r = std::make_shared<CTqxInstrumentField>();
        Set(r->InstrumentID, id);
        Set(r->ExchangeID, exchange);
        Set(r->InstrumentName, name);
        r->PriceTick = 1;
        ASSERT_EQ(m_Store->AddFutureInstrument(r), 0);
    }
    // Returns a copy, which later quotes do not change. A function that returns a value cannot use
    // ASSERT, so a missing snapshot is reported with its id and the test continues.
    CTqxDepthMarketDataField Snapshot(const char* id) {
        CTqxDepthMarketDataField s;
        EXPECT_TRUE(m_Store->ReadDepthMarketData(id, s)) << id;
        return s;
    }

    CCoreOwner m_Owner;
    CQuoteApiDouble* m_Quotes;
    CSystemData* m_Store;
};

TEST_F(QuoteStoreTest, AFullQuoteFillsTheSnapshot) {
    AddInstrument("cu2401", "3");
    CKTQuot q = Quote("cu2401", 1000);
    Set(q.ContractName, "ABC");
    ASSERT_EQ(m_Store->OnQuot(&q), 0);

    const CTqxDepthMarketDataField s = Snapshot("cu2401");
    EXPECT_STREQ(s.InstrumentID, "cu2401");
    // This compares addresses, not text: the snapshot points at the id inside the filed
    // instrument. A copied snapshot therefore depends on that instrument record staying alive.
    EXPECT_EQ(s.ExchangeInstID, m_Store->GetInstrument("cu2401")->InstrumentID);
    EXPECT_EQ(s.ExchangeID, '3');
    EXPECT_STREQ(s.TradingDay, "20240102");
    // The name is set to the right in a width of 30: 27 blanks and the three letters.
    EXPECT_EQ(std::string(s.InstrumentName), std::string(27, ' ') + "ABC");
    EXPECT_EQ(s.LastPrice, 1000);
    EXPECT_EQ(s.HighestPrice, 0);  // the absent mark becomes 0
    EXPECT_EQ(s.PreSettlementPrice, 990);
    // The -1 of the quote, read as an unsigned 32-bit number, is 4294967295.
    EXPECT_EQ(s.OpenInterest, 4294967295.0);
    EXPECT_EQ(s.BidPrice1, 999);
    EXPECT_EQ(s.AskVolume1, 11);
    EXPECT_EQ(s.BidPrice5, 995);
    EXPECT_EQ(s.TID, 42);
    EXPECT_EQ(s.AveragePrice, 998);
    EXPECT_STREQ(s.UpdateTime, "09:30:01");
    // The empty instrument name is taken from the first quote, cut to 20 characters.
    EXPECT_STREQ(m_Store->GetInstrument("cu2401")->InstrumentName, "ABC");
    // Asking for an unknown id gives null.
    EXPECT_EQ(m_Store->GetDepthMarketData("nope"), nullptr);
}

TEST_F(QuoteStoreTest, AnIncrementCopiesOnlyTheGroupsOfItsMask) {
    AddInstrument("cu2401", "3");
    CKTQuot first = Quote("cu2401", 1000);
    m_Store->OnQuot(&first);
    const CTqxDepthMarketDataField before = Snapshot("cu2401");

    struct TIncrementCase {
        const char* group;
        std::uint32_t mask;
        // Tells from a snapshot whether this group carries the values of the second quote.
        std::function<bool(const CTqxDepthMarketDataField&)> changed;
    };
    CKTQuot next = Quote("cu2401", 2000);
    // These fields do not follow from the last price, so they are set by hand to differ from the
    // first quote. With equal values, a group copied without its mask bit would go unnoticed.
    next.LastClearPrice = 1990;
    next.OpenPrice = 1995;
    next.MatchTotQty = 7;
    Set(next.GenTime, "10:00:00");
    next.TID = 77;
    next.BidPrice5 = 1;
    const TIncrementCase cases[] = {
        {"last price", QUOT_INC_LAST_PRICE, [](auto& s) { return s.LastPrice == 2000; }},
        {"volume", QUOT_INC_VOLUME, [](auto& s) { return s.Volume == 7; }},
        {"update time", QUOT_INC_UPDATE_TIME,
         [](auto& s) { return std::strcmp(s.UpdateTime, "10:00:00") == 0; }},
        {"bid price", QUOT_INC_BID_PRICE1, [](auto& s) { return s.BidPrice1 == 1999; }},
        {"previous values", QUOT_INC_PRE_VALUES,
         [](auto& s) { return s.PreSettlementPrice == 1990; }},
        {"day values", QUOT_INC_DAY_VALUES, [](auto& s) { return s.OpenPrice == 1995; }},
    };
    for (const TIncrementCase& c : cases) {
        SCOPED_TRACE(c.group);
        // The full quote resets the snapshot before each case. Without it the groups of earlier
        // cases would still show their new values and the count below would grow past 1.
        m_Store->OnQuot(&first);
        ASSERT_EQ(m_Store->OnQuotIncrement(&next, c.mask), 0);
        const CTqxDepthMarketDataField after = Snapshot("cu2401");
        EXPECT_TRUE(c.changed(after));
        int changedFields = 0;
        // Every group's check runs on the same result, so the sum is 1 only if the masked group
        // changed and the other five did not.
        for (const auto& other : cases) changedFields += other.changed(after) ? 1 : 0;
        EXPECT_EQ(changedFields, 1) << "other groups changed too";
        // Never touched by an increment.
        EXPECT_EQ(after.TID, before.TID);
        EXPECT_EQ(after.BidPrice5, before.BidPrice5);
        EXPECT_EQ(after.AveragePrice, before.AveragePrice);
    }
}

TEST_F(QuoteStoreTest, AQuoteOfAnUnknownInstrumentIsKeptUnderItsOwnID) {
    CKTQuot q = Quote("zz9999", 5);
    m_Store->OnQuot(&q);
    // This is the address of the store's own record, while Snapshot copies its contents. It is
    // kept to show that the second quote reuses the same record.
    const CTqxDepthMarketDataField* record = m_Store->GetDepthMarketData("zz9999");
    ASSERT_NE(record, nullptr);
    const CTqxDepthMarketDataField s = Snapshot("zz9999");
    // With no filed instrument to point at, the exchange id is the quote's own id.
    EXPECT_STREQ(s.ExchangeInstID, "zz9999");
    EXPECT_EQ(s.LastPrice, 5);
    m_Store->OnQuot(&q);
    EXPECT_EQ(m_Store->GetDepthMarketData("zz9999"), record);  // one record per instrument
    EXPECT_EQ(m_Store->m_Snapshots.size(), 1U);
    // An id that fills its whole member without a terminator is kept as its first 80
    // characters, and its next quote finds the same snapshot.
    CKTQuot full = Quote("", 6);
    // Overwrites the whole member including its last byte, so a reader that relied on a terminator
    // would run into the next field.
    std::memset(full.ContractID, 'X', sizeof full.ContractID);
    m_Store->OnQuot(&full);
    m_Store->OnQuot(&full);
    EXPECT_EQ(m_Store->m_Snapshots.size(), 2U);
    EXPECT_EQ(Snapshot(std::string(80, 'X').c_str()).LastPrice, 6);
}

// A window takes an instrument's slot before its first quote; the quote then fills that
// snapshot, and every snapshot published carries its slot. Ids of more than 16 bytes that
// share their first 16 and enough ids to grow the table keep slots of their own.
TEST_F(QuoteStoreTest, ASlotIsFixedOnceAndThePublishedSnapshotCarriesIt) {
    AddInstrument("cu2401", "3");
    const unsigned slot = m_Store->QuoteSlot("cu2401");
    EXPECT_EQ(m_Store->QuoteSlot("cu2401"), slot);  // a second window: the same slot
    EXPECT_EQ(m_Store->GetDepthMarketData("cu2401"), nullptr);  // filed, but no quote yet
    CKTQuot q = Quote("cu2401", 1000);
    Set(q.ContractName, "ABC");
    m_Store->OnQuot(&q);
    const CTqxDepthMarketDataField* record = m_Store->GetDepthMarketData("cu2401");
    ASSERT_NE(record, nullptr);
    // The slot can be had from the published record alone, without another search by id.
    EXPECT_EQ(CQuoteSnapshot::IndexOf(record), slot);
    const CTqxDepthMarketDataField s = Snapshot("cu2401");  // made by its first quote
    EXPECT_STREQ(s.InstrumentID, "cu2401");
    EXPECT_STREQ(s.TradingDay, "20240102");
    EXPECT_EQ(std::string(s.InstrumentName), std::string(27, ' ') + "ABC");
    EXPECT_STREQ(m_Store->GetInstrument("cu2401")->InstrumentName, "ABC");

    std::vector<std::string> ids;
    // Even numbers give long ids such as LONGINSTRUMENT-ID-0, which differ only after 18
    // characters, and odd ones give short ids such as x1.
    for (int k = 0; k < 300; ++k) ids.push_back((k % 2 == 0 ? "LONGINSTRUMENT-ID-" : "x") + std::to_string(k));
    std::set<unsigned> slots{slot};
    for (const std::string& id : ids) slots.insert(m_Store->QuoteSlot(id.c_str()));
    // A set drops repeats, so 301 entries mean that the 300 ids and cu2401 all have different
    // slots.
    EXPECT_EQ(slots.size(), ids.size() + 1);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        CKTQuot each = Quote(id.c_str(), 7);
        m_Store->OnQuot(&each);
        const CTqxDepthMarketDataField* published = m_Store->GetDepthMarketData(id.c_str());
        ASSERT_NE(published, nullptr);
        // Asking again after the table has grown and the quote has arrived still gives the number
        // of the published record.
        EXPECT_EQ(CQuoteSnapshot::IndexOf(published), m_Store->QuoteSlot(id.c_str()));
        EXPECT_STREQ(Snapshot(id.c_str()).InstrumentID, id.c_str());
    }
    // One snapshot for each of the 300 ids and one for cu2401: taking a slot first and quoting
    // later did not make two.
    EXPECT_EQ(m_Store->m_Snapshots.size(), ids.size() + 1);
}

TEST_F(QuoteStoreTest, QuotesOfInterestInstrumentsGoToBothQueues) {
    AddInstrument("cu2401", "3");
    AddInstrument("ag2406", "3");
    CQuoteItems main, condition;
    ASSERT_EQ(m_Store->RegisterTradeHandler(&main, "ThreadMain"), 0);
    ASSERT_EQ(m_Store->RegisterConditionHandler(&condition), 0);
    // True means newly marked. The repeat gives false and does not cause double delivery, as the
    // item counts below show.
    EXPECT_TRUE(m_Store->AddInterestInstrument("cu2401"));
    EXPECT_FALSE(m_Store->AddInterestInstrument("cu2401"));

    // The quote without interest is sent first, so if it were queued it would stand at the front
    // of both lists and the comparison would fail.
    CKTQuot other = Quote("ag2406", 1);
    CKTQuot interest = Quote("cu2401", 2);
    m_Store->OnQuot(&other);
    m_Store->OnQuot(&interest);
    m_Store->OnQuotIncrement(&interest, QUOT_INC_LAST_PRICE);
    // Two items are due in each queue, one from the full quote and one from the increment.
    ASSERT_TRUE(main.WaitForCount(2));
    ASSERT_TRUE(condition.WaitForCount(2));
    // Both items carry the address of the one live record, so a handler reads the values current
    // when it looks, not those of the quote that queued the item.
    void* record = m_Store->GetDepthMarketData("cu2401");
    const std::vector<std::pair<int, void*>> expected{{TRADE_DATA_MARKET_DATA, record},
                                                      {TRADE_DATA_MARKET_DATA, record}};
    // The queues are stopped before the lists are compared. The handlers are locals and are
    // destroyed before the fixture's store, so no delivery may still be using them when the test
    // ends.
    m_Store->m_TradeDataQueue.Stop();
    m_Store->m_ConditionQueue.Stop();
    EXPECT_EQ(main.Items(), expected);
    EXPECT_EQ(condition.Items(), expected);
}

TEST_F(QuoteStoreTest, SubscriptionsAreCountedPerInstrument) {
    AddInstrument("cu2401", "3");
    AddInstrument("IF2401", "4");
    AddInstrument("Au(T+D)", "7");
    // The map holds the exchanges with a source of their own: true is subscribed with flag 0,
    // false is never subscribed. Exchange '3' is not listed and gets the ordinary flag 1.
    m_Store->m_QuoteSources = {{'4', true}, {'7', false}};

    struct TStep {
        const char* what;
        const char* id;
        int count;    // afterwards
        int batches;  // sent so far
    };
    // The steps build on each other, since counts and batches carry over from one to the next, so
    // their order matters.
    const TStep steps[] = {
        {"a known instrument is subscribed once", "cu2401", 1, 1},
        {"a second window only counts", "cu2401", 2, 1},
        {"and a third", "cu2401", 3, 1},
        {"an unknown instrument is filed with count 0", "ni2405", 0, 1},
        {"and stays unsubscribed while unknown", "ni2405", 0, 1},
        {"a multicast exchange is subscribed with flag 0", "IF2401", 1, 2},
        {"an exchange quoted without subscription is never subscribed", "Au(T+D)", 0, 2},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        // The answer is 0 even when nothing is sent, so only the count and the batches show what
        // happened.
        EXPECT_EQ(m_Store->SubscribeQuote(step.id), 0);
        EXPECT_EQ(m_Store->GetSubscriptionCount(step.id), step.count);
        EXPECT_EQ(m_Quotes->Batches().size(), static_cast<std::size_t>(step.batches));
    }
    // Once the instrument is known, the next call subscribes it.
    AddInstrument("ni2405", "3");
    m_Store->SubscribeQuote("ni2405");
    // The two calls made while the id was unknown left the count at 0, so this one brings it to 1,
    // not 3.
    EXPECT_EQ(m_Store->GetSubscriptionCount("ni2405"), 1);

    const auto batches = m_Quotes->Batches();
    ASSERT_EQ(batches.size(), 3U);
    EXPECT_EQ(batches[0].ids, std::vector<std::string>{"cu2401"});
    EXPECT_EQ(batches[0].flags, "1");
    EXPECT_EQ(batches[1].flags, "0");
    EXPECT_EQ(batches[2].ids, std::vector<std::string>{"ni2405"});
}

TEST_F(QuoteStoreTest, ASubscriptionThatDidNotGoOutIsTriedAgain) {
    AddInstrument("cu2401", "3");
    // The double now reports this id as not sent, and the store must then not count it.
    m_Quotes->Refuse("cu2401");
    m_Store->SubscribeQuote("cu2401");
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 0);
    m_Quotes->Refuse("");
    m_Store->SubscribeQuote("cu2401");
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 1);
    // The refused attempt is recorded as a batch too. Had the store counted it, the second call
    // would only have raised the count and no second batch would exist.
    EXPECT_EQ(m_Quotes->Batches().size(), 2U);
}

TEST_F(QuoteStoreTest, ABatchSubscribesFromLastToFirstAndResubscribingKeepsCounts) {
    AddInstrument("cu2401", "3");
    AddInstrument("ag2406", "3");
    AddInstrument("IF2401", "4");
    m_Store->m_QuoteSources = {{'4', true}};
    m_Store->SubscribeQuote("ag2406");
    // Read from the end: cu2401 and IF2401 go out, "nope" is unknown and left out, ag2406 is
    // already subscribed and only counts, and the first cu2401 is a repeat.
    ASSERT_EQ(m_Store->SubscribeQuotes({"cu2401", "ag2406", "nope", "IF2401", "cu2401"}), 0);

    auto batches = m_Quotes->Batches();
    ASSERT_EQ(batches.size(), 2U);
    EXPECT_EQ(batches[1].ids, (std::vector<std::string>{"cu2401", "IF2401"}));
    // One flag per id in the same order: 1 for cu2401, and 0 for IF2401 because its exchange is
    // multicast.
    EXPECT_EQ(batches[1].flags, "10");
    EXPECT_EQ(m_Store->GetSubscriptionCount("ag2406"), 2);
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("nope"), -1);  // not filed by a batch

    m_Store->SubscribeQuote("zz");  // unknown: filed with 0, not resubscribed
    ASSERT_EQ(m_Store->ReSubscribeQuotes(), 0);
    batches = m_Quotes->Batches();
    ASSERT_EQ(batches.size(), 3U);
    // Each subscribed id goes out once whatever its count, here in byte order, where capital
    // letters come before small ones. The flags are worked out anew in that order.
    EXPECT_EQ(batches[2].ids, (std::vector<std::string>{"IF2401", "ag2406", "cu2401"}));
    EXPECT_EQ(batches[2].flags, "011");
    EXPECT_EQ(m_Store->GetSubscriptionCount("ag2406"), 2);
}

// An id listed several times in one batch is sent once; the mark that finds the repeats
// leaves a count of 1 when the subscription went out and 0 when it did not.
TEST_F(QuoteStoreTest, ABatchSendsARepeatedIdOnceAndCountsWhatWentOut) {
    AddInstrument("cu2401", "3");
    AddInstrument("ag2406", "3");
    m_Quotes->Refuse("ag2406");
    ASSERT_EQ(m_Store->SubscribeQuotes({"ag2406", "cu2401", "ag2406", "cu2401", "cu2401"}), 0);
    auto batches = m_Quotes->Batches();
    ASSERT_EQ(batches.size(), 1U);
    // The refused id is part of the batch that was tried, which is why its count has to be
    // corrected afterwards.
    EXPECT_EQ(batches[0].ids, (std::vector<std::string>{"cu2401", "ag2406"}));
    // Three mentions in one batch count as one subscription.
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("ag2406"), 0);
    // Refused: the next batch tries it again, the subscribed one only counts.
    m_Quotes->Refuse("");
    ASSERT_EQ(m_Store->SubscribeQuotes({"ag2406", "cu2401"}), 0);
    batches = m_Quotes->Batches();
    ASSERT_EQ(batches.size(), 2U);
    EXPECT_EQ(batches[1].ids, std::vector<std::string>{"ag2406"});
    EXPECT_EQ(m_Store->GetSubscriptionCount("ag2406"), 1);
    // One from the first batch and one from this one, although only ag2406 was sent this time.
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 2);
}

// A batch finds each id's place next to the one before when it comes in order: in any other
// order, with repeats and with ids already filed on both sides, the counts and what goes out
// are those of a search per id.
TEST_F(QuoteStoreTest, ABatchInAnyOrderCountsEachIdAsASearchPerIdWould) {
    struct TOrderCase {
        const char* name;
        std::vector<std::string> batch;  // of ids 1..9 under the case's prefix
        std::vector<std::string> sent;   // last to first, without 3 and 7 (held before)
    };
    // For the shuffled case, reading from the end gives 7, 9, 3, 5, 1, 9, 5. Without the held 7
    // and 3 and the repeats, 9, 5, 1 remain.
    const TOrderCase cases[] = {
        {"ascending", {"1", "3", "5", "7", "9"}, {"9", "5", "1"}},
        {"descending", {"9", "7", "5", "3", "1"}, {"1", "5", "9"}},
        {"shuffled with repeats", {"5", "9", "1", "5", "3", "9", "7"}, {"9", "5", "1"}},
        {"one alone", {"5"}, {"5"}},
    };
    const char* prefixes[] = {"a", "m", "z", "b"};  // the cases' ids interleave in the map
    // All ids of all cases are filed before the first batch, so a search that starts from the
    // previous place can run into ids of other cases.
    for (std::size_t c = 0; c < std::size(cases); ++c)
        for (const char* n : {"1", "3", "5", "7", "9"}) AddInstrument((prefixes[c] + std::string(n)).c_str(), "3");
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const std::string prefix = prefixes[c];
        // Ids 3 and 7 have a count of 1 before the batch, so it may raise their count but must not
        // send them.
        m_Store->SubscribeQuote((prefix + "3").c_str());
        m_Store->SubscribeQuote((prefix + "7").c_str());
    }
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const TOrderCase& tc = cases[c];
        const std::string prefix = prefixes[c];
        std::vector<std::string> batch;
        for (const std::string& n : tc.batch) batch.push_back(prefix + n);
        ASSERT_EQ(m_Store->SubscribeQuotes(batch), 0) << tc.name;
        std::vector<std::string> sent;
        for (const std::string& n : tc.sent) sent.push_back(prefix + n);
        // Each case sends at least one id, so the last batch recorded is the one of this case.
        EXPECT_EQ(m_Quotes->Batches().back().ids, sent) << tc.name;
        for (const char* n : {"1", "3", "5", "7", "9"}) {
            const bool listed = std::find(tc.batch.begin(), tc.batch.end(), n) != tc.batch.end();
            const bool before = std::string(n) == "3" || std::string(n) == "7";
            // One for the earlier subscription and one if the batch lists the id, however often.
            // In the shuffled case 3 ends at 2 and 5 at 1. In the last case 1 was never touched,
            // and the sum of 0 is expected as -1, not filed.
            const int expected = (before ? 1 : 0) + (listed ? 1 : 0);
            EXPECT_EQ(m_Store->GetSubscriptionCount((prefix + n).c_str()), expected != 0 ? expected : -1)
                << tc.name << " " << n;
        }
    }
}

// Many ids at once give the records and slots that each id gives alone: in order, out of
// order, repeated, unknown, and before the first or past the last filed instrument.
TEST_F(QuoteStoreTest, ManyIdsAtOnceGetTheRecordsAndSlotsOfEachIdAlone) {
    for (const char* id : {"b1", "b2", "b3", "d1", "d2", "f1"}) AddInstrument(id, "3");
    m_Store->QuoteSlot("d2");  // filed before, so it keeps its number
    // The third order holds an id before the first instrument (a0), one in a gap (c0), two past
    // the last (g9, zz) and a repeated b2. The empty order must give two empty results.
    const std::vector<std::vector<std::string_view>> orders = {
        {"b1", "b2", "b3", "d1", "d2", "f1"},
        {"f1", "d2", "d1", "b3", "b2", "b1"},
        {"a0", "b1", "c0", "d1", "b2", "zz", "b2", "f1", "g9"},
        {"d2"},
        {},
    };
    for (const auto& ids : orders) {
        std::vector<CTqxInstrumentField*> records;
        std::vector<unsigned> numbers;
        // Fills two lists that run parallel to the ids: entry i of each belongs to id i, with
        // repeats and unknown ids keeping their places.
        m_Store->GetInstrumentSlots(ids, records, numbers);
        ASSERT_EQ(records.size(), ids.size());
        ASSERT_EQ(numbers.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string id(ids[i]);
            EXPECT_EQ(records[i], m_Store->GetInstrument(id.c_str())) << id;
            // The single call comes after the one for many, so a slot first given there must be
            // found again here and not given anew.
            EXPECT_EQ(numbers[i], m_Store->QuoteSlot(id.c_str())) << id;
        }
    }
    // Slots are numbered once: ten distinct ids (six known, four not), d2 first.
    EXPECT_EQ(m_Store->QuoteSlot("d2"), 0U);
    // The ten ids took the numbers 0 to 9, and repeats and later orders took none, so the next new
    // id gets 10.
    EXPECT_EQ(m_Store->QuoteSlot("new"), 10U);
}

TEST_F(QuoteStoreTest, InterestInstrumentsAreSubscribedWhenTheFrameStarts) {
    AddInstrument("cu2401", "3");
    m_Store->AddInterestInstrument("cu2401");
    m_Store->AddInterestInstrument("nope");
    // Marking an instrument only notes the interest. This call subscribes what was noted and sets
    // the ready mark.
    m_Store->SubscribeInterestQuotes();
    EXPECT_EQ(m_Store->m_bSubscribeReady.load(), 1);
    EXPECT_EQ(m_Store->GetSubscriptionCount("cu2401"), 1);
    // Here the unknown id is filed with 0, unlike in a batch, which would leave it at -1.
    EXPECT_EQ(m_Store->GetSubscriptionCount("nope"), 0);
}

TEST_F(QuoteStoreTest, DeferredDeliveryQuotesAreFiledOnceAndHandedToOpenDialogs) {
    CMainFrameDouble frame;
    CDeferredDialogDouble open(true), closed(false);
    frame.SetDialogs(&closed, &open);
    CFrameInstalled installed(&frame);

    CKTDeferDeliveryQuot d;
    Set(d.ContractID, "Au(T+D)");
    d.AskQty = 1;
    ASSERT_EQ(m_Store->OnDeferDeliveryQuot(&d), 0);
    // The same object is changed and sent again, so a store that kept the caller's address would
    // be found out by the comparison with &d below.
    d.AskQty = 5;
    d.MidBidQty = 6;
    m_Store->OnDeferDeliveryQuot(&d);

    const auto records = open.Records();
    ASSERT_EQ(records.size(), 2U);
    // Both deliveries carry the one filed record, which is updated in place. That is why the first
    // pointer also shows the later quantity of 5.
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[0], &d);
    EXPECT_EQ(records[0]->AskQty, 5);
    EXPECT_EQ(records[0]->MidBidQty, 6);
    EXPECT_TRUE(closed.Records().empty());
    EXPECT_EQ(m_Store->m_DeferQuotes.size(), 1U);
}

TEST_F(QuoteStoreTest, StopMarketDataReleasesTheLibraryAndClosesThePublisher) {
    // The publisher must exist beforehand, or finding it null after the stop would prove nothing.
    ASSERT_NE(m_Store->m_pPubSocket.load(), nullptr);
    EXPECT_EQ(m_Store->StopMarketData(), 0);
    EXPECT_EQ(m_Quotes->Releases(), 1);
    EXPECT_EQ(m_Store->m_pPubSocket.load(), nullptr);
    // Quotes after it update the snapshot but publish nothing; a second stop does nothing.
    CKTQuot q = Quote("cu2401", 3);
    m_Store->OnQuot(&q);
    EXPECT_EQ(Snapshot("cu2401").LastPrice, 3);
    EXPECT_EQ(m_Store->StopMarketData(), 0);
    // Still one release: the second stop answers 0 without calling the library again.
    EXPECT_EQ(m_Quotes->Releases(), 1);
}

}  // namespace
