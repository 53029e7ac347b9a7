#pragma once
// The day's stop-profit orders of one user, "customize/止盈止损策略单_<user id>_<trading day>.xml",
// a serialization archive. They protect positions across a restart, so the day's file is
// written after each change and replaced only by a whole new one.

#include <string>

class CSystemData;

// "<folder>止盈止损策略单_<user id>_<trading day>.xml"; the folder ends with its separator.
std::string StopProfitOrderPath(const std::string& folder, const char* userID, const char* tradingDay);

// Hands every sound order of the file to the store. A record with an unterminated text, a
// wrong count, kind, status, side or offset, a volume below 1, a price that is not a finite
// number above 0 or an instrument the store does not know is refused (logged); the others are
// filed, one whose OrderID the store holds under a new number. The counter of new orders then
// stands above every loaded OrderID; it never goes down. The number filed, or -1 when the file
// is missing or unreadable (logged).
int LoadStopProfitOrders(CSystemData& store, const std::string& path);

// Writes the store's orders to `path`, then deletes the user's files of other days in the
// folder; with no orders, today's goes too. 0, or -1 when the write failed (logged; every file
// stays as it was).
int SaveStopProfitOrders(CSystemData& store, const std::string& folder, const char* userID,
                         const char* tradingDay);
