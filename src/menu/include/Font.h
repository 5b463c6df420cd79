// TrueType fonts whose strings are rendered once into 256 x 256 atlas pages
// and drawn afterwards as textured quads, in 2D as sprites or in 3D in the
// current world transform.
//
// Every string or reserved slot of every font gets the next number of one
// program-wide counter (its TextId), never reused.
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

// The atlas's pages and a laid-out string's glyphs are the font's own
// (FontAtlas.h, inside the menu system).
class AtlasPage;
struct AtlasEntry;
struct StringLayout;
struct LineRow;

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
    // that does, with one line saying so). A font whose glyphs fail to load
    // or draw nothing is not opened: one line names it and the result is 0.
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
    // Why the open font gives no glyph to draw with (it maps no character,
    // glyphs fail to load, none draws anything), or empty when it does.
    std::string WhyNoGlyphs() const;
    // One line, once for each string, saying the string is not drawn.
    void SayTooLarge(const char16_t* text, const StringLayout& layout);
    // The page holding id and its entry, or nulls.
    AtlasPage* FindPage(TextId id, const AtlasEntry** entry) const;
};
