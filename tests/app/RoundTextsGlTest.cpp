// The round's texts at every size the options offer, in both languages, with
// the widest names a player can type: every text the start, play and end
// screens draw is measured as the font draws it (its string's box in the
// atlas, placed as the draw places it, with its shadow), and no two of a
// frame share a pixel, none leaves the screen, and the pass and draw labels
// lie inside their buttons. A frame with the pass button under the pointer
// is read back: its label is centred on the button and the lit button is
// dark enough for the white label to read. The name fields of the players'
// page hold the same names inside their frames.
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Font.h"
#include "FontAtlas.h"
#include "GraphicBase.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "SizedGame.h"
#include "StateLoop.h"

namespace {

struct Box {
    int id;
    int x0, y0, x1, y1;  // x1 and y1 one past the last pixel
};

// Hand tiles are numbered below zero, texts by their string.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << (b.id < 0 ? "hand tile " : "text ") << (b.id < 0 ? -1 - b.id : b.id) << " [" << b.x0 << ", " << b.x1
               << ") x [" << b.y0 << ", " << b.y1 << ")";
}

// The view's texts, drawn by nothing and measured with the game's fonts.
struct Measure {
    Font* fonts[2] = {};
    std::vector<Box> boxes;

    Font* Of(RoundFont font) const { return fonts[font == RoundFont::Small ? 0 : 1]; }
    static void Draw(void* context, RoundFont font, TextId id, int x, int y, int w, int h, int cx, int cy) {
        auto* self = static_cast<Measure*>(context);
        const Font* f = self->Of(font);
        const AtlasEntry* entry = nullptr;
        for (const auto& page : f->pages)
            if ((entry = page->FindEntry(id)) != nullptr) break;
        if (entry == nullptr) return;
        const int x0 = cx ? x + (w - entry->w) / 2 : x;
        const int y0 = cy ? y + (h - entry->h) / 2 : y;
        const Box box{id, x0, y0, x0 + entry->w + std::max(f->shadowDx, 0), y0 + entry->h + std::max(f->shadowDy, 0)};
        // A number is one text: each digit starts where the one before it
        // ends, its shadow under the next.
        if (!self->boxes.empty() && IsDigit(id) && IsDigit(self->boxes.back().id)) {
            Box& number = self->boxes.back();
            if (number.y0 == box.y0 && number.x1 - std::max(f->shadowDx, 0) == box.x0) {
                number.x1 = box.x1;
                return;
            }
        }
        self->boxes.push_back(box);
    }
    static bool IsDigit(TextId id) {
        for (TextId digit : game.digitIds)
            if (digit == id) return true;
        return false;
    }
    static int Width(void* context, RoundFont font, TextId id) {
        return static_cast<Measure*>(context)->Of(font)->GetStringWidth(id);
    }
    static int Line(void* context, RoundFont font) {
        return TTF_FontHeight(static_cast<Measure*>(context)->Of(font)->ttfFont);
    }
};

class RoundTexts : public SizedGame {
protected:
    // Both names ten of the widest letters, as the names page allows.
    void WriteOtherFiles() override {
        std::string names("\xFF\xFE", 2);
        for (int line = 0; line < 2; ++line) {
            for (int i = 0; i < 10; ++i) names += std::string("W\0", 2);
            names += std::string("\r\0\n\0", 4);
        }
        WriteText("playersname.txt", names);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SizedGame::SetUp());
        KeepFramesIn("roundtexts");
        // A round dealt, the board empty but for a first tile.
        game.menu->storedEvents.emplace_back("BUTTON_ONE_PLAYER", EVENT_STATE_PRESSED, 0);
        StateTable[0].update();
        ASSERT_EQ(game.round.state, GameState::StartRound);
    }
    void TearDown() override {
        Unmeasure();
        SizedGame::TearDown();
    }
    // The game draws the round's texts through the view's drawer; the
    // measure takes its place while a case looks.
    void MeasureTexts() {
        measure.fonts[0] = &game.smallFont;
        measure.fonts[1] = &game.bigFont;
        gameDrawer = game.view.text;
        game.view.text = RoundTextDrawer{&measure, Measure::Draw, Measure::Width, Measure::Line};
    }
    void Unmeasure() {
        if (measure.fonts[0] == nullptr) return;
        game.view.text = gameDrawer;
        measure.fonts[0] = nullptr;
    }
    static bool Overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
    // The frame's boxes: none past the screen, none over another.
    void ExpectApart(const std::string& what) {
        const int w = game.settings.width, h = game.settings.height;
        EXPECT_FALSE(measure.boxes.empty()) << what;
        for (size_t i = 0; i < measure.boxes.size(); ++i) {
            const Box& a = measure.boxes[i];
            EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= w && a.y1 <= h) << what << ": " << a << " leaves the screen";
            for (size_t j = i + 1; j < measure.boxes.size(); ++j)
                EXPECT_FALSE(Overlap(a, measure.boxes[j])) << what << ": " << a << " over " << measure.boxes[j];
        }
    }
    // A frame of the play screen in a given moment of the round.
    void Play(const std::string& what, int player, int cpuDecided, CpuResult result, bool emptyBoneyard, int preset) {
        RoundState& round = game.round;
        round.state = GameState::Game;
        round.currentPlayer = player;
        round.firstMove = 0;
        round.canLay[0] = round.canLay[1] = 0;
        round.cpuDecided = cpuDecided;
        round.cpuresult = result;
        round.cpuMove.domino = nullptr;
        round.camera.cameraPreset = preset;
        round.camera.presetNoticeTime = 5.0f;
        if (emptyBoneyard) round.boneyard.clear();
        measure.boxes.clear();
        ASSERT_TRUE(DrawGameFrame(game.view));
        game.engine.EndFrame();
        ExpectApart(what);
    }

    // The end screen of a blocked round shows both hands from straight
    // above: each tile's box on the screen, from the tile model's corners
    // at the place and angle the frame gave the tile.
    void MeasureBlockedHands() {
        const RoundState& round = game.round;
        const Board& board = round.board;
        const Matrix above = BlockedHandsView();
        const Engine3D& engine = game.engine;
        int n = 0;
        for (int player = 0; player < 2; ++player)
            for (const Domino* tile : round.players[player].hand) {
                Matrix placed;
                placed.Rotate(0.0f, tile->angle * 3.1415927f / 180.0f, 0.0f);
                placed.Translate(tile->x - board.width * 0.5f, 0.0f, tile->z - board.height * 0.5f);
                double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
                for (const SceneModel* model : board.tileModel.models)
                    for (int v = 0; v < model->mesh.vertexCount; ++v) {
                        const Vector3 seen =
                            TransformPoint(TransformPoint(model->mesh.vertices[v].position, placed), above);
                        const double sx =
                            0.5 * game.settings.width + engine.focal * seen.x / (engine.aspectFactor * seen.z);
                        const double sy = 0.5 * game.settings.height + engine.focal * seen.y / seen.z;
                        x0 = std::min(x0, sx);
                        x1 = std::max(x1, sx);
                        y0 = std::min(y0, sy);
                        y1 = std::max(y1, sy);
                    }
                measure.boxes.push_back(Box{-1 - n++, static_cast<int>(std::floor(x0)),
                                            static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)) + 1,
                                            static_cast<int>(std::ceil(y1)) + 1});
            }
    }

    Measure measure;
    RoundTextDrawer gameDrawer;
};

TEST_P(RoundTexts, NoTwoTextsOfAScreenOverlapAndNoneLeavesIt) {
    MeasureTexts();
    RoundState& round = game.round;
    for (int starter = 0; starter < 2; ++starter) {
        round.currentPlayer = starter;
        measure.boxes.clear();
        ASSERT_TRUE(DrawStartRoundFrame(game.view));
        game.engine.EndFrame();
        ExpectApart("start screen, player " + std::to_string(starter) + " starts");
    }

    Play("computer thinking, top view", 1, 0, CpuResult::None, false, 3);
    Play("computer passes, side view", 1, 1, CpuResult::Pass, false, 1);
    Play("computer draws, top view", 1, 1, CpuResult::Draw, false, 3);
    Play("human stuck with a boneyard, side view", 0, 0, CpuResult::None, false, 2);
    // The labels inside their buttons.
    const PlayLayout buttons(game.settings.width, game.settings.height);
    for (const Box& b : measure.boxes) {
        if (b.id != game.view.Line(11) && b.id != game.view.Line(12)) continue;
        const int top = b.id == game.view.Line(11) ? buttons.passY : buttons.drawY;
        EXPECT_GE(b.x0, buttons.buttonX) << b;
        EXPECT_LE(b.x1, buttons.buttonX + buttons.buttonWidth) << b;
        EXPECT_GE(b.y0, top) << b << " is taller than its button";
        EXPECT_LE(b.y1, top + buttons.buttonHeight) << b << " is taller than its button";
    }
    Play("human stuck, boneyard empty, top view", 0, 0, CpuResult::None, true, 3);

    round.state = GameState::EndRound;
    const struct {
        const char* what;
        int winner, blocked;
    } ends[] = {{"draw", -1, 1},
                {"human emptied the hand", 0, 0},
                {"computer emptied the hand", 1, 0},
                {"human won blocked", 0, 1},
                {"computer won blocked", 1, 1}};
    for (const auto& end : ends) {
        round.currentPlayer = end.winner;
        round.roundBlocked = end.blocked;
        measure.boxes.clear();
        ASSERT_TRUE(DrawEndRoundFrame(game.view));
        if (end.blocked) MeasureBlockedHands();
        game.engine.EndFrame();
        ExpectApart(std::string("end screen, ") + end.what);
        if (end.blocked) {
            // The frame as the player sees it, kept to look at.
            Unmeasure();
            ASSERT_TRUE(DrawEndRoundFrame(game.view));
            Frame(std::string("end_blocked_") + std::to_string(end.winner + 1));
            game.engine.EndFrame();
            MeasureTexts();
        }
    }
}

// The lit pass button, read back: its label's letters centred on it, and
// white letters on it readable (a contrast of at least 3 to 1 between
// white and the button's colour, as relative luminances count it).
TEST_P(RoundTexts, TheHoveredPassButtonCarriesItsLabelCentredAndReadable) {
    RoundState& round = game.round;
    round.state = GameState::Game;
    round.currentPlayer = 0;
    round.firstMove = 0;
    round.canLay[0] = 0;
    round.camera.presetNoticeTime = 0.0f;
    const PlayLayout buttons(game.settings.width, game.settings.height);
    // The pointer's sprite hangs from its point: at the button's top right
    // corner it keeps clear of the label.
    SDL_WarpMouse(static_cast<Uint16>(buttons.buttonX + buttons.buttonWidth - 3),
                  static_cast<Uint16>(buttons.passY + 1));
    SDL_PumpEvents();
    ASSERT_TRUE(DrawGameFrame(game.view));
    const Picture frame = Frame("pass_hovered");
    game.engine.EndFrame();

    // The button's fill beside its label.
    const std::uint8_t* fill = frame.At(buttons.buttonX + 3, buttons.passY + buttons.buttonHeight / 2);
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(fill[0]) + 0.7152 * linear(fill[1]) + 0.0722 * linear(fill[2]);
    EXPECT_GT(fill[0], 100) << "the lit button is not drawn";
    EXPECT_GE(1.05 / (luminance + 0.05), 3.0)
        << "white on " << int(fill[0]) << ", " << int(fill[1]) << ", " << int(fill[2]);

    // The label's white letters.
    int x0 = 1 << 20, x1 = -1;
    for (int y = buttons.passY; y < buttons.passY + buttons.buttonHeight; ++y)
        for (int x = buttons.buttonX; x < buttons.buttonX + buttons.buttonWidth - 4; ++x) {
            const std::uint8_t* p = frame.At(x, y);
            if (p[0] < 230 || p[1] < 230 || p[2] < 230) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        }
    ASSERT_GE(x1, 0) << "no label";
    EXPECT_NEAR((x0 + x1) / 2.0, buttons.buttonX + buttons.buttonWidth / 2.0, 3.0);
}

// The names page's fields with ten wide letters and the underscore shown
// while one is typed: the text, in the script's units, stays inside the
// felt of the field's plate.
TEST_P(RoundTexts, TenWideLettersStayInsideTheNameFields) {
    for (const char* name : {"TEXTEPLAYER1NAME", "TEXTEPLAYER2NAME"}) {
        Object* field = game.menu->FindObjectByName(name);
        ASSERT_NE(field, nullptr);
        Font* font = game.menu->GetFont(field->fontIndex);
        ASSERT_NE(font, nullptr);
        const TextId typed = font->RenderUnicode(u"WWWWWWWWWW_", kNoText);
        auto* plate = dynamic_cast<GraphicBase*>(field);
        ASSERT_NE(plate, nullptr);
        // The plate's model is 224 units wide, its felt 244 of its
        // picture's 256 columns.
        const float felt = 224.0f * field->channels[kScaleX] * 244.0f / 256.0f;
        EXPECT_LE(font->GetStringWidth(typed) + 2 * std::max(font->shadowDx, 0), felt) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTexts, testing::ValuesIn(kEverySizeBothLanguages), ParamName);

}  // namespace
