#pragma once

#include <cstdint>

// A normally distributed random source with its own state, so a seed always reproduces the
// same sequence whatever else draws random numbers (unlike the process-wide CrtRand source).
//
// The uniform part combines a 64-bit linear congruential generator, a 64-bit xorshift and a
// multiply-with-carry generator (the combined generator "Ran" of Numerical Recipes, 3rd
// edition); normal values come from Leva's ratio-of-uniforms method.
class NormalDeviate {
public:
    std::uint64_t m_u = 0;    // linear congruential state
    std::uint64_t m_v = 0;    // xorshift state
    std::uint64_t m_w = 0;    // multiply-with-carry state
    double m_mean = 0.0;      // added to every value
    double m_stdDev = 1.0;    // scales every value

    // Seeded with 0, mean 0, standard deviation 1.
    NormalDeviate();
    NormalDeviate(double mean, double stdDev, std::uint64_t seed);

    // Sets the three state words from the seed (callers pass 32-bit seeds).
    void Seed(std::uint64_t seed);

    // Next raw 64-bit draw; advances the state.
    std::uint64_t NextUInt64();
    // Uniform in [0, 1): the next raw draw times 2^-64.
    double NextUniform();
    // Next normal value: m_mean + m_stdDev * (a standard normal deviate).
    double Next();
};
