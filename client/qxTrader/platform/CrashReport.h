#pragma once
// The crash report: on a fatal signal the process writes "CrashDump<local time>.dmp" in its
// log folder as text (signal, faulting address, thread, backtrace), lets a box tell the
// trader, and then ends with the signal's default action.

#include <string>
#include <vector>

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate
// stack, the calling thread's and one of its own for each thread started afterwards. `logFolder` is where reports go ("log" of the working folder); `boxCommand`, when
// not empty, is a program and its arguments that the handler runs and waits for after
// writing the report (the terminal shows "程序异常，需要关闭！" in a process of its own, as
// nothing of a crashed process's windows can be trusted). Call once, early, on the UI thread.
void InstallCrashHandler(const std::string& logFolder, const std::vector<std::string>& boxCommand = {});

// "CrashDump%d%02d%02d%02d%02d%02d.dmp" of the given local time.
std::string CrashReportName(int year, int month, int day, int hour, int minute, int second);
