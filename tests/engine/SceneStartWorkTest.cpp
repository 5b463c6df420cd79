// A room model's read and build under the start's clock: a budget spent at
// any point of the work (the check of the file, lib3ds's read of its
// objects, the keyframer nodes, the scene's build, its buffers) stops the
// model there with one line naming the file and the budget, and so does a
// termination request, with its own line. A budget's stop is measured on
// the budget's own clock: what it counted past its end when the work
// stopped or went through. A request's stop is measured in the work's
// steps (an object's model built, its buffer built, a node read by lib3ds):
// the steps done after the moment it came, a moment placed by the work's
// own looks at the request. The thread's CPU time of whole works only
// places budgets.
#include <gtest/gtest.h>
#include <lib3ds/node.h>

#include <dlfcn.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>

#include <Process.h>

#include "Engine3D.h"
#include "OwnTempFolder.h"
#include "Scene3DS.h"
#include "Scene3DSCheck.h"
#include "SceneTestFiles.h"
#include "StartWork.h"
#include "VertexBufferList.h"

namespace {

constexpr int kObjects = 8000;
constexpr char kRoom[] = "room.3ds";
constexpr char kRoomPath[] = "data/gfx/3d/room.3ds";
// A few big objects, each of 16,384 points and about twice as many faces:
// runs of steps that ask.
constexpr int kBigObjects = 8;
constexpr int kBigPoints = 16384;
constexpr char kBigRoom[] = "bigroom.3ds";
constexpr char kBigRoomPath[] = "data/gfx/3d/bigroom.3ds";

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The steps of a room's work done so far: the models its scene holds and
// the buffers built since `listedBefore`. Read at a look at the end
// request, on the working thread.
const Scene3DS* watchedRoom = nullptr;
int listedBefore = 0;
int StepsDone() { return int(watchedRoom ? watchedRoom->models.size() : 0) + VertexBufferList::count - listedBefore; }

// The end request, placed by the work's own looks at it rather than by a
// clock: every look at TerminationRequested() goes through the wrap at the
// end of this file (tests/engine/CMakeLists.txt). While looksCounted, the
// working thread's looks are counted, and at look requestAtLook (0: none)
// a real SIGTERM is raised after that look has read the flag: the request
// lands just past an ask, the latest a work can see it, at the same step
// of the work on any host.
bool looksCounted = false;
int looks = 0;
int requestAtLook = 0;
int stepsAtRequest = -1;

struct Work {
    int built = 0;  // 1 when the read and the build went through
    int steps = 0;  // the steps done when it ended
};

// The room read and its buffers built, the steps watched; `buffersOnly`
// reads it first, unwatched and outside the work. `begin` is called as the
// work begins, `end` as it ends, before the scene is released.
Work LoadAndBuild(
    Engine3D* engine, const char* room, int objects, bool buffersOnly = false,
    const std::function<void()>& begin = [] {}, const std::function<void()>& end = [] {}) {
    Scene3DS scene;
    scene.engine = engine;
    Work work;
    if (buffersOnly && scene.Load(room, kSceneModels) != 1) {
        ADD_FAILURE() << "the room does not read";
        return work;
    }
    listedBefore = VertexBufferList::count;
    watchedRoom = buffersOnly ? nullptr : &scene;
    begin();
    work.built = (buffersOnly || scene.Load(room, kSceneModels)) && scene.BuildBuffers();
    end();
    work.steps = StepsDone();
    watchedRoom = nullptr;
    if (work.built) {
        EXPECT_EQ(scene.models.size(), size_t(objects));
    }
    return work;
}

// The least CPU time of three whole works, under a budget far past them
// (the clock's own reads counted).
uint64_t WholeWorkNs(Engine3D* engine, const char* room, int objects, bool buffersOnly = false) {
    uint64_t least = UINT64_MAX;
    for (int run = 0; run < 3; ++run) {
        uint64_t start = 0;
        BeginStartWork(uint64_t(1) << 50);
        const Work work = LoadAndBuild(engine, room, objects, buffersOnly, [&] { start = ThreadCpuNs(); });
        least = std::min(least, ThreadCpuNs() - start);
        EndStartWork();
        EXPECT_EQ(work.built, 1);
    }
    return least;
}

std::string ReadWhole(const char* path) {
    std::string bytes;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return bytes;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

std::string SpentLine(const char* path, uint64_t budgetNs) {
    char line[256];
    std::snprintf(line, sizeof line, "%s : not read, the start's reading has taken the %g s of CPU time it may\n", path,
                  double(budgetNs) / 1e9);
    return line;
}

class SceneStartWork : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(owntemp::EnterTestFolder().empty());
        scenefiles::MakeModelFolder();
        ASSERT_TRUE(scenefiles::WriteOneTriangleRoom(kRoomPath, kObjects));
    }
    void TearDown() override { EndStartWork(); }

    // Budgets from none to most of the work. Whether a run meets its budget
    // is the run's own: the budget's clock says what it counted. A budget
    // met stops the model after one line (a line is written once a run, so
    // each budget is its own); one the run outlasts lets it through with
    // none. Either way the work counts at most a quarter of a whole work past
    // the budget's end (the release of what a stopped model had built
    // counted), and every buffer built before a stop is released with the
    // scene.
    void SpendBudgets(std::initializer_list<double> shares, bool buffersOnly) {
        const uint64_t whole = WholeWorkNs(&engine, kRoom, kObjects, buffersOnly);
        const int listed = VertexBufferList::count;
        for (double share : shares) {
            SCOPED_TRACE(share);
            const uint64_t budget = uint64_t(double(whole) * share);
            testing::internal::CaptureStderr();
            uint64_t used = 0;
            const Work work = LoadAndBuild(
                &engine, kRoom, kObjects, buffersOnly, [&] { BeginStartWork(budget); },
                [&] { used = StartWorkUsedNs(); });
            EndStartWork();
            const std::string lines = testing::internal::GetCapturedStderr();
            std::printf("budget %.3f ms: %s, %.3f ms counted\n", double(budget) / 1e6,
                        work.built ? "went through" : "stopped", double(used) / 1e6);
            EXPECT_EQ(lines, work.built ? "" : SpentLine(kRoomPath, budget));
            EXPECT_TRUE(work.built == 1 || used >= budget) << "stopped before its budget was spent";
            EXPECT_LT(used, budget + whole / 4) << "whole " << whole << " ns";
            EXPECT_EQ(VertexBufferList::count, listed);
        }
    }

    Engine3D engine;
};

TEST_F(SceneStartWork, ABudgetSpentAtAnyPointStopsTheModelWithOneLine) {
    SpendBudgets({0.0, 0.05, 0.15, 0.3, 0.45, 0.6, 0.7, 0.9, 1.2}, false);
    // With the budget closed the same room reads again in full.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadAndBuild(&engine, kRoom, kObjects).built, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The buffers of a room read in full, the budget spent before them or on
// their way: the buffers stop where it is spent; spent before them, none is
// built.
TEST_F(SceneStartWork, TheBuffersStopWhereTheBudgetIsSpent) {
    SpendBudgets({0.0, 0.25, 0.5, 0.75, 1.2}, true);
    testing::internal::CaptureStderr();
    const Work none = LoadAndBuild(&engine, kRoom, kObjects, true, [] { BeginStartWork(1); });
    EndStartWork();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), SpentLine(kRoomPath, 1));
    EXPECT_EQ(none.built, 0);
    EXPECT_EQ(none.steps, 0);
}

// lib3ds's own read, given a budget spent, is stopped between objects and
// says why; the check alone, which builds nothing, keeps no clock.
TEST_F(SceneStartWork, TheReadSaysItWasStoppedAndTheCheckKeepsNoClock) {
    const std::string bytes = ReadWhole(kRoomPath);
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    BeginStartWork(0);
    std::string reason;
    StartWorkVerdict stopped = kStartWorkGoesOn;
    EXPECT_EQ(Read3dsFromMemory(data, bytes.size(), &reason, &stopped), nullptr);
    EXPECT_EQ(stopped, kStartWorkSpent);
    EXPECT_EQ(reason, "stopped: the start's work is spent");
    EXPECT_EQ(Check3dsChunks(data, bytes.size()), 1);
    EndStartWork();
    Lib3dsFile* file = Read3dsFromMemory(data, bytes.size(), &reason, &stopped);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(stopped, kStartWorkGoesOn);
    lib3ds_file_free(file);
}

// A real SIGTERM within the work stops it with its line at the step in
// hand: a model is left at the run of points or faces it was at, and at
// most the one model or buffer under way is finished after the request. A
// room of many small objects, and one of a few big objects, each through
// its read and build and through its buffers alone, the request at an
// eighth, half and seven eighths of the looks a whole work makes (in the
// file's check and read, among its models, among its buffers). Each is run
// in a child, since the request also starts the process's watchdog.
TEST_F(SceneStartWork, ATerminationRequestStopsTheModelAtTheStepInHand) {
    ASSERT_TRUE(scenefiles::WriteGridRoom(kBigRoomPath, kBigObjects, kBigPoints));
    struct Case {
        const char* room;
        const char* path;
        int objects;
        bool buffersOnly;
    };
    for (const Case& work :
         {Case{kRoom, kRoomPath, kObjects, false}, Case{kRoom, kRoomPath, kObjects, true},
          Case{kBigRoom, kBigRoomPath, kBigObjects, false}, Case{kBigRoom, kBigRoomPath, kBigObjects, true}}) {
        SCOPED_TRACE(std::string(work.room) + (work.buffersOnly ? ", buffers" : ", read and build"));
        const auto countLooks = [] {
            looks = 0;
            looksCounted = true;
        };
        const auto stopCounting = [] { looksCounted = false; };
        requestAtLook = 0;
        ASSERT_EQ(LoadAndBuild(&engine, work.room, work.objects, work.buffersOnly, countLooks, stopCounting).built, 1);
        const int whole = looks;
        ASSERT_GE(whole, work.objects) << "a look a step at the least";
        const int steps = work.buffersOnly ? work.objects : 2 * work.objects;
        for (const int eighths : {1, 4, 7}) {
            const int at = std::max(1, whole * eighths / 8);
            SCOPED_TRACE("at look " + std::to_string(at) + " of " + std::to_string(whole));
            auto workThroughARequest = [&] {
                CatchTerminationSignals();
                requestAtLook = at;
                stepsAtRequest = -1;
                const Work done =
                    LoadAndBuild(&engine, work.room, work.objects, work.buffersOnly, countLooks, stopCounting);
                std::fprintf(stderr, "requested at step %d of %d, ended at %d\n", stepsAtRequest, steps, done.steps);
                std::fflush(stderr);
                const bool requested = stepsAtRequest >= 0 && TerminationRequested();
                _exit(requested && done.built == 0 && done.steps - stepsAtRequest <= 1 ? 0 : 2);
            };
            EXPECT_EXIT(workThroughARequest(), testing::ExitedWithCode(0),
                        std::string(work.path) + " : not read, the game was asked to end\nrequested ");
        }
    }
}

// lib3ds's reads of the keyframer nodes, counted as they are called.
int nodesRead = 0;
int spendAtNode = -1;     // at this read, the budget is spent before it goes on
int nodesPastBudget = 0;  // reads begun with the budget spent

}  // namespace

// lib3ds's own node read, through the count above.
extern "C" Lib3dsBool lib3ds_node_read(Lib3dsNode* node, Lib3dsFile* file, Lib3dsIo* io) {
    using NodeRead = Lib3dsBool (*)(Lib3dsNode*, Lib3dsFile*, Lib3dsIo*);
    static const NodeRead lib3dsRead = reinterpret_cast<NodeRead>(dlsym(RTLD_NEXT, "lib3ds_node_read"));
    if (spendAtNode > 0 && ++nodesRead == spendAtNode) {
        // A budget of a millisecond from here, spent here: what the read
        // took before this node cannot spend it, however slow the host.
        BeginStartWork(1000 * 1000);
        while (!StartWorkSpent()) {
        }
    } else if (spendAtNode > 0 && StartWorkSpent()) {
        ++nodesPastBudget;
    }
    return lib3dsRead(node, file, io);
}

namespace {

// The budget spent in lib3ds's read of the room's keyframer nodes, half
// way through them: no node is read past it.
TEST_F(SceneStartWork, TheNodesReadStopWhereTheBudgetIsSpent) {
    ASSERT_TRUE(scenefiles::WriteOneTriangleRoom(kRoomPath, 2048));
    const std::string bytes = ReadWhole(kRoomPath);
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    nodesRead = 0;
    spendAtNode = 1024;
    nodesPastBudget = 0;
    // Far past anything the read takes up to the node where it is spent
    // (under AddressSanitizer the objects' read alone takes some 85 ms).
    BeginStartWork(uint64_t(1000) * 1000 * 1000 * 1000);
    std::string reason;
    StartWorkVerdict stopped = kStartWorkGoesOn;
    EXPECT_EQ(Read3dsFromMemory(data, bytes.size(), &reason, &stopped), nullptr);
    EndStartWork();
    spendAtNode = -1;
    EXPECT_EQ(stopped, kStartWorkSpent);
    EXPECT_EQ(nodesRead, 1024);
    EXPECT_EQ(nodesPastBudget, 0);
}

// The room's own load, its budget spent in lib3ds's read of its nodes: that
// read is a span within the file's, which names no file of its own, and the
// file the start's line says the budget was spent in is the room's.
TEST_F(SceneStartWork, ABudgetSpentWithinTheModelsReadIsSpentInItsFile) {
    ASSERT_TRUE(scenefiles::WriteOneTriangleRoom(kRoomPath, 64));
    nodesRead = 0;
    spendAtNode = 32;
    nodesPastBudget = 0;
    BeginStartWork(uint64_t(1000) * 1000 * 1000 * 1000);
    testing::internal::CaptureStderr();
    const Work work = LoadAndBuild(&engine, kRoom, 64);
    const std::string lines = testing::internal::GetCapturedStderr();
    spendAtNode = -1;
    EXPECT_EQ(work.built, 0);
    EXPECT_EQ(nodesRead, 32);
    EXPECT_EQ(nodesPastBudget, 0);
    EXPECT_EQ(lines, SpentLine(kRoomPath, 1000 * 1000));
    EXPECT_TRUE(StartWorkSpent());
    EXPECT_STREQ(StartWorkSpentIn(), kRoomPath);
    EndStartWork();
}

}  // namespace

// Every look at the end request, through the link-time wrap: the working
// thread's are counted while looksCounted, and the request is raised at
// requestAtLook, past the look that raises it (see above). The watchdog's
// thread, once the request has started it, looks at its own pace.
extern "C" int __real__Z20TerminationRequestedv();
extern "C" int __wrap__Z20TerminationRequestedv() {
    const int requested = __real__Z20TerminationRequestedv();
    if (gettid() == getpid() && looksCounted && ++looks == requestAtLook) {
        stepsAtRequest = StepsDone();
        raise(SIGTERM);
    }
    return requested;
}
