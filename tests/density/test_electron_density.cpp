// The density map object: defaults, reset, cell parameters, voxel spacing, symmetry records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "density/electron_density.hpp"

using namespace vornask;

namespace {

using Matrix = std::vector<std::vector<float>>;

// ASSERT stops the helper before symmOps[0] is read when the list does not hold exactly one
// operator, the identity with a zero shift.
void expectIdentityOnly(const ElectronDensity& ed) {
  ASSERT_EQ(ed.symmOps.size(), 1u);
  EXPECT_EQ(ed.symmOps[0].rotation, (Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  EXPECT_EQ(ed.symmOps[0].translation, (std::vector<float>{0, 0, 0}));
}

TEST(ElectronDensityObject, ConstructorGivesDefinedDefaultsAndInitCopiesConfiguration) {
  ElectronDensity ed;
  EXPECT_EQ(ed.optResolution, 0.0f);
  EXPECT_EQ(ed.optAtomMask, 0.0f);
  EXPECT_EQ(ed.optCAMask, 0.0f);
  EXPECT_EQ(ed.optForceApix, 0.0f);
  EXPECT_FALSE(ed.optDebug);
  EXPECT_FALSE(ed.isLoaded);
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ed.cellDim, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(ed.cellAngles, (std::vector<float>{90, 90, 90}));
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(ed.maskMargin, 2.0f);
  EXPECT_EQ(ed.density.size(), 0u);

  // init resets the description from the configuration but leaves symmetry and values alone.
  ed.optResolution = 3.5f;
  ed.optAtomMask = 1.5f;
  ed.optCAMask = 6.0f;
  ed.optForceApix = 1.2f;
  ed.isLoaded = true;
  ed.useAltOrigin = true;
  ed.cellGrid = {4, 4, 4};
  ed.gridOrigin = {1, 2, 3};
  ed.resolutionBlurB = 9.0f;
  ed.gridBlurB = 7.0f;
  ed.minMult = {2, 6, 2};
  ed.density.dimension(2, 2, 2);
  ed.density = 5.0f;
  // init clears isLoaded, useAltOrigin, cellGrid, gridOrigin and resolutionBlurB, and copies each
  // opt* value into its working field. gridBlurB, minMult and the voxel values keep what was set
  // above.
  ed.init();
  EXPECT_FALSE(ed.isLoaded);
  EXPECT_FALSE(ed.useAltOrigin);
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ed.gridOrigin, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(ed.effectiveResolution, 3.5f);
  EXPECT_EQ(ed.atomMask, 1.5f);
  EXPECT_EQ(ed.caMask, 6.0f);
  EXPECT_EQ(ed.forceApix, 1.2f);
  EXPECT_EQ(ed.resolutionBlurB, 0.0f);
  EXPECT_EQ(ed.gridBlurB, 7.0f);
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 6, 2}));
  // Indexing is 1-based here, so (2, 2, 2) is the last voxel of the 2x2x2 grid.
  EXPECT_EQ(ed.density(2, 2, 2), 5.0f);
}

TEST(ElectronDensityObject, OrthogonalCellParameters) {
  ElectronDensity ed;
  ed.cellDim = {10, 20, 40};
  ed.cellAngles = {90, 90, 90};
  ed.computeCrystParams();
  // For right angles the matrices are diagonal: edges on fracToCart, their reciprocals on
  // cartToFrac (1/40 = 0.025), and volume 10 * 20 * 40 = 8000.
  EXPECT_FLOAT_EQ(ed.fracToCart[0][0], 10.0f);
  EXPECT_FLOAT_EQ(ed.fracToCart[1][1], 20.0f);
  EXPECT_FLOAT_EQ(ed.fracToCart[2][2], 40.0f);
  EXPECT_FLOAT_EQ(ed.cartToFrac[0][0], 0.1f);
  EXPECT_FLOAT_EQ(ed.cartToFrac[1][1], 0.05f);
  EXPECT_FLOAT_EQ(ed.cartToFrac[2][2], 0.025f);
  EXPECT_FLOAT_EQ(ed.cellVolume, 8000.0f);
  EXPECT_FLOAT_EQ(ed.invCellVolume, 1.0f / 8000.0f);
  EXPECT_FLOAT_EQ(ed.recipCellDim[0], 0.1f);
  EXPECT_FLOAT_EQ(ed.recipCellDim[1], 0.05f);
  EXPECT_FLOAT_EQ(ed.recipCellDim[2], 0.025f);
  // The tolerance allows for the cosine of 90 degrees not being exactly zero in float.
  for (float c : ed.recipAngleCos) EXPECT_NEAR(c, 0.0f, 1e-3f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) {
        EXPECT_NEAR(ed.fracToCart[i][j], 0.0f, 1e-5f) << i << "," << j;
      }
}

TEST(ElectronDensityObject, ObliqueCellMatricesAreInverseAndVolumeMatchesFormula) {
  ElectronDensity ed;
  ed.cellDim = {30, 40, 50};
  ed.cellAngles = {80, 105, 115};
  ed.computeCrystParams();
  const auto& F = ed.fracToCart;
  const auto& C = ed.cartToFrac;
  // Lower triangle of fracToCart is zero: x along a, y in the a-b plane.
  EXPECT_EQ(F[1][0], 0.0f);
  EXPECT_EQ(F[2][0], 0.0f);
  EXPECT_EQ(F[2][1], 0.0f);
  // fracToCart times cartToFrac, summed in double, must give the identity within 1e-5, so the two
  // matrices are inverses.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += (double)F[i][k] * C[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
    }
  const double d2r = M_PI / 180.0;
  const double ca = std::cos(80 * d2r), cb = std::cos(105 * d2r), cg = std::cos(115 * d2r);
  // Triclinic volume: a b c sqrt(1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g).
  const double V = 30.0 * 40 * 50 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  EXPECT_NEAR(ed.cellVolume, V, V * 1e-5);
  // The cell matrix determinant is the volume too.
  EXPECT_NEAR((double)F[0][0] * F[1][1] * F[2][2], V, V * 1e-5);
  // a* = b c sin(alpha) / V.
  EXPECT_NEAR(ed.recipCellDim[0], 40.0 * 50 * std::sin(80 * d2r) / V, 1e-7);
  // The reciprocal angle cosines are non-negative and the length of a* matches the inverse
  // matrix row (|a*| = |first row of cartToFrac|).
  for (float c : ed.recipAngleCos) EXPECT_GE(c, 0.0f);
  const double rowLen = std::sqrt((double)C[0][0] * C[0][0] + (double)C[0][1] * C[0][1] +
                                  (double)C[0][2] * C[0][2]);
  EXPECT_NEAR(ed.recipCellDim[0], rowLen, 1e-6);
  // cos(gamma*) from the reciprocal basis (rows of cartToFrac).
  const double ab = (double)C[0][0] * C[1][0] + (double)C[0][1] * C[1][1] + (double)C[0][2] * C[1][2];
  const double bl = std::sqrt((double)C[1][0] * C[1][0] + (double)C[1][1] * C[1][1] +
                              (double)C[1][2] * C[1][2]);
  // fabs matches the rule checked above that the stored reciprocal cosines are non-negative.
  EXPECT_NEAR(ed.recipAngleCos[2], std::fabs(ab / (rowLen * bl)), 1e-4);
}

TEST(ElectronDensityObject, InvalidCellWarnsAndKeepsTheOtherFields) {
  struct Case {
    std::vector<float> dim, angles;
  };
  const Case cases[] = {
      {{10, 10, 10}, {90, 90, 180}},    // gamma of 180 degrees
      {{0, 10, 10}, {90, 90, 90}},      // a zero edge
      {{10, 10, 10}, {150, 150, 150}},  // angles no cell can have (negative radicand)
  };
  for (const Case& c : cases) {
    ElectronDensity ed;
    ed.cellDim = {5, 5, 5};
    ed.computeCrystParams();
    // Snapshot of a valid 5 A cube, used to show that a rejected cell leaves these values
    // untouched.
    const auto oldInverse = ed.cartToFrac;
    const float oldVolume = ed.cellVolume;
    ed.cellDim = c.dim;
    ed.cellAngles = c.angles;
    testing::internal::CaptureStdout();
    ed.computeCrystParams();
    // The warning goes to stdout, with a space before the newline; the test expects that text
    // exactly.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning, Invalid crystal cell dimensions. \n")
        << c.dim[0] << " " << c.angles[2];
    // Only the derived values are kept; cellDim and cellAngles themselves were overwritten by the
    // test just above.
    EXPECT_EQ(ed.cellVolume, oldVolume);
    EXPECT_EQ(ed.cartToFrac, oldInverse);
  }
}

TEST(ElectronDensityObject, SetVoxelSpacingScalesTheCellAndEmptiesTheSpacingCache) {
  ElectronDensity ed;
  ed.cellGrid = {100, 80, 60};
  ed.spacingCache.dimension(2, 2, 2, 2);
  ed.spacingCacheDims = {2, 2, 2};
  testing::internal::CaptureStdout();
  ed.set_voxel_spacing({1.5f, 1.5f, 1.5f});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Forcing apix to 1.5,1.5,1.5\n");
  // cellDim becomes spacing times cellGrid: 1.5 * 100 = 150, 1.5 * 80 = 120, 1.5 * 60 = 90. The
  // cell parameters follow, e.g. cartToFrac[1][1] = 1/120.
  EXPECT_EQ(ed.cellDim, (std::vector<float>{150, 120, 90}));
  EXPECT_FLOAT_EQ(ed.cellVolume, 150.0f * 120.0f * 90.0f);
  EXPECT_FLOAT_EQ(ed.cartToFrac[1][1], 1.0f / 120.0f);
  EXPECT_EQ(ed.spacingCache.size(), 0u);
  EXPECT_EQ(ed.spacingCache.u1(), 0);
  EXPECT_EQ(ed.spacingCacheDims, (std::vector<int>{0, 0, 0}));

  // A list without one spacing per axis changes nothing.
  testing::internal::CaptureStdout();
  // A single spacing prints nothing and leaves the cell as it was.
  ed.set_voxel_spacing({2.0f});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ed.cellDim, (std::vector<float>{150, 120, 90}));
}

TEST(ElectronDensityObject, DensityChangeTriggerEmptiesEveryCache) {
  ElectronDensity ed;
  ed.realCache.dimension(2, 3, 4);
  ed.complexCache.dimension(2, 3, 4);
  ed.spacingCache.dimension(1, 2, 3, 4);
  ed.spacingCacheDims = {1, 2, 3};
  ed.density.dimension(2, 2, 2);
  // Clears the real, complex and spacing caches and the spacing dims, but keeps the density grid.
  ed.density_change_trigger();
  EXPECT_EQ(ed.realCache.size(), 0u);
  EXPECT_EQ(ed.realCache.u3(), 0);
  EXPECT_EQ(ed.complexCache.size(), 0u);
  EXPECT_EQ(ed.spacingCache.size(), 0u);
  EXPECT_EQ(ed.spacingCache.u4(), 0);
  EXPECT_EQ(ed.spacingCacheDims, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ed.density.size(), 8u);  // the map itself stays
}

// Valid non-identity records leave symmOps empty and raise each axis multiple to the smallest
// multiple of its current value that the translation denominator divides. For example, y goes from
// 2 to 2 to 6 after halves and a third; 5/6 on z gives 6; 1/1.5 gives 6, since 2 and 4 are not
// divisible by 1.5.
TEST(ElectronDensitySymmetry, ValidRecordsSetMultiplesAndLeaveNoOperators) {
  struct Case {
    std::vector<std::string> records;
    std::vector<int> minMult;
  };
  const Case cases[] = {
      {{"X,  Y,  Z"}, {2, 2, 2}},
      {{"X,Y,Z", "1/2+X,1/2-Y,-Z", "-X,1/3+Y,Z"}, {2, 6, 2}},
      {{"X+1/4,Y+3/4,Z+5/6"}, {4, 4, 6}},
      {{"-Y,X-Y,Z+1/3", "Y-X,-X,Z+2/3"}, {2, 2, 6}},
      {{"X,Y,Z+1/1.5"}, {2, 2, 6}},  // a real denominator: smallest multiple of 2 it divides
  };
  for (const Case& c : cases) {
    ElectronDensity ed;
    ed.initializeSymmOps(c.records);
    EXPECT_TRUE(ed.symmOps.empty()) << c.records[0];
    EXPECT_EQ(ed.minMult, c.minMult) << c.records.back();
  }
  ElectronDensity ed;
  ed.minMult = {4, 4, 4};
  // No records gives the identity operator, and minMult is reset to 2 on every axis, overriding
  // the 4s set above.
  ed.initializeSymmOps({});
  expectIdentityOnly(ed);
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 2, 2}));
}

TEST(ElectronDensitySymmetry, MalformedRecordFallsBackToP1) {
  ElectronDensity ed;
  testing::internal::CaptureStdout();
  // "X,Y" has two fields, so both error lines go to stdout with the record, and symmetry falls
  // back to the identity.
  ed.initializeSymmOps({"X,1/3+Y,Z", "X,Y", "X,1/5+Y,Z"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error, invalid symmop in map file\nX,Y\n"
            "Error, Setting symmetry to P1 and continuing!X,Y\n");
  expectIdentityOnly(ed);
  // The record before the bad one still counts; the one after it is never read.
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 6, 2}));

  // A trailing comma, making four fields, is also treated as malformed.
  ElectronDensity four;
  testing::internal::CaptureStdout();
  four.initializeSymmOps({"X,Y,Z,"});
  testing::internal::GetCapturedStdout();
  expectIdentityOnly(four);
}

// Denominators for which raising the multiple never ends, or ends far beyond any grid.
TEST(ElectronDensitySymmetry, HostileDenominatorsAreRejectedWithoutLooping) {
  const char* records[] = {"X,Y,Z+1/0.001", "X+1/inf,Y,Z", "X,Y/1e30,Z", "X,Y,Z+1/7919"};
  for (const char* r : records) {
    ElectronDensity ed;
    testing::internal::CaptureStdout();
    // Each hostile denominator is reported with the same two lines as a malformed record. y keeps
    // the 6 from the valid first record, and the bad record changes no multiple.
    ed.initializeSymmOps({"X,1/3+Y,Z", r});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("Error, invalid symmop in map file\n") + r +
                       "\nError, Setting symmetry to P1 and continuing!" + r + "\n");
    expectIdentityOnly(ed);
    EXPECT_EQ(ed.minMult, (std::vector<int>{2, 6, 2})) << r;
  }
}

// A zero or NaN denominator gives NaN remainders, so the multiple stays; a negative one
// divides like its absolute value. None of them is an error.
TEST(ElectronDensitySymmetry, ZeroNaNAndNegativeDenominatorsFollowTheRemainderRule) {
  struct Case {
    const char* record;
    std::vector<int> minMult;
  };
  // After the first record y is 6. A zero, empty or NaN denominator leaves x at 2. -3 on z acts
  // like 3, giving 6. -4 on y gives 12, because 6 is not divisible by 4.
  const Case cases[] = {
      {"X/0,Y,Z", {2, 6, 2}},
      {"X+1/,Y,Z", {2, 6, 2}},  // nothing after the slash reads as 0
      {"X+1/nan,Y,Z", {2, 6, 2}},
      {"X,Y,Z+1/-3", {2, 6, 6}},
      {"X,Y-1/-4,Z", {2, 12, 2}},
  };
  for (const Case& c : cases) {
    ElectronDensity ed;
    testing::internal::CaptureStdout();
    ed.initializeSymmOps({"X,1/3+Y,Z", c.record});
    // No output at all: none of these cases counts as an error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.record;
    EXPECT_TRUE(ed.symmOps.empty()) << c.record;
    EXPECT_EQ(ed.minMult, c.minMult) << c.record;
  }
}

// The stored volume is the float product a b c sqrt(radicand), every step in float.
TEST(ElectronDensityObject, CellVolumeIsComputedInFloat) {
  // Degrees to radians with pi rounded to float, so every step of the comparison stays in float.
  const auto rad = [](float deg) { return deg * 3.1415927f / 180.0f; };
  struct Case {
    std::vector<float> dim, angles;
  };
  const Case cases[] = {
      {{30, 40, 50}, {80, 105, 115}},
      {{57.3f, 61.9f, 123.7f}, {90, 90, 120}},
      {{11.1f, 222.2f, 33.3f}, {70.5f, 99.1f, 101.7f}},
      {{79.1f, 79.1f, 37.9f}, {90, 90, 90}},
      {{62.4f, 71.8f, 93.2f}, {75, 85, 110}},  // float 371846.656, double root 371846.688
  };
  int differsFromMixed = 0;
  for (const Case& c : cases) {
    ElectronDensity ed;
    ed.cellDim = c.dim;
    ed.cellAngles = c.angles;
    ed.computeCrystParams();
    const float ca = std::cos(rad(c.angles[0])), cb = std::cos(rad(c.angles[1])),
                cg = std::cos(rad(c.angles[2]));
    // Radicand and edge product are formed in float, in the same order as the stored volume, so
    // equality can be exact.
    const float radicand = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
    const float abc = c.dim[0] * c.dim[1] * c.dim[2];
    const float V = abc * std::sqrt(radicand);
    EXPECT_EQ(ed.cellVolume, V) << c.dim[0];
    EXPECT_EQ(ed.invCellVolume, 1.0f / V) << c.dim[0];
    // Counts cases where taking the root in double and rounding once gives a different float from
    // the all-float result.
    if ((float)((double)abc * std::sqrt((double)radicand)) != V) ++differsFromMixed;
  }
  // At least one case tells the float volume from a double square root.
  EXPECT_GT(differsFromMixed, 0);
}

}  // namespace
