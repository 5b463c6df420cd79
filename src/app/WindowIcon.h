#pragma once

// The window's icon, the picture the asset generator makes for the
// desktop's icon theme too.
extern const char* const kWindowIconFile;

// Gives the window its icon: called after SDL_Init and before the video
// mode is set, as SDL 1.2 takes an icon only then. A folder without the
// picture leaves the window without one, silently; a picture that cannot be
// read says so in one line, and the game goes on.
void SetWindowIcon();
