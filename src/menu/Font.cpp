/*
 * Renders strings with SDL_ttf into images packed on shared texture pages, and draws them on
 * screen or as quads in the 3D scene. Init takes the engine and starts SDL_ttf, and Open then
 * loads the font. RenderUtf8 converts its text and hands it to RenderUnicode, which lays the
 * string out, draws it to a temporary surface and copies that into a page under an id. The
 * measuring, drawing and freeing calls look the string up by that id. Copying changes a page's
 * pixels but not its texture, so UploadTexture must follow a render before DrawText or DrawText3D
 * can show it.
 */
#include "Font.h"

#include <algorithm>
#include <cstdio>

#include <FileReport.h>
#include <NativePath.h>

#include "FontAtlas.h"
#include "FontFile.h"
#include "FontUtf8.h"

// Shared by the pages of all Fonts and not reset when strings are cleared, so the id of a dropped
// string finds nothing instead of a newer string.
int Font::nextTextId = 0;
// A flag, not a count: a single QuitTtf ends SDL_ttf for all Fonts, however many called InitTtf.
bool Font::ttfStarted = false;

namespace {

// The tallest line a page takes: a string's rows must end above its last row.
const int kMaxLineHeight = kAtlasSize - 1;
// The largest size asked of SDL_ttf: far past any whose line fits a page,
// and below the sizes FreeType refuses.
const int kMaxPointSize = 4 * kAtlasSize;

}  // namespace

Font::Font() = default;

// The quad is released here as well because Close releases it only when a font is open.
Font::~Font() {
    Close();
    quad.Release();
}

int Font::InitTtf() {
    if (ttfStarted) return 1;
    if (TTF_Init() < 0) {
        std::fprintf(stderr, "Couldn't initialize TTF: %s\n", SDL_GetError());
        return 0;
    }
    ttfStarted = true;
    return 1;
}

void Font::QuitTtf() {
    if (!ttfStarted) return;
    TTF_Quit();
    ttfStarted = false;
}

// Returns InitTtf's 1 or 0. The engine pointer is kept and handed to each page, which frees its
// texture through it when destroyed, so the engine must outlive the pages.
int Font::Init(Engine3D* engine) {
    renderer = engine;
    quad.flags = kVbCreated | kVbColours | kVbTexCoords;
    quad.Create(4, 6);
    quad.LockIndices();
    // The two triangles meet along the diagonal from corner 0 to corner 3. The indices are written
    // once here, and DrawText3D rewrites only the vertices.
    quad.SetTriangle(0, 0, 1, 3);
    quad.SetTriangle(1, 0, 2, 3);
    quad.UnlockIndices();
    return InitTtf();
}

// Returns 1 on success and 0 on failure; a size below 1 never enters the loop and fails. The pages
// are left alone, so strings placed with the former font keep their ids and pixels.
int Font::Open(const char* file, int size) {
    if (!ttfStarted) return 0;
    // The bytes the font now open reads from are replaced: it is closed first.
    if (ttfFont) {
        TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
    }
    fontBytes.reset();
    fontBytes = ShareFontFile(NativePath(file));
    if (!fontBytes) return 0;
    fileName = file;
    // A line taller than a page puts no string on it, and the glyphs of such
    // a size take hundreds of megabytes: the size is brought down to the
    // largest whose line fits, found from the height's near-proportion to
    // the size.
    int used = std::min(size, kMaxPointSize);
    for (int attempt = 0; attempt < 8 && used >= 1; ++attempt) {
        // SDL_RWFromConstMem reads the memory in place, so fontBytes must live until the font is
        // closed. The 1 passed to TTF_OpenFontRW makes SDL_ttf close the source itself, which is
        // why each attempt makes a new one.
        SDL_RWops* source = SDL_RWFromConstMem(fontBytes->data(), static_cast<int>(fontBytes->size()));
        ttfFont = source ? TTF_OpenFontRW(source, 1, used) : nullptr;
        if (!ttfFont) break;
        const int height = TTF_FontHeight(ttfFont);
        if (height <= kMaxLineHeight) break;
        TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
        // Size 300 with a line of 360 pixels gives 300 * 255 / 360 = 212. The height is past 255
        // here, so the quotient is below used and every attempt asks for a smaller size.
        const int scaled = static_cast<int>(static_cast<long long>(used) * kMaxLineHeight / height);
        used = std::min(used - 1, scaled);
    }
    // No font is left when SDL_ttf refused the bytes, or when the attempts or the sizes ran out.
    if (!ttfFont) {
        fontBytes.reset();
        return 0;
    }
    const std::string why = WhyNoGlyphs();
    if (!why.empty()) {
        ReportFileLinef("%s : %s: the font is not used", file, why.c_str());
        TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
        fontBytes.reset();
        return 0;
    }
    if (used != size) {
        ReportFileLinef("%s : font size %d draws lines past the %d pixels of a text page: size %d used", file, size,
                        kMaxLineHeight, used);
    }
    pointSize = used;
    // This also drops the underline rows measured on the former font, which DrawString would
    // otherwise go on drawing.
    SetStyle(0);
    return 1;
}

// The underline is measured again because its rows depend on the font and the style. Strings
// already placed keep the pixels they were drawn with.
void Font::SetStyle(int ttfStyle) {
    style = ttfStyle;
    if (!ttfFont) return;
    TTF_SetFontStyle(ttfFont, ttfStyle);
    MeasureUnderline();
}

// Tries the last page, then starts a new one; room given back on earlier pages is not searched.
// The result is -1 when even the new page refuses the surface.
TextId Font::Place(SDL_Surface* surface) {
    if (!pages.empty()) {
        const TextId id = pages.back()->AddSurface(surface);
        if (id != -1) return id;
    }
    pages.push_back(std::make_unique<AtlasPage>(renderer));
    return pages.back()->AddSurface(surface);
}

TextId Font::AddSurface(SDL_Surface* surface) { return Place(surface); }

// Sets room aside without drawing, to be filled later by rendering with the returned id. Size 20
// and 10 characters give a height of 22 and a factor of 15, so a width of 330 pixels, which
// ReserveEntry spreads over the page's rows.
TextId Font::ReserveText(int nbChar) {
    const int height = static_cast<int>(pointSize * 1.1);
    const int factor = static_cast<int>(nbChar * 1.5);
    if (!pages.empty()) {
        const TextId id = pages.back()->ReserveEntry(height, factor);
        if (id != -1) return id;
    }
    pages.push_back(std::make_unique<AtlasPage>(renderer));
    return pages.back()->ReserveEntry(height, factor);
}

void Font::ReplaceSurface(SDL_Surface* surface, TextId id) {
    for (auto& page : pages) {
        if (page->FindEntry(id)) {
            page->ReplaceEntry(surface, id);
            return;
        }
    }
}

void Font::FreeText(TextId id) {
    for (auto& page : pages) {
        if (page->FreeEntry(id)) return;
    }
}

void Font::SayTooLarge(const char16_t* text, const StringLayout& layout) {
    // The set remembers the texts already reported, so a string rendered again and again gives one
    // line.
    if (!saidTooLarge.insert(text).second) return;
    std::fprintf(
        stderr, "%s : \"%s\" at size %d is %d x %d pixels, more than a text page of %d x %d holds: not drawn\n",
        fileName.c_str(), SaidText(text).c_str(), pointSize, layout.width, layout.height, kAtlasSize, kAtlasSize);
}

TextId Font::RenderUtf8(const char* text, TextId id) {
    if (!ttfFont || !text) return id;
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the call to read it.
    return RenderUnicode(Utf8ToUnits(text).c_str(), id);
}

// The string is measured first: one that no page could hold is said and
// never drawn, so no surface is made larger than a page's worth of rows.
TextId Font::RenderUnicode(const char16_t* text, TextId id) {
    // Each failure returns the id as it came in: -1 stays -1 for a new string, and an existing id
    // keeps its former image.
    if (!ttfFont || !text) return id;
    StringLayout layout;
    if (!LayOutString(text, &layout)) return id;
    // The test is against an empty page because Place can start one when the last page is full.
    if (!AtlasHolds(0, 0, layout.width, layout.height)) {
        SayTooLarge(text, layout);
        return id;
    }
    SDL_Surface* surface = DrawString(layout);
    if (!surface) return id;
    if (id == -1) {
        id = AddSurface(surface);
        if (id == -1) SayTooLarge(text, layout);
    } else {
        ReplaceSurface(surface, id);
    }
    // The page holds its own copy of the pixels, so the surface is freed whether it was added or
    // replaced another.
    SDL_FreeSurface(surface);
    return id;
}

// A page answers 0 for an id it does not hold, so the search moves on; 0 is also the answer for an
// unknown id.
int Font::GetStringWidth(TextId id) const {
    for (const auto& page : pages) {
        if (const int w = page->GetEntryWidth(id)) return w;
    }
    return 0;
}

// The entry points into the page's vector, so it holds only until strings are next placed or freed
// on that page.
AtlasPage* Font::FindPage(TextId id, const AtlasEntry** entry) const {
    for (const auto& page : pages) {
        if (const AtlasEntry* e = page->FindEntry(id)) {
            *entry = e;
            return page.get();
        }
    }
    *entry = nullptr;
    return nullptr;
}

// An id of -1 uploads all the pages; another id uploads the page that holds it and stops there.
void Font::UploadTexture(TextId id) {
    for (auto& page : pages) {
        if (id == -1 || page->FindEntry(id)) page->UploadTexture();
        if (id != -1 && page->FindEntry(id)) return;
    }
}

void Font::ReleaseTexture(TextId id) {
    for (auto& page : pages) {
        if (id == -1) {
            page->ReleaseTexture();
        } else if (page->FindEntry(id)) {
            page->ReleaseTexture();
            return;
        }
    }
}

// The box w by h matters only on an axis being centred: x 10, w 100 and an entry 40 wide start at
// 10 + 30 = 40. An unknown id draws nothing but still sets Depth, Lighting and Blend to the values
// a finished draw leaves.
void Font::DrawText(TextId id, int x, int y, int w, int h, int centreX, int centreY) {
    if (!renderer) return;
    const AtlasEntry* e = nullptr;
    AtlasPage* page = FindPage(id, &e);
    if (!page) {
        renderer->SetState(EngineState::Depth, StateValue::On);
        renderer->SetState(EngineState::Lighting, StateValue::On);
        renderer->SetState(EngineState::Blend, StateValue::Off);
        return;
    }
    const int x0 = centreX ? x + (w - e->w) / 2 : x;
    const int y0 = centreY ? y + (h - e->h) / 2 : y;
    renderer->SetState(EngineState::Cull, StateValue::Off);
    renderer->SetState(EngineState::TextureBlend, StateValue::On);
    renderer->SetState(EngineState::Depth, StateValue::Off);
    renderer->SetState(EngineState::Lighting, StateValue::Off);
    renderer->SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    if (page->renderer) page->renderer->BindTexture(page->texture);
    renderer->SetState(EngineState::Blend, StateValue::On);

    const int n = SegmentCount(*e);
    const bool shadow = shadowDx != 0 && shadowDy != 0;
    // Pass 0 is the shadow and pass 1 the text. The whole shadow goes first, so with depth off no
    // piece of it covers text of a neighbouring segment.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int dx = pass == 0 ? shadowDx : 0;
        const int dy = pass == 0 ? shadowDy : 0;
        const float* colour = pass == 0 ? shadowColour : colour1;
        int drawn = 0;
        for (int j = 0; j < n; ++j) {
            const AtlasSegment s = EntrySegment(*e, j, drawn);
            // The scale applies to position, size and shadow offset alike, so the arguments are in
            // unscaled pixels.
            renderer->DrawSpriteAlpha((x0 + drawn + dx) * scale, (y0 + dy) * scale, s.width * scale, e->h * scale,
                                      s.u / 255.0f, s.v / 255.0f, (s.u + s.width) / 255.0f, (s.v + e->h) / 255.0f,
                                      colour[0], colour[1], colour[2], alpha);
            drawn += s.width;
        }
    }
    renderer->SetState(EngineState::Depth, StateValue::On);
    renderer->SetState(EngineState::Lighting, StateValue::On);
    renderer->SetState(EngineState::Blend, StateValue::Off);
}

// Unlike DrawText, this leaves Depth as the caller set it, takes no account of scale, and fades by
// alpha times alphaArg.
void Font::DrawText3D(TextId id, int x, int y, int w, int h, int centreX, int centreY, float alphaArg, float z) {
    if (!renderer) return;
    const AtlasEntry* e = nullptr;
    AtlasPage* page = FindPage(id, &e);
    if (!page) {
        renderer->SetState(EngineState::Lighting, StateValue::On);
        renderer->SetState(EngineState::Blend, StateValue::Off);
        return;
    }
    const int x0 = centreX ? x + (w - e->w) / 2 : x;
    const int y0 = centreY ? y + (h - e->h) / 2 : y;
    renderer->SetState(EngineState::Cull, StateValue::Off);
    renderer->SetState(EngineState::TextureBlend, StateValue::On);
    renderer->SetState(EngineState::Lighting, StateValue::Off);
    renderer->SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    renderer->SetState(EngineState::Blend, StateValue::On);
    renderer->BindTexture(page->texture);

    const float a = alpha * alphaArg;
    const int n = SegmentCount(*e);
    const bool shadow = shadowDx != 0 && shadowDy != 0;
    int drawn = 0;
    for (int j = 0; j < n; ++j) {
        const AtlasSegment s = EntrySegment(*e, j, drawn);
        for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
            const float X = static_cast<float>(x0 + drawn + (pass == 0 ? shadowDx : 0));
            const float Y = static_cast<float>(y0 + (pass == 0 ? shadowDy : 0));
            const float sw = static_cast<float>(s.width);
            const float sh = static_cast<float>(e->h);
            quad.LockVertices();
            quad.SetPosition(0, X, Y, z);
            quad.SetPosition(1, X + sw, Y, z);
            quad.SetPosition(2, X, Y + sh, z);
            quad.SetPosition(3, X + sw, Y + sh, z);
            // Corners 0 and 1 take the string's bottom edge and corners 2 and 3 its top, so the
            // text stands upright where Y grows upwards. The colours follow the same split,
            // running from colour2 at the bottom to colour1 at the top.
            quad.SetUV(0, s.u / 255.0f, (s.v + e->h) / 255.0f);
            quad.SetUV(1, (s.u + s.width) / 255.0f, (s.v + e->h) / 255.0f);
            quad.SetUV(2, s.u / 255.0f, s.v / 255.0f);
            quad.SetUV(3, (s.u + s.width) / 255.0f, s.v / 255.0f);
            const float* bottom = pass == 0 ? shadowColour : colour2;
            const float* top = pass == 0 ? shadowColour : colour1;
            quad.SetColorAlpha(0, bottom[0], bottom[1], bottom[2], a);
            quad.SetColorAlpha(1, bottom[0], bottom[1], bottom[2], a);
            quad.SetColorAlpha(2, top[0], top[1], top[2], a);
            quad.SetColorAlpha(3, top[0], top[1], top[2], a);
            quad.UnlockVertices();
            renderer->currentVertexBuffer = &quad;
            renderer->DrawVertexBuffer();
        }
        drawn += s.width;
    }
    renderer->SetState(EngineState::Lighting, StateValue::On);
    renderer->SetState(EngineState::Blend, StateValue::Off);
}

// Destroying the pages frees their surfaces and textures, and the ids placed on them are no longer
// found. The font stays open.
void Font::ClearStrings() { pages.clear(); }

void Font::Close() {
    pages.clear();
    if (ttfFont) {
        // TTF_CloseFont must not run once TTF_Quit has shut the library down, so after QuitTtf the
        // pointer is only dropped.
        if (ttfStarted) TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
        quad.Release();
    }
    // The bytes go last because an open font still reads from them.
    fontBytes.reset();
}
