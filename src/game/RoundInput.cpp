// The play state's update: SDL's keyboard, pointer and event queue turned
// into camera moves and the human's moves, then the computer's turn and the
// end of the round.
#include "RoundInput.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "CpuPlayer.h"
#include "FrameTimer.h"
#include "MenuManager.h"
#include "RoundCamera.h"
#include "RoundRules.h"

namespace {

int HandSize(RoundState& round) {
    PlayerRecord* player = round.Current();
    return player ? static_cast<int>(player->hand.size()) : 0;
}

void SaveScreenshot(RoundView& view) {
    char prefix[260];
    ScreenshotPrefix(prefix, sizeof prefix, view.gamePath, view.TakeScreenshotNumber());
    if (view.engine) view.engine->QueueScreenshot(prefix);
}

void OpenInGameMenu(RoundView& view, int px, int py) {
    RoundState& round = *view.round;
    if (!round.HumanTurn()) return;
    round.state = GameState::Menu;
    view.PlayMusic(0);
    view.SetMenuVisible("MENUMAIN", false);
    view.SetMenuVisible("MENUPLAY", false);
    view.SetMenuVisible("MENUOPTION", false);
    view.SetMenuVisible("MENUGAMEOPTION", true);
    view.SetMenuVisible("MENULOAD", false);
    view.SetMenuVisible("MENUSAVE", false);
    if (view.menus) view.menus->MouseMove(px, py);
}

void KeyReleased(RoundView& view, SDLKey key, int px, int py) {
    RoundState& round = *view.round;
    switch (key) {
    case SDLK_F5:
        CameraPresetKey(round.camera, 0);
        break;
    case SDLK_F6:
        CameraPresetKey(round.camera, 1);
        break;
    case SDLK_F7:
        CameraPresetKey(round.camera, 2);
        break;
    case SDLK_F8:
        CameraPresetKey(round.camera, 3);
        break;
    case SDLK_F10:
        SaveScreenshot(view);
        break;
    case SDLK_RETURN:
        DrawAction(round);
        break;
    case SDLK_SPACE:
        PassAction(round);
        break;
    case SDLK_ESCAPE:
        OpenInGameMenu(view, px, py);
        break;
    default:
        break;
    }
}

void ButtonReleased(RoundView& view, int button, int px, int py) {
    RoundState& round = *view.round;
    // The end of a camera gesture is no click, whatever keys are held now.
    if (CameraButtonReleased(round.camera, button)) return;
    if (button == CameraButtonRight) {
        TurnDragAngle(round);
        return;
    }
    if (button != CameraButtonLeft) return;
    const PlayLayout layout(view.Width(), view.Height());
    if (OverBoardArea(view, px, py)) {
        // Where the ray meets no point of the board, nothing is laid.
        if (round.pointerOverBoard && round.selected) LayPickedTile(round, PickCellX(round), PickCellZ(round));
        return;
    }
    if (round.firstMove == 0 && px < layout.rightColumn) {
        // The tile drawn under the pointer; the felt around the tiles names none.
        PickFromHand(round, HandTileAt(view, px, py));
        return;
    }
    if (DrawPassOpen(round)) {
        if (layout.InPassBand(py)) {
            PassAction(round);
        } else if (layout.InDrawBand(py)) {
            DrawAction(round);
        }
    }
}

}  // namespace

// The board is drawn with cell (width / 2, height / 2) at the world origin;
// the pointer names the cell drawn under it, so a release on an open end's
// marker lays the held tile on that end.
float PickCellX(const RoundState& round) {
    return static_cast<float>(static_cast<double>(round.pickPoint.x) + round.board.width * 0.5);
}

float PickCellZ(const RoundState& round) {
    return static_cast<float>(static_cast<double>(round.pickPoint.z) + round.board.height * 0.5);
}

void ScreenshotPrefix(char* out, std::size_t size, const char* gamePath, int count) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s\\captures\\screenshot%02d", gamePath ? gamePath : "", count);
}

Matrix HandView() {
    Matrix below;
    below.LookAt(0.0f, kHandEyeY, kHandEyeZ, 0.0f, -kHandEyeY, -kHandEyeZ, 0.0f);
    return below;
}

namespace {

// The block hand tile i is drawn as, in world units: posed at angle 90, its
// first half on cell (kHandFirstX + kHandStepX i, kHandCellZ) and its second
// half one cell further along +z, from the table up to the tile's thickness.
struct HandBlock {
    Vector3 low, high;
};

HandBlock HandTileBlock(const Board& board, int i) {
    const float x = static_cast<float>(kHandFirstX + kHandStepX * i) - board.width * 0.5f;
    const float z = kHandCellZ - board.height * 0.5f;
    return {{x - 0.5f, 0.0f, z - 0.5f}, {x + 0.5f, Board::kTileThickness, z + 1.5f}};
}

// The pixel column where a point seen through the hand's camera is drawn
// (the engine's focal length and aspect, as its projection has them), or
// false when it lies behind the camera.
bool HandColumn(const RoundView& view, const Vector3& world, double* column) {
    const Vector3 seen = TransformPoint(world, HandView());
    if (!(seen.z > 0.0f)) return false;
    const Engine3D& engine = *view.engine;
    *column = 0.5 * view.Width() + static_cast<double>(engine.focal) * seen.x / (engine.aspectFactor * seen.z);
    return true;
}

// True when the ray from the hand's camera through pixel (px, py) meets the
// block: the pixel shows that tile. The camera's axes have y downwards on
// the screen, as the rows of HandTopRow.
bool RayMeetsBlock(const RoundView& view, int px, int py, const HandBlock& block) {
    const Engine3D& engine = *view.engine;
    if (!(engine.focal > 0.0f)) return false;
    // The ray in the camera's own axes at depth 1, then in the world's.
    const Vector3 onRay{static_cast<float>((px - 0.5 * view.Width()) * engine.aspectFactor / engine.focal),
                        static_cast<float>((py - 0.5 * view.Height()) / engine.focal), 1.0f};
    Matrix toWorld;
    toWorld.Inverse(HandView());
    const Vector3 eye = TransformPoint(Vector3{}, toWorld);
    const Vector3 direction = TransformPoint(onRay, toWorld) - eye;
    // The slabs of the block along each axis: the ray is inside all three
    // over one stretch of its length, or the pixel shows no part of it.
    const float origin[3] = {eye.x, eye.y, eye.z};
    const float step[3] = {direction.x, direction.y, direction.z};
    const float low[3] = {block.low.x, block.low.y, block.low.z};
    const float high[3] = {block.high.x, block.high.y, block.high.z};
    float enter = 0.0f, leave = 1.0e30f;
    for (int axis = 0; axis < 3; ++axis) {
        if (step[axis] == 0.0f) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis]) return false;
            continue;
        }
        float near = (low[axis] - origin[axis]) / step[axis];
        float far = (high[axis] - origin[axis]) / step[axis];
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
    }
    return enter <= leave;
}

}  // namespace

int HandTopRow(const RoundView& view) {
    const int h = view.Height();
    const int strip = static_cast<int>(std::ceil(0.8 * h));
    if (!view.engine) return strip;
    // A tile's first half is centred on its cell, so its outer edge lies half
    // a cell nearer the top of the screen.
    const float edgeZ = kHandCellZ - 0.5f - view.round->board.height * 0.5f;
    const Vector3 edge = TransformPoint(Vector3{0.0f, 0.0f, edgeZ}, HandView());
    if (!(edge.z > 0.0f)) return strip;
    // The engine gives the device the view with its y axis reversed
    // (Engine3D::SetViewMatrix), so a positive y here lies below the centre.
    const double row = 0.5 * h + static_cast<double>(view.engine->focal) * edge.y / edge.z;
    // Never above the strip, never below the screen.
    if (!(row > strip)) return strip;
    if (row > h) return h;
    return static_cast<int>(row);
}

int HandEnd(const RoundView& view, int n) {
    if (n <= 0 || !view.engine) return 0;
    // The last tile's right edge as drawn: the rightmost of its block's
    // corners on the screen (its top face or its base, by the side of the
    // screen it lies on).
    const HandBlock block = HandTileBlock(view.round->board, n - 1);
    double right = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 point{corner & 1 ? block.high.x : block.low.x, corner & 2 ? block.high.y : block.low.y,
                            corner & 4 ? block.high.z : block.low.z};
        double column = 0.0;
        if (HandColumn(view, point, &column)) right = std::max(right, column);
    }
    if (!(right < view.Width())) return view.Width();
    return static_cast<int>(std::floor(right)) + 1;
}

int HandTileAt(const RoundView& view, int px, int py) {
    if (!view.engine) return -1;
    const int n = HandSize(*view.round);
    for (int i = 0; i < n; ++i) {
        if (RayMeetsBlock(view, px, py, HandTileBlock(view.round->board, i))) return i;
    }
    return -1;
}

bool OverBoardArea(const RoundView& view, int px, int py) {
    RoundState& round = *view.round;
    const PlayLayout layout(view.Width(), view.Height());
    // The buttons take the right column of the strip.
    if (DrawPassOpen(round) && px >= layout.rightColumn && layout.InStrip(py)) return false;
    // Above the hand's tiles the board shows, in the strip too, and right of
    // the last one.
    return py < HandTopRow(view) || px >= HandEnd(view, HandSize(round));
}

void UpdatePointer(RoundView& view, int px, int py) {
    RoundState& round = *view.round;
    round.pointerOverBoard = 0;
    if (!OverBoardArea(view, px, py) || !view.engine) return;

    const Vector3 eye = round.camera.cameraEye;
    Vector3 onRay;
    view.engine->ScreenToWorldRay(&onRay, static_cast<float>(px), static_cast<float>(py));
    Vector3 direction = onRay - eye;
    direction.Normalize();
    // The ray must come down to the held tiles' height in front of the eye:
    // one that rises, runs level or starts below it (above the horizon, or
    // a camera lower than a held tile) names no point of the board.
    const float height = Board::kHeldHeight;
    if (!(direction.y < 0.0f) || !(eye.y > height)) return;
    const float t = (height - eye.y) / direction.y;
    const float x = eye.x + direction.x * t;
    const float z = eye.z + direction.z * t;
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    round.pointerOverBoard = 1;
    round.pickPoint.Set(x, height, z);

    if (Domino* tile = round.selected) {
        tile->angle = round.dragAngle;
        round.dragX = PickCellX(round);
        round.dragZ = PickCellZ(round);
        if (round.firstMove == 1) {
            round.dragValid = round.board.HoldsTile(tile, round.dragX, round.dragZ);
        } else {
            round.dragValid =
                FitUnderPointer(round.board, tile, round.dragX, round.dragZ, &round.dragX, &round.dragZ) != 0 ? 1 : 0;
        }
    }
}

void EnterPlayInput(RoundState& round) {
    RoundCamera& camera = round.camera;
    camera.leftCtrl = (SDL_GetModState() & KMOD_LCTRL) != 0 ? 1 : 0;
    // A button let go while another state had the queue drags no more. Its
    // gesture stays decided: SDL's button state, like its key state, may
    // already have a release that is still queued for the play pass, which
    // then ends the gesture as no click; the button's next press decides
    // afresh.
    const Uint8 buttons = SDL_GetMouseState(nullptr, nullptr);
    if ((buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) == 0) camera.orbitDrag = 0;
    if ((buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) == 0) camera.zoomDrag = 0;
}

int UpdateGame(RoundView& view) {
    RoundState& round = *view.round;
    FrameTimer::Update();
    BeginRoundPass(round, FrameTimer::step);

    const Uint8* keys = SDL_GetKeyState(nullptr);
    int dx = 0, dy = 0;
    SDL_GetRelativeMouseState(&dx, &dy);
    int px = 0, py = 0;
    SDL_GetMouseState(&px, &py);

    UpdatePointer(view, px, py);

    CameraHeldKeys(round.camera, keys[SDLK_UP] || keys[SDLK_KP8], keys[SDLK_DOWN] || keys[SDLK_KP2],
                   keys[SDLK_LEFT] || keys[SDLK_KP4], keys[SDLK_RIGHT] || keys[SDLK_KP6]);

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        ++view.eventsThisPass;
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_LCTRL) round.camera.leftCtrl = 1;
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_LCTRL) round.camera.leftCtrl = 0;
            KeyReleased(view, event.key.keysym.sym, px, py);
            break;
        case SDL_MOUSEBUTTONDOWN:
            CameraButtonPressed(round.camera, event.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            ButtonReleased(view, event.button.button, px, py);
            break;
        default:
            break;
        }
    }

    EndCameraPass(round.camera, dx, dy, round.frameStep);

    if (round.ComputerTurn()) CpuTurnStep(round);
    EndRoundPass(round);
    return 1;
}
