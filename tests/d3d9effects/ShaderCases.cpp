/*
 * Holds sample shader bodies as two constant tables, one of vertex and one of pixel shaders, each
 * entry paired with whether an assembler should accept it. Accepted entries pack several
 * instructions into one body, while every rejected entry is a single line, so a wrong verdict
 * points at one construct. The version line is left out, so a user of the tables must put it in
 * front. The header has to be included here: its extern declarations give these const objects
 * external linkage, which namespace-scope constants otherwise lack.
 */
#include "ShaderCases.h"

#include <iterator>

// Shader bodies, each after its version line; the valid ones are forms the
// compiler and the engine's effects write.
const ShaderCase kVertexShaderCases[] = {
    {"m4x4 oPos, v0, c0\nm3x3 r1, v3, c4\nmov r1.w, c12.x\nm4x3 r2, v0, c0\nm3x4 r3, v3, c0\nm3x2 r4, v3, c0", true},
    {"mov a0.x, v2.x\nmov r0, c[a0.x+4]\nmul r1, c[8+a0.x].xyzw, -r0.wzyx\nadd r2, c[a0.x], r1", true},
    {"rcp r0, v0.w\nrsq r1, r0.x\nexp r2, r1.y\nexpp r2.y, r1.x\nlog r3, v0.z\nlogp r3, v0.w", true},
    {"lit r0, v0\ndst r1, r0, v0\nfrc r2.xy, v0\nsge r3, v0, c1\nslt r4, v0, c1\nmin r5, v0, c0\nmax r6, v0, c0", true},
    {"mad oT0.xy, -v7.xy, c13.x, c13.x\nmov oD0, v5\nmov oD1, v6\nmov oFog, v0.x\nsub oT7, v0, v1\nnop", true},
    {"dcl_position0 v0\ndcl_position1 v1\ndcl_normal v3\ndcl_normal1 v4\ndcl_texcoord v7\nmov oPos, v0", true},
    {"def c90, 1.0, 0.5f, -2, 3e-1\nmov oPos, c90 ; comment\n// more\nmov oT0, v7", true},
    {"frob r0, v0", false},
    {"mov r12, v0", false},
    {"mov r0, v0.xq", false},
    {"mov r0.yx, v0", false},
    {"mov r0, c96", false},
    {"mov r0, oPos", false},
    {"mov r0, t0", false},
    {"mov v0, r0", false},
    {"mov c0, r0", false},
    {"add r0, v0", false},
    {"add r0, v0, v1, v2", false},
    {"mov r0, v15", false},
    {"mov r0, r", false},
    {"mov r0, c[a0.y+1]", false},
    {"mov r0, c[a0.x+1", false},
    {"mul a0.x, v0, v0", false},
    {"mov a0.y, v0", false},
    {"mov r0, 1-v0", false},
    {"mov_sat r0, v0", false},
    {"+mov r0, v0", false},
    {"def c0, 1, 2, 3", false},
    {"def r0, 1, 2, 3, 4", false},
    {"dcl_frobnicate v0", false},
    {"m4x4 r0, v0, r1", false},
    {"m4x4 r0, v0, c94", false},
    {"frc r0.zw, v0", false},
    {"mov r0, ,v0", false},
};

// Register limits are probed one past the end: ps.1.4 has r0 to r5, t0 to t5, c0 to c7 and v0 to
// v1, so r6, t6, c8 and v2 must fail.
const ShaderCase kPixelShaderCases[] = {
    {"def  c0, 1.0000,0.5000,0.0000,1.0000\ntexld r0, t0\ntexld r1, t1\nmul r0, r0, r1", true},
    {"texcrd r1.rgb, t0\ntexcrd r2.xy, t1_dw\nphase\ntexld r0, r1\nmov r0, r0", true},
    {"texld r0, t0\ndp3_x2 r1, r0_bias, -r0_bias\nlrp_sat r0, r1, c0, 1 - r0\nmul_sat r0, r0, v0", true},
    {"texld r2, t2_dz\nmul_x4 r0, r2.a, c1\nmul_x2_sat r0.rgb, r0, v1\n+add_d2 r0.a, r0.b, c2.r", true},
    {"cnd r0, c0, c1, c2\ncmp r1, -c0, c1, c2\ndp4 r2, r0_bx2, r1_x2\nmad_d8 r0, r2, c0, r1\ntexkill t3", true},
    {"texld r6, t0", false},
    {"texld r0, t6", false},
    {"texld r0.rgb, t0", false},
    {"texld r0, c0", false},
    {"texld r0, -t0", false},
    {"texld_x2 r0, t0", false},
    {"mul r0, c8, r0", false},
    {"mul_x3 r0, r0, r0", false},
    {"mov r0, r0_foo", false},
    {"mov r0, v2", false},
    {"mov r0, c[a0.x]", false},
    {"mov oC0, r0", false},
    {"add r0, r1_dz, r2", false},
    {"sge r0, r1, r2", false},
};

// Counted here because the header declares the arrays without a bound, and std::size needs the
// complete array type.
const size_t kVertexShaderCaseCount = std::size(kVertexShaderCases);
const size_t kPixelShaderCaseCount = std::size(kPixelShaderCases);
