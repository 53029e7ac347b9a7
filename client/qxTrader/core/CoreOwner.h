#pragma once
// The one owner of the core's process-wide objects. It makes them in the order the login
// needs (context, wrappers, store with its publisher) and frees them in the order that is
// safe: first everything that runs a thread over the store (both libraries, the quote
// subscribers, the store's queues), then the store, then the wrappers, then the context.

#include <boost/noncopyable.hpp>
#include <memory>

class CSystemData;
class CTradeApiWrapper;
class CQuoteApiWrapper;

class CCoreOwner : private boost::noncopyable {
  public:
    // Makes g_pZmqContext when there is none yet (and then terminates it at teardown).
    CCoreOwner();
    ~CCoreOwner();

    // Takes the wrappers over and sets g_pTradeApi and g_pQuoteApi; either may be null.
    void SetApis(std::unique_ptr<CTradeApiWrapper> trade, std::unique_ptr<CQuoteApiWrapper> quote);

    // Makes the store on the wrappers set so far, opens its publisher and sets g_pSystemData.
    CSystemData* CreateStore();

    // Idempotent; the destructor calls it. Not from a library callback or a subscriber.
    void Teardown();

  private:
    bool m_OwnsContext = false;
    std::unique_ptr<CTradeApiWrapper> m_Trade;
    std::unique_ptr<CQuoteApiWrapper> m_Quote;
    std::unique_ptr<CSystemData> m_Store;
};
