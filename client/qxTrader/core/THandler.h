#pragma once
// The interface through which a queue hands its items to their consumers.

#include <boost/noncopyable.hpp>

template <typename T>
class CTHandler : private boost::noncopyable {
  public:
    virtual ~CTHandler() = default;
    // Called on the queue's worker thread, one item at a time; the item is valid only during
    // the call.
    virtual int OnTradeData(T* data) = 0;
};
