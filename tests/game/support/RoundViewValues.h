// The members of the game object that a round's view reads in place, kept
// here for suites and benchmarks that run a round without the game object.
#pragma once

#include "RoundView.h"

struct RoundViewValues {
    static constexpr int kLines = 41;  // interface text lines 1 to 41

    int width = 800;
    int height = 600;
    int reflect = 1;
    int shadow = 1;
    GameMode mode = GameMode::OnePlayer;
    int screenshotCount = 0;
    TextureId pointerTexture = -1;
    TextId lines[kLines + 1];  // line n at index n; index 0 unused
    TextId names[2] = {kNoText, kNoText};
    TextId digits[RoundView::kDigits];
    int digitWidths[RoundView::kDigits] = {};

    RoundViewValues() {
        for (TextId& id : lines) id = kNoText;
        for (TextId& id : digits) id = kNoText;
    }

    // Points the view at these values.
    void Show(RoundView& view) {
        view.width = &width;
        view.height = &height;
        view.reflect = &reflect;
        view.shadow = &shadow;
        view.mode = &mode;
        view.screenshotCount = &screenshotCount;
        view.pointerTexture = &pointerTexture;
        view.lineIds = lines;
        view.firstLine = 0;
        view.lineCount = kLines + 1;
        view.nameIds = names;
        view.digitIds = digits;
        view.digitWidths = digitWidths;
    }
};
