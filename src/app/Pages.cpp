/*
 * Reads and sorts the credits lines, moves them up the screen, and places the help lines.
 * ReadCreditsFile collects the text and CreditKindOf tells titles from plain lines. ScrollCredits
 * leaves drawing to a callback and returns the new scroll, which the caller passes back on the
 * next frame.
 */
#include "Pages.h"

#include <cstdio>

#include <FileReport.h>

#include "Settings.h"
#include "UnicodeFile.h"

namespace {

constexpr float kScrollPerStep = 0.5f;
constexpr int kRestartBelow = 24;
constexpr int kStartAbove = 96;
constexpr int kBandBottomLines = 5;
constexpr int kHelpBlockSizes = 18;
// Every credits line becomes a rendered string, so the file is read up to
// bounds far above the shipped ones (26 lines, under 400 bytes); what lies
// beyond is cut with one line saying so.
constexpr std::size_t kMaxCreditLines = 1024;
constexpr std::size_t kMaxCreditUnits = 64 * 1024;

}  // namespace

int CreditKindOf(const UnicodeText& line, const char16_t** shown) {
    *shown = line.Text();
    if (line.length == 0) return CreditLine::kBlank;
    // The star only marks a title, so the shown text starts after it, inside the line's own
    // storage.
    if (line.text[0] == u'*') {
        *shown = line.text + 1;
        return CreditLine::kTitle;
    }
    return CreditLine::kText;
}

int ReadCreditsFile(std::vector<UnicodeText>& lines) {
    char path[UnicodeFile::kPathSize];
    std::snprintf(path, sizeof path, "data/credit_%s.txt", Lang);
    UnicodeFile file;
    if (!file.Open(path, UnicodeFile::kRead)) return 0;
    UnicodeText line;
    std::size_t count = 0;
    std::size_t units = 0;
    while (file.ReadLine(line)) {
        // Tested before adding, so a line that would pass the limit is dropped whole; the lines
        // already read stay and the result is still 1.
        if (count == kMaxCreditLines || units + line.length > kMaxCreditUnits) {
            if (count == kMaxCreditLines)
                ReportFileLinef("%s : credits cut after %zu lines", path, kMaxCreditLines);
            else
                ReportFileLinef("%s : credits cut after %zu characters", path, kMaxCreditUnits);
            break;
        }
        lines.push_back(line);
        ++count;
        units += line.length;
    }
    return 1;
}

float ScrollCredits(const std::vector<CreditLine>& lines, int textSize, int titleSize, int height, float scroll,
                    float frameStep, const std::function<void(int index, int y)>& draw) {
    float y = scroll;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CreditLine& line = lines[i];
        // With height 600 and text size 20, lines show between 20 and 500; the others still
        // advance y.
        if (y > textSize && y < height - kBandBottomLines * textSize && line.textId != -1)
            draw(static_cast<int>(i), static_cast<int>(y));
        y += line.kind == CreditLine::kTitle && line.textId != -1 ? titleSize : textSize;
    }
    scroll -= frameStep * kScrollPerStep;
    // Once the end of the list has passed the top, the credits start again below the screen.
    if (y < 0) scroll = static_cast<float>(height + kRestartBelow);
    return scroll;
}

float CreditsStart(int height) { return static_cast<float>(height - kStartAbove); }

int HelpLineY(int line, int pointSize, int height) {
    const int top = static_cast<int>((height - kHelpBlockSizes * pointSize) * 0.5);
    return top + 2 * line * pointSize;
}
