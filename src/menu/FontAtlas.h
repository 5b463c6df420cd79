// The pages a font's strings are packed into (FontAtlas.cpp) and the
// layout of a string drawn glyph by glyph (FontGlyphs.cpp): the font's own
// workings, seen by the menu system and its white-box suites only.
//
// A page is filled left to right, top to bottom; a string wider than the
// rest of its row continues at column 0 of the next row. A string given
// back leaves its room to the strings after it: the last ones placed give
// the page's cursors back, one in the middle of a row takes the next string
// no wider than itself.
#pragma once

#include <SDL/SDL.h>

#include <vector>

#include "Engine3D.h"
#include "MenuText.h"

const int kAtlasSize = 256;

// A page's pixels and a drawn string's: 32 bits, blue, green, red and alpha
// bytes in memory.
const Uint32 kRedMask = 0x00FF0000;
const Uint32 kGreenMask = 0x0000FF00;
const Uint32 kBlueMask = 0x000000FF;
const Uint32 kAlphaMask = 0xFF000000;

struct AtlasEntry {
    TextId id;
    int x, y;  // page pixel of the string's first column and top row
    int w, h;
    // The entry's rank in the order of placing on its page, and the page's
    // cursors (x, y, rowBottom) just before it was placed.
    int order = 0;
    int cursorX = 0, cursorY = 0, cursorRowBottom = 0;
};

// Whether a string of w x h pixels fits a page whose next free column is x
// in a row whose top is y, continuing on the next rows when it must.
bool AtlasHolds(int x, int y, int w, int h);

class AtlasPage {
public:
    Engine3D* renderer = nullptr;
    int x = 0;          // next free column
    int y = 0;          // top row of the row being filled
    int rowBottom = 0;  // lowest row reached by the strings of that row
    TextureId texture = -1;
    std::vector<AtlasEntry> entries;
    // Entries given back that the cursors have not been rolled back over.
    std::vector<AtlasEntry> holes;
    int nextOrder = 0;
    SDL_Surface* surface = nullptr;  // 32-bit BGRA in memory, made on first need

    explicit AtlasPage(Engine3D* engine) : renderer(engine) {}
    ~AtlasPage();
    AtlasPage(const AtlasPage&) = delete;
    AtlasPage& operator=(const AtlasPage&) = delete;

    // The new string's id, or -1 when it does not fit on this page.
    TextId AddSurface(SDL_Surface* source);
    TextId ReserveEntry(int height, int factor);
    void ReplaceEntry(SDL_Surface* source, TextId id);
    // Gives the entry's room back (its pixels cleared); false when the page
    // holds no such entry.
    bool FreeEntry(TextId id);
    const AtlasEntry* FindEntry(TextId id) const;
    int GetEntryWidth(TextId id) const;
    void UploadTexture();
    void ReleaseTexture();
    void Clear();

private:
    bool MakeSurface();
    // The hole a single-row string of w x h fits best, or -1.
    int FindHole(int w, int h) const;
    void ClearPixels(const AtlasEntry& entry);
    // Copies one string's pixels from (startX, startY) on: white where the
    // source has alpha, the source alpha kept. A column past the right edge
    // wraps to column 0, moving down to wrapRow() rows. Pixels that would
    // fall outside the page are dropped.
    template <class NextRow>
    void CopyString(SDL_Surface* source, int startX, int startY, bool trackRowBottom, NextRow nextRow);
};

// One row segment of an entry, as both draws cut a string that continues
// on the following rows of its page.
struct AtlasSegment {
    int u, v;  // page column and row
    int width;
    int drawn;  // horizontal offset on screen: the widths before it
};
int SegmentCount(const AtlasEntry& entry);
// Segment j (from 0), given the widths drawn by the segments before it.
AtlasSegment EntrySegment(const AtlasEntry& entry, int j, int drawn);

// A glyph of a laid-out string: its UTF-16 unit, the column of its box's
// left edge in the string's surface, and the height of its box's top above
// the baseline.
struct PlacedGlyph {
    char16_t unit;
    int left;
    int maxy;
};

struct StringLayout {
    int width = 0, height = 0;
    std::vector<PlacedGlyph> glyphs;
};

// A row of the font's underline in a string's surface and its alpha.
struct LineRow {
    int row;
    Uint8 alpha;
};
