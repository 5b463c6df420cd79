// Grouped buffers on the recording device: which classes "d" draws and in
// what order, the blending of each class, the index and vertex ranges of
// the groups (and groups whose range leaves the buffer), the textures each
// format binds, the per-group material, and the buffer's own effect with
// its parameter bindings or the draw hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectTestRig.h"

namespace {

// A description with one technique of one pass.
const char* const kOnePass = "[VERTEXFORMAT]\n    XYZ NORMAL TEX0\n[DEFINES]\n    MATRIX WORLD;\n    TEXTURE tex;\n"
                             "[TECHNIQUE] any\n[PASS0]\n    [POSITION]\n        oPos=iPos*4WORLD;\n"
                             "    [RENDER_STATE]\n        Texture[0]     tex\n[END]\n";

struct GroupSpec {
    int first, end, minVertex, endVertex;
    int16_t texture, texture2, lightmap, passClass, tag;
};

class GroupedBufferTest : public EffectEngineTest {
protected:
    void ReleaseTestBuffers() override { buffer.Release(); }

    void Build(uint32_t flags, const std::vector<GroupSpec>& groups, int vertices = 8, int indices = 18) {
        buffer.Release();
        buffer.flags = flags;
        buffer.CreateWithFrames(vertices, indices, 0);
        buffer.grouped = 1;
        for (const GroupSpec& g : groups) {
            FaceGroup* group = new FaceGroup();
            group->firstIndex = g.first;
            group->endIndex = g.end;
            group->minVertex = g.minVertex;
            group->endVertex = g.endVertex;
            group->texture = g.texture;
            group->texture2 = g.texture2;
            group->lightmap = g.lightmap;
            group->passClass = g.passClass;
            group->tag = g.tag;
            if (buffer.groups.tail) {
                buffer.groups.tail->next = group;
            } else {
                buffer.groups.head = group;
            }
            buffer.groups.tail = group;
            buffer.groups.count += 1;
        }
        engine.currentVertexBuffer = &buffer;
    }

    static std::string Draw(int minVertex, int vertices, int first, int triangles) {
        return "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, " + std::to_string(minVertex) + ", " +
               std::to_string(vertices) + ", " + std::to_string(first) + ", " + std::to_string(triangles) + ")";
    }

    VertexBuffer buffer;
};

}  // namespace

TEST_F(GroupedBufferTest, VariableDChoosesTheClassesAndTheirOrder) {
    // Groups of classes 1, 0, 2, 0, one triangle each.
    const std::vector<GroupSpec> groups = {{0, 3, 0, 4, 0, 0, 0, 1, 0},
                                           {3, 6, 0, 4, 0, 0, 0, 0, 0},
                                           {6, 9, 0, 4, 0, 0, 0, 2, 0},
                                           {9, 12, 0, 4, 0, 0, 0, 0, 0}};
    const struct {
        int d;
        std::vector<int> firstIndices;
    } cases[] = {{0, {3, 9}}, {1, {3, 9, 0}}, {2, {0}}, {5, {}}};
    for (const auto& c : cases) {
        Build(0x85, groups);
        *engine.VarSlot("d") = c.d;
        const size_t mark = rec.log.Mark();
        engine.DrawVertexBuffer();
        std::vector<std::string> expected;
        for (int first : c.firstIndices) expected.push_back(Draw(0, 4, first, 1));
        EXPECT_EQ(rec.log.TextsOf("DrawIndexedPrimitive", mark), expected) << "d = " << c.d;
    }
    // The alpha-blended class draws with SRCALPHA / INVSRCALPHA.
    Build(0x85, groups);
    *engine.VarSlot("d") = 2;
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_TRUE(rec.log.InOrder({RenderStateCall(D3DRS_ALPHABLENDENABLE, TRUE),
                                 RenderStateCall(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                 RenderStateCall(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), Draw(0, 4, 0, 1)},
                                mark));
    EXPECT_EQ(buffer.groups.cursor, buffer.groups.head);
}

TEST_F(GroupedBufferTest, GroupRangesAreDrawnAndBadOnesSkipped) {
    const std::vector<GroupSpec> groups = {{0, 6, 2, 6, 0, 0, 0, 0, 0},    // vertices 2..5
                                           {6, 12, 0, -1, 0, 0, 0, 0, 0},  // unknown vertices: the whole buffer
                                           {12, 21, 0, 8, 0, 0, 0, 0, 0},  // past the index list
                                           {-3, 3, 0, 8, 0, 0, 0, 0, 0},   // before it
                                           {12, 18, 0, 9, 0, 0, 0, 0, 0},  // past the vertices
                                           {12, 13, 0, 8, 0, 0, 0, 0, 0},  // not a whole triangle
                                           {12, 18, 0, 8, 0, 0, 0, 0, 0}};
    Build(0x85, groups);
    *engine.VarSlot("Stencil : Replace at End") = 0;
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.TextsOf("DrawIndexedPrimitive", mark),
              (std::vector<std::string>{Draw(2, 4, 0, 2), Draw(0, 8, 6, 2), Draw(0, 8, 12, 2)}));
    EXPECT_TRUE(rec.problems.empty()) << ::testing::PrintToString(rec.problems);
    EXPECT_EQ(rec.log.Count(RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), mark), 0u);

    // With the stencil-replace switch on, every plain group draw replaces.
    const size_t second = rec.log.Mark();
    *engine.VarSlot("Stencil : Replace at End") = 1;
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.Count(RenderStateCall(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), second), 3u);
}

TEST_F(GroupedBufferTest, TexturesOfEachFormat) {
    const TextureId a = MakeTexture();
    const TextureId b = MakeTexture();
    const TextureId c = MakeTexture();
    auto name = [this](TextureId id) { return NameOf(engine.textures->Lookup(id)->texture); };
    engine.faceTextureIdBase = 1;  // texture a + 1 is b
    const std::vector<GroupSpec> groups = {{0, 3, 0, 4, int16_t(a), int16_t(c), 0, 0, 0}};

    // Plain layout: stage 0 = texture + base.
    Build(0x85, groups);
    engine.DrawVertexBuffer();
    EXPECT_EQ(Recorded()->State().textures.at(0), name(b));

    // Lit layout: the material of the group's own texture slot.
    TextureMaterial::SetAmbient(engine.GetTextureMaterial(a), 1.0f, 0.0f, 0.0f, 1.0f);
    Build(0x8d, groups);
    engine.BindTexture(kNoTextureBound);
    engine.DrawVertexBuffer();
    EXPECT_EQ(Recorded()->Material().Ambient.g, 0.0f);
    EXPECT_EQ(Recorded()->Material().Ambient.r, 1.0f);

    // Layout 4: stage 0 = texture + base, stage 1 = texture2, then the
    // two-texture effect over the group's range.
    Build(0x41, groups);
    const size_t four = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_TRUE(
        rec.log.InOrder({"SetTexture(0, " + name(b) + ")", "SetTexture(1, " + name(c) + ")", Draw(0, 4, 0, 1)}, four))
        << rec.log.Dump(four);

    // Layout 6 with the face base at -1: the white texture on stage 1 and
    // the lightmap (none here) on stage 0.
    engine.faceTextureIdBase = -1;
    Build(0x201, groups);
    const size_t six = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_TRUE(rec.log.InOrder({"SetTexture(0, null)", "SetTexture(1, " + NameOf(engine.whiteTexture) + ")"}, six));
}

namespace {

TextureId SelectTexture2(unsigned short, unsigned short texture2, unsigned short, unsigned short, unsigned short) {
    return texture2;
}

}  // namespace

TEST_F(GroupedBufferTest, SelectorsChooseTheTexturesAndMissingSlotsBindNothing) {
    const TextureId a = MakeTexture();
    const TextureId c = MakeTexture();
    engine.textureCallbacks[1] = SelectTexture2;
    // The selector names c for the first group; the second names a slot
    // with no texture, so stage 0 keeps what it had.
    Build(0x85, {{0, 3, 0, 4, int16_t(a), int16_t(c), 0, 0, 0}, {3, 6, 0, 4, int16_t(a), 1700, 0, 0, 0}});
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("SetTexture", mark), 1u);
    EXPECT_EQ(Recorded()->State().textures.at(0), NameOf(engine.textures->Lookup(c)->texture));
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 2u);
    engine.textureCallbacks[1] = nullptr;
}

TEST_F(GroupedBufferTest, OwnEffectBindsTheGroupTexturesThroughItsParameters) {
    const TextureId a = MakeTexture();
    const TextureId b = MakeTexture();
    Build(0x8d, {{0, 3, 0, 4, int16_t(a), int16_t(b), 0, 0, 0}, {3, 6, 0, 4, int16_t(b), int16_t(a), 0, 1, 0}});
    ASSERT_EQ(buffer.BuildEffect(kOnePass), nullptr);
    buffer.effectParams[1] = "first";
    buffer.effectParams[2] = "second";
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    auto name = [this](TextureId id) { return NameOf(engine.textures->Lookup(id)->texture); };
    EXPECT_TRUE(rec.log.InOrder(
        {"effect1.SetTexture(first, " + name(a) + ")", "effect1.SetTexture(second, " + name(b) + ")", "effect1.Begin()",
         Draw(0, 4, 0, 1), "effect1.End()", "effect1.SetTexture(first, " + name(b) + ")",
         "effect1.SetTexture(second, " + name(a) + ")", "effect1.Begin()", Draw(0, 4, 3, 1), "effect1.End()"},
        mark))
        << rec.log.Dump(mark);
    // The references go back after each group.
    EXPECT_EQ(buffer.effectTextureCount, 0);
    EXPECT_EQ(dynamic_cast<RecordingObjectBase*>(engine.textures->Lookup(a)->texture)->References(), 1u);
}

namespace {

std::vector<std::string>* gFinalCalls = nullptr;
void RecordFinal(VertexBuffer*, int a, int b, int c) {
    gFinalCalls->push_back(std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
}

}  // namespace

TEST_F(GroupedBufferTest, DrawHookTakesOverTheTextureBinding) {
    std::vector<std::string> calls;
    gFinalCalls = &calls;
    DrawHook hook;
    hook.final = RecordFinal;
    engine.drawHook = &hook;
    Build(0x8d, {{0, 3, 0, 4, 5, 6, 0, 0, 7}});
    ASSERT_EQ(buffer.BuildEffect(kOnePass), nullptr);
    buffer.effectParams[1] = "first";
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(calls, (std::vector<std::string>{"5,6,7"}));
    EXPECT_EQ(rec.log.Count("effect1.SetTexture(first, null)", mark), 0u);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 1u);
    engine.drawHook = nullptr;
    gFinalCalls = nullptr;
}

TEST_F(GroupedBufferTest, OwnerWithoutAnEffectDrawsNothing) {
    Build(0x8d | kVbEffect, {{0, 3, 0, 4, 0, 0, 0, 0, 0}});
    const size_t mark = rec.log.Mark();
    engine.DrawVertexBuffer();
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive", mark), 0u);
    EXPECT_EQ(Recorded()->TextureStageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
}
