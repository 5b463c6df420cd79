// The effect texts the suites read: the compiler's golden outputs and the
// engine-style effects kept beside the suites.
#ifndef KESTRANE_TESTS_D3D9EFFECTS_EFFECTTESTFILES_H
#define KESTRANE_TESTS_D3D9EFFECTS_EFFECTTESTFILES_H

#include <string>
#include <vector>

// The whole file, or "" when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Paths of every effect text that must create: golden compiler outputs first.
std::vector<std::string> ValidEffectFiles();

#endif
