// The play state's update driven through SDL's own queue and pointer: picks
// by slot, the held angle, Ctrl, the buttons, Escape, the first move, the
// pick ray's table point and the screenshot name.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MenuManager.h"
#include "RecordingRoundRig.h"
#include "RoundInput.h"

namespace {

class MenuRoots : public MenuManager {
public:
    ~MenuRoots() override { Clear(); }
    void Render() override {}
    void SetObjectText(const char16_t*, TextId*, int, int) override {}
    Engine3D* GetRenderer() override { return nullptr; }
    Font* GetFont(int) override { return nullptr; }

    Object* Add(const char* name, bool visible) {
        Object* object = new Object();
        NameCopy(object->name, name, sizeof object->name);
        object->flags = visible ? ObjectFlag::VISIBLE : 0;
        objects.push_back(object);
        return object;
    }
    bool Visible(const char* name) { return (FindObjectByName(name)->flags & ObjectFlag::VISIBLE) != 0; }
};

class RoundInput : public RecordingRoundTest {
protected:
    void SetUp() override {
        RecordingRoundTest::SetUp();
        sounds.Attach(round);
        // 2-5 on the board, the human to play; the computer holds a tile so
        // that the round goes on.
        LayOnBoard(round, 2, 5, 15, 15, 0);
        GiveHand(round, 1, {{4, 4}});
        round.firstMove = 0;
        round.currentPlayer = 0;
        round.selected = nullptr;
        // What the previous pass's render left on the device for the pick ray.
        engine->SetupProjection();
        engine->SetViewMatrix(round.camera.viewMatrix);
    }

    void TearDown() override {
        SDL_GetKeyState(nullptr)[SDLK_UP] = 0;
        SDL_SetModState(KMOD_NONE);
        RecordingRoundTest::TearDown();
    }

    // A left or right release at pixel (x, y), handled by one pass.
    void ReleaseAt(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
        PushButton(SDL_MOUSEBUTTONUP, button, x, y);
        EXPECT_EQ(UpdateGame(view), 1);
    }

    SoundLog sounds;
    static constexpr int kStripY = 560;
};

struct PickCase {
    const char* what;
    int x;
    int pickedA, pickedB;  // -1: nothing picked
    bool refused;
};

TEST_F(RoundInput, AReleaseOverTheHandPicksTheTileDrawnUnderIt) {
    GiveHand(round, 0, {{5, 6}, {0, 0}, {1, 1}, {2, 3}});
    // Seen from 20 units above with a focal length of 800 pixels, the tiles'
    // faces are 61 pixels apart: the first from x 12 to 53, the second from
    // 73; their sides show down to the table, so the fourth ends at x 240.
    const PickCase cases[] = {
        {"the first tile's middle", 32, 5, 6, false},      {"the first tile's left edge", 14, 5, 6, false},
        {"the first tile's right edge", 57, 5, 6, false},  {"the fourth tile", 216, 2, 3, false},
        {"a tile matching no open end", 93, -1, -1, true}, {"the felt between the first two", 66, -1, -1, true},
        {"the felt left of the first", 5, -1, -1, true},   {"right of the last tile: the board", 250, -1, -1, false},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        round.selected = nullptr;
        sounds.sounds.clear();
        ReleaseAt(c.x, kStripY);
        if (c.pickedA < 0) {
            EXPECT_EQ(round.selected, nullptr);
        } else {
            EXPECT_EQ(round.selected, FindTile(round, c.pickedA, c.pickedB));
        }
        if (c.refused) {
            EXPECT_EQ(sounds.sounds, std::vector<RoundSound>{RoundSound::Refused});
        } else if (c.pickedA >= 0) {
            EXPECT_EQ(sounds.sounds, std::vector<RoundSound>{RoundSound::Picked});
        } else {
            EXPECT_TRUE(sounds.sounds.empty());
            EXPECT_EQ(round.pointerOverBoard, 1);
        }
    }
}

TEST_F(RoundInput, TheRightButtonTurnsTheHeldAngleAndCtrlOnlyEndsDrags) {
    GiveHand(round, 0, {{5, 6}});
    round.dragAngle = 270.0f;
    ReleaseAt(400, 200, SDL_BUTTON_RIGHT);
    EXPECT_FLOAT_EQ(round.dragAngle, 0.0f) << "turned with no tile picked, wrapped at 360";

    PushKey(SDL_KEYDOWN, SDLK_LCTRL);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    UpdateGame(view);
    EXPECT_EQ(round.camera.orbitDrag, 1);
    EXPECT_EQ(round.camera.zoomDrag, 1);
    ReleaseAt(20, kStripY, SDL_BUTTON_LEFT);
    ReleaseAt(20, kStripY, SDL_BUTTON_RIGHT);
    EXPECT_EQ(round.camera.orbitDrag, 0);
    EXPECT_EQ(round.camera.zoomDrag, 0);
    EXPECT_EQ(round.selected, nullptr) << "no pick with Ctrl held";
    EXPECT_FLOAT_EQ(round.dragAngle, 0.0f) << "no turn with Ctrl held";
}

// What a click at a spot does, set up on a fresh round: the pointer's
// pixel, the button, and whether the click did it.
struct ClickTarget {
    const char* what;
    int x, y;
    Uint8 button;
    void (*setUp)(RoundState& round);
    bool (*acted)(RoundState& round);
};

// Key and button events, one string a pass: C and c the left Ctrl pressed
// and let go, R and r the right Ctrl, B and b the target's button.
struct EventOrder {
    const char* what;
    std::vector<const char*> passes;
    bool click;  // false: a camera gesture, whose release does nothing
};

void PushEvents(const char* pass, Uint8 button, int x, int y) {
    for (const char* c = pass; *c; ++c) {
        switch (*c) {
        case 'C':
        case 'c':
            PushKey(*c == 'C' ? SDL_KEYDOWN : SDL_KEYUP, SDLK_LCTRL);
            break;
        case 'R':
        case 'r':
            PushKey(*c == 'R' ? SDL_KEYDOWN : SDL_KEYUP, SDLK_RCTRL);
            break;
        default:
            PushButton(*c == 'B' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, button, x, y);
            break;
        }
    }
}

// The first board tile 2-5 as SetUp lays it; a hand of 5-6 (which fits
// beside the 5) or, for the buttons, of two tiles that fit nowhere.
const ClickTarget kClickTargets[] = {
    {"lay the held tile", 400, 300, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
         round.selected = FindTile(round, 5, 6);
     },
     [](RoundState& round) { return round.board.placed.size() == 2; }},
    {"pick a hand tile", 32, 560, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
     },
     [](RoundState& round) { return round.selected == FindTile(round, 5, 6); }},
    {"draw", 700, 540, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{0, 0}, {1, 1}});
     },
     [](RoundState& round) { return round.players[0].hand.size() == 3; }},
    {"pass", 700, 500, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{0, 0}, {1, 1}});
     },
     [](RoundState& round) { return round.currentPlayer == 1; }},
    {"turn the held angle", 400, 300, SDL_BUTTON_RIGHT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
     },
     [](RoundState& round) { return round.dragAngle == 90.0f; }},
};

// Whatever the left Ctrl does after the press, in the press's pass, the
// release's or between them, the press decides.
TEST_F(RoundInput, APressWithTheLeftCtrlHeldIsACameraGestureAndNoClick) {
    const EventOrder orders[] = {
        {"Ctrl let go just before the release", {"CB", "cb"}, false},
        {"Ctrl let go just after the release", {"CB", "bc"}, false},
        {"Ctrl let go a pass before the release", {"CB", "c", "b"}, false},
        {"all in one pass", {"CBcb"}, false},
        {"Ctrl pressed after the button", {"B", "Cb", "c"}, true},
        {"Ctrl pressed and let go before the button", {"CcB", "b"}, true},
        {"the right Ctrl", {"RB", "rb"}, true},
        {"a plain click", {"B", "b"}, true},
    };
    // The camera the pick ray was set up with in SetUp.
    const RoundCamera camera = round.camera;
    for (const ClickTarget& target : kClickTargets) {
        for (const EventOrder& order : orders) {
            SCOPED_TRACE(testing::Message() << target.what << ", " << order.what);
            ResetToBoneyard(round);
            LayOnBoard(round, 2, 5, 15, 15, 0);
            GiveHand(round, 1, {{4, 4}});
            round.currentPlayer = 0;
            round.selected = nullptr;
            round.dragAngle = 0.0f;
            target.setUp(round);
            round.camera = camera;
            // The warp's motion goes to a pass of its own, which moves nothing.
            SDL_WarpMouse(static_cast<Uint16>(target.x), static_cast<Uint16>(target.y));
            UpdateGame(view);
            sounds.sounds.clear();
            for (const char* pass : order.passes) {
                PushEvents(pass, target.button, target.x, target.y);
                UpdateGame(view);
            }
            EXPECT_EQ(target.acted(round), order.click);
            if (!order.click) {
                EXPECT_TRUE(sounds.sounds.empty()) << "not even a refusal";
            }
            EXPECT_EQ(round.camera.orbitDrag + round.camera.zoomDrag, 0);
        }
    }
}

// Play begins with the left Ctrl as SDL holds it then; a drag whose button
// was let go elsewhere (in the in-game menu) is over.
TEST_F(RoundInput, PlayBeginsWithTheLeftCtrlAsItIsHeld) {
    GiveHand(round, 0, {{5, 6}});
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "not held");
        round.selected = nullptr;
        SDL_SetModState(held ? KMOD_LCTRL : KMOD_NONE);
        EnterPlayInput(round);
        SDL_WarpMouse(32, kStripY);
        PushEvents("B", SDL_BUTTON_LEFT, 32, kStripY);
        UpdateGame(view);
        PushEvents("b", SDL_BUTTON_LEFT, 32, kStripY);
        UpdateGame(view);
        EXPECT_EQ(round.selected != nullptr, !held);
    }
    // Both buttons held in a gesture when the in-game menu opened, and let
    // go there: no drag moves the camera any more.
    round.camera.orbitDrag = round.camera.orbitGesture = 1;
    round.camera.zoomDrag = round.camera.zoomGesture = 1;
    EnterPlayInput(round);
    const RoundCamera before = round.camera;
    EndCameraPass(round.camera, 30, 30, 1.0f);
    EXPECT_EQ(round.camera.cameraAzimuth, before.cameraAzimuth);
    EXPECT_EQ(round.camera.cameraElevation, before.cameraElevation);
    EXPECT_EQ(round.camera.cameraDistance, before.cameraDistance);
}

struct ButtonCase {
    const char* what;
    int x, y;
    int currentAfter;
    size_t handAfter;
    std::vector<RoundSound> sounds;
};

// On 800 x 600 the buttons are 40 high: pass from 480 to 520, draw from
// 528 to 568, the bands strictly inside.
TEST_F(RoundInput, ThePassAndDrawButtonsActOnlyForAHumanWhoCannotLay) {
    // Boneyard in set order: the first draw is 0-1.
    const ButtonCase cases[] = {
        {"pass band", 700, 600 - 100, 1, 2, {RoundSound::Passed}},
        {"pass band's lowest row", 700, 519, 1, 2, {RoundSound::Passed}},
        {"draw band", 700, 600 - 60, 0, 3, {RoundSound::Drawn}},
        {"between the bands", 700, 524, 0, 2, {}},
        {"the draw button's top edge", 700, 528, 0, 2, {}},
        {"the board left of the right column", 669, 600 - 100, 0, 2, {}},
        {"the right column's first pixel", 670, 600 - 100, 1, 2, {RoundSound::Passed}},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetToBoneyard(round);
        LayOnBoard(round, 2, 5, 15, 15, 0);
        GiveHand(round, 0, {{0, 0}, {1, 1}});
        GiveHand(round, 1, {{4, 4}});
        round.currentPlayer = 0;
        sounds.sounds.clear();
        ReleaseAt(c.x, c.y);
        EXPECT_EQ(round.currentPlayer, c.currentAfter);
        EXPECT_EQ(round.players[0].hand.size(), c.handAfter);
        EXPECT_EQ(sounds.sounds, c.sounds);
    }
}

TEST_F(RoundInput, WithAPlayableHandTheRightColumnIsBoard) {
    GiveHand(round, 0, {{5, 6}, {0, 0}});
    ReleaseAt(700, 600 - 100);
    EXPECT_EQ(round.currentPlayer, 0);
    EXPECT_EQ(round.pointerOverBoard, 1);
}

TEST_F(RoundInput, WhileTheFirstMoveIsPendingOnlyTheBoardTakesInput) {
    ResetToBoneyard(round);
    GiveHand(round, 0, {{6, 6}, {0, 0}});
    GiveHand(round, 1, {{4, 4}});
    round.firstMove = 1;
    round.selected = nullptr;
    PushKeyUp(SDLK_RETURN);
    PushKeyUp(SDLK_SPACE);
    ReleaseAt(20, kStripY);
    ReleaseAt(700, 600 - 100);
    EXPECT_EQ(round.currentPlayer, 0);
    EXPECT_EQ(round.players[0].hand.size(), 2u);
    EXPECT_EQ(round.selected, nullptr);
}

TEST_F(RoundInput, EscapeOpensTheInGameMenuOnlyOnAHumanTurn) {
    MenuRoots menus;
    for (const char* name : {"MENUMAIN", "MENUPLAY", "MENUOPTION", "MENULOAD", "MENUSAVE"}) menus.Add(name, true);
    menus.Add("MENUGAMEOPTION", false);
    view.menus = &menus;
    int music = -1;
    view.musicContext = &music;
    view.playMusic = [](int track, void* context) { *static_cast<int*>(context) = track; };

    GiveHand(round, 0, {{5, 6}});
    round.currentPlayer = 1;
    PushKeyUp(SDLK_ESCAPE);
    UpdateGame(view);
    EXPECT_EQ(round.state, GameState::Game);
    EXPECT_EQ(music, -1);
    EXPECT_TRUE(menus.Visible("MENUMAIN"));

    round.currentPlayer = 0;
    PushKeyUp(SDLK_ESCAPE);
    UpdateGame(view);
    EXPECT_EQ(round.state, GameState::Menu);
    EXPECT_EQ(music, 0);
    for (const char* name : {"MENUMAIN", "MENUPLAY", "MENUOPTION", "MENULOAD", "MENUSAVE"}) {
        EXPECT_FALSE(menus.Visible(name)) << name;
    }
    EXPECT_TRUE(menus.Visible("MENUGAMEOPTION"));
    view.menus = nullptr;
}

TEST_F(RoundInput, ThePickRayMeetsTheBoardUnderThePointerAtTheHeldTilesHeight) {
    GiveHand(round, 0, {{5, 6}});
    // The camera looks down at 60 degrees at the world origin through the
    // screen's centre; that ray is 0.3 above the table 0.3 / tan 60 nearer
    // the eye.
    SDL_WarpMouse(400, 300);
    UpdateGame(view);
    ASSERT_EQ(round.pointerOverBoard, 1);
    EXPECT_NEAR(round.pickPoint.x, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(round.pickPoint.y, 0.3f);
    EXPECT_NEAR(round.pickPoint.z, 0.1732f, 0.05f);
    // Lower on the screen is nearer the eye, which sits on the +z side.
    SDL_WarpMouse(400, 400);
    UpdateGame(view);
    EXPECT_GT(round.pickPoint.z, 1.0f);
    // The hand strip is not the board.
    SDL_WarpMouse(20, kStripY);
    UpdateGame(view);
    EXPECT_EQ(round.pointerOverBoard, 0);
}

// Looking 10 degrees down, the screen's top rows show what lies above the
// horizon: the pointer names no point there, so a release with a tile held
// lays nothing, and picks nothing from the hand either.
TEST_F(RoundInput, ARayAboveTheHorizonNamesNoPointAndLaysNothing) {
    ResetToBoneyard(round);
    GiveHand(round, 0, {{6, 6}, {2, 2}});
    GiveHand(round, 1, {{4, 4}});
    round.firstMove = 1;
    round.selected = FindTile(round, 6, 6);
    round.camera.cameraElevation = 10.0f;
    PlaceCamera(round.camera);
    engine->SetViewMatrix(round.camera.viewMatrix);
    for (int y : {0, 40}) {
        SCOPED_TRACE(y);
        ReleaseAt(30, y);
        EXPECT_EQ(round.pointerOverBoard, 0);
        EXPECT_TRUE(round.board.placed.empty());
        EXPECT_EQ(round.selected, FindTile(round, 6, 6));
        EXPECT_TRUE(sounds.sounds.empty());
    }
}

TEST_F(RoundInput, AHeldTileFollowsThePointerAndIsCheckedThere) {
    GiveHand(round, 0, {{5, 6}});
    round.selected = FindTile(round, 5, 6);
    round.dragAngle = 0.0f;
    SDL_WarpMouse(400, 300);
    UpdateGame(view);
    // The screen's centre shows the world origin, cell (16, 16): the spot
    // beside the 5 of the 2-5, where the 5-6 fits at angle 0.
    EXPECT_EQ(round.dragValid, 1);
    EXPECT_NEAR(round.selected->x, 16.0f, 0.1f);
    EXPECT_NEAR(round.selected->z, 16.0f, 0.1f);
    // Far from every end of value 5.
    SDL_WarpMouse(200, 150);
    UpdateGame(view);
    EXPECT_EQ(round.dragValid, 0);
    round.firstMove = 1;
    UpdateGame(view);
    EXPECT_EQ(round.dragValid, 1) << "the first move is never tested";
}

TEST_F(RoundInput, HeldKeysAndPresetKeysMoveTheCamera) {
    Uint8* keys = SDL_GetKeyState(nullptr);
    keys[SDLK_UP] = 1;
    UpdateGame(view);
    keys[SDLK_UP] = 0;
    EXPECT_FLOAT_EQ(round.camera.cameraDistance, 29.8f);
    PushKeyUp(SDLK_F8);
    UpdateGame(view);
    EXPECT_EQ(round.camera.cameraPreset, 3);
    EXPECT_FLOAT_EQ(round.camera.cameraElevation, 89.0f);
    // The countdown has already run one step of this pass.
    EXPECT_FLOAT_EQ(round.camera.presetNoticeTime, 39.9f);
}

TEST_F(RoundInput, F10SavesAScreenshotUnderTheNextName) {
    GiveHand(round, 0, {{5, 6}});
    std::filesystem::create_directories("captures");
    view.gamePath = ".";
    shown.screenshotCount = 4;
    PushKeyUp(SDLK_F10);
    PushKeyUp(SDLK_F10);
    UpdateGame(view);
    EXPECT_EQ(shown.screenshotCount, 6);
    // The files are written in the background, as the round runs on.
    view.engine->FinishScreenshots();
    EXPECT_TRUE(std::filesystem::exists("captures/screenshot040000.png"));
    EXPECT_TRUE(std::filesystem::exists("captures/screenshot050000.png"));
}

TEST(ScreenshotName, FolderCountAndTheBufferLimit) {
    char name[260];
    ScreenshotPrefix(name, sizeof name, "C:\\games", 3);
    EXPECT_STREQ(name, "C:\\games\\captures\\screenshot03");
    ScreenshotPrefix(name, sizeof name, ".", 123);
    EXPECT_STREQ(name, ".\\captures\\screenshot123");
    const std::string longFolder(300, 'x');
    ScreenshotPrefix(name, sizeof name, longFolder.c_str(), 0);
    EXPECT_EQ(std::strlen(name), 259u);
}

}  // namespace
