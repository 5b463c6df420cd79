// Software evaluator of compiled vertex programs: up to 128 instruction
// records over its own register storage (inputs, outputs, temporaries,
// constants and matrix slots), and the handlers that run them.
//
// Records name their registers by file and index, never by raw address:
// every index is checked against its array when a record is appended and,
// for relative sources, when it runs.
#pragma once

#include <cstddef>
#include <vector>

enum ShaderOpcode {
    kOpMov = 0,
    kOpAdd = 1,
    kOpSub = 2,
    kOpMul = 3,
    kOpRcp = 4,
    kOpRsq = 5,
    kOpSge = 6,
    kOpSlt = 7,
    kOpM4x4 = 8,
    kOpM3x3 = 9,
    kOpCross = 10,
    kOpMax = 11,
    kOpMin = 12,
    kOpDp3 = 13,
    kOpSin = 14,
    kOpCos = 15,
    kOpTan = 16,
    kOpAsin = 17,
    kOpAcos = 18,
    kOpAtan = 19,
    kOpExp2 = 20,
    kOpLog2 = 21,
    kOpTgt = 22,
    kOpFloor = 23,
    kOpLit = 24,
    kOpPlane = 25,
    kOpEquation = 26,
    kOpAbs = 27,
    // Instructions of vs.1.1 text that the effect compiler writes and that
    // have no record of their own: they let the evaluator run compiled text.
    kOpMad = 28,
    kOpExpp = 29,
    kOpDp4 = 30,
    kShaderOpcodeCount = 31
};

// Result of ShaderVM::ParseRegister; negated for a text starting with '-'.
enum ShaderRegisterType {
    kRegisterNone = 0,
    kRegisterTemp = 1,
    kRegisterConstant = 2,
    kRegisterV0 = 3,
    kRegisterV3 = 4,
    kRegisterV5 = 5,
    kRegisterV6 = 6,
    kRegisterV7 = 7,
    kRegisterV8 = 8,
    kRegisterV9 = 9,
    kRegisterPos = 10,
    kRegisterUnnamed = 11,
    kRegisterD0 = 12,
    kRegisterD1 = 13,
    kRegisterT0 = 14,
    kRegisterT1 = 15,
    kRegisterT2 = 16,
    kRegisterV1 = 17,
    kRegisterV2 = 18,
    kRegisterAddress = 19,
    kRegisterV4 = 20
};

class ShaderVM;

enum ShaderFile { kShaderFileNone = 0, kShaderFileTemp, kShaderFileConstant, kShaderFileRegister, kShaderFileMatrix };

struct ShaderOperand {
    int file = kShaderFileNone;
    int index = 0;  // array index; for a relative source the offset N of c[N+a0.x]
    bool negate = false;
    int swizzle[4] = {0, 1, 2, 3};
};

struct ShaderInstruction {
    int opcode = kOpMov;
    void (*handler)(ShaderVM& vm, const ShaderInstruction& instruction) = nullptr;
    ShaderOperand dest;
    ShaderOperand src1;
    ShaderOperand src2;  // file kShaderFileMatrix when the source is a matrix slot
    ShaderOperand src3;  // third source of mad
    int destMask = 15;   // bit 1 x, 2 y, 4 z, 8 w
    int src1Mask = 15;
    int src2Mask = 15;
    unsigned char relative = 0;  // 0 none, 1 src1 relative to a0, 2 src2 relative
};

class ShaderVM {
public:
    static constexpr int kMaxInstructions = 128;
    static constexpr int kRegisters = 18;
    static constexpr int kMatrices = 128;
    static constexpr int kConstants = 128;
    static constexpr int kTemporaries = 12;

    ShaderVM();

    void AllocBuffers();
    void FreeBuffers();

    // Type of an operand text; leaves its index and component mask for
    // RegisterAddress and the record builder.
    int ParseRegister(const char* text);
    // Storage of the last parsed register, or null (type 0, negative types, an
    // index outside its array, and constants that name a matrix).
    float* RegisterAddress();
    int ParsedIndex() const { return parsedIndex_; }
    int ParsedMask() const { return parsedMask_; }

    // Appends one record; false (nothing appended) for the 129th record, an
    // unknown opcode, or a register that the evaluator does not hold.
    bool AddInstruction(int opcode, const char* dest, const char* src1, const char* src2);
    // Appends the record of one vs.1.1 line as the effect compiler writes it
    // ("mad r0.x,c1.x,r2.z,r0.x"); comments, "vs.1.1" and "dcl_" lines append
    // nothing and succeed.
    bool AddAssemblyLine(const char* line);

    // Register access for loading inputs and reading results.
    bool SetRegister(const char* name, const float value[4]);
    bool GetRegister(const char* name, float value[4]);
    bool SetConstant(int index, const float value[4]);
    bool SetMatrix(int slot, const float matrix[16]);

    // Runs the records in order; false when a relative source left its array
    // (the record then writes nothing).
    bool Run();

    int count = 0;
    ShaderInstruction instructions[kMaxInstructions];
    float registers[kRegisters][4];
    float matrices[kMatrices][16];
    float constants[kConstants][4];
    float temporaries[kTemporaries][4];
    unsigned char constantSet[kConstants];
    std::vector<unsigned char> buffers[5];

    // Handler support.
    void Fetch(const ShaderOperand& operand, bool relative, float out[4]);
    const float* MatrixSource(const ShaderInstruction& instruction, float scratch[16]);
    float* DestStorage(const ShaderInstruction& instruction);

private:
    bool BuildOperand(const char* text, bool isDest, bool isMatrixSource, ShaderOperand* operand, int* mask,
                      bool* relative);
    int RelativeIndex(int offset, bool* ok) const;

    int parsedType_ = 0;
    int parsedIndex_ = 0;
    int parsedMask_ = 15;
    bool runFailed_ = false;
};
