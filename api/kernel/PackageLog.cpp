#include "kernel/PackageLog.h"

#include <cstdio>
#include <ctime>

#include "kernel/PackageLogLock.h"

bool OpenPackageLog(const char* path) { return CPackageLogLock::Reopen(path); }

void WritePackageLog(const char* text) {
    CPackageLogLock log;
    if (!log.File()) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::fprintf(log.File(), "%02d%02d:%02d:%02d:%02d:[%s]\n", tm.tm_mon + 1, tm.tm_mday,
                 tm.tm_hour, tm.tm_min, tm.tm_sec, text ? text : "");
    std::fflush(log.File());
}
