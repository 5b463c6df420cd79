#include "JpegSurface.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

constexpr int kLeftOnError = 1;
constexpr int kLeftOnStop = 2;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char text[JMSG_LENGTH_MAX];
};

struct ProgressMonitor {
    jpeg_progress_mgr base;
    bool (*stop)();
};

// libjpeg's error exit must not return: the message is kept and the read
// left by longjmp, after which nothing of libjpeg's but its destroy runs.
void KeepMessageAndLeave(j_common_ptr info) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->base.format_message(info, manager->text);
    std::longjmp(manager->escape, kLeftOnError);
}

// Warnings (corrupt data that libjpeg reads on through) are not written,
// as SDL_image wrote none.
void Quiet(j_common_ptr) {}

// Called by libjpeg at every scan it reads and every row of each pass; it
// leaves the read as the error exit does, at a point where libjpeg holds
// nothing its destroy does not free.
void AskStop(j_common_ptr info) {
    ProgressMonitor* monitor = reinterpret_cast<ProgressMonitor*>(info->progress);
    if (monitor->stop && monitor->stop()) std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, kLeftOnStop);
}

// The surface SDL_image made for the output libjpeg was set to give.
SDL_Surface* SurfaceFor(const jpeg_decompress_struct& info) {
    const int width = int(info.output_width), height = int(info.output_height);
    if (info.out_color_space == JCS_CMYK) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        return SDL_AllocSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
#else
        return SDL_AllocSurface(SDL_SWSURFACE, width, height, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF);
#endif
    }
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    return SDL_AllocSurface(SDL_SWSURFACE, width, height, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
#else
    return SDL_AllocSurface(SDL_SWSURFACE, width, height, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
#endif
}

}  // namespace

SDL_Surface* ReadJpegSurface(const unsigned char* bytes, size_t size, bool (*stop)(), JpegReadEnd* end,
                             std::string* why) {
    jpeg_decompress_struct info;
    ErrorManager manager;
    ProgressMonitor monitor{};
    manager.text[0] = '\0';
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = KeepMessageAndLeave;
    manager.base.output_message = Quiet;
    monitor.base.progress_monitor = AskStop;
    monitor.stop = stop;
    // Set before the jump can come back here, read after it.
    SDL_Surface* volatile surface = nullptr;
    const int left = setjmp(manager.escape);
    if (left != 0) {
        jpeg_destroy_decompress(&info);
        if (surface) SDL_FreeSurface(surface);
        *end = left == kLeftOnStop ? kJpegStopped : kJpegRefused;
        if (left == kLeftOnError) *why = manager.text;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    info.progress = &monitor.base;
    // Asked once before the header too: a read that begins after the stop
    // ends at once.
    AskStop(reinterpret_cast<j_common_ptr>(&info));
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 4 ? JCS_CMYK : JCS_RGB;
    info.quantize_colors = FALSE;
    jpeg_calc_output_dimensions(&info);
    surface = SurfaceFor(info);
    if (!surface) {
        jpeg_destroy_decompress(&info);
        *end = kJpegRefused;
        *why = "Out of memory";
        return nullptr;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = static_cast<JSAMPROW>(surface->pixels) + size_t(info.output_scanline) * size_t(surface->pitch);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *end = kJpegRead;
    return surface;
}
