#pragma once
// The terminal's one door to the trading library: it owns the library object, gives it the
// trading fronts and starts it, and turns the terminal's requests into the library's records.
// Every call into the library object made here holds the request lock, because requests come
// from the UI, the frame's position thread, the automatic cancel, the engines and (a re-login
// after a reconnection) the library's own reactor thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/ApiWrapper.h"

class CKTAPI;
class CSystemData;
struct CKTLoginCommand;
struct CKTSpdApply;
struct CKTRFQOrder;
struct CKTOrder;

// The position query's key as the frame's position thread fills it.
struct TPositionQueryKey {
    char BrokerID[11]{};
    char AccountID[13]{};
    char InstrumentID[81]{};  // the exchange's instrument id
};

// Deletes the library flow files "<prefix>*.dat" of the folder; failures are ignored.
void DeleteFlowFiles(const std::string& folder, std::string_view prefix);

// Code conversions between the client records and the library's.
char ClientOffsetFlagToApi(char clientFlag);
char ApiOffsetFlagToClient(char apiFlag);
char ApiHedgeFlagToClient(char apiFlag);
// The hedge flag of an order, both ways: as above, with '2' (arbitrage) kept, so that an
// arbitrage order reads as one in the order lists and queries.
char OrderHedgeFlag(char flag);

class CTraderApi : public CTradeApiWrapper {
  public:
    // Makes the library object that receives the callbacks, bound to the store.
    using ApiFactory = std::function<CKTAPI*(CSystemData*)>;

    // Deletes the trading flow files of the folder, so that each run receives the day's
    // private flow from its start.
    explicit CTraderApi(ApiFactory factory, std::string folder = ".");
    // The terminal's own callbacks object.
    static ApiFactory TerminalFactory();
    ~CTraderApi() override;

    // Releases an earlier library object, makes a new one and gives it every well-formed
    // front (host:port, the host at most 71 characters). -1 when none is usable (the object
    // stays, not started), else InitAPI's result. busyPolling: the library's reactor polls
    // without sleeping. Not from a library callback.
    int Init(const std::set<std::string>& fronts, bool logPackages, CSystemData* store,
             bool busyPolling = false);
    int Ready();
    // Logs out, stops and deletes the library object; 0. Not from a library callback. The
    // object is taken out under the request lock and stopped without it, so a callback that
    // sends (a re-login) while the loop ends gets an error instead of waiting for ever.
    int Release() override;
    bool HasApi() const override { return m_bHasApi.load(); }

    int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) override;
    int ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) override;
    int ReqTraderInsertOrders(CTqxInputOrderField* order, int requestID) override;
    int ReqTraderCancelOrder(CTqxInputOrderActionField* action, const char* clientID,
                             int requestID) override;
    int ReqTraderInsertRFQ(int requestID, CKTRFQ* record) override;
    int ReqTraderInsertRFQOrders(int requestID, CKTRFQOrder* record) override;
    // Always under the frame's margin query id.
    int ReqTraderQryCltPosi(TPositionQueryKey* key, int unused);
    int ReqLoginCommand(int requestID, CKTLoginCommand* record);
    int ReqZCESpdApply(int requestID, CKTSpdApply* record);
    int ReqTraderCancelRFQOrders(int requestID, CKTRFQOrder* record) override;
    // An option exercise application, passed unchanged: the library's result, -1 without one.
    int ReqTraderOptExec(int requestID, CKTOrder* record);

    void DeleteFlowFiles();
    // The request id the connection's message is filed under (the login dialog waits for it).
    int ConnectRequestID() const { return m_nConnectRequestID.load(); }

    // The store's direct sends hold this around their library call.
    std::mutex m_RequestLock;
    CKTAPI* m_pApi = nullptr;  // m_RequestLock
    CSystemData* m_pSystemData = nullptr;

  private:
    // Under the request lock: the library's result, or -1 without a library object.
    template <typename Call>
    int Send(Call&& call);

    ApiFactory m_Factory;
    std::string m_Folder;
    std::atomic<bool> m_bHasApi{false};
    std::atomic<int> m_nConnectRequestID{0};
};
