// Map-model agreement: correlations, soft-masked matching against a full scan, grid resolution.
#include "density/agreement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chemistry/scattering.hpp"
#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "geometry/vector_algebra.hpp"
#include "support/density_maps.hpp"
#include "support/lcg.hpp"

using namespace vornask;

namespace {

ElectronDensity makeMap(std::vector<float> dim, std::vector<float> angles, std::vector<int> grid) {
  ElectronDensity m = vk_test::cellMap(dim, angles, grid);
  for (size_t i = 0; i < m.density.size(); ++i) m.density[i] = (float)std::sin(0.37 * i) + 0.2f * (float)(i % 7);
  m.gridBlurB = 16.0f;
  m.resolutionBlurB = 16 * 1.5f * 1.5f;
  m.atomMask = 1.8f;
  m.caMask = 1.5f;
  return m;
}

poseCoord atom(float x, float y, float z, const std::string& elt) { return vk_test::poseAtom(x, y, z, 30, elt); }

// matchpose written out as a scan over the whole grid for every atom.
float plainMatchpose(const ElectronDensity& m, const std::vector<std::vector<poseCoord>>& poses) {
  const int nx = m.density.u1(), ny = m.density.u2(), nz = m.density.u3();
  FArray3D<float> rho(nx, ny, nz), soft(nx, ny, nz);
  rho = 0.0f;
  soft = 1.0f;
  const float Bd = dampBFactor(m.resolutionBlurB, 600);
  const float R = m.maskMargin + m.caMask;
  for (const auto& pose : poses)
    for (const poseCoord& a : pose) {
      const OneGaussianScattering g = get_A(std::string(1, a.elt[0]), true);
      const float k = (float)(9.869604401089358 / (double)(g.width + Bd));
      const float C = (float)pow((double)k, 1.5) * g.weight;
      if ((double)C < 1e-6) continue;
      std::vector<float> f, e;
      MatrixTimesTransVector(m.cartToFrac, a.xyz, f);
      float p[3];
      for (int d = 0; d < 3; ++d) {
        const float q = (float)m.cellGrid[d] * f[d] - m.gridOrigin[d] + 1.0f;
        double v = fmod((double)q, (double)m.cellGrid[d]);
        if (v < 0) v += m.cellGrid[d];
        p[d] = (float)v;
      }
      auto delta = [&](int d, int i) {
        float v = (p[d] - i) / (float)m.cellGrid[d];
        if (v > 0.5f) v -= 1;
        if (v < -0.5f) v += 1;
        return v;
      };
      for (int z = 1; z <= nz; ++z) {
        const float t = delta(2, z);
        MatrixTimesTransVector(m.fracToCart, {0, 0, t}, e);
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > R * R) continue;
        for (int y = 1; y <= ny; ++y) {
          const float s = delta(1, y);
          MatrixTimesTransVector(m.fracToCart, {0, s, t}, e);
          if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > R * R) continue;
          for (int x = 1; x <= nx; ++x) {
            MatrixTimesTransVector(m.fracToCart, {delta(0, x), s, t}, e);
            const float d2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            if (d2 > R * R) continue;
            rho(x, y, z) += C * expf(-k * d2);
            const float ex = expf(d2 - m.atomMask * m.atomMask);
            soft(x, y, z) *= 1 - 1 / (ex + 1);
          }
        }
      }
    }
  float sW = 0, sC = 0, sO = 0, sCC = 0, sOO = 0, sCO = 0;
  for (size_t i = 0; i < rho.size(); ++i) {
    const float c = rho[i], o = m.density[i], w = 1 - soft[i];
    sW += w;
    sC += c * w;
    sO += o * w;
    sCC += c * c * w;
    sOO += o * o * w;
    sCO += c * o * w;
  }
  const float varC = sCC - sC * sC / sW, varO = sOO - sO * sO / sW;
  if (varC == 0 || varO == 0) return 0;
  return (sCO - sC * sO / sW) / sqrtf(varC * varO);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Windowed matchpose equals the full scan bit for bit, with atoms anywhere in and around the
// cell (wrapped periodically), on orthogonal and oblique cells, with radii up to most of
// a cell edge.
TEST(Agreement, MatchposeWindowedEqualsFullScan) {
  struct Cell {
    std::vector<float> dim, angles;
    std::vector<int> grid;
    float caMask;
    std::vector<int> box;  // density shape when it is not the whole cell
    std::vector<float> origin;
  };
  const Cell cells[] = {{{18, 20, 16}, {90, 90, 90}, {18, 24, 16}, 1.5f, {}, {0, 0, 0}},
                        {{21, 17, 19}, {75, 110, 125}, {20, 18, 22}, 2.5f, {}, {0, 0, 0}},
                        {{12, 12, 14}, {90, 90, 120}, {12, 12, 15}, 7.0f, {}, {0, 0, 0}},
                        {{21, 17, 19}, {85, 95, 105}, {20, 18, 22}, 3.0f, {26, 11, 22}, {-2, 3.5f, 0}}};
  const char* elts[] = {"C", "N", "O", "S", "FE", "CA", "P", "X"};
  for (const Cell& cell : cells) {
    ElectronDensity m = makeMap(cell.dim, cell.angles, cell.grid);
    m.caMask = cell.caMask;
    if (!cell.box.empty()) {
      m.density.dimension(cell.box[0], cell.box[1], cell.box[2]);
      for (size_t i = 0; i < m.density.size(); ++i) m.density[i] = (float)std::cos(0.21 * i);
    }
    m.gridOrigin = cell.origin;
    vk_test::Lcg32 rng(2024);
    std::vector<std::vector<poseCoord>> poses(3);
    for (int i = 0; i < 45; ++i) {
      std::vector<float> f = {rng.uniformFloat() * 3 - 1, rng.uniformFloat() * 3 - 1, rng.uniformFloat() * 3 - 1}, xyz;
      if (i % 9 == 0) f[0] = 0.0f;  // on a grid plane
      MatrixTimesTransVector(m.fracToCart, f, xyz);
      poses[i % 3].push_back(atom(xyz[0], xyz[1], xyz[2], elts[i % 8]));
    }
    testing::internal::CaptureStdout();  // "Unknown atom F" for iron
    const float fast = m.matchpose(poses);
    const float plain = plainMatchpose(m, poses);
    // Splitting the atoms over poses or giving them as one pose changes nothing.
    std::vector<poseCoord> all;
    for (const auto& p : poses) all.insert(all.end(), p.begin(), p.end());
    const float one = m.matchpose({all});
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isfinite(fast));
    EXPECT_TRUE(sameBits(fast, plain)) << fast << " vs " << plain;
    EXPECT_TRUE(sameBits(fast, one));
  }
}

// An atom 0.6 cell edges from a grid point along a is 0.4 edges from it on the other side:
// the periodic images of an atom all give the same result.
TEST(Agreement, MatchposeMinimumImage) {
  ElectronDensity m = makeMap({16, 16, 16}, {90, 90, 90}, {16, 16, 16});
  m.caMask = 6.0f;
  const float a = m.matchpose({{atom(9.6f, 4, 4, "C")}});       // 0.6 edges from index 1
  const float b = m.matchpose({{atom(9.6f - 16, 4, 4, "C")}});  // -0.4 edges from it
  const float c = m.matchpose({{atom(9.6f - 32.0f, 4, 4, "C")}});
  EXPECT_TRUE(std::isfinite(a));
  EXPECT_TRUE(sameBits(a, b));
  EXPECT_TRUE(sameBits(a, c));
  EXPECT_FALSE(sameBits(a, m.matchpose({{atom(9.1f, 4, 4, "C")}})));
  // No atom: every weight is 0 and the result is 0/0.
  EXPECT_TRUE(std::isnan(m.matchpose({{}})));
  EXPECT_TRUE(std::isnan(m.matchpose({})));
}

TEST(Agreement, CorrelationOfAMapWithItself) {
  ElectronDensity m = makeMap({10, 12, 9}, {90, 90, 90}, {10, 12, 9});
  FArray3D<float> ones(10, 12, 9), none;
  ones = 1.0f;
  EXPECT_NEAR(m.getRSCC(m.density, ones), 1.0f, 1e-5f);
  EXPECT_NEAR(m.getRSCCX(m.density, ones), 1.0f, 1e-5f);
  EXPECT_NEAR(m.getRSCC(m.density, none), 1.0f, 1e-5f);
  FArray3D<float> flat(10, 12, 9);
  flat = 3.0f;
  EXPECT_EQ(m.getRSCC(flat, ones), 0.0f);
  EXPECT_EQ(m.getRSCCX(flat, none), 0.0f);
}

// The weighted forms against a double-precision evaluation of their definitions, with a mask
// of values in [0, 1] (0.5 counts half in getRSCC, a quarter in getRSCCX's second moments).
TEST(Agreement, WeightedForms) {
  ElectronDensity m = makeMap({10, 12, 9}, {90, 90, 90}, {10, 12, 9});
  FArray3D<float> c(10, 12, 9), w(10, 12, 9);
  vk_test::Lcg32 rng(5);
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = m.density[i] * 3.0f + rng.uniformFloat();
    w[i] = (i % 3 == 0) ? 0.5f : 0.9f + 0.1f * rng.uniformFloat();
  }
  auto reference = [&](bool squared, bool weighted) {
    double sW = 0, sC = 0, sO = 0, sCC = 0, sOO = 0, sCO = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      const double wi = weighted ? w[i] : 1.0, w2 = squared ? wi * wi : wi;
      const double ci = c[i], oi = m.density[i];
      sW += wi, sC += ci * wi, sO += oi * wi;
      sCC += ci * ci * w2, sOO += oi * oi * w2, sCO += ci * oi * w2;
    }
    const double mC = sC / sW, mO = sO / sW;
    return (sCO / sW - mO * mC) / std::sqrt((sCC / sW - mC * mC) * (sOO / sW - mO * mO));
  };
  FArray3D<float> none;
  EXPECT_NEAR(m.getRSCC(c, w), reference(false, true), 1e-4);
  EXPECT_NEAR(m.getRSCCX(c, w), reference(true, true), 1e-4);
  EXPECT_NEAR(m.getRSCC(c, none), reference(false, false), 1e-4);
  EXPECT_GT(std::fabs(reference(true, true) - reference(false, true)), 1e-3);
  // A model grid smaller than the map is refused rather than read past its end.
  FArray3D<float> small(10, 12, 8);
  small = 1.0f;
  EXPECT_TRUE(std::isnan(m.getRSCC(small, none)));
  EXPECT_TRUE(std::isnan(m.getRSCCX(c, small)));
}

// A model map compared with itself through getRSCC correlates to 1.
TEST(Agreement, SimulatedMapCorrelatesWithItself) {
  ElectronDensity m = makeMap({20, 20, 20}, {80, 95, 100}, {20, 20, 20});
  std::vector<poseCoord> pose;
  const char* elts[] = {"N", "C", "C", "O"};
  for (int i = 0; i < 12; ++i) pose.push_back(atom(4 + i * 1.2f, 6 + (i % 3), 8 + (i % 4) * 0.7f, elts[i % 4]));
  FArray3D<float> rho, mask;
  m.calcRhoC(pose, 0.0f, rho, mask, 0, 100, 0);
  m.density = rho;
  EXPECT_NEAR(m.getRSCC(rho, mask), 1.0f, 1e-5f);
  EXPECT_GT(m.matchpose({pose}), 0.5f);
}

TEST(Agreement, MaxNominalResolution) {
  ElectronDensity m = makeMap({100, 100, 100}, {90, 90, 90}, {100, 100, 100});
  EXPECT_NEAR(m.maxNominalRes(), 2.0f, 1e-5f);
  ElectronDensity n = makeMap({60, 60, 60}, {90, 90, 90}, {41, 41, 41});  // 41 / 2 = 20
  EXPECT_NEAR(n.maxNominalRes(), std::sqrt(3.0f) / std::sqrt(3 * 20.0f * 20 / 3600), 1e-5f);
}

}  // namespace
