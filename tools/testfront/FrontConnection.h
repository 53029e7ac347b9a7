#pragma once
// One client connection of the front: its socket, the bytes in and out, the
// FMP frames and FTCP packages cut from what came in, and its session state.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <string>
#include <string_view>

#include "ReceivedPackage.h"

class CFrontConnection {
  public:
    enum class TItem { None, Heartbeat, Package, BadFrame, BadPackage };

    CFrontConnection(int fd, int id, int64_t nowMs);
    ~CFrontConnection();
    CFrontConnection(const CFrontConnection&) = delete;
    CFrontConnection& operator=(const CFrontConnection&) = delete;

    int GetFd() const noexcept { return m_nFd; }
    int GetId() const noexcept { return m_nId; }

    // Reads what the socket holds; false when the peer closed or it failed.
    bool ReadSome(int64_t nowMs);
    // Cuts the next complete item from what was read.
    TItem Next(TReceivedPackage& package);

    void Queue(const std::string& bytes, int64_t nowMs);
    bool WantsWrite() const noexcept { return !m_Out.empty(); }
    // Writes what the socket takes; false when it failed.
    bool Flush();

    int64_t LastRead() const noexcept { return m_nLastRead; }
    int64_t LastWrite() const noexcept { return m_nLastWrite; }

    // Session.
    std::string m_Trader;  // set by a successful login
    std::string m_Client;  // the program as its login names it: AppName/AppVersion
    bool m_bLoggedIn = false;
    int m_nDialogSeq = 0;                // SequenceNo of the last dialog answer
    std::optional<int> m_PrivateSentTo;  // set by Ready: last private SequenceNo sent
    std::optional<int> m_MarketSentTo;
    // Quotes: a session that never sent 769 or 801 gets every quote; one that
    // did gets those of the instruments it holds subscribed.
    bool m_bSubscribing = false;
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>()(s);
        }
    };
    std::unordered_set<std::string, THash, std::equal_to<>> m_Subscribed;
    bool WantsQuote(std::string_view contract) const {
        return !m_bSubscribing || m_Subscribed.contains(contract);
    }

  private:
    int m_nFd;
    int m_nId;
    std::string m_In;
    size_t m_nInPos = 0;
    std::string m_Out;
    int64_t m_nLastRead;
    int64_t m_nLastWrite;
    int64_t m_nReadNow;  // time of the last read, given to the frames it completes
};
