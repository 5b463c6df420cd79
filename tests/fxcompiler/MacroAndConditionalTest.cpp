// Conditionals rewritten into selecting assignments, macro definitions and
// macro expansion, in vertex and pixel shaders.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

// The layout matters: the recording test compares the bodies character by character, and it finds
// twice, mix and novalue by their place in this list. A body's last line is the macro's value, so
// novalue, which ends in an assignment, has none.
const char kMacros[] = "[MACROS]\n"
                       "  twice(a)\n"
                       "  {\n"
                       "    b=a+a;\n"
                       "\n"
                       "    b\n"
                       "  }\n"
                       "  mix(p,q) { m=p+q; m }\n"
                       "  four(v) { w=twice(twice(v)); w }\n"
                       "  novalue(a) { b=a; }\n";

// Compiles the statements as the single [POSITION] of a one-pass description and returns what
// follows "vs.1.1". No vertex format is given, so the expected lists hold instructions and no
// input declarations.
Strings MacroLines(const char* statements) {
    std::string description = std::string(kMacros) + "[TECHNIQUE] t\n[PASS0]\n[POSITION]\n" + statements + "\n[END]\n";
    Strings lines = TrimmedLines(CompileToText(description));
    Strings out;
    size_t i = 0;
    while (i < lines.size() && lines[i] != "vs.1.1") ++i;
    // Without a "vs.1.1" line i is already at the end, the loop does not run and the result is
    // empty.
    for (++i; i < lines.size() && lines[i] != "};"; ++i) out.push_back(lines[i]);
    return out;
}

// A small ps.1.4 evaluator, independent of the compiler: the arithmetic
// instructions the compiler writes (mov, add, sub, mul, mad, cmp) over r0 to
// r5, the "def" constants c0 to c7 and the colour inputs v0 and v1. A
// temporary starts as NaN, so a value read from a register that nothing
// wrote shows in the result; an instruction or register outside ps.1.4 is
// a test failure.
class PixelEvaluator {
public:
    using Value = std::array<float, 4>;

    // Splits the shader between "ps.1.4" and "};" into constants and instructions. The lines are
    // copied, so the text may be freed afterwards. A constant without a "def" reads as 0, unlike
    // an unwritten temporary.
    explicit PixelEvaluator(const std::string& effectText) {
        for (Value& r : temps_) r.fill(std::nanf(""));
        for (Value& c : constants_) c.fill(0.0f);
        Strings lines = TrimmedLines(effectText);
        size_t i = 0;
        while (i < lines.size() && lines[i] != "ps.1.4") ++i;
        if (i == lines.size()) {
            ADD_FAILURE() << "no pixel shader in:\n" << effectText;
            return;
        }
        for (++i; i < lines.size() && lines[i] != "};"; ++i) {
            int index = 0;
            Value v{};
            // A blank in the format matches a run of blanks, so "def  c0,
            // 0.5000,0.5000,0.5000,0.5000" is accepted. A result of 5 means the index and all four
            // components were read.
            if (std::sscanf(lines[i].c_str(), "def c%d, %f,%f,%f,%f", &index, &v[0], &v[1], &v[2], &v[3]) == 5) {
                if (index < 0 || index > 7) ADD_FAILURE() << "constant out of range: " << lines[i];
                // ADD_FAILURE does not leave the constructor, so the mask keeps the write inside
                // the array: c9 would land in slot 1.
                constants_[static_cast<size_t>(index & 7)] = v;
            } else if (!lines[i].empty()) {
                program_.push_back(lines[i]);
            }
        }
    }

    const Strings& Program() const { return program_; }

    // Out is r0, so r0 after the last instruction is the pixel's colour. The temporaries are not
    // reset here: a second run would start from the values of the first, which is why each case
    // builds its own evaluator.
    Value Run(const Value& diffuse, const Value& specular) {
        inputs_[0] = diffuse;
        inputs_[1] = specular;
        for (const std::string& line : program_) Execute(line);
        return temps_[0];
    }

private:
    // Accepts one letter and one digit within the array's size. r6, c8, t0 and a modified name
    // such as v0_bias give null, which the callers turn into a test failure.
    Value* Register(const std::string& name) {
        if (name.size() != 2 || name[1] < '0' || name[1] > '9') return nullptr;
        size_t index = static_cast<size_t>(name[1] - '0');
        if (name[0] == 'r' && index < temps_.size()) return &temps_[index];
        if (name[0] == 'c' && index < constants_.size()) return &constants_[index];
        if (name[0] == 'v' && index < inputs_.size()) return &inputs_[index];
        return nullptr;
    }

    // Peels the prefix and then the swizzle off its own copy of the operand before the register is
    // looked up. "1-v0.x" becomes complement, swizzle "x" and register "v0"; with v0.x = 0.2 each
    // component of the result is 0.8.
    Value Source(std::string text) {
        bool negate = false, complement = false;
        if (text.rfind("1-", 0) == 0) {
            complement = true;
            text.erase(0, 2);
        } else if (text.rfind("-", 0) == 0) {
            negate = true;
            text.erase(0, 1);
        }
        std::string swizzle = "xyzw";
        size_t dot = text.find('.');
        if (dot != std::string::npos) {
            swizzle = text.substr(dot + 1);
            text.resize(dot);
            // A single letter stands for all four components, so ".x" reads as ".xxxx". Swizzles
            // of two or three letters stay short and are refused below.
            if (swizzle.size() == 1) swizzle = std::string(4, swizzle[0]);
        }
        Value out{};
        const Value* reg = Register(text);
        if (!reg || swizzle.size() != 4) {
            ADD_FAILURE() << "not a ps.1.4 source: " << text;
            return out;
        }
        for (size_t c = 0; c < 4; ++c) {
            size_t from = std::string("xyzw").find(swizzle[c]);
            float v = from < 4 ? (*reg)[from] : std::nanf("");
            out[c] = complement ? 1.0f - v : negate ? -v : v;
        }
        return out;
    }

    // Runs one line such as "mad r0.xy,r1,c0,v0": the word before the blank is the operation, and
    // the rest is split at commas. Blanks around operands are not trimmed, so a blank after a
    // comma would make the register name fail.
    void Execute(const std::string& line) {
        size_t blank = line.find(' ');
        std::string op = line.substr(0, blank);
        Strings operands;
        std::stringstream rest(blank == std::string::npos ? "" : line.substr(blank + 1));
        for (std::string operand; std::getline(rest, operand, ',');) operands.push_back(operand);
        // An unknown operation also gets 2 here; the check on the names below refuses it whatever
        // its operand count.
        const size_t sources = op == "mov" ? 1 : op == "mad" || op == "cmp" ? 3 : 2;
        if ((op != "mov" && op != "add" && op != "sub" && op != "mul" && op != "mad" && op != "cmp") ||
            operands.size() != sources + 1) {
            ADD_FAILURE() << "not an instruction of this evaluator: " << line;
            return;
        }
        std::string dest = operands[0], mask = "xyzw";
        if (dest.find('.') != std::string::npos) {
            mask = dest.substr(dest.find('.') + 1);
            dest.resize(dest.find('.'));
        }
        // Register also finds constants and inputs, so the first letter is tested to keep an
        // instruction from writing to them.
        Value* target = dest[0] == 'r' ? Register(dest) : nullptr;
        if (!target) {
            ADD_FAILURE() << "not a ps.1.4 destination: " << line;
            return;
        }
        // The sources are copied and the whole result is computed before anything is stored. An
        // instruction may therefore name its destination as a source, as in "mul r0,r0,c0",
        // without reading a half-written register.
        Value a = Source(operands[1]);
        Value b = sources > 1 ? Source(operands[2]) : Value{};
        Value c = sources > 2 ? Source(operands[3]) : Value{};
        Value result{};
        for (size_t k = 0; k < 4; ++k) {
            if (op == "mov") result[k] = a[k];
            if (op == "add") result[k] = a[k] + b[k];
            if (op == "sub") result[k] = a[k] - b[k];
            if (op == "mul") result[k] = a[k] * b[k];
            if (op == "mad") result[k] = a[k] * b[k] + c[k];
            // The choice is made for each component, and zero takes b.
            if (op == "cmp") result[k] = a[k] >= 0.0f ? b[k] : c[k];
        }
        // Components outside the mask keep their old value: "mov r1.x,v0" leaves r1.y, r1.z and
        // r1.w as they were.
        for (char m : mask) {
            size_t k = std::string("xyzw").find(m);
            if (k < 4) (*target)[k] = result[k];
        }
    }

    std::array<Value, 6> temps_;
    std::array<Value, 8> constants_;
    std::array<Value, 2> inputs_{};
    Strings program_;
};

// The constants are numbered in the order they are declared: half is c0, one c1 and zero c2. The
// text ends inside a macro section, so whatever is appended has to open its own section.
const char kPixelMacros[] = "[DEFINES]\n"
                            "  PSCONST half=0.5,0.5,0.5,0.5;\n"
                            "  PSCONST one=1,1,1,1;\n"
                            "  PSCONST zero;\n"
                            "[MACROS]\n"
                            "  scale(a) { b=a*half; b }\n"
                            "  pick(a)\n"
                            "  {\n"
                            "    if(a.x>half.x)\n"
                            "    {\n"
                            "      b=one;\n"
                            "    }\n"
                            "    else\n"
                            "    {\n"
                            "      b=zero;\n"
                            "    }\n"
                            "    b\n"
                            "  }\n";

std::string PixelDescription(const std::string& statements) {
    return std::string(kPixelMacros) + "[TECHNIQUE] t SHADERS\n[PASS0]\n[SHADER]\n" + statements + "\n[END]\n";
}

}  // namespace

// ifelse.x and ifelse.y are 1 and 0 or the reverse, so the sum keeps one of the two values. With
// a=2 and b=1, x=(one)*1+(zero)*0. As sge includes equality, "a>b" also holds when a equals b;
// "a<b" only swaps the operands and does the same. A name that one branch leaves out keeps its own
// value there, the last of two assignments counts, and a statement without "=" is dropped.
TEST(Conditionals, RewriteIntoSelectingAssignments) {
    struct Case {
        const char* statements;
        const char* lines;
    } cases[] = {
        {"tPos=iPos*4WORLD;if(a>b){x=one;y=half;}else{x=zero;};oPos=tPos*4VIEWPROJ;",
         "tPos=iPos*4WORLD\nifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(one)*ifelse.x+(zero)*ifelse.y\n"
         "y=(half)*ifelse.x+(y)*ifelse.y\n\noPos=tPos*4VIEWPROJ\n"},
        {"if(a>b){x=1;};", "ifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(1)*ifelse.x+(x)*ifelse.y\n\n"},
        {"if(a>b){}else{x=2;};", "ifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(x)*ifelse.x+(2)*ifelse.y\n\n"},
        {"if(a<b){x=1;}else{x=2;};", "ifelse.x=sge(b,a)\nifelse.y=slt(b,a)\nx=(1)*ifelse.x+(2)*ifelse.y\n\n"},
        {"if(a>b){x=1;x=3;nothing;};", "ifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(3)*ifelse.x+(x)*ifelse.y\n\n"},
        {"a=b;;c=d;", "a=b\n\nc=d\n"},
    };
    // One object serves all cases, without Reset or Compile, so the rewrite must not depend on
    // what an earlier call left behind.
    EffectDescription effect;
    for (const auto& c : cases) EXPECT_EQ(effect.CompileIf(c.statements), c.lines) << c.statements;
}

// zero is c0, one is c1 and x is r0. The products are built in r2 and r1, and x is written only by
// the final mov. For iPos.x=2 and iNorm.x=1, r11 is (1,0), so r2 becomes one and r1 becomes 0.
TEST(Conditionals, ACaptureRewritesAndCompiles) {
    // ifelse is r11: the then-values where iPos.x >= iNorm.x, the else-values elsewhere.
    Strings expected = {"sge r11.x,v0.x,v3.x", "slt r11.y,v0.x,v3.x", "mul r2,c1,r11.x",
                        "mul r1,c0,r11.y",     "add r2,r2,r1",        "mov r0,r2"};
    EXPECT_EQ(VertexLines("CONST zero; CONST one=1;", "if(iPos.x>iNorm.x){x=one;}else{x=zero;};"), expected);
}

// The message quotes the condition alone, not the statement. The refused conditional writes no
// instruction, while the statement after it still compiles.
TEST(Conditionals, AConditionWithoutComparisonIsRefused) {
    std::string description = "[TECHNIQUE] t\n[PASS0]\n[POSITION] if(a){x=1;}; oPos=iPos;\n[END]\n";
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile(description.c_str(), 0x10002));
    EXPECT_EQ(effect.ErrorText(), "Error: FX:'a'");
    EXPECT_EQ(VertexLines("", "if(a){x=1;}; oPos=iPos;"), (Strings{"mov oPos,v0"}));
}

// Bodies are stored with blanks removed and each semicolon turned into a line end; a semicolon
// that already ends its line counts once. So "m=p+q; m" is kept as "m=p+q\nm", and the empty line
// in twice survives.
TEST(Macros, DefinitionsAreRecordedUnderTheirNames) {
    EffectDescription effect;
    effect.Reset();
    std::string description = std::string(kMacros) + "[END]\n";
    effect.Compile(description.c_str(), 0x10002);
    const MacroList& macros = effect.Macros();
    // The count is asserted because the records below are read by index.
    ASSERT_EQ(macros.Count(), 4);
    EXPECT_EQ(macros.Record(0).name, "twice");
    EXPECT_EQ(macros.Record(0).parameters, "a");
    EXPECT_EQ(macros.Record(0).body, "\nb=a+a\n\nb\n");
    EXPECT_EQ(macros.Record(1).name, "mix");
    EXPECT_EQ(macros.Record(1).parameters, "p,q");
    EXPECT_EQ(macros.Record(1).body, "m=p+q\nm");
    EXPECT_EQ(macros.Record(3).name, "novalue");
}

TEST(Macros, ALineStartingWithABracketEndsTheSection) {
    EffectDescription effect;
    effect.Reset();
    effect.Compile("[MACROS]\nf(a){a}\n[DEFINES] CONST g=1;\n", 0x10002);
    EXPECT_EQ(effect.Macros().Count(), 1);
    EXPECT_EQ(effect.RegisterCount(), 6);  // g and the five built-ins
}

// An expansion first copies the argument to a register for the parameter, then numbers the body's
// names, and the last line's register becomes the value. In x=four(iPos) the inner call leaves
// 2*iPos in r5, the outer one 4*iPos in r7, and this reaches x in r0 by way of w in r2.
TEST(Macros, CallsExpandWithFreshRegisters) {
    struct Case {
        const char* statements;
        Strings lines;
    } cases[] = {
        {"x=twice(iPos);", {"mov r1,v0", "add r2,r1,r1", "mov r0,r2"}},
        // Each expansion has registers of its own: the first result survives the second call.
        {"x=twice(iPos)*twice(iNorm);", {"mov r2,v0", "add r3,r2,r2", "mov r5,v3", "add r6,r5,r5", "mul r0,r3,r6"}},
        // An argument is the caller's value even when a parameter has its name.
        {"a=iPos; x=twice(a);", {"mov r0,v0", "mov r2,r0", "add r3,r2,r2", "mov r1,r3"}},
        // Arguments are split at commas.
        {"x=mix(iPos,iNorm);", {"mov r1,v0", "mov r2,v3", "add r3,r1,r2", "mov r0,r3"}},
        // A nested call keeps the outer expansion's registers.
        {"x=four(iPos);",
         {"mov r1,v0", "mov r4,r1", "add r5,r4,r4", "mov r6,r5", "add r7,r6,r6", "mov r2,r7", "mov r0,r2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MacroLines(c.statements), c.lines) << c.statements;
}

// The whole statement is dropped, including the copy of the argument, and the next statement
// compiles as usual.
TEST(Macros, AMacroWithoutValueIsRefused) {
    EXPECT_EQ(MacroLines("x=novalue(iPos); oPos=iPos;"), (Strings{"mov oPos,v0"}));
}

TEST(Macros, ConditionalsInMacroBodiesAreRewrittenBeforeTheBodiesAreRead) {
    // The conditional's braces are gone before the definitions are parsed:
    // the body holds the selecting assignments, and the macro its name.
    EffectDescription effect;
    effect.Reset();
    // A second macro section adds to the list, so one_line becomes the third record after scale
    // and pick. Its conditional has no semicolon after the closing brace and is rewritten all the
    // same.
    std::string description =
        std::string(kPixelMacros) + "[MACROS]\n  one_line(a) {if(a.x<half.x){b=a;}else{b=half;} b}\n";
    EXPECT_TRUE(effect.Compile(description.c_str(), 0x13802));
    const MacroList& macros = effect.Macros();
    ASSERT_EQ(macros.Count(), 3);
    EXPECT_EQ(macros.Record(1).name, "pick");
    EXPECT_EQ(macros.Record(1).body,
              "\nifelse.x=sge(a.x,half.x)\nifelse.y=slt(a.x,half.x)\nb=(one)*ifelse.x+(zero)*ifelse.y\n\nb\n");
    EXPECT_EQ(macros.Record(2).name, "one_line");
    EXPECT_EQ(macros.Record(2).parameters, "a");
    // The rewritten lines start on a line of their own although the source has none after the
    // brace. The comparison is "<", so half.x comes first.
    EXPECT_EQ(macros.Record(2).body,
              "\nifelse.x=sge(half.x,a.x)\nifelse.y=slt(half.x,a.x)\nb=(a)*ifelse.x+(half)*ifelse.y\nb");
}

TEST(Macros, MacrosInPixelShadersComputeWhatTheyDescribe) {
    using Value = PixelEvaluator::Value;
    struct Case {
        const char* statements;
        Value diffuse;
        Value expected;
    } cases[] = {
        // The macro's names are the pixel shader's: half is its constant c0.
        {"Out=scale(Diffuse);", {0.2f, 0.4f, 0.6f, 0.8f}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"Out=scale(Diffuse)+Specular;", {0.2f, 0.4f, 0.6f, 0.8f}, {0.6f, 0.7f, 0.8f, 0.9f}},
        // A conditional in the macro's body, both ways and on equality.
        {"Out=pick(Diffuse);", {0.7f, 0, 0, 0}, {1, 1, 1, 1}},
        {"Out=pick(Diffuse);", {0.3f, 0, 0, 0}, {0, 0, 0, 0}},
        {"Out=pick(Diffuse);", {0.5f, 0, 0, 0}, {1, 1, 1, 1}},
        // A conditional of the shader whose value calls a macro.
        {"if(Diffuse.x>half.x){Out=one;}else{Out=scale(Diffuse);};", {0.7f, 0.2f, 0, 0}, {1, 1, 1, 1}},
        {"if(Diffuse.x>half.x){Out=one;}else{Out=scale(Diffuse);};", {0.3f, 0.2f, 0, 0}, {0.15f, 0.1f, 0, 0}},
    };
    // Added to the scaled colour in the second case: 0.2*0.5+0.5 is 0.6.
    const Value specular{0.5f, 0.5f, 0.5f, 0.5f};
    for (const Case& c : cases) {
        EffectDescription effect;
        effect.Reset();
        std::string description = PixelDescription(c.statements);
        EXPECT_TRUE(effect.Compile(description.c_str(), 0x13802)) << c.statements << ": " << effect.ErrorText();
        char* text = effect.GetEffectText();
        PixelEvaluator evaluator(text);
        // The caller owns the text; the evaluator has its own copy of the lines, so it can still
        // run.
        std::free(text);
        Value out = evaluator.Run(c.diffuse, specular);
        // A NaN from an unwritten temporary is not within any tolerance, so it fails here as well.
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-6f) << c.statements << " [" << k << "]";
    }
}

TEST(Macros, WhatDoesNotFitTheShaderIsRefusedNotMiscompiled) {
    struct Case {
        std::string description;
        const char* error;
    } cases[] = {
        // Nested macros with conditionals that need more than ps.1.4's six
        // temporaries, and more than the vertex shader's twelve.
        {PixelDescription("Out=scale(pick(Diffuse));"), "Error: FX:'Out=scale(pick(Diffuse))'"},
        {"[MACROS]\n sign(a) { if(a.x>zero.x){b=one;}else{b=-one;} b }\n"
         " both(a) { if(a.y>zero.y){c=sign(a);}else{c=one;} c }\n"
         "[DEFINES] CONST zero; CONST one=1;\n[TECHNIQUE] t\n[PASS0]\n[POSITION]\n"
         " x=one; if(iPos.z>zero.z){x=both(iPos);}; oPos=x;\n",
         "Error: FX:'x=(both(iPos))*ifelse.x+(x)*ifelse.y'"},
        // The conditional's register is the twelfth temporary: a twelfth named
        // value would share it.
        {"[DEFINES] CONST zero;\n[TECHNIQUE] t\n[PASS0]\n[POSITION]\n"
         " a0=iPos;a1=iPos;a2=iPos;a3=iPos;a4=iPos;a5=iPos;a6=iPos;a7=iPos;a8=iPos;a9=iPos;a10=iPos;a11=iPos;"
         " if(iPos.x>zero.x){a0=zero;}; oPos=a0;\n",
         "Error: FX:'a11=iPos'"},
    };
    for (const Case& c : cases) {
        EffectDescription effect;
        effect.Reset();
        EXPECT_FALSE(effect.Compile(c.description.c_str(), 0x13802)) << c.description;
        ASSERT_FALSE(effect.ErrorLines().empty()) << c.description;
        // The first message is the one compared, as a refused statement may be followed by others.
        EXPECT_EQ(effect.ErrorLines()[0], c.error) << c.description;
    }
    // In a pixel shader the conditional takes r5 and no sge or slt, which
    // ps.1.4 does not have.
    EffectDescription effect;
    effect.Reset();
    std::string description = PixelDescription("Out=pick(Diffuse);");
    ASSERT_TRUE(effect.Compile(description.c_str(), 0x13802));
    // The successful counterpart of the refused cases: pick alone fits, and its lines are searched
    // for what the shader model lacks.
    Strings lines = TrimmedLines(CompileToText(description));
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("sge", 0), 0u) << line;
        EXPECT_NE(line.rfind("slt", 0), 0u) << line;
        EXPECT_EQ(line.find("r6"), std::string::npos) << line;
    }
}

TEST(Macros, NestedExpansionStopsWithTheErrorLine) {
    // Each level calls the one below four times: unbounded, the last level
    // would expand 4^10 times.
    std::string description = "[VERTEXFORMAT] XYZ\n[MACROS]\nm0(a){b=a*a;b}\n";
    // Level 1 reads "m1(a){b=m0(a)*m0(a)*m0(a)*m0(a);b}", and so on up to m10.
    for (int level = 1; level <= 10; ++level) {
        std::string below = "m" + std::to_string(level - 1) + "(a)";
        description +=
            "m" + std::to_string(level) + "(a){b=" + below + "*" + below + "*" + below + "*" + below + ";b}\n";
    }
    description += "[TECHNIQUE] t\n[PASS0]\n[POSITION]\noPos=m10(iPos);\noTexture0=m1(iPos);\n[END]\n";
    EffectDescription effect;
    effect.Reset();
    EXPECT_FALSE(effect.Compile(description.c_str(), 0x13802));
    // Each refused statement gives one message, in source order, quoting the statement as written
    // and not a line from inside a macro. The second shows that reading goes on after the first.
    EXPECT_EQ(effect.ErrorLines(), (Strings{"Error: FX:'oPos=m10(iPos)'", "Error: FX:'oTexture0=m1(iPos)'"}));
    // Macros that call themselves stop the same way.
    std::string recursive =
        "[MACROS]\nloop(a){b=loop(a)+loop(a);b}\n[TECHNIQUE] t\n[PASS0]\n[POSITION] oPos=loop(iPos);\n";
    // The object is used again, so the two messages above must be gone: the text expected below
    // holds the new one alone.
    effect.Free();
    effect.Reset();
    EXPECT_FALSE(effect.Compile(recursive.c_str(), 0x13802));
    EXPECT_EQ(effect.ErrorText(), "Error: FX:'oPos=loop(iPos)'");
}
