// The window and its OpenGL context.
//
// SDL 1.2 keeps its OpenGL context across SDL_SetVideoMode on X11 (a new
// size, depth or full screen all keep it), but other SDL drivers make a new
// one. Every call is followed by a check: when the devices' objects are gone
// from the current context, each device rebuilds them from its own copies,
// its textures' levels read back from OpenGL just before the call.
#include "GlDevice.h"

#include <D3D9Video.h>

#include <SDL/SDL_syswm.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kestrane::d3d9 {

std::vector<GlDevice*> devices;
int rebuildCount = 0;
bool dropContextAtNextModeSet = false;
bool presentsPaced = true;

namespace {
DesktopMode desktop = {0, 0, 0};
bool desktopKnown = false;
GlContextInfo contextInfo;
bool contextInfoRead = false;

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext && std::strcmp(ext, name) == 0) return true;
    }
    return false;
}

void ReadContextInfo() {
    contextInfo = {};
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return;  // no current context
    contextInfo.valid = true;
    std::sscanf(version, "%d.%d", &contextInfo.major, &contextInfo.minor);
    const int number = contextInfo.major * 10 + contextInfo.minor;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &contextInfo.maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &contextInfo.textureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &contextInfo.samplerUnits);
    contextInfo.clipControl = number >= 45 || (number >= 30 && HasExtension("GL_ARB_clip_control"));
    contextInfo.packInvert = HasExtension("GL_MESA_pack_invert");
    contextInfo.glsl120 = number >= 21;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &contextInfo.depthBits);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &contextInfo.stencilBits);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &contextInfo.alphaBits);
}
}  // namespace

DesktopMode Desktop() {
    if (!desktopKnown) RememberDesktop();
    return desktop;
}

void RememberDesktop() {
    if (desktopKnown || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    // Before the first mode is set, SDL reports the desktop's size and depth.
    // Its pixel format is read only then: a mode set that fails frees the
    // format the video information still points to. A driver that reports
    // no desktop size (dummy) is asked again on the next call, for the
    // size alone, which lives in the information itself.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info || info->current_w <= 0 || info->current_h <= 0) return;
    desktop.width = info->current_w;
    desktop.height = info->current_h;
    desktop.bitsPerPixel = info->vfmt ? info->vfmt->BitsPerPixel : 32;
    desktopKnown = true;
}

// ---- The address-space limit ---------------------------------------------------
//
// Mesa's software driver (llvmpipe) starts two pools of threads with its
// first context, one thread each per processor and pool. Each thread has its
// own stack, and glibc gives each thread that allocates an arena of its own,
// which reserves 64 MiB of address space (128 MiB while it is made): on 16
// processors the game then takes 2.6 GB of address space for 140 MB of
// memory. Under a limit on the address space (ulimit -v) the driver does not
// check all of its allocations and thread starts: it crashed, aborted in
// LLVM or waited for ever on a thread that never started. So, under such a
// limit only, the threads share the allocator's arenas, and a limit too
// small for the driver's threads is refused before the driver sees it.

namespace {

// What the driver and the rest of the start-up take besides the threads'
// stacks, with arenas shared: 350 MB measured to the menu, with room for play.
constexpr unsigned long long kDriverBaseBytes = 448ull << 20;
// The arenas kept under a limit: the main thread's and one for the others.
constexpr int kLimitedArenas = 2;

unsigned long long AddressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

unsigned long long AddressSpaceInUse() {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// The threads llvmpipe starts in each pool: LP_NUM_THREADS when set, else
// one a processor, at most 32.
unsigned long long DriverThreadsPerPool() {
    long threads = sysconf(_SC_NPROCESSORS_ONLN);
    if (const char* chosen = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(chosen, &end, 10);
        if (end != chosen) threads = value;
    }
    return static_cast<unsigned long long>(std::clamp(threads, 0L, 32L));
}

unsigned long long ThreadStackBytes() {
    rlimit stack{};
    // glibc takes the stack limit as its threads' stack size, and 32 MiB
    // when there is none.
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return 32ull << 20;
    return std::clamp<unsigned long long>(stack.rlim_cur, 1ull << 20, 64ull << 20);
}

// The driver builds each frame's vertices in megabytes of small blocks on
// the game thread's heap and frees them when the next frame starts. Under
// glibc's starting thresholds (trim above 128 KiB) each free gave the top of
// the heap back and the next frame faulted it in afresh, hundreds of pages a
// frame; the thresholds only rise on their own when a large mapped block is
// freed, which a run that keeps its decoded pictures may never do. Set once
// before the first context: the heap keeps up to 64 MiB free at its top, and
// blocks under 32 MiB come from the heap.
void KeepFrameHeap() {
    static bool kept = false;
    if (kept) return;
    kept = true;
    constexpr int kTrimThreshold = 64 << 20;
    constexpr int kMmapThreshold = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

// Before the first context: under a limit, shares the arenas, and refuses
// with a line (as running out of memory) a limit that leaves the driver too
// little. Without a limit nothing changes.
void FitDriverToAddressLimit() {
    static bool fitted = false;
    if (fitted) return;
    const unsigned long long limit = AddressSpaceLimit();
    if (limit == 0) {
        fitted = true;
        return;
    }
    mallopt(M_ARENA_MAX, kLimitedArenas);
    const unsigned long long inUse = AddressSpaceInUse();
    const unsigned long long threads = DriverThreadsPerPool();
    const unsigned long long needed = kDriverBaseBytes + 2 * threads * ThreadStackBytes();
    const unsigned long long left = limit > inUse ? limit - inUse : 0;
    if (left < needed) {
        std::fprintf(stderr,
                     "The address-space limit (%llu MB) leaves %llu MB, and the OpenGL driver with its %llu threads "
                     "needs about %llu MB: no window is opened\n",
                     limit >> 20, left >> 20, 2 * threads, needed >> 20);
        throw std::bad_alloc();
    }
    fitted = true;
}

}  // namespace

// Once per program: what SDL said when it could not open an OpenGL window,
// and what the game needs instead.
void ReportNoOpenGlWindow() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    char driver[32] = "?";
    SDL_VideoDriverName(driver, sizeof driver);
    std::fprintf(stderr,
                 "Cannot open an OpenGL window through SDL's \"%s\" video driver: %s "
                 "(the game needs an X display with OpenGL, GLX)\n",
                 driver, SDL_GetError());
}

bool PresentsPaced() { return presentsPaced; }

double DisplayRefreshRate() {
    constexpr double kUnknownRate = 60.0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return kUnknownRate;
    // RandR's client library comes into the process with SDL's X11 video
    // driver; it is looked up there rather than linked for three calls.
    using GetScreenInfo = void* (*)(Display*, Window);
    using CurrentRate = short (*)(void*);
    using FreeScreenInfo = void (*)(void*);
    auto getScreenInfo = reinterpret_cast<GetScreenInfo>(dlsym(RTLD_DEFAULT, "XRRGetScreenInfo"));
    auto currentRate = reinterpret_cast<CurrentRate>(dlsym(RTLD_DEFAULT, "XRRConfigCurrentRate"));
    auto freeScreenInfo = reinterpret_cast<FreeScreenInfo>(dlsym(RTLD_DEFAULT, "XRRFreeScreenConfigInfo"));
    if (!getScreenInfo || !currentRate || !freeScreenInfo) return kUnknownRate;
    Display* display = info.info.x11.display;
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    short rate = 0;
    if (void* screen = getScreenInfo(display, DefaultRootWindow(display))) {
        rate = currentRate(screen);
        freeScreenInfo(screen);
    }
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
    // A rate no display runs at is a server that does not know its own.
    return rate >= 20 && rate <= 500 ? rate : kUnknownRate;
}

// The game's end for a lost display (D3D9SetDisplayLostHandler).
void (*displayLost)() = nullptr;

// Xlib's I/O error handler: the connection is gone, and Xlib ends the
// process once this returns.
int EndOnLostDisplay(Display*) {
    if (displayLost) displayLost();
    _exit(1);
}

// Put in place of SDL's after each mode set: SDL's video start installs its
// own, which hands the loss to Xlib's default and its exit. Xlib comes into
// the process with SDL's X11 video driver, as RandR does.
void CatchLostDisplay() {
    using IoErrorHandler = int (*)(Display*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (setHandler) setHandler(EndOnLostDisplay);
}

// Whether this client holds a grab of the root window taken for the coming
// mode set.
bool rootGrabHeld = false;

using UngrabPointer = int (*)(Display*, Time);

void ReleaseRootGrab() {
    if (!rootGrabHeld) return;
    rootGrabHeld = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto ungrabPointer = reinterpret_cast<UngrabPointer>(dlsym(RTLD_DEFAULT, "XUngrabPointer"));
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display || !ungrabPointer)
        return;
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    ungrabPointer(info.info.x11.display, CurrentTime);
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
}

int PointerHeldElsewhereOnX11() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return 0;
    // Xlib comes into the process with SDL's X11 video driver, as RandR does.
    using GrabPointer = int (*)(Display*, Window, Bool, unsigned, int, int, Window, Cursor, Time);
    using Sync = int (*)(Display*, Bool);
    auto grabPointer = reinterpret_cast<GrabPointer>(dlsym(RTLD_DEFAULT, "XGrabPointer"));
    auto ungrabPointer = reinterpret_cast<UngrabPointer>(dlsym(RTLD_DEFAULT, "XUngrabPointer"));
    auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    if (!grabPointer || !ungrabPointer || !sync) return 0;
    Display* display = info.info.x11.display;
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    // A grab of the root window by this client succeeds unless another
    // client holds one. It is kept for the mode set: SDL's grab from the
    // same client then replaces it at once, where another client could
    // otherwise take the pointer between this check and SDL's grab. (A grab
    // this client already holds, its own full-screen window's, is replaced
    // the same way.)
    const int result = grabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                                   None, CurrentTime);
    rootGrabHeld = result == GrabSuccess;
    sync(display, False);
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
    return result == AlreadyGrabbed || result == GrabFrozen ? 1 : 0;
}

const GlContextInfo& ContextInfo() {
    if (!contextInfoRead || !contextInfo.valid) {
        ReadContextInfo();
        contextInfoRead = true;
    }
    return contextInfo;
}

void ForgetContextInfo() { contextInfoRead = false; }

void RegisterDevice(GlDevice* device) { devices.push_back(device); }

void UnregisterDevice(GlDevice* device) {
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

void RebuildAllDevices() {
    for (GlDevice* device : devices) device->RebuildOnNewContext();
    ++rebuildCount;
}

}  // namespace kestrane::d3d9

using namespace kestrane::d3d9;

SDL_Surface* D3D9SetVideoMode(int width, int height, int bpp, Uint32 sdlFlags) {
    RememberDesktop();
    if (TestFactoryInstalled())
        return SDL_SetVideoMode(width, height, bpp, sdlFlags & ~static_cast<Uint32>(SDL_OPENGL));
    KeepFrameHeap();
    FitDriverToAddressLimit();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // Textures keep no copy of what OpenGL holds: it is read back while the
    // context is sure to be there.
    for (GlDevice* device : devices) device->KeepTextureContents();
    if (dropContextAtNextModeSet) {
        // SDL's video closed and opened again: the window and its context are
        // destroyed, and the mode set below makes new ones.
        dropContextAtNextModeSet = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Surface* screen = SDL_SetVideoMode(width, height, bpp, sdlFlags | SDL_OPENGL);
    CatchLostDisplay();
    // A full-screen window holds the pointer now; otherwise the grab taken
    // for the mode set is let go.
    if (screen && (sdlFlags & SDL_FULLSCREEN))
        rootGrabHeld = false;
    else
        ReleaseRootGrab();
    if (!screen) {
        // The textures keep the copies just read back: the next attempt may
        // open a new context with nothing of the old one.
        ReportNoOpenGlWindow();
        return nullptr;
    }
    ForgetContextInfo();
    const bool replaced =
        std::any_of(devices.begin(), devices.end(), [](GlDevice* d) { return d->ContextWasReplaced(); });
    if (replaced) RebuildAllDevices();
    for (GlDevice* device : devices) device->DropSpareTextureContents();
    return screen;
}

int D3D9PointerHeldElsewhere() { return TestFactoryInstalled() ? 0 : PointerHeldElsewhereOnX11(); }

void D3D9SetDisplayLostHandler(void (*lost)()) { displayLost = lost; }

void D3D9ChooseVideoDriver() {
    // SDL_VIDEODRIVER as the user set it is kept (tests choose "dummy").
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "x11", 1);
}

void D3D9ExplainVideoStartFailure() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        std::fputs("No X display: DISPLAY is not set (the game needs an X display with OpenGL, GLX)\n", stderr);
    else
        std::fprintf(stderr, "The X display \"%s\" cannot be opened (the game needs an X display with OpenGL, GLX)\n",
                     display);
}
