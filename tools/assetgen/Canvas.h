#pragma once

#include <string>
#include <vector>

// A picture being drawn: RGBA in floats 0..1, rows from the top.
struct Colour {
    float r, g, b, a = 1.0f;
};

Colour Mix(const Colour& from, const Colour& to, float t);
Colour Scale(const Colour& c, float factor);
Colour Rgb(int r, int g, int b);

class Canvas {
public:
    Canvas(int width, int height, const Colour& fill = {0, 0, 0, 1});

    int Width() const { return width; }
    int Height() const { return height; }
    Colour& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Colour& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Paints colour over the pixel with coverage 0..1 (colour's own alpha
    // multiplies it), straight alpha: over a clear pixel the colour keeps its
    // value and the coverage becomes the alpha. Pixels outside the picture
    // are ignored.
    void Blend(int x, int y, const Colour& colour, float coverage);

    // Anti-aliased shapes in pixel coordinates (pixel centres at +0.5).
    void Disc(float cx, float cy, float radius, const Colour& colour);
    void RoundedRect(float x0, float y0, float x1, float y1, float radius, const Colour& colour);

    // RGB picture through the project's PNG writer (5-6-5 colours), with an
    // ordered dither so that gradients do not band.
    bool SaveRgb(const std::string& path) const;
    // RGBA picture, for the pictures whose alpha the game blends with.
    bool SaveRgba(const std::string& path) const;

private:
    int width, height;
    std::vector<Colour> pixels;
};

// How much of the pixel centred on (px, py) a rounded rectangle covers, 0..1.
float RoundedRectCoverage(float px, float py, float x0, float y0, float x1, float y1, float radius);

// Smooth value noise that tiles with the given period (in lattice cells),
// 0..1; octaves double the frequency and halve the weight.
float TileNoise(float x, float y, int period, int seed);
float TileFbm(float x, float y, int period, int octaves, int seed);
