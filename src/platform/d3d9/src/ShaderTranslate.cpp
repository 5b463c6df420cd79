// vs.1.1 and ps.1.4 assembly to GLSL 1.20, instruction by instruction.
//
// Every instruction computes its whole four-component result into a fresh
// local and then writes the components its mask names, so a destination that
// is also a source reads its old value, as the assembly defines. Pixel shader
// results take the instruction's scale and saturation, then the -8..8 range
// of ps.1.4 temporaries; a co-issued pair ('+' on the second line) reads all
// its sources before either writes.
//
// Sections, in file order:
//   1. text helpers                  Lower, StripBlanks, Trim, FloatText, ReadIndex
//   2. the translator's model        Register, Source, Destination, Translator
//   3. the shader's outline          Translator::Run, Version
//   4. operands                      ParseRegister, ParseSwizzle, ParseDestination,
//                                    CheckSourceRegister, ParseSource, RegisterText,
//                                    SourceText
//   5. definitions and declarations  Define, Declare
//   6. one line of assembly          Emit, Flush, Instruction, MaskCommit, Intersect
//   7. vertex instructions           VertexInstruction
//   8. pixel instructions            PixelInstruction
//   9. the GLSL text                 Build
//  10. entry point                   TranslateShader
#include "ShaderTranslate.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace kestrane::d3d9 {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Removes blanks inside the text as well as around it, so "c[ a0.x + 4 ]" reaches the register
// parser as "c[a0.x+4]".
std::string StripBlanks(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Nine significant digits are enough to give back the same float.
std::string FloatText(float v) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    std::string s = buffer;
    // A whole number such as 4 prints as "4" and becomes "4.0", a float literal in GLSL. Text such
    // as 0.125 or 1e+10 already holds one of the searched characters and stays as it is.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Reads a decimal index; false when there is none or it is out of range.
bool ReadIndex(const std::string& s, size_t* pos, int* value) {
    // Works on copies, so a failed read leaves the caller's position and value untouched.
    size_t p = *pos;
    int v = 0;
    if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
        v = v * 10 + (s[p] - '0');
        // Testing after each digit keeps v from overflowing: it is at most 100000 before the next
        // multiplication, hence at most 1000009 after it.
        if (v > 100000) return false;
        ++p;
    }
    *pos = p;
    *value = v;
    return true;
}

// For file 'o' only the output name counts and index stays 0. For a relative constant, index is
// the fixed offset added to a0 when the shader runs.
struct Register {
    char file = 0;  // r c v t a, or o for the vertex outputs
    int index = 0;
    bool relative = false;
    std::string output;  // oPos oD0 oD1 oT0..oT7 oFog oPts
};

// One parsed operand. SourceText turns every flag into GLSL except the two divides, which only the
// texture instructions apply. Other pixel instructions must reject those two.
struct Source {
    Register reg;
    std::string swizzle = "xyzw";
    bool negate = false;
    bool invert = false;
    bool bias = false;
    bool bx2 = false;
    bool x2 = false;
    bool divideZ = false;
    bool divideW = false;
};

// The mask is never empty after parsing. It stays "xyzw" when the text names no components.
struct Destination {
    Register reg;
    std::string mask = "xyzw";  // components written, in order
};

// Serves one shader and is not reusable, since its state builds up from line to line. Instructions
// append GLSL to body_, operands record which inputs, samplers and coordinates are used, and Build
// wraps the body once those records are complete.
class Translator {
public:
    Translator(TranslatedShader* out, std::string* error) : out_(out), error_(error) {}
    bool Run(const std::string& text);
    bool BeyondLayer() const { return beyondLayer_; }

private:
    bool Fail(const std::string& message) {
        // Only the first message is kept. An outer parser can thus report a general failure
        // without hiding the precise one from the register parser below it.
        if (error_ && error_->empty()) *error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }
    // A limit of what the layer runs, not a fault in the text.
    bool FailBeyond(const std::string& message) {
        beyondLayer_ = true;
        return Fail(message);
    }
    bool Version(const std::string& line);
    bool Instruction(const std::string& line);
    bool ParseRegister(const std::string& text, size_t* pos, Register* reg);
    bool ParseSource(const std::string& text, Source* src);
    bool ParseDestination(const std::string& text, Destination* dst);
    bool ParseSwizzle(const std::string& text, size_t* pos, std::string* swizzle, bool mask);
    std::string RegisterText(const Register& reg, int offset = 0);
    std::string SourceText(const Source& src);
    bool CheckSourceRegister(const Register& reg);
    bool Define(const std::vector<std::string>& operands);
    bool Declare(const std::string& usage, const std::vector<std::string>& operands);
    bool VertexInstruction(const std::string& op, const std::vector<std::string>& operands);
    bool PixelInstruction(const std::string& op, const std::vector<std::string>& mods,
                          const std::vector<std::string>& operands, bool coissue);
    void Emit(const std::string& compute, const std::string& commit, bool coissue);
    void Flush();
    std::string Build();

    // Filled while parsing goes on, so after a failure it may hold the definitions and usage bits
    // of the lines already read.
    TranslatedShader* out_;
    std::string* error_;
    int line_ = 0;
    bool versionSeen_ = false;
    bool beyondLayer_ = false;
    bool vertex_ = true;
    // Set by the first dcl. From then on Build takes input meanings from the declarations instead
    // of the fixed register numbers.
    bool declared_ = false;
    // Numbers the locals k0, k1 and so on. It only rises, so no two instructions declare the same
    // name in main().
    int temp_ = 0;
    std::ostringstream body_;
    // The register write of the latest instruction, held back because the next line may be
    // co-issued with it.
    std::string pendingCommit_;
    // Registers some instruction reads, sorted and without duplicates. Only these become
    // attributes, whether or not they were declared.
    std::set<int> inputsRead_;
    std::set<std::string> outputsWritten_;
    std::vector<ShaderInput> declarations_;
};

// Stops at the first line that fails. The first line left after removing comments and blanks must
// be the version, because parsing the rest depends on the shader kind.
bool Translator::Run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so error messages match the line numbers of the
        // source text.
        ++line_;
        // Comments run from ';' or "//" to the end of the line.
        size_t cut = raw.find(';');
        // Either marker may occur inside the other's comment, so the earlier one decides where the
        // line is cut.
        const size_t slashes = raw.find("//");
        if (slashes != std::string::npos && (cut == std::string::npos || slashes < cut)) cut = slashes;
        if (cut != std::string::npos) raw.erase(cut);
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        if (!versionSeen_) {
            if (!Version(line)) return false;
            continue;
        }
        if (!Instruction(line)) return false;
    }
    if (!versionSeen_) return Fail("no shader version");
    // The last instruction's write is still pending here. Without this, the shader's final result
    // would be missing from the text.
    Flush();
    out_->kind = vertex_ ? ShaderKind::Vertex : ShaderKind::Pixel;
    out_->glsl = Build();
    return true;
}

// Blanks and letter case are ignored, and both the dotted and the underscored spelling are
// accepted.
bool Translator::Version(const std::string& line) {
    const std::string v = Lower(StripBlanks(line));
    if (v == "vs.1.1" || v == "vs_1_1") {
        vertex_ = true;
    } else if (v == "ps.1.4" || v == "ps_1_4") {
        vertex_ = false;
    } else {
        // Other versions of Direct3D 9's shader models are well formed but
        // beyond what the layer translates.
        static const char* const kOtherVersions[] = {"vs_1_0",  "vs_2_0",  "vs_2_x", "vs_2_sw", "vs_3_0",
                                                     "vs_3_sw", "ps_1_1",  "ps_1_2", "ps_1_3",  "ps_2_0",
                                                     "ps_2_x",  "ps_2_sw", "ps_3_0", "ps_3_sw"};
        std::string underscored = v;
        for (char& ch : underscored)
            if (ch == '.') ch = '_';
        for (const char* other : kOtherVersions) {
            if (underscored == other) {
                // The kind is recorded although translation fails, so the caller can still tell a
                // vertex shader from a pixel shader.
                out_->kind = underscored[0] == 'v' ? ShaderKind::Vertex : ShaderKind::Pixel;
                return FailBeyond("shader version '" + line + "' is not run by this device");
            }
        }
        return Fail("unsupported shader version '" + line + "'");
    }
    versionSeen_ = true;
    return true;
}

// Reads one register name at *pos and moves *pos past it only on success. It checks spelling, not
// range: the limits depend on the shader kind and on reading or writing, so the callers test them.
bool Translator::ParseRegister(const std::string& t, size_t* pos, Register* reg) {
    size_t p = *pos;
    if (p >= t.size()) return Fail("missing register");
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(t[p])));
    if (first == 'o') {
        static const char* const kOutputs[] = {"opos", "od0", "od1", "ot0", "ot1",  "ot2", "ot3",
                                               "ot4",  "ot5", "ot6", "ot7", "ofog", "opts"};
        const std::string rest = Lower(t.substr(p));
        for (const char* name : kOutputs) {
            const size_t n = std::strlen(name);
            // The character after the name must not be a letter or digit. Otherwise "oT10" would
            // be taken as oT1 with a stray 0 behind it.
            if (rest.compare(0, n, name) == 0 &&
                (rest.size() == n || !std::isalnum(static_cast<unsigned char>(rest[n])))) {
                reg->file = 'o';
                reg->output = name;
                *pos = p + n;
                return true;
            }
        }
        return Fail("unknown register '" + t.substr(p) + "'");
    }
    if (first == 'a') {
        // The address register has a single instance. A component such as ".x" is left in the text
        // for the caller to parse.
        if (p + 1 < t.size() && t[p + 1] == '0') {
            reg->file = 'a';
            reg->index = 0;
            *pos = p + 2;
            return true;
        }
        return Fail("unknown register '" + t.substr(p) + "'");
    }
    if (first != 'r' && first != 'c' && first != 'v' && first != 't')
        return Fail("unknown register '" + t.substr(p) + "'");
    reg->file = first;
    ++p;
    // Numbers inside the brackets are summed and a0.x may stand anywhere among them. c[2+a0.x+3]
    // gives index 5 with relative set, while c[7] gives the same result as c7.
    if (first == 'c' && p < t.size() && t[p] == '[') {
        // c[n+a0.x], c[a0.x+n] or c[a0.x]
        const size_t close = t.find(']', p);
        if (close == std::string::npos) return Fail("unclosed constant index");
        std::string inside = Lower(t.substr(p + 1, close - p - 1));
        int offset = 0;
        bool address = false;
        size_t q = 0;
        while (q < inside.size()) {
            if (inside[q] == '+') {
                ++q;
                continue;
            }
            if (inside.compare(q, 4, "a0.x") == 0) {
                // The register is stored as one address plus one offset, so a second a0.x could
                // not be represented.
                if (address) return Fail("bad constant index");
                address = true;
                q += 4;
                continue;
            }
            int v;
            if (!ReadIndex(inside, &q, &v)) return Fail("bad constant index '" + inside + "'");
            offset += v;
        }
        reg->index = offset;
        reg->relative = address;
        if (!address && inside.empty()) return Fail("empty constant index");
        *pos = close + 1;
        return true;
    }
    int index;
    // Catches a bare letter such as "r", and also an index above ReadIndex's limit.
    if (!ReadIndex(t, &p, &index)) return Fail("register without number '" + t + "'");
    reg->index = index;
    *pos = p;
    return true;
}

// Expects *pos on the '.' and stops at the first character that is not a letter, so in "r0.r_x2"
// the "_x2" is left for ParseSource. With mask false the result always has four letters: ".x"
// becomes "xxxx" and ".xyw" becomes "xyww".
bool Translator::ParseSwizzle(const std::string& t, size_t* pos, std::string* swizzle, bool mask) {
    size_t p = *pos + 1;  // after the '.'
    std::string letters;
    while (p < t.size() && std::isalpha(static_cast<unsigned char>(t[p]))) {
        char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(t[p])));
        switch (ch) {
        // Colour letters are rewritten to position letters, so the rest of the translator compares
        // against x, y, z and w only.
        case 'r':
            ch = 'x';
            break;
        case 'g':
            ch = 'y';
            break;
        case 'b':
            ch = 'z';
            break;
        case 'a':
            ch = 'w';
            break;
        case 'x':
        case 'y':
        case 'z':
        case 'w':
            break;
        default:
            return Fail("bad component letter in '" + t + "'");
        }
        letters += ch;
        ++p;
    }
    if (letters.empty() || letters.size() > 4) return Fail("bad swizzle in '" + t + "'");
    if (mask) {
        // A write mask names components once each, in order.
        static const std::string kOrder = "xyzw";
        size_t last = 0;
        bool first = true;
        // Positions in "xyzw" must strictly rise. "xzw" gives 0, 2, 3 and passes; "yx" gives 1, 0
        // and "xx" gives 0, 0, and both fail.
        for (char ch : letters) {
            const size_t at = kOrder.find(ch);
            if (!first && at <= last) return Fail("bad write mask in '" + t + "'");
            last = at;
            first = false;
        }
        *swizzle = letters;
    } else {
        // A short swizzle repeats its last component.
        while (letters.size() < 4) letters += letters.back();
        *swizzle = letters;
    }
    *pos = p;
    return true;
}

// Accepts a register with an optional write mask and nothing after it, then applies the limits for
// writing: r0 to r11, outputs and a0.x in a vertex shader, r0 to r5 in a pixel shader.
bool Translator::ParseDestination(const std::string& text, Destination* dst) {
    const std::string t = StripBlanks(text);
    size_t p = 0;
    if (!ParseRegister(t, &p, &dst->reg)) return false;
    if (p < t.size() && t[p] == '.') {
        if (!ParseSwizzle(t, &p, &dst->mask, true)) return false;
    }
    if (p != t.size()) return Fail("unexpected text in destination '" + t + "'");
    const Register& r = dst->reg;
    if (vertex_) {
        if (r.file == 'r' && r.index < 12) return true;
        if (r.file == 'o') return true;
        // The mask has to be written out. A bare "a0" keeps the default "xyzw" and is refused.
        if (r.file == 'a' && dst->mask == "x") return true;
        return Fail("bad destination '" + t + "'");
    }
    if (r.file == 'r' && r.index < 6) return true;
    return Fail("bad destination '" + t + "'");
}

// Besides checking ranges, this records what the shader reads. Build and the draw code rely on
// those records, so every source operand has to pass through here.
bool Translator::CheckSourceRegister(const Register& r) {
    if (vertex_) {
        switch (r.file) {
        case 'r':
            // Fail always returns false, so the expression yields true when in range and otherwise
            // stores the message and yields false.
            return r.index < 12 || Fail("temporary register out of range");
        case 'c':
            // A relative index is known only when the shader runs, so it passes here and the
            // generated function C() does the range check.
            return r.relative || r.index < kVertexConstants || FailBeyond("constant register out of range");
        case 'v':
            if (r.index >= 15) return Fail("input register out of range");
            inputsRead_.insert(r.index);
            return true;
        default:
            return Fail("register that a vertex shader cannot read");
        }
    }
    switch (r.file) {
    case 'r':
        return r.index < 6 || Fail("temporary register out of range");
    case 'c':
        // Pixel constants cannot be indexed through a0, and RegisterText relies on this check when
        // it writes pc[n] without a guard.
        return (!r.relative && r.index < kPixelConstants) || Fail("bad pixel shader constant");
    case 'v':
        return r.index < 2 || Fail("colour register out of range");
    case 't':
        if (r.index >= 6) return Fail("texture coordinate register out of range");
        // Bit n stands for register tn, so t2 sets value 4. Build declares exactly these
        // registers, and a draw without a vertex shader uses the bits to choose its coordinate
        // arrays.
        out_->texCoords |= 1u << r.index;
        return true;
    default:
        return Fail("register that a pixel shader cannot read");
    }
}

// Reads an optional prefix, the register, then suffixes until the text ends. Only flags are
// stored, so the order in which modifiers were written does not affect the result.
bool Translator::ParseSource(const std::string& text, Source* src) {
    std::string t = StripBlanks(text);
    size_t p = 0;
    if (t.compare(0, 2, "1-") == 0) {
        if (vertex_) return Fail("the complement modifier needs a pixel shader");
        src->invert = true;
        p = 2;
    } else if (!t.empty() && t[0] == '-') {
        src->negate = true;
        p = 1;
    }
    if (!ParseRegister(t, &p, &src->reg)) return false;
    if (!CheckSourceRegister(src->reg)) return false;
    bool swizzled = false;
    // A swizzle may come before or after a modifier, but only once: a second '.' falls through to
    // the error at the end of the loop.
    while (p < t.size()) {
        if (t[p] == '.' && !swizzled) {
            if (!ParseSwizzle(t, &p, &src->swizzle, false)) return false;
            swizzled = true;
            continue;
        }
        // In a vertex shader '_' is not a modifier and ends up as unexpected text.
        if (t[p] == '_' && !vertex_) {
            size_t e = p + 1;
            while (e < t.size() && std::isalnum(static_cast<unsigned char>(t[e]))) ++e;
            const std::string mod = Lower(t.substr(p + 1, e - p - 1));
            if (mod == "bias")
                src->bias = true;
            else if (mod == "bx2")
                src->bx2 = true;
            else if (mod == "x2")
                src->x2 = true;
            else if (mod == "dz" || mod == "db")
                src->divideZ = true;
            else if (mod == "dw" || mod == "da")
                src->divideW = true;
            else
                return Fail("unknown source modifier '_" + mod + "'");
            p = e;
            continue;
        }
        return Fail("unexpected text in source '" + t + "'");
    }
    return true;
}

// The offset selects a following register, which the matrix instructions use for their rows. With
// c8 and offset 2 the text is "C(10)", and with c[a0.x+8] it is "C(a0 + 10)".
std::string Translator::RegisterText(const Register& r, int offset) {
    char buffer[64];
    switch (r.file) {
    case 'c':
        if (r.relative) {
            std::snprintf(buffer, sizeof buffer, "C(a0 + %d)", r.index + offset);
        } else if (vertex_) {
            std::snprintf(buffer, sizeof buffer, "C(%d)", r.index + offset);
        } else {
            // Written as a direct array access because the index of a pixel constant was checked
            // while parsing.
            std::snprintf(buffer, sizeof buffer, "pc[%d]", r.index + offset);
        }
        return buffer;
    case 'o':
        return r.output;
    default:
        std::snprintf(buffer, sizeof buffer, "%c%d", r.file, r.index + offset);
        return buffer;
    }
}

// The order of these steps is the order of evaluation: swizzle, bias or scaling, complement, then
// negation. "1-r0.x_bx2" becomes "(1.0 - (2.0 * (r0.xxxx - 0.5)))". Each modifier adds its own
// parentheses, so callers can append ".xyz" or join the text with operators.
std::string Translator::SourceText(const Source& s) {
    std::string e = RegisterText(s.reg);
    if (s.swizzle != "xyzw") e += "." + s.swizzle;
    if (s.bias) e = "(" + e + " - 0.5)";
    if (s.bx2) e = "(2.0 * (" + e + " - 0.5))";
    if (s.x2) e = "(2.0 * " + e + ")";
    if (s.invert) e = "(1.0 - " + e + ")";
    if (s.negate) e = "(-" + e + ")";
    return e;
}

// Emits no GLSL. The values are stored in the result, and GlProgram::Upload writes them over the
// registers of the pass.
bool Translator::Define(const std::vector<std::string>& operands) {
    if (operands.size() != 5) return Fail("def needs a register and four values");
    Register reg;
    const std::string name = StripBlanks(operands[0]);
    size_t p = 0;
    // If ParseRegister has already failed, its message is the one kept and the text here is
    // ignored.
    if (!ParseRegister(name, &p, &reg) || p != name.size() || reg.file != 'c' || reg.relative)
        return Fail("def needs a constant register");
    // Going past the vertex constants counts as a limit of the layer, while the same in a pixel
    // shader is an error in the text.
    if (reg.index >= (vertex_ ? kVertexConstants : kPixelConstants)) {
        return vertex_ ? FailBeyond("constant register out of range") : Fail("constant register out of range");
    }
    ShaderConstantDefinition d;
    d.reg = reg.index;
    for (int i = 0; i < 4; ++i) {
        std::string v = StripBlanks(operands[1 + i]);
        // strtof does not consume the 'f' suffix, so "0.5f" would fail the end check below without
        // this.
        if (!v.empty() && (v.back() == 'f' || v.back() == 'F')) v.pop_back();
        char* end = nullptr;
        d.value[i] = std::strtof(v.c_str(), &end);
        // The end pointer must reach the terminator, which rejects "1.0x". An empty text would
        // pass that test and needs its own.
        if (v.empty() || *end != '\0') return Fail("bad def value '" + operands[1 + i] + "'");
    }
    out_->defines.push_back(d);
    return true;
}

// Takes the text after "dcl_", so "texcoord3" splits into usage "texcoord" and index 3. Usages the
// layer does not supply are accepted as InputUsage::None, and such an input then reads (0, 0, 0,
// 1) at draw time.
bool Translator::Declare(const std::string& usageText, const std::vector<std::string>& operands) {
    if (!vertex_) return Fail("dcl needs a vertex shader");
    if (operands.size() != 1) return Fail("dcl needs one register");
    Register reg;
    const std::string name = StripBlanks(operands[0]);
    size_t p = 0;
    if (!ParseRegister(name, &p, &reg) || p != name.size() || reg.file != 'v' || reg.index >= 15)
        return Fail("dcl needs an input register");
    std::string usage = usageText;
    int index = 0;
    size_t digits = usage.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) --digits;
    // Without digits the index stays 0, so dcl_texcoord means the same as dcl_texcoord0.
    if (digits < usage.size()) index = std::atoi(usage.c_str() + digits);
    usage.erase(digits);
    ShaderInput input;
    input.reg = reg.index;
    if (usage == "position")
        input.usage = index == 0 ? InputUsage::Position : InputUsage::Position1;
    else if (usage == "normal")
        input.usage = index == 0 ? InputUsage::Normal : InputUsage::Normal1;
    else if (usage == "color")
        input.usage = index == 0 ? InputUsage::Color0 : InputUsage::Color1;
    else if (usage == "texcoord") {
        // The set number later indexes the layout's texture coordinate array, so it is limited
        // here.
        if (index > 7) return Fail("texture coordinate set out of range");
        input.usage = InputUsage::TexCoord;
        input.texCoordSet = index;
    } else if (usage == "blendweight")
        input.usage = InputUsage::BlendWeight;
    else if (usage == "blendindices")
        input.usage = InputUsage::BlendIndices;
    else if (usage == "psize" || usage == "tangent" || usage == "binormal" || usage == "fog" || usage == "depth" ||
             usage == "sample" || usage == "tessfactor" || usage == "positiont")
        input.usage = InputUsage::None;
    else
        return Fail("unknown declaration usage '" + usageText + "'");
    declared_ = true;
    // Declaring a register twice is not an error. Build goes through the whole list and the last
    // entry for that register wins.
    declarations_.push_back(input);
    return true;
}

// Splits an instruction into its computation and its register write. For "add r0.xyz, r0, c0"
// followed by "+mov r1.w, r0.w", the body gets both computations and then both writes. Without the
// '+', the write of the add comes before the mov is computed, so the mov sees the new r0.
void Translator::Emit(const std::string& compute, const std::string& commit, bool coissue) {
    if (coissue) {
        body_ << compute;
        body_ << pendingCommit_;
        body_ << commit;
        // Both writes of the pair are out, so nothing may remain to be written again by the next
        // instruction or by Flush.
        pendingCommit_.clear();
        return;
    }
    body_ << pendingCommit_;
    body_ << compute;
    pendingCommit_ = commit;
}

void Translator::Flush() {
    body_ << pendingCommit_;
    pendingCommit_.clear();
}

// Splits a line into mnemonic and operands and hands it to the matching handler. The line must not
// be empty, which Run ensures by skipping blank ones.
bool Translator::Instruction(const std::string& lineText) {
    std::string line = lineText;
    bool coissue = false;
    if (line[0] == '+') {
        coissue = true;
        line = Trim(line.substr(1));
    }
    size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
    const std::string mnemonic = Lower(line.substr(0, space));
    std::vector<std::string> operands;
    const std::string rest = Trim(line.substr(space));
    if (!rest.empty()) {
        std::string item;
        for (char ch : rest) {
            if (ch == ',') {
                operands.push_back(Trim(item));
                item.clear();
            } else {
                item += ch;
            }
        }
        operands.push_back(Trim(item));
        // Catches doubled and trailing commas alike, because the text after the last comma is
        // always pushed, even when empty.
        for (const std::string& o : operands)
            if (o.empty()) return Fail("empty operand");
    }
    if (coissue && vertex_) return Fail("co-issue needs a pixel shader");
    // Definitions and declarations are handled before the counter, so they do not add to
    // instructionCount. nop, phase and each half of a co-issued pair do.
    if (mnemonic == "def") return Define(operands);
    if (mnemonic.compare(0, 4, "dcl_") == 0) return Declare(mnemonic.substr(4), operands);
    ++out_->instructionCount;
    if (vertex_) return VertexInstruction(mnemonic, operands);
    // Pixel instructions carry their modifiers behind '_'.
    std::vector<std::string> parts;
    std::string part;
    // "mul_x2_sat" splits into "mul", "x2" and "sat". The first part is the operation and the
    // others are passed on as modifiers.
    for (char ch : mnemonic) {
        if (ch == '_') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.push_back(part);
    const std::string op = parts[0];
    parts.erase(parts.begin());
    return PixelInstruction(op, parts, operands, coissue);
}

// The components of a destination mask as a GLSL swizzle of the same letters.
std::string MaskCommit(const std::string& target, const std::string& mask, const std::string& value) {
    // Both sides carry the same letters, so each component goes to its own place: mask "xz" with
    // local k3 gives "r0.xz = k3.xz;".
    if (mask == "xyzw") return "    " + target + " = " + value + ";\n";
    return "    " + target + "." + mask + " = " + value + "." + mask + ";\n";
}

// Keeps the order of the mask, so the result is still a valid write mask. It may be empty, and the
// caller has to test for that.
std::string Intersect(const std::string& mask, const std::string& allowed) {
    std::string out;
    for (char ch : mask)
        if (allowed.find(ch) != std::string::npos) out += ch;
    return out;
}

// Checks the operand count against a table, parses destination and sources, builds one vec4
// expression and emits it. Every failure leaves before Emit, so no half-written instruction enters
// the body.
bool Translator::VertexInstruction(const std::string& op, const std::vector<std::string>& o) {
    struct Shape {
        const char* name;
        int sources;
    };
    static const Shape kShapes[] = {{"mov", 1},  {"add", 2}, {"sub", 2},  {"mul", 2},  {"mad", 3},  {"dp3", 2},
                                    {"dp4", 2},  {"rcp", 1}, {"rsq", 1},  {"min", 2},  {"max", 2},  {"slt", 2},
                                    {"sge", 2},  {"exp", 1}, {"expp", 1}, {"log", 1},  {"logp", 1}, {"lit", 1},
                                    {"dst", 2},  {"frc", 1}, {"m4x4", 2}, {"m4x3", 2}, {"m3x4", 2}, {"m3x3", 2},
                                    {"m3x2", 2}, {"nop", -1}};
    // Two negative values are markers: -2 means the name is not in the table, -1 means nop, which
    // has no destination either.
    int sources = -2;
    for (const Shape& s : kShapes)
        if (op == s.name) sources = s.sources;
    if (sources == -2) return Fail("unknown vertex shader instruction '" + op + "'");
    if (sources == -1) return o.empty() || Fail("nop takes no operands");
    if (static_cast<int>(o.size()) != sources + 1) return Fail("wrong operand count for '" + op + "'");
    Destination dst;
    if (!ParseDestination(o[0], &dst)) return false;
    Source s[3];
    for (int i = 0; i < sources; ++i)
        if (!ParseSource(o[1 + i], &s[i])) return false;
    // Operands the instruction lacks stay empty text, and no branch below uses them.
    std::string a = SourceText(s[0]);
    std::string b = sources > 1 ? SourceText(s[1]) : "";
    std::string c = sources > 2 ? SourceText(s[2]) : "";
    if (dst.reg.file == 'a') {
        if (op != "mov") return Fail("only mov writes the address register");
        // Rounds to the nearest integer with halves going up: 2.5 gives 3 and -0.6 gives -1. The
        // whole expression sits in the write part, which is fine because vertex instructions are
        // never co-issued.
        Emit("", "    a0 = int(floor(" + a + ".x + 0.5));\n", false);
        return true;
    }
    std::string value;
    std::string mask = dst.mask;
    // Builds a matrix product from dot products. The first argument selects whether each dot uses
    // four components or three, the second how many consecutive constants, and so result
    // components, there are. "m4x3 r0, v0, c4" gives dots of v0 with C(4), C(5) and C(6), then
    // 0.0, and writes r0.xyz.
    auto matrix = [&](int rows, int columns) -> bool {
        if (s[1].reg.file != 'c') return Fail("matrix operand must be a constant register");
        // The last constant read is index + columns - 1, so the sum may equal kVertexConstants.
        // Relative operands are left to the range check in C().
        if (!s[1].reg.relative && s[1].reg.index + columns > kVertexConstants)
            return FailBeyond("matrix operand out of range");
        std::string v = "vec4(";
        for (int j = 0; j < 4; ++j) {
            if (j > 0) v += ", ";
            if (j >= columns) {
                v += "0.0";
                continue;
            }
            std::string row = RegisterText(s[1].reg, j);
            // The row text is built from the register alone, so the operand's negation has to be
            // applied again for each row.
            if (s[1].negate) row = "(-" + row + ")";
            if (rows == 4)
                v += "dot(" + a + ", " + row + ")";
            else
                v += "dot(" + a + ".xyz, " + row + ".xyz)";
        }
        v += ")";
        value = v;
        // Components past the computed ones are dropped from the mask, so m4x3 into a whole
        // register keeps the old w instead of storing the 0.0 filler.
        mask = Intersect(mask, std::string("xyzw").substr(0, static_cast<size_t>(columns)));
        return true;
    };
    // Every branch yields a full vec4, with scalar results copied to all components. Scalar
    // instructions read ".w", which also suits a single-letter swizzle: r0.x is stored as
    // "r0.xxxx", whose w is x.
    if (op == "mov")
        value = a;
    else if (op == "add")
        value = a + " + " + b;
    else if (op == "sub")
        value = a + " - " + b;
    else if (op == "mul")
        value = a + " * " + b;
    else if (op == "mad")
        value = a + " * " + b + " + " + c;
    else if (op == "dp3")
        value = "vec4(dot(" + a + ".xyz, " + b + ".xyz))";
    else if (op == "dp4")
        value = "vec4(dot(" + a + ", " + b + "))";
    else if (op == "rcp")
        value = "vec4(kRcp(" + a + ".w))";
    else if (op == "rsq")
        value = "vec4(kRsq(" + a + ".w))";
    else if (op == "min")
        value = "min(" + a + ", " + b + ")";
    else if (op == "max")
        value = "max(" + a + ", " + b + ")";
    else if (op == "slt")
        value = "vec4(lessThan(" + a + ", " + b + "))";
    else if (op == "sge")
        value = "vec4(greaterThanEqual(" + a + ", " + b + "))";
    else if (op == "exp")
        value = "vec4(exp2(" + a + ".w))";
    else if (op == "expp")
        value = "kExpp(" + a + ".w)";
    else if (op == "log")
        value = "vec4(kLog(" + a + ".w))";
    else if (op == "logp")
        value = "kLogp(" + a + ".w)";
    else if (op == "lit")
        value = "kLit(" + a + ")";
    else if (op == "dst")
        value = "vec4(1.0, " + a + ".y * " + b + ".y, " + a + ".z, " + b + ".w)";
    else if (op == "frc") {
        value = "fract(" + a + ")";
        // Only x and y are written, so "frc r0" leaves z and w alone and "frc r0.zw" fails at the
        // empty mask test below.
        mask = Intersect(mask, "xy");
    } else if (op == "m4x4") {
        if (!matrix(4, 4)) return false;
    } else if (op == "m4x3") {
        if (!matrix(4, 3)) return false;
    } else if (op == "m3x4") {
        if (!matrix(3, 4)) return false;
    } else if (op == "m3x3") {
        if (!matrix(3, 3)) return false;
    } else if (op == "m3x2") {
        if (!matrix(3, 2)) return false;
    }
    // Needed because frc and the matrix forms narrow the mask. An empty one would produce a bare
    // "." in the GLSL text.
    if (mask.empty()) return Fail("write mask names no component '" + op + "' can write");
    const std::string target = RegisterText(dst.reg);
    // Build copies only the texture coordinates recorded here to gl_TexCoord.
    if (dst.reg.file == 'o') outputsWritten_.insert(dst.reg.output);
    const std::string local = "k" + std::to_string(temp_++);
    Emit("    vec4 " + local + " = " + value + ";\n", MaskCommit(target, mask, local), false);
    return true;
}

// Resolves the modifiers first, then handles texture addressing and texkill, which take none of
// the arithmetic forms, and last the arithmetic instructions that share scale and saturation. The
// coissue flag is passed unchanged to Emit.
bool Translator::PixelInstruction(const std::string& op, const std::vector<std::string>& mods,
                                  const std::vector<std::string>& o, bool coissue) {
    // Nothing is emitted for phase. Both halves of the shader share one main(), and register
    // values carry across.
    if (op == "phase") return o.empty() || Fail("phase takes no operands");
    if (op == "nop") return o.empty() || Fail("nop takes no operands");
    float scale = 1.0f;
    bool saturate = false;
    // Scales multiply together and their order does not matter: x2 followed by x4 gives 8.
    for (const std::string& m : mods) {
        if (m == "x2")
            scale *= 2.0f;
        else if (m == "x4")
            scale *= 4.0f;
        else if (m == "x8")
            scale *= 8.0f;
        else if (m == "d2")
            scale *= 0.5f;
        else if (m == "d4")
            scale *= 0.25f;
        else if (m == "d8")
            scale *= 0.125f;
        else if (m == "sat")
            saturate = true;
        else
            return Fail("unknown instruction modifier '_" + m + "'");
    }
    if (op == "texld" || op == "texcrd") {
        if (!mods.empty()) return Fail("texture instructions take no modifiers");
        if (o.size() != 2) return Fail("wrong operand count for '" + op + "'");
        Destination dst;
        if (!ParseDestination(o[0], &dst)) return false;
        Source s;
        if (!ParseSource(o[1], &s)) return false;
        // The divides are the only modifiers allowed, so the coordinate below can be built from
        // the bare register text.
        if ((s.reg.file != 't' && s.reg.file != 'r') || s.negate || s.invert || s.bias || s.bx2 || s.x2)
            return Fail("texture instructions read a plain t or r register");
        std::string coord = RegisterText(s.reg);
        if (s.swizzle != "xyzw") coord += "." + s.swizzle;  // .xyw reads (x, y, w)
        // Only x and y are divided: (2, 4, 2, 1) becomes (1, 2, 0, 1).
        if (s.divideZ) coord = "vec4(" + coord + ".xy / " + coord + ".z, 0.0, 1.0)";
        // For a ".xyw" operand the stored swizzle is "xyww", so ".w" here picks the register's w
        // as intended.
        if (s.divideW) coord = "vec4(" + coord + ".xy / " + coord + ".w, 0.0, 1.0)";
        const std::string local = "k" + std::to_string(temp_++);
        const std::string target = RegisterText(dst.reg);
        if (op == "texld") {
            if (dst.mask != "xyzw") return Fail("texld writes a whole register");
            // The destination number also selects the sampler: "texld r3, t0" samples s3, the
            // texture of stage 3. Build declares, and the draw binds, just the samplers marked
            // here.
            out_->samplers |= 1u << dst.reg.index;
            Emit("    vec4 " + local + " = texture2D(s" + std::to_string(dst.reg.index) + ", " + coord + ".xy);\n",
                 MaskCommit(target, "xyzw", local), coissue);
        } else {
            // With no mask given, texcrd writes x, y and z and leaves w as it was. The 1.0 in the
            // vec4 only reaches the register when the mask names w.
            std::string mask = dst.mask == "xyzw" ? "xyz" : dst.mask;
            Emit("    vec4 " + local + " = vec4(clamp(" + coord + ".xyz, -8.0, 8.0), 1.0);\n",
                 MaskCommit(target, mask, local), coissue);
        }
        return true;
    }
    if (op == "texkill") {
        if (o.size() != 1) return Fail("texkill needs one register");
        Source s;
        if (!ParseSource(o[0], &s)) return false;
        // One negative value among x, y and z is enough to discard; zero does not, and w is not
        // tested. There is no register to write, so the statement goes in as the computation with
        // an empty write.
        Emit("    if (any(lessThan(" + RegisterText(s.reg) + ".xyz, vec3(0.0)))) discard;\n", "", coissue);
        return true;
    }
    struct Shape {
        const char* name;
        int sources;
    };
    static const Shape kShapes[] = {{"mov", 1}, {"add", 2}, {"sub", 2}, {"mul", 2}, {"mad", 3},
                                    {"lrp", 3}, {"dp3", 2}, {"dp4", 2}, {"cnd", 3}, {"cmp", 3}};
    // Each instruction in the table has at least one source, so 0 can mark an unknown name.
    int sources = 0;
    for (const Shape& s : kShapes)
        if (op == s.name) sources = s.sources;
    if (sources == 0) return Fail("unknown pixel shader instruction '" + op + "'");
    if (static_cast<int>(o.size()) != sources + 1) return Fail("wrong operand count for '" + op + "'");
    Destination dst;
    if (!ParseDestination(o[0], &dst)) return false;
    Source s[3];
    std::string t[3];
    for (int i = 0; i < sources; ++i) {
        if (!ParseSource(o[1 + i], &s[i])) return false;
        // SourceText leaves these two flags out, so without this test the divide would vanish
        // silently.
        if (s[i].divideZ || s[i].divideW) return Fail("_dz and _dw belong to texture instructions");
        t[i] = SourceText(s[i]);
    }
    std::string value;
    // For lrp the arguments of mix run backwards, because mix takes its weight last: weights of
    // 0.25 with sources 1 and 0 give 0.25. No outer parentheses are needed here, as the scale step
    // adds them.
    if (op == "mov")
        value = t[0];
    else if (op == "add")
        value = t[0] + " + " + t[1];
    else if (op == "sub")
        value = t[0] + " - " + t[1];
    else if (op == "mul")
        value = t[0] + " * " + t[1];
    else if (op == "mad")
        value = t[0] + " * " + t[1] + " + " + t[2];
    else if (op == "lrp")
        value = "mix(" + t[2] + ", " + t[1] + ", " + t[0] + ")";
    else if (op == "dp3")
        value = "vec4(dot(" + t[0] + ".xyz, " + t[1] + ".xyz))";
    else if (op == "dp4")
        value = "vec4(dot(" + t[0] + ", " + t[1] + "))";
    else if (op == "cnd")
        value = "kCnd(" + t[0] + ", " + t[1] + ", " + t[2] + ")";
    else if (op == "cmp")
        value = "kCmp(" + t[0] + ", " + t[1] + ", " + t[2] + ")";
    // The parentheses make the scale cover a whole sum: add_x4 yields "4.0 * (r0 + r1)".
    if (scale != 1.0f) value = FloatText(scale) + " * (" + value + ")";
    // Clamping follows scaling. A sum of 0.5 under _x4_sat becomes 2.0 and is then stored as 1.0;
    // without _sat it stays 2.0.
    value = saturate ? "clamp(" + value + ", 0.0, 1.0)" : "clamp(" + value + ", -8.0, 8.0)";
    const std::string local = "k" + std::to_string(temp_++);
    Emit("    vec4 " + local + " = " + value + ";\n", MaskCommit(RegisterText(dst.reg), dst.mask, local), coissue);
    return true;
}

// Must run after the last Flush, as it copies body_ and depends on the registers, samplers and
// outputs recorded on the way. For a vertex shader it also fills out_->inputs, which GlProgram
// uses to bind attribute locations.
std::string Translator::Build() {
    std::ostringstream s;
    s << "#version 120\n";
    if (vertex_) {
        // Without declarations the registers keep their fixed meaning.
        std::vector<ShaderInput> inputs;
        // Starts from the registers that are read, so a declared but unused input gets neither an
        // attribute nor an entry.
        for (int reg : inputsRead_) {
            ShaderInput input;
            input.reg = reg;
            // A register that is read but missing from the declarations keeps the default usage of
            // ShaderInput.
            if (declared_) {
                for (const ShaderInput& d : declarations_)
                    if (d.reg == reg) input = d;
            } else {
                switch (reg) {
                case 0:
                    input.usage = InputUsage::Position;
                    break;
                case 1:
                    input.usage = InputUsage::Position1;
                    break;
                case 2:
                    input.usage = InputUsage::BlendIndices;
                    break;
                case 3:
                    input.usage = InputUsage::Normal;
                    break;
                case 4:
                    input.usage = InputUsage::Normal1;
                    break;
                case 5:
                    input.usage = InputUsage::Color0;
                    break;
                case 6:
                    input.usage = InputUsage::Color1;
                    break;
                default:
                    input.usage = InputUsage::TexCoord;
                    // v7 maps to set 0 and v14 to set 7. Higher registers were refused by
                    // CheckSourceRegister.
                    input.texCoordSet = reg - 7;
                    break;
                }
            }
            inputs.push_back(input);
        }
        out_->inputs = inputs;
        // GlProgram looks these three uniforms up by name and sends kVertexConstants vectors to
        // vc, so names and array size must agree with it.
        s << "uniform vec4 vc[" << kVertexConstants << "];\n"
          << "uniform vec4 kClip;\n"
          << "uniform vec4 kClipZ;\n";
        // The name is "v" plus the register number, the same text GlProgram passes to
        // glBindAttribLocation.
        for (int reg : inputsRead_) s << "attribute vec4 v" << reg << ";\n";
        // The helpers replace infinities at zero with the largest finite float, and C() returns
        // zero for an index outside the array. Examples: kExpp(2.5) is about (4, 0.5, 5.657, 1),
        // and kLogp(10.0) is about (3, 1.25, 3.322, 1).
        s << "const float kMax = 3.402823466e38;\n"
          << "vec4 C(int i) { return (i >= 0 && i < " << kVertexConstants << ") ? vc[i] : vec4(0.0); }\n"
          << "float kRcp(float x) { return x == 0.0 ? kMax : 1.0 / x; }\n"
          << "float kRsq(float x) { x = abs(x); return x == 0.0 ? kMax : inversesqrt(x); }\n"
          << "float kLog(float x) { x = abs(x); return x == 0.0 ? -kMax : log2(x); }\n"
          << "vec4 kExpp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
          << "vec4 kLogp(float x) {\n"
          << "    x = abs(x);\n"
          << "    if (x == 0.0) return vec4(-kMax, 1.0, -kMax, 1.0);\n"
          << "    float e = floor(log2(x));\n"
          << "    return vec4(e, x / exp2(e), log2(x), 1.0);\n"
          << "}\n"
          << "vec4 kLit(vec4 s) {\n"
          << "    float p = clamp(s.w, -128.0, 128.0);\n"
          << "    float spec = (s.x > 0.0 && s.y > 0.0) ? pow(s.y, p) : 0.0;\n"
          << "    return vec4(1.0, max(s.x, 0.0), spec, 1.0);\n"
          << "}\n"
          << "void main() {\n";
        // GLSL locals start undefined, so the registers are cleared in case the shader reads one
        // it has not written, or writes only part of it.
        for (int i = 0; i < 12; ++i) s << "    vec4 r" << i << " = vec4(0.0);\n";
        // These defaults stand when the shader leaves an output alone: white diffuse, black
        // specular and w of 1 for the position.
        s << "    int a0 = 0;\n"
          << "    vec4 opos = vec4(0.0, 0.0, 0.0, 1.0);\n"
          << "    vec4 od0 = vec4(1.0);\n"
          << "    vec4 od1 = vec4(0.0);\n"
          << "    vec4 ofog = vec4(0.0);\n"
          << "    vec4 opts = vec4(1.0);\n";
        for (int i = 0; i < 8; ++i) s << "    vec4 ot" << i << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        // The body uses the locals declared above, and the code after it reads the output
        // registers, so it has to stand between the two.
        s << body_.str();
        // Applies the values GlDevice::BeginProgramDraw computed. Offsets are multiplied by w so
        // that the perspective divide leaves them constant on screen. Without clip control kClip.w
        // is 2 and kClipZ.x is -1, so z 0.25 with w 1 becomes -0.5.
        s << "    gl_Position = vec4(opos.x + kClip.x * opos.w, kClip.z * opos.y + kClip.y * opos.w,\n"
          << "                       kClip.w * opos.z + kClipZ.x * opos.w, opos.w);\n"
          << "    gl_FrontColor = clamp(od0, 0.0, 1.0);\n"
          << "    gl_BackColor = gl_FrontColor;\n"
          << "    gl_FrontSecondaryColor = clamp(od1, 0.0, 1.0);\n"
          << "    gl_BackSecondaryColor = gl_FrontSecondaryColor;\n"
          << "    gl_FogFragCoord = ofog.x;\n";
        for (int i = 0; i < 8; ++i) {
            const std::string name = "ot" + std::to_string(i);
            // Sets the shader never wrote are not assigned, so their default locals do not reach
            // gl_TexCoord.
            if (outputsWritten_.count(name)) s << "    gl_TexCoord[" << i << "] = " << name << ";\n";
        }
        s << "}\n";
    } else {
        s << "uniform vec4 pc[" << kPixelConstants << "];\n";
        // Uses the bits texld recorded, so a sampler exists in the text only if an instruction
        // samples it.
        for (int i = 0; i < 6; ++i)
            if (out_->samplers & (1u << i)) s << "uniform sampler2D s" << i << ";\n";
        // Both choose per component, and the boundary differs: kCnd takes c at exactly 0.5, while
        // kCmp takes b at exactly 0.
        s << "vec4 kCnd(vec4 a, vec4 b, vec4 c) {\n"
          << "    return vec4(a.x > 0.5 ? b.x : c.x, a.y > 0.5 ? b.y : c.y, a.z > 0.5 ? b.z : c.z, a.w > 0.5 ? b.w : c.w);\n"
          << "}\n"
          << "vec4 kCmp(vec4 a, vec4 b, vec4 c) {\n"
          << "    return vec4(a.x >= 0.0 ? b.x : c.x, a.y >= 0.0 ? b.y : c.y, a.z >= 0.0 ? b.z : c.z, a.w >= 0.0 ? b.w : c.w);\n"
          << "}\n"
          << "void main() {\n";
        for (int i = 0; i < 6; ++i) s << "    vec4 r" << i << " = vec4(0.0);\n";
        // The built-in colours are copied to locals named v0 and v1, the names RegisterText writes
        // for the colour registers.
        s << "    vec4 v0 = clamp(gl_Color, 0.0, 1.0);\n"
          << "    vec4 v1 = clamp(gl_SecondaryColor, 0.0, 1.0);\n";
        for (int i = 0; i < 6; ++i)
            if (out_->texCoords & (1u << i)) s << "    vec4 t" << i << " = gl_TexCoord[" << i << "];\n";
        s << body_.str();
        // The final colour is whatever r0 holds at the end, so a shader that never writes r0
        // outputs zero in all four components.
        s << "    gl_FragColor = clamp(r0, 0.0, 1.0);\n"
          << "}\n";
    }
    return s.str();
}

}  // namespace

// Neither error nor beyondLayer is required, but out must point to an object. It is reset first,
// so nothing of an earlier shader remains. After false, its contents may be partial and the glsl
// text is empty.
bool TranslateShader(const std::string& text, TranslatedShader* out, std::string* error, bool* beyondLayer) {
    *out = TranslatedShader();
    if (error) error->clear();
    if (beyondLayer) *beyondLayer = false;
    Translator translator(out, error);
    const bool ok = translator.Run(text);
    // Tells a shader the layer cannot run from one that is malformed. It is looked at only after a
    // failure, so success always reports false.
    if (!ok && beyondLayer) *beyondLayer = translator.BeyondLayer();
    return ok;
}

}  // namespace kestrane::d3d9
