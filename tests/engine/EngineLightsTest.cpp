// Lights and transforms against the recording device: what each light
// operation gives the device and keeps in its slot; the view convention.
#include <cmath>
#include <cstring>

#include "EngineRecordingHarness.h"

namespace {

using EngineLights = EngineRecordingTest;

TEST_F(EngineLights, AmbientChannelsAreTruncatedAndWrapped) {
    OpenWindowed();
    // Each channel is multiplied by 255, cut to an integer and masked to 8 bits, then packed as
    // red, green, blue. 0.5 gives 127.5, cut to 127 (0x7F); 0.999 gives 254.7, cut to 254 (0xFE);
    // -0.5 gives -127, whose low 8 bits are 0x81.
    const struct {
        float r, g, b;
        DWORD expected;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 0x7F7F7F},   {1.0f, 0.0f, 0.0f, 0xFF0000},
        {0.0f, 1.0f, 0.0f, 0x00FF00},   {1.2f, 0.0f, 0.0f, 0x320000},  // 306 keeps its low 8 bits, 50
        {0.0f, 0.0f, 0.999f, 0x0000FE}, {-0.5f, 0.0f, 0.0f, 0x810000},
        {1e20f, 0.0f, 0.0f, 0x000000},  // far beyond int: no undefined conversion
    };
    for (const auto& c : cases) {
        engine->SetAmbient(c.r, c.g, c.b);
        EXPECT_EQ(Device()->RenderState(D3DRS_AMBIENT), c.expected) << c.r << " " << c.g << " " << c.b;
        // The engine keeps the floats as passed, without the wrapping, so the field and the
        // device's colour can disagree for values outside 0..1.
        EXPECT_EQ(engine->ambient[0], c.r);
        EXPECT_EQ(engine->ambient[2], c.b);
    }
}

TEST_F(EngineLights, PointLightFillsTheSlotAndTheDeviceLightWithoutSwitchingItOn) {
    OpenWindowed();
    engine->SetPointLight(5, 1, 2, 3, 0.25f, 0.5f, 0.75f, 0.125f, 1000.0f);
    const D3DLIGHT9* light = Device()->Light(5);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Type, D3DLIGHT_POINT);
    EXPECT_EQ(light->Diffuse.r, 0.25f);
    EXPECT_EQ(light->Diffuse.g, 0.5f);
    EXPECT_EQ(light->Diffuse.b, 0.75f);
    EXPECT_EQ(light->Diffuse.a, 0.0f);
    // Specular is full white whatever colour is passed; the red given here is 0.25.
    EXPECT_EQ(light->Specular.r, 1.0f);
    EXPECT_EQ(light->Specular.a, 0.0f);
    EXPECT_EQ(light->Ambient.r, 0.0f);
    EXPECT_EQ(light->Position.x, 1.0f);
    EXPECT_EQ(light->Position.z, 3.0f);
    EXPECT_EQ(light->Range, 1000.0f);
    EXPECT_EQ(light->Attenuation0, 1.0f);
    // With constant term 1 and no square term the light falls off as 1 / (1 + 0.125 * distance):
    // half strength at distance 8, and cut off beyond the range of 1000.
    EXPECT_EQ(light->Attenuation1, 0.125f);
    EXPECT_EQ(light->Attenuation2, 0.0f);
    EXPECT_FALSE(Device()->LightEnabled(5));
    // Stronger than the light being off: LightEnable is not called at all, so setting a light
    // cannot disturb its switch.
    EXPECT_EQ(rec.log.CountMethod("LightEnable"), 0u);

    const LightRecord& slot = engine->lights[5];
    EXPECT_EQ(engine->lightDefined[5], 1);
    EXPECT_EQ(slot.directional, 0);
    EXPECT_EQ(slot.enabled, 0);
    // The slot's alpha is 1 while the device light's is 0, so the slot is not a plain copy of the
    // D3DLIGHT9.
    EXPECT_EQ(slot.diffuse[3], 1.0f);
    // A second copy of the colour, which DisableLight puts back into diffuse.
    EXPECT_EQ(slot.savedDiffuse[1], 0.5f);
    EXPECT_EQ(slot.specular[0], 1.0f);
    EXPECT_EQ(slot.attenuation, 0.125f);
    EXPECT_EQ(slot.range, 1000.0f);
}

TEST_F(EngineLights, SettingASlotAgainKeepsItsSwitch) {
    OpenWindowed();
    engine->SetPointLight(1, 0, 0, 0, 1, 1, 1, 0.0f, 10.0f);
    engine->EnableLight(1);
    // A light that is on can be moved or recoloured this way without another EnableLight.
    engine->SetPointLight(1, 9, 9, 9, 0, 1, 0, 0.0f, 20.0f);
    EXPECT_EQ(engine->lights[1].enabled, 1);
    EXPECT_TRUE(Device()->LightEnabled(1));
    EXPECT_EQ(Device()->Light(1)->Position.x, 9.0f);
    EXPECT_EQ(Device()->Light(1)->Range, 20.0f);
}

TEST_F(EngineLights, DirectionalLightIsNormalised) {
    OpenWindowed();
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The zero vector has no length to divide by
    // and must stay zero, since dividing would give NaN.
    const struct {
        float dx, dy, dz;
        float x, y, z;
    } cases[] = {
        {0, 2, 0, 0, 1, 0},
        {0, 0, 0, 0, 0, 0},
        {3, 0, 4, 0.6f, 0, 0.8f},
    };
    for (const auto& c : cases) {
        // SetDirectionalLight takes no range, so a marker value shows that the slot's old one
        // survives.
        engine->lights[2].range = 77.0f;
        engine->SetDirectionalLight(2, c.dx, c.dy, c.dz, 1, 0.5f, 0);
        const LightRecord& slot = engine->lights[2];
        // For a directional light the slot's position field holds the unit direction.
        EXPECT_NEAR(slot.position.x, c.x, 1e-6);
        EXPECT_NEAR(slot.position.y, c.y, 1e-6);
        EXPECT_NEAR(slot.position.z, c.z, 1e-6);
        EXPECT_EQ(slot.directional, 1);
        EXPECT_EQ(slot.attenuation, 0.0f);
        EXPECT_EQ(slot.range, 77.0f);  // left alone
        const D3DLIGHT9* light = Device()->Light(2);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->Type, D3DLIGHT_DIRECTIONAL);
        EXPECT_NEAR(light->Direction.z, c.z, 1e-6);
        EXPECT_EQ(light->Diffuse.g, 0.5f);
        EXPECT_FALSE(std::isnan(light->Direction.x));
    }
}

TEST_F(EngineLights, DisableThenEnableBringsTheSameLightBack) {
    OpenWindowed();
    engine->SetPointLight(3, 4, 5, 6, 0.2f, 0.4f, 0.6f, 0.0f, 250.0f);
    engine->EnableLight(3);
    engine->lights[3].diffuse[0] = 0.9f;  // a renderer's temporary change
    // Switching off also undoes the change above: the colour returns to 0.2 in the slot and on the
    // device, so a temporary colour does not outlast the light being on.
    engine->DisableLight(3);
    EXPECT_FALSE(Device()->LightEnabled(3));
    EXPECT_EQ(engine->lights[3].enabled, 0);
    EXPECT_EQ(engine->lights[3].diffuse[0], 0.2f);  // the colour as last set
    EXPECT_EQ(Device()->Light(3)->Diffuse.r, 0.2f);
    // EnableLight takes just the slot number, so the position and range checked below must have
    // survived while the light was off.
    engine->EnableLight(3);
    EXPECT_TRUE(Device()->LightEnabled(3));
    EXPECT_EQ(engine->lights[3].enabled, 1);
    EXPECT_EQ(Device()->Light(3)->Position.y, 5.0f);
    EXPECT_EQ(Device()->Light(3)->Range, 250.0f);
}

TEST_F(EngineLights, SlotsOutsideTheTableAreIgnored) {
    OpenWindowed();
    // Indices past the end and below zero are both tried, since either would reach outside the
    // lights array. The empty log shows that the calls return before they get to the device.
    engine->SetPointLight(1024, 0, 0, 0, 1, 1, 1, 0, 1);
    engine->SetDirectionalLight(-1, 0, 1, 0, 1, 1, 1);
    engine->EnableLight(5000);
    engine->DisableLight(-3);
    EXPECT_EQ(rec.log.calls.size(), 0u);
}

using EngineTransforms = EngineRecordingTest;

// Gives sixteen different values, starting -0.5, 0.5, 0.75, -2, so a swapped or transposed element
// shows up. They are multiples of a quarter and exact in a float, which allows comparison without
// a tolerance.
Matrix Numbered() {
    Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1) * (i % 3 == 0 ? -0.5f : 0.25f);
    m.m[7] = 0.0f;
    return m;
}

// Compares bytes, because == on floats treats -0.0 and 0.0 as equal. It relies on both matrices
// being sixteen floats in the same order.
bool SameBits(const D3DMATRIX& device, const Matrix& m) { return std::memcmp(&device, m.m, sizeof m.m) == 0; }

TEST_F(EngineTransforms, WorldAndProjectionReachTheDeviceBitForBit) {
    OpenWindowed();
    Matrix m = Numbered();
    m.m[3] = -0.0f;
    engine->SetWorldMatrix(m);
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_WORLD), m));
    EXPECT_EQ(std::memcmp(engine->worldMatrix.m, m.m, sizeof m.m), 0);
    engine->SetProjectionMatrix(m);
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_PROJECTION), m));
    EXPECT_EQ(std::memcmp(engine->projectionMatrix.m, m.m, sizeof m.m), 0);
}

TEST_F(EngineTransforms, ViewReachesTheDeviceWithItsSecondColumnNegated) {
    OpenWindowed();
    engine->SetViewMatrix(Matrix());
    const D3DMATRIX identityView = Device()->Transform(D3DTS_VIEW);
    EXPECT_EQ(identityView._22, -1.0f);
    EXPECT_EQ(identityView._11, 1.0f);
    EXPECT_EQ(identityView._33, 1.0f);
    EXPECT_EQ(identityView._44, 1.0f);

    const Matrix m = Numbered();
    engine->SetViewMatrix(m);
    const D3DMATRIX view = Device()->Transform(D3DTS_VIEW);
    const float* d = &view._11;
    for (int i = 0; i < 16; ++i) {
        // In row order the second column is elements 1, 5, 9 and 13. With Direct3D's row vectors
        // this column produces the view-space y, so negating it turns y over.
        const bool secondColumn = i % 4 == 1;
        EXPECT_EQ(d[i], secondColumn ? -m.m[i] : m.m[i]) << i;
    }
    // The engine keeps the caller's matrix without the sign change, so viewMatrix and the device's
    // view transform are not interchangeable.
    EXPECT_EQ(std::memcmp(engine->viewMatrix.m, m.m, sizeof m.m), 0);

    // Negating twice gives the matrix back; a zero changes sign.
    Matrix flipped = m;
    for (int i : {1, 5, 9, 13}) flipped.m[i] = -flipped.m[i];
    engine->SetViewMatrix(flipped);
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_VIEW), m));
    Matrix zero;
    zero.m[1] = 0.0f;
    engine->SetViewMatrix(zero);
    // -0.0 equals 0.0, so the sign bit is the one thing that shows the negation.
    EXPECT_TRUE(std::signbit(Device()->Transform(D3DTS_VIEW)._12));
}

TEST_F(EngineTransforms, ProjectionSetUpResetsWorldAndView) {
    OpenWindowed();
    engine->SetWorldMatrix(Numbered());
    engine->SetViewMatrix(Numbered());
    engine->focal = 1024.0f;
    engine->SetupProjection();
    const Matrix identity;
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_WORLD), identity));
    // A plain identity, with +1 in _22, unlike SetViewMatrix(Matrix()), which gives -1 there. A
    // camera's view therefore has to be set after SetupProjection.
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_VIEW), identity));
    EXPECT_TRUE(SameBits(Device()->Transform(D3DTS_PROJECTION), engine->projectionMatrix));
    // The vertical scale is 2 * focal / height, here 2 * 1024 / 768, about 2.667.
    EXPECT_NEAR(Device()->Transform(D3DTS_PROJECTION)._22, 2048.0 / 768.0, 1e-5);
    // The engine's own kept matrices are not touched.
    EXPECT_EQ(std::memcmp(engine->worldMatrix.m, Numbered().m, sizeof identity.m), 0);
}

// The pick ray from the device's transforms: at depth 1 in view space, back
// to the world through the inverse view.
TEST_F(EngineTransforms, PickRayFromTheDeviceTransforms) {
    OpenWindowed(800, 600);
    engine->focal = 800.0f;
    engine->SetupProjection();  // view identity
    const D3DMATRIX p = Device()->Transform(D3DTS_PROJECTION);
    Vector3 out;
    engine->ScreenToWorldRay(&out, 400, 300);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    engine->ScreenToWorldRay(&out, 0, 0);
    // Pixel (0, 0) is the corner (-1, +1) of the device's clip space; dividing by the projection's
    // scales gives the view-space point at depth 1.
    EXPECT_FLOAT_EQ(out.x, -1.0f / p._11);
    EXPECT_FLOAT_EQ(out.y, 1.0f / p._22);
    EXPECT_FLOAT_EQ(out.z, 1.0f);

    // A camera at (2, 3, 4): the centre pixel lies one unit along its axis.
    Matrix view;
    view.Translate(-2, -3, -4);
    engine->SetViewMatrix(view);
    engine->ScreenToWorldRay(&out, 400, 300);
    EXPECT_NEAR(out.x, 2.0f, 1e-5);
    EXPECT_NEAR(out.y, 3.0f, 1e-5);  // the y flip leaves the axis alone
    EXPECT_NEAR(out.z, 5.0f, 1e-5);
    // Lower on the screen is the caller's view-space +y.
    Vector3 lower;
    // With the plain identity view the top of the screen had positive y. SetViewMatrix negates the
    // y column, so here 200 pixels below the centre gives a larger y.
    engine->ScreenToWorldRay(&lower, 400, 500);
    EXPECT_GT(lower.y, out.y);
}

TEST_F(EngineTransforms, PickRayThroughASingularViewStaysFinite) {
    OpenWindowed(800, 600);
    engine->SetupProjection();
    Matrix singular;
    // An all-zero matrix has no inverse, so the way back to world space cannot be computed from
    // it.
    for (float& e : singular.m) e = 0.0f;
    engine->SetViewMatrix(singular);
    Vector3 out{9, 9, 9};
    engine->ScreenToWorldRay(&out, 100, 100);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
    EXPECT_FLOAT_EQ(out.z, 1.0f);  // the identity stands in
}

TEST_F(EngineTransforms, PickRayWithoutADeviceIsTheOrigin) {
    Vector3 out{1, 2, 3};
    engine->ScreenToWorldRay(&out, 10, 10);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    // A null output pointer has to be accepted; there is nothing to check afterwards except that
    // the call returns.
    engine->ScreenToWorldRay(nullptr, 10, 10);
}

}  // namespace
