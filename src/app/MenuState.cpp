#include "MenuState.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FrameTimer.h"
#include "Game.h"
#include "GameInit.h"
#include "GamePages.h"
#include "Pages.h"
#include "Process.h"
#include "Resolution.h"
#include "RoundInput.h"
#include "RoundRules.h"
#include "RoundScene.h"
#include "StateLoop.h"
#include "Widgets.h"

namespace {

Object* FindObject(const char* name) { return game.menu != nullptr ? game.menu->FindObjectByName(name) : nullptr; }

int SelectedIndex(const char* name) {
    const Option* option = dynamic_cast<Option*>(FindObject(name));
    return option != nullptr ? option->GetSelectedIndex() : -1;
}

// Hover states follow menus the script has just shown or hidden.
void ResendPointer() {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (game.menu != nullptr) game.menu->MouseMove(x, y);
}

void SaveSettings() { SaveConfig(game.settings, game.round.players[0].name, game.round.players[1].name); }

void CloseSlotPage() {
    game.slotFont.Close();
    game.slotPage = 0;
}

// Steps 1 to 5 of a round's start, shared with the resume.
void EnterRound() {
    game.round.state = GameState::Game;
    if (game.sound != nullptr) game.sound->PlayMusic(kRoundMusic);
    // The ambient level 0.4 comes out as the device colour 0x666666.
    SetRoundLook(&game.engine, kRoundAmbient);
    TurnOnRoomLights(&game.engine, game.background);
}

void StartRound() {
    EnterRound();
    game.mode = GameMode::OnePlayer;
    game.round.players[0].type = PlayerType::Human;
    game.round.players[1].type = PlayerType::Computer;
    BindRoundView();
    NewRound(game.round);
}

void ResumeRound() {
    EnterRound();
    EnterPlayInput(game.round);
    FrameTimer::Init();
}

void TakeNames() {
    static const char* const kFields[RoundState::kPlayers] = {"TEXTEPLAYER1NAME", "TEXTEPLAYER2NAME"};
    for (int p = 0; p < RoundState::kPlayers; ++p) {
        const Object* field = FindObject(kFields[p]);
        if (field == nullptr) continue;
        CopyPlayerName(game.round.players[p].name, field->text);
    }
    // The small font's strings are made again, names, digits and colon,
    // rather than two more added: each visit of the players' page would
    // otherwise add atlas pages that are never freed.
    game.smallFont.ClearStrings();
    RenderSmallFontTexts();
    BindRoundView();
    SaveSettings();
}

void OptionSound() {
    game.settings.soundOn = SelectedIndex("BUTTONOPTION_SOUND");
    if (game.sound != nullptr) game.sound->SetSoundVolume(game.settings.soundOn != 0 ? kSoundVolumeOn : 0);
    SaveSettings();
}

void OptionMusic() {
    game.settings.musicOn = SelectedIndex("BUTTONOPTION_MUSIC");
    // The manager passes the volume on to the mixer when its audio is open.
    if (game.sound != nullptr) game.sound->SetMusicVolume(game.settings.musicOn != 0 ? kMusicVolumeOn : 0);
    SaveSettings();
}

void OptionResolution() {
    const int index = SelectedIndex("BUTTONOPTION_RES");
    if (index < 0 || index >= kScreenSizeChoices) return;
    game.pendingWidth = kScreenSizes[index].width;
    game.pendingHeight = kScreenSizes[index].height;
}

void OptionBack() {
    if (game.pendingWidth == game.settings.width && game.pendingHeight == game.settings.height) return;
    // A game asked to end starts no size change: it ends at the size it has.
    if (TerminationRequested() != 0) return;
    const int oldWidth = game.settings.width;
    const int oldHeight = game.settings.height;
    if (ChangeResolution(game.pendingWidth, game.pendingHeight) != 0) {
        game.pendingWidth = game.settings.width;
        game.pendingHeight = game.settings.height;
        SaveSettings();
        return;
    }
    // A change stopped by a termination request did not fail: the game ends
    // from where it stopped, and the shut-down copes with what is left.
    if (TerminationRequested() != 0) return;
    // The failed change tore the menus down: the size that worked before is
    // set again, and a game that cannot come back at all ends cleanly.
    // A request that stops the change back is no failure either. The lines
    // so far name what failed in each build; one more says why the game
    // ends.
    const int newWidth = game.pendingWidth;
    const int newHeight = game.pendingHeight;
    if (ChangeResolution(oldWidth, oldHeight) == 0 && TerminationRequested() == 0) {
        std::fprintf(stderr,
                     "The screen size %dx%d could not be set, nor %dx%d again: the game could set no size and ends\n",
                     newWidth, newHeight, oldWidth, oldHeight);
        EndGameOnFailure();
    }
    game.pendingWidth = game.settings.width;
    game.pendingHeight = game.settings.height;
}

struct MenuAction {
    const char* name;
    bool resend;
    void (*act)();
};

void Quit() { game.quit = 1; }
void Nothing() {}
void OpenLoadPage() {
    ReadGameSaveSlots();
    BuildSaveSlotLabels();
    game.slotPage = 1;
}
void OpenSavePage() {
    ReadGameSaveSlots();
    BuildSaveSlotLabels();
    game.slotPage = 2;
}
void OpenHelp() {
    LoadHelp();
    game.helpShown = 1;
}
void CloseHelp() {
    game.helpShown = 0;
    game.helpFont.Close();
}
void EnterOptions() {
    game.pendingWidth = game.settings.width;
    game.pendingHeight = game.settings.height;
}
void OpenCredits() {
    LoadCredits();
    game.creditsShown = 1;
    game.creditsScroll = CreditsStart(game.settings.height);
}
void CloseCredits() {
    game.credits.clear();
    game.creditsFont.Close();
    game.creditsTitleFont.Close();
    game.creditsShown = 0;
}
void OptionShadow() {
    game.settings.shadow = SelectedIndex("BUTTONOPTION_SHADOW");
    SaveSettings();
}
void OptionReflect() {
    game.settings.reflect = SelectedIndex("BUTTONOPTION_REFLECT");
    SaveSettings();
}

// Compared in this order.
const MenuAction kActions[] = {
    {"BUTTON_QUIT", false, Quit},
    {"BUTTON_PLAY", true, Nothing},
    {"BUTTON_LOAD", true, OpenLoadPage},
    {"BUTTON_HELP", true, OpenHelp},
    {"BUTTON_OPTION", true, EnterOptions},
    {"BUTTONOPTION_BACK", false, OptionBack},
    {"BUTTON_ONE_PLAYER", false, StartRound},
    {"BUTTONCONFIG_BACK", true, TakeNames},
    {"BUTTONGAME_PLAY", true, ResumeRound},
    {"BUTTONGAME_SAVE", true, OpenSavePage},
    {"BUTTON_ABOUT", false, OpenCredits},
    {"BUTTON_ABOUT_BACK", false, CloseCredits},
    {"BUTTONLOAD_BACK", true, CloseSlotPage},
    {"BUTTON_HELP_BACK", true, CloseHelp},
    {"BUTTONSAVE_BACK", true, CloseSlotPage},
    {"BUTTONOPTION_SOUND", false, OptionSound},
    {"BUTTONOPTION_MUSIC", false, OptionMusic},
    {"BUTTONOPTION_SHADOW", false, OptionShadow},
    {"BUTTONOPTION_REFLECT", false, OptionReflect},
    {"BUTTONOPTION_RES", false, OptionResolution},
};

int MenuButton(Uint8 button) {
    if (button == SDL_BUTTON_LEFT) return 0;
    if (button == SDL_BUTTON_MIDDLE) return 1;
    return 3;
}

// The menu frame last presented. While nothing changes what it shows, it
// stays on screen and is not drawn again: an idle menu costs no rendering.
// The pointer's place needs no record of its own: SDL moves it only while
// pumping events, and each move queues a motion event (or finds the queue
// full of others), so a pass that polled none saw the pointer stand still.
struct ShownMenuFrame {
    bool valid = false;
    unsigned long frame = 0;  // Engine3D::framesBegun of that frame
    std::uint64_t menus = 0;  // MenuManager::DrawnStateDigest
    int pages = 0;            // PagesShown
};
ShownMenuFrame shownFrame;

// The 2D pages drawn over the menus.
int PagesShown() { return game.slotPage * 4 + (game.helpShown != 0 ? 2 : 0) + (game.creditsShown != 0 ? 1 : 0); }

// Events to handle, stored events to act on, animations playing.
bool MenuBusy(const MenuManager& menu) {
    return !menu.events.empty() || !menu.storedEvents.empty() || !menu.animationQueues.empty();
}

// Whether the frame on screen is the one this pass would draw: no event came
// (the pointer's moves included), nothing happened in the menus and no
// object shows otherwise, no other frame was drawn since (a round, the
// splash picture), and the same pages are open and none moves by itself
// (the credits scroll).
bool FrameStillShown(bool changed) {
    if (changed || !shownFrame.valid || shownFrame.frame != game.engine.framesBegun || game.creditsShown) return false;
    return PagesShown() == shownFrame.pages && game.menu->DrawnStateDigest() == shownFrame.menus;
}

}  // namespace

void TakeScreenshot() {
    char prefix[kGamePathSize + 64];
    std::snprintf(prefix, sizeof prefix, "%s\\captures\\screenshot%02d", PlayerDataPath, game.screenshotCount);
    ++game.screenshotCount;
    game.engine.QueueScreenshot(prefix);
}

int PerformMenuAction(const char* name) {
    if (game.sound != nullptr) game.sound->PlaySound(GameSound::Place);
    for (const MenuAction& action : kActions) {
        if (std::strcmp(name, action.name) == 0) {
            if (action.resend) ResendPointer();
            action.act();
            // A round has started, or the game was asked to end during the
            // action (a size change may have left no menus): the pass ends
            // here, and the events still queued wait.
            return action.act == StartRound || TerminationRequested() != 0 ? 0 : 1;
        }
    }
    return 1;
}

int UpdateMenu() {
    FrameTimer::Update();
    game.round.frameStep = FrameTimer::step;

    // Any event at all, an expose or a focus change included, draws the frame.
    bool changed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        changed = true;
        MenuManager3D* menu = game.menu;
        switch (event.type) {
        case SDL_KEYDOWN:
            if (menu != nullptr) menu->KeyDown(event.key.keysym.unicode);
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_F10) TakeScreenshot();
            if (menu != nullptr) menu->KeyUp(event.key.keysym.unicode);
            break;
        case SDL_MOUSEMOTION:
            if (menu != nullptr) menu->MouseMove(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (menu != nullptr) menu->MouseDown(event.button.x, event.button.y, MenuButton(event.button.button));
            break;
        case SDL_MOUSEBUTTONUP:
            // The save-slot rows take no click: the game keeps no saved
            // games, and a row that closed the page read as a save or a load.
            if (menu != nullptr) menu->MouseUp(event.button.x, event.button.y, MenuButton(event.button.button));
            break;
        default:
            // Closing the window is not a way out: only the quit button is.
            break;
        }
    }

    while (game.menu != nullptr) {
        StoredEvent stored = game.menu->PopStoredEvent();
        if (stored.name[0] == '\0') break;
        changed = true;
        if (PerformMenuAction(stored.name) == 0) return 0;
    }

    if (game.round.state != GameState::Menu) return 0;
    if (game.menu == nullptr) return 1;
    changed = changed || MenuBusy(*game.menu);
    game.menu->Update(game.round.frameStep * 0.02f);
    // Widgets move under a still pointer (a page slides in as it is shown):
    // the hover follows the pointer against where they now stand.
    game.menu->MouseMoveAgain();
    // The menus' clock and the frame timer ran on; the frame did not change.
    if (FrameStillShown(changed || MenuBusy(*game.menu))) {
        MarkPassIdle();
        return 0;
    }
    return 1;
}

namespace {

// The focused name field shown with a trailing underscore for one draw.
struct NameField {
    Object* field = nullptr;
    char16_t display[kObjectTextSize] = {};
};

void ShowField(NameField& name) {
    TextId id = name.field->textId;
    game.menu->SetObjectText(name.display, &id, name.field->fontIndex, name.field->GetNbChar());
    name.field->SetText(name.display, id);
}

}  // namespace

void RenderMenu() {
    Engine3D& engine = game.engine;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    shownFrame.valid = false;
    if (!engine.BeginFrame()) return;
    const unsigned long frame = engine.framesBegun;
    engine.Clear();

    NameField fields[RoundState::kPlayers];
    static const char* const kFields[RoundState::kPlayers] = {"TEXTEPLAYER1NAME", "TEXTEPLAYER2NAME"};
    for (int f = 0; f < RoundState::kPlayers; ++f) {
        Object* field = FindObject(kFields[f]);
        if (field == nullptr || (field->flags & ObjectFlag::FOCUS) == 0) continue;
        // The text and the underscore fit the field's 64 units.
        const size_t length = Utf16Length(field->text);
        if (length + 2 > static_cast<size_t>(kObjectTextSize)) continue;
        fields[f].field = field;
        Utf16Copy(fields[f].display, field->text, kObjectTextSize);
        fields[f].display[length] = u'_';
        fields[f].display[length + 1] = 0;
        ShowField(fields[f]);
    }

    if (game.menu != nullptr) game.menu->Render();

    for (NameField& name : fields) {
        if (name.field == nullptr) continue;
        const size_t length = Utf16Length(name.display);
        if (length > 0) name.display[length - 1] = 0;
        ShowField(name);
    }

    if (game.slotPage != 0) DrawSaveSlots();
    if (game.helpShown) DrawHelp();
    if (game.creditsShown) DrawCredits();

    engine.SetState(EngineState::Blend, StateValue::Off);
    engine.BindTexture(game.pointerTexture);
    engine.SetState(EngineState::Depth, StateValue::Off);
    engine.SetState(EngineState::TextureBlend, StateValue::On);
    engine.SetState(EngineState::Blend, StateValue::On);
    engine.DrawSprite(static_cast<float>(x), static_cast<float>(y), 16.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                      1.0f);
    engine.SetState(EngineState::Blend, StateValue::Off);
    engine.SetState(EngineState::Depth, StateValue::On);
    engine.SetState(EngineState::Lighting, StateValue::On);

    engine.EndFrame();
    if (engine.Device() != nullptr) engine.Device()->Present(nullptr, nullptr, nullptr, nullptr);
    shownFrame = {true, frame, game.menu != nullptr ? game.menu->DrawnStateDigest() : 0, PagesShown()};
}
