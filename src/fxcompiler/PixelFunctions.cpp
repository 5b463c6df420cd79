// Pixel shader functions: texture sampling and coordinate reads, the
// saturated and scaled products, biased dot products and interpolation,
// each onto its ps.1.4 instruction.
#include "EffectDescription.h"
#include "TextScan.h"

namespace {

constexpr int kSampleStages = 6;  // ps.1.4 samples stage n into rn, r0 to r5

// One row per product function: both format strings take the destination and the two operands in
// that order. A null otherFormat marks a scaled product that the other output modes have to spell
// out with extra additions.
struct PixelProduct {
    const char* name;
    const char* effectFormat;  // D, A, B
    const char* otherFormat;
};

const PixelProduct kPixelProducts[] = {
    {"mul_x2", "mul_x2 %s,%s,%s", nullptr},
    {"mul_x4", "mul_x4 %s,%s,%s", nullptr},
    {"mul_sat", "mul_sat %s,%s,%s", "MUL_SAT %s,%s,%s"},
    {"mul", "mul %s,%s,%s", "MUL %s,%s,%s"},
    {"dot_sat", "dp3_sat %s,%s,%s", "DP3_SAT %s,%s,%s"},
    {"dotofbx2", "dp3_x2 %s,%s_bias,-%s_bias", "DP3 %s,%s,%s"},
    {"dotbx2", "dp3_x2 %s,%s_bias,-%s_bias", "DP3 %s,%s,%s"},
    {"dot", "dp3 %s,%s,%s", "DP3 %s,%s,%s"},
};

}  // namespace

// Returns the name of the register that holds the result, which callers must use in place of d: a
// sample in effect text lands in the stage's own register. The split at the first comma ignores
// parentheses, so the first operand must not hold a comma itself; with no comma, rest is empty.
std::string EffectDescription::CompilePixelFunction(const std::string& name, const std::string& text,
                                                    const std::string& d, LineList* list) {
    std::string arguments;
    fx::ParenContent(text, &arguments);
    size_t comma = arguments.find(',');
    std::string first = arguments.substr(0, comma);
    std::string rest = comma == std::string::npos ? std::string() : arguments.substr(comma + 1);

    if (name == "sample") {
        int stage = -1;
        std::string x = CompileOperand(rest);
        if (!fx::IsAllDigits(first) || first.empty() || !fx::ParseInt(first, &stage) || stage < 0 ||
            stage >= kSampleStages) {
            Fail("texture stage outside 0 to 5");
            return d;
        }
        if (mode_ != kOutputEffectText) {
            EmitInstruction(list, fx::Format("TEX %s,%s,texture[%d],2D", d.c_str(), x.c_str(), stage));
            return d;
        }
        // Coordinates from a temporary are read in the second phase only.
        if (!x.empty() && x[0] == 'r' && pixelState_ == 0) {
            EmitInstruction(list, "phase");
            // Remembered so that a later read from a temporary does not write a second phase
            // marker.
            pixelState_ = 1;
        }
        // ps.1.4 ties the texture stage to the destination register, so stage 2 with coordinates
        // t0 becomes texld r2,t0 and returns r2, while d stays unwritten.
        std::string reg = fx::Format("r%d", stage);
        EmitInstruction(list, "texld " + reg + "," + x);
        return reg;
    }
    if (name == "coord") {
        std::string x = CompileOperand(arguments);
        if (mode_ != kOutputEffectText) {
            EmitInstruction(list, "MOV " + d + "," + x);
        } else if (d.find('.') == std::string::npos) {
            EmitInstruction(list, "texcrd " + d + ".rgb," + x);
        } else {
            EmitInstruction(list, "texcrd " + d + "," + x);
        }
        return d;
    }
    if (name == "lerp" || name == "lerp_sat") {
        size_t second = rest.find(',');
        std::string b = rest.substr(0, second);
        std::string k = second == std::string::npos ? std::string() : rest.substr(second + 1);
        std::string pa = PrepareOperand(first, list);
        std::string pb = PrepareOperand(b, list);
        std::string pk = PrepareOperand(k, list);
        bool saturate = name == "lerp_sat";
        // The first argument is the blend factor in both instruction sets: the result is first * b
        // + (1 - first) * k.
        const char* format = mode_ == kOutputEffectText ? (saturate ? "lrp_sat %s,%s,%s,%s" : "lrp %s,%s,%s,%s")
                                                        : (saturate ? "LRP_SAT %s,%s,%s,%s" : "LRP %s,%s,%s,%s");
        EmitInstruction(list, fx::Format(format, d.c_str(), pa.c_str(), pb.c_str(), pk.c_str()));
        return d;
    }
    for (const PixelProduct& product : kPixelProducts) {
        if (name != product.name) continue;
        std::string a = PrepareOperand(first, list);
        std::string b = PrepareOperand(rest, list);
        if (mode_ == kOutputEffectText) {
            EmitInstruction(list, fx::Format(product.effectFormat, d.c_str(), a.c_str(), b.c_str()));
        } else if (product.otherFormat) {
            EmitInstruction(list, fx::Format(product.otherFormat, d.c_str(), a.c_str(), b.c_str()));
        } else {
            // Scaling by 2 or 4 as additions in place, then the product.
            EmitInstruction(list, fx::Format("ADD %s,%s,%s", a.c_str(), a.c_str(), a.c_str()));
            // mul_x4 doubles both operands, 2a * 2b = 4ab, while mul_x2 doubles a alone. With a =
            // 0.5 and b = 0.25 the product here is 1.0 * 0.5 = 0.5.
            if (name == "mul_x4") EmitInstruction(list, fx::Format("ADD %s,%s,%s", b.c_str(), b.c_str(), b.c_str()));
            EmitInstruction(list, fx::Format("MUL %s,%s,%s", d.c_str(), a.c_str(), b.c_str()));
        }
        return d;
    }
    // A name found nowhere above emits nothing and reports no failure here.
    return d;
}
