/*
 * Lays out the trading day as one sorted event list and converts between real time and the day's
 * clock. The constructor turns wall times into offsets from 21:00, adds an open and a close for
 * each session, spreads the two kinds of break, appends the day's end and sorts. IsOpen reads the
 * sessions, not the events, so breaks never close a session. CDayClock scales real time from the
 * origin given to Set.
 */
#include "DayPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;

// Milliseconds after 21:00 of the eve of hh:mm (the night before midnight, the day after).
int64_t At(int hh, int mm) {
    // 21:00 gives 0, 23:00 gives 2 h, 09:00 gives 12 h and 15:00 gives 18 h, which is kDayMs.
    const int64_t t = hh * kHour + mm * kMinute;
    return hh >= 21 ? t - 21 * kHour : t + 3 * kHour;
}

std::string Name(int h1, int m1, int h2, int m2) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d-%02d:%02d", h1, m1, h2, m2);
    return buf;
}

}  // namespace

CDayPlan::CDayPlan(int closeBreaks, int silentBreaks) {
    constexpr int kTimes[][4] = {{21, 0, 23, 0}, {9, 0, 10, 15}, {10, 30, 11, 30}, {13, 30, 15, 0}};
    for (const auto& t : kTimes)
        m_Sessions.push_back({At(t[0], t[1]), At(t[2], t[3]), Name(t[0], t[1], t[2], t[3])});
    for (const TSession& s : m_Sessions) {
        m_Events.push_back({s.m_nOpenMs, TKind::Open, s.m_Name});
        m_Events.push_back({s.m_nCloseMs, TKind::Close, s.m_Name});
    }
    // Spread evenly, the two kinds apart from each other and from the day's ends.
    auto spread = [&](int count, double shift, TKind kind) {
        for (int i = 0; i < count; ++i) {
            // Two close breaks fall at 0.15 and 0.65 of the 18 hours, 23:42 and 08:42; two silent
            // ones at 0.35 and 0.85, 03:18 and 12:18.
            const double at = (i + shift) / count * static_cast<double>(kDayMs);
            m_Events.push_back({static_cast<int64_t>(std::llround(at)), kind, {}});
        }
    };
    spread(std::max(0, closeBreaks), 0.3, TKind::CloseBreak);
    spread(std::max(0, silentBreaks), 0.7, TKind::SilentBreak);
    m_Events.push_back({kDayMs, TKind::DayEnd, {}});
    // The last close and the day's end share kDayMs. The comparator puts the close first, and
    // stability keeps the day's end, pushed last, behind anything else at that moment.
    std::stable_sort(m_Events.begin(), m_Events.end(), [](const TEvent& a, const TEvent& b) {
        if (a.m_nAtMs != b.m_nAtMs) return a.m_nAtMs < b.m_nAtMs;
        return (a.m_Kind == TKind::Close) > (b.m_Kind == TKind::Close);
    });
}

bool CDayPlan::IsOpen(int64_t dayMs) const noexcept {
    return std::any_of(m_Sessions.begin(), m_Sessions.end(), [dayMs](const TSession& s) {
        return dayMs >= s.m_nOpenMs && dayMs < s.m_nCloseMs;
    });
}

std::string CDayPlan::TimeText(int64_t dayMs) {
    // The modulo wraps past midnight: 3 h after the start reads 00:00:00 and kDayMs reads
    // 15:00:00.
    const int64_t s = (std::clamp<int64_t>(dayMs, 0, kDayMs) / 1000 + 21 * 3600) % (24 * 3600);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

int64_t CDayClock::DayMs(int64_t realMs) const noexcept {
    const double day = static_cast<double>(m_nOriginDayMs) +
                       static_cast<double>(realMs - m_nOriginRealMs) * m_dSpeed;
    return std::clamp<int64_t>(static_cast<int64_t>(day), 0, CDayPlan::kDayMs);
}

int64_t CDayClock::RealMsAt(int64_t dayMs) const noexcept {
    // Rounded up so that the clock has reached dayMs by then: at speed 7, 100 day ms need 15 real
    // ms, since 14 would show only 98.
    return m_nOriginRealMs +
           static_cast<int64_t>(std::ceil(static_cast<double>(dayMs - m_nOriginDayMs) / m_dSpeed));
}
