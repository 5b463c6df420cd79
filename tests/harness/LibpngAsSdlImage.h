// libpng reading a PNG in memory as SDL_image 1.2 (IMG_LoadPNG_RW) called
// it: png_read_info, the transforms it set (16 bits stripped, Adam7 passes
// joined, small samples unpacked, grey and multi-alpha palettes expanded,
// grey and alpha made RGB), png_read_image, and no png_read_end, so that
// nothing after the image stream is read. png_error is a refusal, a warning
// is not. One departure: SDL_image's read callback ignored a short read and
// left the buffer as it was, so that its verdict on a cut file hung on what
// memory held; here a short read is libpng's own "Read Error".
//
// The same reading with every sample made 8-bit RGBA (tRNS expanded to
// alpha on the samples of the file's own depth) gives the pixels a caller
// is to see. Test oracle only: needs libpng (PkgConfig::LIBPNG).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace libpngoracle {

enum class Transforms { SdlImage, Rgba };

struct Reading {
    bool read = false;
    std::string error;     // libpng's error when not read
    std::string warnings;  // each warning on a line of its own
    unsigned width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<unsigned char> rgba;  // with Transforms::Rgba
};

namespace detail {

struct Source {
    const unsigned char* bytes;
    size_t size, at;
    Reading* reading;
};

inline void ReadBytes(png_structp png, png_bytep to, png_size_t count) {
    Source* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->at < count) png_error(png, "Read Error");
    std::memcpy(to, source->bytes + source->at, count);
    source->at += count;
}

inline void Warn(png_structp png, png_const_charp message) {
    static_cast<Source*>(png_get_error_ptr(png))->reading->warnings += std::string(message) + "\n";
}

inline void Fail(png_structp png, png_const_charp message) {
    static_cast<Source*>(png_get_error_ptr(png))->reading->error = message;
    png_longjmp(png, 1);
}

// Everything between setjmp and the end of the read, so that no local of
// the caller changes between setjmp and a longjmp.
inline void ReadImage(png_structp png, png_infop info, Transforms transforms, Reading* reading,
                      std::vector<png_bytep>* rows) {
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &reading->bitDepth, &reading->colourType, &reading->interlace, nullptr,
                 nullptr);
    reading->width = width;
    reading->height = height;
    const int colourType = reading->colourType;
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_set_packing(png);
    if (transforms == Transforms::Rgba) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_bytep alphas = nullptr;
            int count = 0;
            png_color_16p key = nullptr;
            png_get_tRNS(png, info, &alphas, &count, &key);
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                int i = 0, clear = -1;
                for (; i < count; ++i) {
                    if (alphas[i] == 0) {
                        if (clear >= 0) break;
                        clear = i;
                    } else if (alphas[i] != 255) {
                        break;
                    }
                }
                if (i != count) png_set_expand(png);
            }
        }
        if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    reading->rgba.assign(rowBytes * height, 0);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = reading->rgba.data() + y * rowBytes;
    png_read_image(png, rows->data());
    if (transforms == Transforms::SdlImage) reading->rgba.clear();
}

}  // namespace detail

inline Reading Read(const std::string& file, Transforms transforms) {
    Reading reading;
    detail::Source source{reinterpret_cast<const unsigned char*>(file.data()), file.size(), 0, &reading};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, detail::Fail, detail::Warn);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    png_set_read_fn(png, &source, detail::ReadBytes);
    if (setjmp(png_jmpbuf(png)) == 0) {
        detail::ReadImage(png, info, transforms, &reading, &rows);
        reading.read = true;
    } else {
        reading.rgba.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return reading;
}

}  // namespace libpngoracle
