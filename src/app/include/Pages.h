#pragma once

#include <functional>
#include <vector>

#include "UnicodeText.h"

// The layouts of the pages drawn over the menus: the credits and the help.
// The fonts that render and draw their lines belong to the game object; these
// functions decide what goes where.

// One line of the credits file, as the credits page keeps it.
struct CreditLine {
    static constexpr int kBlank = -1;
    static constexpr int kText = 0;
    static constexpr int kTitle = 1;

    int kind = kBlank;
    int textId = -1;  // the rendered string; -1 for a blank line
};

// A credits file line's kind, and in shown the text to render: an empty line
// is blank, a line starting with '*' a title (the text after the star),
// anything else text (the whole line).
int CreditKindOf(const UnicodeText& line, const char16_t** shown);

// Reads every line of "data/credit_%s.txt" (the language code Lang) into
// lines, appending. 0 when the file does not open (a file without a UTF-16
// mark is reported by the reader), else 1.
int ReadCreditsFile(std::vector<UnicodeText>& lines);

// One drawn frame of the scrolling credits, with the text and title fonts'
// point sizes and the screen's size: calls draw(index, y) for every line
// whose top lies strictly between textSize and height - 5 x textSize and
// that has a string, then returns the scroll moved up by half a pixel per
// frame step, or height + 24 once the whole list has left the top.
float ScrollCredits(const std::vector<CreditLine>& lines, int textSize, int titleSize, int height, float scroll,
                    float frameStep, const std::function<void(int index, int y)>& draw);

// Where the credits start when the page opens.
float CreditsStart(int height);

// The help page's nine lines at x 64, two point sizes apart, the block of 18
// point sizes centred on the screen: the top of line k (0 to 8).
int HelpLineY(int line, int pointSize, int height);
constexpr int kHelpLineX = 64;

// The point sizes of the pages' fonts for a screen width.
inline int HelpFontSize(int width) { return width * 20 / 800; }
inline int CreditsTextSize(int width) { return width * 20 / 800; }
inline int CreditsTitleSize(int width) { return width * 32 / 800; }
inline int SlotFontSize(int width) { return width * 24 / 800; }
