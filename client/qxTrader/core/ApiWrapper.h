#pragma once
// What the core calls of its two library wrappers. The trading and quote wrappers implement
// these; the store and the teardown reach the libraries only through them, so the core runs
// in tests with stand-ins and no library object.

#include <boost/noncopyable.hpp>

struct CTqxReqUserLoginField;
struct CTqxUserPasswordUpdateField;
struct CTqxInputOrderField;
struct CTqxInputOrderActionField;
struct CKTRFQ;
struct CKTRFQOrder;

class CTradeApiWrapper : private boost::noncopyable {
  public:
    virtual ~CTradeApiWrapper() = default;
    // True while the wrapper holds a library object (after Init, before Release).
    virtual bool HasApi() const = 0;
    // Logs out, stops and deletes the library object; when it returns no callback of the
    // library runs any more. Any thread but a library callback.
    virtual int Release() = 0;

    // Requests: 0 handed to the connection, else an error code. Any thread but a library
    // callback, except ReqTraderLogin, which the reactor thread sends after a reconnection.
    virtual int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) = 0;
    virtual int ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) = 0;
    // 1 when refused before sending (unknown instrument, no trading code); writes the
    // trading code into the order's ClientID.
    virtual int ReqTraderInsertOrders(CTqxInputOrderField* order, int requestID) = 0;
    virtual int ReqTraderCancelOrder(CTqxInputOrderActionField* action, const char* clientID,
                                     int requestID) = 0;
    // The library's records, passed unchanged under the request lock.
    virtual int ReqTraderInsertRFQ(int requestID, CKTRFQ* record) = 0;
    virtual int ReqTraderInsertRFQOrders(int requestID, CKTRFQOrder* record) = 0;
    virtual int ReqTraderCancelRFQOrders(int, CKTRFQOrder*) { return -1; }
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
    // Gives the subscriptions of these ids back, as SubQuot takes them; same lock rule. A
    // wrapper without the request sends nothing (-1).
    virtual int UnSubQuot(char** /*ids*/, int /*count*/, const char* /*flags*/) { return -1; }
    // The quote account's login and password change: 0 sent, else an error code.
    virtual int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) = 0;
    virtual int ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) = 0;
};
