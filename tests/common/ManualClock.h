#pragma once

#include "core/Clock.h"

namespace qxtest {

// The terminal's clock for the life of a test: it moves only when the test advances it.
// Make it before the objects that read the clock (a fixture's first base or member).
class CSetClock : public CManualClock {
  public:
    CSetClock() { SetClock(this); }
    ~CSetClock() override { SetClock(nullptr); }
    CSetClock(const CSetClock&) = delete;
    CSetClock& operator=(const CSetClock&) = delete;
};

// A fixture's first base when the fixture's later bases run threads that read the clock:
// the clock is a member here, so it stays whole while the fixture itself is torn down (a
// clock that is the fixture's own base has its vtable rewritten under those threads).
class CClockFirst {
  protected:
    CSetClock& Clock() { return m_Clock; }

  private:
    CSetClock m_Clock;
};

}  // namespace qxtest
