// A camera gesture ends as no click, with the X server's own keys and
// buttons through SDL's queue: the left Ctrl held at a left-button press
// orbits the camera as the pointer moves, and its release lays, picks, draws
// and passes nothing, whether Ctrl is let go in the pump that brings the
// button's release (before it or after it) or a pass earlier; the same for a
// right-button zoom, which turns no held tile. A plain click at the same
// pixel does each. SDL's key state runs ahead of its queue: it has Ctrl up
// for every event it pumped with the key's release, handled or not.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "RoundGlRig.h"
#include "RoundInput.h"
#include "RoundLayout.h"
#include "RoundRules.h"

namespace {

// Where a target is clicked.
enum class Spot { ScreenMiddle, FirstHandTile, DrawButton, PassButton };

// What a click at a pixel does on a fresh round whose board holds the 2-5:
// the hand dealt, the pixel, the button, and whether the click did it.
struct ClickTarget {
    const char* what;
    Spot spot;
    Uint8 button;
    void (*setUp)(RoundState& round);
    bool (*acted)(RoundState& round);
};

// A hand of 5-6, which fits beside the 5; or, for the pass and draw
// buttons, two tiles that fit nowhere.
const ClickTarget kTargets[] = {
    {"lay the held tile", Spot::ScreenMiddle, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
         round.selected = FindTile(round, 5, 6);
     },
     [](RoundState& round) { return round.board.placed.size() == 2; }},
    {"pick a hand tile", Spot::FirstHandTile, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
     },
     [](RoundState& round) { return round.selected == FindTile(round, 5, 6); }},
    {"draw", Spot::DrawButton, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{0, 0}, {1, 1}});
     },
     [](RoundState& round) { return round.players[0].hand.size() == 3; }},
    {"pass", Spot::PassButton, SDL_BUTTON_LEFT,
     [](RoundState& round) {
         GiveHand(round, 0, {{0, 0}, {1, 1}});
     },
     [](RoundState& round) { return round.currentPlayer == 1; }},
    {"turn the held angle", Spot::ScreenMiddle, SDL_BUTTON_RIGHT,
     [](RoundState& round) {
         GiveHand(round, 0, {{5, 6}});
     },
     [](RoundState& round) { return round.dragAngle == 90.0f; }},
};

// How the button's release and the left Ctrl's come.
enum class Ending {
    CtrlThenButton,  // Ctrl let go just before the button, one pass takes both
    ButtonThenCtrl,  // the button let go just before Ctrl, one pass takes both
    CtrlFirst,       // Ctrl let go and handled a pass before the button
    PlainClick,      // no Ctrl at all
};

struct EndingCase {
    const char* what;
    Ending ending;
};

const EndingCase kEndings[] = {
    {"Ctrl let go just before the button", Ending::CtrlThenButton},
    {"Ctrl let go just after the button", Ending::ButtonThenCtrl},
    {"Ctrl let go a pass before the button", Ending::CtrlFirst},
    {"a plain click", Ending::PlainClick},
};

class CameraGesture : public RoundGlRig {
protected:
    static void SetUpTestSuite() { StartVideoAt("0,0"); }

    void SetUp() override {
        ASSERT_TRUE(pointer.Ready());
        ASSERT_NO_FATAL_FAILURE(OpenRound("CameraGesture", "camera_gesture"));
        shown.shadow = 0;
    }

    // The pixel of a spot on this window.
    void SpotPixel(Spot spot, int* x, int* y) {
        const PlayLayout layout(width, height);
        *x = layout.buttonX + layout.buttonWidth / 2;
        switch (spot) {
        case Spot::ScreenMiddle:
            // It shows the world's origin, beside the 5.
            *x = width / 2;
            *y = height / 2;
            break;
        case Spot::FirstHandTile:
            HandTilePixel(0, x, y);
            break;
        case Spot::DrawButton:
            *y = layout.drawY + layout.buttonHeight / 2;
            break;
        case Spot::PassButton:
            *y = layout.passY + layout.buttonHeight / 2;
            break;
        }
    }

    // Waits until SDL's queue holds an event of the mask's kinds (its
    // events pumped), up to the case's deadline.
    static bool Queued(Uint32 mask) {
        return owntemp::WaitUntil(
            [mask] {
                SDL_PumpEvents();
                SDL_Event event;
                return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, mask) == 1;
            },
            std::chrono::milliseconds(5));
    }

    // One pass of the round, and the view its frame leaves on the engine
    // for the next pass's pick ray.
    void Pass() {
        UpdateGame(view);
        engine.SetViewMatrix(round.camera.viewMatrix);
    }

    // The pointer on (x, y) until SDL has it there; its motion stays queued
    // for the pass.
    bool PointerTo(int x, int y) {
        return pointer.MoveToUntilSeen(x, y, [&] { return SdlPointerAt(x, y); });
    }
};

TEST_F(CameraGesture, AnOrbitOrZoomEndsAsNoClickWheneverCtrlIsLetGo) {
    for (const ClickTarget& target : kTargets) {
        for (const EndingCase& c : kEndings) {
            SCOPED_TRACE(testing::Message() << target.what << ", " << c.what);
            ResetToBoneyard(round);
            LayOnBoard(round, 2, 5, 15, 15, 0);
            GiveHand(round, 1, {{4, 4}});
            round.state = GameState::Game;
            round.firstMove = 0;
            round.currentPlayer = 0;
            round.selected = nullptr;
            round.dragAngle = 0.0f;
            round.camera.cameraPreset = 2;
            ApplyCameraPreset(round.camera);
            target.setUp(round);
            SoundLog sounds;
            sounds.Attach(round);
            int x = 0, y = 0;
            SpotPixel(target.spot, &x, &y);
            // The frame leaves the camera's transforms on the device.
            DrawAndRead(std::string("before_") + std::to_string(&target - kTargets) + "_" +
                        std::to_string(&c - kEndings));
            ASSERT_TRUE(RealMoveTo(x, y));
            EnterPlayInput(round);
            Pass();

            const bool gesture = c.ending != Ending::PlainClick;
            const unsigned button = target.button == SDL_BUTTON_LEFT ? 1 : 3;
            if (gesture) pointer.Key(RealPointer::kControlLeft, true);
            pointer.Button(button, true);
            ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_MOUSEBUTTONDOWN)));
            Pass();
            if (gesture) {
                // 20 pixels down and back: the orbit lowers the camera by 4
                // degrees, the zoom takes it 1 unit away, and back again.
                ASSERT_TRUE(PointerTo(x, y + 20));
                Pass();
                if (target.button == SDL_BUTTON_LEFT) {
                    EXPECT_FLOAT_EQ(round.camera.cameraElevation, 56.0f) << "the drag orbits";
                } else {
                    EXPECT_FLOAT_EQ(round.camera.cameraDistance, 31.0f) << "the drag zooms";
                }
                ASSERT_TRUE(PointerTo(x, y));
                Pass();
                EXPECT_FLOAT_EQ(round.camera.cameraElevation, 60.0f);
                EXPECT_FLOAT_EQ(round.camera.cameraDistance, 30.0f);
            }
            switch (c.ending) {
            case Ending::CtrlThenButton:
                pointer.Key(RealPointer::kControlLeft, false);
                pointer.Button(button, false);
                ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_MOUSEBUTTONUP)));
                break;
            case Ending::ButtonThenCtrl:
                pointer.Button(button, false);
                pointer.Key(RealPointer::kControlLeft, false);
                ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_KEYUP)));
                break;
            case Ending::CtrlFirst:
                pointer.Key(RealPointer::kControlLeft, false);
                ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_KEYUP)));
                Pass();
                pointer.Button(button, false);
                ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_MOUSEBUTTONUP)));
                break;
            case Ending::PlainClick:
                pointer.Button(button, false);
                ASSERT_TRUE(Queued(SDL_EVENTMASK(SDL_MOUSEBUTTONUP)));
                break;
            }
            Pass();
            EXPECT_EQ(target.acted(round), !gesture);
            if (gesture) {
                EXPECT_TRUE(sounds.sounds.empty()) << "not even a refusal";
            }
            EXPECT_EQ(round.camera.orbitDrag + round.camera.zoomDrag, 0);
        }
    }
}

}  // namespace
