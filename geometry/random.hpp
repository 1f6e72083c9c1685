// Process-wide random numbers: the Mersenne Twister draws and the C library rand() draws.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vornask {

// Nothing here seeds from the clock or the system: every run draws the same sequence. The real
// draws are written out from their formulas, so the numbers do not depend on the standard library's
// distribution code. rand() is the C library's and is never seeded here. No std::random_device is
// constructed: no draw would come from it.

extern std::mt19937 mtRNG;                            // default seed 5489
extern std::uniform_int_distribution<int> ixdist;     // range set by each randIntCustom call
extern std::uniform_real_distribution<double> fxdist;  // [0, 1), set by each randf0and1 call

// Double in [0, 1) from two 32-bit draws: (r1 + r2 * 2^32) * 2^-64, the largest double below 1
// when that rounds up to 1.
double randf0and1();
// Uniform int in [a, b] by downscaling rejection. Bounds given as b < a are taken as the range
// [b, a] (the result lies between the two bounds either way). The full int range takes one draw.
int randIntCustom(int a, int b);
// a + float(rand()) * (b - a) * 2^-31 in float.
float randomAB(float a, float b);
// a + rand() * (b - a) / 2147483647 in double, rounded to float.
float RandomDoubleX(double a, double b);
// A point on the sphere of radius c from two rand() draws scaled to [a, b) (not uniform over the
// sphere: the first number serves as the polar angle).
std::vector<float> Generate_random_point(float a, float b, float c);

namespace detail {

// The mapping randf0and1 applies to its two draws r1 (first) and r2.
double canonicalFromDraws(uint32_t r1, uint32_t r2);

}  // namespace detail

}  // namespace vornask
