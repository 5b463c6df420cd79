// Time to compile the intro's two effect descriptions, as they are and
// scaled to 10 and 100 times their size (every statement and render-state
// line repeated), from Reset to the joined effect text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "EffectCompiler.h"

namespace {

std::string ReadDescription(const char* name) {
    std::ifstream in(std::string(KESTRANE_TEST_DATA_DIR) + "/fxcompiler/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Repeats each statement and render-state line `times` times; declarations
// stay single so that the symbol table keeps its size.
std::string Scaled(const std::string& text, int times) {
    std::stringstream in(text);
    std::string line, out;
    bool inStates = false;
    while (std::getline(in, line)) {
        std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (!trimmed.empty() && trimmed[0] == '[') inStates = trimmed == "[RENDER_STATE]";
        bool statement = trimmed.find('=') != std::string::npos && trimmed.rfind("CONST", 0) != 0;
        bool repeated = statement || (inStates && !trimmed.empty() && trimmed[0] != '[');
        for (int i = 0; i < (repeated ? times : 1); ++i) out += line + "\n";
    }
    return out;
}

void CompileDescription(benchmark::State& state, const char* file) {
    std::string text = Scaled(ReadDescription(file), static_cast<int>(state.range(0)));
    size_t outputBytes = 0;
    for (auto _ : state) {
        EffectDescription* effect = CreateEffectDescription();
        ResetEffectDescription(effect);
        CompileEffectDescription(effect, text.c_str(), 0x10002 | 0x800 | 0x1000 | 0x2000);
        char* effectText = GetEffectDescriptionText(effect);
        outputBytes = std::strlen(effectText);
        benchmark::DoNotOptimize(effectText);
        std::free(effectText);
        FreeEffectDescription(effect);
        DestroyEffectDescription(effect);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
}

void IntroEnvEffect(benchmark::State& state) { CompileDescription(state, "intro_env.fxd"); }
void IntroRayEffect(benchmark::State& state) { CompileDescription(state, "intro_ray.fxd"); }

}  // namespace

BENCHMARK(IntroEnvEffect)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(IntroRayEffect)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
