/*
 * Shapes and colours are blended into a buffer of float pixels, which is turned into bytes only
 * when saved, so rounding never builds up between drawing steps. Each shape turns the distance
 * from a pixel centre to its edge into a coverage and hands it to Blend, which does the clipping
 * and clamping. Saving takes one of two paths: dithered colours through the shared PNG writer, or
 * full 8-bit RGBA assembled here chunk by chunk. The noise functions stand apart and depend on
 * their arguments alone.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Crc.h>
#include <Deflate.h>
#include <PngImage.h>

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

unsigned char ToByte(float v) { return static_cast<unsigned char>(std::lround(Clamp01(v) * 255.0f)); }

// 4 x 4 Bayer thresholds, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// With step 8 the threshold adds 0 to 7. A value of 100 lies halfway between the kept levels 96
// and 104, and the 8 of 16 thresholds that add 4 or more lift it to 104, so a 4 x 4 block averages
// 100.
unsigned char Dither(float value, int step, int threshold) {
    // The writer keeps the top bits: add up to one step below the next
    // kept level before it truncates.
    const int v = static_cast<int>(std::lround(Clamp01(value) * 255.0f)) + threshold * step / 16;
    // Without this cap 255 + 7 would wrap round to 6, a dark dot in a white area.
    return static_cast<unsigned char>(v > 255 ? 255 : v);
}

void PutBigEndian(unsigned char* to, unsigned int value) {
    to[0] = static_cast<unsigned char>(value >> 24);
    to[1] = static_cast<unsigned char>(value >> 16);
    to[2] = static_cast<unsigned char>(value >> 8);
    to[3] = static_cast<unsigned char>(value);
}

// The length counts the data alone, while the checksum covers type and data. type must have four
// characters; data may be null when length is 0.
void WriteChunk(std::FILE* file, const char* type, const unsigned char* data, unsigned int length) {
    unsigned char number[4];
    PutBigEndian(number, length);
    std::fwrite(number, 1, 4, file);
    std::fwrite(type, 1, 4, file);
    if (length) std::fwrite(data, 1, length, file);
    PutBigEndian(number, ChunkCrc(type, data, static_cast<int>(length)));
    std::fwrite(number, 1, 4, file);
}

// Unsigned arithmetic wraps by definition, so large products give the same picture on every run.
unsigned int Hash(int x, int y, int seed) {
    unsigned int h = static_cast<unsigned int>(x) * 374761393u + static_cast<unsigned int>(y) * 668265263u +
                     static_cast<unsigned int>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Lattice(int x, int y, int period, int seed) {
    // % keeps the sign of its left side, so the period is added and reduced again: with period 4,
    // -1 becomes 3.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

// The slope is zero at 0 and 1, so neighbouring noise cells meet without a crease.
float Smooth(float t) { return t * t * (3 - 2 * t); }

}  // namespace

Colour Mix(const Colour& from, const Colour& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Alpha stays as it is. Colours may pass 1 here, since they are clamped on saving.
Colour Scale(const Colour& c, float factor) { return {c.r * factor, c.g * factor, c.b * factor, c.a}; }

Colour Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

Canvas::Canvas(int w, int h, const Colour& fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

void Canvas::Blend(int x, int y, const Colour& colour, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const float t = Clamp01(coverage) * colour.a;
    if (t <= 0) return;
    // Straight (not premultiplied) alpha over the pixel: an opaque pixel
    // simply mixes towards the colour, a clear one takes the colour itself
    // with the coverage as its alpha.
    Colour& p = At(x, y);
    // The early return keeps a above zero for the divisions. Half coverage of an opaque colour
    // over a pixel of alpha 0.5 gives t = 0.5, below = 0.25 and a = 0.75, so the new colour weighs
    // two thirds.
    const float below = p.a * (1 - t), a = t + below;
    p.r = (colour.r * t + p.r * below) / a;
    p.g = (colour.g * t + p.g * below) / a;
    p.b = (colour.b * t + p.b * below) / a;
    p.a = a;
}

void Canvas::Disc(float cx, float cy, float radius, const Colour& colour) {
    const int x0 = static_cast<int>(std::floor(cx - radius - 1)), x1 = static_cast<int>(std::ceil(cx + radius + 1));
    const int y0 = static_cast<int>(std::floor(cy - radius - 1)), y1 = static_cast<int>(std::ceil(cy + radius + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The edge fades over one pixel: with radius 4, coverage is 1 at distance 3.5, 0.5 at
            // 4 and 0 at 4.5.
            Blend(x, y, colour, radius + 0.5f - d);
        }
}

float RoundedRectCoverage(float px, float py, float x0, float y0, float x1, float y1, float radius) {
    // qx and qy tell how far the point lies beyond the inner rectangle that is left after
    // insetting by radius. In a corner both are positive and the distance is measured from the
    // arc's centre; with radius 4 at the origin, point (1.5, 1.5) gives d = 4 - 3.54 = 0.46.
    const float qx = std::max(std::max(x0 + radius - px, px - (x1 - radius)), 0.0f);
    const float qy = std::max(std::max(y0 + radius - py, py - (y1 - radius)), 0.0f);
    const float inside = std::min(std::min(px - x0, x1 - px), std::min(py - y0, y1 - py));
    const float d = (qx > 0 || qy > 0) ? radius - std::hypot(qx, qy) : inside;
    return Clamp01(d + 0.5f);
}

void Canvas::RoundedRect(float x0, float y0, float x1, float y1, float radius, const Colour& colour) {
    for (int y = static_cast<int>(std::floor(y0)) - 1; y <= static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)) - 1; x <= static_cast<int>(std::ceil(x1)); ++x)
            Blend(x, y, colour, RoundedRectCoverage(x + 0.5f, y + 0.5f, x0, y0, x1, y1, radius));
}

bool Canvas::SaveRgb(const std::string& path) const {
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour& c = At(x, y);
            const int t = kBayer[y & 3][x & 3];
            unsigned char* out = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            // The steps match the 5, 6 and 5 bits kept: 256 / 32 = 8 and 256 / 64 = 4.
            out[0] = Dither(c.r, 8, t);
            out[1] = Dither(c.g, 4, t);
            out[2] = Dither(c.b, 8, t);
            out[3] = 255;
        }
    PngImage image{bytes.data(), width, height, 0, 0, 0};
    SavePng(path.c_str(), &image);
    std::FILE* check = std::fopen(path.c_str(), "rb");
    if (check) std::fclose(check);
    return check != nullptr;
}

bool Canvas::SaveRgba(const std::string& path) const {
    // Rows with filter type 0 (none): one byte, then R, G, B, A per pixel.
    const size_t rowSize = 1 + static_cast<size_t>(width) * 4;
    std::vector<unsigned char> rows(rowSize * height);
    for (int y = 0; y < height; ++y) {
        unsigned char* out = &rows[rowSize * y];
        *out++ = 0;
        for (int x = 0; x < width; ++x) {
            const Colour& c = At(x, y);
            *out++ = ToByte(c.r);
            *out++ = ToByte(c.g);
            *out++ = ToByte(c.b);
            *out++ = ToByte(c.a);
        }
    }
    unsigned char* deflated = Deflate(rows.data(), static_cast<unsigned int>(rows.size()));
    std::vector<unsigned char> zlib = {0x78, 0x9C};
    // DeflatedSize is set by the Deflate call, so read it before compressing anything else.
    zlib.insert(zlib.end(), deflated, deflated + DeflatedSize);
    std::free(deflated);
    unsigned char adler[4];
    // The checksum is taken over the uncompressed rows, not the deflated bytes.
    PutBigEndian(adler, Adler32(rows.data(), rows.size()));
    zlib.insert(zlib.end(), adler, adler + 4);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char header[13];
    PutBigEndian(header, static_cast<unsigned int>(width));
    PutBigEndian(header + 4, static_cast<unsigned int>(height));
    header[8] = 8;  // bits per sample
    header[9] = 6;  // RGBA
    header[10] = header[11] = header[12] = 0;
    std::fwrite(kSignature, 1, 8, file);
    WriteChunk(file, "IHDR", header, sizeof header);
    WriteChunk(file, "IDAT", zlib.data(), static_cast<unsigned int>(zlib.size()));
    WriteChunk(file, "IEND", nullptr, 0);
    // Closing flushes the last buffered bytes, so its result counts towards success.
    return std::fclose(file) == 0;
}

float TileNoise(float x, float y, int period, int seed) {
    // floor, not a cast, keeps the fraction in 0..1 below zero: -0.25 falls in cell -1 at 0.75.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = Smooth(x - ix), fy = Smooth(y - iy);
    const float a = Lattice(ix, iy, period, seed), b = Lattice(ix + 1, iy, period, seed);
    const float c = Lattice(ix, iy + 1, period, seed), d = Lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float TileFbm(float x, float y, int period, int octaves, int seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += TileNoise(x, y, period, seed + i * 101) * weight;
        total += weight;
        // The period doubles along with the coordinates, so every octave repeats over the same
        // stretch of the picture.
        x *= 2, y *= 2, period *= 2, weight *= 0.5f;
    }
    // Dividing by the summed weights, 0.875 for three octaves, brings the result back to 0..1;
    // octaves must be at least 1.
    return sum / total;
}
