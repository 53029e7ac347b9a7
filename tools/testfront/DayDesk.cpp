#include "DayDesk.h"

#include <algorithm>

#include "FrontTexts.h"

CDayDesk::CDayDesk(const TDayOptions& options, CFrontLoop& loop, CBook& book,
                   const CMatchBook& matches, CQuoteDesk& quotes, CDeclarationDesk& declarations,
                   CMarketNotices& notices, CFaultSwitches& faults, CFrontRecord& record)
    : m_Options(options),
      m_Loop(loop),
      m_Book(book),
      m_Matches(matches),
      m_Quotes(quotes),
      m_Declarations(declarations),
      m_Notices(notices),
      m_Faults(faults),
      m_Record(record),
      m_Plan(options.m_nCloseBreaks, options.m_nSilentBreaks),
      m_Clock(options.m_dSpeed) {}

void CDayDesk::Begin(const TSaved& from) {
    if (!IsOn()) return;
    const auto& events = m_Plan.Events();
    m_nNextEvent = std::clamp<int32_t>(from.m_nNextEvent, 0, static_cast<int32_t>(events.size()));
    // Never before the last event that was played.
    m_nDayMs = from.m_nDayMs;
    if (m_nNextEvent > 0) m_nDayMs = std::max(m_nDayMs, events[m_nNextEvent - 1].m_nAtMs);
    const int64_t now = Now();
    m_Clock.Set(now, m_nDayMs);
    // A restored open session goes on at the day's rate, without a second burst.
    m_nOpenedAt = now;
    m_nQuotesSent = m_Options.m_nBurst;
    m_bBegun = true;
    m_Book.m_Clock = CDayPlan::TimeText(m_nDayMs);
}

void CDayDesk::Tell(const char* kind, const std::string& detail) {
    m_Record.Event(kind, detail);
    if (m_Hook) m_Hook(kind, detail);
}

void CDayDesk::Notices(char state) {
    for (const TBookContract& k : m_Book.m_Contracts) {
        const std::string id(RecordText(k.m_Record.ContractID));
        m_Declarations.SetContractState(id, state);
        m_Notices.PushContractStatus(id, state);
    }
}

void CDayDesk::Fire(const CDayPlan::TEvent& e, int64_t now) {
    switch (e.m_Kind) {
        case CDayPlan::TKind::Open:
            Tell("session-open", e.m_Detail);
            Notices(kStateTrading);
            // The rate counts from the open itself, also when this pass came late.
            m_nOpenedAt = std::min(now, m_Clock.RealMsAt(e.m_nAtMs));
            m_nQuotesSent = 0;
            break;
        case CDayPlan::TKind::Close:
            Tell("session-close", e.m_Detail);
            Notices(kStateClosed);
            break;
        case CDayPlan::TKind::CloseBreak:
            Tell("close-break");
            m_Faults.CloseConnections();
            break;
        case CDayPlan::TKind::SilentBreak:
            if (m_nSilentUntil < 0) Tell("silent-begin");
            m_nSilentUntil = now + m_Options.m_nSilentMs;
            // The link stays: what the front would say meanwhile is said when it speaks again.
            m_Faults.HoldWrites(true);
            break;
        case CDayPlan::TKind::DayEnd:
            // A silence still running ends with the day: what it held reaches the clients
            // before the record is written that they are compared with.
            if (m_nSilentUntil >= 0) SpeakAgain();
            Tell("day-end");
            m_Record.WriteBook(m_Book, m_Matches);
            break;
    }
}

void CDayDesk::SpeakAgain() {
    m_nSilentUntil = -1;
    m_Faults.HoldWrites(false);
    Tell("silent-end");
}

void CDayDesk::OnPass() {
    if (!m_bBegun) return;
    const int64_t now = Now();
    if (m_nSilentUntil >= 0 && now >= m_nSilentUntil) SpeakAgain();
    m_nDayMs = m_Clock.DayMs(now);
    m_Book.m_Clock = CDayPlan::TimeText(m_nDayMs);
    const auto& events = m_Plan.Events();
    while (!IsOver() && events[m_nNextEvent].m_nAtMs <= m_nDayMs) Fire(events[m_nNextEvent++], now);
    if (!m_Plan.IsOpen(m_nDayMs)) return;

    // The rate, and the burst spread over the session's first second.
    const int64_t since = std::max<int64_t>(0, now - m_nOpenedAt);
    const int64_t due = m_Options.m_nQuoteRate * since / 1000 +
                        m_Options.m_nBurst * std::min<int64_t>(since, 1000) / 1000;
    int64_t count = due - m_nQuotesSent;
    if (count <= 0) return;
    // A thread that was held up does not make up more than a second's worth at once.
    count = std::min<int64_t>(count, std::max(1, m_Options.m_nQuoteRate + m_Options.m_nBurst));
    m_nQuotesSent = due;
    m_Quotes.WalkSome(static_cast<size_t>(count));
}
