#pragma once
// The saved book: everything a restarted front needs to go on as if it had
// not stopped (orders, trades, positions, funds, passwords, the desk's
// numbers, the traders' private and market flows with their numbers, the
// prices and the day's clock), in one file. It is a log of records, each the
// whole new value of one thing; what changed is appended before anything it
// holds is written to a client, so a front killed at any moment loses
// nothing a client was told. The log is written anew (compacted) at each
// start and when it has grown well past the book. Prices, the market flows'
// quotes and the day's clock are appended at most once a second: a restart
// goes on from a moment before, and the market flows go on after a number
// reserved ahead, so no number a client saw is given twice. Runs under the
// loop's mutex.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AccountBook.h"
#include "Book.h"
#include "DayDesk.h"
#include "FrontSessions.h"
#include "MatchBook.h"
#include "OrderDesk.h"
#include "QuoteDesk.h"

class CFrontState {
  public:
    CFrontState(CBook& book, CMatchBook& matches, CAccountBook& accounts, CFrontSessions& sessions,
                COrderDesk& orders, CQuoteDesk& quotes, CDayDesk& day);
    ~CFrontState();
    CFrontState(const CFrontState&) = delete;
    CFrontState& operator=(const CFrontState&) = delete;

    // Makes the book again from the file (before the front starts); false with `error` when
    // it cannot be read or is not a saved book. A torn last record is left out.
    bool Load(const std::string& path, std::string& error);
    // Writes the whole book to the file and appends to it from now on.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const noexcept { return m_nFd >= 0; }
    // What was restored of the day.
    const CDayDesk::TSaved& RestoredDay() const noexcept { return m_RestoredDay; }

    // Appends what changed: at once what clients may be told, the rest once a second (or
    // now, when `everything`).
    void Save(int64_t nowMs, bool everything = false);

  private:
    void Collect(std::string& out, bool everything);
    void Append(const std::string& bytes);
    bool Apply(char type, const std::string& payload);

    CBook& m_Book;
    CMatchBook& m_Matches;
    CAccountBook& m_Accounts;
    CFrontSessions& m_Sessions;
    COrderDesk& m_Orders;
    CQuoteDesk& m_Quotes;
    CDayDesk& m_Day;

    std::string m_Path;
    int m_nFd = -1;
    size_t m_nWritten = 0;    // bytes in the file
    size_t m_nCompacted = 0;  // bytes at the last full write
    int64_t m_nNextSlowMs = 0;
    int64_t m_nPrivateSeen =
        -1;  // the private flows' numbers and the trades, summed, at the last look
    CDayDesk::TSaved m_RestoredDay;

    // What the file holds, record by record, to append only what differs.
    std::string m_SavedScalars;
    std::vector<std::string> m_SavedPwds, m_SavedOrders, m_SavedTrades, m_SavedPositions,
        m_SavedAmounts, m_SavedFunds, m_SavedPrices;
    struct TSavedFlow {
        int m_nKeptTo = 0;    // packages up to this number are in the file
        int m_nLastSeen = 0;  // the last number the file holds (reserved ahead on market flows)
    };
    std::map<std::string, TSavedFlow> m_SavedPrivate, m_SavedMarket;
    std::string m_Buffer;
};
