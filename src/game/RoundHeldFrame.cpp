// The play state's frame held on screen: while nothing in the round's scene
// changes, the frame shown stays, and only the open ends' markers are drawn
// again as they pulse, in the box they cover, or nothing at all.
#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RoundFrame.h"
#include "RoundRules.h"
#include "RoundScreens.h"

using namespace roundframe;

namespace {

// FNV-1a over the bytes of each value added.
struct Digest {
    std::uint64_t value = 14695981039346656037ull;

    template <class T> void Add(const T& item) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &item, sizeof(T));
        for (unsigned char byte : bytes) {
            value ^= byte;
            value *= 1099511628211ull;
        }
    }
    // A tile by its identity and pips. Where a tile in a hand, the held one
    // or the computer's lies is the frame's own doing (each render poses
    // them), so only the laid tiles add where they lie.
    void AddTile(const Domino* tile) {
        Add(tile);
        if (!tile) return;
        Add(tile->a);
        Add(tile->b);
        Add(tile->state);
    }
    void AddLaidTile(const Domino* tile) {
        AddTile(tile);
        if (!tile) return;
        Add(tile->x);
        Add(tile->z);
        Add(tile->angle);
    }
};

// Pixels beyond a marker's projected square that its filtered edge may
// still touch.
constexpr LONG kMarkerMargin = 2;

// The markers are drawn again 16 times a second: even at 1280x1024 their
// edges move about a pixel from one to the next (a side grows from
// 0.245 to 0.49 cells in 0.85 s), and each costs the rasteriser's wake-up.
constexpr Uint32 kMarkersRedrawMs = 62;

// The next redraw of the markers is due a period after the last one was,
// so that passes a refresh apart keep the rate on average; one that came
// more than a period late starts the count again.
Uint32 NextMarkersDue(Uint32 last) {
    const Uint32 now = SDL_GetTicks();
    const Uint32 late = now - last - kMarkersRedrawMs;
    return late < kMarkersRedrawMs ? now - late : now;
}

// A pixel that no screen reaches: a box of it stands for "no box".
constexpr float kFar = 1.0e9f;

}  // namespace

std::uint64_t GameSceneDigest(const RoundView& view, int px, int py) {
    const RoundState& round = *view.round;
    Digest digest;
    digest.Add(view.Width());
    digest.Add(view.Height());
    digest.Add(view.Reflect());
    digest.Add(view.Shadow());
    digest.Add(view.Mode());
    digest.Add(view.lineIds);
    digest.Add(view.nameIds);
    digest.Add(view.smallFont);
    digest.Add(view.bigFont);
    digest.Add(px);
    digest.Add(py);
    digest.Add(round.state);
    digest.Add(round.currentPlayer);
    for (const PlayerRecord& player : round.players) {
        digest.Add(player.type);
        digest.Add(player.hand.size());
        for (const Domino* tile : player.hand) digest.AddTile(tile);
    }
    digest.Add(round.boneyard.size());
    digest.Add(round.board.placed.size());
    for (const Domino* tile : round.board.placed) digest.AddLaidTile(tile);
    digest.Add(round.board.openEnds.size());
    for (const OpenEnd& end : round.board.openEnds) {
        digest.Add(end.x);
        digest.Add(end.z);
    }
    digest.AddTile(round.selected);
    digest.Add(round.pointerOverBoard);
    digest.Add(round.dragAngle);
    digest.Add(round.dragX);
    digest.Add(round.dragZ);
    digest.Add(round.dragValid);
    digest.Add(DrawPassOpen(round));
    digest.Add(round.camera.viewMatrix);
    digest.Add(round.camera.presetNoticeTime != 0.0f);
    digest.Add(round.camera.cameraPreset);
    digest.Add(round.cpuDecided);
    digest.Add(round.cpuresult);
    digest.Add(round.cpuDelay);
    digest.Add(round.cpuMove.domino);
    digest.Add(round.cpuMove.x);
    digest.Add(round.cpuMove.z);
    digest.Add(round.cpuMove.angle);
    return digest.value;
}

bool OpenEndsBox(const RoundView& view, RECT* box) {
    const Engine3D& engine = *view.engine;
    const Board& board = view.round->board;
    const float* projection = engine.projectionMatrix.m;
    const float half = kOpenEndMarkerSide * 0.5f;
    float left = kFar, top = kFar, right = -kFar, bottom = -kFar;
    for (const OpenEnd& end : board.openEnds) {
        for (int corner = 0; corner < 4; ++corner) {
            const Vector3 world{end.x - board.width * 0.5f + (corner & 1 ? half : -half), Board::kHeldHeight,
                                end.z - board.height * 0.5f + (corner & 2 ? half : -half)};
            const Vector3 seen = TransformPoint(world, view.round->camera.viewMatrix);
            // A corner at or behind the near plane is drawn cut or not at
            // all: its box is not known from its corners.
            if (!(seen.z > engine.nearPlane)) return false;
            // The device's view has y reversed (Engine3D::SetViewMatrix).
            const float x = 0.5f * view.Width() * (1.0f + projection[0] * seen.x / seen.z);
            const float y = 0.5f * view.Height() * (1.0f + projection[5] * seen.y / seen.z);
            if (!std::isfinite(x) || !std::isfinite(y)) return false;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (left > right) {
        *box = {0, 0, 0, 0};
        return true;
    }
    const auto clampTo = [](float value, int limit) {
        return static_cast<LONG>(std::clamp(value, 0.0f, static_cast<float>(limit)));
    };
    *box = {std::max(LONG{0}, clampTo(std::floor(left), view.Width()) - kMarkerMargin),
            std::max(LONG{0}, clampTo(std::floor(top), view.Height()) - kMarkerMargin),
            std::min(static_cast<LONG>(view.Width()), clampTo(std::ceil(right), view.Width()) + kMarkerMargin),
            std::min(static_cast<LONG>(view.Height()), clampTo(std::ceil(bottom), view.Height()) + kMarkerMargin)};
    return true;
}

namespace {

enum class Redraw { Nothing, Markers, Whole };

Redraw RedrawNeeded(const RoundView& view) {
    if (!view.engine) return Redraw::Whole;
    const RoundView::ShownFrame& shown = view.shownFrame;
    int px = 0, py = 0;
    SDL_GetMouseState(&px, &py);
    if (!shown.valid || view.eventsThisPass != 0 || shown.frame != view.engine->framesBegun ||
        shown.scene != GameSceneDigest(view, px, py))
        return Redraw::Whole;
    if (!view.round->HumanTurn() || view.round->board.openEnds.empty()) return Redraw::Nothing;
    if (view.round->markerPulse == shown.markerPulse) return Redraw::Nothing;
    if (SDL_GetTicks() - shown.drawnAt < kMarkersRedrawMs) return Redraw::Nothing;
    if (!view.partsPresented) return Redraw::Whole;
    // The first pulse of a scene come to rest is drawn whole, keeping the
    // box under the markers for the pulses after it.
    return shown.underMarkersKept || !view.keepsBoxes ? Redraw::Markers : Redraw::Whole;
}

void Remember(RoundView& view, std::uint64_t scene) {
    RoundView::ShownFrame& shown = view.shownFrame;
    shown.valid = true;
    shown.frame = view.engine->framesBegun;
    shown.scene = scene;
    shown.markerPulse = view.round->markerPulse;
    shown.drawnAt = SDL_GetTicks();
    view.eventsThisPass = 0;
}

// The frame drawn again in the markers' box alone and that box presented:
// from the markers on over the box kept under them where the device keeps
// it, else whole but for the box's limit. False when it could not be (the
// caller draws the frame whole).
bool RedrawMarkers(RoundView& view) {
    Engine3D& engine = *view.engine;
    RoundView::ShownFrame& shown = view.shownFrame;
    RECT box;
    if (shown.underMarkersKept) {
        box = shown.markersBox;
    } else if (!OpenEndsBox(view, &box)) {
        return false;
    }
    if (box.left >= box.right || box.top >= box.bottom) return true;
    engine.LimitFrameTo(&box);
    const bool fromMarkers = shown.underMarkersKept && engine.HoldDrawing(true);
    bool drawn = DrawGameFramePart(view, fromMarkers ? GameFramePart::FromMarkers : GameFramePart::Whole);
    engine.HoldDrawing(false);
    // A box that could not be put back leaves the frame to be drawn whole.
    if (fromMarkers && !shown.underMarkersKept) drawn = false;
    const bool presented = drawn && engine.PresentFrame();
    engine.LimitFrameTo(nullptr);
    if (drawn && !presented) view.partsPresented = false;
    return presented;
}

}  // namespace

void roundframe::KeepUnderMarkers(RoundView& view) {
    RoundView::ShownFrame& shown = view.shownFrame;
    shown.underMarkersKept = false;
    if (!view.partsPresented || !OpenEndsBox(view, &shown.markersBox)) return;
    const RECT& box = shown.markersBox;
    if (box.left < box.right && box.top < box.bottom) {
        shown.underMarkersKept = view.engine->KeepBox(box);
        if (!shown.underMarkersKept) view.keepsBoxes = false;
    }
}

// The box under the markers is kept only in a frame whose scene is the one
// on screen, come to rest: while the scene moves the copy, which splits the
// rasteriser's frame in two, would be made for nothing.
void RenderGame(RoundView& view) {
    int px = 0, py = 0;
    SDL_GetMouseState(&px, &py);
    const bool atRest = view.shownFrame.valid && view.keepsBoxes &&
                        view.shownFrame.frame == (view.engine ? view.engine->framesBegun : 0) &&
                        view.shownFrame.scene == (view.engine ? GameSceneDigest(view, px, py) : 0);
    view.shownFrame.valid = false;
    view.shownFrame.underMarkersKept = false;
    if (!DrawGameFramePart(view, atRest ? GameFramePart::KeepUnderMarkers : GameFramePart::Whole)) return;
    Present(view);
    Remember(view, GameSceneDigest(view, px, py));
}

int AdvanceGameFrame(RoundView& view) {
    RoundState& round = *view.round;
    if (round.HumanTurn()) round.markerPulse += round.frameStep * 1.5f;
    return RedrawNeeded(view) != Redraw::Nothing ? 1 : 0;
}

void RenderGameChanges(RoundView& view) {
    switch (RedrawNeeded(view)) {
    case Redraw::Nothing:
        return;
    case Redraw::Markers:
        if (RedrawMarkers(view)) {
            view.shownFrame.frame = view.engine->framesBegun;
            view.shownFrame.markerPulse = view.round->markerPulse;
            view.shownFrame.drawnAt = NextMarkersDue(view.shownFrame.drawnAt);
            return;
        }
        break;
    case Redraw::Whole:
        break;
    }
    RenderGame(view);
}
