#pragma once
// A recording host of the trading library and helpers around the loopback
// test front.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestFront.h"
#include "common/WorkFolder.h"
#include "ktapi/KTAPI.h"

namespace ktapitest {

inline constexpr auto kWaitLimit = std::chrono::seconds(20);

inline std::string Text(const char* s) { return s ? std::string(s) : std::string("null"); }

// Callbacks as one line each, in arrival order, from any thread.
class CEventLines {
  public:
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    void ClearEvents() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }
    // Waits until at least `n` lines start with `prefix`.
    bool WaitFor(const std::string& prefix, int n = 1) const {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, kWaitLimit, [&] { return CountLocked(prefix) >= n; });
    }
    int Count(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return CountLocked(prefix);
    }
    // The lines that start with `prefix`.
    std::vector<std::string> EventsFrom(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : Events())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

  protected:
    static std::string Flags(bool f, bool l) {
        return std::string(" first=") + (f ? "1" : "0") + " last=" + (l ? "1" : "0");
    }
    static std::string Reply(int id, CKTRspMsg* m, bool f, bool l) {
        return "id=" + std::to_string(id) + " msg=" + (m ? std::to_string(m->ErrCode) : "null") +
               Flags(f, l);
    }
    void Add(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Events.push_back(line);
        }
        m_Changed.notify_all();
    }

  private:
    int CountLocked(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : m_Events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<std::string> m_Events;
};

// Every callback the tests look at, as one line each, in arrival order.
class CRecordingApi : public CKTAPI, public CEventLines {
  public:
    void onConnect() override { Add("connect"); }
    void onChannelLost(char* reason) override { Add("lost " + Text(reason)); }
    int onInvalidPackage(unsigned int tid, unsigned short series, unsigned int sequenceNo,
                         unsigned short fieldCount, unsigned short bodyLength,
                         char* body) override {
        char line[96];
        std::snprintf(line, sizeof(line), "invalid tid=%u series=%u seq=%u fields=%u len=%u", tid,
                      series, sequenceNo, fieldCount, bodyLength);
        {
            std::lock_guard<std::mutex> lock(m_BodyMutex);
            m_LastInvalidBody.assign(body ? body : "", body ? bodyLength : 0);
        }
        Add(line);
        return 0;
    }
    int onRspTraderLogin(int id, CKTRspMsg* m, CKTTraderLoginRsp* r, bool f, bool l) override {
        Add("login " + Reply(id, m, f, l) + " day=" + (r ? Text(r->TradingDay) : "null"));
        if (m_OnLogin) m_OnLogin();
        return 0;
    }
    int onRspTraderQryOrder(int id, CKTRspMsg* m, CKTOrderStatus* r, bool f, bool l) override {
        Add("qryorder " + Reply(id, m, f, l) + " rec=" + (r ? Text(r->LocalOrderNo) : "null"));
        return 0;
    }
    int onRspQryArbiContract(int id, CKTRspMsg* m, CKTArbiContract* c, CKTArbiLeg* leg, bool f,
                             bool l) override {
        Add("arbi " + Reply(id, m, f, l) + " contract=" + (c ? Text(c->ArbiContractID) : "null") +
            " leg=" + (leg ? Text(leg->ContractID) : "null"));
        return 0;
    }
    int onRspTraderCancelOrder(int id, CKTRspMsg* m, CKTOrderAction* r, bool f, bool l) override {
        Add("cancel " + Reply(id, m, f, l) + " rec=" + (r ? Text(r->LocalOrderNo) : "null"));
        return 0;
    }
    int onRspTraderQryCltPosi(int id, CKTRspMsg* m, CKTCltPosi* r, bool f, bool l) override {
        Add("qryposi " + Reply(id, m, f, l) + " rec=" + (r ? Text(r->ContractID) : "null"));
        return 0;
    }
    int onRspTraderInsertOrders(int id, CKTRspMsg* m, CKTOrder* r, bool f, bool l) override {
        Add("insert " + Reply(id, m, f, l) + " rec=" + (r ? Text(r->LocalOrderNo) : "null"));
        return 0;
    }
    int onPriRspTraderInsertOrders(CKTRspMsg* m, CKTOrder* r, bool f, bool l) override {
        Add("priinsert msg=" + (m ? std::to_string(m->ErrCode) : std::string("null")) +
            " rec=" + (r ? Text(r->LocalOrderNo) : "null") + Flags(f, l));
        return 0;
    }
    int onPriTraderOrdersConfirmation(CKTOrderStatus* r, bool f, bool l) override {
        Add("confirm rec=" + (r ? Text(r->LocalOrderNo) : "null") + Flags(f, l));
        return 0;
    }
    int onNtyCltPosi(int id, CKTCltPosi* r, bool f, bool l) override {
        Add("posi id=" + std::to_string(id) + " rec=" + (r ? Text(r->ContractID) : "null") +
            Flags(f, l));
        return 0;
    }

    std::string LastInvalidBody() const {
        std::lock_guard<std::mutex> lock(m_BodyMutex);
        return m_LastInvalidBody;
    }

    std::function<void()> m_OnLogin;

  private:
    mutable std::mutex m_BodyMutex;
    std::string m_LastInvalidBody;
};

// Stops a host's reactor on every path out of a test, a failed assertion
// too. Declared right after the host, it runs before the host is destroyed:
// a callback that came while the derived part is torn down would run on it.
template <class TApi>
class CStopGuard {
  public:
    explicit CStopGuard(TApi& api) : m_Api(api) {}
    CStopGuard(const CStopGuard&) = delete;
    CStopGuard& operator=(const CStopGuard&) = delete;
    ~CStopGuard() { m_Api.Stop(); }

  private:
    TApi& m_Api;
};

// The same for a host on the heap: its owner stops it, then deletes it.
struct CStopThenDelete {
    template <class TApi>
    void operator()(TApi* api) const {
        api->Stop();
        delete api;
    }
};
template <class TApi>
using TStoppedHost = std::unique_ptr<TApi, CStopThenDelete>;

// A book with one trader who may log in and one who is always refused.
inline CBook TestBook() {
    CBook book;
    book.m_TradingDay = "20261221";
    TBookTrader good;
    good.m_TraderNo = "T001";
    good.m_Pwd = "secret";
    good.m_MemberID = "M01";
    book.m_Traders.push_back(good);
    TBookTrader refused = good;
    refused.m_TraderNo = "T002";
    refused.m_nRefuseCode = 77;
    refused.m_RefuseText = "refused";
    book.m_Traders.push_back(refused);
    return book;
}

inline CKTTraderLoginReq LoginRecord(const char* trader, const char* pwd = "secret") {
    CKTTraderLoginReq req;
    std::strncpy(req.MemberID, "M01", sizeof(req.MemberID) - 1);
    std::strncpy(req.TraderNo, trader, sizeof(req.TraderNo) - 1);
    std::strncpy(req.Pwd, pwd, sizeof(req.Pwd) - 1);
    return req;
}

// A loopback port that nobody listens on: bound, then closed.
inline int DeadPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline void AddFront(CKTAPI& api, int port) {
    char host[] = "127.0.0.1";
    api.SetService(host, port);
}

// Runs the test in a fresh working folder (the library writes its package log and flow
// files into the current one).
class CWorkFolder : public qxtest::CWorkFolder {
  public:
    CWorkFolder() : qxtest::CWorkFolder("ktapi_test") {}
};

}  // namespace ktapitest
