// 2D sprites against the recording device: a quad drawn at once as a fan of
// pre-transformed vertices, and the optional batch that queues them.
#include <cstring>
#include <vector>

#include "EngineRecordingHarness.h"

namespace {

// Rebuilds the vertices from the raw bytes recorded with a draw. The count is the byte length over
// the vertex size, so the 112 bytes of a four-vertex fan give 4. A call without data gives an
// empty vector and skips the copy, since an empty vector may have no storage to point at.
std::vector<SpriteVertex> VerticesOf(const RecordedCall& call) {
    std::vector<SpriteVertex> vertices(call.data.size() / sizeof(SpriteVertex));
    if (!vertices.empty()) std::memcpy(vertices.data(), call.data.data(), vertices.size() * sizeof(SpriteVertex));
    return vertices;
}

// Walks the log from its end, so the newest draw wins. The pointer goes into the log's own list:
// read it before more calls are recorded or the log is cleared. Null means nothing was drawn.
const RecordedCall* LastDraw(const CallLog& log) {
    for (auto it = log.calls.rbegin(); it != log.calls.rend(); ++it)
        if (it->method == "DrawPrimitiveUP") return &*it;
    return nullptr;
}

class EngineSprites : public EngineRecordingTest {
protected:
    void SetUp() override {
        OpenWindowed();
        engine->nearPlane = 0.1f;
        engine->farPlane = 400.0f;
        ASSERT_TRUE(engine->BeginFrame());
        // The window and BeginFrame have already made device calls; without the clear, calls[0] in
        // a case would not be the sprite's first call.
        rec.log.Clear();
    }
    // Closes the frame SetUp opened, so a case that ends the frame itself has to begin another
    // before it returns.
    void TearDown() override {
        engine->EndFrame();
        EXPECT_TRUE(rec.problems.empty()) << ::testing::PrintToString(rec.problems);
        EngineRecordingTest::TearDown();
    }
};

TEST_F(EngineSprites, QuadIsDrawnAtOnceAsAFan) {
    engine->DrawSprite(10, 20, 100, 50, 0, 0, 1, 1, 1, 1, 1);
    ASSERT_EQ(rec.log.calls.size(), 2u) << rec.log.Dump();
    EXPECT_EQ(rec.log.calls[0].Text(), "SetFVF(0x144)");
    const RecordedCall& draw = rec.log.calls[1];
    ASSERT_EQ(draw.method, "DrawPrimitiveUP");
    EXPECT_EQ(draw.args[0], "D3DPT_TRIANGLEFAN");
    EXPECT_EQ(draw.args[1], "2");
    // The stride is seven four-byte fields: x, y, z, rhw, colour, u and v.
    EXPECT_EQ(draw.args[3], "28");
    const std::vector<SpriteVertex> v = VerticesOf(draw);
    ASSERT_EQ(v.size(), 4u);
    // Clockwise from the top left: the right edge is 10 + 100 = 110 and the bottom edge 20 + 50 =
    // 70, each corner with its texture coordinates.
    const float corners[4][4] = {{10, 20, 0, 0}, {110, 20, 1, 0}, {110, 70, 1, 1}, {10, 70, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].u, corners[i][2]) << i;
        EXPECT_EQ(v[i].v, corners[i][3]) << i;
        EXPECT_EQ(v[i].z, 0.01f);
        EXPECT_EQ(v[i].rhw, 2.0f / (0.1f + 400.0f));
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
}

// A channel is cut, not rounded: 0.5 x 255 = 127.5 becomes 0x7F. DrawSprite takes no alpha and
// always gives 0xFF, so the rows without alpha ignore their fourth number.
TEST_F(EngineSprites, ColourChannelsAreTruncatedTimes255) {
    const struct {
        float r, g, b, a;
        bool withAlpha;
        D3DCOLOR expected;
    } cases[] = {
        {0.5f, 1.0f, 0.0f, 0.0f, false, 0xFF7FFF00}, {0.0f, 0.0f, 0.5f, 0.25f, true, 0x3F00007F},
        {1.0f, 1.0f, 1.0f, 1.0f, true, 0xFFFFFFFF},  {0.2f, 0.4f, 0.6f, 0.8f, true, 0xCC336699},
        {1.2f, 0.0f, 0.0f, 0.0f, false, 0xFF320000},  // 306: low 8 bits
    };
    for (const auto& c : cases) {
        if (c.withAlpha)
            engine->DrawSpriteAlpha(0, 0, 4, 4, 0, 0, 1, 1, c.r, c.g, c.b, c.a);
        else
            engine->DrawSprite(0, 0, 4, 4, 0, 0, 1, 1, c.r, c.g, c.b);
        const RecordedCall* draw = LastDraw(rec.log);
        ASSERT_NE(draw, nullptr);
        const std::vector<SpriteVertex> v = VerticesOf(*draw);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].colour, c.expected) << std::hex << c.expected;
        EXPECT_EQ(v[3].colour, c.expected);
    }
}

TEST_F(EngineSprites, BatchQueuesTwoTrianglesAQuadAndFlushesWhenFull) {
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    ASSERT_NE(engine->spriteBatch.vertices, nullptr);
    // 256 quads of two triangles are 512 triangles. The buffer is then exactly full, yet nothing
    // is drawn until another quad needs room.
    for (int quad = 0; quad < 256; ++quad) engine->DrawSprite(static_cast<float>(quad), 0, 10, 10, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP"), 0u);
    EXPECT_EQ(engine->spriteBatch.triangleCount, 512);

    const SpriteVertex* v = engine->spriteBatch.vertices;
    // A triangle list shares no corners, so the quad is stored as corners 0, 1, 2 and then 0, 2,
    // 3, six vertices in all.
    const float expected[6][4] = {{0, 0, 0, 0}, {10, 0, 1, 0},  {10, 10, 1, 1},
                                  {0, 0, 0, 0}, {10, 10, 1, 1}, {0, 10, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        // The batch has an rhw of its own, 0.2 here, where the sprite drawn at once has 2 / 400.1,
        // about 0.005.
        EXPECT_EQ(v[i].rhw, 0.1f + 0.1f);
        EXPECT_EQ(v[i].z, 0.01f);
    }

    engine->DrawSprite(300, 0, 10, 10, 0, 0, 1, 1, 1, 1, 1);  // the 257th quad
    ASSERT_EQ(rec.log.CountMethod("DrawPrimitiveUP"), 1u);
    const RecordedCall* draw = LastDraw(rec.log);
    EXPECT_EQ(draw->args[0], "D3DPT_TRIANGLELIST");
    EXPECT_EQ(draw->args[1], "512");
    EXPECT_EQ(draw->data.size(), 1536u * 28u);
    // The full buffer went out first, 256 x 6 = 1536 vertices, and the new quad then starts again
    // at vertex 0.
    EXPECT_EQ(engine->spriteBatch.triangleCount, 2);
    EXPECT_EQ(engine->spriteBatch.vertices[0].x, 300.0f);

    const size_t mark = rec.log.Mark();
    engine->EndFrame();  // draws what is queued
    EXPECT_EQ(rec.log.TextsOf("SetFVF", mark), std::vector<std::string>{"SetFVF(0x144)"});
    EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP", mark), 1u);
    EXPECT_EQ(LastDraw(rec.log)->args[1], "2");
    EXPECT_EQ(engine->spriteBatch.triangleCount, 0);
    // TearDown ends a frame, so one has to be open again.
    ASSERT_TRUE(engine->BeginFrame());
}

TEST_F(EngineSprites, BatchStatesKeepOrDropTheQueue) {
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    SpriteVertex* buffer = engine->spriteBatch.vertices;
    engine->DrawSprite(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    engine->SetState(EngineState::SpriteBatch, StateValue::On);
    EXPECT_EQ(engine->spriteBatch.vertices, buffer);  // same buffer, emptied
    EXPECT_EQ(engine->spriteBatch.triangleCount, 0);
    engine->DrawSprite(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    engine->SetState(EngineState::SpriteBatch, StateValue::Off);
    EXPECT_EQ(engine->spriteBatch.vertices, nullptr);
    EXPECT_EQ(engine->spriteBatch.triangleCount, 0);
    engine->SetState(EngineState::SpriteBatch, StateValue::Off);
    const int unlistedValue = 2;
    engine->SetState(EngineState::SpriteBatch, unlistedValue);
    EXPECT_EQ(engine->spriteBatch.vertices, nullptr);
    EXPECT_EQ(rec.log.CountMethod("DrawPrimitiveUP"), 0u);
    engine->FlushSprites();  // no batch: nothing
    // The whole log is empty: creating, emptying and freeing the batch makes no device call, and
    // neither quad queued above was drawn.
    EXPECT_EQ(rec.log.calls.size(), 0u);
}

TEST_F(EngineSprites, SpriteOriginMovesEveryQuad) {
    engine->spriteOrigin.x = 5;
    engine->spriteOrigin.y = -3;
    // The origin is added to the position only: 10 + 5 = 15 and 10 - 3 = 7 at the top left, 10 + 2
    // + 5 = 17 at the right edge.
    engine->DrawSprite(10, 10, 2, 2, 0, 0, 1, 1, 1, 1, 1);
    const std::vector<SpriteVertex> v = VerticesOf(*LastDraw(rec.log));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 15.0f);
    EXPECT_EQ(v[0].y, 7.0f);
    EXPECT_EQ(v[2].x, 17.0f);
}

}  // namespace
