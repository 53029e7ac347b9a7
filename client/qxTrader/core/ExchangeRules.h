#pragma once
// Rules that depend on the exchange code alone.

#include <cstddef>

// Longest display id; the store keeps each in a text of this many characters plus terminator.
constexpr std::size_t kDisplayIDLength = 80;

// Builds the display id of a CME ('A') or LME ('B') instrument into out: -1 when the id cannot
// be shown (it holds a '-'), 0 when the instrument is shown under its own id (not the
// exchange's prefix, or too little of it to build from), else the length of the display id,
// never above kDisplayIDLength. tradingDay is the store's yyyymmdd trading day; the CME rule
// needs its first four digits and gives 0 without them.
int BuildDisplayID(char exchange, const char* instrumentID, const char* tradingDay,
                   char (&out)[kDisplayIDLength + 1]);

// Writes "_k" at position length of a display id built by BuildDisplayID, moved left as far as
// needed to stay inside kDisplayIDLength, so that the result is always terminated.
void AppendDisplayIDSuffix(char (&id)[kDisplayIDLength + 1], int length, int k);

// True for the exchanges whose positions close as today's and yesterday's ('3' and 'C').
bool IsCloseTodayExchange(const char* exchangeCode);
