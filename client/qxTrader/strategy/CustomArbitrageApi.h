#pragma once
// The arbitrage engine as its group threads and windows see it.

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

#include "core/TqxFields.h"

// The funds query a strategy may make: read only for its log line.
struct CTqxQryTradingAccountField {
    char BrokerID[11]{};
    char InvestorID[13]{};
};

// The instrument query: read only for its log line.
struct CTqxQryInstrumentField {
    char InstrumentID[81]{};
    char ExchangeID[9]{};
    char ExchangeInstID[31]{};
    char ProductID[31]{};
};

class CqxCustomArbitrageApi {
  public:
    virtual ~CqxCustomArbitrageApi() = default;
    // UI thread.
    virtual void Release() = 0;
    virtual int Init() = 0;
    virtual int Reserved1() = 0;
    // Any thread.
    virtual const char* GetUserID() = 0;
    // Any thread: the text (cut at 1023 bytes) into the store's message log as an arbitrage
    // entry; 0.
    virtual int WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Reserved2() = 0;
    // Group threads: the order gets the next OrderRef and the user id, is filed under its
    // ArbitrageID (the group) before it is sent; the store's result.
    virtual int ReqOrderInsert(boost::shared_ptr<CTqxInputOrderField> order) = 0;
    virtual int ReqOrderAction(boost::shared_ptr<CTqxInputOrderActionField> action) = 0;
    virtual int ReqQryTradingAccount(CTqxQryTradingAccountField* query) = 0;
    // The engine's copy, valid until the next call of the same operation.
    virtual std::map<std::string, CTqxTradingAccountField>* QryTradingAccount(CTqxQryTradingAccountField* query) = 0;
    virtual int ReqQryInstrument(CTqxQryInstrumentField* query) = 0;
    virtual std::map<std::string, CTqxInstrumentField>* QryInstrument(CTqxQryInstrumentField* query) = 0;
};
