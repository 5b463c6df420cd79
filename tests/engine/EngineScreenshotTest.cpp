// Screenshots against the recording device: the back buffer's pixels as
// each format lays them out, read back from the PNG with SDL_image; the
// first free four-digit name; no file and one error line when the back
// buffer cannot be read.
#include <SDL/SDL_image.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <FilesTesting.h>
#include <Process.h>

#include "CaseDeadline.h"
#include "EngineRecordingHarness.h"
#include "OwnTempFolder.h"
#include "SurfacePixel.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class EngineScreenshot : public EngineRecordingTest {
protected:
    void SetUp() override {
        // In the case's own folder by its full path: a death test's child may
        // run in the folder the binary was started from.
        folder = owntemp::TestFolder() / "screenshot";
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The game's spelling: a Windows-style prefix.
        prefix = folder.string() + "\\shot";
    }

    // Writes one pixel value into the back buffer at (x, y).
    void Poke(int x, int y, const unsigned char* bytes, int size) {
        RecordingSurface* back = Device()->BackBuffer();
        for (int i = 0; i < size; ++i) back->Bytes()[y * back->Pitch() + x * size + i] = bytes[i];
    }

    bool Exists(const char* name) { return fs::exists(folder / name); }
    size_t FileCount() {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }

    fs::path folder;
    std::string prefix;
};

struct FormatCase {
    D3DFORMAT format;
    unsigned char bytes[4];
    Rgb expected;  // as the PNG holds it: 5, 6 and 5 significant bits
};

TEST_F(EngineScreenshot, EachBackBufferFormatBecomesRgb) {
    const FormatCase cases[] = {
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, {0x30, 0x20, 0x10}},
        {D3DFMT_X8R8G8B8, {0xFF, 0x00, 0x80, 0x55}, {0x80, 0x00, 0xF8}},
        {D3DFMT_R5G6B5, {0xFF, 0xFF}, {248, 252, 248}},
        {D3DFMT_R5G6B5, {0x1F, 0x00}, {0, 0, 248}},
        {D3DFMT_R5G6B5, {0xE0, 0x07}, {0, 252, 0}},
        {D3DFMT_X1R5G5B5, {0xFF, 0x7F}, {248, 248, 248}},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, {248, 0, 0}},
        {D3DFMT_X1R5G5B5, {0xE0, 0x03}, {0, 248, 0}},
    };
    int n = 0;
    for (const FormatCase& c : cases) {
        engine->FreeVideo();
        engine = std::make_unique<Engine3D>();
        rec.profile.desktopMode.Format = c.format;
        rec.profile.displayFormats = {c.format};
        rec.profile.backBufferFormats = {c.format};
        rec.profile.pitchPadding = 12;  // rows are read at their pitch
        OpenWindowed(64, 32);
        ASSERT_EQ(engine->displayFormat, c.format);
        const int size = c.format == D3DFMT_X8R8G8B8 ? 4 : 2;
        Poke(0, 0, c.bytes, size);
        Poke(63, 31, c.bytes, size);
        Poke(5, 17, c.bytes, size);
        engine->SaveScreenshot(prefix.c_str());

        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", n++);
        ASSERT_TRUE(Exists(name)) << name;
        SDL_Surface* png = IMG_Load((folder / name).string().c_str());
        ASSERT_NE(png, nullptr) << IMG_GetError();
        EXPECT_EQ(png->w, 64);
        EXPECT_EQ(png->h, 32);
        EXPECT_EQ(SurfacePixel<Rgb>(png, 0, 0), c.expected) << FormatName(c.format);
        EXPECT_EQ(SurfacePixel<Rgb>(png, 63, 31), c.expected) << FormatName(c.format);
        EXPECT_EQ(SurfacePixel<Rgb>(png, 5, 17), c.expected) << FormatName(c.format);
        EXPECT_EQ(SurfacePixel<Rgb>(png, 1, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(SurfacePixel<Rgb>(png, 5, 16), (Rgb{0, 0, 0}));
        SDL_FreeSurface(png);
        EXPECT_FALSE(Device()->BackBuffer()->Locked());
    }
}

TEST_F(EngineScreenshot, NamesTakeTheFirstFreeNumber) {
    OpenWindowed(16, 16);
    engine->SaveScreenshot(prefix.c_str());
    engine->SaveScreenshot(prefix.c_str());
    EXPECT_TRUE(Exists("shot0000.png"));
    EXPECT_TRUE(Exists("shot0001.png"));
    fs::remove(folder / "shot0001.png");
    std::ofstream(folder / "shot0002.png") << "x";
    engine->SaveScreenshot(prefix.c_str());  // the gap first
    EXPECT_TRUE(Exists("shot0001.png"));
    for (int n = 3; n <= 9; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        std::ofstream(folder / name) << "x";
    }
    engine->SaveScreenshot(prefix.c_str());
    EXPECT_TRUE(Exists("shot0010.png"));
    EXPECT_EQ(FileCount(), 11u);
}

// Files written in the background: each holds the frame the back buffer
// showed when it was queued, and a name still being written is not given
// to the next one.
TEST_F(EngineScreenshot, QueuedShotsKeepTheirOwnFrameAndName) {
    OpenWindowed(640, 480);
    const unsigned char red[4] = {0x00, 0x00, 0xF8, 0x00};
    const unsigned char green[4] = {0x00, 0xFC, 0x00, 0x00};
    const unsigned char blue[4] = {0xF8, 0x00, 0x00, 0x00};
    const unsigned char* colours[] = {red, green, blue};
    const Rgb expected[] = {{0xF8, 0, 0}, {0, 0xFC, 0}, {0, 0, 0xF8}};
    for (const unsigned char* colour : colours) {
        Poke(7, 9, colour, 4);
        engine->QueueScreenshot(prefix.c_str());
    }
    EXPECT_FALSE(Device()->BackBuffer()->Locked());
    engine->FinishScreenshots();
    ASSERT_EQ(FileCount(), 3u);
    for (int n = 0; n < 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", n);
        SDL_Surface* png = IMG_Load((folder / name).string().c_str());
        ASSERT_NE(png, nullptr) << name << ": " << IMG_GetError();
        EXPECT_EQ(SurfacePixel<Rgb>(png, 7, 9), expected[n]) << name;
        EXPECT_EQ(SurfacePixel<Rgb>(png, 8, 9), (Rgb{0, 0, 0})) << name;
        SDL_FreeSurface(png);
    }
}

// While the writer cannot go on, screenshots queue until their copies fill
// the memory waiting copies may hold (64 MiB); only the next one waits for
// the writer, and every file is written once it goes on. The writer is held
// in the file's sync.
std::atomic<bool> writerHeld{false};
std::atomic<int> syncsEntered{0};
int HeldSync(int) {
    ++syncsEntered;
    writerHeld.wait(true);
    return 0;
}

// Whether the thread `tid` of this process sleeps (state S: it waits on a
// lock, a condition or a timer) rather than runs or waits for its turn.
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) state ...": the name may hold spaces and brackets.
    const std::string::size_type nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

// The writer's thread, found by its name; 0 before it has one.
pid_t WriterThread() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "screenshot") return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return 0;
}

// The writer held in its file's sync for a case's life: however the case
// ends, a failed assertion included, the writer is let go, the thread that
// queues behind it joined and every file finished before the fixture frees
// the video (which waits for the writer), and the sync is the system's again.
class HeldWriter {
public:
    explicit HeldWriter(Engine3D& engine) : engine(engine) {
        syncsEntered = 0;
        writerHeld = true;
        FileReplaceSync = HeldSync;
    }
    ~HeldWriter() {
        LetGo();
        if (queuing.joinable()) queuing.join();
        engine.FinishScreenshots();
        if (raised != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(raised), kWeakestNice);
        FileReplaceSync = system;
    }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    static void LetGo() {
        writerHeld = false;
        writerHeld.notify_all();
    }

    // Waits, up to the case's deadline, until the first file has reached its
    // sync. Where the writer lowers itself to the weakest nice level (it does
    // only where it may go back up), it is given this thread's level on the
    // way, and its own back at the end: the case then lasts as long as the
    // writer's work, not its share of a loaded host at nice 19, which beside
    // as many busy loops as cores is next to none.
    bool FirstFileInItsSync() {
        pid_t lowered = 0;
        const bool reached = owntemp::WaitUntil(
            [&] {
                if (syncsEntered > 0) return true;
                const pid_t writer = WriterThread();
                errno = 0;
                if (writer == 0 || getpriority(PRIO_PROCESS, static_cast<id_t>(writer)) != kWeakestNice) return false;
                lowered = writer;
                return true;
            },
            std::chrono::milliseconds(1));
        if (lowered != 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(lowered), getpriority(PRIO_PROCESS, 0)) == 0)
            raised = lowered;
        return reached && owntemp::WaitUntil([] { return syncsEntered > 0; }, std::chrono::milliseconds(1));
    }

    // The thread that queues screenshots beside the case's own.
    std::thread queuing;

private:
    static constexpr int kWeakestNice = 19;
    Engine3D& engine;
    int (*const system)(int) = FileReplaceSync;
    pid_t raised = 0;  // the writer's thread, while at this thread's level
};

TEST_F(EngineScreenshot, AShotWaitsOnlyOnceTheWaitingCopiesFillTheirMemory) {
    OpenWindowed(1024, 1024);  // 4 MiB a copy: sixteen may wait
    HeldWriter held(*engine);
    engine->QueueScreenshot(prefix.c_str());
    ASSERT_TRUE(held.FirstFileInItsSync()) << "the first file never reached its sync";
    ASSERT_EQ(syncsEntered, 1) << "the first file is being written";
    std::atomic<int> queued{0};
    std::atomic<pid_t> queuer{0};
    held.queuing = std::thread([&] {
        queuer = gettid();
        for (int i = 0; i < 17; ++i, ++queued) engine->QueueScreenshot(prefix.c_str());
    });
    // Not a window: sixteen have returned and the thread has gone to sleep
    // in the seventeenth (nothing else it does sleeps while the writer is
    // held), which has then not returned. A seventeenth that did not wait
    // would return instead, and end the wait as well.
    ASSERT_TRUE(owntemp::WaitUntil([&] { return queued == 17 || (queued == 16 && Sleeping(queuer)); },
                                   std::chrono::milliseconds(1)))
        << "the queuing thread neither slept nor returned; " << queued << " returned";
    EXPECT_EQ(queued, 16) << "sixteen wait, the seventeenth waits for the writer";
    HeldWriter::LetGo();
    held.queuing.join();
    engine->FinishScreenshots();
    EXPECT_EQ(queued, 17);
    EXPECT_EQ(FileCount(), 18u);
}

// A termination request while the writer is held on its first file: that
// file is finished, the frames queued behind it are dropped rather than
// written, and one line counts them. Run in a child process (before this
// process has a writer thread), since the request cannot be taken back.
TEST_F(EngineScreenshot, ARequestFinishesTheFileUnderWayAndCountsTheDroppedInOneLine) {
    OpenWindowed(64, 64);
    const fs::path errorsFile = folder.string() + ".errors";
    const auto heldThenRequested = [this, &errorsFile] {
        const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) std::_Exit(4);
        CatchTerminationSignals();
        FileReplaceSync = HeldSync;
        writerHeld = true;
        engine->QueueScreenshot(prefix.c_str());
        if (!owntemp::WaitUntil([] { return syncsEntered > 0; }, std::chrono::milliseconds(1))) {
            // Said in the errors the case compares, and this process ends
            // with the writer it holds.
            std::fputs("the first file never reached its sync\n", stderr);
            std::_Exit(3);
        }
        for (int i = 0; i < 3; ++i) engine->QueueScreenshot(prefix.c_str());
        raise(SIGTERM);  // handled on this thread: the flag is set when it returns
        // The writer goes on once this thread sleeps in the finish's wait
        // for the file under way; a finish that returned without waiting
        // lets it go too, and leaves that file unwritten.
        const pid_t finishing = gettid();
        std::atomic<bool> returned{false};
        std::thread release([&] {
            owntemp::WaitUntil([&] { return returned || Sleeping(finishing); }, std::chrono::milliseconds(1));
            HeldWriter::LetGo();
        });
        engine->FinishScreenshots();
        returned = true;
        release.join();
        std::_Exit(0);
    };
    EXPECT_EXIT(heldThenRequested(), testing::ExitedWithCode(0), "");
    std::ifstream file(errorsFile);
    const std::string errors((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(errors, "3 screenshots were not written: the game was asked to end\n");
    EXPECT_EQ(FileCount(), 1u);
    SDL_Surface* png = IMG_Load((folder / "shot0000.png").string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 64);
    SDL_FreeSurface(png);
}

TEST_F(EngineScreenshot, UnlockableBackBufferWritesNoFileAndOneErrorLine) {
    OpenWindowed(16, 16);
    rec.Results().Queue("LockRect", D3DERR_INVALIDCALL);
    ::testing::internal::CaptureStderr();
    engine->SaveScreenshot(prefix.c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileCount(), 0u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(EngineScreenshot, UnknownFormatWritesNoFileAndOneErrorLine) {
    OpenWindowed(16, 16);
    engine->displayFormat = D3DFMT_A4R4G4B4;
    ::testing::internal::CaptureStderr();
    engine->SaveScreenshot(prefix.c_str());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileCount(), 0u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(rec.log.CountMethod("LockRect"), 0u);
}

TEST_F(EngineScreenshot, NoVideoNoFile) {
    ::testing::internal::CaptureStderr();
    engine->SaveScreenshot(prefix.c_str());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileCount(), 0u);
}

// The writer thread must not take cores from the frames drawn while it
// encodes: found by its name among the process's threads, it runs at the
// weakest nice level of the normal scheduling class.
TEST_F(EngineScreenshot, TheWriterThreadGivesWayToTheFrame) {
    OpenWindowed(640, 480);
    engine->SaveScreenshot(prefix.c_str());
    ASSERT_EQ(FileCount(), 1u);
    int found = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "screenshot") continue;
        ++found;
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        const int policy = sched_getscheduler(tid);
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(nice, 19);
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
