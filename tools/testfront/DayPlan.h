#pragma once
// The plan of a compressed trading day: its sessions and the breaks spread
// over it, as moments of the day's clock (milliseconds after 21:00 of the
// eve, when the night session opens, to 15:00, when the day closes).

#include <cstdint>
#include <string>
#include <vector>

class CDayPlan {
  public:
    enum class TKind { Open, Close, CloseBreak, SilentBreak, DayEnd };
    struct TEvent {
        int64_t m_nAtMs;
        TKind m_Kind;
        std::string m_Detail;  // the session, e.g. "21:00-23:00"
    };
    static constexpr int64_t kDayMs = 18LL * 3600 * 1000;

    CDayPlan(int closeBreaks, int silentBreaks);

    // Every event of the day in the order it comes; at one moment a close comes before an
    // open and the day's end last.
    const std::vector<TEvent>& Events() const noexcept { return m_Events; }
    // A session is open at the moment (its open included, its close not).
    bool IsOpen(int64_t dayMs) const noexcept;
    // "HH:MM:SS" of the moment on the wall clock of the exchange.
    static std::string TimeText(int64_t dayMs);

  private:
    struct TSession {
        int64_t m_nOpenMs, m_nCloseMs;
        std::string m_Name;
    };
    std::vector<TSession> m_Sessions;
    std::vector<TEvent> m_Events;
};

// The day's clock: runs `speed` times the real clock from where it was set and stops at
// the day's end.
class CDayClock {
  public:
    explicit CDayClock(double speed = 1) : m_dSpeed(speed > 0 ? speed : 1) {}
    // From now (real ms) the clock shows dayMs.
    void Set(int64_t realMs, int64_t dayMs) noexcept {
        m_nOriginRealMs = realMs;
        m_nOriginDayMs = dayMs;
    }
    int64_t DayMs(int64_t realMs) const noexcept;
    // The real ms at which the clock shows dayMs.
    int64_t RealMsAt(int64_t dayMs) const noexcept;

  private:
    double m_dSpeed;
    int64_t m_nOriginRealMs = 0;
    int64_t m_nOriginDayMs = 0;
};
