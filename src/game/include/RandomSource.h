#pragma once

#include <cstdint>

// The one generator behind every random choice of a round (shuffle, deal, the
// computer's first angle). Each pick is Next() reduced modulo a count, as the
// C library's rand would be used; a seed makes a round repeatable.
class RandomSource {
public:
    static constexpr int kMax = 0x7fffffff;

    explicit RandomSource(std::uint64_t seed = 1) { Seed(seed); }

    void Seed(std::uint64_t seed);

    // Uniform in 0..kMax.
    int Next();

private:
    // PCG32 (XSH RR): a 64-bit linear congruential state with a permuted
    // 32-bit output.
    std::uint64_t state_ = 0;
};
