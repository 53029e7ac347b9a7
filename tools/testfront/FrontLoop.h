#pragma once
// The front's listener and its thread: accepts clients, reads and cuts
// their frames, records every package, sends heartbeats, drops the silent,
// and hands each package to the handler that answers it. Everything the
// front holds is guarded by the loop's one mutex, which the thread holds
// while it works; callers from other threads take it through Mutex().

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrontConnection.h"
#include "FrontOptions.h"
#include "Listener.h"
#include "ReceivedPackage.h"

class CFrontLoop {
  public:
    // What answers the packages. Called on the loop's thread with the mutex held.
    class THandler {
      public:
        virtual void OnPackage(CFrontConnection& c, const TReceivedPackage& p) = 0;
        // The steady-clock time (NowMs) of the next pass the handler wants, 0 for none.
        virtual int64_t NextDueMs() const = 0;
        // Once a pass, before the connections are served.
        virtual void OnPass(int64_t nowMs) = 0;
        // Before anything queued is written to a socket (the saved book goes first).
        virtual void BeforeWrite() {}

      protected:
        ~THandler() = default;
    };
    using TConnPtr = std::unique_ptr<CFrontConnection>;

    CFrontLoop(const TTestFrontOptions& options, THandler& handler);
    ~CFrontLoop();
    CFrontLoop(const CFrontLoop&) = delete;
    CFrontLoop& operator=(const CFrontLoop&) = delete;

    std::mutex& Mutex() const noexcept { return m_Mutex; }
    static int64_t NowMs();

    // Any thread, without the mutex.
    bool Start(int port, std::string* error);
    void Stop();
    void Wake();

    // The rest: with the mutex held.
    int GetPort() const noexcept { return m_nPort; }
    std::vector<TConnPtr>& Connections() noexcept { return m_Connections; }
    size_t ConnectionCount() const noexcept { return m_Connections.size(); }
    const std::vector<TReceivedPackage>& Received() const noexcept { return m_Received; }
    void ClearReceived() { m_Received.clear(); }
    // Waits, with the mutex held by `lock`, until done holds for the received packages.
    bool WaitForReceived(std::unique_lock<std::mutex>& lock,
                         const std::function<bool(const std::vector<TReceivedPackage>&)>& done,
                         std::chrono::milliseconds limit) const;
    int GetHeartbeatsReceived() const noexcept { return m_nHeartbeats; }
    int GetAcceptedCount() const noexcept { return m_nAccepted; }
    void SetReceiveHook(std::function<void(const TReceivedPackage&)> hook) {
        m_Hook = std::move(hook);
    }

    // Read and record, but write nothing at all: what would be written is dropped.
    void SetSilent(bool silent) noexcept { m_bSilent = silent; }
    bool IsSilent() const noexcept { return m_bSilent; }
    // Read and record, but write nothing until the hold ends: a stalled link that stays open,
    // so what is queued meanwhile goes out then (the flows hold their own packages).
    void SetHolding(bool holding) noexcept { m_bHolding = holding; }
    bool IsHolding() const noexcept { return m_bHolding; }
    // Nothing goes to the sockets now (silent or holding).
    bool IsQuiet() const noexcept { return m_bSilent || m_bHolding; }
    // Stops listening for the period, then listens on the same port again.
    void RefuseFor(std::chrono::milliseconds period);
    // Queues the bytes to the connection, unless silent.
    void Queue(CFrontConnection& c, const std::string& bytes);
    // Writes what is queued from the calling thread; wakes the loop's thread
    // for what the sockets did not take.
    void FlushNow();

  private:
    void Run();
    void ReopenListener(int64_t now);
    void AcceptAll(int64_t now);
    // Reads and handles what came; false when the connection ends.
    bool ServeIn(CFrontConnection& c, int64_t now);
    // Heartbeat and writing; false when the connection ends.
    bool ServeOut(CFrontConnection& c, int64_t now);

    const TTestFrontOptions& m_Options;
    THandler& m_Handler;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_ReceivedChanged;
    CListener m_Listener;
    int m_nPort = 0;
    std::vector<TConnPtr> m_Connections;
    std::vector<TReceivedPackage> m_Received;
    std::function<void(const TReceivedPackage&)> m_Hook;
    int m_nHeartbeats = 0;
    int m_nAccepted = 0;
    int m_nNextConnId = 0;
    bool m_bSilent = false;
    bool m_bHolding = false;
    int64_t m_nRefuseUntil = 0;
    bool m_bStop = false;
    int m_WakeFds[2] = {-1, -1};
    std::thread m_Thread;
};
