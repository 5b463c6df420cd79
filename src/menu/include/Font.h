// TrueType fonts whose strings are rendered once into 256 x 256 atlas pages
// and drawn afterwards as textured quads, in 2D as sprites or in 3D in the
// current world transform.
//
// Every string or reserved slot of every font gets the next number of one
// program-wide counter (its TextId), never reused. A page is filled left to
// right, top to bottom; a string wider than the rest of its row continues at
// column 0 of the next row. A string given back leaves its room to the
// strings after it: the last ones placed give the page's cursors back, one
// in the middle of a row takes the next string no wider than itself.
//
// Strings are drawn glyph by glyph into surfaces of the font's own
// (FontGlyphs.cpp), never through SDL_ttf's whole-string renderers, which
// write outside their surface for some strings.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Engine3D.h"
#include "MenuText.h"
#include "VertexBuffer.h"

const int kAtlasSize = 256;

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

class Font {
public:
    Engine3D* renderer = nullptr;
    TTF_Font* ttfFont = nullptr;
    // The font file's bytes, read once through the regular-file check and
    // shared by every Font open on that file, whatever its size or the
    // spelling of its path: SDL_ttf reads its glyphs from them for as long
    // as ttfFont is open.
    std::shared_ptr<const std::string> fontBytes;
    std::vector<std::unique_ptr<AtlasPage>> pages;
    int style = 0;
    int pointSize = 0;
    float colour1[3] = {1.0f, 1.0f, 1.0f};
    float colour2[3] = {1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    float shadowColour[3] = {0.0f, 0.0f, 0.0f};
    int shadowDx = 0;
    int shadowDy = 0;
    VertexBuffer quad;
    float scale = 1.0f;
    std::string fileName;  // as the opener named it, for the lines it says
    std::vector<LineRow> underline;
    // Strings said once not to fit a page, kept for the font's whole life.
    std::unordered_set<std::u16string> saidTooLarge;

    // The program-wide TextId counter and SDL_ttf's started flag.
    static int nextTextId;
    static bool ttfStarted;

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int Init(Engine3D* engine);
    // Opens the file at a size whose line fits a page (past it, the largest
    // that does, with one line saying so).
    int Open(const char* file, int size);
    void SetStyle(int ttfStyle);
    // The string's glyphs placed as SDL_ttf's sizing places them; false
    // when it draws nothing.
    bool LayOutString(const char16_t* text, StringLayout* layout) const;
    // The laid-out string's image, white with the glyphs' alpha (freed by
    // the caller), or null.
    SDL_Surface* DrawString(const StringLayout& layout) const;
    TextId RenderUtf8(const char* text, TextId id);
    TextId RenderUnicode(const char16_t* text, TextId id);
    TextId AddSurface(SDL_Surface* surface);
    TextId ReserveText(int nbChar);
    void ReplaceSurface(SDL_Surface* surface, TextId id);
    // Gives a string's room on its page back; its id then draws nothing.
    void FreeText(TextId id);
    int GetStringWidth(TextId id) const;
    void UploadTexture(TextId id);
    void ReleaseTexture(TextId id);
    void DrawText(TextId id, int x, int y, int w, int h, int centreX, int centreY);
    void DrawText3D(TextId id, int x, int y, int w, int h, int centreX, int centreY, float alphaArg, float z);
    void Close();
    // Drops every string and page (their textures freed) but keeps the font
    // open, for a font whose strings are all made again.
    void ClearStrings();

    static int InitTtf();
    static void QuitTtf();

private:
    TextId Place(SDL_Surface* surface);
    void MeasureUnderline();
    // One line, once for each string, saying the string is not drawn.
    void SayTooLarge(const char16_t* text, const StringLayout& layout);
    // The page holding id and its entry, or nulls.
    AtlasPage* FindPage(TextId id, const AtlasEntry** entry) const;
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
