// Screenshot: the back buffer as an 8-bit RGB PNG file, named with the given
// prefix and the first four-digit number whose file does not exist yet.
//
// The frame only copies the back buffer's pixels. Converting them, encoding
// the PNG and writing the file happen on a writer thread that this file owns,
// so that a screenshot does not stall the frame it is taken in: the encoder
// alone takes longer than a frame at large sizes. It is the program's one
// thread beside the main one, and the one exception to its single thread:
// it touches no engine, device or game state, only the copies it is handed,
// the PNG writer, the file system, its own nice level and the termination
// flag (read only). The PNG writer and the codec keep no state that two
// calls share (each deflate and inflate has its own code tables), so the
// main thread reads pictures while this thread writes; the shared pieces it
// reaches are each safe on their own: the CRC table made once, the file
// reporter under its lock, the error stream a line a write.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <NativePath.h>
#include <PngImage.h>
#include <Process.h>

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

// The pixels of one frame on their way to a file.
struct ScreenshotJob {
    std::string name;
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::Unknown;
    // height rows of width pixels as the back buffer holds them, in a buffer
    // of rowsSize bytes.
    std::unique_ptr<unsigned char[]> rows;
    size_t rowsSize = 0;
};

// Converts the rows to the RGBA layout the PNG writer reads and writes the
// file; the PNG writer reports its own failures on the error stream. Four
// bytes a pixel already are that layout once red and blue change places, so
// they are converted where they lie; the 16-bit layouts need a buffer of
// their own.
void WriteScreenshot(ScreenshotJob& job) try {
    const size_t width = static_cast<size_t>(job.width);
    const size_t height = static_cast<size_t>(job.height);
    std::vector<unsigned char> rgba;
    unsigned char* pixels = job.rows.get();
    if (job.layout == PixelLayout::Bgrx32) {
        for (size_t i = 0; i < width * height; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
    } else {
        std::vector<unsigned char> rgb(width * 3 + 4);
        rgba.resize(width * height * 4 + 4);
        for (size_t y = 0; y < height; ++y) {
            ConvertRow(pixels + y * width * 2, job.width, job.layout, rgb.data());
            unsigned char* out = rgba.data() + y * width * 4;
            for (size_t x = 0; x < width; ++x) {
                out[4 * x] = rgb[3 * x];
                out[4 * x + 1] = rgb[3 * x + 1];
                out[4 * x + 2] = rgb[3 * x + 2];
            }
        }
        pixels = rgba.data();
    }
    PngImage image = {};
    image.pixels = pixels;
    image.width = job.width;
    image.height = job.height;
    SavePng(job.name.c_str(), &image);
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "(!) SavePng(%s) failed: out of memory\n", job.name.c_str());
}

// The writer thread and the frames waiting for it. A name stays reserved
// from the moment its frame is queued until its file is written (or has
// failed), so that a second screenshot taken meanwhile gets another name.
//
// A termination request bounds every wait here by the watchdog's grace:
// the file under way is finished, at normal priority, while the grace
// leaves the rest of the shut-down its time; the frames still waiting, and
// one that waits for room, are dropped, with one line saying how many.
class ScreenshotWriter {
public:
    // prefix + n with at least four digits + ".png", for the first n whose
    // file neither exists nor is still being written.
    std::string FirstFreeName(const char* prefix) {
        for (unsigned long n = 0;; ++n) {
            char number[32];
            std::snprintf(number, sizeof number, "%04lu", n);
            std::string name = NativePath((std::string(prefix) + number + ".png").c_str());
            std::lock_guard<std::mutex> lock(mutex);
            if (reserved.count(name) == 0 && !FileExists(name)) return name;
        }
    }

    // Hands the frame to the thread. Each waiting frame holds a copy of the
    // screen: while the copies already waiting leave no room for this one
    // in kWaitingBytes, the caller waits too. One frame may always wait,
    // whatever its size.
    void Queue(ScreenshotJob job) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto room = [this, &job] { return waiting.empty() || waitingBytes + job.rowsSize <= kWaitingBytes; };
        while (!room() && TerminationRequested() == 0) changed.wait_for(lock, kRequestLookInterval);
        if (TerminationRequested() != 0) {
            ++dropped;
            NoteWhatTheEndCuts();
            return;
        }
        if (!StartThread()) {
            // No thread to be had: the frame is written here and now.
            lock.unlock();
            WriteScreenshot(job);
            return;
        }
        reserved.insert(job.name);
        waitingBytes += job.rowsSize;
        waiting.push_back(std::move(job));
        NoteWhatTheEndCuts();
        changed.notify_all();
    }

    // Returns once every frame handed over is written; after a termination
    // request, once the file under way is (or the grace runs short), the
    // others dropped.
    void Finish() {
        char cut[kLineBytes] = "";
        char count[kLineBytes] = "";
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!waiting.empty() || writing) {
                if (TerminationRequested() != 0) {
                    FinishHurried(lock, cut);
                    break;
                }
                // A request during the wait (a SIGTERM after Quit) must not
                // wait for the whole queue: the flag is looked at as it goes.
                changed.wait_for(lock, kRequestLookInterval);
            }
            if (TerminationRequested() != 0) TakeDroppedLine(count);
        }
        // Written once the lock is let go: the error stream may take its
        // time, and the writer's thread and the next screenshot's frame must
        // not wait for it.
        for (const char* line : {cut, count})
            if (line[0] != '\0') std::fputs(line, stderr);
        // Only once they are said: a cut meanwhile still names them.
        std::lock_guard<std::mutex> lock(mutex);
        NoteWhatTheEndCuts();
    }

private:
    // What the copies waiting for the thread may hold: a dozen frames at
    // 1280x1024, so that a burst of screenshots on a machine too busy to
    // give the writer its turn does not stop the game, while the memory
    // they hold stays bounded.
    static constexpr size_t kWaitingBytes = size_t(64) << 20;
    static constexpr const char* kThreadName = "screenshot";
    // How often a wait looks at the termination flag, which no signal
    // handler can notify.
    static constexpr std::chrono::milliseconds kRequestLookInterval{20};
    // What the shut-down after the writer (the video's release, SDL's end,
    // the help page's opener, the exit) keeps of the grace.
    static constexpr long kGraceKeptForTheRestMs = 1000;
    // The weakest nice level, for the frames' sake (see LowerPriority).
    static constexpr int kBackgroundNice = 19;
    // Room for one line of the shut-down: a file name near PATH_MAX and the
    // words around it.
    static constexpr size_t kLineBytes = 4096 + 128;

    bool StartThread() {
        if (thread.joinable()) return true;
        // The new thread starts with the termination signals blocked: at the
        // weakest nice level on a busy machine it may not run for seconds,
        // and a handler run on it would leave the request unseen that long.
        sigset_t signals, previous;
        GetTerminationSignals(&signals);
        pthread_sigmask(SIG_BLOCK, &signals, &previous);
        bool started = true;
        try {
            thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            started = false;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return started;
    }

    // The thread carries a name of its own (as ps and top show it) and the
    // weakest nice level (Linux sets it per thread): the frames go on being
    // drawn by the main thread and the renderer's threads, which the encoder
    // must not slow down. Not the idle class: while every core is busy, an
    // idle-class thread gets no turn for seconds, the frames waiting for it
    // fill the queue and the next screenshot's frame waits with them; the
    // weakest nice level still has its small share.
    //
    // A termination request gives the thread its normal priority back for
    // the file it finishes, and going back up needs CAP_SYS_NICE or an
    // RLIMIT_NICE of at least 20 - normal; an ordinary user has neither
    // (the limit is 0 by default). Where the way back is closed, the
    // thread keeps its normal priority throughout: at nice 19 the file under
    // way at the request would get some 1.5 % of a core shared with one
    // busy program, seconds for a screen, past the grace.
    void LowerPriority() {
        pthread_setname_np(pthread_self(), kThreadName);
        const id_t self = static_cast<id_t>(gettid());
        errno = 0;
        const int normal = getpriority(PRIO_PROCESS, self);
        if (normal == -1 && errno != 0) return;
        if (!MayRaisePriority(self, normal)) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (TerminationRequested() != 0) return;
        if (setpriority(PRIO_PROCESS, self, kBackgroundNice) != 0) return;
        writerTid = self;
        normalNice = normal;
    }

    // Whether this thread, once at the weakest level, may go back to
    // `normal`: by RLIMIT_NICE, else by a step below normal and back, which
    // only CAP_SYS_NICE (or a larger limit) allows.
    static bool MayRaisePriority(id_t self, int normal) {
        rlimit limit = {};
        if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
            (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(20 - normal) <= limit.rlim_cur))
            return true;
        if (normal <= -20 || setpriority(PRIO_PROCESS, self, normal - 1) != 0) return false;
        setpriority(PRIO_PROCESS, self, normal);
        return true;
    }

    // Called with the lock held, after a request: drops the waiting frames
    // and waits for the file under way while the grace allows; `cut` gets
    // the line saying so when it is not finished.
    void FinishHurried(std::unique_lock<std::mutex>& lock, char (&cut)[kLineBytes]) {
        for (const ScreenshotJob& job : waiting) reserved.erase(job.name);
        dropped += waiting.size();
        waiting.clear();
        waitingBytes = 0;
        NoteWhatTheEndCuts();
        if (writerTid != 0) {
            setpriority(PRIO_PROCESS, writerTid, normalNice);
            writerTid = 0;
        }
        while (writing && TerminationGraceLeftMs() > kGraceKeptForTheRestMs)
            changed.wait_for(lock, kRequestLookInterval);
        if (writing && !cutReported) {
            cutReported = true;
            std::snprintf(cut, sizeof cut, "Screenshot %s was not finished: the game was asked to end\n",
                          current.c_str());
        }
    }

    // Called with the lock held whenever the file under way or the frames
    // waiting change: the lines the watchdog writes should it end the game
    // before Finish can say them (its cut is an immediate exit), naming the
    // file under way and counting the frames that will not be written.
    void NoteWhatTheEndCuts() {
        char lines[2 * kLineBytes] = "";
        int length = 0;
        if (writing && !cutReported)
            length = std::snprintf(lines, sizeof lines, "Screenshot %s was not finished: the game was asked to end\n",
                                   current.c_str());
        const size_t lost = dropped + waiting.size();
        if (lost > 0 && length >= 0 && static_cast<size_t>(length) < sizeof lines)
            std::snprintf(lines + length, sizeof lines - static_cast<size_t>(length),
                          "%zu screenshot%s not written: the game was asked to end\n", lost,
                          lost == 1 ? " was" : "s were");
        NoteWorkTheEndCuts(lines);
    }

    // Called with the lock held: the line counting the frames dropped since
    // the last one, in `count`.
    void TakeDroppedLine(char (&count)[kLineBytes]) {
        if (dropped == 0) return;
        std::snprintf(count, sizeof count, "%zu screenshot%s not written: the game was asked to end\n", dropped,
                      dropped == 1 ? " was" : "s were");
        dropped = 0;
    }

    void Run() {
        LowerPriority();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !waiting.empty(); });
            ScreenshotJob job = std::move(waiting.front());
            waiting.pop_front();
            waitingBytes -= job.rowsSize;
            writing = true;
            current = job.name;
            NoteWhatTheEndCuts();
            lock.unlock();
            WriteScreenshot(job);
            // The frame's copy and the encoder's buffers are as large as the
            // screen; the allocator would keep them for this thread's next
            // screenshot, which may never come, so their pages go back to
            // the system now.
            job.rows.reset();
            malloc_trim(0);
            // Only once the file exists does its name stop being reserved.
            lock.lock();
            reserved.erase(job.name);
            writing = false;
            NoteWhatTheEndCuts();
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ScreenshotJob> waiting;
    size_t waitingBytes = 0;
    std::set<std::string> reserved;
    bool writing = false;
    std::string current;  // the file under way while writing
    // Frames dropped on a request, not yet reported.
    size_t dropped = 0;
    bool cutReported = false;
    // The thread's id while it runs at kBackgroundNice, and the level it
    // goes back to.
    id_t writerTid = 0;
    int normalNice = 0;
    std::thread thread;
};

// The writer lives as long as the process, never destroyed: the engine's
// destructor may still wait on it during the exit's destruction of globals.
// Between screenshots its thread sleeps; the engine's shut-down waits for
// whatever it is still writing, so nothing is cut short at exit (after a
// termination request, for the file under way alone).
ScreenshotWriter& Writer() {
    static ScreenshotWriter* const writer = new ScreenshotWriter;
    return *writer;
}

}  // namespace

void Engine3D::QueueScreenshot(const char* prefix) {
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
    const size_t rowBytes = static_cast<size_t>(width) * (layout == PixelLayout::Bgrx32 ? 4 : 2);
    if (locked.Pitch < 0 || static_cast<size_t>(locked.Pitch) < rowBytes) {
        backBuffer->UnlockRect();
        std::fprintf(stderr, "Screenshot: the back buffer's rows are shorter than the screen\n");
        return;
    }
    ScreenshotJob job;
    job.width = width;
    job.height = height;
    job.layout = layout;
    job.rowsSize = rowBytes * static_cast<size_t>(height);
    try {
        // Not zero-filled: the copy writes every byte.
        job.rows.reset(new unsigned char[job.rowsSize]);
    } catch (const std::bad_alloc&) {
        backBuffer->UnlockRect();
        std::fprintf(stderr, "Screenshot: out of memory\n");
        return;
    }
    const unsigned char* source = static_cast<const unsigned char*>(locked.pBits);
    if (static_cast<size_t>(locked.Pitch) == rowBytes) {
        std::memcpy(job.rows.get(), source, job.rowsSize);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(job.rows.get() + static_cast<size_t>(y) * rowBytes,
                        source + static_cast<ptrdiff_t>(y) * locked.Pitch, rowBytes);
    }
    backBuffer->UnlockRect();

    job.name = Writer().FirstFreeName(prefix);
    Writer().Queue(std::move(job));
}

void Engine3D::SaveScreenshot(const char* prefix) {
    QueueScreenshot(prefix);
    FinishScreenshots();
}

void Engine3D::FinishScreenshots() { Writer().Finish(); }
