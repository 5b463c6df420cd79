/*
 * Turns effect descriptions into lists of lines that tests can compare exactly. Text is compiled
 * by an EffectDescription, stripped of indentation, and cut down to the instructions of one shader
 * by skipping its version line and declarations. Callers of the two shader helpers pass only
 * declarations and statements; the sections around them are added here.
 */
#include "FixtureText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

// A file that cannot be opened gives an empty string, with no error of its own.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result of Compile is ignored and a null text becomes an empty string, so a failed compile
// has to be noticed from the returned text.
std::string CompileToText(const std::string& description, unsigned flags) {
    EffectDescription effect;
    effect.Reset();
    effect.Compile(description.c_str(), flags);
    char* text = effect.GetEffectText();
    std::string out = text ? text : "";
    std::free(text);
    effect.Free();
    return out;
}

// Only leading spaces go. Blank lines stay as empty strings, which PixelLines counts on when it
// skips them.
std::vector<std::string> TrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return lines;
}

namespace {

std::vector<std::string> Between(const std::vector<std::string>& lines, size_t from, const std::string& end) {
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size() && lines[i] != end; ++i) out.push_back(lines[i]);
    return out;
}

}  // namespace

std::vector<std::string> VertexLines(const std::string& defines, const std::string& statements, std::string* error) {
    std::string description = "[VERTEXFORMAT] XYZ NORMAL TEX0\n[DEFINES]\n" + defines +
                              "\n[TECHNIQUE] t\n[PASS0]\n[POSITION]\n" + statements + "\n[END]\n";
    EffectDescription effect;
    effect.Reset();
    effect.Compile(description.c_str(), 0x13802);
    if (error) *error = effect.ErrorText();
    char* text = effect.GetEffectText();
    std::vector<std::string> lines = TrimmedLines(text);
    std::free(text);
    size_t start = 0;
    while (start < lines.size() && lines[start] != "vs.1.1") ++start;
    // Without a "vs.1.1" line this moves start past the end; Between checks its bound first and
    // returns an empty list.
    ++start;
    while (start < lines.size() && lines[start].rfind("dcl_", 0) == 0) ++start;
    return Between(lines, start, "};");
}

std::vector<std::string> PixelLines(const std::string& defines, const std::string& statements) {
    std::string description =
        "[DEFINES]\n" + defines + "\n[TECHNIQUE] t\n[PASS0]\n[SHADER]\n" + statements + "\n[END]\n";
    std::vector<std::string> lines = TrimmedLines(CompileToText(description));
    size_t start = 0;
    while (start < lines.size() && lines[start] != "ps.1.4") ++start;
    start += 2;  // "ps.1.4" and the empty line after it
    while (start < lines.size() && lines[start].rfind("def ", 0) == 0) ++start;
    if (start < lines.size() && lines[start].empty()) ++start;
    return Between(lines, start, "};");
}
