#pragma once
// Event sounds: the trading callbacks name the event, the user's sound options pick the file
// or switch the sound off, and a player of the shell plays it without blocking the caller.

#include <string>

#include "core/SoundOptions.h"

enum TSoundKind : int {
    SOUND_INSERT_SUCCESS = 0,
    SOUND_INSERT_FAILED = 1,
    SOUND_ORDER_FILLED = 2,
    SOUND_ACTION_SUCCESS = 3,
    SOUND_ACTION_FAILED = 4,
    SOUND_KIND_COUNT = kSoundEventKinds,
};

// The option keys of the events, in kind order.
extern const char* const kSoundOptionKeys[SOUND_KIND_COUNT];

class CSoundPlayer {
  public:
    virtual ~CSoundPlayer() = default;
    // Stops the sound playing, if any, and starts the file from its beginning; returns at once.
    // 0 when it plays.
    virtual int Play(const std::string& path) = 0;
};

// Any thread. The player is the shell's; null plays nothing.
void SetSoundPlayer(CSoundPlayer* player);
CSoundPlayer* GetSoundPlayer();

// Any thread. Plays a sound file (GBK path, relative to the data folder) through the player,
// cutting off the one playing; the player's result, or 0 when there is no player.
int PlaySoundFile(const std::string& path);

// Plays the sound of an event unless its flag is set; the player's result, or 0 when silent
// (or no player). A kind outside 0 to 4 plays nothing.
int PlayEventSound(int kind);
