#pragma once
// The user's sound options as the event sounds read them. The shell's options (the
// "TSoundOption" section of "Options.xml") fill them whenever they are loaded or saved; the
// core keeps a copy of its own, so it reads them on the reactor thread without the shell.

#include <array>
#include <string>

inline constexpr int kSoundEventKinds = 5;

struct TSoundOptions {
    std::array<std::string, kSoundEventKinds> Files;  // path of each event's sound
    std::array<int, kSoundEventKinds> Flags{1, 1, 1, 1, 1};  // 0 plays, anything else is silent
};

// Any thread.
void SetSoundOptions(const TSoundOptions& options);
TSoundOptions GetSoundOptions();
