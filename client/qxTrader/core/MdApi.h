#pragma once
// The terminal's door to the quote library: it owns the library object (CKMdApi, which hands
// quotes and answers to the store), gives it the quote fronts and the multicast source of the
// chosen server, and sends the quote account's login, subscriptions and password change.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <mutex>
#include <string>

#include "core/ApiWrapper.h"
#include "kquotapi/KQuotAPI.h"

class CSystemData;
struct TServerInfo;

class CKMdApi : public CKQuotAPI, private boost::noncopyable {
  public:
    explicit CKMdApi(CSystemData* store) : m_pSystemData(store) {}

    void onConnect() override;
    void onChannelLost(char* reason) override;
    int onRspTraderLogin(int requestId, CKTRspMsg* msg, CKTTraderLoginRsp* record, bool isFirst,
                         bool isLast) override;
    int onRspTraderPwdUpd(int requestId, CKTRspMsg* msg, CKTTraderPwdUpdReq* record,
                          bool isFirst, bool isLast) override;
    int onQuot(CKTQuot* record, bool isFirst, bool isLast) override;
    int onDeferDeliveryQuot(CKTDeferDeliveryQuot* record, bool isFirst, bool isLast) override;
    int OnRtnExpressConnect(int code, const char* text) override;
    int OnQuotIncrement(CKTQuot* quote, unsigned mask) override;

    int ReconnectCount() const { return m_nReconnectCount.load(); }

    CSystemData* m_pSystemData;
    std::atomic<int> m_nReconnectCount{0};
    std::atomic<int> m_nConnectRequestID{0};
};

// Every call into the library object holds the request lock: subscriptions come from any
// thread (the position book's thread subscribes a new position's instrument, also while the
// terminal closes), and Release takes the object out under it before stopping it.
class CMdApi : public CQuoteApiWrapper {
  public:
    // Deletes the quote flow files of the folder, so each run starts the quote flows afresh.
    explicit CMdApi(std::string folder = ".");
    ~CMdApi() override;

    // Releases an earlier library object, makes a new one, gives it the server's quote fronts
    // (in every mode: the login goes over TCP) and its multicast source, and starts it.
    // -1 when no front is usable or the library does not start. busyPolling: the
    // library's reactor polls without sleeping.
    int Init(const TServerInfo* server, bool logPackages, CSystemData* store,
             bool busyPolling = false);
    // Logs out, stops and deletes the library object; 0. Not from a library callback. The
    // object is taken out under the request lock and stopped without it, so a callback that
    // sends (a re-login) while the loop ends gets an error instead of waiting for ever; a
    // subscription after it is refused (-1, logged).
    int Release() override;
    bool HasApi() const override { return m_bHasApi.load(); }
    int SubQuot(char** ids, int count, const char* flags) override;
    int UnSubQuot(char** ids, int count, const char* flags) override;
    int ReqTraderLogin(CTqxReqUserLoginField* login, int requestID) override;
    int ReqTraderPwdUpd(CTqxUserPasswordUpdateField* update, int requestID) override;
    int ConnectRequestID() const;
    // The library object's count of lost connections; 0 without one.
    int ReconnectCount() const;
    void DeleteFlowFiles();

  private:
    std::string m_Folder;
    mutable std::mutex m_RequestLock;
    CKMdApi* m_pApi = nullptr;  // m_RequestLock
    CSystemData* m_pSystemData = nullptr;
    std::atomic<bool> m_bHasApi{false};
};
