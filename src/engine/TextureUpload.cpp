// Texture upload: nearest-texel resampling of an RGBA source to the
// texture's size, the pixel format the device accepts, and the mip chain
// built by repeated halving with a small box-and-cross filter.
#include <d3d9.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TextureContainer.h"

namespace {

// The rank of a pixel in the 2x2 ordered dither, by the parities of the
// source row and column it came from.
constexpr int kDitherRank[2][2] = {{0, 3}, {2, 1}};

uint32_t PackArgb8888(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint16_t Pack16(D3DFORMAT format, const uint8_t* p) {
    switch (format) {
    case D3DFMT_R5G6B5:
        return uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    case D3DFMT_X1R5G5B5:
        return uint16_t((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
    default:  // D3DFMT_A4R4G4B4
        return uint16_t((p[3] >> 4) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
    }
}

// Raises a channel to the next step of its packed precision when the
// dither rank lies below the bits the packing drops (at most `limit`).
uint8_t DitherChannel(uint8_t value, int droppedBits, int limit, int rank) {
    const int mask = (1 << droppedBits) - 1;
    int low = value & mask;
    if (low > limit) low = limit;
    if (rank >= low) return value;
    const int raised = (value & ~mask) + (1 << droppedBits);
    return uint8_t(raised > 255 ? 255 : raised);
}

// Level 0: destination row y reads source row y * sourceHeight / height,
// destination column x reads source column (x * step) >> 8, where step is
// the 8.8 fixed-point ratio of the widths. Optionally dithered for 16 bits.
uint8_t* Resample(const uint8_t* source, int sourceWidth, int sourceHeight, int width, int height, bool dither) {
    uint8_t* level0 = static_cast<uint8_t*>(std::calloc(size_t(width) * height * 4 + 4, 1));
    if (!level0 || !source || sourceWidth <= 0 || sourceHeight <= 0) return level0;
    const int step = int((int64_t(sourceWidth) * 256) / width);
    for (int y = 0; y < height; ++y) {
        const int row = int((int64_t(y) * sourceHeight) / height);
        int fixedColumn = 0;
        for (int x = 0; x < width; ++x, fixedColumn += step) {
            const int column = fixedColumn >> 8;
            const uint8_t* from = source + (size_t(row) * sourceWidth + column) * 4;
            uint8_t* to = level0 + (size_t(y) * width + x) * 4;
            std::memcpy(to, from, 4);
            if (dither) {
                const int rank = kDitherRank[row & 1][column & 1];
                to[0] = DitherChannel(to[0], 3, 4, rank);
                to[1] = DitherChannel(to[1], 2, 3, rank);
                to[2] = DitherChannel(to[2], 3, 4, rank);
            }
        }
    }
    return level0;
}

// The most bytes of a level locked at a time: a level is written one band of
// rows after another, so that the device holds those rows and not a copy of
// the whole level beside its texture (64 MB more at 4096x4096).
constexpr size_t kLevelBandBytes = size_t(1) << 20;

void WriteRows(const D3DLOCKED_RECT& locked, const uint8_t* image, int width, int rows, D3DFORMAT format,
               int bytesPerTexel) {
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        const uint8_t* from = image + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            if (bytesPerTexel == 4) {
                const uint32_t texel = PackArgb8888(from + x * 4);
                std::memcpy(row + x * 4, &texel, 4);
            } else {
                const uint16_t texel = Pack16(format, from + x * 4);
                std::memcpy(row + x * 2, &texel, 2);
            }
        }
    }
}

// Writes an RGBA image into one level, band by band, each locked, written
// at its pitch and unlocked; a pitch too short for the row writes nothing.
void WriteLevel(IDirect3DTexture9* texture, int level, const uint8_t* image, int width, int height, D3DFORMAT format,
                int bytesPerTexel) {
    const size_t rowBytes = size_t(width) * 4;
    const int bandRows = int(std::clamp<size_t>(kLevelBandBytes / rowBytes, 1, size_t(height)));
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const RECT band = {0, top, width, top + rows};
        D3DLOCKED_RECT locked = {};
        if (FAILED(texture->LockRect(level, &locked, &band, 0)) || !locked.pBits) return;
        if (image && locked.Pitch >= width * bytesPerTexel)
            WriteRows(locked, image + size_t(top) * rowBytes, width, rows, format, bytesPerTexel);
        texture->UnlockRect(level);
    }
}

void Upload(TextureEntry* entry, int width, int height, const uint8_t* pixels, int sourceWidth, int sourceHeight,
            int clamp, int mipChain, const D3DFORMAT* formats, int formatCount, int bytesPerTexel, bool dither) {
    entry->clamp = clamp;
    entry->mipmapped = mipChain;
    entry->size = width > height ? width : height;
    entry->width = width;
    entry->height = height;
    entry->material = nullptr;
    if (width <= 0 || height <= 0 || !entry->device) return;

    const int levels = MipLevelCount(width, height, mipChain != 0);
    // A source of the texture's own size is level 0 as it stands: a
    // resampled copy of it would be one more picture-sized block held beside
    // the source, the layer's level and the driver's texture.
    const bool sourceIsLevel0 = pixels && sourceWidth == width && sourceHeight == height && !dither;
    uint8_t* resampled = sourceIsLevel0 ? nullptr : Resample(pixels, sourceWidth, sourceHeight, width, height, dither);
    if (!sourceIsLevel0 && !resampled) return;
    const uint8_t* level0 = sourceIsLevel0 ? pixels : resampled;

    IDirect3DTexture9* texture = nullptr;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    for (int i = 0; i < formatCount && !texture; ++i) {
        IDirect3DTexture9* created = nullptr;
        if (!FAILED(entry->device->CreateTexture(width, height, levels, 0, formats[i], D3DPOOL_MANAGED, &created,
                                                 nullptr)) &&
            created) {
            texture = created;
            format = formats[i];
        }
    }
    if (!texture) {
        std::free(resampled);
        return;
    }
    entry->texture = texture;
    WriteLevel(texture, 0, level0, width, height, format, bytesPerTexel);

    if (levels > 1) {
        int levelWidth = width;
        int levelHeight = height;
        uint8_t* halved = HalveImage(level0, levelWidth, levelHeight);
        for (int level = 1; level < levels; ++level) {
            levelWidth >>= 1;
            levelHeight >>= 1;
            WriteLevel(texture, level, halved, levelWidth, levelHeight, format, bytesPerTexel);
            uint8_t* next = HalveImage(halved, levelWidth, levelHeight);
            std::free(halved);
            halved = next;
        }
        std::free(halved);
    }
    std::free(resampled);
}

}  // namespace

int MipLevelCount(int width, int height, bool mipChain) {
    if (!mipChain) return 1;
    const int smaller = width < height ? width : height;
    // The lowest set bit from bit 1 upward gives the chain's length; a side
    // of 1 (or 0) has no such bit and keeps its single level.
    for (int bit = 1; bit < 31; ++bit) {
        if (smaller & (1 << bit)) return bit + 1;
    }
    return 1;
}

uint64_t TextureBytes(int width, int height, int bytesPerTexel, bool mipChain) {
    if (width <= 0 || height <= 0) return 0;
    const int levels = MipLevelCount(width, height, mipChain);
    uint64_t bytes = 0;
    for (int level = 0; level < levels; ++level) bytes += uint64_t(width >> level) * uint64_t(height >> level);
    return bytes * uint64_t(bytesPerTexel);
}

uint8_t* HalveImage(const uint8_t* rgba, int width, int height) {
    const int outWidth = width >> 1;
    const int outHeight = height >> 1;
    if (!rgba || outWidth <= 0 || outHeight <= 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(outWidth) * outHeight * 4));
    if (!out) return nullptr;
    auto at = [&](int x, int y, int channel) { return int(rgba[(size_t(y) * width + x) * 4 + channel]); };
    for (int j = 0; j < outHeight; ++j) {
        for (int i = 0; i < outWidth; ++i) {
            const int x = 2 * i;
            const int y = 2 * j;
            for (int c = 0; c < 4; ++c) {
                const int centre = at(x, y, c);
                const int left = i == 0 ? centre : at(x - 1, y, c);
                const int above = j == 0 ? centre : at(x, y - 1, c);
                const int sum = 4 * centre + left + at(x + 1, y, c) + above + at(x, y + 1, c);
                out[(size_t(j) * outWidth + i) * 4 + c] = uint8_t(sum >> 3);
            }
        }
    }
    return out;
}

void TextureEntry::Upload32(int width, int height, const uint8_t* rgbaPixels, int sourceWidth, int sourceHeight,
                            int alpha, int clamp, int mipChain) {
    static const D3DFORMAT kOpaque[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    static const D3DFORMAT kWithAlpha[] = {D3DFMT_A8R8G8B8};
    if (alpha) {
        Upload(this, width, height, rgbaPixels, sourceWidth, sourceHeight, clamp, mipChain, kWithAlpha, 1, 4, false);
    } else {
        Upload(this, width, height, rgbaPixels, sourceWidth, sourceHeight, clamp, mipChain, kOpaque, 2, 4, false);
    }
}

void TextureEntry::Upload16(int width, int height, const uint8_t* rgbaPixels, int sourceWidth, int sourceHeight,
                            int alpha, int clamp, int mipChain, int dither) {
    static const D3DFORMAT kOpaque[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    static const D3DFORMAT kWithAlpha[] = {D3DFMT_A4R4G4B4};
    if (alpha) {
        Upload(this, width, height, rgbaPixels, sourceWidth, sourceHeight, clamp, mipChain, kWithAlpha, 1, 2,
               dither != 0);
    } else {
        Upload(this, width, height, rgbaPixels, sourceWidth, sourceHeight, clamp, mipChain, kOpaque, 3, 2, dither != 0);
    }
}
