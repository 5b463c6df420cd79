#pragma once

// The screen sizes the options offer, in the order of the resolution
// switch's choices.
struct ScreenSize {
    int width;
    int height;
};
constexpr int kScreenSizeChoices = 4;
constexpr ScreenSize kScreenSizes[kScreenSizeChoices] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

// Switches to a full-screen mode of width x height: tears down the board,
// scenes, round fonts, menus and textures, resets the device to the new mode
// and builds them again. 1 on success, 0 at the first step that failed or,
// after a termination request, at the next step.
int ChangeResolution(int width, int height);
