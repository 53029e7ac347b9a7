// Order references, request ids, the requests the store sends, the message log, the
// stop-profit parameters and the sending of condition and stop-profit orders.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CoreDoubles.h"
#include "common/WaitUntil.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

namespace fs = std::filesystem;

// The array size N is deduced from the field, so the limit passed on is one less than the field
// and leaves a byte for the terminating null. A plain char pointer does not match this template,
// which keeps a field of unknown size from being filled through it.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    CopyFixedString<N - 1>(field, text);
}

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons depend on.
// A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Records every trade-data item the queue's worker hands over.
class CItemRecorder : public CSystemData::TradeHandler {
  public:
    struct Item {
        int type;
        int error;
        std::string text;
        void* record;
    };
    // Runs on the queue's worker while the test thread reads, hence the lock. The message is
    // copied as text, and a null one becomes an empty string because std::string cannot be built
    // from null. The record is kept as a bare pointer so that tests can compare it with the filed
    // record itself.
    int OnTradeData(TTradeData* data) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Items.push_back({data->Type, data->ErrorID,
                           data->ErrorID != 0 && data->ErrorMsg ? data->ErrorMsg : "",
                           data->Record});
        return 0;
    }
    // Returns a copy made under the lock, so a test can index it while the worker goes on
    // appending.
    std::vector<Item> Items() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Items;
    }
    // Polls until at least count items have arrived. Items come from another thread, so a test has
    // to call this before it indexes into Items(). More items than count also satisfy it; where
    // the exact number matters, the test checks the size afterwards.
    bool WaitFor(std::size_t count) {
        return qxtest::WaitUntil([&] { return Items().size() >= count; });
    }

  private:
    std::mutex m_Lock;
    std::vector<Item> m_Items;
};

// A store on a trading and a quote stand-in, in a folder of the test's own.
class StoreFixture : public ::testing::Test {
  protected:
    // Order matters here. The two globals are read after SetApis has been given the doubles, and
    // the static_casts are valid because exactly those types were handed in. The store is created
    // next, and its session fields are filled before any test body sends a request.
    StoreFixture() {
        m_Owner.SetApis(std::make_unique<CTradeApiDouble>(), std::make_unique<CQuoteApiDouble>());
        m_Trade = static_cast<CTradeApiDouble*>(g_pTradeApi);
        m_Quotes = static_cast<CQuoteApiDouble*>(g_pQuoteApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->TradingDay, "20171204");
        Set(m_Store->BrokerID, "0001");
        Set(m_Store->UserID, "trader1");
        Set(m_Store->Password, "secret");
        Set(m_Store->QuoteUserID, "quote1");
        Set(m_Store->QuotePassword, "qsecret");
        // Front 3 and session 7 together with an order reference identify an order, which is why
        // the tests look orders up with FindOrder(ref, 7, 3).
        m_Store->FrontID = 3;
        m_Store->SessionID = 7;
        // Ties investor acc1 on exchange "1" to client cli1. Cancels and two-sided quotes name the
        // investor and exchange, and the store adds the client from this entry.
        auto code = std::make_shared<CTqxTradingCodeField>();
        Set(code->ExchangeID, "1");
        Set(code->InvestorID, "acc1");
        Set(code->ClientID, "cli1");
        m_Store->AddTradingCode(code);
        m_Store->RegisterTradeHandler(&m_Items, "recorder");
    }
    // The recorder has to be unregistered here: members are destroyed after this body in reverse
    // order, so m_Items goes before m_Owner, and the store would otherwise be left with a pointer
    // to a dead handler.
    ~StoreFixture() override { m_Store->UnRegisterTradeHandler(&m_Items, "recorder"); }

    // A four-lot order that differs between tests by its reference alone. The braces zero the
    // remaining fields, so the broker and request id seen in a sent order were put there by the
    // store.
    static CTqxInputOrderField Input(const char* ref) {
        CTqxInputOrderField in{};
        Set(in.InvestorID, "acc1");
        Set(in.InstrumentID, "cu1801");
        Set(in.OrderRef, ref);
        Set(in.UserID, "trader1");
        in.OrderPriceType = '2';
        in.Direction = '0';
        Set(in.CombOffsetFlag, "0");
        Set(in.CombHedgeFlag, "1");
        in.LimitPrice = 51230;
        in.VolumeTotalOriginal = 4;
        in.TimeCondition = '3';
        in.VolumeCondition = '1';
        in.ArbitrageID = 12;
        return in;
    }

    // Declared first and so destroyed last, after the recorder and the raw pointers below.
    CCoreOwner m_Owner;
    CItemRecorder m_Items;
    // Borrowed: the double belongs to m_Owner, so the fixture must not delete it. The same goes
    // for m_Quotes.
    CTradeApiDouble* m_Trade;
    CQuoteApiDouble* m_Quotes;
    CSystemData* m_Store;
};

// ---------------------------------------------------------------------------------------
// Order references.

struct TOrderRefCase {
    const char* name;
    const char* counter;  // the counter before, null for a fresh store
    const char* serverMax;  // SetMaxOrderRef's argument, null for none
    std::vector<std::string> next;  // the references drawn afterwards, in order
};

class OrderRefTest : public StoreFixture {};

TEST_F(OrderRefTest, ReferencesCountCarryAndFollowTheServersLargest) {
    // Counting works on characters, from the last of the twelve positions leftwards. In
    // "00000000A12V" the V is at the top, so it wraps to '0' and the 2 before it becomes 3, giving
    // "00000000A130". After '9' comes ':' because that is the next ASCII code. "123" is filled up
    // behind to "123000000000" before one is added, so it ranks far above a number 123 padded in
    // front.
    const TOrderRefCase cases[] = {
        {"a fresh store counts from one", nullptr, nullptr, {"000000000001", "000000000002"}},
        {"'9' carries into the next position", "000000000009", nullptr, {"000000000010"}},
        {"a carry runs over several positions", "000000009999", nullptr, {"000000010000"}},
        {"every position at the top wraps to all minimum", "999999999999", nullptr,
         {"000000000000"}},
        {"a letter widens the range up to 'V'", nullptr, "00000000A123", {"00000000A124"}},
        {"the range's top character carries", nullptr, "00000000A12V", {"00000000A130"}},
        {"'9' is followed by ':' in a widened range", nullptr, "00000000A129",
         {"00000000A12:"}},
        {"a short server reference is padded behind", nullptr, "123", {"123000000001"}},
        {"a reference below the counter changes nothing", "000000000500", "000000000400",
         {"000000000501"}},
        {"a tail past twelve characters is carried along", nullptr, "000000000005XYZ",
         {"000000000006XYZ"}},
    };
    for (const TOrderRefCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the counter and both ends of the character range are reset
        // first. Without this, the range widened to 'V' by one case would turn the next case's '9'
        // into ':' instead of a carry.
        Set(m_Store->m_szOrderRef, c.counter != nullptr ? c.counter : "000000000000");
        m_Store->m_chOrderRefMin = '0';
        m_Store->m_chOrderRefMax = '9';
        if (c.serverMax != nullptr) m_Store->SetMaxOrderRef(c.serverMax);
        for (const std::string& expected : c.next) {
            // Room for references longer than twelve characters: the last case returns fifteen and
            // a terminating null.
            char out[21];
            // The call returns the buffer it was given, so its result can be used directly as a
            // string.
            ASSERT_EQ(m_Store->GetNextOrderRef(out), out);
            EXPECT_EQ(std::string(out), expected);
        }
    }
}

TEST_F(OrderRefTest, ABelowRangeCharacterLowersTheMinimumAndNullOutLeavesTheCounter) {
    // The space in the eleventh position lies below '0' in ASCII, so it becomes the new minimum;
    // the maximum stays because no character exceeds '9'.
    m_Store->SetMaxOrderRef("1000000000 9");
    EXPECT_EQ(m_Store->m_chOrderRefMin, ' ');
    EXPECT_EQ(m_Store->m_chOrderRefMax, '9');
    // A null buffer draws nothing. Had this call advanced the counter, the draw below would give
    // "1000000000!!" instead.
    EXPECT_EQ(m_Store->GetNextOrderRef(nullptr), nullptr);
    char out[21];
    // The wrap carries into the space before it, and the character after a space is '!'.
    EXPECT_STREQ(m_Store->GetNextOrderRef(out), "1000000000! ");  // '9' wraps to ' '
}

TEST_F(OrderRefTest, OnlyTheOwnSessionMovesTheCounterAndComparisonIsByteWise) {
    // Session 8 is not the store's session 7, so this larger reference is ignored; the same
    // reference under session 7 is taken.
    m_Store->UpdateMaxOrderRef(8, "000000000900");
    EXPECT_STREQ(m_Store->m_szOrderRef, "000000000000");
    m_Store->UpdateMaxOrderRef(7, "000000000900");
    EXPECT_STREQ(m_Store->m_szOrderRef, "000000000900");
    m_Store->UpdateMaxOrderRef(7, "000000000100");  // below: stays
    EXPECT_STREQ(m_Store->m_szOrderRef, "000000000900");
    // A byte above 0x7F ranks above every ASCII byte, as strcmp ranks it.
    m_Store->UpdateMaxOrderRef(7, "00000000090\xB0");
    // The two references first differ in their last byte, \xB0 against '0'. Compared as signed
    // char, \xB0 would be negative and the counter would stay at "000000000900".
    EXPECT_STREQ(m_Store->m_szOrderRef, "00000000090\xB0");
    m_Store->UpdateMaxOrderRef(7, "12");  // padded behind; range stays
    // "12" wins at the first byte, '1' against '0', although it is shorter. Unlike SetMaxOrderRef,
    // this path leaves the character range alone, which the next line checks after the \xB0 has
    // passed through.
    EXPECT_STREQ(m_Store->m_szOrderRef, "120000000000");
    EXPECT_EQ(m_Store->m_chOrderRefMax, '9');
}

TEST_F(OrderRefTest, TradingDayAndRequestIDs) {
    m_Store->SetTradingDay("201712051");  // at most 8 characters
    EXPECT_STREQ(m_Store->TradingDay, "20171205");
    m_Store->SetTradingDay("");
    // An empty day still leaves an eight-character one in the store. Which day that is goes
    // unchecked; the length is what is held fixed.
    EXPECT_EQ(std::strlen(m_Store->TradingDay), 8U);
    // The test assumes no starting value, just that consecutive ids differ by one.
    const int first = m_Store->NextRequestID();
    EXPECT_EQ(m_Store->NextRequestID(), first + 1);
}

// ---------------------------------------------------------------------------------------
// Requests.

class StoreRequestsTest : public StoreFixture {};

TEST_F(StoreRequestsTest, ASentOrderIsFiledAndQueuedAsSent) {
    CTqxInputOrderField in = Input("000000000042");
    // The store writes the request id into the caller's structure, so in is compared below with
    // what the trading double received.
    ASSERT_EQ(m_Store->ReqOrderInsert(&in), 0);

    // Orders() gives the sent structure together with the request id passed beside it.
    const auto sent = m_Trade->Orders();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_STREQ(sent[0].first.BrokerID, "0001");
    EXPECT_EQ(sent[0].second, in.RequestID);
    EXPECT_NE(in.RequestID, 0);

    // The store files its own record of the order as soon as it is sent, before any notice from
    // the front exists.
    CTqxOrderField* filed = m_Store->FindOrder("000000000042", 7, 3);
    ASSERT_NE(filed, nullptr);
    EXPECT_STREQ(filed->InstrumentID, "cu1801");
    EXPECT_EQ(filed->OrderSubmitStatus, '0');
    EXPECT_EQ(filed->OrderStatus, '0');
    EXPECT_STREQ(filed->StatusMsg, "报单请求发送成功");
    EXPECT_EQ(filed->VolumeTotal, 4);
    // Input sets no minimum volume; the 1 is supplied when the record is filed.
    EXPECT_EQ(filed->MinVolume, 1);
    EXPECT_EQ(filed->ArbitrageID, 12);
    EXPECT_STREQ(filed->TradingDay, "20171204");
    EXPECT_STREQ(filed->UserProductInfo, "qxTrader");
    EXPECT_STREQ(filed->ExchangeID, "");
    // The counter never falls behind a reference in use.
    EXPECT_STREQ(m_Store->m_szOrderRef, "000000000042");

    // The worker hands the item over on its own thread, so indexing before this wait could read an
    // empty list.
    ASSERT_TRUE(m_Items.WaitFor(1));
    const auto items = m_Items.Items();
    EXPECT_EQ(items[0].type, TRADE_DATA_ORDER_INSERT);
    EXPECT_EQ(items[0].error, 0);
    // Pointer equality: the queue passes on the filed record itself, not a copy of it.
    EXPECT_EQ(items[0].record, filed);
    // A successful send writes no message-log entry; the refused one in the next test does.
    EXPECT_EQ(m_Store->GetMsgInfoCount(), 0);
}

TEST_F(StoreRequestsTest, ARefusedOrderIsFiledAsFailedAndLogged) {
    // Makes the trading double answer the following sends with 1. The store returns that number to
    // its caller and uses it as the error id in the queue item and the log.
    m_Trade->SetResult(1);
    CTqxInputOrderField in = Input("000000000043");
    ASSERT_EQ(m_Store->ReqOrderInsert(&in), 1);
    // A refused order is filed under the same key as a sent one; it differs in its two status
    // fields and its text.
    CTqxOrderField* filed = m_Store->FindOrder("000000000043", 7, 3);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->OrderSubmitStatus, '4');
    EXPECT_EQ(filed->OrderStatus, '1');
    EXPECT_STREQ(filed->StatusMsg, "报单请求发送失败");
    ASSERT_TRUE(m_Items.WaitFor(1));
    EXPECT_EQ(m_Items.Items()[0].error, 1);
    // The record's text is UTF-8; the queued one GBK, as the error prompt reads a front's.
    EXPECT_EQ(m_Items.Items()[0].text, "\xB1\xA8\xB5\xA5\xC7\xEB\xC7\xF3\xB7\xA2\xCB\xCD\xCA\xA7\xB0\xDC");  // 报单请求发送失败
    TMsgInfo* msg = m_Store->GetMsgInfo(0);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Type, MSG_TYPE_ORDER);
    EXPECT_EQ(msg->Level, MSG_LEVEL_ERROR);
    EXPECT_EQ(msg->ErrorID, 1);
    // The log line is put together from the send's result, the order's user and reference, and the
    // same text the record holds as StatusMsg.
    EXPECT_STREQ(msg->Text, "ErrorID=1,UserID=trader1,OrderRef=000000000043,报单请求发送失败");
}

TEST_F(StoreRequestsTest, ANoticeFiledFirstKeepsItsValues) {
    // Plays the case where the front's notice arrives before the store has filed its own record.
    // The key fields are filled before the insert, because lookup goes by reference, session and
    // front.
    CTqxOrderField* notice = m_Store->NewOrderRecord();
    Set(notice->OrderRef, "000000000044");
    notice->SessionID = 7;
    notice->FrontID = 3;
    notice->OrderStatus = '3';
    Set(notice->OrderSysID, "S1");
    {
        // m_Orders is filled directly here, past the store's own methods, so the test has to take
        // the mutex that guards it.
        std::lock_guard<std::recursive_mutex> lock(g_OrderMutex);
        m_Store->m_Orders.insert(notice);
    }
    CTqxInputOrderField in = Input("000000000044");
    ASSERT_EQ(m_Store->ReqOrderInsert(&in), 0);
    EXPECT_EQ(m_Store->FindOrder("000000000044", 7, 3), notice);
    // The notice's status '3' and exchange number win over the '0' a fresh local record would get.
    // The arbitrage id is the exception: it comes from the input, so it is filled in with 12.
    EXPECT_EQ(notice->OrderStatus, '3');
    EXPECT_STREQ(notice->OrderSysID, "S1");
    EXPECT_EQ(notice->ArbitrageID, 12);
    // No item for the local record: the notice's own item tells the windows.
    CTqxInputOrderField second = Input("000000000045");
    // This second order acts as a marker. Its item being the first in the list proves that the
    // order before it queued none, without having to wait a fixed time for something that should
    // not come.
    ASSERT_EQ(m_Store->ReqOrderInsert(&second), 0);
    ASSERT_TRUE(m_Items.WaitFor(1));
    EXPECT_EQ(m_Items.Items()[0].record, m_Store->FindOrder("000000000045", 7, 3));
}

TEST_F(StoreRequestsTest, ACancelGoesOutWithTheTradingCodeAndIsQueuedOnlyForAFiledOrder) {
    CTqxInputOrderField in = Input("000000000050");
    ASSERT_EQ(m_Store->ReqOrderInsert(&in), 0);
    // Waits for the insert's item first, so the cancel's item is sure to sit at index 1.
    ASSERT_TRUE(m_Items.WaitFor(1));

    CTqxInputOrderActionField unknown{};
    // No order is filed under this reference. The cancel is still sent and returns 0, but there is
    // no record to queue.
    Set(unknown.OrderRef, "000000000099");
    Set(unknown.ExchangeID, "1");
    Set(unknown.InvestorID, "acc1");
    unknown.SessionID = 7;
    unknown.FrontID = 3;
    ASSERT_EQ(m_Store->ReqOrderAction(&unknown), 0);

    // Set after the first cancel, so just the second one fails. A failed cancel of a filed order
    // is queued with the error.
    m_Trade->SetResult(3);
    CTqxInputOrderActionField cancel = unknown;
    Set(cancel.OrderRef, "000000000050");
    ASSERT_EQ(m_Store->ReqOrderAction(&cancel), 3);

    const auto cancels = m_Trade->Cancels();
    ASSERT_EQ(cancels.size(), 2U);
    // The cancel structure names no client; cli1 is found through the trading code for exchange
    // "1" and investor acc1.
    EXPECT_EQ(cancels[1].clientID, "cli1");
    EXPECT_NE(cancels[0].requestID, cancels[1].requestID);
    ASSERT_TRUE(m_Items.WaitFor(2));
    const auto items = m_Items.Items();
    ASSERT_EQ(items.size(), 2U);  // none for the unknown order
    EXPECT_EQ(items[1].type, TRADE_DATA_ORDER_ACTION);
    EXPECT_EQ(items[1].error, 3);
    EXPECT_EQ(items[1].text, "\xB3\xB7\xB5\xA5\xC7\xEB\xC7\xF3\xB7\xA2\xCB\xCD\xCA\xA7\xB0\xDC");  // 撤单请求发送失败, GBK
    // The item points to the order being cancelled, not to the cancel request.
    EXPECT_EQ(items[1].record, m_Store->FindOrder("000000000050", 7, 3));
}

TEST_F(StoreRequestsTest, ReLoginsSendTheSessionsAccountsAndPasswordChangesTheirWrapper) {
    // The trading login uses the store's UserID and Password, the quote login the QuoteUserID and
    // QuotePassword. The differing request ids below show that the two logins do not share a
    // number.
    ASSERT_EQ(m_Store->ReLoginTrader(), 0);
    ASSERT_EQ(m_Store->ReLoginQuote(), 0);
    const auto trade = m_Trade->Logins();
    ASSERT_EQ(trade.size(), 1U);
    EXPECT_STREQ(trade[0].first.BrokerID, "0001");
    EXPECT_STREQ(trade[0].first.UserID, "trader1");
    EXPECT_STREQ(trade[0].first.Password, "secret");
    const auto quote = m_Quotes->Logins();
    ASSERT_EQ(quote.size(), 1U);
    EXPECT_STREQ(quote[0].first.UserID, "quote1");
    EXPECT_STREQ(quote[0].first.Password, "qsecret");
    EXPECT_NE(trade[0].second, quote[0].second);

    CTqxUserPasswordUpdateField update{};
    // The last argument picks the wrapper: 1 sends the update to the trading double, 0 to the
    // quote double. The request ids 77 and 78 are the caller's own and arrive unchanged.
    EXPECT_EQ(m_Store->ReqUserPasswordUpdate(&update, 77, 1), 0);
    EXPECT_EQ(m_Store->ReqUserPasswordUpdate(&update, 78, 0), 0);
    EXPECT_EQ(m_Trade->PwdUpdates(), std::vector<int>{77});
    EXPECT_EQ(m_Quotes->PwdUpdates(), std::vector<int>{78});
}

// ---------------------------------------------------------------------------------------
// The message log.

class MessageLogTest : public StoreFixture {};

TEST_F(MessageLogTest, EntriesByIndexAndByRequestID) {
    CMainFrameDouble frame;
    // Declared after frame and so destroyed before it, which keeps the installed frame valid for
    // the whole time it is in place.
    CFrameInstalled installed(&frame);
    // The third argument is the request id and the fourth the error id: 5 and 31 here. The format
    // and its values follow, as with printf.
    m_Store->AddMsgInfo(MSG_TYPE_ORDER, MSG_LEVEL_ERROR, 5, 31, "first %d", 1);
    m_Store->AddMsgInfo(MSG_TYPE_NOTICE, MSG_LEVEL_NORMAL, 6, 0, "second");
    m_Store->AddMsgInfo(MSG_TYPE_SYSTEM, MSG_LEVEL_WARNING, 5, 0, "third");

    ASSERT_EQ(m_Store->GetMsgInfoCount(), 3);
    EXPECT_STREQ(m_Store->GetMsgInfo(0)->Text, "first 1");
    EXPECT_EQ(m_Store->GetMsgInfo(0)->ErrorID, 31);
    EXPECT_EQ(m_Store->GetMsgInfo(0)->Level, MSG_LEVEL_ERROR);
    EXPECT_STREQ(m_Store->GetMsgInfo(2)->Text, "third");
    // Valid indexes run from 0 to count - 1; the count and negative numbers give null rather than
    // the nearest entry.
    EXPECT_EQ(m_Store->GetMsgInfo(3), nullptr);  // the count itself
    EXPECT_EQ(m_Store->GetMsgInfo(-1), nullptr);
    // Entries 0 and 2 both carry request id 5, and the later one is returned. An id that was not
    // logged gives null.
    EXPECT_EQ(m_Store->GetMsgInfoByRequestID(5), m_Store->GetMsgInfo(2));  // the later one
    EXPECT_EQ(m_Store->GetMsgInfoByRequestID(6), m_Store->GetMsgInfo(1));
    EXPECT_EQ(m_Store->GetMsgInfoByRequestID(9), nullptr);

    // The frame is told the new total after each append, not the index of the new entry.
    const std::vector<CMainFrameDouble::Call> expected{
        {"SetMsgInfoCount", 1, 0}, {"SetMsgInfoCount", 2, 0}, {"SetMsgInfoCount", 3, 0}};
    EXPECT_EQ(frame.Calls(), expected);
}

TEST_F(MessageLogTest, ALongTextIsCut) {
    const std::string text(2000, 'x');
    // The text goes through "%s" because the fifth argument is a format: a percent sign in a text
    // passed directly would be read as a conversion.
    m_Store->AddMsgInfo(MSG_TYPE_LOG, MSG_LEVEL_NORMAL, 0, 0, "%s", text.c_str());
    EXPECT_EQ(std::strlen(m_Store->GetMsgInfo(0)->Text), 1031U);
}

// A text longer than the log keeps is cut behind its last whole character, so the line reads
// as UTF-8 in the window and the log file; what fits keeps its exact bytes.
TEST_F(MessageLogTest, ATextKeepsItsBytesAndIsCutBetweenCharacters) {
    // Sizes here count bytes, not characters. The Chinese character takes three bytes in UTF-8, so
    // 343 of them and "ok" make 1,029 + 2 = 1,031, while 344 make 1,032 and the cut falls back to
    // 343 whole characters, 1,029 bytes.
    auto times = [](const char* piece, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::string wholeChinese = times("价", 343) + "ok";         // 1,031 bytes: all kept
    const std::string splitChinese = times("价", 344);                // 1,032: the last one goes
    const std::string splitLast = std::string(1030, 'x') + "价";      // the limit behind its first byte
    const std::string splitFour = std::string(1028, 'x') + "\xF0\x9F\x98\x80";  // 4 bytes, 1 over
    // The byte 0x80 can only continue a UTF-8 character, never begin one. Stepping back to the
    // start of a character would find none in this text, so the cut has to stay at 1,031 bytes.
    const std::string notUtf8(1100, '\x80');                          // no character to keep whole
    const struct {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"short Chinese", "报单请求发送失败", "报单请求发送失败"},
        {"Chinese of the limit's length", wholeChinese, wholeChinese},
        {"Chinese one byte over", splitChinese, times("价", 343)},
        {"a character across the limit", splitLast, std::string(1030, 'x')},
        {"a four-byte character across the limit", splitFour, std::string(1028, 'x')},
        {"bytes that are not UTF-8", notUtf8, notUtf8.substr(0, 1031)},
    };
    // The fixture's log starts empty, so the entry of the n-th case has index n counted from 0.
    int index = 0;
    for (const auto& c : cases) {
        m_Store->AddMsgInfo(MSG_TYPE_LOG, MSG_LEVEL_NORMAL, 0, 0, "%s", c.text.c_str());
        const TMsgInfo* entry = m_Store->GetMsgInfo(index++);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(std::string(entry->Text), c.kept) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// The stop-profit parameters' file.

class StopProfitParamFileTest : public StoreFixture {
  protected:
    // The folder carries the running test's name, so tests of this fixture do not share files.
    // Whatever an interrupted run left is removed before the folder is made anew; remove_all on a
    // missing folder is no error.
    StopProfitParamFileTest() {
        m_Folder = fs::current_path() /
                   ("spparam-" + std::string(::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name()));
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
    }
    // Runs before the base fixture's destructor, so the files are gone while the store still
    // exists.
    ~StopProfitParamFileTest() override { fs::remove_all(m_Folder); }
    std::string Path(const char* name) { return (m_Folder / name).string(); }

    fs::path m_Folder;
};

TEST_F(StopProfitParamFileTest, AFileIsReadDisabledAndWrittenBackByteForByte) {
    // QX_CORE_TEST_DATA is a macro that has to name the test data folder. The file read here is
    // also the expected output below, so changing it means changing the checked values with it.
    const fs::path golden = fs::path(QX_CORE_TEST_DATA) / "stop_profit_param.xml";
    ASSERT_TRUE(m_Store->LoadStopProfitParams(golden.string()));
    const auto p = m_Store->GetStopProfitParam("IF1801");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Running, 0);
    EXPECT_EQ(p->FixedTick, 5);
    EXPECT_EQ(p->MoveTick, 3);
    EXPECT_EQ(p->StopTick, 2);
    EXPECT_EQ(p->SendTick, 1);
    EXPECT_EQ(p->OrderPriceType, 1);
    EXPECT_EQ(p->StopProfitType, 2);
    EXPECT_EQ(p->StopProfitPriceType, 1);
    ASSERT_NE(m_Store->GetStopProfitParam("rb1805"), nullptr);
    // The lookup takes the whole instrument id: "rb" is the beginning of the filed "rb1805" and
    // still finds nothing.
    EXPECT_EQ(m_Store->GetStopProfitParam("rb"), nullptr);

    ASSERT_TRUE(m_Store->SaveStopProfitParams(Path("out.xml")));
    // Comparing bytes covers the order of entries and attributes, spacing and line ends, none of
    // which a comparison of parsed values would notice.
    EXPECT_EQ(ReadFile(Path("out.xml")), ReadFile(golden));
}

TEST_F(StopProfitParamFileTest, MissingAttributesReadAsZeroAndLongIDsAreKept) {
    const std::string id(80, 'i');
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. The elements are called Any and Row instead of Params and
    // Instrument, so the test also holds the loader to not depending on those names.
    std::ofstream(Path("in.xml")) << "<?xml version=\"1.0\"?><Any><Row ID=\"" << id
                                  << "\" FixedTick=\"7\"/></Any>";
    ASSERT_TRUE(m_Store->LoadStopProfitParams(Path("in.xml")));
    const auto p = m_Store->GetStopProfitParam(id.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FixedTick, 7);
    // MoveTick is absent from the row and reads as 0; the row is loaded all the same.
    EXPECT_EQ(p->MoveTick, 0);
}

TEST_F(StopProfitParamFileTest, SettingAFiledInstrumentKeepsItsRunning) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    auto first = std::make_shared<TStopProfitParam>();
    Set(first->InstrumentID, "cu1801");
    // Running is set on the first record alone. The second brings a new FixedTick for the same
    // instrument and leaves its own Running untouched.
    first->Running = 1;
    m_Store->SetStopProfitParam(first);
    auto second = std::make_shared<TStopProfitParam>();
    Set(second->InstrumentID, "cu1801");
    second->FixedTick = 9;
    m_Store->SetStopProfitParam(second);
    const auto filed = m_Store->GetStopProfitParam("cu1801");
    ASSERT_NE(filed, nullptr);
    // The values are merged: FixedTick 9 comes from the second record, while Running stays with
    // the filed one. Replacing the whole record would stop an instrument that is running whenever
    // its ticks are edited.
    EXPECT_EQ(filed->Running, 1);
    EXPECT_EQ(filed->FixedTick, 9);
    const auto calls = frame.Calls();
    // One notification for each set, whether the instrument is new or already filed.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1].what, "NotifyStopProfitOrder");
    EXPECT_EQ(calls[1].second, STOP_PROFIT_PARAM_CHANGED);
    EXPECT_EQ(calls[0].first, calls[1].first);  // the filed record, changed in place
}

TEST_F(StopProfitParamFileTest, MissingDamagedAndUnwritable) {
    // Missing: nothing loaded; the save creates it.
    EXPECT_FALSE(m_Store->LoadStopProfitParams(Path("none.xml")));
    // A failed load leaves the store without parameters, so the save that follows writes an empty
    // root element.
    EXPECT_EQ(m_Store->GetStopProfitParam("IF1801"), nullptr);
    ASSERT_TRUE(m_Store->SaveStopProfitParams(Path("none.xml")));
    EXPECT_EQ(ReadFile(Path("none.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Params/>\n");

    // Damaged: nothing loaded, and the user's file is kept aside before it is replaced.
    std::ofstream(Path("bad.xml")) << "<Params><Instrument ID=";
    EXPECT_FALSE(m_Store->LoadStopProfitParams(Path("bad.xml")));
    ASSERT_TRUE(m_Store->SaveStopProfitParams(Path("bad.xml")));
    // The truncated text is found unchanged under the added suffix, and the save itself still
    // reported success.
    EXPECT_EQ(ReadFile(Path("bad.xml.damaged")), "<Params><Instrument ID=");

    // A folder that cannot be written (here: a plain file where the folder should be, which
    // stops root as well): the save fails and says so.
    std::ofstream(Path("folder")) << "x";
    EXPECT_FALSE(m_Store->SaveStopProfitParams(Path("folder/none.xml")));
}

// ---------------------------------------------------------------------------------------
// Condition and stop-profit orders.

class ConditionOrderSendTest : public StoreFixture {
  protected:
    // T is TConditionOrder or TStopProfitOrder, which share these field names. The id is the
    // caller's choice, because the store adds, finds and sends such orders by it.
    template <typename T>
    static std::shared_ptr<T> Order(std::uint32_t id) {
        auto o = std::make_shared<T>();
        o->OrderID = id;
        Set(o->AccountID, "acc1");
        Set(o->InstrumentID, "cu1801");
        o->Direction = '1';
        o->OffsetFlag = '1';
        o->HedgeFlag = '1';
        o->Price = 51000;
        o->Volume = 2;
        return o;
    }
};

TEST_F(ConditionOrderSendTest, AConditionOrderGoesOutOnceAsALimitOrder) {
    // No order with id 1 has been added yet, and -1 says so without anything being sent.
    EXPECT_EQ(m_Store->SendConditionOrder(1), -1);
    auto order = Order<TConditionOrder>(1);
    ASSERT_EQ(m_Store->AddConditionOrder(order), 0);
    m_Trade->SetResult(2);  // a failed send is marked failed: the engine fires it no more
    EXPECT_EQ(m_Store->SendConditionOrder(1), 2);
    EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_FAILED);
    // A reference is drawn before the send and stays on the order even though the send failed.
    EXPECT_STREQ(order->OrderRef, "000000000001");
    m_Trade->SetResult(0);  // the trader may send it again by hand, once
    EXPECT_EQ(m_Store->SendConditionOrder(1), 0);
    EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_SENT);
    // Once an order is marked sent, a further call returns -1 and sends nothing. That is why two
    // orders are counted below: the failed attempt and the successful one.
    EXPECT_EQ(m_Store->SendConditionOrder(1), -1);

    const auto sent = m_Trade->Orders();
    ASSERT_EQ(sent.size(), 2U);
    // The double records refused orders as well, so index 0 is the attempt that returned 2.
    const CTqxInputOrderField& in = sent[0].first;
    EXPECT_STREQ(in.InvestorID, "acc1");
    EXPECT_STREQ(in.UserID, "trader1");
    EXPECT_STREQ(in.OrderRef, "000000000001");
    EXPECT_EQ(in.OrderPriceType, '2');
    EXPECT_EQ(in.TimeCondition, '3');
    EXPECT_EQ(in.VolumeCondition, '1');
    EXPECT_EQ(in.CombOffsetFlag[0], '1');
    EXPECT_EQ(in.LimitPrice, 51000);
    EXPECT_EQ(in.VolumeTotalOriginal, 2);
}

TEST_F(ConditionOrderSendTest, AStopProfitOrderStaysWaitingOnFailureAndMaySendAgain) {
    auto order = Order<TStopProfitOrder>(4);
    // Differs from the session's trader1, so the check at the end can tell whose user id is sent.
    Set(order->UserID, "trader2");
    ASSERT_EQ(m_Store->AddStopProfitOrder(order), 0);
    EXPECT_EQ(m_Store->AddStopProfitOrder(Order<TStopProfitOrder>(4)), -1);  // duplicate id
    // The refused duplicate did not replace the order filed first under id 4.
    EXPECT_EQ(m_Store->FindStopProfitOrder(4), order.get());
    // The arguments begin with the price and the order id; no order has id 5.
    EXPECT_EQ(m_Store->SendStopProfitOrder(1, 5, 1), -1);

    m_Trade->SetResult(2);
    EXPECT_EQ(m_Store->SendStopProfitOrder(50990, 4, 1), 2);
    // Unlike a condition order, which is marked failed, this one returns to waiting with its close
    // reference empty.
    EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_WAITING);
    EXPECT_STREQ(order->CloseOrderRef, "");
    m_Trade->SetResult(0);
    EXPECT_EQ(m_Store->SendStopProfitOrder(50990, 4, 1), 0);
    EXPECT_EQ(order->OrderStatus, CONDITION_STATUS_SENT);
    // The failed attempt used up "000000000001" although the reference was not kept, so the first
    // successful send carries 2.
    EXPECT_STREQ(order->CloseOrderRef, "000000000002");
    // A stop-profit order already sent may be sent again, here at a new price, and draws a new
    // reference. A condition order in the same state is refused.
    EXPECT_EQ(m_Store->SendStopProfitOrder(50980, 4, 2), 0);
    EXPECT_STREQ(order->CloseOrderRef, "000000000003");

    const auto sent = m_Trade->Orders();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_STREQ(sent[2].first.UserID, "trader2");
    // The price comes from the call, not from the 51000 stored in the order; the volume of 2 comes
    // from the order.
    EXPECT_EQ(sent[2].first.LimitPrice, 50980);
    EXPECT_EQ(sent[2].first.VolumeTotalOriginal, 2);
}

// ---------------------------------------------------------------------------------------
// Returns filed directly, as the trading callbacks hand them over.

class ReturnsTest : public StoreFixture {
  protected:
    // A resting order of 10 lots, exchange order number S1 on exchange '1'.
    CTqxOrderField* Resting(char status = '4', int arbitrage = 0, const char* sysID = "S1") {
        CTqxOrderField o{};
        // Ten zeros and the exchange number make a twelve-character reference, "0000000000S1" for
        // S1. Another exchange number therefore gives another reference and a separate record.
        Set(o.OrderRef, (std::string("0000000000") + sysID).c_str());
        o.SessionID = 7;
        o.FrontID = 3;
        Set(o.ExchangeID, "1");
        Set(o.OrderSysID, sysID);
        Set(o.UserID, "trader1");
        Set(o.InvestorID, "acc1");
        Set(o.InstrumentID, "cu1801");
        o.VolumeTotalOriginal = 10;
        o.VolumeTotal = 10;
        o.OrderStatus = status;
        o.ArbitrageID = arbitrage;
        // Filed through the same call that handles a front's notice, with error id 0 and no error
        // text.
        m_Store->OnRtnOrder(&o, 0, nullptr);
        // This is the store's own record, not the local o, so a test can change it directly and
        // watch later returns act on it.
        return m_Store->FindOrderBySysID("1", sysID);
    }
    // The match number tells trades apart: the store ignores a second trade with the same one. The
    // local order number deliberately or not differs from the reference Resting builds, so a match
    // finds its order by exchange '1' and order number S1.
    static CKTMatch Match(const char* no, int qty, double price, char eo = '1') {
        CKTMatch m;
        m.ExchangID = '1';
        Set(m.SysOrderNo, "S1");
        Set(m.MatchNo, no);
        Set(m.TraderNo, "trader1");
        Set(m.AccountID, "acc1");
        Set(m.ContractID, "cu1801");
        Set(m.LocalOrderNo, "000000000010");
        m.Qty = qty;
        m.Price = price;
        m.BsFlag = '1';
        m.EoFlag = eo;
        m.ShFlag = '1';
        return m;
    }
};

TEST_F(ReturnsTest, ANoticeOfAFiledOrderKeepsItsArbitrageIDAndOrderType) {
    CTqxOrderField* filed = Resting('4', 12);
    ASSERT_NE(filed, nullptr);
    // Written straight into the filed record. The notice is then copied from it and given
    // different values, so a mere overwrite by the notice would show.
    filed->OrderType = 'x';
    CTqxOrderField notice = *filed;
    notice.ArbitrageID = 99;
    notice.OrderType = 'y';
    notice.OrderStatus = '6';
    Set(notice.OrderSysID, "S2");  // re-sorted under its new number
    ASSERT_EQ(m_Store->OnRtnOrder(&notice, 0, nullptr), 0);
    // The notice is matched by reference, session and front, because its exchange number is new.
    // The same record must now be found under S2 and no longer under S1.
    EXPECT_EQ(m_Store->FindOrderBySysID("1", "S2"), filed);
    EXPECT_EQ(m_Store->FindOrderBySysID("1", "S1"), nullptr);
    EXPECT_EQ(filed->ArbitrageID, 12);
    EXPECT_EQ(filed->OrderType, 'x');
    EXPECT_EQ(filed->OrderStatus, '6');
    EXPECT_TRUE(m_Store->IsOrderProcessed(filed));
}

struct TCancelCase {
    const char* name;
    char statusBefore;
    // The quantity the exchange reports as cancelled. The traded volume follows from it and the
    // order's ten lots.
    int cancelQty;
    int errorID;
    bool changes;  // a cancel return is filed
    char status;
    int traded;
    const char* text;
    int msgLevel;  // -1: no message-log entry
};

TEST_F(ReturnsTest, CancelReturnsSetVolumesAndStatus) {
    // Traded volume is 10 less the cancelled quantity, and it decides the status: 10 - 3 = 7 gives
    // '7', partly traded; 10 - 10 = 0 gives '8', nothing traded; 10 - 0 = 10 gives '5', fully
    // traded. With an error id the order is left as it was, and its earlier status decides the log
    // level.
    const TCancelCase cases[] = {
        {"the rest of a part-traded order", '4', 3, 0, true, '7', 7, "部分成交已撤单", -1},
        {"a whole order", '4', 10, 0, true, '8', 0, "全部撤销", -1},
        {"nothing left to cancel", '6', 0, 0, true, '5', 10, "全部成交", -1},
        {"a refused cancel leaves the order", '4', 10, 31, true, '4', 0, "", MSG_LEVEL_ERROR},
        {"too late: already traded", '5', 0, 31, true, '5', 0, "", MSG_LEVEL_NORMAL},
        {"an order already cancelled", '8', 10, 0, false, '8', 0, "", -1},
    };
    int n = 0;
    for (const TCancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sysID = "C" + std::to_string(++n);  // an order of its own
        CTqxOrderField* order = Resting(c.statusBefore, 0, sysID.c_str());
        // The log grows over the cases, so its length beforehand gives the index of the entry this
        // case may add.
        const int logged = m_Store->GetMsgInfoCount();
        CKTRspMsg rsp;
        rsp.ErrCode = c.errorID;
        Set(rsp.RspMsg, "refused");
        CKTOrderAction a;
        a.ExchangID = '1';
        Set(a.OrderBatchNo, sysID.c_str());
        Set(a.TraderNo, "trader1");
        Set(a.LocalOrderNo, "L1");
        a.CancelQty = c.cancelQty;
        CTqxOrderField* result = m_Store->OnRtnOrderAction(&rsp, &a);
        // A refused cancel still returns the order. Null comes back when the order was cancelled
        // before, and below when no order has the number.
        EXPECT_EQ(result, c.changes ? order : nullptr);
        EXPECT_EQ(order->OrderStatus, c.status);
        if (c.errorID == 0 && c.changes) {
            EXPECT_EQ(order->TradedVolume, c.traded);
            // VolumeTotal holds the cancelled quantity after a cancel, not zero.
            EXPECT_EQ(order->VolumeTotal, c.cancelQty);
            EXPECT_STREQ(order->StatusMsg, c.text);
            EXPECT_EQ(order->OrderSubmitStatus, '1');
        }
        if (c.msgLevel < 0) {
            EXPECT_EQ(m_Store->GetMsgInfoCount(), logged);
        } else {
            ASSERT_EQ(m_Store->GetMsgInfoCount(), logged + 1);
            // A refusal is logged as an error, except when the order had already traded in full;
            // then the level is normal.
            EXPECT_EQ(m_Store->GetMsgInfo(logged)->Level, c.msgLevel);
            EXPECT_STREQ(m_Store->GetMsgInfo(logged)->Text,
                         "交易员：trader1,本地报单号：L1,撤单失败: refused");
        }
    }
    CKTOrderAction unknown;
    unknown.ExchangID = '1';
    Set(unknown.OrderBatchNo, "S9");
    // The response pointer may be null here, and the unknown order number gives null instead of a
    // new record.
    EXPECT_EQ(m_Store->OnRtnOrderAction(nullptr, &unknown), nullptr);
}

TEST_F(ReturnsTest, TradesFillTheOrderAndTheSummary) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    CTqxOrderField* order = Resting();
    const CKTMatch first = Match("M1", 2, 100);
    ASSERT_EQ(m_Store->OnRtnTrade(&first), 0);
    EXPECT_EQ(order->OrderStatus, '6');
    EXPECT_STREQ(order->StatusMsg, "部分成交还在队列中");
    EXPECT_EQ(order->VolumeTotal, 8);
    // Recognised by its match number M1. Counted twice, it would bring the remaining volume down
    // to 6.
    ASSERT_EQ(m_Store->OnRtnTrade(&first), 0);  // the same trade again: ignored
    EXPECT_EQ(order->VolumeTotal, 8);
    const CKTMatch second = Match("M2", 2, 110);
    ASSERT_EQ(m_Store->OnRtnTrade(&second), 0);
    // Four of ten lots have traded, so 9 more would make 13. The order is capped at its original
    // volume: 10 traded and 0 left, not -3.
    const CKTMatch overshoot = Match("M3", 9, 110);
    ASSERT_EQ(m_Store->OnRtnTrade(&overshoot), 0);
    EXPECT_EQ(order->OrderStatus, '5');
    EXPECT_EQ(order->TradedVolume, 10);
    EXPECT_EQ(order->VolumeTotal, 0);
    {
        // Trades and their summary share this lock. It is taken in a block of its own so that it
        // is released before the frame's calls are read.
        std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
        EXPECT_EQ(m_Store->m_Trades.size(), 3U);
        ASSERT_EQ(m_Store->m_TradeSummary.size(), 1U);
        const TTradeSummary& s = **m_Store->m_TradeSummary.begin();
        // The summary adds up what the trades report and is not capped like the order: 2 + 2 + 9 =
        // 13 lots, with an average of 1410 / 13, about 108.46.
        EXPECT_EQ(s.OpenVolume, 13);
        EXPECT_DOUBLE_EQ(s.OpenAvgPrice, (2 * 100 + 2 * 110 + 9 * 110) / 13.0);
    }
    // The frame gets one update for each trade that counted. Four trades were handed in, and the
    // repeated one brings no update.
    const auto calls = frame.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         CMainFrameDouble::Call{"PushOrderUpdate",
                                                reinterpret_cast<std::uintptr_t>(order), 0}),
              3);
}

TEST_F(ReturnsTest, TheOpeningAverageOfTwoTradesIsTheirVolumeWeightedMean) {
    // The order has to exist first: a trade that finds no order is not filed and would leave the
    // summary empty.
    Resting();
    const CKTMatch a = Match("M1", 2, 100);
    const CKTMatch b = Match("M2", 2, 110);
    m_Store->OnRtnTrade(&a);
    m_Store->OnRtnTrade(&b);
    std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
    // (2 * 100 + 2 * 110) / 4 = 420 / 4 = 105.
    EXPECT_DOUBLE_EQ((*m_Store->m_TradeSummary.begin())->OpenAvgPrice, 105);
}

TEST_F(ReturnsTest, AnOrderPartTradedAndCancelledTakesNoMoreVolume) {
    CTqxOrderField* order = Resting('7');
    // Puts the order by hand into the state a cancel of 7 lots leaves behind: 3 traded, 7
    // cancelled. Those 3 were derived from the cancelled quantity, so a trade arriving later must
    // not raise them to 5.
    order->TradedVolume = 3;
    order->VolumeTotal = 7;
    const CKTMatch late = Match("M1", 2, 100);
    m_Store->OnRtnTrade(&late);
    EXPECT_EQ(order->OrderStatus, '7');
    EXPECT_EQ(order->TradedVolume, 3);
    EXPECT_EQ(order->VolumeTotal, 7);
}

TEST_F(ReturnsTest, ATradeOfAnUnknownOrderIsPostedToTheUserAndClosesTheFrame) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    // No order was filed in this test, so the match for S1 has nothing to belong to.
    const CKTMatch orphan = Match("M1", 1, 100);
    ASSERT_EQ(m_Store->OnRtnTrade(&orphan), 0);  // returns at once: nobody waits for the box
    EXPECT_EQ(frame.Boxes(), std::vector<std::string>{"处理成交回报时找不到原委托单！系统后台可能经过重启清理，强烈建议关闭本客户端然后重新启动。"});
    const auto calls = frame.Calls();
    ASSERT_EQ(calls.size(), 2U);
    // The close request is the second of the two calls and is posted to the frame, not carried out
    // inside OnRtnTrade.
    EXPECT_EQ(calls[1], (CMainFrameDouble::Call{"PostMessage:" + std::to_string(WM_CLOSE), 0, 0}));
    std::lock_guard<std::mutex> lock(m_Store->m_TradeLock);
    // The orphan trade is not kept, so it cannot enter the summary either.
    EXPECT_TRUE(m_Store->m_Trades.empty());
}

TEST_F(ReturnsTest, OpeningVolumesAreCountedOnceFromTheTrades) {
    Resting();
    // Starts the count for S1 with its ten lots; trades are added to it from here on.
    m_Store->NoteOpeningOrder("S1", 10, '4');
    const CKTMatch a = Match("M1", 4, 100);
    m_Store->OnRtnTrade(&a);
    m_Store->NoteOpeningOrder("S1", 10, '6');  // the notice of the fill adds nothing
    // The 4 lots come from the trade alone. If the notice with status '6' counted too, the same
    // fill would be added twice.
    EXPECT_EQ(m_Store->GetOrderVolume("S1")->TradedVolume, 4);
    const CKTMatch b = Match("M2", 6, 100);
    // 4 + 6 reaches the ten lots of the order, and the finished entry is removed.
    m_Store->OnRtnTrade(&b);
    // Taken after the last call into the store, since OnRtnTrade works on the same map.
    std::lock_guard<std::mutex> lock(m_Store->m_OrderVolumeLock);
    EXPECT_EQ(m_Store->m_OrderVolumes.count("S1"), 0U);  // done: gone
}

TEST_F(ReturnsTest, TradingStatesAreFiledPerInstrumentOrPerExchange) {
    // The status filed is a translation of the one received: '2' becomes '3', '4' becomes '2', '3'
    // becomes '5', '6' stays '6', and the unknown 'Z' becomes a null character. Exchanges '1' and
    // '2' are filed by contract, 'C' and '3' under an empty id for the whole exchange.
    const struct {
        char exchange;
        const char* contract;
        char status;
        const char* filedUnder;  // instrument id of the record, null: ignored
        char filed;
    } cases[] = {
        {'1', "m2705", '2', "m2705", '3'},
        {'1', "m2705", '4', "m2705", '2'},  // the same record, updated
        {'C', "sc2707", '3', "", '5'},      // exchange-wide
        {'3', "cu2702", '6', "", '6'},
        {'3', "cu2702", '5', nullptr, 0},   // ignored on exchange '3'
        {'2', "SR805", 'Z', "SR805", '\0'},
    };
    // The order of the rows counts, as they run against one store: the second updates the record
    // of the first, and the fifth must leave the fourth's unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contract);
        CKTMktStatus n;
        n.ExchangID = c.exchange;
        Set(n.ContractID, c.contract);
        n.Status = c.status;
        n.BroadcastSeqNo = 9;
        Set(n.EnterTime, "09:00:00");
        ASSERT_EQ(m_Store->OnRtnInstrumentStatus(&n), 0);
        if (c.filedUnder == nullptr) continue;
        // The notice carries the exchange as a single character, while the lookup takes a string.
        const char exchange[2] = {c.exchange, '\0'};
        EXPECT_EQ(m_Store->GetInstrumentStatus(exchange, c.filedUnder), c.filed);
    }
    EXPECT_EQ(m_Store->GetInstrumentStatus("3", ""), '6');  // not overwritten by the ignored one
    std::lock_guard<std::mutex> lock(m_Store->m_InstrumentStatusLock);
    // Six notices less one update and one ignored make four records. This count is also what shows
    // that the 'Z' notice was filed, since its value is a null character.
    EXPECT_EQ(m_Store->m_InstrumentStatus.size(), 4U);
}

TEST_F(ReturnsTest, MarginRatesAreFiledOnceAndUpdated) {
    CKTRspInstrumentMarginRate r;
    Set(r.AccountID, "acc1");
    Set(r.ContractID, "cu1801");
    r.ShFlag = '2';  // not a client hedge flag: filed under 0
    r.LongMarginRatioByMoney = 0.1;
    m_Store->UpdateInstrumentMarginRate(&r);
    // The same structure is sent again with just the rate changed, so the second call must find
    // the first record instead of adding one.
    r.LongMarginRatioByMoney = 0.12;
    m_Store->UpdateInstrumentMarginRate(&r);
    std::lock_guard<std::mutex> lock(m_Store->m_MarginRateLock);
    ASSERT_EQ(m_Store->m_MarginRates.size(), 1U);
    const TInstrumentMarginRate& rate = **m_Store->m_MarginRates.begin();
    EXPECT_EQ(rate.HedgeFlag, '\0');
    EXPECT_EQ(rate.LongMarginRatioByMoney, 0.12);
    // The broker and trading day are not set in the answer; they come from the store's session
    // fields.
    EXPECT_EQ(rate.BrokerID, "0001");
    EXPECT_EQ(rate.TradingDay, "20171204");
}

TEST_F(ReturnsTest, RequestsForQuoteAreCountedFromTheNewest) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    // The third notice repeats R1 and is dropped, so two notices remain.
    for (const char* id : {"R1", "R2", "R1"}) {
        CKTRFQMM m;
        m.ExchangID = '4';
        Set(m.RFQID, id);
        Set(m.ContractID, "IO1801-C-3000");
        m_Store->AddRFQNotice(&m);
    }
    // Positions start at 1 with the newest notice: R2 is at 1 and R1 at 2, while 0 and 3 lie
    // outside and give null. SeqNo runs the other way, by arrival from 0, so R2 has 1.
    ASSERT_NE(m_Store->GetRFQNoticeAt(1), nullptr);
    EXPECT_STREQ(m_Store->GetRFQNoticeAt(1)->RFQID, "R2");
    EXPECT_EQ(m_Store->GetRFQNoticeAt(1)->SeqNo, 1);
    EXPECT_STREQ(m_Store->GetRFQNoticeAt(2)->RFQID, "R1");
    EXPECT_EQ(m_Store->GetRFQNoticeAt(0), nullptr);
    EXPECT_EQ(m_Store->GetRFQNoticeAt(3), nullptr);
    // The repeated R1 does not change the count, and the frame is not told again.
    const std::vector<CMainFrameDouble::Call> expected{{"SetRfqNoticeCount", 1, 0},
                                                       {"SetRfqNoticeCount", 2, 0}};
    EXPECT_EQ(frame.Calls(), expected);
}

TEST_F(StoreRequestsTest, RequestsForQuoteAndTwoSidedQuotesAreNumberedSentAndFiled) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    CKTRFQ q;
    q.ExchangID = '1';
    Set(q.ContractID, "m1805-C-2700");
    // The store fills in the caller's structure, numbering it from the same counter that order
    // references are drawn from.
    m_Store->ReqInsertRFQ(&q);
    EXPECT_STREQ(q.LocalRFQNo, "000000000001");
    EXPECT_STREQ(q.TraderNo, "trader1");
    EXPECT_STREQ(q.MemberID, "0001");
    // q still carries its first number here. It is overwritten with "000000000002"; otherwise the
    // two requests would share one record.
    m_Store->ReqInsertRFQ(&q);  // a second request, numbered anew
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQMutex);
        ASSERT_EQ(m_Store->m_RFQs.size(), 2U);
        EXPECT_STREQ((*m_Store->m_RFQs.begin())->ErrorMsg, "询价请求发送成功");
    }
    // q now holds the second number, so the first is put back to aim the answer at the first
    // request.
    CKTRFQ answer = q;
    Set(answer.LocalRFQNo, "000000000001");
    m_Store->UpdateRFQRecord(TRADE_DATA_RFQ_RSP, &answer, 44, "no");
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQMutex);
        EXPECT_STREQ((*m_Store->m_RFQs.begin())->ErrorMsg, "no");
    }
    // Error 44 in the answer adds a log entry, while the two successful sends added none.
    ASSERT_EQ(m_Store->GetMsgInfoCount(), 1);
    EXPECT_STREQ(m_Store->GetMsgInfo(0)->Text, "交易员：trader1,本地报单号：000000000001,no");
    m_Store->UpdateRFQRecord(TRADE_DATA_RFQ_INSERT, &answer, 0, "again");  // a filed one stays
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQMutex);
        // The late insert must not wipe out the answer "no" that is already filed.
        EXPECT_STREQ((*m_Store->m_RFQs.begin())->ErrorMsg, "no");
    }

    m_Trade->SetResult(6);
    CKTRFQOrder o;
    o.ExchangID = '1';
    Set(o.AccountID, "acc1");
    Set(o.ContractID, "m1805-C-2700");
    m_Store->ReqInsertRFQOrder(&o);
    // One two-sided quote draws three numbers in a row. The two requests took 1 and 2, so these
    // are 3, 4 and 5.
    EXPECT_STREQ(o.LocalOrderNo, "000000000003");
    EXPECT_STREQ(o.BLocalOrderNo, "000000000004");
    EXPECT_STREQ(o.SLocalOrderNo, "000000000005");
    EXPECT_STREQ(o.ClientID, "cli1");
    EXPECT_EQ(o.OrderSort, '6');
    EXPECT_EQ(o.OrderStatus, '1');  // the send failed
    EXPECT_TRUE(m_Store->IsRFQOrderProcessed(&o));
    // The cancel answer without an error turns the filed quote's status from '1' to '8' and clears
    // the 6 left by the failed send.
    m_Store->UpdateRFQOrderRecord(TRADE_DATA_RFQ_ORDER_CANCEL_RSP, &o, 0, "");
    {
        std::lock_guard<std::recursive_mutex> lock(g_RFQOrderMutex);
        ASSERT_EQ(m_Store->m_RFQOrders.size(), 1U);
        EXPECT_EQ((*m_Store->m_RFQOrders.begin())->OrderStatus, '8');
        EXPECT_EQ((*m_Store->m_RFQOrders.begin())->ErrorID, 0);
    }
    // Two requests and one two-sided quote; the refused send is recorded too.
    EXPECT_EQ(m_Trade->RFQs().size(), 3U);

    // Every filing reached the frame's RFQ queue with its kind.
    const CBatchQueue::Batch batch = frame.RfqQueue().TakeAll();
    std::vector<int> kinds;
    for (const auto& item : batch) kinds.push_back(item.second);
    // The insert that left the filed request unchanged has no entry here: two inserts are listed,
    // although three were handed to the store.
    EXPECT_EQ(kinds, (std::vector<int>{TRADE_DATA_RFQ_INSERT, TRADE_DATA_RFQ_INSERT,
                                       TRADE_DATA_RFQ_RSP, TRADE_DATA_RFQ_ORDER_INSERT,
                                       TRADE_DATA_RFQ_ORDER_CANCEL_RSP}));
}

}  // namespace
