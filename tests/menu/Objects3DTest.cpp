// The 3D object classes: the texture each state shows, the transform and
// colour a child takes from its father, and hit tests that need the menu's
// camera.
#include <gtest/gtest.h>

#include <cstdio>

#include "LightCamera.h"
#include "MenuTestSupport.h"
#include "Objects3D.h"
#include "RecordingMenuRig.h"

namespace {

TEST(Objects3D, StatesWithoutATextureKeepTheLastOneDrawn) {
    Button3D button;
    button.SetTexture(11, ObjectState::NORMAL);
    button.SetTexture(12, ObjectState::PRESS);
    button.SetTexture(99, 3);  // no such state for a button
    struct Row {
        unsigned char state;
        TextureId shown;
    } rows[] = {{ObjectState::NORMAL, 11},
                {ObjectState::OVER, 11},
                {ObjectState::PRESS, 12},
                {ObjectState::PRESSED, 12},
                {ObjectState::NORMAL, 11}};
    // One button goes through the rows in order, so each expectation depends on the row before.
    // OVER has no texture and keeps NORMAL's 11; PRESSED keeps PRESS's 12, which also shows that
    // the 99 offered for index 3 was not taken.
    for (const Row& row : rows) {
        button.state = row.state;
        button.Draw();
        EXPECT_EQ(button.texture, row.shown) << int(row.state);
    }
}

TEST(Objects3D, SwitchAndTextShowTheirFourthState) {
    Switch3D sw;
    sw.SetTexture(1, 0);
    sw.SetTexture(4, 3);
    sw.state = ObjectState::PRESSED;
    sw.Draw();
    EXPECT_EQ(sw.texture, 4);
    Text3D text;
    text.SetTexture(5, 0);
    text.SetTexture(8, 3);
    text.state = ObjectState::FOCUS;
    text.Draw();
    EXPECT_EQ(text.texture, 8);
    Switch3D bare;
    bare.SetTexture(2, 0);
    // This first draw puts 2 on show, so that PRESSED, which has no texture here, has something to
    // keep.
    bare.Draw();
    bare.state = ObjectState::PRESSED;
    bare.Draw();
    EXPECT_EQ(bare.texture, 2);
    Graphic3D graphic;
    // A planted value: Draw must replace it with the graphic's own picture, which is -1 as none
    // was set.
    graphic.texture = 3;
    graphic.Draw();
    EXPECT_EQ(graphic.texture, -1);  // a graphic always shows its one texture
}

TEST(Objects3D, ChildrenMoveAndFadeWithTheirFather) {
    Null group;
    Button3D child;
    group.channels[kTranslationY] = 4.0f;
    group.channels[kScaleX] = 2.0f;
    group.channels[kColourA] = 0.5f;
    child.channels[kTranslationX] = 3.0f;
    child.channels[kColourA] = 0.8f;
    group.AddChild(&child);
    child.SetFather(&group);
    group.Update();
    // The child's own 3 times the father's X scale of 2.
    EXPECT_FLOAT_EQ(child.worldMatrix.m[12], 6.0f);  // scaled by the father
    EXPECT_FLOAT_EQ(child.worldMatrix.m[13], 4.0f);
    // 0.8 of the child times 0.5 of the father. Red was left alone on both, so it stays at 1:
    // alpha does not darken the colour.
    EXPECT_FLOAT_EQ(child.alpha, 0.4f);
    EXPECT_FLOAT_EQ(child.ambient[0], 1.0f);
}

TEST(Objects3D, ChildrenOfAHiddenGraphicGetNoInput) {
    MenuManager3D manager;
    auto* graphic = new Graphic3D;
    graphic->SetName("PANEL");
    manager.AddObject(graphic, "");
    auto* button = new Button3D;
    // The father is looked up by name, so PANEL has to be named and added before this call.
    manager.AddObject(button, "PANEL");
    // Assigning ACTIVE alone drops the VISIBLE flag: the graphic is hidden yet still active.
    graphic->flags = ObjectFlag::ACTIVE;
    button->state = ObjectState::OVER;
    manager.MouseMove(0, 0);
    EXPECT_EQ(button->state, ObjectState::OVER);  // not reached
    EXPECT_TRUE(manager.events.empty());
}

// Adds nothing to the rig, whose manager and call log (rec) the cases below use.
class Objects3DEngineTest : public RecordingMenuRig {};

TEST_F(Objects3DEngineTest, NoWidgetIsHitUnlessObjectOneIsACamera) {
    const std::string path = menutest::PrivateFile("hitbox") + ".3ds";
    ASSERT_TRUE(menutest::WriteUnitBox(path));
    auto* first = new Null;  // id 1, but not a camera
    manager->AddObject(first, "");
    auto* button = new Button3D;
    manager->AddObject(button, "");
    button->LoadMesh(path.c_str());
    // Scaled far up so that a miss at 320, 240 is not put down to the box's size.
    button->channels[kScaleX] = button->channels[kScaleY] = button->channels[kScaleZ] = 400.0f;
    manager->Update(0.0f);
    manager->Render();
    EXPECT_FALSE(button->HitTest(320, 240));
    std::remove(path.c_str());
}

TEST_F(Objects3DEngineTest, AnUntexturedModelDrawsWithStageZeroTexturingOff) {
    const std::string path = menutest::PrivateFile("plainbox") + ".3ds";
    ASSERT_TRUE(menutest::WriteUnitBox(path));
    auto* graphic = new Graphic3D;
    manager->AddObject(graphic, "");
    graphic->LoadMesh(path.c_str());
    manager->Update(0.0f);
    // Drops the calls made while loading and updating, so the checks see those of this Draw alone.
    rec.log.Clear();
    graphic->Draw();
    EXPECT_TRUE(rec.log.Contains("SetTexture(0, null)")) << rec.log.Dump();
    // Without this check, a model that was never drawn could pass.
    EXPECT_GE(rec.log.CountMethod("DrawIndexedPrimitive"), 1u) << rec.log.Dump();
    std::remove(path.c_str());
}

}  // namespace
