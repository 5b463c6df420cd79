// The statement compiler: declaration and compile passes over a
// sub-section, one statement into instruction lines, and macro expansion.
#include "EffectDescription.h"
#include "TextScan.h"

namespace {

// Relative operands (name[expression], an index that is not all digits)
// in an expression text, counted in one pass up to `enough`.
int CountRelativeOperands(const std::string& text, int enough) {
    int count = 0;
    std::vector<bool> digitsOnly;  // one entry per open '['
    for (char c : text) {
        if (c == ']' && !digitsOnly.empty()) {
            if (!digitsOnly.back() && ++count >= enough) return count;
            digitsOnly.pop_back();
        }
        if (!digitsOnly.empty() && (c < '0' || c > '9')) digitsOnly.back() = false;
        if (c == '[') digitsOnly.push_back(true);
    }
    return count;
}

// Macro parameters and arguments: words separated by blanks, tabs, line
// feeds and by the commas that stand outside brackets.
std::vector<std::string> SplitMacroWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c == ',' && depth == 0);
        if (!separator) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Bounds of the macro expansions of one statement.
constexpr int kMaxMacroDepth = 16;
constexpr int kMaxStatementExpansions = 256;
constexpr int kMaxStatementLines = 128;

}  // namespace

void EffectDescription::Fail(const char* reason) {
    if (statementFailure_.empty()) statementFailure_ = reason;
}

std::string EffectDescription::ScratchName(int temp, bool scalarMask) const {
    return fx::Format(scalarMask ? "r%d.x" : "r%d", temp);
}

std::string EffectDescription::PrepareOperand(const std::string& operand, LineList* list) {
    if (fx::IsSimpleOperand(operand)) return CompileOperand(operand);
    // A plain operand in parentheses, as the rewritten conditionals write
    // their values, needs no scratch register of its own.
    std::string inner;
    if (fx::IsParenthesized(operand) && fx::ParenContent(operand, &inner) && !inner.empty() &&
        fx::IsSimpleOperand(inner)) {
        return CompileOperand(inner);
    }
    return CompileExpression(operand, ScratchName(AllocTemp(), false), list);
}

bool EffectDescription::IsWriteOnly(const std::string& registerText) const {
    // Vertex shader outputs and the address register cannot be read back.
    std::string_view text(registerText);
    if (fx::StartsWith(text, "-")) text.remove_prefix(1);
    if (inPixelShader_) return false;
    return fx::StartsWith(text, "o") || fx::StartsWith(text, "a0");
}

std::string EffectDescription::ReadableDestination(const std::string& destination) {
    if (!IsWriteOnly(destination)) return destination;
    size_t dot = destination.find('.');
    return ScratchName(AllocTemp(), false) + (dot == std::string::npos ? std::string() : destination.substr(dot));
}

void EffectDescription::AddRecord(int opcode, const std::string& dest, const std::string& src1,
                                  const std::string& src2) {
    if (!currentVm_) return;
    if (!currentVm_->AddInstruction(opcode, dest.c_str(), src1.c_str(), src2.empty() ? nullptr : src2.c_str())) {
        Fail("no evaluator record for the instruction");
    }
}

void EffectDescription::Emit(LineList* list, int opcode, const std::string& line, const std::string& dest,
                             const std::string& src1, const std::string& src2) {
    if (mode_ == kOutputEvaluator) {
        AddRecord(opcode, dest, src1, src2);
    } else {
        EmitInstruction(list, line);
    }
}

void EffectDescription::CompileAssignments(const char* text, LineList* list) {
    inMacro_ = false;
    currentLines_ = list;
    // Declaration pass: every destination has its register before any
    // statement compiles, so new names are numbered by first assignment.
    int pos = 0;
    std::string word;
    while (fx::NextWord(text, &pos, &word)) {
        if (word.find('=') == std::string::npos) continue;
        std::string destination = fx::Stripped(word);
        destination.resize(destination.find('='));
        CompileOperand(destination);
    }
    pos = 0;
    while (fx::NextWord(text, &pos, &word)) CompileStatement(word, list, 0);
}

void EffectDescription::CompileStatement(const std::string& statement, LineList* list, int /*last*/) {
    if (statement.find('=') == std::string::npos) {
        if (mode_ == kOutputEffectText && statement == "phase") {
            EmitInstruction(list, "phase");
            pixelState_ = 1;
        }
        return;
    }
    if (inMacro_) {
        CompileStatementBody(statement, list);
        return;
    }
    // A statement is compiled aside and kept only when all of it is sound
    // shader text; otherwise it is refused as a whole with a message.
    LineList pending;
    LineList* savedLines = currentLines_;
    int savedPixelState = pixelState_;
    int savedRecords = currentVm_ ? currentVm_->count : 0;
    statementFailure_.clear();
    statementTempHigh_ = 0;
    statementExpansions_ = 0;
    currentLines_ = &pending;
    CompileStatementBody(statement, &pending);
    currentLines_ = savedLines;
    if (!statementFailure_.empty()) {
        AddError(fx::Format("Error: FX:'%s'", statement.c_str()));
        statementErrors_ = true;
        pixelState_ = savedPixelState;
        if (currentVm_) currentVm_->count = savedRecords;
        statementFailure_.clear();
        return;
    }
    list->Append(pending);
}

std::string EffectDescription::CompileStatementBody(const std::string& statement, LineList* list) {
    std::string text = fx::Stripped(statement);
    size_t equals = text.find('=');
    std::string destination = text.substr(0, equals);
    std::string expression = text.substr(equals + 1);
    bool savedOutput = destinationIsOutput_;
    destinationIsOutput_ = fx::ContainsBounded(expression, destination) || IsOutputRegister(destination);
    bool savedCopy = copyRelativeOperands_;
    copyRelativeOperands_ = CountRelativeOperands(expression, 2) >= 2;
    bool savedLive = selectionLive_;
    selectionLive_ = fx::ContainsBounded(text, "ifelse");

    std::string d = CompileOperand(destination);
    nextTemp_ = inMacro_ ? macroTempBase_ : namedTemps_;
    // The address register takes only a mov: anything more is formed aside.
    std::string target = d;
    if (fx::StartsWith(d, "a0") && !fx::IsSimpleOperand(expression)) target = ReadableDestination(d);
    std::string value = CompileExpression(expression, target, list);
    if (value == "null") Fail("empty expression");
    if (target != d) {
        if (value != target) Emit(list, kOpMov, "mov " + target + "," + value, target, value);
        value = target;
    }
    if (value != d) Emit(list, kOpMov, "mov " + d + "," + value, d, value);
    copyRelativeOperands_ = savedCopy;
    destinationIsOutput_ = savedOutput;
    selectionLive_ = savedLive;
    return d;
}

std::string EffectDescription::ExpandMacro(const MacroRecord& macro, const std::string& arguments, LineList* list) {
    // Expansions multiply with each level of macros calling macros: a
    // statement stops at the first refusal, and its expansions are bounded in
    // nesting, number and the lines they write (no vs.1.1 shader holds more
    // than 128 instructions).
    if (!statementFailure_.empty()) return "null";
    if (macroDepth_ >= kMaxMacroDepth) {
        Fail("macros nested too deeply");
        return "null";
    }
    if (++statementExpansions_ > kMaxStatementExpansions || list->Count() > kMaxStatementLines) {
        Fail("macro expansion too large");
        return "null";
    }
    ++macroDepth_;
    // Arguments belong to the caller: they are read before the macro's own
    // names exist, so a parameter never hides the caller's value.
    std::vector<std::string> values;
    for (const std::string& argument : SplitMacroWords(arguments)) values.push_back(PrepareOperand(argument, list));

    // A statement that reads selection masks keeps them across a macro whose
    // body has conditionals of its own, in a scratch register.
    std::string selection, kept;
    if (selectionLive_ && fx::ContainsBounded(macro.body, "ifelse")) {
        selection = fx::Format("r%d", SelectionRegister());
        kept = fx::Format("r%d", AllocTemp());
        Emit(list, kOpMov, "mov " + kept + "," + selection, kept, selection);
    }

    int savedBase = macroTempBase_;
    bool savedInMacro = inMacro_;
    LineList* savedLines = currentLines_;
    OperandCache savedCache = std::move(macroOperandCache_);
    macroOperandCache_ = OperandCache();
    inMacro_ = true;
    currentLines_ = list;

    // Fresh registers for the parameters of this expansion.
    std::vector<std::string> parameters = SplitMacroWords(macro.parameters);
    std::vector<std::string> registers;
    for (const std::string& parameter : parameters) {
        std::string reg = fx::Format("r%d", AllocTemp());
        macroOperandCache_.Add(parameter, OperandRecord{kOperandTemporary, reg});
        registers.push_back(reg);
    }
    for (size_t i = 0; i < values.size() && i < registers.size(); ++i) {
        Emit(list, kOpMov, "mov " + registers[i] + "," + values[i], registers[i], values[i]);
    }
    // The names the body assigns take their registers before any body
    // statement draws scratch ones, which start above them.
    const char* body = macro.body.c_str();
    int pos = 0;
    std::string word;
    while (fx::NextWord(body, &pos, &word)) {
        if (word.find('=') == std::string::npos) continue;
        std::string destination = fx::Stripped(word);
        destination.resize(destination.find('='));
        CompileOperand(destination);
    }
    macroTempBase_ = nextTemp_;

    std::string result;
    pos = 0;
    while (fx::NextWord(body, &pos, &word)) {
        if (word.find('=') != std::string::npos) {
            CompileStatement(word, list, 0);
        } else if (!word.empty()) {
            result = CompileOperand(word);
        }
    }
    if (result.empty()) Fail("macro without a value");
    if (!kept.empty()) Emit(list, kOpMov, "mov " + selection + "," + kept, selection, kept);
    // The parameters and named values stay taken until the calling statement
    // ends: the result may live in one of them.
    nextTemp_ = macroTempBase_;
    macroTempBase_ = savedBase;
    inMacro_ = savedInMacro;
    currentLines_ = savedLines;
    macroOperandCache_ = std::move(savedCache);
    --macroDepth_;
    return result;
}
