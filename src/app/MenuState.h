// The menu state of the state loop: input to the menus, the game's reaction
// to each stored event the menus report, and the menu frame with its pages
// and the pointer.
#pragma once

// One menu pass: 1 when it is to be drawn; 0 when the state left the menus,
// or when nothing changed what the frame on screen shows (no event, no
// animation, no scrolling page, the pointer where it was drawn): that frame
// then stays, and the pass is marked idle for the loop to wait.
int UpdateMenu();
void RenderMenu();

// Performs the action of one stored event name (the click sound first).
// Returns 0 when the name was "BUTTON_ONE_PLAYER" (the pass ends at once),
// else 1.
int PerformMenuAction(const char* name);

// The F10 screenshot: "<GamePath>\captures\screenshot<count>" and the first
// free number.
void TakeScreenshot();
