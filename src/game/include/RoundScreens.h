#pragma once

#include "RoundView.h"

// The round's screens, each a state of the state loop with an update (which
// advances the frame timer, drains SDL's event queue and returns 1: draw this
// pass) and a render that draws and presents one whole frame.

// Start of a round: the table under a slow orbit and who starts; any key or
// button release starts play at the current camera preset.
int UpdateStartRound(RoundView& view);
void RenderStartRound(RoundView& view);

// End of a round: the final board under a faster orbit, the result and,
// after a blocked round, both hands face up; any release returns to the
// main menu.
int UpdateEndRound(RoundView& view);
void RenderEndRound(RoundView& view);

// A round in play: the scene, the tiles with their reflection and shadows,
// the dragged and the computer's tile, the markers, the hand to play and
// the overlay of names, counts, messages, buttons and pointer, drawn and
// presented whole; the view remembers it as the frame on screen.
void RenderGame(RoundView& view);

// The play state's pass after its update: the open ends' pulse runs on in
// the human's turn. Returns 1 when the pass has something to draw: the
// scene changed since the frame on screen (or an event came, or another
// frame was drawn since), or only the markers' pulse moved; 0 when the
// frame on screen is what the pass would draw.
int AdvanceGameFrame(RoundView& view);
// Draws what changed since the frame on screen: the whole frame, or, when
// only the markers' pulse moved, the frame again in the markers' box alone,
// that box presented and the rest of the screen left as it is (the whole
// frame where the device cannot present a part); nothing when nothing
// changed.
void RenderGameChanges(RoundView& view);
// A digest of everything the play state's frame shows but the markers'
// pulse: the screen, the settings and texts it draws with, the pointer at
// (px, py), the tiles where they lie and are held, the open ends, the
// turn, the buttons, the camera and its notice, the computer's move.
std::uint64_t GameSceneDigest(const RoundView& view, int px, int py);
// The box of the screen the open ends' markers cover at their fullest
// (empty without open ends), with a margin for their filtered edges; false
// when a marker reaches the camera's near plane, where its box is unknown.
bool OpenEndsBox(const RoundView& view, RECT* box);

// The frames of the three renders up to the end of the frame, without the
// Present: false when the engine could not begin a frame (nothing drawn).
bool DrawStartRoundFrame(RoundView& view);
bool DrawEndRoundFrame(RoundView& view);
bool DrawGameFrame(RoundView& view);
// The play state's frame drawn in part: the whole of it, keeping the box
// of the open ends' markers as it is before they are drawn (where the
// device can), or again from that point, the kept box put back first, its
// draws before it held (Engine3D::HoldDrawing).
enum class GameFramePart { Whole, KeepUnderMarkers, FromMarkers };
bool DrawGameFramePart(RoundView& view, GameFramePart part);

// n in decimal with its top left at (x, y), digit by digit in the small
// font; NumberWidth is the width it takes.
void DrawNumber(const RoundView& view, int x, int y, int n);
int NumberWidth(const RoundView& view, int n);

// The camera straight above the table through which the end screen of a
// blocked round shows both hands.
Matrix BlockedHandsView();

// The start and end screens' orbit: elevation 30, the azimuth advanced by
// the frame step x k, the distance swinging between 22 and 38.
void OrbitScreenCamera(RoundState& round, double k);
