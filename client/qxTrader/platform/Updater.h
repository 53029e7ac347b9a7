#pragma once
// The outside updater "Renuvo": started in place from the working folder, without a shell,
// and told to quit (SIGTERM) when the terminal exits.

#include <string>
#include <sys/types.h>

inline constexpr const char* UPDATER_PROGRAM = "Renuvo";

// The updater's process id, 0 when none was started. UI thread.
extern pid_t g_nUpdaterPid;

// Starts "<folder>/Renuvo" with `folder` as its working folder when it is there and can be
// run. Returns the process id, 0 when there is no updater, -1 when it could not be started
// (`error` says why).
pid_t StartUpdater(const std::string& folder, std::string* error = nullptr);

// Asks a started updater to quit and reaps it if it already has; 0 does nothing.
void StopUpdater(pid_t pid);
