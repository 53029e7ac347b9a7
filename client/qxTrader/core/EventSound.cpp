/*
 * Chooses and starts the sound of a trading event. PlayEventSound looks up the event's flag and
 * file in the shared options under the lock, then hands the path to PlaySoundFile, which passes it
 * to the registered player. Options and player can be replaced while events come in.
 */
#include "core/EventSound.h"

#include <atomic>
#include <mutex>

const char* const kSoundOptionKeys[SOUND_KIND_COUNT] = {"InsertSuccess", "InsertFailed",
                                                        "OrderFilled", "ActionSuccess",
                                                        "ActionFailed"};

namespace {

std::mutex g_SoundLock;  // guards g_SoundOptions
TSoundOptions g_SoundOptions;
std::atomic<CSoundPlayer*> g_pSoundPlayer{nullptr};

}  // namespace

void SetSoundPlayer(CSoundPlayer* player) { g_pSoundPlayer.store(player); }

CSoundPlayer* GetSoundPlayer() { return g_pSoundPlayer.load(); }

void SetSoundOptions(const TSoundOptions& options) {
    std::lock_guard<std::mutex> lock(g_SoundLock);
    g_SoundOptions = options;
}

TSoundOptions GetSoundOptions() {
    std::lock_guard<std::mutex> lock(g_SoundLock);
    return g_SoundOptions;
}

int PlaySoundFile(const std::string& path) {
    CSoundPlayer* player = g_pSoundPlayer.load();
    return player != nullptr ? player->Play(path) : 0;
}

int PlayEventSound(int kind) {
    // Keeps kind a valid index of Flags and Files.
    if (kind < 0 || kind >= SOUND_KIND_COUNT) return 0;
    std::string path;
    {
        // The path is copied out so that the lock is released before the player runs.
        std::lock_guard<std::mutex> lock(g_SoundLock);
        if (g_SoundOptions.Flags[kind] != 0) return 0;
        path = g_SoundOptions.Files[kind];
    }
    return PlaySoundFile(path);
}
