// Mersenne Twister draws and the rand()-based helpers. Reference values come from an independent
// MT19937 (tests/data/geometry/random_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "geometry/random.hpp"

using namespace vornask;

using vornask::detail::canonicalFromDraws;

namespace {

TEST(RandomDeathTest, FreshProcessStartsFromTheDefaultSeed) {
  // Re-executed from main, so no earlier test has drawn yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool fresh = mtRNG == std::mt19937(5489u);
        const double first = randf0and1();
        std::exit(fresh && first == 0x1.1574f7b6848dep-3 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Random, MersenneTwisterAndRandf0and1Sequence) {
  mtRNG.seed(5489u);
  EXPECT_EQ(mtRNG(), 3499211612u);
  mtRNG.seed(5489u);
  const double want[] = {0x1.1574f7b6848dep-3, 0x1.ab863ef3cfc3fp-1, 0x1.f00f6fbe41047p-1, 0x1.c4ad7f0f4e980p-3};
  for (double w : want) EXPECT_EQ(randf0and1(), w);
  // Two draws per call.
  std::mt19937 ref(5489u);
  ref.discard(8);
  EXPECT_EQ(mtRNG, ref);
}

TEST(Random, CanonicalMappingNeverReachesOne) {
  EXPECT_EQ(canonicalFromDraws(0, 0), 0.0);
  EXPECT_EQ(canonicalFromDraws(0xffffffffu, 0xffffffffu), std::nextafter(1.0, 0.0));
  EXPECT_LT(canonicalFromDraws(0xfffff000u, 0xffffffffu), 1.0);
  EXPECT_EQ(canonicalFromDraws(0, 0x80000000u), 0.5);
  EXPECT_EQ(canonicalFromDraws(1, 0), std::ldexp(1.0, -64));
  mtRNG.seed(5489u);
  for (int i = 0; i < 20000; ++i) {
    const double x = randf0and1();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    const int move = static_cast<int>(std::trunc(7 * x));
    ASSERT_GE(move, 0);
    ASSERT_LE(move, 6);
  }
}

TEST(Random, RandIntCustomDownscaling) {
  mtRNG.seed(5489u);
  const int want[] = {8, 1, 9, 8, 1, 9, 9, 2, 6, 3, 0, 5};
  for (int w : want) EXPECT_EQ(randIntCustom(0, 9), w);

  // A one-value range returns it and takes one draw.
  std::mt19937 ref = mtRNG;
  EXPECT_EQ(randIntCustom(3, 3), 3);
  ref.discard(1);
  EXPECT_EQ(mtRNG, ref);

  // Shifted ranges stay inside their bounds, negative ones included.
  for (int i = 0; i < 2000; ++i) {
    const int r = randIntCustom(-5, 5);
    ASSERT_GE(r, -5);
    ASSERT_LE(r, 5);
  }
  // Reversed bounds are taken as the same range.
  std::mt19937 copy = mtRNG;
  const int forward = randIntCustom(2, 40);
  mtRNG = copy;
  EXPECT_EQ(randIntCustom(40, 2), forward);
  // The whole int range maps one draw directly.
  ref = mtRNG;
  const int full = randIntCustom(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  EXPECT_EQ(static_cast<long long>(full), static_cast<long long>(ref()) + std::numeric_limits<int>::min());
  EXPECT_EQ(mtRNG, ref);
  // Near-full ranges do not overflow.
  for (int i = 0; i < 100; ++i) EXPECT_GE(randIntCustom(-1, std::numeric_limits<int>::max()), -1);
}

TEST(Random, RandBasedHelpers) {
  std::srand(1);
  const int r1 = std::rand(), r2 = std::rand();
  // One draw each, scaled by 2^-31 (randomAB) and by 2^31 - 1 (RandomDoubleX).
  std::srand(1);
  EXPECT_NEAR(randomAB(0.0f, 2147483648.0f), static_cast<float>(r1), 1e-7 * r1);
  EXPECT_NEAR(RandomDoubleX(10.0, 20.0), 10.0 + r2 / 2147483647.0 * 10.0, 1e-5);
  std::srand(1);
  EXPECT_EQ(randomAB(3.0f, 3.0f), 3.0f);
  EXPECT_EQ(std::rand(), r2);

  for (int i = 0; i < 500; ++i) {
    const float a = randomAB(-2.0f, 5.0f);
    ASSERT_GE(a, -2.0f);
    ASSERT_LE(a, 5.0f);
    const float d = RandomDoubleX(1.0, 1.5);
    ASSERT_GE(d, 1.0f);
    ASSERT_LE(d, 1.5f);
  }
}

TEST(Random, GenerateRandomPointLiesOnTheSphere) {
  std::srand(1);
  const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
  std::srand(1);
  const std::vector<float> p = Generate_random_point(0.0f, 1.0f, 2.5f);
  EXPECT_EQ(std::rand(), r3) << "two draws";
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.5f, 1e-5f);
  // The first draw is the polar angle about z, the second the azimuth.
  const double ph = r1 / 2147483648.0 * 6.2831852, th = std::acos(2.0 * r2 / 2147483648.0 - 1.0);
  EXPECT_NEAR(p[2], 2.5 * std::cos(ph), 1e-5);
  EXPECT_NEAR(p[0], 2.5 * std::sin(th) * std::sin(ph), 1e-5);
  EXPECT_NEAR(p[1], 2.5 * std::cos(th) * std::sin(ph), 1e-5);
  for (int i = 0; i < 200; ++i) {
    const std::vector<float> q = Generate_random_point(0.0f, 1.0f, 1.0f);
    ASSERT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2], 1.0f, 1e-5f);
  }
}

}  // namespace
