// The real game on menu models a modder or a script could hand it. A
// button.3ds of 65,535 faces put on 300 or 2,048 objects by a loop appended
// to the menu script took the process to 730 MB and more (2.5 GB with
// larger faces, with no first frame in 20 s and SIGTERM served only by the
// watchdog): the menus now draw a bounded frame. A menu model that the 3DS
// check refuses used to leave the main page with its captions and no button
// to press, and no line said why: the refusal now says its reason, and a
// widget left without its model ends the start.
#include <X11/keysym.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "CraftedModels.h"
#include "GameTestSupport.h"
#include "RealPointer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line that says the frame left models out, up to their count.
const char kLeftOutLine[] =
    "The menus draw at most 512 models, 524280 triangles and 20971520 pixels' worth of faces a frame: ";

// One mesh of 65,535 faces, each a triangle far larger than the screen on
// the model's plane, wherever the script puts and sizes the model.
bool WriteScreenFillingModel(const std::string& path) {
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new("FILLER");
    const float corners[3][3] = {{-1e5f, 0, -1e5f}, {1e5f, 0, -1e5f}, {0, 0, 1e5f}};
    lib3ds_mesh_new_point_list(mesh, 3);
    lib3ds_mesh_new_texel_list(mesh, 3);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) mesh->pointL[i].pos[k] = corners[i][k];
        mesh->texelL[i][0] = mesh->texelL[i][1] = 0.5f;
    }
    lib3ds_mesh_new_face_list(mesh, 65535);
    for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
        for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = Lib3dsWord(k);
    }
    lib3ds_file_insert_mesh(file, mesh);
    Lib3dsNode* node = lib3ds_node_new_object();
    std::strcpy(node->name, "FILLER");
    node->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(file, node);
    const bool saved = lib3ds_file_save(file, path.c_str());
    lib3ds_file_free(file);
    return saved;
}

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The position track's key count of the model's first object node: the
// payload of chunk B020 holds flags, two unused dwords and then the count.
// Walks the main chunk, the keyframer and its nodes, the containers on the
// way to the track.
std::size_t FindPositionTrack(const std::string& bytes, std::size_t from, std::size_t end) {
    auto word = [&](std::size_t at) {
        return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8;
    };
    for (std::size_t at = from; at + 6 <= end;) {
        const unsigned id = word(at);
        const std::size_t length = word(at + 2) | std::size_t(word(at + 4)) << 16;
        if (length < 6 || length > end - at) return 0;
        if (id == 0xB020) return at;
        if (id == 0x4D4D || id == 0xB000 || id == 0xB002) {
            if (const std::size_t found = FindPositionTrack(bytes, at + 6, at + length)) return found;
        }
        at += length;
    }
    return 0;
}

class ProgramMenuModels : public ProgramInFolder {
protected:
    // The shipped model with its position track declaring 1,000 keys and
    // holding one, as the 3DS check refuses it.
    void DamageModel(const std::string& path) {
        std::string bytes = ReadFile(path);
        const std::size_t track = FindPositionTrack(bytes, 0, bytes.size());
        ASSERT_NE(track, 0u) << path;
        const std::size_t keys = track + 6 + 10;
        bytes[keys] = char(1000 & 0xFF);
        bytes[keys + 1] = char(1000 >> 8);
        WriteText(path, bytes);
    }
};

class HeavyButtons : public ProgramMenuModels, public testing::WithParamInterface<int> {};

TEST_P(HeavyButtons, ShowTheFirstMenuFrameSoonAndEndOnRequest) {
    // A grid of 512 points and 65,535 thin faces of about a hundred pixels
    // each, the most a 3DS mesh holds, in place of the button's plate.
    const std::string model = "data/gfx/menu/button.3ds";
    ASSERT_TRUE(craftedmodels::WriteGridModel((GeneratedRunFolder() / model).string(), model, 512, 65535));
    WriteText("data/scriptdemo.lub",
              ReadFile("data/scriptdemo.lub") + "\nfor i = 1, " + std::to_string(GetParam()) +
                  " do createGraphic(\"D\" .. i); loadMesh(BUTTON_MODEL); "
                  "setTexture(MENU .. \"button.png\"); setPosition((i % 40) * 10 - 200, (i // 40) * 5 - 150, 0); "
                  "setFather(\"MENUMAIN\") end\n");
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const Clock::time_point start = Clock::now();
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    // The frame an F10 is pressed in is the one written to captures/. How
    // soon it comes is a figure for the benchmarks, not a bound here: under
    // a loaded machine it comes later, and only never is a fault.
    const bool shown = TapF10UntilCaptured(pointer, screen, pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("first menu frame written %.1f s after the start\n", seconds);
    EXPECT_TRUE(shown) << "no menu frame within the case's time limit";
    kill(pid, SIGTERM);
    long peakKilobytes = 0;
    EXPECT_EQ(Finish(pid, 0, &peakKilobytes), 0) << ReadFile("errors.txt");
    std::printf("peak resident size %ld MB\n", peakKilobytes / 1024);
    EXPECT_LT(peakKilobytes, 600L * 1024);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end");
    EXPECT_EQ(Count(ReadFile("errors.txt"), kLeftOutLine), 1u) << ReadFile("errors.txt");
}

// Past 2,000 objects the script's own bound cuts the loop.
INSTANTIATE_TEST_SUITE_P(Loop, HeavyButtons, testing::Values(300, 2048), [](const testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Objects";
});

// The button, the title and the panel each 65,535 faces over the whole
// screen: 524,280 triangles, within the triangles a frame draws, made the
// renderer fill some 480,000 screens a frame. The menus showed no frame, a
// click on Quit had no answer in 45 s and the game grew past 900 MB. The
// frame now shares its pixels among those models: the menus come up and
// Quit ends the game.
TEST_F(ProgramMenuModels, ScreenFillingModelsLeaveTheQuitButtonWorking) {
    for (const char* model : {"data/gfx/menu/button.3ds", "data/gfx/menu/title.3ds", "data/gfx/menu/panel.3ds"})
        ASSERT_TRUE(WriteScreenFillingModel(model)) << model;
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    // The first frame of the menus writes the line.
    const auto leftOut = [] { return ReadFile("errors.txt").find(kLeftOutLine) != std::string::npos; };
    owntemp::WaitUntil([&] { return leftOut() || !Running(pid); });
    ASSERT_TRUE(leftOut()) << ReadFile("errors.txt");
    const Clock::time_point clicked = Clock::now();
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Quit";
    long peakKilobytes = 0;
    EXPECT_EQ(Finish(pid, 0, &peakKilobytes), 0) << ReadFile("errors.txt");
    std::printf("ended %.1f s after the click on Quit; peak resident size %ld MB\n",
                std::chrono::duration<double>(Clock::now() - clicked).count(), peakKilobytes / 1024);
    EXPECT_LT(peakKilobytes, 600L * 1024);
    EXPECT_EQ(Count(ReadFile("errors.txt"), kLeftOutLine), 1u) << ReadFile("errors.txt");
}

TEST_F(ProgramMenuModels, ARefusedButtonModelEndsTheStartWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(DamageModel("data/gfx/menu/button.3ds"));
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    EXPECT_EQ(Finish(pid), 1);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find("data/gfx/menu/button.3ds : byte "), std::string::npos) << errors;
    EXPECT_NE(errors.find(": track keys do not fit their chunk: not read\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("The menu widget BUTTON_PLAY has no model to take the pointer: the game cannot start\n"),
              std::string::npos)
        << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end");
}

TEST_F(ProgramMenuModels, RefusedDecorationModelsLeaveTheQuitButtonWorking) {
    for (const char* model : {"data/gfx/menu/panel.3ds", "data/gfx/menu/title.3ds", "data/gfx/menu/switch.3ds"})
        ASSERT_NO_FATAL_FAILURE(DamageModel(model));
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Quit";
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const std::string errors = ReadFile("errors.txt");
    for (const char* model : {"data/gfx/menu/panel.3ds : byte ", "data/gfx/menu/title.3ds : byte "})
        EXPECT_NE(errors.find(model), std::string::npos) << errors;
}

}  // namespace
