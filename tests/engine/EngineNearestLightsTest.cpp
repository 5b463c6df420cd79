// The mesh renderer's light choice: the nearest enabled light among slots
// 0..63, the lowest slot among equals, optionally leaving one slot out.
#include <gtest/gtest.h>

#include "Engine3D.h"

namespace {

// Writes the slot directly, without a device and without setting lightDefined, so the choice
// tested here rests on position and the enabled flag.
void PlaceLight(Engine3D& engine, int slot, float x, float y, float z, int enabled = 1) {
    engine.lights[slot].position.Set(x, y, z);
    engine.lights[slot].enabled = enabled;
}

Vector3 Origin() { return Vector3{0.0f, 0.0f, 0.0f}; }

TEST(EngineNearestLights, NoEnabledLightAmongTheFirst64GivesMinusOne) {
    Engine3D engine;
    EXPECT_EQ(engine.SortLightsByDistance(Origin()), -1);
    // Slot 64 is the first one past the searched range; it is enabled and close, yet must not be
    // found.
    PlaceLight(engine, 64, 1, 0, 0);
    PlaceLight(engine, 1000, 1, 0, 0);
    EXPECT_EQ(engine.SortLightsByDistance(Origin()), -1);
    EXPECT_EQ(engine.SortLightsByDistanceExcept(-1, Origin()), -1);
}

TEST(EngineNearestLights, OnlyAnEnabledFlagOfExactlyOneCounts) {
    Engine3D engine;
    // Slots 0 and 1 are both nearer than slot 2, so a test for "not zero" would choose one of
    // them.
    PlaceLight(engine, 0, 1, 0, 0, 2);
    PlaceLight(engine, 1, 0, 0, -1, -1);
    PlaceLight(engine, 2, 5, 0, 0, 1);
    EXPECT_EQ(engine.SortLightsByDistance(Origin()), 2);
}

TEST(EngineNearestLights, NearestWinsAndTiesGoToTheLowestSlot) {
    Engine3D engine;
    // Both lights are at distance 2, and slot 5 is filled first, so slot order decides and not the
    // order of placing.
    PlaceLight(engine, 5, 0, 2, 0);
    PlaceLight(engine, 2, 0, 0, -2);
    EXPECT_EQ(engine.SortLightsByDistance(Origin()), 2);

    Engine3D second;
    PlaceLight(second, 0, 3, 0, 0);
    PlaceLight(second, 1, 0, 1, 0);
    EXPECT_EQ(second.SortLightsByDistance(Origin()), 1);
    EXPECT_EQ(second.SortLightsByDistanceExcept(1, Origin()), 0);
    EXPECT_EQ(second.SortLightsByDistanceExcept(0, Origin()), 1);
    // -7 matches no slot, so nothing is left out and the nearest light, slot 1, wins.
    EXPECT_EQ(second.SortLightsByDistanceExcept(-7, Origin()), 1);
}

TEST(EngineNearestLights, DistanceIsMeasuredFromThePoint) {
    Engine3D engine;
    PlaceLight(engine, 3, 10, 0, 0);
    // Slot 63 is the last one searched. From x = 9 the distances are 1 and 19, and from x = -9 the
    // other way round.
    PlaceLight(engine, 63, -10, 0, 0);
    EXPECT_EQ(engine.SortLightsByDistance(Vector3{9, 0, 0}), 3);
    EXPECT_EQ(engine.SortLightsByDistance(Vector3{-9, 0, 0}), 63);
    EXPECT_EQ(engine.SortLightsByDistanceExcept(63, Vector3{-9, 0, 0}), 3);
    EXPECT_EQ(engine.SortLightsByDistanceExcept(3, Vector3{9, 0, 0}), 63);
}

}  // namespace
