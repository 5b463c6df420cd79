#pragma once

// Where the round's screens put their texts, on a screen w x h pixels.
//
// The rule: every length is the 800 x 600 layout's length times s = w / 800,
// the factor the round's fonts are opened at (24 s points), and texts are
// stacked in rows, each one line of its font high (as the font renders it)
// plus a gap that is wider than the texts' shadows, so that no two texts
// share a pixel; a text that would reach past the screen's side is moved in
// by the margin. The offered sizes are at most 5 wide for 4 high, so the
// scaled rows fit every offered height.
struct RoundLayout {
    // smallLine and bigLine: the height of one line of the small font
    // (names, digits) and of the big font (interface texts).
    RoundLayout(int w, int h, int smallLine, int bigLine);

    // v pixels of the 800-pixel layout at this width.
    int Scaled(int v) const { return v * width / 800; }
    // The left edge of a text `textWidth` wide centred in [x, x + boxWidth),
    // moved in so that it keeps the margin from both sides of the screen
    // (a text wider than the screen starts at the margin).
    int CentredX(int x, int boxWidth, int textWidth) const;
    // The left edge of a text ending a margin from the screen's right side.
    int RightAlignedX(int textWidth) const;

    int width, height;
    int smallLine, bigLine;
    int margin;  // between a text and the screen's side
    int gap;     // between two rows of text

    // Play screen, from the top: the names with the header between them,
    // the hand counts under the names and the boneyard count under the
    // header, then two rows of messages and the camera notice.
    int nameBoxWidth;  // room for ten of the widest letters
    int leftNameX, rightNameX;
    int nameY;
    int countY;
    int leftCountX, rightCountX;
    int barWidth, barHeight;  // the turn bar behind a name and its count
    int messageY[2];
    int noticeY;

    // Start screen: who starts, then the prompt.
    int starterNameY;  // the starter's name, in two-player mode
    int starterY;
    int startPromptY;

    // End screen, from the top: the result's two rows; after a blocked
    // round the first hand's label; then, from the bottom, the winner's
    // line and the prompt. The hands of a blocked round and the second
    // hand's label lie between the first label and the winner's line.
    int resultY[2];
    int firstHandLabelY;
    int winnerY;
    int endPromptY;
};
