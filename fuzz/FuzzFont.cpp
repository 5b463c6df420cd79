// Any byte sequence as a font file, through the game's font loader (the
// regular-file check and the font budget) to SDL_ttf at a size a script may
// ask for, then strings laid out and drawn glyph by glyph into the font's
// atlas and given back. The last two bytes pick the style and the size
// (FreeType ignores bytes after a font's tables). A font that opens keeps
// its line within a page, a drawn string's surface has the size its layout
// gave, and a placed string keeps that width. The file is written into a
// folder of the target's own under the system's temporary folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Font.h"
#include "FontAtlas.h"
#include "FuzzFolder.h"

namespace {

// Sizes the script may ask for, the shipped ones among them.
const int kSizes[] = {1, 8, 16, 17, 18, 22, 24, 60, 200, 300, 8000, 12000, 100000, 0, -5};
const int kStyles[] = {0, TTF_STYLE_BOLD, TTF_STYLE_ITALIC, TTF_STYLE_UNDERLINE};

void DrawAndGiveBack(Font& font, const std::u16string& text) {
    StringLayout layout;
    if (!font.LayOutString(text.c_str(), &layout)) return;
    if (AtlasHolds(0, 0, layout.width, layout.height)) {
        SDL_Surface* drawn = font.DrawString(layout);
        if (drawn && (drawn->w != layout.width || drawn->h != layout.height)) std::abort();
        SDL_FreeSurface(drawn);
    }
    const TextId id = font.RenderUnicode(text.c_str(), kNoText);
    if (id == kNoText) return;
    if (font.GetStringWidth(id) != layout.width) std::abort();
    font.FreeText(id);
    if (font.GetStringWidth(id) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzFolder() + "/font.ttf";
    static const bool started = Font::InitTtf() == 1;
    if (!started) std::abort();

    const int pointSize = size >= 1 ? kSizes[data[size - 1] % std::size(kSizes)] : 16;
    const int style = size >= 2 ? kStyles[data[size - 2] % std::size(kStyles)] : 0;
    WriteFuzzFile(path, data, size);
    Font font;
    if (font.Open(path.c_str(), pointSize) != 1) return 0;
    if (TTF_FontHeight(font.ttfFont) > kAtlasSize - 1) std::abort();
    font.SetStyle(style);

    std::u16string marks;
    for (char16_t unit = 0x0325; unit <= 0x0373; ++unit) marks += unit;
    // Up to 64 units of the input itself, as a file of texts would give them.
    std::u16string units;
    for (size_t i = 0; i + 1 < size && units.size() < 64; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit) units += unit;
    }
    for (const std::u16string& text : {std::u16string(u"Play AVA"), std::u16string(u"\u0301A\u0301 A"), marks, units})
        DrawAndGiveBack(font, text);
    font.RenderUtf8("0123456789", kNoText);
    return 0;
}
