// Register names of the description language and the resolution of one
// operand into the register text of the shader assembly.
#include <algorithm>

#include "EffectDescription.h"
#include "TextScan.h"

namespace {

// ResolveOperand swaps the name for its component before it splits off the swizzle, so "SCALAR_PI"
// ends as name "trigo_cst" with swizzle ".w".
struct ScalarName {
    const char* name;
    const char* component;
};

// Built-in scalars: the built-in constant component that holds each value.
const ScalarName kScalarNames[] = {
    {"SCALAR_ZERO", "trigo_cst.x"},   {"SCALAR_ONE", "trigo_cst.z"},     {"SCALAR_PI", "trigo_cst.w"},
    {"SCALAR_HALF", "trigo_cst2.w"},  {"SCALAR_1DIV3", "trigo_cst3.x"},  {"SCALAR_1DIV4", "trigo_cst4.w"},
    {"SCALAR_1DIV5", "trigo_cst4.y"}, {"SCALAR_1DIV10", "trigo_cst3.w"},
};

// Two names may share a register: "iPos2" and "iWeights" both stand for v1, so a description
// cannot use them for different data.
const char* const kInputPairs[][2] = {
    {"iPos", "v0"},      {"iPos2", "v1"},     {"iWeights", "v1"},  {"iWIndices", "v2"},
    {"iNorm", "v3"},     {"iNorm2", "v4"},    {"iDiffuse", "v5"},  {"iSpecular", "v6"},
    {"iTexture0", "v7"}, {"iTexture1", "v8"}, {"iTexture2", "v9"}, {"Address", "a0.x"},
};

// Names that map to v and t registers are listed here too, so IsOutputRegister also answers true
// for "Diffuse" or "Tex0".
const char* const kOutputPairs[][2] = {
    {"oPos", "oPos"},     {"oDiffuse", "oD0"},  {"oSpecular", "oD1"}, {"oTexture0", "oT0"}, {"oTexture1", "oT1"},
    {"oTexture2", "oT2"}, {"oTexture3", "oT3"}, {"oTexture4", "oT4"}, {"Diffuse", "v0"},    {"Specular", "v1"},
    {"Tex0", "t0"},       {"Tex1", "t1"},       {"Tex2", "t2"},       {"Tex3", "t3"},       {"Tex4", "t4"},
};

// A temporary register's number, or -1 for any other register text.
int TemporaryNumber(const std::string& text) {
    if (text.size() < 2 || text[0] != 'r' || text[1] < '0' || text[1] > '9') return -1;
    int number = 0;
    fx::ParseInt(std::string_view(text).substr(1), &number);
    return number;
}

}  // namespace

// Appends to the lists, which Reset empties. Without either mode flag no names are known, and
// ResolveOperand would give "iPos" a temporary.
void EffectDescription::MapRegisterNames(uint32_t modeFlags) {
    if (!(modeFlags & (kCompileEffectText | kCompileEvaluator))) return;
    for (const auto& pair : kInputPairs) inputNames_.push_back({pair[0], pair[1]});
    for (const auto& pair : kOutputPairs) outputNames_.push_back({pair[0], pair[1]});
}

const char* EffectDescription::FindInputName(const std::string& name) const {
    const char* found = nullptr;
    for (const NamePair& pair : inputNames_) {
        if (name == pair.name) found = pair.reg;
    }
    return found;
}

const char* EffectDescription::FindOutputName(const std::string& name) const {
    const char* found = nullptr;
    for (const NamePair& pair : outputNames_) {
        if (name == pair.name) found = pair.reg;
    }
    return found;
}

int EffectDescription::TemporaryLimit() const { return inPixelShader_ ? kPixelTemporaries : kTemporaries; }

int EffectDescription::SelectionRegister() const { return TemporaryLimit() - 1; }

void EffectDescription::CheckTemporary(int temp) {
    // In a vertex shader r12 is the first number refused, in a pixel shader r6. Once the program
    // uses selection masks, r11 or r5 is refused as well.
    if (temp >= TemporaryLimit()) {
        Fail(inPixelShader_ ? "more than six temporary registers" : "more than twelve temporary registers");
    } else if (selectionUsed_ && temp == SelectionRegister()) {
        Fail("the conditional's register is taken");
    }
}

// Returns a number even when the check fails: the failure is recorded for the statement, and
// CompileExpression stops on it later.
int EffectDescription::AllocTemp() {
    int temp = nextTemp_++;
    maxTemps_ = std::min(std::max(maxTemps_, nextTemp_), static_cast<int>(kTemporaries));
    // This high mark does not fall when CompileSum gives temporaries back, so the "ifelse" check
    // below still sees registers used earlier in the statement.
    statementTempHigh_ = std::max(statementTempHigh_, nextTemp_);
    CheckTemporary(temp);
    return temp;
}

std::string EffectDescription::CompileOperand(const std::string& operand) { return ResolveOperand(operand, false); }

// Peels off sign, swizzle and index, resolves the bare name, then puts the parts back. The caches
// are keyed by the bare name, so "-pos.x" and "pos" share one register.
std::string EffectDescription::ResolveOperand(const std::string& operand, bool matrixOperand) {
    int form = fx::kFormPlain;
    std::string text = operand;
    if (fx::StartsWith(text, "-")) {
        form = fx::kFormNegate;
        text.erase(0, 1);
    } else if (fx::StartsWith(text, "1-")) {
        form = fx::kFormComplement;
        text.erase(0, 2);
    }
    for (const ScalarName& scalar : kScalarNames) {
        if (text == scalar.name) {
            text = scalar.component;
            break;
        }
    }
    std::string name = text, swizzle;
    // With a '[' in the text a dot may belong to the index, as in "m[i.x].y", so the bracket code
    // below takes the swizzle from behind the ']' instead.
    if (text.find('.') != std::string::npos && text.find('[') == std::string::npos) {
        name = text.substr(0, text.find('.'));
        swizzle = text.substr(text.find('.'));
    }

    // A name of an 'r' and a digit is a temporary register itself.
    if (TemporaryNumber(text) >= 0) {
        std::string reg = "r" + text.substr(1, 1);
        // One digit is taken first and the two-digit registers are corrected after: "r11.x" gives
        // "r1", then "r11". Registers named outright bypass the caches and CheckTemporary.
        if (text.compare(1, 2, "10") == 0) reg = "r10";
        if (text.compare(1, 2, "11") == 0) reg = "r11";
        if (form == fx::kFormNegate) return "-" + reg + swizzle;
        if (form == fx::kFormComplement) return "1 - " + reg + swizzle;
        return reg + swizzle;
    }

    bool relative = false;
    std::string index;
    size_t open = name.find('[');
    if (open != std::string::npos && fx::BracketContent(name, &index)) {
        std::string base = name.substr(0, open);
        size_t close = open + 1 + index.size();
        size_t dot = name.find('.', close);
        swizzle = dot == std::string::npos ? std::string() : name.substr(dot);
        if (fx::IsAllDigits(index)) {
            int k = 0;
            if (!index.empty()) fx::ParseInt(index, &k);
            // A fixed index becomes part of the name: "m[2]" is looked up as the symbol "m2".
            name = base + std::to_string(k);
        } else {
            std::string scratch = fx::Format("r%d", AllocTemp());
            std::string value = CompileExpression(index, scratch, currentLines_);
            // The index is computed at run time, so it goes through a0.x, the address register,
            // and the first element's name supplies the base register: with "m0" at c10 the
            // operand becomes "c[10+a0.x]".
            Emit(currentLines_, kOpMov, "mov a0.x," + value, "a0.x", value);
            name = base + "0";
            relative = true;
        }
    }

    OperandRecord record;
    const OperandRecord* cached = nullptr;
    // Inside a macro its own names come first, so a local name hides the same name in the
    // statement around it.
    if (inMacro_) cached = macroOperandCache_.Find(name);
    if (!cached) cached = operandCache_.Find(name);
    if (cached) {
        record = *cached;
    } else {
        const char* reg = nullptr;
        // A pixel shader reads only its own constants, in macro bodies too.
        if (inPixelShader_) {
            if (FindPixelConstant(name)) record = {kOperandConstant, fx::Format("c%d", foundIndex_)};
        } else if (FindSymbol(name)) {
            record = {kOperandConstant, fx::Format("c%d", foundIndex_)};
        }
        if (record.kind == 0 && (reg = FindOutputName(name))) record = {kOperandOutput, reg};
        if (record.kind == 0 && (reg = FindInputName(name))) record = {kOperandInput, reg};
        if (record.kind == 0 && name == "ifelse") {
            // The selection masks of conditionals live in the program's last
            // temporary, which nothing else may hold while the program uses them.
            record = {kOperandTemporary, fx::Format("r%d", SelectionRegister())};
            maxTemps_ = kTemporaries;
        }
        if (record.kind == 0) {
            // A name found nowhere is not an error here; it becomes a new temporary. Macro names
            // draw from the scratch counter, others from namedTemps_.
            int temp = inMacro_ ? AllocTemp() : namedTemps_++;
            record = {kOperandTemporary, fx::Format("r%d", temp)};
        }
        // Temporaries met in a macro stay in the macro's cache; constants, inputs and outputs go
        // into the shared one.
        if (record.kind == kOperandTemporary && inMacro_) {
            macroOperandCache_.Add(name, record);
        } else {
            operandCache_.Add(name, record);
        }
    }
    if (record.kind == kOperandTemporary && name == "ifelse") {
        selectionUsed_ = true;
        // Covers temporaries handed out before the masks were first used: a count of 12 in a
        // vertex shader means r11 is already taken. CheckTemporary covers the opposite order.
        if (std::max(namedTemps_, statementTempHigh_) > SelectionRegister())
            Fail("the conditional's register is taken");
    } else if (record.kind == kOperandTemporary) {
        CheckTemporary(TemporaryNumber(record.text));
    }

    std::string result = record.text + swizzle;
    if (relative) {
        result = "c[" + record.text.substr(1) + "+a0.x]" + swizzle;
        // A matrix operand is never copied, because a scratch register would hold just one of the
        // rows the instruction reads.
        if (copyRelativeOperands_ && !matrixOperand) {
            // a0.x holds one index at a time: with more relative operands to come
            // in this expression, this one's value moves to a scratch register now.
            std::string copy = fx::Format("r%d", AllocTemp());
            std::string source = "c[" + record.text.substr(1) + "+a0.x]";
            Emit(currentLines_, kOpMov, "mov " + copy + "," + source, copy, source);
            result = copy + swizzle;
        }
    }
    return fx::OperandText(result, form);
}
