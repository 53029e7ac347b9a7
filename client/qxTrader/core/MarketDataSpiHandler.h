#pragma once
// The base of every quote consumer. Its subscriber thread receives the addresses of the
// snapshots that the store publishes on "inproc://qx_market_data" and hands each to
// OnMarketData as a consistent copy of the quote. A message is a topic of 4 bytes (the
// subscriber's own number, or 0 for every subscriber) and one pointer in its native width;
// the null pointer tells every subscriber to end.
//
// A subscriber has at most one hand-over of an instrument waiting at a time: while one waits,
// the store only updates the snapshot, which the subscriber copies when it takes the
// hand-over. So a subscriber that falls behind, or stops taking quotes, holds at most one
// message per instrument; the last update of each instrument is never lost, and the copy it
// produces is that instrument's newest quote.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/TqxFields.h"

constexpr const char kMarketDataEndpoint[] = "inproc://qx_market_data";
constexpr std::size_t kMarketDataMessageSize = sizeof(std::uint32_t) + sizeof(void*);

class CQuoteSnapshot;

class CMarketDataSpiHandler : private boost::noncopyable {
  public:
    CMarketDataSpiHandler();
    // Stops the thread as a last guard. A derived class calls Stop in its own destructor,
    // because its OnMarketData must not run while its members are being destroyed.
    virtual ~CMarketDataSpiHandler();

    // Any thread. Starts the subscriber thread on g_pZmqContext unless it was started before
    // (also when it has ended since); returns 0, or -1 without a context or when the
    // subscriber cannot connect. The subscriber is connected when Start returns, so a board
    // that reads the store's snapshots after Start misses no quote in between.
    int Start();

    // Any thread but the subscriber thread itself. Ends the thread after the call of
    // OnMarketData in progress, also when no stop message ever comes, and joins it. When Stop
    // returns, OnMarketData is not called any more. A second call does nothing.
    void Stop();

    // True from Start until the subscriber thread has ended (stop message, Stop, or an error).
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }

    // Subscriber thread. quote is this consumer's own copy, valid during the call.
    virtual void OnMarketData(CTqxDepthMarketDataField* quote) = 0;

    // Stops every started handler that has not been stopped; the core's teardown calls it
    // before the store is freed. No handler's OnMarketData may start or stop a handler
    // while this runs.
    static void StopAll();

    // The store's quote thread, on its publisher socket: hands the snapshot to every started
    // subscriber that has no hand-over of it waiting.
    static void HandOver(void* publisher, CQuoteSnapshot& snapshot);
    // The stop message to every subscriber; false (logged) when it could not be sent.
    static bool SendStop(void* publisher);

    // A started subscriber as the publisher sees it (its number and waiting marks).
    struct TRoute;

  protected:
    // Before Start: the thread waits in poll for every quote instead of napping while quotes
    // flow, for a consumer whose reaction time counts more than the publisher's wake-ups.
    void WaitForEachQuote() { m_bNaps = false; }

    // Subscriber thread, during OnMarketData: the store's slot of the quote's instrument
    // (CSystemData::QuoteSlot, the snapshot's Index); -1 when OnMarketData was called from
    // elsewhere.
    int DeliveredSlot() const { return m_nDeliveredSlot; }
    // Subscriber thread, during OnMarketData: the version of the snapshot copy delivered
    // (CQuoteSnapshot::Version); 0 when OnMarketData was called from elsewhere.
    std::uint32_t DeliveredVersion() const { return m_nDeliveredVersion; }

  private:

    void* ConnectSubscriber(std::uint32_t id);
    void Run(void* socket);
    void StopThread();

    std::mutex m_Lock;  // guards the thread handle, the wake-up descriptor and the route
    std::shared_ptr<std::thread> m_Thread;
    // This subscriber's number and waiting marks, listed for the publisher from Start until
    // the thread has been joined.
    std::unique_ptr<TRoute> m_Route;
    int m_WakeFd = -1;  // eventfd that wakes the thread for Stop
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_Running{false};
    CTqxDepthMarketDataField m_View{};  // subscriber thread only
    int m_nDeliveredSlot = -1;          // subscriber thread only
    std::uint32_t m_nDeliveredVersion = 0;  // subscriber thread only
    bool m_bNaps = true;                // set before Start
};
