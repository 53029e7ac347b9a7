#pragma once
// The trading day played on the front's thread: its clock, the sessions'
// opens and closes with every instrument's trading-state notices, quotes at
// the day's rate (and a burst at each open) only while a session is open,
// the breaks, and the record of what happened. Runs under the loop's mutex.

#include <cstdint>
#include <functional>
#include <string>

#include "Book.h"
#include "DayPlan.h"
#include "DeclarationDesk.h"
#include "FaultSwitches.h"
#include "FrontLoop.h"
#include "FrontOptions.h"
#include "FrontRecord.h"
#include "MarketNotices.h"
#include "MatchBook.h"
#include "QuoteDesk.h"

// The exchange's trading-state codes the notices carry.
inline constexpr char kStateTrading = '2';
inline constexpr char kStateClosed = '6';

class CDayDesk {
  public:
    // What a saved book keeps of the day.
    struct TSaved {
        int64_t m_nDayMs = 0;
        int32_t m_nNextEvent = 0;
    };
    using THook = std::function<void(const char* kind, const std::string& detail)>;

    CDayDesk(const TDayOptions& options, CFrontLoop& loop, CBook& book, const CMatchBook& matches,
             CQuoteDesk& quotes, CDeclarationDesk& declarations, CMarketNotices& notices,
             CFaultSwitches& faults, CFrontRecord& record);

    bool IsOn() const noexcept { return m_Options.m_bOn; }
    // The day starts now at its clock's moment (a restored one where it was saved).
    void Begin(const TSaved& from);
    TSaved Saved() const noexcept { return {m_nDayMs, m_nNextEvent}; }
    // A session is open (always, without a day).
    bool IsOpen() const noexcept { return !IsOn() || m_Plan.IsOpen(m_nDayMs); }
    bool IsOver() const noexcept {
        return m_nNextEvent >= static_cast<int32_t>(m_Plan.Events().size());
    }
    // Called for each event as it is recorded (the program prints the day's end).
    void SetHook(THook hook) { m_Hook = std::move(hook); }

    // Once a pass: the clock, the events that came due, the quotes that are due.
    void OnPass();

  private:
    int64_t Now() const { return m_Options.m_Clock ? m_Options.m_Clock() : CFrontLoop::NowMs(); }
    void Fire(const CDayPlan::TEvent& e, int64_t now);
    void Tell(const char* kind, const std::string& detail = {});
    // Ends a silence: what it held is sent.
    void SpeakAgain();
    void Notices(char state);

    const TDayOptions& m_Options;
    CFrontLoop& m_Loop;
    CBook& m_Book;
    const CMatchBook& m_Matches;
    CQuoteDesk& m_Quotes;
    CDeclarationDesk& m_Declarations;
    CMarketNotices& m_Notices;
    CFaultSwitches& m_Faults;
    CFrontRecord& m_Record;
    CDayPlan m_Plan;
    CDayClock m_Clock;
    THook m_Hook;
    bool m_bBegun = false;
    int64_t m_nDayMs = 0;
    int32_t m_nNextEvent = 0;
    int64_t m_nSilentUntil = -1;  // real ms; -1: not silent
    int64_t m_nOpenedAt = 0;      // real ms the open session opened
    int64_t m_nQuotesSent = 0;    // since then
};
