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

}  // namespace qxtest
