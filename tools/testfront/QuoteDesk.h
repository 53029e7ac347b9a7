#pragma once
// Quotes and the walk: subscriptions (769, 801), quote pushes on the market
// flows and to the multicast group, and the demo walk of the book's prices.
// Runs under the loop's mutex.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Book.h"
#include "ExpressSender.h"
#include "FrontConnection.h"
#include "FrontLoop.h"
#include "FrontOptions.h"
#include "FrontSessions.h"
#include "OrderDesk.h"
#include "OutPackage.h"
#include "ReceivedPackage.h"

class CQuoteDesk {
  public:
    CQuoteDesk(const TTestFrontOptions& options, CFrontLoop& loop, CFrontSessions& sessions,
               CBook& book, COrderDesk& orders);

    // 769 -> 770 and 801 -> 802.
    void OnSubscribe(CFrontConnection& c, const TReceivedPackage& p);
    void OnUnsubscribe(CFrontConnection& c, const TReceivedPackage& p);

    // Moves the price (queued orders it crosses trade) and publishes its quote.
    void SetPrice(TBookContract& contract, double price);
    // Puts one quote on the market flows (or, without keeping, numbers it and
    // sends it live) and to the group.
    void PublishQuote(const CKTQuot& quote) { PublishQuotes(&quote, 1); }
    // The same for several quotes, in their order. Without keeping, each
    // quote's package is made once and each trader's flow numbers the
    // quotes in one pass, with one write queued per session.
    void PublishQuotes(const CKTQuot* quotes, size_t count);
    void SetMultiCast(std::unique_ptr<CExpressSender> sender) { m_pMultiCast = std::move(sender); }

    // One step of the walk, written out at once.
    void WalkOnce();
    // The next `count` walk quotes, the book's instruments in turn (the trading day's rate),
    // published together; written out by the loop.
    void WalkSome(size_t count);
    void SetWalk(std::chrono::milliseconds interval);
    // The walk's timer: when its next step is due (0: no walk), and the step when it is.
    int64_t NextDueMs() const noexcept { return m_nWalkEveryMs > 0 ? m_nNextWalkMs : 0; }
    void OnPass(int64_t nowMs);

    // The demo walk of one instrument: where it started and what it traded.
    struct TWalk {
        double m_dBase = 0, m_dHigh = 0, m_dLow = 0;
        double m_dTurnover = 0;
        int m_nVolume = 0;
    };
    std::map<std::string, TWalk, std::less<>>& Walks() noexcept { return m_Walks; }

  private:
    // Moves the instrument a walk step (queued orders the price crosses trade) and makes its
    // quote; false for one without a price or a tick.
    bool WalkStep(TBookContract& contract, CKTQuot& quote);
    // The book instruments a subscription record names.
    std::vector<std::string> Resolve(const CKTMBLQuotReq& req) const;
    // A quote of the instrument: its identity and the trading day and time.
    CKTQuot BaseQuote(const TBookContract& contract) const;
    // The package's frame to the multicast group, when one is set.
    void SendToGroup(const COutPackage& pkg);

    const TTestFrontOptions& m_Options;
    CFrontLoop& m_Loop;
    CFrontSessions& m_Sessions;
    CBook& m_Book;
    COrderDesk& m_Orders;
    std::unique_ptr<CExpressSender> m_pMultiCast;

    // Quote pushes reuse their packages and frame buffers.
    std::vector<COutPackage> m_QuotePackages;
    std::string m_Frame;
    // The demo walk.
    std::vector<CKTQuot> m_WalkQuotes;
    size_t m_nNextWalk = 0;
    std::map<std::string, TWalk, std::less<>> m_Walks;
    std::mt19937 m_Rng{std::random_device{}()};
    int64_t m_nWalkEveryMs = 0;
    int64_t m_nNextWalkMs = 0;
};
