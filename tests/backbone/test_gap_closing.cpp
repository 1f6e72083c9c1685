// Chain gap closing: the clash test and the random Cα walk between fixed ends.
#include "backbone/gap_closing.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/random.hpp"

using namespace vornask;

namespace {

poseCoord atomAt(const char* elt, float x, float y, float z) {
  poseCoord p;
  p.xyz = std::vector<float>{x, y, z};
  p.elt = elt;
  return p;
}

float dist(const poseCoord& a, const poseCoord& b) {
  const float dx = a.xyz[0] - b.xyz[0], dy = a.xyz[1] - b.xyz[1], dz = a.xyz[2] - b.xyz[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A stretch of m residues (N, CA, C each) with the Cα given and N, C beside them.
std::vector<poseCoord> stretch(const std::vector<std::vector<float>>& cas) {
  std::vector<poseCoord> pose;
  for (const std::vector<float>& c : cas) {
    pose.push_back(atomAt("N", c[0], c[1] + 1.0f, c[2]));
    pose.push_back(atomAt("CA", c[0], c[1], c[2]));
    pose.push_back(atomAt("C", c[0], c[1] - 1.0f, c[2]));
  }
  return pose;
}

std::vector<const poseCoord*> cas(const std::vector<poseCoord>& pose) {
  std::vector<const poseCoord*> v;
  for (const poseCoord& p : pose)
    if (p.elt == "CA") v.push_back(&p);
  return v;
}

}  // namespace

TEST(Mcheck, ClashWithinWholeAngstroms) {
  const std::vector<std::vector<float>> pts = {{0, 0, 0}, {3, 0, 0}, {0, 3.5f, 0}, {0, 0, 2.9f}};
  struct Case {
    int k, d, result;
  } cases[] = {
      {1, 3, 3},  // exactly d away
      {1, 2, 1},
      {2, 3, 1},  // nearest 3.5
      {3, 2, 1},
      {3, 3, 3},
      {-1, 9, 1},
      {4, 9, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(mcheck(c.k, pts, c.d), c.result) << c.k << " " << c.d;
  EXPECT_EQ(mcheck(0, {}, 5), 1);
  EXPECT_EQ(mcheck(0, {{0, 0, 0}}, 5), 1);
}

TEST(ConnectGap, ThreeCaAtomsHaveOneFreePosition) {
  mtRNG.seed(5489);
  std::vector<poseCoord> pose = stretch({{0, 0, 0}, {20, 20, 20}, {6, 0, 0}});
  const std::vector<poseCoord> before = pose;
  connectgap(pose);
  const std::vector<const poseCoord*> c = cas(pose);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0]->xyz, before[1].xyz);
  EXPECT_EQ(c[2]->xyz, before[7].xyz);
  EXPECT_NEAR(dist(*c[1], *c[0]), 3.8f, 1e-4f);
  const float toLast = dist(*c[1], *c[2]);
  EXPECT_GE(toLast, 3.4f);
  EXPECT_LE(toLast, 4.2f);
  for (size_t i = 0; i < pose.size(); ++i)
    if (pose[i].elt != "CA") {
      EXPECT_EQ(pose[i].xyz, before[i].xyz) << i;
    }
}

TEST(ConnectGap, WalkBridgesTheGapReproducibly) {
  // Interior atoms still unplaced count in the clash test, so they start well away from the gap.
  const std::vector<std::vector<float>> ends = {{0, 0, 0}, {0, 40, 0}, {0, 50, 0}, {0, 60, 0}, {0, 70, 0}, {8, 0, 0}};
  mtRNG.seed(5489);
  std::vector<poseCoord> a = stretch(ends);
  connectgap(a);
  mtRNG.seed(5489);
  std::vector<poseCoord> b = stretch(ends);
  connectgap(b);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].xyz, b[i].xyz) << i;
  const std::vector<const poseCoord*> c = cas(a);
  ASSERT_EQ(c.size(), 6u);
  for (size_t k = 1; k + 1 < c.size(); ++k) EXPECT_NEAR(dist(*c[k], *c[k - 1]), 3.8f, 1e-4f) << k;
  const float last = dist(*c[4], *c[5]);
  EXPECT_TRUE(last >= 3.4f && last <= 4.2f) << last;
  for (size_t i = 0; i < c.size(); ++i)
    for (size_t j = i + 1; j < c.size(); ++j) EXPECT_GT(dist(*c[i], *c[j]), 2.0f) << i << " " << j;
}

TEST(ConnectGap, FarEndsStartOnTheLineFromTheLastAtom) {
  // 30 Å over four steps cannot be walked: the first position exhausts its attempts, and the later
  // ones keep the straight-line start, 3.5 Å apart counted back from the last atom.
  mtRNG.seed(5489);
  std::vector<poseCoord> pose = stretch({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {30, 0, 0}});
  connectgap(pose);
  const std::vector<const poseCoord*> c = cas(pose);
  EXPECT_EQ(c[0]->xyz, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(c[4]->xyz, (std::vector<float>{30, 0, 0}));
  EXPECT_FLOAT_EQ(c[3]->xyz[0], 26.5f);
  EXPECT_FLOAT_EQ(c[2]->xyz[0], 23.0f);
  EXPECT_EQ(c[2]->xyz[1], 0.0f);
  EXPECT_NEAR(dist(*c[1], *c[0]), 3.8f, 1e-4f);  // the last, untested candidate
}

TEST(ConnectGap, FewerThanThreeCaUnchanged) {
  for (int m = 0; m < 3; ++m) {
    std::vector<poseCoord> pose;
    for (int k = 0; k < m; ++k) pose.push_back(atomAt("CA", 10.0f * k, 0, 0));
    pose.push_back(atomAt("C", 1, 2, 3));
    pose.push_back(atomAt("CA ", 5, 5, 5));  // not the Cα key
    poseCoord shortCa;
    shortCa.elt = "CA";
    shortCa.xyz = {1.0f};
    pose.push_back(shortCa);  // too few coordinates to count
    const std::vector<poseCoord> before = pose;
    const std::mt19937 saved = mtRNG;
    connectgap(pose);
    for (size_t i = 0; i < pose.size(); ++i) EXPECT_EQ(pose[i].xyz, before[i].xyz) << m;
    EXPECT_TRUE(mtRNG == saved);
  }
}
