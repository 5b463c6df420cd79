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
// the overlay of names, counts, messages, buttons and pointer.
void RenderGame(RoundView& view);

// The frames of the three renders up to the end of the frame, without the
// Present: false when the engine could not begin a frame (nothing drawn).
bool DrawStartRoundFrame(RoundView& view);
bool DrawEndRoundFrame(RoundView& view);
bool DrawGameFrame(RoundView& view);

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
