// The mesh renderer's built-in effect paths on the recording device, with
// stand-in effects made from the engine's own effect texts: two-texture and
// environment-mapped buffers, shadow volumes, and the bump and displacement
// groups, with the technique choices, the parameters handed over, and what
// happens when an effect cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectTestRig.h"

namespace {

class BuiltinEffectDrawTest : public EffectEngineTest {
protected:
    void SetUp() override {
        EffectEngineTest::SetUp();
        saved_[0] = EngineCaps::multiTexture;
        saved_[1] = EngineCaps::dot3;
        saved_[2] = EngineCaps::pixelShader14;
        EngineCaps::multiTexture = 1;
        EngineCaps::dot3 = 1;
        EngineCaps::pixelShader14 = 1;
    }
    void TearDown() override {
        EngineCaps::multiTexture = saved_[0];
        EngineCaps::dot3 = saved_[1];
        EngineCaps::pixelShader14 = saved_[2];
        EffectEngineTest::TearDown();
    }
    // Most tests never create the companion, so Release also has to cope with a buffer that was
    // not built.
    void ReleaseTestBuffers() override {
        buffer.Release();
        companion.Release();
    }

    // Releasing first lets one test build several layouts in turn. Four vertices and six indices
    // make two triangles, which is why an ungrouped draw is logged with 4 vertices and 2
    // primitives. Groups have to be added after this call, because it starts the buffer afresh.
    void Build(uint32_t flags) {
        buffer.Release();
        buffer.flags = flags;
        buffer.CreateWithFrames(4, 6, (flags & kVbMorph) ? 1 : 0);
        engine.currentVertexBuffer = &buffer;
    }

    // The end index is exclusive: (0, 3) and (3, 6) split the buffer's six indices into one
    // triangle each.
    void AddGroup(int first, int end, int16_t passClass) {
        FaceGroup* group = new FaceGroup();
        group->firstIndex = first;
        group->endIndex = end;
        group->endVertex = 4;
        group->passClass = passClass;
        // Appending at the tail keeps the groups in the order they were added. Tests that read a
        // parameter after the draw depend on this, since the last group drawn leaves the last
        // value.
        if (buffer.groups.tail) {
            buffer.groups.tail->next = group;
        } else {
            buffer.groups.head = group;
        }
        buffer.groups.tail = group;
        buffer.grouped = 1;
    }

    // The matrix goes straight to the device, so these tests also cover the engine reading its
    // transforms back from there. The cast relies on Matrix::m having the same sixteen-float
    // layout as D3DMATRIX.
    void SetTransform(D3DTRANSFORMSTATETYPE which, const Matrix& m) {
        device->SetTransform(which, reinterpret_cast<const D3DMATRIX*>(m.m));
    }

    VertexBuffer buffer;
    VertexBuffer companion;
    unsigned char saved_[3] = {};
};

void ExpectVector(const D3DXVECTOR4& v, float x, float y, float z, float w, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

}  // namespace

TEST_F(BuiltinEffectDrawTest, TwoTextureEffectsAreMadeOnceAndPickedByTheStageOperations) {
    invalid = {"T0"};  // the device takes only the two-pass technique
    const TextureId a = MakeTexture();
    const TextureId b = MakeTexture();
    engine.BindTexture(a);
    engine.BindTextureStage1(b);
    const int unlistedBlend = 7;  // a code TextureBlend does not list: no stage changes
    engine.SetState(EngineState::TextureBlend, unlistedBlend);
    // The two operations are written after the blend state, so that nothing the state does to the
    // stages can replace them before the draw.
    engine.stage0ColourOp = D3DTOP_ADD;
    engine.stage1ColourOp = D3DTOP_MODULATE;
    Build(0x201);  // layout 6
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();

    // One draw makes all four variants although it uses just one of them. With T0 refused, each
    // variant settles on T1.
    ASSERT_EQ(made.size(), 4u);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(texts[slot], builtin_effects::TwoTexture(slot)) << slot;
        EXPECT_EQ(Made(slot)->CurrentTechnique(), "T1");
    }
    LoggedEffect* chosen = Made(2);  // add / modulate
    EXPECT_EQ(chosen->textures["tex1"], engine.textures->Lookup(a)->texture);
    EXPECT_EQ(chosen->textures["tex2"], engine.textures->Lookup(b)->texture);
    // Layout 6 uses the two coordinate sets crossed over, set 1 for the first texture and set 0
    // for the second. Layout 4, further down, uses them straight.
    EXPECT_EQ(chosen->ints["coord0"], 1);
    EXPECT_EQ(chosen->ints["coord1"], 0);
    // Two passes over the whole list, the stencil replaced on the last.
    EXPECT_TRUE(rec.log.InOrder({"effect3.Begin()", RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP),
                                 "effect3.BeginPass(0)", "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)",
                                 RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), "effect3.BeginPass(1)",
                                 "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)", "effect3.End()"},
                                mark))
        << rec.log.Dump(mark);
    // The stage textures were handed back after the draw.
    EXPECT_EQ(dynamic_cast<RecordingObjectBase*>(engine.textures->Lookup(a)->texture)->References(), 1u);

    // Layout 4 under modulate / modulate: the first effect, sets 0 and 1.
    engine.stage0ColourOp = engine.stage1ColourOp = D3DTOP_MODULATE;
    Build(0x41);
    engine.DrawVertexBuffer();
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(Made(0)->ints["coord0"], 0);
    EXPECT_EQ(Made(0)->ints["coord1"], 1);
    // The mark dates from before the first draw, so this counts both draws: one search for each
    // effect at creation, and none when the second draw picks a different effect.
    EXPECT_EQ(rec.log.CountMethod("FindNextValidTechnique", mark), 4u);
}

TEST_F(BuiltinEffectDrawTest, AnEffectThatCannotBeMadeEndsTheDrawAndIsTriedAgain) {
    Build(0x41);
    const struct {
        // Creation results are used up in order, so the second case lets two effects succeed
        // before the third fails. An empty list lets creation succeed, which leaves the third case
        // to fail on its techniques alone.
        std::vector<HRESULT> results;
        std::set<std::string> invalid;
    } cases[] = {
        {{E_FAIL}, {}},                  // the first cannot be made
        {{D3D_OK, D3D_OK, E_FAIL}, {}},  // the third cannot
        {{}, {"T0", "T1"}},              // no technique runs here
    };
    for (const auto& c : cases) {
        results = c.results;
        invalid = c.invalid;
        // A marker for the check below: a draw that runs to its end sets this stage to
        // D3DTOP_DISABLE, so finding D3DTOP_MODULATE afterwards shows that the draw returned
        // early.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
        // No end-of-draw resets after a failed creation.
        EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    }
    // The last case left results empty, so clearing the refused techniques is enough for the next
    // draw to succeed.
    invalid.clear();
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
    // All four slots must be filled, including those whose creation was cut short when an earlier
    // one failed.
    for (int slot = 0; slot < 4; ++slot) EXPECT_NE(engine.effects[slot], nullptr);
}

TEST_F(BuiltinEffectDrawTest, EnvironmentEffectWithTwoLightsAndNoneEnabled) {
    Build(0x8d | kVbEnvironmentMap);
    engine.SetAmbient(0.25f, 0.5f, 0.75f);
    const TextureId environment = MakeTexture();
    const TextureId base = MakeTexture();
    engine.BindTexture(environment);
    engine.BindTextureStage1(base);
    Matrix view;
    view.Translate(1.0f, 2.0f, 3.0f);
    SetTransform(D3DTS_VIEW, view);
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    // Both variants are made on the first draw, the one-light effect first. Made(1), used below,
    // is therefore the two-light effect.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(texts[0], builtin_effects::EnvironmentMap(1));
    EXPECT_EQ(texts[1], builtin_effects::EnvironmentMap(2));
    EXPECT_TRUE(engine.envMapEffectsCreated);
    LoggedEffect* effect = Made(1);
    // With no light enabled both directions are zero vectors, yet w is still 1, so only the
    // ambient term can light the buffer.
    ExpectVector(effect->vectors["vecLight"], 0, 0, 0, 1, "vecLight");
    ExpectVector(effect->vectors["vecLight2"], 0, 0, 0, 1, "vecLight2");
    ExpectVector(effect->vectors["ambient"], 0.25f, 0.5f, 0.75f, 0, "ambient");
    // The camera sits where the inverse of the view puts it.
    ExpectVector(effect->vectors["posCamera"], -1, -2, -3, 0, "posCamera");
    EXPECT_EQ(effect->textures["texEnvMap"], engine.textures->Lookup(environment)->texture);
    EXPECT_EQ(effect->textures["texMap"], engine.textures->Lookup(base)->texture);
    EXPECT_EQ(Recorded()->State().fvf, 0x112u);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);  // T0: one pass
    // The one-light effect was made but not used, so it must not have received any parameters.
    EXPECT_EQ(Made(0)->vectors.count("vecLight"), 0u);
}

TEST_F(BuiltinEffectDrawTest, EnvironmentEffectLightsFromTheNearestLightsOrTheBuffersPoint) {
    Build(0x8d | kVbEnvironmentMap);
    Matrix world;
    world.Translate(10.0f, 0.0f, 0.0f);
    SetTransform(D3DTS_WORLD, world);
    // Directions run from the light to the buffer's world origin at (10, 0, 0) and are normalised.
    // Light 3 is 5 away, giving (0, -5, 0) / 5 = (0, -1, 0). Light 7 is 20 away, giving (0, 0, 20)
    // / 20 = (0, 0, 1). The nearer one comes first.
    engine.lights[3].position = {10.0f, 5.0f, 0.0f};
    engine.lights[3].enabled = 1;
    engine.lights[7].position = {10.0f, 0.0f, -20.0f};
    engine.lights[7].enabled = 1;
    engine.DrawVertexBuffer();
    LoggedEffect* two = Made(1);
    ExpectVector(two->vectors["vecLight"], 0, -1, 0, 1, "nearest light");
    ExpectVector(two->vectors["vecLight2"], 0, 0, 1, 1, "second light");

    // "K" = 0 through its render-state id: the one-light effect, lit from the
    // buffer's light point.
    engine.SetState(EngineState::VariableK, VariableKValue::Off);
    // Only the value 1 selects two lights, and the first draw shows that this is the default.
    ASSERT_NE(engine.GetVar("K"), 1);
    buffer.envLightPoint = {10.0f, 0.0f, 4.0f};
    engine.DrawVertexBuffer();
    LoggedEffect* one = Made(0);
    ExpectVector(one->vectors["vecLight"], 0, 0, -1, 1, "light point");
    // The buffer stores the opposite direction to the one handed over: from the origin towards the
    // light point at z = 4, so +1 here against -1 in vecLight.
    EXPECT_NEAR(buffer.envLightDirection.z, 1.0f, 1e-6f);
    EXPECT_EQ(one->CurrentTechnique(), "T0");
}

TEST_F(BuiltinEffectDrawTest, ShadowVolumesAreMadeTogetherAndCountWithoutTouchingStencilPass) {
    Build(0x8d | kVbShadowVolume);
    buffer.shadowLight = 2;
    buffer.extrusionLength = 50.0f;
    engine.lights[2].position = {0.0f, 10.0f, 0.0f};
    // The companion has the same vertex flags as the volume but without kVbShadowVolume. It
    // supplies the geometry for the second effect of a family.
    companion.flags = 0x8d;
    companion.CreateWithFrames(4, 6, 0);
    buffer.companion = &companion;
    *engine.VarSlot("H") = 0;

    const struct {
        int family;
        const char* volume;
        const char* caps;  // null: the companion is not drawn
    } cases[] = {{0, "effect1", "effect2"}, {2, "effect5", nullptr}, {1, "effect7", "effect8"}};
    // The buffer is not rebuilt between families, and the first draw makes the effects for all of
    // them. That is why the effect numbers in the table stay valid through the loop.
    for (const auto& c : cases) {
        *engine.VarSlot("F") = c.family;
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        // Expected draws are passes times buffers: family 0 gives 1 * 2 = 2, family 2 gives 1 * 1
        // = 1 because it leaves the companion out, and family 1 gives 2 * 2 = 4.
        const size_t draws = rec.log.CountMethod("DrawIndexedPrimitive", mark);
        // Depth-pass effects run their one-pass two-sided technique, the
        // depth-fail ones their two passes.
        const size_t perDraw = c.family == 1 ? 2 : 1;
        EXPECT_EQ(draws, perDraw * (c.caps ? 2 : 1)) << c.family;
        EXPECT_EQ(rec.log.Count(std::string(c.volume) + ".Begin()", mark), 1u) << c.family;
        if (c.caps) {
            EXPECT_EQ(rec.log.Count(std::string(c.caps) + ".Begin()", mark), 1u) << c.family;
        }
        // Matching on the start of the call catches any operation. The two-texture path sets this
        // state for each pass, but here it would overwrite the operation the effect uses for
        // counting.
        EXPECT_EQ(rec.log.CountStartingWith("SetRenderState(D3DRS_STENCILPASS", mark), 0u);
    }
    // Made once, in their order, from their texts.
    ASSERT_EQ(made.size(), 10u);
    // Creation order is not slot order: 11 and 12 come before 9 and 10. Slot 9 is thus the fifth
    // effect made, which is why family 2 is logged as "effect5".
    const int order[] = {7, 8, 11, 12, 9, 10, 13, 14, 15, 16};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(texts[i], builtin_effects::ShadowVolume(order[i])) << order[i];
    ExpectVector(Made(0)->vectors["Light"], 0, 10, 0, 0, "Light");
    ExpectVector(Made(0)->vectors["Len"], 50, 50, 50, 0, "Len");
}

// The matrix works in world space, so its result can be compared directly with the light's world
// position and with the plane's world z.
TEST_F(BuiltinEffectDrawTest, NearPlaneProjectionPutsPointsOnThePlaneAlongTheLightRays) {
    Build(0x8d | kVbShadowVolume);
    buffer.shadowLight = 0;
    engine.lights[0].position = {3.0f, 4.0f, 20.0f};
    engine.nearPlane = 1.0f;
    Matrix view;
    view.Translate(0.0f, 0.0f, 2.0f);
    SetTransform(D3DTS_VIEW, view);
    *engine.VarSlot("F") = 0;
    engine.DrawVertexBuffer();
    LoggedEffect* effect = Made(0);
    const D3DXMATRIX& p = effect->matrices["matProjNearPlane"];
    ExpectVector(effect->vectors["ZNear"], 1.005f, 1.005f, 1.005f, 1.005f, "ZNear");
    // The camera at z = -2 looks along +z: the plane is z = -2 + 1.005.
    const float planeZ = -2.0f + 1.005f;
    const float light[3] = {3.0f, 4.0f, 20.0f};
    // From the light at z = 20, the first and third points lie in front of the plane and the
    // second lies beyond it. For (0, 0, 5), t = (-0.995 - 20) / (5 - 20), about 1.4, which puts
    // the projected point near (-1.2, -1.6, -0.995).
    const float points[][3] = {{0, 0, 5}, {1, -2, -7}, {-4, 3, 0.5f}};
    for (const auto& x : points) {
        float y[4];
        // Row-vector product with an input w of 1, so the fourth row of the matrix is the
        // translation. The divide by y[3] below is what makes the projection central.
        for (int j = 0; j < 4; ++j) y[j] = x[0] * p(0, j) + x[1] * p(1, j) + x[2] * p(2, j) + p(3, j);
        ASSERT_NE(y[3], 0.0f);
        const float q[3] = {y[0] / y[3], y[1] / y[3], y[2] / y[3]};
        EXPECT_NEAR(q[2], planeZ, 1e-3f);
        // q lies on the line from the light through x.
        const float t = (q[2] - light[2]) / (x[2] - light[2]);
        EXPECT_NEAR(q[0], light[0] + t * (x[0] - light[0]), 1e-3f);
        EXPECT_NEAR(q[1], light[1] + t * (x[1] - light[1]), 1e-3f);
    }
}

TEST_F(BuiltinEffectDrawTest, VolumeBehindTheNearPlaneIsSkippedUnlessTheTestIsOff) {
    Build(0x8d | kVbShadowVolume);
    buffer.shadowLight = 0;
    engine.lights[0].position = {0.0f, 0.0f, -1.0f};  // just behind the camera
    Matrix world;
    world.Translate(0.0f, 0.0f, -30.0f);  // far behind it
    SetTransform(D3DTS_WORLD, world);
    *engine.VarSlot("F") = 0;
    for (int h : {1, 0}) {
        *engine.VarSlot("H") = h;
        // Set again for each value of "H", because the pass that draws resets the stage. A skipped
        // volume returns before that reset and leaves the marker in place.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), h ? 0u : 1u) << h;
        EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(h ? D3DTOP_MODULATE : D3DTOP_DISABLE)) << h;
    }
    // A volume that names no light draws nothing, and the stages are reset.
    buffer.shadowLight = -1;
    // "H" is still 0 from the loop, so the near-plane test cannot be the reason that nothing is
    // drawn here.
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
}

TEST_F(BuiltinEffectDrawTest, BumpGroupsChooseTheirTechniqueByTheDevice) {
    // With "a" at 0 the best capability wins: pixel shaders give T0, then dot3 T1, then
    // multitexture T2, and T3 needs none of them. A non-zero "a" overrides that order: 1 gives T2
    // on a fully capable device, and 2 without multitexture gives T3.
    const struct {
        unsigned char ps14, dot3, multi;
        int a;
        const char* technique;
    } cases[] = {{1, 1, 1, 0, "T0"}, {0, 1, 1, 0, "T1"}, {0, 0, 1, 0, "T2"},
                 {0, 0, 0, 0, "T3"}, {1, 1, 1, 1, "T2"}, {1, 1, 0, 2, "T3"}};
    for (const auto& c : cases) {
        EngineCaps::pixelShader14 = c.ps14;
        EngineCaps::dot3 = c.dot3;
        EngineCaps::multiTexture = c.multi;
        *engine.VarSlot("a") = c.a;
        // The technique is chosen when no lightmap effect is current. Without this reset the
        // choice from the previous row would stand.
        engine.currentEffects[kCurrentLightmapEffect] = nullptr;
        Build(0x687);  // layout 7
        AddGroup(0, 3, 0);
        AddGroup(3, 6, 1);
        engine.DrawVertexBuffer();
        // "b" reads 0 by default: the effect without vertex shaders.
        ASSERT_EQ(engine.currentEffects[kCurrentLightmapEffect], engine.effects[kLightmapBumpEffect]);
        EXPECT_EQ(Logged(engine.effects[kLightmapBumpEffect])->CurrentTechnique(), c.technique) << c.technique;
    }
    // Six draws still make just two effects, the one with vertex shaders first, although only the
    // other is used.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(texts[0], builtin_effects::LightmapBump(true));
    EXPECT_EQ(texts[1], builtin_effects::LightmapBump(false));
    // The class-1 group is drawn transparent, the class-0 one not.
    EXPECT_EQ(Logged(engine.effects[kLightmapBumpEffect])->ints["transparent"], 1);
}

TEST_F(BuiltinEffectDrawTest, StencilCountingPassDrawsBumpGroupsBlackAndOpaque) {
    Build(0x687);
    // Class 1 would normally be drawn transparent, so the zero expected below comes from the
    // counting pass and not from the group.
    AddGroup(0, 3, 1);
    engine.SetState(EngineState::RenderTarget, RenderTargetValue::StencilCountPass);
    ASSERT_EQ(engine.GetVar("J"), 0x13);
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    LoggedEffect* effect = Logged(engine.effects[kLightmapBumpEffect]);
    EXPECT_EQ(effect->CurrentTechnique(), "T5");
    // T5 is used for this pass without making the effect current, so the pass does not count as
    // the choice for ordinary drawing.
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], nullptr);
    for (const char* name : {"tex", "lightmap", "vectors", "bump"}) {
        EXPECT_EQ(effect->textures[name], engine.blackTexture) << name;
    }
    EXPECT_EQ(effect->ints["transparent"], 0);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
    EXPECT_EQ(effect->vectors.count("vecLight1"), 0u);
}

namespace {

// A selector that returns 0 for a group keeps that group from being drawn.
TextureId NoGroups(unsigned short, unsigned short, unsigned short, unsigned short, unsigned short) { return 0; }

}  // namespace

TEST_F(BuiltinEffectDrawTest, FirstSelectorCanLeaveOutBumpGroups) {
    Build(0x687);
    AddGroup(0, 3, 0);
    engine.textureCallbacks[0] = NoGroups;
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    // Removed before the check, so the selector does not stay installed whatever the outcome.
    engine.textureCallbacks[0] = nullptr;
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
}

TEST_F(BuiltinEffectDrawTest, DisplacementGroupsTakeTheSelectedTechniqueAndTheLightFalloff) {
    Build(0x40409 | kVbDisplacement);  // layout 9
    AddGroup(0, 6, 1);
    // Lights 10, 11 and 12 get falloffs 0.5, 1.5 and 2.5 and x positions 0, 1 and 2, so each
    // parameter shows which light it came from. With the displacement flag set, the first two
    // falloffs are handed over as zero and only the third, 2.5, gets through.
    for (int i = 0; i < 3; ++i) {
        buffer.groupLights[i] = 10 + i;
        engine.lights[10 + i].position = {float(i), 1.0f, 2.0f};
        engine.lights[10 + i].effectValue = 0.5f + float(i);
    }
    *engine.VarSlot("c") = 2;  // names T1, which the device runs: T1 is kept
    size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(texts[0], builtin_effects::Displacement());
    LoggedEffect* effect = Made(0);
    EXPECT_EQ(engine.currentEffects[kCurrentHorizonEffect], engine.effects[kHorizonEffect]);
    EXPECT_EQ(effect->CurrentTechnique(), "T1");
    ExpectVector(effect->vectors["vecLight2"], 1, 1, 2, 0, "vecLight2");
    ExpectVector(effect->vectors["vecVar1"], 0, 0, 0, 0, "vecVar1");
    ExpectVector(effect->vectors["vecVar2"], 0, 0, 0, 0, "vecVar2");
    ExpectVector(effect->vectors["vecVar3"], 2.5f, 2.5f, 2.5f, 0, "vecVar3");
    EXPECT_EQ(effect->ints["transparent"], 0);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 2u);  // T1: bump and horizon passes

    // On a device that cannot run T1 the choice falls to the next valid one.
    invalid = {"T1"};
    // Clearing the current effect forces a new choice. The effect itself is kept, so the pointer
    // taken above is still good.
    engine.currentEffects[kCurrentHorizonEffect] = nullptr;
    mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(effect->CurrentTechnique(), "T2");
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);  // T2: one pass
    invalid.clear();

    // Without the flag the falloff of every light is handed over and the
    // alpha-blended group is transparent.
    buffer.flags &= ~kVbDisplacement;
    // The flag is cleared in place without a rebuild, so the group and its lights stay as they
    // were.
    engine.DrawVertexBuffer();
    ExpectVector(effect->vectors["vecVar1"], 0.5f, 0.5f, 0.5f, 0, "vecVar1");
    EXPECT_EQ(effect->ints["transparent"], 1);
}

TEST_F(BuiltinEffectDrawTest, DisplacementWithNoTechniqueForTheDeviceDrawsNothing) {
    Build(0x40409);
    AddGroup(0, 6, 0);
    invalid = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"};
    *engine.VarSlot("c") = 0;
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
    // The failed choice must not leave an effect current that has no technique to run.
    EXPECT_EQ(engine.currentEffects[kCurrentHorizonEffect], nullptr);
}

TEST_F(BuiltinEffectDrawTest, BumpTechniqueChoiceOnTheEngineEffects) {
    // Both lightmap effects and the horizon effect made by drawing once.
    Build(0x687);
    AddGroup(0, 3, 0);
    engine.DrawVertexBuffer();
    Build(0x40409);
    AddGroup(0, 3, 0);
    *engine.VarSlot("c") = 0;
    engine.DrawVertexBuffer();
    ASSERT_EQ(made.size(), 3u);

    // Defaults on a pixel-shader device: "T0" for both, the effect without
    // vertex shaders current, and the horizon effect's first valid technique.
    engine.SelectBumpTechniques();
    EXPECT_EQ(Logged(engine.effects[kLightmapBumpEffect])->CurrentTechnique(), "T0");
    EXPECT_EQ(Logged(engine.effects[kLightmapBumpEffectVs])->CurrentTechnique(), "T0");
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], engine.effects[kLightmapBumpEffect]);
    EXPECT_EQ(Logged(engine.effects[kHorizonEffect])->CurrentTechnique(), "T0");

    // "b" = 1 makes the effect with vertex shaders current; "a" = 1 gives T2.
    *engine.VarSlot("b") = 1;
    *engine.VarSlot("a") = 1;
    // No reset is needed before this call: unlike a draw, it chooses again even when an effect is
    // already current.
    engine.SelectBumpTechniques();
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], engine.effects[kLightmapBumpEffectVs]);
    EXPECT_EQ(Logged(engine.effects[kLightmapBumpEffectVs])->CurrentTechnique(), "T2");
}
