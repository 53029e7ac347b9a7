#pragma once
// The types of a posted window message. The message numbers belong to the program (its
// table is core/WindowMessages.h); this layer only carries them.

#include <cstdint>

using UINT = unsigned int;
// Both parameters are pointer-wide, so a record's address travels whole.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
