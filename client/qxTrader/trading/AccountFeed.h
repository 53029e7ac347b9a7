// Plain-text feed of account funds and positions for local programs, over TCP.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/TqxFields.h"

// One account's funds as last sent, with whether the latest refresh changed them.
struct TSendCapital {
    CTqxTradingAccountField Account{};
    bool Changed{false};

    // Takes the refreshed record; returns 1, or 0 for a null record.
    int Update(const CTqxTradingAccountField* account);
};

// The account text: 16 funds records, then one record per position of this account.
std::string BuildAccountText(const CTqxTradingAccountField& account,
                             std::span<const CTqxInvestorPositionField* const> positions);

class AccountFeed {
public:
    struct Options {
        std::string Address{"127.0.0.1"};  // a wider address only when the user asks for it
        uint16_t Port{7770};               // 0 picks a free port (tests)
        // Live readers at a time: a client that data waits for counts no more (it is on its
        // way out), but never more than twice as many connections in all.
        std::size_t MaxClients{8};
        std::size_t MaxQueuedBytes{1 << 20};  // a client further behind is dropped
        // A client that has taken nothing for this long while data waits for it is dropped.
        std::chrono::milliseconds IdleTimeout{30000};
        // Only programs of the terminal's own user may read the accounts unless the user
        // opens the feed to others.
        bool AllowOtherUsers{false};
    };

    AccountFeed();
    explicit AccountFeed(Options options);
    ~AccountFeed();
    AccountFeed(const AccountFeed&) = delete;
    AccountFeed& operator=(const AccountFeed&) = delete;

    // Called on the feed's thread after each accepted client; the owner answers by Send.
    void SetOnClientAccepted(std::function<void()> callback);

    // 0 when listening, -1 when the feed could not start (logged).
    int Start();
    // Closes the listener and every client and joins the feed's thread. Repeatable.
    void Stop();

    // Queues the text for every client and returns at once; never blocks on a client.
    void Send(const std::string& text);

    uint16_t Port() const { return m_Port.load(); }
    std::size_t ClientCount();

private:
    struct Client {
        int Fd{-1};
        std::string Out;  // bytes not yet written
        bool Dead{false};
        bool ReadClosed{false};  // the client half-closed: end of its input, it still reads
        // Since when Out has waited without a byte taken; meaningful while Out is not empty.
        std::chrono::steady_clock::time_point WaitingSince{};
    };

    void Run();
    // Feed thread: true when the accepted connection may read the accounts (logged if not).
    bool PeerAllowed(int fd);
    // Under m_Lock: whether a new client fits, counting only the live readers.
    bool HasRoom() const;
    void Wake();
    void CloseAll();

    Options m_Options;
    std::function<void()> m_OnAccepted;
    std::mutex m_Lock;  // guards m_Clients
    std::vector<Client> m_Clients;
    std::thread m_Thread;
    std::atomic<bool> m_Stopping{false};
    std::atomic<uint16_t> m_Port{0};
    int m_Listen{-1};
    int m_WakePipe[2]{-1, -1};
};
