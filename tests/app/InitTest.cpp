// Start-up steps that fail before the video starts, and the shut-down after
// them: no window is opened.
#include "Game.h"
#include "GameInit.h"
#include "GameTestSupport.h"

namespace {

const std::vector<std::string> kShutDownLines{
    "- Free Game:",     "- Destroy Sound Manager:", "- Destroy Board:", "- Destroy dominos:", "- Destroy Background:",
    "- Destroy Table:", "- Destroy fonts:",         "- Destroy Menu:",  "- Destroy Video:",   "- Free Game : end"};

class InitWithoutTexts : public GameFolder {
protected:
    void SetUp() override { EnterFolder(false); }
};

TEST_F(InitWithoutTexts, FailsWithItsMessageAndTheShutDownStillLogsEveryStep) {
    // An old log is emptied by the start-up.
    WriteText("game.log", "from an earlier run\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitGame(1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Probleme de lecture du fichier texte\n"), std::string::npos);

    FreeGame();
    // The start's budget is closed with what its reading took: nothing yet.
    // The second line names the folders in use: here every one is the case's.
    const std::string here = std::filesystem::current_path().string();
    std::vector<std::string> expected{"* GAME : Init :",
                                      "- Folders : data " + here + ", settings " + here + ", saves and screenshots " +
                                          here + ", log " + here,
                                      "- Load Texts :", "- Start's reading : 0.000 s of CPU time, of the 3 s it may"};
    expected.insert(expected.end(), kShutDownLines.begin(), kShutDownLines.end());
    EXPECT_EQ(ReadLines("game.log"), expected);
    EXPECT_EQ(SoundManager::singleton, nullptr);
    EXPECT_EQ(game.menu, nullptr);
    // The settings folders exist before the texts are read.
    EXPECT_TRUE(std::filesystem::is_directory("save"));
    EXPECT_TRUE(std::filesystem::is_directory("captures"));
}

}  // namespace
