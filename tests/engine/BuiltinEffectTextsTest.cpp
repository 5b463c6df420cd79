// The texts of the built-in effects, read back by a small reader of the
// effect language: their techniques and passes, that every parameter they
// use is declared, the constant registers bound to the parameters, and the
// rules of vs.1.1 and ps.1.4 that a Direct3D assembler enforces (register
// ranges, one constant and one input register an instruction, inputs
// declared, temporaries written before they are read, instruction counts
// of a ps.1.4 phase).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineEffects.h"

namespace {

// One assembler block of a pass. The version line gives the kind and is not kept, so the lines
// hold instructions alone, already trimmed.
struct Shader {
    std::string kind;  // "vs" or "ps"
    std::vector<std::string> lines;
};

// Read fills this by position (name, body, shaders, constants), so the order of the fields matters
// there. The body holds the state lines outside the assembler blocks, one trimmed line each, which
// lets the tests search it for an exact state.
struct PassText {
    std::string name;
    std::string body;
    std::vector<Shader> shaders;
    // A matrix appears here under four consecutive registers, so any register a shader reads can
    // be looked up directly. A register bound to literal values maps to "{}".
    std::map<int, std::string> constants;  // register -> parameter bound
};

struct TechniqueText {
    std::string name;
    std::vector<PassText> passes;
};

struct EffectText {
    std::set<std::string> declared;
    std::vector<TechniqueText> techniques;
    // Turns false when a closing brace comes before its opening one, or when the text ends with a
    // brace still open.
    bool balanced = true;
};

// Removing "\r" as well lets texts with Windows line ends match the whole-line patterns in Read.
// If the first search finds nothing the string is blank, and the second result is not used.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Works in two sweeps: the braces are counted over the whole text, then the lines are sorted into
// declarations, techniques, passes and shader code. Each line belongs to the latest technique and
// pass opened; anything before the first pass of a technique that is no declaration is dropped.
EffectText Read(const std::string& text) {
    EffectText effect;
    int depth = 0;
    for (char c : text) {
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (depth < 0) effect.balanced = false;
    }
    if (depth != 0) effect.balanced = false;

    std::istringstream in(text);
    std::string line;
    // Must match the whole trimmed line: "TEXTURE tex1;" declares "tex1".
    std::regex declaration(R"(^(TEXTURE|MATRIX|VECTOR|DWORD)\s+(\w+);$)");
    // Group 1 is the number of registers, group 2 the first register and group 4 the parameter
    // name, which stays unmatched for a value in braces. "VertexShaderConstant4[4] =
    // <matViewProj>;" gives 4, 4 and "matViewProj", and so fills c4 to c7.
    std::regex constant(R"(VertexShaderConstant([14])\[(\d+)\] = (<(\w+)>|\{[^}]*\});)");
    bool inAsm = false;
    // Points into the current pass's shader vector. It is taken anew after each push_back, which
    // may move the elements, and cleared at the end of the block.
    Shader* shader = nullptr;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        std::smatch m;
        if (std::regex_match(t, m, declaration)) {
            effect.declared.insert(m[2]);
        } else if (t.rfind("TECHNIQUE ", 0) == 0) {
            effect.techniques.push_back({t.substr(10), {}});
        } else if (t.rfind("PASS ", 0) == 0 && !effect.techniques.empty()) {
            effect.techniques.back().passes.push_back({t.substr(5), "", {}, {}});
        } else if (!effect.techniques.empty() && !effect.techniques.back().passes.empty()) {
            PassText& pass = effect.techniques.back().passes.back();
            // The version line, not the state that opens the block, starts a shader; its first two
            // characters become the kind.
            if (t == "vs.1.1" || t == "ps.1.4") {
                pass.shaders.push_back({t.substr(0, 2), {}});
                shader = &pass.shaders.back();
                inAsm = true;
            } else if (inAsm && t == "};") {
                // Tested before the instruction branch, so that the closing line is not stored as
                // an instruction.
                inAsm = false;
                shader = nullptr;
            } else if (inAsm && shader) {
                // Each stored line is later taken as an instruction. One without operands, other
                // than "phase", would make the checkers' at(0) throw and the test fail.
                shader->lines.push_back(t);
            } else {
                pass.body += t + "\n";
                if (std::regex_search(t, m, constant)) {
                    // A matrix takes four registers; a defined value reads "{}".
                    for (int i = 0; i < std::stoi(m[1]); ++i)
                        pass.constants[std::stoi(m[2]) + i] = m[4].matched ? std::string(m[4]) : "{}";
                }
            }
        }
    }
    return effect;
}

// Names stay in the order of the text, so comparing them also checks the order in which the
// techniques are offered.
std::vector<std::string> TechniqueNames(const EffectText& e) {
    std::vector<std::string> names;
    for (const TechniqueText& t : e.techniques) names.push_back(t.name);
    return names;
}

// Entry i belongs to technique i, so {1, 2} means one pass in the first technique and two in the
// second.
std::vector<int> PassCounts(const EffectText& e) {
    std::vector<int> counts;
    for (const TechniqueText& t : e.techniques) counts.push_back(int(t.passes.size()));
    return counts;
}

// Operands of one instruction line: the destination first.
std::vector<std::string> Operands(const std::string& line, std::string* op) {
    // Splits "mul r0, r1, c2" into the operation "mul" and the operands "r0", "r1" and "c2".
    std::string l = line;
    // A leading "+" marks an instruction issued together with the one before it. It is taken off
    // so that "+mul" compares as "mul"; callers that need the mark look at the original line.
    if (!l.empty() && l[0] == '+') l = l.substr(1);
    size_t space = l.find(' ');
    *op = l.substr(0, space);
    std::vector<std::string> operands;
    // An instruction such as "phase" has no blank, so the operation is the whole line and the
    // operand list stays empty.
    if (space == std::string::npos) return operands;
    std::stringstream rest(l.substr(space + 1));
    std::string operand;
    while (std::getline(rest, operand, ',')) operands.push_back(Trim(operand));
    return operands;
}

// "-r1_bx2.xyz" -> ("r", 1); other operands give ("", -1).
std::pair<std::string, int> Register(const std::string& operand) {
    // The pattern skips a leading "1-" or "-" and ignores what follows the number, such as a
    // swizzle or modifier: "1-r0.a" gives ("r", 0). A register without a number, such as oPos,
    // counts as number 0.
    std::smatch m;
    static const std::regex reg(R"(^(?:1-)?-?(oPos|oD|oT|[rvct])(\d*))");
    if (!std::regex_search(operand, m, reg)) return {"", -1};
    return {m[1], m[2].length() ? std::stoi(m[2]) : 0};
}

// Faults of a vs.1.1 shader against the passes' constant bindings.
std::vector<std::string> VertexShaderFaults(const Shader& s, const std::map<int, std::string>& constants) {
    // Walks the instructions once, in order, carrying forward the inputs declared and temporaries
    // written so far. A register must therefore be declared or written on an earlier line than the
    // one that reads it.
    std::vector<std::string> faults;
    std::set<int> declared, written;
    for (const std::string& line : s.lines) {
        std::string op;
        std::vector<std::string> operands = Operands(line, &op);
        // The operand of a declaration is the input it introduces: "dcl_position v0" allows v0
        // from the next line on.
        if (op.rfind("dcl_", 0) == 0) {
            declared.insert(Register(operands.at(0)).second);
            continue;
        }
        // Sets, because the limit is on different registers: "mul r0, c4, c4" reads one constant,
        // while "add r0, c4, c5" reads two.
        std::set<int> cs, vs;
        for (size_t i = 1; i < operands.size(); ++i) {
            auto [kind, n] = Register(operands[i]);
            if (kind == "c") {
                cs.insert(n);
                if (!constants.count(n)) faults.push_back("unbound c" + std::to_string(n) + ": " + line);
            } else if (kind == "v") {
                vs.insert(n);
                if (!declared.count(n)) faults.push_back("undeclared v" + std::to_string(n) + ": " + line);
            } else if (kind == "r") {
                // Writes are tracked by whole register, so writing r0.x makes all of r0 count as
                // written.
                if (!written.count(n)) faults.push_back("r" + std::to_string(n) + " read before written: " + line);
            } else {
                faults.push_back("bad source: " + line);
            }
        }
        if (cs.size() > 1) faults.push_back("two constants: " + line);
        if (vs.size() > 1) faults.push_back("two inputs: " + line);
        // The destination comes after the sources. Otherwise "add r0, r0, c4" would count its own
        // result as the earlier write of r0.
        auto [kind, n] = Register(operands.at(0));
        if (kind == "r") {
            // vs.1.1 has twelve temporaries, r0 to r11.
            if (n > 11) faults.push_back("no such temporary: " + line);
            written.insert(n);
        } else if (kind != "oPos" && kind != "oD" && kind != "oT") {
            faults.push_back("bad destination: " + line);
        }
    }
    return faults;
}

// Counts instructions separately for each phase and checks destinations; the sources are not
// examined.
std::vector<std::string> PixelShaderFaults(const Shader& s) {
    std::vector<std::string> faults;
    int arithmetic = 0, tex = 0;
    bool phased = false;
    for (const std::string& line : s.lines) {
        std::string op;
        std::vector<std::string> operands = Operands(line, &op);
        if (op == "phase") {
            if (phased) faults.push_back("two phase markers");
            phased = true;
            // The limits hold for each phase, and a new phase may begin with texture instructions
            // again, so both counters restart.
            arithmetic = tex = 0;
            continue;
        }
        // A definition names a constant as its destination and takes no instruction slot, so it
        // must skip the checks below.
        if (op == "def") continue;
        auto [kind, n] = Register(operands.at(0));
        // ps.1.4 has six temporaries, r0 to r5, and texture instructions write to them too.
        if (kind != "r" || n > 5) faults.push_back("bad destination: " + line);
        if (op == "texld" || op == "texcrd") {
            if (arithmetic > 0) faults.push_back("texture op after arithmetic: " + line);
            ++tex;
        } else if (line[0] != '+') {
            // A "+" instruction shares the slot of the one before it, so a colour and alpha pair
            // counts once: eight such pairs still fit in a phase.
            ++arithmetic;
        }
        if (arithmetic > 8) faults.push_back("more than 8 arithmetic instructions in a phase");
        if (tex > 6) faults.push_back("more than 6 texture instructions in a phase");
    }
    return faults;
}

// Uses EXPECT throughout, so one run reports the faults of all passes. An empty text has nothing
// to fault and passes, which is why the callers also compare technique names or pass counts.
void ExpectSound(const std::string& text, const std::string& label) {
    const EffectText e = Read(text);
    EXPECT_TRUE(e.balanced) << label;
    for (const TechniqueText& t : e.techniques) {
        for (const PassText& p : t.passes) {
            const std::string where = label + " " + t.name + " " + p.name;
            std::smatch m;
            static const std::regex reference(R"(<(\w+)>)");
            // Shader instructions are not in the body, so the names found here are those used by
            // states and constant bindings.
            for (auto it = std::sregex_iterator(p.body.begin(), p.body.end(), reference); it != std::sregex_iterator();
                 ++it) {
                EXPECT_TRUE(e.declared.count((*it)[1])) << where << ": " << (*it)[1] << " is not declared";
            }
            for (const Shader& s : p.shaders) {
                // Each shader is held against the constants of its own pass; a binding made in
                // another pass does not count.
                const std::vector<std::string> faults =
                    s.kind == "vs" ? VertexShaderFaults(s, p.constants) : PixelShaderFaults(s);
                EXPECT_TRUE(faults.empty()) << where << ":\n" << ::testing::PrintToString(faults);
            }
        }
    }
}

}  // namespace

TEST(BuiltinEffectTexts, TwoTextureEffectsHaveAOneAndATwoPassTechnique) {
    for (int slot = 0; slot < 4; ++slot) {
        const std::string text = builtin_effects::TwoTexture(slot);
        const EffectText e = Read(text);
        ExpectSound(text, "two-texture " + std::to_string(slot));
        EXPECT_EQ(TechniqueNames(e), (std::vector<std::string>{"T0", "T1"}));
        EXPECT_EQ(PassCounts(e), (std::vector<int>{1, 2}));
        // Compares the whole set, so an extra declaration fails as well as a missing one.
        EXPECT_EQ(e.declared, (std::set<std::string>{"tex1", "tex2", "coord0", "coord1"}));
    }
    // The slots differ by their operations.
    const struct {
        // The first string is looked for in the only pass of T0, the second in the second pass of
        // T1, where the second texture is blended in. For slot 2 the telling operation is that of
        // stage 0.
        int slot;
        const char* t0Stage1;
        const char* blend;
    } ops[] = {{0, "ColorOp[1] = Modulate;", "DestBlend = Zero;"},
               {1, "ColorOp[1] = AddSigned;", "DestBlend = One;"},
               {2, "ColorOp[0] = Add;", "SrcBlend = DestColor;"},
               {3, "ColorOp[1] = Add;", "SrcBlend = One;"}};
    for (const auto& o : ops) {
        const EffectText e = Read(builtin_effects::TwoTexture(o.slot));
        EXPECT_NE(e.techniques[0].passes[0].body.find(o.t0Stage1), std::string::npos) << o.slot;
        EXPECT_NE(e.techniques[1].passes[1].body.find(o.blend), std::string::npos) << o.slot;
    }
    // Slots run from 0 to 3; the next one must give an empty text.
    EXPECT_TRUE(builtin_effects::TwoTexture(4).empty());
}

TEST(BuiltinEffectTexts, EnvironmentEffectsBindTheirConstants) {
    for (int lights = 1; lights <= 2; ++lights) {
        const std::string text = builtin_effects::EnvironmentMap(lights);
        ExpectSound(text, "environment " + std::to_string(lights));
        const EffectText e = Read(text);
        EXPECT_EQ(TechniqueNames(e), (std::vector<std::string>{"T0", "T1"}));
        EXPECT_EQ(PassCounts(e), (std::vector<int>{1, 2}));
        for (const TechniqueText& t : e.techniques) {
            for (const PassText& p : t.passes) {
                // The constants below are read by register with at(), which throws on an unbound
                // one and so fails the test.
                ASSERT_EQ(p.shaders.size(), 1u);
                EXPECT_EQ(p.constants.at(0), "matWorld");
                EXPECT_EQ(p.constants.at(4), "matViewProj");
                EXPECT_EQ(p.constants.at(8), "matLight");
                EXPECT_EQ(p.constants.at(14), "posCamera");
                EXPECT_EQ(p.constants.at(16), "vecLight");
                if (lights == 2) {
                    EXPECT_EQ(p.constants.at(17), "ambient");
                    // The second light's register depends on the technique: c19 in T0 but c18 in
                    // T1, both after the ambient colour in c17.
                    EXPECT_EQ(p.constants.at(t.name == "T0" ? 19 : 18), "vecLight2") << t.name;
                }
            }
        }
    }
    EXPECT_EQ(Read(builtin_effects::EnvironmentMap(1)).techniques[0].passes[0].name, "P00");
}

TEST(BuiltinEffectTexts, ShadowVolumeEffectsCountAsTheirFamilySays) {
    // Slots 7 to 12 have a one-pass technique followed by a two-pass one; 13 to 16 have a single
    // technique of two passes. The state is looked for in the first pass of the first technique.
    const struct {
        int slot;
        std::vector<int> passes;
        const char* firstPassState;
    } cases[] = {
        {7, {1, 2}, "TwoSidedStencilMode = True;"},
        {8, {1, 2}, "StencilPass = Incr;"},
        {9, {1, 2}, "Ccw_StencilPass = Decr;"},
        {10, {1, 2}, "CullMode = None;"},
        {11, {1, 2}, "StencilPass = Decr;"},
        {12, {1, 2}, "Ccw_StencilPass = Incr;"},
        {13, {2}, "StencilZFail = Incr;"},
        {14, {2}, "CullMode = Cw;"},
        {15, {2}, "CullMode = Ccw;"},
        {16, {2}, "CullMode = Cw;"},
    };
    for (const auto& c : cases) {
        const std::string text = builtin_effects::ShadowVolume(c.slot);
        ExpectSound(text, "shadow " + std::to_string(c.slot));
        const EffectText e = Read(text);
        EXPECT_EQ(PassCounts(e), c.passes) << c.slot;
        const PassText& first = e.techniques[0].passes[0];
        EXPECT_NE(first.body.find(c.firstPassState), std::string::npos) << c.slot;
        // Colour and depth are left alone by every pass.
        for (const TechniqueText& t : e.techniques) {
            for (const PassText& p : t.passes) {
                // With these factors the result is 0 x source + 1 x destination, which is the
                // colour already there.
                EXPECT_NE(p.body.find("SrcBlend = Zero;"), std::string::npos);
                EXPECT_NE(p.body.find("DestBlend = One;"), std::string::npos);
                EXPECT_NE(p.body.find("ZWriteEnable = False;"), std::string::npos);
                // Slot 16 binds the length one register earlier than the others, at c9.
                EXPECT_EQ(p.constants.at(c.slot == 16 ? 9 : 10), "Len") << c.slot;
                EXPECT_EQ(p.constants.at(8), "Light");
            }
        }
    }
    // Slot 6 lies just below the family and must give an empty text.
    EXPECT_TRUE(builtin_effects::ShadowVolume(6).empty());
}

TEST(BuiltinEffectTexts, BumpEffectsOfferTheirTechniques) {
    const std::string fixed = builtin_effects::LightmapBump(false);
    const std::string lit = builtin_effects::LightmapBump(true);
    const std::string displacement = builtin_effects::Displacement();
    ExpectSound(fixed, "lightmap bump");
    ExpectSound(lit, "lightmap bump vs");
    ExpectSound(displacement, "displacement");
    EXPECT_EQ(TechniqueNames(Read(fixed)), (std::vector<std::string>{"T0", "T1", "T2", "T3", "T4", "T5"}));
    EXPECT_EQ(PassCounts(Read(fixed)), (std::vector<int>{1, 2, 1, 2, 1, 1}));
    // The variant with vertex shaders ends at T4, one technique fewer than the other.
    EXPECT_EQ(TechniqueNames(Read(lit)), (std::vector<std::string>{"T0", "T1", "T2", "T3", "T4"}));
    EXPECT_EQ(TechniqueNames(Read(displacement)),
              (std::vector<std::string>{"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}));
    EXPECT_EQ(PassCounts(Read(displacement)), (std::vector<int>{2, 2, 1, 1, 2, 1, 2, 1}));
    for (const char* name : {"tex", "lightmap", "vectors", "bump", "transparent", "matWorld", "matViewProj"}) {
        EXPECT_TRUE(Read(fixed).declared.count(name)) << name;
        EXPECT_TRUE(Read(displacement).declared.count(name)) << name;
    }
    // These parameters are asked of the displacement effect alone, in addition to those it shares
    // with the lightmap bump effect.
    for (const char* name : {"displace", "horizon", "Eye", "vecLight3", "vecVar3"}) {
        EXPECT_TRUE(Read(displacement).declared.count(name)) << name;
    }
}
