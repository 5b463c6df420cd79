#include "GameInit.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <D3D9Video.h>
#include <FileReport.h>

#include "FrameTimer.h"
#include "Game.h"
#include "GamePages.h"
#include "GameTexts.h"
#include "IntroLogo.h"
#include "StartWork.h"
#include "Process.h"
#include "ProgressLog.h"
#include "Resolution.h"
#include "RoundScene.h"
#include "Splash.h"
#include "StateLoop.h"
#include "TextureContainer.h"
#include "Widgets.h"

const char* const kFontFile = "data/gfx/font/vagron.ttf";
const char* const kPointerFile = "data/gfx/2d/pointeur.png";

namespace {

const char* const kMenuScript = "./data/scriptdemo.lub";

int FontSize(int points) { return game.settings.width * points / 800; }

// A size that no screen mode can serve (not positive, or beyond the largest
// listed mode either way) is a damaged setting: taken as it stands it would
// ask for a back buffer as large as the number says.
bool ScreenCanServe(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    int widest = 0;
    int tallest = 0;
    for (const D3D9ModeSize& size : D3D9FullscreenSizes()) {
        if (size.width > widest) widest = size.width;
        if (size.height > tallest) tallest = size.height;
    }
    return width <= widest && height <= tallest;
}

void KeepServableSize() {
    GameSettings& settings = game.settings;
    if (ScreenCanServe(settings.width, settings.height)) return;
    std::fprintf(stderr, "No screen mode serves the size %dx%d of config.ini: %dx%d is used\n", settings.width,
                 settings.height, kDefaultWidth, kDefaultHeight);
    settings.width = kDefaultWidth;
    settings.height = kDefaultHeight;
}

void RunIntro() {
    IntroLogo::engine = &game.engine;
    IntroLogo::Init();
    // A termination signal ends the intro at once, as a key release does.
    while (!IntroLogo::Run() && !TerminationRequested()) {
    }
    IntroLogo::Free();
}

// A file the game cannot go on without: its one line names the file, unless
// a termination request cut the read (whose own line says so).
int CannotRead(const std::string& path) {
    if (TerminationRequested() == 0) ReportFileLinef("Impossible de lire %s", path.c_str());
    return 0;
}

void BuildDominoes() {
    RoundState& round = game.round;
    round.dominoes.reserve(28);
    BuildDominoSet(round.dominoes);
    round.board.Reset();
    const unsigned seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(seed);
    round.random.Seed(seed);
    round.boneyard.clear();
    for (Domino& tile : round.dominoes) {
        tile.state = DominoState::Boneyard;
        round.boneyard.push_back(&tile);
    }
}

void SetPlayers() {
    RoundState& round = game.round;
    round.firstMove = 1;
    round.playerCount = 2;
    round.currentPlayer = 0;
    if (game.mode == GameMode::OnePlayer) {
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Computer;
    } else if (game.mode == GameMode::TwoPlayers) {
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Human;
    }
}

}  // namespace

int StartVideo(bool windowed) {
    Engine3D& engine = game.engine;
    const int width = game.settings.width;
    const int height = game.settings.height;
    bool ok = windowed ? engine.InitVideoWindowed(width, height, 3) : engine.InitVideoFullscreen(width, height, 3);
    int dither = StateValue::Off;
    // A full-screen start waiting for the pointer ends on a termination
    // request: that is no failure of the video mode.
    if (!ok && TerminationRequested()) return 0;
    if (!ok) {
        ok = windowed ? engine.InitVideoWindowed(width, height, 1) : engine.InitVideoFullscreen(width, height, 1);
        dither = StateValue::On;
    }
    if (!ok) {
        std::fprintf(stderr, "Impossible d'initialiser le mode video %dx%d\n", width, height);
        return 0;
    }
    engine.SetState(EngineState::Dither, dither);
    // A full-screen mode may differ from the size asked for (the screen
    // lists other sizes): the game runs at, and saves, the size set.
    game.settings.width = engine.width;
    game.settings.height = engine.height;
    return 1;
}

int LoadMenuScript() {
    char textPath[512];
    std::snprintf(textPath, sizeof textPath, "./data/textmenu_%s.txt", Lang);
    const ScriptRun run = game.menu->Load(kMenuScript, textPath);
    // A script cut before its end leaves menus half built: a main page
    // without its buttons, or every page shown over the others before the
    // lines that hide them ran, where no click reaches Quit. The game does
    // not start on them. A request to end has said so in the script's line,
    // and the game ends through its shut-down.
    if (run.end == ScriptEnd::kCutByEndRequest) return 0;
    if (run.end == ScriptEnd::kCutByBudget) {
        std::fprintf(stderr, "The menu script %s was cut before its end (%s): the game cannot start\n", kMenuScript,
                     run.cut.c_str());
        return 0;
    }
    // A script that is missing or stopped on an error leaves no main menu:
    // the window would stay black with no way out, so the game stops here.
    if (game.menu->FindObjectByName("MENUMAIN") == nullptr) {
        // One stopped by a termination request has said so.
        if (TerminationRequested()) return 0;
        std::fprintf(stderr, "The menu script %s built no menu (no MENUMAIN): the game cannot start\n", kMenuScript);
        return 0;
    }
    // A widget whose model could not be read takes no click, and its page
    // may then hold no way out: the game stops, as for a refused round model.
    if (const Object* widget = game.menu->FindWidgetWithoutModel()) {
        if (TerminationRequested()) return 0;
        std::fprintf(stderr, "The menu widget %s has no model to take the pointer: the game cannot start\n",
                     widget->name);
        return 0;
    }
    // Quit is the only way out of the menus (a window's close does not end
    // the game): a main page without it, from a script stopped on its own
    // error or one that never made it, would hold the player.
    if (game.menu->FindPressStoring("MENUMAIN", "BUTTON_QUIT") == nullptr) {
        std::fprintf(stderr, "The menu script %s built a main menu without a button to Quit: the game cannot start\n",
                     kMenuScript);
        return 0;
    }
    return 1;
}

void HandPointerToNewMenus() {
    if (game.menu == nullptr) return;
    // The roots pass the update on through their trees, as at the end of
    // every menu update; no event or animation runs here.
    for (Object* object : game.menu->objects)
        if (object != nullptr && object->father == nullptr) object->Update();
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    game.menu->MouseMove(x, y);
}

void SetFontLook(Font& font, float r, float g, float b, int shadow) {
    font.colour1[0] = font.colour1[1] = font.colour1[2] = 1.0f;
    font.colour2[0] = r;
    font.colour2[1] = g;
    font.colour2[2] = b;
    font.alpha = 1.0f;
    font.shadowDx = shadow;
    font.shadowDy = shadow;
}

void ViewSetup(int clampOption, bool ditherOff) { SetUpRoundView(&game.engine, clampOption, ditherOff); }

void PlaceGameCamera() {
    RoundCamera& camera = game.round.camera;
    camera.cameraTarget.Set(0.0f, 0.0f, 0.0f);
    ApplyCameraPreset(camera);
}

int LoadSmallFont() {
    Font& font = game.smallFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, FontSize(24))) return CannotRead(kFontFile);
    SetFontLook(font, 0.0f, 0.0f, 1.0f, 1);
    RenderSmallFontTexts();
    return 1;
}

void RenderSmallFontTexts() {
    Font& font = game.smallFont;
    for (int p = 0; p < RoundState::kPlayers; ++p)
        game.nameIds[p] = font.RenderUnicode(game.round.players[p].name, kNoText);
    for (int d = 0; d < 10; ++d) {
        char digit[16];
        std::snprintf(digit, sizeof digit, "%d", d);
        game.digitIds[d] = font.RenderUtf8(digit, kNoText);
        game.digitWidths[d] = font.GetStringWidth(game.digitIds[d]);
    }
    game.colonId = font.RenderUnicode(u":", kNoText);
    game.colonWidth = font.GetStringWidth(game.colonId);
    font.UploadTexture(kNoText);
}

int LoadBigFont() {
    Font& font = game.bigFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, FontSize(24))) return CannotRead(kFontFile);
    SetFontLook(font, 1.0f, 1.0f, 0.0f, 2);
    // Lines 2 to 31, in the order their strings were first made.
    static const int kOrder[Game::kRoundTexts] = {2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                                  19, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 4,  29, 30, 31};
    for (int line : kOrder) game.textTextures[line - 2] = font.RenderUnicode(GameTextLine(line).Text(), kNoText);
    font.UploadTexture(kNoText);
    return 1;
}

void SetMenuNames() {
    static const char* const kFields[RoundState::kPlayers] = {"TEXTEPLAYER1NAME", "TEXTEPLAYER2NAME"};
    if (game.menu == nullptr) return;
    for (int p = 0; p < RoundState::kPlayers; ++p) {
        Object* field = game.menu->FindObjectByName(kFields[p]);
        if (field == nullptr) continue;
        TextId id = field->textId;
        const char16_t* name = game.round.players[p].name;
        game.menu->SetObjectText(name, &id, field->fontIndex, field->GetNbChar());
        field->SetText(name, id);
    }
}

void SetMenuOptions(bool logged) {
    struct Switch {
        const char* name;
        int value;
    };
    const Switch switches[4] = {{"BUTTONOPTION_SOUND", game.settings.soundOn},
                                {"BUTTONOPTION_MUSIC", game.settings.musicOn},
                                {"BUTTONOPTION_SHADOW", game.settings.shadow},
                                {"BUTTONOPTION_REFLECT", game.settings.reflect}};
    auto find = [](const char* name) -> Option* {
        if (game.menu == nullptr) return nullptr;
        return dynamic_cast<Option*>(game.menu->FindObjectByName(name));
    };
    for (const Switch& s : switches) {
        if (logged) LogProgress("Get Option :");
        Option* option = find(s.name);
        if (logged) LogProgress("Set Option :");
        if (option != nullptr) option->Select(static_cast<unsigned>(s.value));
    }
    for (int choice = 0; choice < kScreenSizeChoices; ++choice) {
        if (game.settings.width != kScreenSizes[choice].width) continue;
        if (logged) LogProgress("Get Option :");
        Option* option = find("BUTTONOPTION_RES");
        if (logged) LogProgress(choice == 1 ? "set Option :" : "Set Option :");
        if (option != nullptr) option->Select(static_cast<unsigned>(choice));
    }
}

int LoadScreenParts(const ScreenPartLines& lines, bool withSmallFont, bool stopOnRequest) {
    Engine3D& engine = game.engine;
    RoundState& round = game.round;
    auto log = [](const char* line) {
        if (line != nullptr) LogProgress(line);
    };
    auto stop = [stopOnRequest] { return stopOnRequest && TerminationRequested() != 0; };

    PlaceGameCamera();

    log(lines.pointer);
    game.pointerTexture = LoadTexture(&engine, kPointerFile);
    if (game.pointerTexture == -1) return CannotRead("data/gfx/2d/pointeur.png");
    if (stop()) return 0;

    log(lines.board);
    round.board.engine = &engine;
    // Without its tile faces or its tile model the board would deal a round
    // of invisible tiles: the build stops here.
    if (!round.board.InitBoard()) {
        // A read cut by a request to end has said so; no file was faulty.
        if (TerminationRequested() == 0) std::fprintf(stderr, "InitBoard : Erreur\n");
        return 0;
    }
    if (stop()) return 0;

    if (!BuildRoundScene(&engine, &game.background, &game.table, &round.board, lines.background, lines.table)) return 0;
    if (stop()) return 0;

    log(lines.menus);
    game.menu = new MenuManager3D();
    game.menu->Start(&engine);
    log(lines.menuScript);
    if (!LoadMenuScript()) return 0;
    log(lines.menuNames);
    SetMenuNames();
    log(lines.menuOptions);
    SetMenuOptions(lines.menuOptions != nullptr);
    HandPointerToNewMenus();
    if (stop()) return 0;

    log(lines.fonts);
    if (withSmallFont && !LoadSmallFont()) return 0;
    if (!LoadBigFont()) return 0;
    log(lines.fontsDone);
    return 1;
}

namespace {

// The start-up's steps, in order; InitGame says what its result means.
int BuildGame(int windowed) {
    Engine3D& engine = game.engine;
    RoundState& round = game.round;
    auto stop = [] { return TerminationRequested() != 0; };

    game.quit = 0;
    // The folders first: the log is one of the player's files.
    ReadGamePath();
    ReadLanguage();
    ResetProgressLog();
    LogProgress("* GAME : Init :");
    LogProgress(FoldersInUse().c_str());

    LogProgress("- Load Texts :");
    if (!LoadTexts()) {
        std::fprintf(stderr, "Probleme de lecture du fichier texte\n");
        return 0;
    }

    game.screenshotCount = 0;
    round.state = GameState::Menu;
    game.mode = GameMode::OnePlayer;
    round.camera.cameraPreset = 1;

    ReadSettings(game.settings, round.players[0].name, round.players[1].name);

    KeepServableSize();
    if (stop()) return 0;

    LogProgress("- InitVideo :");
    engine.SetState(EngineState::VertexShaders, StateValue::On);
    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::WOn);
    if (!StartVideo(windowed != 0)) return 0;
    LogProgress("- InitVideo : Ok");

    ViewSetup(TextureOptionsValue::ClampOn, false);

    ReadPlayersNames(game.settings, round.players[0].name, round.players[1].name);
    if (stop()) return 0;

    LogProgress("- Load Small Font :");
    if (!LoadSmallFont()) return 0;
    if (stop()) return 0;

    if (game.showIntro) RunIntro();
    if (stop()) return 0;

    ViewSetup(TextureOptionsValue::ClampOff, false);
    ShowLogo();
    if (stop()) return 0;
    static const ScreenPartLines kStartUpLines = {
        "- Load Mouse Texture :", "- InitBoard :",  "- Load Background Objet :", nullptr,
        "- Init Menus :",         "- Load Menu:",   "- Init Menu texts:",        "- Set Menu Options :",
        "- Load Big Font :",      "- Render Text :"};
    if (!LoadScreenParts(kStartUpLines, false, true)) return 0;
    if (stop()) return 0;

    LogProgress("- Init Sound :");
    if (game.sound != nullptr) {
        game.sound->opened = 0;
        game.sound->PlayMusic(kMenuMusic);
        game.sound->ApplySwitches(game.settings.musicOn, game.settings.soundOn);
    }

    LogProgress("- Create Dominos :");
    BuildDominoes();
    SetPlayers();
    FrameTimer::Init();
    BindRoundView();

    LogProgress("* Game : End Init");
    return 1;
}

}  // namespace

void BeginStartReading() { BeginStartWork(kStartWorkBudgetNs); }

void EndStartReading() {
    constexpr double kNsPerSecond = 1e9;
    char figures[128];
    std::snprintf(figures, sizeof figures, "- Start's reading : %.3f s of CPU time, of the %g s it may",
                  double(StartWorkUsedNs()) / kNsPerSecond, double(kStartWorkBudgetNs) / kNsPerSecond);
    std::string line = figures;
    if (*StartWorkSpentIn()) line = line + ", spent in " + StartWorkSpentIn();
    LogProgress(line.c_str());
    // Said on the error stream too, once the budget is spent: the refused
    // files' lines say that it was, this one what took it, so that a player
    // whose start fails can tell which file is too dear for the machine.
    if (StartWorkUsedNs() >= kStartWorkBudgetNs) {
        ReportFileLinef("The start's reading took %.3f s of CPU time, of the %g s it may%s%s",
                        double(StartWorkUsedNs()) / kNsPerSecond, double(kStartWorkBudgetNs) / kNsPerSecond,
                        *StartWorkSpentIn() ? ": spent in " : "", StartWorkSpentIn());
    }
    if (const uint64_t outside = StartWorkAsksOutsideReading()) {
        std::snprintf(figures, sizeof figures, "(!) The start's budget was asked %llu times outside a reading",
                      static_cast<unsigned long long>(outside));
        LogProgress(figures);
    }
    EndStartWork();
}

int InitGame(int windowed) {
    // Every picture the start reads (the splash, the intro's maps and the
    // menus' among them), every model and every scene's buffers are charged
    // by the CPU time their reading takes to one budget; the frames, the
    // video, the fonts and the menu script between them are not.
    BeginStartReading();
    const int built = BuildGame(windowed);
    EndStartReading();
    // A step that failed after a termination request failed because of it
    // (a picture or the menu script cut off), or was the check after it:
    // either way the request, not a fault, ended the start-up.
    if (built != 1 && TerminationRequested() != 0) {
        LogProgress("- Init stopped: the game was asked to end");
        return kStartUpStopped;
    }
    return built;
}

void FreeScreenParts(const ScreenPartFreeLines& lines, bool withTiles) {
    LogProgress(lines.board);
    game.round.board.Free();

    if (withTiles) {
        LogProgress(lines.tiles);
        game.round.dominoes.clear();
        game.round.boneyard.clear();
        for (PlayerRecord& player : game.round.players) player.hand.clear();
        game.round.selected = nullptr;
        game.round.startDomino = nullptr;
        game.round.cpuMove.domino = nullptr;
    }

    LogProgress(lines.background);
    game.background.Clear();
    LogProgress(lines.table);
    game.table.Clear();

    LogProgress(lines.fonts);
    game.smallFont.Close();
    game.bigFont.Close();
    ClosePageFonts();

    LogProgress(lines.menus);
    if (game.menu != nullptr) {
        delete game.menu;
        game.menu = nullptr;
        game.view.menus = nullptr;
    }
}

void FreeGame() {
    LogProgress("- Free Game:");

    LogProgress("- Destroy Sound Manager:");
    if (game.sound != nullptr) {
        game.sound->Close();
        if (SoundManager::singleton != nullptr) {
            delete SoundManager::singleton;
            SoundManager::singleton = nullptr;
        }
    }

    static const ScreenPartFreeLines kShutDownLines = {
        "- Destroy Board:", "- Destroy dominos:", "- Destroy Background:",
        "- Destroy Table:", "- Destroy fonts:",   "- Destroy Menu:"};
    FreeScreenParts(kShutDownLines, true);

    LogProgress("- Destroy Video:");
    if (game.engine.textures != nullptr) game.engine.textures->FreeGroup();
    game.engine.FreeVideo();

    LogProgress("- Free Game : end");
}
