#include "Resolution.h"

#include "FrameTimer.h"
#include "Game.h"
#include "GameInit.h"
#include "Process.h"
#include "ProgressLog.h"
#include "TextureContainer.h"

int ChangeResolution(int width, int height) {
    Engine3D& engine = game.engine;
    RoundState& round = game.round;

    LogProgress("- *** Change Resolution :");
    game.settings.width = width;
    game.settings.height = height;

    // The tile records, the boneyard and the hands are left as they are.
    static const ScreenPartFreeLines kSizeChangeLines = {"- Destroy Board:",       nullptr,
                                                         "- Destroy Background :", "- Destroy Table :",
                                                         "- Destroy fonts:",       "- Destroy Menu :"};
    FreeScreenParts(kSizeChangeLines, false);

    LogProgress("- Free textures : ");
    if (engine.textures != nullptr) engine.textures->FreeGroup();
    game.pointerTexture = -1;
    LogProgress("- Free video:");

    // A request from here on stops the change at its next step, as it
    // stops the start-up: nothing more is built for a game that ends.
    if (TerminationRequested() != 0) return 0;
    LogProgress("- Init Video :");
    // Always full screen, also when the game was started windowed.
    if (!StartVideo(false)) return 0;
    if (TerminationRequested() != 0) return 0;
    ViewSetup(TextureOptionsValue::ClampOff, true);

    static const ScreenPartLines kRebuildLines = {"- Load Mouse pointer:",
                                                  "- Init Boad:",
                                                  "- Init Background:",
                                                  "- Init Table:",
                                                  "- Init Menu :",
                                                  nullptr,
                                                  nullptr,
                                                  nullptr,
                                                  "- Init Fonts :",
                                                  nullptr};
    // What is read and built again is bounded as the start's is.
    BeginStartReading();
    const int loaded = LoadScreenParts(kRebuildLines, true, true);
    EndStartReading();
    if (!loaded) return 0;

    LogProgress("- Create Board:");
    round.board.Reset();
    FrameTimer::Init();
    BindRoundView();
    return 1;
}
