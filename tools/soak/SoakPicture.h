#pragma once
// The soak's day drawn: quote-to-screen latency, the UI thread's answer time, resident memory
// and CPU over the day, the open sessions shaded and the breaks marked. Qt's own painting;
// needs a QGuiApplication (the offscreen platform will do).

#include <string>

#include "SoakCompare.h"

// Writes the PNG to `path`; false with the reason when it cannot.
bool DrawSoakPicture(const TSoakRecords& records, const std::string& path, std::string& error);
