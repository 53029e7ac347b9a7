#pragma once
// The per-user group file, "customize/ArbitrageInstance_<user id>.xml": a plain element tree.
// Owner thread (the engine's, the UI thread). Failures are logged.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "strategy/ArbitrageRecords.h"

// Whether the instrument id is a leg of the named arbitrage instrument.
using TIsArbitrageLeg = std::function<bool(const std::string& name, const std::string& instrumentID)>;

// Every Instance that reads whole, in file order, each with as many legs as read before the
// first faulty one (the engine then refuses a group short of legs). An Instance with a
// direction or flag outside '0' / '1', a price that is not finite or a set time that is not a
// time of day is skipped. 0, or -1 when the file cannot be loaded or its root is wrong.
int ReadArbitrageGroupFile(const std::string& path, const TIsArbitrageLeg& isLeg,
                           std::vector<TArbitrageGroupPtr>& groups);

// One group as the file keeps it: the record, and the volume and phase it holds now.
struct TArbitrageGroupFileEntry {
    const CTqxArbitrageGroupInstanceField* Group;
    int BuyVolume;
    int StrategyPhase;
};

// Writes the groups in the given order over the file (a temporary file renamed over it).
// 0, or -1 when it could not be written (the old file stays).
int WriteArbitrageGroupFile(const std::string& path, const std::vector<TArbitrageGroupFileEntry>& groups);

// "hh:mm:ss" of exactly 8 characters, a time of day; false for anything else.
bool ParseArbitrageTime(const std::string& text, boost::posix_time::time_duration& out);

// The seconds of the day of a set time, -1 when the text is not one.
int ArbitrageTimeSeconds(const std::string& text);

// The local date and time "%Y-%m-%d %H:%M:%S" of the log lines.
std::string ArbitrageDateTimeText(std::time_t t);
