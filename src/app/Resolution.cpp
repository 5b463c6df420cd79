#include "Resolution.h"

#include "FrameTimer.h"
#include "Game.h"
#include "GameInit.h"
#include "ProgressLog.h"
#include "TextureContainer.h"

int ChangeResolution(int width, int height)
{
    Engine3D& engine = game.engine;
    RoundState& round = game.round;

    LogProgress("- *** Change Resolution :");
    game.settings.width = width;
    game.settings.height = height;

    LogProgress("- Destroy Board:");
    round.board.Free();
    LogProgress("- Destroy Background :");
    game.background.Clear();
    LogProgress("- Destroy Table :");
    game.table.Clear();
    LogProgress("- Destroy fonts:");
    game.smallFont.Close();
    game.bigFont.Close();
    LogProgress("- Destroy Menu :");
    if (game.menu != nullptr) {
        delete game.menu;
        game.menu = nullptr;
        game.view.menus = nullptr;
    }
    LogProgress("- Free textures : ");
    if (engine.textures != nullptr) engine.textures->FreeGroup();
    game.pointerTexture = -1;
    LogProgress("- Free video:");

    LogProgress("- Init Video :");
    // Always full screen, also when the game was started windowed.
    if (!StartVideo(false)) return 0;
    ViewSetup(9, true);

    static const ScreenPartLines kSizeChangeLines = {"- Load Mouse pointer:", "- Init Boad:",
                                                     "- Init Background:",    "- Init Table:",
                                                     "- Init Menu :",         nullptr,
                                                     nullptr,                 nullptr,
                                                     "- Init Fonts :",        nullptr};
    if (!LoadScreenParts(kSizeChangeLines, true)) return 0;

    LogProgress("- Create Board:");
    round.board.Reset();
    FrameTimer::Init();
    BindRoundView();
    return 1;
}
