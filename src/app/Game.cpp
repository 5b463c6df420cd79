/*
 * Holds the one global game object and connects the round's code to it. The constructor marks the
 * text ids as unset and sets a default screen size before any settings are read. BindRoundView
 * then gives the round view pointers into the game, plus small callbacks that reach its fonts and
 * sound manager through the global, so their context arguments stay null.
 */
#include "Game.h"

Game game;

Game::Game() {
    for (TextId& id : helpIds) id = kNoText;
    for (TextId& id : slotLabelIds) id = kNoText;
    for (TextId& id : digitIds) id = kNoText;
    for (TextId& id : textTextures) id = kNoText;
    for (TextId& id : nameIds) id = kNoText;
    settings.width = kDefaultWidth;
    settings.height = kDefaultHeight;
    if (SoundManager::singleton == nullptr) SoundManager::singleton = new SoundManager();
    sound = SoundManager::singleton;
}

// Members go in reverse order; the sound manager is the shut-down's to delete.
Game::~Game() = default;

namespace {

void PlayRoundSound(RoundSound effect, void*) {
    // FreeGame deletes the singleton but leaves game.sound set, so the second test is what keeps a
    // later call off the deleted manager.
    if (game.sound != nullptr && SoundManager::singleton != nullptr) game.sound->PlaySound(static_cast<int>(effect));
}

void PlayRoundMusic(int track, void*) {
    if (game.sound != nullptr && SoundManager::singleton != nullptr) game.sound->PlayMusic(track);
}

Font* RoundFontOf(RoundFont font) { return font == RoundFont::Small ? &game.smallFont : &game.bigFont; }

void DrawRoundText(void*, RoundFont font, TextId id, int x, int y, int w, int h, int centreX, int centreY) {
    RoundFontOf(font)->DrawText(id, x, y, w, h, centreX, centreY);
}

int RoundStringWidth(void*, RoundFont font, TextId id) { return RoundFontOf(font)->GetStringWidth(id); }

int RoundLineHeight(void*, RoundFont font) {
    const Font* f = RoundFontOf(font);
    // A font that is not open gives height 0.
    return f->ttfFont != nullptr ? TTF_FontHeight(f->ttfFont) : 0;
}

}  // namespace

void BindRoundView() {
    RoundView& view = game.view;
    view.engine = &game.engine;
    view.round = &game.round;
    view.background = &game.background;
    view.table = &game.table;
    // This copies the pointer's value, so it must be bound after the menus are made;
    // FreeScreenParts clears it when it deletes them.
    view.menus = game.menu;
    view.text.context = nullptr;
    view.text.drawText = DrawRoundText;
    view.text.stringWidth = RoundStringWidth;
    view.text.lineHeight = RoundLineHeight;
    view.lineIds = game.textTextures;
    view.firstLine = 2;
    view.lineCount = Game::kRoundTexts;
    view.nameIds = game.nameIds;
    view.digitIds = game.digitIds;
    view.digitWidths = game.digitWidths;
    view.pointerTexture = &game.pointerTexture;
    // Passed by address, so later changes to the settings reach the view without binding again.
    view.width = &game.settings.width;
    view.height = &game.settings.height;
    view.reflect = &game.settings.reflect;
    view.shadow = &game.settings.shadow;
    view.mode = &game.mode;
    view.gamePath = PlayerDataPath;
    view.screenshotCount = &game.screenshotCount;
    view.playMusic = PlayRoundMusic;
    view.musicContext = nullptr;
    game.round.soundHook = PlayRoundSound;
    game.round.soundContext = nullptr;
}
