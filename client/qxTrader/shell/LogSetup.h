#pragma once
// The terminal's log: glog, set up once at start from "customize/qxTrader.ini".

#include <ctime>
#include <string>

struct TLogSettings {
    int level = 1;  // glog severity of the log file: 0 INFO to 3 FATAL
    int days = 30;  // days to keep log files
};

inline constexpr const char* LOG_SETTINGS_FOLDER = "customize/";
inline constexpr const char* LOG_SETTINGS_FILE = "qxTrader.ini";
inline constexpr const char* LOG_FOLDER = "./log/";
inline constexpr const char* LOG_FILE_PREFIX = "log-";
inline constexpr const char* LOG_PROGRAM_NAME = "Halvex";

// The log settings of the run; null before InitLogging and after ShutdownLogging.
extern TLogSettings* g_pLogSettings;

// "log.level" (0 when missing or not an integer, and when outside 0 to 3, the severities
// glog has) and "log.expire" (10 when missing or not an integer, at least 1). A file that
// cannot be read or parsed gives level 0 and 30 days, and its message in `error`.
TLogSettings ReadLogSettings(const std::string& path, std::string* error);

// Deletes the program's own dated log files in `folder` ("log-" followed by glog's
// "yyyymmdd-hhmmss.pid") whose day is before `today` minus `days`; every other file stays,
// crash reports included. Prints what it removes. Returns the number removed.
int DeleteOldLogs(const std::string& folder, int days, const std::tm& today);

// Reads the settings, deletes old logs and starts glog with every severity from the level
// up in one file "./log/log-<time>.<pid>". Returns 0 (nothing here stops the program).
int InitLogging();

// Flushes and stops glog and frees the settings.
void ShutdownLogging();
