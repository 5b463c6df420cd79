// The shipped menus and end screen as a player meets them: the game started
// from a copy of the run folder on an 800 x 600 window, in English and in
// French, driven by SDL events, its frames read back from the engine's
// screenshots (kept in the case's folder, pages, when it fails, for a person
// to look at).
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "Game.h"
#include "GameTestSupport.h"
#include "GraphicBase.h"
#include "MenuManager3D.h"
#include "StateLoop.h"
#include "Widgets.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The script's camera: on +z at 520 looking down -z, a 60-degree field of
// view, an aspect of 1 (the whole-number quotient of 800 / 600).
constexpr float kEyeZ = 520.0f;
const float kFocal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);

// Where a point of the menus' plane z = 0 lands on the screen, in pixels.
float ScreenX(float x) { return kWidth / 2.0f * (1.0f + x * kFocal / kEyeZ); }
float ScreenY(float y) { return kHeight / 2.0f * (1.0f - y * kFocal / kEyeZ); }

// The plates' picture: a gold frame round the felt, the felt starting six of
// the picture's 256 columns in from either side.
constexpr float kFeltShare = 244.0f / 256.0f;
// What a caption keeps clear of the frame on either side, in script units.
constexpr float kCaptionMargin = 6.0f;
// A widget under the pointer grows to this scale.
constexpr float kHoverScale = 1.08f;

// A frame read back, and where it drew the pointer's 16 x 16 sprite: the
// game draws it where SDL last saw the X server's pointer, which the other
// window suites on the same server may move, so the checks leave it out.
struct Shot {
    Picture picture;
    int pointerX = 0, pointerY = 0;

    bool UnderPointer(int x, int y) const {
        return x >= pointerX - 1 && x <= pointerX + 17 && y >= pointerY - 1 && y <= pointerY + 17;
    }
    int Brightness(int x, int y) const { return picture.Brightness(x, y); }
    const std::uint8_t* At(int x, int y) const { return picture.At(x, y); }
    // Pixels of the rectangle brighter than threshold, the pointer left out.
    int CountBright(int x0, int y0, int x1, int y1, int threshold) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) count += !UnderPointer(x, y) && Brightness(x, y) > threshold;
        return count;
    }
};

class ShippedPages : public GameFolder, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        EnterFolder(true);
        WriteText("config.ini", std::string("[Game]\nLang=") + GetParam() + "\n");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SetFrameClock(SteadyClock::Get());
        game.showIntro = 0;
        ASSERT_EQ(InitGame(1), 1);
        // The pointer rests in the bottom right corner, clear of every page.
        PushMotion(790, 590);
        Passes(20);
    }
    void TearDown() override {
        FreeGame();
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }

    static std::string Shots() { return owntemp::KeptFolder("pages"); }

    // Passes of the state loop, each drawn when its update asks for it.
    static void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            const int state = static_cast<int>(game.round.state);
            if (StateTable[state].update() != 0) StateTable[state].render();
        }
    }

    // The frame just presented, through the engine's screenshot.
    static Shot Frame(const std::string& name) {
        const std::string prefix = Shots() + name + "_" + GetParam() + "_";
        std::filesystem::remove(prefix + "0000.png");
        game.engine.SaveScreenshot(prefix.c_str());
        Shot shot;
        EXPECT_TRUE(shot.picture.Load(prefix + "0000.png")) << name;
        SDL_GetMouseState(&shot.pointerX, &shot.pointerY);
        return shot;
    }

    static Object* Find(const char* name) {
        Object* object = game.menu->FindObjectByName(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    // A click at a pixel, the pointer moved there first.
    static void Click(int x, int y) {
        PushMotion(x, y);
        Passes(2);
        PushButton(SDL_MOUSEBUTTONDOWN, x, y);
        PushButton(SDL_MOUSEBUTTONUP, x, y);
        Passes(2);
    }

    // A click on a menu button at the centre of its plate, the pages' moves
    // played to their end; the pointer then goes back to its corner.
    static void ClickButton(const char* name) {
        Object* object = Find(name);
        if (object == nullptr) return;
        const float* world = object->GetWorldMatrix()->m;
        Click(static_cast<int>(ScreenX(world[12])), static_cast<int>(ScreenY(world[13])));
        PushMotion(790, 590);
        Passes(30);
    }
};

// The extent of a widget's plate across, in script units, as it stands now.
float PlateWidth(GraphicBase* graphic, Object* object) {
    const Mesh& mesh = graphic->mesh->mesh;
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < mesh.vertexCount; ++i) {
        low = std::min(low, mesh.vertices[i].position.x);
        high = std::max(high, mesh.vertices[i].position.x);
    }
    return (high - low) * object->GetWorldMatrix()->m[0];
}

TEST_P(ShippedPages, EveryCaptionFitsInsideItsPlateWithAMargin) {
    // Measured with SDL_ttf and the shipped font at each widget's point
    // size, its shadow included; every choice of an option selector counts.
    // A plate and its caption grow together under the pointer, so a caption
    // that fits at rest with the margin fits at the hover scale with it.
    ASSERT_EQ(TTF_WasInit() ? 0 : TTF_Init(), 0);
    int checked = 0;
    for (Object* object : game.menu->objects) {
        auto* graphic = dynamic_cast<GraphicBase*>(object);
        if (graphic == nullptr || graphic->mesh == nullptr || graphic->mesh->mesh.vertexCount == 0) continue;
        Font* font = game.menu->GetFont(object->fontIndex);
        if (font == nullptr) continue;
        std::vector<std::u16string> captions;
        if (object->text[0] != 0) captions.emplace_back(object->text);
        if (auto* option = dynamic_cast<Option*>(object))
            for (const OptionEntry& choice : option->choices) captions.emplace_back(choice.text);
        TTF_Font* face = TTF_OpenFont("data/gfx/font/vagron.ttf", font->pointSize);
        ASSERT_NE(face, nullptr);
        for (float scale : {1.0f, kHoverScale}) {
            const float felt = PlateWidth(graphic, object) * scale * kFeltShare;
            for (const std::u16string& caption : captions) {
                int w = 0, h = 0;
                ASSERT_EQ(TTF_SizeUNICODE(face, reinterpret_cast<const Uint16*>(caption.c_str()), &w, &h), 0);
                const float drawn = (w + std::abs(font->shadowDx)) * scale;
                EXPECT_LE(drawn, felt - 2 * kCaptionMargin * scale)
                    << object->name << " \"" << std::string(caption.begin(), caption.end()) << "\" " << w
                    << " pixels on a felt of " << felt;
                ++checked;
            }
        }
        TTF_CloseFont(face);
    }
    // The main, play, options, names, in-game and slot pages' captions.
    EXPECT_GT(checked, 2 * 25);
}

TEST_P(ShippedPages, AHoveredButtonKeepsItsCaptionOffTheGoldFrame) {
    // The in-game menu's save and main-menu buttons hold the longest
    // captions; each is grown under the pointer and read back.
    Find("MENUMAIN")->flags &= ~ObjectFlag::VISIBLE;
    Find("MENUGAMEOPTION")->flags |= ObjectFlag::VISIBLE;
    for (const char* name : {"BUTTONGAME_SAVE", "BUTTONGAME_MENU"}) {
        Object* button = Find(name);
        ASSERT_NE(button, nullptr);
        const float x = button->GetWorldMatrix()->m[12], y = button->GetWorldMatrix()->m[13];
        const float plate = PlateWidth(dynamic_cast<GraphicBase*>(button), button);
        // The pointer on the plate's lower right corner, clear of the caption.
        const int px = static_cast<int>(ScreenX(x + plate / 2 - 12)), py = static_cast<int>(ScreenY(y - 16));
        PushMotion(px, py);
        Passes(20);
        ASSERT_EQ(button->state, ObjectState::OVER) << name;
        const Shot frame = Frame(std::string("hover_") + name);
        // The caption's pale letters stay inside the grown plate's felt, the
        // margin kept.
        const float half = (plate / 2 * kFeltShare - kCaptionMargin) * kHoverScale;
        const int top = static_cast<int>(ScreenY(y + 24 * kHoverScale)),
                  bottom = static_cast<int>(ScreenY(y - 24 * kHoverScale));
        int left = kWidth, right = -1;
        for (int sy = top; sy <= bottom; ++sy)
            for (int sx = 0; sx < kWidth; ++sx) {
                if (frame.UnderPointer(sx, sy) || frame.Brightness(sx, sy) < 600) continue;
                left = std::min(left, sx);
                right = std::max(right, sx);
            }
        ASSERT_GE(right, 0) << name << ": no caption drawn";
        EXPECT_GE(left, ScreenX(x - half)) << name;
        EXPECT_LE(right, ScreenX(x + half)) << name;
    }
}

TEST_P(ShippedPages, APageFadesInWithItsPlatesNotOnlyItsTexts) {
    // The options page's panel is wider than the main page's: its left rim
    // stands where the main page shows the backdrop. Mid-way through the
    // page's fade the rim lies between the backdrop and its full colour.
    const int row = 300, from = 35, to = 70;
    const Shot before = Frame("fade_before");
    Object* options = Find("MENUOPTION");
    ASSERT_NE(options, nullptr);
    Object* button = Find("BUTTON_OPTION");
    ASSERT_NE(button, nullptr);
    game.menu->PostEvent(button->id, EVENT_STATE_PRESS, 0);
    for (int i = 0; i < 10 && !options->IsVisible(); ++i) Passes(1);
    ASSERT_TRUE(options->IsVisible());
    Passes(6);  // 0.12 of the fade's 0.3 seconds
    const Shot middle = Frame("fade_middle");
    Passes(40);
    const Shot after = Frame("fade_after");

    double shown = 0.0, full = 0.0;
    int rim = 0;
    for (int x = from; x < to; ++x) {
        if (before.UnderPointer(x, row) || middle.UnderPointer(x, row) || after.UnderPointer(x, row)) continue;
        const std::uint8_t *a = before.At(x, row), *m = middle.At(x, row), *f = after.At(x, row);
        double along = 0.0, length = 0.0;
        for (int c = 0; c < 3; ++c) {
            along += (m[c] - a[c]) * double(f[c] - a[c]);
            length += double(f[c] - a[c]) * (f[c] - a[c]);
        }
        if (length < 60.0 * 60.0) continue;
        shown += along;
        full += length;
        ++rim;
    }
    ASSERT_GT(rim, 4) << "no panel rim found";
    const double strength = shown / full;
    EXPECT_GT(strength, 0.15);
    EXPECT_LT(strength, 0.85) << "the panel stands at full strength while its page fades in";
}

TEST_P(ShippedPages, TheLoadPageKeepsItsRowsTitleAndBackAfterARowClick) {
    ClickButton("BUTTON_PLAY");
    ClickButton("BUTTON_LOAD");
    ASSERT_EQ(game.slotPage, 1);
    const Shot rows = Frame("load_rows");
    // The game keeps no saved games: a click on the rows changes nothing,
    // and the page keeps its rows, its title, its panel and Back.
    Click(kWidth / 2, 250);
    PushMotion(790, 590);
    Passes(20);
    EXPECT_EQ(game.slotPage, 1);
    Object* page = Find("MENULOAD");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsVisible());
    const Shot frame = Frame("load_clicked");
    // The title's letters across the top of the panel, the rows' over the
    // middle as before the click, Back's caption at the bottom.
    const int titleY = static_cast<int>(ScreenY(Find("LABEL_LOAD")->GetWorldMatrix()->m[13]));
    EXPECT_GT(frame.CountBright(200, titleY - 14, 600, titleY + 14, 600), 150);
    const int rowsBefore = rows.CountBright(100, 150, 700, 390, 600);
    EXPECT_GT(rowsBefore, 100);
    EXPECT_GT(frame.CountBright(100, 150, 700, 390, 600), rowsBefore * 9 / 10);
    const int backY = static_cast<int>(ScreenY(Find("BUTTONLOAD_BACK")->GetWorldMatrix()->m[13]));
    EXPECT_GT(frame.CountBright(300, backY - 12, 500, backY + 12, 600), 100);
    // The panel's gold rim at its left, where the backdrop shows elsewhere.
    int gold = 0;
    for (int x = 35; x < 70; ++x) {
        if (frame.UnderPointer(x, 300)) continue;
        const std::uint8_t* p = frame.At(x, 300);
        gold += p[0] > 100 && p[0] > p[2] + 50 && p[0] >= p[1];
    }
    EXPECT_GT(gold, 3);
}

TEST_P(ShippedPages, EditingTheFirstNameLeavesTheSecondFieldAsItWas) {
    ClickButton("BUTTON_PLAY");
    ClickButton("BUTTON_CONFIG");
    Object* first = Find("TEXTEPLAYER1NAME");
    Object* second = Find("TEXTEPLAYER2NAME");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const float* at = first->GetWorldMatrix()->m;
    const int fx = static_cast<int>(ScreenX(at[12])), fy = static_cast<int>(ScreenY(at[13]));
    const float* other = second->GetWorldMatrix()->m;
    const float half = PlateWidth(dynamic_cast<GraphicBase*>(second), second) / 2;
    const int x0 = static_cast<int>(ScreenX(other[12] - half)), x1 = static_cast<int>(ScreenX(other[12] + half));
    const int y0 = static_cast<int>(ScreenY(other[13] + 24)), y1 = static_cast<int>(ScreenY(other[13] - 24));
    PushMotion(fx, fy);
    Passes(10);
    const Shot before = Frame("names_before");

    // A long name typed into the first field, shown with its underscore,
    // then kept with Return.
    Click(fx, fy);
    ASSERT_TRUE(first->flags & ObjectFlag::FOCUS);
    for (int i = 0; i < 12; ++i) {
        PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, 8);
        PushKey(SDL_KEYUP, SDLK_BACKSPACE, 8);
    }
    for (char c : std::string("Alexandra")) {
        PushKey(SDL_KEYDOWN, static_cast<SDLKey>(c), static_cast<Uint16>(c));
        PushKey(SDL_KEYUP, static_cast<SDLKey>(c), static_cast<Uint16>(c));
    }
    Passes(4);
    EXPECT_EQ(std::u16string(first->text), u"Alexandra");
    const Shot typing = Frame("names_typing");
    PushKey(SDL_KEYDOWN, SDLK_RETURN, 13);
    PushKey(SDL_KEYUP, SDLK_RETURN, 13);
    Passes(4);
    const Shot kept = Frame("names_kept");

    for (const Shot* frame : {&typing, &kept}) {
        int changed = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                changed += !frame->UnderPointer(x, y) && !before.UnderPointer(x, y) &&
                           std::abs(frame->Brightness(x, y) - before.Brightness(x, y)) > 60;
        EXPECT_EQ(changed, 0) << (frame == &typing ? "while typing" : "after Return");
    }
}

TEST_P(ShippedPages, TheBlockedEndScreenShowsBothRowsApartFromTheirLabels) {
    // A dealt round, ended blocked with the human the winner, each hand
    // holding n tiles.
    ClickButton("BUTTON_PLAY");
    Object* start = Find("BUTTON_ONE_PLAYER");
    ASSERT_NE(start, nullptr);
    game.menu->PostEvent(start->id, EVENT_STATE_PRESS, 0);
    for (int i = 0; i < 10 && game.round.state == GameState::Menu; ++i) Passes(1);
    ASSERT_EQ(game.round.state, GameState::StartRound);
    RoundState& round = game.round;
    round.state = GameState::EndRound;
    round.roundBlocked = 1;
    round.currentPlayer = 0;
    const auto render = [] { StateTable[static_cast<int>(GameState::EndRound)].render(); };

    for (size_t n : {size_t{3}, size_t{7}, size_t{10}}) {
        for (PlayerRecord& player : round.players) {
            while (player.hand.size() > n) {
                round.boneyard.push_back(player.hand.back());
                player.hand.pop_back();
            }
            while (player.hand.size() < n && !round.boneyard.empty()) {
                player.hand.push_back(round.boneyard.front());
                round.boneyard.pop_front();
            }
        }
        // The same view drawn whole and without each label, each with and
        // without the hands: what a frame leaves out is where it is drawn.
        const std::string tag = "end_" + std::to_string(n);
        const auto withoutHands = [&](const std::string& name) {
            std::list<Domino*> hands[2];
            for (int p = 0; p < 2; ++p) hands[p].swap(round.players[p].hand);
            render();
            for (int p = 0; p < 2; ++p) hands[p].swap(round.players[p].hand);
            return Frame(name);
        };
        render();
        const Shot whole = Frame(tag);
        for (int line : {15, 16, 23}) {
            const TextId id = game.textTextures[line - 2];
            game.textTextures[line - 2] = kNoText;
            render();
            const Shot noLabel = Frame(tag + "_noline" + std::to_string(line));
            const Shot neither = withoutHands(tag + "_noline" + std::to_string(line) + "_nohands");
            game.textTextures[line - 2] = id;
            int label = 0, overTiles = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (whole.UnderPointer(x, y) || noLabel.UnderPointer(x, y) || neither.UnderPointer(x, y)) continue;
                    if (std::abs(whole.Brightness(x, y) - noLabel.Brightness(x, y)) <= 60) continue;
                    ++label;
                    overTiles += std::abs(noLabel.Brightness(x, y) - neither.Brightness(x, y)) > 60;
                }
            EXPECT_GT(label, 100) << "line " << line << " not drawn, " << n << " tiles";
            EXPECT_EQ(overTiles, 0) << "line " << line << " drawn over a row of " << n << " tiles";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedPages, testing::Values("en", "fr"));

}  // namespace
