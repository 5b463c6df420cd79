// Helpers shared by the effect compiler suites: fixture files and small
// descriptions compiled to their shader lines.
#pragma once

#include <string>
#include <vector>

#include "EffectDescription.h"

std::string ReadFixture(const char* name);

// Compiles the text with the engine's flags (0x10002 and all capabilities)
// unless told otherwise and returns the joined effect text.
std::string CompileToText(const std::string& description, unsigned flags = 0x13802);

// The intro's symbols: WORLD c0, VIEWPROJ c4, zero c8, one c9, half c10,
// then the built-in trigo_mod c11, trigo_cst c12, trigo_cst2 c13,
// trigo_cst3 c14 and trigo_cst4 c15. Input names serve as plain operands:
// iPos v0, iNorm v3, iDiffuse v5. The destination x is r0, so scratch
// registers start at r1.
inline constexpr char kIntroDefines[] =
    "MATRIX WORLD; MATRIX VIEWPROJ; CONST zero; CONST one=1.0,1.0,1.0,1.0; CONST half=0.5;";

// A description of the intro's vertex format and symbols with one pass whose
// [POSITION] holds `statements`, compiled; the lines of the vertex shader
// between "vs.1.1"'s input declarations and its closing "};", unindented.
std::vector<std::string> VertexLines(const std::string& defines, const std::string& statements,
                                     std::string* error = nullptr);
// The same for a [SHADER] sub-section: the lines after the pixel shader's
// header and constants, up to its closing "};".
std::vector<std::string> PixelLines(const std::string& defines, const std::string& statements);

// The lines of a joined effect text with their indentation removed.
std::vector<std::string> TrimmedLines(const std::string& text);
