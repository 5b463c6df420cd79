// The engine's step log: each line appended to "lib3d_log.txt" in the
// current folder. The switch that every logging site tests is off.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Engine3D.h"

namespace {

TEST(EngineLog, LinesAreAppendedToTheLogFile) {
    std::remove("lib3d_log.txt");
    Engine3D engine;
    engine.Log("vertex buffer container release");
    engine.Log("second step");
    engine.Log(nullptr);
    std::ifstream file("lib3d_log.txt");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "vertex buffer container release\nsecond step\n\n");
    EXPECT_FALSE(Engine3D::kEngineLogEnabled);
}

}  // namespace
