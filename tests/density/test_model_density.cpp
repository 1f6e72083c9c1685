// Model density simulation: windowed rasterisation against a full scan, parameters, variants.
#include "density/model_density.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chemistry/scattering.hpp"
#include "density/electron_density.hpp"
#include "geometry/vector_algebra.hpp"
#include "structure/model.hpp"
#include "support/density_maps.hpp"
#include "support/lcg.hpp"

using namespace vornask;

using vk_test::poseAtom;

namespace {

ElectronDensity makeMap(std::vector<float> dim, std::vector<float> angles, std::vector<int> grid,
                        float resolution = 4.0f) {
  ElectronDensity m = vk_test::cellMap(dim, angles, grid);
  float edge = 0;
  for (int d = 0; d < 3; ++d) edge = std::max(edge, dim[d] / grid[d]);
  m.gridBlurB = 16 * edge * edge;
  m.resolutionBlurB = 16 * (resolution / 2) * (resolution / 2);
  return m;
}

// A full scan of every plane, row and voxel for every atom, written out from the definition.
void plainCalcRhoC(const ElectronDensity& m, const std::vector<poseCoord>& pose,
                   FArray3D<float>& rhoC, FArray3D<float>& mask, float fixedMaskB, float BUpper,
                   float forceMask) {
  const int nx = m.density.u1(), ny = m.density.u2(), nz = m.density.u3();
  rhoC.dimension(nx, ny, nz);
  mask.dimension(nx, ny, nz);
  rhoC = 0.0f;
  mask = 0.0f;
  bool hasB = false;
  for (const poseCoord& a : pose) hasB = hasB || a.B > 0;
  const float kmax = (float)(39.47841760435743 / (double)(hasB ? m.gridBlurB : m.resolutionBlurB));
  auto D = [&](float B) { return dampBFactor(B, BUpper); };
  for (const poseCoord& a : pose) {
    const OneGaussianScattering g = get_A(a.elt, true);
    float k = (float)(9.869604401089358 / (double)(D(a.B) + g.width));
    if (kmax < k) k = kmax;
    const float C = (float)pow((double)k, 1.5) * g.weight;
    if ((double)C < 1e-6) continue;
    const float rDens2 = (float)(((double)logf(C) + 9.210340371976182) * (1.0 / (double)k));
    float rMask2 = rDens2;
    if (fixedMaskB > 0) {
      const float k2 = (float)(9.869604401089358 / (double)(D(fixedMaskB) + g.width));
      const float C2 = (float)pow(k2, 1.5) * g.weight;
      rMask2 = (float)(((double)logf(C2) + 9.210340371976182) * (1.0 / (double)k2));
    }
    if (forceMask > 0) rMask2 = forceMask * forceMask;
    std::vector<float> f, e;
    MatrixTimesTransVector(m.cartToFrac, a.xyz, f);
    float p[3];
    for (int d = 0; d < 3; ++d) p[d] = (float)m.cellGrid[d] * f[d] - m.gridOrigin[d] + 1.0f;
    bool out = false;
    for (int d = 0; d < 3; ++d) out = out || p[d] < 1 || p[d] > m.cellGrid[d];
    if (out) continue;
    for (int z = 1; z <= nz; ++z) {
      const float t = (p[2] - z) / (float)m.cellGrid[2];
      MatrixTimesTransVector(m.fracToCart, {0, 0, t}, e);
      if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > rMask2) continue;
      for (int y = 1; y <= ny; ++y) {
        const float s = (p[1] - y) / (float)m.cellGrid[1];
        MatrixTimesTransVector(m.fracToCart, {0, s, t}, e);
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > rMask2) continue;
        for (int x = 1; x <= nx; ++x) {
          const float r = (p[0] - x) / (float)m.cellGrid[0];
          MatrixTimesTransVector(m.fracToCart, {r, s, t}, e);
          const float d2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
          if (d2 <= rMask2) {
            mask(x, y, z) = 1.0f;
            if (d2 <= (float)((1.0 / (double)k) * ((double)logf(C) + 9.210340371976182)))
              rhoC(x, y, z) += C * expf(-k * d2);
          }
        }
      }
    }
  }
}

bool sameBits(const FArray3D<float>& a, const FArray3D<float>& b) {
  return a.size() == b.size() && a.u1() == b.u1() && a.u2() == b.u2() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

size_t count(const FArray3D<float>& a, float v) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] == v;
  return n;
}

struct CellCase {
  const char* name;
  std::vector<float> dim, angles;
  std::vector<int> grid;
  std::vector<int> box;  // density shape when it is not the whole cell
  std::vector<float> origin;
};

const CellCase kCells[] = {
    {"orthogonal", {20, 24, 18}, {90, 90, 90}, {20, 30, 16}, {}, {0, 0, 0}},
    {"oblique", {22, 19, 25}, {70, 105, 118}, {24, 18, 27}, {}, {0, 0, 0}},
    {"flat", {15, 15, 30}, {90, 90, 145}, {15, 16, 31}, {}, {0, 0, 0}},
    {"offset box", {22, 19, 25}, {80, 95, 100}, {24, 18, 27}, {30, 12, 20}, {-3, 2.5f, 1}},
};

// The windowed scan writes exactly the grids of the full scan: many atoms with random
// positions (some outside the box), elements and B factors, with and without mask options.
TEST(ModelDensity, WindowedScanEqualsFullScan) {
  const char* elts[] = {"C", "N", "O", "S", "CA", "FE", "P"};
  for (const CellCase& cell : kCells) {
    ElectronDensity m = makeMap(cell.dim, cell.angles, cell.grid, 3.0f);
    if (!cell.box.empty()) m.density.dimension(cell.box[0], cell.box[1], cell.box[2]);
    m.gridOrigin = cell.origin;
    vk_test::Lcg32 rng(12345);
    std::vector<poseCoord> pose;
    for (int i = 0; i < 60; ++i) {
      std::vector<float> f = {rng.uniformFloat() * 1.1f - 0.05f, rng.uniformFloat() * 1.1f - 0.05f,
                              rng.uniformFloat() * 1.1f - 0.05f};
      std::vector<float> xyz;
      MatrixTimesTransVector(m.fracToCart, f, xyz);
      const float B = (i % 5 == 0) ? 0.0f : rng.uniformFloat() * 120.0f;
      pose.push_back(poseAtom(xyz[0], xyz[1], xyz[2], B, elts[i % 7]));
    }
    struct Opt {
      float fixedMaskB, forceMask;
    };
    for (Opt o : {Opt{0, 0}, Opt{40, 0}, Opt{0, 3.5f}, Opt{0, 9.0f}}) {
      FArray3D<float> rho, mask, prho, pmask;
      m.calcRhoC(pose, 0.0f, rho, mask, o.fixedMaskB, 100.0f, o.forceMask);
      plainCalcRhoC(m, pose, prho, pmask, o.fixedMaskB, 100.0f, o.forceMask);
      EXPECT_TRUE(sameBits(rho, prho)) << cell.name << " fixed " << o.fixedMaskB << " force " << o.forceMask;
      EXPECT_TRUE(sameBits(mask, pmask)) << cell.name << " fixed " << o.fixedMaskB << " force " << o.forceMask;
      EXPECT_GT(count(pmask, 1.0f), 100u);  // the case exercises the rasteriser
    }
  }
}

// The Model variants rasterise the same way: calcRhoCx and calcRhoCy of a model equal
// calcRhoC of the same atoms with the keys that name2eltx gives.
TEST(ModelDensity, ModelVariantsMatchPoseVariant) {
  ElectronDensity m = makeMap({22, 19, 25}, {70, 105, 118}, {24, 18, 27}, 3.0f);
  Model model;
  model.chains.resize(2);
  std::vector<poseCoord> pose;
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " SG "};
  vk_test::Lcg32 rng(99);
  for (int c = 0; c < 2; ++c) {
    model.chains[c].residues.resize(3);
    for (Residue& r : model.chains[c].residues)
      for (const char* n : names) {
        Atom a;
        a.name = n;
        a.B = 5 + rng.uniformFloat() * 40;
        a.xyz = {rng.uniformFloat() * 20, rng.uniformFloat() * 15, rng.uniformFloat() * 22};
        r.atoms.push_back(a);
        pose.push_back(poseAtom(a.xyz[0], a.xyz[1], a.xyz[2], a.B, name2eltx(n)));
      }
  }
  FArray3D<float> rho, mask, rx, mx, ry, my;
  m.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 80.0f, 0.0f);
  testing::internal::CaptureStdout();
  m.calcRhoCx(model, 0.0f, rx, mx, 0.0f, 80.0f, 0.0f);
  m.calcRhoCy(model, 0.0f, ry, my, 0.0f, 80.0f, 0.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(sameBits(rho, rx));
  EXPECT_TRUE(sameBits(mask, mx));
  EXPECT_TRUE(sameBits(rho, ry));
  EXPECT_TRUE(sameBits(mask, my));
  // " CA " is calcium in the model variants, not carbon.
  Model ca;
  ca.chains.resize(1);
  ca.chains[0].residues.resize(1);
  Atom alpha;
  alpha.name = " CA ";
  alpha.B = 20;
  alpha.xyz = {9.0f, 8.5f, 10.0f};
  ca.chains[0].residues[0].atoms.push_back(alpha);
  FArray3D<float> rca, mca, rc, mc;
  testing::internal::CaptureStdout();
  m.calcRhoCx(ca, 0.0f, rca, mca, 0.0f, 80.0f, 0.0f);
  testing::internal::GetCapturedStdout();
  m.calcRhoC({poseAtom(9.0f, 8.5f, 10.0f, 20, "CA")}, 0.0f, rc, mc, 0.0f, 80.0f, 0.0f);
  EXPECT_TRUE(sameBits(rc, rca));
  m.calcRhoC({poseAtom(9.0f, 8.5f, 10.0f, 20, "C")}, 0.0f, rc, mc, 0.0f, 80.0f, 0.0f);
  EXPECT_FALSE(sameBits(rc, rca));
  // Progress: the running index over the whole model, then one end of line per call.
  std::string want;
  for (int i = 0; i < 36; ++i) want += "\rrho_calc " + std::to_string(i) + " of ";
  want += "\n\n";
  EXPECT_EQ(out, want);
}

TEST(ModelDensity, BFactorDamping) {
  struct Case {
    float B, limit, want;
  };
  const Case cases[] = {{-3, 100, 0},   {0.5f, 100, 0.0625f}, {1, 100, 0.25f},   {50, 100, 12.5f},
                        {90, 100, 22.5f}, {95, 100, 24.375f}, {100, 100, 25.0f}, {150, 100, 25.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(dampBFactor(c.B, c.limit), c.want) << c.B;
  EXPECT_FALSE(pose_has_nonzero_Bs(std::vector<poseCoord>{}));
  EXPECT_FALSE(pose_has_nonzero_Bs(Model{}));
  EXPECT_FALSE(pose_has_nonzero_Bs(std::vector<poseCoord>{poseAtom(0, 0, 0, 0, "C"), poseAtom(0, 0, 0, -2, "C")}));
  EXPECT_TRUE(pose_has_nonzero_Bs(std::vector<poseCoord>{poseAtom(0, 0, 0, 0, "C"), poseAtom(0, 0, 0, 1e-6f, "C")}));
}

// Peak height at an atom on a grid point: C = k^1.5 weight with k capped by the map's blur.
TEST(ModelDensity, PeakHeightFollowsTheBlurCap) {
  for (float resolution : {2.0f, 8.0f}) {
    ElectronDensity m = makeMap({20, 20, 20}, {90, 90, 90}, {20, 20, 20}, resolution);
    FArray3D<float> rho, mask;
    m.calcRhoC({poseAtom(10, 10, 10, 0, "C")}, 0.0f, rho, mask, 0, 600, 0);
    const float k = std::min((float)(9.869604401089358 / 7.10668), (float)(39.47841760435743 / m.resolutionBlurB));
    EXPECT_FLOAT_EQ(rho(11, 11, 11), (float)pow((double)k, 1.5) * 6.0f) << resolution;
    EXPECT_EQ(mask(11, 11, 11), 1.0f);
  }
}

TEST(ModelDensity, EmptyPoseAndAtomsOutsideTheBox) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  FArray3D<float> rho(2, 2, 2), mask;
  m.calcRhoC({}, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(rho.u1(), 16);
  EXPECT_EQ(mask.u3(), 16);
  EXPECT_EQ(count(rho, 0.0f), rho.size());
  m.calcRhoC({}, 2.0f, rho, mask, 0, 100, 0);
  for (size_t i = 0; i < mask.size(); ++i) ASSERT_NEAR(mask[i], 0.0f, 1e-12f);

  // Grid position 0.5 along x (just before index 1) adds nothing, though the cell is periodic.
  m.calcRhoC({poseAtom(-0.5f, 8, 8, 10, "C")}, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(count(mask, 0.0f), mask.size());
  m.calcRhoC({poseAtom(0.0f, 8, 8, 10, "C")}, 0.0f, rho, mask, 0, 100, 0);  // position 1.0
  EXPECT_GT(count(mask, 1.0f), 0u);
}

// forceMask sets every mask radius; density stays within min(cut-off, forceMask).
TEST(ModelDensity, ForcedMaskRadius) {
  ElectronDensity m = makeMap({24, 24, 24}, {90, 90, 90}, {48, 48, 48});
  FArray3D<float> rho, mask;
  const float cx = 12.2f, cy = 11.9f, cz = 12.05f;
  for (float B : {5.0f, 80.0f}) {
    m.calcRhoC({poseAtom(cx, cy, cz, B, "O")}, 0.0f, rho, mask, 0, 100, 3.0f);
    bool ok = true;
    for (int z = 1; z <= 48; ++z)
      for (int y = 1; y <= 48; ++y)
        for (int x = 1; x <= 48; ++x) {
          const float dx = (x - 1) * 0.5f - cx, dy = (y - 1) * 0.5f - cy, dz = (z - 1) * 0.5f - cz;
          const float d2 = dx * dx + dy * dy + dz * dz;
          if (std::fabs(d2 - 9.0f) < 1e-3f) continue;  // on the sphere: rounding decides
          ok = ok && (mask(x, y, z) == 1.0f) == (d2 < 9.0f);
          ok = ok && (rho(x, y, z) == 0.0f || d2 < 9.0f);
        }
    EXPECT_TRUE(ok) << B;
  }
}

// Key "X" has weight 0: skipped by calcRhoC and calcRhoCx; calcRhoCy adds nothing unless
// forceMask marks the mask around it.
TEST(ModelDensity, ZeroWeightAtoms) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  Model model;
  model.chains.resize(1);
  model.chains[0].residues.resize(1);
  Atom a;
  a.name = " X  ";
  a.B = 20;
  a.xyz = {8, 8, 8};
  model.chains[0].residues[0].atoms.push_back(a);
  FArray3D<float> rho, mask;
  for (float force : {0.0f, 2.0f}) {
    m.calcRhoC({poseAtom(8, 8, 8, 20, "X")}, 0.0f, rho, mask, 0, 100, force);
    EXPECT_EQ(count(mask, 0.0f), mask.size());
    testing::internal::CaptureStdout();
    m.calcRhoCx(model, 0.0f, rho, mask, 0, 100, force);
    EXPECT_EQ(count(mask, 0.0f), mask.size());
    m.calcRhoCy(model, 0.0f, rho, mask, 0, 100, force);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(rho, 0.0f), rho.size());
    if (force == 0)
      EXPECT_EQ(count(mask, 0.0f), mask.size());
    else
      EXPECT_EQ(count(mask, 1.0f), 33u);  // the points within 2 A of a grid point
  }
}

// The activation thresholds of forceMask and fixedMaskB: above 0 in calcRhoC and calcRhoCy,
// above 1e-7 in calcRhoCx. A value of 1e-8 is active in the first two only.
TEST(ModelDensity, MaskOptionThresholdsPerVariant) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  Model model;
  model.chains.resize(1);
  model.chains[0].residues.resize(1);
  Atom a;
  a.name = " O  ";
  a.B = 60;
  a.xyz = {7.3f, 8.1f, 8.6f};  // off every grid point
  model.chains[0].residues[0].atoms.push_back(a);
  const std::vector<poseCoord> pose = {poseAtom(7.3f, 8.1f, 8.6f, 60, "O")};
  FArray3D<float> rho, mask;
  m.calcRhoC(pose, 0.0f, rho, mask, 0, 100, 0);
  const size_t plain = count(mask, 1.0f);
  ASSERT_GT(plain, 10u);
  struct Case {
    float fixedMaskB, forceMask;
  };
  testing::internal::CaptureStdout();
  for (Case c : {Case{0, 1e-8f}, Case{1e-8f, 0}}) {
    m.calcRhoC(pose, 0.0f, rho, mask, c.fixedMaskB, 100, c.forceMask);
    const size_t inC = count(mask, 1.0f);
    m.calcRhoCy(model, 0.0f, rho, mask, c.fixedMaskB, 100, c.forceMask);
    const size_t inY = count(mask, 1.0f);
    m.calcRhoCx(model, 0.0f, rho, mask, c.fixedMaskB, 100, c.forceMask);
    const size_t inX = count(mask, 1.0f);
    // Active: a forced radius of 1e-8 A marks nothing; a mask B of 1e-8 gives a smaller
    // radius than the atom's B of 60. Inactive: the atom's own radius.
    EXPECT_LT(inC, plain) << c.fixedMaskB << " " << c.forceMask;
    EXPECT_EQ(inY, inC) << c.fixedMaskB << " " << c.forceMask;
    EXPECT_EQ(inX, plain) << c.fixedMaskB << " " << c.forceMask;
    if (c.forceMask > 0) {
      EXPECT_EQ(inC, 0u);
    }
  }
  testing::internal::GetCapturedStdout();
}

// calcRhoCy tests the box before it looks the element up, so an unknown key of an atom outside
// the box is reported by calcRhoC and calcRhoCx only.
TEST(ModelDensity, ElementLookupOfAtomsOutsideTheBox) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  Model model;
  model.chains.resize(1);
  model.chains[0].residues.resize(1);
  Atom h;
  h.name = " H  ";  // key "H", not in the scattering table
  h.B = 20;
  h.xyz = {-4, 8, 8};
  model.chains[0].residues[0].atoms.push_back(h);
  FArray3D<float> rho, mask;
  testing::internal::CaptureStdout();
  m.calcRhoC({poseAtom(-4, 8, 8, 20, "H")}, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown atom H\n");
  testing::internal::CaptureStdout();
  m.calcRhoCx(model, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown atom H\n\rrho_calc 0 of \n");
  testing::internal::CaptureStdout();
  m.calcRhoCy(model, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  // Inside the box all three look it up; the model variants also say there is no B factor.
  model.chains[0].residues[0].atoms[0].xyz = {8, 8, 8};
  model.chains[0].residues[0].atoms[0].B = 0;
  testing::internal::CaptureStdout();
  m.calcRhoCy(model, 0.0f, rho, mask, 0, 100, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Input pose has no nonzero B factors ... setting to baseline\nUnknown atom H\n\n");
  EXPECT_GT(count(mask, 1.0f), 0u);
}

// blur 0 keeps the mask 0/1 everywhere; 1e-8 smooths (and so rounds) in calcRhoC and
// calcRhoCy, but is below the activation threshold of calcRhoCx.
TEST(ModelDensity, BlurActivation) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  Model model;
  model.chains.resize(1);
  model.chains[0].residues.resize(1);
  Atom a;
  a.name = " N  ";
  a.B = 20;
  a.xyz = {7.3f, 8.1f, 8.6f};
  model.chains[0].residues[0].atoms.push_back(a);
  const std::vector<poseCoord> pose = {poseAtom(7.3f, 8.1f, 8.6f, 20, "N")};
  auto binary = [](const FArray3D<float>& mk) { return count(mk, 0.0f) + count(mk, 1.0f) == mk.size(); };
  FArray3D<float> rho, mask;
  testing::internal::CaptureStdout();
  for (float blur : {0.0f, 1e-8f}) {
    m.calcRhoC(pose, blur, rho, mask, 0, 100, 0);
    EXPECT_EQ(binary(mask), blur == 0) << "calcRhoC " << blur;
    m.calcRhoCx(model, blur, rho, mask, 0, 100, 0);
    EXPECT_TRUE(binary(mask)) << "calcRhoCx " << blur;
    m.calcRhoCy(model, blur, rho, mask, 0, 100, 0);
    EXPECT_EQ(binary(mask), blur == 0) << "calcRhoCy " << blur;
  }
  testing::internal::GetCapturedStdout();
}

// Smoothing one mask point gives the Gaussian exp(-pi^2 d^2 / blur^2) of the Cartesian
// distance, also in an oblique cell (gamma 120, so the cross term enters).
TEST(ModelDensity, MaskSmoothingIsAnIsotropicGaussian) {
  ElectronDensity m = makeMap({32, 32, 32}, {90, 90, 120}, {64, 64, 64});
  FArray3D<float> rho, mask;
  // Force a mask of one point: an atom on grid point (1, 1, 1) with a tiny forced radius.
  const float blur = 3.0f;
  m.calcRhoC({poseAtom(0, 0, 0, 10, "C")}, blur, rho, mask, 0, 100, 0.1f);
  const float peak = mask(1, 1, 1);
  ASSERT_GT(peak, 0.0f);
  struct Off {
    int i, j, k;
  };
  for (Off o : {Off{1, 0, 0}, Off{0, 1, 0}, Off{0, 0, 2}, Off{1, 1, 0}, Off{1, 63, 0}, Off{2, 1, 1}}) {
    std::vector<float> f = {o.i / 64.0f - (o.i > 32), o.j / 64.0f - (o.j > 32), o.k / 64.0f}, e;
    MatrixTimesTransVector(m.fracToCart, f, e);
    const double d2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    EXPECT_NEAR(mask(1 + o.i, 1 + o.j, 1 + o.k) / peak, std::exp(-M_PI * M_PI * d2 / (blur * blur)), 2e-3)
        << o.i << "," << o.j << "," << o.k;
  }
}

// A map whose grid does not cover the cell in cellGrid points can still be smoothed.
TEST(ModelDensity, SmoothingOfAPartialGrid) {
  ElectronDensity m = makeMap({20, 20, 20}, {90, 90, 90}, {20, 20, 20});
  m.density.dimension(12, 10, 14);
  FArray3D<float> rho, mask;
  m.calcRhoC({poseAtom(3, 3, 3, 10, "C")}, 1.5f, rho, mask, 0, 100, 0);
  ASSERT_EQ(mask.u1(), 12);
  double sum = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    ASSERT_TRUE(std::isfinite(mask[i]));
    sum += mask[i];
  }
  EXPECT_GT(sum, 1.0);
}

}  // namespace
