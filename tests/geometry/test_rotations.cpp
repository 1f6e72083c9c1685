// Rotation matrices, point rotations and group moves of point lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/rotations.hpp"
#include "geometry/vector_algebra.hpp"
#include "support/capture.hpp"
#include "support/vector_checks.hpp"

using namespace vornask;

using vk_test::apply3;
using vk_test::captureStdout;
using vk_test::expectNear;

namespace {

using V = std::vector<float>;
using M = std::vector<std::vector<float>>;
// A float quarter turn in radians for the matrix builders; the point and group rotations below
// take degrees.
constexpr float kHalfPi = 1.5707963f;

// The axis (0, 0, 2) is not unit length, yet the result matches a unit axis; A turns x to y about
// +z and is 4x4 with a homogeneous last row and column.
TEST(Rotations, MatrixAIsRightHandedAndBItsTranspose) {
  M a, b;
  ASSERT_TRUE(RotationMatrixA(V{0, 0, 2}, kHalfPi, a));
  ASSERT_TRUE(RotationMatrixB(V{0, 0, 2}, kHalfPi, b));
  const M wantA{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    expectNear(a[i], wantA[i]);
    // Only the 3x3 block is transposed in B; the fourth row and column must equal A's.
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(b[i][j], i < 3 && j < 3 ? wantA[j][i] : wantA[i][j], 1e-6f);
  }
  EXPECT_EQ(a[3], (V{0, 0, 0, 1}));
  // A general axis: the two builders are exact transposes up to rounding, and A keeps lengths.
  ASSERT_TRUE(RotationMatrixA(V{1, 2, 3}, 0.7f, a));
  ASSERT_TRUE(RotationMatrixB(V{1, 2, 3}, 0.7f, b));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[j][i], 1e-6f);
  EXPECT_NEAR(vectorlength(apply3(a, V{3, -1, 2})), vectorlength(V{3, -1, 2}), 1e-5f);
  // Points on the axis stay put.
  expectNear(apply3(a, V{1, 2, 3}), V{1, 2, 3}, 1e-5f);
}

// An axis with other than three elements gives error 1 and a length near zero (0.005 here) error
// 2, both returning false and leaving the matrix untouched.
TEST(Rotations, MatrixBuildersRejectBadAxes) {
  const M before{{7}};
  for (bool useA : {true, false}) {
    const std::string name = useA ? "RotationMatrixA()" : "RotationMatrixB()";
    const auto build = [&](const V& u, M& m) { return useA ? RotationMatrixA(u, 1.0f, m) : RotationMatrixB(u, 1.0f, m); };
    M m = before;
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(build(V{0, 1}, m)); }), "Error 1 in " + name + "\n");
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(build(V{0, 1, 0, 0}, m)); }), "Error 1 in " + name + "\n");
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(build(V{0.005f, 0, 0}, m)); }),
              "Error in norm()! length~=0!\n0.005\t0\t0\t\n0\t0\t0\t\nError 2 in " + name + "\n");
    EXPECT_EQ(m, before);
  }
}

TEST(Rotations, CoordinateRotationSenseAndSizes) {
  V out{9, 9, 9, 9};
  // CoordinateRotation turns the point about the line from the second to the third argument; 90
  // degrees about +z takes x to -y, the opposite sense to matrix A, and swapping the ends reverses
  // it.
  ASSERT_TRUE(CoordinateRotation(V{1, 0, 0}, V{0, 0, 0}, V{0, 0, 1}, 90.0f, out));
  expectNear(out, V{0, -1, 0});
  ASSERT_TRUE(CoordinateRotation(V{1, 0, 0}, V{0, 0, 1}, V{0, 0, 0}, 90.0f, out));
  expectNear(out, V{0, 1, 0});
  // About an axis away from the origin.
  ASSERT_TRUE(CoordinateRotation(V{2, 1, 5}, V{1, 1, 0}, V{1, 1, 1}, 180.0f, out));
  expectNear(out, V{0, 1, 5}, 1e-6f);

  V p{1, 0, 0};
  // The two-vector overload turns about an axis through the origin and leaves the input point
  // unchanged.
  ASSERT_TRUE(CoordinateRotation(p, V{0, 0, 1}, 90.0f, out));
  expectNear(out, V{0, -1, 0});
  EXPECT_EQ(p, (V{1, 0, 0}));

  V bad{1, 0};
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(CoordinateRotation(bad, V{0, 0, 0}, V{0, 0, 1}, 90.0f, out)); }),
            "Error in CoordinateRotation()\n");
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(CoordinateRotation(V{1, 0, 0}, V{0, 0}, V{0, 0, 1}, 90.0f, out)); }),
            "Error in CoordinateRotation()\n");
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(CoordinateRotation(bad, V{0, 0, 1}, 90.0f, out)); }),
            "Error in CoordinateRotation()\n");
  // Here the short axis is reported by RotationMatrixB, not by CoordinateRotation.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(CoordinateRotation(p, V{0, 0}, 90.0f, out)); }),
            "Error 1 in RotationMatrixB()\n");
}

TEST(Rotations, GroupRotationOfPointLists) {
  const V s{1, 1, 0}, e{1, 1, 5};
  M P{{2, 1, 0}, {1, 1, 3}};
  // (1, 1, 3) lies on the axis, so only the first point moves.
  ASSERT_TRUE(GroupRotation1(s, e, 180.0f, P));
  expectNear(P[0], V{0, 1, 0});
  expectNear(P[1], V{1, 1, 3});

  // A zero turn keeps the coordinates but leaves every moved point with three elements.
  M longer{{1, 2, 3, 4, 5}, {6, 7, 8}};
  ASSERT_TRUE(GroupRotation(s, e, 0.0f, longer));
  expectNear(longer[0], V{1, 2, 3});
  expectNear(longer[1], V{6, 7, 8});

  // Index list: a repeated index is turned twice (90 + 90), others are left alone.
  M Q{{2, 1, 0}, {3, 1, 0}, {4, 1, 0}};
  ASSERT_TRUE(GroupRotation(s, e, 90.0f, Q, std::vector<short>{0, 2, 0}));
  expectNear(Q[0], V{0, 1, 0});
  expectNear(Q[1], V{3, 1, 0});
  expectNear(Q[2], V{1, -2, 0}, 1e-6f);

  M R{{2, 1, 0}, {3, 1, 0}, {4, 1, 0}};
  // GroupRotationid moves the points from index 1 on; a start equal to the list size moves none
  // and still returns true.
  ASSERT_TRUE(GroupRotationid(s, e, 180.0f, R, 1));
  expectNear(R[0], V{2, 1, 0});
  expectNear(R[1], V{-1, 1, 0});
  expectNear(R[2], V{-2, 1, 0});
  const M keep = R;
  ASSERT_TRUE(GroupRotationid(s, e, 180.0f, R, 3));
  EXPECT_EQ(R, keep);

  // Single point in place.
  V p{2, 1, 0, 99};
  // The single-point version also drops elements past the third.
  ASSERT_TRUE(GroupRotationt(s, e, 180.0f, p));
  expectNear(p, V{0, 1, 0});
}

TEST(Rotations, GroupMovesRefuseBadAxesAndRangesAndMoveNothing) {
  const M before{{2, 1, 0}, {3, 1, 0}};
  M P = before;
  const V s{1, 1, 0}, e{1, 1, 5};
  const std::string msg = "Error in GroupRotation()\n";
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotation(V{1, 1}, e, 90.0f, P)); }), msg);
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotation1(s, V{1, 1, 5, 0}, 90.0f, P)); }), msg);
  // The index list is checked whole before any point moves: a valid 0 beside an out-of-range 2
  // still leaves P as it was.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotation(s, e, 90.0f, P, std::vector<short>{0, 2})); }), msg);
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotation(s, e, 90.0f, P, std::vector<short>{-1})); }), msg);
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotationid(s, e, 90.0f, P, -1)); }), msg);
  // Axis of zero length: the matrix builder's messages.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotation(s, s, 90.0f, P)); }),
            "Error in norm()! length~=0!\n0\t0\t0\t\n0\t0\t0\t\nError 2 in RotationMatrixB()\n");
  EXPECT_EQ(P, before);
}

TEST(Rotations, GroupTranslations) {
  const V t{1, 2, 3};
  M P{{0, 0, 0, 7}, {1, 1, 1}, {5}};
  ASSERT_TRUE(GroupTranslation(t, P));
  EXPECT_EQ(P, (M{{1, 2, 3, 7}, {2, 3, 4}, {5}}));  // nothing resized; a short point is left alone
  M empty;
  // An empty list succeeds, while a translation of two elements is refused.
  EXPECT_TRUE(GroupTranslation(t, empty));
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupTranslation(V{1, 2}, P)); }), "Error in GroupTranslation\n");
}

}  // namespace
