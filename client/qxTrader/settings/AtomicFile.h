#pragma once
// Moved to the core, which the settings stores share.
#include "core/AtomicFile.h"
