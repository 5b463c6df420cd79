#pragma once

#include <functional>

#include "RoundLayout.h"
#include "RoundView.h"

class Scene3DS;
struct SceneMaterial;

// Pieces shared by the round's renders.
namespace roundframe {

// The open ends' markers at their fullest: a square whose corners lie within
// the board's match radius (0.35 cells) of its end, sqrt(2) x 0.35 on a side,
// so that whatever the marker's picture, no part of the glow shows where a
// drop would not be taken.
constexpr float kOpenEndMarkerSide = 0.49f;

// At the point of a whole frame of the play state where the open ends'
// markers are drawn: keeps the box they cover, as it is before them, where
// the device can (the view's shownFrame says whether it did).
void KeepUnderMarkers(RoundView& view);

// The background scene's lights as point lights 0..n-1, each switched on.
void SetSceneLights(const RoundView& view);
// World = the scene's matrix; every model drawn.
void DrawScene(const RoundView& view, Scene3DS* scene);
// Holds what the table's and the room's faces cost the rasteriser this
// frame (FaceWork::Cost), through the engine's view, projection and
// viewport, to kMaxFrameFaceCost: the table, each of its models held to an
// equal share of what is left for each time it is drawn (twice with
// reflect), then
// the room. Past the bound the rest of their faces, in that order, are left
// out of the frame (each model's facesShown); the first frame that leaves
// any out writes one line. Returns the faces left out.
long BoundTableAndRoomFill(RoundView& view, bool reflect);
// The table, then the background scene, within the fill bound above. With
// reflect, the table's first material is drawn without depth writes,
// drawMirrored draws the tiles' reflections below it, and the table is
// drawn again translucent over them. The room comes last: the depth the
// table leaves rejects each room pixel it hides before that pixel is
// shaded. Every face of the room lies below the table or beside it, so the
// frame is the one drawn room first.
void DrawTableAndRoom(RoundView& view, bool reflect, const std::function<void()>& drawMirrored);
// Texture modulated by colour, alpha blending, no lighting.
void Begin2D(const RoundView& view);
// A 16 x 16 pointer sprite at (px, py).
void DrawPointer(const RoundView& view, int px, int py);
// The device's Present of the finished frame.
void Present(const RoundView& view);
// A text centred across the screen with its top at y.
void DrawCentred(const RoundView& view, RoundFont font, TextId id, int y);
// The layout of the view's screen with its fonts' line heights.
RoundLayout LayoutOf(const RoundView& view);

}  // namespace roundframe
