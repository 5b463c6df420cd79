/*
 * Produces repeatable pseudo-random integers with the PCG32 generator; equal seeds give equal
 * sequences.
 */
#include "RandomSource.h"

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
}

void RandomSource::Seed(std::uint64_t seed) {
    state_ = 0;
    Next();
    state_ += seed;
    Next();
}

int RandomSource::Next() {
    std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    std::uint32_t rotation = static_cast<std::uint32_t>(old >> 59u);
    // The mask turns a left shift of 32, which would be undefined, into 0 when rotation is 0.
    std::uint32_t out = (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
    // Dropping the lowest bit keeps the result non-negative as an int.
    return static_cast<int>(out >> 1);
}
