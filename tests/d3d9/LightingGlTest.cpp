// Probes of fixed-function lighting against Direct3D's formula: a small lit
// square at a point facing the viewer, its colour compared with
// emissive + ambient x (global ambient) + sum(diffuse x light x N.L x attenuation).
#include "GlDeviceFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// The layout kLitFvf describes: position, then normal. There is no colour, so lit vertices take
// theirs from the material.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

struct Vec {
    float x, y, z;
};

// One light and the spot it is judged at. The type decides whether positionOrDirection is a place
// or a direction, and attenuation1 counts for point lights alone.
struct LightCase {
    const char* name;
    DWORD slot;
    D3DLIGHTTYPE type;
    Vec positionOrDirection;
    float attenuation1;
    D3DCOLORVALUE diffuse;
    bool enabled;
    Vec point;        // world position of the probe, on the plane z = 0.5
    float viewShift;  // the view moves the world this far along x
};

class LightingTest : public GlDeviceFixture {
protected:
    // The same grey as the D3DRS_AMBIENT value in SetUp, whose channels are 0x20 = 32. The two
    // must change together, or each expected colour is off.
    static constexpr float kAmbient = 32.0f / 255.0f;
    // 0.06 of clip space is about 1.9 pixels in a 64-pixel window, so the probe is some four
    // pixels wide: small enough for the light to hardly vary across it.
    static constexpr float kProbeHalfSize = 0.06f;

    void SetUp() override {
        GlDeviceFixture::SetUp();
        // A fatal failure in the base SetUp does not stop this one, so the null device has to be
        // caught here.
        if (!device) return;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        // The base set-up turned lighting off, so it is turned on again after it.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
        D3DMATERIAL9 material = {};
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {1, 1, 1, 1};
        device->SetMaterial(&material);
        device->SetTexture(0, nullptr);
    }

    // Direct3D's lighting of a point with normal (0, 0, -1), in world space.
    static Rgba Expected(const LightCase& c) {
        // Stays zero for a disabled light, which leaves the ambient term alone.
        float factor = 0.0f;
        if (c.enabled) {
            const Vec n = {0, 0, -1};
            Vec toLight;
            float attenuation = 1.0f;
            if (c.type == D3DLIGHT_DIRECTIONAL) {
                // A directional light stores the way its light travels, while the formula wants
                // the way back to the light.
                toLight = {-c.positionOrDirection.x, -c.positionOrDirection.y, -c.positionOrDirection.z};
            } else {
                toLight = {c.positionOrDirection.x - c.point.x, c.positionOrDirection.y - c.point.y,
                           c.positionOrDirection.z - c.point.z};
                const float d = std::sqrt(toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z);
                // For the light at z = -1 and the probe at z = 0.5, d is 1.5 and the attenuation 1
                // / (1 + 0.5 x 1.5) = 0.571. White light then gives 32 + 145.7, rounded to 178.
                attenuation = 1.0f / (1.0f + c.attenuation1 * d);
            }
            const float length = std::sqrt(toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z);
            const float nDotL = (n.x * toLight.x + n.y * toLight.y + n.z * toLight.z) / length;
            // Dividing by the length lets the cases give vectors of any length but zero. A light
            // behind the surface adds nothing and must not darken the ambient.
            factor = std::max(0.0f, nDotL) * attenuation;
        }
        auto channel = [&](float light) {
            // Clamped before rounding: the head-on light gives red 32 + 255, held at 255, while
            // blue at a quarter gives 32 + 63.75, rounded to 96.
            return static_cast<int>(std::lround(255.0f * std::min(1.0f, kAmbient + light * factor)));
        };
        return {channel(c.diffuse.r), channel(c.diffuse.g), channel(c.diffuse.b), 255};
    }

    // A small square around a world point; returns the pixel at its centre.
    Rgba DrawProbe(Vec p, float viewShift) {
        const float h = kProbeHalfSize;
        const LitVertex quad[4] = {{p.x - h, p.y - h, p.z, 0, 0, -1},
                                   {p.x - h, p.y + h, p.z, 0, 0, -1},
                                   {p.x + h, p.y + h, p.z, 0, 0, -1},
                                   {p.x + h, p.y - h, p.z, 0, 0, -1}};
        device->SetFVF(kLitFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(LitVertex));
        // Clip space runs from -1 to 1, with y upwards, and pixels run from 0 to 64, with y
        // downwards. A point at x = 0.5 under a shift of -0.5 lands on column 32, and y = 0.5 on
        // row 16.
        const float screenX = (p.x + viewShift + 1.0f) * 0.5f * kWidth;
        const float screenY = (1.0f - p.y) * 0.5f * kHeight;
        return Pixel(static_cast<int>(screenX), static_cast<int>(screenY));
    }
};

TEST_F(LightingTest, PointAndDirectionalLightsFollowDirect3DsFormula) {
    // The tilted light reaches the surface with N.L = 0.8, so red is 32 + 204 = 236. The moved
    // view shifts light and probe alike, so its expected colour is that of the point straight in
    // front. Slot 900 shows that slot numbers are not limited to the few lights OpenGL offers at
    // once.
    const LightCase cases[] = {
        {"directional head-on", 0, D3DLIGHT_DIRECTIONAL, {0, 0, 1}, 0, {1, 0.5f, 0.25f, 0}, true, {0, 0, 0.5f}, 0},
        {"directional tilted", 0, D3DLIGHT_DIRECTIONAL, {0, 0.6f, 0.8f}, 0, {1, 0.5f, 0.25f, 0}, true, {0, 0, 0.5f}, 0},
        {"point in front", 0, D3DLIGHT_POINT, {0, 0, -1}, 0.5f, {1, 1, 1, 0}, true, {0, 0, 0.5f}, 0},
        {"point to the side", 0, D3DLIGHT_POINT, {0, 0, -1}, 0.5f, {1, 1, 1, 0}, true, {0.5f, 0, 0.5f}, 0},
        {"point in world space under a moved view",
         0,
         D3DLIGHT_POINT,
         {0.5f, 0, -1},
         0.5f,
         {1, 1, 1, 0},
         true,
         {0.5f, 0, 0.5f},
         -0.5f},
        {"a high slot", 900, D3DLIGHT_POINT, {0, 0, -1}, 0.5f, {0, 1, 0, 0}, true, {0, 0, 0.5f}, 0},
        {"disabled: ambient only", 3, D3DLIGHT_POINT, {0, 0, -1}, 0.5f, {1, 1, 1, 0}, false, {0, 0, 0.5f}, 0},
    };
    for (const LightCase& c : cases) {
        D3DLIGHT9 light = {};
        light.Type = c.type;
        light.Diffuse = c.diffuse;
        // Farther than any probe lies from its light, so the range cuts nothing off.
        light.Range = 1000.0f;
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = c.attenuation1;
        if (c.type == D3DLIGHT_DIRECTIONAL)
            light.Direction = {c.positionOrDirection.x, c.positionOrDirection.y, c.positionOrDirection.z};
        else
            light.Position = {c.positionOrDirection.x, c.positionOrDirection.y, c.positionOrDirection.z};
        // The light is set before the view: its position stays in world space.
        ASSERT_EQ(device->SetLight(c.slot, &light), D3D_OK);
        ASSERT_EQ(device->LightEnable(c.slot, c.enabled), D3D_OK);
        D3DMATRIX view = {};
        view._11 = view._22 = view._33 = view._44 = 1.0f;
        // Vectors are rows, so the translation stands in the fourth row.
        view._41 = c.viewShift;
        device->SetTransform(D3DTS_VIEW, &view);
        EXPECT_TRUE(Near(DrawProbe(c.point, c.viewShift), Expected(c), 4)) << c.name;
        // The cases use different slots, so a light left on would add to the next case.
        device->LightEnable(c.slot, FALSE);
    }
}

// No light is enabled. White global ambient times the red material gives 255, and the emissive
// blue of 0.5 adds 127.5, rounded to 128, with no light needed.
TEST_F(LightingTest, MaterialAmbientAndEmissiveAndUnlitColours) {
    D3DMATERIAL9 material = {};
    material.Ambient = {1, 0, 0, 1};
    material.Emissive = {0, 0, 0.5f, 0};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0x00ffffff);
    EXPECT_TRUE(Near(DrawProbe({-0.5f, 0.5f, 0.5f}, 0), {255, 0, 128, 255}));
    // Unlit, a vertex without a colour is white.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Drawn at another spot than the first probe, so the pixel read cannot be left over from it.
    EXPECT_TRUE(Near(DrawProbe({0.5f, 0.5f, 0.5f}, 0), {255, 255, 255, 255}));
}

TEST_F(LightingTest, SpecularUsesTheHalfwayVectorWithALocalViewerAndOnlyWhenEnabled) {
    // Black diffuse and ambient isolate the highlight: white specular of a
    // head-on directional light, seen from the view origin.
    D3DMATERIAL9 material = {};
    material.Specular = {1, 1, 1, 1};
    material.Power = 8.0f;
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Specular = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    // Computes N.H to the given power. V points from the vertex to the view origin, so p must not
    // be the origin itself, where the division has no meaning.
    auto specular = [](Vec p, float power) {
        // H = normalize(L + V), L = (0, 0, -1), V = normalize(-p); N = (0, 0, -1).
        const float vl = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // The sum L + V before it is normalized. The division by hl below does that, and N = (0,
        // 0, -1) turns the dot product into -h.z.
        const Vec h = {-p.x / vl, -p.y / vl, -p.z / vl - 1.0f};
        const float hl = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
        return std::pow(-h.z / hl, power);
    };
    // Lit per vertex: the probe's centre lies on the diagonal between two corners.
    auto highlight = [&](Vec p, float power) {
        const float h = kProbeHalfSize;
        // The fan starts at corner 0, so its triangles meet along the line from corner 0 to corner
        // 2, and the centre gets the mean of those two vertices. At (0, 0, 0.5) this expects about
        // 248, where the formula at the centre itself would give 255.
        const float mean = 0.5f * (specular({p.x - h, p.y - h, p.z}, power) + specular({p.x + h, p.y + h, p.z}, power));
        const int value = static_cast<int>(std::lround(255.0f * mean));
        return Rgba{value, value, value, 255};
    };
    // One point on the view axis and two off it. A viewer at infinity would give the three the
    // same highlight.
    const Vec points[] = {{0, 0, 0.5f}, {0.5f, 0, 0.5f}, {-0.4f, 0.6f, 0.5f}};
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (const Vec& p : points) EXPECT_TRUE(Near(DrawProbe(p, 0), highlight(p, 8.0f), 5)) << p.x << ", " << p.y;
    // Light and material keep their specular colours, so black shows that the render state alone
    // turns the highlight off. The probe is at a spot not drawn before.
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    EXPECT_TRUE(Near(DrawProbe({0.5f, -0.5f, 0.5f}, 0), {0, 0, 0, 255}));
}

TEST_F(LightingTest, LightSlotsBeyondTheLimitAreRefused) {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    // 1024 is the first slot refused and 1023, below, the last accepted.
    EXPECT_EQ(device->SetLight(1024, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->LightEnable(5000, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(1023, &light), D3D_OK);
    // Zeroed, so the point type checked below must have come from the device.
    D3DLIGHT9 read = {};
    EXPECT_EQ(device->GetLight(1023, &read), D3D_OK);
    EXPECT_EQ(read.Type, D3DLIGHT_POINT);
}

}  // namespace
