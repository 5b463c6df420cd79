// The game object as constructed before start-up.
#include "Game.h"
#include "GameTestSupport.h"

namespace {

TEST(GameObject, AFreshGameIsInTheMenusWithEverySettingOn) {
    EXPECT_EQ(game.round.state, GameState::Menu);
    EXPECT_EQ(game.quit, 0);
    EXPECT_EQ(game.menu, nullptr);
    EXPECT_EQ(game.helpShown, 0);
    EXPECT_EQ(game.slotPage, 0);
    EXPECT_EQ(game.settings.soundOn, 1);
    EXPECT_EQ(game.settings.musicOn, 1);
    EXPECT_EQ(game.settings.reflect, 1);
    EXPECT_EQ(game.settings.shadow, 1);
    for (const SaveSlotInfo& slot : game.saveSlots) EXPECT_EQ(slot.mode, -1);
    EXPECT_TRUE(game.round.boneyard.empty());
    // The sound manager is made with the game and is the singleton.
    ASSERT_NE(game.sound, nullptr);
    EXPECT_EQ(game.sound, SoundManager::singleton);
}

TEST(GameObject, TheEngineIsTheFirstMember) {
    EXPECT_EQ(static_cast<const void*>(&game), static_cast<const void*>(&game.engine));
}

}  // namespace
