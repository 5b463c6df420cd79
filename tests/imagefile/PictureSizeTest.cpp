// The size a picture declares, read before any decoder allocates for it,
// and the bound it must meet: lopsided PNGs of a few hundred bytes and a
// decompression bomb asked for gigabytes through the square they were
// resampled to or their own size.
#include "PictureSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, uint32_t value, bool big) {
    out.push_back(static_cast<unsigned char>(big ? value >> 8 : value));
    out.push_back(static_cast<unsigned char>(big ? value : value >> 8));
}

void Put32(Bytes& out, uint32_t value, bool big) {
    if (big) {
        Put16(out, value >> 16, true);
        Put16(out, value, true);
    } else {
        Put16(out, value, false);
        Put16(out, value >> 16, false);
    }
}

Bytes Png(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    Put32(out, width, true);
    Put32(out, height, true);
    out.insert(out.end(), {8, 6, 0, 0, 0});
    return out;
}

// SOI, an APP0 segment, then a frame header of the given marker.
Bytes Jpeg(unsigned char frameMarker, uint32_t width, uint32_t height) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F', 0xFF, 0xFF, frameMarker, 0, 11, 8};
    Put16(out, height, true);
    Put16(out, width, true);
    out.insert(out.end(), {1, 1, 0x11, 0});
    return out;
}

Bytes Bmp(uint32_t infoSize, int32_t width, int32_t height, uint32_t bits = 24, uint32_t compression = 0,
          uint32_t colours = 0) {
    Bytes out = {'B', 'M'};
    out.resize(14, 0);
    Put32(out, infoSize, false);
    if (infoSize == 12) {
        Put16(out, static_cast<uint32_t>(width), false);
        Put16(out, static_cast<uint32_t>(height), false);
        Put16(out, 1, false);
        Put16(out, bits, false);
    } else {
        Put32(out, static_cast<uint32_t>(width), false);
        Put32(out, static_cast<uint32_t>(height), false);
        Put16(out, 1, false);
        Put16(out, bits, false);
        Put32(out, compression, false);
        out.resize(46, 0);
        Put32(out, colours, false);
    }
    out.resize(14 + infoSize, 0);
    return out;
}

Bytes Tga(uint32_t width, uint32_t height) {
    Bytes out(12, 0);
    out[2] = 2;
    Put16(out, width, false);
    Put16(out, height, false);
    out.insert(out.end(), {32, 8});
    return out;
}

Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct HeaderCase {
    const char* what;
    Bytes bytes;
    const char* name;
    int result;
    PictureFormat format;
    uint32_t width, height;
};

TEST(PictureSize, TheDeclaredSizeIsReadFromEachFormatsHeader) {
    const HeaderCase cases[] = {
        {"a tall PNG", Png(1, 65535), "t.png", 1, kPicturePng, 1, 65535},
        {"a wide PNG", Png(16000, 1), "w.png", 1, kPicturePng, 16000, 1},
        {"a PNG bomb's header", Png(16384, 16384), "b.png", 1, kPicturePng, 16384, 16384},
        {"a PNG cut in its header", Cut(Png(4, 4), 20), "c.png", 0, kPicturePng, 0, 0},
        {"a baseline JPEG after an APP0 and a fill byte", Jpeg(0xC0, 640, 480), "j.jpg", 1, kPictureJpeg, 640, 480},
        {"a progressive JPEG", Jpeg(0xC2, 65500, 2), "j.jpg", 1, kPictureJpeg, 65500, 2},
        {"a JPEG whose image data comes before any frame header", Jpeg(0xDA, 8, 8), "j.jpg", 0, kPictureJpeg, 0, 0},
        {"a JPEG cut in its frame header", Cut(Jpeg(0xC0, 8, 8), 18), "j.jpg", 0, kPictureJpeg, 0, 0},
        {"a BMP with rows from the top", Bmp(40, 30000, -2), "b.bmp", 1, kPictureBmp, 30000, 2},
        {"an OS/2 BMP", Bmp(12, 65535, 3), "b.bmp", 1, kPictureBmp, 65535, 3},
        {"a BMP of negative width", Bmp(40, -5, 5), "b.bmp", 0, kPictureBmp, 0, 0},
        {"an OS/2 BMP cut before its bit count", Cut(Bmp(12, 255, 12056), 22), "b.bmp", 0, kPictureBmp, 0, 0},
        {"a BMP of 1816 bits a pixel", Bmp(40, 255, 255, 1816), "b.bmp", 0, kPictureBmp, 0, 0},
        {"a BMP of eight bits and 257 colours", Bmp(40, 4, 4, 8, 0, 257), "b.bmp", 0, kPictureBmp, 0, 0},
        {"a BMP of eight bits and 256 colours", Bmp(40, 4, 4, 8, 0, 256), "b.bmp", 1, kPictureBmp, 4, 4},
        {"a run-length BMP", Bmp(40, 4, 4, 8, 1), "b.bmp", 0, kPictureBmp, 0, 0},
        {"a bit-field BMP", Bmp(40, 4, 4, 32, 3), "b.bmp", 1, kPictureBmp, 4, 4},
        {"a GIF, never handed to SDL_image's decoder",
         {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0},
         "g.gif",
         0,
         kPictureUnknown,
         0,
         0},
        {"a TGA, told by its name", Tga(65535, 1), "pointer.TGA", 1, kPictureTga, 65535, 1},
        // "IH" and "DR" stand where a TGA keeps its width and height.
        {"a PNG named .tga is read as SDL_image reads it", Png(2, 2), "x.tga", 1, kPictureTga, 0x4849, 0x5244},
        {"bytes of no format", {'h', 'e', 'l', 'l', 'o'}, "h.png", 0, kPictureUnknown, 0, 0},
        {"nothing", {}, nullptr, 0, kPictureUnknown, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSize picture{kPictureJpeg, 7, 7};
        const char* why = nullptr;
        EXPECT_EQ(ReadPictureSize(c.bytes.data(), c.bytes.size(), c.name, &picture, &why), c.result);
        EXPECT_EQ(picture.format, c.format);
        if (c.result == 1) {
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
        } else {
            ASSERT_NE(why, nullptr);
            EXPECT_NE(std::string(why), "");
        }
    }
}

struct BoundCase {
    const char* what;
    uint64_t width, height, largestSide;
    const char* fault;  // null: within the bound
};

TEST(PictureSize, APictureOrItsSquareFitsTheLargestTextureAndThePixelBudget) {
    const BoundCase cases[] = {
        {"the game's splash", 800, 600, 16384, nullptr},
        {"the budget exactly", 4096, 4096, 16384, nullptr},
        {"one row past the budget", 4096, 4097, 16384, "past the pixel budget"},
        {"a tall picture's square", 65535, 65535, 65536, "past the pixel budget"},
        {"a side longer than the device's largest texture", 1, 65535, 16384, "larger than the largest texture"},
        {"a picture on a small device", 2048, 2, 1024, "larger than the largest texture"},
        {"no pixels", 0, 10, 16384, "without pixels"},
        {"sides whose product passes 32 bits", 0xFFFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFull, "past the pixel budget"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        const char* fault = PictureSizeFault(c.width, c.height, c.largestSide, kPicturePixelBudget);
        EXPECT_EQ(fault ? std::string(fault) : "", c.fault ? std::string(c.fault) : "");
    }
}

}  // namespace
