#include "Resolution.h"

#include <SDL/SDL.h>

#include <cstdio>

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
    int dither = 0;
    bool ok = engine.InitVideoFullscreen(width, height, 3);
    if (!ok) {
        ok = engine.InitVideoFullscreen(width, height, 1);
        dither = 1;
    }
    if (!ok) {
        std::fprintf(stderr, "Impossible d'initialiser le mode video %dx%d\n", width, height);
        return 0;
    }
    engine.SetState(EngineState::Dither, dither);
    // The screen may not list the size asked for: the game goes on at the
    // mode the walk set, and that is the size the options menu saves.
    game.settings.width = engine.width;
    game.settings.height = engine.height;
    engine.SetFullViewport();
    engine.focal = static_cast<float>(engine.width);
    engine.nearPlane = 0.1f;
    engine.farPlane = 400.0f;
    SetUpVector(0.0f, 1.0f, 0.0f);

    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOff);
    engine.SetState(EngineState::Cull, CullValue::CounterClockwise);
    engine.SetState(EngineState::Specular, StateValue::Off);
    engine.SetState(EngineState::Depth, StateValue::On);
    engine.SetState(EngineState::TextureBlend, StateValue::On);
    engine.SetState(EngineState::TextureBlend, TextureBlendValue::WrapOff);
    engine.SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    engine.SetState(EngineState::Dither, StateValue::Off);
    engine.SetState(EngineState::Lighting, StateValue::On);
    engine.SetState(EngineState::Blend, StateValue::Off);

    PlaceGameCamera();

    LogProgress("- Load Mouse pointer:");
    game.pointerTexture = LoadTexture(&engine, kPointerFile);
    if (game.pointerTexture == -1) {
        std::fprintf(stderr, "Impossible de lire data/gfx/2d/pointeur.png\n");
        return 0;
    }

    LogProgress("- Init Boad:");
    round.board.engine = &engine;
    if (!round.board.InitBoard()) {
        std::fprintf(stderr, "InitBoard : Erreur\n");
        return 0;
    }

    LogProgress("- Init Background:");
    if (!LoadBackground()) return 0;
    engine.SetState(EngineState::TextureBlend, StateValue::On);
    engine.SetState(EngineState::Blend, StateValue::Off);
    engine.SetState(EngineState::Specular, StateValue::Off);
    engine.SetState(EngineState::Lighting, StateValue::On);
    engine.SetAmbient(0.5f, 0.5f, 0.5f);
    SDL_ShowCursor(SDL_DISABLE);
    if (!SetBackgroundLights()) return 0;

    LogProgress("- Init Table:");
    if (!LoadTable()) return 0;

    LogProgress("- Init Menu :");
    game.menu = new MenuManager3D();
    game.menu->Start(&engine);
    if (!LoadMenuScript()) return 0;
    SetMenuNames();
    SetMenuOptions(false);
    HandPointerToNewMenus();

    LogProgress("- Init Fonts :");
    if (!LoadSmallFont()) return 0;
    if (!LoadBigFont()) return 0;

    LogProgress("- Create Board:");
    round.board.Reset();
    FrameTimer::Init();
    BindRoundView();
    return 1;
}
