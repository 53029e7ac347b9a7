#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreDoubles.h"
#include "core/CoreGlobals.h"
#include "core/CoreOwner.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"

namespace {

// The record is value-initialised before fill runs, so in a plain struct the members that fill
// leaves alone are zero. Tests can therefore name just the fields that matter to the key under
// test.
template <typename T, typename Fill>
std::shared_ptr<T> Make(Fill fill) {
    auto record = std::make_shared<T>();
    fill(*record);
    return record;
}

// N is deduced from the array, so the copy limit follows the field's declared size: a char[9]
// field gives a limit of 8. A pointer member does not bind here, which is why DisplayID and
// UnderlyingInstrID are assigned directly.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
    CopyFixedString<N - 1>(field, text);
}

// ---------------------------------------------------------------------------------------
// The tables: unique indexes refuse a second record, the others list every record of a key,
// and texts compare byte by byte.

template <typename Table, typename Ptr>
void ExpectUniqueRefusesSecond(Ptr first, Ptr sameKey) {
    // The two records should be separate objects that agree in the unique key and, where possible,
    // differ elsewhere. The refusal then shows that the differing field is not part of the key.
    Table table;
    ASSERT_TRUE(table.insert(first).second);
    EXPECT_FALSE(table.insert(sameKey).second);
    ASSERT_EQ(table.size(), 1U);
    // The first dereference gives the stored pointer and the second the record, so this compares
    // object identity for raw and shared pointers alike. Comparing contents could not tell which
    // of two equal records was kept.
    EXPECT_EQ(&**table.begin(), &*first);  // the first record stays
}

// Every record shares the key of index I and differs in the unique one.
template <int I, typename Table, typename Ptr>
void ExpectIndexListsAll(const std::vector<Ptr>& records) {
    // The list must not be empty, because the search key is taken from its front record. A clash
    // in the unique key stops the helper at the insert, before anything is counted.
    Table table;
    for (const Ptr& record : records) ASSERT_TRUE(table.insert(record).second);
    const auto& index = table.template get<I>();
    // The index's own extractor builds the search key, so the helper works for composite keys
    // without knowing their parts.
    const auto range = index.equal_range(index.key_extractor()(records.front()));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(range.first, range.second)), records.size());
}

// Returns an owning pointer because the order table is filled with raw pointers. The caller has to
// keep the result alive for as long as a table refers to it.
auto Order(const char* ref, int session, const char* exchange, const char* sysID) {
    auto* order = new CTqxOrderField;
    Set(order->OrderRef, ref);
    order->SessionID = session;
    Set(order->ExchangeID, exchange);
    Set(order->OrderSysID, sysID);
    return std::unique_ptr<CTqxOrderField>(order);
}

// One row of the table-driven test below: the label is shown when a check fails, and the function
// builds its own tables and asserts on them.
struct TTableCase {
    const char* table;
    std::function<void()> check;
};

TEST(SystemDataTablesTest, UniqueKeysRefuseASecondRecordAndOtherIndexesListAll) {
    // These own the records whose raw pointers go into the order and trade tables. They are
    // declared outside the cases, which capture them by reference, so the records outlive the
    // tables local to each check.
    std::vector<std::unique_ptr<CTqxOrderField>> orders;
    std::vector<std::unique_ptr<CTqxTradeField>> trades;
    const TTableCase cases[] = {
        {"m_Exchanges",
         [] {
             // The names differ while the id is the same, so the refusal comes from the exchange
             // id alone.
             ExpectUniqueRefusesSecond<TExchangeTable>(Make<CTqxExchangeField>([](auto& r) {
                                                           Set(r.ExchangeID, "3");
                                                           Set(r.ExchangeName, "a");
                                                       }),
                                                       Make<CTqxExchangeField>([](auto& r) {
                                                           Set(r.ExchangeID, "3");
                                                           Set(r.ExchangeName, "b");
                                                       }));
         }},
        {"m_Investors",
         [] {
             ExpectUniqueRefusesSecond<TInvestorTable>(
                 Make<CTqxInvestorField>([](auto& r) { Set(r.InvestorID, "1001"); }),
                 Make<CTqxInvestorField>([](auto& r) {
                     Set(r.InvestorID, "1001");
                     r.IsActive = 1;
                 }));
         }},
        {"m_Instruments by display id",
         [] {
             auto a = Make<CTqxInstrumentField>([](auto& r) { Set(r.InstrumentID, "cu2401"); });
             auto b = Make<CTqxInstrumentField>([](auto& r) { Set(r.InstrumentID, "cu2401"); });
             // DisplayID points into the record's own InstrumentID buffer. The two pointers
             // therefore differ while their texts match, so a refusal shows that the index
             // compares the text and not the address.
             a->DisplayID = a->InstrumentID;
             b->DisplayID = b->InstrumentID;
             ExpectUniqueRefusesSecond<TInstrumentTable>(a, b);
         }},
        {"m_Instruments by exchange and by product",
         [] {
             std::vector<std::shared_ptr<CTqxInstrumentField>> records;
             for (const char* id : {"cu2401", "cu2402", "cu2403"}) {
                 auto r = Make<CTqxInstrumentField>([id](auto& r) {
                     Set(r.InstrumentID, id);
                     Set(r.ExchangeID, "3");
                     Set(r.ProductID, "cu");
                 });
                 r->DisplayID = r->InstrumentID;
                 records.push_back(r);
             }
             // Index 1 groups by exchange and index 2 by product. The three ids differ, which lets
             // all three records past the unique display id.
             ExpectIndexListsAll<1, TInstrumentTable>(records);
             ExpectIndexListsAll<2, TInstrumentTable>(records);
         }},
        {"m_MarginRates",
         [] {
             auto rate = [](char hedge) {
                 auto r = std::make_shared<TInstrumentMarginRate>();
                 r->BrokerID = "0001";
                 r->InvestorID = "1001";
                 r->InstrumentID = "cu2401";
                 r->HedgeFlag = hedge;
                 return r;
             };
             ExpectUniqueRefusesSecond<TMarginRateTable>(rate('1'), rate('1'));
             // A fresh table is needed because the helper's table is gone by now. Rates that
             // differ in nothing but the hedge flag must both be accepted.
             TMarginRateTable table;
             EXPECT_TRUE(table.insert(rate('1')).second);
             EXPECT_TRUE(table.insert(rate('3')).second);  // the hedge flag is part of the key
         }},
        {"m_Orders",
         [&orders] {
             // The system ids S1 and S2 differ, yet the second order is refused: order reference,
             // session and exchange already match, and the system id does not make it a new
             // record.
             orders.push_back(Order("000000000001", 1, "3", "S1"));
             orders.push_back(Order("000000000001", 1, "3", "S2"));
             ExpectUniqueRefusesSecond<TOrderTable>(orders[0].get(), orders[1].get());
             // The next two orders differ in session and reference but share exchange 3 and system
             // id S9, the values by which index 1 is expected to find both.
             orders.push_back(Order("000000000001", 2, "3", "S9"));  // another session
             orders.push_back(Order("000000000002", 1, "3", "S9"));
             ExpectIndexListsAll<1, TOrderTable>(
                 std::vector<CTqxOrderField*>{orders[2].get(), orders[3].get()});
             TOrderTable table;
             // Inserted in the reverse of their creation. Sorting by order reference would put
             // orders[2] first, since ...01 comes before ...02, so finding orders[3] at the front
             // points to insertion order.
             table.insert(orders[3].get());
             table.insert(orders[2].get());
             EXPECT_EQ(table.get<2>().front(), orders[3].get());  // order of filing
         }},
        {"m_Trades",
         [&trades] {
             auto trade = [&trades](const char* id) {
                 // The raw pointer is taken from the heap object and not from the vector's slot,
                 // so it stays valid when later calls make the vector grow.
                 trades.push_back(std::make_unique<CTqxTradeField>());
                 CTqxTradeField* t = trades.back().get();
                 Set(t->ExchangeID, "3");
                 Set(t->OrderSysID, "S1");
                 Set(t->TradeID, id);
                 return t;
             };
             ExpectUniqueRefusesSecond<TTradeTable>(trade("T1"), trade("T1"));
             // T2 and T3 belong to the same exchange and order system id, so index 1 has to return
             // both trades of that order.
             ExpectIndexListsAll<1, TTradeTable>(
                 std::vector<CTqxTradeField*>{trade("T2"), trade("T3")});
         }},
        {"m_TradeSummary",
         [] {
             auto row = [](char direction) {
                 return Make<TTradeSummary>([direction](auto& r) {
                     r.InstrumentID = "cu2401";
                     r.Direction = direction;
                     r.HedgeFlag = '1';
                     r.InvestorID = "1001";
                     r.UserID = "u";
                 });
             };
             ExpectUniqueRefusesSecond<TTradeSummaryTable>(row('0'), row('0'));
             // Rows for directions 0 and 1 agree in everything else, so accepting both shows that
             // the direction is part of the unique key.
             TTradeSummaryTable table;
             EXPECT_TRUE(table.insert(row('0')).second);
             EXPECT_TRUE(table.insert(row('1')).second);
         }},
        {"m_Positions",
         [] {
             auto position = [](const char* instrument, char direction) {
                 return Make<CTqxInvestorPositionField>([=](auto& r) {
                     Set(r.InstrumentID, instrument);
                     Set(r.ClientID, "c1");
                     Set(r.InvestorID, "1001");
                     r.PosiDirection = direction;
                     r.HedgeFlag = '1';
                 });
             };
             ExpectUniqueRefusesSecond<TPositionTable>(position("cu2401", '2'),
                                                       position("cu2401", '2'));
             // Both positions are in one instrument and differ in direction, which keeps them
             // apart in the unique index while index 1 lists them together.
             ExpectIndexListsAll<1, TPositionTable>(
                 std::vector{position("cu2401", '2'), position("cu2401", '3')});
             // Searched with the empty broker id: every position of the account.
             ExpectIndexListsAll<2, TPositionTable>(
                 std::vector{position("cu2401", '2'), position("ag2406", '3')});
         }},
        {"m_TradingAccounts",
         [] {
             ExpectUniqueRefusesSecond<TTradingAccountTable>(
                 Make<CTqxTradingAccountField>([](auto& r) { Set(r.AccountID, "1001"); }),
                 Make<CTqxTradingAccountField>([](auto& r) {
                     Set(r.AccountID, "1001");
                     r.Balance = 1;
                 }));
         }},
        {"m_ConditionOrders",
         [] {
             ExpectUniqueRefusesSecond<TConditionOrderTable>(
                 Make<TConditionOrder>([](auto& r) { r.OrderID = 7; }),
                 Make<TConditionOrder>([](auto& r) {
                     r.OrderID = 7;
                     r.Volume = 2;
                 }));
         }},
        {"m_StopProfitOrders",
         [] {
             ExpectUniqueRefusesSecond<TStopProfitOrderTable>(
                 Make<TStopProfitOrder>([](auto& r) { r.OrderID = 7; }),
                 Make<TStopProfitOrder>([](auto& r) { r.OrderID = 7; }));
             TStopProfitOrderTable table;
             // The ids 1, 2 and 3 get the statuses 0, 1 and 0, so the status index must count two
             // records under 0 and one under 1.
             for (std::uint32_t id : {1U, 2U, 3U}) {
                 table.insert(Make<TStopProfitOrder>([id](auto& r) {
                     r.OrderID = id;
                     r.OrderStatus = id == 2 ? 1 : 0;
                 }));
             }
             EXPECT_EQ(table.get<TSPOrderStatusIndex>().count(0), 2U);
             EXPECT_EQ(table.get<TSPOrderStatusIndex>().count(1), 1U);
         }},
        {"m_InstrumentStatus",
         [] {
             auto status = [](const char* id) {
                 return Make<CTqxInstrumentStatusField>([id](auto& r) {
                     Set(r.ExchangeID, "1");
                     Set(r.InstrumentID, id);
                 });
             };
             ExpectUniqueRefusesSecond<TInstrumentStatusTable>(status("m2405"), status("m2405"));
             TInstrumentStatusTable table;
             // An empty instrument id is a key value like any other here, so a record for the
             // whole exchange can stand beside one for a single instrument of that exchange.
             EXPECT_TRUE(table.insert(status("m2405")).second);
             EXPECT_TRUE(table.insert(status("")).second);  // the whole exchange
         }},
        {"m_TradingCodes",
         [] {
             auto code = [](const char* investor, const char* client) {
                 return Make<CTqxTradingCodeField>([=](auto& r) {
                     Set(r.ExchangeID, "3");
                     Set(r.InvestorID, investor);
                     Set(r.ClientID, client);
                 });
             };
             // The investors differ but the second code is still refused: a client id may occur
             // once per exchange, whoever holds it.
             ExpectUniqueRefusesSecond<TTradingCodeTable>(code("1001", "c1"), code("1002", "c1"));
             // The first pair shares just the exchange, so index 1 finds codes by exchange. The
             // second pair shares exchange and investor, so index 2 finds the several codes of one
             // account.
             ExpectIndexListsAll<1, TTradingCodeTable>(
                 std::vector{code("1001", "c1"), code("1002", "c2")});
             ExpectIndexListsAll<2, TTradingCodeTable>(
                 std::vector{code("1001", "c1"), code("1001", "c2")});
         }},
        {"m_RFQs",
         [] {
             // The two requests differ in BsFlag alone, so the local number together with the
             // trader number is what identifies a request.
             ExpectUniqueRefusesSecond<TRFQTable>(Make<TRFQRecord>([](auto& r) {
                                                      Set(r.LocalRFQNo, "1");
                                                      Set(r.TraderNo, "t");
                                                  }),
                                                  Make<TRFQRecord>([](auto& r) {
                                                      Set(r.LocalRFQNo, "1");
                                                      Set(r.TraderNo, "t");
                                                      r.BsFlag = '1';
                                                  }));
         }},
        {"m_RFQNotices",
         [] {
             auto notice = [](const char* id, char exchange) {
                 return Make<TRFQNotice>([=](auto& r) {
                     Set(r.RFQID, id);
                     r.ExchangID = exchange;
                 });
             };
             ExpectUniqueRefusesSecond<TRFQNoticeTable>(notice("R1", '1'), notice("R1", '1'));
             TRFQNoticeTable table;
             // R2 goes in first although it sorts after R1, so seeing it at the front of index 1
             // rules out sorting by id. R1 is accepted twice because its exchange differs.
             table.insert(notice("R2", '1'));
             table.insert(notice("R1", '1'));
             table.insert(notice("R1", '2'));
             ASSERT_EQ(table.size(), 3U);
             EXPECT_STREQ(table.get<1>().front()->RFQID, "R2");  // order of arrival
         }},
        {"m_RFQOrders",
         [] {
             auto quote = [](const char* local, const char* sys) {
                 // One system number is written to all three system number fields, so a single
                 // pair of quotes can exercise indexes 1, 2 and 3. The local number keeps the
                 // records apart in the unique index.
                 return Make<TRFQOrderRecord>([=](auto& r) {
                     Set(r.LocalOrderNo, local);
                     Set(r.TraderNo, "t");
                     Set(r.SysOrderNo, sys);
                     Set(r.BSysOrderNo, sys);
                     Set(r.SSysOrderNo, sys);
                 });
             };
             ExpectUniqueRefusesSecond<TRFQOrderTable>(quote("1", "S1"), quote("1", "S2"));
             const std::vector records{quote("1", "S"), quote("2", "S")};
             ExpectIndexListsAll<1, TRFQOrderTable>(records);
             ExpectIndexListsAll<2, TRFQOrderTable>(records);
             ExpectIndexListsAll<3, TRFQOrderTable>(records);
         }},
    };
    // A fatal assertion inside a helper returns from that helper alone, so the remaining tables
    // are still checked after a failure. The trace names the table that failed.
    for (const TTableCase& c : cases) {
        SCOPED_TRACE(c.table);
        c.check();
    }
}

TEST(SystemDataTablesTest, TextKeysCompareByteWise) {
    // As unsigned bytes the keys start with 0x5A, 0x61, 0x80 and 0xC9, which gives Z, a, \x80,
    // \xC9\xCF. With signed chars 0x80 would be -128 and 0xC9 would be -55, and both would wrongly
    // come before the letters.
    TExchangeTable table;
    // GBK lead bytes are above 0x7F: as unsigned bytes they sort after every ASCII letter.
    for (const char* id : {"\xC9\xCF", "a", "Z", "\x80"}) {
        table.insert(Make<CTqxExchangeField>([id](auto& r) { Set(r.ExchangeID, id); }));
    }
    std::vector<std::string> order;
    for (const auto& r : table) order.emplace_back(r->ExchangeID);
    EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "\x80", "\xC9\xCF"}));
}

// ---------------------------------------------------------------------------------------
// The store's reference data.

class SystemDataTest : public ::testing::Test {
  protected:
    // The APIs are set before the store is created, and the cast relies on g_pQuoteApi then
    // pointing at the double just handed over. The trading day is fixed so that results do not
    // depend on the current date: contracts with the one-digit year 7, such as CLZ7, are expected
    // to be shown as 1712.
    SystemDataTest() {
        m_Owner.SetApis(nullptr, std::make_unique<CQuoteApiDouble>());
        m_Quotes = static_cast<CQuoteApiDouble*>(g_pQuoteApi);
        m_Store = m_Owner.CreateStore();
        Set(m_Store->TradingDay, "20171204");
    }

    // Every instrument starts with product p, which lets a test notice when a later filing moves
    // it to another product.
    static std::shared_ptr<CTqxInstrumentField> Instrument(const char* id, const char* exchange,
                                                           double tick = 0.01) {
        return Make<CTqxInstrumentField>([=](auto& r) {
            Set(r.InstrumentID, id);
            Set(r.ExchangeID, exchange);
            Set(r.ProductID, "p");
            r.PriceTick = tick;
        });
    }
    // The series pointer is stored as given and not copied, so the text must live until the option
    // is filed. The tests pass string literals, which last for the whole program.
    static std::shared_ptr<CTqxInstrumentField> Option(const char* id, const char* series,
                                                       char type, double strike) {
        auto r = Instrument(id, "4");
        r->OptionsType = type;
        r->UnderlyingInstrID = series;
        r->StrikePrice = strike;
        return r;
    }

    // The owner is a member so that it lives through the whole test. The two pointers below are
    // borrowed from it and are never deleted here.
    CCoreOwner m_Owner;
    CQuoteApiDouble* m_Quotes;
    CSystemData* m_Store;
};

TEST_F(SystemDataTest, CmeAndLmeInstrumentsAreShownUnderTheirDisplayIDs) {
    ASSERT_EQ(m_Store->AddFutureInstrument(Instrument("CME+CLZ7", "A")), 0);
    // CLZ7 has already taken CME_CL1712, so this one gets the suffix _1. The order of these two
    // calls decides which instrument keeps the plain name.
    ASSERT_EQ(m_Store->AddFutureInstrument(Instrument("CME+F+CLZ7", "A")), 0);  // same display id
    ASSERT_EQ(m_Store->AddFutureInstrument(Instrument("LME+CA+3M", "B")), 0);
    ASSERT_EQ(m_Store->AddFutureInstrument(Instrument("cu2401", "3")), 0);
    EXPECT_EQ(m_Store->AddFutureInstrument(Instrument("CME+CL-Z7", "A")), -1);

    const struct {
        const char* exchangeID;
        const char* displayID;
    } cases[] = {{"CME+CLZ7", "CME_CL1712"},
                 {"CME+F+CLZ7", "CME_CL1712_1"},
                 {"LME+CA+3M", "LME_CA3M"},
                 {"cu2401", "cu2401"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exchangeID);
        EXPECT_STREQ(m_Store->GetDisplayInstrumentID(c.exchangeID), c.displayID);
        EXPECT_STREQ(m_Store->GetExchangeInstrumentID(c.displayID), c.exchangeID);
        // The store finds instruments by display id, not by exchange id. The record carries both,
        // so a caller can get back to the id the exchange knows.
        const CTqxInstrumentField* record = m_Store->GetInstrument(c.displayID);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->DisplayID, c.displayID);
        EXPECT_STREQ(record->InstrumentID, c.exchangeID);
    }
    EXPECT_EQ(m_Store->GetInstrument("CME+CL-Z7"), nullptr);
    EXPECT_EQ(m_Store->m_DisplayIDs.count("CME+CL-Z7"), 0U);  // nothing was kept of it
    // Five filings were tried and one was refused, so four records remain.
    EXPECT_EQ(m_Store->m_Instruments.size(), 4U);
    // Unknown ids come back as they are.
    EXPECT_STREQ(m_Store->GetDisplayInstrumentID("zz"), "zz");
    EXPECT_STREQ(m_Store->GetExchangeInstrumentID("zz"), "zz");
}

// Callers hold raw pointers to filed instruments, so a second filing has to change the existing
// record and keep its address. Replacing the object would leave those pointers stale.
TEST_F(SystemDataTest, FilingAgainUpdatesTheFiledRecordInPlace) {
    // Exchange 3 shows the instrument under its own id while exchange A gives it a separate
    // display id, so both ways of keying the record are covered.
    for (const char* exchange : {"3", "A"}) {
        SCOPED_TRACE(exchange);
        const char* id = exchange[0] == 'A' ? "CME+GCZ7" : "ag2406";
        ASSERT_EQ(m_Store->AddFutureInstrument(Instrument(id, exchange, 1)), 0);
        const char* display = m_Store->GetDisplayInstrumentID(id);
        CTqxInstrumentField* before = m_Store->GetInstrument(display);
        ASSERT_NE(before, nullptr);
        EXPECT_STREQ(before->PriceFormat, "%.0lf");

        // The price format has to follow the tick: a tick of 1 needs no decimals and gives %.0lf,
        // while 0.5 needs one and gives %.1lf.
        auto again = Instrument(id, exchange, 0.5);
        Set(again->ExpireDate, "20240615");
        Set(again->ProductID, "q");
        ASSERT_EQ(m_Store->AddFutureInstrument(again), 0);
        EXPECT_EQ(m_Store->GetInstrument(display), before);
        EXPECT_EQ(before->PriceTick, 0.5);
        EXPECT_STREQ(before->ExpireDate, "20240615");
        EXPECT_STREQ(before->PriceFormat, "%.1lf");
        EXPECT_STREQ(before->DisplayID, display);
        // Re-sorted in the product index: no instrument is left under the old product.
        EXPECT_EQ(m_Store->m_Instruments.get<2>().count(std::string_view("p")), 0U);
    }
}

TEST_F(SystemDataTest, LookupsOfUnknownKeysGiveTheirDefaults) {
    // A code outside the fixed list the store is made with.
    m_Store->AddExchange(Make<CTqxExchangeField>([](auto& r) {
        Set(r.ExchangeID, "Z");
        Set(r.ExchangeName, "SHFE");
    }));
    // A second filing of an exchange does not rename it. This differs from instruments, where a
    // later filing overwrites the fields of the first.
    m_Store->AddExchange(Make<CTqxExchangeField>([](auto& r) {
        Set(r.ExchangeID, "Z");
        Set(r.ExchangeName, "other");
    }));
    m_Store->AddFutureInstrument(Instrument("cu2401", "3", 10));
    EXPECT_STREQ(m_Store->GetExchangeName("Z"), "SHFE");
    EXPECT_STREQ(m_Store->GetExchangeName("9"), "\xCE\xB4\xD6\xAA");  // 未知
    // A tick of 10 gives no decimals. An instrument that is not filed falls back to four, so
    // callers always get a usable format here and need not test for null.
    EXPECT_STREQ(m_Store->GetPriceFormat("cu2401"), "%.0lf");
    EXPECT_STREQ(m_Store->GetPriceFormat("nope"), "%.4lf");
    EXPECT_EQ(m_Store->GetInstrument("nope"), nullptr);
}

TEST_F(SystemDataTest, TradingCodesAnswerByAccountByCodeAndByInstrument) {
    auto code = [](const char* exchange, const char* investor, const char* client) {
        return Make<CTqxTradingCodeField>([=](auto& r) {
            Set(r.ExchangeID, exchange);
            Set(r.InvestorID, investor);
            Set(r.ClientID, client);
        });
    };
    ASSERT_EQ(m_Store->AddTradingCode(code("3", "1001", "c31")), 0);
    ASSERT_EQ(m_Store->AddTradingCode(code("3", "1002", "c32")), 0);
    ASSERT_EQ(m_Store->AddTradingCode(code("1", "1001", "c11")), 0);
    // Client id c31 on exchange 3 already belongs to account 1001, so another account cannot claim
    // it.
    EXPECT_EQ(m_Store->AddTradingCode(code("3", "1009", "c31")), -1);
    m_Store->AddFutureInstrument(Instrument("cu2401", "3"));

    EXPECT_STREQ(m_Store->GetClientID("3", "1001"), "c31");
    EXPECT_STREQ(m_Store->GetClientID("1", "1001"), "c11");
    EXPECT_STREQ(m_Store->GetClientID("2", "1001"), "");
    EXPECT_STREQ(m_Store->GetAccountIDByClientID("3", "c32"), "1002");
    // The client id c32 is known, but on exchange 3. The exchange is part of the lookup, so asking
    // on exchange 1 gives an empty text and not account 1002.
    EXPECT_STREQ(m_Store->GetAccountIDByClientID("1", "c32"), "");
    // The answer takes two steps: cu2401 leads to exchange 3, and account 1002 has the code c32
    // there. If the instrument is unknown, there is no exchange to search and the result is empty.
    EXPECT_STREQ(m_Store->GetClientIDByInstrument("1002", "cu2401"), "c32");
    EXPECT_STREQ(m_Store->GetClientIDByInstrument("1002", "nope"), "");

    // The vector starts with a stale entry to show that the call replaces its contents. Appending
    // would give three entries and leave the null in front. An exchange without codes likewise
    // leaves the vector empty.
    std::vector<CTqxTradingCodeField*> codes{nullptr};
    m_Store->GetAccountIDs("3", codes);
    ASSERT_EQ(codes.size(), 2U);
    EXPECT_STREQ(codes[0]->ClientID, "c31");
    EXPECT_STREQ(codes[1]->ClientID, "c32");
    m_Store->GetAccountIDs("7", codes);
    EXPECT_TRUE(codes.empty());
}

// Numbers start at 1 and are given on first sight. Asking again returns the old number and does
// not advance the counter.
TEST_F(SystemDataTest, SessionNumbersFollowTheOrderTradersAreFirstSeen) {
    EXPECT_EQ(m_Store->GetUserSessionID("trader1"), 1);
    EXPECT_EQ(m_Store->GetUserSessionID("trader2"), 2);
    EXPECT_EQ(m_Store->GetUserSessionID("trader1"), 1);
    // Only the first 16 characters name the trader.
    EXPECT_EQ(m_Store->GetUserSessionID("0123456789abcdefX"), 3);
    // Both names are 17 characters long and differ in the last one, so they are cut to the same 16
    // and share number 3. The counter therefore ends at 3 after five calls that used four
    // different names.
    EXPECT_EQ(m_Store->GetUserSessionID("0123456789abcdefY"), 3);
    EXPECT_EQ(m_Store->m_nSessionCount, 3);
}

TEST_F(SystemDataTest, OptionChainsIndexCallsAndPutsBySeriesAndStrike) {
    ASSERT_EQ(m_Store->AddInstrument(Option("IO2312-C-3800", "IO2312", 'C', 3800)), 0);
    ASSERT_EQ(m_Store->AddInstrument(Option("IO2312-P-3800", "IO2312", 'P', 3800)), 0);
    ASSERT_EQ(m_Store->AddInstrument(Option("IO2312-C-3900", "IO2312", 'C', 3900)), 0);
    ASSERT_EQ(m_Store->AddInstrument(Option("HO2401-P-2500", "HO2401", 'P', 2500)), 0);
    // Filed again: the slot keeps the filed record.
    CTqxInstrumentField* filedCall = m_Store->GetInstrument("IO2312-C-3800");
    ASSERT_EQ(m_Store->AddInstrument(Option("IO2312-C-3800", "IO2312", 'C', 3800)), 0);
    // A CME option that cannot be shown is not filed anywhere.
    auto refused = Option("CME+X-1", "CME+X", 'C', 1);
    Set(refused->ExchangeID, "A");
    // The refusal must come before the chain is touched. Otherwise a third series would turn up in
    // the map checked below.
    EXPECT_EQ(m_Store->AddInstrument(refused), -1);

    // The reader calls GetInstrument while it is being shown the chains, so any change to the
    // store's locking must keep that nested call possible.
    m_Store->ReadOptionChains([&](const CSystemData::OptionChainMap& chains) {
        ASSERT_EQ(chains.size(), 2U);
        const auto& io = chains.at("IO2312");
        // Each strike holds a pair with the call first and the put second, and a missing side is
        // null. The three options and the repeated filing give two strikes: 3800 with both sides
        // and 3900 with a call alone.
        ASSERT_EQ(io.size(), 2U);
        EXPECT_EQ(io.at(3800).first, filedCall);
        EXPECT_EQ(io.at(3800).second, m_Store->GetInstrument("IO2312-P-3800"));
        EXPECT_EQ(io.at(3900).first, m_Store->GetInstrument("IO2312-C-3900"));
        EXPECT_EQ(io.at(3900).second, nullptr);
        const auto& ho = chains.at("HO2401");
        EXPECT_EQ(ho.at(2500).first, nullptr);
        EXPECT_NE(ho.at(2500).second, nullptr);
        // Every option of a series shares the one copy of its id.
        EXPECT_EQ(filedCall->UnderlyingInstrID, io.begin()->second.first->UnderlyingInstrID);
        EXPECT_EQ(m_Store->GetInstrument("IO2312-C-3900")->UnderlyingInstrID,
                  chains.find("IO2312")->first.c_str());
        EXPECT_EQ(filedCall->StrikePrice, 3800);
    });
}

TEST_F(SystemDataTest, LookupsThatFileWhatTheyDoNotFind) {
    // The first lookup creates the record with a volume of zero. Later lookups return the same
    // object, so a value written through the pointer is kept until the record is removed.
    TOrderVolume* volume = m_Store->GetOrderVolume("S1");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->TradedVolume, 0);
    EXPECT_STREQ(volume->OrderSysID, "S1");
    volume->TradedVolume = 3;
    EXPECT_EQ(m_Store->GetOrderVolume("S1"), volume);
    m_Store->RemoveOrderVolume("S1");
    // Removing an absent record does nothing. The lookup that follows files a new one, so its
    // volume is 0 again and not the 3 written before.
    m_Store->RemoveOrderVolume("S1");
    EXPECT_EQ(m_Store->GetOrderVolume("S1")->TradedVolume, 0);

    m_Store->AddFutureInstrument(Instrument("m2405", "1"));
    // The status record is filed under the instrument's exchange, so nothing can be created for an
    // instrument the store does not know, and the result is null.
    EXPECT_EQ(m_Store->GetInstrumentStatusRecord("nope"), nullptr);
    CTqxInstrumentStatusField* status = m_Store->GetInstrumentStatusRecord("m2405");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->InstrumentStatus, '0');
    EXPECT_STREQ(status->EnterTime, "00:00:00");
    EXPECT_STREQ(status->ExchangeID, "1");
    EXPECT_STREQ(status->InstrumentID, "");  // filed for the whole exchange
    EXPECT_EQ(m_Store->GetInstrumentStatusRecord("m2405"), status);
    status->InstrumentStatus = '2';
    // No record exists for m2405 itself, so the value comes from the exchange-wide one. Exchange 2
    // has no record at all and gives a zero byte, which must not be confused with the initial
    // status character '0'.
    EXPECT_EQ(m_Store->GetInstrumentStatus("1", "m2405"), '2');
    EXPECT_EQ(m_Store->GetInstrumentStatus("2", "m2405"), '\0');
}

TEST_F(SystemDataTest, ConditionAndStopProfitOrdersAreFiledOnceAndTheFrameIsTold) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    auto first = Make<TConditionOrder>([](auto& r) { r.OrderID = 5; });
    ASSERT_EQ(m_Store->AddConditionOrder(first), 0);
    // A repeated order id still reports success, and the frame is told again with the address of
    // the record filed first. The second object is not stored, which is why the expected calls
    // list the same address twice.
    ASSERT_EQ(m_Store->AddConditionOrder(Make<TConditionOrder>([](auto& r) { r.OrderID = 5; })), 0);
    auto stop = Make<TStopProfitOrder>([](auto& r) { r.OrderID = 9; });
    ASSERT_EQ(m_Store->AddStopProfitOrder(stop), 0);

    const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::vector<CMainFrameDouble::Call> expected{
        {"PostMessage:" + std::to_string(WM_CONDITION_ORDER_CHANGED), address(first.get()), 0},
        {"PostMessage:" + std::to_string(WM_CONDITION_ORDER_CHANGED), address(first.get()), 0},
        {"NotifyStopProfitOrder", address(stop.get()), STOP_PROFIT_ORDER_CHANGED},
    };
    EXPECT_EQ(frame.Calls(), expected);
    EXPECT_EQ(m_Store->FindConditionOrder(5), first.get());
    EXPECT_EQ(m_Store->FindStopProfitOrder(9), stop.get());

    // After the reset the test holds no share of the record, so reading it after the deletion
    // depends on the store still keeping it alive. If deletion freed the record at once, that read
    // would touch released memory.
    TStopProfitOrder* held = stop.get();
    stop.reset();
    EXPECT_EQ(m_Store->DeleteStopProfitOrder(9), 0);
    EXPECT_EQ(m_Store->DeleteStopProfitOrder(9), -1);
    EXPECT_EQ(m_Store->DeleteConditionOrder(6), -1);
    EXPECT_EQ(m_Store->FindStopProfitOrder(9), nullptr);
    EXPECT_EQ(held->OrderID, 9U);  // a window that was told of it may still read it

    // Without a frame nothing is told, and nothing fails.
    g_pMainFrame.store(nullptr);
    EXPECT_EQ(m_Store->AddConditionOrder(Make<TConditionOrder>([](auto& r) { r.OrderID = 6; })), 0);
    // The frame was still installed during the deletions above, so an unchanged count also shows
    // that deleting an order does not notify it.
    EXPECT_EQ(frame.Calls().size(), expected.size());
}

TEST_F(SystemDataTest, OnlyAWaitingStopProfitOrderIsDeletedAndClosingOrdersFindTheirs) {
    CMainFrameDouble frame;
    CFrameInstalled installed(&frame);
    // This order keeps its default status, which counts as waiting and allows deletion. The other
    // one is marked as sent and carries the reference and user of its closing order.
    auto waiting = Make<TStopProfitOrder>([](auto& r) { r.OrderID = 1; });
    auto sent = Make<TStopProfitOrder>([](auto& r) {
        r.OrderID = 2;
        r.OrderStatus = CONDITION_STATUS_SENT;
        Set(r.CloseOrderRef, "000000000012");
        Set(r.UserID, "T001");
    });
    ASSERT_EQ(m_Store->AddStopProfitOrder(waiting), 0);
    ASSERT_EQ(m_Store->AddStopProfitOrder(sent), 0);

    EXPECT_EQ(m_Store->DeleteStopProfitOrder(2), -1);  // its closing order is out
    EXPECT_EQ(m_Store->FindStopProfitOrder(2), sent.get());
    EXPECT_EQ(m_Store->DeleteStopProfitOrder(1), 0);
    const auto held = m_Store->GetStopProfitOrders();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0], sent);  // the store's own record, not a copy

    // Reference and user have to match together. The same reference under T002 belongs to someone
    // else and finds nothing.
    EXPECT_EQ(m_Store->FindStopProfitOrderByClose("000000000012", "T001"), sent);
    EXPECT_EQ(m_Store->FindStopProfitOrderByClose("000000000012", "T002"), nullptr);
    EXPECT_EQ(m_Store->FindStopProfitOrderByClose("", ""), nullptr);
    // The update finds its record by closing reference and user, then stores the system id and the
    // status. An unknown reference changes nothing and returns -1.
    EXPECT_EQ(m_Store->UpdateStopProfitClose("000000000012", "T001", "S77", '0'), 0);
    EXPECT_STREQ(sent->CloseOrderSysID, "S77");
    EXPECT_EQ(sent->OrderSysStatus, '0');
    EXPECT_EQ(m_Store->UpdateStopProfitClose("000000000012", "T001", "", '5'), 0);
    EXPECT_STREQ(sent->CloseOrderSysID, "S77");  // a notice without it keeps the known one
    EXPECT_EQ(sent->OrderSysStatus, '5');
    EXPECT_EQ(m_Store->UpdateStopProfitClose("000000000099", "T001", "S1", '0'), -1);
    EXPECT_EQ(frame.Calls().back(),
              (CMainFrameDouble::Call{"NotifyStopProfitOrder",
                                      reinterpret_cast<std::uintptr_t>(sent.get()),
                                      STOP_PROFIT_ORDER_CHANGED}));
}

// Parameters are copied on the way in and on the way out, so neither the caller's later edits nor
// the store's own changes show through a record someone else holds. Orders work the other way:
// there the store hands out its own record.
TEST_F(SystemDataTest, AStopProfitParameterHandedOutIsTheCallersCopy) {
    auto param = std::make_shared<TStopProfitParam>();
    Set(param->InstrumentID, "cu2702");
    param->FixedTick = 5;
    m_Store->SetStopProfitParam(param);
    param->FixedTick = 6;  // the caller's record is not the filed one
    const auto copy = m_Store->GetStopProfitParam("cu2702");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FixedTick, 5);
    EXPECT_EQ(copy->Running, 0);

    EXPECT_EQ(m_Store->SetStopProfitParamRunning("cu2702", true), 0);
    EXPECT_EQ(m_Store->GetStopProfitParam("cu2702")->Running, 1);
    // The copy taken earlier still says 0 although the filed parameter now says 1. A caller that
    // needs the current state has to ask again.
    EXPECT_EQ(copy->Running, 0);
    EXPECT_EQ(m_Store->SetStopProfitParamRunning("rb1810", true), -1);

    EXPECT_EQ(m_Store->DeleteStopProfitParam("cu2702"), 0);
    EXPECT_EQ(m_Store->DeleteStopProfitParam("cu2702"), -1);
    EXPECT_EQ(m_Store->GetStopProfitParam("cu2702"), nullptr);
    EXPECT_TRUE(m_Store->GetStopProfitParams().empty());
    EXPECT_EQ(copy->FixedTick, 5);  // a thread holding it still reads it
}

TEST(TStopProfitOrderTest, StartsUnarmedWithoutAnExtreme) {
    // A const object without an initialiser compiles only if the type supplies its own defaults,
    // through member initialisers or a constructor. The test then checks the values that matter
    // before the first price arrives.
    const TStopProfitOrder order;
    EXPECT_FALSE(order.Armed);
    EXPECT_FALSE(order.HasExtreme);
    EXPECT_STREQ(order.OpenOrderSysID, "");
    EXPECT_STREQ(order.CloseOrderSysID, "");
}

}  // namespace

namespace {

// Tables that several threads write: windows subscribing, the callback thread filing and
// looking up, all at once. Each table's lock keeps every count.
TEST(SystemDataThreadsTest, TablesWrittenFromSeveralThreadsKeepEveryRecord) {
    CCoreOwner owner;
    owner.SetApis(nullptr, std::make_unique<CQuoteApiDouble>());
    auto* quotes = static_cast<CQuoteApiDouble*>(g_pQuoteApi);
    CSystemData* store = owner.CreateStore();
    constexpr int kInstruments = 50;
    constexpr int kThreads = 4;
    std::vector<std::string> ids;
    for (int k = 0; k < kInstruments; ++k) ids.push_back("cu" + std::to_string(2400 + k));

    // Start gate: each worker counts itself in and spins until the count reaches five. The main
    // thread waits for four and then adds the fifth, so filing and the workers' calls begin
    // together and overlap as much as possible.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads + 1) std::this_thread::yield();
            for (int k = 0; k < kInstruments; ++k) {
                // Each thread visits all 50 ids but starts seven further on than the one before:
                // thread 0 at cu2400, thread 1 at cu2407, thread 3 at cu2421. The threads thus
                // work on different records at first and still meet on each of them.
                const std::string& id = ids[(k + t * 7) % kInstruments];
                store->SubscribeQuote(id.c_str());
                EXPECT_NE(store->GetOrderVolume(id.c_str()), nullptr);
                // The result is not checked because null is a valid answer while the main thread
                // has not yet filed this instrument.
                store->GetInstrumentStatusRecord(id.c_str());
                store->AddInterestInstrument(id.c_str());
                // The order ids do not overlap: thread 0 uses 0 to 49 and thread 3 uses 150 to
                // 199. All 200 orders must therefore be in the table at the end, and a smaller
                // count means a lost insert.
                store->AddConditionOrder(std::make_shared<TConditionOrder>(
                    TConditionOrder{static_cast<std::uint32_t>(t * kInstruments + k)}));
                store->GetUserSessionID(id.c_str());
            }
        });
    }
    // Meanwhile the instruments are filed.
    while (ready.load() < kThreads) std::this_thread::yield();
    ++ready;
    for (const std::string& id : ids) {
        auto r = std::make_shared<CTqxInstrumentField>();
        CopyFixedString<80>(r->InstrumentID, id.c_str());
        CopyFixedString<8>(r->ExchangeID, "3");
        store->AddFutureInstrument(r);
    }
    // The checks below read the store's tables directly, so every writer has to be finished first.
    for (auto& thread : threads) thread.join();

    // Each instrument was filed in the subscription table once, and subscribed at most once.
    std::map<std::string, int> sent;
    for (const auto& batch : quotes->Batches()) {
        for (const auto& id : batch.ids) ++sent[id];
    }
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        // Timing decides whether a thread subscribes before or after the instrument is filed, so
        // any count from 0 to 4 is accepted. What must hold is the link: an id was sent to the
        // quote API exactly once if its count is above zero, and otherwise not at all.
        const int count = store->GetSubscriptionCount(id.c_str());
        EXPECT_GE(count, 0);
        EXPECT_LE(count, kThreads);
        EXPECT_LE(sent[id], 1);
        EXPECT_EQ(sent[id] == 1, count > 0);
    }
    // Four threads made 200 calls on each of these tables, but with 50 different ids, so a correct
    // find-or-create leaves 50 records. More would mean duplicates and fewer would mean lost ones.
    EXPECT_EQ(store->m_Subscriptions.size(), static_cast<std::size_t>(kInstruments));
    EXPECT_EQ(store->m_OrderVolumes.size(), static_cast<std::size_t>(kInstruments));
    EXPECT_EQ(store->m_InterestInstruments.size(), static_cast<std::size_t>(kInstruments));
    EXPECT_EQ(store->m_ConditionOrders.size(), static_cast<std::size_t>(kThreads * kInstruments));
    // The ids are six characters long, well within the 16 that name a trader, so each one counts
    // as a separate trader.
    EXPECT_EQ(store->m_nSessionCount, kInstruments);
    // One exchange-wide status record at most: every instrument is on exchange 3.
    EXPECT_LE(store->m_InstrumentStatus.size(), 1U);
}

}  // namespace
