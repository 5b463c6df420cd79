// The perspective set-up: the field of view follows from the screen height
// and the focal length in pixels, the aspect from the screen unless drawing
// goes into a render target with "M" at 0.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine3D.h"

namespace {

struct ProjectionCase {
    int width;
    int height;
    float focal;
    double fovy;  // 2 atan(height / (2 focal))
    double aspect;
};

// A left-handed perspective projection has cot(fovy / 2) at element 5 and
// that over the aspect at element 0; for a focal length in pixels the
// cotangent is 2 focal / height.
TEST(EngineProjection, FieldOfViewFollowsTheFocalLength) {
    const ProjectionCase cases[] = {
        {1024, 768, 1024.0f, 0.71754, 4.0 / 3.0},
        {1024, 768, 768.0f, 0.92730, 4.0 / 3.0},
        {800, 600, 800.0f, 2.0 * std::atan(600.0 / 1600.0), 800.0 / 600.0},
    };
    for (const ProjectionCase& c : cases) {
        Engine3D engine;
        engine.width = c.width;
        engine.height = c.height;
        engine.focal = c.focal;
        engine.renderTarget = kBackBufferTarget;
        engine.nearPlane = 0.1f;
        engine.farPlane = 400.0f;
        engine.SetupProjection();
        const float* p = engine.projectionMatrix.m;
        const double cotangent = 1.0 / std::tan(c.fovy / 2.0);
        EXPECT_NEAR(2.0 * std::atan(1.0 / p[5]), c.fovy, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR(p[5], 2.0 * c.focal / c.height, 1e-4);
        EXPECT_NEAR(p[5], cotangent, 1e-3);
        EXPECT_NEAR(p[5] / p[0], c.aspect, 1e-5);
        // Depth 0 at the near plane and 1 at the far plane, w = view z.
        EXPECT_NEAR(p[10], 400.0 / (400.0 - 0.1), 1e-5);
        EXPECT_NEAR(p[14], -0.1 * 400.0 / (400.0 - 0.1), 1e-5);
        EXPECT_EQ(p[11], 1.0f);
    }
}

TEST(EngineProjection, RenderTargetWithSquareAspectOption) {
    Engine3D engine;
    engine.renderTarget = StateValue::FirstTarget;
    engine.SetupProjection();
    EXPECT_NEAR(engine.projectionMatrix.m[5] / engine.projectionMatrix.m[0], 4.0 / 3.0, 1e-5);

    engine.SetState(EngineState::RenderToTexture, RenderToTextureValue::TargetAspectOff);  // "M" = 0
    ASSERT_EQ(engine.GetVar("M"), 0);
    engine.SetupProjection();
    EXPECT_FLOAT_EQ(engine.projectionMatrix.m[0], engine.projectionMatrix.m[5]);

    // On the back buffer the screen's aspect holds whatever "M" says.
    engine.renderTarget = kBackBufferTarget;
    engine.SetupProjection();
    EXPECT_NEAR(engine.projectionMatrix.m[5] / engine.projectionMatrix.m[0], 4.0 / 3.0, 1e-5);
}

}  // namespace
