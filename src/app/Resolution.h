#pragma once

// Switches to a full-screen mode of width x height: tears down the board,
// scenes, round fonts, menus and textures, resets the device to the new mode
// and builds them again. 1 on success, 0 at the first step that failed.
int ChangeResolution(int width, int height);
