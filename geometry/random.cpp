// Process-wide random numbers, with the draws written out so every standard library agrees.
#include "random.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "constants.hpp"

namespace vornask {

// The one engine behind randf0and1 and randIntCustom. Each call advances it, so the order of calls
// across the whole program decides every later value.
std::mt19937 mtRNG;  // default-constructed: seed 5489
std::uniform_int_distribution<int> ixdist(0, 2147483647);
std::uniform_real_distribution<double> fxdist(0.0, 1.0);

namespace detail {

double canonicalFromDraws(uint32_t r1, uint32_t r2) {
  // r2 is the high 32 bits and r1 the low. For example, r1 = 0 and r2 = 2^31 give 2^63 * 2^-64 =
  // 0.5.
  double x = (static_cast<double>(r1) + static_cast<double>(r2) * 4294967296.0) * 5.421010862427522e-20;  // 2^-64
  if (x >= 1.0) x = std::nextafter(1.0, 0.0);  // 2^64 - 1 rounds up to 2^64
  // This keeps the a + (b - a) x form of a draw over [0, 1). Here it leaves x unchanged.
  return (1.0 - 0.0) * x + 0.0;
}

}  // namespace detail

double randf0and1() {
  fxdist.param(std::uniform_real_distribution<double>::param_type(0.0, 1.0));
  // r1 must be drawn before r2. Swapping the two draws would change every result.
  const uint32_t r1 = static_cast<uint32_t>(mtRNG());
  const uint32_t r2 = static_cast<uint32_t>(mtRNG());
  return detail::canonicalFromDraws(r1, r2);
}

int randIntCustom(int a, int b) {
  if (b < a) {
    const int t = a;
    a = b;
    b = t;
  }
  ixdist.param(std::uniform_int_distribution<int>::param_type(a, b));
  // The range is computed in 64 bits, so b - a cannot overflow int. For a = INT_MIN and b =
  // INT_MAX it is 2^32 - 1.
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
  if (range == 0xffffffffULL) {
    // The whole 32-bit range: every draw maps to one value, no scaling.
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(mtRNG()));
  }
  const uint64_t n = range + 1;
  // For a = 1 and b = 6: n = 6, scaling = 715827882 and past = 4294967292. Draws from 4294967292
  // up are redrawn, and r / scaling then lies in 0..5, giving 1..6.
  const uint64_t scaling = 4294967295ULL / n;
  const uint64_t past = n * scaling;
  uint64_t r;
  do {
    r = mtRNG();
  } while (r >= past);
  return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(r / scaling));
}

float randomAB(float a, float b) {
  // This shares the C library's rand() state with RandomDoubleX and Generate_random_point, so
  // their draws interleave.
  const int r = std::rand();
  return a + static_cast<float>(r) * (b - a) * 4.656613e-10f;
}

float RandomDoubleX(double a, double b) {
  const int r = std::rand();
  return static_cast<float>(a + r * (b - a) / 2147483647.0);
}

std::vector<float> Generate_random_point(float a, float b, float c) {
  const int r1 = std::rand();
  const int r2 = std::rand();
  const double scale = 4.656612873077393e-10;  // 2^-31
  const float u1 = static_cast<float>(static_cast<double>(static_cast<float>(r1) * (b - a)) * scale + a);
  const float u2 = static_cast<float>(static_cast<double>(static_cast<float>(r2) * (b - a)) * scale + a);
  const float ph = static_cast<float>(u1 * (2.0 * kPiEightDigits));
  const float sinPhi = std::sin(ph), cosPhi = std::cos(ph);
  // 2 u2 - 1 stays within [-1, 1], where acos is defined, only while u2 lies in [0, 1].
  const float th = static_cast<float>(std::acos(2.0 * u2 - 1.0));
  const float sinTh = std::sin(th), cosTh = std::cos(th);
  // The length is c, since sinTh^2 + cosTh^2 = 1 and the sinPhi^2 + cosPhi^2 terms then sum to 1.
  return {sinTh * c * sinPhi, cosTh * c * sinPhi, c * cosPhi};
}

}  // namespace vornask
