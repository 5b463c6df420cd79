// The effect description compiler: one description of the engine's effect
// language compiled into Direct3D 9 effect text (vs.1.1 vertex shaders and
// ps.1.4 pixel shaders), or into software evaluator records.
//
// Life cycle: construct, Reset, one Compile, one GetEffectText, Free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CompilerLists.h"
#include "EffectCompiler.h"
#include "RenderStates.h"
#include "ShaderVM.h"

enum EffectOutputMode { kOutputEffectText = 0, kOutputArbProgram = 1, kOutputEvaluator = 2 };

enum TechniqueNeeds { kNeedsDot3 = 1, kNeedsMultiTexture = 2, kNeedsShaders = 4 };

enum SymbolKind { kSymbolNone = 0, kSymbolMatrix = 1, kSymbolVector = 2, kSymbolDword = 3, kSymbolOther = 4 };

class EffectDescription {
public:
    // Sub-sections of a pass that hold statements, in compile order.
    enum SubSection {
        kPosition,
        kDiffuse,
        kSpecular,
        kMapping0,
        kMapping1,
        kMapping2,
        kMapping3,
        kMapping4,
        kShader,
        kSubSectionCount
    };
    // ShaderOutputMask bits of the vertex sub-sections, in SubSection order.
    static const uint32_t kSubSectionOutputBits[kShader];

    static constexpr int kMaxPasses = 4;
    static constexpr int kVertexShaderRegisters = 96;
    static constexpr int kTemporaries = 12;
    static constexpr int kPixelTemporaries = 6;  // ps.1.4 has r0 to r5

    EffectDescription();
    ~EffectDescription();
    EffectDescription(const EffectDescription&) = delete;
    EffectDescription& operator=(const EffectDescription&) = delete;

    void Reset();
    // False when a render-state line was bad or a statement could not be
    // compiled into valid shader text; every message is in ErrorLines().
    bool Compile(const char* text, uint32_t flags);
    // The output lines joined into one indented text, allocated with malloc;
    // the caller frees it.
    char* GetEffectText();
    void Free();

    // Symbol table.
    void AddSymbol(const std::string& name, int kind);
    int SetSymbolText(const std::string& name, const std::string& text);
    const std::string* FindSymbol(const std::string& name);
    const std::string* FindPixelConstant(const std::string& name);
    void EmitInstruction(LineList* list, const std::string& line);
    bool IsOutputRegister(const std::string& operand) const;

    // Render states (RenderStates.cpp).
    bool ParseRenderStates(const char* text, int* position);
    void WriteRenderStates(int technique, int pass);

    // Capture, conditionals and macros (StatementCapture.cpp).
    std::string CaptureStatements(const char* text, int* position);
    std::string CaptureLines(const char* text, int* position);
    std::string CompileIf(const std::string& statements);
    void RecordBranchAssignment(const std::string& statement, BranchList* list, bool thenBranch);
    void ParseMacros(const std::string& text);

    // Operands (OperandResolution.cpp).
    void MapRegisterNames(uint32_t modeFlags);
    std::string CompileOperand(const std::string& operand);
    const char* FindInputName(const std::string& name) const;
    const char* FindOutputName(const std::string& name) const;
    int AllocTemp();
    // Temporaries of the program being compiled (twelve in a vertex shader,
    // six in a pixel shader); the last one holds the selection masks of
    // conditionals ("ifelse").
    int TemporaryLimit() const;
    int SelectionRegister() const;

    // Statements and expressions.
    void CompileAssignments(const char* text, LineList* list);
    void CompileStatement(const std::string& statement, LineList* list, int last);
    std::string ExpandMacro(const MacroRecord& macro, const std::string& arguments, LineList* list);
    std::string CompileExpression(const std::string& expression, const std::string& destination, LineList* list);

    // Output writers (CompileDriver.cpp).
    void WriteVertexShader(int pass, uint32_t inputFlags, uint32_t outputMask);
    void WritePixelShader(uint32_t modeFlags);

    // Read-only views for callers and tests.
    int Mode() const { return mode_; }
    const LineList& Lines() const { return lines_; }
    // The messages of the last compile, one per refused line, in the order
    // met; ErrorText() joins them with line feeds.
    const std::vector<std::string>& ErrorLines() const { return errorLines_; }
    const std::string& ErrorText() const { return errorText_; }
    int ChosenTechnique() const { return chosenTechnique_; }
    bool UsesPixelShader() const { return usesPixelShader_; }
    int RegisterCount() const { return nextRegister_; }
    const std::vector<std::string>& TextureNames() const { return textureNames_; }
    const MacroList& Macros() const { return macros_; }
    const RenderStateRecord& PassRenderStates(int technique, int pass) const;
    // The evaluator built for a pass in the evaluator output mode, or null.
    ShaderVM* PassEvaluator(int pass) const;
    uint32_t PassOutputMask(int pass) const;

private:
    struct ConstantRegister {
        bool named = false;
        std::string name;
        int kind = kSymbolNone;
        bool hasText = false;
        std::string text;
        float values[4] = {0, 0, 0, 0};
    };
    struct NamePair {
        const char* name;
        const char* reg;
    };
    struct PixelConstant {
        std::string name;
        bool hasText = false;
        std::string text;
        float values[4] = {0, 0, 0, 0};
    };
    using SectionText = std::shared_ptr<const std::string>;
    struct Technique {
        uint32_t needs = 0;
        int passCount = 0;
        SectionText sections[kMaxPasses][kSubSectionCount];
    };

    ConstantRegister& RegisterAt(int index);
    void AddError(const std::string& line);
    void ReadDefines(const char* text, int* pos);
    void DeclareConstant(const std::string& declaration, bool pixel);
    std::string ConstantValueText(const float values[4], bool pixel) const;
    void WriteDeclarations();
    void CompilePass(Technique& technique, int pass, uint32_t inputFlags);

    // Statement compiler helpers.
    std::string CompileStatementBody(const std::string& statement, LineList* list);
    void Fail(const char* reason);
    void CheckTemporary(int temp);
    std::string ScratchName(int temp, bool scalarMask) const;
    std::string PrepareOperand(const std::string& operand, LineList* list);
    bool IsWriteOnly(const std::string& registerText) const;
    std::string ReadableDestination(const std::string& destination);
    void Emit(LineList* list, int opcode, const std::string& line, const std::string& dest, const std::string& src1,
              const std::string& src2 = std::string());
    void AddRecord(int opcode, const std::string& dest, const std::string& src1, const std::string& src2);
    std::string CompileSum(const std::string& text, size_t split, const std::string& destination, LineList* list);
    bool CompileProduct(const std::string& text, const std::string& destination, LineList* list, std::string* result);
    bool CompileFunction(const std::string& text, const std::string& destination, LineList* list, std::string* result);
    std::string CompileVertexFunction(const std::string& name, const std::string& text, const std::string& destination,
                                      LineList* list);
    std::string CompileTrigFunction(const std::string& name, const std::string& text, const std::string& destination,
                                    LineList* list);
    std::string CompilePixelFunction(const std::string& name, const std::string& text, const std::string& destination,
                                     LineList* list);
    std::string CompileFloor(const std::string& argument, const std::string& destination, LineList* list);
    std::string ResolveOperand(const std::string& operand, bool matrixOperand);

    int mode_ = kOutputEffectText;
    int foundIndex_ = 0;
    int namedTemps_ = 0;
    int nextTemp_ = 0;
    int maxTemps_ = 0;
    LineList lines_;
    std::vector<std::unique_ptr<ShaderVM>> vms_;
    ShaderVM* currentVm_ = nullptr;
    uint32_t vmOutputMasks_[kMaxPasses] = {0, 0, 0, 0};
    bool inMacro_ = false;
    std::vector<PixelConstant> pixelConstants_;
    std::vector<ConstantRegister> registers_;
    int nextRegister_ = 0;
    std::vector<std::string> textureNames_;
    std::vector<NamePair> inputNames_;
    std::vector<NamePair> outputNames_;
    OperandCache operandCache_;
    OperandCache macroOperandCache_;
    std::vector<std::vector<RenderStateRecord>> renderStates_;
    RenderStateRecord workingRecord_;
    LineList* currentLines_ = nullptr;
    int chosenTechnique_ = -1;
    std::vector<std::string> errorLines_;
    std::string errorText_;
    MacroList macros_;
    int pixelState_ = 0;
    bool inPixelShader_ = false;
    int macroTempBase_ = 0;
    bool usesPixelShader_ = false;
    bool destinationIsOutput_ = false;

    // Per-compile state.
    uint32_t compileFlags_ = 0;
    std::vector<Technique> techniques_;
    // Per-statement state: the reason the statement is refused (empty while
    // it compiles soundly), and whether relative operands must leave a0.x.
    std::string statementFailure_;
    bool copyRelativeOperands_ = false;
    bool statementErrors_ = false;
    // Nesting of expressions and macro expansions in the statement being
    // compiled; bounded so that no text can exhaust the stack.
    int expressionDepth_ = 0;
    // Macro expansions: nesting, and expansions of the statement being
    // compiled; both bounded so that no text makes the compile run away.
    int macroDepth_ = 0;
    int statementExpansions_ = 0;
    // The program being compiled uses the selection register; the highest
    // temporary (plus one) that the statement being compiled has drawn; and
    // whether the statement reads selection masks that a macro must keep.
    bool selectionUsed_ = false;
    int statementTempHigh_ = 0;
    bool selectionLive_ = false;
};
