/*
 * Packs string images into a 256 by 256 page and keeps track of the room each one takes. A string
 * added as a surface goes into the narrowest hole that fits, or else at the cursors x, y and
 * rowBottom, which advance along a row and wrap to the next. Each entry remembers the cursors from
 * before its place was taken, so freeing the latest entries can wind the page back. Pixels gather
 * in a surface that UploadTexture turns into a texture. SegmentCount and EntrySegment cut a
 * wrapped entry into one piece per row, for drawing and for clearing.
 */
#include "FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Font.h"

namespace {

const int kGapBetweenStrings = 8;
const int kGapAfterReserved = 5;

// The rows a string of width w starting at column x needs beyond its first.
int ExtraRows(int x, int w) {
    // The division is done in double because an integer one would lose a partial row: x 200 and w
    // 100 give 44 / 256, which ceil turns into 1.
    return static_cast<int>(std::ceil(static_cast<double>(x + w - kAtlasSize) / kAtlasSize));
}

}  // namespace

bool AtlasHolds(int x, int y, int w, int h) {
    if (y + h >= kAtlasSize) return false;
    // Every row of a wrapped string takes h. With x 200, w 100 and h 20 there are two rows: from y
    // 210 they end at 250 and fit, from y 216 they end at 256 and do not.
    if (x + w > kAtlasSize - 1) return y + (ExtraRows(x, w) + 1) * h <= kAtlasSize - 1;
    return true;
}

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

// Works column by column so that a wrap falls between two source columns. With trackRowBottom the
// copy appends and moves the page's cursors; without it the copy goes into room already assigned
// and the cursors stay.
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
            // A source that is not four bytes per pixel is copied as fully opaque.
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
        // Holes that span rows are passed over. Among the rest the narrowest wins: for a string 50
        // wide, holes of 40, 60 and 100 give the 60.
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
        // The new entry keeps the hole's position, order and saved cursors, so FreeEntry still
        // ranks it correctly. Width left over beside it is not offered again until the cursors are
        // wound back over it.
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
    // Recorded before CopyString moves the cursors, since FreeEntry returns to these values.
    entries.push_back(AtlasEntry{id, x, y, w, h, nextOrder++, x, y, rowBottom});
    if (!MakeSurface()) return id;
    CopyString(source, x, y, true, [this](int) { return rowBottom; });
    x += kGapBetweenStrings;
    // A string ending with x at 250 moves it to 258 after the gap, past the last column, so the
    // next string starts a new row.
    if (x > kAtlasSize - 1) {
        x = 0;
        y = rowBottom;
    }
    return id;
}

// Takes room at the cursors without touching pixels. On an empty page, height 22 and factor 15
// give a width of 330: one wrap, leaving end at 74, so the next string starts at x 79, y 23.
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

// ReserveEntry writes no pixels, so without this clearing a reserved entry could show the remains
// of a freed string.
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
    // Copied first because the erase invalidates the iterator.
    const AtlasEntry freed = *found;
    entries.erase(found);
    ClearPixels(freed);
    holes.push_back(freed);
    // The cursors go back to where the earliest entry given back after the
    // last one still held was placed; the holes past them go with them.
    int lastHeld = -1;
    // With orders 0, 1 and 2 held, freeing 1 leaves a hole, as 2 is still held. Freeing 2 next
    // makes lastHeld 0, so the cursors return to where 1 was placed and both holes go. With
    // nothing held, lastHeld is -1 and all holes go.
    for (const AtlasEntry& e : entries) lastHeld = std::max(lastHeld, e.order);
    const AtlasEntry* earliest = nullptr;
    for (const AtlasEntry& hole : holes) {
        if (hole.order > lastHeld && (!earliest || hole.order < earliest->order)) earliest = &hole;
    }
    if (earliest) {
        // These are read before the removal below, because earliest points into holes.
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

// The pointer is valid only until an entry is added or removed.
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

// Each upload replaces the texture, so its id must be read from the page afresh for every draw. It
// stays -1 when there is no surface.
void AtlasPage::UploadTexture() {
    if (!renderer) return;
    renderer->SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOn);
    if (texture != -1) renderer->FreeTexture(texture);
    texture = -1;
    if (!MakeSurface()) return;
    texture = renderer->CreateTexture(kAtlasSize, static_cast<const uint8_t*>(surface->pixels), kAtlasSize, 1);
}

// The surface is kept, so UploadTexture can make the texture again.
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

// Call with j rising from 0 and drawn as the sum of the earlier widths. An entry at x 200, y 40,
// 300 wide and 20 high gives 55 columns at (200, 40), then 245 at (0, 60).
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
