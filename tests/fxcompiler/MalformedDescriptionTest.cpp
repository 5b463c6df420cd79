// Malformed descriptions compile to some text in every output mode without
// touching memory they do not own (the sanitizer build is the judge).
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "EffectDescription.h"
#include "FixtureText.h"

namespace {

// Compiles the text with five flag values, with a new object for each so that no state carries
// over. Compile's result is ignored, because a refusal is fine here; a text must still come back,
// and the caller frees it.
void CompileInEveryMode(const std::string& text) {
    for (unsigned flags : {0x13802u, 0x10002u, 0x2u, 0x4000u | 0x10002u, 0x1u}) {
        EffectDescription effect;
        effect.Reset();
        effect.Compile(text.c_str(), flags);
        char* out = effect.GetEffectText();
        ASSERT_NE(out, nullptr);
        std::free(out);
        effect.Free();
    }
}

}  // namespace

TEST(MalformedDescriptions, FragmentsCompileWithoutHarm) {
    // Beside unmatched brackets these hold empty argument lists, indices and sizes too large or
    // negative, numbers beyond the range of float, and macros that call themselves.
    const char* fragments[] = {
        "",
        "[",
        "[TECHNIQUE]",
        "[TECHNIQUE] t [PASS3] [PASS9] [POSITION] oPos=iPos;",
        "[TECHNIQUE] t [PASS0] [POSITION] x=((((a; y=a]]]]; z=[[[b; oPos=x[y[z]];",
        "[TECHNIQUE] t [PASS0] [POSITION] if(; if(a>b){; }}}}; else{x=1;}; if(a>b){x=1;}else;",
        "[TECHNIQUE] t [PASS0] [POSITION] x=sin(); y=floor(); z=interpolation(); w=sample(,); v=max(,);",
        "[TECHNIQUE] t [PASS0] [SHADER] Out=sample(99999999999,Tex0); Out=sample(-1,r1); Out=coord(); Out=lerp(a);",
        "[DEFINES] MATRIX a[999999999]; VECTOR b[-5]; CONST c=1e999,-1e999,nan,inf; PSCONST ; TEXTURE ; CONST ;",
        "[DEFINES] MATRIX M[100]; MATRIX N[100]; [TECHNIQUE] t [PASS0] [POSITION] oPos=iPos*4N[99]+M[iPos.x].x;",
        "[MACROS]\n{\n}\n}{\nf(\n{ a=f(a); a }\ng(x){ g(x) }\n[TECHNIQUE] t [PASS0] [POSITION] x=f(1); y=g(y);",
        "[TECHNIQUE] t [PASS0] [RENDER_STATE] Texture[ Texture[99] Texture[0] Cull AlphaRef 0x AlphaRef 0XZZ",
        "[TECHNIQUE] t [PASS0] [POSITION] r=r99; r99=r; -=-; 1-=1-; .=.; x.=.x; [=]; oPos=a0.x;",
        "[TECHNIQUE] t [PASS0] [POSITION] Address=Address; x=c[5+a0.x]; oPos=x*3*4*3*4;",
    };
    for (const char* fragment : fragments) {
        // The helper fails at the same line for each input, so the trace tells which one it was.
        SCOPED_TRACE(fragment);
        CompileInEveryMode(fragment);
    }
}

TEST(MalformedDescriptions, MutatedIntroDescriptionsCompileWithoutHarm) {
    const std::string originals[] = {ReadFixture("intro_env.fxd"), ReadFixture("intro_ray.fxd")};
    const char alphabet[] = "[]{}()+-*/|^.,;=<> \n\tabcrvo0134xyzw";
    // A fixed seed gives the same 300 texts in each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator
        // repeat quickly, so the lowest eight are dropped.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text = originals[round % 2];
        for (int edit = 0; edit < 8; ++edit) {
            size_t at = next() % text.size();
            switch (next() % 3) {
            case 0:
                text.erase(at, 1 + next() % 6);
                break;
            case 1:
                // The -1 leaves out the array's closing null, which would cut the text short when
                // it is passed as a C string.
                text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]);
                break;
            default:
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
                break;
            }
            // Erasing may empty the text, and the next edit takes a remainder by its size, which
            // must not be zero.
            if (text.empty()) text = "[";
        }
        SCOPED_TRACE(text);
        CompileInEveryMode(text);
    }
}
