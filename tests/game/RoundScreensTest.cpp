// The start and end screens and the play screen's overlay on the recording
// device: what each update does with a release and the orbit, which texts
// each outcome shows and where, the blocked round's hands, the messages and
// buttons of the play screen, and the passes the settings switch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "MenuManager.h"
#include "RecordingRoundRig.h"
#include "RoundRules.h"
#include "RoundScreens.h"

namespace {

// The extent and colour of one recorded sprite draw. The tests have no sprite names to go by, so
// they recognise buttons, the turn bar and the pointer by size or colour alone.
struct Sprite {
    float x0, y0, x1, y1;
    D3DCOLOR colour;
};

// Each test starts from a loaded board and scene on the recording device, arranges the round by
// hand, calls one update or render function, and then reads the result from the round, from the
// drawn texts or from the device's call log after a mark.
class RoundScreens : public RecordingRoundTest {
protected:
    // The order matters: the base builds the engine, then the files are written, and only then do
    // InitBoard and LoadScenes run, since they need those files. An ASSERT here ends SetUp at
    // once, so no test body runs on a half-built scene.
    void SetUp() override {
        RecordingRoundTest::SetUp();
        ASSERT_TRUE(roundassets::WriteBoardFiles());
        ASSERT_TRUE(roundassets::WriteSceneFiles(3.0f, 30.0f, 4.0f));
        ASSERT_TRUE(InitBoard());
        ASSERT_TRUE(LoadScenes(engine.get()));
        // The scene's one light is the board's shadow light (as the scene file
        // stores it, to a few millionths).
        ASSERT_NEAR(round.board.lightVector[0], 3.0f, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[1], 30.0f, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[2], 4.0f, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[3], 1.0f, 1e-4f);
    }

    // Every sprite drawn since the mark: its bounding box and first colour.
    std::vector<Sprite> SpritesSince(size_t mark) const {
        std::vector<Sprite> sprites;
        for (size_t i = mark; i < rec.log.calls.size(); ++i) {
            const RecordedCall& call = rec.log.calls[i];
            // A draw whose data is shorter than one vertex is dropped, so n below is at least 1
            // and the box always receives real corners.
            if (call.method != "DrawPrimitiveUP" || call.data.size() < sizeof(SpriteVertex)) continue;
            const size_t n = call.data.size() / sizeof(SpriteVertex);
            // The box starts inside out, so the first vertex replaces all four sides and the later
            // ones can only widen it.
            Sprite s = {1e9f, 1e9f, -1e9f, -1e9f, 0};
            for (size_t v = 0; v < n; ++v) {
                SpriteVertex vertex;
                // The log keeps plain bytes, so each vertex is copied out rather than read through
                // a cast pointer, which would need matching alignment and type.
                std::memcpy(&vertex, call.data.data() + v * sizeof(SpriteVertex), sizeof vertex);
                s.x0 = std::min(s.x0, vertex.x);
                s.y0 = std::min(s.y0, vertex.y);
                s.x1 = std::max(s.x1, vertex.x);
                s.y1 = std::max(s.y1, vertex.y);
                if (v == 0) s.colour = vertex.colour;
            }
            sprites.push_back(s);
        }
        return sprites;
    }

    // The texts with ids in first..last, as (id, y) pairs in drawing order.
    std::vector<std::pair<TextId, int>> TextsBetween(TextId first, TextId last) const {
        // The ids are compared as a plain numeric range, which works because the line ids are
        // consecutive. Names and digits have ids outside the line range and are left out, so a
        // list of expected lines need not mention them.
        std::vector<std::pair<TextId, int>> found;
        for (const DrawnText& t : texts.texts) {
            if (t.id >= first && t.id <= last) found.push_back({t.id, t.y});
        }
        return found;
    }

    // Neither hand holds a 2 or a 5, so nothing fits the laid 2-5 and the round really is blocked.
    // The hands differ in size, three tiles against two, so centring is tried with both an odd and
    // an even count.
    void BlockedLayout() {
        LayOnBoard(round, 2, 5, 15, 15, 0);
        GiveHand(round, 0, {{0, 0}, {1, 1}, {0, 1}});
        GiveHand(round, 1, {{3, 3}, {4, 4}});
    }
};

TEST_F(RoundScreens, TheStartScreenOrbitsUntilAReleaseStartsPlayAtThePreset) {
    round.state = GameState::StartRound;
    round.camera.cameraAzimuth = 10.0f;
    round.camera.cameraPreset = 1;
    UpdateStartRound(view);
    EXPECT_EQ(round.state, GameState::StartRound);
    EXPECT_FLOAT_EQ(round.camera.cameraElevation, 30.0f);
    EXPECT_FLOAT_EQ(round.camera.cameraAzimuth, 10.2f);
    // The distance swings around 30 by up to 8 and repeats every 90 units of azimuth, because 90 /
    // 45 is two pi's worth. At 10.2 the angle is about 0.712, its cosine about 0.757, and the
    // distance about 36.06.
    EXPECT_NEAR(round.camera.cameraDistance, 30.0 + 8.0 * std::cos(10.2 * 3.1415927 / 45.0), 1e-4);

    // A release among other events starts play, the camera jumps at once.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    // This key release is the only event of the three that counts; the two button presses around
    // it must neither start play nor keep the release from being found.
    PushKeyUp(SDLK_a);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    UpdateStartRound(view);
    EXPECT_EQ(round.state, GameState::Game);
    // Exactly 0 rather than 0.2 shows that no orbit step is added after the camera has been put at
    // the preset.
    EXPECT_FLOAT_EQ(round.camera.cameraAzimuth, 0.0f);
    EXPECT_FLOAT_EQ(round.camera.cameraElevation, 45.0f);
    EXPECT_FLOAT_EQ(round.camera.cameraDistance, 30.0f);

    // With no preset the last orbit position stays.
    round.state = GameState::StartRound;
    // The number 7 selects no preset view. The first update brings the elevation back from the
    // preset's 45 to the orbit's 30, so the checks after the release can tell a camera left alone
    // from one that jumped.
    round.camera.cameraPreset = 7;
    UpdateStartRound(view);
    const float azimuth = round.camera.cameraAzimuth;
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    UpdateStartRound(view);
    EXPECT_EQ(round.state, GameState::Game);
    EXPECT_FLOAT_EQ(round.camera.cameraAzimuth, azimuth);
    EXPECT_FLOAT_EQ(round.camera.cameraElevation, 30.0f);
}

// The smallest menu manager that can be instantiated: the drawing and font overrides do nothing,
// and only the list of named objects matters, since the end screen is judged by which of them are
// visible.
class MenuRoots : public MenuManager {
public:
    ~MenuRoots() override { Clear(); }
    void Render() override {}
    void SetObjectText(const char16_t*, TextId*, int, int) override {}
    Engine3D* GetRenderer() override { return nullptr; }
    Font* GetFont(int) override { return nullptr; }
    void Add(const char* name, bool visible) {
        // The object is pushed as a raw pointer, so the list is responsible for it from here on;
        // the destructor calls Clear for that reason.
        Object* object = new Object();
        NameCopy(object->name, name, sizeof object->name);
        object->flags = visible ? ObjectFlag::VISIBLE : 0;
        objects.push_back(object);
    }
    // The found object is used directly, so ask only for names that were passed to Add before.
    bool Visible(const char* name) { return (FindObjectByName(name)->flags & ObjectFlag::VISIBLE) != 0; }
};

TEST_F(RoundScreens, TheEndScreenReturnsToTheMainMenuOnARelease) {
    MenuRoots menus;
    // Every menu starts in the opposite state to the one expected at the end, so a menu the screen
    // fails to touch shows up as a failure.
    menus.Add("MENUMAIN", false);
    for (const char* name : {"MENUPLAY", "MENUOPTION", "MENUGAMEOPTION", "MENULOAD", "MENUSAVE"}) menus.Add(name, true);
    view.menus = &menus;
    int requests = 0;
    view.musicContext = &requests;
    // The lambda captures nothing, so it converts to a plain function pointer and reaches the
    // counter through the context. Track 0 adds 1 and any other track adds 100, so a total of 2
    // proves two requests, both for track 0.
    view.playMusic = [](int track, void* context) { *static_cast<int*>(context) += track == 0 ? 1 : 100; };

    round.state = GameState::EndRound;
    round.camera.cameraAzimuth = 0.0f;
    UpdateEndRound(view);
    EXPECT_EQ(round.state, GameState::EndRound);
    // One step of the end screen's orbit is 0.5, against 0.2 on the start screen.
    EXPECT_FLOAT_EQ(round.camera.cameraAzimuth, 0.5f);

    // Two releases wait in the queue for the same update. The first already moves the state to the
    // menu, yet the second is still handled in that pass, which is why the music is requested
    // twice.
    PushKeyUp(SDLK_SPACE);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    UpdateEndRound(view);
    EXPECT_EQ(round.state, GameState::Menu);
    EXPECT_EQ(requests, 2) << "each release asks for the menu music";
    EXPECT_FLOAT_EQ(round.camera.cameraAzimuth, 0.5f) << "no orbit once the state moved on";
    EXPECT_TRUE(menus.Visible("MENUMAIN"));
    for (const char* name : {"MENUPLAY", "MENUOPTION", "MENUGAMEOPTION", "MENULOAD", "MENUSAVE"}) {
        EXPECT_FALSE(menus.Visible(name)) << name;
    }
    // The menu manager is local to this test while the view belongs to the fixture, so the pointer
    // is cleared before the object it points to goes away.
    view.menus = nullptr;
}

// One way a round can end, and the lines the end screen must show for it. The winner is written to
// currentPlayer, with -1 for a draw, and blocked to roundBlocked; those two and the mode select
// the texts.
struct Outcome {
    const char* what;
    GameMode mode;
    int winner;
    int blocked;
    std::vector<std::pair<TextId, int>> lines;  // big-font lines and their y, in order
};

// The rows of an 800 x 600 screen whose fonts' lines are 28 high: the
// result at 32 and 64 (a line and a 4-pixel gap below), the first hand's
// label at 96, the second's a line and a gap above the second hand's row,
// the winner's line at 440 and the prompt at 504.
TEST_F(RoundScreens, TheEndScreenShowsTheResultOfEachOutcome) {
    const int h = kHeight;
    // The second row ends a gap above the winner's line, at 436; seen from
    // 20 above, its tiles' tops start at 353, so its label is at 353 - 32.
    const int gap = 321;
    // With one player, the lines themselves differ by winner, such as 23 and 24 for a blocked
    // round. With two players the lines don't depend on who won, as the names are drawn beside
    // them. The draw shows no hand labels even though it was blocked.
    const Outcome outcomes[] = {
        {"draw", GameMode::OnePlayer, -1, 1, {{LineId(14), 32}, {LineId(17), 64}, {LineId(13), h - 96}}},
        {"player 0 emptied the hand",
         GameMode::OnePlayer,
         0,
         0,
         {{LineId(10), 32}, {LineId(26), 64}, {LineId(13), h - 96}}},
        {"player 1 emptied the hand",
         GameMode::OnePlayer,
         1,
         0,
         {{LineId(9), 32}, {LineId(27), 64}, {LineId(13), h - 96}}},
        {"player 0 won blocked",
         GameMode::OnePlayer,
         0,
         1,
         {{LineId(14), 32},
          {LineId(15), h * 96 / 600},
          {LineId(16), gap},
          {LineId(23), h - 160},
          {LineId(13), h - 96}}},
        {"player 1 won blocked",
         GameMode::OnePlayer,
         1,
         1,
         {{LineId(14), 32},
          {LineId(15), h * 96 / 600},
          {LineId(16), gap},
          {LineId(24), h - 160},
          {LineId(13), h - 96}}},
        {"two players: player 1 emptied the hand",
         GameMode::TwoPlayers,
         1,
         0,
         {{LineId(21), 64}, {LineId(28), 96}, {LineId(13), h - 96}}},
        {"two players: player 0 won blocked",
         GameMode::TwoPlayers,
         0,
         1,
         {{LineId(14), 32}, {LineId(22), 96}, {LineId(22), gap}, {LineId(25), h - 160}, {LineId(13), h - 96}}},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.what);
        // The same tiles are laid and dealt in every case, so they must all be back in the
        // boneyard before the layout is repeated.
        ResetToBoneyard(round);
        BlockedLayout();
        shown.mode = o.mode;
        round.currentPlayer = o.winner;
        round.roundBlocked = o.blocked;
        texts.texts.clear();
        RenderEndRound(view);
        // The whole list is compared, so a missing line, an extra line, a wrong row and a wrong
        // order all fail.
        EXPECT_EQ(TextsBetween(LineId(1), LineId(41)), o.lines);
        for (const DrawnText& t : texts.texts) {
            if (t.font == RoundFont::Big && t.centreX) {
                // A centred line is given the full screen width starting at x = 0, and the text
                // drawing does the centring inside it.
                EXPECT_EQ(t.x, 0);
                EXPECT_EQ(t.w, kWidth);
            }
            EXPECT_EQ(t.centreY, 0);
        }
    }
    shown.mode = GameMode::OnePlayer;
}

TEST_F(RoundScreens, APairIsCentredTogetherOnOneLine) {
    shown.mode = GameMode::TwoPlayers;
    ResetToBoneyard(round);
    BlockedLayout();
    round.currentPlayer = 0;
    round.roundBlocked = 0;
    RenderEndRound(view);
    // Name 0 measures 2000 + 16 with its gap, line 21 measures 1210: wider
    // than the screen, the pair starts at the margin.
    const int x0 = 8;
    const std::vector<DrawnText> name = TextsWithId(NameId(0));
    const std::vector<DrawnText> line = TextsWithId(LineId(21));
    ASSERT_EQ(name.size(), 1u);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(name[0], (DrawnText{RoundFont::Small, NameId(0), x0, 64, 0, 0, 0, 0}));
    EXPECT_EQ(line[0], (DrawnText{RoundFont::Big, LineId(21), x0 + 2016, 64, 0, 0, 0, 0}));
}

TEST_F(RoundScreens, ABlockedRoundShowsBothHandsCentredInTwoRows) {
    BlockedLayout();
    round.currentPlayer = 1;
    round.roundBlocked = 1;
    RenderEndRound(view);
    // Player 0's row above player 1's, each on one cell row, the two at
    // least a tile's length (two cells) apart.
    const float z0 = round.players[0].hand.front()->z;
    const float z1 = round.players[1].hand.front()->z;
    // A larger z lies higher on the screen, so a positive difference also proves which player's
    // row is on top.
    EXPECT_GE(z0 - z1, 2.0f);
    const struct {
        int player;
        float z;
    } rows[] = {{0, z0}, {1, z1}};
    for (const auto& row : rows) {
        float sum = 0;
        for (const Domino* tile : round.players[row.player].hand) {
            EXPECT_FLOAT_EQ(tile->z, row.z);
            EXPECT_FLOAT_EQ(tile->angle, 90.0f);
            sum += tile->x;
        }
        // The mean of evenly spaced positions is their middle whatever the spacing or the number
        // of tiles, so one value serves for the hand of three and the hand of two.
        EXPECT_NEAR(sum / round.players[row.player].hand.size(), 15.25f, 1e-5f) << "player " << row.player;
    }
    // A round won by an empty hand draws no hand.
    Domino* held = round.players[0].hand.front();
    // No layout puts a tile at 99, so a value that survives the render shows that the hand was not
    // posed.
    held->x = 99.0f;
    round.roundBlocked = 0;
    RenderEndRound(view);
    EXPECT_FLOAT_EQ(held->x, 99.0f);
}

// A pair of settings and the indexed draws one end-screen frame must then make.
struct PassCase {
    int reflect, shadow;
    size_t draws;  // for one laid tile: table, reflected tile twice, table again, shadow, tile
};

TEST_F(RoundScreens, TheSettingsChooseTheReflectionAndShadowPasses) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{0, 0}});
    GiveHand(round, 1, {{1, 1}});
    // A winner with roundBlocked at 0 keeps both hands off the screen, so the laid 2-5 is the only
    // tile that adds to the draw counts.
    round.currentPlayer = 0;
    round.roundBlocked = 0;
    // Reflection adds three draws (the tile twice and the second table) and the shadow adds one.
    // From the plain table and tile that gives 2, then 2 + 1 = 3, 2 + 3 = 5 and 2 + 3 + 1 = 6.
    const PassCase cases[] = {{1, 1, 6}, {1, 0, 5}, {0, 1, 3}, {0, 0, 2}};
    SceneMaterial* felt = table.materials[0];
    for (const PassCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reflect " << c.reflect << " shadow " << c.shadow);
        shown.reflect = c.reflect;
        shown.shadow = c.shadow;
        const size_t mark = rec.log.Mark();
        RenderEndRound(view);
        EXPECT_EQ(IndexedDraws(mark), c.draws);
        // The table's material is shared by all the passes and by later frames, so each frame must
        // leave it with depth on and full alpha, whichever passes ran.
        EXPECT_EQ(felt->depth, 1);
        EXPECT_FLOAT_EQ(felt->diffuse[3], 1.0f);
        EXPECT_FLOAT_EQ(felt->ambient[3], 1.0f);
        EXPECT_EQ(rec.log.CountMethod("Present", mark), 1u);
    }
}

TEST_F(RoundScreens, TheStartScreenSaysWhoStarts) {
    const struct {
        GameMode mode;
        int starter;
        std::vector<TextId> ids;
    } cases[] = {
        {GameMode::OnePlayer, 0, {LineId(19), LineId(13)}},
        {GameMode::OnePlayer, 1, {LineId(18), LineId(13)}},
        {GameMode::TwoPlayers, 1, {NameId(1), LineId(20), LineId(13)}},
    };
    for (const auto& c : cases) {
        shown.mode = c.mode;
        round.currentPlayer = c.starter;
        texts.texts.clear();
        RenderStartRound(view);
        // The ids are compared in drawing order, and the two-player case has the starter's name
        // ahead of its line.
        EXPECT_EQ(TextIds(), c.ids);
    }
    EXPECT_EQ(texts.texts.back().y, 320);
    shown.mode = GameMode::OnePlayer;
}

TEST_F(RoundScreens, NumbersAreDrawnDigitByDigit) {
    // Zero must still give one digit; a loop that merely strips digits until nothing is left would
    // draw none.
    DrawNumber(view, 50, 40, 0);
    EXPECT_EQ(texts.texts, (std::vector<DrawnText>{{RoundFont::Small, DigitId(0), 50, 40, 0, 0, 0, 0}}));
    texts.texts.clear();
    DrawNumber(view, 50, 70, 14);
    EXPECT_EQ(texts.texts, (std::vector<DrawnText>{{RoundFont::Small, DigitId(1), 50, 70, 0, 0, 0, 0},
                                                   {RoundFont::Small, DigitId(4), 56, 70, 0, 0, 0, 0}}));
    // Digits have their own widths: the 1 takes 6, which is why the 4 starts at 56, and the 4
    // takes 9, for 15 in all.
    EXPECT_EQ(NumberWidth(view, 14), 6 + 9);
}

// A moment of play and what the overlay must say about it. The cpu fields matter on the computer's
// turn, and the hand, the boneyard and firstMove on the human's.
struct MessageCase {
    const char* what;
    int current;
    int cpuDecided;
    CpuResult cpuresult;
    int firstMove;
    int humanTiles;    // hand: the first n of 0-0, 1-1, 0-1, ... (none of them lay on 2-5)
    bool humanCanLay;  // adds 5-6 to the hand
    bool emptyBoneyard;
    std::vector<std::pair<TextId, int>> lines;
    // The expected number of button sprites, counted apart from their labels, which appear among
    // the lines as 11 and 12.
    size_t buttons;
};

TEST_F(RoundScreens, ThePlayScreenShowsTheMessageOfTheMomentAndTheButtons) {
    const MessageCase cases[] = {
        {"computer thinking", 1, 0, CpuResult::None, 0, 2, false, false, {{LineId(5), 76}}, 0},
        {"computer lays", 1, 1, CpuResult::Place, 0, 2, false, false, {{LineId(5), 76}}, 0},
        {"computer passes", 1, 1, CpuResult::Pass, 0, 2, false, false, {{LineId(6), 76}, {LineId(7), 108}}, 0},
        {"computer draws", 1, 1, CpuResult::Draw, 0, 2, false, false, {{LineId(6), 76}, {LineId(8), 108}}, 0},
        {"computer done", 1, 1, CpuResult::None, 0, 2, false, false, {}, 0},
        {"human can lay", 0, 0, CpuResult::None, 0, 2, true, false, {}, 0},
        {"human stuck",
         0,
         0,
         CpuResult::None,
         0,
         2,
         false,
         false,
         {{LineId(2), 76}, {LineId(3), 108}, {LineId(11), 486}, {LineId(12), 534}},
         2},
        {"human stuck, boneyard empty",
         0,
         0,
         CpuResult::None,
         0,
         2,
         false,
         true,
         {{LineId(2), 76}, {LineId(4), 108}, {LineId(11), 486}},
         1},
        {"human stuck with 10 tiles",
         0,
         0,
         CpuResult::None,
         0,
         10,
         false,
         false,
         {{LineId(2), 76}, {LineId(4), 108}, {LineId(11), 486}},
         1},
        {"human stuck on the first move", 0, 0, CpuResult::None, 1, 2, false, false, {}, 0},
    };
    // These are all ten tiles made from 0, 1, 3 and 4. None has a 2 or a 5 to fit the board, and
    // none has a 6, so they never clash with the 5-6 and 6-6 dealt below.
    const std::pair<int, int> spare[] = {{0, 0}, {1, 1}, {0, 1}, {1, 3}, {0, 3},
                                         {3, 3}, {1, 4}, {0, 4}, {4, 4}, {3, 4}};
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetToBoneyard(round);
        LayOnBoard(round, 2, 5, 15, 15, 0);
        for (int i = 0; i < c.humanTiles; ++i) GiveHand(round, 0, {spare[i]});
        if (c.humanCanLay) GiveHand(round, 0, {{5, 6}});
        GiveHand(round, 1, {{6, 6}});
        // The boneyard is emptied only after the hands are dealt, because the dealt tiles come out
        // of it.
        if (c.emptyBoneyard) round.boneyard.clear();
        round.currentPlayer = c.current;
        round.cpuDecided = c.cpuDecided;
        round.cpuresult = c.cpuresult;
        // The move names a tile player 1 really holds, so the case in which the computer lays has
        // a valid tile to work with.
        round.cpuMove = CpuMove{16, 15, 0, 5, FindTile(round, 6, 6), 0};
        round.firstMove = c.firstMove;
        // The pass begins once the hands, turn and boneyard are set, so whatever it works out
        // about the round belongs to this case and not to the one before.
        BeginRoundPass(round, 1.0f);
        texts.texts.clear();
        const size_t mark = rec.log.Mark();
        RenderGame(view);
        std::vector<std::pair<TextId, int>> messages;
        for (const auto& line : TextsBetween(LineId(2), LineId(12))) messages.push_back(line);
        EXPECT_EQ(messages, c.lines);
        size_t buttons = 0;
        for (const Sprite& s : SpritesSince(mark)) {
            const bool red = s.colour == D3DCOLOR_ARGB(255, 191, 0, 0);
            const bool lit = s.colour == D3DCOLOR_ARGB(255, 183, 114, 0);
            // Both colours count as a button, so the result does not depend on where the pointer
            // happens to be.
            if (!red && !lit) continue;
            ++buttons;
            // The button's left side is 800 - 8 - 120 = 672. The tolerance of one pixel leaves
            // room for the half-pixel offset of the sprite vertices.
            EXPECT_NEAR(s.x0, 672.0f, 1.0f);
            EXPECT_NEAR(s.x1 - s.x0, 120.0f, 1.0f);
            EXPECT_NEAR(s.y1 - s.y0, 40.0f, 1.0f);
        }
        EXPECT_EQ(buttons, c.buttons);
    }
}

// Lit in a deep gold, on which the white label reads.
TEST_F(RoundScreens, TheHoveredButtonIsLit) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    // The 0-0 does not fit the 2-5 and the boneyard still has tiles, so the human is stuck and
    // both buttons are on screen.
    GiveHand(round, 0, {{0, 0}});
    GiveHand(round, 1, {{6, 6}});
    round.firstMove = 0;
    BeginRoundPass(round, 1.0f);
    const struct {
        int x, y;
        int litAt;  // top of the lit button, 0 for none
    } cases[] = {{700, 500, 480}, {700, 550, 528}, {670, 500, 0}, {700, 524, 0}};
    for (const auto& c : cases) {
        SDL_WarpMouse(static_cast<Uint16>(c.x), static_cast<Uint16>(c.y));
        const size_t mark = rec.log.Mark();
        RenderGame(view);
        int litAt = 0;
        for (const Sprite& s : SpritesSince(mark)) {
            // Direct3D 9 puts pixel centres on whole coordinates, so sprite corners are shifted by
            // half a pixel; adding 0.5 turns a top of 479.5 back into 480.
            if (s.colour == D3DCOLOR_ARGB(255, 183, 114, 0)) litAt = static_cast<int>(std::lround(s.y0 + 0.5f));
        }
        EXPECT_NEAR(litAt, c.litAt, 1) << c.x << ", " << c.y;
    }
}

TEST_F(RoundScreens, TheHandToPlayLiesAlongTheBottomAndTheMarkersPulseOnlyForTheHuman) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{5, 6}, {0, 0}, {1, 1}, {0, 1}, {1, 3}, {0, 3}, {3, 3}, {1, 4}});
    GiveHand(round, 1, {{6, 6}, {4, 4}});
    round.currentPlayer = 0;
    round.markerPulse = 0.0f;
    AdvanceGameFrame(view);
    RenderGame(view);
    // The 5-6 fits the board's 5, so there are markers to pulse, and one advance moves the pulse
    // by 1.5.
    EXPECT_FLOAT_EQ(round.markerPulse, 1.5f);
    int i = 0;
    for (const Domino* tile : round.players[0].hand) {
        EXPECT_FLOAT_EQ(tile->x, 7.0f + 1.5f * i);
        EXPECT_FLOAT_EQ(tile->z, 21.5f);
        EXPECT_FLOAT_EQ(tile->angle, 90.0f);
        ++i;
    }
    EXPECT_FLOAT_EQ(round.players[0].hand.back()->x, 17.5f) << "the 8th tile";

    round.currentPlayer = 1;
    AdvanceGameFrame(view);
    RenderGame(view);
    EXPECT_FLOAT_EQ(round.markerPulse, 1.5f) << "no markers on the computer's turn";
    // The computer's hand uses the same row and start as the human's: its second tile is at 7 +
    // 1.5 = 8.5.
    EXPECT_FLOAT_EQ(round.players[1].hand.back()->x, 8.5f);
}

TEST_F(RoundScreens, ThePointerHidesWhileATileIsDraggedOverTheBoard) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{5, 6}});
    GiveHand(round, 1, {{6, 6}});
    round.currentPlayer = 0;
    auto pointers = [&](size_t mark) {
        size_t n = 0;
        for (const Sprite& s : SpritesSince(mark)) {
            // The pointer is recognised as the only sprite about 16 by 16 pixels.
            if (std::fabs(s.x1 - s.x0 - 16.0f) < 1.0f && std::fabs(s.y1 - s.y0 - 16.0f) < 1.0f) ++n;
        }
        return n;
    };
    SDL_WarpMouse(300, 200);
    const struct {
        int over;
        bool picked;
        size_t pointers;
    } cases[] = {{1, true, 0}, {1, false, 1}, {0, true, 1}};
    // Both conditions are needed to hide the pointer; with either one missing it must be drawn
    // exactly once.
    for (const auto& c : cases) {
        round.pointerOverBoard = c.over;
        round.selected = c.picked ? FindTile(round, 5, 6) : nullptr;
        const size_t mark = rec.log.Mark();
        RenderGame(view);
        EXPECT_EQ(pointers(mark), c.pointers) << "over " << c.over << " picked " << c.picked;
    }
}

TEST_F(RoundScreens, TheOverlayShowsTurnNamesCountsAndThePresetNotice) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    // The set has 28 tiles. One is laid, 3 go to player 0 and 12 to player 1, which leaves 28 - 1
    // - 3 - 12 = 12 in the boneyard, the third number on screen.
    GiveHand(round, 0, {{5, 6}, {0, 0}, {1, 1}});
    GiveHand(round, 1,
             {{6, 6}, {4, 4}, {3, 3}, {0, 1}, {1, 3}, {0, 3}, {1, 4}, {0, 4}, {3, 4}, {2, 6}, {1, 6}, {0, 6}});
    const int w = kWidth;
    const struct {
        int current;
        int preset;
        float notice;
        float barX;
        TextId noticeLine;  // -1: no notice
    } cases[] = {{0, 3, 10.0f, 0.0f, LineId(29)}, {1, 1, 0.5f, w - 296.0f, LineId(30)}, {1, 2, 0.0f, w - 296.0f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "player " << c.current << " preset " << c.preset);
        round.currentPlayer = c.current;
        round.camera.cameraPreset = c.preset;
        round.camera.presetNoticeTime = c.notice;
        texts.texts.clear();
        const size_t mark = rec.log.Mark();
        RenderGame(view);
        size_t bars = 0;
        for (const Sprite& s : SpritesSince(mark)) {
            if (std::fabs(s.x1 - s.x0 - 296.0f) < 1.0f && std::fabs(s.y1 - s.y0 - 64.0f) < 1.0f) {
                ++bars;
                EXPECT_NEAR(s.x0, c.barX, 1.0f);
                EXPECT_NEAR(s.y0, 8.0f, 1.0f);
            }
        }
        EXPECT_EQ(bars, 1u);
        // The names measure 2000 and 2010, wider than the screen: each
        // starts at the margin rather than past the screen's side.
        EXPECT_EQ(TextsWithId(NameId(0)), (std::vector<DrawnText>{{RoundFont::Small, NameId(0), 8, 8, 0, 0, 0, 0}}));
        EXPECT_EQ(TextsWithId(NameId(1)), (std::vector<DrawnText>{{RoundFont::Small, NameId(1), 8, 8, 0, 0, 0, 0}}));
        EXPECT_EQ(TextsWithId(LineId(31)), (std::vector<DrawnText>{{RoundFont::Big, LineId(31), 0, 8, w, 0, 1, 0}}));
        // Player 1's 12 tiles at w - 136, then player 0's 3 at 64, then the
        // boneyard's 12 centred on the middle (13 wide).
        std::vector<std::pair<TextId, int>> digits;
        for (const DrawnText& t : texts.texts) {
            if (t.id >= DigitId(0) && t.id <= DigitId(9)) digits.push_back({t.id, t.x});
        }
        // Whole-number division gives (800 - 13) / 2 = 393, so the digits of 12 are at 393 and
        // 399.
        const int middle = (w - 13) / 2;
        EXPECT_EQ(digits, (std::vector<std::pair<TextId, int>>{{DigitId(1), w - 136},
                                                               {DigitId(2), w - 136 + 6},
                                                               {DigitId(3), 64},
                                                               {DigitId(1), middle},
                                                               {DigitId(2), middle + 6}}));
        if (c.noticeLine < 0) {
            EXPECT_TRUE(TextsWithId(LineId(29)).empty());
            EXPECT_TRUE(TextsWithId(LineId(30)).empty());
        } else {
            EXPECT_EQ(TextsWithId(c.noticeLine),
                      (std::vector<DrawnText>{{RoundFont::Big, c.noticeLine, 8, 140, 0, 0, 0, 0}}));
        }
    }
}

TEST_F(RoundScreens, TheFrameAfterADrawnRoundShowsNoPlayersParts) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{0, 0}});
    GiveHand(round, 1, {{1, 1}});
    // With no player to move, currentPlayer is -1 and must not be used to index the players. The
    // picked tile and the pointer over the board are set on purpose, so that leftovers of the last
    // turn are present too.
    round.currentPlayer = -1;
    round.selected = FindTile(round, 0, 0);
    round.pointerOverBoard = 1;
    round.players[0].hand.front()->x = 99.0f;
    const size_t mark = rec.log.Mark();
    RenderGame(view);
    EXPECT_EQ(rec.log.CountMethod("Present", mark), 1u);
    EXPECT_FLOAT_EQ(round.players[0].hand.front()->x, 99.0f) << "no hand posed";
    for (TextId id = LineId(2); id <= LineId(12); ++id) EXPECT_TRUE(TextsWithId(id).empty()) << id;
}

TEST_F(RoundScreens, ALostDeviceDrawsAndPresentsNothing) {
    Device()->LoseDevice(2);
    // The braced list needs one common type, so the three render functions must keep the same
    // signature to be looped over here.
    for (auto render : {RenderGame, RenderStartRound, RenderEndRound}) {
        const size_t mark = rec.log.Mark();
        render(view);
        EXPECT_EQ(rec.log.CountMethod("Present", mark), 0u);
        EXPECT_EQ(IndexedDraws(mark), 0u);
    }
}

// The play screen held: after a whole frame, a pass where nothing changed
// draws and presents nothing; one where only the markers' pulse moved draws
// the frame limited to the markers' box and presents that box alone (the
// recording device keeps no box of its own, so after one whole frame the
// frame is drawn again inside it from its start); any event draws the next
// frame whole.
TEST_F(RoundScreens, AStillRoundDrawsNothingAndAPulseOnlyTheMarkersBox) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{5, 6}, {0, 0}});
    GiveHand(round, 1, {{6, 6}});
    round.currentPlayer = 0;
    round.firstMove = 0;
    BeginRoundPass(round, 1.0f);
    RenderGame(view);
    RECT box;
    // The markers' box is worked out from the view after the whole frame. It must not be empty, or
    // the scissor and present checks below would prove nothing.
    ASSERT_TRUE(OpenEndsBox(view, &box));
    ASSERT_LT(box.left, box.right);
    ASSERT_LT(box.top, box.bottom);
    // This is the form in which the log writes a RECT, so the recorded calls can be matched by
    // their leading text.
    const std::string boxText = "{" + std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                                std::to_string(box.right) + " " + std::to_string(box.bottom) + "}";

    round.frameStep = 0.0f;
    size_t mark = rec.log.Mark();
    EXPECT_EQ(AdvanceGameFrame(view), 0) << "a still round asks for a frame";
    RenderGameChanges(view);
    // The size of the whole log is compared, so even a single state call on a still pass would
    // fail, not only a draw.
    EXPECT_EQ(rec.log.calls.size(), mark) << "a still round called the device";

    // The first pulse of the scene at rest is drawn whole: the device
    // cannot keep the box under the markers.
    round.frameStep = 1.0f;
    // The last frame is dated back, so the next pulse is due at once and the test need not wait
    // for real time to pass.
    view.shownFrame.drawnAt -= 1000;
    mark = rec.log.Mark();
    EXPECT_EQ(AdvanceGameFrame(view), 1) << "the pulse asks for no frame";
    RenderGameChanges(view);
    EXPECT_EQ(rec.log.CountStartingWith("Present(null, ", mark), 1u);
    EXPECT_FALSE(view.keepsBoxes);

    view.shownFrame.drawnAt -= 1000;
    mark = rec.log.Mark();
    EXPECT_EQ(AdvanceGameFrame(view), 1) << "the pulse asks for no frame";
    RenderGameChanges(view);
    EXPECT_EQ(rec.log.CountStartingWith("SetScissorRect(" + boxText + ")", mark), 1u);
    EXPECT_EQ(rec.log.CountStartingWith("SetRenderState(D3DRS_SCISSORTESTENABLE, 1)", mark), 1u);
    // The clear must name exactly one rectangle, as a clear of the whole target would count none.
    EXPECT_EQ(rec.log.CountStartingWith("Clear(1, ", mark), 1u) << "the clear reaches past the box";
    EXPECT_EQ(rec.log.CountStartingWith("Present(" + boxText + ", ", mark), 1u);
    // The total of one rules out a second, whole present next to the one for the box.
    EXPECT_EQ(rec.log.CountMethod("Present", mark), 1u);

    view.eventsThisPass = 1;
    // Time stands still here and the last frame is not dated back, so the event alone must bring
    // about the new frame.
    round.frameStep = 0.0f;
    mark = rec.log.Mark();
    EXPECT_EQ(AdvanceGameFrame(view), 1) << "an event asks for no frame";
    RenderGameChanges(view);
    EXPECT_EQ(rec.log.CountStartingWith("Present(null, ", mark), 1u) << "the frame after an event is not whole";
    EXPECT_EQ(rec.log.CountStartingWith("SetScissorRect(", mark), 0u);
}

}  // namespace
