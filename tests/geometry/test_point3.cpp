// Point algebra, dihedrals, quaternion matrices, torsion placement and the Gaussian table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/gaussian.hpp"
#include "geometry/point3.hpp"
#include "support/capture.hpp"

using namespace vornask;

using vk_test::captureStdout;

namespace {

// Pi in double, used for degree-radian conversions and as the expected angle between opposite
// vectors.
constexpr double kPi = 3.14159265358979323846;

float phiOf(point3d a, point3d b, point3d c, point3d d) {
  return phi(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z);
}

// Each case runs through both the double and float overloads of phi; results are degrees within
// [0, 360), so a negative dihedral comes back shifted by 360.
TEST(Point3, DihedralsInBothPrecisions) {
  struct Case {
    double p4[3];
    double want;
    double tol;
  };
  // P1 = (0,1,0), P2 = origin, P3 = (1,0,0); the fourth point varies.
  const Case cases[] = {
      {{1, 0, -1}, 270.0, 1e-5},                 // -90 is reported as 270
      {{1, 0, 1}, 90.0, 1e-5},
      {{1, -1, 0}, 180.0, 1e-5},                 // trans
      {{1, -0.5, -0.8660254037844386}, 240.0, 1e-4},
      {{1, 0.5, -0.8660254037844386}, 300.0, 1e-4},  // gauche-
      {{1, 1, 0}, 5.0e-6, 1e-6},                 // eclipsed: single-precision pi leaves ~5e-6
      {{2, 0, 0}, 180.0, 0.0},                   // P2, P3, P4 collinear: exactly 180
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const double d = phi(0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, c.p4[0], c.p4[1], c.p4[2]);
    const float f = phi(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, static_cast<float>(c.p4[0]),
                        static_cast<float>(c.p4[1]), static_cast<float>(c.p4[2]));
    EXPECT_NEAR(d, c.want, c.tol);
    // Float gets ten times the double tolerance, but a zero tolerance stays zero, so the collinear
    // case must be exactly 180 in both precisions.
    EXPECT_NEAR(f, c.want, c.tol == 0.0 ? 0.0 : c.tol * 10);
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 360.0);
  }
  EXPECT_EQ(phi(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 2.0, 0.0, 0.0, 3.0, 1.0, 0.0), 180.0);  // P1, P2, P3 collinear
  // Here P1 and P2 coincide, a zero-length first bond, and the float overload still returns
  // exactly 180.
  EXPECT_EQ(phi(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f), 180.0f);
}

TEST(Point3, VectorOperations) {
  const point3d a = setv(1, 2, 3), b = setv(4, 5, 6);
  const point3d d = minu(b, a);
  EXPECT_EQ(d.x, 3);
  EXPECT_EQ(d.y, 3);
  EXPECT_EQ(d.z, 3);
  // prod is the cross product: x cross y is z, and (1,2,3) cross (4,5,6) is (2*6-3*5, 3*4-1*6,
  // 1*5-2*4) = (-3, 6, -3).
  const point3d c = prod(setv(1, 0, 0), setv(0, 1, 0));
  EXPECT_EQ(c.z, 1);
  EXPECT_EQ(c.x, 0);
  const point3d c2 = prod(a, b);
  EXPECT_EQ(c2.x, -3);
  EXPECT_EQ(c2.y, 6);
  EXPECT_EQ(c2.z, -3);
  EXPECT_EQ(dotv(a, b), 32);
  EXPECT_EQ(norm(setv(3, 0, 4)), 5);
  const point3d u = unit(setv(0, 3, 4));
  EXPECT_FLOAT_EQ(u.y, 0.6f);
  EXPECT_FLOAT_EQ(u.z, 0.8f);
  // unit of the zero vector gives zeros instead of dividing by a zero length.
  const point3d z = unit(setv(0, 0, 0));
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 0);
  // scalx rounds the double product once: 0.1f * 3 in double differs from the float product.
  const point3d s = scalx(setv(0.1f, 1, -2), 3.0);
  EXPECT_EQ(s.x, static_cast<float>(static_cast<double>(0.1f) * 3.0));
  EXPECT_EQ(s.z, -6);
}

// maxnormal returns the index of the component with the largest absolute value; (-5,2,3) gives 0,
// and ties such as (1,2,2) or (2,1,-2) give the lower index.
TEST(Point3, MaxnormalTiesGoToTheLowerIndex) {
  struct Case {
    point3d v;
    int want;
  };
  const Case cases[] = {{{1, 1, 1}, 0}, {{1, 2, 2}, 1}, {{1, 2, 3}, 2}, {{-5, 2, 3}, 0},
                        {{1, -3, 2}, 1}, {{0, 0, 0}, 0}, {{2, 1, -2}, 0}};
  for (const Case& c : cases) EXPECT_EQ(maxnormal(c.v), c.want) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Point3, AngvClampsAndHandlesZeroLength) {
  // b points the same way as a at three times the length, and the angle must still be exactly 0
  // although the float cosine can round past 1.
  EXPECT_EQ(angv(setv(0.1f, 0.2f, 0.3f), setv(0.3f, 0.6f, 0.9f)), 0.0f);
  EXPECT_FLOAT_EQ(angv(setv(0.1f, 0.2f, 0.3f), setv(-0.3f, -0.6f, -0.9f)), static_cast<float>(kPi));
  // Vectors whose rounded cosine passes 1 or -1 must still give 0 and pi, never NaN.
  for (float k : {0.7f, 1.3f, 3.1f, 11.0f}) {
    const point3d a = setv(0.123f, -0.456f, 0.789f);
    const point3d b = setv(a.x * k, a.y * k, a.z * k);
    EXPECT_NEAR(angv(a, b), 0.0f, 1e-3f) << k;
    EXPECT_NEAR(angv(a, setv(-b.x, -b.y, -b.z)), static_cast<float>(kPi), 1e-3f) << k;
  }
  EXPECT_NEAR(angv(setv(1, 0, 0), setv(0, 2, 0)), kPi / 2, 1e-6);
  EXPECT_EQ(angv(setv(0, 0, 0), setv(1, 0, 0)), 0.0f);
  EXPECT_EQ(angv(setv(1, 0, 0), setv(1e-8f, 0, 0)), 0.0f);
}

TEST(Point3, QuaternionMatrixAndMatrixProduct) {
  // 90 degrees about z: (1, 0, 0) -> (0, 1, 0), right-handed.
  const double h = std::sqrt(0.5);
  double q[4] = {h, 0, 0, h}, r[9];
  for (double& v : r) v = 42;
  q2rot(q, r);
  // q is (w, x, y, z) with the scalar first, as the {2, 0, 0, 0} case confirms: cos 45 and sin 45
  // about z make a 90 degree turn.
  const point3d p = mmat(r, setv(1, 0, 0));
  EXPECT_NEAR(p.x, 0, 1e-7);
  EXPECT_NEAR(p.y, 1, 1e-7);
  EXPECT_NEAR(p.z, 0, 1e-7);
  double m[3][3];
  // The 3x3 overload reads the same row-major layout: (0, 1, 2) turned 90 degrees about z is (-1,
  // 0, 2).
  for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = r[i];
  const point3d p2 = mmat(m, setv(0, 1, 2));
  EXPECT_NEAR(p2.x, -1, 1e-7);
  EXPECT_NEAR(p2.y, 0, 1e-7);
  EXPECT_NEAR(p2.z, 2, 1e-7);
  // Not normalised: a quaternion of norm 2 scales by 4.
  double q2[4] = {2, 0, 0, 0};
  q2rot(q2, r);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[4], 4);
  EXPECT_EQ(r[8], 4);
  EXPECT_EQ(r[1], 0);
  // The product is taken in double and rounded once.
  double big[9] = {1, 1e-9, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(mmat(big, setv(1, 1, 0)).x, static_cast<float>(1.0 + 1e-9));
}

// Places D and checks the recovered length, angle and dihedral.
void expectPlacement(point3d A, point3d B, point3d C, float torDeg, float len, float angDeg) {
  // tor2pos22 takes radians, returns 1 on success and writes D through the three pointers.
  const float tor = static_cast<float>(torDeg * kPi / 180.0), ang = static_cast<float>(angDeg * kPi / 180.0);
  point3d D;
  ASSERT_EQ(tor2pos22(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z, tor, len, ang, &D.x, &D.y, &D.z), 1);
  EXPECT_NEAR(norm(minu(D, C)), len, 2e-6f * len);
  EXPECT_NEAR(angv(minu(B, C), minu(D, C)), ang, 2e-5f);
  // phi reports in [0, 360), so the requested torsion is shifted there first: -120 becomes 240,
  // -180 becomes 180.
  double got = phiOf(A, B, C, D), want = std::fmod(torDeg + 360.0, 360.0);
  double diff = std::fabs(got - want);
  // The shorter way round counts, so a result of 359.999 against a wanted 0 is 0.001 apart.
  diff = std::min(diff, 360.0 - diff);
  EXPECT_LT(diff, 0.002) << "dihedral " << got << " for " << torDeg;
}

// 3 geometries, 11 torsions, 3 lengths and 4 bond angles give 396 placements, including a nearly
// straight angle (170) and torsions on both sides of 0 and 180.
TEST(Point3, Tor2pos22RoundTrips) {
  const point3d geometries[][3] = {
      {{0.0f, 1.4f, 0.2f}, {0.3f, 0.0f, 0.0f}, {1.8f, -0.2f, 0.1f}},
      {{12.1f, -3.4f, 7.7f}, {13.0f, -2.1f, 8.3f}, {14.4f, -2.5f, 8.0f}},
      {{-1.0f, 2.0f, -3.0f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 2.0f}},
  };
  const float torsions[] = {-180, -120, -60, -1, 0, 1, 60, 120, 179.5f, 180, 300};
  const float lengths[] = {1.0f, 1.52f, 3.8f};
  const float angles[] = {60.0f, 109.5f, 121.7f, 170.0f};
  for (const auto& g : geometries)
    for (float t : torsions)
      for (float l : lengths)
        for (float a : angles) expectPlacement(g[0], g[1], g[2], t, l, a);
}

TEST(Point3, Tor2pos22ZeroTorsionIsCisToA) {
  // A lies on +y from B and C on +x, so torsion 0 puts D on A's side of the B-C bond.
  const point3d A{0, 1, 0}, B{0, 0, 0}, C{1, 0, 0};
  point3d D;
  ASSERT_EQ(tor2pos22(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z, 0.0f, 1.0f, static_cast<float>(kPi / 2), &D.x,
                      &D.y, &D.z),
            1);
  EXPECT_NEAR(D.x, 1, 1e-6);
  EXPECT_NEAR(D.y, 1, 1e-6);
  EXPECT_NEAR(D.z, 0, 1e-6);
  // A quarter turn puts D where phi reports 90.
  ASSERT_EQ(tor2pos22(A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y, C.z, static_cast<float>(kPi / 2), 1.0f,
                      static_cast<float>(kPi / 2), &D.x, &D.y, &D.z),
            1);
  EXPECT_NEAR(D.x, 1, 1e-6);
  EXPECT_NEAR(D.y, 0, 1e-6);
  EXPECT_NEAR(D.z, 1, 1e-6);
}

// A degenerate frame (B on A, or A, B, C collinear) makes tor2pos22 print a message, move B by
// 0.01 and place D again. The moved coordinate follows the largest absolute component of w, ties
// to the lower index: x moves B.y, y moves B.z, z moves B.x.
TEST(Point3, Tor2pos22RepairsDegenerateInputOnce) {
  struct Case {
    point3d A, B, C, movedB;
  };
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 0.01f, 0}},        // B on A; w.x ties w.y -> B.y
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0.01f, 0}},        // collinear along x -> B.y
      {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 1, 0.01f}},        // along y -> B.z
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0.01f, 0, 1}},        // along z -> B.x
      {{0, -1, -2}, {0, 0, 0}, {0, 1, 2}, {0.01f, 0, 0}},      // |w.z| > |w.y| > |w.x| -> B.x
      {{2, 2, 2}, {2, 2, 2}, {2, 2, 2.5f}, {2.01f, 2, 2}},     // B on A, w along z -> B.x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.B.x << " " << c.B.y << " " << c.B.z);
    point3d D;
    int ret = 0;
    const std::string out = captureStdout([&] {
      ret = tor2pos22(c.A.x, c.A.y, c.A.z, c.B.x, c.B.y, c.B.z, c.C.x, c.C.y, c.C.z, 1.0f, 1.5f, 2.0f, &D.x, &D.y,
                      &D.z);
    });
    EXPECT_EQ(ret, 1);
    EXPECT_EQ(out, "make adjustment tor2pos22\n");
    // D is placed against the moved B.
    EXPECT_NEAR(norm(minu(D, c.C)), 1.5f, 1e-5f);
    // The bond angle is measured at the moved B, since D was built from it.
    EXPECT_NEAR(angv(minu(c.movedB, c.C), minu(D, c.C)), 2.0f, 1e-4f);
  }
}

TEST(Point3, Tor2pos22FailsWhenStillDegenerate) {
  point3d D{9, 9, 9};
  int ret = -1;
  // All three points coincide, so w is zero, index 0 wins and B.y moves from 2 to 2.01; the frame
  // is still degenerate, so the call returns 0 and prints the moved B.
  const std::string out =
      captureStdout([&] { ret = tor2pos22(1, 2, 3, 1, 2, 3, 1, 2, 3, 0.5f, 1.5f, 2.0f, &D.x, &D.y, &D.z); });
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(out,
            "make adjustment tor2pos22\n"
            "wrong in tor2pos22 [1.000000 2.000000 3.000000] [1.000000 2.010000 3.000000] [1.000000 2.000000 3.000000]\n");
  EXPECT_EQ(D.x, 1);
  EXPECT_EQ(D.y, 2);
  EXPECT_EQ(D.z, 3);
}

// expval[i] holds exp(-i/100) for i from 0 to 999, rounded to seven decimals and stored as float:
// entry 100 is exp(-1) = 0.3678794.
TEST(Point3, ExpvalTable) {
  EXPECT_EQ(expval[0], 1.0f);
  EXPECT_EQ(expval[1], 0.9900498f);
  EXPECT_EQ(expval[100], 0.3678794f);
  EXPECT_EQ(expval[999], 0.0000459f);
  // The tolerance is half a unit in the seventh decimal plus the float rounding, and entries must
  // never increase.
  for (int i = 0; i < 1000; ++i) {
    const double exact = std::exp(-i / 100.0);
    EXPECT_NEAR(expval[i], exact, 5.1e-8 + 1e-7 * exact) << i;  // seven decimals, then float
    if (i > 0) {
      EXPECT_LE(expval[i], expval[i - 1]) << i;
    }
  }
}

TEST(Point3, GaussiansAndTheirTable) {
  // With x = 3, sigma = 2, mu = 1 the exponent is -(3-1)^2 / (2*2^2) = -0.5.
  EXPECT_FLOAT_EQ(squgaussian(3.0f, 2.0f, 1.0f), -0.5f);
  EXPECT_FLOAT_EQ(expgaussian(3.0f, 2.0f, 1.0f), std::exp(-0.5f));
  EXPECT_FLOAT_EQ(expgaussianq(-1.0f, 4.0f), std::exp(-0.25f));
  EXPECT_EQ(expgaussian2(1.5f, 0.7f, 1.5f), 1.0f);
  // Exponent 0.5 -> entry 50; just under 0.01 -> entry 0.
  EXPECT_EQ(expgaussian2(3.0f, 2.0f, 1.0f), expval[50]);
  // 0.14 gives 0.14^2/2 = 0.0098, rounded down to entry 0, while 0.15 gives 0.01125, entry 1: the
  // index is a hundred times the exponent, truncated.
  EXPECT_EQ(expgaussian2(0.14f, 1.0f, 0.0f), expval[0]);
  EXPECT_EQ(expgaussian2(0.15f, 1.0f, 0.0f), expval[1]);
  // Saturation and inputs without a table index: the last entry.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, sigma, mu;
  };
  // 4.47 gives 9.99 and entry 999; a zero sigma, NaN, infinity, or 1e30/1e-30 overflowing to
  // infinity also land on the last entry.
  const Case last[] = {{4.47f, 1.0f, 0.0f}, {100.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                       {nan, 1.0f, 0.0f},   {inf, 1.0f, 0.0f},   {1.0f, nan, 0.0f}, {1e30f, 1e-30f, 0.0f}};
  for (const Case& c : last) EXPECT_EQ(expgaussian2(c.x, c.sigma, c.mu), expval[999]) << c.x << " " << c.sigma;
  // The table tracks expf in steps of 0.01 of the exponent.
  for (float x = 0.0f; x < 4.0f; x += 0.037f) {
    const float exact = expgaussian(x, 1.3f, 0.2f);
    EXPECT_LE(expgaussian2(x, 1.3f, 0.2f), exact * 1.0101f + 1e-7f) << x;
    EXPECT_GE(expgaussian2(x, 1.3f, 0.2f), exact * 0.9999f - 1e-7f) << x;
  }
}

TEST(Point3, BackboneRecordDefaults) {
  // A default point3f starts with -1 in the partner and type slots checked here, zero energy and
  // coordinates, ss 'C' and aa a space.
  const point3f r;
  EXPECT_EQ(r.hbPartner[0], -1);
  EXPECT_EQ(r.hbPartner[1], -1);
  EXPECT_EQ(r.hbType[0], -1);
  EXPECT_EQ(r.hbe[1], 0.0f);
  EXPECT_EQ(r.ss, 'C');
  EXPECT_EQ(r.aa, ' ');
  EXPECT_EQ(r.ca.x, 0.0f);
}

}  // namespace
