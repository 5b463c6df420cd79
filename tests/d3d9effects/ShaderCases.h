// Shader bodies, valid and not, shared by the suite that assembles them and
// the one that links them into OpenGL programs.
#ifndef KESTRANE_TESTS_D3D9EFFECTS_SHADERCASES_H
#define KESTRANE_TESTS_D3D9EFFECTS_SHADERCASES_H

#include <cstddef>

struct ShaderCase {
    const char* body;  // the lines after the version line
    bool valid;
};

extern const ShaderCase kVertexShaderCases[];
extern const size_t kVertexShaderCaseCount;
extern const ShaderCase kPixelShaderCases[];
extern const size_t kPixelShaderCaseCount;

#endif
