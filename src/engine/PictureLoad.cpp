// Pictures for SDL_image: read, bounded by the size their header declares
// and by the texture budget, then by the work they make their decoder do (a
// JPEG by the work its scans and its coding estimate, a PNG by its
// compressed chunks and its image stream), and only then decoded by the decoder of the format the header
// was read for.
#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <JpegScans.h>
#include <PictureSize.h>
#include <PngWork.h>
#include <Process.h>
#include <RegularFile.h>

#include "TextureContainer.h"

namespace {

// The reads of SDL_RWFromConstMem, whether the decode may be cut off and
// was, and whether the decoder is libpng (below).
int (*memoryRead)(SDL_RWops*, void*, int, int) = nullptr;
bool mayCut = false;
bool readCut = false;
bool decoderIsLibpng = false;

// libpng is never given a short read: SDL_image's PNG reader ignores one and
// lets libpng go on over stale bytes. A file cut inside an ancillary chunk
// kept it reading the same stale chunk header, and warning of the same CRC
// error, for ever. It gets bytes it refuses instead: all 0xFF, a chunk
// length past what it accepts, stops it at its next chunk, since it reads
// one chunk at a time.
int ReadForLibpng(SDL_RWops* source, void* to, int size, int count) {
    const int read = readCut ? 0 : memoryRead(source, to, size, count);
    if (read >= count || size <= 0 || count <= 0) return read;
    std::memset(static_cast<unsigned char*>(to) + static_cast<size_t>(read) * static_cast<size_t>(size), 0xFF,
                static_cast<size_t>(count - read) * static_cast<size_t>(size));
    return count;
}

// The decoders read through this: once the game is asked to end, a picture
// whose decode was under way has no more bytes, and the decoder ends at its
// next read instead of finishing a long decode. A decode that starts after
// the request runs as usual: the start-up stops at the end of the step under
// way, a size change runs to its end, and the watchdog bounds a slow picture
// in either. libjpeg reads 4 KB at a time and takes a short read for the end
// of the file.
int ReadUnlessEnding(SDL_RWops* source, void* to, int size, int count) {
    if (mayCut && TerminationRequested()) readCut = true;
    if (decoderIsLibpng) return ReadForLibpng(source, to, size, count);
    return readCut ? 0 : memoryRead(source, to, size, count);
}

const char* JpegCodingName(const JpegWork& work) {
    if (work.arithmetic) return work.progressive ? "arithmetic-coded progressive JPEG" : "arithmetic-coded JPEG";
    return work.progressive ? "progressive JPEG" : "JPEG";
}

bool JpegWorkFits(const unsigned char* bytes, size_t size, const char* name, const PictureSize& picture) {
    JpegWork work;
    // Markers libjpeg refuses are left to it: it stops on them at once.
    if (MeasureJpegWork(bytes, size, &work, nullptr) != 1) return true;
    const uint64_t allowed = JpegWorkAllowed(picture.width, picture.height);
    if (work.work <= allowed) return true;
    const uint64_t baseline = kJpegBaselineWorkPerPixel * uint64_t(picture.width) * picture.height;
    ReportFileLinef("%s : %ux%u %s of %d scan%s whose decode would take about %.0f times the work of a baseline "
                    "JPEG of its size (at most %.0f): not read",
                    name, unsigned(picture.width), unsigned(picture.height), JpegCodingName(work), work.scans,
                    work.scans == 1 ? "" : "s", double(work.work) / double(baseline),
                    double(allowed) / double(baseline));
    return false;
}

// SDL 1.2's SDL_CreateRGBSurface makes no surface 16,384 or more pixels
// wide or 65,536 or more tall, whichever decoder asks for it.
constexpr uint32_t kMaxSurfaceWidth = 16383;
constexpr uint32_t kMaxSurfaceHeight = 65535;

const char* const kFormatNames[] = {"picture", "PNG", "JPEG", "BMP", "TGA"};

}  // namespace

SDL_Surface* DecodePicture(const unsigned char* bytes, size_t size, const char* name, int largestSide,
                           bool squareOfWidth, const PictureAdmission& admits) {
    // A request that comes during the checks below (a PNG's stream is
    // inflated as far as its rows) cuts the decode at its first read.
    mayCut = !TerminationRequested();
    // A header that cannot be read is a picture no decoder here reads (a
    // GIF among them, whose decoder is not safe on damaged data).
    PictureSize picture;
    const char* unread = nullptr;
    if (!ReadPictureSize(bytes, size, name, &picture, &unread)) {
        // Said before the caller's own line, which does not say why; once a
        // run, as every refusal of a file is.
        ReportRefusedFile(name, unread);
        return nullptr;
    }
    const uint64_t side = largestSide > 0 ? uint64_t(largestSide) : 0;
    if (!AdmitPictureSize(picture, name, side, squareOfWidth ? kPictureSquareOfWidth : kPictureAsItIs)) return nullptr;
    if (picture.width > kMaxSurfaceWidth || picture.height > kMaxSurfaceHeight) {
        ReportPictureSize(name, picture, 0, "past the largest surface SDL makes (16383x65535)");
        return nullptr;
    }
    // The texture budget, say: asked of the declared size before the
    // decode, not of the decoded picture after it.
    if (admits && !admits(picture)) return nullptr;
    // libjpeg goes over the blocks a scan names once per scan, however few
    // bytes the scan takes, and arithmetic coding costs it far more than
    // Huffman coding: the work is estimated from the markers before it sees
    // the file.
    if (picture.format == kPictureJpeg && !JpegWorkFits(bytes, size, name, picture)) return nullptr;
    // libpng inflates every compressed text chunk, and an image stream past
    // the picture's rows to its end: both are bounded before it sees the
    // file, the stream by inflating it as far as the rows can need.
    if (picture.format == kPicturePng) {
        PngWork work;
        PngWorkFault pngFault = MeasurePngWork(bytes, size, &work);
        if (pngFault == kPngWorkFits) pngFault = MeasurePngStream(bytes, size, nullptr);
        if (pngFault != kPngWorkFits) {
            ReportPngWork(name, picture.width, picture.height, pngFault, work);
            return nullptr;
        }
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!source) return nullptr;
    memoryRead = source->read;
    source->read = ReadUnlessEnding;
    readCut = false;
    decoderIsLibpng = picture.format == kPicturePng;
    SDL_Surface* surface = nullptr;
    SDL_ClearError();
    switch (picture.format) {
    case kPicturePng:
        surface = IMG_LoadPNG_RW(source);
        break;
    case kPictureJpeg:
        surface = IMG_LoadJPG_RW(source);
        break;
    case kPictureBmp:
        surface = IMG_LoadBMP_RW(source);
        break;
    case kPictureTga:
        surface = IMG_LoadTGA_RW(source);
        break;
    case kPictureUnknown:
        break;
    }
    SDL_RWclose(source);
    if (readCut) {
        if (surface) SDL_FreeSurface(surface);
        ReportFileLinef("%s : not read, the game was asked to end", name);
        return nullptr;
    }
    if (!surface) {
        const char* why = SDL_GetError();
        ReportFileLinef("%s : %ux%u %s that its decoder did not read (%s): not read", name, unsigned(picture.width),
                        unsigned(picture.height), kFormatNames[picture.format], why && *why ? why : "damaged");
    }
    return surface;
}

SDL_Surface* LoadPicture(const char* path, int largestSide, bool squareOfWidth, const PictureAdmission& admits,
                         bool* missing) {
    if (missing) *missing = false;
    std::string bytes;
    const int read = ReadRegularFile(path, kMaxPictureFileBytes, &bytes);
    if (read == -1 && (errno == ENOENT || errno == ENOTDIR)) {
        if (missing) *missing = true;
        return nullptr;
    }
    // A file that is there but cannot be opened (no permission, say) is
    // named with the system's reason; a refusal has named it already.
    if (read == -1) ReportRefusedFile(path, (std::string("cannot be opened: ") + std::strerror(errno)).c_str());
    if (read != 1) return nullptr;
    return DecodePicture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, largestSide,
                         squareOfWidth, admits);
}

bool TexturePixelsServed(const SDL_Surface* surface, const char* name) {
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel == 3 || bytesPerPixel == 4) return true;
    const std::string why = std::to_string(8 * bytesPerPixel) +
                            "-bit picture (palette or grey), a texture takes 24 or 32 bits a pixel: not read";
    ReportRefusedFile(name, why.c_str());
    return false;
}
