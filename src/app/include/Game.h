// The one game object: the engine first, then the fonts, the scenes, the
// save-slot records, the round (players, tiles, board, camera) and the
// settings. The application's free functions (init, shut-down, the state
// loop, the menu actions and the pages) work on its members directly.
#pragma once

#include <vector>

#include "Engine3D.h"
#include "Font.h"
#include "MenuManager3D.h"
#include "Pages.h"
#include "RoundState.h"
#include "RoundView.h"
#include "SaveSlots.h"
#include "Scene3DS.h"
#include "Settings.h"
#include "SoundManager.h"

class Game {
public:
    static constexpr int kHelpLines = 9;
    static constexpr int kRoundTexts = 30;  // interface text lines 2 to 31

    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Engine3D engine;
    SoundManager* sound = nullptr;
    MenuManager3D* menu = nullptr;
    Font smallFont;
    Font bigFont;
    Font creditsFont;
    Font creditsTitleFont;
    std::vector<CreditLine> credits;
    float creditsScroll = 0.0f;
    int showIntro = 1;
    Font helpFont;
    TextId helpIds[kHelpLines];
    Font slotFont;
    TextId slotLabelIds[kSaveSlots];
    int slotPage = 0;  // 0 closed, 1 opened for loading, 2 for saving
    int helpShown = 0;
    Scene3DS background;
    Scene3DS table;
    SaveSlotInfo saveSlots[kSaveSlots];  // each slot's mode -1 until read
    TextureId pointerTexture = -1;
    int screenshotCount = 0;
    int quit = 0;
    GameMode mode = GameMode::OnePlayer;

    // The round: players, the 28 tiles, the boneyard, the board, the state of
    // the state loop, whose turn it is, the camera and the computer's pacing.
    RoundState round;

    // The settings of config.ini: screen size, reflection, shadows, sound, music.
    GameSettings settings;
    int pendingWidth = 0;
    int pendingHeight = 0;

    // Strings rendered at start-up for the round screens.
    TextId digitIds[10];
    TextId colonId = -1;
    int digitWidths[10] = {};
    int colonWidth = 0;
    TextId textTextures[kRoundTexts];  // entry N - 2 holds interface text line N
    TextId nameIds[RoundState::kPlayers];

    int creditsShown = 0;

    // What the round's updates and renders reach besides the round; it reads
    // the members above in place.
    RoundView view;
};

extern Game game;

// Points the round screens' view at the game object: engine, scenes, menus,
// pointer, and the members the round reads in place (strings, screen size,
// settings, mode, screenshot counter).
void BindRoundView();
