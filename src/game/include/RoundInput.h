#pragma once

#include <cstddef>

#include "RoundView.h"

// The play screen's layout in pixels for a screen w pixels wide (integer
// arithmetic): the bottom strip, and the right column holding the pass and
// draw buttons. The hand's tiles take the pointer where they are drawn
// (HandTileAt). The buttons are the 800 x 600 layout's scaled by w / 800 as
// the fonts are, 40 high there so that a label of the big font fits inside:
// the draw button 32 above the bottom, the pass button 8 above it.
struct PlayLayout {
    explicit PlayLayout(int w, int h)
        : rightColumn(w - w * 130 / 800), height(h), buttonX(w - w * 128 / 800), buttonWidth(w * 120 / 800),
          buttonHeight(w * 40 / 800), drawY(h - w * 32 / 800 - buttonHeight),
          passY(drawY - w * 8 / 800 - buttonHeight) {}

    // The strip of the hand: rows from 0.8 x h down.
    bool InStrip(int py) const { return !(py < 0.8 * height); }
    bool InPassBand(int py) const { return passY < py && py < passY + buttonHeight; }
    bool InDrawBand(int py) const { return drawY < py && py < drawY + buttonHeight; }

    int rightColumn;
    int height;
    int buttonX, buttonWidth, buttonHeight;
    int drawY, passY;  // the buttons' top rows
};

// The hand as the round draws it along the bottom of the screen: each tile
// posed at cell z kHandCellZ with angle 90 (its first half nearest the top of
// the screen) and x = kHandFirstX + kHandStepX i, seen through a fixed camera
// above the table.
constexpr float kHandCellZ = 21.5f;
constexpr double kHandFirstX = 7.0;
constexpr double kHandStepX = 1.5;
constexpr float kHandEyeY = 20.0f;
constexpr float kHandEyeZ = 0.1f;

// The hand's camera: from (0, kHandEyeY, kHandEyeZ) straight at the table.
Matrix HandView();

// The first pixel row of the hand's tiles as drawn: the row where their edge
// nearest the top of the screen meets the table, through the hand's camera
// and the engine's focal length. The hand takes the pointer only from there
// down; the board shows, and takes the pointer, above it.
int HandTopRow(const RoundView& view);

// The first pixel column right of the last of n hand tiles as drawn through
// the hand's camera; 0 for no tile.
int HandEnd(const RoundView& view, int n);

// The position in the current player's hand of the tile drawn at pixel
// (px, py): the one whose block the ray from the hand's camera through the
// pixel meets. -1 on the felt around and between the tiles.
int HandTileAt(const RoundView& view, int px, int py);

// Whether the board takes the pointer at pixel (px, py): above the hand's
// tiles (HandTopRow) or right of them (HandEnd), except on the pass and
// draw buttons while they are offered.
bool OverBoardArea(const RoundView& view, int px, int py);

// Where play begins (from the start screen, or back from the in-game menu):
// the left Ctrl as SDL holds it then, which the key events of the play
// passes follow from there on, and no drag for a button no longer held.
void EnterPlayInput(RoundState& round);

// One pass of the play state: the frame step, the playable counts, the
// pointer over the board, the camera, the human's input from SDL's queue
// (acting only on a human turn), the computer's turn and the end of the
// round. Key and button events are taken in the order they came: a button
// pressed while the left Ctrl is held is a camera gesture to its release,
// one pressed without it a click. Returns 1: the pass is drawn.
int UpdateGame(RoundView& view);

// Where the pointer is this pass (pixel px, py): over the board area, the
// point under it at the held tiles' height (Board::kHeldHeight) through the
// engine's pick ray, and whether the picked tile fits there. A ray that does
// not come down to that height in front of the camera names no point.
void UpdatePointer(RoundView& view, int px, int py);

// The screenshot name before the engine's number: "%s\\captures\\screenshot%02d"
// from the settings folder and the count, cut to the buffer.
void ScreenshotPrefix(char* out, std::size_t size, const char* gamePath, int count);

// The cell point under the pointer: the world point plus half the board's
// size on x and z, the inverse of the board's drawing.
float PickCellX(const RoundState& round);
float PickCellZ(const RoundState& round);
