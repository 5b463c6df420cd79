// Where and in which colours a font's strings are drawn: 2D sprites placed
// and centred in their box with the shadow first, and the 3D quad with its
// vertical gradient, as the recording device receives them.
#include <gtest/gtest.h>

#include <cstring>

#include "Font.h"
#include "MenuTestSupport.h"
#include "Objects3D.h"
#include "RecordingMenuRig.h"

namespace {

// Puts one opaque 100 by 20 surface into a font's atlas as its only string, so every expected
// position can be worked out by hand. SetUp uploads the page and then clears the log, which leaves
// a test with only the calls of its own draws. 2D text is read back from the vertex data recorded
// with DrawPrimitiveUP, 3D text from the font's own quad vertex buffer. The last test builds its
// font and objects through the manager instead and does not use the fixture's font.
class FontDrawTest : public RecordingMenuRig {
protected:
    Font font;
    TextId id = -1;

    void SetUp() override {
        RecordingMenuRig::SetUp();
        font.Init(engine.get());
        SDL_Surface* s = menutest::AlphaSurface(100, 20, 255);
        id = font.AddSurface(s);
        SDL_FreeSurface(s);
        font.UploadTexture(-1);
        rec.log.Clear();
    }
    // The font gives up its pages and its quad's vertex buffer before the rig they were made on is
    // taken down.
    void TearDown() override {
        font.Close();
        font.quad.Release();
        RecordingMenuRig::TearDown();
    }

    // The sprites drawn since the log was cleared: left, top and colour.
    struct Sprite {
        float x, y;
        D3DCOLOR colour;
    };
    // Only the first vertex of each call is read, which is the sprite's left top corner. Calls
    // with too little data for one vertex are passed over. The order of drawing is kept, as the
    // shadow test relies on it.
    std::vector<Sprite> Sprites() {
        std::vector<Sprite> sprites;
        for (const RecordedCall& call : rec.log.calls) {
            if (call.method != "DrawPrimitiveUP" || call.data.size() < sizeof(SpriteVertex)) continue;
            SpriteVertex v;
            std::memcpy(&v, call.data.data(), sizeof v);
            sprites.push_back({v.x, v.y, v.colour});
        }
        return sprites;
    }

    struct QuadVertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    // Reads the position as the first 12 bytes of the vertex and the colour at the offset the quad
    // gives. If the buffer can't be locked, the result is all zeros.
    QuadVertex QuadVertexAt(int i) {
        void* memory = nullptr;
        QuadVertex q{};
        if (FAILED(font.quad.vertexBuffer->Lock(0, 0, &memory, D3DLOCK_READONLY))) return q;
        const uint8_t* v = static_cast<const uint8_t*>(memory) + i * font.quad.stride;
        std::memcpy(&q.x, v, 12);
        std::memcpy(&q.colour, v + font.quad.ColourOffset(), 4);
        font.quad.vertexBuffer->Unlock();
        return q;
    }
};

TEST_F(FontDrawTest, TwoDimensionalTextIsCentredInItsBoxWithTheShadowUnderneath) {
    font.colour1[0] = 1.0f;
    font.colour1[1] = font.colour1[2] = 0.0f;
    font.shadowDx = 3;
    font.shadowDy = 2;
    // The string leaves 200 - 100 = 100 pixels of width and 60 - 20 = 40 of height, half of each
    // going before it: the text starts at 10 + 50 = 60 and 40 + 20 = 60, its shadow at 63 and 62.
    font.DrawText(id, 10, 40, 200, 60, 1, 1);
    const std::vector<Sprite> sprites = Sprites();
    ASSERT_EQ(sprites.size(), 2u) << rec.log.Dump();
    EXPECT_NEAR(sprites[0].x, 10 + 50 + 3, 0.6f);  // the shadow first
    EXPECT_NEAR(sprites[0].y, 40 + 20 + 2, 0.6f);
    EXPECT_EQ(sprites[0].colour & 0xFFFFFF, 0x000000u);
    EXPECT_NEAR(sprites[1].x, 60.0f, 0.6f);
    EXPECT_NEAR(sprites[1].y, 60.0f, 0.6f);
    EXPECT_EQ(sprites[1].colour & 0xFFFFFF, 0xFF0000u);

    rec.log.Clear();
    font.shadowDy = 0;  // a shadow needs both offsets
    font.DrawText(id, 10, 40, 200, 60, 0, 0);
    const std::vector<Sprite> plain = Sprites();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0].x, 10.0f, 0.6f);
}

TEST_F(FontDrawTest, ThreeDimensionalTextCarriesItsGradientAndAlpha) {
    font.colour1[0] = font.colour1[1] = font.colour1[2] = 1.0f;  // top
    font.colour2[0] = 0.0f;                                      // bottom: cyan
    font.alpha = 0.5f;
    // The box runs from -2000 to 2000 both ways, so its centre is the origin and the string
    // reaches 50 and 10 units to each side. Here y points up: vertex 0, at y -10, takes the bottom
    // colour and vertex 3, at y 10, the top one.
    font.DrawText3D(id, -2000, -2000, 4000, 4000, 1, 1, 0.5f, 7.0f);
    EXPECT_EQ(rec.log.CountMethod("DrawIndexedPrimitive"), 1u) << rec.log.Dump();
    const QuadVertex v0 = QuadVertexAt(0);
    const QuadVertex v3 = QuadVertexAt(3);
    EXPECT_FLOAT_EQ(v0.x, -50.0f);  // the string's middle on the origin
    EXPECT_FLOAT_EQ(v0.y, -10.0f);
    EXPECT_FLOAT_EQ(v0.z, 7.0f);
    EXPECT_FLOAT_EQ(v3.x, 50.0f);
    EXPECT_FLOAT_EQ(v3.y, 10.0f);
    EXPECT_EQ(v0.colour & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(v3.colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(static_cast<int>(v0.colour >> 24), 64, 1);  // 0.5 x 0.5
}

TEST_F(FontDrawTest, ButtonsDrawTheirTextInTheirPlaneAndSwitchesInFrontOfTheirModel) {
    manager->AddFont(menutest::FixtureFont(), 16, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0);
    const std::string path = menutest::PrivateFile("frontbox") + ".3ds";
    ASSERT_TRUE(menutest::WriteUnitBox(path));
    auto* button = new Button3D;
    auto* sw = new Switch3D;
    for (Object* o : {static_cast<Object*>(button), static_cast<Object*>(sw)}) {
        manager->AddObject(o, "");
        TextId t = -1;
        manager->SetObjectText(u"On", &t, 0, 0);
        o->SetText(u"On", t);
    }
    button->LoadMesh(path.c_str());
    sw->LoadMesh(path.c_str());
    manager->GetFont(0)->UploadTexture(-1);
    manager->Update(0.0f);
    Font* f = manager->GetFont(0);
    auto zOfText = [&](Object* o) {
        o->Draw();
        void* memory = nullptr;
        // No text is expected at -99, so a failed lock can't pass for a right depth.
        float z = -99.0f;
        if (SUCCEEDED(f->quad.vertexBuffer->Lock(0, 0, &memory, D3DLOCK_READONLY))) {
            std::memcpy(&z, static_cast<const uint8_t*>(memory) + 8, 4);
            f->quad.vertexBuffer->Unlock();
        }
        return z;
    };
    EXPECT_FLOAT_EQ(zOfText(button), 0.0f);
    EXPECT_FLOAT_EQ(zOfText(sw), 1.0f);  // the box's front at 0.5, plus 0.5
    std::remove(path.c_str());
}

}  // namespace
