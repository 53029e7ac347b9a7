#pragma once
// What the core calls of its two library wrappers. The trading and quote wrappers implement
// these; the store and the teardown reach the libraries only through them, so the core runs
// in tests with stand-ins and no library object.

#include <boost/noncopyable.hpp>

class CTradeApiWrapper : private boost::noncopyable {
  public:
    virtual ~CTradeApiWrapper() = default;
    // True while the wrapper holds a library object (after Init, before Release).
    virtual bool HasApi() const = 0;
    // Logs out, stops and deletes the library object; when it returns no callback of the
    // library runs any more. Any thread but a library callback.
    virtual int Release() = 0;
};

class CQuoteApiWrapper : private boost::noncopyable {
  public:
    virtual ~CQuoteApiWrapper() = default;
    virtual bool HasApi() const = 0;
    // As CTradeApiWrapper::Release: the quote threads have ended when it returns.
    virtual int Release() = 0;
    // One subscription per id, ids[i] with source flag flags[i]. An id whose subscription did
    // not go out is set to null; the others stay in place. Called under the store's
    // subscription lock, so it must not call back into the store's subscriptions.
    virtual int SubQuot(char** ids, int count, const char* flags) = 0;
};
