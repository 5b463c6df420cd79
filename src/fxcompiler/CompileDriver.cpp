// The compile driver: reads a description section by section, declares its
// symbols, chooses the first technique the device can run and writes that
// technique as effect text named "T0" (or as evaluator records).
#include <algorithm>

#include "EffectDescription.h"
#include "TextScan.h"

// Indexed like kSubSectionHeaders, so both tables must keep the same order. CompilePass ORs the
// bits of the sub-sections a pass has: [POSITION] with [MAPPING0] gives 0x4 | 0x40 = 0x44.
const uint32_t EffectDescription::kSubSectionOutputBits[kShader] = {0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400};

namespace {

// Compile compares these with upper-cased words, so a header added here must be in upper case. The
// position in the table is the section index, with [SHADER] last because loops that stop at
// kShader handle just the vertex outputs.
const char* const kSubSectionHeaders[EffectDescription::kSubSectionCount] = {"[POSITION]", "[DIFFUSE]",  "[SPECULAR]",
                                                                             "[MAPPING0]", "[MAPPING1]", "[MAPPING2]",
                                                                             "[MAPPING3]", "[MAPPING4]", "[SHADER]"};

struct InputKeyword {
    const char* word;
    uint32_t bit;
};

const InputKeyword kInputKeywords[] = {
    {"XYZ", kInputXyz},           {"NORMAL", kInputNormal}, {"DIFFUSE", kInputDiffuse},
    {"SPECULAR", kInputSpecular}, {"TEX0", kInputTex0},     {"TEX1", kInputTex1},
    {"TEX2", kInputTex2},         {"BLEND", kInputBlend},   {"MORPH", kInputMorph},
};

// How each vertex input reaches the shader, in register order: the lines of
// the effect's decl block, and the dcl lines when the shader declares them
// itself.
struct VertexInputLines {
    // A column with a single line leaves its second pointer null, and the loop in
    // WriteVertexShader stops there.
    uint32_t bit;
    const char* decl[2];
    const char* dcl[2];
};

// The order here is the order of the written lines. Blending takes two registers, v1 for the
// weights and v2 for the indices. Morphing has no row, because WriteVertexShader writes its own
// fixed layout for it.
const VertexInputLines kVertexInputLines[] = {
    {kInputXyz, {"float v0[3];"}, {"dcl_position v0"}},
    {kInputBlend, {"float v1[4];", "ubyte v2[4];"}, {"dcl_blendweight v1", "dcl_blendindices v2"}},
    {kInputNormal, {"float v3[3];"}, {"dcl_normal v3"}},
    {kInputDiffuse, {"d3dcolor v5[1];"}, {"dcl_color0 v5"}},
    {kInputSpecular, {"d3dcolor v6[1];"}, {"dcl_color1 v6"}},
    {kInputTex0, {"float v7[2];"}, {"dcl_texcoord0 v7"}},
    {kInputTex1, {"float v8[2];"}, {"dcl_texcoord1 v8"}},
    {kInputTex2, {"float v9[2];"}, {"dcl_texcoord2 v9"}},
};

struct BuiltInConstant {
    const char* name;
    float values[4];
};

// The constants the trigonometric and series expansions read.
const BuiltInConstant kBuiltInConstants[] = {
    {"trigo_mod", {3.1415927f, 0.15915494f, 6.2831855f, 4.712389f}},
    {"trigo_cst", {0.0f, 1.5707964f, 1.0f, 3.1415927f}},
    {"trigo_cst2", {1.0f / 6.0f, 1.0f / 120.0f, 1.0f / 5040.0f, 0.5f}},
    {"trigo_cst3", {1.0f / 3.0f, 2.0f / 15.0f, 17.0f / 315.0f, 0.1f}},
    {"trigo_cst4", {-1.0f / 3.0f, 0.2f, -1.0f / 7.0f, 0.25f}},
};

// Bounds the symbols one array declaration can add, whatever count the description gives.
constexpr int kMaxArrayCount = 100;

// Reads the word at *pos; when it opens a section ('['), leaves *pos before
// it so that the caller's loop reads it as the next header.
bool NextSectionWord(const char* text, int* pos, std::string* word) {
    // Kept so that a header can be given back: the caller's loop then reads the same word again
    // and dispatches on it.
    int start = *pos;
    if (!fx::NextWord(text, pos, word)) return false;
    fx::StripBlanks(word);
    fx::UpperCase(word);
    if (!word->empty() && (*word)[0] == '[') {
        *pos = start;
        return false;
    }
    return true;
}

}  // namespace

// Spells one value three ways. Evaluator mode puts braces round the numbers and ignores pixel. In
// effect text, a pixel constant is a bare list for a def line, and a vertex constant has an f
// after each number, its braces being added by WriteVertexShader.
std::string EffectDescription::ConstantValueText(const float v[4], bool pixel) const {
    std::string a = fx::FormatFixed4(v[0]), b = fx::FormatFixed4(v[1]), c = fx::FormatFixed4(v[2]),
                d = fx::FormatFixed4(v[3]);
    if (mode_ != kOutputEffectText) return "{ " + a + "," + b + "," + c + "," + d + " }";
    if (pixel) return a + "," + b + "," + c + "," + d;
    return a + "f," + b + "f," + c + "f," + d + "f";
}

// Takes "name=values". Without an equals sign the whole declaration is the name and the values are
// those of a default Vec4. Pixel constants go into their own list, since their index there is
// their register number; vertex constants share registers_ with the other symbols.
void EffectDescription::DeclareConstant(const std::string& declaration, bool pixel) {
    size_t equals = declaration.find('=');
    std::string name = declaration.substr(0, equals);
    fx::Vec4 parsed;
    if (equals != std::string::npos) parsed = fx::ParseVec4(declaration.c_str() + equals + 1);
    const float values[4] = {parsed.x, parsed.y, parsed.z, parsed.w};
    std::string text = ConstantValueText(values, pixel);
    if (pixel) {
        pixelConstants_.push_back(PixelConstant{name, false, std::string(), {0, 0, 0, 0}});
        // The value goes to the entry at foundIndex_ rather than to the one just pushed, so name
        // and value are tied through the same lookup index.
        FindPixelConstant(name);
        PixelConstant& constant = pixelConstants_[static_cast<size_t>(foundIndex_)];
        constant.hasText = true;
        constant.text = text;
        std::copy(values, values + 4, constant.values);
        return;
    }
    AddSymbol(name, kSymbolVector);
    // The symbol has to be added first, because the text is set by name. The returned register
    // also gets the raw numbers, which CompilePass loads into the evaluator.
    int reg = SetSymbolText(name, text);
    std::copy(values, values + 4, RegisterAt(reg).values);
}

// Reads keyword and declaration pairs until the next section header, which NextSectionWord leaves
// unread. Unknown keywords are passed over one word at a time, so they do not end the section.
void EffectDescription::ReadDefines(const char* text, int* pos) {
    std::string keyword, declaration;
    while (NextSectionWord(text, pos, &keyword)) {
        bool isArrayKind = keyword == "MATRIX" || keyword == "VECTOR";
        if (!isArrayKind && keyword != "DWORD" && keyword != "CONST" && keyword != "PSCONST" && keyword != "TEXTURE") {
            continue;
        }
        // A keyword with no statement after it goes on with an empty declaration instead of the
        // text of the previous one.
        if (!fx::NextStatement(text, pos, &declaration)) declaration.clear();
        fx::StripBlanks(&declaration);
        declaration = declaration.substr(0, declaration.find(';'));
        if (keyword == "CONST" || keyword == "PSCONST") {
            DeclareConstant(declaration, keyword == "PSCONST");
        } else if (keyword == "TEXTURE") {
            textureNames_.push_back(declaration);
        } else if (keyword == "DWORD") {
            AddSymbol(declaration, kSymbolDword);
        } else {
            int kind = keyword == "MATRIX" ? kSymbolMatrix : kSymbolVector;
            std::string count;
            // Without a readable bracket the declaration is one plain symbol, named by its full
            // text.
            if (declaration.find('[') == std::string::npos || !fx::BracketContent(declaration, &count)) {
                AddSymbol(declaration, kind);
                continue;
            }
            int n = 0;
            fx::ParseInt(count, &n);
            // A negative count declares nothing, and a count of 250 declares 100 symbols.
            n = std::clamp(n, 0, kMaxArrayCount);
            std::string name = declaration.substr(0, declaration.find('['));
            // An array becomes separate numbered symbols: "MATRIX bones[3];" adds bones0, bones1
            // and bones2.
            for (int i = 0; i < n; ++i) AddSymbol(fx::Format("%s%d", name.c_str(), i), kind);
        }
    }
}

// Declares what the program using the effect must supply. Registers that have text are left out,
// because WriteVertexShader writes their values straight into the shader. It must run after the
// built-in constants got their text, or they would be declared as parameters.
void EffectDescription::WriteDeclarations() {
    for (const std::string& texture : textureNames_) EmitInstruction(&lines_, "TEXTURE " + texture + ";");
    static const char* const kDeclarationWords[] = {nullptr, "MATRIX", "VECTOR", "DWORD"};
    int limit = std::min(nextRegister_, static_cast<int>(registers_.size()));
    for (int r = 0; r < limit; ++r) {
        const ConstantRegister& reg = registers_[static_cast<size_t>(r)];
        // The kind check also guards the index into kDeclarationWords, whose entry 0 is null.
        if (!reg.named || reg.hasText || reg.kind < kSymbolMatrix || reg.kind > kSymbolDword) continue;
        EmitInstruction(&lines_, std::string(kDeclarationWords[reg.kind]) + " " + reg.name + ";");
    }
}

// Works in two stages: the whole text is read first, then registers are named, a technique is
// chosen and its passes are written. Bad render states or statements make the result false but do
// not stop the output. When no technique fits, chosenTechnique_ stays -1 and that alone is not a
// failure.
bool EffectDescription::Compile(const char* text, uint32_t flags) {
    compileFlags_ = flags;
    errorLines_.clear();
    errorText_.clear();
    mode_ = kOutputEffectText;
    // Later tests override earlier ones, so the evaluator flag wins when several output flags are
    // set.
    if (flags & kCompileEffectText) mode_ = kOutputEffectText;
    if (flags & kCompileArbProgram) mode_ = kOutputArbProgram;
    if (flags & kCompileEvaluator) mode_ = kOutputEvaluator;
    if (mode_ == kOutputArbProgram) {
        // ARB vertex programs are not written by this compiler.
        AddError("Error: FX:'ARB output'");
        return false;
    }
    bool result = true;
    statementErrors_ = false;
    pixelConstants_.clear();
    // One technique exists from the start, so that sections before any [TECHNIQUE] header have a
    // place to go. The first header reuses that slot, while techniqueCount stays 0 without a
    // header and then nothing can be chosen.
    techniques_.assign(1, Technique{});
    int techniqueCount = 0;
    int current = 0;
    int pass = 0;
    uint32_t inputFlags = 0;

    int pos = 0;
    std::string word;
    for (;;) {
        Technique& technique = techniques_[static_cast<size_t>(current)];
        // Done before the next word is read, so a pass header at the very end of the text still
        // counts. [PASS2] makes the count 3, even when passes 0 and 1 were not named.
        technique.passCount = std::max(technique.passCount, pass + 1);
        if (!fx::NextWord(text, &pos, &word)) break;
        fx::StripBlanks(&word);
        fx::UpperCase(&word);
        if (word.empty() || word[0] != '[') continue;

        if (word == "[TECHNIQUE]") {
            ++techniqueCount;
            current = techniqueCount - 1;
            if (static_cast<int>(techniques_.size()) < techniqueCount) techniques_.emplace_back();
            Technique& opened = techniques_[static_cast<size_t>(current)];
            opened.needs = 0;
            pass = 0;
            std::string need;
            while (NextSectionWord(text, &pos, &need)) {
                if (need == "MULTITEXTURE") opened.needs |= kNeedsMultiTexture;
                if (need == "DOT3") opened.needs |= kNeedsDot3;
                if (need == "SHADERS") opened.needs |= kNeedsShaders;
            }
            continue;
        }
        // Just the digits 0 to 3 are accepted, which bounds pass as an index into sections and
        // renderStates_.
        if (word.size() == 7 && fx::StartsWith(word, "[PASS") && word[5] >= '0' && word[5] <= '3' && word[6] == ']') {
            pass = word[5] - '0';
            continue;
        }
        if (word == "[VERTEXFORMAT]") {
            // The flags are kept per description, not per technique: the last [VERTEXFORMAT]
            // replaces earlier ones and applies to whichever technique is chosen.
            inputFlags = 0;
            std::string input;
            while (NextSectionWord(text, &pos, &input)) {
                for (const InputKeyword& keyword : kInputKeywords) {
                    if (input == keyword.word) inputFlags |= keyword.bit;
                }
            }
            continue;
        }
        if (word == "[DEFINES]") {
            ReadDefines(text, &pos);
            continue;
        }
        if (word == "[MACROS]") {
            ParseMacros(CaptureLines(text, &pos));
            continue;
        }
        if (word == "[RENDER_STATE]") {
            fx::ResetRenderStateValues(&workingRecord_);
            bool parsed = ParseRenderStates(text, &pos);
            // The record keeps every good pair of the sub-section; each bad pair is
            // left out and reported, and later sub-sections are still stored.
            while (static_cast<int>(renderStates_.size()) <= current) {
                renderStates_.emplace_back(kMaxPasses, PassRenderStates(-1, 0));
            }
            renderStates_[static_cast<size_t>(current)][static_cast<size_t>(pass)] = workingRecord_;
            if (!parsed) result = false;
            continue;
        }
        for (int s = 0; s < kSubSectionCount; ++s) {
            if (word == kSubSectionHeaders[s]) {
                // The text is only captured here and compiled later, once the technique is known.
                // A repeated header in the same pass replaces the earlier text.
                techniques_[static_cast<size_t>(current)].sections[pass][s] =
                    std::make_shared<const std::string>(CaptureStatements(text, &pos));
            }
        }
    }

    // Added after the description's own symbols and before MapRegisterNames, so that the names are
    // in place when statements are compiled.
    for (const BuiltInConstant& constant : kBuiltInConstants) {
        AddSymbol(constant.name, kSymbolVector);
        int reg = SetSymbolText(constant.name, ConstantValueText(constant.values, false));
        std::copy(constant.values, constant.values + 4, RegisterAt(reg).values);
    }
    MapRegisterNames(mode_ == kOutputEffectText ? kCompileEffectText : kCompileEvaluator);
    if (mode_ == kOutputEffectText) WriteDeclarations();

    chosenTechnique_ = -1;
    usesPixelShader_ = false;
    // The first technique whose needs are all met wins, so descriptions should list the most
    // demanding one first. If technique 0 needs SHADERS and the flags lack kCompilePixelShaders,
    // technique 1 is tried; one without needs always fits and hides those after it.
    for (int t = 0; t < techniqueCount && chosenTechnique_ < 0; ++t) {
        uint32_t needs = techniques_[static_cast<size_t>(t)].needs;
        if ((needs & kNeedsShaders) && !(flags & kCompilePixelShaders)) continue;
        if ((needs & kNeedsMultiTexture) && !(flags & kCompileMultiTexture)) continue;
        if ((needs & kNeedsDot3) && !(flags & kCompileDot3)) continue;
        chosenTechnique_ = t;
        usesPixelShader_ = (needs & kNeedsShaders) != 0;
    }

    if (chosenTechnique_ >= 0) {
        Technique& technique = techniques_[static_cast<size_t>(chosenTechnique_)];
        if (mode_ == kOutputEffectText) {
            EmitInstruction(&lines_, "");
            EmitInstruction(&lines_, "TECHNIQUE T0");
            EmitInstruction(&lines_, "{");
        }
        int passCount = std::min(technique.passCount, static_cast<int>(kMaxPasses));
        for (int p = 1; p < passCount; ++p) {
            for (int s = 0; s < kShader; ++s) {
                // A pass takes over the vertex sub-sections it does not give itself. Going upwards
                // lets a text from pass 0 reach pass 3 through the passes between. The loop stops
                // before kShader, so a pixel shader is not inherited.
                if (!technique.sections[p][s]) technique.sections[p][s] = technique.sections[p - 1][s];
            }
        }
        // Input bits and compile bits travel in one word from here on, so their values must not
        // overlap.
        uint32_t vertexInputs = inputFlags | kCompileEffectText | (flags & kCompileDeclareInShader);
        for (int p = 0; p < passCount; ++p) CompilePass(technique, p, vertexInputs);
        if (mode_ == kOutputEffectText) EmitInstruction(&lines_, "}");
    }
    if (mode_ == kOutputEffectText) EmitInstruction(&lines_, "");
    // Captured texts go with the techniques; inherited slots share theirs.
    techniques_.clear();
    return result && !statementErrors_;
}

// Compiles one pass of the chosen technique, after inheritance has filled its sections. The
// operand cache and temporaries are reset because registers are assigned afresh for each shader.
// In effect text the helpers open the shader blocks and this method closes them.
void EffectDescription::CompilePass(Technique& technique, int pass, uint32_t inputFlags) {
    operandCache_.Clear();
    namedTemps_ = 0;
    selectionUsed_ = false;
    if (mode_ == kOutputEffectText) {
        EmitInstruction(&lines_, "");
        EmitInstruction(&lines_, fx::Format("PASS P%d", pass));
        EmitInstruction(&lines_, "{");
        WriteRenderStates(chosenTechnique_, pass);
    }
    uint32_t outputMask = 0;
    for (int s = 0; s < kShader; ++s) {
        if (technique.sections[pass][s]) outputMask |= kSubSectionOutputBits[s];
    }
    if (mode_ == kOutputEffectText) {
        WriteVertexShader(pass, inputFlags, outputMask);
    } else {
        if (static_cast<int>(vms_.size()) <= pass) vms_.resize(static_cast<size_t>(pass) + 1);
        vms_[static_cast<size_t>(pass)] = std::make_unique<ShaderVM>();
        // vms_ owns the evaluator; currentVm_ just points to it and must be set before the
        // assignments below are compiled.
        currentVm_ = vms_[static_cast<size_t>(pass)].get();
        currentVm_->AllocBuffers();
        int limit = std::min({nextRegister_, static_cast<int>(registers_.size()), ShaderVM::kConstants});
        for (int r = 0; r < limit; ++r) {
            const ConstantRegister& reg = registers_[static_cast<size_t>(r)];
            // Constants with known values are loaded now. Named vectors without a value start at
            // zero, and other kinds are not set here.
            if (reg.hasText) {
                currentVm_->SetConstant(r, reg.values);
            } else if (reg.named && reg.kind == kSymbolVector) {
                const float zero[4] = {0, 0, 0, 0};
                currentVm_->SetConstant(r, zero);
            }
        }
        vmOutputMasks_[pass] = outputMask;
    }
    inPixelShader_ = false;
    // Sub-sections are compiled in table order, position first, whatever their order in the
    // description.
    for (int s = 0; s < kShader; ++s) {
        if (technique.sections[pass][s]) CompileAssignments(technique.sections[pass][s]->c_str(), &lines_);
    }
    // Evaluator records end here: a [SHADER] section is compiled in effect text mode only.
    if (mode_ != kOutputEffectText) return;
    EmitInstruction(&lines_, "};");
    EmitInstruction(&lines_, "");
    if (technique.sections[pass][kShader]) {
        inPixelShader_ = true;
        operandCache_.Clear();
        namedTemps_ = 0;
        selectionUsed_ = false;
        // Must come before the assignments: it writes the header and the constants, and reserves
        // r0 for the output colour.
        WritePixelShader(inputFlags | kCompileEffectText);
        CompileAssignments(technique.sections[pass][kShader]->c_str(), &lines_);
        EmitInstruction(&lines_, "};");
        inPixelShader_ = false;
    }
    EmitInstruction(&lines_, "");
    EmitInstruction(&lines_, "}");
}

// Writes the constants, the decl block and the start of the asm block, which stays open for the
// instructions CompileAssignments adds.
void EffectDescription::WriteVertexShader(int /*pass*/, uint32_t inputFlags, uint32_t /*outputMask*/) {
    maxTemps_ = 0;
    EmitInstruction(&lines_, "");
    int limit = std::min({nextRegister_, static_cast<int>(registers_.size()), kVertexShaderRegisters});
    for (int r = 0; r < limit; ++r) {
        const ConstantRegister& reg = registers_[static_cast<size_t>(r)];
        if (!reg.named) continue;
        // A matrix fills four registers from r on: one at register 8 is written as
        // VertexShaderConstant4[8]. Unnamed registers are skipped above.
        int count = (reg.kind & 0xffff) == kSymbolMatrix ? 4 : 1;
        if (reg.hasText) {
            EmitInstruction(&lines_, fx::Format("VertexShaderConstant%d[%d] = { %s };", count, r, reg.text.c_str()));
        } else {
            EmitInstruction(&lines_, fx::Format("VertexShaderConstant%d[%d] = <%s>;", count, r, reg.name.c_str()));
        }
    }
    EmitInstruction(&lines_, "");
    EmitInstruction(&lines_, "VertexShader =");
    EmitInstruction(&lines_, "decl");
    EmitInstruction(&lines_, "{");
    // The inputs are declared in one place, either the decl block or the dcl lines after vs.1.1.
    // With the flag set, the decl block is still written, but empty.
    bool declareInShader = (inputFlags & kCompileDeclareInShader) != 0;
    bool morph = (inputFlags & kInputMorph) != 0;
    // The lines of the inputs present, from the decl block's column or the dcl one.
    auto emitInputLines = [&](bool dclLines) {
        for (const VertexInputLines& input : kVertexInputLines) {
            if (!(inputFlags & input.bit)) continue;
            const char* const* inputLines = dclLines ? input.dcl : input.decl;
            for (int i = 0; i < 2 && inputLines[i]; ++i) EmitInstruction(&lines_, inputLines[i]);
        }
    };
    if (!declareInShader) {
        // Morphing reads two vertex streams in a fixed layout, so the other input flags have no
        // effect on these lines.
        if (morph) {
            for (const char* line : {"stream 0;", "float v0[3];", "float v3[3];", "float v7[2];", "stream 1;",
                                     "float v1[3];", "float v4[3];", "float v8[2];"}) {
                EmitInstruction(&lines_, line);
            }
        } else {
            emitInputLines(false);
        }
    }
    EmitInstruction(&lines_, "}");
    EmitInstruction(&lines_, "asm");
    EmitInstruction(&lines_, "{");
    EmitInstruction(&lines_, "vs.1.1");
    if (!declareInShader) return;
    if (morph) {
        for (const char* line :
             {"dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3", "dcl_normal1 v4", "dcl_texcoord v7"}) {
            EmitInstruction(&lines_, line);
        }
        return;
    }
    emitInputLines(true);
}

void EffectDescription::WritePixelShader(uint32_t modeFlags) {
    if (!(modeFlags & kCompileEffectText)) return;
    maxTemps_ = 0;
    for (const char* line : {"PixelShader =", "asm", "{", "ps.1.4", ""}) EmitInstruction(&lines_, line);
    operandCache_.Clear();
    namedTemps_ = 0;
    // "Out" is resolved first so that it is r0, the ps.1.4 output colour.
    CompileOperand("Out");
    // Further temporaries are numbered after the ones named so far, which keeps them off the
    // register of "Out".
    nextTemp_ = namedTemps_;
    pixelState_ = 0;
    // ps.1.4 has eight constant registers, c0 to c7. The list index is the register number, so an
    // entry without text leaves a gap and does not shift the later ones.
    int limit = std::min(static_cast<int>(pixelConstants_.size()), 8);
    for (int i = 0; i < limit; ++i) {
        const PixelConstant& constant = pixelConstants_[static_cast<size_t>(i)];
        if (constant.hasText) EmitInstruction(&lines_, fx::Format("def  c%d, %s", i, constant.text.c_str()));
    }
    EmitInstruction(&lines_, "");
}
