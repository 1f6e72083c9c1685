// Seeded linear congruential generators: the same sequence on every platform, compiler and run.
#pragma once

#include <cstdint>

namespace vk_test {

// state = state * kMul + kAdd (mod 2^bits of U); each step gives the state's top kBits bits.
template <class U, U kMul, U kAdd, int kShift>
struct Lcg {
  static constexpr int kBits = 8 * (int)sizeof(U) - kShift;
  U state;
  explicit Lcg(U seed) : state(seed) {}
  U next() {
    state = state * kMul + kAdd;
    return state >> kShift;
  }
  // next() / 2^kBits, in [0, 1); exact in double, and in float when kBits <= 24.
  double uniform() { return (double)next() / (double)(U(1) << kBits); }
  float uniformFloat() { return (float)next() / (float)(U(1) << kBits); }
};

// 32-bit state (multiplier 1664525, increment 1013904223), 24-bit draws.
using Lcg32 = Lcg<std::uint32_t, 1664525u, 1013904223u, 8>;
// 64-bit state (multiplier 6364136223846793005, increment 1442695040888963407), 53-bit draws.
using Lcg64 = Lcg<std::uint64_t, 6364136223846793005ull, 1442695040888963407ull, 11>;

}  // namespace vk_test
