/*
 * Fixes the rows and columns of the round's screens once, from the screen's size and the fonts'
 * line heights, so later rows build on earlier ones.
 */
#include "RoundLayout.h"

#include <algorithm>

RoundLayout::RoundLayout(int w, int h, int smallHeight, int bigHeight)
    : width(w), height(h), smallLine(smallHeight), bigLine(bigHeight) {
    margin = Scaled(8);
    // Below 600 pixels wide Scaled(4) drops to 2, so 3 is the floor.
    gap = std::max(Scaled(4), 3);

    nameBoxWidth = Scaled(280);
    leftNameX = margin;
    rightNameX = w - margin - nameBoxWidth;
    nameY = margin;
    countY = nameY + smallLine + gap;
    leftCountX = Scaled(64);
    rightCountX = w - Scaled(136);
    barWidth = nameBoxWidth + 2 * margin;
    barHeight = countY + smallLine + gap - nameY;
    // Starts under whichever reaches lower, the counts or the big header line.
    messageY[0] = std::max(countY + smallLine, nameY + bigLine) + 2 * gap;
    messageY[1] = messageY[0] + bigLine + gap;
    noticeY = messageY[1] + bigLine + gap;

    // 224, 256 and 320 on a 600-pixel screen, about the middle.
    starterY = h / 2 - Scaled(44);
    starterNameY = starterY - smallLine - gap;
    startPromptY = std::max(h / 2 + Scaled(20), starterY + bigLine + gap);

    resultY[0] = Scaled(32);
    resultY[1] = resultY[0] + bigLine + gap;
    firstHandLabelY = std::max(h * 96 / 600, resultY[1]);
    endPromptY = h - Scaled(96);
    winnerY = std::min(h - Scaled(160), endPromptY - bigLine - gap);
}

int RoundLayout::CentredX(int x, int boxWidth, int textWidth) const {
    const int centred = x + (boxWidth - textWidth) / 2;
    // The left margin is applied last, so it wins for an overlong text: at width 800, centred -52
    // becomes 8.
    return std::max(margin, std::min(centred, width - margin - textWidth));
}

int RoundLayout::RightAlignedX(int textWidth) const { return std::max(margin, width - margin - textWidth); }
