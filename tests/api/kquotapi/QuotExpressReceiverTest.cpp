/*
 * Runs the receiver against real multicast datagrams on the loopback interface and checks what its
 * owner is told. Start joins the group and reports the outcome as a connect event, after which
 * accepted datagrams arrive as quote events. In mode 2 each is an increment with its mask; in the
 * other modes tested it updates a snapshot that StoreSnapshot must have seeded, and the owner gets
 * the full quote. Since delivery is asynchronous, most tests send a last datagram with the id END
 * and wait for it before they look at the recorded events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExpressSender.h"
#include "QuotExpressTestUtil.h"
#include "kquotapi/QuotExpressReceiver.h"
#include "kquotapi/QuotCallbackLock.h"

namespace {

using expresstest::Event;
using expresstest::RecordingOwner;

// The texts that come with connect codes 0 and -1, written as escaped bytes so that they do not
// depend on the encoding of this source file.
const std::string kJoined = "\xBC\xD3\xC8\xEB\xB6\xE0\xB2\xA5\xD7\xE9\xB3\xC9\xB9\xA6";
const std::string kJoinFailed = "\xBC\xD3\xC8\xEB\xB6\xE0\xB2\xA5\xD7\xE9\xCA\xA7\xB0\xDC";

// A receiver joined to a group of its own on 127.0.0.1 and a sender to it.
class ExpressReceiverIntegration : public testing::Test {
  protected:
    // The receiver goes first, while the owner it calls still exists.
    void TearDown() override { m_receiver.reset(); }

    // Starts a fresh receiver in the mode; its Start result.
    int StartReceiver(int mode) {
        // The old receiver is replaced before the old owner, so on a second call it never outlives
        // the object it reports to.
        m_receiver = std::make_unique<CQuotExpressReceiver>();
        m_owner = std::make_unique<RecordingOwner>();
        m_receiver->SetOwner(m_owner.get());
        expresstest::PortProbe probe;
        m_port = probe.Port();
        m_group = expresstest::GroupFor(m_port);
        // Start takes the interface address and the group in one string, separated by a dollar
        // sign.
        const std::string location = "127.0.0.1$" + m_group;
        testing::internal::CaptureStdout();
        const int result = m_receiver->Start(location.c_str(), m_port, mode);
        testing::internal::GetCapturedStdout();
        probe.Release();
        // EXPECT rather than ASSERT, because fatal assertions can only be used in functions that
        // return void.
        EXPECT_TRUE(m_sender.Open(m_group.c_str(), m_port));
        return result;
    }

    void SendContract(std::uint8_t slot, std::uint8_t tag, const char* id) {
        m_sender.Begin(slot, tag);
        m_sender.AddContract(id, "09:00:00");
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(m_sender.Send());
    }

    // Ids of the quote events up to and including the marker, sent last from a
    // slot of its own.
    std::vector<std::string> IdsUntilMarker(std::uint8_t markerSlot = 255) {
        // Works because the datagrams of one sender arrive in order here: once END is seen,
        // whatever was sent before it has been delivered or dropped. The marker has tag 0, so a
        // slot serves only once per receiver; a second END from it would be dropped as a repeat.
        SendContract(markerSlot, 0, "END");
        EXPECT_TRUE(m_owner->WaitForContract("END"));
        std::vector<std::string> ids;
        for (const Event& e : m_owner->QuoteEvents()) ids.push_back(e.quote.ContractID);
        return ids;
    }

    std::unique_ptr<RecordingOwner> m_owner;
    std::unique_ptr<CQuotExpressReceiver> m_receiver;
    CExpressSender m_sender;
    int m_port = 0;
    std::string m_group;
};

TEST_F(ExpressReceiverIntegration, StartJoinsOnceAndReportsIt) {
    ASSERT_EQ(StartReceiver(2), 1);
    std::vector<Event> events = m_owner->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::Connect);
    EXPECT_EQ(events[0].code, 0);
    EXPECT_EQ(events[0].text, kJoined);

    testing::internal::CaptureStdout();
    const std::string again = "127.0.0.1$" + m_group;
    // A second Start on a running receiver is refused with -1 and leaves the mode as it was.
    EXPECT_EQ(m_receiver->Start(again.c_str(), m_port, 2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "线程已存在,允许再次创建.\n");
    EXPECT_EQ(m_receiver->GetMode(), 2);
}

// There are two kinds of refusal: -1 for a null location, a port that is not positive or mode 0,
// with no event to the owner, and -2 for a location that cannot be joined, with a connect event of
// code -1.
struct StartCase {
    const char* name;
    const char* location;  // "%g" stands for the group
    int port;              // kProbed for the probed port
    int mode;
    int result;
};

// A value apart from the bad ports 0 and -5, which are passed to Start as they are.
constexpr int kProbed = -1000;

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ExpressStartIntegration : public testing::TestWithParam<StartCase> {};

TEST_P(ExpressStartIntegration, RefusedStartsLeaveTheReceiverStartable) {
    const StartCase& c = GetParam();
    CQuotExpressReceiver receiver;
    RecordingOwner owner;
    receiver.SetOwner(&owner);
    expresstest::PortProbe probe;
    const std::string group = expresstest::GroupFor(probe.Port());
    // A std::string must not be built from a null pointer, so the null case gets an empty string
    // here and Start is still given nullptr below.
    std::string location = c.location ? c.location : "";
    if (const auto at = location.find("%g"); at != std::string::npos)
        location.replace(at, 2, group);
    const int port = c.port == kProbed ? probe.Port() : c.port;

    testing::internal::CaptureStdout();
    EXPECT_EQ(receiver.Start(c.location ? location.c_str() : nullptr, port, c.mode), c.result);
    const std::string console = testing::internal::GetCapturedStdout();
    // Whatever the reason for the refusal, the receiver reports mode 0 afterwards, as if it had
    // not been started.
    EXPECT_EQ(receiver.GetMode(), 0);
    std::vector<Event> events = owner.Events();
    if (c.result == -2) {
        EXPECT_NE(console.find("加入多播组失败!"), std::string::npos) << console;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, -1);
        EXPECT_EQ(events[0].text, kJoinFailed);
    } else {
        EXPECT_TRUE(events.empty());
    }

    // A later start with a good address works.
    const std::string good = "127.0.0.1$" + group;
    testing::internal::CaptureStdout();
    // The same object is used again, so anything left over from the refused start would make this
    // one fail.
    EXPECT_EQ(receiver.Start(good.c_str(), probe.Port(), 1), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(owner.Events().back().code, 0);
}

// The last case has a well-formed address that is not a multicast one; it ends in -2 like the
// locations that cannot be parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressStartIntegration,
    testing::Values(StartCase{"NullLocation", nullptr, kProbed, 2, -1},
                    StartCase{"PortZero", "127.0.0.1$%g", 0, 2, -1},
                    StartCase{"NegativePort", "127.0.0.1$%g", -5, 2, -1},
                    StartCase{"ModeZero", "127.0.0.1$%g", kProbed, 0, -1},
                    StartCase{"NoDollar", "127.0.0.1", kProbed, 2, -2},
                    StartCase{"GroupNotAnAddress", "127.0.0.1$group", kProbed, 2, -2},
                    StartCase{"InterfaceNotAnAddress", "ANY $%g", kProbed, 2, -2},
                    StartCase{"NotAMulticastGroup", "127.0.0.1$10.1.2.3", kProbed, 3, -2}),
    [](const auto& info) { return std::string(info.param.name); });

struct TagCase {
    const char* name;
    // Slot and tag of each datagram, in sending order. Slot 255 is kept for the marker.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> slotTags;
    std::vector<std::string> accepted;  // ids "d<index>" of the datagrams let through
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class ExpressTagIntegration : public ExpressReceiverIntegration,
                              public testing::WithParamInterface<TagCase> {};

// A datagram is dropped when its tag equals the last one accepted from the same slot. Only that
// last tag counts: for slot 4 with tags 5, 5, 6, 5 the second is dropped, while the fourth passes
// because 6 came between, which leaves d0, d2 and d3.
TEST_P(ExpressTagIntegration, RepeatedTagsOfASlotAreDropped) {
    const TagCase& c = GetParam();
    ASSERT_EQ(StartReceiver(2), 1);
    for (std::size_t i = 0; i < c.slotTags.size(); ++i)
        SendContract(c.slotTags[i].first, c.slotTags[i].second, ("d" + std::to_string(i)).c_str());
    std::vector<std::string> expected = c.accepted;
    expected.push_back("END");
    EXPECT_EQ(IdsUntilMarker(), expected);
}

// The first case needs a slot that has seen nothing to differ from one whose last tag was 0;
// otherwise the first datagram with tag 0 would be lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressTagIntegration,
    testing::Values(
        TagCase{"FirstDatagramWithTagZero", {{0, 0}}, {"d0"}},
        TagCase{"RepeatThenNewThenOld", {{4, 5}, {4, 5}, {4, 6}, {4, 5}}, {"d0", "d2", "d3"}},
        TagCase{"SlotsIndependent", {{1, 5}, {2, 5}, {1, 5}, {2, 5}, {2, 6}}, {"d0", "d1", "d4"}},
        TagCase{"SameTagManyTimes", {{7, 9}, {7, 9}, {7, 9}}, {"d0"}},
        TagCase{"EveryChangeAccepted", {{3, 1}, {3, 2}, {3, 1}, {3, 0}}, {"d0", "d1", "d2", "d3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpressReceiverIntegration, IncrementCarriesMaskAndMembers) {
    ASSERT_EQ(StartReceiver(2), 1);
    m_sender.Begin(1, 1);
    m_sender.AddContract("au2406", "09:30:01");
    m_sender.AddMatch(452.5, 17, 1.25e8, 1234.9);
    ASSERT_TRUE(m_sender.Send());
    // In mode 2 a datagram without messages still reaches the owner, as an empty quote with mask
    // 0.
    m_sender.Begin(2, 1);  // no messages
    ASSERT_TRUE(m_sender.Send());
    ASSERT_EQ(IdsUntilMarker(), (std::vector<std::string>{"au2406", "", "END"}));

    std::vector<Event> events = m_owner->QuoteEvents();
    EXPECT_EQ(events[0].kind, Event::Increment);
    // The contract bits 0x12 together with the match bits 0x780000.
    EXPECT_EQ(events[0].mask, 0x780012u);
    CKTQuot expected;
    std::strcpy(expected.ContractID, "au2406");
    std::strcpy(expected.GenTime, "09:30:01");
    expected.LastPrice = 452.5;
    expected.MatchTotQty = 17;
    expected.Turnover = 1.25e8;
    expected.OpenInterest = 1234;
    EXPECT_EQ(std::memcmp(&events[0].quote, &expected, sizeof expected), 0);
    EXPECT_EQ(events[1].mask, 0u);
    const CKTQuot empty;
    EXPECT_EQ(std::memcmp(&events[1].quote, &empty, sizeof empty), 0);
}

// The receiver is bound to its group: the same datagram sent to the port of this
// host is not taken.
TEST_F(ExpressReceiverIntegration, OnlyDatagramsSentToTheGroupAreTaken) {
    ASSERT_EQ(StartReceiver(2), 1);
    m_sender.Begin(1, 1);
    m_sender.AddContract("unicast", "09:00:00");
    const std::vector<std::uint8_t>& datagram = m_sender.GetDatagram();
    // A socket of its own, since m_sender sends to the group.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to),
              static_cast<ssize_t>(datagram.size()));
    close(fd);
    // The unicast datagram went out before the marker, so it would stand ahead of END if it had
    // been taken.
    EXPECT_EQ(IdsUntilMarker(), std::vector<std::string>{"END"});
}

// A datagram of exactly the buffer's size is taken; one byte more loses it whole.
TEST_F(ExpressReceiverIntegration, DatagramLongerThanBufferIsDropped) {
    ASSERT_EQ(StartReceiver(2), 1);
    // The longer one goes first, so the datagram that fits also shows that the receiver carries on
    // after a dropped one.
    for (const std::size_t size :
         {CQuotExpressReceiver::kMaxDatagram + 1, CQuotExpressReceiver::kMaxDatagram}) {
        // The two sizes differ by one, so the slots differ as well and the second datagram is not
        // taken for a repeat of tag 1.
        m_sender.Begin(static_cast<std::uint8_t>(size & 0xFF), 1);
        m_sender.AddContract(size == CQuotExpressReceiver::kMaxDatagram ? "fits" : "long", "");
        // What is left for the filler payload once its own 4-byte message head is taken off.
        const std::size_t filler = size - m_sender.GetDatagram().size() - 4;
        std::vector<std::uint8_t> padding(filler, 0);
        m_sender.AddMessage('8', padding.data(), static_cast<std::uint16_t>(filler));
        ASSERT_EQ(m_sender.GetDatagram().size(), size);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(m_sender.Send());
        testing::internal::GetCapturedStdout();
    }
    testing::internal::CaptureStdout();
    const std::vector<std::string> ids = IdsUntilMarker();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ids, (std::vector<std::string>{"fits", "END"}));
}

// The receive buffer beyond the bytes received is poisoned under AddressSanitizer.
TEST_F(ExpressReceiverIntegration, HostileDatagramsReadNothingPastTheirEnd) {
    ASSERT_EQ(StartReceiver(2), 1);
    // Shorter than the header, so it causes no event at all, unlike the cut match below.
    const std::uint8_t five[5] = {0, 0, 1, 1, 9};
    ASSERT_TRUE(m_sender.SendBytes(five, sizeof five));

    m_sender.Begin(2, 1);
    m_sender.AddContract("cnt", "11:11:11");
    m_sender.SetCount(250);
    ASSERT_TRUE(m_sender.Send());

    std::vector<std::uint8_t> id(39, 'Z');
    std::memcpy(id.data() + 31, "12:00:00", 8);
    m_sender.Begin(3, 1);
    m_sender.AddMessage('9', id.data(), 39);
    ASSERT_TRUE(m_sender.Send());

    m_sender.Begin(4, 1);
    m_sender.AddMatch(1.0, 1, 1.0, 1.0);
    std::vector<std::uint8_t> cut = m_sender.GetDatagram();
    // The match now lacks its last byte: the message is left out, but the header is whole, so an
    // event with an empty quote and mask 0 still comes.
    cut.pop_back();
    ASSERT_TRUE(m_sender.SendBytes(cut.data(), cut.size()));

    std::vector<std::string> ids = IdsUntilMarker();
    ASSERT_EQ(ids, (std::vector<std::string>{"cnt", std::string(31, 'Z'), "", "END"}));
    std::vector<Event> events = m_owner->QuoteEvents();
    EXPECT_EQ(events[0].mask, 0x12u);
    EXPECT_STREQ(events[1].quote.GenTime, "12:00:00");
    EXPECT_EQ(events[2].mask, 0u);
}

// A complete quote as the market flow would store it. It fills members that the datagrams in these
// tests do not carry, so that their survival in the snapshot can be checked. The id must fit into
// ContractID.
CKTQuot Seed(const char* id, double lastPrice) {
    CKTQuot q;
    q.ExchangID = 'S';
    std::strcpy(q.ContractID, id);
    std::strcpy(q.ContractName, "seed");
    std::strcpy(q.GenTime, "08:59:00");
    // Not zero, so that the test can see the receiver put 0 in its place.
    q.TID = 579;
    q.LastPrice = lastPrice;
    q.BidPrice1 = 1.0;
    q.AskPrice1 = 2.0;
    q.Multiple = 10.0;
    return q;
}

class ExpressSnapshotIntegration : public ExpressReceiverIntegration,
                                   public testing::WithParamInterface<int> {};

TEST_P(ExpressSnapshotIntegration, QuotesFollowTheMarketFlowSeed) {
    ASSERT_EQ(StartReceiver(GetParam()), 1);
    // In these modes a contract without a seed produces no event, so the marker needs a seed of
    // its own before it can be waited for.
    const CKTQuot end = Seed("END", 0.0);
    m_receiver->StoreSnapshot(&end);

    // No seed yet: nothing reaches the owner.
    m_sender.Begin(1, 1);
    m_sender.AddContract("ag2412", "09:00:01");
    m_sender.AddBest(7001.0, 5, 7002.0, 6);
    ASSERT_TRUE(m_sender.Send());
    // Slot 200 is used here; the last END comes from slot 2, so neither is dropped as a repeat.
    ASSERT_EQ(IdsUntilMarker(200), (std::vector<std::string>{"END"}));

    const CKTQuot seed = Seed("ag2412", 7000.0);
    m_receiver->StoreSnapshot(&seed);
    // Its last price of 9999 must not appear in any event; the quotes below still carry the 7000
    // of the first seed.
    const CKTQuot later = Seed("ag2412", 9999.0);
    m_receiver->StoreSnapshot(&later);  // a later market-flow quote changes nothing

    // Best prices before the contract message update nothing.
    m_sender.Begin(1, 2);
    // Messages are applied in order, and prices belong to the contract named before them in the
    // same datagram. Here none is named yet, so 6000 and 6001 are lost and only the time changes.
    m_sender.AddBest(6000.0, 1, 6001.0, 1);
    m_sender.AddContract("ag2412", "09:00:02");
    ASSERT_TRUE(m_sender.Send());
    m_sender.Begin(1, 3);
    m_sender.AddContract("ag2412", "09:00:03");
    m_sender.AddBest(7001.0, 5, 7002.0, 6);
    ASSERT_TRUE(m_sender.Send());
    m_sender.Begin(2, 0);
    m_sender.AddContract("END", "");
    ASSERT_TRUE(m_sender.Send());
    ASSERT_TRUE(m_owner->WaitFor(5));  // connect, END, two ag2412, END

    std::vector<Event> events = m_owner->QuoteEvents();
    ASSERT_EQ(events.size(), 4u);
    for (const Event& e : events) {
        EXPECT_EQ(e.kind, Event::Quot);
        EXPECT_EQ(e.code, 3);  // first and last
    }
    // The seed with TID cleared and the new time; bid and ask are still the seeded 1.0 and 2.0.
    CKTQuot first = seed;
    first.TID = 0;
    std::strcpy(first.GenTime, "09:00:02");
    EXPECT_EQ(std::memcmp(&events[1].quote, &first, sizeof first), 0);
    // Built on the first quote because the snapshot carries over from one datagram to the next:
    // LastPrice stays 7000 while the best prices change.
    CKTQuot second = first;
    std::strcpy(second.GenTime, "09:00:03");
    second.BidPrice1 = 7001.0;
    second.BidQty1 = 5;
    second.AskPrice1 = 7002.0;
    second.AskQty1 = 6;
    EXPECT_EQ(std::memcmp(&events[2].quote, &second, sizeof second), 0);
    EXPECT_EQ(events[3].quote.ContractID, std::string("END"));
}

// Modes 1, 3 and 255 have to behave alike; the increments of mode 2 are tested above.
INSTANTIATE_TEST_SUITE_P(Modes, ExpressSnapshotIntegration, testing::Values(1, 3, 255));

// The quote object that owns the receiver: it stops the receiver first when it
// goes, and counts calls that come after.
class QuoteObject final : public CQuotExpressOwner {
  public:
    explicit QuoteObject(std::atomic<int>& late) : m_late(late) { m_receiver.SetOwner(this); }
    ~QuoteObject() {
        // Must come before any member is destroyed, since callbacks use the counters, and these
        // are destroyed before m_receiver. The flag is set after Stop returns, so a callback that
        // finishes during Stop is not counted as late.
        m_receiver.Stop();
        m_gone = true;
    }
    int OnRtnExpressConnect(int, const char*) override { return Count(); }
    int OnQuotIncrement(CKTQuot*, unsigned) override { return Count(); }
    int onQuot(CKTQuot*, bool, bool) override { return Count(); }

    CQuotExpressReceiver m_receiver;
    std::atomic<int> m_calls{0};

  private:
    int Count() {
        if (m_gone) ++m_late;
        ++m_calls;
        return 0;
    }
    // Refers to a counter outside the object, because the test reads it after the object is
    // deleted.
    std::atomic<int>& m_late;
    std::atomic<bool> m_gone{false};
};

class ExpressLifetimeIntegration : public testing::TestWithParam<int> {};

// Under ThreadSanitizer: the market flow seeds snapshots while datagrams are
// decoded, and the quote object is deleted while datagrams keep coming.
TEST_P(ExpressLifetimeIntegration, DeletedWhileReceiving) {
    std::atomic<int> late{0};
    auto quote = std::make_unique<QuoteObject>(late);
    expresstest::PortProbe probe;
    const int port = probe.Port();
    const std::string group = expresstest::GroupFor(port);
    const std::string location = "127.0.0.1$" + group;
    testing::internal::CaptureStdout();
    // A fatal assertion may leave the test here, as no thread runs yet. Once the threads exist
    // only EXPECT is used, so that both joins are reached.
    ASSERT_EQ(quote->m_receiver.Start(location.c_str(), port, GetParam()), 1);
    testing::internal::GetCapturedStdout();
    probe.Release();
    const CKTQuot seed = Seed("rb2505", 3500.0);
    // Mode 1 needs this seed: without it the flood below would cause no quote events, and the wait
    // for 200 calls would run into the guard.
    quote->m_receiver.StoreSnapshot(&seed);

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        CExpressSender sender;
        ASSERT_TRUE(sender.Open(group.c_str(), port));
        for (unsigned n = 0; !stop.load(); ++n) {
            // Successive datagrams of a slot have tags 7 apart, for example 3, 10, 17 for slot 3,
            // so they are not dropped as repeats.
            sender.Begin(static_cast<std::uint8_t>(n % 7), static_cast<std::uint8_t>(n));
            sender.AddContract("rb2505", "10:00:00");
            sender.AddMatch(3500.0 + n % 10, n, 1.0, 2.0);
            sender.Send();
            if (n % 64 == 0) std::this_thread::yield();
        }
    });
    std::thread seeding([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            // Each round uses a new id, so snapshots keep being added while the receiver looks up
            // rb2505.
            const CKTQuot other = Seed(("c" + std::to_string(i)).c_str(), 1.0);
            CQuotCallbackScope scope;  // as onQuot holds it around its seed
            quote->m_receiver.StoreSnapshot(&other);
        }
    });
    // The guard only keeps a lost multicast from hanging the test.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (quote->m_calls.load() < 200 && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    const int calls = quote->m_calls.load();
    // This thread uses the quote object and has to end before the object is deleted. The flood
    // uses only the group and the port, so it keeps sending through the deletion and is stopped
    // afterwards.
    seeding.join();
    quote.reset();
    stop = true;
    flood.join();
    EXPECT_GE(calls, 200);
    EXPECT_EQ(late.load(), 0);
}

// One mode for each way of delivery: increments with 2, full quotes from a snapshot with 1.
INSTANTIATE_TEST_SUITE_P(Modes, ExpressLifetimeIntegration, testing::Values(2, 1));

}  // namespace
