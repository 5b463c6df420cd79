#include "Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <FileReport.h>
#include <NativePath.h>
#include <RegularFile.h>

#include "FontAtlas.h"
#include "TextureContainer.h"

int Font::nextTextId = 0;
bool Font::ttfStarted = false;

namespace {

// The largest font file read; the game's own is under a megabyte, the
// largest common fonts (whole-script CJK faces) some 20 MiB.
constexpr size_t kMaxFontFileBytes = size_t(64) << 20;
// All the font files open at once may take this many bytes: two files at the
// cap. Sizes of one file share its bytes and count once; the game itself
// opens one file of 0.7 MB.
constexpr size_t kFontMemoryBudget = size_t(128) << 20;
constexpr size_t kMegabyte = size_t(1) << 20;

// The font files open now, each held by the Fonts reading from it.
struct SharedFontFile {
    FileIdentity file;
    std::weak_ptr<const std::string> bytes;
    size_t size;
};

std::vector<SharedFontFile>& SharedFontFiles() {
    static std::vector<SharedFontFile> files;
    return files;
}

// The bytes of the font file at path: those of a Font already open on that
// file, else read and counted against the font budget. Null when the file is
// missing, refused or past the budget (one line naming it, but for missing).
std::shared_ptr<const std::string> ShareFontFile(const std::string& path) {
    FileIdentity identity;
    if (RegularFileIdentity(path.c_str(), &identity) != 1) return nullptr;
    std::vector<SharedFontFile>& files = SharedFontFiles();
    files.erase(std::remove_if(files.begin(), files.end(), [](const SharedFontFile& f) { return f.bytes.expired(); }),
                files.end());
    size_t held = 0;
    for (const SharedFontFile& shared : files) {
        if (shared.file == identity) {
            if (std::shared_ptr<const std::string> bytes = shared.bytes.lock()) return bytes;
        }
        held += shared.size;
    }
    std::string bytes;
    if (ReadRegularFile(path.c_str(), kMaxFontFileBytes, &bytes) != 1) return nullptr;
    if (bytes.size() > kFontMemoryBudget - held) {
        ReportFileLinef("%s : font of %zu bytes, past the font memory budget of %zu MB (%zu MB in use): not loaded",
                        path.c_str(), bytes.size(), kFontMemoryBudget / kMegabyte, held / kMegabyte);
        return nullptr;
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    files.push_back({identity, shared, shared->size()});
    return shared;
}

const int kGapBetweenStrings = 8;
const int kGapAfterReserved = 5;

// The rows a string of width w starting at column x needs beyond its first.
int ExtraRows(int x, int w) {
    return static_cast<int>(std::ceil(static_cast<double>(x + w - kAtlasSize) / kAtlasSize));
}

// The tallest line a page takes: a string's rows must end above its last row.
const int kMaxLineHeight = kAtlasSize - 1;
// The largest size asked of SDL_ttf: far past any whose line fits a page,
// and below the sizes FreeType refuses.
const int kMaxPointSize = 4 * kAtlasSize;
// A string named in a line keeps this many units.
const size_t kSaidUnits = 40;

// UTF-16 units of UTF-8 text, as SDL_ttf reads it: a character past the
// 16-bit plane or a broken sequence becomes U+FFFD.
std::u16string Utf8ToUnits(const char* text) {
    std::u16string units;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        int follow = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        char32_t code = follow == 0 ? lead : follow == 1 ? lead & 0x1F : follow == 2 ? lead & 0x0F : lead & 0x07;
        bool broken = follow < 0;
        for (int i = 0; i < follow; ++i) {
            if ((*p & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            code = code << 6 | (*p++ & 0x3F);
        }
        units += broken || code > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(code);
    }
    return units;
}

// The first kSaidUnits units of text in UTF-8, for a line on the error
// stream: a control character becomes '?' and a surrogate U+FFFD, so the
// line stays one line of valid UTF-8.
std::string SaidText(const char16_t* text) {
    std::string said;
    size_t i = 0;
    for (; text[i] && i < kSaidUnits; ++i) {
        char32_t c = text[i];
        if (c < 0x20 || c == 0x7F) c = u'?';
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            said += static_cast<char>(c);
        } else if (c < 0x800) {
            said += static_cast<char>(0xC0 | c >> 6);
            said += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            said += static_cast<char>(0xE0 | c >> 12);
            said += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            said += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (text[i]) said += "...";
    return said;
}

}  // namespace

bool AtlasHolds(int x, int y, int w, int h) {
    if (y + h >= kAtlasSize) return false;
    if (x + w > kAtlasSize - 1) return y + (ExtraRows(x, w) + 1) * h <= kAtlasSize - 1;
    return true;
}

// ---------------------------------------------------------------------------
// Atlas pages

AtlasPage::~AtlasPage() { Clear(); }

bool AtlasPage::MakeSurface() {
    if (surface) return true;
    surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, kAtlasSize, kAtlasSize, 32, kRedMask, kGreenMask, kBlueMask, kAlphaMask);
    if (!surface) return false;
    for (int row = 0; row < kAtlasSize; ++row) {
        std::memset(static_cast<Uint8*>(surface->pixels) + row * surface->pitch, 0, kAtlasSize * 4);
    }
    return true;
}

template <class NextRow>
void AtlasPage::CopyString(SDL_Surface* source, int startX, int startY, bool trackRowBottom, NextRow nextRow) {
    if (!source || !MakeSurface()) return;
    const int w = source->w;
    const int h = source->h;
    const int bytesPerPixel = source->format->BytesPerPixel;
    int px = startX;
    int py = startY;
    for (int c = 0; c < w; ++c) {
        if (trackRowBottom) rowBottom = std::max(rowBottom, py + h);
        for (int r = 0; r < h; ++r) {
            const int ty = py + r;
            if (px < 0 || px >= kAtlasSize || ty < 0 || ty >= kAtlasSize) continue;
            Uint8 a = 255;
            if (bytesPerPixel == 4) {
                a = static_cast<const Uint8*>(source->pixels)[r * source->pitch + c * 4 + 3];
            }
            Uint8* out = static_cast<Uint8*>(surface->pixels) + ty * surface->pitch + px * 4;
            const Uint8 colour = a > 0 ? 255 : 0;
            out[0] = out[1] = out[2] = colour;
            out[3] = a;
        }
        ++px;
        if (px > kAtlasSize - 1) {
            px = 0;
            py = nextRow(py);
        }
    }
    if (trackRowBottom) {
        x = px;
        y = py;
    }
}

int AtlasPage::FindHole(int w, int h) const {
    int best = -1;
    for (size_t i = 0; i < holes.size(); ++i) {
        const AtlasEntry& hole = holes[i];
        if (SegmentCount(hole) != 1 || hole.w < w || hole.h < h) continue;
        if (best < 0 || hole.w < holes[static_cast<size_t>(best)].w) best = static_cast<int>(i);
    }
    return best;
}

TextId AtlasPage::AddSurface(SDL_Surface* source) {
    if (!source) return -1;
    const int w = source->w;
    const int h = source->h;
    const int hole = FindHole(w, h);
    if (hole >= 0) {
        AtlasEntry entry = holes[static_cast<size_t>(hole)];
        holes.erase(holes.begin() + hole);
        entry.id = Font::nextTextId++;
        entry.w = w;
        entry.h = h;
        entries.push_back(entry);
        CopyString(source, entry.x, entry.y, false, [h](int row) { return row + h; });
        return entry.id;
    }
    if (!AtlasHolds(x, y, w, h)) return -1;
    const TextId id = Font::nextTextId++;
    entries.push_back(AtlasEntry{id, x, y, w, h, nextOrder++, x, y, rowBottom});
    if (!MakeSurface()) return id;
    CopyString(source, x, y, true, [this](int) { return rowBottom; });
    x += kGapBetweenStrings;
    if (x > kAtlasSize - 1) {
        x = 0;
        y = rowBottom;
    }
    return id;
}

TextId AtlasPage::ReserveEntry(int height, int factor) {
    const int width = height * factor;
    int end = x + width;
    int newY = y;
    if (end > kAtlasSize - 1) {
        const int rows = (end - kAtlasSize) / kAtlasSize + 1;
        end -= rows * kAtlasSize;
        newY = y + (height + 1) * rows;
    }
    if (newY > kAtlasSize - 1) return -1;
    const TextId id = Font::nextTextId++;
    entries.push_back(AtlasEntry{id, x, y, width, height + 1, nextOrder++, x, y, rowBottom});
    x = end + kGapAfterReserved;
    y = newY;
    return id;
}

void AtlasPage::ReplaceEntry(SDL_Surface* source, TextId id) {
    if (!source) return;
    AtlasEntry* entry = nullptr;
    for (AtlasEntry& e : entries) {
        if (e.id == id) {
            entry = &e;
            break;
        }
    }
    if (!entry || !MakeSurface()) return;
    entry->w = source->w - 1;
    entry->h = source->h;
    const int h = source->h;
    const int keepX = x;
    const int keepY = y;
    CopyString(source, entry->x, entry->y, false, [h](int row) { return row + h; });
    x = keepX;
    y = keepY;
}

void AtlasPage::ClearPixels(const AtlasEntry& entry) {
    if (!surface) return;
    int drawn = 0;
    for (int j = 0; j < SegmentCount(entry); ++j) {
        const AtlasSegment s = EntrySegment(entry, j, drawn);
        drawn += s.width;
        // The copy reaches one column past a segment's width at a row's end.
        const int x0 = std::max(0, s.u), x1 = std::min(kAtlasSize, s.u + s.width + 1);
        const int y0 = std::max(0, s.v), y1 = std::min(kAtlasSize, s.v + entry.h);
        for (int row = y0; row < y1 && x0 < x1; ++row) {
            std::memset(static_cast<Uint8*>(surface->pixels) + row * surface->pitch + x0 * 4, 0,
                        static_cast<size_t>(x1 - x0) * 4);
        }
    }
}

bool AtlasPage::FreeEntry(TextId id) {
    auto found = std::find_if(entries.begin(), entries.end(), [id](const AtlasEntry& e) { return e.id == id; });
    if (found == entries.end()) return false;
    const AtlasEntry freed = *found;
    entries.erase(found);
    ClearPixels(freed);
    holes.push_back(freed);
    // The cursors go back to where the earliest entry given back after the
    // last one still held was placed; the holes past them go with them.
    int lastHeld = -1;
    for (const AtlasEntry& e : entries) lastHeld = std::max(lastHeld, e.order);
    const AtlasEntry* earliest = nullptr;
    for (const AtlasEntry& hole : holes) {
        if (hole.order > lastHeld && (!earliest || hole.order < earliest->order)) earliest = &hole;
    }
    if (earliest) {
        x = earliest->cursorX;
        y = earliest->cursorY;
        rowBottom = earliest->cursorRowBottom;
        nextOrder = earliest->order;
        holes.erase(std::remove_if(holes.begin(), holes.end(),
                                   [lastHeld](const AtlasEntry& hole) { return hole.order > lastHeld; }),
                    holes.end());
    }
    return true;
}

const AtlasEntry* AtlasPage::FindEntry(TextId id) const {
    for (const AtlasEntry& e : entries) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

int AtlasPage::GetEntryWidth(TextId id) const {
    const AtlasEntry* e = FindEntry(id);
    return e ? e->w : 0;
}

void AtlasPage::UploadTexture() {
    if (!renderer) return;
    renderer->SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    if (texture != -1) renderer->FreeTexture(texture);
    texture = -1;
    if (!MakeSurface()) return;
    texture = renderer->CreateTexture(kAtlasSize, static_cast<const uint8_t*>(surface->pixels), kAtlasSize, 1);
}

void AtlasPage::ReleaseTexture() {
    if (texture != -1 && renderer) renderer->FreeTexture(texture);
    texture = -1;
}

void AtlasPage::Clear() {
    x = y = 0;
    rowBottom = 0;
    nextOrder = 0;
    holes.clear();
    if (surface) SDL_FreeSurface(surface);
    surface = nullptr;
    ReleaseTexture();
    entries.clear();
}

// ---------------------------------------------------------------------------
// Segments

int SegmentCount(const AtlasEntry& e) {
    if (e.x + e.w <= kAtlasSize - 1) return 1;
    return ExtraRows(e.x, e.w) + 1;
}

AtlasSegment EntrySegment(const AtlasEntry& e, int j, int drawn) {
    AtlasSegment s;
    s.u = j == 0 ? e.x : 0;
    s.v = e.y + j * e.h;
    s.drawn = drawn;
    if (j == 0 && s.u > 0) {
        s.width = std::min(kAtlasSize - 1 - s.u, e.w);
    } else {
        s.width = std::min(kAtlasSize - 1, e.w - drawn);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Fonts

Font::Font() = default;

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

int Font::Init(Engine3D* engine) {
    renderer = engine;
    quad.flags = kVbCreated | kVbColours | kVbTexCoords;
    quad.Create(4, 6);
    quad.LockIndices();
    quad.SetTriangle(0, 0, 1, 3);
    quad.SetTriangle(1, 0, 2, 3);
    quad.UnlockIndices();
    return InitTtf();
}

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
        SDL_RWops* source = SDL_RWFromConstMem(fontBytes->data(), static_cast<int>(fontBytes->size()));
        ttfFont = source ? TTF_OpenFontRW(source, 1, used) : nullptr;
        if (!ttfFont) break;
        const int height = TTF_FontHeight(ttfFont);
        if (height <= kMaxLineHeight) break;
        TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
        const int scaled = static_cast<int>(static_cast<long long>(used) * kMaxLineHeight / height);
        used = std::min(used - 1, scaled);
    }
    if (!ttfFont) {
        fontBytes.reset();
        return 0;
    }
    if (used != size) {
        ReportFileLinef("%s : font size %d draws lines past the %d pixels of a text page: size %d used", file, size,
                        kMaxLineHeight, used);
    }
    pointSize = used;
    SetStyle(0);
    return 1;
}

void Font::SetStyle(int ttfStyle) {
    style = ttfStyle;
    if (!ttfFont) return;
    TTF_SetFontStyle(ttfFont, ttfStyle);
    MeasureUnderline();
}

TextId Font::Place(SDL_Surface* surface) {
    if (!pages.empty()) {
        const TextId id = pages.back()->AddSurface(surface);
        if (id != -1) return id;
    }
    pages.push_back(std::make_unique<AtlasPage>(renderer));
    return pages.back()->AddSurface(surface);
}

TextId Font::AddSurface(SDL_Surface* surface) { return Place(surface); }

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
    if (!saidTooLarge.insert(text).second) return;
    std::fprintf(
        stderr, "%s : \"%s\" at size %d is %d x %d pixels, more than a text page of %d x %d holds: not drawn\n",
        fileName.c_str(), SaidText(text).c_str(), pointSize, layout.width, layout.height, kAtlasSize, kAtlasSize);
}

TextId Font::RenderUtf8(const char* text, TextId id) {
    if (!ttfFont || !text) return id;
    return RenderUnicode(Utf8ToUnits(text).c_str(), id);
}

// The string is measured first: one that no page could hold is said and
// never drawn, so no surface is made larger than a page's worth of rows.
TextId Font::RenderUnicode(const char16_t* text, TextId id) {
    if (!ttfFont || !text) return id;
    StringLayout layout;
    if (!LayOutString(text, &layout)) return id;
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
    SDL_FreeSurface(surface);
    return id;
}

int Font::GetStringWidth(TextId id) const {
    for (const auto& page : pages) {
        if (const int w = page->GetEntryWidth(id)) return w;
    }
    return 0;
}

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
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int dx = pass == 0 ? shadowDx : 0;
        const int dy = pass == 0 ? shadowDy : 0;
        const float* colour = pass == 0 ? shadowColour : colour1;
        int drawn = 0;
        for (int j = 0; j < n; ++j) {
            const AtlasSegment s = EntrySegment(*e, j, drawn);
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

void Font::ClearStrings() { pages.clear(); }

void Font::Close() {
    pages.clear();
    if (ttfFont) {
        if (ttfStarted) TTF_CloseFont(ttfFont);
        ttfFont = nullptr;
        quad.Release();
    }
    fontBytes.reset();
}
