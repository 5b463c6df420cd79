// The expression compiler: splits an expression text at its operators
// (sums lowest, then products), recurses on the parts and writes the
// instructions, trying the function library, macros and digit literals
// where no operator splits the text.
#include "EffectDescription.h"
#include "TextScan.h"

namespace {

// The group decides which method receives the text in CompileFunction; a phase match writes its
// marker and lets the search go on.
enum FunctionGroup { kGroupPhase, kGroupPixel, kGroupVertex, kGroupTrig };

// Names are compared with the beginning of the text and the first match wins, so a longer name
// must stand before its own prefix: "mul_x2" before "mul". For the same reason "tangent" is
// dispatched as "tan" before macros and operands are tried.
struct FunctionName {
    const char* name;
    FunctionGroup group;
};

// Tested in this order by the beginning of the expression text.
const FunctionName kFunctionNames[] = {
    {"phase", kGroupPhase},
    {"sample", kGroupPixel},
    {"mul_x2", kGroupPixel},
    {"mul_x4", kGroupPixel},
    {"mul_sat", kGroupPixel},
    {"mul", kGroupPixel},
    {"dot_sat", kGroupPixel},
    {"dotofbx2", kGroupPixel},
    {"dotbx2", kGroupPixel},
    {"dot", kGroupPixel},
    {"lerp_sat", kGroupPixel},
    {"lerp", kGroupPixel},
    {"coord", kGroupPixel},
    {"rsq", kGroupVertex},
    {"normalise", kGroupVertex},
    {"norme", kGroupVertex},
    {"inv", kGroupVertex},
    {"rcp", kGroupVertex},
    {"lit", kGroupVertex},
    {"log2", kGroupVertex},
    {"exp2", kGroupVertex},
    {"abs", kGroupVertex},
    {"tgt", kGroupVertex},
    {"floor", kGroupVertex},
    {"atan", kGroupTrig},
    {"tan", kGroupTrig},
    {"asin", kGroupTrig},
    {"sin", kGroupTrig},
    {"acos", kGroupTrig},
    {"cos", kGroupTrig},
    {"interpolation", kGroupVertex},
    {"normal_interpolation", kGroupVertex},
    {"max", kGroupVertex},
    {"equation", kGroupVertex},
    {"plane", kGroupVertex},
    {"min", kGroupVertex},
    {"sge", kGroupVertex},
    {"slt", kGroupVertex},
};

// Digit literals: components of the description's "multipliers" constants.
const char* const kDigitOperands[] = {"multipliers1.x", "multipliers1.y", "multipliers1.z", "multipliers1.w",
                                      "multipliers2.x", "multipliers2.y", "multipliers2.z", "multipliers2.w"};

// Running bracket balance of the text before a position. A split leaves
// both sides balanced exactly when the part before it is balanced and the
// whole text is (operators and matrix digits are no brackets), which keeps
// every scan linear in the text.
struct PrefixBalance {
    // In "a[i+1]+b" the first '+' is met with square at 1 and is passed over; the second is met
    // with both counts at 0 and may split the text.
    int square = 0;
    int round = 0;
    bool Balanced() const { return square == 0 && round == 0; }
    void Step(char c) {
        if (c == '[') ++square;
        if (c == ']') --square;
        if (c == '(') ++round;
        if (c == ')') --round;
    }
};

// A '-' that begins the text is the sign of its first term, not an
// operator with nothing on its left.
bool IsSumOperator(const std::string& text, size_t i) { return (text[i] == '-' && i > 0) || text[i] == '+'; }

// First '-' or '+' with balanced text on both sides: 1 for '-', 2 for '+',
// 0 when there is none.
int SplitAtPlusMinus(const std::string& text, std::string* left, std::string* right) {
    // The prefix test proves the right side balanced only when the whole text is, so unbalanced
    // text is reported as having no operator.
    if (!fx::BracketsBalanced(text)) return 0;
    PrefixBalance prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsSumOperator(text, i) && prefix.Balanced()) {
            *left = text.substr(0, i);
            *right = text.substr(i + 1);
            return text[i] == '-' ? 1 : 2;
        }
        prefix.Step(text[i]);
    }
    return 0;
}

enum ProductKind { kDivide, kMultiply, kDot, kCross, kMatrix4, kMatrix3 };

// Deeper nesting than any shader could hold (twelve temporaries), and far
// from what the stack allows.
constexpr int kMaxExpressionDepth = 256;

// Lowers the counter on every way out of the scope, early returns included, so the depth stays
// right however an expression ends.
struct DepthGuard {
    explicit DepthGuard(int* depth) : depth(depth) { ++*depth; }
    ~DepthGuard() { --*depth; }
    int* depth;
};

}  // namespace

// Returns the register text that holds the value, which need not be the destination: a plain
// operand comes back as its own register with no instruction written. Callers that need the value
// in one place must compare the two and add a mov, as CompileSum does.
std::string EffectDescription::CompileExpression(const std::string& expression, const std::string& destination,
                                                 LineList* list) {
    if (expression.empty()) return "null";
    // A refused statement is not compiled further: its lines are dropped.
    if (!statementFailure_.empty()) return destination;
    DepthGuard guard(&expressionDepth_);
    // The guard has already counted this call, so 256 nested levels compile and the 257th is
    // refused.
    if (expressionDepth_ > kMaxExpressionDepth) {
        Fail("expression nested too deeply");
        return destination;
    }
    std::string text = expression;
    std::string inner;
    if (fx::IsParenthesized(text) && fx::ParenContent(text, &inner)) text = inner;

    if (text.find_first_of("+^-*/|") != std::string::npos && fx::BracketsBalanced(text)) {
        PrefixBalance prefix;
        for (size_t i = 0; i < text.size(); ++i) {
            // Splitting at a sum before looking for products gives sums the lowest precedence:
            // "a*b+c" becomes "a*b" and "c", and the product is compiled as a part.
            if (IsSumOperator(text, i) && prefix.Balanced()) return CompileSum(text, i, destination, list);
            prefix.Step(text[i]);
        }
        std::string result;
        if (CompileProduct(text, destination, list, &result)) return result;
    }

    std::string result;
    // Built-in functions come before macros, so a macro whose name begins with a function name is
    // not reached from here.
    if (CompileFunction(text, destination, list, &result)) return result;

    size_t paren = text.find('(');
    if (paren != std::string::npos) {
        if (const MacroRecord* macro = macros_.FindLast(text.substr(0, paren))) {
            std::string arguments;
            fx::ParenContent(text, &arguments);
            return ExpandMacro(*macro, arguments, list);
        }
    }
    // The digit's distance from '2' is the table index: "7" gives 5, hence "multipliers2.y".
    // Longer numbers, 0 and 1 go on to CompileOperand as ordinary operand text.
    if (text.size() == 1 && text[0] >= '2' && text[0] <= '9') return CompileOperand(kDigitOperands[text[0] - '2']);
    return CompileOperand(text);
}

std::string EffectDescription::CompileSum(const std::string& text, size_t split, const std::string& d, LineList* list) {
    std::string left = text.substr(0, split), right = text.substr(split + 1);
    bool subtract = text[split] == '-';
    // With a simple right side one add or sub into the destination is enough, and no accumulator
    // is needed.
    if (fx::IsSimpleOperand(right)) {
        std::string a = PrepareOperand(left, list);
        std::string b = CompileOperand(right);
        Emit(list, subtract ? kOpSub : kOpAdd, (subtract ? "sub " : "add ") + d + "," + a + "," + b, d, a, b);
        return d;
    }
    // A chain, grouped from the left: each term is added into the accumulator.
    bool scalar = d.find('.') != std::string::npos;
    // A destination with a component mask passes the scalar flag on, so that the scratch registers
    // are named to suit it.
    std::string term = ScratchName(AllocTemp(), scalar);
    // Every step reads the accumulator back, which an output register does not allow. The chain is
    // then built in a scratch register, and that register is returned instead of the destination.
    std::string acc = destinationIsOutput_ ? ScratchName(AllocTemp(), scalar) : d;
    if (fx::IsSimpleOperand(left)) {
        std::string a = CompileOperand(left);
        Emit(list, kOpMov, "mov " + acc + "," + a, acc, a);
    } else {
        std::string value = CompileExpression(left, acc, list);
        // The left part may have ended up in another register, while the loop below expects its
        // running total in acc.
        if (value != acc) Emit(list, kOpMov, "mov " + acc + "," + value, acc, value);
    }
    // Taken after the term and accumulator registers are drawn, so both stay reserved. Whatever a
    // term draws beyond them is given back once its value is added, which keeps a long chain from
    // running out of temporaries.
    int remembered = nextTemp_;
    std::string rest = right;
    for (;;) {
        std::string x, next;
        // For "a-b*c+d" the accumulator starts as a; the first round subtracts "b*c" and finds
        // '+', the second adds "d" and finds no operator, which ends the loop.
        int found = SplitAtPlusMinus(rest, &x, &next);
        if (found == 0) x = rest;
        std::string value = fx::IsSimpleOperand(x) ? CompileOperand(x) : CompileExpression(x, term, list);
        Emit(list, subtract ? kOpSub : kOpAdd, (subtract ? "sub " : "add ") + acc + "," + acc + "," + value, acc, acc,
             value);
        nextTemp_ = remembered;
        if (found == 0) break;
        // The operator just found stands before the next term, so it takes effect in the next
        // round.
        subtract = found == 1;
        rest = next;
    }
    return acc;
}

// All product operators share one level, and the first one outside brackets splits the text;
// everything to its right is a single operand, so "a*b*c" is compiled as a*(b*c). Returns false
// with result untouched when there is none, and CompileExpression then tries functions and macros.
bool EffectDescription::CompileProduct(const std::string& text, const std::string& d, LineList* list,
                                       std::string* result) {
    PrefixBalance prefix;
    // Stepping the balance in the loop header makes the continue statements below count their
    // character too.
    for (size_t i = 0; i < text.size(); prefix.Step(text[i]), ++i) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        ProductKind kind;
        size_t rightStart = i + 1;
        if (c == '/') {
            kind = kDivide;
        } else if (c == '*' && next != '3' && next != '4') {
            kind = kMultiply;
        } else if (c == '|') {
            kind = kDot;
        } else if (c == '^') {
            kind = kCross;
        } else if (c == '*' && next == '4' && i + 2 < text.size()) {
            // The digit belongs to the operator, so the right operand starts two characters on:
            // "v*4m" gives "v" and "m". A plain multiply by 3 or 4 therefore cannot be written
            // with the literal directly after the '*'.
            kind = kMatrix4;
            rightStart = i + 2;
        } else if (c == '*' && next == '3') {
            kind = kMatrix3;
            rightStart = i + 2;
        } else {
            continue;
        }
        if (!prefix.Balanced()) continue;
        std::string left = text.substr(0, i), right = text.substr(rightStart);

        if (kind == kMatrix4 || kind == kMatrix3) {
            // The vector is prepared before the matrix, so an index that ResolveOperand loads into
            // a0.x for the matrix is still there when the product reads it.
            std::string a = PrepareOperand(left, list);
            std::string m = ResolveOperand(right, true);
            // The matrix instructions write their result component by component while still
            // reading the vector, so the destination must not be the vector's own register.
            std::string r = d == a ? ScratchName(AllocTemp(), false) : d;
            if (kind == kMatrix4) {
                Emit(list, kOpM4x4, "m4x4 " + r + "," + a + "," + m, r, a, m);
            } else {
                Emit(list, kOpM3x3, "m3x3 " + r + "," + a + "," + m, r, a, m);
                // The 3x3 product leaves w to the caller: 0, from the built-in constant.
                if (mode_ == kOutputEffectText)
                    EmitInstruction(list, "mov " + r + ".w," + CompileOperand("trigo_cst") + ".x");
            }
            *result = r;
            return true;
        }

        std::string a, b;
        if (fx::IsSimpleOperand(left)) {
            b = PrepareOperand(right, list);
            a = PrepareOperand(left, list);
        } else {
            a = PrepareOperand(left, list);
            b = PrepareOperand(right, list);
        }
        switch (kind) {
        case kDivide: {
            std::string t = ScratchName(AllocTemp(), false);
            // rcp works on a single component and spreads the result, so the divisor is the w of
            // b: with b.w = 2, t is 0.5 throughout and a = (2,4,6,8) gives (1,2,3,4).
            Emit(list, kOpRcp, "rcp " + t + "," + b + ".w", t, b);
            Emit(list, kOpMul, "mul " + d + "," + a + "," + t, d, a, t);
            *result = d;
            break;
        }
        case kMultiply:
            Emit(list, kOpMul, "mul " + d + "," + a + "," + b, d, a, b);
            *result = d;
            break;
        case kDot:
            // The dot product takes x, y and z and puts the same sum into each component written.
            Emit(list, kOpDp3, "dp3 " + d + "," + a + "," + b, d, a, b);
            *result = d;
            break;
        default: {
            std::string r = (d == a || d == b) ? ScratchName(AllocTemp(), false) : d;
            std::string t = ScratchName(AllocTemp(), false);
            // The evaluator has one operation for the cross product, while the shader text needs
            // two instructions and the scratch register t.
            if (mode_ == kOutputEvaluator) {
                AddRecord(kOpCross, r, a, b);
            } else {
                EmitInstruction(list, "mul " + t + "," + a + ".yzxw," + b + ".zxyw");
                // x becomes a.y*b.z - a.z*b.y, and y and z follow in rotation; (1,0,0) with
                // (0,1,0) gives (0,0,1). The w terms cancel to 0.
                EmitInstruction(list, "mad " + r + ",-" + a + ".zxyw," + b + ".yzxw," + t);
            }
            *result = r;
            break;
        }
        }
        return true;
    }
    return false;
}

bool EffectDescription::CompileFunction(const std::string& text, const std::string& d, LineList* list,
                                        std::string* result) {
    for (const FunctionName& function : kFunctionNames) {
        if (!fx::StartsWith(text, function.name)) continue;
        switch (function.group) {
        case kGroupPhase:
            // The ps.1.4 phase marker; the text is still tested against the rest.
            if (mode_ == kOutputEffectText) {
                EmitInstruction(list, "phase");
                pixelState_ = 1;
            }
            continue;
        case kGroupPixel:
            *result = CompilePixelFunction(function.name, text, d, list);
            return true;
        case kGroupVertex:
            *result = CompileVertexFunction(function.name, text, d, list);
            return true;
        case kGroupTrig:
            *result = CompileTrigFunction(function.name, text, d, list);
            return true;
        }
    }
    return false;
}
