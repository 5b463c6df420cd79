// Any text given to the effect description compiler either compiles or is
// refused with its error lines; it never crashes, hangs or runs away with
// memory, whatever its macros and conditionals do. The output mode and the
// capability flags follow the input's size, so that every mode meets every
// text.
#include "EffectCompiler.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const uint32_t kFlagSets[] = {
    kCompileEffectText | kCompileMultiTexture | kCompileDot3 | kCompilePixelShaders | kCompileDeclareInShader |
        kInputXyz | kInputNormal | kInputTex0,
    kCompileEffectText | kCompileMultiTexture | kInputXyz | kInputDiffuse | kInputTex0 | kInputTex1,
    kCompileArbProgram | kCompileDot3 | kInputXyz | kInputNormal | kInputBlend,
    kCompileEvaluator | kCompilePixelShaders | kInputXyz | kInputNormal | kInputMorph | kInputTex2,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    EffectDescription* effect = CreateEffectDescription();
    ResetEffectDescription(effect);
    CompileEffectDescription(effect, text.c_str(), kFlagSets[size % 4]);
    std::free(GetEffectDescriptionText(effect));
    FreeEffectDescription(effect);
    DestroyEffectDescription(effect);
    return 0;
}
