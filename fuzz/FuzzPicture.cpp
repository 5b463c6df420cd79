// Any byte sequence handed to the engine's picture loading is either refused
// by the size its header declares or decoded into a surface within the
// bound: no side past the largest texture, no more pixels than the budget,
// and, taken as a square of its width, the square within them too. Run with
// -malloc_limit_mb, an allocation past the bound shows as one, and with
// -max_len and -timeout (README), a decode that the start's budget, open
// here as in the game, does not stop, as a timeout. Every
// decoded surface's rows are then read as the texture roads read them,
// converted when they hold fewer than 3 bytes a pixel.
// A PNG the menus' reader can read (8 bits, not interlaced, grey, RGB,
// palette or RGBA) is read by both roads with the same pixels, or refused
// by both; and a PNG of nothing but IHDR, IDAT and IEND chunks (not of
// palette colours, which need PLTE) whose stream zlib inflates to exactly
// its rows, each of a filter type PNG has, is read by the engine's road.
// The name follows the size, so that TGA (told by its name) and the square
// meet every input.
#include <SDL.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PictureSize.h"
#include "PngImage.h"
#include "PngWork.h"  // PngRowBytes
#include "StartWork.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;  // what Mesa's software renderer offers
constexpr uint64_t kFuzzWorkBudgetNs = kStartWorkBudgetNs / 6;

uint32_t Big32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// The joined stream of a PNG made of IHDR, IDAT chunks and IEND alone, each
// CRC right, IEND last; empty when it is not such a file.
std::string PlainImageStream(const uint8_t* data, size_t size) {
    std::string stream;
    size_t at = 33;
    for (bool ended = false; !ended;) {
        if (size - at < 12) return {};
        const uint32_t length = Big32(data + at);
        if (length > size - at - 12) return {};
        if (crc32(0, data + at + 4, length + 4) != Big32(data + at + 8 + length)) return {};
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            ended = true;
        } else if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            stream.append(reinterpret_cast<const char*>(data + at + 8), length);
        } else {
            return {};
        }
        at += 12 + size_t(length);
    }
    return stream;
}

// What IHDR declares.
struct PngHeader {
    uint32_t width, height;
    int bitDepth, colourType;
    int channels() const {
        return colourType == 0 || colourType == 3 ? 1
               : colourType == 2                  ? 3
               : colourType == 4                  ? 2
               : colourType == 6                  ? 4
                                                  : 0;
    }
};

// Whether every row's filter byte names a filter type (0 to 4), rows of
// every Adam7 pass that has pixels when interlaced.
bool FilterTypesKnown(const std::string& rows, const PngHeader& header, bool interlaced) {
    static const uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const uint32_t kWhole[4] = {0, 0, 1, 1};
    size_t at = 0;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const uint32_t* pass = interlaced ? kPass[p] : kWhole;
        const uint64_t columns = header.width > pass[0] ? (header.width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t count = header.height > pass[1] ? (header.height - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (!columns) continue;
        const uint64_t rowBytes = 1 + (columns * uint64_t(header.channels() * header.bitDepth) + 7) / 8;
        for (uint64_t y = 0; y < count; ++y, at += rowBytes)
            if (at >= rows.size() || uint8_t(rows[at]) > 4) return false;
    }
    return true;
}

// Whether zlib inflates the stream to exactly rowBytes, each row of a known
// filter type.
bool ZlibReadsTheRows(const std::string& stream, uint64_t rowBytes, const PngHeader& header, bool interlaced) {
    if (stream.empty() || rowBytes == 0 || rowBytes > (uint64_t(64) << 20)) return false;
    std::string rows(rowBytes + 1, '\0');
    uLongf length = static_cast<uLongf>(rows.size());
    return uncompress(reinterpret_cast<Bytef*>(rows.data()), &length, reinterpret_cast<const Bytef*>(stream.data()),
                      static_cast<uLong>(stream.size())) == Z_OK &&
           length == rowBytes && FilterTypesKnown(rows, header, interlaced);
}

// Both roads on a PNG the engine admits by its size.
void CheckBothRoads(const uint8_t* data, size_t size) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 33 || std::memcmp(data, kSignature, 8) != 0 || Big32(data + 8) != 13 ||
        std::memcmp(data + 12, "IHDR", 4) != 0 || crc32(0, data + 12, 17) != Big32(data + 29))
        return;
    const PngHeader header{Big32(data + 16), Big32(data + 20), data[24], data[25]};
    const bool interlaced = data[28] != 0;
    if (header.channels() == 0 || data[26] != 0 || data[27] != 0 || data[28] > 1 ||
        PictureSizeFault(header.width, header.height, kLargestSide, kPicturePixelBudget))
        return;
    const bool menusKind = header.bitDepth == 8 && !interlaced && header.colourType != 4;
    const bool legal =
        header.colourType != 3 &&
        ZlibReadsTheRows(PlainImageStream(data, size),
                         PngRowBytes(header.width, header.height, header.bitDepth, header.colourType, interlaced),
                         header, interlaced);
    SDL_Surface* surface = DecodePicture(data, size, "fuzz.png", kLargestSide, false);
    if (legal && !surface && !StartWorkSpent()) std::abort();
    // A road the budget stopped is compared with nothing.
    if (StartWorkSpent()) {
        if (surface) SDL_FreeSurface(surface);
        return;
    }
    if (!menusKind) {
        if (surface) SDL_FreeSurface(surface);
        return;
    }
    PngImage image{};
    LoadPngFromMemory(data, size, "fuzz.png", &image, kPngAlphaPaletteIndices, StartWorkStops);
    // A road the budget stopped is compared with nothing.
    if (StartWorkSpent()) {
        if (surface) SDL_FreeSurface(surface);
        std::free(image.pixels);
        return;
    }
    if (!surface != !image.pixels) std::abort();
    if (surface && surface->format->BytesPerPixel != 4 && surface->format->BytesPerPixel == header.channels()) {
        for (int y = 0; y < surface->h; ++y) {
            const unsigned char* ours = static_cast<unsigned char*>(surface->pixels) + y * surface->pitch;
            const unsigned char* menus =
                image.pixels + size_t(y) * surface->w * (image.grey || header.colourType == 3 ? 1 : 4);
            for (int x = 0; x < surface->w; ++x)
                for (int c = 0; c < header.channels(); ++c)
                    if (ours[x * header.channels() + c] != menus[(header.channels() == 3 ? 4 : 1) * x + c])
                        std::abort();
        }
    } else if (surface && header.colourType == 6 &&
               std::memcmp(surface->pixels, image.pixels, size_t(surface->w) * surface->h * 4) != 0) {
        std::abort();
    }
    if (surface) SDL_FreeSurface(surface);
    std::free(image.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A budget on the clock the game's start opens, so that a slow shape is
    // stopped as it is stopped in the game. A sixth of the start's: the
    // -timeout the README gives is of wall time, and on a host loaded to 4-7
    // times its cores the start's 3 s of CPU time took 12 s, and 1 s of it
    // took 12 s at a peak.
    BeginStartWork(kFuzzWorkBudgetNs);
    // The input is one reading, both roads' work in it: the budget counts
    // only the CPU time of readings. It ends after the budget is closed.
    const StartWorkReading reading("fuzz input");
    const char* name = size % 2 ? "fuzz.tga" : "fuzz.png";
    const bool squareOfWidth = size % 4 >= 2;
    SDL_Surface* surface = DecodePicture(data, size, name, kLargestSide, squareOfWidth);
    if (surface) {
        const uint64_t width = uint64_t(surface->w), height = uint64_t(surface->h);
        if (PictureSizeFault(width, height, kLargestSide, kPicturePixelBudget) ||
            (squareOfWidth && PictureSizeFault(width, width, kLargestSide, kPicturePixelBudget)))
            std::abort();
        // Every row as the texture roads read it, converted when it holds
        // fewer than 3 bytes a pixel: within the surface's own pixels.
        if (TexturePixelsServed(surface, name)) {
            const TextureRows rows(surface);
            std::vector<uint8_t> row(size_t(surface->w) * 4);
            for (int y = 0; y < surface->h; ++y) rows.Read(y, 0, surface->w, row.data());
        }
        SDL_FreeSurface(surface);
    }
    if (size % 2 == 0) CheckBothRoads(data, size);
    EndStartWork();
    return 0;
}
