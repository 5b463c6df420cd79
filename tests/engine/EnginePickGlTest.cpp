// The pick ray drawn for real: a small marker is drawn on the plane y = 0 at
// a known world point; the ray through the pixel where it appears, cut with
// the plane, lands on that point within one pixel's footprint.
#include <cmath>
#include <filesystem>
#include <string>

#include "EngineGlHarness.h"
#include "OwnTempFolder.h"

namespace {

struct ColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
};

struct Hit {
    float x, z;
};

class EnginePickGl : public EngineGlTest {
protected:
    // The camera of a round: above the table, looking down at the board.
    void DrawMarkerFrame(float worldX, float worldZ) {
        ASSERT_TRUE(engine.BeginFrame());
        engine.Clear();
        engine.focal = static_cast<float>(kWidth);
        engine.nearPlane = 0.1f;
        engine.farPlane = 400.0f;
        engine.SetupProjection();
        SetUpVector(0.0f, 1.0f, 0.0f);
        Matrix view;
        view.LookAt(eye.x, eye.y, eye.z, -eye.x, -eye.y, -eye.z, 0.0f);
        engine.SetViewMatrix(view);
        engine.SetState(EngineState::Depth, StateValue::Off);
        engine.SetState(EngineState::Cull, StateValue::Off);
        engine.SetState(EngineState::Lighting, StateValue::Off);
        engine.SetState(EngineState::TextureBlend, StateValue::Off);
        const float s = kMarkerHalfSize;
        const D3DCOLOR white = 0xFFFFFFFF;
        const ColouredVertex quad[6] = {
            {worldX - s, 0, worldZ - s, white}, {worldX + s, 0, worldZ - s, white}, {worldX + s, 0, worldZ + s, white},
            {worldX - s, 0, worldZ - s, white}, {worldX + s, 0, worldZ + s, white}, {worldX - s, 0, worldZ + s, white},
        };
        engine.device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        engine.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ColouredVertex));
        engine.EndFrame();
    }

    // Where the ray through pixel (x, y) meets the plane y = 0.
    Hit PlaneHit(float x, float y) {
        Vector3 onRay;
        engine.ScreenToWorldRay(&onRay, x, y);
        const float t = -eye.y / (onRay.y - eye.y);
        return {eye.x + t * (onRay.x - eye.x), eye.z + t * (onRay.z - eye.z)};
    }

    Vector3 eye{3.0f, 9.0f, -11.0f};
    // About four pixels across at this distance: its centroid is sub-pixel.
    static constexpr float kMarkerHalfSize = 0.12f;
};

TEST_F(EnginePickGl, RayThroughTheDrawnPixelHitsThePointDrawnThere) {
    const Hit points[] = {{0, 0}, {2.5f, 1.0f}, {-3.0f, 2.0f}, {1.0f, -4.0f}, {-2.0f, -1.5f}};
    // The frames are kept in the case's folder when it fails, for a person to
    // look at; the screenshot's name is spelt the game's way, relative to it.
    owntemp::KeptFolder("pick_gl");
    int index = 0;
    for (const Hit& point : points) {
        DrawMarkerFrame(point.x, point.z);
        const std::vector<RgbPixel> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        double sumX = 0, sumY = 0;
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pixels[y * kWidth + x].g > 128) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
        const std::string shot = "pick_gl\\marker" + std::to_string(index++) + "_";
        engine.SaveScreenshot(shot.c_str());
        ASSERT_GT(count, 0) << "marker at " << point.x << ", " << point.z << " not drawn";
        const float px = static_cast<float>(sumX / count);
        const float py = static_cast<float>(sumY / count);
        const Hit hit = PlaneHit(px, py);
        const Hit nextX = PlaneHit(px + 1.0f, py);
        const Hit nextY = PlaneHit(px, py + 1.0f);
        const float footprint =
            std::fmax(std::hypot(nextX.x - hit.x, nextX.z - hit.z), std::hypot(nextY.x - hit.x, nextY.z - hit.z));
        const float error = std::hypot(hit.x - point.x, hit.z - point.z);
        EXPECT_LE(error, footprint) << "marker at " << point.x << ", " << point.z << " drawn at pixel " << px << ", "
                                    << py << ", picked at " << hit.x << ", " << hit.z;
    }
}

}  // namespace
