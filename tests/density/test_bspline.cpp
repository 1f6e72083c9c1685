// Cubic B-spline prefilter, evaluation, gradients and the FArray adaptors.
#include "density/bspline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/lcg.hpp"

using namespace vornask;

namespace {

const double kZ = -0.2679491924311228;

// Deterministic pseudo-random samples in [-1, 1).
std::vector<double> randomGrid(size_t n, unsigned seed) {
  std::vector<double> g(n);
  vk_test::Lcg32 rng(seed);
  for (double& v : g) v = (double)rng.next() / (double)(1u << 23) - 1.0;
  return g;
}

TEST(BSpline, ConstantGridStaysConstant) {
  int dims3[3] = {5, 1, 33};
  std::vector<double> g3(5 * 1 * 33, 2.5);
  ASSERT_FALSE(SplineInterp::compute_coefficients3(g3.data(), dims3));
  for (double v : g3) EXPECT_NEAR(v, 2.5, 1e-13);
  for (double x : {-7.3, 0.0, 0.4, 2.9, 31.75, 1e9 + 0.5}) {
    double X[3] = {x, 0.3 * x, x + 0.1};
    EXPECT_NEAR(SplineInterp::interp3(g3.data(), dims3, X), 2.5, 1e-12) << x;
  }

  int dims4[4] = {4, 3, 1, 6};
  std::vector<double> g4(4 * 3 * 1 * 6, -1.25);
  ASSERT_FALSE(SplineInterp::compute_coefficients4(g4.data(), dims4));
  for (double v : g4) EXPECT_NEAR(v, -1.25, 1e-13);
  double X[4] = {1.7, -3.2, 0.5, 8.9};
  EXPECT_NEAR(SplineInterp::interp4(g4.data(), dims4, X), -1.25, 1e-12);
}

// The spline passes through the samples on every grid shape, including axes of 1, 20
// (full periodic sums) and 40 samples (28-term sums); position N0 wraps to 0.
TEST(BSpline, InterpolatesSamplesAndWraps) {
  const int shapes[][3] = {{7, 20, 40}, {40, 1, 20}, {2, 3, 29}};
  for (const auto& shape : shapes) {
    int dims[3] = {shape[0], shape[1], shape[2]};
    const size_t n = (size_t)dims[0] * dims[1] * dims[2];
    const std::vector<double> samples = randomGrid(n, 7 + dims[0]);
    std::vector<double> c = samples;
    ASSERT_FALSE(SplineInterp::compute_coefficients3(c.data(), dims));
    for (int i0 = 0; i0 < dims[0]; ++i0)
      for (int i1 = 0; i1 < dims[1]; ++i1)
        for (int i2 = 0; i2 < dims[2]; i2 += 3) {
          double X[3] = {(double)i0, (double)i1, (double)i2};
          const double want = samples[((size_t)i0 * dims[1] + i1) * dims[2] + i2];
          EXPECT_NEAR(SplineInterp::interp3(c.data(), dims, X), want, 1e-12);
        }
    double Xa[3] = {(double)dims[0], 1.0, 2.0};
    double Xb[3] = {0.0, 1.0 - dims[1], 2.0 + 2 * dims[2]};
    EXPECT_NEAR(SplineInterp::interp3(c.data(), dims, Xa),
                samples[((size_t)0 * dims[1] + 1 % dims[1]) * dims[2] + 2], 1e-12);
    EXPECT_NEAR(SplineInterp::interp3(c.data(), dims, Xb), SplineInterp::interp3(c.data(), dims, Xa),
                1e-12);
  }
}

TEST(BSpline, LineConversionBoundariesAndHorizon) {
  double z = kZ;
  // One sample: unchanged.
  double one[1] = {3.5};
  SplineInterp::ConvertToInterpolationCoefficients(one, 1, &z, 1, 2.220446049250313e-16, false);
  EXPECT_EQ(one[0], 3.5);

  // Lines of 40 samples take 28 terms: the term j = 28 is cut, j = 27 is kept.
  std::vector<double> c(40, 0.0);
  c[40 - 28] = 1.0;
  EXPECT_EQ(SplineInterp::InitialCausalCoefficient(c.data(), 40, z, 2.220446049250313e-16, false), 0.0);
  c[40 - 28] = 0.0;
  c[40 - 27] = 1.0;
  EXPECT_DOUBLE_EQ(SplineInterp::InitialCausalCoefficient(c.data(), 40, z, 2.220446049250313e-16, false),
                   std::pow(z, 27));
  // Lines of 20 take the full periodic sum: every sample, over 1 - z^n.
  std::vector<double> d(20, 0.0);
  d[1] = 1.0;  // j = 19
  EXPECT_NEAR(SplineInterp::InitialCausalCoefficient(d.data(), 20, z, 2.220446049250313e-16, false),
              std::pow(z, 19) / (1.0 - std::pow(z, 20)), 1e-25);

  // Both boundaries invert the cubic kernel (1, 4, 1) / 6 with their own extension.
  for (bool mirror : {false, true}) {
    for (int n : {2, 5, 20, 40}) {
      std::vector<double> s = randomGrid(n, 3 + n);
      std::vector<double> k = s;
      SplineInterp::ConvertToInterpolationCoefficients(k.data(), n, &z, 1, 2.220446049250313e-16, mirror);
      auto at = [&](int i) {
        if (mirror) {
          // mirror extension about the end samples: c[-1] = c[1], c[n] = c[n-2]
          if (i < 0) i = -i;
          if (i >= n) i = 2 * (n - 1) - i;
          return k[i];
        }
        return k[(i + n) % n];
      };
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR((at(i - 1) + 4.0 * at(i) + at(i + 1)) / 6.0, s[i], 1e-13)
            << "mirror " << mirror << " n " << n << " i " << i;
    }
  }
}

// The grid conversion equals converting every line on its own through the line copies,
// axis 0 first, bit for bit (also with a last axis that is not a multiple of any block).
TEST(BSpline, GridConversionIsLineByLine) {
  const int shapes[][3] = {{9, 5, 19}, {30, 33, 8}, {4, 17, 1}};
  for (const auto& shape : shapes) {
    int dims[3] = {shape[0], shape[1], shape[2]};
    std::vector<double> want = randomGrid((size_t)dims[0] * dims[1] * dims[2], 17);
    std::vector<double> got = want;
    double z = kZ;
    for (int axis = 0; axis < 3; ++axis) {
      const int o1 = axis == 0 ? dims[1] : dims[0], o2 = axis == 2 ? dims[1] : dims[2];
      std::vector<double> line(dims[axis]);
      for (int a = 0; a < o1; ++a)
        for (int b = 0; b < o2; ++b) {
          SplineInterp::get_line3(want.data(), axis, a, b, line.data(), dims);
          SplineInterp::ConvertToInterpolationCoefficients(line.data(), dims[axis], &z, 1,
                                                           2.220446049250313e-16, false);
          SplineInterp::put_line3(want.data(), axis, a, b, line.data(), dims);
        }
    }
    ASSERT_FALSE(SplineInterp::compute_coefficients3(got.data(), dims));
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(double)), 0)
        << dims[0] << "x" << dims[1] << "x" << dims[2];
  }
}

TEST(BSpline, GradientMatchesFiniteDifferences) {
  int dims[3] = {6, 9, 8};
  std::vector<double> c = randomGrid(6 * 9 * 8, 11);
  ASSERT_FALSE(SplineInterp::compute_coefficients3(c.data(), dims));
  const double h = 1e-5;
  for (double base : {0.3, 2.71, 5.9, -0.45}) {
    double X[3] = {base, base * 1.3 + 0.2, 7.95 - base};
    double g[3];
    SplineInterp::grad3(g, c.data(), dims, X);
    for (int d = 0; d < 3; ++d) {
      double Xp[3] = {X[0], X[1], X[2]}, Xm[3] = {X[0], X[1], X[2]};
      Xp[d] += h;
      Xm[d] -= h;
      const double fd = (SplineInterp::interp3(c.data(), dims, Xp) -
                         SplineInterp::interp3(c.data(), dims, Xm)) / (2 * h);
      EXPECT_NEAR(g[d], fd, 1e-6) << "axis " << d << " at " << base;
    }
  }

  // A ramp along a periodic axis jumps at the seam, so its gradient is not constant there.
  int rd[3] = {1, 1, 12};
  std::vector<double> ramp(12);
  for (int i = 0; i < 12; ++i) ramp[i] = i;
  ASSERT_FALSE(SplineInterp::compute_coefficients3(ramp.data(), rd));
  double mid[3] = {0, 0, 5.5}, seam[3] = {0, 0, 11.5}, g1[3], g2[3];
  SplineInterp::grad3(g1, ramp.data(), rd, mid);
  SplineInterp::grad3(g2, ramp.data(), rd, seam);
  EXPECT_NEAR(g1[2], 1.0, 1e-2);  // ringing of the seam decays as |z|^5.5
  EXPECT_LT(g2[2], -5.0);
  EXPECT_NEAR(g2[0], 0.0, 1e-12);
}

TEST(BSpline, FourDimensionalClampedAxis) {
  int dims[4] = {5, 3, 4, 6};
  const size_t n = 5 * 3 * 4 * 6, slice = 3 * 4 * 6;
  const std::vector<double> samples = randomGrid(n, 5);
  std::vector<double> c = samples;
  ASSERT_FALSE(SplineInterp::compute_coefficients4(c.data(), dims));

  // Samples are reproduced away from the ends of axis 0 (its ends are clamped at
  // evaluation, while the prefilter assumed mirror symmetry).
  for (int i0 = 1; i0 < 4; ++i0)
    for (int i3 = 0; i3 < 6; ++i3) {
      double X[4] = {(double)i0, 2.0, 1.0, (double)i3};
      EXPECT_NEAR(SplineInterp::interp4(c.data(), dims, X),
                  samples[((size_t)(i0 * 3 + 2) * 4 + 1) * 6 + i3], 1e-12);
    }

  // Below -1 all four axis-0 indices clamp to 0: the result is the 3-D spline of slice 0.
  int d3[3] = {3, 4, 6};
  for (double x0 : {-1.01, -4.0, -1e12}) {
    double X4[4] = {x0, 0.7, 2.2, 5.4};
    double X3[3] = {0.7, 2.2, 5.4};
    EXPECT_NEAR(SplineInterp::interp4(c.data(), dims, X4), SplineInterp::interp3(c.data(), d3, X3),
                1e-13);
  }
  // Just above -1, index 1 enters: changing its coefficients changes the value.
  std::vector<double> c2 = c;
  for (size_t i = slice; i < 2 * slice; ++i) c2[i] += 10.0;
  double Xa[4] = {-0.9, 0.7, 2.2, 5.4};
  EXPECT_GT(std::fabs(SplineInterp::interp4(c2.data(), dims, Xa) - SplineInterp::interp4(c.data(), dims, Xa)), 1e-4);
  double Xb[4] = {-1.5, 0.7, 2.2, 5.4};
  EXPECT_EQ(SplineInterp::interp4(c2.data(), dims, Xb), SplineInterp::interp4(c.data(), dims, Xb));

  // Gradient of axis 0 against finite differences inside the clamped range.
  double X[4] = {2.3, 1.1, 0.6, 4.4}, g[4];
  SplineInterp::grad4(g, c.data(), dims, X);
  for (int d = 0; d < 4; ++d) {
    double Xp[4] = {X[0], X[1], X[2], X[3]}, Xm[4] = {X[0], X[1], X[2], X[3]};
    Xp[d] += 1e-5;
    Xm[d] -= 1e-5;
    EXPECT_NEAR(g[d], (SplineInterp::interp4(c.data(), dims, Xp) - SplineInterp::interp4(c.data(), dims, Xm)) / 2e-5, 1e-6);
  }
}

TEST(BSpline, LineCopiesFollowTheLayout) {
  int dims[4] = {2, 3, 4, 5};
  std::vector<double> g(2 * 3 * 4 * 5);
  for (size_t i = 0; i < g.size(); ++i) g[i] = (double)i;
  double line[5];
  // 3-D view of the first 24 values as (2, 3, 4).
  SplineInterp::get_line3(g.data(), 0, 2, 3, line, dims);  // (., 2, 3)
  EXPECT_EQ(line[0], 11.0);
  EXPECT_EQ(line[1], 23.0);
  SplineInterp::get_line3(g.data(), 1, 1, 2, line, dims);  // (1, ., 2)
  EXPECT_EQ(line[0], 14.0);
  EXPECT_EQ(line[2], 22.0);
  SplineInterp::get_line4(g.data(), 2, 1, 2, 3, line, dims);  // (1, 2, ., 3)
  EXPECT_EQ(line[0], (double)(((1 * 3 + 2) * 4 + 0) * 5 + 3));
  EXPECT_EQ(line[3], (double)(((1 * 3 + 2) * 4 + 3) * 5 + 3));
  double put[4] = {-1, -2, -3, -4};
  SplineInterp::put_line4(g.data(), 1, 1, 0, 4, put, dims);  // (1, ., 0, 4)
  EXPECT_EQ(g[((1 * 3 + 0) * 4 + 0) * 5 + 4], -1.0);
  EXPECT_EQ(g[((1 * 3 + 2) * 4 + 0) * 5 + 4], -3.0);
  SplineInterp::put_line3(g.data(), 2, 0, 1, put, dims);  // (0, 1, .)
  EXPECT_EQ(g[4], -1.0);
  EXPECT_EQ(g[7], -4.0);
  EXPECT_EQ(g[8], 8.0);
}

TEST(BSpline, FArrayAdaptorsSwapAxes) {
  FArray3D<float> f(4, 3, 5);
  for (size_t i = 0; i < f.size(); ++i) f[i] = (float)std::sin(0.7 * i);
  FArray3D<double> c;
  spline_coeffs(f, c);
  ASSERT_EQ(c.u1(), 4);
  ASSERT_EQ(c.u3(), 5);
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 4; ++i) {
        int dims[3] = {5, 3, 4};
        double X[3] = {(double)(k - 1), (double)(j - 1), (double)(i - 1)};
        EXPECT_NEAR(SplineInterp::interp3(c.data(), dims, X), (double)f(i, j, k), 1e-12);
      }

  FArray3D<double> d(4, 3, 5);
  for (size_t i = 0; i < d.size(); ++i) d[i] = (double)f[i];
  FArray3D<double> c2;
  spline_coeffs(d, c2);
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c2[i], c[i]);
  spline_coeffs(d, d);  // in place
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(d[i], c[i]);

  FArray3D<double> empty, out(2, 2, 2);
  spline_coeffs(empty, out);
  EXPECT_EQ(out.size(), 0u);
}

TEST(BSpline, NonFiniteAndEmptyInputs) {
  int dims[3] = {3, 3, 3};
  std::vector<double> c(27, 1.0);
  double X[3] = {NAN, 0.0, 0.0};
  EXPECT_TRUE(std::isnan(SplineInterp::interp3(c.data(), dims, X)));
  double Y[3] = {INFINITY, 0.0, 0.0}, g[3];
  SplineInterp::grad3(g, c.data(), dims, Y);
  EXPECT_TRUE(std::isnan(g[0]));
  int none[3] = {0, 4, 4};
  EXPECT_FALSE(SplineInterp::compute_coefficients3(nullptr, none));
  double Z[3] = {1.0, 2.0, 3.0};
  EXPECT_TRUE(std::isnan(SplineInterp::interp3(nullptr, none, Z)));
}

}  // namespace
