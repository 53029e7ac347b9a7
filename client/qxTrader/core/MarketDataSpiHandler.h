#pragma once
// The base of every quote consumer. Its subscriber thread receives the addresses of the
// snapshots that the store publishes on "inproc://qx_market_data" and hands each to
// OnMarketData as a consistent copy of the quote. A message is one pointer in its native
// width; the null pointer tells every subscriber to end.
//
// Nothing is dropped between the store and a subscriber, however far the subscriber falls
// behind: the last message of each instrument always arrives, and the copy it produces is that
// instrument's newest quote.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <memory>
#include <mutex>
#include <thread>

#include "core/TqxFields.h"

constexpr const char kMarketDataEndpoint[] = "inproc://qx_market_data";

class CMarketDataSpiHandler : private boost::noncopyable {
  public:
    CMarketDataSpiHandler() = default;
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

  protected:
    // Subscriber thread, during OnMarketData: the store's slot of the quote's instrument
    // (CSystemData::QuoteSlot); -1 when OnMarketData was called from elsewhere.
    int DeliveredSlot() const { return m_nDeliveredSlot; }

  private:
    void* ConnectSubscriber();
    void Run(void* socket);
    void StopThread();

    std::mutex m_Lock;  // guards the thread handle and the wake-up descriptor
    std::shared_ptr<std::thread> m_Thread;
    int m_WakeFd = -1;  // eventfd that wakes the thread for Stop
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_Running{false};
    CTqxDepthMarketDataField m_View{};  // subscriber thread only
    int m_nDeliveredSlot = -1;          // subscriber thread only
};
