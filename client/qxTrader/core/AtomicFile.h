#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` by `data` so that readers see either the old
// file or the whole new one: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file, and
// the folder is flushed so that the rename lasts too. An existing file's
// permission bits are kept. Returns false, leaving the old file as it was and
// no temporary file behind, when any step before the rename fails, and false
// as well when the folder cannot be flushed after it.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// "<path>.damaged": where a settings file that cannot be used is kept.
std::string DamagedFilePath(const std::string& path);

// Results of KeepDamagedFile.
enum TKeepDamagedResult {
    DAMAGED_NOTHING_TO_KEEP,  // no file, or an empty one
    DAMAGED_KEPT,             // moved to DamagedFilePath, replacing an older one
    DAMAGED_NOT_KEPT,         // could not be moved: write no fresh file over it
};

// Moves a settings file that exists but cannot be used aside before a fresh
// one is written in its place, and logs it: what the user had is never
// overwritten unseen.
TKeepDamagedResult KeepDamagedFile(const std::string& path);
