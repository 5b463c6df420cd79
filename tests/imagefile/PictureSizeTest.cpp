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

// A TGA header of the image type, size and bits a pixel, an ID field of
// idBytes and a colour map of mapEntries of mapBits, then `body` bytes of
// fill. Run-length pixels of fill 0xFF are runs of 128 pixels (header and
// pixel value all 0xFF); of fill 0, raw packets of one pixel each.
Bytes Tga(uint32_t width, uint32_t height, size_t body = 0, unsigned type = 2, unsigned bits = 32, unsigned idBytes = 0,
          uint32_t mapEntries = 0, unsigned mapBits = 0, unsigned char fill = 0) {
    Bytes out = {static_cast<unsigned char>(idBytes), static_cast<unsigned char>(mapEntries ? 1 : 0),
                 static_cast<unsigned char>(type), 0, 0};
    Put16(out, mapEntries, false);
    out.push_back(static_cast<unsigned char>(mapBits));
    out.resize(12, 0);
    Put16(out, width, false);
    Put16(out, height, false);
    out.insert(out.end(), {static_cast<unsigned char>(bits), 8});
    out.resize(out.size() + body, fill);
    return out;
}

// A run-length true-colour TGA of 24-bit pixels in raw packets of 128.
Bytes RawPacketTga(uint32_t width, uint32_t height, size_t packets) {
    Bytes out = Tga(width, height, 0, 10, 24);
    for (size_t i = 0; i < packets; ++i) {
        out.push_back(0x7F);
        out.resize(out.size() + 128 * 3, 0x20);
    }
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
        {"a TGA, told by its name", Tga(65535, 1, 65535 * 4), "pointer.TGA", 1, kPictureTga, 65535, 1},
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

// SDL_image took a TGA that ends early for a whole picture: an 18-byte
// header declaring 4096x4096 made a 64 MB felt of garbage, a 512 KB file of
// raw packets as large a one blank past its first rows. The file must hold
// its ID field, its colour map and its pixels, or every run-length packet
// up to its last pixel.
TEST(PictureSize, ATgaHoldsWhatItsHeaderDeclares) {
    const struct {
        const char* what;
        Bytes bytes;
        int result;
    } cases[] = {
        {"a header alone declaring 4096x4096", Tga(4096, 4096), 0},
        {"true colour, every pixel there", Tga(3, 5, 3 * 5 * 4), 1},
        {"true colour, a byte short", Tga(3, 5, 3 * 5 * 4 - 1), 0},
        {"15-bit pixels take two bytes", Tga(3, 5, 3 * 5 * 2, 2, 15), 1},
        {"15-bit pixels, a byte short", Tga(3, 5, 3 * 5 * 2 - 1, 2, 15), 0},
        {"grey behind an ID field", Tga(4, 4, 16 + 9, 3, 8, 9), 1},
        {"grey with the ID field left out of the count", Tga(4, 4, 16, 3, 8, 9), 0},
        {"colour-mapped, with its map", Tga(4, 4, 16 + 256 * 3, 1, 8, 0, 256, 24), 1},
        {"colour-mapped, its map cut short", Tga(4, 4, 256 * 3, 1, 8, 0, 256, 24), 0},
        {"run-length 4096x4096 in runs of 128 pixels, 5 bytes each", Tga(4096, 4096, 131072 * 5, 10, 32, 0, 0, 0, 0xFF),
         1},
        {"run-length 4096x4096 in runs, a byte short", Tga(4096, 4096, 131072 * 5 - 1, 10, 32, 0, 0, 0, 0xFF), 0},
        {"run-length 4096x4096 in 512 KB of raw packets", Tga(4096, 4096, 131072 * 4, 10, 24), 0},
        {"run-length 256x256 in whole raw packets", RawPacketTga(256, 256, 512), 1},
        {"run-length 256x256 in raw packets, the last one missing", RawPacketTga(256, 256, 511), 0},
        {"run-length 256x256 in raw packets, the last one cut", Cut(RawPacketTga(256, 256, 512), 18 + 512 * 385 - 1),
         0},
        {"run-length 129 pixels take two runs", Tga(129, 1, 2 * 4, 10, 24, 0, 0, 0, 0xFF), 1},
        {"run-length 129 pixels in one run's bytes", Tga(129, 1, 4, 10, 24, 0, 0, 0, 0xFF), 0},
        {"run-length colour-mapped, its map cut short", Tga(8, 8, 100, 9, 8, 0, 256, 32), 0},
        {"run-length grey cut short", Tga(300, 300, 100, 11, 8), 0},
        {"an image type SDL_image does not read is left to it", Tga(4096, 4096, 0, 32), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSize picture;
        const char* why = nullptr;
        EXPECT_EQ(ReadPictureSize(c.bytes.data(), c.bytes.size(), "felt.tga", &picture, &why), c.result)
            << (why ? why : "");
        EXPECT_EQ(picture.format, kPictureTga);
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

namespace {

// The two roads to a decoder admit with one rule: the picture, then the
// square each makes of it (a texture as wide as the picture, or the menus'
// square of its longer side).
TEST(PictureSize, ThePictureAndTheSquareItIsTakenAsAreAdmittedByOneRule) {
    const struct {
        const char* what;
        uint32_t width, height;
        PictureSquare square;
        const char* line;  // after the name and " : ", or "" when admitted
    } cases[] = {
        {"a tall picture as it is", 1, 4096, kPictureAsItIs, ""},
        {"a tall picture as a square of its width", 1, 4096, kPictureSquareOfWidth, ""},
        {"a tall picture as a square of its longer side", 2, 8192, kPictureSquareOfLongerSide,
         "2x8192 picture taken as a 8192x8192 square, past the pixel budget: not read\n"},
        {"a wide picture as a square of its width", 8192, 2, kPictureSquareOfWidth,
         "8192x2 picture taken as a 8192x8192 square, past the pixel budget: not read\n"},
        {"a wide picture as it is", 8192, 2, kPictureAsItIs, ""},
        {"a side past the largest texture", 1, 20000, kPictureAsItIs,
         "1x20000 picture, larger than the largest texture: not read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const std::string name = std::string("p") + std::to_string(&c - cases) + ".png";
        const int admitted =
            AdmitPictureSize(PictureSize{kPicturePng, c.width, c.height}, name.c_str(), 16384, c.square);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(admitted, *c.line ? 0 : 1);
        EXPECT_EQ(errors, *c.line ? name + " : " + c.line : "");
    }
}

}  // namespace
