// What opening a font and drawing a string cost: an open at the sizes the
// menus ask (the file read once and shared, the face sized, its glyphs
// tried), and the font's own glyph-by-glyph road (laid out, drawn and placed
// in the atlas, then given back) beside SDL_ttf's whole-string renderer on
// the same strings, which the game used before.
// The font is the shipped DejaVu Sans Bold; set KESTRANE_BENCH_FONT for
// another.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Font.h"

namespace {

const char* FontPath() {
    const char* path = std::getenv("KESTRANE_BENCH_FONT");
    return path && *path ? path : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

// A menu caption, a credits line of 60 letters, and 60 combining marks.
std::u16string Sample(int which) {
    if (which == 0) return u"Options";
    if (which == 1) return u"Programming, models and pictures: the Kestrane team, 2026 ed.";
    std::u16string marks;
    for (char16_t unit = 0x0325; unit < 0x0325 + 60; ++unit) marks += unit;
    return marks;
}

// Opened and closed at the point size given, the file's bytes held by a
// font kept open beside it, as the menus' four fonts share them.
void BM_FontOpen(benchmark::State& state) {
    Font::InitTtf();
    Font holder;
    if (holder.Open(FontPath(), 16) != 1) {
        state.SkipWithError("font not opened");
        return;
    }
    for (auto _ : state) {
        Font font;
        benchmark::DoNotOptimize(font.Open(FontPath(), static_cast<int>(state.range(0))));
    }
}
BENCHMARK(BM_FontOpen)->Arg(17)->Arg(22)->Arg(200);

void BM_FontRenderUnicode(benchmark::State& state) {
    Font::InitTtf();
    Font font;
    if (font.Open(FontPath(), 16) != 1) {
        state.SkipWithError("font not opened");
        return;
    }
    const std::u16string text = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const TextId id = font.RenderUnicode(text.c_str(), kNoText);
        benchmark::DoNotOptimize(id);
        font.FreeText(id);
    }
}
BENCHMARK(BM_FontRenderUnicode)->DenseRange(0, 2);

// The old road, for the same caption and credits line only: SDL_ttf 2.0.11
// writes outside its surface for the marks.
void BM_SdlTtfRenderUnicodeBlended(benchmark::State& state) {
    Font::InitTtf();
    TTF_Font* font = TTF_OpenFont(FontPath(), 16);
    if (!font) {
        state.SkipWithError("font not opened");
        return;
    }
    const std::u16string text = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SDL_Surface* s =
            TTF_RenderUNICODE_Blended(font, reinterpret_cast<const Uint16*>(text.c_str()), SDL_Color{255, 255, 255, 0});
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
}
BENCHMARK(BM_SdlTtfRenderUnicodeBlended)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
