// Trigonometric functions as polynomial series: vs.1.1 has no sine or
// cosine, so sin and cos wrap the angle into one period, fold it into the
// first quadrant and evaluate y - y^3/6 + y^5/120; tan wraps the angle;
// atan, asin and acos take their argument as it is.
#include "EffectDescription.h"
#include "TextScan.h"

namespace {

struct LineWriter {
    LineList* list;
    EffectDescription* owner;
    void operator()(const std::string& line) const { owner->EmitInstruction(list, line); }
};

}  // namespace

std::string EffectDescription::CompileTrigFunction(const std::string& name, const std::string& text,
                                                   const std::string& d, LineList* list) {
    std::string argument;
    fx::ParenContent(text, &argument);
    bool plain = fx::IsSimpleOperand(argument);
    // The series reads back what it writes into the destination (the complex
    // argument, the replicated scalar), so a write-only one is replaced by a
    // scratch register that the statement then copies.
    std::string target = d;
    if (!plain || d.find('.') == std::string::npos) target = ReadableDestination(d);
    std::string x = plain ? CompileOperand(argument) : CompileExpression(argument, target, list);

    if (mode_ == kOutputEvaluator) {
        int opcode = name == "sin"    ? kOpSin
                     : name == "cos"  ? kOpCos
                     : name == "tan"  ? kOpTan
                     : name == "asin" ? kOpAsin
                     : name == "acos" ? kOpAcos
                                      : kOpAtan;
        AddRecord(opcode, target, x, std::string());
        return target;
    }

    std::string m = CompileOperand("trigo_mod");
    std::string g = CompileOperand("trigo_cst");
    std::string k2 = CompileOperand("trigo_cst2");
    std::string k3 = CompileOperand("trigo_cst3");
    std::string k4 = CompileOperand("trigo_cst4");
    std::string xx = x.find('.') == std::string::npos ? x + ".x" : x;
    bool masked = target.find('.') != std::string::npos;
    LineWriter emit{list, this};
    // The last instruction writes the result: straight into a masked
    // destination, otherwise into .x and then replicated to the rest.
    auto emitResult = [&](const std::string& op, const std::string& operands) {
        if (masked) {
            emit(op + " " + target + "," + operands);
        } else {
            emit(op + " " + target + ".x," + operands);
            emit("mov " + target + ".yzw," + target + ".x");
        }
    };

    if (name == "sin" || name == "cos") {
        std::string t = ScratchName(AllocTemp(), false);
        std::string u = ScratchName(AllocTemp(), false);
        // cos(x) is sin(x + pi/2): adding 3 pi/2 before wrapping by pi does it.
        emit("add " + u + ".x," + xx + "," + m + (name == "cos" ? ".w" : ".x"));
        emit("mul " + u + ".x," + u + ".x," + m + ".y");
        emit("expp " + t + ".y," + u + ".x");
        emit("mad " + u + ".w," + t + ".y," + m + ".z,-" + m + ".x");
        emit("sge " + u + ".x," + u + ".w," + g + ".x");
        emit("add " + t + ".y," + g + ".z,-" + u + ".x");
        emit("mul " + t + ".x," + u + ".w," + u + ".x");
        emit("mad " + t + ".x,-" + u + ".w," + t + ".y," + t + ".x");
        emit("sge " + t + ".y," + t + ".x," + g + ".y");
        emit("add " + t + ".z," + g + ".w,-" + t + ".x");
        emit("add " + t + ".w," + g + ".z,-" + t + ".y");
        emit("mul " + u + ".y," + t + ".x," + t + ".w");
        emit("mad " + u + ".y," + t + ".z," + t + ".y," + u + ".y");
        emit("slt " + u + ".z," + u + ".w," + g + ".x");
        emit("add " + u + ".x," + u + ".x,-" + u + ".z");
        emit("mul " + t + ".x," + u + ".y," + u + ".y");
        emit("mul " + t + ".y," + t + ".x," + u + ".y");
        emit("mul " + t + ".z," + t + ".x," + t + ".y");
        emit("mad " + t + ".x,-" + t + ".y," + k2 + ".x," + u + ".y");
        emit("mad " + t + ".x," + t + ".z," + k2 + ".y," + t + ".x");
        emitResult("mul", u + ".x," + t + ".x");
        return target;
    }

    std::string t = ScratchName(AllocTemp(), false);
    const std::string& k = name == "atan" ? k4 : name == "tan" ? k3 : k2;
    if (name == "tan") {
        emit("add " + t + ".x," + xx + "," + m + ".x");
        emit("mul " + t + ".x," + t + ".x," + m + ".y");
        emit("expp " + t + ".y," + t + ".x");
        emit("mad " + t + ".x," + t + ".y," + m + ".z,-" + m + ".x");
    } else {
        emit("mov " + t + ".x," + xx);
    }
    // Odd powers: y = x^2, z = x^3, w = x^5, then y = x^7.
    emit("mul " + t + ".y," + t + ".x," + t + ".x");
    emit("mul " + t + ".z," + t + ".y," + t + ".x");
    emit("mul " + t + ".w," + t + ".z," + t + ".y");
    emit("mul " + t + ".y," + t + ".w," + t + ".y");
    emit("mad " + t + ".x," + k + ".x," + t + ".z," + t + ".x");
    emit("mad " + t + ".x," + k + ".y," + t + ".w," + t + ".x");
    if (name == "acos") {
        emit("mad " + t + ".x," + k + ".z," + t + ".y," + t + ".x");
        emitResult("add", g + ".y,-" + t + ".x");
        return target;
    }
    emitResult("mad", k + ".z," + t + ".y," + t + ".x");
    return target;
}
