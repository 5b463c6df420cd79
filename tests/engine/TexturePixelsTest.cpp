// Pictures of fewer than 3 bytes a pixel as textures: palette and grey
// PNGs of every depth (with their colour key or alpha), 8-bit BMPs and
// TGAs, a 16-bit TGA, a grey JPEG. Each is loaded as a tile face is, and
// its texels must be what SDL_ConvertSurface makes of the same decoded
// picture in 32-bit RGBA: colours through the palette or masks, the colour
// key transparent. A fault that read such a picture's bytes as RGB, lost
// its key, or refused it shows in the texels.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Crc.h"
#include "CraftedJpeg.h"
#include "OwnTempFolder.h"
#include "SlowPng.h"
#include "RendererTestRig.h"

namespace {

constexpr int kSide = 8;

// A kSide x kSide PNG whose samples (of `depth` bits, `channels` a pixel)
// count up from the top left corner through every value the depth holds;
// rows unfiltered, compressed by zlib.
std::string Png(int depth, int colourType, int channels, const std::string& palette, const std::string& transparency) {
    std::string rows;
    const int rowBytes = (kSide * channels * depth + 7) / 8;
    const uint32_t top = depth == 16 ? 0xFFFF : (1u << depth) - 1;
    uint32_t sample = 0;
    for (int y = 0; y < kSide; ++y) {
        rows.push_back(0);
        std::string row(size_t(rowBytes), '\0');
        for (int i = 0; i < kSide * channels; ++i) {
            const uint32_t value = (sample++ * 37) & top;
            if (depth == 16) {
                row[size_t(2 * i)] = char(value >> 8), row[size_t(2 * i + 1)] = char(value);
            } else {
                const int bit = i * depth;
                row[size_t(bit / 8)] = char(row[size_t(bit / 8)] | value << (8 - depth - bit % 8));
            }
        }
        rows += row;
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::string stream(size, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             uLong(rows.size()));
    stream.resize(size);
    MakeCrcTable();
    std::string header;
    slowpng::AppendBig32(&header, kSide);
    slowpng::AppendBig32(&header, kSide);
    header.append({char(depth), char(colourType), 0, 0, 0});
    std::string file("\x89PNG\r\n\x1a\n", 8);
    slowpng::AppendChunk(&file, "IHDR", header);
    if (!palette.empty()) slowpng::AppendChunk(&file, "PLTE", palette);
    if (!transparency.empty()) slowpng::AppendChunk(&file, "tRNS", transparency);
    slowpng::AppendChunk(&file, "IDAT", stream);
    slowpng::AppendChunk(&file, "IEND", "");
    return file;
}

// A palette of `entries` colours, none of them grey.
std::string Palette(int entries) {
    std::string palette;
    for (int i = 0; i < entries; ++i) palette += {char(20 + 7 * i), char(250 - 3 * i), char(90 + 11 * i)};
    return palette;
}

// A TGA of kSide x kSide, rows from the top: `type` 1 (colour-mapped, with
// a map of 24-bit entries), 2 (true colour) or 3 (grey), `bits` a pixel.
std::string Tga(int type, int bits, int mapEntries) {
    std::string file = {0,           char(mapEntries ? 1 : 0),
                        char(type),  0,
                        0,           char(mapEntries),
                        0,           char(mapEntries ? 24 : 0),
                        0,           0,
                        0,           0,
                        char(kSide), 0,
                        char(kSide), 0,
                        char(bits),  0x20};
    for (int i = 0; i < mapEntries; ++i) file += {char(30 + 5 * i), char(200 - 9 * i), char(60 + 13 * i)};
    for (int i = 0; i < kSide * kSide; ++i) {
        if (bits == 8) file.push_back(char(mapEntries ? i % mapEntries : i * 4));
        if (bits == 16) file += {char(i * 37), char((i * 11) & 0x7F)};
    }
    return file;
}

// An 8-bit BMP of its own palette, as SDL writes one.
std::string Bmp8(const std::filesystem::path& folder) {
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, kSide, kSide, 8, 0, 0, 0, 0);
    if (!surface) return {};
    SDL_Color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = SDL_Color{Uint8(10 + 15 * i), Uint8(240 - 13 * i), Uint8(i * i), 0};
    SDL_SetColors(surface, colours, 0, 16);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            static_cast<Uint8*>(surface->pixels)[y * surface->pitch + x] = Uint8((x + 3 * y) % 16);
    const std::string path = (folder / "eight.bmp").string();
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (!file) return bytes;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

struct Kind {
    const char* name;
    const char* extension;
    std::string (*file)(const std::filesystem::path& folder);
    bool alpha;  // the texture keeps an alpha channel
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

const Kind kKinds[] = {
    {"Palette8", "png", [](const std::filesystem::path&) { return Png(8, 3, 1, Palette(256), ""); }, false},
    {"Palette2", "png", [](const std::filesystem::path&) { return Png(2, 3, 1, Palette(4), ""); }, false},
    {"PaletteKey", "png",
     [](const std::filesystem::path&) { return Png(4, 3, 1, Palette(16), std::string(3, '\xff') + '\0'); }, true},
    {"PaletteAlpha", "png", [](const std::filesystem::path&) { return Png(8, 3, 1, Palette(256), "\x80\x00\x40"); },
     true},
    {"Grey8", "png", [](const std::filesystem::path&) { return Png(8, 0, 1, "", ""); }, false},
    {"Grey1", "png", [](const std::filesystem::path&) { return Png(1, 0, 1, "", ""); }, false},
    {"Grey16", "png", [](const std::filesystem::path&) { return Png(16, 0, 1, "", ""); }, false},
    {"GreyKey", "png", [](const std::filesystem::path&) { return Png(4, 0, 1, "", std::string("\0\x0b", 2)); }, true},
    {"GreyAlpha", "png", [](const std::filesystem::path&) { return Png(8, 4, 2, "", ""); }, true},
    {"Bmp8", "bmp", Bmp8, false},
    {"TgaColourMapped", "tga", [](const std::filesystem::path&) { return Tga(1, 8, 20); }, false},
    {"TgaGrey", "tga", [](const std::filesystem::path&) { return Tga(3, 8, 0); }, false},
    {"Tga16", "tga", [](const std::filesystem::path&) { return Tga(2, 16, 0); }, false},
    {"JpegGrey", "jpg", [](const std::filesystem::path&) { return craftedjpeg::Baseline(kSide, kSide); }, false},
};

class TexturePixels : public RecordedEngine, public testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        RecordedEngine::SetUp();
        folder = owntemp::MakeTempFolder("texturepixels");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        std::error_code error;
        if (!HasFailure()) std::filesystem::remove_all(folder, error);
        RecordedEngine::TearDown();
    }

    std::filesystem::path folder;
};

TEST_P(TexturePixels, APictureOfFewerThan24BitsIsTheTextureSdlConvertsItTo) {
    const Kind& kind = GetParam();
    const std::string bytes = kind.file(folder);
    ASSERT_FALSE(bytes.empty());
    const std::string path = (folder / (std::string("face.") + kind.extension)).string();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // The oracle: the decoded picture as SDL_ConvertSurface makes it RGBA,
    // R, G, B, A in memory.
    SDL_Surface* decoded = LoadPicture(path.c_str(), 4096, true);
    ASSERT_NE(decoded, nullptr);
    SDL_PixelFormat rgba = {};
    rgba.BitsPerPixel = 32;
    rgba.BytesPerPixel = 4;
    rgba.Rmask = 0x000000FF, rgba.Gmask = 0x0000FF00, rgba.Bmask = 0x00FF0000, rgba.Amask = 0xFF000000;
    rgba.Rshift = 0, rgba.Gshift = 8, rgba.Bshift = 16, rgba.Ashift = 24;
    rgba.alpha = 255;
    SDL_SetAlpha(decoded, 0, 255);
    SDL_Surface* expected = SDL_ConvertSurface(decoded, &rgba, SDL_SWSURFACE);
    ASSERT_NE(expected, nullptr);
    const int bytesPerPixel = decoded->format->BytesPerPixel;
    SDL_FreeSurface(decoded);

    engine.SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    testing::internal::CaptureStderr();
    const TextureId id = LoadTexture(&engine, path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_GE(id, 0) << "refused";
    EXPECT_EQ(Recorded(engine.textures->Lookup(id)->texture)->Format(), kind.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    const uint32_t shown = kind.alpha ? 0xFFFFFFFF : 0x00FFFFFF;
    int transparent = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(expected->pixels) + y * expected->pitch + x * 4;
            const uint32_t want = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            transparent += p[3] == 0;
            ASSERT_EQ(Texel(id, 0, x, y) & shown, want & shown)
                << std::hex << "at " << x << "," << y << " of a " << bytesPerPixel << "-byte picture";
        }
    }
    SDL_FreeSurface(expected);
    // The keyed pictures hold their key, which must show as transparency.
    if (std::string(kind.name).find("Key") != std::string::npos) {
        EXPECT_GT(transparent, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TexturePixels, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
