// Scattering-factor lookups: the set chosen by the first call, unknown symbols, exact values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "chemistry/scattering.hpp"

using namespace vornask;

namespace {

// Each first-call scenario runs in a freshly started copy of the test program, so that the
// tables are empty when the scenario begins.
class ScatteringFirstCall : public ::testing::Test {
 protected:
  // The "threadsafe" style re-runs the test program from its start for each child instead of
  // forking. As a result, tables filled by earlier tests in this process never reach the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Only the flag of the first call matters. Later calls with false, for C and for N, return values
// from the set filled by true.
TEST_F(ScatteringFirstCall, SetTrueFillsTheTable) {
  EXPECT_EXIT(
      {
        const OneGaussianScattering c1 = get_A("C", true);
        const OneGaussianScattering c2 = get_A("C", false);
        const OneGaussianScattering n = get_A("N", false);
        const bool ok = c1.width == 7.10668f && c1.weight == 6.0f && c2.width == 7.10668f &&
                        c2.weight == 6.0f && n.width == 6.03448f && n.weight == 5.28737f;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The same rule in reverse: after a false first call, calls with true still read the false set.
TEST_F(ScatteringFirstCall, SetFalseFillsTheTable) {
  EXPECT_EXIT(
      {
        const OneGaussianScattering n1 = get_A("N", false);
        const OneGaussianScattering n2 = get_A("N", true);
        const OneGaussianScattering o = get_A("O", true);
        const bool ok = n1.width == 5.084f && n1.weight == 7.0f && n2.width == 5.084f && n2.weight == 7.0f &&
                        o.width == 4.92866f && o.weight == 8.0f;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An unknown symbol as the very first call still fills the table for its flag. It then returns
// that set's carbon entry.
TEST_F(ScatteringFirstCall, UnknownSymbolFallsBackToCarbonOfTheFilledSet) {
  EXPECT_EXIT(
      {
        const OneGaussianScattering cl = get_A("CL", false);
        const bool ok = cl.width == 4.88398f && cl.weight == 6.0f;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Here the filled set depends on which tests ran earlier in this process, so results are compared
// with get_A("C", true) rather than fixed numbers. Keys are case- and blank-sensitive, and each
// miss prints "Unknown atom <key>".
TEST(GetA, UnknownAndCaseSensitiveKeys) {
  for (const char* unknown : {"CL", "Fe", "c", "", " C"}) {
    ::testing::internal::CaptureStdout();
    const OneGaussianScattering v = get_A(unknown, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Unknown atom ") + unknown + "\n");
    const OneGaussianScattering c = get_A("C", true);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.weight, c.weight);
  }
  ::testing::internal::CaptureStdout();
  const OneGaussianScattering fe = get_A("FE", true);
  // FE and X are known keys and print nothing. X has zero weight.
  const OneGaussianScattering x = get_A("X", true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(fe.weight, get_A("C", true).weight);
  EXPECT_EQ(x.weight, 0.0f);
  EXPECT_EQ(x.width, 4.88284f);
  // Looking up unknown symbols does not add them: the next lookup still reports it.
  ::testing::internal::CaptureStdout();
  get_A("CL", true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown atom CL\n");
}

TEST(GetA, DefaultValue) {
  // A default-constructed entry has width 3 and weight 0.
  const OneGaussianScattering d;
  EXPECT_EQ(d.width, 3.0f);
  EXPECT_EQ(d.weight, 0.0f);
}

TEST(GetKm, ValuesOneFloatBelowTheTabulatedDecimal) {
  const float below[] = {get_km("C").b[0], get_km("O").b[3], get_km("F").b[0],
                         get_km("NA").b[1], get_km("K").a[0], get_km("K").b[3]};
  const float decimal[] = {20.8439f, 32.9089f, 10.2825f, 8.8422f, 8.2186f, 41.6841f};
  // These table entries are stored one float step toward zero below their decimal value, which
  // std::nextafter reproduces.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(below[i], std::nextafter(decimal[i], 0.0f)) << i;
}

TEST(GetKm, RowsAndUnknownSymbols) {
  const KromerMann n = get_km("N");
  EXPECT_EQ(n.a[0], 12.2126f);
  EXPECT_EQ(n.b[3], 0.5826f);
  EXPECT_EQ(n.c, -11.529f);
  const KromerMann fe = get_km("FE");
  EXPECT_EQ(fe.a[3], 2.3045f);
  EXPECT_EQ(fe.c, 1.0369f);
  const KromerMann x = get_km("X");
  // For X, each a[i] + b[i] sums to zero.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x.a[i] + x.b[i], 0.0f);
  // Unknown symbols, including ZN, CA, CO, NI and lowercase Fe, print a message and return the
  // carbon row, whose c is 0.2156.
  for (const char* unknown : {"ZN", "CA", "CO", "NI", "Fe"}) {
    ::testing::internal::CaptureStdout();
    const KromerMann v = get_km(unknown);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Unknown atom ") + unknown + "\n");
    const KromerMann c = get_km("C");
    EXPECT_EQ(v.a[0], c.a[0]);
    EXPECT_EQ(v.b[0], c.b[0]);
    EXPECT_EQ(v.c, c.c);
    EXPECT_EQ(v.c, 0.2156f);
  }
  // A default-constructed KromerMann is all zeros.
  const KromerMann d;
  EXPECT_EQ(d.a[0] + d.b[3] + d.c, 0.0f);
}

}  // namespace
