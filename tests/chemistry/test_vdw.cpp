// Van der Waals tables and the Lennard-Jones pair energies built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chemistry/vdw.hpp"

using namespace vornask;

namespace {

// GetVdwRadius and GetVdwRadiusx look only at the first character (H, C, N, O, S, P). Any other
// start, such as FE, lowercase c or an empty name, gets the default row 1.7 / 1.908 / 0.086.
TEST(VdwTables, RadiusByFirstCharacter) {
  const struct {
    const char* name;
    float radius, rx, ex;
  } cases[] = {{"H", 1.0f, 1.0f, 0.0157f},     {"HA", 1.0f, 1.0f, 0.0157f},  {"CA", 1.8f, 1.908f, 0.1094f},
               {"C", 1.8f, 1.908f, 0.1094f},   {"N", 1.65f, 1.824f, 0.17f},  {"OG1", 1.4f, 1.6612f, 0.21f},
               {"SD", 1.85f, 2.0f, 0.25f},     {"P", 1.9f, 2.1f, 0.2f},      {"FE", 1.7f, 1.908f, 0.086f},
               {"c", 1.7f, 1.908f, 0.086f},    {"", 1.7f, 1.908f, 0.086f}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetVdwRadius(c.name), c.radius) << c.name;
    const std::pair<float, float> p = GetVdwRadiusx(c.name);
    EXPECT_EQ(p.first, c.rx) << c.name;
    EXPECT_EQ(p.second, c.ex) << c.name;
  }
}

// GetVdwRadiusC matches whole names, so CB and CAX miss even though C and CA hit. A miss prints
// "error" and returns half distance 1.9924 with depth -0.07.
TEST(VdwTables, HalfDistanceTable) {
  const struct {
    const char* name;
    float half, depth;
    bool error;
  } cases[] = {{"HA", 0.2245f, -0.046f, false}, {"CA", 2.275f, -0.02f, false}, {"C", 2.0f, -0.11f, false},
               {"N", 1.85f, -0.2f, false},      {"OXT", 1.7f, -0.12f, false},  {"SG", 2.0f, -0.45f, false},
               {"P", 2.15f, -0.585f, false},    {"CB", 1.9924f, -0.07f, true}, {"CAX", 1.9924f, -0.07f, true},
               {"FE", 1.9924f, -0.07f, true},   {"", 1.9924f, -0.07f, true}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    const std::pair<float, float> p = GetVdwRadiusC(c.name);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.error ? "error\n" : "") << c.name;
    EXPECT_EQ(p.first, c.half) << c.name;
    EXPECT_EQ(p.second, c.depth) << c.name;
  }
}

TEST(VdwEnergy, HalfDistanceEnergyHasItsMinimumAtTheSumOfHalfDistances) {
  std::string c = "C", ca = "CA", n = "N";
  // For C with C the half distances sum to 2.0 + 2.0 = 4.0, so the energy there is the full depth
  // -0.11.
  EXPECT_EQ(GetVdwEgC(c, c, 4.0f), -0.11f);
  // CA + N: minimum -sqrt(0.02 * 0.2) at 2.275 + 1.85.
  const float eps = std::sqrt(-0.02f * -0.2f);
  EXPECT_FLOAT_EQ(GetVdwEgC(ca, n, 4.125f), -eps);
  EXPECT_GT(GetVdwEgC(ca, n, 4.0f), -eps);
  EXPECT_GT(GetVdwEgC(ca, n, 4.3f), -eps);
  // At r = rmin / 2^(1/6) the energy crosses zero.
  EXPECT_NEAR(GetVdwEgC(c, c, 4.0f / std::pow(2.0f, 1.0f / 6.0f)), 0.0f, 1e-5f);
  std::string cb = "CB";
  ::testing::internal::CaptureStdout();
  // Each of the two lookups misses, so "error" is printed twice.
  GetVdwEgC(cb, cb, 4.0f);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error\nerror\n");
}

TEST(VdwEnergy, RadiusTableEnergy) {
  // eps [(rho/r)^12 - 2 (rho/r)^6] with eps = sqrt(ea eb), rho = sqrt(2Ra 2Rb): at r = rho it is -eps.
  std::string c = "C", o = "O";
  // For C with O: rho = sqrt(3.816 * 3.3224) ≈ 3.56 Å, and eps = sqrt(0.1094 * 0.21) ≈ 0.152.
  const double rho = std::sqrt(2 * 1.908 * 2 * 1.6612), eps = std::sqrt(0.1094 * 0.21);
  EXPECT_NEAR(GetVdwEg(c, o, float(rho)), -eps, 1e-6);
  for (float r : {3.0f, 3.4f, 4.5f, 8.0f}) {
    const double x = rho / r;
    // The tolerance grows with the repulsive term, so the short 3.0 Å distance, where that term is
    // large, is still compared in relative terms.
    EXPECT_NEAR(GetVdwEg(c, o, r), eps * (std::pow(x, 12) - 2 * std::pow(x, 6)), 1e-5 * (1 + std::fabs(eps * std::pow(x, 12)))) << r;
  }
  // Symmetric in its two atoms.
  EXPECT_EQ(GetVdwEg(c, o, 3.7f), GetVdwEg(o, c, 3.7f));
}

TEST(VdwEnergy, FactorEnergy) {
  float a = 2.0f, b = 1.5f;
  // The float overload gives exactly zero energy for 2, 1.5 at 3 Å.
  EXPECT_EQ(GetVdwEg(a, b, 3.0f), 0.0f);
  // q = 0.5: 4 (0.5^12 - 0.5^6).
  float h = 1.0f, one = 1.0f;
  EXPECT_FLOAT_EQ(GetVdwEg(h, one, 2.0f), float(4.0 * (std::pow(0.5, 12) - std::pow(0.5, 6))));
}

}  // namespace
