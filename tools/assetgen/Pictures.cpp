/*
 * Paints the run folder's pictures in memory and saves them as PNG files. A painter fills one
 * Canvas, by a formula over its pixels or by laying discs and rounded rectangles over one another,
 * and returns whether the save succeeded. The public functions add the subfolder to runFolder and
 * combine the painters' results. PipPositions serves both the flat tile faces and the tilted tiles
 * of the splash and icons, so their pips agree. The title and splash painters start SDL_ttf
 * themselves and shut it down before saving.
 */
#include "Pictures.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>

#include "Canvas.h"

namespace {

constexpr float kPi = 3.14159265f;
const Colour kIvory = Rgb(247, 241, 224);
const Colour kPip = Rgb(22, 20, 18);

// The tile face picture: 256 x 256, the face in rows 0..127 (each half a
// 128-pixel square), the back below.
constexpr int kTileSize = 256;
// Both the width of a half and the height of the face, so it is also the row where the back
// begins.
constexpr int kHalf = 128;
// On a tile face this gives 0.092 * 128, about 11.8 pixels; on a splash tile 190 long, whose half
// is 95, about 8.7.
constexpr float kPipRadius = 0.092f;  // of a half's side

Colour IvoryAt(int x, int y, int seed) {
    // A faint grain, as on polished bone.
    const float grain = TileFbm(x / 32.0f, y / 8.0f, 8, 3, seed) - 0.5f;
    // Subtracting 0.5 above lets the grain darken as well as lighten; for noise between 0 and 1
    // the change stays within 1.75 percent either way.
    return Scale(kIvory, 1.0f + grain * 0.035f);
}

void DrawPip(Canvas& canvas, float cx, float cy, float radius) {
    // A drilled pip: a soft rim of shade, the black hollow, a faint gleam.
    canvas.Disc(cx, cy, radius + 1.5f, {0.55f, 0.52f, 0.47f, 0.45f});
    // Drawn after the wider rim, so only 1.5 pixels of shade remain visible around the hollow.
    canvas.Disc(cx, cy, radius, kPip);
    canvas.Disc(cx - radius * 0.3f, cy - radius * 0.3f, radius * 0.28f, {1, 1, 1, 0.10f});
}

bool WriteTileFace(const std::string& path, int a, int b) {
    Canvas canvas(kTileSize, kTileSize);
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) canvas.At(x, y) = IvoryAt(x, y, 7);

    // The back: a thin engraved border well inside its edges, plain within.
    const float backTop = kHalf + 10.0f, backBottom = kTileSize - 10.0f;
    // The border line is what is left between two fills: this darker one and an ivory one 2.5
    // pixels further in. The inner radius is smaller by the same 2.5, which keeps the line equally
    // wide round the corners.
    canvas.RoundedRect(10, backTop, kTileSize - 10.0f, backBottom, 14, {0.62f, 0.58f, 0.50f, 0.55f});
    // One ivory sample fills the whole inside, so the back carries no grain within its border.
    canvas.RoundedRect(12.5f, backTop + 2.5f, kTileSize - 12.5f, backBottom - 2.5f, 11.5f, IvoryAt(0, 0, 7));

    const int values[2] = {a, b};
    for (int half = 0; half < 2; ++half) {
        float positions[9][2];
        const int count = PipPositions(values[half], positions);
        // The halves lie side by side, so the second is shifted right by 128: its single pip lands
        // at (192, 64), the first half's at (64, 64).
        for (int i = 0; i < count; ++i)
            DrawPip(canvas, half * kHalf + positions[i][0] * kHalf, positions[i][1] * kHalf, kPipRadius * kHalf);
    }
    // The groove between the halves, with its brass pin.
    canvas.RoundedRect(kHalf - 2.0f, 14, kHalf + 2.0f, kHalf - 14.0f, 2, Rgb(38, 34, 30));
    // Three discs make the pin: a dark edge, the brass, then a gleam towards the top left. They
    // follow the groove because they must cover its middle.
    canvas.Disc(kHalf, kHalf / 2.0f, 6.5f, Rgb(120, 88, 36));
    canvas.Disc(kHalf, kHalf / 2.0f, 5.0f, Rgb(214, 172, 84));
    canvas.Disc(kHalf - 1.5f, kHalf / 2.0f - 1.5f, 2.0f, Rgb(250, 228, 160));
    return canvas.SaveRgb(path);
}

bool WriteFelt(const std::string& path) {
    Canvas canvas(256, 256);
    const Colour deep = Rgb(22, 92, 48), light = Rgb(40, 122, 66);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Two scales of noise: broad patches choose between the two greens, and fine fibre
            // then varies the brightness, from 0.93 to 1.07 for noise between 0 and 1.
            const float cloud = TileFbm(x / 64.0f, y / 64.0f, 4, 4, 11);
            const float fibre = TileNoise(x / 2.0f, y / 2.0f, 128, 12);
            canvas.At(x, y) = Scale(Mix(deep, light, cloud), 0.93f + 0.14f * fibre);
        }
    return canvas.SaveRgb(path);
}

// Grain running along x: wavy rings with a touch of noise.
Colour WoodAt(float x, float y, const Colour& dark, const Colour& light, int seed) {
    const float wobble = TileFbm(x / 64.0f, y / 32.0f, 4, 3, seed);
    // Ten whole turns over 256 rows bring the sine back to its starting phase at the bottom edge;
    // a fractional count would show a seam where the picture repeats. The wobble shifts the phase
    // by up to three rings for noise up to 1, which bends the lines.
    const float rings = 0.5f + 0.5f * std::sin((y / 256.0f * 10.0f + wobble * 3.0f) * 2 * kPi);
    const float fine = TileNoise(x / 16.0f, y / 1.5f, 16, seed + 5);
    return Scale(Mix(dark, light, rings * 0.7f + fine * 0.3f), 0.92f + 0.12f * fine);
}

bool WriteWood(const std::string& path) {
    Canvas canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            canvas.At(x, y) =
                WoodAt(static_cast<float>(x), static_cast<float>(y), Rgb(88, 46, 20), Rgb(146, 88, 44), 21);
    return canvas.SaveRgb(path);
}

bool WriteFloor(const std::string& path) {
    // Eight planks across, each of its own tone, joints staggered.
    Canvas canvas(256, 256);
    constexpr int kPlank = 32;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int plank = y / kPlank;
            // Multiplying by 97 and wrapping at 256 scatters the joints: planks 0 to 4 have theirs
            // at columns 0, 97, 194, 35 and 132.
            const int joint = (plank * 97) % 256;
            // Sampled by plank number alone, so the tone is constant within a plank and steps at
            // its edges.
            const float tone = 0.8f + 0.2f * TileNoise(plank * 1.0f, 0.5f, 8, 31);
            // The plank number also goes into the seed, so the grain does not run on from one
            // plank into the next.
            Colour c = Scale(
                WoodAt(static_cast<float>(x), static_cast<float>(y), Rgb(58, 32, 18), Rgb(104, 62, 32), 33 + plank),
                tone);
            const int inPlank = y % kPlank;
            // Both the first and last row of a plank are darkened, so neighbours share a seam two
            // rows wide, such as rows 31 and 32, while a joint is one column wide.
            if (inPlank == 0 || inPlank == kPlank - 1 || x == joint) c = Scale(c, 0.45f);
            canvas.At(x, y) = c;
        }
    return canvas.SaveRgb(path);
}

bool WriteWall(const std::string& path) {
    // Dark wine wallpaper with quiet stripes.
    Canvas canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Eight whole periods, 32 pixels each, so the stripes meet when the right edge is laid
            // against the left.
            const float stripe = 0.5f + 0.5f * std::cos(x / 256.0f * 8 * 2 * kPi);
            const float cloth = TileFbm(x / 32.0f, y / 32.0f, 8, 3, 41);
            canvas.At(x, y) = Scale(Mix(Rgb(64, 24, 30), Rgb(84, 34, 40), stripe * 0.6f + cloth * 0.4f), 1.0f);
        }
    return canvas.SaveRgb(path);
}

// A soft glow: colour with alpha falling from the centre; squareness 0 is
// round, larger values make a rounded rectangle of the square.
Canvas Glow(int size, const Colour& colour, float squareness, float core) {
    Canvas canvas(size, size, {colour.r, colour.g, colour.b, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances from the centre, 0 to 1 along each axis. Sampling at pixel centres keeps
            // the picture symmetrical for an even size.
            const float u = std::fabs((x + 0.5f) / size * 2 - 1), v = std::fabs((y + 0.5f) / size * 2 - 1);
            const float p = 2 + squareness;
            // With p = 2 this is the plain radius; a larger p pushes the edge out into the
            // corners. At u = v = 0.8 the round form gives 1.13, outside, while squareness 4 (p =
            // 6) gives about 0.90, still inside.
            const float d = std::pow(std::pow(u, p) + std::pow(v, p), 1 / p);
            // The test for d >= 1 also keeps pow from a negative base, which would give NaN with
            // this fractional exponent.
            const float fall = d >= 1 ? 0 : std::pow(1 - d, 1.6f);
            // A bright ring centred at d = core, added to the fall-off. With core 0.55 the alpha
            // there is about 0.28 + 0.6 = 0.88; a core of 0 leaves the ring out.
            const float ring = core > 0 ? std::exp(-std::pow((d - core) / 0.08f, 2.0f)) * 0.6f : 0;
            // Only alpha varies; even fully clear pixels keep the glow's colour, so filtering does
            // not bring in a dark fringe.
            Colour c = colour;
            c.a = std::fmin(1.0f, fall + ring * (d < 1 ? 1 : 0));
            canvas.At(x, y) = c;
        }
    return canvas;
}

bool WritePointer(const std::string& path) {
    // An arrow with its tip at the top-left pixel, where the game puts the
    // pointer's position.
    constexpr int kSize = 32;
    Canvas canvas(kSize, kSize, {0, 0, 0, 0});
    // Corners in pixel units, in order round the arrow. The loops below start with j at the last
    // corner, which closes the shape without repeating the first point. Neighbouring corners must
    // differ, since distance divides by an edge's squared length.
    const float outline[][2] = {{1, 1}, {1, 25}, {7.5f, 19}, {12, 29}, {16, 27}, {11.5f, 17.5f}, {20, 17.5f}};
    const int corners = sizeof outline / sizeof outline[0];
    // Even-odd test: counts the edges crossed by a ray going right from the point. The first
    // condition skips horizontal edges, so the division by yj - yi cannot be by zero.
    auto inside = [&](float px, float py) {
        bool in = false;
        for (int i = 0, j = corners - 1; i < corners; j = i++) {
            const float xi = outline[i][0], yi = outline[i][1], xj = outline[j][0], yj = outline[j][1];
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    auto distance = [&](float px, float py) {
        float best = 1e9f;
        for (int i = 0, j = corners - 1; i < corners; j = i++) {
            const float ax = outline[j][0], ay = outline[j][1], bx = outline[i][0], by = outline[i][1];
            const float dx = bx - ax, dy = by - ay;
            float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
            // Clamping t keeps the nearest point on the edge itself instead of on its endless
            // line.
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            best = std::fmin(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
        }
        return best;
    };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Four samples a pixel for smooth edges.
            float fill = 0, edge = 0;
            for (int s = 0; s < 4; ++s) {
                // The two bits of s choose the sample's column and row: s = 0 is (0.25, 0.25), s =
                // 1 is (0.75, 0.25), s = 2 is (0.25, 0.75).
                const float px = x + 0.25f + 0.5f * (s & 1), py = y + 0.25f + 0.5f * (s >> 1);
                const bool in = inside(px, py);
                const float d = distance(px, py);
                // distance has no sign, so inside decides the side. Samples deeper than 1.6 take
                // the light fill; the dark outline reaches from there to 1.0 beyond the shape.
                if (in && d > 1.6f)
                    fill += 0.25f;
                else if (in || d < 1.0f)
                    edge += 0.25f;
            }
            const float alpha = fill + edge;
            // Skips uncovered pixels, which stay clear, and protects the division by alpha below.
            // With one fill and two edge samples alpha is 0.75 and the colour is one third light.
            if (alpha > 0) {
                const float shade = 1.0f - 0.25f * (static_cast<float>(y) / kSize);
                const Colour inner = {shade, shade * 0.97f, shade * 0.9f, 1};
                Colour c = Mix({0.05f, 0.05f, 0.05f, 1}, inner, fill / alpha);
                c.a = alpha;
                canvas.At(x, y) = c;
            }
        }
    return canvas.SaveRgba(path);
}

// Owns the rendered surface, so it is freed however PaintText returns. It must not be copied, as
// both copies would free the same surface.
struct TitleText {
    SDL_Surface* surface = nullptr;
    ~TitleText() {
        if (surface) SDL_FreeSurface(surface);
    }
};

// Paints a text rendered by SDL_ttf, centred at (cx, top), in colour.
void PaintText(Canvas& canvas, TTF_Font* font, const char* text, float cx, int top, const Colour& colour) {
    const SDL_Color white = {255, 255, 255, 0};
    TitleText rendered;
    rendered.surface = TTF_RenderUTF8_Blended(font, text, white);
    if (!rendered.surface) return;
    SDL_Surface* s = rendered.surface;
    SDL_LockSurface(s);
    // The text is centred by its rendered width: 300 pixels about cx = 400 start at column 250.
    const int left = static_cast<int>(cx - s->w / 2.0f);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // pitch counts bytes and may include padding, so rows are stepped by pitch / 4 and not
            // by the width. The cast relies on the 32-bit surface that the blended renderer
            // returns.
            const Uint32 pixel = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
            Uint8 r, g, b, a;
            SDL_GetRGBA(pixel, s->format, &r, &g, &b, &a);
            // The surface serves only as a mask: its alpha is the coverage, and the white it was
            // rendered in is dropped for the caller's colour.
            canvas.Blend(left + x, top + y, colour, a / 255.0f);
        }
    SDL_UnlockSurface(s);
}

// A 2D tile for the splash, lying at an angle.
void PaintTile(Canvas& canvas, float cx, float cy, float length, float angle, int a, int b) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float halfLength = length / 2, halfWidth = length / 4;
    // The box of one length to each side holds the tile and its shadow at any angle. It may leave
    // the canvas: the splash tile at (112, 72) with length 132 starts at row -60, so Blend must
    // cope with such pixels.
    const int x0 = static_cast<int>(cx - length), x1 = static_cast<int>(cx + length);
    const int y0 = static_cast<int>(cy - length), y1 = static_cast<int>(cy + length);
    // Turns a canvas point into the tile's own axes, u along its length and v across. As rows grow
    // downwards, a positive angle turns the tile clockwise.
    auto local = [&](float px, float py, float& u, float& v) {
        const float dx = px - cx, dy = py - cy;
        u = dx * c + dy * s;
        v = -dx * s + dy * c;
    };
    // Signed distance to a rounded box centred on the origin: negative inside, zero on the edge,
    // positive outside. For half sizes 95 and 47.5 and radius 11.4, the point (100, 0) gives 16.4
    // - 11.4 = 5.
    auto boxDistance = [&](float u, float v, float hx, float hy, float r) {
        const float qx = std::fabs(u) - hx + r, qy = std::fabs(v) - hy + r;
        return std::hypot(std::fmax(qx, 0.0f), std::fmax(qy, 0.0f)) + std::fmin(std::fmax(qx, qy), 0.0f) - r;
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float u, v;
            local(x + 0.5f, y + 0.5f, u, v);
            // Shadow, body, face.
            float su, sv;
            // The offset is taken off before turning, so the shadow falls to the lower right on
            // the canvas whatever the tile's angle.
            local(x + 0.5f - length * 0.05f, y + 0.5f - length * 0.07f, su, sv);
            const float shadow = boxDistance(su, sv, halfLength, halfWidth, length * 0.06f);
            // Coverage rises from 0 at the shadow's edge to 1 at 5 percent of the length inside
            // it, which makes the edge soft.
            canvas.Blend(x, y, {0, 0, 0, 0.45f}, std::fmin(1.0f, -shadow / (length * 0.05f)));
            const float body = boxDistance(u, v, halfLength, halfWidth, length * 0.06f);
            // Turns distance into coverage with a one-pixel ramp: 1 at half a pixel inside, 0.5 on
            // the edge, 0 at half a pixel outside. Farther away the value leaves the range 0 to 1,
            // so Blend has to limit it.
            canvas.Blend(x, y, Rgb(200, 192, 170), 0.5f - body);
            // The two factors differ so that the rim is equally wide: 4 percent of half the length
            // and 8 percent of a quarter of it are both 0.02 of the length, 3.8 pixels at 190.
            const float face = boxDistance(u, v, halfLength * 0.96f, halfWidth * 0.92f, length * 0.05f);
            canvas.Blend(x, y, kIvory, 0.5f - face);
            if (std::fabs(u) < length * 0.008f && std::fabs(v) < halfWidth * 0.8f)
                canvas.Blend(x, y, Rgb(38, 34, 30), 1);
        }
    const int values[2] = {a, b};
    for (int half = 0; half < 2; ++half) {
        float positions[9][2];
        const int count = PipPositions(values[half], positions);
        for (int i = 0; i < count; ++i) {
            // The first half covers u from -halfLength to 0, the second from 0 to halfLength. At
            // length 190 the first half's position (0.25, 0.25) gives u = -71.25 and v = -23.75;
            // the next line turns that back by the inverse of local.
            const float u = (half - 1 + positions[i][0]) * halfLength, v = (positions[i][1] - 0.5f) * 2 * halfWidth;
            canvas.Disc(cx + u * c - v * s, cy + u * s + v * c, kPipRadius * halfLength, kPip);
        }
    }
}

// A sphere map: what a mirror ball would show of a room with a bright sky
// above and a darker ground below, tinted.
bool WriteEnvMap(const std::string& path, const Colour& sky, const Colour& horizon, const Colour& ground,
                 float highlight) {
    constexpr int kSize = 256;
    Canvas canvas(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The surface normal of the ball at this pixel; ny is flipped because rows grow
            // downwards.
            float nx = (x + 0.5f) / kSize * 2 - 1, ny = 1 - (y + 0.5f) / kSize * 2;
            const float r2 = nx * nx + ny * ny;
            // Corners outside the ball take the normal of the nearest rim point, so they continue
            // the rim's colour and give no negative root.
            if (r2 > 1) {
                const float r = std::sqrt(r2);
                nx /= r, ny /= r;
            }
            const float nz = std::sqrt(std::fmax(0.0f, 1 - nx * nx - ny * ny));
            // Reflection of a view along -z.
            const float ry = 2 * nz * ny;
            Colour c = ry > 0 ? Mix(horizon, sky, std::pow(ry, 0.6f)) : Mix(horizon, ground, std::pow(-ry, 0.5f));
            // A pale haze along the horizon, half white at ry = 0 and nearly gone by ry = 0.2,
            // where the exponential is about 0.09.
            const float band = std::exp(-ry * ry * 60.0f);
            c = Mix(c, {1, 1, 1, 1}, band * 0.5f);
            // The light's direction (0.4, 0.5, 0.77) has a length of almost exactly 1, so the dot
            // product peaks near 1, up and to the right; the power of 60 shrinks it to a small
            // spot.
            const float spot = std::pow(std::fmax(0.0f, nx * 0.4f + ny * 0.5f + nz * 0.77f), 60.0f);
            c = Mix(c, {1, 1, 1, 1}, std::fmin(1.0f, spot * highlight));
            canvas.At(x, y) = c;
        }
    return canvas.SaveRgb(path);
}

bool WriteRays(const std::string& path) {
    // Bright along the middle of the quad, fading to its two long ends and
    // its sides; the game adds it onto the picture.
    constexpr int kSize = 128;
    Canvas canvas(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            // Squaring narrows the beam across u, while the power 0.7 widens it along v: a quarter
            // of the way in, the factors are 0.5 and about 0.78. The result nears black at the
            // borders, which adds almost nothing to the picture beneath.
            const float across = std::pow(std::sin(u * kPi), 2.0f);
            const float along = std::pow(std::sin(v * kPi), 0.7f);
            const float k = across * along;
            canvas.At(x, y) = {0.9f * k, 0.75f * k, 0.45f * k, 1};
        }
    return canvas.SaveRgb(path);
}

// The menus' plates are RGBA: the game's reader hands an RGBA file's alpha
// to the texture and flags it as blended, whereas an RGB file always makes
// an opaque texture, whatever alpha its reading mode gave the dark pixels.
// Outside its rounded frame a plate is clear, in the colour of the frame's
// rim so that filtering at the edge does not darken it.

// A 4:1 button plate in the picture's top quarter: felt inside a gold frame.
bool WriteButton(const std::string& path, const Colour& felt, const Colour& frame, float glow) {
    Colour clear = Scale(frame, 0.55f);
    clear.a = 0;
    Canvas canvas(256, 256, clear);
    // Nested fills leave a dark rim 2 pixels wide and a bright frame 3 wide. The radii 14, 12 and
    // 9 shrink with the insets, so the bands keep their width at the corners.
    canvas.RoundedRect(1, 1, 255, 63, 14, Scale(frame, 0.55f));
    canvas.RoundedRect(3, 3, 253, 61, 12, frame);
    // These bounds are those of the rectangle given to RoundedRectCoverage below and must change
    // with it. The felt's shade falls from 1.15 at the top to about 0.81 in the last row.
    for (int y = 6; y < 58; ++y) {
        const float shade = 1.15f - 0.35f * (y - 6) / 52.0f;
        const Colour row = Scale(felt, shade);
        for (int x = 6; x < 250; ++x) {
            const float fibre = TileNoise(x / 2.0f, y / 2.0f, 128, 61);
            const float inside = RoundedRectCoverage(x + 0.5f, y + 0.5f, 6, 6, 250, 58, 9);
            canvas.Blend(x, y, Scale(row, 0.95f + 0.1f * fibre), inside);
            // A warm band centred on row 14, fading to about a third ten rows away; multiplying by
            // inside keeps it off the frame.
            if (glow > 0)
                canvas.Blend(x, y, {1.0f, 0.9f, 0.6f, 1}, inside * glow * std::exp(-std::pow((y - 14) / 10.0f, 2.0f)));
        }
    }
    return canvas.SaveRgba(path);
}

// The two states differ only in the colours of the lamp and its gleam, so changing from one
// picture to the other moves nothing.
bool WriteSwitch(const std::string& path, bool on) {
    Canvas canvas(128, 128, {150 / 255.0f, 112 / 255.0f, 40 / 255.0f, 0});
    canvas.RoundedRect(2, 2, 126, 126, 24, Rgb(150, 112, 40));
    canvas.RoundedRect(8, 8, 120, 120, 18, Rgb(24, 70, 40));
    canvas.Disc(64, 64, 34, Rgb(70, 52, 20));
    canvas.Disc(64, 64, 30, on ? Rgb(255, 214, 90) : Rgb(50, 60, 52));
    canvas.Disc(56, 54, 10, on ? Colour{1, 1, 0.85f, 0.8f} : Colour{1, 1, 1, 0.12f});
    return canvas.SaveRgba(path);
}

bool WritePanel(const std::string& path) {
    Canvas canvas(256, 256, {150 / 255.0f, 112 / 255.0f, 40 / 255.0f, 0});
    canvas.RoundedRect(1, 1, 255, 255, 18, Rgb(150, 112, 40));
    // A flat green base, 2 pixels larger on each side than the textured felt, which stays visible
    // as a thin line inside the rim.
    canvas.RoundedRect(6, 6, 250, 250, 13, Rgb(28, 84, 48));
    for (int y = 8; y < 248; ++y)
        for (int x = 8; x < 248; ++x) {
            const float dx = (x - 128) / 128.0f, dy = (y - 128) / 128.0f;
            // Brightest at the centre with 1.05, down to about 0.79 at the middle of a side and
            // darker in the corners.
            const float light = 1.05f - 0.3f * (dx * dx + dy * dy);
            const float cloud = TileFbm(x / 32.0f, y / 32.0f, 8, 3, 71);
            const Colour c = Scale(Mix(Rgb(20, 74, 42), Rgb(34, 104, 60), cloud), light);
            canvas.Blend(x, y, c, RoundedRectCoverage(x + 0.5f, y + 0.5f, 8, 8, 248, 248, 11));
        }
    return canvas.SaveRgba(path);
}

bool WriteBackdrop(const std::string& path) {
    Canvas canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float dx = (x - 128) / 128.0f, dy = (y - 110) / 128.0f;
            // The centre of light lies at row 110, a little above the middle. fmin stops the
            // falloff at the darkest green; the lower corners would otherwise go below 0.
            const float light = 1.0f - std::fmin(1.0f, (dx * dx + dy * dy) * 0.7f);
            const float fibre = TileNoise(x / 2.0f, y / 2.0f, 128, 81);
            canvas.At(x, y) = Scale(Mix(Rgb(10, 38, 22), Rgb(36, 120, 66), light), 0.94f + 0.1f * fibre);
        }
    return canvas.SaveRgb(path);
}

bool WriteTitle(const std::string& path, const std::string& fontPath) {
    // 512 wide for crisp letters; the 4:1 band on top, the rest clear.
    Canvas canvas(512, 512, {150 / 255.0f, 112 / 255.0f, 40 / 255.0f, 0});
    canvas.RoundedRect(2, 2, 510, 126, 26, Rgb(150, 112, 40));
    canvas.RoundedRect(8, 8, 504, 120, 20, Rgb(22, 76, 44));
    if (TTF_Init() != 0) return false;
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), 78);
    if (font) {
        // The dark copy goes first, 3 pixels right and 4 down, so the ivory letters lie over their
        // shadow.
        PaintText(canvas, font, "KESTRANE", 259, 22, Rgb(10, 30, 18));
        PaintText(canvas, font, "KESTRANE", 256, 18, kIvory);
        TTF_CloseFont(font);
    }
    TTF_Quit();
    // The font is already closed here; the pointer only tells whether it had opened. Without a
    // font no file is written.
    return font && canvas.SaveRgba(path);
}

}  // namespace

// Writes value pairs, at most six, into the caller's array and returns how many. A value outside 0
// to 6 writes nothing and returns 0, like a blank half.
int PipPositions(int value, float (*positions)[2]) {
    // Shorter rows are filled up with zeros, so only the first value entries of a row are real
    // pips. The six runs in two rows of three along the tile's length.
    static const float kLayouts[7][6][2] = {
        {},
        {{0.5f, 0.5f}},
        {{0.25f, 0.25f}, {0.75f, 0.75f}},
        {{0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f}},
        {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}},
        {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}},
        {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.5f, 0.75f}, {0.75f, 0.75f}},
    };
    if (value < 0 || value > 6) return 0;
    for (int i = 0; i < value; ++i) {
        positions[i][0] = kLayouts[value][i][0];
        positions[i][1] = kLayouts[value][i][1];
    }
    return value;
}

bool WriteTileFaces(const std::string& runFolder) {
    bool ok = true;
    // b starts at a, so a tile is written once with its smaller value first: there is a "3-5" but
    // no "5-3", 7 + 6 + ... + 1 = 28 files.
    for (int a = 0; a <= 6; ++a)
        for (int b = a; b <= 6; ++b) {
            char name[64];
            std::snprintf(name, sizeof name, "/data/gfx/3d/%d-%d.png", a, b);
            // The painter is called before ok is tested, so one failed file does not stop the
            // others and the failure is still reported.
            ok = WriteTileFace(runFolder + name, a, b) && ok;
        }
    return ok;
}

bool WriteSceneTextures(const std::string& runFolder) {
    const std::string folder = runFolder + "/data/gfx/3d/";
    // Unlike the tile faces, this chain stops at the first failure and leaves the later textures
    // unwritten.
    return WriteFelt(folder + "felt.png") && WriteWood(folder + "wood.png") && WriteFloor(folder + "floor.png") &&
           WriteWall(folder + "wall.png");
}

bool WriteSprites(const std::string& runFolder) {
    const std::string folder = runFolder + "/data/gfx/2d/";
    // select1 is round with a ring at 0.55 of its radius; select2 is a rounded square without one.
    return WritePointer(folder + "pointeur.png") &&
           Glow(64, Rgb(255, 226, 120), 0.0f, 0.55f).SaveRgba(folder + "select1.png") &&
           Glow(128, Rgb(255, 214, 90), 4.0f, 0.0f).SaveRgba(folder + "select2.png");
}

namespace {

// The splash's line under the title in each language the run folder has
// texts for, letter-spaced.
struct SplashLine {
    const char* language;
    const char* words;
};
// An entry here yields one more picture, its language becoming part of the file name. The words
// are passed on as UTF-8.
const SplashLine kSplashLines[] = {
    {"en", "D O M I N O E S   I N   3 D"},
    {"fr", "D O M I N O S   E N   3 D"},
};

bool WriteSplashIn(const std::string& runFolder, const std::string& fontPath, const SplashLine& line) {
    constexpr int kWidth = 800, kHeight = 600;
    Canvas canvas(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Felt lit from above the middle, darker towards the corners.
            const float dx = (x - kWidth / 2.0f) / kWidth, dy = (y - kHeight * 0.45f) / kHeight;
            // Offsets are divided by width and height, so the pool of light is an ellipse, centred
            // at row 270. It is almost dark in the top corners (0.4525 * 2.2 = 0.9955) and capped
            // at the darkest green in the bottom ones.
            const float light = 1.0f - std::fmin(1.0f, (dx * dx + dy * dy) * 2.2f);
            const float fibre = TileNoise(x / 2.0f, y / 2.0f, 400, 51);
            canvas.At(x, y) = Scale(Mix(Rgb(8, 40, 22), Rgb(38, 128, 70), light), 0.94f + 0.1f * fibre);
        }
    // The tiles, their angles in radians, are painted before the words so that the letters lie on
    // top.
    PaintTile(canvas, 170, 430, 190, -0.35f, 6, 6);
    PaintTile(canvas, 380, 470, 190, 0.12f, 3, 5);
    PaintTile(canvas, 610, 420, 190, 0.42f, 1, 4);
    PaintTile(canvas, 112, 72, 132, 0.28f, 0, 2);
    PaintTile(canvas, 690, 70, 132, -0.3f, 2, 4);

    if (TTF_Init() != 0) return false;
    bool ok = false;
    // Nesting closes a font only if it opened, and before TTF_Quit. ok becomes true only with both
    // sizes open; otherwise nothing is saved.
    if (TTF_Font* title = TTF_OpenFont(fontPath.c_str(), 104)) {
        if (TTF_Font* subtitle = TTF_OpenFont(fontPath.c_str(), 30)) {
            PaintText(canvas, title, "KESTRANE", kWidth / 2.0f + 5, 137, {0, 0, 0, 0.6f});
            PaintText(canvas, title, "KESTRANE", kWidth / 2.0f, 130, kIvory);
            PaintText(canvas, subtitle, line.words, kWidth / 2.0f, 262, Rgb(240, 200, 96));
            ok = true;
            TTF_CloseFont(subtitle);
        }
        TTF_CloseFont(title);
    }
    TTF_Quit();
    return ok && canvas.SaveRgb(runFolder + "/data/gfx/2d/logo1_" + line.language + ".png");
}

}  // namespace

bool WriteSplash(const std::string& runFolder, const std::string& fontPath) {
    bool ok = true;
    // Every language is painted from scratch, and a failure in one does not keep the next from
    // being tried.
    for (const SplashLine& line : kSplashLines) ok = WriteSplashIn(runFolder, fontPath, line) && ok;
    return ok;
}

bool WriteIntroMaps(const std::string& runFolder) {
    const std::string folder = runFolder + "/data/gfx/logo/";
    return WriteEnvMap(folder + "env.png", Rgb(200, 222, 255), Rgb(120, 140, 170), Rgb(30, 32, 40), 1.0f) &&
           WriteEnvMap(folder + "env1.png", Rgb(255, 236, 170), Rgb(200, 140, 50), Rgb(60, 34, 10), 1.0f) &&
           WriteEnvMap(folder + "env2.png", Rgb(190, 255, 210), Rgb(40, 150, 90), Rgb(8, 40, 24), 0.8f) &&
           WriteRays(folder + "light.png");
}

bool WriteMenuPictures(const std::string& runFolder, const std::string& fontPath) {
    const std::string folder = runFolder + "/data/gfx/menu/";
    // The three button pictures share one shape and differ only in felt, frame and glow. The title
    // comes last, so a missing font still leaves the other pictures written.
    return WriteButton(folder + "button.png", Rgb(26, 86, 50), Rgb(176, 132, 52), 0.0f) &&
           WriteButton(folder + "button_over.png", Rgb(40, 124, 70), Rgb(236, 196, 96), 0.25f) &&
           WriteButton(folder + "button_press.png", Rgb(196, 150, 60), Rgb(250, 226, 150), 0.1f) &&
           WriteSwitch(folder + "switch_off.png", false) && WriteSwitch(folder + "switch_on.png", true) &&
           WritePanel(folder + "panel.png") && WriteBackdrop(folder + "backdrop.png") &&
           WriteTitle(folder + "title.png", fontPath);
}

bool WriteIcons(const std::string& runFolder) {
    bool ok = true;
    for (const int size : kIconSizes) {
        // The tile's long side on the rising diagonal, its shadow inside the
        // square too; clear everywhere else.
        Canvas canvas(size, size, {0, 0, 0, 0});
        // The angle is -pi/4, which raises the right end. At 0.8 of the size the tile reaches
        // 0.424 of it from the centre, and the shadow 0.48 downwards, just within the half square.
        PaintTile(canvas, size * 0.5f, size * 0.5f, size * 0.8f, -0.785398f, 3, 5);
        ok = canvas.SaveRgba(runFolder + "/data/gfx/icon/kestrane" + std::to_string(size) + ".png") && ok;
    }
    return ok;
}
