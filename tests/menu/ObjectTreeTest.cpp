// The object tree: input forwarding along siblings and into children, the
// flag tests up the father chain, the child chain's order, the draw order,
// the text field's limit and the refusal of links that would close a loop.
#include <gtest/gtest.h>

#include <string>

#include "LogicMenuManager.h"
#include "Object.h"

namespace {

// Counts each call, then hands it to Object, whose version passes input on to siblings and
// children. An override that left out the base call would end the forwarding at this object.
class CountingObject : public Object {
public:
    int moves = 0;
    int keys = 0;
    void MouseMove(int x, int y) override {
        ++moves;
        Object::MouseMove(x, y);
    }
    void KeyDown(int key) override {
        ++keys;
        Object::KeyDown(key);
    }
};

TEST(ObjectTree, ChildrenOfHiddenOrInactiveFatherGetNoInputButSiblingsDo) {
    // Each value lacks at least one of the two flags, so either one missing is enough to cut off
    // the children.
    const unsigned char cases[] = {ObjectFlag::ACTIVE, ObjectFlag::VISIBLE, 0};
    for (unsigned char fatherFlags : cases) {
        CountingObject root, father, child, sibling;
        // AddChild builds the chain downwards that input follows; SetFather sets the link upwards
        // that the flag tests follow.
        root.AddChild(&father);
        father.SetFather(&root);
        root.AddChild(&sibling);
        sibling.SetFather(&root);
        father.AddChild(&child);
        child.SetFather(&father);
        father.flags = fatherFlags;

        // Only the root is called. The father still gets the call itself, whatever its flags, and
        // the sibling after it does too; just the step down to the child is withheld.
        root.MouseMove(1, 2);
        root.KeyDown('a');
        EXPECT_EQ(father.moves, 1) << int(fatherFlags);
        EXPECT_EQ(sibling.moves, 1) << int(fatherFlags);
        EXPECT_EQ(child.moves, 0) << int(fatherFlags);
        EXPECT_EQ(child.keys, 0) << int(fatherFlags);
    }
}

TEST(ObjectTree, FlagsAreTestedUpTheWholeFatherChain) {
    Object grand, father, child;
    father.SetFather(&grand);
    child.SetFather(&father);
    EXPECT_TRUE(child.IsActive());
    EXPECT_TRUE(child.IsVisible());
    // Assigning one flag clears the other. The change is made two links up, so a test that looked
    // only at the direct father would miss it.
    grand.flags = ObjectFlag::ACTIVE;
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(child.IsVisible());
    grand.flags = ObjectFlag::VISIBLE;
    EXPECT_FALSE(child.IsActive());
}

TEST(ObjectTree, ChildrenChainInOrderOfAttachment) {
    Object father, c[4];
    // Each child goes to the end of the chain: the first one stays firstChild and the last one's
    // nextSibling stays null.
    for (Object& child : c) father.AddChild(&child);
    EXPECT_EQ(father.firstChild, &c[0]);
    EXPECT_EQ(c[0].nextSibling, &c[1]);
    EXPECT_EQ(c[1].nextSibling, &c[2]);
    EXPECT_EQ(c[2].nextSibling, &c[3]);
    EXPECT_EQ(c[3].nextSibling, nullptr);
}

TEST(ObjectTree, DrawOrderByKindThenTextLength) {
    struct Row {
        int kindA;
        const char16_t* textA;
        int kindB;
        const char16_t* textB;
        bool aFirst;
    } rows[] = {
        {ObjectKind::Camera, u"", ObjectKind::Light, u"", true},
        {ObjectKind::Light, u"", ObjectKind::Widget, u"", true},
        {ObjectKind::Widget, u"long text", ObjectKind::TextBox, u"", true},
        {ObjectKind::TextBox, u"", ObjectKind::Plain, u"", true},  // plain objects last
        {ObjectKind::Plain, u"", ObjectKind::Camera, u"", false},
        {ObjectKind::Widget, u"ab", ObjectKind::Widget, u"abc", true},
        {ObjectKind::Widget, u"abc", ObjectKind::Widget, u"ab", false},
        {ObjectKind::Widget, u"ab", ObjectKind::Widget, u"cd", false},  // equal: neither first
    };
    for (const Row& row : rows) {
        Object a, b;
        a.kind = row.kindA;
        b.kind = row.kindB;
        a.SetText(row.textA, -1);
        b.SetText(row.textB, -1);
        // Kind decides first, so a widget with nine units of text still precedes an empty text
        // box. Length counts only within one kind, and equal lengths give false, as a strict
        // ordering requires.
        EXPECT_EQ(a.DrawsBefore(&b), row.aFirst) << row.kindA << " vs " << row.kindB;
    }
}

TEST(ObjectTree, SetTextKeepsSixtyThreeUnitsAndTheTerminator) {
    Object object;
    const std::u16string longText(70, u'x');
    // Of the 70 units 63 are kept, which leaves the last place of a 64-unit field for the
    // terminator. The id is stored even though the text was cut.
    object.SetText(longText.c_str(), 5);
    EXPECT_EQ(Utf16Length(object.text), 63u);
    EXPECT_EQ(object.textId, 5);
    // A shorter text after a longer one: the terminator has to follow the K, or the old units
    // would still show behind it.
    object.SetText(u"OK", 6);
    EXPECT_EQ(std::u16string(object.text), u"OK");
}

TEST(ObjectTree, ConstructionDefaults) {
    Object o;
    EXPECT_EQ(o.kind, ObjectKind::Plain);
    EXPECT_EQ(o.flags, ObjectFlag::ACTIVE | ObjectFlag::VISIBLE);
    EXPECT_EQ(o.textId, -1);
    // Scale and colour start at one and rotation at zero, so an object nobody has set up is
    // neither shrunk to nothing nor transparent.
    EXPECT_FLOAT_EQ(o.channels[kScaleY], 1.0f);
    EXPECT_FLOAT_EQ(o.channels[kColourA], 1.0f);
    EXPECT_FLOAT_EQ(o.channels[kRotationZ], 0.0f);
    EXPECT_EQ(o.GetWorldMatrix(), nullptr);
    EXPECT_FALSE(o.HitTest(0, 0));
}

// A script may name the same father twice, a child as its own father, or a
// descendant as father; none of these may leave a loop behind.
TEST(ObjectTree, LinksThatWouldCloseALoopAreRefused) {
    LogicMenuManager manager;
    auto* a = new CountingObject;
    auto* b = new CountingObject;
    auto* c = new CountingObject;
    a->SetName("A");
    b->SetName("B");
    c->SetName("C");
    manager.AddObject(a, "");
    EXPECT_EQ(manager.AddObject(b, "A"), 0);
    manager.AddObject(c, "");

    // The first id is the child, the second its new father. The second call would put A under B
    // while B is under A; the third, if carried out, could append B behind itself and make it its
    // own next sibling.
    manager.SetFather(a->id, a->id);  // itself
    manager.SetFather(a->id, b->id);  // its own child
    manager.SetFather(b->id, a->id);  // already there
    EXPECT_EQ(a->firstChild, b);
    EXPECT_EQ(b->nextSibling, nullptr);
    EXPECT_EQ(b->firstChild, nullptr);
    EXPECT_EQ(a->father, nullptr);

    manager.SetFather(c->id, a->id);  // a fine second child
    EXPECT_EQ(b->nextSibling, c);
    // The walks have to end, and each object has to be reached exactly once; a loop would show as
    // a hang or as a higher count.
    manager.MouseMove(0, 0);
    manager.Update(0.02f);
    EXPECT_EQ(a->moves, 1);
    EXPECT_EQ(b->moves, 1);
    EXPECT_EQ(c->moves, 1);
}

}  // namespace
