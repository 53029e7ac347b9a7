// Event sounds: each kind plays its own file unless its flag silences it.

#include <gtest/gtest.h>

#include "CoreDoubles.h"
#include "core/EventSound.h"

namespace {

// Any flag other than zero silences its kind, so 1 and 2 mute b and d. Kinds -1 and 5 lie outside
// the five files and must play nothing.
TEST(EventSoundTest, OnlyKindsWhoseFlagIsZeroPlayTheirFile) {
    CRecordingSoundPlayer player;
    TSoundOptions options;
    options.Files = {"a", "b", "c", "d", "e"};
    options.Flags = {0, 1, 0, 2, 0};
    CSoundsInstalled installed(&player, options);
    for (int kind : {0, 1, 2, 3, 4, -1, 5}) PlayEventSound(kind);
    EXPECT_EQ(player.Played(), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(EventSoundTest, TheDefaultOptionsPlayNothing) {
    CRecordingSoundPlayer player;
    CSoundsInstalled installed(&player, TSoundOptions{});
    for (int kind = 0; kind < SOUND_KIND_COUNT; ++kind) PlayEventSound(kind);
    EXPECT_TRUE(player.Played().empty());
    // Option keys are indexed by sound kind, so reordering either one alone would break the
    // pairing.
    EXPECT_STREQ(kSoundOptionKeys[SOUND_ORDER_FILLED], "OrderFilled");
}

}  // namespace
