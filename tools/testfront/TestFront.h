#pragma once
// The loopback trading front: accepts any number of clients on its own
// thread and answers them from a book. Tests start it in-process; the
// program qxTestFront runs it as a process.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Book.h"
#include "ExpressSender.h"
#include "Flow.h"
#include "FrontConnection.h"
#include "Listener.h"
#include "MatchBook.h"
#include "OutPackage.h"
#include "ReceivedPackage.h"

struct TTestFrontOptions {
    std::string m_Host = "127.0.0.1";
    int m_nHeartbeatMs = 60000;  // a heartbeat after this long without a write
    int m_nTimeoutMs = 120000;   // a client silent this long is dropped
    // false: quotes are numbered on the market flows and sent live, but not
    // kept for a replay (memory stays flat however many are pushed).
    bool m_bKeepQuotes = true;
};

// Error codes of the front's refusals (ErrCode of the answers' CFldRspMsg).
inline constexpr int kErrNotLoggedIn = 1001;
inline constexpr int kErrBadLogin = 1002;
inline constexpr int kErrNoContract = 1003;
inline constexpr int kErrBadOrder = 1004;
inline constexpr int kErrNoOrder = 1005;
inline constexpr int kErrBadPassword = 1006;
inline constexpr int kErrNoField = 1007;

class CTestFront {
  public:
    explicit CTestFront(CBook book, TTestFrontOptions options = {});
    ~CTestFront();
    CTestFront(const CTestFront&) = delete;
    CTestFront& operator=(const CTestFront&) = delete;

    // Listens (port 0: a free one) and starts the front's thread.
    bool Start(int port, std::string* error = nullptr);
    // Closes every connection and the listener and joins the thread.
    void Stop();
    int GetPort() const;

    // Every package received so far, in arrival order.
    std::vector<TReceivedPackage> GetReceived() const;
    // Waits until `done` holds for the received packages or the limit passes.
    bool WaitForReceived(const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void ClearReceived();
    int GetHeartbeatsReceived() const;
    int GetConnectionCount() const;  // open now
    int GetAcceptedCount() const;    // accepted since start
    // Called on the front's thread for each package received (the program's log).
    void SetReceiveHook(std::function<void(const TReceivedPackage&)> hook);

    // Book changes while running.
    void SetTradingDay(const std::string& day);
    void SetLoginRefusal(const std::string& trader, int errCode, const std::string& gbkText);
    // Moves an instrument's price: queued orders it crosses trade at their
    // limit, and every trader's market flow gets a quote.
    void SetPrice(const std::string& contractId, double price);
    // Pushes the record whole, as given, as a quote (tid 579) on every trader's
    // market flow (sessions get it when they subscribed its ContractID or never
    // subscribed) and to the multicast group. The book's price does not move.
    void PushQuote(const CKTQuot& quote);
    // The same for several records; what they add up to goes out in one write.
    void PushQuotes(const CKTQuot* quotes, size_t count);
    // One step of the demo walk: every book instrument with a price and a tick
    // moves by up to two ticks, staying near its starting price and above 0;
    // its quote is pushed as SetPrice does.
    void StepPriceWalk();
    // A walk step every `interval` on the front's thread; 0 stops it.
    void SetPriceWalk(std::chrono::milliseconds interval);
    // From now on each quote SetPrice pushes also goes, as one datagram holding its
    // frame, to the multicast group:port out of 127.0.0.1. False when the socket
    // cannot be set up.
    bool SetMultiCast(const std::string& group, int port);
    // Last number on a trader's private (3) or market (4) flow.
    int GetFlowLastSeqNo(const std::string& trader, unsigned short series) const;

    // Fault switches; each acts on every open connection.
    void CloseConnections();
    void SetSilent(bool silent);  // read and record, but send nothing at all
    void RefuseConnections(std::chrono::milliseconds period);
    void SendBadExtensionFrame();                  // a frame with ExtensionLen 1
    void SendWrongContentLength();                 // a package whose ContentLength is one too many
    void SendUnknownTid(unsigned int tid = 7986);  // a dialog package of a tid no table holds
    void OmitRspMsgOnNextReply();                  // the next answer comes without its CFldRspMsg
    // The closing package of the next answer is sent as an opening ('S' as
    // 'F') or middle ('L' as 'C') one, followed by a closing 'L' package
    // without fields.
    void CloseNextAnswerEmpty();

  private:
    struct TTraderFlows {
        CFlow m_Private{3};
        CFlow m_Market{4};
    };
    using TConnPtr = std::unique_ptr<CFrontConnection>;

    void Run();
    int64_t NowMs() const;
    void Wake();
    void ApplySwitches(int64_t now);
    void AcceptAll(int64_t now);
    void Serve(CFrontConnection& c, int64_t now, bool& keep);
    void Handle(CFrontConnection& c, const TReceivedPackage& p);

    // Answers.
    void Send(CFrontConnection& c, const COutPackage& pkg, int contentLengthError = 0);
    COutPackage Answer(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid);
    void AddRspMsg(COutPackage& pkg, int errCode, const std::string& text);
    // The answer the package table's row of tid + 1 describes (none without a row).
    void SendTableAnswer(CFrontConnection& c, const TReceivedPackage& req, int errCode,
                         const std::string& text);
    void SendList(CFrontConnection& c, const TReceivedPackage& req, unsigned int tid,
                  const TFieldDesc* desc, const std::vector<const void*>& records);
    void SendGeneric(CFrontConnection& c, const TReceivedPackage& req);
    void PutOnFlow(const std::string& trader, unsigned short series, COutPackage pkg);
    void PushFlows(CFrontConnection& c);

    void OnLogin(CFrontConnection& c, const TReceivedPackage& p);
    void OnLogout(CFrontConnection& c, const TReceivedPackage& p);
    void OnPasswordChange(CFrontConnection& c, const TReceivedPackage& p);
    void OnReady(CFrontConnection& c, const TReceivedPackage& p);
    void OnInsertOrder(CFrontConnection& c, const TReceivedPackage& p);
    void OnCancelOrder(CFrontConnection& c, const TReceivedPackage& p);
    bool OnBookQuery(CFrontConnection& c, const TReceivedPackage& p);
    // Quote side (TestFrontQuote.cpp): 769 -> 770 and 801 -> 802.
    void OnSubscribe(CFrontConnection& c, const TReceivedPackage& p);
    void OnUnsubscribe(CFrontConnection& c, const TReceivedPackage& p);
    // The package's frame to the multicast group, when one is set.
    void SendToGroup(const COutPackage& pkg);
    // The book instruments a subscription record names.
    std::vector<std::string> Resolve(const CKTMBLQuotReq& req) const;
    // A quote of the instrument: its identity and the trading day and time.
    CKTQuot BaseQuote(const TBookContract& contract) const;
    // Sets the front's price; queued orders it crosses trade at their limit.
    void MovePrice(TBookContract& contract, double price);
    // Puts one quote on the market flows (or, without keeping, numbers it and
    // sends it live) and to the group.
    void PublishQuote(const CKTQuot& quote);
    // Writes what is queued from the calling thread; wakes the front's thread
    // for what the sockets did not take.
    void FlushNow();
    void WalkOnce();
    void Trade(CMatchBook::TOrder& order, double price);

    std::string TimeText() const;       // "HH:MM:SS"
    std::string TimeStampText() const;  // "YYYY-MM-DD HH:MM:SS"

    TTestFrontOptions m_Options;
    mutable std::mutex m_Mutex;  // everything below; the thread holds it while it works
    mutable std::condition_variable m_ReceivedChanged;
    CBook m_Book;
    CMatchBook m_Matches;
    std::map<std::string, TTraderFlows> m_Flows;
    CListener m_Listener;
    int m_nPort = 0;
    std::vector<TConnPtr> m_Connections;
    std::vector<TReceivedPackage> m_Received;
    std::function<void(const TReceivedPackage&)> m_Hook;
    int m_nHeartbeats = 0;
    int m_nAccepted = 0;
    int m_nNextConnId = 0;
    int m_nNextOrderNo = 0;
    int m_nNextMatchNo = 0;

    // Switches, acted on by the thread.
    bool m_bCloseAll = false;
    bool m_bSilent = false;
    int64_t m_nRefuseUntil = 0;
    int m_nBadFrames = 0;
    int m_nWrongLengths = 0;
    std::vector<unsigned int> m_UnknownTids;
    bool m_bOmitRspMsg = false;
    bool m_bCloseEmpty = false;
    std::unique_ptr<CExpressSender> m_pMultiCast;

    // Quote pushes reuse one package and one frame buffer.
    COutPackage m_QuotePackage;
    std::string m_Frame;
    // The demo walk.
    struct TWalk {
        double m_dBase = 0, m_dHigh = 0, m_dLow = 0;
        int m_nVolume = 0;
    };
    std::map<std::string, TWalk, std::less<>> m_Walks;
    std::mt19937 m_Rng{std::random_device{}()};
    int64_t m_nWalkEveryMs = 0;
    int64_t m_nNextWalkMs = 0;

    bool m_bStop = false;
    int m_WakeFds[2] = {-1, -1};
    std::thread m_Thread;
};
