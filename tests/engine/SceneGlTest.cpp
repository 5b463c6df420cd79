// The 3DS scene drawn for real and read back from the engine's screenshot:
// the lit, textured box stands where the transforms put it, its shadow lies
// on the table on the side away from the light, and the table is brightest
// under the light and darker towards its far corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "SceneGlTestRig.h"

namespace {

class SceneGlTest : public SceneGlRig {
protected:
    // The grey level Direct3D's fixed-function lighting gives a vertex of the
    // table at `point` (normal up): the texture times (material ambient x
    // global ambient + diffuse x light x N.L), plus the specular highlight of
    // power 20 seen from the eye, added after the texture.
    int ExpectedTableGrey(const Vector3& point) {
        const float texture = 200.0f / 255.0f;
        const float materialAmbient = 0.3f, globalAmbient = 0.15f, light = 0.7f;
        const SceneLight* omni = scene.lights[0];
        Vector3 toLight = omni->position - point;
        Vector3 toEye = kEye - point;
        toLight.Normalize();
        toEye.Normalize();
        Vector3 half = toLight + toEye;
        half.Normalize();
        const float diffuse = toLight.y > 0 ? light * toLight.y : 0.0f;
        const float lit = std::min(1.0f, materialAmbient * globalAmbient + diffuse);
        const float specular = toLight.y > 0 ? light * std::pow(std::max(0.0f, half.y), 20.0f) : 0.0f;
        return int(std::lround(255.0f * std::min(1.0f, texture * lit + specular)));
    }
};

}  // namespace

TEST_F(SceneGlTest, BoxShadowAndLightFalloffLandWhereTheyBelong) {
    ApplyLights();
    ASSERT_TRUE(DrawFrame());
    SDL_Surface* frame = Screenshot("scene_box_on_table");
    EndAndPresent();
    ASSERT_NE(frame, nullptr) << "no screenshot";
    ASSERT_EQ(frame->w, kWidth);
    ASSERT_EQ(frame->h, kHeight);

    // The box's top shows its green texture, lit.
    int x, y;
    ASSERT_TRUE(Project({0.0f, 2.0f, 0.0f}, &x, &y));
    const Rgb boxTop = PixelAt(frame, x, y);
    EXPECT_GT(boxTop.g, boxTop.r + 40) << x << "," << y;
    EXPECT_GT(boxTop.g, boxTop.b + 40) << x << "," << y;

    // Table vertices (the grid has a vertex every 1.25): lit as the light and
    // the eye say, from under the light out to the far corner. The shadow of
    // the box (the light at (4, 8, 0) casts it towards -x) keeps 40 % of it.
    struct Probe {
        const char* what;
        Vector3 at;
        float shade;
    };
    const Probe probes[] = {
        {"under the light", {3.75f, 0.0f, 0.0f}, 1.0f},   {"towards the eye", {3.75f, 0.0f, -3.75f}, 1.0f},
        {"left of the box", {-5.0f, 0.0f, -3.75f}, 1.0f}, {"far corner", {-7.5f, 0.0f, 7.5f}, 1.0f},
        {"in the shadow", {-1.25f, 0.0f, 0.0f}, 0.4f},    {"shadow's far end", {-2.5f, 0.0f, 0.0f}, 0.4f},
        {"past the shadow", {-3.75f, 0.0f, 0.0f}, 1.0f},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        ASSERT_TRUE(Project(probe.at, &x, &y)) << "lands at " << x << "," << y;
        const Rgb seen = PixelAt(frame, x, y);
        const int expected = int(std::lround(probe.shade * float(ExpectedTableGrey(probe.at))));
        EXPECT_NEAR(seen.r, expected, 12) << x << "," << y;
        EXPECT_NEAR(seen.g, expected, 12) << x << "," << y;
        EXPECT_NEAR(seen.b, expected, 12) << x << "," << y;
    }
    // The falloff is real: under the light against the far corner.
    EXPECT_GT(ExpectedTableGrey({3.75f, 0.0f, 0.0f}), ExpectedTableGrey({-7.5f, 0.0f, 7.5f}) + 40);

    // Outside the table the cleared background stays black.
    EXPECT_EQ(PixelAt(frame, 0, 0).Sum(), 0);
    SDL_FreeSurface(frame);
}
