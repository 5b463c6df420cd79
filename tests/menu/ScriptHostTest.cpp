// The menu script's host functions, driven by small Lua snippets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LightCamera.h"
#include "MenuTestSupport.h"
#include "Objects3D.h"
#include "Crc.h"
#include "Deflate.h"
#include "EngineTesting.h"
#include "PngImage.h"
#include "RecordingMenuRig.h"
#include "TextureContainer.h"
#include "ScriptLoaderState.h"
#include "ScriptTesting.h"
#include "SlowPng.h"
#include "StartWork.h"
#include "Process.h"
#include "ChildEvents.h"

namespace {

// The clock stops no script of these suites unless a case sets a budget of
// its own: what they bound is a script's memory, its instructions and what
// it builds, and under the sanitizers on a loaded host their scripts can
// run past the game's 10 s (a case of animations past their memory limit
// was cut there by the clock).
struct NoClockBudget {
    NoClockBudget() { SetScriptTimeBudget(3600 * 1000); }
    ~NoClockBudget() { SetScriptTimeBudget(0); }
    NoClockBudget(const NoClockBudget&) = delete;
    NoClockBudget& operator=(const NoClockBudget&) = delete;
};

class ScriptHostTest : public ::testing::Test {
protected:
    NoClockBudget clock;
    MenuManager3D manager;

    // How the last Run ended.
    ScriptRun lastRun;

    // Runs the snippet and returns what it wrote on the error stream.
    std::string Run(const std::string& source) {
        testing::internal::CaptureStderr();
        lastRun = RunMenuScriptText(&manager, source, "snippet");
        return testing::internal::GetCapturedStderr();
    }
    template <class T> T* Find(const char* name) { return dynamic_cast<T*>(manager.FindObjectByName(name)); }
    std::vector<std::string> Stored() {
        std::vector<std::string> names;
        for (StoredEvent e = manager.PopStoredEvent(); e.name[0]; e = manager.PopStoredEvent()) {
            names.push_back(e.name);
        }
        return names;
    }
};

TEST_F(ScriptHostTest, EveryCreateFunctionMakesItsClass) {
    EXPECT_EQ(Run(R"(
        createCamera("CAMERA", 1, 500, 0, 60)
        createCamera("ORTHO", 2, 300, 1, 640, 480)
        createLight("LIGHT", 5, 0.25, 800)
        createButton("BUTTON")
        createSwitch("SWITCH")
        createText("TEXT")
        createOption("OPTION")
        createGraphic("GRAPHIC")
        createNull("NULL")
    )"),
              "");
    Camera3D* camera = Find<Camera3D>("CAMERA");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->id, 1);
    EXPECT_FLOAT_EQ(camera->nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(camera->farPlane, 500.0f);
    EXPECT_FLOAT_EQ(camera->fov, 60.0f);
    EXPECT_EQ(camera->width, 800);
    Camera3D* ortho = Find<Camera3D>("ORTHO");
    ASSERT_NE(ortho, nullptr);
    EXPECT_EQ(ortho->projection, 1);
    EXPECT_EQ(ortho->width, 640);
    EXPECT_EQ(ortho->height, 480);
    EXPECT_FLOAT_EQ(ortho->fov, 80.0f);
    Light3D* light = Find<Light3D>("LIGHT");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->slot, 5);
    EXPECT_FLOAT_EQ(light->attenuation, 0.25f);
    EXPECT_FLOAT_EQ(light->range, 800.0f);
    EXPECT_NE(Find<Button3D>("BUTTON"), nullptr);
    EXPECT_NE(Find<Switch3D>("SWITCH"), nullptr);
    EXPECT_NE(Find<Text3D>("TEXT"), nullptr);
    EXPECT_NE(Find<Option3D>("OPTION"), nullptr);
    EXPECT_NE(Find<Graphic3D>("GRAPHIC"), nullptr);
    Null* null = Find<Null>("NULL");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->kind, ObjectKind::Widget);
    EXPECT_EQ(manager.objects.front(), manager.FindObjectById(1));  // cameras first
}

// The interpreter's memory is bounded: a script that allocates without end
// ends with the script's error line, within the limit, and what it built
// before stays.
TEST_F(ScriptHostTest, AScriptAllocatingWithoutEndStopsWithTheErrorLine) {
    const char* scripts[] = {
        "createButton('KEPT') local t = {} local i = 0 while true do i = i + 1 t[i] = {i} end",
        "createButton('KEPT') local s = 'x' while true do s = s .. s end",
    };
    for (const char* script : scripts) {
        EXPECT_EQ(Run(script), "error: not enough memory\n") << script;
        EXPECT_LE(ScriptMemoryPeak(), ScriptMemoryLimit()) << script;
        EXPECT_GT(ScriptMemoryPeak(), ScriptMemoryLimit() / 2) << script;
        EXPECT_NE(Find<Button3D>("KEPT"), nullptr) << script;
    }
    // The next run starts with the whole limit again.
    EXPECT_EQ(Run("createButton('AFTER')"), "");
    EXPECT_NE(Find<Button3D>("AFTER"), nullptr);
    EXPECT_LT(ScriptMemoryPeak(), ScriptMemoryLimit() / 100);
}

// What the interpreter frees is given back to the limit: a script that
// builds and drops far more than the limit in all, a little at a time, runs
// to its end.
TEST_F(ScriptHostTest, MemoryFreedInALoopCountsNoLongerAgainstTheLimit) {
    // Each pass builds a string of 1 MB (and its halves) and drops it: about
    // 200 MB in all, a few MB at any one time.
    EXPECT_EQ(Run("createButton('DONE') local n = 0 for pass = 1, 100 do local s = 'x' "
                  "for k = 1, 20 do s = s .. s end n = n + #s end "
                  "if n ~= 100 * 1048576 then createButton('WRONG') end"),
              "");
    EXPECT_NE(Find<Button3D>("DONE"), nullptr);
    EXPECT_EQ(Find<Button3D>("WRONG"), nullptr);
    EXPECT_LT(ScriptMemoryPeak(), ScriptMemoryLimit() / 2);
}

// What the host builds for animations is bounded too: a loop of definitions
// at the largest counts (256 tracks of 13 curves of 1024 keys, 41 MB each)
// once took the game to 6 GB, outside the interpreter's limit. It now stops
// with the script's error line, and what it stored stays within the limit.
TEST_F(ScriptHostTest, AnimationsPastTheirMemoryLimitStopTheScript) {
    const std::string defineCurves =
        "local cs = {'TRANSLATION_X','TRANSLATION_Y','TRANSLATION_Z','ROTATION_X','ROTATION_Y',"
        "'ROTATION_Z','SCALE_X','SCALE_Y','SCALE_Z','COLOR_R','COLOR_G','COLOR_B','COLOR_A'} "
        "for k = 1, 13 do setCurve(cs[k], 1024) end ";
    struct {
        const char* what;
        std::string script;
        bool stops;
        size_t stored;  // animations kept (0: fewer than asked)
    } cases[] = {
        {"the largest definitions, without end",
         "createButton('KEPT') for i = 1, 100000 do setAnimation('A' .. i, 256, 1, 0) "
         "for t = 1, 256 do animate('KEPT') " +
             defineCurves + "end endAnim() end",
         true, 0},
        {"one curve asked for again and again, its keys replaced",
         "createButton('KEPT') setAnimation('A', 1, 1, 0) animate('KEPT') "
         "for i = 1, 100000 do setCurve('SCALE_X', 1024) end endAnim()",
         false, 1},
        {"a hundred one-track definitions, 16 MB",
         "createButton('KEPT') for i = 1, 100 do setAnimation('A' .. i, 1, 1, 0) animate('KEPT') " + defineCurves +
             "endAnim() end",
         false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager.Clear();
        const std::string errors = Run(c.script);
        size_t bytes = 0;
        for (const Animation& animation : manager.animations)
            for (const Track& track : animation.tracks)
                for (const Curve& curve : track.curves) bytes += curve.keys.size() * sizeof(KeyFrame);
        EXPECT_LE(bytes, size_t{32} << 20);
        EXPECT_NE(Find<Button3D>("KEPT"), nullptr);
        if (c.stops) {
            EXPECT_NE(errors.find("the script's animations need more than the 32 MB the menus allow"),
                      std::string::npos)
                << errors;
            EXPECT_EQ(errors.rfind("error: ", 0), 0u) << errors;
        } else {
            EXPECT_EQ(errors, "");
            EXPECT_EQ(manager.animations.size(), c.stored);
        }
    }
}

TEST_F(ScriptHostTest, LongNamesAreCutAndMissingArgumentsReadAsNothing) {
    const std::string longName(100, 'B');
    EXPECT_EQ(Run("createButton(\"" + longName +
                  "\")\n"
                  "setPosition(1)\n"
                  "createLight()\n"
                  "setColor({}, print, nil, \"0.5\")\n"
                  "createButton(12)\n"),
              "");
    EXPECT_NE(manager.FindObjectByName(std::string(63, 'B').c_str()), nullptr);
    Object* button = manager.FindObjectByName(std::string(63, 'B').c_str());
    EXPECT_FLOAT_EQ(button->channels[kTranslationX], 1.0f);
    EXPECT_FLOAT_EQ(button->channels[kTranslationY], 0.0f);
    Light3D* light = Find<Light3D>("");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->slot, 0);
    EXPECT_FLOAT_EQ(light->range, 0.0f);
    EXPECT_FLOAT_EQ(light->channels[kColourR], 0.0f);
    EXPECT_FLOAT_EQ(light->channels[kColourA], 0.5f);  // a numeric string reads as its number
    EXPECT_NE(Find<Button3D>("12"), nullptr);
}

TEST_F(ScriptHostTest, SettersWriteTheCurrentObject) {
    Run(R"(
        setPosition(9, 9, 9)
        createButton("A")
        setPosition(1, 2, 3)
        setRotation(10, 20, 30)
        setScale(4, 5, 6)
        setColor(0.1, 0.2, 0.3, 0.4)
        setTransformation("SCALE_Y", 50)
        setTransformation("SCALE_W", 77)
        setFont(2)
        setNbChar(20)
        createText("T")
        setNbChar(20)
    )");
    Object* a = manager.FindObjectByName("A");
    const float expected[13] = {1, 2, 3, 10, 20, 30, 4, 50, 6, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int c = 0; c < 13; ++c) EXPECT_FLOAT_EQ(a->channels[c], expected[c]) << c;
    EXPECT_EQ(a->fontIndex, 2);
    EXPECT_EQ(Find<Text3D>("T")->nbChar, 20);
}

TEST_F(ScriptHostTest, FathersLinkAndLoopsAreRefused) {
    Run(R"(
        createNull("MENUMAIN")
        createButton("BUTTON_PLAY")
        setFather("MENUMAIN")
        createNull("OTHER")
        setFather("NOBODY")
        createNull("SELF")
        setFather("SELF")
    )");
    Object* menu = manager.FindObjectByName("MENUMAIN");
    Object* play = manager.FindObjectByName("BUTTON_PLAY");
    EXPECT_EQ(play->father, menu);
    EXPECT_EQ(menu->firstChild, play);
    EXPECT_EQ(manager.FindObjectByName("OTHER")->father, nullptr);
    Object* self = manager.FindObjectByName("SELF");
    EXPECT_EQ(self->father, nullptr);
    EXPECT_EQ(self->firstChild, nullptr);
    Run("createNull('X')\nsetFather('BUTTON_PLAY')\n");
    Run("createNull('Y')\nsetFather('X')\n");
    // MENUMAIN under its own grandchild would close a loop.
    manager.SetFather(menu->id, manager.FindObjectByName("Y")->id);
    EXPECT_EQ(menu->father, nullptr);
}

TEST_F(ScriptHostTest, AnimationDefinitionsStoreTheirTracksAndKeys) {
    Run(R"(
        createNull("X")
        createNull("Y")
        createNull("Z")
        setAnimation("SLIDE", 2, 1.5, 1)
        animate("X")
        setCurve("TRANSLATION_X", 2)
        addKeyFrame(0, "TRANSLATION_X", 0, "LINEAR")
        addKeyFrame(1, "TRANSLATION_X", 10, "SMOOTH")
        addKeyFrame(2, "TRANSLATION_X", 99, "LINEAR")
        addKeyFrame(2, "NOT_A_CHANNEL", 99, "LINEAR")
        animate("Y")
        setCurve("COLOR_A", 1)
        addKeyFrame(0, "COLOR_A", 0.5, "WOBBLY")
        animate("Z")
        setCurve("SCALE_X", 1)
        addKeyFrame(0, "SCALE_X", 3, "CONSTANT")
        endAnim()
        setAnimation("HUGE", -5, 1, 0)
        setCurve("ROTATION_Z", 100000000)
        endAnim()
    )");
    Animation* slide = manager.FindAnimationByName("SLIDE");
    ASSERT_NE(slide, nullptr);
    EXPECT_FLOAT_EQ(slide->duration, 1.5f);
    EXPECT_EQ(slide->mode, 1);
    ASSERT_EQ(slide->trackCount, 2);
    EXPECT_EQ(slide->tracks[0].objectId, manager.FindObjectByName("X")->id);
    EXPECT_EQ(slide->tracks[1].objectId, manager.FindObjectByName("Y")->id);
    const Curve& x = slide->tracks[0].curves[kTranslationX];
    ASSERT_EQ(x.Count(), 2);
    EXPECT_FLOAT_EQ(x.keys[1].value, 10.0f);
    EXPECT_EQ(x.keys[1].curve, SMOOTH);
    EXPECT_EQ(slide->tracks[1].curves[kColourA].keys[0].curve, -1);  // an unknown curve keyword
    Animation* huge = manager.FindAnimationByName("HUGE");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->trackCount, 0);
    EXPECT_NE(huge->id, slide->id);
}

TEST_F(ScriptHostTest, EventsAndActionsBindByName) {
    ScriptLoader.currentEvent = Event();
    Run(R"(
        createButton("EARLY")
        loadAction("ACTION_INVISIBLE", "EARLY")
        createNull("MENUMAIN")
        createButton("BUTTON_QUIT")
        createOption("BUTTONOPTION_RES")
        setAnimation("FADE", 1, 1, 0)
        animate("MENUMAIN")
        endAnim()
        catchEvent("EVENT_BEGIN")
        loadAction("ACTION_ANIM", "FADE", 0)
        loadAction("ACTION_BOUNCE", "MENUMAIN")
        catchEvent("EVENT_STATE_PRESS", "BUTTON_QUIT")
        loadAction("ACTION_STORE", "WHATEVER")
        loadAction("ACTION_CHGSTATE", "BUTTON_QUIT", "SIDEWAYS")
        catchEvent("EVENT_RESTART")
        loadAction("ACTION_INVISIBLE", "MENUMAIN")
        catchEvent("EVENT_CHANGOPT", "BUTTONOPTION_RES", 2)
        loadAction("ACTION_STORE", "")
        catchEvent("EVENT_ANIM_END", "FADE")
        loadAction("ACTION_STORE", "")
    )");
    EXPECT_EQ(manager.actions.size(), 6u);  // the bounce and the sideways state bind nothing
    manager.PostEvent(0, EVENT_BEGIN, 0);
    manager.Update(0.0f);
    manager.Update(2.0f);
    manager.Update(0.0f);  // the animation's end is handled here
    auto* quit = Find<Button3D>("BUTTON_QUIT");
    manager.PostEvent(quit->id, EVENT_STATE_PRESS, 0);
    auto* option = Find<Option3D>("BUTTONOPTION_RES");
    manager.PostEvent(option->id, EVENT_CHANGOPT, 1);
    manager.PostEvent(option->id, EVENT_CHANGOPT, 2);
    manager.Update(0.0f);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"FADE", "BUTTON_QUIT", "BUTTONOPTION_RES"}));
    EXPECT_TRUE(manager.FindObjectByName("MENUMAIN")->flags & ObjectFlag::VISIBLE);
    EXPECT_TRUE(manager.FindObjectByName("EARLY")->flags & ObjectFlag::VISIBLE);
}

TEST_F(ScriptHostTest, ScriptErrorsAreReportedAndWhatWasBuiltStays) {
    EXPECT_EQ(Run("createButton('A')\nerror_here()\ncreateButton('B')\n"),
              "error: snippet:2: attempt to call a nil value (global 'error_here')\n");
    EXPECT_NE(manager.FindObjectByName("A"), nullptr);
    EXPECT_EQ(manager.FindObjectByName("B"), nullptr);
    EXPECT_EQ(Run("createButton('C'"), "error: snippet:1: ')' expected near <eof>\n");
    const std::string binary = std::string("\x1bLua") + std::string(40, '\x01');
    EXPECT_EQ(Run(binary).rfind("error: ", 0), 0u);
    EXPECT_NE(Run("while true do end").find("runs too long"), std::string::npos);
}

// An error's message quotes the script's own text at any length (here the
// name of a missing global it calls): its line shows the first 1,024 bytes
// of the message, with a mark where it was cut, and a message up to that
// length whole.
TEST_F(ScriptHostTest, AnErrorLineShowsTheMessagesFirstKilobyte) {
    const std::string before = "snippet:1: attempt to call a nil value (global '", after = "')";
    const struct {
        size_t length;
        bool cut;
    } cases[] = {{1023, false}, {1024, false}, {1025, true}, {100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length - before.size() - after.size(), 'x');
        const std::string message = before + name + after;
        const std::string shown = c.cut ? message.substr(0, 1024) + " [...]" : message;
        EXPECT_EQ(Run(name + "()"), "error: " + shown + "\n");
    }
}

// A loop of slow instructions (a concatenation of two 8 MB strings takes
// 0.6 ms) reached the instruction budget only after about two hours, and the
// hook that counted it ran once in a million instructions. It now stops at
// the script's time budget, set small here, with the script's error line,
// and what it built before stays.
TEST_F(ScriptHostTest, ASlowLoopStopsAtTheTimeBudgetWithTheErrorLine) {
    SetScriptTimeBudget(300);
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"an empty loop", "createButton('KEPT') while true do end"},
        {"a loop concatenating 8 MB strings",
         "createButton('KEPT') local s = 'x' for i = 1, 23 do s = s .. s end while true do local t = s .. 'y' end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetScriptInstructionBudget(1 << 20);  // far past the time budget
        const auto started = std::chrono::steady_clock::now();
        const std::string errors = Run(c.script);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: stopped after %.2f s\n", c.what, seconds);
        EXPECT_EQ(errors, "error: the script runs past its time budget of 300 ms of CPU time\n");
        EXPECT_EQ(lastRun.end, ScriptEnd::kCutByBudget);
        EXPECT_EQ(lastRun.cut, "the script runs past its time budget of 300 ms of CPU time");
        EXPECT_NE(Find<Button3D>("KEPT"), nullptr);
    }
    SetScriptTimeBudget(0);
    SetScriptInstructionBudget(100);
    // The budget is the run's: the next run has all of it again.
    EXPECT_EQ(Run("createButton('AFTER')"), "");
}

// How a run ended, which the game weighs before it starts on the menus: a
// script cut by a budget left its menus half built, one stopped by its own
// error may have built what the player can still leave.
TEST_F(ScriptHostTest, ARunSaysHowItEnded) {
    SetScriptInstructionBudget(1);
    const struct {
        const char* what;
        const char* script;
        ScriptEnd end;
        const char* cut;
    } cases[] = {
        {"a script run to its end", "createButton('A')", ScriptEnd::kRanToEnd, ""},
        {"a call of a missing function", "createButton('A') missing()", ScriptEnd::kStoppedOnError, ""},
        {"a syntax error", "createButton('A'", ScriptEnd::kStoppedOnError, ""},
        {"memory past the interpreter's limit", "local s = 'x' for i = 1, 40 do s = s .. s end",
         ScriptEnd::kStoppedOnError, ""},
        {"a loop past the instruction budget", "while true do end", ScriptEnd::kCutByBudget,
         "the script runs too long: past its 1 million instructions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.script);
        EXPECT_EQ(lastRun.end, c.end);
        EXPECT_EQ(lastRun.cut, c.cut);
    }
    SetScriptInstructionBudget(100);
}

// The time budget counted the wall clock since the script began: a game
// stopped (SIGSTOP, Ctrl+Z, a paused machine) past the budget, or waiting
// for a core, cut a script that had done little. It counts the script's
// own CPU time. A child runs a script of some tens of milliseconds' work
// under a budget of a second, and stops itself from a timer of its
// CPU clock once the script runs; the test holds it stopped past the
// budget, then continues it: the script runs to its end.
TEST_F(ScriptHostTest, TimeTheGameIsStoppedIsNotTheScriptsWork) {
    constexpr int kBudgetMs = 1000;
    // Past the budget: the fault's model, not a wait for an event.
    constexpr std::chrono::milliseconds kStopPastTheBudget(kBudgetMs * 3 / 2);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetScriptTimeBudget(kBudgetMs);
        sigevent expiry = {};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGSTOP;
        timer_t stop;
        if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &expiry, &stop) != 0) _exit(3);
        itimerspec when = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &when.it_value);
        when.it_value.tv_nsec += 2 * 1000 * 1000;
        if (when.it_value.tv_nsec >= 1000 * 1000 * 1000) {
            when.it_value.tv_nsec -= 1000 * 1000 * 1000;
            ++when.it_value.tv_sec;
        }
        if (timer_settime(stop, TIMER_ABSTIME, &when, nullptr) != 0) _exit(3);
        const ScriptRun run = RunMenuScriptText(&manager, "for i = 1, 1e7 do end createButton('AFTER')", "stopped");
        _exit(run.end == ScriptEnd::kRanToEnd && Find<Button3D>("AFTER") != nullptr ? 0 : 1);
    }
    ASSERT_TRUE(owntemp::WaitUntilStopped(child)) << "the child did not stop";
    EXPECT_TRUE(owntemp::HoldsFor(kStopPastTheBudget, [child] { return owntemp::AllThreadsStopped(child); }));
    kill(child, SIGCONT);
    int status = 0;
    rusage usage{};
    ASSERT_TRUE(owntemp::ReapBy(child, owntemp::CaseDeadline(), &status, &usage));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the script was cut";
}

// On a termination request (a real SIGTERM) a script that neither of its
// budgets would stop for hours ends at once, with its line; one started
// after the request runs. Run in a child, since the request also starts the
// process's watchdog. The request comes from a timer on the child's CPU
// clock, a fifth of a second of CPU time after the script's start: the
// script is all the child runs then, so the request comes while it runs
// however little CPU a loaded host gives it, and what runs after it is
// CPU work that the watchdog leaves its grace of CPU time.
TEST_F(ScriptHostTest, ATerminationRequestStopsTheScriptWithTheErrorLine) {
    auto runUntilAsked = [this] {
        CatchTerminationSignals();
        SetScriptTimeBudget(3600 * 1000);
        SetScriptInstructionBudget(1 << 20);
        sigevent expiry = {};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGTERM;
        timer_t request;
        if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &expiry, &request) != 0) _exit(3);
        itimerspec when = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &when.it_value);
        when.it_value.tv_nsec += 200 * 1000 * 1000;
        if (when.it_value.tv_nsec >= 1000 * 1000 * 1000) {
            when.it_value.tv_nsec -= 1000 * 1000 * 1000;
            ++when.it_value.tv_sec;
        }
        if (timer_settime(request, TIMER_ABSTIME, &when, nullptr) != 0) _exit(3);
        const ScriptRun cut = RunMenuScriptText(&manager,
                                                "createButton('KEPT') local s = 'x' for i = 1, 23 do s = s .. s end "
                                                "while true do local t = s .. 'y' end",
                                                "snippet");
        // A script started after the request (the start-up goes on after an
        // intro cut short) runs as usual.
        const ScriptRun after = RunMenuScriptText(&manager, "for i = 1, 100000 do end createButton('AFTER')", "after");
        std::fflush(stderr);
        const bool ended = cut.end == ScriptEnd::kCutByEndRequest && after.end == ScriptEnd::kRanToEnd;
        _exit(ended && Find<Button3D>("KEPT") != nullptr && Find<Button3D>("AFTER") != nullptr ? 0 : 2);
    };
    EXPECT_EXIT(runUntilAsked(), testing::ExitedWithCode(0),
                "^error: the script was stopped: the game was asked to end\n$");
}

TEST_F(ScriptHostTest, WhatARunawayScriptBuildsIsBounded) {
    EXPECT_EQ(Run(R"(
        for i = 1, 5000 do createNull("N" .. i) end
        catchEvent("EVENT_BEGIN")
        for i = 1, 10000 do loadAction("ACTION_VISIBLE", "N1") end
        for i = 1, 3000 do setAnimation("A" .. i, 1, 1, 0) endAnim() end
    )"),
              "");
    EXPECT_EQ(manager.objects.size(), 2048u);
    EXPECT_EQ(manager.actions.size(), 8192u);
    EXPECT_EQ(manager.animations.size(), 2048u);
    EXPECT_NE(manager.FindObjectByName("N2048"), nullptr);
    EXPECT_EQ(manager.FindObjectByName("N2049"), nullptr);
}

TEST_F(ScriptHostTest, LoadReportsAMissingScriptAndStillReadsTheTexts) {
    const std::string texts = menutest::PrivateFile("texts") + ".txt";
    menutest::WriteUtf16(texts, u"A=\"x\"\r\n");
    testing::internal::CaptureStderr();
    manager.Load("./no/such/script.lub", texts.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: cannot open ./no/such/script.lub\n");
    EXPECT_TRUE(manager.objects.empty());
    EXPECT_EQ(ScriptLoader.manager, nullptr);
    std::remove(texts.c_str());
}

// A sparse script of 512 MB was read whole (637 MB) before the interpreter
// saw it. Past the cap it is not read: one line, nothing built, and the
// menu texts are still read.
TEST_F(ScriptHostTest, AScriptFilePastItsCapIsNotReadAndBuildsNothing) {
    const std::string script = menutest::PrivateFile("huge") + ".lub";
    const std::string source = "createButton('B')\n";
    {
        FILE* f = std::fopen(script.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(source.c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(truncate(script.c_str(), off_t(512) << 20), 0);
    const std::string texts = menutest::PrivateFile("texts") + ".txt";
    menutest::WriteUtf16(texts, u"A=\"x\"\r\n");
    testing::internal::CaptureStderr();
    manager.Load(script.c_str(), texts.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), script + " : file too large, not read\n");
    EXPECT_TRUE(manager.objects.empty());

    // The same script within its cap runs.
    ASSERT_EQ(truncate(script.c_str(), off_t(source.size())), 0);
    testing::internal::CaptureStderr();
    manager.Load(script.c_str(), texts.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(manager.FindObjectByName("B"), nullptr);
    std::remove(script.c_str());
    std::remove(texts.c_str());
}

TEST_F(ScriptHostTest, ModelsGoOnlyToObjectsThatHaveOne) {
    EXPECT_EQ(Run("createLight('L', 0, 0, 10)\nloadMesh('missing.3ds')\n"
                  "createCamera('C', 1, 10, 0, 60)\nloadMesh('missing.3ds')\n"),
              "");
    EXPECT_TRUE(MeshCache.empty());
    EXPECT_EQ(Run("createButton('B')\nloadMesh('missing.3ds')\n"), "Can't open 3DS file missing.3ds \n");
}

class ScriptTextureTest : public RecordingMenuRig {
protected:
    NoClockBudget clock;
    std::string png = menutest::PrivateFile("face") + ".png";
    std::string tall = menutest::PrivateFile("tall") + ".png";
    void SetUp() override {
        RecordingMenuRig::SetUp();
        WritePng(png, 8, 8);
        WritePng(tall, 4, 16);
    }
    void TearDown() override {
        std::remove(png.c_str());
        std::remove(tall.c_str());
        RecordingMenuRig::TearDown();
    }
    static void WritePng(const std::string& path, int w, int h) {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 200);
        PngImage image{pixels.data(), w, h, 0, 0, 0};
        SavePng(path.c_str(), &image);
    }
    void Run(const std::string& source) { RunMenuScriptText(manager.get(), source, "snippet"); }

    // A grey (colour type 0) 8-bit PNG file of the given levels, row after
    // row, each row unfiltered.
    static void WriteGreyPng(const std::string& path, int w, int h, const std::vector<unsigned char>& levels) {
        std::vector<unsigned char> rows;
        for (int y = 0; y < h; ++y) {
            rows.push_back(0);
            rows.insert(rows.end(), levels.begin() + y * w, levels.begin() + (y + 1) * w);
        }
        unsigned char* deflated = Deflate(rows.data(), static_cast<unsigned int>(rows.size()));
        std::vector<unsigned char> idat = {0x78, 0x01};
        idat.insert(idat.end(), deflated, deflated + DeflatedSize);
        std::free(deflated);
        AppendNumber(idat, Adler32(rows.data(), rows.size()));
        std::vector<unsigned char> header;
        AppendNumber(header, static_cast<unsigned int>(w));
        AppendNumber(header, static_cast<unsigned int>(h));
        header.insert(header.end(), {8, 0, 0, 0, 0});
        std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        AppendChunk(file, "IHDR", header);
        AppendChunk(file, "IDAT", idat);
        AppendChunk(file, "IEND", {});
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    static void AppendNumber(std::vector<unsigned char>& to, unsigned int value) {
        for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<unsigned char>(value >> shift));
    }
    static void AppendChunk(std::vector<unsigned char>& file, const char* type,
                            const std::vector<unsigned char>& data) {
        AppendNumber(file, static_cast<unsigned int>(data.size()));
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        AppendNumber(file, ChunkCrc(type, data.data(), static_cast<int>(data.size())));
    }

    // Texel (x, y) of a texture's top level, as A8R8G8B8 / X8R8G8B8 stores it.
    uint32_t Texel(TextureId id, int x, int y) {
        TextureEntry* entry = engine->textures->Lookup(id);
        if (!entry || !entry->texture) return 0xDEADBEEF;
        D3DLOCKED_RECT rect = {};
        if (FAILED(entry->texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        uint32_t texel = 0;
        std::memcpy(&texel, static_cast<const unsigned char*>(rect.pBits) + y * rect.Pitch + x * 4, 4);
        entry->texture->UnlockRect(0);
        return texel;
    }
};

// The menus' road asks the texture budget of the size a picture declares
// before its decode, as the engine's does: the picture past it is refused
// with the budget's line alone, its image data (megabytes of empty blocks)
// never looked at.
TEST_F(ScriptTextureTest, AMenuPicturePastTheTextureBudgetIsRefusedBeforeItsDecode) {
    const std::string large = menutest::PrivateFile("large") + ".png";
    {
        FILE* out = std::fopen(large.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string bytes = slowpng::EmptyBlocksPng(64, 64, 4 << 20);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    SetTextureBudget(engine->textures, engine->textures->residentBytes + TextureBytes(32, 32, 4, false));
    testing::internal::CaptureStderr();
    Run("createGraphic('G')\nsetTexture('" + large + "')\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind(large + " : 64x64 texture, past the texture memory budget", 0), 0u) << errors;
    EXPECT_EQ(errors.find("PNG with more image data"), std::string::npos) << errors;
    EXPECT_EQ(dynamic_cast<Graphic3D*>(manager->FindObjectByName("G"))->graphicTexture, -1);
    // Within the budget the same picture is read, its empty blocks at the
    // cost of their bytes.
    SetTextureBudget(engine->textures, kTextureMemoryBudget);
    testing::internal::CaptureStderr();
    Run("createGraphic('H')\nsetTexture('" + large + "')\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(dynamic_cast<Graphic3D*>(manager->FindObjectByName("H"))->graphicTexture, -1);
    std::remove(large.c_str());
}

TEST_F(ScriptTextureTest, GreyPicturesBecomeRgbaTextures) {
    const std::string square = menutest::PrivateFile("grey") + ".png";
    const std::string wide = menutest::PrivateFile("grey-wide") + ".png";
    std::vector<unsigned char> levels(8 * 8);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<unsigned char>(i * 4 + 1);
    WriteGreyPng(square, 8, 8, levels);
    WriteGreyPng(wide, 16, 8, std::vector<unsigned char>(16 * 8, 90));
    testing::internal::CaptureStderr();
    Run("createButton('A')\nsetTexture('" + square +
        "', 'ID_BUTTON_NORMAL')\n"
        "createGraphic('G')\nsetTexture('" +
        wide + "')\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const TextureId a = dynamic_cast<Button3D*>(manager->FindObjectByName("A"))->textures[0];
    const TextureId g = dynamic_cast<Graphic3D*>(manager->FindObjectByName("G"))->graphicTexture;
    ASSERT_NE(a, -1) << "a grey picture is not refused";
    ASSERT_NE(g, -1) << "nor one that is not square";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t level = levels[static_cast<size_t>(y) * 8 + x];
            EXPECT_EQ(Texel(a, x, y) & 0xFFFFFFu, level * 0x010101u) << x << ", " << y;
        }
    }
    EXPECT_EQ(Texel(g, 7, 7) & 0xFFFFFFu, 90u * 0x010101u);
    std::remove(square.c_str());
    std::remove(wide.c_str());
}

TEST_F(ScriptTextureTest, APictureIsReadOnceAndSharedByItsObjects) {
    Run("createButton('A')\nsetTexture('" + png +
        "', 'ID_BUTTON_NORMAL')\n"
        "setTexture('" +
        png +
        "', 'ID_BUTTON_OVER')\n"
        "createGraphic('G')\nsetTexture('" +
        png +
        "')\n"
        "createSwitch('S')\nsetTexture('" +
        png + "', 'ID_BUTTON_NORMAL')\n");
    auto* a = dynamic_cast<Button3D*>(manager->FindObjectByName("A"));
    auto* g = dynamic_cast<Graphic3D*>(manager->FindObjectByName("G"));
    auto* s = dynamic_cast<Switch3D*>(manager->FindObjectByName("S"));
    ASSERT_NE(a->textures[0], -1);
    EXPECT_EQ(a->textures[1], a->textures[0]);
    EXPECT_EQ(g->graphicTexture, a->textures[0]);
    EXPECT_EQ(rec.log.CountMethod("CreateTexture"), 1u);
    for (TextureId t : s->textures) EXPECT_EQ(t, -1);  // a button's keyword on a switch
    EXPECT_TRUE(ScriptLoader.textureCache.empty());    // emptied after the run
}

// "./" prefixes defeated a cache keyed by spelling: one 2048x2048 picture
// set under 120 spellings took 2.7 GB. One file, one texture, whatever
// names it; another file with the same bytes is still its own.
TEST_F(ScriptTextureTest, OneFileUnderManySpellingsIsOneTexture) {
    const std::string link = menutest::PrivateFile("link") + ".png";
    const std::string twin = menutest::PrivateFile("twin") + ".png";
    ASSERT_EQ(symlink(png.c_str(), link.c_str()), 0);
    WritePng(twin, 8, 8);
    std::string script = "createGraphic('G')\nlocal p = '" + png + "'\n" +
                         "for i = 1, 120 do p = './' .. p; setTexture(p) end\n"
                         "setTexture('" +
                         link + "')\nsetTexture('.//" + png + "')\n";
    testing::internal::CaptureStderr();
    Run(script);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const TextureId one = dynamic_cast<Graphic3D*>(manager->FindObjectByName("G"))->graphicTexture;
    ASSERT_NE(one, -1);
    EXPECT_EQ(rec.log.CountMethod("CreateTexture"), 1u);
    EXPECT_EQ(engine->textures->residentBytes, TextureBytes(8, 8, 4, engine->GetVar("X") != 0));

    Run("createGraphic('H')\nsetTexture('" + twin + "')\n");
    const TextureId other = dynamic_cast<Graphic3D*>(manager->FindObjectByName("H"))->graphicTexture;
    EXPECT_NE(other, -1);
    EXPECT_NE(other, one);
    std::remove(link.c_str());
    std::remove(twin.c_str());
}

TEST_F(ScriptTextureTest, TheClampOptionStaysSetAfterTheCall) {
    Run("createButton('A')\nsetTexture('" + png + "', 'ID_BUTTON_NORMAL', 1)\n");
    EXPECT_NE(engine->GetVar("Y"), 0);
    Run("createButton('B')\nsetTexture('" + png + "', 'ID_BUTTON_NORMAL')\n");
    EXPECT_EQ(engine->GetVar("Y"), 0);
}

TEST_F(ScriptTextureTest, UnreadableAndNonSquarePictures) {
    testing::internal::CaptureStderr();
    Run("createButton('A')\nsetTexture('missing.png', 'ID_BUTTON_NORMAL')\n"
        "createButton('T')\nsetTexture('" +
        tall + "', 'ID_BUTTON_NORMAL')\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("(!) Tools::FileOpen(missing.png, rb) failed!"), std::string::npos) << errors;
    EXPECT_EQ(dynamic_cast<Button3D*>(manager->FindObjectByName("A"))->textures[0], -1);
    EXPECT_NE(dynamic_cast<Button3D*>(manager->FindObjectByName("T"))->textures[0], -1);
}

// The budget's hook runs every hundred instructions, which a loop of host
// calls spends only every few dozen calls: calls that each read a picture
// for longer than the whole budget ran on past it, unseen. A call now looks
// at the budget first: out of the start's budget, the picture read past it
// stops the script, and the call after it never reads its file. With the
// start's budget open, the reading is that budget's to bound: a legal
// picture whose decode takes longer than the script's budget used to cut
// the script, and now the script runs to its end.
TEST_F(ScriptTextureTest, AHostCallPastTheBudgetStopsTheScriptUnlessTheStartChargesItsReading) {
    const struct {
        const char* what;
        bool startBudgetOpen;
        const char* errors;
        ScriptEnd end;
    } cases[] = {
        {"no start budget open", false, "error: snippet:1: the script runs past its time budget of 5 ms of CPU time\n",
         ScriptEnd::kCutByBudget},
        {"the start's budget charging the reading", true, "(!) Tools::FileOpen(after.png, rb) failed!\n",
         ScriptEnd::kRanToEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture of its own for each case: the engine keeps a picture it
        // has read.
        const std::string name = c.startBudgetOpen ? "charged" : "uncharged";
        const std::string slow = menutest::PrivateFile(name) + ".png";
        {
            // A 1x1 picture behind 8 MB of empty blocks: a decode far past
            // 5 ms, and no texture of a size to speak of.
            FILE* out = std::fopen(slow.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const std::string bytes = slowpng::EmptyDynamicBlocksPng(size_t(8) << 20, true);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        if (c.startBudgetOpen) BeginStartWork(kStartWorkBudgetNs * 100);
        SetScriptTimeBudget(5);
        testing::internal::CaptureStderr();
        const ScriptRun run =
            RunMenuScriptText(manager.get(),
                              "createButton('" + name + "') setTexture('" + slow +
                                  "', 'ID_BUTTON_NORMAL') setTexture('after.png', 'ID_BUTTON_NORMAL')",
                              "snippet");
        const std::string errors = testing::internal::GetCapturedStderr();
        SetScriptTimeBudget(0);
        EndStartWork();
        std::remove(slow.c_str());
        const auto* button = dynamic_cast<Button3D*>(manager->FindObjectByName(name.c_str()));
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->textures[0], -1) << "the slow call ran";
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(run.end, c.end);
    }
}

double ThreadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The menus' pictures are the start's too: setTexture's decode stops where
// the start's budget is spent, with the line naming the file and the bound,
// after no more than a small part of its whole decode (measured first, out
// of a budget, in the thread's CPU time: the budget is a quarter of it);
// once the budget is spent, the next picture is not read at all.
TEST_F(ScriptTextureTest, TheStartsBudgetBoundsTheMenusPictures) {
    const std::string slow = menutest::PrivateFile("flat") + ".png";
    {
        // Its rows all Paeth-filtered: the reconstruction, between whose
        // rows the decoder asks, is most of its cost.
        std::FILE* file = std::fopen(slow.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string bytes = slowpng::ZeroRowsPng(2048, 6, 8, false);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    // Read once before it is measured, so that what a first read alone
    // costs (the allocator's first pages) is not counted in.
    Run("createGraphic('V')\nsetTexture('" + slow + "')\n");
    const double start = ThreadCpuSeconds();
    Run("createGraphic('W')\nsetTexture('" + slow + "')\n");
    const double wholeSeconds = ThreadCpuSeconds() - start;
    ASSERT_NE(dynamic_cast<Graphic3D*>(manager->FindObjectByName("W"))->graphicTexture, -1);

    const uint64_t budget = uint64_t(wholeSeconds / 4 * 1e9);
    BeginStartWork(budget);
    testing::internal::CaptureStderr();
    Run("createGraphic('G')\nsetTexture('" + slow + "')\n");
    std::string errors = testing::internal::GetCapturedStderr();
    const double used = double(StartWorkUsedNs()) * 1e-9;
    char line[300];
    std::snprintf(line, sizeof line, "%s : not read, the start's reading has taken the %g s of CPU time it may\n",
                  slow.c_str(), double(budget) / 1e9);
    EXPECT_EQ(errors, line);
    EXPECT_EQ(dynamic_cast<Graphic3D*>(manager->FindObjectByName("G"))->graphicTexture, -1);
    EXPECT_LT(used, wholeSeconds / 2) << "a whole read takes " << wholeSeconds << " s";

    BeginStartWork(0);
    testing::internal::CaptureStderr();
    Run("createGraphic('H')\nsetTexture('" + png + "')\n");
    errors = testing::internal::GetCapturedStderr();
    EndStartWork();
    EXPECT_EQ(errors, png + " : not read, the start's reading has taken the 0 s of CPU time it may\n");
    EXPECT_EQ(dynamic_cast<Graphic3D*>(manager->FindObjectByName("H"))->graphicTexture, -1);
    Run("createGraphic('I')\nsetTexture('" + png + "')\n");
    EXPECT_NE(dynamic_cast<Graphic3D*>(manager->FindObjectByName("I"))->graphicTexture, -1) << "read once it is closed";
    std::remove(slow.c_str());
}

}  // namespace
