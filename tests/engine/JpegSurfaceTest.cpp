// JPEGs are read by libjpeg here, into the surface SDL_image 1.2's JPEG
// reader made, and every caller must see what it saw: its bytes a pixel,
// masks and pixels, for colour pictures of every sampling and of
// progressive scans, grey ones, and CMYK ones with and without the Adobe
// marker (inverted as Photoshop writes them, as CMYK or YCCK). SDL_image
// itself is the oracle, on the same bytes; libjpeg writes the pictures.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "SurfaceDifference.h"
#include "TextureContainer.h"

namespace {

constexpr int kLargestSide = 16384;

struct JpegKind {
    const char* what;
    J_COLOR_SPACE given;   // the samples handed to libjpeg
    J_COLOR_SPACE stored;  // the file's own colour space
    int lumaSampling;      // horizontal and vertical factor of the first component
    bool progressive;
    bool adobeMarker;
};

int ComponentsOf(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3; }

// The sample of component c at (x, y): every component its own ramp, so that
// two components swapped or a picture turned over differ everywhere but on
// a few pixels. Ink is written inverted (255 for none), as Photoshop writes
// an Adobe CMYK file.
unsigned char SampleAt(unsigned x, unsigned y, int c, const JpegKind& kind) {
    const unsigned ramps[4] = {x * 7 + y, y * 9 + 40, (x + y) * 3 + 60, x * 3 + y * 5};
    const unsigned char value = static_cast<unsigned char>(ramps[c] % 256);
    return kind.given == JCS_CMYK && kind.adobeMarker ? static_cast<unsigned char>(255 - value) : value;
}

// A width x height JPEG of the kind, written by libjpeg at quality 90.
std::string WriteJpeg(unsigned width, unsigned height, const JpegKind& kind) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = ComponentsOf(kind.given);
    info.in_color_space = kind.given;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = kind.lumaSampling;
    info.write_Adobe_marker = kind.adobeMarker ? TRUE : FALSE;
    if (kind.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const int components = info.input_components;
    std::vector<unsigned char> row(size_t(width) * size_t(components));
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x) * size_t(components) + size_t(c)] = SampleAt(x, y, c, kind);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return file;
}

TEST(JpegSurface, EveryKindOfJpegGivesTheSurfaceSdlImageGave) {
    const JpegKind kinds[] = {
        {"colour, 4:2:0", JCS_RGB, JCS_YCbCr, 2, false, false},
        {"colour, 4:4:4", JCS_RGB, JCS_YCbCr, 1, false, false},
        {"colour, 4:2:0, progressive", JCS_RGB, JCS_YCbCr, 2, true, false},
        {"colour, 4:4:4, progressive", JCS_RGB, JCS_YCbCr, 1, true, false},
        {"colour stored as RGB", JCS_RGB, JCS_RGB, 1, false, false},
        {"grey", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, false, false},
        {"grey, progressive", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, true, false},
        {"Adobe CMYK, inverted", JCS_CMYK, JCS_CMYK, 1, false, true},
        {"Adobe YCCK, inverted", JCS_CMYK, JCS_YCCK, 2, false, true},
        {"Adobe CMYK, inverted, progressive", JCS_CMYK, JCS_CMYK, 1, true, true},
        {"CMYK without an Adobe marker", JCS_CMYK, JCS_CMYK, 1, false, false},
    };
    for (const JpegKind& kind : kinds) {
        // Sides of whole blocks and of parts of them, wider and taller.
        for (const auto& size : {std::pair<unsigned, unsigned>{32, 16}, std::pair<unsigned, unsigned>{37, 23},
                                 std::pair<unsigned, unsigned>{9, 41}}) {
            SCOPED_TRACE(testing::Message() << kind.what << ", " << size.first << " x " << size.second);
            const std::string file = WriteJpeg(size.first, size.second, kind);
            SDL_Surface* theirs = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
            ASSERT_NE(theirs, nullptr) << IMG_GetError();
            SDL_Surface* ours = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                              "kind.jpg", kLargestSide, false);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(SurfaceDifference(ours, theirs), "");
            SDL_FreeSurface(ours);
            SDL_FreeSurface(theirs);
        }
    }
}

// Red is red: a colour picture's pixels, read through the surface's own
// format, are the colours written (within JPEG's loss), not with red and
// blue swapped, as SDL_image gave them too.
TEST(JpegSurface, AColourJpegsPixelsReadAsTheColoursWritten) {
    const JpegKind kind = {"colour, 4:4:4", JCS_RGB, JCS_YCbCr, 1, false, false};
    const unsigned width = 32, height = 16;
    const std::string file = WriteJpeg(width, height, kind);
    SDL_Surface* ours = DecodePicture(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "kind.jpg",
                                      kLargestSide, false);
    ASSERT_NE(ours, nullptr);
    int worst = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* at = static_cast<const unsigned char*>(ours->pixels) +
                                      size_t(y) * size_t(ours->pitch) + size_t(x) * ours->format->BytesPerPixel;
            Uint32 pixel = 0;
            std::memcpy(&pixel, at, ours->format->BytesPerPixel);
            Uint8 rgb[3];
            SDL_GetRGB(pixel, ours->format, &rgb[0], &rgb[1], &rgb[2]);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(rgb[c]) - int(SampleAt(x, y, c, kind))));
        }
    }
    EXPECT_LE(worst, 16) << "the largest difference of a sample from the one written";
    SDL_FreeSurface(ours);
}

}  // namespace
