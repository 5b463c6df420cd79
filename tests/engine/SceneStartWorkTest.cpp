// A room model's read and build under the start's clock: a budget spent at
// any point of the work (the check of the file, lib3ds's read of its
// objects, the keyframer nodes, the scene's build, its buffers) stops the
// model there with one line naming the file and the budget, and so does a
// termination request, with its own line. The work's whole CPU time is
// measured first in the same process, in the thread's CPU time, so that the
// moments and the bound on what runs past them do not depend on how loaded
// the machine is.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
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

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The room read and its buffers built: 1 when both went through.
int LoadAndBuild(Engine3D* engine) {
    Scene3DS room;
    room.engine = engine;
    const int built = room.Load(kRoom, kSceneModels) && room.BuildBuffers();
    if (built) {
        EXPECT_EQ(room.models.size(), size_t(kObjects));
    }
    return built;
}

// The least CPU time of three whole reads and builds, under a budget far
// past them (the clock's own reads counted).
uint64_t WholeWorkNs(Engine3D* engine) {
    uint64_t least = UINT64_MAX;
    for (int run = 0; run < 3; ++run) {
        BeginStartWork(uint64_t(1) << 50);
        const uint64_t start = ThreadCpuNs();
        EXPECT_EQ(LoadAndBuild(engine), 1);
        least = std::min(least, ThreadCpuNs() - start);
        EndStartWork();
    }
    return least;
}

std::string SpentLine(uint64_t budgetNs) {
    char line[256];
    std::snprintf(line, sizeof line, "%s : not read, the start's reading has taken the %g s of CPU time it may\n",
                  kRoomPath, double(budgetNs) / 1e9);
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

    Engine3D engine;
};

// Budgets from none to most of the work: each stops the model where it is
// spent, after one line (a line is written once a run, so each budget is
// its own), and every buffer built before the stop is released with the
// scene. Past the budget the work runs for a small part of what it still
// had to do: the release of what it had built, itself a part of what
// building it cost, is counted too, so this is asked of the budgets that
// stop it in its first half.
TEST_F(SceneStartWork, ABudgetSpentAtAnyPointStopsTheModelWithOneLine) {
    const uint64_t whole = WholeWorkNs(&engine);
    const int listed = VertexBufferList::count;
    // Shares of the least of three whole runs, whose clock a loaded host's
    // steal time swells: a run may take a third less, so none past a half
    // (the buffers' own stop is the next case's).
    for (double share : {0.0, 0.05, 0.15, 0.3, 0.45}) {
        SCOPED_TRACE(share);
        const uint64_t budget = uint64_t(double(whole) * share);
        testing::internal::CaptureStderr();
        BeginStartWork(budget);
        const int built = LoadAndBuild(&engine);
        const uint64_t used = StartWorkUsedNs();
        EndStartWork();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), SpentLine(budget));
        EXPECT_EQ(built, 0);
        if (share < 0.5) {
            EXPECT_LT(used - budget, whole / 4) << "whole " << whole << " ns, used " << used << " ns";
        }
        EXPECT_EQ(VertexBufferList::count, listed);
    }
    // With the budget closed the same room reads again in full.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadAndBuild(&engine), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The buffers of a room read in full, with the budget spent before them
// or a quarter of the way through them (of the least of three whole
// builds: a build after them, its memory warm, once took under half of
// it): no buffer is built past the stop, and those built are released
// with the scene.
TEST_F(SceneStartWork, TheBuffersStopWhereTheBudgetIsSpent) {
    const int listed = VertexBufferList::count;
    uint64_t whole = UINT64_MAX;
    for (int run = 0; run < 3; ++run) {
        Scene3DS room;
        room.engine = &engine;
        ASSERT_EQ(room.Load(kRoom, kSceneModels), 1);
        BeginStartWork(uint64_t(1) << 50);
        const uint64_t start = ThreadCpuNs();
        EXPECT_EQ(room.BuildBuffers(), 1);
        whole = std::min(whole, ThreadCpuNs() - start);
        EndStartWork();
        EXPECT_EQ(VertexBufferList::count, listed + kObjects);
    }
    for (double share : {0.0, 0.25}) {
        SCOPED_TRACE(share);
        Scene3DS room;
        room.engine = &engine;
        ASSERT_EQ(room.Load(kRoom, kSceneModels), 1);
        const uint64_t budget = 1 + uint64_t(double(whole) * share);
        testing::internal::CaptureStderr();
        BeginStartWork(budget);
        EXPECT_EQ(room.BuildBuffers(), 0);
        EndStartWork();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), SpentLine(budget));
        const int built = VertexBufferList::count - listed;
        EXPECT_LT(built, kObjects);
        if (share == 0.0) {  // the clock is asked once the first object's steps count
            EXPECT_LE(built, 16);
        }
        room.Clear();
        EXPECT_EQ(VertexBufferList::count, listed);
    }
}

// lib3ds's own read, given a budget spent, is stopped between objects and
// says why; the check alone, which builds nothing, keeps no clock.
TEST_F(SceneStartWork, TheReadSaysItWasStoppedAndTheCheckKeepsNoClock) {
    std::string bytes;
    {
        std::FILE* file = std::fopen(kRoomPath, "rb");
        ASSERT_NE(file, nullptr);
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
        std::fclose(file);
    }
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

// A real SIGTERM, raised by a timer on the thread's own CPU clock halfway
// through the room's read and build, stops it with its line before the
// remaining half could have been done: what is counted after the request
// is the release of the half built and at most a few objects more, where
// the whole work and its release would take more than the half (a quarter
// was too tight on a loaded host, whose steal time the thread's clock
// counts). Run in a child, since the request also starts the process's
// watchdog.
TEST_F(SceneStartWork, ATerminationRequestStopsTheModelWithItsLine) {
    auto workThroughARequest = [&] {
        CatchTerminationSignals();
        const uint64_t whole = WholeWorkNs(&engine);
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGTERM;
        timer_t timer = nullptr;
        if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) != 0) _exit(3);
        const uint64_t requestAt = ThreadCpuNs() + whole / 2;
        itimerspec when = {};
        when.it_value.tv_sec = time_t(requestAt / 1000000000u);
        when.it_value.tv_nsec = long(requestAt % 1000000000u);
        if (timer_settime(timer, TIMER_ABSTIME, &when, nullptr) != 0) _exit(3);
        const int built = LoadAndBuild(&engine);
        const uint64_t afterRequest = ThreadCpuNs() - requestAt;
        std::fprintf(stderr, "stopped %.3f s of CPU after the request; the whole work takes %.3f s\n",
                     double(afterRequest) / 1e9, double(whole) / 1e9);
        std::fflush(stderr);
        _exit(built == 0 && TerminationRequested() && afterRequest < whole / 2 ? 0 : 2);
    };
    EXPECT_EXIT(workThroughARequest(), testing::ExitedWithCode(0),
                std::string(kRoomPath) + " : not read, the game was asked to end\nstopped ");
}

}  // namespace
