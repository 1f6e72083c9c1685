// Group rotations and translations of poses and Rots, and the random rotation of a pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "geometry/rotations.hpp"
#include "geometry/vector_algebra.hpp"
#include "structure/record_motion.hpp"
#include "support/capture.hpp"
#include "support/vector_checks.hpp"

using namespace vornask;

using vk_test::apply3;
using vk_test::captureStdout;
using vk_test::expectNear;

namespace {

using V = std::vector<float>;
using M = std::vector<std::vector<float>>;
// Pi over two as a float; with it the expected turn (2a - 1) * kHalfPi runs from -pi/2 at a = 0 to
// pi/2 at a = 1.
constexpr float kHalfPi = 1.5707963f;

// Each member gets its own nonzero x (base + 1 to base + 6) and zero y and z, so the x coordinate
// alone shows whether a move touched it; makeRot(10) puts ca at x 11 and the two side-chain points
// at x 15 and 16.
Rot makeRot(float base) {
  Rot r;
  r.ca = {base + 1, 0, 0};
  r.n = {base + 2, 0, 0};
  r.c = {base + 3, 0, 0};
  r.o = {base + 4, 0, 0};
  r.scxyz = {{base + 5, 0, 0}, {base + 6, 0, 0}};
  return r;
}

TEST(RecordMotion, GroupMovesRefuseBadAxesAndRangesAndMoveNothing) {
  const V s{1, 1, 0}, e{1, 1, 5};
  // Every rotation variant checked here prints this same message when it refuses.
  const std::string msg = "Error in GroupRotation()\n";
  std::vector<poseCoord> poses(2);
  poses[0].xyz = {2, 1, 0};
  poses[1].xyz = {3, 1, 0};
  // With two poses, a range ending at 3 runs past the end and a start of -1 lies before it; both
  // fail.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotationpid(s, e, 90.0f, poses, 1, 3)); }), msg);
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotationpid(s, e, 90.0f, poses, -1, 1)); }), msg);
  // The refused calls left the pose where it was.
  EXPECT_EQ(poses[0].xyz, (V{2, 1, 0}));
  std::vector<Rot> rots{makeRot(0)};
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotationx(s, e, 90.0f, rots, -2)); }), msg);
  // An empty axis start point is refused like a bad index.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupRotationy(V{}, e, 90.0f, rots)); }), msg);
  EXPECT_EQ(rots[0].ca, makeRot(0).ca);
}

TEST(RecordMotion, GroupRotationOfPoses) {
  const V s{0, 0, 0}, e{0, 0, 1};
  std::vector<poseCoord> poses(4);
  for (int i = 0; i < 4; ++i) {
    poses[i].xyz = {static_cast<float>(i + 1), 0, 0};
    poses[i].elt = "C";
  }
  // The range [1, 3) moves only poses 1 and 2; a positive 90 degrees about +z sends (2, 0, 0) to
  // (0, -2, 0), a clockwise turn seen from e.
  ASSERT_TRUE(GroupRotationpid(s, e, 90.0f, poses, 1, 3));
  expectNear(poses[0].xyz, V{1, 0, 0});
  expectNear(poses[1].xyz, V{0, -2, 0});
  expectNear(poses[2].xyz, V{0, -3, 0});
  expectNear(poses[3].xyz, V{4, 0, 0});
  const auto keep = poses[0].xyz;
  // An empty range (2, 2) and a reversed one (3, 1) both succeed and move nothing.
  ASSERT_TRUE(GroupRotationpid(s, e, 90.0f, poses, 2, 2));
  ASSERT_TRUE(GroupRotationpid(s, e, 90.0f, poses, 3, 1));
  expectNear(poses[3].xyz, V{4, 0, 0});
  EXPECT_EQ(poses[0].xyz, keep);

  // GroupRotationp turns every pose; -90 degrees sends (1, 0, 0) to (0, 1, 0) and undoes the
  // earlier turn of pose 1, so (0, -2, 0) goes back to (2, 0, 0).
  ASSERT_TRUE(GroupRotationp(s, e, -90.0f, poses));
  expectNear(poses[0].xyz, V{0, 1, 0});
  expectNear(poses[1].xyz, V{2, 0, 0}, 1e-6f);
}

TEST(RecordMotion, GroupRotationpidxSparesTheEndsOfTheChain) {
  const V s{0, 0, 0}, e{0, 0, 1};
  const auto atom = [](const char* elt) {
    poseCoord p;
    p.xyz = {1, 0, 0};
    p.elt = elt;
    return p;
  };
  // An atom at (1, 0, 0) turned 90 degrees about z lands at (0, -1, 0), so an x near 0 marks it as
  // moved.
  const auto moved = [](const poseCoord& p) { return std::fabs(p.xyz[0]) < 1e-6f; };
  std::vector<std::vector<poseCoord>> res{{atom("N"), atom("CA"), atom("C"), atom("O")},
                                           {atom("N"), atom("CA"), atom("C"), atom("O")},
                                           {atom("N"), atom("CA"), atom("C"), atom("O")}};
  ASSERT_TRUE(GroupRotationpidx(s, e, 90.0f, res));
  // The first residue keeps its N, the last keeps its C and O, and every other atom turns.
  const bool want[3][4] = {{false, true, true, true}, {true, true, true, true}, {true, true, false, false}};
  for (int r = 0; r < 3; ++r)
    for (int a = 0; a < 4; ++a) EXPECT_EQ(moved(res[r][a]), want[r][a]) << "residue " << r << " atom " << a;

  // A single residue is both first and last.
  std::vector<std::vector<poseCoord>> one{{atom("N"), atom("CA"), atom("C"), atom("O"), atom("S")}};
  ASSERT_TRUE(GroupRotationpidx(s, e, 90.0f, one));
  // Here N, C and O all stay, while CA and the extra atom S turn.
  const bool wantOne[5] = {false, true, false, false, true};
  for (int a = 0; a < 5; ++a) EXPECT_EQ(moved(one[0][a]), wantOne[a]) << "atom " << a;
  std::vector<std::vector<poseCoord>> none;
  // An empty chain succeeds.
  EXPECT_TRUE(GroupRotationpidx(s, e, 90.0f, none));
}

// Which members of each Rot a move touched: a 180-degree turn about the y axis negates x.
std::string movedMembers(const Rot& r, const Rot& orig) {
  std::string out;
  const auto check = [&](const V& now, const V& was, char tag) {
    // All x values are at least 1, so an untouched member sums to 2x and only a negated one sums
    // to near 0.
    if (std::fabs(now[0] + was[0]) < 1e-5f) out += tag;
  };
  check(r.n, orig.n, 'n');
  check(r.ca, orig.ca, 'a');
  check(r.c, orig.c, 'c');
  check(r.o, orig.o, 'o');
  for (size_t i = 0; i < r.scxyz.size(); ++i) check(r.scxyz[i], orig.scxyz[i], 's');
  return out;
}

TEST(RecordMotion, GroupRotationOfRots) {
  const V s{0, 0, 0}, e{0, 1, 0};
  const std::vector<Rot> orig{makeRot(0), makeRot(10), makeRot(20)};
  struct Case {
    const char* name;
    std::function<bool(std::vector<Rot>&)> move;
    size_t count;
    std::vector<std::string> want;
  };
  // Default start: the first Rot turns only C and O, middle ones turn whole, the last only N; a
  // lone Rot turns N, C and O. A start index leaves earlier Rots alone and turns later ones whole;
  // a start equal to the size moves nothing. GroupRotationy turns every member.
  const std::vector<Case> cases{
      {"x three", [&](std::vector<Rot>& r) { return GroupRotationx(s, e, 180.0f, r); }, 3, {"co", "nacoss", "n"}},
      {"x one", [&](std::vector<Rot>& r) { return GroupRotationx(s, e, 180.0f, r); }, 1, {"nco"}},
      {"x two", [&](std::vector<Rot>& r) { return GroupRotationx(s, e, 180.0f, r); }, 2, {"co", "n"}},
      {"x from 1", [&](std::vector<Rot>& r) { return GroupRotationx(s, e, 180.0f, r, 1); }, 3, {"", "nacoss", "nacoss"}},
      {"x from 3", [&](std::vector<Rot>& r) { return GroupRotationx(s, e, 180.0f, r, 3); }, 3, {"", "", ""}},
      {"y", [&](std::vector<Rot>& r) { return GroupRotationy(s, e, 180.0f, r); }, 3, {"nacoss", "nacoss", "nacoss"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a fresh copy of the first count Rots.
    std::vector<Rot> rots(orig.begin(), orig.begin() + static_cast<long>(c.count));
    ASSERT_TRUE(c.move(rots));
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(movedMembers(rots[i], orig[i]), c.want[i]) << "Rot " << i;
  }
  std::vector<Rot> empty;
  // An empty vector succeeds.
  EXPECT_TRUE(GroupRotationx(s, e, 180.0f, empty));
}

TEST(RecordMotion, GroupTranslationsOfRots) {
  const V t{1, 2, 3};
  std::vector<Rot> rots{makeRot(0), makeRot(10)};
  // With start 1, only the second Rot shifts: its ca goes from (11, 0, 0) to (12, 2, 3).
  ASSERT_TRUE(GroupTranslationx(t, rots, 1));
  EXPECT_EQ(rots[0].ca, makeRot(0).ca);
  EXPECT_EQ(rots[1].ca, (V{12, 2, 3}));
  EXPECT_EQ(rots[1].scxyz[1], (V{17, 2, 3}));
  // With no start, every Rot shifts, so the second Rot's c gets its second shift: (13, 0, 0)
  // becomes (15, 4, 6).
  ASSERT_TRUE(GroupTranslationx(t, rots));
  EXPECT_EQ(rots[0].n, (V{3, 2, 3}));
  EXPECT_EQ(rots[0].o, (V{5, 2, 3}));
  EXPECT_EQ(rots[1].c, (V{15, 4, 6}));
  // A start equal to the size succeeds and moves nothing.
  ASSERT_TRUE(GroupTranslationx(t, rots, 2));
  EXPECT_EQ(rots[1].c, (V{15, 4, 6}));
  // A shift of four components is refused, as is a negative start.
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupTranslationx(V{1, 2, 3, 4}, rots)); }),
            "Error in GroupTranslation\n");
  EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(GroupTranslationx(t, rots, -1)); }), "Error in GroupTranslation\n");
}

TEST(RecordMotion, RotatePDBIsOneRightHandedRotationFromOneRandDraw) {
  std::vector<poseCoord> poses(3);
  const V pts[3] = {{1, 0, 0}, {0.5f, 2, -1}, {-3, 1, 4}};
  for (int i = 0; i < 3; ++i) {
    poses[i].xyz = pts[i];
    poses[i].B = 10.0f + i;
    poses[i].elt = "C";
    poses[i].resnum = i + 1;
    poses[i].present = true;
  }
  // The same seed gives the draw rotatePDB will see; the draw taken after it must equal the second
  // draw of the seeded sequence.
  std::srand(1);
  const int r = std::rand();
  std::srand(1);
  const std::vector<poseCoord> out = rotatePDB(poses);
  const int next = std::rand();
  std::srand(1);
  std::rand();
  EXPECT_EQ(next, std::rand()) << "exactly one draw";

  // The rotation: axis and angle from a = r / (2^31 - 1), right-handed (the RotationMatrixA sense).
  const float a = static_cast<float>(r / 2147483647.0);
  // cz spans [-1, 1] and sine is the matching radius; for a = 0.5, cz is 0, the axis is (-1, 0, 0)
  // and the angle is 0, so the points stay put.
  const float cz = 1 - 2 * a, sine = std::sqrt(1 - cz * cz);
  const V axis{sine * std::cos(6.2831855f * a), sine * std::sin(6.2831855f * a), cz};
  M m;
  ASSERT_TRUE(RotationMatrixA(axis, (2 * a - 1) * kHalfPi, m));
  ASSERT_EQ(out.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Each output point is the matrix applied to its input point; B, element, residue number and
    // presence are carried over.
    expectNear(out[i].xyz, apply3(m, pts[i]), 1e-5f);
    EXPECT_EQ(out[i].B, poses[i].B);
    EXPECT_EQ(out[i].elt, "C");
    EXPECT_EQ(out[i].resnum, i + 1);
    EXPECT_TRUE(out[i].present);
    EXPECT_EQ(poses[i].xyz, pts[i]);  // input untouched
  }
  // Pairwise distances are unchanged, so the motion is rigid.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      EXPECT_NEAR(Points2Distance(out[i].xyz, out[j].xyz), Points2Distance(pts[i], pts[j]), 1e-5f);
}

}  // namespace
