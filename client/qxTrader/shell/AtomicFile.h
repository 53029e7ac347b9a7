#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` by `data` so that readers see either the old
// file or the whole new one: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file. An
// existing file's permission bits are kept. Returns false, leaving the old
// file as it was and no temporary file behind, when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view data);
