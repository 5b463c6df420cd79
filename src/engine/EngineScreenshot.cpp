// Screenshot: the back buffer as an 8-bit RGB PNG file, named with the given
// prefix and the first four-digit number whose file does not exist yet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <NativePath.h>
#include <PngImage.h>

#include "EngineLocal.h"

namespace {

enum class PixelLayout { Unknown, Bgrx32, Rgb565, Xrgb1555 };

// A8R8G8B8 has the byte order of X8R8G8B8; its alpha is not written.
PixelLayout LayoutOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return PixelLayout::Bgrx32;
    case D3DFMT_R5G6B5:
        return PixelLayout::Rgb565;
    case D3DFMT_X1R5G5B5:
        return PixelLayout::Xrgb1555;
    default:
        return PixelLayout::Unknown;
    }
}

// One row of the locked surface to RGB, bit layouts as Direct3D defines them;
// the low bits of the 16-bit formats stay 0.
void ConvertRow(const unsigned char* source, int pixels, PixelLayout layout, unsigned char* rgb) {
    for (int x = 0; x < pixels; ++x, rgb += 3) {
        if (layout == PixelLayout::Bgrx32) {
            const unsigned char* p = source + 4 * x;
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
            continue;
        }
        const unsigned int v = source[2 * x] | (source[2 * x + 1] << 8);
        if (layout == PixelLayout::Rgb565) {
            rgb[0] = static_cast<unsigned char>((v >> 8) & 0xF8);
            rgb[1] = static_cast<unsigned char>((v >> 3) & 0xFC);
        } else {
            rgb[0] = static_cast<unsigned char>((v >> 7) & 0xF8);
            rgb[1] = static_cast<unsigned char>((v >> 2) & 0xF8);
        }
        rgb[2] = static_cast<unsigned char>((v & 0x1F) << 3);
    }
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) && !error;
}

// prefix + n with at least four digits + ".png", for the first n whose file
// does not exist.
std::string FirstFreeName(const char* prefix) {
    for (unsigned long n = 0;; ++n) {
        char number[32];
        std::snprintf(number, sizeof number, "%04lu", n);
        const std::string name = NativePath((std::string(prefix) + number + ".png").c_str());
        if (!FileExists(name)) return name;
    }
}

}  // namespace

void Engine3D::SaveScreenshot(const char* prefix) {
    if (!prefix) prefix = "";
    if (width <= 0 || height <= 0) return;
    const PixelLayout layout = LayoutOf(displayFormat);
    if (layout == PixelLayout::Unknown) {
        std::fprintf(stderr, "Screenshot: back-buffer format %d is not supported\n", static_cast<int>(displayFormat));
        return;
    }
    D3DLOCKED_RECT locked = {};
    if (!backBuffer || FAILED(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) {
        std::fprintf(stderr, "Screenshot: the back buffer cannot be locked\n");
        return;
    }
    const int bytesPerPixel = layout == PixelLayout::Bgrx32 ? 4 : 2;
    if (locked.Pitch < width * bytesPerPixel) {
        backBuffer->UnlockRect();
        std::fprintf(stderr, "Screenshot: the back buffer's rows are shorter than the screen\n");
        return;
    }
    // Row by row through one RGB row: the frame is held once more, not twice.
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3 + 4);
    std::vector<unsigned char> rgba(pixelCount * 4 + 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row =
            static_cast<const unsigned char*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        ConvertRow(row, width, layout, rgb.data());
        unsigned char* out = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            out[4 * x] = rgb[3 * x];
            out[4 * x + 1] = rgb[3 * x + 1];
            out[4 * x + 2] = rgb[3 * x + 2];
        }
    }
    backBuffer->UnlockRect();

    PngImage image = {};
    image.pixels = rgba.data();
    image.width = width;
    image.height = height;
    SavePng(FirstFreeName(prefix).c_str(), &image);
}
