/*
 * Exercises the reactor's event queue, wake-up pair, timers and thread end, mostly with the loop
 * running on its own thread. The usual course is to build the reactor, then its handlers, register
 * or post work, call Create to start the loop, poll a condition with WaitUntil, and then call Stop
 * and Join. Handlers run on the loop thread and report through atomics or a locked log, which the
 * test thread reads while the loop runs. What has no lock of its own is read only after Join.
 * Handlers are declared after the reactor and so are destroyed before it.
 */
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackTestUtil.h"
#include "kernel/Channel.h"
#include "kernel/DesignError.h"
#include "kernel/MsgQueue.h"
#include "kernel/Reactor.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "kernel/TcpClient.h"

namespace {

using kerneltest::WaitUntil;

// Opens the wake-up pair and the orphan events to the tests.
class ProbeReactor : public CReactor {
  public:
    // Receives the events whose handler is gone by the time they are delivered. It runs on the
    // loop thread, hence the lock.
    int HandleOrphanEvent(int event, int, void*) override {
        std::lock_guard<std::mutex> lock(mutex);
        orphans.push_back(event);
        return 0;
    }
    int WakeRead() const { return m_nWakeRead; }
    int WakeWrite() const { return m_nWakeWrite; }
    int PendingWakes() const { return m_nPendingWakes.load(); }
    // FIONREAD reports the unread bytes without taking them, so looking does not disturb the
    // wake-up state. If the call fails, n stays -1, which matches neither expected count.
    int BytesOnWakePair() const {
        int n = -1;
        ioctl(m_nWakeRead, FIONREAD, &n);
        return n;
    }
    size_t OrphanCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return orphans.size();
    }

    std::mutex mutex;
    // Guarded by the mutex while the loop runs; after Join it can be read directly.
    std::vector<int> orphans;
};

struct TFiring {
    char name;
    std::int64_t milli;
};

class TimerLog {
  public:
    void Add(char name, std::int64_t milli) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_firings.push_back(TFiring{name, milli});
    }
    // Returns a copy, so the caller can walk it without holding the lock while the loop goes on
    // adding.
    std::vector<TFiring> Firings() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firings;
    }
    // Takes no lock itself: Firings locks the mutex, and locking it a second time on the same
    // thread would be undefined for std::mutex.
    std::string Names() {
        std::string names;
        for (const TFiring& f : Firings()) names += f.name;
        return names;
    }

  private:
    std::mutex m_mutex;
    std::vector<TFiring> m_firings;
};

class TimerProbe : public CEventHandler {
  public:
    // What the probe does after logging a firing: stay armed, take its timer out from inside the
    // callback, or post two events to itself and then delete itself.
    enum class Mode { Keep, RemoveSelf, DeleteSelf };

    TimerProbe(CReactor* reactor, TimerLog& log, char name, Mode mode = Mode::Keep)
        : CEventHandler(reactor), m_log(log), m_name(name), m_mode(mode) {}

    void HandleTimer(int timerId) override {
        m_log.Add(m_name, m_pReactor->GetMilliClock());
        if (m_mode == Mode::RemoveSelf) m_pReactor->RemoveTimer(this, timerId);
        if (m_mode == Mode::DeleteSelf) {
            PostEvent(71, 0, nullptr);
            PostEvent(72, 0, nullptr);
            // The events are posted first, so they are still queued when their target disappears.
            // Nothing may touch a member after this line.
            delete this;
        }
    }
    int HandleEvent(int, int, void*) override {
        eventsReached = true;
        return 0;
    }

    // Static, because it has to be readable after the probe that would set it has been deleted.
    static std::atomic<bool> eventsReached;

  private:
    TimerLog& m_log;
    char m_name;
    Mode m_mode;
};

std::atomic<bool> TimerProbe::eventsReached{false};

TEST(MsgQueue, HoldsOneEventLessThanItsSlots) {
    CMsgQueue queue(CReactor::kQueueSlots);
    CEventHandler target(nullptr);
    // Events 0 to 510 fit, which makes 511, and the next post is refused. Taking one event frees
    // exactly one place: 512 goes in and 513 is refused again.
    for (int i = 0; i < 511; ++i) ASSERT_TRUE(queue.Post(&target, i, 0, nullptr)) << i;
    EXPECT_FALSE(queue.Post(&target, 511, 0, nullptr));

    TEventItem item{};
    ASSERT_TRUE(queue.Take(item));
    EXPECT_EQ(item.event, 0);
    EXPECT_EQ(item.target, &target);
    EXPECT_TRUE(queue.Post(&target, 512, 0, nullptr));
    EXPECT_FALSE(queue.Post(&target, 513, 0, nullptr));

    // Order survives the wrap of the ring.
    for (int expected = 1; expected <= 511; ++expected) {
        ASSERT_TRUE(queue.Take(item));
        // Number 511 was refused, so after 1 to 510 the last event out is 512.
        EXPECT_EQ(item.event, expected == 511 ? 512 : expected);
    }
    EXPECT_FALSE(queue.Take(item));
}

TEST(MsgQueue, RemoveHandlerClearsOnlyItsTargets) {
    CMsgQueue queue(8);
    CEventHandler a(nullptr);
    CEventHandler b(nullptr);
    queue.Post(&a, 1, 0, nullptr);
    queue.Post(&b, 2, 0, nullptr);
    queue.Post(&a, 3, 0, nullptr);
    // Removal clears the target but leaves the entries in the queue, so their number and order do
    // not change: the two events for a come out with a null target around the untouched one for b.
    queue.RemoveHandler(&a);
    std::vector<std::pair<CEventHandler*, int>> taken;
    for (TEventItem item{}; queue.Take(item);) taken.emplace_back(item.target, item.event);
    const std::vector<std::pair<CEventHandler*, int>> expected{{nullptr, 1}, {&b, 2}, {nullptr, 3}};
    EXPECT_EQ(taken, expected);
}

TEST(Reactor, EventQueueRefusesThe512thEventUntilOneIsTaken) {
    ProbeReactor reactor;
    CEventHandler handler(&reactor);
    // The loop is never started, so nothing drains the queue while it fills.
    for (int i = 0; i < 511; ++i) ASSERT_TRUE(handler.PostEvent(i, 0, nullptr)) << i;
    EXPECT_FALSE(handler.PostEvent(511, 0, nullptr));
}

TEST(Reactor, WakeUpPairIsLocalOnly) {
    ProbeReactor reactor;
    for (int fd : {reactor.WakeRead(), reactor.WakeWrite()}) {
        ASSERT_GE(fd, 0);
        int domain = -1;
        socklen_t length = sizeof domain;
        ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
        // A Unix domain pair has no network port, so nothing outside the machine can reach the
        // loop through it.
        EXPECT_EQ(domain, AF_UNIX);
    }
}

struct WakeCase {
    const char* name;
    bool noWait;
    // Serves as the expected byte count and as the expected number of pending wakes, which must
    // agree.
    int expectBytes;
};

void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class ReactorWake : public testing::TestWithParam<WakeCase> {};

TEST_P(ReactorWake, ManyWakesPutAtMostOneByteOnThePair) {
    ProbeReactor reactor;
    reactor.SetNoWait(GetParam().noWait);
    // The loop does not run yet, so nobody reads the pair. Ten wakes must then leave one byte in
    // normal mode, and none when the reactor does not wait.
    std::thread waker([&] {
        for (int i = 0; i < 10; ++i) reactor.Wake();
    });
    waker.join();
    EXPECT_EQ(reactor.BytesOnWakePair(), GetParam().expectBytes);
    EXPECT_EQ(reactor.PendingWakes(), GetParam().expectBytes);

    // The loop reads the byte back and a later wake sends again.
    ASSERT_TRUE(reactor.Create());
    ASSERT_TRUE(WaitUntil([&] { return reactor.PendingWakes() == 0; }));
    EXPECT_EQ(reactor.BytesOnWakePair(), 0);
    reactor.Stop();
    reactor.Join();
    // The loop thread has ended, so a byte sent now stays on the pair and can be counted.
    reactor.Wake();
    EXPECT_EQ(reactor.BytesOnWakePair(), GetParam().expectBytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReactorWake,
                         testing::Values(WakeCase{"Normal", false, 1}, WakeCase{"NoWait", true, 0}),
                         [](const testing::TestParamInfo<WakeCase>& info) {
                             return info.param.name;
                         });

// What reaches a handler, and the socket it watches for reading.
class WakeProbe : public CEventHandler {
  public:
    using CEventHandler::CEventHandler;
    // Takes at most 16 bytes per call, so a burst of 2000 needs at least 125 calls. A result of
    // zero or less leaves the counters as they are.
    int HandleRead() override {
        char buffer[16];
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n > 0) {
            ++reads;
            bytes += static_cast<int>(n);
        }
        return 0;
    }
    void HandleTimer(int) override { ++timers; }
    int HandleEvent(int, int, void*) override {
        ++events;
        return 0;
    }
    // Names the socket to watch for reading and none for writing. The socket is atomic because the
    // test thread may set it while the loop is running.
    void GetSockets(int& readSocket, int& writeSocket) override {
        readSocket = socket.load();
        writeSocket = kInvalidSocket;
    }

    std::atomic<int> socket{kInvalidSocket};
    std::atomic<int> reads{0};
    std::atomic<int> bytes{0};
    std::atomic<int> timers{0};
    std::atomic<int> events{0};
};

// One kind of change and the sign that the loop has acted on it. Both are plain function pointers,
// so the lambdas given for them cannot capture and get all they need as arguments.
struct SleepCase {
    const char* name;
    // Done from another thread while the loop sleeps with no timer and no socket due.
    void (*act)(CReactor& reactor, WakeProbe& probe, const int* pair);
    bool (*reached)(CReactor& reactor, WakeProbe& probe);
};

void PrintTo(const SleepCase& c, std::ostream* os) { *os << c.name; }

class ReactorSleep : public testing::TestWithParam<SleepCase> {};

// The loop sleeps until something is due; whatever another thread changes that it
// must act on wakes it, or it would sleep on for ever.
TEST_P(ReactorSleep, AChangeFromAnotherThreadWakesTheSleepingLoop) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    {
        // The inner block destroys the probe and the reactor before their sockets are closed.
        ProbeReactor reactor;
        WakeProbe probe(&reactor);
        ASSERT_TRUE(reactor.Create());
        // The loop must be seen running first. The Stopped case waits for IsLoopEnded, and could
        // otherwise be satisfied before the loop had started.
        ASSERT_TRUE(WaitUntil([&] { return !reactor.IsLoopEnded(); }));
        GetParam().act(reactor, probe, pair);
        EXPECT_TRUE(WaitUntil([&] { return GetParam().reached(reactor, probe); }));
        reactor.Stop();
        reactor.Join();
    }
    close(pair[0]);
    close(pair[1]);
}

// After a pass that read, the loop looks again for a few microseconds before it
// sleeps: bursts that come after the loop went back to sleep, and bursts that come
// while it still looks, arrive whole.
TEST(Reactor, BurstsAfterIdlePeriodsArriveWhole) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The loop thread itself calls recv, and a blocking socket with no data would hold up the
    // whole loop.
    CChannel::SetNonBlocking(pair[0]);
    {
        ProbeReactor reactor;
        WakeProbe probe(&reactor);
        probe.socket.store(pair[0]);
        reactor.RegisterIO(&probe);
        ASSERT_TRUE(reactor.Create());
        int sent = 0;
        // Bursts 0 and 2 follow a pause of 20 ms, bursts 1 and 3 come straight after the one
        // before.
        for (int burst = 0; burst < 4; ++burst) {
            // Idle long enough for the loop to sleep in ppoll (on a busy machine it may
            // still look: then the burst takes the other way, which must hold too).
            if (burst % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int i = 0; i < 2000; ++i, ++sent) ASSERT_EQ(send(pair[1], "q", 1, 0), 1);
            const int expected = sent;
            // Waits for the running total, 2000 after the first burst and 8000 after the last.
            // Each burst must be complete before the next is sent, so a missed wake-up shows as a
            // standstill and is not covered up by later bytes.
            ASSERT_TRUE(WaitUntil([&] { return probe.bytes.load() == expected; }))
                << probe.bytes.load() << " of " << expected;
        }
        reactor.Stop();
        reactor.Join();
    }
    close(pair[0]);
    close(pair[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReactorSleep,
    testing::Values(
        SleepCase{"PostedEvent",
                  [](CReactor&, WakeProbe& probe, const int*) { probe.PostEvent(1, 0, nullptr); },
                  [](CReactor&, WakeProbe& probe) { return probe.events.load() == 1; }},
        SleepCase{"TimerRegistered",
                  [](CReactor& reactor, WakeProbe& probe, const int*) {
                      // A timer of zero seconds is due at once and fires again in later passes, so
                      // the condition asks for more than 0 firings and not for exactly one.
                      reactor.RegisterTimer(&probe, 1, 0);
                  },
                  [](CReactor&, WakeProbe& probe) { return probe.timers.load() > 0; }},
        // The socket is readable before it is registered: only the registration can
        // make the loop look at it.
        SleepCase{"HandlerRegistered",
                  [](CReactor& reactor, WakeProbe& probe, const int* pair) {
                      ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
                      // The socket is stored before the registration, so the loop finds it when it
                      // asks the probe for its sockets.
                      probe.socket.store(pair[0]);
                      reactor.RegisterIO(&probe);
                  },
                  [](CReactor&, WakeProbe& probe) { return probe.reads.load() == 1; }},
        SleepCase{"Stopped", [](CReactor& reactor, WakeProbe&, const int*) { reactor.Stop(); },
                  [](CReactor& reactor, WakeProbe&) { return reactor.IsLoopEnded(); }}),
    [](const testing::TestParamInfo<SleepCase>& info) { return info.param.name; });

TEST(Reactor, TimersFireInExpiryOrderOncePerPeriod) {
    TimerLog log;
    ProbeReactor reactor;
    TimerProbe a(&reactor, log, 'A');
    TimerProbe b(&reactor, log, 'B');
    TimerProbe c(&reactor, log, 'C');
    TimerProbe d(&reactor, log, 'D', TimerProbe::Mode::RemoveSelf);
    // Read before any timer is registered, so each expiry lies at least its full period after it.
    const std::int64_t start = reactor.GetMilliClock();
    reactor.RegisterTimer(&a, 1, 2);
    reactor.RegisterTimer(&b, 1, 1);
    c.RegisterTimer(1, 1);
    d.RegisterTimer(5, 1);
    ASSERT_TRUE(reactor.Create());
    ASSERT_TRUE(WaitUntil([&] { return log.Firings().size() >= 6; }));
    reactor.Stop();
    reactor.Join();

    // Equal expiries keep their insertion order; a timer re-armed in a pass sorts
    // behind one already waiting for the same time; a removed timer stays silent.
    const std::vector<TFiring> firings = log.Firings();
    // After one second B, C and D fire in the order they were registered, and D removes itself. At
    // two seconds A has been waiting since the start, while B and C were re-armed later, so A
    // comes before them.
    EXPECT_EQ(log.Names().substr(0, 6), "BCDABC");
    std::int64_t lastB = start;
    for (const TFiring& f : firings) {
        if (f.name == 'A') {
            EXPECT_GE(f.milli - start, 2000);
        }
        if (f.name != 'B') continue;
        // The first firing of B is measured from the start, later ones from the firing before.
        EXPECT_GE(f.milli - lastB, 1000);
        lastB = f.milli;
    }
    // Looks at all firings, not just the first six, so a late second firing of D would also be
    // found.
    EXPECT_EQ(std::count_if(firings.begin(), firings.end(),
                            [](const TFiring& f) { return f.name == 'D'; }),
              1);
}

TEST(Reactor, TimerOfZeroSecondsFiresOncePerPass) {
    TimerLog log;
    ProbeReactor reactor;
    TimerProbe zero(&reactor, log, 'Z');
    TimerProbe one(&reactor, log, 'O');
    reactor.RegisterTimer(&zero, 1, 0);
    reactor.RegisterTimer(&one, 1, 1);
    ASSERT_TRUE(reactor.Create());
    // A zero period must not keep the loop inside one pass: the other timer still fires.
    ASSERT_TRUE(WaitUntil([&] { return log.Names().find('O') != std::string::npos; }));
    reactor.Stop();
    reactor.Join();
}

TEST(Reactor, EventsOfADestroyedHandlerBecomeOrphans) {
    TimerLog log;
    ProbeReactor reactor;
    // The flag is shared by all probes and keeps its value between tests, so it is cleared before
    // the loop starts.
    TimerProbe::eventsReached = false;
    // Allocated with new because it deletes itself in its first callback. The test must not use
    // the pointer once the loop is running.
    auto* doomed = new TimerProbe(&reactor, log, 'X', TimerProbe::Mode::DeleteSelf);
    TimerProbe witness(&reactor, log, 'W');
    doomed->RegisterTimer(1, 1);
    witness.RegisterTimer(1, 1);
    ASSERT_TRUE(reactor.Create());
    // X fires once and the other three entries come from the witness, one per second. Its later
    // passes give the loop time to deliver events 71 and 72.
    ASSERT_TRUE(WaitUntil([&] { return log.Names().size() >= 4; }));
    reactor.Stop();
    reactor.Join();

    EXPECT_EQ(log.Names().substr(0, 4), "XWWW");
    EXPECT_FALSE(TimerProbe::eventsReached.load());
    const std::vector<int> expected{71, 72};
    EXPECT_EQ(reactor.orphans, expected);
}

// Holds its first timer callback until released, so that another thread can act
// while the loop is inside it.
class HeldTimer : public CEventHandler {
  public:
    using CEventHandler::CEventHandler;
    void HandleTimer(int) override {
        // Counted before the wait, so the count already includes this firing when WaitEntered
        // returns.
        ++fired;
        m_hold.EnterAndWait();
    }
    void WaitEntered() { m_hold.WaitEntered(); }
    void Release() { m_hold.Release(); }

    std::atomic<int> fired{0};

  private:
    kerneltest::CLoopHold m_hold;
};

// The held timer is registered first, so the other two are still waiting in the same pass while it
// blocks. It is registered under id 1 and removed with id 0, and the test expects that to stop it
// as well.
TEST(Reactor, TimersRemovedFromAnotherThreadDuringACallbackFireNoMore) {
    TimerLog log;
    ProbeReactor reactor;
    HeldTimer held(&reactor);
    TimerProbe other(&reactor, log, 'O');
    TimerProbe witness(&reactor, log, 'W');
    // Zero periods: each fires once per pass.
    reactor.RegisterTimer(&held, 1, 0);
    reactor.RegisterTimer(&other, 1, 0);
    reactor.RegisterTimer(&witness, 1, 0);
    ASSERT_TRUE(reactor.Create());
    held.WaitEntered();
    // The running timer and one still waiting in the same pass go at once.
    reactor.RemoveTimer(&held, 0);
    reactor.RemoveTimer(&other, 1);
    // The loop is still held inside the callback, so no firing can be added between the removals
    // and this count.
    const std::size_t before = log.Firings().size();
    held.Release();
    // Three more firings can come only from the witness if the removals worked, and they show that
    // passes went on in which a remaining timer would have fired.
    ASSERT_TRUE(WaitUntil([&] { return log.Firings().size() >= before + 3; }));
    reactor.Stop();
    reactor.Join();

    EXPECT_EQ(held.fired.load(), 1);
    const std::string after = log.Names().substr(before);
    EXPECT_EQ(after.find('O'), std::string::npos) << after;
}

// Raises what the kernel raises while a connection is being built on the loop.
class ConnectOnEvent : public CEventHandler {
  public:
    ConnectOnEvent(CReactor* reactor, const char* location)
        : CEventHandler(reactor), m_location(location) {}
    // Lets any exception pass, so it leaves the handler and reaches the end of the loop thread. An
    // empty location or one without slashes already fails in CServiceName; a missing port parses
    // as 0 and is refused later, when connecting.
    int HandleEvent(int, int, void*) override {
        CServiceName name(m_location);
        CTcpClient client;
        delete client.Connect(&name);
        return 0;
    }

  private:
    const char* m_location;
};

class EndCountingReactor : public ProbeReactor {
  public:
    // Counts the calls, to show that the end-of-thread hook runs exactly once even when an
    // exception ended the loop.
    void OnThreadEnd() override { ++ends; }
    std::atomic<int> ends{0};
};

struct EscapeCase {
    const char* name;
    const char* location;
    const char* expectOutput;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ReactorErrorEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(ReactorErrorEscape, IsPrintedAtTheThreadBoundaryAndEndsTheLoop) {
    EndCountingReactor reactor;
    ConnectOnEvent handler(&reactor, GetParam().location);
    ASSERT_TRUE(handler.PostEvent(1, 0, nullptr));
    // The capture starts before the thread that prints, and is read only after Join, when the
    // output is complete.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(reactor.Create());
    // No Stop is called before this: Join returns only because the error ended the loop.
    reactor.Join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().expectOutput);
    EXPECT_TRUE(reactor.IsLoopEnded());
    EXPECT_TRUE(reactor.IsRunning());  // ended by the error, not by a stop
    EXPECT_EQ(reactor.ends.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReactorErrorEscape,
    testing::Values(EscapeCase{"MissingPort", "tcp://127.0.0.1",
                               "design error:\nInvalid port\nin file , line 0\n运行线程结束"},
                    EscapeCase{"EmptyLocation", "",
                               "design error:\nempty location for service name\nin file , line 0\n"
                               "运行线程结束"},
                    EscapeCase{"NoSlashes", "tcp:127.0.0.1:7001",
                               "runtime error:\nInvalid location\nin file , line 0\n运行线程结束"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST(Reactor, StopBeforeStartRunsNoPass) {
    TimerLog log;
    ProbeReactor reactor;
    TimerProbe zero(&reactor, log, 'Z');
    // This timer would fire in the very first pass, so an empty log shows that no pass ran and
    // that the earlier Stop was not forgotten by Create.
    reactor.RegisterTimer(&zero, 1, 0);
    reactor.Stop();
    ASSERT_TRUE(reactor.Create());
    reactor.Join();
    EXPECT_TRUE(reactor.IsLoopEnded());
    EXPECT_EQ(log.Names(), "");
}

}  // namespace
