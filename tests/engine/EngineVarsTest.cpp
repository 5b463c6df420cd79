// Named engine variables: defaults, lookups, creation on write, and the
// bounded name field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine3D.h"

namespace {

// Checks the engine's doubly linked list of named integers through its lookup, creation and
// clearing calls; a test that needs an engine builds its own. ListInOrder copies the list from
// head to tail, and the defaults test compares that copy with a literal table. GetVar reads
// without creating and gives -666 for an absent name, while VarSlot appends a missing name with
// value 0 and returns the address of its value. The 32 in the counts is the default set, and 33 is
// that set plus one created name.
struct NamedValue {
    std::string name;
    int value;
};

std::vector<NamedValue> ListInOrder(const Engine3D& engine) {
    std::vector<NamedValue> list;
    for (const EngineVar* var = engine.vars.head; var; var = var->next) list.push_back({var->name, var->value});
    return list;
}

TEST(EngineVars, FreshEngineHoldsTheDefaultsInCreationOrder) {
    const std::vector<NamedValue> expected = {
        {"PC", 1}, {"B", 1}, {"H", 1}, {"I", 0}, {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
        {"M", 1},  {"N", 0}, {"O", 0}, {"P", 0}, {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
        {"W", 0},  {"X", 0}, {"Y", 0}, {"Z", 0}, {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
        {"E", 1},  {"G", 0}, {"F", 0}, {"d", 1}, {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
    };
    Engine3D engine;
    const std::vector<NamedValue> actual = ListInOrder(engine);
    // Stops the test on a size mismatch, because the loop below indexes actual by the length of
    // expected.
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(engine.vars.count, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << "position " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].name;
    }
    EXPECT_EQ(engine.vars.tail->next, nullptr);
    EXPECT_EQ(engine.vars.head->prev, nullptr);
}

TEST(EngineVars, UndefinedNamesReadTheMissingValue) {
    Engine3D engine;
    EXPECT_EQ(engine.GetVar("T32"), -666);
    EXPECT_EQ(engine.GetVar("Stencil : Replace at End"), -666);
    EXPECT_EQ(engine.GetVar(""), -666);
    EXPECT_EQ(engine.FindVar("T32"), nullptr);
    EXPECT_EQ(engine.vars.count, 32);  // reading never creates
}

TEST(EngineVars, VarSlotCreatesOnceAndReturnsTheSameAddress) {
    Engine3D engine;
    int* slot = engine.VarSlot("Stencil : Replace at End");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, 0);
    EXPECT_EQ(engine.vars.count, 33);
    EXPECT_STREQ(engine.vars.tail->name, "Stencil : Replace at End");
    *slot = 7;
    EXPECT_EQ(engine.VarSlot("Stencil : Replace at End"), slot);
    EXPECT_EQ(engine.vars.count, 33);
    EXPECT_EQ(engine.GetVar("Stencil : Replace at End"), 7);
    EXPECT_EQ(engine.AddVar("Stencil : Replace at End")->value, 7);
    EXPECT_EQ(engine.vars.count, 33);
}

// P and C are 80 and 67, so both orders sum to 147. The hash can't settle a match alone: writing
// "CP" must leave the default "PC" at 1.
TEST(EngineVars, NamesWithTheSameByteSumStayDistinct) {
    EXPECT_EQ(HashVarName("PC"), HashVarName("CP"));
    EXPECT_EQ(HashVarName("ab"), HashVarName("ba"));
    Engine3D engine;
    *engine.VarSlot("CP") = 5;
    *engine.VarSlot("ab") = 8;
    *engine.VarSlot("ba") = 9;
    EXPECT_EQ(engine.GetVar("PC"), 1);
    EXPECT_EQ(engine.GetVar("CP"), 5);
    EXPECT_EQ(engine.GetVar("ab"), 8);
    EXPECT_EQ(engine.GetVar("ba"), 9);
}

// Two 0xff bytes give 255 + 255 = 510; read as signed chars they would count as -1 each.
TEST(EngineVars, HashIsTheUnsignedByteSum) {
    EXPECT_EQ(HashVarName(""), 0u);
    EXPECT_EQ(HashVarName("A"), 65u);
    EXPECT_EQ(HashVarName("\xff\xff"), 510u);  // bytes above 127 count as unsigned
}

TEST(EngineVars, FindLeavesTheCursorAfterTheMatch) {
    Engine3D engine;
    EngineVar* j = engine.FindVar("J");
    ASSERT_NE(j, nullptr);
    // FindVar moves a cursor kept in the shared list. In the default order "K" follows "J", and
    // the last entry leaves the cursor null.
    EXPECT_EQ(engine.vars.cursor, j->next);
    EXPECT_STREQ(engine.vars.cursor->name, "K");
    engine.FindVar("Pixel Shaders 2.0");
    EXPECT_EQ(engine.vars.cursor, nullptr);
}

TEST(EngineVars, ClearedListFindsNothingAndCanBeClearedAgain) {
    Engine3D engine;
    engine.ClearVars();
    EXPECT_EQ(engine.vars.head, nullptr);
    EXPECT_EQ(engine.vars.tail, nullptr);
    EXPECT_EQ(engine.vars.count, 0);
    EXPECT_EQ(engine.FindVar("J"), nullptr);
    EXPECT_EQ(engine.vars.cursor, nullptr);
    EXPECT_EQ(engine.GetVar("J"), -666);
    engine.ClearVars();
    EXPECT_EQ(engine.vars.count, 0);
    // Clearing doesn't bring the defaults back; this call refills the empty list.
    engine.SetDefaultVars();
    EXPECT_EQ(engine.vars.count, 32);
    EXPECT_EQ(engine.GetVar("D"), 256);
}

// The name field holds 63 characters: a longer name is kept and found by
// its first 63, and nothing is written past the node.
TEST(EngineVars, OverlongNamesAreCutToTheNameField) {
    Engine3D engine;
    const std::string longName(200, 'q');
    *engine.VarSlot(longName.c_str()) = 42;
    EXPECT_EQ(std::string(engine.vars.tail->name), std::string(63, 'q'));
    EXPECT_EQ(engine.GetVar(longName.c_str()), 42);
    EXPECT_EQ(engine.GetVar(std::string(63, 'q').c_str()), 42);
    // 32 defaults plus one: the write and both reads met the same node, since lookups cut the name
    // as creation does.
    EXPECT_EQ(engine.vars.count, 33);
}

// Neither null nor "" is among the defaults, so the first read misses. The write through null then
// creates the entry that "" finds.
TEST(EngineVars, NullNameIsTheEmptyName) {
    Engine3D engine;
    EXPECT_EQ(engine.GetVar(nullptr), -666);
    *engine.VarSlot(nullptr) = 3;
    EXPECT_EQ(engine.GetVar(""), 3);
}

}  // namespace
