// Float-vector algebra: length rules, normalisation thresholds, angles and matrix checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vector_algebra.hpp"
#include "support/capture.hpp"

using namespace vornask;

using vk_test::captureStdout;

namespace {

using V = std::vector<float>;
using M = std::vector<std::vector<float>>;
// Reference pi in single precision; the angle and conversion checks compare against it with
// tolerances that absorb float rounding.
constexpr float kPi = 3.14159265358979f;

// Each routine here is expected to return exactly 0 for an empty first vector, whatever the second
// vector holds.
TEST(VectorAlgebra, EmptyFirstVectorGivesZero) {
  const V empty, some{3.0f, 4.0f};
  EXPECT_EQ(innerproduct_univ(empty, some), 0.0f);
  EXPECT_EQ(vectorlength_univ(empty), 0.0f);
  EXPECT_EQ(vectorlength2_univ(empty), 0.0f);
  EXPECT_EQ(square_len(empty), 0.0f);
  EXPECT_EQ(Distance_point(empty, some), 0.0f);
  // The first vector drives the loop: the longer second one is not read past it.
  EXPECT_EQ(innerproduct_univ(V{2.0f}, V{3.0f, 100.0f}), 6.0f);
  // Only the first components meet: |4 - 1| = 3, while counting the 100 as well would give about
  // 100.
  EXPECT_EQ(Distance_point(V{1.0f}, V{4.0f, 100.0f}), 3.0f);
}

// The _univ sum and difference write only as many components as the output already has, and multi
// scales three components in place.
TEST(VectorAlgebra, UnivFormsFollowTheirDrivingVector) {
  V out;
  vectorsum_univ(V{1.0f, 2.0f}, V{3.0f, 4.0f}, out);
  subtract_univ(V{1.0f, 2.0f}, V{3.0f, 4.0f}, out);
  // An empty output stays empty after both calls: neither routine resizes it.
  EXPECT_TRUE(out.empty());

  V two(2, 0.0f);
  vectorsum_univ(V{1.0f, 2.0f, 9.0f}, V{3.0f, 4.0f, 9.0f}, two);
  // Two components out of three-component inputs: 1 + 3 = 4, 2 + 4 = 6, and the 9s are never
  // added.
  EXPECT_EQ(two, (V{4.0f, 6.0f}));
  subtract_univ(V{1.0f, 2.0f, 9.0f}, V{3.0f, 5.0f, 9.0f}, two);
  // The first argument minus the second: 1 - 3 = -2 and 2 - 5 = -3.
  EXPECT_EQ(two, (V{-2.0f, -3.0f}));

  V v{1.0f, 2.0f, 3.0f, 4.0f}, scaled(4, 0.0f);
  multi_univ(2.0f, v, scaled);
  EXPECT_EQ(scaled, (V{2.0f, 4.0f, 6.0f, 8.0f}));
  multi(2.0f, v);  // three components only
  // The fourth component keeps its 4, which also shows that multi_univ left v untouched when it
  // filled scaled.
  EXPECT_EQ(v, (V{2.0f, 4.0f, 6.0f, 4.0f}));
}

TEST(VectorAlgebra, ThreeComponentProductsAndDistances) {
  V out(3);
  crossproduct(V{1, 0, 0}, V{0, 1, 0}, out);
  // x cross y gives +z, the right-handed orientation.
  EXPECT_EQ(out, (V{0, 0, 1}));
  V a{1, 2, 3};
  crossproduct(a, V{4, 5, 6}, a);  // the output may be an input
  // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3) uses the original a throughout, so no
  // component may be overwritten before all three are computed.
  EXPECT_EQ(a, (V{-3, 6, -3}));
  // 1*4 + 2*5 + 3*6 = 32; the 100s would add 10000 if a fourth component were read.
  EXPECT_EQ(innerproduct(V{1, 2, 3, 100}, V{4, 5, 6, 100}), 32.0f);
  // dist gives the squared distance, 3² + 4² = 25, whereas Points2Distance below takes the root.
  EXPECT_EQ(dist(V{0, 0, 0}, V{3, 4, 0}), 25.0f);
  EXPECT_EQ(Points2Distance(V{0, 0, 0}, V{3, 4, 0}), 5.0f);
  EXPECT_EQ(Points2Distance2(V{1, 1, 1}, V{1, 1, 3}), 4.0f);
  // A length of 5 from the 3-4-5 triangle; both length forms ignore the fourth component, 100.
  EXPECT_EQ(vectorlength(V{3, 4, 0, 100}), 5.0f);
  EXPECT_EQ(vectorlength2(V{3, 4, 0, 100}), 25.0f);
  // Internal geometry of two four-point sets: distances from point 0 differ by 3, 0 and 4.
  const M A{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const M B{{5, 5, 5}, {9, 5, 5}, {5, 7, 5}, {5, 5, 12}};
  // Only distances from point 0 enter: the pair 1-2 differs as well (√5 in A against √20 in B),
  // yet the result is exactly √(3² + 0² + 4²) = 5.
  EXPECT_FLOAT_EQ(Distance_pointx(A, B), 5.0f);
}

TEST(VectorAlgebra, DegreesAndRadiansUseSinglePrecisionPi) {
  EXPECT_NEAR(deg2rad(90.0f), kPi / 2, 1e-7);
  EXPECT_NEAR(rad2deg(kPi / 4), 45.0f, 1e-5);
  // A round trip through both conversions must come back within four units in the last place.
  EXPECT_FLOAT_EQ(rad2deg(deg2rad(123.0f)), 123.0f);
}

TEST(VectorAlgebra, ShowMyvectorWritesTabSeparatedElements) {
  // Every element is followed by a tab, then one newline ends the line; floats print in the
  // stream's default format, so 1 appears without decimals.
  EXPECT_EQ(captureStdout([] { ShowMyvector(V{1.0f, 2.5f, -3.0f}); }), "1\t2.5\t-3\t\n");
  // An empty vector still prints the closing newline.
  EXPECT_EQ(captureStdout([] { ShowMyvector(V{}); }), "\n");
}

// The norm family: squared length against 1e-4 for norm*, length against 1e-4 for norm2*.
TEST(VectorAlgebra, NormThresholdsSquaredLengthVersusLength) {
  struct Case {
    V v;
    bool normOk;   // squared length >= 1e-4
    bool norm2Ok;  // length >= 1e-4
  };
  // A squared-length bound of 1e-4 means a length of 0.01: 0.0099 squares to 9.8e-5 and fails
  // norm, 0.0101 squares to 1.02e-4 and passes; 5e-5 is below 1e-4 even as a length, so every form
  // fails.
  const Case cases[] = {
      {{0.005f, 0.005f, 0.005f}, false, true},  // squared 7.5e-5, length 8.7e-3
      {{0.0099f, 0.0f, 0.0f}, false, true},
      {{0.0101f, 0.0f, 0.0f}, true, true},
      {{5e-5f, 0.0f, 0.0f}, false, false},
      {{0.0f, 0.0f, 0.0f}, false, false},
      {{3.0f, 0.0f, 4.0f}, true, true},
  };
  for (const Case& c : cases) {
    // The first components of the cases are all distinct, so they identify a failing case.
    SCOPED_TRACE(c.v[0]);
    // Outputs are prefilled with 7 so that an output a failing call leaves untouched can be told
    // from one it wrote.
    V out(3, 7.0f);
    const std::string text = captureStdout([&] { EXPECT_EQ(norm(c.v, out), c.normOk); });
    V u(3, 7.0f);
    const std::string univText = captureStdout([&] { EXPECT_EQ(norm_univ(c.v, u), c.normOk); });
    V w = c.v;
    EXPECT_EQ(norm_warnless(w), c.normOk);
    V wu = c.v;
    EXPECT_EQ(norm_univ_warnless(wu), c.normOk);
    V o2(3, 7.0f);
    // norm2 is expected to print nothing here, even when it fails; it reports only a size
    // mismatch, as the next test shows.
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(norm2(c.v, o2), c.norm2Ok); }), "");
    V w2 = c.v;
    EXPECT_EQ(norm2_warnless(w2), c.norm2Ok);

    if (c.normOk) {
      EXPECT_EQ(text, "");
      EXPECT_EQ(univText, "");
      EXPECT_NEAR(vectorlength(out), 1.0f, 1e-6);
      // All four norm forms must give bit-identical unit vectors, whether they write to an output
      // or normalise in place.
      EXPECT_EQ(out, w);
      EXPECT_EQ(u, w);
      EXPECT_EQ(wu, w);
    } else {
      std::ostringstream vs;
      for (float x : c.v) vs << x << '\t';
      // norm prints its message, then the input, then the untouched output of 7s, each element
      // followed by a tab; norm_univ prints the message line only.
      EXPECT_EQ(text, "Error in norm()! length~=0!\n" + vs.str() + "\n7\t7\t7\t\n");
      EXPECT_EQ(univText, "Error in norm()! length~=0!\n");
      // A failing call changes neither the output nor an in-place argument.
      EXPECT_EQ(out, V(3, 7.0f));
      EXPECT_EQ(w, c.v);
      EXPECT_EQ(wu, c.v);
    }
    if (c.norm2Ok) {
      EXPECT_NEAR(vectorlength(o2), 1.0f, 1e-6);
      EXPECT_NEAR(vectorlength(w2), 1.0f, 1e-6);
    } else {
      EXPECT_EQ(o2, V(3, 7.0f));
      EXPECT_EQ(w2, c.v);
    }
  }
}

TEST(VectorAlgebra, NormEdgeCasesOfTheUnivForms) {
  V empty, out;
  // An empty vector has length 0, so norm_univ reports and fails, while norm2, whose empty output
  // matches the empty input in size, fails silently.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(norm_univ(empty, out)); }), "Error in norm()! length~=0!\n");
  EXPECT_FALSE(norm_univ_warnless(empty));
  EXPECT_FALSE(norm2_warnless(empty));
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(norm2(empty, out)); }), "");
  // norm2 needs out of v's size; it prints both vectors otherwise.
  V shortOut(2, 0.0f);
  // The message is followed by the input and then the short output, each on its own line.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(norm2(V{1, 2, 3}, shortOut)); }), "Error in norm() \n1\t2\t3\t\n0\t0\t\n");
  EXPECT_EQ(shortOut, V(2, 0.0f));
  // Five components: all are normalised.
  V five{1, 1, 1, 1, 0}, five2(5);
  ASSERT_TRUE(norm2(five, five2));
  // Four ones have length 2, so each becomes 1 / 2 = 0.5; the fifth component is read and scaled
  // too, unlike in the three-component routines.
  EXPECT_EQ(five2, (V{0.5f, 0.5f, 0.5f, 0.5f, 0.0f}));
  ASSERT_TRUE(norm_univ_warnless(five));
  EXPECT_EQ(five, five2);
}

TEST(VectorAlgebra, Points2AngleRightAndStraight) {
  // The angle is measured at the middle point: (1,0,0) and (0,1,0) seen from the origin are
  // perpendicular.
  EXPECT_NEAR(Points2Angle(V{1, 0, 0}, V{0, 0, 0}, V{0, 1, 0}), kPi / 2, 1e-6);
  // The middle point lies between the others, so the two directions are opposite; 3.1415927f is pi
  // rounded to float.
  EXPECT_FLOAT_EQ(Points2Angle(V{0, 0, 0}, V{1, 0, 0}, V{2, 0, 0}), 3.1415927f);
  // Collinear points whose rounded cosine falls just below -1 are clamped, not rejected.
  EXPECT_FLOAT_EQ(Points2Angle(V{0.1f, 0.2f, 0.3f}, V{0.4f, 0.5f, 0.6f}, V{0.7f, 0.8f, 0.9f}), 3.1415927f);
  // Legs of different length, 2 and √2: cos = 2 / (2 * √2) = 0.7071, so the angle is pi/4 and the
  // lengths do not leak into it.
  EXPECT_NEAR(Points2Angle(V{2, 0, 0}, V{0, 0, 0}, V{1, 1, 0}), kPi / 4, 1e-6);
  // Coincident points: 0/0 gives a not-a-number cosine, which passes unclamped and is returned.
  EXPECT_TRUE(std::isnan(Points2Angle(V{1, 2, 3}, V{1, 2, 3}, V{4, 5, 6})));
}

TEST(VectorAlgebra, Points2DihedralSignsAndPlanarCases) {
  const V p1{1, 0, 0}, p2{0, 0, 0}, p3{0, 0, 1};
  // The torsion runs about p2 -> p3 along +z; p4 at +y gives +pi/2 and its mirror at -y gives
  // -pi/2.
  EXPECT_NEAR(Points2Dihedral(p1, p2, p3, V{0, 1, 1}), kPi / 2, 1e-6);
  EXPECT_NEAR(Points2Dihedral(p1, p2, p3, V{0, -1, 1}), -kPi / 2, 1e-6);
  // The positive branch needs a strictly positive sign test: planar trans is -pi, cis is -0.
  EXPECT_EQ(Points2Dihedral(p1, p2, p3, V{-1, 0, 1}), -std::acos(-1.0f));
  const float cis = Points2Dihedral(p1, p2, p3, V{1, 0, 1});
  EXPECT_EQ(cis, 0.0f);
  // The cis result is a zero carrying the minus sign.
  EXPECT_TRUE(std::signbit(cis));
}

TEST(VectorAlgebra, Points2DihedralDegenerateNormals) {
  float r = 0;
  // p1, p2, p3 collinear: the first normal vanishes.
  std::string text = captureStdout([&] { r = Points2Dihedral(V{0, 0, 0}, V{0, 0, 1}, V{0, 0, 2}, V{1, 0, 2}); });
  // 6.2831855f is 2 pi rounded to float, the value returned when a normal cannot be normalised.
  EXPECT_EQ(r, 6.2831855f);
  // The captured text is norm's report (message, input and output, all zeros), then a line naming
  // which normal failed, then an empty line.
  EXPECT_EQ(text, "Error in norm()! length~=0!\n0\t0\t0\t\n0\t0\t0\t\nError in Points2Dihedral 1\n\n");
  // p2, p3, p4 collinear: the second one.
  text = captureStdout([&] { r = Points2Dihedral(V{1, 0, 0}, V{0, 0, 0}, V{0, 0, 1}, V{0, 0, 3}); });
  EXPECT_EQ(r, 6.2831855f);
  EXPECT_EQ(text, "Error in norm()! length~=0!\n0\t0\t0\t\n0\t0\t0\t\nError in Points2Dihedral 2\n\n");
}

TEST(VectorAlgebraDeathTest, Points2AngleEndsTheProcessWithFailureStatus) {
  // Squared distances so small that their product underflows: the cosine becomes infinite.
  const V p1{1e-20f, 0, 0}, p2{0, 0, 0}, p3{2e-20f, 0, 0};
  // Exit code 1 shows the routine ends the process itself instead of returning a value; the empty
  // pattern accepts any standard error output.
  EXPECT_EXIT(Points2Angle(p1, p2, p3), testing::ExitedWithCode(1), "");
  // The message goes to standard output; check it in a child that captures it.
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        std::atexit([] {
          const std::string out = testing::internal::GetCapturedStdout();
          std::fputs(out == "Error, float Points2Angle()\n" ? "message ok" : "message wrong", stderr);
        });
        Points2Angle(p1, p2, p3);
      },
      testing::ExitedWithCode(1), "message ok");
}

TEST(VectorAlgebra, SetMatrixAndMatrixTimesMatrix) {
  M m{{1, 2}};
  // SetMatrix replaces the contents with rows of zeros of the given shape, whatever the matrix
  // held before; zero rows leave it empty.
  SetMatrix(m, 2, 3);
  EXPECT_EQ(m, (M{{0, 0, 0}, {0, 0, 0}}));
  SetMatrix(m, 0, 3);
  EXPECT_TRUE(m.empty());

  const M A{{1, 2}, {3, 4}}, B{{5, 6}, {7, 8}};
  M C(2, V(2, -1.0f));
  // The three counts are rows written, terms summed and columns written: 19 = 1*5 + 2*7 and 50 =
  // 3*6 + 4*8.
  MatrixTimesMatrix(A, B, C, 2, 2, 2);
  EXPECT_EQ(C, (M{{19, 22}, {43, 50}}));
  MatrixTimesMatrix(A, B, C, 1, 0, 2);  // n <= 0: the entries become 0
  EXPECT_EQ(C, (M{{0, 0}, {43, 50}}));
  MatrixTimesMatrix(A, B, C, 0, 2, 2);  // m <= 0: nothing written
  // A negative column count writes nothing either, so C keeps the row from the earlier call.
  MatrixTimesMatrix(A, B, C, 2, 2, -1);
  EXPECT_EQ(C, (M{{0, 0}, {43, 50}}));
}

TEST(VectorAlgebra, OuterProductAndItsSizeCheck) {
  M m;
  // m[i][j] = u[i] * v[j], e.g. 8 = 2 * 4; the empty m is sized by the call.
  ASSERT_TRUE(TransVectorTimesVector(V{1, 2}, V{3, 4}, m));
  EXPECT_EQ(m, (M{{3, 4}, {6, 8}}));
  M kept{{9}};
  // Vectors of different lengths are refused with a message, and the matrix keeps its old
  // contents.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(TransVectorTimesVector(V{1, 2}, V{3, 4, 5}, kept)); }),
            "Error in TransVectorTimesVector()\n");
  EXPECT_EQ(kept, (M{{9}}));
}

TEST(VectorAlgebra, MatrixTimesTransVectorAndItsSizeCheck) {
  const M m23{{1, 2, 3}, {4, 5, 6}};
  V out{42};
  // The vector must have as many elements as the matrix has columns: 2 against 3 is refused and
  // out keeps its 42.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(MatrixTimesTransVector(m23, V{1, 1}, out)); }),
            "Error in MatrixTimesTransVector()\n");
  EXPECT_EQ(out, V{42});
  // An empty matrix with an empty vector is refused too.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(MatrixTimesTransVector(M{}, V{}, out)); }),
            "Error in MatrixTimesTransVector()\n");

  // (1 - 3, 4 - 6) = (-2, -2); out grows from one element to two.
  ASSERT_TRUE(MatrixTimesTransVector(m23, V{1, 0, -1}, out));
  EXPECT_EQ(out, (V{-2, -2}));
  V v{1, 2, 3};
  const M rot{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  // The result (-2, 1, 3) is the rotation of the original (1, 2, 3), so v may serve as input and
  // output at once.
  ASSERT_TRUE(MatrixTimesTransVector(rot, v, v));  // in place
  EXPECT_EQ(v, (V{-2, 1, 3}));
}

TEST(VectorAlgebra, RealTimesMatrixAndMatrixAddMatrix) {
  const M A{{1, 2}, {3, 4}};
  M out(2, V(2));
  RealTimesMatrix(-2.0f, A, out);
  EXPECT_EQ(out, (M{{-2, -4}, {-6, -8}}));
  M C(2, V(2));
  // Element-wise sum: A + (-2A) = -A.
  ASSERT_TRUE(MatrixAddMatrix(A, out, C));
  EXPECT_EQ(C, (M{{-1, -2}, {-3, -4}}));

  M wrongRows(3, V(2)), wrongCols(2, V(3));
  // A mismatch in rows or in columns is refused in either argument order, and the target keeps its
  // 5s.
  for (const M* bad : {&wrongRows, &wrongCols}) {
    M target(2, V(2, 5.0f));
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(MatrixAddMatrix(A, *bad, target)); }),
              "Error size! MatrixAddMatrix()\n");
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(MatrixAddMatrix(*bad, A, target)); }),
              "Error size! MatrixAddMatrix()\n");
    EXPECT_EQ(target, M(2, V(2, 5.0f)));
  }
}

}  // namespace
