// What the menu renderer draws each frame and in which order: the camera or
// the default view, at most eight visible lights, then widgets and texts
// from the farthest to the nearest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LightCamera.h"
#include "MenuManager3D.h"
#include "MenuTestSupport.h"
#include "Objects3D.h"
#include "RecordingMenuRig.h"

namespace {

// Records the order in which the menu renderer calls Draw and compares it with depths worked out
// by hand. Logged wraps an object type so that its Draw first notes the object's name in this
// shared list and then draws as usual. Frame runs Update before Render, because the positions that
// are sorted come from the channels Update reads. The last fixture uses RecordingMenuRig instead,
// to read the ambient light and view matrix the engine was given.
std::vector<std::string> drawn;

template <class T> class Logged : public T {
public:
    void Draw() override {
        drawn.push_back(this->name);
        T::Draw();
    }
};

class MenuRenderTest : public ::testing::Test {
protected:
    MenuManager3D manager;
    // The list outlives each test, so names left by the one before must go first.
    void SetUp() override { drawn.clear(); }

    template <class T> Logged<T>* Add(const char* name, float z = 0.0f) {
        auto* object = new Logged<T>;
        object->SetName(name);
        object->channels[kTranslationZ] = z;
        manager.AddObject(object, "");
        return object;
    }
    void Frame() {
        // A step of 0 brings the world positions up to date without moving any animation.
        manager.Update(0.0f);
        manager.Render();
    }
};

TEST_F(MenuRenderTest, WidgetsThenTextsFromFarthestToNearest) {
    // Default view: the eye at z = 200 looking along -z.
    Add<Null>("NEAR", 150.0f);
    // At 300 units from the eye this is farther than FAR at 250, yet it comes last: texts are
    // drawn after all the widgets.
    Add<Text3D>("TEXTFAR", -100.0f);
    Add<Null>("FAR", -50.0f);
    Add<Null>("MIDDLE", 100.0f);
    Add<Null>("BEHIND", 202.0f);  // more than one unit behind the eye
    Frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"FAR", "MIDDLE", "NEAR", "TEXTFAR"}));
}

TEST_F(MenuRenderTest, EqualDepthsDrawInVectorOrderEachOnce) {
    Add<Null>("A", 10.0f);
    Add<Null>("B", 10.0f);
    // 180 units away against 190 for the other three, so it draws last. Picking the next farthest
    // by depth alone could repeat or drop some of the three that tie.
    Add<Null>("C", 20.0f);
    Add<Null>("D", 10.0f);
    Frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B", "D", "C"}));
}

TEST_F(MenuRenderTest, HiddenObjectsTakeTheirTurnButDrawNothing) {
    Add<Null>("SHOWN", 0.0f);
    // Assigning ACTIVE alone takes the VISIBLE bit away.
    Add<Null>("HIDDEN", 5.0f)->flags = ObjectFlag::ACTIVE;
    Logged<Null>* father = Add<Null>("FATHER", 0.0f);
    auto* child = new Logged<Null>;
    child->SetName("CHILD");
    manager.AddObject(child, "FATHER");
    // The child keeps its own VISIBLE bit, but a hidden father hides it too.
    father->flags = ObjectFlag::ACTIVE;
    Frame();
    EXPECT_EQ(drawn, std::vector<std::string>{"SHOWN"});
}

TEST_F(MenuRenderTest, AtMostEightVisibleLightsTakeSlotsInOrder) {
    std::vector<Logged<Light3D>*> lights;
    for (int i = 0; i < 10; ++i) {
        lights.push_back(Add<Light3D>(("LIGHT" + std::to_string(i)).c_str()));
        // A mark outside the slots 0 to 7, so a light that was given none can be told apart.
        lights.back()->slot = 99;
    }
    lights[1]->flags = ObjectFlag::ACTIVE;  // hidden
    Frame();
    EXPECT_EQ(drawn.size(), 8u);
    EXPECT_EQ(lights[0]->slot, 0);
    // A hidden light uses up no slot: LIGHT2 takes slot 1, and so LIGHT8 gets the last one, 7.
    EXPECT_EQ(lights[1]->slot, 99);
    EXPECT_EQ(lights[2]->slot, 1);
    EXPECT_EQ(lights[8]->slot, 7);
    EXPECT_EQ(lights[9]->slot, 99);  // the ninth visible light gets none
    EXPECT_EQ(MenuLightsOn, 1);
}

TEST_F(MenuRenderTest, TheFirstObjectsCameraSetsTheEyeUnlessHidden) {
    Logged<Camera3D>* camera = Add<Camera3D>("CAMERA", 0.0f);
    camera->channels[kTranslationZ] = -300.0f;
    camera->channels[kRotationY] = 180.0f;  // looking along +z
    Add<Null>("A", -100.0f);
    Add<Null>("B", 100.0f);
    Frame();
    // Seen from z = -300, B is 400 units away and A 200. From the default eye at z = 200 the order
    // turns round: A 300, B 100.
    EXPECT_EQ(drawn, (std::vector<std::string>{"CAMERA", "B", "A"}));
    drawn.clear();
    camera->flags = ObjectFlag::ACTIVE;
    Frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B"}));  // the default view again
    EXPECT_EQ(MenuLightsOn, 0);
}

TEST_F(MenuRenderTest, FontsAreNumberedInLoadingOrder) {
    // The shadow offsets lose their fraction towards zero: 2.7 becomes 2 and -1.2 becomes -1,
    // where rounding down would give -2.
    manager.AddFont(menutest::FixtureFont(), 10, 1, 1, 1, 1, 1, 1, 0, 0, 0, 2.7f, -1.2f, 1, 1);
    manager.AddFont("no/such.ttf", 10, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0);
    manager.AddFont(menutest::FixtureFont(), 12, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 2);
    ASSERT_EQ(manager.fonts.size(), 3u);  // the missing file keeps its number
    EXPECT_EQ(manager.GetFont(0), manager.fonts[0].get());
    // A negative number falls back to the first font, while one past the end gives null.
    EXPECT_EQ(manager.GetFont(-3), manager.fonts[0].get());
    EXPECT_EQ(manager.GetFont(2), manager.fonts[2].get());
    EXPECT_EQ(manager.GetFont(5), nullptr);
    EXPECT_EQ(manager.fonts[1]->ttfFont, nullptr);
    EXPECT_EQ(manager.fonts[0]->style, 1);
    EXPECT_EQ(manager.fonts[0]->shadowDx, 2);
    EXPECT_EQ(manager.fonts[0]->shadowDy, -1);
}

TEST_F(MenuRenderTest, EditableTextsKeepTheirReservedSlot) {
    manager.AddFont(menutest::FixtureFont(), 20, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0);
    // This value asks SetObjectText for a slot, which it writes back into id; later calls with
    // that id replace the text in place, even with a longer one.
    TextId id = kReserveText;
    manager.SetObjectText(u"Ann", &id, 0, 10);
    ASSERT_GE(id, 0);
    const TextId slot = id;
    manager.SetObjectText(u"Annabelle-Marie", &id, 0, 10);
    EXPECT_EQ(id, slot);
    TextId none = kNoText;
    manager.SetObjectText(u"x", &none, 7, 10);  // no such font: nothing
    EXPECT_EQ(none, kNoText);
}

class MenuRenderEngineTest : public RecordingMenuRig {};

TEST_F(MenuRenderEngineTest, WithoutLightsMeshesAreUnlitUnderFullAmbient) {
    // Nothing has been added to the scene, so the renderer has to supply both the ambient light
    // and the view itself.
    manager->Render();
    EXPECT_EQ(MenuLightsOn, 0);
    EXPECT_FLOAT_EQ(engine->ambient[0], 1.0f);
    EXPECT_FLOAT_EQ(engine->ambient[2], 1.0f);
    EXPECT_NE(engine->viewMatrix.m[14], 0.0f);  // a view from z = 200 was given
}

}  // namespace
