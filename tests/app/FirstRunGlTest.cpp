// A first run in the player's language: with no names file yet, the game
// names the players from its interface texts in the language config.ini
// chooses, and saves those names. (The run folder the build assembles holds
// no names file, so that a first run in any language starts this way.)
#include <cstring>

#include "Game.h"
#include "GameInit.h"
#include "GameTestSupport.h"
#include "Settings.h"
#include "Utf16Files.h"

namespace {

class FirstRun : public GameToStart {
protected:
    void TearDown() override {
        GameToStart::TearDown();
        std::strcpy(Lang, "en");
    }
};

TEST_F(FirstRun, AFrenchFirstRunNamesThePlayersInFrench) {
    ASSERT_FALSE(std::filesystem::exists("playersname.txt"));
    WriteText("config.ini", "[Game]\nLang=fr\n");
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(std::u16string(game.round.players[0].name), u"Joueur 1");
    EXPECT_EQ(std::u16string(game.round.players[1].name), u"Joueur 2");
    EXPECT_EQ(ReadFile("playersname.txt"), NamesFile(u"Joueur 1", u"Joueur 2"));
}

TEST_F(FirstRun, AnEnglishFirstRunNamesThePlayersInEnglish) {
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(std::u16string(game.round.players[0].name), u"Player 1");
    EXPECT_EQ(ReadFile("playersname.txt"), NamesFile(u"Player 1", u"Player 2"));
}

}  // namespace
