// Conditionals rewritten into selecting assignments, macro definitions and
// macro expansion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"

namespace {

using Strings = std::vector<std::string>;

const char kMacros[] =
    "[MACROS]\n"
    "  twice(a)\n"
    "  {\n"
    "    b=a+a;\n"
    "\n"
    "    b\n"
    "  }\n"
    "  mix(p,q) { m=p+q; m }\n"
    "  four(v) { w=twice(twice(v)); w }\n"
    "  novalue(a) { b=a; }\n";

Strings MacroLines(const char* statements) {
  std::string description = std::string(kMacros) +
                            "[TECHNIQUE] t\n[PASS0]\n[POSITION]\n" + statements + "\n[END]\n";
  Strings lines = TrimmedLines(CompileToText(description));
  Strings out;
  size_t i = 0;
  while (i < lines.size() && lines[i] != "vs.1.1") ++i;
  for (++i; i < lines.size() && lines[i] != "};"; ++i) out.push_back(lines[i]);
  return out;
}

}  // namespace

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
  EffectDescription effect;
  for (const auto& c : cases) EXPECT_EQ(effect.CompileIf(c.statements), c.lines) << c.statements;
}

TEST(Conditionals, ACaptureRewritesAndCompiles) {
  // ifelse is r11: the then-values where iPos.x >= iNorm.x, the else-values elsewhere.
  Strings expected = {"sge r11.x,v0.x,v3.x", "slt r11.y,v0.x,v3.x", "mul r2,c1,r11.x", "mul r1,c0,r11.y",
                      "add r2,r2,r1", "mov r0,r2"};
  EXPECT_EQ(VertexLines("CONST zero; CONST one=1;", "if(iPos.x>iNorm.x){x=one;}else{x=zero;};"), expected);
}

TEST(Conditionals, AConditionWithoutComparisonIsRefused) {
  std::string description = "[TECHNIQUE] t\n[PASS0]\n[POSITION] if(a){x=1;}; oPos=iPos;\n[END]\n";
  EffectDescription effect;
  effect.Reset();
  EXPECT_FALSE(effect.Compile(description.c_str(), 0x10002));
  EXPECT_EQ(effect.ErrorText(), "Error: FX:'a'");
  EXPECT_EQ(VertexLines("", "if(a){x=1;}; oPos=iPos;"), (Strings{"mov oPos,v0"}));
}

TEST(Macros, DefinitionsAreRecordedUnderTheirNames) {
  EffectDescription effect;
  effect.Reset();
  std::string description = std::string(kMacros) + "[END]\n";
  effect.Compile(description.c_str(), 0x10002);
  const MacroList& macros = effect.Macros();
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
      {"x=four(iPos);", {"mov r1,v0", "mov r4,r1", "add r5,r4,r4", "mov r6,r5", "add r7,r6,r6", "mov r2,r7",
                         "mov r0,r2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MacroLines(c.statements), c.lines) << c.statements;
}

TEST(Macros, AMacroWithoutValueIsRefused) {
  EXPECT_EQ(MacroLines("x=novalue(iPos); oPos=iPos;"), (Strings{"mov oPos,v0"}));
}
