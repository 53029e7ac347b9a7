#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "kernel/DesignError.h"
#include "kernel/FMPProtocol.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"
#include "records/APIResultCodes.h"
#include "records/FieldCatalogue.h"
#include "session/HostDateFile.h"
#include "session/SessionControl.h"
#include "session/StreamHandler.h"

class CChannel;
class CChannelProtocol;
class CConnectTimer;
class CFTCPPackage;
class CReactor;

// Results of the core's own connect routine; a host never sees them.
inline constexpr int ERR_ConnectFailed = 121010004;
inline constexpr int ERR_NoFront = 121010014;

// What the trading and the quote implementation objects share: the ring of
// fronts, the reactor thread with its connect timer, connecting and
// reconnecting, the connected / logged-in state, the login with its flow
// files, Ready's flow fields and the path of an ordinary request. The two
// differ in the handlers of their connections, the files' prefix, the
// library version and the facade they call.
class CConnectionCore {
  public:
    static constexpr int kMaxFronts = 101;
    static constexpr int kHostLength = 16;
    static constexpr const char* kPackageLogPath = "./TradeAPIPackage.txt";

    struct TFront {
        char m_szHost[kHostLength + 1];
        int m_nPort;
    };

    // libraryVersion: the package log's first line; filePrefix: the start of
    // the login files' names ("TRADE_", "QUOTE_").
    CConnectionCore(const char* libraryVersion, const char* filePrefix);
    CConnectionCore(const CConnectionCore&) = delete;
    CConnectionCore& operator=(const CConnectionCore&) = delete;
    virtual ~CConnectionCore();

    // Heartbeat timing of the connections made from now on; the protocol's
    // own unless changed (tests shorten it).
    void SetFMPTimes(const TFMPTimes& times) { m_FMPTimes = times; }

    int InitAPI(bool logPackages, bool noWait);
    void SetService(const char* host, int port);
    void Stop();
    void Wait();

    // Starts a pass over the ring of fronts unless one is under way, on the reactor
    // thread (connect timer, and at once after InitAPI). 0 when connected or an
    // attempt waits for its handshake; ERR_ConnectFailed when every front failed at
    // once or the reactor was stopped; ERR_NoFront without fronts.
    int Connect();
    // One attempt on one front, on the reactor thread: 0 connected, kConnectPending
    // when the handshake goes on (the connect timer watches it), else an error.
    int ConnectFront(const char* host, int port);
    static constexpr int kConnectPending = 1;
    // The outcome of the attempt that waited for its handshake (connect timer):
    // the socket became writable, or the time-out came first. The pass goes on with
    // the next front unless it connected or the reactor was stopped.
    void ConnectAnswered();
    void ConnectTimedOut();

    // A control of this object lost its channel; the kernel deletes it once
    // this returns. The TCP connection's loss step unless overridden.
    virtual void OnControlLost(CSessionControl* control, char* reason);

    int GetFrontCount() const { return m_nFrontCount; }
    const TFront& GetFront(int index) const { return m_Fronts[index]; }
    bool IsInitialized() const { return m_bInit.load(); }
    bool IsConnected() const;
    bool IsLoggedIn() const;
    CReactor* GetReactor() const { return m_pReactor; }

    // A trader number that may stand in a file name.
    static bool IsValidTraderNo(const char* traderNo, std::size_t size);
    // Copies at most size - 1 characters and zero-fills the rest.
    static void CopyText(char* dest, std::size_t size, const char* src);

  protected:
    // The control of a new TCP connection, with the object's handlers on it.
    virtual CSessionControl* CreateControl(CChannel* channel) = 0;
    // The facade's onConnect and onChannelLost.
    virtual void NotifyConnect() = 0;
    virtual void NotifyChannelLost(char* reason) = 0;
    // The reactor InitAPI starts.
    virtual CReactor* NewReactor();
    // A new TCP channel, before its control is made.
    virtual void OnChannelOpened(CChannel*) {}
    // Adds what the object puts into every login request.
    virtual void StampLogin(CKTTraderLoginReq&) {}

    // A channel from a client of the kind given; a kernel error is printed and
    // gives null.
    template <class TClient>
    static CChannel* OpenChannel(const char* location);

    // Connected step: the facade hears of it, the connect timer stops.
    void ConnectedStep();
    // Loss step of the TCP connection: not connected, not logged in, the
    // facade hears of it, the connect timer runs again.
    void LostStep(char* reason);
    // Stops the reactor, waits for its loop and deletes the TCP control. A
    // derived destructor calls it first: the loop must not call into a half
    // destroyed object.
    void Shutdown();

    // Checks initialised, connected and (for every request but the login)
    // logged in; 0 when the request may go on. Called with the mutex held.
    int CheckState(bool needLogin) const;
    // The checks of an ordinary request, without the mutex: 0 and the
    // connection's control, which stays while the caller is counted in
    // m_nSenders.
    int RequestState(CSessionControl*& control) const;
    // The checks and the send of an ordinary request, on the caller's thread
    // and without a lock: the dialog package is numbered and encoded in its
    // own place of the connection's send order, the host's record straight
    // into it, and written at once or by the thread that is writing.
    template <class TFld, class TRecord>
    int SendRequest(unsigned int tid, int requestId, const TRecord* record);

    // The login request: checks, the flow files of the trader (none unusable),
    // the stamp.
    int SendLogin(int requestId, const CKTTraderLoginReq* record);
    // A login answer: the logged-in flag and, on a new trading day, the
    // host-date file and both flows started again. Takes the mutex.
    void LoginAnswered(const CKTRspMsg* rspMsg, const CKTTraderLoginRsp* record);
    // Ready's package with the private and market flow fields. Called with
    // the mutex held, the state checked.
    int SendReadyPackage(int privateResume, int marketResume);

    mutable std::recursive_mutex m_ApiMutex;
    // Requests in flight on the lock-free path; the control and its channel
    // are not deleted while there are any.
    std::atomic<int> m_nSenders{0};
    CReactor* m_pReactor = nullptr;
    // Guarded by the mutex.
    CSessionControl* m_pControl = nullptr;
    // The same control for the lock-free request path: set with the connected
    // state, cleared before the control may go (AwaitSendersOut).
    std::atomic<CSessionControl*> m_pRequestControl{nullptr};
    // Written under the mutex; the request path reads them without it.
    std::atomic<bool> m_bInit{false};
    bool m_bLogPackages = false;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bLogin{false};
    TFMPTimes m_FMPTimes;

  private:
    // A request in flight, for the scope.
    class CSender {
      public:
        explicit CSender(std::atomic<int>& count) : m_Count(count) { m_Count.fetch_add(1); }
        ~CSender() { m_Count.fetch_sub(1); }
        CSender(const CSender&) = delete;
        CSender& operator=(const CSender&) = delete;

      private:
        std::atomic<int>& m_Count;
    };

    // Waits until no request is in flight any more: the control is about to
    // be deleted. Called without the mutex, once m_pRequestControl is null.
    void AwaitSendersOut();
    void StopReactor();
    // The rest of the pass from its next front; the stop is looked at before each.
    int ConnectRest();
    // Logs an attempt's outcome; a success is the connected step. True when connected.
    bool AttemptEnded(bool connected);
    // Makes the connection of an open channel; 0, or an error with the channel gone.
    int AttachChannel(CChannel* channel);
    // Opens the trading-day file and the two flow files of the trader and
    // reads the saved day and positions; false, with each failure printed,
    // when one could not be opened or mapped. Called with the mutex held.
    bool OpenLoginFiles(const char* traderNo);
    // A login answer brought another day: keep it, start both flows again.
    void NewTradingDay(const char* tradingDay);

    const char* m_pLibraryVersion;
    const char* m_pFilePrefix;
    int m_nFrontCount = 0;
    TFront m_Fronts[kMaxFronts] = {};
    CConnectTimer* m_pConnectTimer = nullptr;
    // The pass under way, reactor thread only: its first front and how many it tried.
    int m_nPassStart = 0;
    int m_nPassTried = 0;
    CHostDateFile m_HostDate;
    char m_szTradingDay[CHostDateFile::kRecordSize] = {};
    int m_nPrivatePosition = 0;
    int m_nMarketPosition = 0;
};

template <class TClient>
CChannel* CConnectionCore::OpenChannel(const char* location) {
    try {
        CServiceName name(location);
        TClient client;
        return client.Connect(&name);
    } catch (const CDesignError& e) {
        std::printf("%s\n", e.GetMsg());
    } catch (const CRuntimeError& e) {
        std::printf("%s\n", e.GetMsg());
    }
    std::fflush(stdout);
    return nullptr;
}

template <class TFld, class TRecord>
int CConnectionCore::SendRequest(unsigned int tid, int requestId, const TRecord* record) {
    CSender sender(m_nSenders);
    CSessionControl* control = nullptr;
    if (const int rc = RequestState(control); rc != 0) return rc;
    static const TRecord kEmpty{};
    const TRecord& fields = record != nullptr ? *record : kEmpty;
    CStreamHandler* dialog = control->GetTradeHandler();
    CSendSlot* slot = dialog->PreparePackage(tid, 'S');
    CFTCPPackage& package = slot->Package();
    TFTCPHeader& header = package.GetFTCPHeader();
    header.URequestID = requestId;
    if constexpr (requires { fields.ExchangID; }) header.UpMarketID = fields.ExchangID;
    package.AddField(&TFld::m_Desc, &fields);
    // An order that never left the machine must not be reported as sent.
    return dialog->SendPackage(slot) < 0 ? ERR_NotConnected : 0;
}
