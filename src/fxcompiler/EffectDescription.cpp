// The effect description object: its symbol table, name lookups, life
// cycle and the joining of the output lines into one indented text.
#include "EffectDescription.h"

#include <cstdlib>
#include <cstring>

#include "TextScan.h"

namespace {

// Constant registers each symbol kind takes.
int RegisterCountOfKind(int kind) {
    switch (kind) {
    case kSymbolMatrix:
        return 4;
    case kSymbolVector:
    case kSymbolDword:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

EffectDescription::EffectDescription() : currentLines_(&lines_) { fx::ResetRenderStateValues(&workingRecord_); }

EffectDescription::~EffectDescription() { Free(); }

// Error lines, macros, texture names, techniques and evaluators survive a Reset; Free clears those
// as well.
void EffectDescription::Reset() {
    lines_.Clear();
    operandCache_.Clear();
    registers_.clear();
    nextRegister_ = 0;
    inputNames_.clear();
    outputNames_.clear();
    pixelConstants_.clear();
    fx::ResetRenderStateValues(&workingRecord_);
    renderStates_.clear();
}

void EffectDescription::Free() {
    Reset();
    // Evaluator buffers are released while the evaluators still exist, and currentVm_, which owns
    // nothing, is nulled once they are gone so that it cannot dangle.
    for (auto& vm : vms_) {
        if (vm) vm->FreeBuffers();
    }
    vms_.clear();
    currentVm_ = nullptr;
    macroOperandCache_.Clear();
    textureNames_.clear();
    macros_ = MacroList();
    techniques_.clear();
    errorLines_.clear();
    errorText_.clear();
}

void EffectDescription::AddError(const std::string& line) {
    errorLines_.push_back(line);
    if (!errorText_.empty()) errorText_ += '\n';
    errorText_ += line;
}

// Grows the table on demand. The reference is good until the next growth, so don't hold it across
// another RegisterAt call; index must not be negative.
EffectDescription::ConstantRegister& EffectDescription::RegisterAt(int index) {
    if (static_cast<int>(registers_.size()) <= index) registers_.resize(static_cast<size_t>(index) + 1);
    return registers_[static_cast<size_t>(index)];
}

void EffectDescription::AddSymbol(const std::string& name, int kind) {
    ConstantRegister& reg = RegisterAt(nextRegister_);
    reg = ConstantRegister{};
    reg.named = true;
    reg.name = name;
    reg.kind = kind;
    // The low 16 bits of kind alone choose the register count, though the whole value is stored. A
    // matrix added at c0 moves the next symbol to c4 and leaves slots 1 to 3 unnamed, which
    // FindSymbol skips.
    nextRegister_ += RegisterCountOfKind(kind & 0xffff);
}

int EffectDescription::SetSymbolText(const std::string& name, const std::string& text) {
    if (FindSymbol(name)) {
        ConstantRegister& reg = RegisterAt(foundIndex_);
        reg.text = text;
        reg.hasText = true;
    }
    return foundIndex_;
}

// Leaves the register number in foundIndex_ for the caller, and the last of several equal names
// wins. A miss returns null and keeps the old foundIndex_, so test the pointer before using the
// index.
const std::string* EffectDescription::FindSymbol(const std::string& name) {
    const std::string* found = nullptr;
    int limit = std::min(nextRegister_, static_cast<int>(registers_.size()));
    for (int r = 0; r < limit; ++r) {
        const ConstantRegister& reg = registers_[static_cast<size_t>(r)];
        if (reg.named && reg.name == name) {
            foundIndex_ = r;
            found = &reg.name;
        }
    }
    return found;
}

// The position in pixelConstants_ serves as the constant register number. It shares foundIndex_
// with FindSymbol, so read the index before the next lookup of either sort.
const std::string* EffectDescription::FindPixelConstant(const std::string& name) {
    const std::string* found = nullptr;
    for (size_t i = 0; i < pixelConstants_.size(); ++i) {
        if (pixelConstants_[i].name == name) {
            foundIndex_ = static_cast<int>(i);
            found = &pixelConstants_[i].name;
        }
    }
    return found;
}

void EffectDescription::EmitInstruction(LineList* list, const std::string& line) { list->PushBack(line); }

// Expects a name of the description language, not a shader register: "-oDiffuse.xyz" is cut to
// "oDiffuse" and found. Text with a '[' keeps its dots, since one may belong to the index.
bool EffectDescription::IsOutputRegister(const std::string& operand) const {
    std::string name = operand;
    if (fx::StartsWith(name, "1-")) {
        name.erase(0, 2);
    } else if (fx::StartsWith(name, "-")) {
        name.erase(0, 1);
    }
    if (name.find('.') != std::string::npos && name.find('[') == std::string::npos) {
        name.resize(name.find('.'));
    }
    return FindOutputName(name) != nullptr;
}

const RenderStateRecord& EffectDescription::PassRenderStates(int technique, int pass) const {
    static const RenderStateRecord kUndefined = [] {
        RenderStateRecord record;
        fx::ResetRenderStateValues(&record);
        return record;
    }();
    // Indices out of range yield the reset values instead of an error. The pass is checked against
    // kMaxPasses, so each technique's row must hold that many records.
    if (technique < 0 || pass < 0 || pass >= kMaxPasses || technique >= static_cast<int>(renderStates_.size())) {
        return kUndefined;
    }
    return renderStates_[static_cast<size_t>(technique)][static_cast<size_t>(pass)];
}

ShaderVM* EffectDescription::PassEvaluator(int pass) const {
    if (pass < 0 || pass >= static_cast<int>(vms_.size())) return nullptr;
    return vms_[static_cast<size_t>(pass)].get();
}

uint32_t EffectDescription::PassOutputMask(int pass) const {
    return pass >= 0 && pass < kMaxPasses ? vmOutputMasks_[pass] : 0;
}

char* EffectDescription::GetEffectText() {
    // Braces stand on lines of their own: "{" opens two blanks deeper, a line
    // starting with '}' closes back to the level of its "{".
    std::string text;
    int indent = 0;
    for (const std::string& line : lines_.Lines()) {
        // Closing lowers the level before the line is written and opening raises it after, so both
        // braces align: "{", "x", "}" come out with 0, 2 and 0 blanks. Only a line's first
        // character counts.
        if (!line.empty() && line[0] == '}') indent -= 2;
        if (indent > 0) text.append(static_cast<size_t>(indent), ' ');
        text += line;
        text += '\n';
        if (!line.empty() && line[0] == '{') indent += 2;
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    // The extra byte copies the terminating zero that c_str() provides.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
