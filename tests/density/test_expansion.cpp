// Unit-cell expansion: overlap copy, cropping, symmetry fill, debug maps, invalid grids.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/expansion.hpp"
#include "support/files.hpp"

using namespace vornask;

using vk_test::floatAt;
using vk_test::intAt;

namespace {

float valueAt(int x, int y, int z) { return (float)(x + 100 * y + 10000 * z); }

ElectronDensity mapOf(int e0, int e1, int e2, std::vector<int> grid) {
  ElectronDensity ed;
  ed.density.dimension(e0, e1, e2);
  for (int z = 1; z <= e2; ++z)
    for (int y = 1; y <= e1; ++y)
      for (int x = 1; x <= e0; ++x) ed.density(x, y, z) = valueAt(x, y, z);
  ed.cellGrid = grid;
  ed.symmOps.clear();
  return ed;
}

bool fileExists(const char* path) { return std::ifstream(path).good(); }

TEST(Expansion, WholeCellMapIsUntouchedAndWritesNoDebugMaps) {
  const vk_test::InScratchDir scratch;  // the debug maps have fixed names
  ElectronDensity ed = mapOf(4, 5, 6, {4, 5, 6});
  ed.optDebug = true;
  ed.expandToUnitCell();
  EXPECT_FALSE(ed.debug);
  EXPECT_FALSE(fileExists("rho_before_expand.mrc"));
  EXPECT_FALSE(fileExists("rho_after_expand.mrc"));
  ASSERT_EQ(ed.density.size(), 120u);
  EXPECT_EQ(ed.density(4, 5, 6), valueAt(4, 5, 6));
}

TEST(Expansion, PadsWithZerosAndCropsBeyondTheCell) {
  struct Case {
    int e[3];
  };
  for (const Case& c : {Case{{10, 10, 10}}, Case{{30, 10, 10}}, Case{{5, 25, 20}}}) {
    ElectronDensity ed = mapOf(c.e[0], c.e[1], c.e[2], {20, 20, 20});
    ed.gridOrigin = {3, -2, 0.5f};
    ed.expandToUnitCell();
    ASSERT_EQ(ed.density.u1(), 20);
    ASSERT_EQ(ed.density.u2(), 20);
    ASSERT_EQ(ed.density.u3(), 20);
    EXPECT_EQ(ed.gridOrigin, (std::vector<float>{3, -2, 0.5f}));
    for (int z = 1; z <= 20; ++z)
      for (int y = 1; y <= 20; ++y)
        for (int x = 1; x <= 20; ++x) {
          const bool inside = x <= c.e[0] && y <= c.e[1] && z <= c.e[2];
          ASSERT_EQ(ed.density(x, y, z), inside ? valueAt(x, y, z) : 0.0f)
              << c.e[0] << " " << x << "," << y << "," << z;
        }
  }
}

TEST(Expansion, IdentityOperatorFillsNothing) {
  ElectronDensity ed = mapOf(2, 2, 2, {4, 4, 4});
  ed.initializeSymmOps({});
  ed.expandToUnitCell();
  float sum = 0;
  for (std::size_t i = 0; i < ed.density.size(); ++i) sum += ed.density[i];
  EXPECT_EQ(sum, valueAt(1, 1, 1) + valueAt(2, 1, 1) + valueAt(1, 2, 1) + valueAt(2, 2, 1) +
                     valueAt(1, 1, 2) + valueAt(2, 1, 2) + valueAt(1, 2, 2) + valueAt(2, 2, 2));
}

RT twofoldScrew() {
  RT op;
  op.rotation = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  op.translation = {0, 0.5f, 0};
  return op;
}

TEST(Expansion, SymmetryFillTakesTheNearestSourcePoint) {
  ElectronDensity ed = mapOf(4, 2, 4, {4, 4, 4});
  ed.symmOps = {twofoldScrew()};
  ed.expandToUnitCell();
  // (2, 3, 2) sits at (1/4, 1/2, 1/4), maps to (-1/4, 1, -1/4): source (4, 1, 4).
  EXPECT_EQ(ed.density(2, 3, 2), valueAt(4, 1, 4));
  // Every point with y > 2: x -> pos_mod(-(x - 1), 4) + 1, y -> y - 2, z likewise.
  for (int z = 1; z <= 4; ++z)
    for (int y = 3; y <= 4; ++y)
      for (int x = 1; x <= 4; ++x) {
        const int sx = (4 - (x - 1)) % 4 + 1, sz = (4 - (z - 1)) % 4 + 1;
        EXPECT_EQ(ed.density(x, y, z), valueAt(sx, y - 2, sz)) << x << y << z;
      }
  // The copied box is kept as it was.
  EXPECT_EQ(ed.density(3, 2, 1), valueAt(3, 2, 1));
}

TEST(Expansion, SymmetryFillUsesTheOriginAndLaterOperatorsOverwrite) {
  // Pure translations by one grid step along x: with origin 1 the old map covers grid
  // positions 1..2 of a 4-point cell.
  ElectronDensity ed = mapOf(2, 1, 1, {4, 1, 1});
  ed.gridOrigin = {1, 0, 0};
  RT shiftBack;
  shiftBack.rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  shiftBack.translation = {-0.25f, 0, 0};
  RT shiftBack2 = shiftBack;
  shiftBack2.translation = {-0.5f, 0, 0};
  ed.symmOps = {shiftBack, shiftBack2};
  ed.expandToUnitCell();
  // Index 3 is at position 3: back one step is position 2 (index 2), back two is position 1
  // (index 1); the second operator wins. Index 4 (position 4): back one is 3 (outside),
  // back two is position 2 (index 2).
  EXPECT_EQ(ed.density(3, 1, 1), valueAt(1, 1, 1));
  EXPECT_EQ(ed.density(4, 1, 1), valueAt(2, 1, 1));
}

TEST(Expansion, SymmetryFillRoundsToTheNearestGridPoint) {
  // A shift of -1.4 grid steps: index 3 (position 3) lands at 1.6, nearest position 2
  // (index 2); index 4 lands at 2.6, nearest position 3, which the old map does not hold.
  ElectronDensity ed = mapOf(2, 1, 1, {4, 1, 1});
  ed.gridOrigin = {1, 0, 0};
  RT shift;
  shift.rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  shift.translation = {-0.35f, 0, 0};
  ed.symmOps = {shift};
  ed.expandToUnitCell();
  EXPECT_EQ(ed.density(3, 1, 1), valueAt(2, 1, 1));
  EXPECT_EQ(ed.density(4, 1, 1), 0.0f);
}

TEST(Expansion, DebugMapsHoldTheMapsBeforeAndAfter) {
  const vk_test::InScratchDir scratch;  // the debug maps have fixed names
  ElectronDensity ed = mapOf(3, 2, 2, {4, 5, 6});
  ed.gridOrigin = {7, 8, 9};
  ed.optDebug = true;
  ed.expandToUnitCell();
  EXPECT_TRUE(ed.debug);
  struct Expect {
    const char* name;
    int n[3];
  };
  for (const Expect& e : {Expect{"rho_before_expand.mrc", {3, 2, 2}},
                          Expect{"rho_after_expand.mrc", {4, 5, 6}}}) {
    ASSERT_TRUE(fileExists(e.name)) << e.name;
    const std::vector<unsigned char> b = vk_test::readBytes(e.name);
    const std::size_t points = (std::size_t)e.n[0] * e.n[1] * e.n[2];
    ASSERT_EQ(b.size(), 1024 + 4 * points) << e.name;
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(intAt(b, 4 * d), e.n[d]) << e.name;           // extent
      EXPECT_EQ(intAt(b, 16 + 4 * d), 0) << e.name;           // start indices
      EXPECT_EQ(intAt(b, 28 + 4 * d), e.n[d]) << e.name;      // cell grid
      EXPECT_EQ(floatAt(b, 40 + 4 * d), (float)e.n[d]) << e.name;  // 1 A voxels
      EXPECT_EQ(floatAt(b, 52 + 4 * d), 90.0f) << e.name;
    }
    EXPECT_EQ(floatAt(b, 1024), valueAt(1, 1, 1));
    EXPECT_EQ(floatAt(b, 1024 + 4 * e.n[0]), valueAt(1, 2, 1));
  }
}

TEST(Expansion, InvalidOrHugeCellGridLeavesTheMap) {
  const std::vector<std::vector<int>> grids = {{0, 4, 4}, {4, -1, 4}, {1 << 11, 1 << 11, 1 << 11}, {INT32_MAX, INT32_MAX, INT32_MAX}};
  for (const auto& g : grids) {
    ElectronDensity ed = mapOf(2, 2, 2, g);
    testing::internal::CaptureStdout();
    ed.expandToUnitCell();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("is invalid or too large."), std::string::npos) << out;
    ASSERT_EQ(ed.density.size(), 8u);
    EXPECT_EQ(ed.density(2, 2, 2), valueAt(2, 2, 2));
  }
}

}  // namespace
