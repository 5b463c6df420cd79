// The shipped program carries none of the test controls: each subsystem's
// controls, declared in its testing/ face, are compiled into the test-only
// libraries tests and benchmarks link. The names come from the faces
// themselves, so a control added there is looked for too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The names a testing/ face declares at its top level: functions, and
// pointers to functions ("int (*Name)(...)", "int (*&Name)(...)"), by what
// stands at the line's first parenthesis.
std::set<std::string> DeclaredNames(const std::filesystem::path& header) {
    std::ifstream in(header);
    std::set<std::string> names;
    const std::regex pointer(R"(^\(\*&?\s*([A-Za-z_]\w*)\s*\))");
    const std::regex function(R"(([A-Za-z_]\w*)\s*$)");
    std::string line;
    while (std::getline(in, line)) {
        // Members, continuations, comments and the preprocessor's lines start
        // otherwise.
        if (line.empty() || !(std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_')) continue;
        const std::size_t parenthesis = line.find('(');
        if (parenthesis == std::string::npos) continue;
        const std::string before = line.substr(0, parenthesis);
        const std::string from = line.substr(parenthesis);
        std::smatch match;
        if (std::regex_search(from, match, pointer) || std::regex_search(before, match, function))
            names.insert(match[1]);
    }
    return names;
}

// Every testing/ face under src/, with the names it declares.
std::map<std::string, std::set<std::string>> TestControls() {
    std::map<std::string, std::set<std::string>> controls;
    const std::filesystem::path src = std::filesystem::path(KESTRANE_SOURCE_DIR) / "src";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file() && path.extension() == ".h" && path.parent_path().filename() == "testing")
            controls[path.lexically_relative(KESTRANE_SOURCE_DIR).string()] = DeclaredNames(path);
    }
    return controls;
}

// The names of the symbols the program defines, demangled, without their
// parameter lists.
std::set<std::string> DefinedSymbols(const char* program) {
    std::set<std::string> symbols;
    const std::string command = std::string("nm -C --defined-only '") + program + "'";
    FILE* nm = popen(command.c_str(), "r");
    if (!nm) return symbols;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, nm)) {
        // "<address> <kind> <name>"
        std::istringstream line(buffer);
        std::string address, kind, name;
        if (!(line >> address >> kind) || !std::getline(line >> std::ws, name)) continue;
        symbols.insert(name.substr(0, name.find('(')));
    }
    if (pclose(nm) != 0) symbols.clear();
    return symbols;
}

TEST(ShippedProgram, CarriesNoTestControlOfAnyTestingFace) {
    const std::map<std::string, std::set<std::string>> controls = TestControls();
    ASSERT_FALSE(controls.empty()) << "no testing/ face under " << KESTRANE_SOURCE_DIR << "/src";
    const std::set<std::string> symbols = DefinedSymbols(KESTRANE_PROGRAM);
    ASSERT_TRUE(symbols.count("main")) << "nm read no symbols from " << KESTRANE_PROGRAM;
    for (const auto& [face, names] : controls) {
        EXPECT_FALSE(names.empty()) << face << ": no declaration read";
        for (const std::string& name : names)
            EXPECT_EQ(symbols.count(name), 0u) << KESTRANE_PROGRAM << " carries " << name << ", declared in " << face;
    }
}

}  // namespace
