/*
 * Draws the text of the help, save-slot and credits pages over the menus, using fonts and string
 * ids kept in the shared game object. A page is loaded first: its font is opened at a size taken
 * from the screen width, its strings are rendered and then uploaded as a texture. The draw
 * functions then use the stored ids once per frame and fade with the menu page beneath.
 * ReadGameSaveSlots has to run before BuildSaveSlotLabels, which formats what it read.
 */
#include "GamePages.h"

#include <SDL/SDL.h>

#include "Game.h"
#include "GameInit.h"
#include "GameTexts.h"
#include "Pages.h"
#include "SaveSlots.h"

namespace {

// How far a page has faded in: the strength of its menu root, with which the
// lines the game draws over the page fade too.
float PageStrength(const char* root) {
    // Without a menu, or when the page's root is not found, the strength is 1, so the text shows
    // in full instead of vanishing.
    const Object* page = game.menu != nullptr ? game.menu->FindObjectByName(root) : nullptr;
    if (page == nullptr) return 1.0f;
    const float strength = page->worldColour[3];
    return strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
}

}  // namespace

int LoadHelp() {
    Font& font = game.helpFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, HelpFontSize(game.settings.width))) return 0;
    for (int k = 0; k < Game::kHelpLines; ++k)
        game.helpIds[k] = font.RenderUnicode(GameTextLine(kTextFirstHelp + k).Text(), kNoText);
    SetFontLook(font, 0.0f, 0.0f, 1.0f, 1);
    // One upload after the loop serves all the lines, so the texture has to follow the last
    // RenderUnicode.
    font.UploadTexture(kNoText);
    return 1;
}

void DrawHelp() {
    Font& font = game.helpFont;
    // A font that did not open holds no strings: nothing to draw.
    if (font.ttfFont == nullptr) return;
    font.alpha = PageStrength("MENUHELP");
    for (int k = 0; k < Game::kHelpLines; ++k)
        font.DrawText(game.helpIds[k], kHelpLineX, HelpLineY(k, font.pointSize, game.settings.height), 0, 0, 0, 0);
}

void ClosePageFonts() {
    game.helpFont.Close();
    game.slotFont.Close();
    game.creditsFont.Close();
    game.creditsTitleFont.Close();
}

void ReadGameSaveSlots() { ReadSaveSlots(game.saveSlots); }

int BuildSaveSlotLabels() {
    Font& font = game.slotFont;
    font.Init(&game.engine);
    if (!font.Open(kFontFile, SlotFontSize(game.settings.width))) return 0;
    SetFontLook(font, 0.0f, 0.0f, 1.0f, 1);
    for (int i = 0; i < kSaveSlots; ++i) {
        char16_t label[256];
        FormatSlotLabel(game.saveSlots[i], label, 256);
        game.slotLabelIds[i] = font.RenderUnicode(label, kNoText);
    }
    font.UploadTexture(kNoText);
    return 1;
}

void DrawSaveSlots() {
    Engine3D& engine = game.engine;
    const int width = game.settings.width;
    const int height = game.settings.height;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    // The pointer's height alone picks the row, so the highlight shows at any x; a result outside
    // the slot range matches no i and draws no bar.
    const int row = SlotRowAt(y, height);
    const bool labels = game.slotFont.ttfFont != nullptr;
    const float strength = PageStrength(game.slotPage == 2 ? "MENUSAVE" : "MENULOAD");
    game.slotFont.alpha = strength;
    // The highlight reaches a quarter of a row above the label's top, over
    // the middle of the panel.
    const float barWidth = 512.0f * width / 800.0f;
    const float rowHeight = static_cast<float>(SlotRowHeight(height));
    for (int i = 0; i < kSaveSlots; ++i) {
        const int top = SlotRowTop(i, height);
        if (i == row) {
            // The bar goes down before its own row's label, so that the text lies on top of it.
            engine.BindTexture(game.round.board.select2Texture);
            engine.SetState(EngineState::TextureBlend, StateValue::On);
            engine.SetState(EngineState::Blend, StateValue::On);
            // Centred on the screen: at a width of 800 the bar is 512 wide and starts at x = 400 -
            // 256 = 144.
            engine.DrawSpriteAlpha(width * 0.5f - barWidth * 0.5f, top - rowHeight * 0.25f, barWidth, rowHeight, 0.0f,
                                   0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, strength);
            engine.SetState(EngineState::Blend, StateValue::Off);
        }
        // Without the slot font the highlight still follows the pointer; just the labels are left
        // out.
        if (labels) game.slotFont.DrawText(game.slotLabelIds[i], 0, top, width, 0, 1, 0);
    }
}

void LoadCredits() {
    Font& text = game.creditsFont;
    Font& title = game.creditsTitleFont;
    text.Init(&game.engine);
    text.Open(kFontFile, CreditsTextSize(game.settings.width));
    SetFontLook(text, 0.0f, 0.0f, 1.0f, 1);
    title.Init(&game.engine);
    title.Open(kFontFile, CreditsTitleSize(game.settings.width));
    SetFontLook(title, 0.0f, 0.0f, 1.0f, 1);

    std::vector<UnicodeText> lines;
    ReadCreditsFile(lines);
    // Lines are appended in file order, blank ones included, so game.credits has to be empty
    // before a new load.
    for (const UnicodeText& line : lines) {
        const char16_t* shown = nullptr;
        const int kind = CreditKindOf(line, &shown);
        CreditLine credit;
        credit.kind = kind;
        // A font that did not open renders nothing: its lines stay blank.
        Font& font = kind == CreditLine::kTitle ? title : text;
        if (kind != CreditLine::kBlank && font.ttfFont != nullptr) credit.textId = font.RenderUnicode(shown, kNoText);
        game.credits.push_back(credit);
    }
    text.UploadTexture(kNoText);
    title.UploadTexture(kNoText);
}

void DrawCredits() {
    Font& text = game.creditsFont;
    Font& title = game.creditsTitleFont;
    const int width = game.settings.width;
    text.alpha = title.alpha = PageStrength("MENUABOUT");
    // ScrollCredits takes the old scroll position and returns the new one, kept for the next
    // frame; it hands the line index and height to the callback.
    game.creditsScroll = ScrollCredits(game.credits, text.pointSize, title.pointSize, game.settings.height,
                                       game.creditsScroll, game.round.frameStep, [&](int index, int y) {
                                           const CreditLine& line = game.credits[static_cast<size_t>(index)];
                                           // Same choice of font as in LoadCredits, because a text
                                           // id belongs to the font that rendered it.
                                           Font& font = line.kind == CreditLine::kTitle ? title : text;
                                           font.DrawText(line.textId, 0, y, width, 0, 1, 0);
                                       });
}
