// What the suites that draw the built-in effects for real share: positions
// in clip space, uniform textures, screen-filling quads (plain, or grouped
// with the textures a lightmap bump names), the shadow-volume box's faces,
// the pass that darkens where the stencil count is not zero, and a check of
// read-back pixels within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineGlHarness.h"
#include "TextureContainer.h"
#include "VertexBuffer.h"

// A 2x2 texture of one colour made in `container`.
inline TextureId UniformIn(TextureContainer* container, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t pixels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    return container->CreateTexture(2, 2, pixels, 2, 2, 1);
}

// The twelve triangles of a closed box whose corner i is at x (i & 1),
// y (i & 2), z (i & 4) high or low, faces wound outwards.
inline void SetBoxTriangles(VertexBuffer& buffer) {
    const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    buffer.LockIndices();
    for (int f = 0; f < 12; ++f) buffer.SetTriangle(f, faces[f][0], faces[f][1], faces[f][2]);
    buffer.UnlockIndices();
}

class BuiltinEffectGlRig : public EngineGlTest {
protected:
    // Each channel of a checked pixel may be off by `tolerance` unless a check
    // says otherwise.
    explicit BuiltinEffectGlRig(int tolerance) : colourTolerance_(tolerance) {}

    void ReleaseBuffers() {
        for (VertexBuffer* buffer : {&quad, &floor, &volume}) buffer->Release();
    }

    // Positions are then given in clip space.
    void UseClipSpace() {
        D3DMATRIX identity = {};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        for (D3DTRANSFORMSTATETYPE which : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            engine.device->SetTransform(which, &identity);
    }

    TextureId Uniform(uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t pixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
        return engine.CreateTexture(2, pixels, 2, 0);
    }

    // A screen-filling quad at depth z in layout `flags`, white where the
    // layout has colours, its normal towards the viewer where it has normals.
    void BuildQuad(VertexBuffer& buffer, uint32_t flags, float z, float half = 1.0f) {
        buffer.flags = flags;
        buffer.CreateWithFrames(4, 6, 0);
        const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
        buffer.LockVertices();
        for (int i = 0; i < 4; ++i) {
            buffer.SetPosition(i, corners[i][0], corners[i][1], z);
            buffer.SetColorAlpha(i, 1.0f, 1.0f, 1.0f, 1.0f);
            if (VertexFvf(buffer.format) & D3DFVF_NORMAL) {
                const float normal[3] = {0.0f, 0.0f, -1.0f};
                buffer.WriteVertexBytes(i, 12, normal, sizeof normal);
            }
        }
        buffer.UnlockVertices();
        buffer.LockIndices();
        buffer.SetTriangle(0, 0, 1, 2);
        buffer.SetTriangle(1, 0, 2, 3);
        buffer.UnlockIndices();
    }

    // Every vertex of `buffer` coloured (r, g, b), opaque.
    static void SetVertexColours(VertexBuffer& buffer, float r, float g, float b) {
        buffer.LockVertices();
        for (int i = 0; i < buffer.vertexCapacity; ++i) buffer.SetColorAlpha(i, r, g, b, 1.0f);
        buffer.UnlockVertices();
    }

    // `quad` rebuilt as a screen-filling grouped quad of layout 7 or 9 whose
    // one group names a texture ("lightmap" of the effects) of `texture`, its
    // bump map, a lightmap ("tex") and a normal map of light directions
    // ("vectors"); the texture's id is kept in groupTexture.
    void BuildGroupedQuad(uint32_t flags, RgbPixel texture, RgbPixel bump, RgbPixel lightmap, RgbPixel vectors) {
        engine.textures->FreeGroup();
        engine.lightmaps->FreeGroup();
        const TextureId t = UniformIn(engine.textures, uint8_t(texture.r), uint8_t(texture.g), uint8_t(texture.b), 0);
        const TextureId b = UniformIn(engine.textures, uint8_t(bump.r), uint8_t(bump.g), uint8_t(bump.b), 255);
        ASSERT_EQ(b, t + engine.textureIdBase);
        const int l = UniformIn(engine.lightmaps, uint8_t(lightmap.r), uint8_t(lightmap.g), uint8_t(lightmap.b), 255);
        const int v = UniformIn(engine.lightmaps, uint8_t(vectors.r), uint8_t(vectors.g), uint8_t(vectors.b), 255);
        quad.Release();
        BuildQuad(quad, flags, 0.5f);
        FaceGroup* group = new FaceGroup();
        group->endIndex = 6;
        group->texture = int16_t(t);
        group->lightmap = int16_t(l);
        group->lightmap2 = int16_t(v);
        quad.groups.head = quad.groups.tail = group;
        quad.grouped = 1;
        groupTexture = t;
    }

    void Draw(VertexBuffer& buffer) {
        engine.currentVertexBuffer = &buffer;
        engine.DrawVertexBuffer();
    }

    void StartFrame() {
        ASSERT_TRUE(engine.BeginFrame());
        engine.Clear();
        engine.SetState(EngineState::Blend, StateValue::Off);
        engine.SetState(EngineState::Lighting, StateValue::Off);
        engine.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // A frame that draws `quad` with two textures combined by the stage
    // operations.
    void StartFrameWithTwoTextures(TextureId first, TextureId second, int stage0, int stage1) {
        StartFrame();
        engine.BindTexture(first);
        engine.BindTextureStage1(second);
        engine.stage0ColourOp = stage0;
        engine.stage1ColourOp = stage1;
        Draw(quad);
    }

    // A frame that draws `floor` and then `volume` in the shadow-volume effects
    // of family "F", counting into the stencil buffer.
    void StartFrameWithVolume(int family) {
        *engine.VarSlot("F") = family;
        *engine.VarSlot("H") = 0;
        StartFrame();
        engine.SetState(EngineState::Depth, StateValue::On);
        engine.SetState(EngineState::TextureBlend, StateValue::Off);
        Draw(floor);
        Draw(volume);
    }

    // Darkens the whole screen where the stencil count is not zero.
    void DarkenWhereTheCountIsNotZero() {
        engine.SetState(EngineState::RenderTarget, RenderTargetValue::StencilTestPass);
        engine.SetState(EngineState::Stencil, StencilValue::NotEqualZero);
        engine.device->SetRenderState(D3DRS_ZENABLE, FALSE);
        engine.SetState(EngineState::Blend, StateValue::Off);
        engine.SetState(EngineState::TextureBlend, StateValue::Off);
        engine.DrawSprite(0, 0, float(kWidth), float(kHeight), 0, 0, 1, 1, 0, 0, 0);
        engine.SetState(EngineState::RenderTarget, RenderTargetValue::PlainPass);
    }

    void ExpectColour(const std::vector<RgbPixel>& pixels, int x, int y, RgbPixel expected) const {
        ExpectColour(pixels, x, y, expected, colourTolerance_);
    }
    static void ExpectColour(const std::vector<RgbPixel>& pixels, int x, int y, RgbPixel expected, int tolerance) {
        const RgbPixel got = pixels[y * kWidth + x];
        EXPECT_NEAR(got.r, expected.r, tolerance) << x << ", " << y;
        EXPECT_NEAR(got.g, expected.g, tolerance) << x << ", " << y;
        EXPECT_NEAR(got.b, expected.b, tolerance) << x << ", " << y;
    }

    VertexBuffer quad;
    VertexBuffer floor;
    VertexBuffer volume;
    TextureId groupTexture = -1;

private:
    const int colourTolerance_;
};
