#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/Thread.h"
#include "kquotapi/QuotExpressDatagram.h"
#include "kquotapi/KQuotAPIStruct.h"

class CQuotExpressOwner;

// The full quote of one contract in snapshot mode.
struct TExpressSnapshot {
    bool m_bStored = false;  // the first full quote from the market flow is in
    CKTQuot m_Quot;
};

// Receives express quote datagrams from a UDP multicast group on a thread of its
// own, drops repeated datagrams of a source slot and hands the quotes to its owner:
// as increments in mode 2, as whole quotes kept per contract in every other mode.
class CQuotExpressReceiver : private CThread {
  public:
    static constexpr int kIncrementMode = 2;
    static constexpr std::size_t kMaxDatagram = 4096;
    static constexpr std::size_t kLocationSize = 200;

    CQuotExpressReceiver();
    CQuotExpressReceiver(const CQuotExpressReceiver&) = delete;
    CQuotExpressReceiver& operator=(const CQuotExpressReceiver&) = delete;
    // Stops the receiver (see Stop).
    ~CQuotExpressReceiver() override;

    // Sets the owner when there is none yet.
    void SetOwner(CQuotExpressOwner* owner);

    // Joins the group and starts the thread. location is "interface$group", the
    // interface a dotted address or "ANY"; only datagrams sent to the group are
    // taken. -1 for a null location, a port of 0 or less, a mode of 0, a receiver
    // started before or one asked to stop; -2 when the group cannot be joined (a
    // later Start may try again); 1 when the thread runs; 0 when the thread could
    // not be started (or a stop was asked for while the join was reported).
    int Start(const char* location, int port, int mode);

    // Seeds the snapshot of a contract with its first full quote from the market
    // flow; later quotes of the contract leave it alone.
    void StoreSnapshot(const CKTQuot* quote);

    // Asks the thread to end and wakes it; never waits. From then on the owner
    // is not called again, apart from a call already under way. Any thread.
    void RequestStop();
    // RequestStop, then joins the thread and closes the socket. On the
    // receiver's own thread (a callback) it only asks: a later Stop, or the
    // destructor, joins. The owner calls it before it starts to go away.
    void Stop();

    int GetMode() const { return m_nMode; }
    bool IsReceiverThread() const { return IsCurrentThread(); }

  private:
    void Run() override;
    int OpenSocket();
    void NotifyConnect(int code, const char* text);
    // True when the datagram is new for its slot (and remembers its tag).
    bool AcceptTag(const TExpressHeader& header);
    void OnDatagram(const std::uint8_t* data, std::size_t length);

    std::atomic<CQuotExpressOwner*> m_pOwner{nullptr};
    char m_szLocation[kLocationSize] = {};
    int m_nPort = 0;
    int m_nMode = 0;
    std::atomic<int> m_nSocket{-1};
    // Guards m_bRunning and the wake-up of the thread against its start and
    // its join; never held while the owner is called or the thread joined.
    std::mutex m_StateMutex;
    bool m_bRunning = false;
    // Serialises joins from several threads.
    std::mutex m_JoinMutex;
    // Set once; the receiver never starts again after it.
    std::atomic<bool> m_bStopping{false};

    // Touched by the receive thread only.
    std::array<std::uint16_t, 256> m_SourceTags{};
    std::array<bool, 256> m_SourceSeen{};
    alignas(8) std::uint8_t m_Buffer[kMaxDatagram];

    // Looked up by a contract id's view, without making a string.
    struct TContractHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept {
            return std::hash<std::string_view>{}(id);
        }
    };
    // Under the quote callback lock. Every market-flow quote looks its contract
    // up here: a hashed map keeps that flat as the instruments grow.
    std::unordered_map<std::string, TExpressSnapshot, TContractHash, std::equal_to<>> m_Snapshots;
};
