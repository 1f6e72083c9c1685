// A map set up from a cell, a grid and an origin; the read-only members on a const map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "density/agreement.hpp"
#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "support/density_maps.hpp"
#include "support/files.hpp"

using namespace vornask;

namespace {

bool sameBits(const FArray3D<float>& a, const FArray3D<float>& b) {
  return a.u1() == b.u1() && a.u2() == b.u2() && a.u3() == b.u3() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<poseCoord> someAtoms() {
  return {vk_test::poseAtom(4.0f, 5.5f, 3.0f, 20, "C"), vk_test::poseAtom(6.2f, 4.1f, 7.3f, 35, "N"),
          vk_test::poseAtom(9.0f, 12.0f, 10.5f, 0, "O"), vk_test::poseAtom(15.5f, 3.0f, 8.0f, 60, "S"),
          vk_test::poseAtom(-1.0f, 40.0f, 2.0f, 20, "C")};  // outside the box
}

// A model of the same atoms, one residue, named so that the element rule gives their elements.
Model modelOf(const std::vector<poseCoord>& atoms) {
  Residue r;
  for (const poseCoord& p : atoms) {
    Atom a;
    a.name = " " + p.elt + std::string(3 - p.elt.size(), ' ');
    a.B = p.B;
    a.xyz = p.xyz;
    r.atoms.push_back(a);
  }
  Model m;
  m.chains.push_back(Chain{"A", {r}});
  return m;
}

// Every member that only reads the map, called through a const reference.
void readOnlyUses(const ElectronDensity& map, const std::string& path) {
  const std::vector<poseCoord> atoms = someAtoms();
  const Model model = modelOf(atoms);
  FArray3D<float> rho, mask, rhoX, maskX, rhoY, maskY;
  map.calcRhoC(atoms, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  map.calcRhoCx(model, 0.0f, rhoX, maskX, 0.0f, 600.0f, 0.0f);
  map.calcRhoCy(model, 0.0f, rhoY, maskY, 0.0f, 600.0f, 0.0f);
  // Same atoms, same elements: the Model variants agree with the poseCoord one here.
  EXPECT_TRUE(sameBits(rho, rhoX));
  EXPECT_TRUE(sameBits(mask, maskY));
  EXPECT_TRUE(std::isfinite(map.getRSCC(rho, mask)));
  EXPECT_TRUE(std::isfinite(map.getRSCCX(rhoY, maskY)));
  EXPECT_TRUE(std::isfinite(map.matchpose({atoms})));
  EXPECT_NEAR(map.maxNominalRes(), 2.0f, 1e-5f);  // 1 A voxels
  EXPECT_TRUE(map.writeMRC(path));
}

TEST(MapSetup, ReadOnlyMembersWorkOnAConstMap) {
  ElectronDensity m;
  ASSERT_TRUE(m.setupFromCell({20, 24, 16}, {90, 90, 90}, {20, 24, 16}, {0, 0, 0}, 3.0f));
  for (size_t i = 0; i < m.density.size(); ++i) m.density[i] = std::sin(0.3f * (float)i);
  const std::vector<float> before(m.density.data(), m.density.data() + m.density.size());
  readOnlyUses(m, vk_test::scratchPath("const_map.mrc"));
  EXPECT_EQ(std::memcmp(before.data(), m.density.data(), before.size() * sizeof(float)), 0);
}

// A map set up from scratch equals the map loaded from an MRC file written with the same
// cell, grid and origin: the same derived values, and bit for bit the same model density,
// mask (also smoothed) and match, on an oblique cell with a non-zero origin.
TEST(MapSetup, EqualsTheMapLoadedFromItsFile) {
  struct Case {
    std::vector<float> dim, angles, origin;
    std::vector<int> grid;
    float reso;
  };
  const Case cases[] = {{{31, 27, 29}, {80, 100, 110}, {-4, 3, 0}, {30, 27, 28}, 3.0f},
                        {{24, 24, 30}, {90, 90, 120}, {0, 0, 0}, {24, 24, 30}, 0.0f}};
  for (const Case& c : cases) {
    ElectronDensity made;
    ASSERT_TRUE(made.setupFromCell(c.dim, c.angles, c.grid, c.origin, c.reso));
    EXPECT_TRUE(made.isLoaded);
    EXPECT_EQ(made.density.u1(), c.grid[0]);
    EXPECT_EQ(made.density.u3(), c.grid[2]);
    for (size_t i = 0; i < made.density.size(); ++i)
      made.density[i] = std::cos(0.17f * (float)i) + 0.1f * (float)(i % 5);
    const std::string path = vk_test::scratchPath("setup_map.mrc");
    ASSERT_TRUE(made.writeMRC(path));
    ElectronDensity loaded;
    ASSERT_TRUE(loaded.readMRCandResize(path, c.reso, 0.0f));

    EXPECT_EQ(made.cellGrid, loaded.cellGrid);
    EXPECT_EQ(made.gridOrigin, loaded.gridOrigin);
    EXPECT_EQ(made.fracToCart, loaded.fracToCart);
    EXPECT_EQ(made.cartToFrac, loaded.cartToFrac);
    EXPECT_EQ(made.recipCellDim, loaded.recipCellDim);
    EXPECT_EQ(made.recipAngleCos, loaded.recipAngleCos);
    EXPECT_EQ(made.symmOps.size(), loaded.symmOps.size());
    EXPECT_EQ(made.minMult, loaded.minMult);
    for (auto field : {&ElectronDensity::gridBlurB, &ElectronDensity::resolutionBlurB,
                       &ElectronDensity::effectiveResolution, &ElectronDensity::atomMask,
                       &ElectronDensity::caMask, &ElectronDensity::cellVolume})
      EXPECT_TRUE(sameBits(made.*field, loaded.*field)) << made.*field << " " << loaded.*field;

    const std::vector<poseCoord> atoms = someAtoms();
    for (float blur : {0.0f, 1.5f}) {
      FArray3D<float> rhoMade, maskMade, rhoLoaded, maskLoaded;
      made.calcRhoC(atoms, blur, rhoMade, maskMade, 0.0f, 600.0f, 0.0f);
      loaded.calcRhoC(atoms, blur, rhoLoaded, maskLoaded, 0.0f, 600.0f, 0.0f);
      EXPECT_TRUE(sameBits(rhoMade, rhoLoaded));
      EXPECT_TRUE(sameBits(maskMade, maskLoaded));
      if (blur == 0.0f) {
        // The atoms mark a neighbourhood, not the whole grid.
        size_t marked = 0;
        for (size_t i = 0; i < maskMade.size(); ++i) marked += maskMade[i] != 0.0f;
        EXPECT_GT(marked, 0u);
        EXPECT_LT(marked, maskMade.size() / 4);
      }
    }
    EXPECT_TRUE(sameBits(made.matchpose({atoms}), loaded.matchpose({atoms})));
  }
}

TEST(MapSetup, RefusesWhatCannotBeAMap) {
  struct Case {
    std::vector<float> dim, angles, origin;
    std::vector<int> grid;
  };
  const Case cases[] = {
      {{10, 10}, {90, 90, 90}, {0, 0, 0}, {10, 10, 10}},       // two lengths
      {{10, 10, 10}, {90, 90, 90}, {0, 0, 0}, {10, 0, 10}},    // empty axis
      {{10, 10, 10}, {90, 90, 90}, {0, 0, 0}, {1 << 20, 1 << 20, 2}},  // too many points
      {{10, 10, 10}, {90, 90, 180}, {0, 0, 0}, {10, 10, 10}},  // flat cell
      {{10, 0, 10}, {90, 90, 90}, {0, 0, 0}, {10, 10, 10}},    // zero edge
  };
  for (const Case& c : cases) {
    ElectronDensity m;
    EXPECT_FALSE(m.setupFromCell(c.dim, c.angles, c.grid, c.origin));
    EXPECT_FALSE(m.isLoaded);
  }
}

}  // namespace
