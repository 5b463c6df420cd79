// The vertex function library: normalisation and length, reciprocals,
// lighting coefficients, logarithm and exponential, absolute value and
// floor, comparisons, extremes, plane equations, tangents and blending.
#include "EffectDescription.h"
#include "TextScan.h"

namespace {

// Only the first comma divides: "a,b,c" gives "a" and "b,c". Without a comma the second part is
// empty.
void SplitTwo(const std::string& arguments, std::string* a, std::string* b) {
    size_t comma = arguments.find(',');
    *a = arguments.substr(0, comma);
    *b = comma == std::string::npos ? std::string() : arguments.substr(comma + 1);
}

// Cuts the text at every ',' regardless of brackets.
std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> out;
    int pos = 0;
    std::string piece;
    while (fx::NextUntilChar(text.c_str(), &pos, ',', &piece)) out.push_back(piece);
    return out;
}

bool HasDot(const std::string& text) { return text.find('.') != std::string::npos; }

}  // namespace

// Floor is the argument minus its fraction, which expp leaves in .y: 2.75 gives 0.75 and so 2,
// -1.25 gives 0.75 and so -2. The returned name can differ from d, and the caller must go on with
// that name.
std::string EffectDescription::CompileFloor(const std::string& argument, const std::string& d, LineList* list) {
    std::string target = d;
    std::string a;
    if (fx::IsSimpleOperand(argument)) {
        a = CompileOperand(argument);
        // The scalar form replicates through the destination, which must be readable.
        if (HasDot(a) && !HasDot(d)) target = ReadableDestination(d);
    } else {
        target = ReadableDestination(d);
        a = CompileExpression(argument, target, list);
    }
    if (mode_ == kOutputEvaluator) {
        AddRecord(kOpFloor, target, a, std::string());
        return target;
    }
    std::string t = ScratchName(AllocTemp(), false);
    if (!HasDot(a) && HasDot(target)) {
        // A masked destination of an unmasked argument: the floor of every
        // component is formed aside and the statement copies the masked part.
        target = ScratchName(AllocTemp(), false);
    }
    if (!HasDot(a)) {
        // expp works on one scalar, so each component takes its own pair of instructions and t.y
        // is reused. A target component is written only after its last read, so a may be the
        // target itself.
        for (const char* c : {".x", ".y", ".z", ".w"}) {
            EmitInstruction(list, "expp " + t + ".y," + a + c);
            EmitInstruction(list, "add " + target + c + ",-" + t + ".y," + a + c);
        }
    } else if (HasDot(target)) {
        EmitInstruction(list, "expp " + t + ".y," + a);
        EmitInstruction(list, "add " + target + ",-" + t + ".y," + a);
    } else {
        EmitInstruction(list, "expp " + t + ".y," + a);
        EmitInstruction(list, "add " + target + ".x,-" + t + ".y," + a);
        EmitInstruction(list, "mov " + target + ".yzw," + target + ".x");
    }
    return target;
}

// Compiles one library call and returns the register that holds the result, which need not be d.
// Names are tested in groups that each return, and a name no test matches ends in the tgt branch.
// Emit receives both the shader line and the opcode with its operands; where the two forms differ,
// mode_ is tested here.
std::string EffectDescription::CompileVertexFunction(const std::string& name, const std::string& text,
                                                     const std::string& d, LineList* list) {
    std::string arguments;
    fx::ParenContent(text, &arguments);
    bool plain = fx::IsSimpleOperand(arguments);

    if (name == "rsq") {
        std::string a = plain ? CompileOperand(arguments) : CompileExpression(arguments, ReadableDestination(d), list);
        std::string t = ScratchName(AllocTemp(), false);
        // The result stays in the scratch register; d itself is not written.
        Emit(list, kOpRsq, "rsq " + t + "," + a + ".w", t, a);
        return t;
    }
    if (name == "normalise" || name == "norme" || name == "inv") {
        std::string a = PrepareOperand(arguments, list);
        std::string t = ScratchName(AllocTemp(), false);
        // dp3 puts the squared length in every component, so .w can feed rsq. For (3,0,4) that is
        // 25, then 0.2: normalise multiplies to (0.6,0,0.8), norme inverts to 5, inv stops at 0.2.
        // The mul still needs the argument, so normalise writes d last.
        Emit(list, kOpDp3, "dp3 " + t + "," + a + "," + a, t, a, a);
        if (name == "normalise") {
            Emit(list, kOpRsq, "rsq " + t + "," + t + ".w", t, t);
            Emit(list, kOpMul, "mul " + d + "," + a + "," + t, d, a, t);
        } else if (name == "norme") {
            Emit(list, kOpRsq, "rsq " + t + "," + t + ".w", t, t);
            Emit(list, kOpRcp, "rcp " + d + "," + t + ".w", d, t);
        } else {
            Emit(list, kOpRsq, "rsq " + d + "," + t + ".w", d, t);
        }
        return d;
    }
    if (name == "rcp") {
        std::string a = PrepareOperand(arguments, list);
        Emit(list, kOpRcp, "rcp " + d + "," + a + ".w", d, a);
        return d;
    }
    if (name == "lit" || name == "log2" || name == "exp2" || name == "abs") {
        std::string a = plain ? CompileOperand(arguments) : CompileExpression(arguments, ReadableDestination(d), list);
        if (name == "lit") Emit(list, kOpLit, "lit " + d + "," + a, d, a);
        if (name == "log2") Emit(list, kOpLog2, "log " + d + "," + a, d, a);
        if (name == "exp2") Emit(list, kOpExp2, "exp " + d + "," + a, d, a);
        // The larger of a and -a: -3 gives max(-3, 3) = 3.
        if (name == "abs") Emit(list, kOpAbs, "max " + d + "," + a + ",-" + a, d, a);
        return d;
    }
    if (name == "floor") return CompileFloor(arguments, d, list);

    if (name == "interpolation" || name == "normal_interpolation") {
        // A comma nested in an argument counts too, so five arguments with one nested comma make
        // six pieces and are refused.
        std::vector<std::string> pieces = SplitArguments(arguments);
        if (pieces.size() != 5) {
            Fail("a blending function takes five arguments");
            return d;
        }
        std::string p[5];
        for (int i = 0; i < 4; ++i) p[i] = CompileOperand(pieces[static_cast<size_t>(i)]);
        // The last argument names the first register of a matrix: m4x4 reads four consecutive
        // registers from it, m3x3 three.
        p[4] = ResolveOperand(pieces[4], true);
        std::string t = ScratchName(AllocTemp(), false);
        bool normal = name == "normal_interpolation";
        if (mode_ == kOutputEvaluator) {
            std::string u = ScratchName(AllocTemp(), false);
            // Weighted sum p[0]*p[2] + p[1]*p[3], then the matrix: 2 and 6 weighted 0.25 and 0.75
            // give 5. Without a mad record the second product needs its own scratch.
            AddRecord(kOpMul, t, p[0], p[2]);
            AddRecord(kOpMul, u, p[1], p[3]);
            AddRecord(kOpAdd, t, t, u);
            AddRecord(normal ? kOpM3x3 : kOpM4x4, d, t, p[4]);
            return d;
        }
        std::string mask = normal ? ".xyz" : "";
        EmitInstruction(list, "mul " + t + mask + "," + p[0] + "," + p[2]);
        EmitInstruction(list, "mad " + t + mask + "," + p[1] + "," + p[3] + "," + t);
        EmitInstruction(list, (normal ? "m3x3 " : "m4x4 ") + d + "," + t + "," + p[4]);
        // m3x3 writes only x, y and z, so w is filled separately.
        if (normal) EmitInstruction(list, "mov " + d + ".w," + CompileOperand("trigo_cst") + ".x");
        return d;
    }

    std::string first, second;
    SplitTwo(arguments, &first, &second);
    if (name == "sge" || name == "slt") {
        // The first complex argument is formed in the destination, a second one
        // aside (or in the destination when the first is plain).
        std::string host;
        std::string a, b;
        if (fx::IsSimpleOperand(first)) {
            a = CompileOperand(first);
        } else {
            host = ReadableDestination(d);
            a = CompileExpression(first, host, list);
        }
        if (fx::IsSimpleOperand(second)) {
            b = CompileOperand(second);
        } else {
            // An empty host means no first result occupies the destination yet; otherwise a second
            // expression formed there would overwrite a.
            std::string into = host.empty() ? ReadableDestination(d) : ScratchName(AllocTemp(), false);
            b = CompileExpression(second, into, list);
        }
        bool ge = name == "sge";
        if (inPixelShader_ && mode_ == kOutputEffectText) {
            // ps.1.4 has no set-on-compare: cmp chooses by the sign of a - b
            // between 1 and 0, both made from the difference (t - t is 0).
            std::string t = ScratchName(AllocTemp(), false);
            // Both operands are read before d is written, since d may be the register holding one
            // of them.
            EmitInstruction(list, "sub " + t + "," + a + "," + b);
            EmitInstruction(list, "sub " + d + "," + t + "," + t);
            // cmp takes the operand after t where t >= 0 and the last one elsewhere. With a = 2
            // and b = 5, t is -3: sge yields 0 and slt yields 1.
            EmitInstruction(list, "cmp " + d + "," + t + "," + (ge ? "1-" + d + "," + d : d + ",1-" + d));
            return d;
        }
        Emit(list, ge ? kOpSge : kOpSlt, (ge ? "sge " : "slt ") + d + "," + a + "," + b, d, a, b);
        return d;
    }

    // max, min, equation, plane, tgt: each complex argument in a scratch of its own.
    std::string r = d;
    bool resultChosen = false;
    auto prepare = [&](const std::string& argument) {
        if (fx::IsSimpleOperand(argument)) return CompileOperand(argument);
        std::string scratch = ScratchName(AllocTemp(), false);
        // Only the first complex argument moves the result out of d into its scratch; with two
        // plain arguments r stays d.
        if (!resultChosen) r = scratch;
        resultChosen = true;
        return CompileExpression(argument, scratch, list);
    };
    std::string a = prepare(first);
    std::string b = prepare(second);
    if (name == "max" || name == "min") {
        bool isMax = name == "max";
        Emit(list, isMax ? kOpMax : kOpMin, (isMax ? "max " : "min ") + r + "," + a + "," + b, r, a, b);
    } else if (name == "equation") {
        // dp3 writes every component of the result before A is copied from it,
        // so A must not share the result's register.
        if (r == a) r = ScratchName(AllocTemp(), false);
        if (mode_ == kOutputEvaluator) {
            AddRecord(kOpEquation, r, a, b);
        } else {
            // With a = (0,1,0) and b = (5,2,7), dp3 fills r with -2 and the mov then sets x, y and
            // z, leaving (0,1,0,-2), the plane through b with normal a. b is not read after dp3,
            // so r may share its register.
            EmitInstruction(list, "dp3 " + r + "," + a + ",-" + b);
            EmitInstruction(list, "mov " + r + ".xyz," + a);
        }
    } else if (name == "plane") {
        std::string u = ScratchName(AllocTemp(), false);
        if (mode_ == kOutputEvaluator) {
            AddRecord(kOpPlane, r, a, b);
        } else {
            // a is copied because its w is replaced; the full mov must come first or it would
            // overwrite the new w.
            EmitInstruction(list, "mov " + u + "," + a);
            EmitInstruction(list, "mov " + u + ".w," + CompileOperand("trigo_cst") + ".z");
            EmitInstruction(list, "dp4 " + r + "," + u + "," + b);
        }
    } else {
        std::string t = ScratchName(AllocTemp(), false);
        if (mode_ == kOutputEvaluator) {
            AddRecord(kOpTgt, r, a, b);
        } else {
            // Removes from a its part along b: a = (1,1,0) and b = (0,1,0) give a dot product of 1
            // and the result (1,0,0). It is perpendicular to b when b has unit length. t is
            // separate because the mad reads a and b again.
            EmitInstruction(list, "dp3 " + t + "," + a + "," + b);
            EmitInstruction(list, "mad " + r + ",-" + t + "," + b + "," + a);
        }
    }
    return r;
}
