// The software evaluator's records and their handlers (ShaderVM.h says
// what it evaluates).
//
// Sections, in file order:
//   1. masks and components       SelectsComponents, SingleComponent,
//                                  HighestComponent, Store, Load
//   2. instruction handlers       PerComponent, Broadcast, OpMov .. OpAbs
//   3. the handler table          kHandlers, by opcode, masked and unmasked
//   4. register names             ComponentBit, ComponentIndex
//   5. storage                    ShaderVM::ShaderVM, AllocBuffers, FreeBuffers
//   6. building records           ParseRegister, RegisterAddress, BuildOperand,
//                                  AddInstruction, AddAssemblyLine
//   7. registers from outside     SetRegister, GetRegister, SetConstant, SetMatrix
//   8. running                    RelativeIndex, Fetch, MatrixSource,
//                                  DestStorage, Run
#include "ShaderVM.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TextScan.h"

namespace {

// Sizes of the five work buffers: 10,000 entries of 24, 32, 32, 16 and 16 bytes.
constexpr size_t kWorkBufferBytes[5] = {240000, 320000, 320000, 160000, 160000};

// Slot in `registers` of each register type 3 to 20 (-1: not a register).
constexpr int kRegisterSlot[21] = {-1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 7, 8, 17, 9};

constexpr float kLogOfZero = -1000000000.0f;
constexpr float kLitPowerLimit = 127.9961f;

bool SelectsComponents(int opcode) {
    return opcode == kOpMov || opcode == kOpAdd || opcode == kOpSub || opcode == kOpMul || opcode == kOpMax ||
           opcode == kOpMin;
}

// Gives -1 for an empty mask or one with several bits, so .y (2) gives 1 while .xy (3) gives -1.
int SingleComponent(int mask) {
    switch (mask) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

// For .xz, mask 5, this gives 2; an empty mask falls back to x.
int HighestComponent(int mask) {
    for (int c = 3; c >= 0; --c) {
        if (mask & (1 << c)) return c;
    }
    return 0;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Writes `value` into the destination, all four components or the masked ones.
template <bool Masked> void Store(ShaderVM& vm, const ShaderInstruction& in, const float value[4]) {
    float* dest = vm.DestStorage(in);
    if (!dest) return;
    for (int c = 0; c < 4; ++c) {
        if (!Masked || (in.destMask & (1 << c))) dest[c] = value[c];
    }
}

struct Sources {
    float a[4], b[4], c[4];
};

// Copies the operands out before anything is written, so a destination may also be a source. An
// absent src2 or src3 stays 0, and a matrix source is left out because MatrixSource resolves it. A
// third source has no relative form, hence the fixed false.
Sources Load(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s{};
    vm.Fetch(in.src1, in.relative == 1, s.a);
    if (in.src2.file != kShaderFileNone && in.src2.file != kShaderFileMatrix) vm.Fetch(in.src2, in.relative == 2, s.b);
    if (in.src3.file != kShaderFileNone) vm.Fetch(in.src3, false, s.c);
    return s;
}

template <bool Masked, typename Op> void PerComponent(ShaderVM& vm, const ShaderInstruction& in, Op op) {
    Sources s = Load(vm, in);
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = op(s.a[c], s.b[c], s.c[c]);
    Store<Masked>(vm, in, r);
}

template <bool Masked, typename Op> void Broadcast(ShaderVM& vm, const ShaderInstruction& in, Op op) {
    Sources s = Load(vm, in);
    float value = op(s);
    float r[4] = {value, value, value, value};
    Store<Masked>(vm, in, r);
}

template <bool M> void OpMov(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float, float) { return a; });
}
template <bool M> void OpAdd(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a + b; });
}
template <bool M> void OpSub(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a - b; });
}
template <bool M> void OpMul(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a * b; });
}
template <bool M> void OpMad(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float c) { return a * b + c; });
}
template <bool M> void OpSge(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a >= b ? 1.0f : 0.0f; });
}
template <bool M> void OpSlt(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a < b ? 1.0f : 0.0f; });
}
template <bool M> void OpMax(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a > b ? a : b; });
}
template <bool M> void OpMin(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<M>(vm, in, [](float a, float b, float) { return a < b ? a : b; });
}
template <bool M> void OpRcp(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<M>(vm, in, [](const Sources& s) { return 1.0f / s.a[3]; });
}
template <bool M> void OpRsq(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<M>(vm, in, [](const Sources& s) {
        // The absolute value keeps a negative input from giving NaN, and 0 gives infinity. The
        // work is done in double and narrowed to float at the end.
        return static_cast<float>(1.0 / std::sqrt(std::fabs(static_cast<double>(s.a[3]))));
    });
}
template <bool M> void OpDp3(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<M>(vm, in, [](const Sources& s) { return Dot3(s.a, s.b); });
}
template <bool M> void OpDp4(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<M>(vm, in, [](const Sources& s) { return Dot3(s.a, s.b) + s.a[3] * s.b[3]; });
}

// Multiplies a row vector by a matrix stored row by row: component j sums a[i] * m[4 * i + j].
// With the identity except m[12] = 5, the point (1,2,3,1) gives x = 1 + 5 = 6. Size 3 skips row
// and column 3, so that 5 has no effect and w comes out 0.
template <bool M, int Size> void OpMatrix(ShaderVM& vm, const ShaderInstruction& in) {
    float a[4];
    vm.Fetch(in.src1, in.relative == 1, a);
    float scratch[16];
    const float* m = vm.MatrixSource(in, scratch);
    if (!m) return;
    float r[4] = {0, 0, 0, 0};
    for (int j = 0; j < Size; ++j) {
        for (int i = 0; i < Size; ++i) r[j] += a[i] * m[4 * i + j];
    }
    Store<M>(vm, in, r);
}

template <bool M> void OpCross(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s = Load(vm, in);
    float r[4] = {s.a[1] * s.b[2] - s.a[2] * s.b[1], s.a[2] * s.b[0] - s.a[0] * s.b[2],
                  s.a[0] * s.b[1] - s.a[1] * s.b[0], 0.0f};
    Store<M>(vm, in, r);
}

template <double (*Function)(double)> void OpTrig(ShaderVM& vm, const ShaderInstruction& in) {
    float a[4];
    vm.Fetch(in.src1, in.relative == 1, a);
    // The source letters pick the angle here, since AddInstruction sets no swizzle for these
    // opcodes: no letters mean x, .y means y, and of several letters the highest counts, so .xz
    // reads z.
    float angle = in.src1Mask == 15 ? a[0] : a[HighestComponent(in.src1Mask)];
    float value = static_cast<float>(Function(static_cast<double>(angle)));
    float r[4] = {value, value, value, value};
    Store<true>(vm, in, r);
}

void OpExp2(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<true>(vm, in,
                    [](const Sources& s) { return static_cast<float>(std::exp2(static_cast<double>(s.a[3]))); });
}

void OpLog2(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<true>(vm, in, [](const Sources& s) {
        if (s.a[3] == 0.0f) return kLogOfZero;
        return static_cast<float>(std::log2(std::fabs(static_cast<double>(s.a[3]))));
    });
}

// vs.1.1 expp: x = 2^floor(w), y = the fraction of w, z = 2^w, w = 1.
void OpExpp(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s = Load(vm, in);
    double w = s.a[3];
    // Rounding down keeps the fraction from going negative for negative input: w = 2.5 gives x = 4
    // and y = 0.5, and w = -0.5 gives whole = -1, x = 0.5 and y = 0.5.
    double whole = std::floor(w);
    float r[4] = {static_cast<float>(std::exp2(whole)), static_cast<float>(w - whole), static_cast<float>(std::exp2(w)),
                  1.0f};
    Store<true>(vm, in, r);
}

// Takes away from a its part along b, leaving a vector perpendicular to b. This holds only when b
// has length 1, and the result is not normalized: a = (1,1,0) and b = (0,1,0) give d = 1 and
// (1,0,0).
void OpTgt(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s = Load(vm, in);
    float d = Dot3(s.a, s.b);
    float r[4] = {s.a[0] - s.b[0] * d, s.a[1] - s.b[1] * d, s.a[2] - s.b[2] * d, 0.0f};
    Store<true>(vm, in, r);
}

void OpFloor(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<true>(vm, in, [](float a, float, float) { return std::trunc(a); });
}

// Takes the diffuse dot product in x, the specular one in y and the exponent in w, clamped to the
// limit on both sides. Either product at 0 or below switches the specular term off, which also
// keeps pow from a zero or negative base.
void OpLit(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s = Load(vm, in);
    float power = s.a[3];
    if (power < -kLitPowerLimit) power = -kLitPowerLimit;
    if (power > kLitPowerLimit) power = kLitPowerLimit;
    float specular = 0.0f;
    if (s.a[0] > 0.0f && s.a[1] > 0.0f) {
        specular = static_cast<float>(std::pow(static_cast<double>(s.a[1]), static_cast<double>(power)));
    }
    float r[4] = {1.0f, s.a[0] > 0.0f ? s.a[0] : 0.0f, specular, 1.0f};
    Store<false>(vm, in, r);
}

// src1 is a point and src2 a plane with its normal in xyz and its offset in w; the sign tells the
// side. The point (5,2,0) on the plane (0,1,0,-2) gives 2 - 2 = 0.
void OpPlane(ShaderVM& vm, const ShaderInstruction& in) {
    Broadcast<false>(vm, in, [](const Sources& s) { return Dot3(s.b, s.a) + s.b[3]; });
}

// Builds the plane that OpPlane evaluates, from a normal in src1 and a point on the plane in src2:
// (0,1,0) and (5,2,0) give (0,1,0,-2).
void OpEquation(ShaderVM& vm, const ShaderInstruction& in) {
    Sources s = Load(vm, in);
    float r[4] = {s.a[0], s.a[1], s.a[2], -Dot3(s.a, s.b)};
    Store<false>(vm, in, r);
}

void OpAbs(ShaderVM& vm, const ShaderInstruction& in) {
    PerComponent<false>(vm, in, [](float a, float, float) { return std::fabs(a); });
}

using Handler = void (*)(ShaderVM&, const ShaderInstruction&);

struct HandlerPair {
    Handler full;
    Handler masked;
};

// Indexed by opcode, so rows must follow the numbering of the opcode constants, and a new opcode
// needs its row at the same position. Where a row names one handler twice, the handler settles the
// mask itself: those that call Store<true> respect it, and OpLit, OpPlane, OpEquation and OpAbs
// write all four components.
const HandlerPair kHandlers[kShaderOpcodeCount] = {
    {OpMov<false>, OpMov<true>},
    {OpAdd<false>, OpAdd<true>},
    {OpSub<false>, OpSub<true>},
    {OpMul<false>, OpMul<true>},
    {OpRcp<false>, OpRcp<true>},
    {OpRsq<false>, OpRsq<true>},
    {OpSge<false>, OpSge<true>},
    {OpSlt<false>, OpSlt<true>},
    {OpMatrix<false, 4>, OpMatrix<true, 4>},
    {OpMatrix<false, 3>, OpMatrix<true, 3>},
    {OpCross<false>, OpCross<true>},
    {OpMax<false>, OpMax<true>},
    {OpMin<false>, OpMin<true>},
    {OpDp3<false>, OpDp3<true>},
    {OpTrig<std::sin>, OpTrig<std::sin>},
    {OpTrig<std::cos>, OpTrig<std::cos>},
    {OpTrig<std::tan>, OpTrig<std::tan>},
    {OpTrig<std::asin>, OpTrig<std::asin>},
    {OpTrig<std::acos>, OpTrig<std::acos>},
    {OpTrig<std::atan>, OpTrig<std::atan>},
    {OpExp2, OpExp2},
    {OpLog2, OpLog2},
    {OpTgt, OpTgt},
    {OpFloor, OpFloor},
    {OpLit, OpLit},
    {OpPlane, OpPlane},
    {OpEquation, OpEquation},
    {OpAbs, OpAbs},
    {OpMad<false>, OpMad<true>},
    {OpExpp, OpExpp},
    {OpDp4<false>, OpDp4<true>},
};

int ComponentBit(char c) {
    switch (c) {
    case 'x':
    case 'X':
        return 1;
    case 'y':
    case 'Y':
        return 2;
    case 'z':
    case 'Z':
        return 4;
    case 'w':
    case 'W':
        return 8;
    default:
        return 0;
    }
}

int ComponentIndex(char c) {
    int bit = ComponentBit(c);
    return bit ? SingleComponent(bit) : -1;
}

}  // namespace

ShaderVM::ShaderVM() {
    std::memset(registers, 0, sizeof registers);
    std::memset(constants, 0, sizeof constants);
    std::memset(temporaries, 0, sizeof temporaries);
    std::memset(constantSet, 0, sizeof constantSet);
    for (auto& m : matrices) {
        // Indices 0, 5, 10 and 15 are the diagonal, so each matrix starts as the identity.
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

// Also forgets which constants were set, although their values stay in place. Constants therefore
// have to be set after this call and before an instruction that names them directly is added.
void ShaderVM::AllocBuffers() {
    for (int i = 0; i < 5; ++i) buffers[i].assign(kWorkBufferBytes[i], 0);
    std::memset(constantSet, 0, sizeof constantSet);
}

void ShaderVM::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto& buffer : buffers) std::vector<unsigned char>().swap(buffer);
    count = 0;
}

// Leaves its findings in parsedType_, parsedIndex_ and parsedMask_, where RegisterAddress and
// BuildOperand read them until the next call overwrites them. For -r2.xy these are -kRegisterTemp,
// 2 and 3. Unknown names give kRegisterNone.
int ShaderVM::ParseRegister(const char* text) {
    bool negative = text[0] == '-';
    std::string operand(negative ? text + 1 : text);
    size_t close = operand.find(']');
    // In c[4+a0.x].y the first dot belongs to the address register, so component letters are
    // looked for only after the bracket.
    std::string components = close == std::string::npos ? operand : operand.substr(close);
    size_t dot = components.find('.');
    parsedMask_ = 15;
    if (dot != std::string::npos) {
        parsedMask_ = 0;
        // The letters become a set of bits: order and repeats are lost, so .yx and .xy both give
        // 3. Letters other than x, y, z and w add nothing.
        for (size_t i = dot + 1; i < components.size(); ++i) parsedMask_ |= ComponentBit(components[i]);
    }
    if (close != std::string::npos) operand = operand.substr(0, operand.find('['));
    operand = operand.substr(0, operand.find('.'));

    int type = kRegisterNone;
    parsedIndex_ = 0;
    int index = 0;
    bool hasIndex = operand.size() > 1 && fx::ParseInt(std::string_view(operand).substr(1), &index) &&
                    operand[1] >= '0' && operand[1] <= '9';
    switch (operand.empty() ? '\0' : operand[0]) {
    case 'r':
        type = kRegisterTemp;
        parsedIndex_ = hasIndex ? index : 0;
        break;
    case 'c':
        type = kRegisterConstant;
        parsedIndex_ = (close == std::string::npos && hasIndex) ? index : 0;
        break;
    case 'o':
        if (operand == "oPos")
            type = kRegisterPos;
        else if (operand == "oD0")
            type = kRegisterD0;
        else if (operand == "oD1")
            type = kRegisterD1;
        else if (operand == "oT0")
            type = kRegisterT0;
        else if (operand == "oT1")
            type = kRegisterT1;
        else if (operand == "oT2")
            type = kRegisterT2;
        break;
    case 'v': {
        static const int kInputTypes[10] = {kRegisterV0, kRegisterV1, kRegisterV2, kRegisterV3, kRegisterV4,
                                            kRegisterV5, kRegisterV6, kRegisterV7, kRegisterV8, kRegisterV9};
        if (hasIndex && index >= 0 && index <= 9) type = kInputTypes[index];
        break;
    }
    case 'a':
        type = kRegisterAddress;
        break;
    default:
        break;
    }
    // The negative type makes RegisterAddress return null, so a negated name can be neither set
    // nor read from outside.
    parsedType_ = negative ? -type : type;
    return parsedType_;
}

float* ShaderVM::RegisterAddress() {
    int type = parsedType_;
    // This range check must come before kRegisterSlot is indexed: it stops negative types, and
    // types above kRegisterV4 get no storage here.
    if (type <= kRegisterNone || type > kRegisterV4) return nullptr;
    if (type == kRegisterTemp) {
        return parsedIndex_ >= 0 && parsedIndex_ < kTemporaries ? temporaries[parsedIndex_] : nullptr;
    }
    if (type == kRegisterConstant) {
        bool inRange = parsedIndex_ >= 0 && parsedIndex_ < kConstants;
        // A constant that was never set has no address, which is why SetRegister reaches constants
        // on its own.
        return inRange && constantSet[parsedIndex_] ? constants[parsedIndex_] : nullptr;
    }
    return registers[kRegisterSlot[type]];
}

// Checks one operand and resolves it to a file and an index, so that running needs no text. On
// false the operand may be half filled and must not be used.
bool ShaderVM::BuildOperand(const char* text, bool isDest, bool isMatrixSource, ShaderOperand* operand, int* mask,
                            bool* relative) {
    *operand = ShaderOperand{};
    *relative = false;
    // The minus becomes a flag and is stripped before parsing, so the type below is positive. A
    // destination cannot be negated.
    if (text[0] == '-') {
        if (isDest) return false;
        operand->negate = true;
        ++text;
    }
    int type = ParseRegister(text);
    *mask = parsedMask_;
    const char* open = std::strchr(text, '[');
    if (open && std::strchr(text, ']')) {
        // c[N+a0.x]: N is the offset from the address register.
        const char* plus = std::strchr(open, '+');
        int offset = 0;
        // Needs a constant source and a number before the plus sign: c[8+a0.x] gives offset 8,
        // while c[8] and c[a0.x] are refused.
        if (type != kRegisterConstant || isDest || !plus ||
            !fx::ParseInt(std::string_view(open + 1, plus - open - 1), &offset)) {
            return false;
        }
        // Only the offset can be checked now; the sum with the address register is checked at each
        // run by RelativeIndex.
        if (offset < 0 || offset >= kConstants) return false;
        *relative = true;
        operand->file = isMatrixSource ? kShaderFileMatrix : kShaderFileConstant;
        operand->index = offset;
        return true;
    }
    switch (type) {
    case kRegisterTemp:
        if (parsedIndex_ < 0 || parsedIndex_ >= kTemporaries) return false;
        operand->file = kShaderFileTemp;
        operand->index = parsedIndex_;
        return true;
    case kRegisterConstant:
        if (isDest || parsedIndex_ < 0 || parsedIndex_ >= kConstants) return false;
        operand->index = parsedIndex_;
        // A matrix operand whose first constant is not yet set refers to a slot of SetMatrix;
        // otherwise it is read as vectors.
        if (isMatrixSource && !constantSet[parsedIndex_]) {
            operand->file = kShaderFileMatrix;
        } else if (constantSet[parsedIndex_]) {
            operand->file = kShaderFileConstant;
        } else {
            return false;
        }
        return true;
    default:
        if (type <= kRegisterNone || type > kRegisterV4 || type == kRegisterUnnamed) return false;
        operand->file = kShaderFileRegister;
        operand->index = kRegisterSlot[type];
        return true;
    }
}

// Works on a local record and appends it at the end, so a refusal leaves the program unchanged. A
// null src2 is allowed for opcodes that take one source; the list below names those that need it.
bool ShaderVM::AddInstruction(int opcode, const char* dest, const char* src1, const char* src2) {
    if (count >= kMaxInstructions || opcode < 0 || opcode >= kShaderOpcodeCount || !dest || !src1) return false;
    ShaderInstruction in;
    in.opcode = opcode;
    bool relative = false;
    if (!BuildOperand(dest, true, false, &in.dest, &in.destMask, &relative)) return false;
    if (!BuildOperand(src1, false, false, &in.src1, &in.src1Mask, &relative)) return false;
    if (relative) in.relative = 1;
    if (src2) {
        bool matrixSource = opcode == kOpM4x4 || opcode == kOpM3x3;
        if (!BuildOperand(src2, false, matrixSource, &in.src2, &in.src2Mask, &relative)) return false;
        if (relative) {
            if (in.relative) return false;  // one address register serves one source
            in.relative = 2;
        }
    } else if (opcode == kOpAdd || opcode == kOpSub || opcode == kOpMul || opcode == kOpSge || opcode == kOpSlt ||
               opcode == kOpM4x4 || opcode == kOpM3x3 || opcode == kOpCross || opcode == kOpMax || opcode == kOpMin ||
               opcode == kOpDp3 || opcode == kOpTgt || opcode == kOpPlane || opcode == kOpEquation ||
               opcode == kOpMad || opcode == kOpDp4) {
        return false;
    }
    if (SelectsComponents(opcode)) {
        // A single letter repeats that component; any other selection reads the
        // four components as they are.
        int c1 = SingleComponent(in.src1Mask);
        // Repeats the single component: mov r0,c1.y has source mask 2, component 1 and so the
        // swizzle 1,1,1,1.
        if (c1 >= 0)
            for (int& s : in.src1.swizzle) s = c1;
        int c2 = SingleComponent(in.src2Mask);
        if (src2 && c2 >= 0 && in.src2.file != kShaderFileMatrix)
            for (int& s : in.src2.swizzle) s = c2;
    }
    in.handler = in.destMask == 15 ? kHandlers[opcode].full : kHandlers[opcode].masked;
    instructions[count++] = in;
    return true;
}

// Returns true for lines that need no record, which are blank lines, comments, vs.1.1 and
// declarations, and false for lines it cannot run. A refused line adds nothing.
bool ShaderVM::AddAssemblyLine(const char* line) {
    std::string text(line);
    size_t comment = text.find("//");
    if (comment != std::string::npos) text.resize(comment);
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return true;
    text = text.substr(start);
    size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    if (mnemonic == "vs.1.1" || fx::StartsWith(mnemonic, "dcl_")) return true;
    struct Mnemonic {
        const char* name;
        int opcode;
    };
    static const Mnemonic kMnemonics[] = {
        {"mov", kOpMov},   {"add", kOpAdd},  {"sub", kOpSub},  {"mul", kOpMul},   {"rcp", kOpRcp},
        {"rsq", kOpRsq},   {"sge", kOpSge},  {"slt", kOpSlt},  {"m4x4", kOpM4x4}, {"m3x3", kOpM3x3},
        {"max", kOpMax},   {"min", kOpMin},  {"dp3", kOpDp3},  {"dp4", kOpDp4},   {"mad", kOpMad},
        {"expp", kOpExpp}, {"exp", kOpExp2}, {"log", kOpLog2}, {"lit", kOpLit},
    };
    int opcode = -1;
    for (const Mnemonic& m : kMnemonics) {
        if (mnemonic == m.name) opcode = m.opcode;
    }
    if (opcode < 0 || space == std::string::npos || count >= kMaxInstructions) return false;

    std::vector<std::string> operands;
    int pos = 0;
    std::string rest = fx::Stripped(text.substr(space + 1)), field;
    while (fx::NextUntilChar(rest.c_str(), &pos, ',', &field)) operands.push_back(field);
    size_t needed = opcode == kOpMad ? 4
                    : (opcode == kOpMov || opcode == kOpRcp || opcode == kOpRsq || opcode == kOpExpp ||
                       opcode == kOpExp2 || opcode == kOpLog2 || opcode == kOpLit)
                        ? 2
                        : 3;
    if (operands.size() != needed) return false;

    ShaderInstruction in;
    in.opcode = opcode;
    // The position of an operand picks its slot, and it doubles as the value of in.relative: 1 for
    // src1, 2 for src2.
    ShaderOperand* slots[4] = {&in.dest, &in.src1, &in.src2, &in.src3};
    for (size_t i = 0; i < operands.size(); ++i) {
        bool relative = false;
        int mask = 15;
        bool matrixSource = i == 2 && (opcode == kOpM4x4 || opcode == kOpM3x3);
        if (!BuildOperand(operands[i].c_str(), i == 0, matrixSource, slots[i], &mask, &relative)) return false;
        if (relative) {
            // Refuses a second relative source, and a relative src3, which Load would read without
            // the address register.
            if (in.relative || i > 2) return false;
            in.relative = static_cast<unsigned char>(i);
        }
        if (i == 0) {
            in.destMask = mask;
            continue;
        }
        // Source swizzle as the assembler reads it: the letters given, the last
        // one repeated to fill four.
        size_t close = operands[i].find(']');
        size_t dot = operands[i].find('.', close == std::string::npos ? 0 : close);
        if (dot != std::string::npos) {
            std::string letters = operands[i].substr(dot + 1);
            if (letters.empty() || letters.size() > 4) return false;
            for (int c = 0; c < 4; ++c) {
                // For .xy the positions read are 0, 1, 1, 1, so the swizzle is x, y, y, y.
                int component = ComponentIndex(letters[std::min<size_t>(c, letters.size() - 1)]);
                if (component < 0) return false;
                slots[i]->swizzle[c] = component;
            }
        }
    }
    in.handler = in.destMask == 15 ? kHandlers[opcode].full : kHandlers[opcode].masked;
    instructions[count++] = in;
    return true;
}

bool ShaderVM::SetRegister(const char* name, const float value[4]) {
    int type = ParseRegister(name);
    float* storage = nullptr;
    // Constants are handled here because RegisterAddress refuses one that is not set yet. All four
    // components are written, whatever letters the name carries.
    if (type == kRegisterConstant) {
        if (parsedIndex_ < 0 || parsedIndex_ >= kConstants) return false;
        constantSet[parsedIndex_] = 1;
        storage = constants[parsedIndex_];
    } else {
        storage = RegisterAddress();
    }
    if (!storage) return false;
    std::memcpy(storage, value, 4 * sizeof(float));
    return true;
}

bool ShaderVM::GetRegister(const char* name, float value[4]) {
    ParseRegister(name);
    float* storage = RegisterAddress();
    if (!storage) return false;
    std::memcpy(value, storage, 4 * sizeof(float));
    return true;
}

// Marking the constant also changes matrix lookups: MatrixSource then reads vectors from this
// index on instead of the matrix in that slot.
bool ShaderVM::SetConstant(int index, const float value[4]) {
    if (index < 0 || index >= kConstants) return false;
    std::memcpy(constants[index], value, 4 * sizeof(float));
    constantSet[index] = 1;
    return true;
}

// The matrix is stored row by row as OpMatrix reads it, and is used only while the constant of the
// same index is not set.
bool ShaderVM::SetMatrix(int slot, const float matrix[16]) {
    if (slot < 0 || slot >= kMatrices) return false;
    std::memcpy(matrices[slot], matrix, 16 * sizeof(float));
    return true;
}

int ShaderVM::RelativeIndex(int offset, bool* ok) const {
    // vs.1.1 turns the address register's value into an integer by rounding down.
    double address = std::floor(static_cast<double>(registers[kRegisterSlot[kRegisterAddress]][0]));
    // The sum stays in double until it has passed the range test, since converting a huge value or
    // NaN to int is undefined; NaN fails both comparisons. Offset 8 with address 2.7 gives 10, and
    // with -0.5 gives 7.
    double index = offset + address;
    *ok = index >= 0 && index < kConstants;
    return *ok ? static_cast<int>(index) : 0;
}

// Without a source the result is zeros; a relative index out of range also flags the run as
// failed. The swizzle is applied first, then the sign.
void ShaderVM::Fetch(const ShaderOperand& operand, bool relative, float out[4]) {
    const float* source = nullptr;
    switch (operand.file) {
    case kShaderFileTemp:
        source = temporaries[operand.index];
        break;
    case kShaderFileRegister:
        source = registers[operand.index];
        break;
    case kShaderFileConstant: {
        bool ok = true;
        int index = relative ? RelativeIndex(operand.index, &ok) : operand.index;
        if (!ok) runFailed_ = true;
        source = ok ? constants[index] : nullptr;
        break;
    }
    default:
        break;
    }
    for (int c = 0; c < 4; ++c) {
        float value = source ? source[operand.swizzle[c]] : 0.0f;
        out[c] = operand.negate ? -value : value;
    }
}

const float* ShaderVM::MatrixSource(const ShaderInstruction& in, float scratch[16]) {
    bool ok = true;
    int index = in.relative == 2 ? RelativeIndex(in.src2.index, &ok) : in.src2.index;
    if (!ok) {
        runFailed_ = true;
        return nullptr;
    }
    if (in.src2.file == kShaderFileMatrix && !constantSet[index]) return matrices[index];
    // Four vector constants from cN on, as the hardware reads them: column j
    // of the product is the dot product with c(N+j).
    if (index + 3 >= kConstants) {
        // The test asks for four constants even for a 3x3 product, so the last usable start is
        // kConstants - 4.
        runFailed_ = true;
        return nullptr;
    }
    for (int j = 0; j < 4; ++j) {
        // Lays constant index + j out as column j, so its x to w end up in scratch[j], [4 + j], [8
        // + j] and [12 + j], which is the order OpMatrix sums.
        for (int i = 0; i < 4; ++i) scratch[4 * i + j] = constants[index + j][i];
    }
    return scratch;
}

float* ShaderVM::DestStorage(const ShaderInstruction& in) {
    switch (in.dest.file) {
    case kShaderFileTemp:
        return temporaries[in.dest.index];
    case kShaderFileRegister:
        return registers[in.dest.index];
    default:
        return nullptr;
    }
}

// Runs the records in order on whatever the registers and temporaries hold, without clearing them
// first. A failed record does not stop the run; it only makes the result false.
bool ShaderVM::Run() {
    runFailed_ = false;
    for (int i = 0; i < count; ++i) {
        // The flag is cleared per record so that the restore below reacts to this record alone;
        // the earlier state is merged back afterwards.
        bool failedBefore = runFailed_;
        runFailed_ = false;
        ShaderInstruction& in = instructions[i];
        // A relative source outside the constants makes the record write
        // nothing: a register it writes gets its value back.
        if (float* dest = DestStorage(in)) {
            float saved[4];
            std::memcpy(saved, dest, sizeof saved);
            in.handler(*this, in);
            if (runFailed_) std::memcpy(dest, saved, sizeof saved);
        } else {
            in.handler(*this, in);
        }
        runFailed_ = runFailed_ || failedBefore;
    }
    return !runFailed_;
}
