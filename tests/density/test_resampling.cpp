// Grid resampling: grid-size helpers, wrapping, Fourier padding and truncation, resize.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/resampling.hpp"

using namespace vornask;

namespace {

TEST(Resampling, FactorsLTE19) {
  // Every prime factor here is at most 19: 96 = 2^5 * 3, 361 = 19^2, the product of the primes 2
  // to 19, and 2^30.
  for (int n : {1, 2, 96, 361, 2 * 3 * 5 * 7 * 11 * 13 * 17 * 19, 1 << 30})
    EXPECT_TRUE(factorsLTE19(n)) << n;
  // The values 23, 46 = 2 * 23 and 529 = 23^2 all contain the prime 23.
  for (int n : {23, 46, 529, 0, -4})  // 0 and negatives are refused instead of looping
    EXPECT_FALSE(factorsLTE19(n)) << n;
}

TEST(Resampling, FindSampling) {
  struct Case {
    float target;
    int mult;
    int expected;
  };
  // Each result is a multiple of mult at or above the target, and 0 means no sampling was found;
  // for 45 with mult 2, the candidate 46 contains 23, so the answer is 48.
  const Case cases[] = {
      {100.0f, 2, 100}, {45.0f, 2, 48}, {-1.0f, 6, 6}, {0.0f, 4, 4},
      {47.0f, 6, 48},   // nearest multiple of 6 is 48 = 2^4 * 3
      {0.5f, 2, 2},     // first candidate would be 0: start from the multiple
      {0.9f, 6, 6},
      {1e9f, 2, 0},     // beyond any grid size: no sampling
      {23.0f, 0, 24},   // a multiple below 1 counts as 1
      {5.0f, (1 << 20) + 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findSampling(c.target, c.mult), c.expected) << c.target << " " << c.mult;
}

TEST(Resampling, PosMod) {
  // The result lies in [0, m) even for negative input: -1 mod 5 is 4 and -0.5 mod 2 is 1.5, for
  // ints, floats and doubles alike.
  EXPECT_EQ(pos_mod(-1, 5), 4);
  EXPECT_EQ(pos_mod(5, 5), 0);
  EXPECT_EQ(pos_mod(7, 5), 2);
  EXPECT_EQ(pos_mod(-10, 5), 0);
  EXPECT_EQ(pos_mod(-0.5f, 2.0f), 1.5f);
  EXPECT_EQ(pos_mod(2.5f, 2.0f), 0.5f);
  EXPECT_EQ(pos_mod(-7.0, 4.0), 1.0);
  EXPECT_EQ(pos_mod(-4.0, 4.0), 0.0);
}

FArray3D<float> patterned(int n0, int n1, int n2) {
  FArray3D<float> a(n0, n1, n2);
  // The fill depends only on the flat index, a sine plus a ramp of period 5, so the input is
  // non-constant and the same on every run.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = (float)std::sin(0.7 * i + 0.3) + 0.1f * (i % 5);
  return a;
}

TEST(Resampling, EqualSizesCopyExactly) {
  const FArray3D<float> in = patterned(3, 4, 5);
  // The output starts at 7 x 1 x 1, so the checks below show that resample reshapes it to the
  // target.
  FArray3D<double> out(7, 1, 1);
  resample(in, out, {3, 4, 5});
  ASSERT_EQ(out.u1(), 3);
  ASSERT_EQ(out.u2(), 4);
  ASSERT_EQ(out.u3(), 5);
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], (double)in[i]);
}

TEST(Resampling, ConstantMapScalesByPointRatio) {
  FArray3D<float> in(4, 4, 4);
  in = 2.0f;
  FArray3D<double> fine;
  // A constant 2 on 4^3 becomes 2 * 64 / 512 = 0.25 on 8^3, because values scale by the
  // input-to-output ratio of point counts.
  resample(in, fine, {8, 8, 8});
  ASSERT_EQ(fine.size(), 512u);
  for (std::size_t i = 0; i < fine.size(); ++i) ASSERT_NEAR(fine[i], 0.25, 1e-12) << i;

  FArray3D<float> fineF(8, 8, 8);
  for (std::size_t i = 0; i < fine.size(); ++i) fineF[i] = (float)fine[i];
  FArray3D<double> back;
  // Going back from 8^3 to 4^3 multiplies by 8 and restores 2.
  resample(fineF, back, {4, 4, 4});
  ASSERT_EQ(back.size(), 64u);
  for (std::size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], 2.0, 1e-6) << i;
}

// Reference: the inverse transform, over the signed frequencies kept per axis, of the naive
// DFT of the input. Per axis m = min(nIn, nOut) frequencies are kept: 0 .. m/2 and
// -(m - m/2 - 1) .. -1.
std::vector<double> referenceResample(const FArray3D<float>& in, const int out[3]) {
  const int n[3] = {in.u1(), in.u2(), in.u3()};
  std::vector<std::vector<int>> freqs(3);
  for (int d = 0; d < 3; ++d) {
    const int m = std::min(n[d], out[d]);
    // With m = 6 this keeps -2 to 3, and with m = 5 it keeps -2 to 2.
    for (int f = -(m - m / 2 - 1); f <= m / 2; ++f) freqs[d].push_back(f);
  }
  const double tau = 2.0 * M_PI;
  std::vector<double> result((std::size_t)out[0] * out[1] * out[2], 0.0);
  for (int f2 : freqs[2])
    for (int f1 : freqs[1])
      for (int f0 : freqs[0]) {
        // S is the unnormalized forward DFT of the whole input at (f0, f1, f2).
        std::complex<double> S = 0;
        for (int z = 0; z < n[2]; ++z)
          for (int y = 0; y < n[1]; ++y)
            for (int x = 0; x < n[0]; ++x)
              S += (double)in(x + 1, y + 1, z + 1) *
                   std::polar(1.0, -tau * ((double)f0 * x / n[0] + (double)f1 * y / n[1] +
                                           (double)f2 * z / n[2]));
        std::size_t l = 0;
        for (int z = 0; z < out[2]; ++z)
          for (int y = 0; y < out[1]; ++y)
            for (int x = 0; x < out[0]; ++x, ++l)
              result[l] += (S * std::polar(1.0, tau * ((double)f0 * x / out[0] +
                                                       (double)f1 * y / out[1] +
                                                       (double)f2 * z / out[2])))
                               .real();
      }
  const double N = (double)out[0] * out[1] * out[2];
  // Dividing by the output point count means a constant c comes back as c * nIn / nOut, matching
  // the scaling test above.
  for (double& v : result) v /= N;
  return result;
}

TEST(Resampling, KeptFrequenciesMatchDirectTransform) {
  struct Case {
    int in[3], out[3];
  };
  // 8 -> 6 keeps input frequencies 0..3 and -2, -1; the others mix padding and truncation,
  // odd and even sizes.
  const Case cases[] = {
      {{8, 1, 1}, {6, 1, 1}},
      {{8, 2, 3}, {6, 4, 3}},
      {{5, 6, 4}, {7, 3, 8}},
      {{3, 3, 3}, {4, 4, 4}},
  };
  for (const Case& c : cases) {
    const FArray3D<float> in = patterned(c.in[0], c.in[1], c.in[2]);
    FArray3D<double> out;
    resample(in, out, {c.out[0], c.out[1], c.out[2]});
    ASSERT_EQ(out.u1(), c.out[0]);
    ASSERT_EQ(out.u2(), c.out[1]);
    ASSERT_EQ(out.u3(), c.out[2]);
    const std::vector<double> ref = referenceResample(in, c.out);
    // Every output point, in flat order with x fastest, must agree with the reference to 1e-9.
    for (std::size_t i = 0; i < ref.size(); ++i)
      ASSERT_NEAR(out[i], ref[i], 1e-9) << "case " << c.in[0] << c.in[1] << c.in[2] << " i " << i;
  }
}

TEST(Resampling, InvalidTargetGridLeavesOutputEmpty) {
  const FArray3D<float> in = patterned(2, 2, 2);
  // The cases are a zero axis, a negative axis, 2^60 points, and only two axes.
  const std::vector<std::vector<int>> bad = {{0, 2, 2}, {2, -1, 2}, {1 << 20, 1 << 20, 1 << 20}, {2, 2}};
  for (const auto& dims : bad) {
    FArray3D<double> out(3, 3, 3);
    testing::internal::CaptureStdout();
    resample(in, out, dims);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error, resample() target grid is invalid or too large.\n");
    // The output is emptied even though it started at 3 x 3 x 3.
    EXPECT_EQ(out.size(), 0u);
  }
}

ElectronDensity wholeCellMap(int n, float edge) {
  ElectronDensity ed;
  ed.cellGrid = {n, n, n};
  ed.cellDim = {edge, edge, edge};
  ed.cellAngles = {90, 90, 90};
  ed.computeCrystParams();
  ed.density.dimension(n, n, n);
  // The cell grid equals the density dimensions, so the map covers the whole cell, and the values
  // are 0.5 + (i mod 7).
  for (std::size_t i = 0; i < ed.density.size(); ++i) ed.density[i] = 0.5f + (float)(i % 7);
  return ed;
}

TEST(Resampling, ResizeKeepingTheGridLeavesValuesAndOrigin) {
  ElectronDensity ed = wholeCellMap(50, 100.0f);
  ed.gridOrigin = {10, 0, 0};
  const FArray3D<float> before = ed.density;
  testing::internal::CaptureStdout();
  // A 100 A edge over 50 points is a spacing of 2, so resize(2) keeps 50^3 and leaves every value
  // and the origin as they were.
  ed.resize(2.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Resizing 50x50x50 to 50x50x50\n"
            " new extent: 50 x 50 x 50\n"
            " new origin: 10 x 0 x 0\n"
            "   new grid: 50 x 50 x 50\n");
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{50, 50, 50}));
  EXPECT_EQ(ed.gridOrigin, (std::vector<float>{10, 0, 0}));
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(ed.density[i], before[i]);
}

TEST(Resampling, ResizeToFinerGridScalesGridAndOrigin) {
  ElectronDensity ed = wholeCellMap(8, 8.0f);
  ed.density = 4.0f;
  ed.gridOrigin = {2, -3, 0.5f};
  ed.minMult = {2, 6, 2};
  testing::internal::CaptureStdout();
  // An 8 A edge at spacing 0.5 asks for 16 points per axis, and minMult 6 raises y to 18.
  ed.resize(0.5f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Resizing 8x8x8 to 16x18x16\n"), std::string::npos) << out;
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{16, 18, 16}));  // 16 is not a multiple of 6
  EXPECT_EQ(ed.density.u2(), 18);
  // The origin scales by new over old points per axis: 2 * 16 / 8 = 4, -3 * 18 / 8 = -6.75 and 0.5
  // * 16 / 8 = 1.
  EXPECT_FLOAT_EQ(ed.gridOrigin[0], 4.0f);
  EXPECT_FLOAT_EQ(ed.gridOrigin[1], -6.75f);
  EXPECT_FLOAT_EQ(ed.gridOrigin[2], 1.0f);
  EXPECT_EQ(ed.cellDim, (std::vector<float>{8, 8, 8}));
  // The constant 4 scales by the point ratio 512 / 4608, as resample does.
  const float expected = 4.0f * 512.0f / (16.0f * 18.0f * 16.0f);
  for (std::size_t i = 0; i < ed.density.size(); ++i) ASSERT_NEAR(ed.density[i], expected, 1e-5f);
}

TEST(Resampling, ResizeRefusesPartialMapsAndHugeGrids) {
  ElectronDensity partial = wholeCellMap(4, 8.0f);
  partial.cellGrid = {4, 5, 4};
  const FArray3D<float> before = partial.density;
  testing::internal::CaptureStdout();
  partial.resize(1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error, resize() not supported for maps not covering the entire unit cell.\n"
            "   4 != 4 || 5 != 4 || 4 != 4\n");
  EXPECT_EQ(partial.cellGrid, (std::vector<int>{4, 5, 4}));

  // A spacing of 1e-4 asks for 80000 points per axis, while 0 and NaN give no finite grid; each is
  // refused and leaves the map untouched.
  for (float spacing : {1e-4f, 0.0f, std::nanf("")}) {
    ElectronDensity ed = wholeCellMap(4, 8.0f);
    testing::internal::CaptureStdout();
    ed.resize(spacing);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error, resize() to a spacing of"), std::string::npos) << spacing;
    EXPECT_EQ(ed.cellGrid, (std::vector<int>{4, 4, 4}));
    ASSERT_EQ(ed.density.size(), 64u);
    // before holds the same 4^3 fill, since wholeCellMap always produces the same values.
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(ed.density[i], before[i]);
  }
}

}  // namespace
