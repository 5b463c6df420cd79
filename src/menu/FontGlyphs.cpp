// A string's image drawn glyph by glyph into a surface of the font's own.
//
// SDL_ttf 2.0.11's string renderers place a glyph whose left edge lies left
// of the pen (a combining mark after the first character) before the start
// of the surface they made, and write there: the heap around it is broken.
// Here each glyph is rendered alone (SDL_ttf sizes that surface by the glyph
// itself) and copied into the string's surface with every write clipped to
// it. The layout is the one SDL_ttf's sizing gives the string, so a string
// keeps the width, baseline and kerning it had:
// - the pen starts at 0 and moves by each glyph's advance, plus the pair's
//   kerning when the font kerns;
// - a glyph spans from pen + minx to pen + max(advance, maxx);
// - the string spans from its leftmost to its rightmost glyph extent, with
//   the pen's start counted as one of them; its height is the font's height
//   and a glyph's top row lies at ascent - maxy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "Font.h"
#include "FontAtlas.h"

namespace {

const Uint32 kWhite = 0x00FFFFFF;
const SDL_Color kWhiteColour = {255, 255, 255, 0};
// A glyph's box in pixels at most this wide or tall: a face sized for a
// page of 256 rows draws none larger, a damaged outline may ask for more.
const int kMaxGlyphSide = 2 * kAtlasSize;
// A font is tried when it opens on at most this many of the characters it
// maps: as many as there are printable ASCII characters.
const int kGlyphsTried = 94;

struct GlyphBox {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
};

// The glyph's metrics, or false when SDL_ttf cannot load it or its box is
// past kMaxGlyphSide: that glyph takes no room and draws nothing.
bool MeasureGlyph(TTF_Font* font, char16_t unit, GlyphBox* box) {
    if (TTF_GlyphMetrics(font, unit, &box->minx, &box->maxx, &box->miny, &box->maxy, &box->advance) != 0) return false;
    return box->maxx - box->minx <= kMaxGlyphSide && box->maxy - box->miny <= kMaxGlyphSide &&
           std::abs(box->advance) <= kMaxGlyphSide;
}

// The extent of two glyphs placed side by side without kerning.
int PairWidth(const GlyphBox& first, const GlyphBox& second) {
    const int low = std::min({0, first.minx, first.advance + second.minx});
    const int high = std::max({first.advance, first.maxx, first.advance + std::max(second.advance, second.maxx)});
    return high - low;
}

// The kerning SDL_ttf applies between two glyphs: 2.0.11 offers no call for
// it, so it is read as what its sizing of the pair adds to the pair's
// width without kerning.
int PairKerning(TTF_Font* font, char16_t first, char16_t second, const GlyphBox& a, const GlyphBox& b) {
    const Uint16 pair[3] = {first, second, 0};
    int w = 0, h = 0;
    if (TTF_SizeUNICODE(font, pair, &w, &h) != 0) return 0;
    return w - PairWidth(a, b);
}

Uint8 AlphaAt(const SDL_Surface* s, int x, int y) {
    const Uint32 pixel = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
    return static_cast<Uint8>((pixel & s->format->Amask) >> s->format->Ashift);
}

// Copies a glyph's alpha with its top left at (left, top) of the string's
// surface, each pixel keeping the larger alpha where glyphs overlap; what
// falls outside the surface is dropped.
void CopyGlyph(const SDL_Surface* glyph, int left, int top, SDL_Surface* out) {
    if (glyph->format->BytesPerPixel != 4 || glyph->format->Amask == 0) return;
    const int x0 = std::max(0, -left), x1 = std::min(glyph->w, out->w - left);
    const int y0 = std::max(0, -top), y1 = std::min(glyph->h, out->h - top);
    for (int r = y0; r < y1; ++r) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + (top + r) * out->pitch);
        for (int c = x0; c < x1; ++c) {
            const Uint32 alpha = AlphaAt(glyph, c, r);
            Uint32& pixel = row[left + c];
            if (alpha > pixel >> 24) pixel = kWhite | alpha << 24;
        }
    }
}

// Whether the glyph of unit, rendered alone, has a pixel of any alpha.
bool DrawsInk(TTF_Font* font, char16_t unit) {
    GlyphBox box;
    if (!MeasureGlyph(font, unit, &box)) return false;
    SDL_Surface* glyph = TTF_RenderGlyph_Blended(font, unit, kWhiteColour);
    if (!glyph) return false;
    bool ink = false;
    if (glyph->format->BytesPerPixel == 4 && glyph->format->Amask != 0) {
        for (int y = 0; y < glyph->h && !ink; ++y)
            for (int x = 0; x < glyph->w && !ink; ++x) ink = AlphaAt(glyph, x, y) != 0;
    }
    SDL_FreeSurface(glyph);
    return ink;
}

}  // namespace

// The printable ASCII characters come first, the texts of the game being
// mostly made of them, then the rest of the 16-bit plane (no controls, no
// surrogates) for a font that maps none of them. Every glyph of a sound font
// loads; a font whose glyph locations or outlines are damaged fails to load
// them or loads them empty.
std::string Font::WhyNoGlyphs() const {
    int tried = 0, failed = 0;
    bool ink = false;
    for (char32_t c = 0x21; c <= 0xFFFD && tried < kGlyphsTried; ++c) {
        if (c == 0x7F) c = 0xA1;
        if (c == 0xD800) c = 0xE000;
        const char16_t unit = static_cast<char16_t>(c);
        if (!TTF_GlyphIsProvided(ttfFont, unit)) continue;
        ++tried;
        int minx, maxx, miny, maxy, advance;
        if (TTF_GlyphMetrics(ttfFont, unit, &minx, &maxx, &miny, &maxy, &advance) != 0) {
            ++failed;
        } else if (!ink) {
            ink = DrawsInk(ttfFont, unit);
        }
    }
    char why[128] = "";
    if (tried == 0) {
        std::snprintf(why, sizeof why, "it maps no character");
    } else if (failed > 0) {
        std::snprintf(why, sizeof why, "%d of the %d glyphs tried fail to load", failed, tried);
    } else if (!ink) {
        std::snprintf(why, sizeof why, "none of the %d glyphs tried draws anything", tried);
    }
    return why;
}

bool Font::LayOutString(const char16_t* text, StringLayout* layout) const {
    *layout = StringLayout();
    if (!ttfFont || !text) return false;
    const bool kerns = TTF_GetFontKerning(ttfFont) != 0;
    int pen = 0, low = 0, high = 0;
    char16_t previous = 0;
    GlyphBox previousBox;
    for (size_t i = 0; text[i]; ++i) {
        GlyphBox box;
        if (!MeasureGlyph(ttfFont, text[i], &box)) continue;
        if (kerns && previous) pen += PairKerning(ttfFont, previous, text[i], previousBox, box);
        layout->glyphs.push_back(PlacedGlyph{text[i], pen + box.minx, box.maxy});
        low = std::min(low, pen + box.minx);
        high = std::max(high, pen + std::max(box.advance, box.maxx));
        pen += box.advance;
        previous = text[i];
        previousBox = box;
    }
    for (PlacedGlyph& glyph : layout->glyphs) glyph.left -= low;
    layout->width = high - low;
    layout->height = TTF_FontHeight(ttfFont);
    return layout->width > 0 && layout->height > 0;
}

SDL_Surface* Font::DrawString(const StringLayout& layout) const {
    if (!ttfFont || layout.width <= 0 || layout.height <= 0) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, layout.width, layout.height, 32, kRedMask, kGreenMask,
                                            kBlueMask, kAlphaMask);
    if (!out) return nullptr;
    for (int row = 0; row < out->h; ++row) {
        Uint32* pixels = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
        std::fill(pixels, pixels + out->w, kWhite);
    }
    const int ascent = TTF_FontAscent(ttfFont);
    for (const PlacedGlyph& placed : layout.glyphs) {
        SDL_Surface* glyph = TTF_RenderGlyph_Blended(ttfFont, placed.unit, kWhiteColour);
        if (!glyph) continue;
        CopyGlyph(glyph, placed.left, ascent - placed.maxy, out);
        SDL_FreeSurface(glyph);
    }
    // The underline crosses the gaps between glyphs too, as the whole
    // string's renderer draws it.
    for (const LineRow& line : underline) {
        if (line.row < 0 || line.row >= out->h) continue;
        Uint32* pixels = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + line.row * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            if (line.alpha > pixels[x] >> 24) pixels[x] = kWhite | Uint32(line.alpha) << 24;
        }
    }
    return out;
}

void Font::MeasureUnderline() {
    underline.clear();
    if (!ttfFont) return;
    const int lined = TTF_GetFontStyle(ttfFont);
    if (!(lined & TTF_STYLE_UNDERLINE)) return;
    // The glyph renderer draws the underline across the glyph's own columns:
    // the opaque rows a glyph gains with it, against the same glyph drawn
    // without it, are the rows to draw across the whole string.
    const int ascent = TTF_FontAscent(ttfFont);
    for (char16_t probe : {u'.', u'x', u'A', u'0'}) {
        GlyphBox box;
        if (!MeasureGlyph(ttfFont, probe, &box)) continue;
        TTF_SetFontStyle(ttfFont, lined & ~TTF_STYLE_UNDERLINE);
        SDL_Surface* plain = TTF_RenderGlyph_Blended(ttfFont, probe, kWhiteColour);
        TTF_SetFontStyle(ttfFont, lined);
        SDL_Surface* withLine = TTF_RenderGlyph_Blended(ttfFont, probe, kWhiteColour);
        const auto opaqueRow = [](const SDL_Surface* s, int row) {
            if (!s || row >= s->h || s->w == 0 || s->format->BytesPerPixel != 4) return false;
            for (int x = 0; x < s->w; ++x) {
                if (AlphaAt(s, x, row) != 255) return false;
            }
            return true;
        };
        if (withLine && withLine->format->BytesPerPixel == 4 && withLine->format->Amask != 0) {
            for (int row = 0; row < withLine->h; ++row) {
                if (opaqueRow(withLine, row) && !opaqueRow(plain, row))
                    underline.push_back(LineRow{ascent - box.maxy + row, 255});
            }
        }
        SDL_FreeSurface(plain);
        SDL_FreeSurface(withLine);
        if (!underline.empty()) return;
    }
}
