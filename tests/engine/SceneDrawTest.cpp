// Drawing scene models against the recording device: the render states a
// model's material asks for, the 3DS colours handed to the texture's
// lighting material, and the planar shadows of every model.
#include <gtest/gtest.h>

#include "RendererTestRig.h"
#include "Scene3DS.h"
#include "SceneTestFiles.h"

using scenefiles::Material;
using scenefiles::Object;

namespace {

// Draws three boxes from a small 3DS file written for each test and checks what reaches the
// recording device. SetUp writes the picture and the model file, loads them into the scene and
// builds the buffers, in that order. The boxes differ in material: one lit, one self-illuminated
// and two-sided, one naming a material the file lacks. The tests then draw and read back the
// device's states, bound texture and call log.
class SceneDrawTest : public RecordedEngine {
protected:
    void SetUp() override {
        RecordedEngine::SetUp();
        scenefiles::MakeModelFolder();
        ASSERT_TRUE(scenefiles::WritePicture("data/gfx/3d/drawgrey.bmp", 4, 4, 128, 128, 128));
        scenefiles::Scene s;
        Material lit{"LIT", "drawgrey.bmp"};
        lit.ambient[0] = 0.2f, lit.diffuse[1] = 0.6f, lit.transparency = 0.25f;
        Material glow{"GLOW", "drawgrey.bmp"};
        glow.selfIllum = true;
        glow.twoSided = true;
        s.materials = {lit, glow};
        s.objects.push_back(scenefiles::Box("Lit", 0, 0, 1, 2, "LIT"));
        s.objects.push_back(scenefiles::Box("Glow", 3, 0, 1, 2, "GLOW"));
        s.objects.push_back(scenefiles::Box("Bare", -3, 0, 1, 2, "NOSUCH"));
        ASSERT_TRUE(scenefiles::Write3ds("data/gfx/3d/drawstates.3ds", s));
        scene.engine = &engine;
        ASSERT_EQ(scene.Load("drawstates.3ds", kSceneModels), 1);
        scene.BuildBuffers();
        shadow().flags = 0x83;
        shadow().Create(20000, 20000);
    }
    // RecordedEngine::TearDown calls this before it releases the device and counts live objects.
    // The scene's own destructor would run only after that count. The shadow buffer is one of the
    // engine's basicBuffers, which TearDown releases itself.
    void ReleaseTestBuffers() override { scene.Clear(); }

    // Gives null for a name the scene lacks, so a test asserts the result before it reads the
    // model.
    SceneModel* Model(const std::string& name) {
        for (SceneModel* model : scene.models) {
            if (model->name == name) return model;
        }
        return nullptr;
    }
    VertexBuffer& shadow() { return engine.basicBuffers[1]; }
    // The state as it stands now, whichever draw set it; it may be left over from an earlier one.
    DWORD State(D3DRENDERSTATETYPE state) { return Recorded()->RenderState(state); }

    Scene3DS scene;
};

}  // namespace

TEST_F(SceneDrawTest, LitModelDrawsTexturedLitCulledWithItsColours) {
    SceneModel* lit = Model("Lit");
    ASSERT_NE(lit, nullptr);
    const size_t mark = rec.log.Mark();
    lit->Draw();
    EXPECT_EQ(lit->buffer.format, 5);
    EXPECT_EQ(State(D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(State(D3DRS_ZENABLE), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_EQ(Recorded()->BoundTexture(0), engine.textures->Lookup(lit->material->texture)->texture);
    EXPECT_EQ(engine.currentVertexBuffer, &lit->buffer);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
    // The renderer's material: the 3DS ambient and diffuse, transparency as alpha.
    const D3DMATERIAL9& material = Recorded()->Material();
    EXPECT_FLOAT_EQ(material.Ambient.r, 0.2f);
    // The file's transparency of 0.25 arrives unchanged as alpha, not as 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(material.Ambient.a, 0.25f);
    EXPECT_FLOAT_EQ(material.Diffuse.g, 0.6f);
    EXPECT_FLOAT_EQ(material.Diffuse.a, 0.25f);
    EXPECT_FLOAT_EQ(material.Specular.r, 1.0f);
    EXPECT_FLOAT_EQ(material.Power, 20.0f);

    // Depth mode 3: tested but not written.
    lit->material->depth = 3;
    lit->Draw();
    EXPECT_EQ(State(D3DRS_ZENABLE), DWORD(TRUE));
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
    // Depth mode 0 turns the depth test off. The write state needs no check, as Direct3D writes no
    // depth while ZENABLE is off.
    lit->material->depth = 0;
    lit->Draw();
    EXPECT_EQ(State(D3DRS_ZENABLE), DWORD(FALSE));
}

TEST_F(SceneDrawTest, SelfIlluminatedTwoSidedModelDrawsUnlitWithoutCulling) {
    SceneModel* glow = Model("Glow");
    ASSERT_NE(glow, nullptr);
    glow->Draw();
    EXPECT_EQ(glow->buffer.format, 1);
    EXPECT_EQ(State(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    // Unlit does not mean untextured: the picture is still bound.
    EXPECT_NE(Recorded()->BoundTexture(0), nullptr);
}

TEST_F(SceneDrawTest, ModelWithoutMaterialDrawsUntexturedAndUnlit) {
    SceneModel* bare = Model("Bare");
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->material, nullptr);
    // Lit leaves a texture bound and lighting on, so the checks below show that Bare's draw clears
    // both. The mark comes after it, which keeps Lit's draw out of the count.
    Model("Lit")->Draw();
    const size_t mark = rec.log.Mark();
    bare->Draw();
    EXPECT_EQ(bare->buffer.format, 0);
    EXPECT_EQ(Recorded()->BoundTexture(0), nullptr);
    EXPECT_EQ(State(D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
}

TEST_F(SceneDrawTest, ShadowsOfEveryModelFallOnTheTableWithDepthOff) {
    engine.lights[0].position.Set(0.0f, 10.0f, 0.0f);
    const size_t mark = rec.log.Mark();
    const Matrix identity;
    scene.DrawShadows(&identity);
    // One draw for each of Lit, Glow and Bare; having no material does not spare a model its
    // shadow.
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 3u);
    // Depth off for each shadow, on again after it.
    EXPECT_EQ(rec.log.Count(RenderStateCall(D3DRS_ZENABLE, FALSE), mark), 3u);
    EXPECT_EQ(State(D3DRS_ZENABLE), DWORD(TRUE));
    // Each box is 12 faces: seen from a light above, its bottom pair and
    // the sides turned away are kept. The last box drawn leaves its shadow.
    EXPECT_GT(shadow().indexCount, 0);
    // Each face kept adds three indices.
    EXPECT_EQ(shadow().indexCount % 3, 0);
}
